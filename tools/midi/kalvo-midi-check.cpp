// kalvo-midi-check: plays a known sequence of every kind of event through the filter and
// checks what comes out against its rules, given the instrument each channel is set to.
//
//   kalvo-midi-check [-n client] -i input -o output -p "c0 c1 ... c15"
//
// `-p` lists the 16 channels' current instrument codes (0-127 a voice, -9 the original
// program). The filter's ports are first freed of every other connection, so only this
// client feeds and hears it. Each event goes in a cycle of its own; what arrives must be, in
// order, every event byte for byte, except that a Program Change carries the channel's
// voice, a System Reset is gone, and a GM System On comes after one Program Change of each
// channel with a voice. Prints "# check sent <n> expected <n> received <n> mismatches <n>"
// and the first differences; a pass that saw an xrun and a difference is played again, twice
// at most. Exit status 0 when all matched, 1 on bad use or no server, 3 on a mismatch.
//
// The process callbacks only read the preloaded sequence and write into preallocated storage.
#include "MidiToolCommon.h"

#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int INST_ORG = -9;
constexpr size_t kMaxReceived = 4096;
constexpr size_t kMaxBytes = 256;

std::vector<Bytes> Sequence() {
  std::vector<Bytes> events;
  for (uint8_t c = 0; c < 16; c++) {
    events.push_back({uint8_t(0x90 | c), uint8_t(60 + c), 100});
    events.push_back({uint8_t(0xA0 | c), uint8_t(60 + c), 30});
    events.push_back({uint8_t(0x80 | c), uint8_t(60 + c), 64});
    events.push_back({uint8_t(0x90 | c), uint8_t(61 + c), 0});
    events.push_back({uint8_t(0xB0 | c), 7, uint8_t(100 - c)});
    events.push_back({uint8_t(0xC0 | c), uint8_t(c * 5)});
    events.push_back({uint8_t(0xD0 | c), uint8_t(c)});
    events.push_back({uint8_t(0xE0 | c), uint8_t(c), 0x40});
    events.push_back({uint8_t(0xB0 | c), 123, 0});
  }
  events.push_back({0xFF});
  for (uint8_t realTime : {0xF8, 0xFA, 0xFB, 0xFC, 0xFE}) events.push_back({realTime});
  events.push_back({0xF1, 0x21});
  events.push_back({0xF2, 0x10, 0x20});
  events.push_back({0xF3, 0x05});
  events.push_back({0xF6});
  events.push_back({0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7});  // another maker's reset
  events.push_back({0xF0, 0x7E, 0x7F, 0x09, 0x02, 0xF7});                    // GM System Off
  events.push_back({0xFF});
  events.push_back({0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7});  // GM System On
  events.push_back({0xC0, 0x7F});
  events.push_back({0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
  return events;
}

std::vector<Bytes> Expected(const std::vector<Bytes>& sent, const int (&inst)[16]) {
  std::vector<Bytes> expected;
  for (const Bytes& event : sent) {
    if (event == Bytes{0xFF}) continue;
    if ((event[0] & 0xF0) == 0xC0) {
      const int voice = inst[event[0] & 0x0F];
      expected.push_back({event[0], voice == INST_ORG ? event[1] : uint8_t(voice)});
      continue;
    }
    if (event.size() >= 5 && event[0] == 0xF0 && event[1] == 0x7E && event[2] == 0x7F &&
        event[3] == 0x09 && event[4] == 0x01) {
      for (uint8_t c = 0; c < 16; c++)
        if (inst[c] != INST_ORG) expected.push_back({uint8_t(0xC0 | c), uint8_t(inst[c])});
    }
    expected.push_back(event);
  }
  return expected;
}

std::string Hex(const Bytes& bytes) {
  std::string text;
  char pair[4];
  for (uint8_t b : bytes) {
    std::snprintf(pair, sizeof pair, "%02X", b);
    text += pair;
  }
  return text.empty() ? "-" : text;
}

struct Received {
  uint32_t size;
  uint8_t bytes[kMaxBytes];
};

struct State {
  jack_port_t* out = nullptr;
  jack_port_t* in = nullptr;
  const std::vector<Bytes>* sequence = nullptr;
  std::atomic<bool> start{false};
  std::atomic<size_t> next{0};  // written by the process thread only
  std::vector<Received> received = std::vector<Received>(kMaxReceived);
  std::atomic<size_t> count{0};
  std::atomic<uint32_t> overflow{0};
  std::atomic<int> xruns{0};
};

int OnXrun(void* arg) {
  static_cast<State*>(arg)->xruns.fetch_add(1);
  return 0;
}

int Process(jack_nframes_t frames, void* arg) {
  auto* state = static_cast<State*>(arg);
  void* in = jack_port_get_buffer(state->in, frames);
  const uint32_t arrived = jack_midi_get_event_count(in);
  for (uint32_t i = 0; i < arrived; i++) {
    jack_midi_event_t event;
    if (jack_midi_event_get(&event, in, i) != 0) continue;
    const size_t at = state->count.load();
    if (at >= kMaxReceived || event.size > kMaxBytes) {
      state->overflow.fetch_add(1);
      continue;
    }
    state->received[at].size = uint32_t(event.size);
    std::copy(event.buffer, event.buffer + event.size, state->received[at].bytes);
    state->count.store(at + 1);
  }
  void* out = jack_port_get_buffer(state->out, frames);
  jack_midi_clear_buffer(out);
  const size_t next = state->next.load();
  if (state->start.load() && next < state->sequence->size()) {
    const Bytes& event = (*state->sequence)[next];
    jack_midi_event_write(out, 0, event.data(), event.size());
    state->next.store(next + 1);
  }
  return 0;
}

// Frees one of the filter's ports of every connection but ours; says how many it broke.
int FreePort(jack_client_t* client, const std::string& port, const std::string& ours) {
  jack_port_t* handle = jack_port_by_name(client, port.c_str());
  if (handle == nullptr) return 0;
  const char** peers = jack_port_get_all_connections(client, handle);
  int broken = 0;
  for (size_t i = 0; peers != nullptr && peers[i] != nullptr; i++) {
    if (ours == peers[i]) continue;
    const bool output = (jack_port_flags(handle) & JackPortIsOutput) != 0;
    const int result = output ? jack_disconnect(client, port.c_str(), peers[i])
                              : jack_disconnect(client, peers[i], port.c_str());
    if (result == 0) broken++;
  }
  jack_free(peers);
  return broken;
}

int Usage() {
  std::fprintf(stderr, "usage: kalvo-midi-check [-n client] -i input -o output -p \"c0 ... c15\"\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string name = "kalvo-midi-check";
  std::string input;
  std::string output;
  std::string codes;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const char* value = argv[++i];
    if (arg == "-n") name = value;
    else if (arg == "-i") input = value;
    else if (arg == "-o") output = value;
    else if (arg == "-p") codes = value;
    else return Usage();
  }
  int inst[16];
  std::istringstream words(codes);
  for (int& code : inst) {
    if (!(words >> code) || (code != INST_ORG && (code < 0 || code > 127))) {
      std::fprintf(stderr, "-p needs 16 codes, each -9 or 0 to 127\n");
      return Usage();
    }
  }
  if (input.empty() || output.empty()) return Usage();

  jack_status_t status;
  jack_client_t* client = jack_client_open(name.c_str(), JackNoStartServer, &status);
  if (client == nullptr) {
    std::fprintf(stderr, "no JACK server\n");
    return 1;
  }
  const std::vector<Bytes> sequence = Sequence();
  State state;
  state.sequence = &sequence;
  state.out = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  state.in = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  if (state.out == nullptr || state.in == nullptr ||
      jack_set_process_callback(client, Process, &state) != 0 ||
      jack_set_xrun_callback(client, OnXrun, &state) != 0 || jack_activate(client) != 0) {
    std::fprintf(stderr, "cannot set up the JACK client\n");
    jack_client_close(client);
    return 1;
  }
  const int broken = FreePort(client, input, jack_port_name(state.out)) +
                     FreePort(client, output, jack_port_name(state.in));
  if (!kalvo_tool::ConnectAll(client, state.out, {input}, 5.0) ||
      !kalvo_tool::ConnectAll(client, state.in, {output}, 5.0)) {
    jack_client_close(client);
    return 1;
  }
  if (broken > 0) std::printf("# check broke %d other connection(s) of the filter first\n", broken);
  // A few cycles for the connections to settle and for anything still on its way to pass.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const double cycleMs = 1000.0 * jack_get_buffer_size(client) / jack_get_sample_rate(client);
  const std::vector<Bytes> expected = Expected(sequence, inst);
  size_t mismatches = 0;
  size_t received = 0;
  // A cycle that the busy machine ran late (an xrun) can lose an event outside the filter; such
  // a pass says nothing of it and is played again, twice at most.
  for (int attempt = 1; attempt <= 3; attempt++) {
    state.start.store(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(int64_t(cycleMs * 4) + 20));
    state.next.store(0);
    state.count.store(0);
    state.overflow.store(0);
    state.xruns.store(0);
    state.start.store(true);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(int64_t(cycleMs * double(sequence.size())) + 5000);
    while (state.next.load() < sequence.size() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(int64_t(cycleMs * 20) + 100));

    std::vector<Bytes> got;
    for (size_t i = 0; i < state.count.load(); i++)
      got.emplace_back(state.received[i].bytes, state.received[i].bytes + state.received[i].size);
    received = got.size();
    mismatches = 0;
    for (size_t i = 0; i < std::max(expected.size(), got.size()); i++) {
      const Bytes none;
      const Bytes& want = i < expected.size() ? expected[i] : none;
      const Bytes& have = i < got.size() ? got[i] : none;
      if (want == have) continue;
      if (mismatches++ < 5)
        std::printf("# event %zu: expected %s, received %s\n", i,
                    i < expected.size() ? Hex(want).c_str() : "nothing", i < got.size() ? Hex(have).c_str() : "nothing");
    }
    mismatches += state.overflow.load();
    const int xruns = state.xruns.load();
    if (mismatches == 0 || xruns == 0) break;
    std::printf("# %d xrun(s) during pass %d; played again\n", xruns, attempt);
  }
  jack_deactivate(client);
  std::printf("# check sent %zu expected %zu received %zu mismatches %zu\n", state.next.load(),
              expected.size(), received, mismatches);
  jack_client_close(client);
  return mismatches == 0 && state.next.load() == sequence.size() ? 0 : 3;
}
