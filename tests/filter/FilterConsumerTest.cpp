// The filter consumer against a real JACK server: what leaves its output, at which frame,
// and what it reports to the main view.
#include "FilterHarness.h"

#include <OS.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>

#include <thread>

using filter_test::Nosr;
using filter_test::Prgc;
using filter_test::Report;
using kalvo_test::MidiEvent;
using kalvo_test::ReceivedEvent;

namespace {

constexpr bigtime_t kWait = 5000000;
const std::vector<uint8_t> kMark = {0xBE, 123, 0};  // see Settle

MidiEvent Ev(uint32_t frame, std::vector<uint8_t> bytes) { return MidiEvent{frame, std::move(bytes)}; }

// A 'prgc' carries the channel's state when it is delivered, so two changes that are
// delivered together arrive as one.
std::vector<Report> Dedup(std::vector<Report> reports) {
  reports.erase(std::unique(reports.begin(), reports.end()), reports.end());
  return reports;
}

class FilterConsumerTest : public filter_test::RigSuite {
 protected:
  void SetUp() override {
    RigSuite::SetUp();
    if (HasFatalFailure()) return;
    for (uint8 channel = 0; channel < 16; ++channel) sRig->filter->SetInst(channel, INST_ORG);
    sRig->filter->SetNoteOnFlash(true);
    sRig->filter->ClearAllNoteOnState();
    Settle();
    sRig->probe.ClearReceived();
  }

  // Sends the events in one cycle; returns what left the filter in that cycle.
  std::vector<MidiEvent> Through(const std::vector<MidiEvent>& events, size_t expected) {
    sRig->probe.ClearReceived();
    uint32_t cycle = 0;
    EXPECT_TRUE(sRig->probe.Send(events, &cycle));
    sRig->probe.WaitReceived(expected, std::chrono::seconds(2));
    std::vector<MidiEvent> out;
    for (const ReceivedEvent& r : sRig->probe.Received()) {
      EXPECT_EQ(r.cycle, cycle) << "left in another cycle";
      out.push_back(MidiEvent{r.frame, r.bytes});
    }
    return out;
  }

  // Reports since the last Settle. A controller 123 on channel 14 (no test's own events touch
  // that channel) is reported ('nosr') after everything the process thread reported before
  // it. Program changes of other threads are not ordered with it: one reported meanwhile may
  // be delivered after the first mark, even in the same batch, but never after a second.
  std::vector<Report> Settle() {
    auto& reports = sRig->Reports();
    const Report mark = Nosr(14, false);
    for (int round = 0; round < 2; ++round) {
      EXPECT_TRUE(sRig->probe.Send({Ev(0, kMark)}, nullptr));
      auto found = reports.end();
      const bool got = run_loop_until(
          [&] {
            found = std::find(reports.begin(), reports.end(), mark);
            return found != reports.end();
          },
          kWait);
      EXPECT_TRUE(got) << "reports did not arrive: " << testing::PrintToString(reports);
      if (!got) return {};
      reports.erase(found);
    }
    std::vector<Report> before;
    before.swap(reports);
    return before;
  }

