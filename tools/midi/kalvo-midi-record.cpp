// kalvo-midi-record: records what reaches a JACK MIDI input, with cycle and frame.
//
//   kalvo-midi-record [-n client] [-c port]... [-o file] [-e count] [-t seconds]
//
// Connects every -c port to its input, prints "# ready <its port name>" when listening,
// "# linked <port>" once a link another client made to it carries, and one
// "cycle frame hexbytes" line per event (cycle = the cycle's first frame divided by the
// period, so it can be compared with kalvo-midi-send's "# start"). Stops on SIGINT or SIGTERM, after `count` events, or after `seconds`; then "# end <events> lost <n>".
// Exit status 0, 1 on bad use, 3 when events were lost.
//
// The process callback only copies into a preallocated lock-free ring.
#include "MidiToolCommon.h"

#include <jack/midiport.h>

#include <ByteRing.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

std::atomic<bool> gStop{false};

void OnSignal(int) { gStop.store(true); }

struct Header {
  uint64_t cycle;
  uint32_t frame;
  uint32_t size;
};

struct State {
  jack_client_t* client = nullptr;
  jack_port_t* port = nullptr;
  kalvo_midi::ByteRing* ring = nullptr;
  std::atomic<uint32_t> lost{0};
};

int Process(jack_nframes_t frames, void* arg) {
  auto* state = static_cast<State*>(arg);
  void* buffer = jack_port_get_buffer(state->port, frames);
  const uint64_t cycle = jack_last_frame_time(state->client) / frames;
  const uint32_t count = jack_midi_get_event_count(buffer);
  state->lost.fetch_add(jack_midi_get_lost_event_count(buffer));  // JACK's own losses
  for (uint32_t i = 0; i < count; ++i) {
    jack_midi_event_t event;
    if (jack_midi_event_get(&event, buffer, i) != 0) continue;
    const Header header = {cycle, event.time, uint32_t(event.size)};
    if (state->ring->WriteSpace() < sizeof header + event.size) {
      state->lost.fetch_add(1);
      continue;
    }
    state->ring->Put(0, &header, sizeof header);
    state->ring->Put(sizeof header, event.buffer, event.size);
    state->ring->Commit(sizeof header + event.size);
  }
  return 0;
}

int Usage() {
  std::fprintf(stderr, "usage: kalvo-midi-record [-n client] [-c port]... [-o file] [-e count] "
                       "[-t seconds]\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string clientName = "kalvo-midi-record";
  std::vector<std::string> peers;
  const char* outPath = nullptr;
  long limit = -1;
  double seconds = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    if (arg == "-n") clientName = argv[++i];
    else if (arg == "-c") peers.push_back(argv[++i]);
    else if (arg == "-o") outPath = argv[++i];
    else if (arg == "-e") limit = std::strtol(argv[++i], nullptr, 10);
    else if (arg == "-t") seconds = std::strtod(argv[++i], nullptr);
    else return Usage();
  }
  FILE* out = outPath ? std::fopen(outPath, "w") : stdout;
  if (out == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", outPath);
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  State state;
  kalvo_tool::Connector connector;  // outlives the client: its notices come until it closes
  state.ring = new kalvo_midi::ByteRing(4 << 20);
  jack_status_t status;
  state.client = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
  if (state.client == nullptr) {
    std::fprintf(stderr, "no JACK server\n");
    delete state.ring;
    return 1;
  }
  state.port = jack_port_register(state.client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  if (state.port == nullptr || jack_set_process_callback(state.client, Process, &state) != 0 ||
      !connector.Watch(state.client, state.port) ||
      jack_activate(state.client) != 0) {
    std::fprintf(stderr, "cannot set up the JACK client\n");
    jack_client_close(state.client);
    delete state.ring;
    return 1;
  }
  if (!connector.ConnectAll(peers, 5.0)) {
    jack_client_close(state.client);
    delete state.ring;
    return 1;
  }
  // "# ready" always goes to stdout so a caller can wait for it.
  std::printf("# ready %s\n", jack_port_name(state.port));
  std::fflush(stdout);
  connector.TakeNewLinks();  // the -c links: "# ready" has told of them

  const bool timed = seconds >= 0;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(timed ? int64_t(seconds * 1000) : 0);
  long events = 0;
  std::vector<uint8_t> bytes;
  auto drain = [&] {
    for (const std::string& link : connector.TakeNewLinks())
      std::fprintf(out, "# linked %s\n", link.c_str());
    Header header;
    while (state.ring->ReadSpace() >= sizeof header) {
      state.ring->Peek(0, &header, sizeof header);
      bytes.resize(header.size);
      state.ring->Peek(sizeof header, bytes.data(), header.size);
      state.ring->Skip(sizeof header + header.size);
      std::fprintf(out, "%s\n",
                   kalvo_tool::FormatEvent(header.cycle, header.frame, bytes.data(), bytes.size())
                       .c_str());
      ++events;
      if (limit >= 0 && events >= limit) break;
    }
    std::fflush(out);
  };
  while (!gStop.load() && (limit < 0 || events < limit) &&
         (!timed || std::chrono::steady_clock::now() < deadline)) {
    drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  jack_deactivate(state.client);
  drain();
  std::fprintf(out, "# end %ld lost %u\n", events, state.lost.load());
  std::fflush(out);
  jack_client_close(state.client);
  delete state.ring;
  if (out != stdout) std::fclose(out);
  return state.lost.load() != 0 ? 3 : 0;
}
