// Shared by the MIDI test clients: the event line format and connecting ports by name.
//
// An event line is "cycle frame hexbytes", e.g. "0 10 903C40": cycle counted from the
// client's first cycle (sender: the first cycle after its connections are made), frame
// offset inside the cycle, the event's bytes in hex ("-" for an empty event).
#pragma once

#include <jack/jack.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kalvo_tool {

struct Event {
  uint64_t cycle = 0;
  uint32_t frame = 0;
  std::vector<uint8_t> bytes;
};

// Parses one line; false (with a reason) when it is not "cycle frame hexbytes". Blank and
// '#' lines yield false with an empty reason.
bool ParseEvent(const std::string& line, Event* event, std::string* reason);
std::string FormatEvent(uint64_t cycle, uint32_t frame, const uint8_t* bytes, size_t length);

// Connects `ours` with every port named in `peers`, retrying until `seconds` pass (a peer
// may still be starting). Output ports connect to peers, input ports from them.
bool ConnectAll(jack_client_t* client, jack_port_t* ours, const std::vector<std::string>& peers,
                double seconds);

}  // namespace kalvo_tool