  // JACK's time of a frame of the past. PipeWire's jack_frames_to_time takes only frames
  // from the current cycle on, so there the frame is counted back from the current one.
  static bigtime_t TimeOfFrame(jack_nframes_t frame) {
    jack_client_t* client = sRig->probe.Client();
    if (!kalvo_test::WantsPipeWire()) return bigtime_t(jack_frames_to_time(client, frame));
    const jack_nframes_t now = jack_last_frame_time(client);
    return bigtime_t(jack_frames_to_time(client, now)) -
           bigtime_t(now - frame) * 1000000 / bigtime_t(jack_get_sample_rate(client));
  }
};

TEST_F(FilterConsumerTest, EveryKindPassesUnchangedAtItsFrameInOrder) {
  const std::vector<MidiEvent> events = {
      Ev(0, {0x90, 60, 100}),         Ev(3, {0x80, 60, 64}),    Ev(9, {0xA1, 61, 20}),
      Ev(10, {0xB2, 7, 99}),          Ev(10, {0xC3, 17}),       Ev(10, {0xD4, 33}),
      Ev(40, {0xE5, 0x00, 0x40}),     Ev(41, {0xF1, 0x12}),     Ev(42, {0xF2, 0x01, 0x02}),
      Ev(43, {0xF3, 0x05}),           Ev(44, {0xF6}),           Ev(50, {0xF8}),
      Ev(51, {0xFA}),                 Ev(52, {0xFB}),           Ev(53, {0xFC}),
      Ev(54, {0xFE}),                 Ev(60, {0xF0, 0x7D, 0x01, 0x02, 0xF7}),
      Ev(128, {0x9F, 127, 1}),        Ev(255, {0x8F, 127, 0}),
  };
  EXPECT_EQ(Through(events, events.size()), events);
  Settle();
}

TEST_F(FilterConsumerTest, LargestSysExOfOneBufferPasses) {
  const size_t size = sRig->probe.MaxEventSize();
  ASSERT_GT(size, 8u);
  std::vector<uint8_t> sysex(size, 0x55);
  sysex.front() = 0xF0;
  sysex.back() = 0xF7;
  const std::vector<MidiEvent> events = {Ev(17, sysex)};
  EXPECT_EQ(Through(events, 1), events);
}

TEST_F(FilterConsumerTest, MalformedInputIsForwardedAsReceived) {
  std::vector<MidiEvent> events = {
      Ev(0, {0x90, 60}),              // truncated channel message
      Ev(1, {0x3C, 0x40}),            // stray data bytes
      Ev(2, {0xF0, 0x7D, 0x01}),      // SysEx without F7
      Ev(3, {}),                      // empty event
      Ev(4, {0xF4}),                  // undefined system common
      Ev(5, {0xF2, 0x01}),            // truncated song position
      Ev(255, {0xE0, 0x01}),          // truncated, at the last frame of the cycle
  };
  // PipeWire's JACK carries no empty event: a peer cannot even write one there.
  if (kalvo_test::WantsPipeWire()) events.erase(events.begin() + 3);
  EXPECT_EQ(Through(events, events.size()), events);
}

// Each row: one cycle in, what must leave it, the reports it must cause (channel 5 at 40).
TEST_F(FilterConsumerTest, SystemResetReachesNoConsumer) {
  struct Case {
    const char* name;
    std::vector<MidiEvent> in, out;
    std::vector<Report> reports;
  };
  const std::vector<Case> cases = {
      {"as its own event", {Ev(5, {0xFF}), Ev(6, {0x90, 1, 2}), Ev(7, {0xFF})},
       {Ev(6, {0x90, 1, 2})}, {Nosr(0, true)}},
      {"between a note on's bytes: the rest goes on as received", {Ev(9, {0x90, 60, 0xFF, 64})},
       {Ev(9, {0x90, 60}), Ev(9, {64})}, {}},
      {"inside running status: both notes go on and are tracked",
       {Ev(9, {0x91, 60, 64, 0xFF, 62, 64})}, {Ev(9, {0x91, 60, 64}), Ev(9, {0x91, 62, 64})},
       {Nosr(1, true)}},
      {"after a program change: it is still replaced", {Ev(9, {0xC5, 0, 0xFF})},
       {Ev(9, {0xC5, 40})}, {Prgc(5, 40, 0)}},
  };
  sRig->filter->SetInst(5, 40);
  ASSERT_TRUE(sRig->probe.WaitReceived(1, std::chrono::seconds(2)));
  Settle();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Through(c.in, c.out.size()), c.out);
    EXPECT_EQ(Settle(), c.reports);
  }
}

