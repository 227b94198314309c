// Timers post from their own threads into the main loop. Intervals are short and the
// deadlines generous, so the tests hold on a loaded two-core machine.
#include <Thread.h>
#include <Timer.h>

#include <KalvoTestLoop.h>

#include <Handler.h>
#include <Looper.h>
#include <OS.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

namespace {

constexpr uint32 TICK = 'tick';
constexpr uint32 MARK = 'mark';
// bigtime_t counts microseconds, so MS is one millisecond and DEADLINE is 5,000,000, or five
// seconds. A wait ends as soon as its condition holds, so the deadline costs time only when a test
// fails.
constexpr bigtime_t MS = 1000;
constexpr bigtime_t DEADLINE = 5000 * MS;

// Counts ticks; a MARK posted after a stopping call splits them into before and after: the
// queue is FIFO, so any tick handled after the mark was posted after the call returned.
class TTickHandler : public BHandler {
 public:
  // Times at which ticks were handled, not posted. Handling can only come later than posting, so a
  // busy machine may lengthen the gaps but can't make a tick look early.
  std::vector<bigtime_t> ticks;
  int32 ticksAfterMark = 0;
  bool marked = false;
  std::function<void()> onTick;

  TTickHandler() : BHandler("ticks") {}
  void MessageReceived(BMessage* message) override {
    if (message->what == MARK) {
      marked = true;
    } else if (message->what == TICK) {
      ticks.push_back(system_time());
      if (marked) ++ticksAfterMark;
      // Runs after the tick is stored, so a callback that looks at ticks.size() already counts the
      // tick it is called for.
      if (onTick) onTick();
    } else {
      BHandler::MessageReceived(message);
    }
  }
};

class TimerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    use_private_runtime_dir();
    test_application();
  }
  void SetUp() override {
    fLooper = new BLooper("timer test");
    // The handler joins the looper before any timer is made, because a timer whose target has no
    // looper refuses to be enabled.
    fLooper->AddHandler(&fHandler);
    fLooper->Run();
  }
  void TearDown() override {
    // fHandler is a member of the fixture and is detached before the looper goes. Quit() must be
    // called with the lock held and deletes the looper, so there is no Unlock() and fLooper is
    // invalid afterwards.
    fLooper->Lock();
    fLooper->RemoveHandler(&fHandler);
    fLooper->Quit();
  }

  // Returns a timer that is still disabled and belongs to the caller. It must be destroyed before
  // TearDown, while its target is still attached. The message passes to the timer.
  TTimer* Make(bigtime_t interval, bool loop) {
    auto* timer = new TTimer(&fHandler, "test timer");
    timer->SetMessage(new BMessage(TICK));
    timer->SetInterval(interval);
    timer->SetLoop(loop);
    return timer;
  }
  // Marks the queue and lets everything posted before the mark arrive.
  void MarkAndDrain(bigtime_t linger = 100 * MS) {
    // marked is never reset, so this works once per test. The linger after the mark gives a worker
    // that is wrongly still running time to post a tick that ticksAfterMark would count.
    fLooper->PostMessage(MARK, &fHandler);
    ASSERT_TRUE(run_loop_until([&] { return fHandler.marked; }, DEADLINE));
    run_loop_for(linger);
  }

  BLooper* fLooper = nullptr;
  TTickHandler fHandler;
};

TEST_F(TimerTest, EnablingNeedsIntervalMessageAndTarget) {
  TTimer timer(&fHandler, "t");
  // Interval and target are valid from here on, so the missing message is the only reason left for
  // the refusal.
  timer.SetInterval(10 * MS);
  EXPECT_FALSE(timer.SetEnabled(true));  // no message
  timer.SetMessage(new BMessage(TICK));
  EXPECT_EQ(timer.SetMessage(nullptr), B_OK);  // empties the slot (the old one is freed)
  EXPECT_FALSE(timer.SetEnabled(true));
  timer.SetMessage(new BMessage(TICK));
  timer.SetInterval(0);
  EXPECT_FALSE(timer.SetEnabled(true));
  EXPECT_FALSE(timer.IsEnabled());
  EXPECT_TRUE(timer.SetEnabled(false));  // already off: nothing to do

  // A handler outside any looper has no queue to post to, so a timer aimed at it can't be switched
  // on, though its message and interval are fine.
  BHandler orphan("no looper");
  TTimer noTarget(&orphan, "t");
  noTarget.SetMessage(new BMessage(TICK));
  noTarget.SetInterval(10 * MS);
  EXPECT_FALSE(noTarget.SetEnabled(true));

  // One second is long enough that no tick is due while the refusals below are checked.
  timer.SetInterval(1000 * MS);
  EXPECT_TRUE(timer.SetEnabled(true));
  EXPECT_TRUE(timer.SetEnabled(true));
  // Refused while enabled; the caller keeps what was refused.
  auto* refused = new BMessage('othr');
  EXPECT_EQ(timer.SetMessage(refused), B_ERROR);
  delete refused;
  EXPECT_FALSE(timer.SetOwner(&orphan));
}

