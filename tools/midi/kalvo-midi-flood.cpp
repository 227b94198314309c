// kalvo-midi-flood: floods a MIDI input with every kind of event until stopped, and counts
// what comes back; it outlives restarts of the JACK server.
//
//   kalvo-midi-flood [-n client] [-s seed] [-e events a cycle] -i input -o output
//
// Its "out" port feeds `input` and its "in" port listens to `output`. Every cycle carries the
// next events of a table drawn once from the seed: notes, controllers, program changes, pitch
// bend, both aftertouches, system common messages, real-time bytes, System Reset, SysEx of
// many lengths and now and then a GM System On. When the server goes away the client is
// left open (closing it then can harm the server) and a new one is opened as soon as a
// server answers; both connections are made again, also every second, so that connections
// broken by others come back. On SIGINT or SIGTERM it prints
// "# flood sent <n> received <n> sessions <n> jack_messages <n>" and ends. Exit status 0, 1
// on bad use.
//
// The process callback only reads the preloaded table and counts with atomics.
#include "MidiToolCommon.h"

#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::atomic<bool> gStop{false};
void OnSignal(int) { gStop.store(true); }

// While the server is away libjack complains at every attempt; only the count is kept.
std::atomic<uint64_t> gJackMessages{0};
void CountMessage(const char*) { gJackMessages.fetch_add(1); }

std::vector<kalvo_tool::Event> DrawTable(uint32_t seed, size_t count) {
  std::mt19937 random(seed);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  auto data = [&] { return uint8_t(pick(0, 127)); };
  std::vector<kalvo_tool::Event> table;
  table.reserve(count);
  while (table.size() < count) {
    kalvo_tool::Event event;
    const uint8_t channel = uint8_t(pick(0, 15));
    switch (pick(0, 15)) {
      case 0: case 1: case 2: event.bytes = {uint8_t(0x90 | channel), data(), data()}; break;
      case 3: case 4: event.bytes = {uint8_t(0x80 | channel), data(), data()}; break;
      case 5: case 6: event.bytes = {uint8_t(0xB0 | channel), data(), data()}; break;
      case 7: event.bytes = {uint8_t(0xC0 | channel), data()}; break;
      case 8: event.bytes = {uint8_t(0xE0 | channel), data(), data()}; break;
      case 9: event.bytes = {uint8_t(0xA0 | channel), data(), data()}; break;
      case 10: event.bytes = {uint8_t(0xD0 | channel), data()}; break;
      case 11: {
        static const uint8_t realTime[] = {0xF8, 0xFA, 0xFB, 0xFC, 0xFE};
        event.bytes = {realTime[pick(0, 4)]};
        break;
      }
      case 12:
        switch (pick(0, 3)) {
          case 0: event.bytes = {0xF1, data()}; break;
          case 1: event.bytes = {0xF2, data(), data()}; break;
          case 2: event.bytes = {0xF3, data()}; break;
          default: event.bytes = {0xF6}; break;
        }
        break;
      case 13: event.bytes = {0xFF}; break;
      case 14:
        // GM System On seldom: each one makes the program send every chosen voice again.
        if (pick(0, 19) == 0) {
          event.bytes = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
        } else if (pick(0, 3) == 0) {
          event.bytes = {0xF0, 0x7E, 0x7F, 0x09, 0x02, 0xF7};  // GM System Off
        } else {
          event.bytes = {0xF0};
          const int length = pick(0, 200);
          for (int i = 0; i < length; i++) event.bytes.push_back(data());
          event.bytes.push_back(0xF7);
        }
        break;
      default: event.bytes = {uint8_t(0xB0 | channel), 123, 0}; break;  // All Notes Off
    }
    table.push_back(std::move(event));
  }
  return table;
}

// One client's life, from open to the server's end or ours. Owned by the main thread, but
// kept for good when closing a dead client does not come back.
struct Session {
  const std::vector<kalvo_tool::Event>* table = nullptr;
  uint32_t perCycle = 0;
  jack_port_t* out = nullptr;
  jack_port_t* in = nullptr;
  size_t next = 0;  // process thread only
  std::atomic<bool> dead{false};
  std::atomic<uint64_t>* sent = nullptr;
  std::atomic<uint64_t>* received = nullptr;
};