// The channel or instrument of a refused call indexes nothing and changes nothing.
TEST_F(FilterConsumerTest, SetInstRefusesWhatNoChannelHolds) {
  sRig->filter->SetInst(3, 40);
  ASSERT_TRUE(sRig->probe.WaitReceived(1, std::chrono::seconds(2)));
  Settle();
  sRig->probe.ClearReceived();
  const std::vector<std::pair<uint8, int16>> refused = {
      {16, 40}, {255, 0}, {16, INST_ORG}, {3, 128}, {3, -1}, {3, INST_RAND_DYNAMIC},
      {3, INST_RAND_STATIC}, {3, INST_GENERAL}, {3, INT16_MIN}, {0, INT16_MAX},
  };
  for (const auto& [channel, inst] : refused)
    EXPECT_FALSE(sRig->filter->SetInst(channel, inst)) << int(channel) << " " << inst;
  for (uint8 channel = 0; channel < 16; ++channel)
    EXPECT_EQ(sRig->filter->CurrentInst(channel), channel == 3 ? 40 : INST_ORG) << int(channel);

  // A refused call would have left before the next event through the filter.
  ASSERT_TRUE(sRig->probe.Send({Ev(9, {0xC3, 5})}, nullptr));
  EXPECT_EQ(Settle(), (std::vector<Report>{Prgc(3, 40, 5)}));
  std::vector<std::vector<uint8_t>> sent;
  for (const ReceivedEvent& r : sRig->probe.Received()) sent.push_back(r.bytes);
  EXPECT_EQ(sent, (std::vector<std::vector<uint8_t>>{{0xC3, 40}, kMark, kMark}));
}

TEST_F(FilterConsumerTest, ProgramChangesCarryTheChosenInstrument) {
  // Channel 6 at INST_ORG: unchanged; channel 5 at voice 40: replaced, same frame.
  sRig->filter->SetInst(5, 40);
  ASSERT_TRUE(sRig->probe.WaitReceived(1, std::chrono::seconds(2)));
  EXPECT_EQ(Through({Ev(17, {0xC5, 0}), Ev(18, {0xC6, 17})}, 2),
            (std::vector<MidiEvent>{Ev(17, {0xC5, 40}), Ev(18, {0xC6, 17})}));
  EXPECT_EQ(Dedup(Settle()), (std::vector<Report>{Prgc(5, 40, 0), Prgc(6, INST_ORG, 17)}));

  // Back to INST_ORG: the last program received goes out again.
  sRig->probe.ClearReceived();
  sRig->filter->SetInst(6, INST_ORG);
  sRig->filter->SetInst(5, INST_ORG);
  ASSERT_TRUE(sRig->probe.WaitReceived(2, std::chrono::seconds(2)));
  const auto got = sRig->probe.Received();
  EXPECT_EQ(got[0].bytes, (std::vector<uint8_t>{0xC6, 17}));
  EXPECT_EQ(got[1].bytes, (std::vector<uint8_t>{0xC5, 0}));
  EXPECT_THAT(Settle(), ::testing::UnorderedElementsAre(Prgc(5, INST_ORG, 0), Prgc(6, INST_ORG, 17)));
}

TEST_F(FilterConsumerTest, SetInstFromAnotherThreadLeavesAtTheStartOfTheNextCycle) {
  jack_client_t* client = sRig->probe.Client();
  const jack_nframes_t period = jack_get_buffer_size(client);
  jack_nframes_t before = 0, after = 0;
  std::thread window([&] {
    before = jack_last_frame_time(client);
    sRig->filter->SetInst(2, 99);
    after = jack_last_frame_time(client);
  });
  window.join();
  ASSERT_TRUE(sRig->probe.WaitReceived(1, std::chrono::seconds(2)));
  const ReceivedEvent got = sRig->probe.Received().front();
  EXPECT_EQ(got.bytes, (std::vector<uint8_t>{0xC2, 99}));
  EXPECT_EQ(got.frame, 0u);
  EXPECT_TRUE(got.cycle == before + period || got.cycle == after + period)
      << got.cycle << " not after " << before << "/" << after;
  EXPECT_EQ(Settle(), (std::vector<Report>{Prgc(2, 99, 0)}));
}

