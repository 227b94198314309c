// Every cycle full for ten seconds: nothing lost, and the view ends with the last state of
// every channel and every GM System On, while the window thread keeps choosing instruments.
#include "FilterHarness.h"

#include <thread>

using filter_test::FilterRig;
using filter_test::Report;
using kalvo_test::MidiEvent;

namespace {

TEST(FilterFlood, FullCyclesLoseNothingAndTheLastStatesArrive) {
  FilterRig rig;
  ASSERT_TRUE(rig.Start()) << rig.Server().Log();
  // Each cycle: a Program Change and a GM System On now and then, 300 notes, and a SysEx
  // that fills the buffer up to the room the filter needs for the Program Changes it adds
  // (channels 13 to 15, and SetInst's own). Full in bytes, with few enough events that a
  // sanitizer build keeps up: 600 took about 2.2 ms of the 5.3 ms cycle there, and a
  // machine's hiccups pushed that over the deadline.
  const uint32_t perCycle = 300;
  const size_t reserve = 64;
  const std::vector<uint8_t> gmOn = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  // An xrun drops a whole cycle; on a loaded machine a sanitized build may miss a deadline
  // now and then. Such a run says nothing of the filter, so it is made again (a filter that
  // misses deadlines every time still fails below).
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
  rig.Stop();
}

}  // namespace
