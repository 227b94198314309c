/*
 * Tests counting semaphores: timeouts, taking several counts at once, waking by release or
 * deletion, and use as a lock between threads. A semaphore's count goes below zero by the number
 * of waiting threads, and the wake-up tests poll it to learn that their threads are really blocked
 * before they act. Results start at 1, which is neither B_OK nor a negative error, so a call that
 * has not returned can be recognised.
 */
#include <Eventually.h>
#include <OS.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr bigtime_t kDeadline = 5000000;  // every wait here ends, even when the code is wrong

using kalvo_test::eventually;

TEST(SemaphoreTest, CountsAndTimeouts) {
  sem_id sem = create_sem(2, "KalvoLangSem");
  ASSERT_GT(sem, 0);
  EXPECT_EQ(acquire_sem(sem), B_OK);
  EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_OK);
  // Starts at a value the semaphore cannot have here, so a count that was never written shows up.
  int32 count = -99;
  ASSERT_EQ(get_sem_count(sem, &count), B_OK);
  EXPECT_EQ(count, 0);

  struct Case {
    const char* what;
    uint32 flags;
    bigtime_t timeout;  // relative to now for absolute cases
    status_t expected;
    bigtime_t minWait;
  } cases[] = {
      {"relative zero only tries", B_RELATIVE_TIMEOUT, 0, B_WOULD_BLOCK, 0},
      {"relative", B_RELATIVE_TIMEOUT, 20000, B_TIMED_OUT, 20000},
      {"absolute", B_ABSOLUTE_TIMEOUT, 20000, B_TIMED_OUT, 20000},
      {"absolute in the past", B_ABSOLUTE_TIMEOUT, -1000, B_TIMED_OUT, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bigtime_t start = system_time();
    // An absolute timeout is a point on the system_time() clock, so it is built from the start:
    // 20000 means 20 ms from now, and -1000 has already passed.
    bigtime_t t = (c.flags & B_ABSOLUTE_TIMEOUT) ? start + c.timeout : c.timeout;
    EXPECT_EQ(acquire_sem_etc(sem, 1, c.flags, t), c.expected);
    bigtime_t waited = system_time() - start;
    EXPECT_GE(waited, c.minWait);
    // Half a second of slack for a busy machine: a 20 ms wait must end within 520 ms.
    EXPECT_LT(waited, c.minWait + 500000);
  }

  // A count of several is taken whole or not at all.
  ASSERT_EQ(release_sem_etc(sem, 3, 0), B_OK);
  // Asking for 4 of 3 must take nothing, or the request for 3 on the next line would fail.
  EXPECT_EQ(acquire_sem_etc(sem, 4, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
  EXPECT_EQ(acquire_sem_etc(sem, 3, B_RELATIVE_TIMEOUT, 0), B_OK);

  EXPECT_EQ(acquire_sem_etc(sem, 0, 0, 0), B_BAD_VALUE);
  EXPECT_EQ(release_sem_etc(sem, 0, 0), B_BAD_VALUE);
  EXPECT_EQ(create_sem(-1, "bad"), B_BAD_VALUE);
  EXPECT_EQ(delete_sem(sem), B_OK);
}

TEST(SemaphoreTest, ReleaseWakesAWaiter) {
  sem_id sem = create_sem(0, "wake");
  ASSERT_GT(sem, 0);
  std::atomic<status_t> result{1};
  std::thread waiter([&] { result = acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, kDeadline); });
  int32 count = 0;
  // A count of -1 means one thread is waiting, so the release below is sure to meet a waiter.
  EXPECT_TRUE(eventually([&] { return get_sem_count(sem, &count) == B_OK && count == -1; }));
  EXPECT_EQ(result.load(), 1);
  ASSERT_EQ(release_sem(sem), B_OK);
  waiter.join();
  EXPECT_EQ(result.load(), B_OK);
  ASSERT_EQ(get_sem_count(sem, &count), B_OK);
  EXPECT_EQ(count, 0);
  delete_sem(sem);
}

TEST(SemaphoreTest, DeleteWakesEveryWaiterAndLaterCallsFailAtOnce) {
  sem_id sem = create_sem(0, "doomed");
  ASSERT_GT(sem, 0);
  constexpr int kWaiters = 3;
  std::atomic<status_t> results[kWaiters];
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    // Set before the thread starts, so it cannot overwrite the thread's result.
    results[i] = 1;
    waiters.emplace_back(
        [&, i] { results[i] = acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, kDeadline); });
  }
  int32 count = 0;
  ASSERT_TRUE(eventually([&] { return get_sem_count(sem, &count) == B_OK && count == -kWaiters; }));
  ASSERT_EQ(delete_sem(sem), B_OK);
  for (auto& t : waiters) t.join();
  for (auto& r : results) EXPECT_EQ(r.load(), B_BAD_SEM_ID);

  bigtime_t start = system_time();
  // This call has no timeout, so on a deleted semaphore it must fail at once and not wait.
  EXPECT_EQ(acquire_sem(sem), B_BAD_SEM_ID);
  EXPECT_LT(system_time() - start, 100000);
  EXPECT_EQ(release_sem(sem), B_BAD_SEM_ID);
  EXPECT_EQ(get_sem_count(sem, &count), B_BAD_SEM_ID);
  EXPECT_EQ(delete_sem(sem), B_BAD_SEM_ID);
}

// A count of one is a lock: no increment is lost.
TEST(SemaphoreTest, MutualExclusionUnderContention) {
  sem_id sem = create_sem(1, "lock");
  ASSERT_GT(sem, 0);
  // A plain long, not an atomic: only the semaphore keeps the increments apart.
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        // A thread that fails to get the lock gives up, and the total then falls short of 4 × 2000
        // = 8000.
        if (acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, kDeadline) != B_OK) return;
        ++counter;
        release_sem(sem);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 8000);
  delete_sem(sem);
}

}  // namespace
