// Every cycle full for ten seconds: nothing lost, and the view ends with the last state of
// every channel and every GM System On, while the window thread keeps choosing instruments.
#include "FilterHarness.h"

#include <Eventually.h>

#include <jack/midiport.h>

#include <atomic>
#include <thread>

using filter_test::FilterRig;
using filter_test::Report;
using kalvo_test::eventually;
using kalvo_test::MidiEvent;

namespace {

// A client that feeds the probe's input, so the probe's sink waits for it every cycle. Asked
// to, it overruns one cycle by a few periods.
class LateClient {
 public:
  ~LateClient() {
    if (fClient != nullptr) jack_client_close(fClient);
  }

  bool Open(const std::string& probeIn) {
    fClient = jack_client_open(kalvo_test::UniqueClientName("late").c_str(), JackNoStartServer,
                               nullptr);
    if (fClient == nullptr) return false;
    fOut = jack_port_register(fClient, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (fOut == nullptr || jack_set_process_callback(fClient, Process, this) != 0 ||
        jack_set_port_connect_callback(fClient, Linked, this) != 0 || jack_activate(fClient) != 0 ||
        jack_connect(fClient, jack_port_name(fOut), probeIn.c_str()) != 0)
      return false;
    // Under PipeWire the link carries once our end is told of it.
    return eventually([&] { return fLinked.load(); });
  }
  void OverrunOnce() { fOverrun.store(true); }
  bool Overran() const { return fOverran.load(); }

 private:
  static int Process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<LateClient*>(arg);
    jack_midi_clear_buffer(jack_port_get_buffer(self->fOut, frames));
    if (self->fOverrun.exchange(false)) {
      const jack_nframes_t rate = jack_get_sample_rate(self->fClient);
      std::this_thread::sleep_for(std::chrono::microseconds(4ull * frames * 1000000 / rate));
      self->fOverran.store(true);
    }
    return 0;
  }
  static void Linked(jack_port_id_t a, jack_port_id_t b, int connect, void* arg) {
    auto* self = static_cast<LateClient*>(arg);
    if (connect != 0 && (jack_port_by_id(self->fClient, a) == self->fOut ||
                         jack_port_by_id(self->fClient, b) == self->fOut))
      self->fLinked.store(true);
  }

