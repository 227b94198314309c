// Shared by the MIDI test clients: the event line format and connecting ports by name.
//
// An event line is "cycle frame hexbytes", e.g. "0 10 903C40": cycle counted from the
// client's first cycle (sender: the first cycle after its connections are made), frame
// offset inside the cycle, the event's bytes in hex ("-" for an empty event).
#pragma once

#include <jack/jack.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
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
// may still be starting). Output ports connect to peers, input ports from them. The links
// may not carry yet (see Connector).
bool ConnectAll(jack_client_t* client, jack_port_t* ours, const std::vector<std::string>& peers,
                double seconds);

// Connects one port of ours with ports named by the user and tells when those links carry.
// Under PipeWire a link is listed as soon as it is asked for, but carries only once the daemon
// has set it up at our end, and that is when our connect notice comes (jackd sends it once the
// link carries, too). Events sent before then are lost, so the notice is what counts.
class Connector {
 public:
  // Before jack_activate: JACK takes callbacks only then.
  bool Watch(jack_client_t* client, jack_port_t* ours);
  // Connects with every port in `peers`, retrying until `seconds` pass (a peer may still be
  // starting), then waits within the same time for every link's notice. Output ports connect
  // to peers, input ports from them.
  bool ConnectAll(const std::vector<std::string>& peers, double seconds);
  // The other ends of the links that came up since the last call.
  std::vector<std::string> TakeNewLinks();

 private:
  static void OnConnect(jack_port_id_t a, jack_port_id_t b, int connect, void* arg);

  jack_client_t* fClient = nullptr;
  jack_port_t* fOurs = nullptr;
  std::mutex fLock;
  std::condition_variable fChanged;
  std::set<std::string> fLinked;  // full names of the other ends of our links
  std::vector<std::string> fNew;
};

}  // namespace kalvo_tool
