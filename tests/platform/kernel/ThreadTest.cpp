/*
 * Runs real threads through the kernel thread calls and checks status codes, recorded info and
 * exit values at each stage of a thread's life. A spawned thread stays suspended until
 * resume_thread or wait_for_thread starts it, and its exit value can be collected once, even after
 * it has ended. Threads report back through a Probe or block on a semaphore or port that the test
 * controls. What a thread uses lives on the test's stack or in globals, so a started thread has to
 * be waited for before the test returns.
 */
#include <Eventually.h>
#include <OS.h>

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <string>

namespace {

// In microseconds, so 5 s. It bounds each blocking call made inside a thread, so a missed release
// ends in a failed check and not in a hang.
constexpr bigtime_t kDeadline = 5000000;

using kalvo_test::eventually;

struct Probe {
  // Atomic because the test reads it while the thread might be running, before any wait has
  // ordered the two.
  std::atomic<bool> ran{false};
  std::atomic<thread_id> self{0};
  // Plain memory, so it may be read only after wait_for_thread has returned. It holds 15
  // characters and the terminating NUL.
  char osName[16] = {};
};

int32 probe_entry(void* data) {
  auto* p = static_cast<Probe*>(data);
  p->self = find_thread(nullptr);
  pthread_getname_np(pthread_self(), p->osName, sizeof(p->osName));
  // Set last, so whoever sees it true also finds self and osName filled in.
  p->ran = true;
  return 42;
}

TEST(ThreadTest, SpawnedSuspendedRunsAfterResumeAndReturnsItsValue) {
  Probe probe;
  thread_id t = spawn_thread(probe_entry, "TimerThreadNumber1", B_REAL_TIME_DISPLAY_PRIORITY, &probe);
  ASSERT_GT(t, 0);
  // Gives a thread that was wrongly started 20 ms to show itself by setting ran.
  snooze(20000);
  EXPECT_FALSE(probe.ran);

  thread_info info{};
  ASSERT_EQ(get_thread_info(t, &info), B_OK);
  EXPECT_EQ(info.thread, t);
  EXPECT_EQ(info.team, current_team());
  EXPECT_EQ(info.state, B_THREAD_SUSPENDED);
  EXPECT_EQ(info.priority, B_REAL_TIME_DISPLAY_PRIORITY);
  // The kit keeps all 18 characters, although the OS name checked below is cut to 15.
  EXPECT_STREQ(info.name, "TimerThreadNumber1");
  EXPECT_EQ(find_thread("TimerThreadNumber1"), t);
  EXPECT_EQ(suspend_thread(t), B_OK);  // not started yet: already suspended

  ASSERT_EQ(resume_thread(t), B_OK);
  status_t exitValue = 0;
  ASSERT_EQ(wait_for_thread(t, &exitValue), B_OK);
  EXPECT_EQ(exitValue, 42);
  EXPECT_TRUE(probe.ran);
  EXPECT_EQ(probe.self.load(), t);
  EXPECT_STREQ(probe.osName, "TimerThreadNumb");  // the OS keeps 15 bytes

  // An ended thread is gone.
  EXPECT_EQ(get_thread_info(t, &info), B_BAD_THREAD_ID);
  EXPECT_EQ(resume_thread(t), B_BAD_THREAD_ID);
  EXPECT_EQ(find_thread("TimerThreadNumber1"), B_NAME_NOT_FOUND);
  // The first wait already collected the exit value, so nothing is left for a second one.
  EXPECT_EQ(wait_for_thread(t, &exitValue), B_BAD_THREAD_ID);
}

TEST(ThreadTest, WaitStartsASuspendedThreadAndKeepsAnEarlyExit) {
  Probe a, b;
  thread_id ta = spawn_thread(probe_entry, "a", B_NORMAL_PRIORITY, &a);
  ASSERT_GT(ta, 0);
  status_t exitValue = 0;
  // There is no resume_thread before this: the wait itself has to start the thread, or it would
  // never return.
  ASSERT_EQ(wait_for_thread(ta, &exitValue), B_OK);
  EXPECT_EQ(exitValue, 42);

  // Ended before anyone waited: the exit value is still there.
  thread_id tb = spawn_thread(probe_entry, "b", B_NORMAL_PRIORITY, &b);
  ASSERT_EQ(resume_thread(tb), B_OK);
  thread_info info{};
  ASSERT_TRUE(eventually([&] { return get_thread_info(tb, &info) == B_BAD_THREAD_ID; }));
  // The first thread left 42 here; without the reset the check below would pass even if the wait
  // wrote nothing.
  exitValue = 0;
  EXPECT_EQ(wait_for_thread(tb, &exitValue), B_OK);
  EXPECT_EQ(exitValue, 42);
}

TEST(ThreadTest, KillEndsOnlyAThreadThatHasNotStarted) {
  Probe probe;
  thread_id t = spawn_thread(probe_entry, "killed", B_NORMAL_PRIORITY, &probe);
  ASSERT_GT(t, 0);
  ASSERT_EQ(kill_thread(t), B_OK);
  // A marker value: a wait that fails must leave the caller's variable untouched.
  status_t exitValue = 7;
  EXPECT_EQ(wait_for_thread(t, &exitValue), B_BAD_THREAD_ID);
  EXPECT_EQ(exitValue, 7);
  EXPECT_EQ(resume_thread(t), B_BAD_THREAD_ID);
  snooze(10000);
  EXPECT_FALSE(probe.ran);

  // A started thread cannot be stopped from outside: refused, and it runs to its end.
  sem_id gate = create_sem(0, "gate");
  // The semaphore starts at 0, so this thread stays blocked until release_sem and is surely
  // started but not ended during the three refused calls. Its exit value is the result of the
  // acquire, so B_OK shows that it got the semaphore and did not time out.
  thread_id running = spawn_thread(
      [](void* g) -> int32 {
        return acquire_sem_etc(*static_cast<sem_id*>(g), 1, B_RELATIVE_TIMEOUT, kDeadline);
      },
      "running", B_NORMAL_PRIORITY, &gate);
  ASSERT_EQ(resume_thread(running), B_OK);
  EXPECT_EQ(resume_thread(running), B_BAD_THREAD_STATE);
  EXPECT_EQ(suspend_thread(running), B_BAD_THREAD_STATE);
  EXPECT_EQ(kill_thread(running), B_BAD_THREAD_STATE);
  release_sem(gate);
  ASSERT_EQ(wait_for_thread(running, &exitValue), B_OK);
  EXPECT_EQ(exitValue, B_OK);
  delete_sem(gate);
}

struct Blocker {
  const char* what;
  thread_state expected;
  int32 (*entry)(void*);
};

// Globals because the entries in the table are plain function pointers, and a lambda converts to
// one only if it captures nothing.
sem_id gBlockSem;
port_id gBlockPort;

TEST(ThreadTest, InfoReportsWhereAThreadIsBlocked) {
  gBlockSem = create_sem(0, "block");
  gBlockPort = create_port(1, nullptr);
  ASSERT_GT(gBlockSem, 0);
  ASSERT_GT(gBlockPort, 0);
  const Blocker cases[] = {
      {"semaphore", B_THREAD_WAITING,
       [](void*) -> int32 { return acquire_sem_etc(gBlockSem, 1, B_RELATIVE_TIMEOUT, kDeadline); }},
      {"port", B_THREAD_RECEIVING,
       [](void*) -> int32 {
         int32 code = 0;
         return int32(read_port_etc(gBlockPort, &code, nullptr, 0, B_RELATIVE_TIMEOUT, kDeadline));
       }},
      {"sleep", B_THREAD_ASLEEP, [](void*) -> int32 { return snooze(100000); }},
  };
  for (const Blocker& c : cases) {
    SCOPED_TRACE(c.what);
    thread_id t = spawn_thread(c.entry, c.what, B_NORMAL_PRIORITY, nullptr);
    ASSERT_EQ(resume_thread(t), B_OK);
    thread_info info{};
    EXPECT_TRUE(eventually(
        [&] { return get_thread_info(t, &info) == B_OK && info.state == c.expected; }));
    // Both wake-ups are sent in every case, so the loop needn't know which one the thread waits
    // for. The sleeper needs neither and ends after its 100 ms, within which the poll above must
    // catch it asleep.
    release_sem(gBlockSem);
    // The port holds one message, so one left over from an earlier case would make this write
    // block.
    write_port(gBlockPort, 1, nullptr, 0);
    status_t exitValue = -1;
    ASSERT_EQ(wait_for_thread(t, &exitValue), B_OK);
    EXPECT_EQ(exitValue, B_OK);
    // Leave nothing for the next case.
    acquire_sem_etc(gBlockSem, 1, B_RELATIVE_TIMEOUT, 0);
    int32 code;
    read_port_etc(gBlockPort, &code, nullptr, 0, B_RELATIVE_TIMEOUT, 0);
  }
  delete_sem(gBlockSem);
  delete_port(gBlockPort);
}

TEST(ThreadTest, RenameAndPriorityAreRecorded) {
  sem_id gate = create_sem(0, "gate");
  thread_id t = spawn_thread(
      [](void* g) -> int32 {
        return acquire_sem_etc(*static_cast<sem_id*>(g), 1, B_RELATIVE_TIMEOUT, kDeadline);
      },
      "old name", B_NORMAL_PRIORITY, &gate);
  ASSERT_GT(t, 0);
  ASSERT_EQ(resume_thread(t), B_OK);

  // Longer than a stored name can be, so the rename must succeed and cut it to B_OS_NAME_LENGTH -
  // 1 characters.
  std::string longName(40, 'n');
  ASSERT_EQ(rename_thread(t, longName.c_str()), B_OK);
  thread_info info{};
  ASSERT_EQ(get_thread_info(t, &info), B_OK);
  EXPECT_EQ(std::string(info.name), std::string(B_OS_NAME_LENGTH - 1, 'n'));
  EXPECT_EQ(find_thread("old name"), B_NAME_NOT_FOUND);
  EXPECT_EQ(find_thread(longName.substr(0, B_OS_NAME_LENGTH - 1).c_str()), t);

  // The real-time request succeeds whether or not the process may have it.
  EXPECT_EQ(set_thread_priority(t, B_REAL_TIME_PRIORITY), B_NORMAL_PRIORITY);
  // The call returns the previous priority, so this result also proves that the request before it
  // was recorded.
  EXPECT_EQ(set_thread_priority(t, B_LOW_PRIORITY), B_REAL_TIME_PRIORITY);
  ASSERT_EQ(get_thread_info(t, &info), B_OK);
  EXPECT_EQ(info.priority, B_LOW_PRIORITY);
  EXPECT_EQ(set_thread_priority(t, 121), B_BAD_VALUE);
  EXPECT_EQ(set_thread_priority(t, -1), B_BAD_VALUE);
  EXPECT_EQ(rename_thread(t, nullptr), B_BAD_VALUE);

  // The gate has kept the thread alive for all the checks above; from here on its id goes stale.
  release_sem(gate);
  ASSERT_EQ(wait_for_thread(t, nullptr), B_OK);
  EXPECT_EQ(rename_thread(t, "late"), B_BAD_THREAD_ID);
  EXPECT_EQ(set_thread_priority(t, B_NORMAL_PRIORITY), B_BAD_THREAD_ID);
  delete_sem(gate);
}

TEST(ThreadTest, TheMainThreadHasAnIdToo) {
  thread_id self = find_thread(nullptr);
  ASSERT_GT(self, 0);
  EXPECT_EQ(find_thread(nullptr), self);
  thread_info info{};
  ASSERT_EQ(get_thread_info(self, &info), B_OK);
  EXPECT_EQ(info.state, B_THREAD_RUNNING);
  // A thread waiting for itself would never wake, so the call is refused.
  EXPECT_EQ(wait_for_thread(self, nullptr), B_DONT_DO_THAT);
  // The return value shows that the main thread counts as B_NORMAL_PRIORITY from the start. The
  // new priority is not put back, so later tests in this process run with it.
  EXPECT_EQ(set_thread_priority(self, B_DISPLAY_PRIORITY), B_NORMAL_PRIORITY);
}

TEST(ThreadTest, BadArgumentsAndUnknownIds) {
  EXPECT_EQ(spawn_thread(nullptr, "x", B_NORMAL_PRIORITY, nullptr), B_BAD_VALUE);
  EXPECT_EQ(spawn_thread(probe_entry, "x", 500, nullptr), B_BAD_VALUE);
  thread_info info{};
  for (thread_id bogus : {-1, 0, 999999}) {
    EXPECT_EQ(resume_thread(bogus), B_BAD_THREAD_ID);
    EXPECT_EQ(get_thread_info(bogus, &info), B_BAD_THREAD_ID);
    EXPECT_EQ(wait_for_thread(bogus, nullptr), B_BAD_THREAD_ID);
    EXPECT_EQ(kill_thread(bogus), B_BAD_THREAD_ID);
  }
}

}  // namespace