  jack_client_t* fClient = nullptr;
  jack_port_t* fOut = nullptr;
  std::atomic<bool> fLinked{false}, fOverrun{false}, fOverran{false};
};

using FilterFlood = filter_test::RigSuite;

// The flood below makes a run that had an xrun again, so a client late for its cycle must
// count as one under every server. PipeWire reports none through JACK's xrun callback.
TEST_F(FilterFlood, AClientLateForItsCycleIsAnXrun) {
  FilterRig& rig = *sRig;
  LateClient late;
  ASSERT_TRUE(late.Open(rig.probe.InPort()));
  rig.probe.StartStream(16);
  const auto cycles = [&] { return rig.probe.Stats().cyclesSent; };
  ASSERT_TRUE(eventually([&] { return cycles() > 10; }));
  const int before = rig.probe.Xruns();
  late.OverrunOnce();
  ASSERT_TRUE(eventually([&] { return late.Overran(); }));
  const uint64_t after = cycles();
  ASSERT_TRUE(eventually([&] { return cycles() > after + 10; }));
  rig.probe.StopStream();
  EXPECT_GT(rig.probe.Xruns(), before);
  // The flood counts from a probe of its own.
  rig.Stop();
  ASSERT_TRUE(rig.Attach());
}

TEST_F(FilterFlood, FullCyclesLoseNothingAndTheLastStatesArrive) {
  FilterRig& rig = *sRig;
  // Each cycle: a Program Change and a GM System On now and then, 300 notes, and a SysEx
  // that fills the buffer up to the room the filter needs for the Program Changes it adds
  // (channels 13 to 15, and SetInst's own). Full in bytes, with few enough events that a
  // sanitizer build keeps up: 600 took about 2.2 ms of the 5.3 ms cycle there, and a
  // machine's hiccups pushed that over the deadline.
  const uint32_t perCycle = 300;
  const size_t reserve = 64;
  const std::vector<uint8_t> gmOn = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  // An xrun drops a whole cycle (under PipeWire: a client late for its cycle puts its events
  // into the next one); on a loaded machine a sanitized build may miss a deadline now and
  // then. Such a run says nothing of the filter, so it is made again (a filter that misses
  // deadlines every time still fails below).
  for (int attempt = 1;; ++attempt) {
    if (attempt > 1) { ASSERT_TRUE(rig.Attach()); }
    rig.filter->SetInst(14, 30);
    rig.filter->SetInst(15, 31);

    int16 lastProgram[16] = {};
    int gmSent = 0;
    rig.probe.ClearReceived();
    rig.probe.StartStream(perCycle, reserve);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
      const uint8 channel = uint8(i % 14);
      const uint8 program = uint8((i * 7) % 128);
      if (!rig.probe.Send({MidiEvent{0, {uint8_t(0xC0 | channel), program}}, MidiEvent{0, gmOn}},
                          nullptr))
        break;
      lastProgram[channel] = program;
      ++gmSent;
      // The window thread changes its mind now and then while the stream runs.
      rig.filter->SetInst(13, i % 2 ? int16(INST_ORG) : int16(i % 128));
      run_loop_for(20000);
    }
    rig.filter->SetInst(13, INST_ORG);
    rig.probe.StopStream();
    const auto stats = rig.probe.Stats();
    if (rig.probe.Xruns() != 0 && attempt < 3) {
      rig.Stop();
      continue;
    }

    EXPECT_GT(stats.cyclesSent, 1500u);
    EXPECT_EQ(stats.faults, 0u);
    EXPECT_EQ(stats.eventsReceived, stats.eventsSent);
    EXPECT_EQ(rig.probe.Xruns(), 0) << rig.Server().Log();
    EXPECT_GT(gmSent, 100);

    // Each GM System On left after the Program Changes of channels 14 and 15.
    int gmSeen = 0;
    const auto received = rig.probe.Received();
    for (size_t i = 0; i < received.size(); ++i) {
      if (received[i].bytes != gmOn) continue;
      ++gmSeen;
      ASSERT_GE(i, 2u);
      EXPECT_EQ(received[i - 2].bytes, (std::vector<uint8_t>{0xCE, 30}));
      EXPECT_EQ(received[i - 1].bytes, (std::vector<uint8_t>{0xCF, 31}));
    }
    EXPECT_EQ(gmSeen, gmSent);

    // The state the view must end with: the last stream note of each channel decides.
    const uint64_t notesSent = stats.eventsSent - stats.cyclesSent;  // one fill SysEx a cycle
    bool sounding[16];
    for (uint64_t c = 0; c < 16; ++c) {
      uint64_t last = (notesSent - 1) - ((notesSent - 1 - c) % 16);
      sounding[c] = ((last >> 4) & 1) == 0;
    }
    auto& reports = rig.Reports();
    auto settled = [&] {
      int gm = 0;
      bool seenNote[16] = {}, seenProgram[16] = {};
      bool noteState[16] = {};
      Report program[16];
      for (const Report& r : reports) {
        if (r.what == MSG_GM_SYSTEM_ON) ++gm;
        if (r.what == MSG_NOTE_ON_STATE) {
          seenNote[r.channel] = true;
          noteState[r.channel] = r.turnOn;
        }
        if (r.what == MSG_PROGRAM_CHANGED) {
          seenProgram[r.channel] = true;
          program[r.channel] = r;
        }
      }
      if (gm != gmSent) return false;
      for (int c = 0; c < 16; ++c) {
        if (!seenNote[c] || noteState[c] != sounding[c]) return false;
        if (c < 14 && (!seenProgram[c] || program[c].org != lastProgram[c] ||
                       program[c].cur != INST_ORG))
          return false;
      }
      return true;
    };
    EXPECT_TRUE(run_loop_until(settled, 20000000)) << reports.size() << " reports";
    bigtime_t previous = 0;
    for (const Report& r : reports) {
      if (r.what != MSG_GM_SYSTEM_ON) continue;
      EXPECT_LE(previous, r.time);
      previous = r.time;
    }
    break;
  }
}

}  // namespace
