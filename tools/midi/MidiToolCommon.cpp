/*
 * Converts MIDI events to and from lines of text, and links a JACK port to named peers while
 * keeping track of which links exist. ParseEvent() reads the "cycle frame hexbytes" form that
 * FormatEvent() writes. Connector::Watch() has to come first, since it stores the client and port
 * that the other steps use and registers OnConnect(). JACK then reports links through OnConnect()
 * on a thread of its own, which updates fLinked and fNew under fLock and wakes a waiting
 * Connector::ConnectAll().
 */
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

// A false result has two meanings: with an empty reason the line was blank or a "#" comment and
// can be skipped, otherwise it was malformed. The event may be partly overwritten on failure, so
// use it only after true.
bool ParseEvent(const std::string& line, Event* event, std::string* reason) {
  reason->clear();
  std::istringstream in(line);
  std::string cycle, frame, hex, extra;
  if (!(in >> cycle) || cycle[0] == '#') return false;
  if (!(in >> frame >> hex) || (in >> extra)) {
    *reason = "expected: cycle frame hexbytes";
    return false;
  }
  // Refuses signs, which stoull() would accept and wrap around. The largest 19-digit number is
  // below 2^64, so a cycle that passes cannot overflow.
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
    // unsigned long may be wider than 32 bits, so 4294967296 has to be refused here before the
    // cast would turn it into 0.
    if (used != frame.size() || f > UINT32_MAX) throw std::invalid_argument(frame);
    event->frame = uint32_t(f);
  } catch (const std::exception&) {
    *reason = "cycle and frame must be unsigned numbers";
    return false;
  }
  // Clearing first lets a caller reuse one Event; "-" then stands for an event with no bytes.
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

// Cycle 5, frame 64 and the bytes 144, 60, 127 give "5 64 903C7F". An empty event gets "-",
// because ParseEvent() needs a third word.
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

bool Connector::Watch(jack_client_t* client, jack_port_t* ours) {
  fClient = client;
  fOurs = ours;
  return jack_set_port_connect_callback(client, OnConnect, this) == 0;
}

void Connector::OnConnect(jack_port_id_t a, jack_port_id_t b, int connect, void* arg) {
  auto* self = static_cast<Connector*>(arg);
  jack_port_t* first = jack_port_by_id(self->fClient, a);
  jack_port_t* second = jack_port_by_id(self->fClient, b);
  // JACK reports connections between any two ports, in either order, so this picks the end that is
  // not ours, or null when neither end is.
  jack_port_t* other = first == self->fOurs ? second : second == self->fOurs ? first : nullptr;
  if (other == nullptr) return;
  const std::string name = jack_port_name(other);
  {
    std::lock_guard<std::mutex> hold(self->fLock);
    if (connect != 0) {
      // insert() reports whether the name was absent, so a repeated notice is not queued twice,
      // while a link that was dropped and made again is.
      if (self->fLinked.insert(name).second) self->fNew.push_back(name);
    } else
      self->fLinked.erase(name);
  }
  self->fChanged.notify_all();
}

std::vector<std::string> Connector::TakeNewLinks() {
  std::lock_guard<std::mutex> hold(fLock);
  std::vector<std::string> links;
  // Swapping empties the queue under the lock, so each new link is handed out once.
  links.swap(fNew);
  return links;
}

// Tries each peer every 10 ms, so a port that appears late is still found. One deadline covers the
// whole list, and each peer reached gets at least one attempt even when seconds is 0.
bool ConnectAll(jack_client_t* client, jack_port_t* ours, const std::vector<std::string>& peers,
                double seconds) {
  const bool output = (jack_port_flags(ours) & JackPortIsOutput) != 0;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(int64_t(seconds * 1000));
  for (const std::string& peer : peers) {
    for (;;) {
      const int result = output ? jack_connect(client, jack_port_name(ours), peer.c_str())
                                : jack_connect(client, peer.c_str(), jack_port_name(ours));
      // EEXIST means that the link is already there, which is as good as making it.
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

bool Connector::ConnectAll(const std::vector<std::string>& peers, double seconds) {
  // Taken before connecting, so that making the links and waiting for their notices share one time
  // limit.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(int64_t(seconds * 1000));
  if (!kalvo_tool::ConnectAll(fClient, fOurs, peers, seconds)) return false;
  std::vector<std::string> names;  // as the notices give them: a peer may be named by an alias
  for (const std::string& peer : peers) {
    jack_port_t* port = jack_port_by_name(fClient, peer.c_str());
    names.push_back(port != nullptr ? jack_port_name(port) : peer);
  }
  std::unique_lock<std::mutex> hold(fLock);
  for (const std::string& name : names) {
    // The condition is checked before any waiting, so a link already noted passes even after the
    // deadline. The wait releases fLock, which OnConnect() needs to record the link.
    if (!fChanged.wait_until(hold, deadline, [&] { return fLinked.count(name) != 0; })) {
      std::fprintf(stderr, "the link with %s did not come up\n", name.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace kalvo_tool