int Process(jack_nframes_t frames, void* arg) {
  auto* session = static_cast<Session*>(arg);
  void* in = jack_port_get_buffer(session->in, frames);
  session->received->fetch_add(jack_midi_get_event_count(in));
  void* out = jack_port_get_buffer(session->out, frames);
  jack_midi_clear_buffer(out);
  const std::vector<kalvo_tool::Event>& table = *session->table;
  const uint32_t count = session->perCycle;
  for (uint32_t i = 0; i < count; i++) {
    const kalvo_tool::Event& event = table[session->next];
    const jack_nframes_t frame = jack_nframes_t(uint64_t(i) * frames / count);
    // A full buffer keeps the rest of the table for the next cycle.
    if (jack_midi_event_write(out, frame, event.bytes.data(), event.bytes.size()) != 0) break;
    session->next = (session->next + 1) % table.size();
    session->sent->fetch_add(1);
  }
  return 0;
}

void OnShutdown(void* arg) { static_cast<Session*>(arg)->dead.store(true); }

bool Connected(jack_port_t* port, const std::string& peer) {
  return jack_port_connected_to(port, peer.c_str()) != 0;
}

// Closing a client whose server died can wait for ever; it gets two seconds, then the client
// (and its session) are left behind.
void CloseBounded(jack_client_t* client, std::unique_ptr<Session> session) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  Session* kept = session.release();
  std::thread([client, done, kept] {
    jack_client_close(client);
    delete kept;
    done->store(true);
  }).detach();
  for (int i = 0; i < 200 && !done->load(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!done->load()) std::fprintf(stderr, "closing the client did not end within 2 s; left behind\n");
}

int Usage() {
  std::fprintf(stderr, "usage: kalvo-midi-flood [-n client] [-s seed] [-e events a cycle] -i input -o output\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string name = "kalvo-midi-flood";
  std::string input;
  std::string output;
  uint32_t seed = 1;
  uint32_t perCycle = 16;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const char* value = argv[++i];
    if (arg == "-n") {
      name = value;
    } else if (arg == "-i") {
      input = value;
    } else if (arg == "-o") {
      output = value;
    } else if (arg == "-s") {
      seed = uint32_t(std::strtoul(value, nullptr, 10));
    } else if (arg == "-e") {
      perCycle = uint32_t(std::strtoul(value, nullptr, 10));
    } else {
      return Usage();
    }
  }
  if (input.empty() || output.empty() || perCycle == 0 || perCycle > 1000) return Usage();
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  jack_set_error_function(CountMessage);
  jack_set_info_function(CountMessage);

  const std::vector<kalvo_tool::Event> table = DrawTable(seed, 4096);
  std::atomic<uint64_t> sent{0};
  std::atomic<uint64_t> received{0};
  uint64_t sessions = 0;
  std::vector<std::pair<jack_client_t*, std::unique_ptr<Session>>> dead;
  while (!gStop.load()) {
    jack_status_t status;
    jack_client_t* client = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (client == nullptr) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      continue;
    }
    auto session = std::make_unique<Session>();
    session->table = &table;
    session->perCycle = perCycle;
    session->sent = &sent;
    session->received = &received;
    session->out = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    session->in = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_on_shutdown(client, OnShutdown, session.get());
    if (session->out == nullptr || session->in == nullptr ||
        jack_set_process_callback(client, Process, session.get()) != 0 || jack_activate(client) != 0) {
      CloseBounded(client, std::move(session));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      continue;
    }
    sessions++;
    const std::string ours = jack_port_name(session->out);
    const std::string back = jack_port_name(session->in);
    while (!gStop.load() && !session->dead.load()) {
      // The program's ports may not be there yet, or someone broke the connection.
      if (!Connected(session->out, input)) jack_connect(client, ours.c_str(), input.c_str());
      if (!Connected(session->in, output)) jack_connect(client, output.c_str(), back.c_str());
      for (int i = 0; i < 10 && !gStop.load() && !session->dead.load(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (session->dead.load()) {
      // Closing while the server stops can make it die before it leaves JACK's registry; a
      // dead client stays open until we end.
      dead.emplace_back(client, std::move(session));
      continue;
    }
    jack_deactivate(client);
    CloseBounded(client, std::move(session));
  }
  std::printf("# flood sent %llu received %llu sessions %llu jack_messages %llu\n",
              (unsigned long long)sent.load(), (unsigned long long)received.load(),
              (unsigned long long)sessions, (unsigned long long)gJackMessages.load());
  return 0;
}
