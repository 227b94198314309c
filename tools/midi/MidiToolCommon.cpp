#include "MidiToolCommon.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

namespace kalvo_tool {

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

bool ParseEvent(const std::string& line, Event* event, std::string* reason) {
  reason->clear();
  std::istringstream in(line);
  std::string cycle, frame, hex, extra;
  if (!(in >> cycle) || cycle[0] == '#') return false;
  if (!(in >> frame >> hex) || (in >> extra)) {
    *reason = "expected: cycle frame hexbytes";
    return false;
  }
  auto digits = [](const std::string& text) {
    return !text.empty() && text.size() <= 19 &&
           text.find_first_not_of("0123456789") == std::string::npos;
  };
  if (!digits(cycle) || !digits(frame)) {
    *reason = "cycle and frame must be unsigned numbers";
    return false;
  }
  try {
    size_t used = 0;
    event->cycle = std::stoull(cycle, &used);
    if (used != cycle.size()) throw std::invalid_argument(cycle);
    const unsigned long f = std::stoul(frame, &used);
    if (used != frame.size() || f > UINT32_MAX) throw std::invalid_argument(frame);
    event->frame = uint32_t(f);
  } catch (const std::exception&) {
    *reason = "cycle and frame must be unsigned numbers";
    return false;
  }
  event->bytes.clear();
  if (hex == "-") return true;
  if (hex.size() % 2 != 0) {
    *reason = "odd number of hex digits";
    return false;
  }
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) {
      *reason = "not a hex digit";
      return false;
    }
    event->bytes.push_back(uint8_t(hi * 16 + lo));
  }
  return true;
}

std::string FormatEvent(uint64_t cycle, uint32_t frame, const uint8_t* bytes, size_t length) {
  std::string out = std::to_string(cycle) + " " + std::to_string(frame) + " ";
  if (length == 0) return out + "-";
  static const char kHex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < length; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
  return out;
}

bool ConnectAll(jack_client_t* client, jack_port_t* ours, const std::vector<std::string>& peers,
                double seconds) {
  const bool output = (jack_port_flags(ours) & JackPortIsOutput) != 0;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(int64_t(seconds * 1000));
  for (const std::string& peer : peers) {
    for (;;) {
      const int result = output ? jack_connect(client, jack_port_name(ours), peer.c_str())
                                : jack_connect(client, peer.c_str(), jack_port_name(ours));
      if (result == 0 || result == EEXIST) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        std::fprintf(stderr, "cannot connect to %s\n", peer.c_str());
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return true;
}

}  // namespace kalvo_tool
