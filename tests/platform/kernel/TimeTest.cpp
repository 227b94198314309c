#include <OS.h>

#include <gtest/gtest.h>

#include <ctime>

namespace {

TEST(TimeTest, SystemTimeIsTheMonotonicClock) {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  bigtime_t mono = bigtime_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
  bigtime_t ours = system_time();
  EXPECT_GE(ours, mono);
  EXPECT_LT(ours - mono, 10000);
}

// Work done between sleeps must not push later wake-ups: they stay on t0 + k * step.
TEST(TimeTest, SnoozeUntilKeepsAnAbsoluteGrid) {
  constexpr bigtime_t step = 20000;
  constexpr int ticks = 5;
  bigtime_t t0 = system_time();
  for (int k = 1; k <= ticks; ++k) {
    snooze(8000);  // the work of one tick
    ASSERT_EQ(snooze_until(t0 + k * step), B_OK);
    EXPECT_GE(system_time(), t0 + k * step);
  }
  // Relative sleeps would have drifted by ticks * 8 ms = 40 ms.
  EXPECT_LT(system_time() - (t0 + ticks * step), 25000);
}

TEST(TimeTest, PastOrZeroSleepsReturnAtOnce) {
  bigtime_t start = system_time();
  EXPECT_EQ(snooze_until(start - 1000000), B_OK);
  EXPECT_EQ(snooze(0), B_OK);
  EXPECT_EQ(snooze(-5), B_OK);
  EXPECT_LT(system_time() - start, 5000);
  EXPECT_EQ(snooze_until(start + 1000000, 7), B_BAD_VALUE);
  EXPECT_LT(system_time() - start, 5000);
}

}  // namespace