TEST_F(FilterConsumerTest, GMSystemOnResendsChosenProgramsFirst) {
  sRig->filter->SetInst(3, 40);
  sRig->filter->SetInst(9, 50);
  ASSERT_TRUE(sRig->probe.WaitReceived(2, std::chrono::seconds(2)));
  Settle();

  const std::vector<uint8_t> on = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  sRig->probe.ClearReceived();
  uint32_t cycle = 0;
  ASSERT_TRUE(sRig->probe.Send({Ev(30, {0x90, 1, 1}), Ev(100, on)}, &cycle));
  ASSERT_TRUE(sRig->probe.WaitReceived(4, std::chrono::seconds(2)));
  const auto got = sRig->probe.Received();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].bytes, (std::vector<uint8_t>{0x90, 1, 1}));
  EXPECT_EQ(got[1].bytes, (std::vector<uint8_t>{0xC3, 40}));
  EXPECT_EQ(got[2].bytes, (std::vector<uint8_t>{0xC9, 50}));
  EXPECT_EQ(got[3].bytes, on);
  EXPECT_EQ(got[3].frame, 100u);  // the System On keeps its frame
  for (const auto& e : got) EXPECT_EQ(e.cycle, cycle);

  const auto reports = Settle();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0], Nosr(0, true));
  EXPECT_EQ(reports[1].what, MSG_GM_SYSTEM_ON);
  // The time of frame 100 on system_time()'s clock, not of the moment it was handled.
  const bigtime_t clockOffset = system_time() - bigtime_t(jack_get_time());
  EXPECT_NEAR(double(reports[1].time), double(TimeOfFrame(cycle + 100) + clockOffset), 50.0);

  // System Off (and short SysEx that only start alike) only pass through.
  const std::vector<MidiEvent> others = {Ev(0, {0xF0, 0x7E, 0x7F, 0x09, 0x02, 0xF7}),
                                         Ev(1, {0xF0, 0x7E, 0x7F, 0x09, 0xF7})};
  EXPECT_EQ(Through(others, 2), others);
  EXPECT_EQ(Settle(), std::vector<Report>{});
}

// Each row: the events (one cycle each), the reports they must cause.
TEST_F(FilterConsumerTest, NoteOnStateReports) {
  struct Case {
    const char* name;
    bool flash;
    std::vector<std::vector<uint8_t>> events;
    std::vector<Report> reports;
  };
  const std::vector<Case> cases = {
      {"first note on, repeat, unknown note off, last off by velocity 0", true,
       {{0x90, 60, 1}, {0x90, 60, 5}, {0x80, 61, 0}, {0x90, 60, 0}},
       {Nosr(0, true), Nosr(0, false)}},
      {"two notes: only the last one ending reports", true,
       {{0x91, 60, 1}, {0x91, 62, 1}, {0x81, 60, 0}, {0x81, 62, 0}},
       {Nosr(1, true), Nosr(1, false)}},
      {"controller 123 on an empty list", true, {{0xB2, 123, 0}}, {Nosr(2, false)}},
      {"controller 123 ends sounding notes", true,
       {{0x93, 1, 1}, {0x93, 2, 1}, {0xB3, 123, 0}, {0x83, 1, 0}}, {Nosr(3, true), Nosr(3, false)}},
      {"flash off: notes report nothing, controller 123 still does", false,
       {{0x94, 1, 1}, {0x84, 1, 0}, {0xB4, 123, 0}}, {Nosr(4, false)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sRig->filter->SetNoteOnFlash(c.flash);
    std::vector<MidiEvent> events;
    for (const auto& bytes : c.events) {
      const std::vector<MidiEvent> one = {Ev(7, bytes)};
      EXPECT_EQ(Through(one, 1), one);
    }
    EXPECT_EQ(Settle(), c.reports);
  }
}

TEST_F(FilterConsumerTest, ClearAllNoteOnStateEmptiesTheListsBeforeTheNextEvent) {
  Through({Ev(0, {0x95, 10, 1})}, 1);
  EXPECT_EQ(Settle(), (std::vector<Report>{Nosr(5, true)}));
  sRig->filter->ClearAllNoteOnState();
  // The list is empty now: a new note is the first again, the old one's end is unknown.
  Through({Ev(0, {0x95, 11, 1}), Ev(1, {0x85, 10, 0})}, 2);
  EXPECT_EQ(Settle(), (std::vector<Report>{Nosr(5, true)}));
}

}  // namespace