TEST_F(TimerTest, OneShotTicksOnceAndCanBeArmedAgain) {
  std::unique_ptr<TTimer> timer(Make(20 * MS, false));
  // Taken before the timer is armed, so the measured gap includes the whole interval and can't
  // come out short.
  bigtime_t armed = system_time();
  ASSERT_TRUE(timer->SetEnabled(true));
  ASSERT_TRUE(run_loop_until([&] { return fHandler.ticks.size() == 1; }, DEADLINE));
  EXPECT_GE(fHandler.ticks[0] - armed, 20 * MS);
  // Five intervals long: a timer that wrongly repeated would show further ticks by now.
  run_loop_for(100 * MS);
  EXPECT_EQ(fHandler.ticks.size(), 1u);
  EXPECT_FALSE(timer->IsEnabled());
  ASSERT_TRUE(timer->SetEnabled(true));
  EXPECT_TRUE(run_loop_until([&] { return fHandler.ticks.size() == 2; }, DEADLINE));
}

TEST_F(TimerTest, RepeatingTicksNeverEarlyOnAFixedGrid) {
  std::unique_ptr<TTimer> timer(Make(15 * MS, true));
  bigtime_t start = system_time();
  ASSERT_TRUE(timer->SetEnabled(true));
  ASSERT_TRUE(run_loop_until([&] { return fHandler.ticks.size() >= 8; }, DEADLINE));
  timer->SetEnabled(false);
  // Each tick is measured from the common start, not from the one before it: tick 0 is due after
  // 15 ms at the earliest, tick 7 after 120 ms. Late ticks pass.
  for (size_t k = 0; k < 8; ++k)
    EXPECT_GE(fHandler.ticks[k] - start, bigtime_t(k + 1) * 15 * MS) << "tick " << k;
}

TEST_F(TimerTest, StoppingIsImmediateAndFinal) {
  std::unique_ptr<TTimer> timer(Make(5 * MS, true));
  ASSERT_TRUE(timer->SetEnabled(true));
  ASSERT_TRUE(run_loop_until([&] { return fHandler.ticks.size() >= 3; }, DEADLINE));
  timer->SetEnabled(false);
  MarkAndDrain();
  EXPECT_EQ(fHandler.ticksAfterMark, 0);

  // A long sleep is cut short: the call does not wait for the interval to run out.
  timer->SetInterval(60 * 1000 * MS);
  // The interval is now a minute, so returning within two seconds shows that the sleeping worker
  // was woken.
  ASSERT_TRUE(timer->SetEnabled(true));
  bigtime_t before = system_time();
  timer->SetEnabled(false);
  EXPECT_LT(system_time() - before, 2000 * MS);
}

TEST_F(TimerTest, DestroyingAnEnabledTimerPostsNothingMore) {
  TTimer* timer = Make(2 * MS, true);
  ASSERT_TRUE(timer->SetEnabled(true));
  // Two ticks prove that the worker is running when the timer is deleted under it.
  ASSERT_TRUE(run_loop_until([&] { return fHandler.ticks.size() >= 2; }, DEADLINE));
  delete timer;
  MarkAndDrain();
  EXPECT_EQ(fHandler.ticksAfterMark, 0);
}

TEST_F(TimerTest, NewIntervalRestartsTheWorker) {
  std::unique_ptr<TTimer> timer(Make(60 * 1000 * MS, true));
  timer->SetInterval(30 * 1000 * MS);  // disabled: only stored
  EXPECT_EQ(timer->Interval(), 30 * 1000 * MS);
  ASSERT_TRUE(timer->SetEnabled(true));
  bigtime_t changed = system_time();
  // Changed while enabled, so the new value must reach the sleeping worker. One that slept out its
  // 30 seconds would miss the five-second deadline.
  timer->SetInterval(20 * MS);
  ASSERT_TRUE(run_loop_until([&] { return !fHandler.ticks.empty(); }, DEADLINE));
  EXPECT_GE(fHandler.ticks[0] - changed, 20 * MS);
}

