#include <ReportQueue.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records what reaches the view side as short strings: "p3", "n3+", "n3-", "g42".
class RecordingSink : public TReportSink {
 public:
  std::vector<std::string> got;
  std::function<void()> onEach;

  void ProgramChanged(uint8 channel) override { Add("p" + std::to_string(channel)); }
  void NoteStateChanged(uint8 channel, bool on) override {
    Add("n" + std::to_string(channel) + (on ? "+" : "-"));
  }
  void GMSystemOn(bigtime_t time) override { Add("g" + std::to_string(time)); }

 private:
  void Add(std::string s) {
    got.push_back(std::move(s));
    if (onEach) onEach();
  }
};

constexpr size_t kCap = TReportQueue::kCapacity;

TEST(ReportQueue, DeliversInOrderWithProgramChangesFirst) {
  TReportQueue queue;
  queue.NoteStateChanged(2, true);
  queue.GMSystemOn(77);
  queue.ProgramChanged(5);
  queue.ProgramChanged(5);
  queue.ProgramChanged(1);
  queue.NoteStateChanged(2, false);
  RecordingSink sink;
  EXPECT_EQ(queue.Drain(sink), 5u);
  EXPECT_EQ(sink.got, (std::vector<std::string>{"p1", "p5", "n2+", "g77", "n2-"}));
  EXPECT_EQ(queue.Drain(sink), 0u);
}

// A bounded round lets a program change that came meanwhile overtake waiting note states.
TEST(ReportQueue, BoundedDrainLeavesTheRestForTheNextRound) {
  TReportQueue queue;
  queue.NoteStateChanged(0, true);
  queue.NoteStateChanged(0, false);
  queue.NoteStateChanged(0, true);
  RecordingSink sink;
  EXPECT_EQ(queue.Drain(sink, 2), 2u);
  queue.ProgramChanged(4);
  EXPECT_EQ(queue.Drain(sink, 2), 2u);
  EXPECT_EQ(queue.Drain(sink, 2), 0u);
  EXPECT_EQ(sink.got, (std::vector<std::string>{"n0+", "n0-", "p4", "n0+"}));
}

// A full ring: later states wait in per-channel slots and GM System Ons in the tally.
TEST(ReportQueue, OverflowKeepsLastStatesAndEveryGMSystemOnInOrder) {
  TReportQueue queue;
  for (size_t i = 0; i < kCap; ++i) queue.NoteStateChanged(0, i % 2 == 0);
  queue.NoteStateChanged(1, true);   // overtaken below
  queue.GMSystemOn(1);
  queue.NoteStateChanged(1, false);
  queue.NoteStateChanged(2, true);
  queue.GMSystemOn(2);

  RecordingSink sink;
  EXPECT_EQ(queue.Drain(sink), kCap + 4);
  ASSERT_EQ(sink.got.size(), kCap + 4);
  for (size_t i = 0; i < kCap; ++i) ASSERT_EQ(sink.got[i], i % 2 == 0 ? "n0+" : "n0-");
  EXPECT_EQ(std::vector<std::string>(sink.got.begin() + kCap, sink.got.end()),
            (std::vector<std::string>{"n1-", "n2+", "g2", "g2"}));
}

// A state pushed to the ring after an older one went to its slot must come after it.
TEST(ReportQueue, SlotStateComesBeforeANewerRingState) {
  TReportQueue queue;
  for (size_t i = 0; i < kCap; ++i) queue.NoteStateChanged(0, true);
  queue.NoteStateChanged(3, true);  // ring full: slot
  RecordingSink sink;
  bool pushed = false;
  sink.onEach = [&] {
    if (!pushed) {
      pushed = true;
      queue.NoteStateChanged(3, false);  // room again: ring
    }
  };
  queue.Drain(sink);
  ASSERT_EQ(sink.got.size(), kCap + 2);
  EXPECT_EQ(sink.got[kCap], "n3+");
  EXPECT_EQ(sink.got[kCap + 1], "n3-");
}

// The process thread reports as fast as it can while a slow delivery thread drains.
TEST(ReportQueue, TwoThreadStressLosesNothingThatMatters) {
  TReportQueue queue;
  constexpr int kReports = 200000;
  std::vector<std::vector<bool>> produced(16);
  int64 gmsoProduced = 0;
  std::atomic<bool> producerDone{false};

  std::thread producer([&] {
    std::mt19937 random(7);
    for (int i = 0; i < kReports; ++i) {
      const uint32 r = random();
      if (r % 50 == 0) {
        queue.GMSystemOn(i);
        ++gmsoProduced;
      } else if (r % 7 == 0) {
        queue.ProgramChanged(uint8(r >> 8) % 16);
      } else {
        const uint8 channel = uint8(r >> 8) % 16;
        const bool on = (r >> 16) & 1;
        queue.NoteStateChanged(channel, on);
        produced[channel].push_back(on);
      }
      if (i % 64 == 63) queue.Flush();  // as the process thread does once a cycle
      if (i % 5000 == 0) std::this_thread::yield();
    }
    producerDone.store(true);
    queue.Wake();
  });

  struct StressSink : TReportSink {
    std::vector<std::vector<bool>> notes = std::vector<std::vector<bool>>(16);
    std::vector<bigtime_t> gmso;
    int programs = 0;
    void ProgramChanged(uint8) override { ++programs; }
    void NoteStateChanged(uint8 channel, bool on) override {
      notes[channel].push_back(on);
      // Slow enough that the ring overflows now and then.
      if (notes[channel].size() % 4096 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    void GMSystemOn(bigtime_t time) override { gmso.push_back(time); }
  } sink;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::thread consumer([&] {
    while (std::chrono::steady_clock::now() < deadline) {
      const bool done = producerDone.load();
      queue.Drain(sink);
      if (done) {
        queue.Drain(sink);
        return;
      }
      queue.WaitForWork();
    }
  });
  producer.join();
  consumer.join();
  ASSERT_TRUE(producerDone.load());

  EXPECT_EQ(int64(sink.gmso.size()), gmsoProduced);
  for (size_t i = 1; i < sink.gmso.size(); ++i) ASSERT_LE(sink.gmso[i - 1], sink.gmso[i]);
  EXPECT_GT(sink.programs, 0);
  for (int channel = 0; channel < 16; ++channel) {
    const auto& want = produced[channel];
    const auto& got = sink.notes[channel];
    ASSERT_FALSE(want.empty());
    ASSERT_FALSE(got.empty()) << channel;
    EXPECT_EQ(got.back(), want.back()) << "channel " << channel;
    // What arrived is what was reported, in order, minus overtaken states.
    size_t w = 0;
    for (bool state : got) {
      while (w < want.size() && want[w] != state) ++w;
      ASSERT_LT(w, want.size()) << "channel " << channel;
      ++w;
    }
  }
}

}  // namespace
