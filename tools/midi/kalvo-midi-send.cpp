// kalvo-midi-send: sends exact byte sequences at exact frame offsets from a JACK MIDI
// output, then exits.
//
//   kalvo-midi-send [-n client] [-c port]... [-f file] [event]...
//
// Events come from the file (one "cycle frame hexbytes" line each, '#' comments) and from
// the arguments ("cycle:frame:hexbytes"). Cycle 0 is the first cycle after every -c
// connection is made and carries (its connect notice has come). Prints
// "# start <absolute cycle>" when sending begins and "# sent <n>" at the end. Exit status
// 0, 1 on bad use, 2 when an event did not fit.
//
// The process callback only reads the preloaded event table (no allocation, no locks).
#include "MidiToolCommon.h"

#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

struct State {
  jack_client_t* client = nullptr;
  jack_port_t* port = nullptr;
  std::vector<kalvo_tool::Event> events;  // sorted; fixed once activated
  std::atomic<bool> start{false};
  std::atomic<bool> done{false};
  std::atomic<uint64_t> startCycle{0};
  std::atomic<bool> started{false};
  std::atomic<uint32_t> lost{0};
  std::atomic<size_t> sent{0};
  uint64_t cycle = 0;   // process thread only
  size_t next = 0;      // process thread only
  bool running = false;
};

int Process(jack_nframes_t frames, void* arg) {
  auto* state = static_cast<State*>(arg);
  void* buffer = jack_port_get_buffer(state->port, frames);
  jack_midi_clear_buffer(buffer);
  if (!state->start.load() || state->done.load()) return 0;
  if (!state->running) {
    state->running = true;
    state->cycle = 0;
    state->startCycle.store(jack_last_frame_time(state->client) / frames);
    state->started.store(true);
  }
  while (state->next < state->events.size() && state->events[state->next].cycle == state->cycle) {
    const kalvo_tool::Event& event = state->events[state->next++];
    if (jack_midi_event_write(buffer, event.frame, event.bytes.data(), event.bytes.size()) != 0)
      state->lost.fetch_add(1);
    else
      state->sent.fetch_add(1);
  }
  // Two quiet cycles after the last event so it has left before the client closes.
  const uint64_t last = state->events.empty() ? 0 : state->events.back().cycle;
  if (state->next >= state->events.size() && state->cycle >= last + 2) state->done.store(true);
  ++state->cycle;
  return 0;
}

int Usage() {
  std::fprintf(stderr, "usage: kalvo-midi-send [-n client] [-c port]... [-f file] "
                       "[cycle:frame:hexbytes]...\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string clientName = "kalvo-midi-send";
  std::vector<std::string> peers;
  State state;
  auto add = [&](std::string line, const char* where) {
    std::replace(line.begin(), line.end(), ':', ' ');
    kalvo_tool::Event event;
    std::string reason;
    if (kalvo_tool::ParseEvent(line, &event, &reason)) {
      state.events.push_back(event);
      return true;
    }
    if (reason.empty()) return true;
    std::fprintf(stderr, "%s: %s\n", where, reason.c_str());
    return false;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "-n" || arg == "-c" || arg == "-f") && i + 1 >= argc) return Usage();
    if (arg == "-n") {
      clientName = argv[++i];
    } else if (arg == "-c") {
      peers.push_back(argv[++i]);
    } else if (arg == "-f") {
      std::ifstream in(argv[++i]);
      if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[i]);
        return 1;
      }
      std::string line;
      int number = 0;
      while (std::getline(in, line)) {
        ++number;
        // In files the separator is white space; ':' is for arguments only.
        kalvo_tool::Event event;
        std::string reason;
        if (kalvo_tool::ParseEvent(line, &event, &reason)) {
          state.events.push_back(event);
        } else if (!reason.empty()) {
          std::fprintf(stderr, "%s:%d: %s\n", argv[i], number, reason.c_str());
          return 1;
        }
      }
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else if (!add(arg, arg.c_str())) {
      return 1;
    }
  }
  std::stable_sort(state.events.begin(), state.events.end(), [](const auto& a, const auto& b) {
    return a.cycle != b.cycle ? a.cycle < b.cycle : a.frame < b.frame;
  });

  kalvo_tool::Connector connector;  // outlives the client: its notices come until it closes
  jack_status_t status;
  jack_client_t* client = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
  if (client == nullptr) {
    std::fprintf(stderr, "no JACK server\n");
    return 1;
  }
  state.client = client;
  const jack_nframes_t period = jack_get_buffer_size(client);
  for (const auto& event : state.events) {
    if (event.frame >= period) {
      std::fprintf(stderr, "frame %u is outside a cycle of %u frames\n", event.frame, period);
      jack_client_close(client);
      return 1;
    }
  }
  state.port = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  if (state.port == nullptr || jack_set_process_callback(client, Process, &state) != 0 ||
      !connector.Watch(client, state.port) ||
      jack_activate(client) != 0) {
    std::fprintf(stderr, "cannot set up the JACK client\n");
    jack_client_close(client);
    return 1;
  }
  if (!connector.ConnectAll(peers, 5.0)) {
    jack_client_close(client);
    return 1;
  }
  state.start.store(true);
  bool announced = false;
  while (!state.done.load()) {
    if (!announced && state.started.load()) {
      std::printf("# start %llu\n", static_cast<unsigned long long>(state.startCycle.load()));
      std::fflush(stdout);
      announced = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!announced) std::printf("# start %llu\n", static_cast<unsigned long long>(state.startCycle.load()));
  std::printf("# sent %zu\n", state.sent.load());
  std::fflush(stdout);
  jack_deactivate(client);
  jack_client_close(client);
  if (state.lost.load() != 0) {
    std::fprintf(stderr, "%u events did not fit their cycle\n", state.lost.load());
    return 2;
  }
  return 0;
}