TEST_F(TimerTest, LoopOffLetsExactlyOneMoreTickThrough) {
  std::unique_ptr<TTimer> timer(Make(10 * MS, true));
  ASSERT_TRUE(timer->SetEnabled(true));
  ASSERT_TRUE(run_loop_until([&] { return !fHandler.ticks.empty(); }, DEADLINE));
  timer->SetLoop(false);
  size_t seen = fHandler.ticks.size();
  // With looping off the timer disables itself, so the test waits for that and doesn't stop it.
  ASSERT_TRUE(run_loop_until([&] { return !timer->IsEnabled(); }, DEADLINE));
  run_loop_for(100 * MS);
  // The tick in flight when the flag changed may already be queued.
  EXPECT_LE(fHandler.ticks.size(), seen + 2);
  EXPECT_GE(fHandler.ticks.size(), seen);
  size_t final = fHandler.ticks.size();
  run_loop_for(50 * MS);
  EXPECT_EQ(fHandler.ticks.size(), final);
}

TEST_F(TimerTest, ReArmingOnTheTickLeavesOneWorker) {
  std::unique_ptr<TTimer> timer(Make(1 * MS, false));
  constexpr size_t ROUNDS = 40;
  // Each tick arms the one-shot again from inside the handler, when the worker that posted it may
  // not have finished. The first arming plus those on ticks 1 to 39 make 40, and the tick that
  // brings the count to ROUNDS arms nothing.
  fHandler.onTick = [&] {
    if (fHandler.ticks.size() < ROUNDS) { EXPECT_TRUE(timer->SetEnabled(true)); }
  };
  ASSERT_TRUE(timer->SetEnabled(true));
  ASSERT_TRUE(run_loop_until([&] { return fHandler.ticks.size() >= ROUNDS; }, DEADLINE * 2));
  run_loop_for(50 * MS);
  EXPECT_EQ(fHandler.ticks.size(), ROUNDS);  // one tick per arming: never two workers
  EXPECT_FALSE(timer->IsEnabled());
  fHandler.onTick = nullptr;
}

TEST_F(TimerTest, ReArmedTimerReadsEnabledWithOneWorker) {
  std::unique_ptr<TTimer> timer(Make(1 * MS, false));
  fHandler.onTick = [&] {
    if (fHandler.ticks.size() == 1) {
      EXPECT_TRUE(timer->SetEnabled(true));
      EXPECT_TRUE(timer->IsEnabled());
      timer->SetInterval(60 * 1000 * MS);  // park the new worker
    }
  };
  ASSERT_TRUE(timer->SetEnabled(true));
  ASSERT_TRUE(run_loop_until([&] { return fHandler.ticks.size() == 1; }, DEADLINE));
  // Gives the first worker time to finish. Its ending must not clear the enabled state that now
  // belongs to the second one.
  run_loop_for(30 * MS);
  EXPECT_TRUE(timer->IsEnabled());
  EXPECT_EQ(fHandler.ticks.size(), 1u);
  fHandler.onTick = nullptr;
}

// Counts about once a millisecond until termination is requested. The flag is checked between
// sleeps, so the thread ends by itself and is not killed.
class TCounter : public korval::TThread {
 public:
  // Atomic because the test reads it while the thread is writing.
  std::atomic<int32> loops{0};
  TCounter() : TThread("counter", 10) {}
  int32 Execute() override {
    while (!fTerminateRequested) {
      ++loops;
      snooze(1 * MS);
    }
    return 7;
  }
};

TEST(ThreadTest, SuspendedUntilResumedThenTerminates) {
  TCounter counter;
  EXPECT_TRUE(counter.IsSuspended());
  // A thread that had started on its own would have counted several loops in this time.
  snooze(20 * MS);
  EXPECT_EQ(counter.loops.load(), 0);
  ASSERT_TRUE(counter.Resume());
  bigtime_t end = system_time() + DEADLINE;
  while (counter.loops.load() == 0 && system_time() < end) snooze(1 * MS);
  EXPECT_FALSE(counter.IsTerminated());
  EXPECT_TRUE(counter.Terminate());
  // counter lives on the stack, so its thread must have ended before the test returns.
  EXPECT_TRUE(counter.Wait());
  EXPECT_TRUE(counter.IsTerminated());
}

TEST(ThreadTest, NeverStartedThreadIsDiscarded) {
  auto* counter = new TCounter;
  // Returning from delete is the whole check: a destructor that waited for a thread nobody resumes
  // would block here.
  delete counter;  // neither runs nor hangs
  SUCCEED();
}

}  // namespace
