// Loopers, handlers, filters, messengers and invokers inside one process.
#include <Application.h>
#include <Handler.h>
#include <Invoker.h>
#include <Looper.h>
#include <MessageFilter.h>
#include <MessagePrivate.h>
#include <Messenger.h>

#include <KalvoTestLoop.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Ten seconds in microseconds, a limit that is reached only when an expected event does not come.
constexpr bigtime_t kDeadline = 10000000;

// Records what reaches it; an optional hook runs inside the handler.
class Recorder : public BHandler {
 public:
  explicit Recorder(const char* name = nullptr) : BHandler(name) {}
  // The mutex covers only the lists and is released before the hook runs, so a hook may run a
  // nested loop or have further messages recorded without a deadlock. count goes up last: a test
  // that sees it reach n knows that the hook has returned as well.
  void MessageReceived(BMessage* message) override {
    {
      std::lock_guard guard(mutex);
      whats.push_back(message->what);
      int32 value = 0;
      // Messages without a "value" add nothing here, so the indexes of values and whats need not
      // match.
      if (message->FindInt32("value", &value) == B_OK) values.push_back(value);
    }
    if (hook) hook(message);
    count++;
  }
  std::mutex mutex;
  std::vector<uint32> whats;
  std::vector<int32> values;
  std::function<void(BMessage*)> hook;
  std::atomic<int> count{0};
};

// Hands everything sent to the looper itself to a member recorder. That recorder is never added as
// a handler, so messages for the looper and for the fixture's separate handler are counted apart.
class TestLooper : public BLooper {
 public:
  TestLooper() : BLooper("test looper") {}
  void MessageReceived(BMessage* message) override { recorder.MessageReceived(message); }
  Recorder recorder;
};

// A running looper with a recorder handler; Quit() in teardown.
struct LooperFixture : ::testing::Test {
  void SetUp() override {
    test_application();
    looper = new TestLooper;
    handler = new Recorder("named");
    looper->AddHandler(handler);
    ASSERT_GT(looper->Run(), 0);
  }
  void TearDown() override {
    // A test whose looper has already quit sets the pointer to null, which keeps this from
    // quitting it a second time.
    if (looper) {
      looper->Lock();
      looper->Quit();
    }
    // The looper does not delete its handlers, so this one is freed here, after the looper that
    // refers to it.
    delete handler;
  }
  TestLooper* looper = nullptr;
  Recorder* handler = nullptr;
};

TEST_F(LooperFixture, PostsFromSeveralThreadsArriveInOrderPerThread) {
  constexpr int kThreads = 4, kPerThread = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < kPerThread; i++) {
        BMessage m('fifo');
        // One number carries both thread and position: thread 2 at position 5 sends 4005, and
        // below 4005 / 2000 gives 2 and 4005 % 2000 gives 5.
        m.AddInt32("value", t * kPerThread + i);
        ASSERT_EQ(looper->PostMessage(&m), B_OK);
      }
    });
  }
  for (auto& th : threads) th.join();
  ASSERT_TRUE(run_loop_until([&] { return looper->recorder.count == kThreads * kPerThread; },
                             kDeadline));
  // Starts at -1 so that the first position expected from each thread is 0.
  std::vector<int> last(kThreads, -1);
  for (int32 v : looper->recorder.values) {
    int t = v / kPerThread, i = v % kPerThread;
    // Asking for exactly the next position finds lost and doubled messages too, not just swapped
    // ones.
    ASSERT_EQ(i, last[size_t(t)] + 1) << "thread " << t << " out of order";
    last[size_t(t)] = i;
  }
}

TEST_F(LooperFixture, HandlerRunningNestedLoopIsNotReenteredWhileOthersRun) {
  // A second looper, to show that the nested loop really dispatches while the first one is held
  // back.
  TestLooper* other = new TestLooper;
  ASSERT_GT(other->Run(), 0);
  std::atomic<bool> inside{false}, reentered{false}, otherRanDuringNested{false};
  looper->recorder.hook = [&](BMessage* m) {
    // Set when any message reaches this looper before the 'modl' call has finished, which is the
    // re-entry that must not happen.
    if (inside) reentered = true;
    if (m->what != 'modl') return;
    inside = true;
    looper->PostMessage('late');  // must wait until this handler returns
    other->PostMessage('othr');
    run_loop_until([&] { return other->recorder.count > 0; }, kDeadline);
    otherRanDuringNested = other->recorder.count > 0;
    run_loop_for(20000);  // room for a wrong re-entry
    inside = false;
  };
  looper->PostMessage('modl');
  // Waits for 'late' as well, since the hook refers to local variables and must not run after the
  // test has returned.
  ASSERT_TRUE(run_loop_until([&] { return looper->recorder.count == 2; }, kDeadline));
  EXPECT_TRUE(otherRanDuringNested);
  EXPECT_FALSE(reentered);
  EXPECT_EQ(looper->recorder.whats, (std::vector<uint32>{'modl', 'late'}));
  other->Lock();
  other->Quit();
}

TEST_F(LooperFixture, TargetsPreferredNamedAndForeignHandlers) {
  // Never added to a looper, so posting to it through this one has to be refused.
  Recorder stranger;
  EXPECT_EQ(looper->PostMessage('self'), B_OK);  // no preferred handler: the looper
  ASSERT_TRUE(run_loop_until([&] { return looper->recorder.count == 1; }, kDeadline));
  EXPECT_EQ(looper->PostMessage('name', handler), B_OK);
  ASSERT_TRUE(run_loop_until([&] { return handler->count == 1; }, kDeadline));
  looper->SetPreferredHandler(handler);
  EXPECT_EQ(looper->PostMessage('pref'), B_OK);
  ASSERT_TRUE(run_loop_until([&] { return handler->count == 2; }, kDeadline));
  EXPECT_EQ(handler->whats, (std::vector<uint32>{'name', 'pref'}));
  EXPECT_EQ(looper->PostMessage('strn', &stranger), B_MISMATCHED_VALUES);
  // The cast selects the overload that takes a message pointer.
  EXPECT_EQ(looper->PostMessage(static_cast<BMessage*>(nullptr)), B_BAD_VALUE);
}

struct FilterCase {
  const char* name;
  // A function and not a finished filter, because the cases are built before the fixture has its
  // handler, and Retarget needs that pointer.
  std::function<BMessageFilter*(BHandler* retarget)> make;
  // True installs it with AddCommonFilter, false with AddFilter on the looper as a handler.
  bool common;
  uint32 what;
  // The closing 'end!' message is not included in these numbers.
  int looperCount, handlerCount;  // where the message ends up (posted to the looper)
};

class FilterTest : public LooperFixture, public ::testing::WithParamInterface<FilterCase> {};

// Skips whatever it is asked about, so a message that still arrives shows that the filter's own
// criteria passed it over.
filter_result skip_hook(BMessage*, BHandler**, BMessageFilter*) { return B_SKIP_MESSAGE; }

class Retarget : public BMessageFilter {
 public:
  // Bound to one command, so 'end!' is not redirected and still reaches the looper.
  Retarget(uint32 what, BHandler* to) : BMessageFilter(what), fTo(to) {}
  // Replacing the target while returning B_DISPATCH_MESSAGE lets delivery go on, only to the other
  // handler.
  filter_result Filter(BMessage*, BHandler** target) override {
    *target = fTo;
    return B_DISPATCH_MESSAGE;
  }
  BHandler* fTo;
};

TEST_P(FilterTest, SkipsOrRetargets) {
  const FilterCase& c = GetParam();
  BMessageFilter* filter = c.make(handler);
  if (c.common) looper->AddCommonFilter(filter);
  else looper->AddFilter(filter);
  looper->PostMessage(c.what);
  looper->PostMessage('end!');  // passes every filter: marks the end
  // 'end!' was posted second, so once it is recorded the fate of the first message is settled,
  // also when that was to be skipped.
  ASSERT_TRUE(run_loop_until(
      [&] {
        std::lock_guard guard(looper->recorder.mutex);
        return !looper->recorder.whats.empty() && looper->recorder.whats.back() == 'end!';
      },
      kDeadline));
  // Takes off 'end!': a skipped 'drop' leaves a count of 1, and 1 - 1 is the expected 0.
  EXPECT_EQ(looper->recorder.count - 1, c.looperCount);
  EXPECT_EQ(handler->count, c.handlerCount);
}

INSTANTIATE_TEST_SUITE_P(
    Filters, FilterTest,
    ::testing::Values(
        FilterCase{"CommonSkipByCommand",
                   [](BHandler*) { return new BMessageFilter('drop', skip_hook); }, true, 'drop',
                   0, 0},
        FilterCase{"CommonOtherCommandPasses",
                   [](BHandler*) { return new BMessageFilter('drop', skip_hook); }, true, 'keep',
                   1, 0},
        FilterCase{"HandlerFilterSkips",
                   [](BHandler*) { return new BMessageFilter('drop', skip_hook); }, false, 'drop',
                   0, 0},
        FilterCase{"RemoteOnlyIgnoresLocal",
                   [](BHandler*) {
                     // Any command and any kind of delivery, but only from another process. The
                     // message here is posted locally, so the skipping hook is never asked.
                     return new BMessageFilter(B_ANY_DELIVERY, B_REMOTE_SOURCE, skip_hook);
                   },
                   true, 'locl', 1, 0},
        FilterCase{"RetargetToHandler",
                   [](BHandler* h) { return new Retarget('move', h); }, true, 'move', 0, 1}),
    [](const auto& info) { return info.param.name; });

TEST_F(LooperFixture, CurrentMessageOnlyDuringDispatchAndDetachKeepsIt) {
  BMessage* seen = nullptr;
  BMessage* detached = nullptr;
  looper->recorder.hook = [&](BMessage* m) {
    seen = looper->CurrentMessage();
    EXPECT_EQ(seen, m);
    // From here on the looper no longer deletes the message, so the test has to, at its end.
    detached = looper->DetachCurrentMessage();
  };
  // Nothing is being dispatched yet, so there is no current message.
  EXPECT_EQ(looper->CurrentMessage(), nullptr);
  BMessage m('curr');
  m.AddInt32("value", 7);
  looper->PostMessage(&m);
  ASSERT_TRUE(run_loop_until([&] { return looper->recorder.count == 1; }, kDeadline));
  ASSERT_NE(detached, nullptr);
  EXPECT_EQ(detached->GetInt32("value", 0), 7);  // still alive: it is ours now
  EXPECT_EQ(looper->CurrentMessage(), nullptr);
  delete detached;
}

// A drop posted on by the handler that got it is still a drop from another program.
TEST_F(LooperFixture, PostingAMessageOnKeepsWhereItCameFrom) {
  bool remote = false, dropped = false;
  BPoint point;
  looper->recorder.hook = [&](BMessage* m) {
    if (m->what == 'drop') {
      m->what = 'refs';
      // Posts the very message it received, under a new command. The second pass takes the other
      // branch, which reads the marks back.
      looper->PostMessage(m, looper);
    } else {
      remote = m->IsSourceRemote();
      dropped = m->WasDropped();
      point = m->DropPoint();
    }
  };
  BMessage drop('drop');
  // The marks are set by hand, since a message made inside this process would carry neither of
  // them.
  BMessagePrivate::SetRemote(&drop, true);
  BMessagePrivate::SetDropped(&drop, BPoint(12, 34), BPoint(1, 2));
  ASSERT_EQ(looper->PostMessage(&drop, looper), B_OK);
  // Two dispatches: the 'drop' itself and the 'refs' it was turned into.
  ASSERT_TRUE(run_loop_until([&] { return looper->recorder.count == 2; }, kDeadline));
  EXPECT_TRUE(remote);
  EXPECT_TRUE(dropped);
  EXPECT_EQ(point, BPoint(12, 34));
}

TEST_F(LooperFixture, MessengerToQuitLooperIsInvalidAndSendFails) {
  BMessenger toLooper(nullptr, looper);
  BMessenger toHandler(handler);
  EXPECT_TRUE(toLooper.IsValid());
  EXPECT_TRUE(toHandler.IsValid());
  EXPECT_EQ(toHandler.SendMessage('hndl'), B_OK);
  ASSERT_TRUE(run_loop_until([&] { return handler->count == 1; }, kDeadline));
  // Quit from inside its own handler: the delete waits for the handler to return.
  looper->recorder.hook = [&](BMessage*) { looper->Quit(); };
  looper->PostMessage('quit');
  // Still queued behind 'quit' when the looper goes, so quitting has to cope with a queue that is
  // not empty.
  looper->PostMessage('lost');
  // Asks through the messenger, because the looper pointer may already be dead.
  ASSERT_TRUE(run_loop_until([&] { return !toLooper.IsValid(); }, kDeadline));
  looper = nullptr;
  // The handler itself still exists, but without a looper nothing can be delivered to it.
  EXPECT_FALSE(toHandler.IsValid());
  EXPECT_EQ(toLooper.SendMessage('gone'), B_BAD_PORT_ID);
  EXPECT_EQ(toHandler.SendMessage('gone'), B_BAD_PORT_ID);
  EXPECT_FALSE(toLooper.LockTarget());
  EXPECT_EQ(handler->Looper(), nullptr);
}

// A looper that owns a handler takes it back in its destructor, also when it quits from
// inside its own dispatch (it has left the registry by then).
class Owner : public BLooper {
 public:
  Owner() : owned(new Recorder("owned")) { AddHandler(owned); }
  ~Owner() override {
    // The result goes into a static member because the object is gone by the time the test looks
    // at it.
    removed = RemoveHandler(owned);
    delete owned;
  }
  void MessageReceived(BMessage* m) override {
    if (m->what == 'quit') Quit();
  }
  Recorder* owned;
  static inline std::atomic<bool> removed{false};
};

TEST(LooperQuit, OwnerTakesItsHandlerBackWhileQuitting) {
  test_application();
  auto* owner = new Owner;
  ASSERT_GT(owner->Run(), 0);
  BMessenger toOwner(nullptr, owner);
  owner->PostMessage('quit');
  // Both conditions are needed: the messenger turns invalid before the destructor has got as far
  // as removing the handler.
  ASSERT_TRUE(run_loop_until([&] { return !toOwner.IsValid() && Owner::removed; }, kDeadline));
}

// A looper that answers 'ask?' with the value plus one, and leaves 'mute' unanswered.
class Answerer : public BLooper {
 public:
  void MessageReceived(BMessage* m) override {
    if (m->what == 'ask?') {
      BMessage reply('ans!');
      reply.AddInt32("value", m->GetInt32("value", 0) + 1);
      m->SendReply(&reply);
    } else if (m->what == 'keep') {  // kept past its dispatch, answered by nobody
      // Detaching passes ownership to kept, so the message lives until kept is reset or the looper
      // is deleted.
      kept.reset(DetachCurrentMessage());
    } else if (m->what != 'mute') {  // 'mute' is handled and left unanswered
      BLooper::MessageReceived(m);
    }
  }
  std::unique_ptr<BMessage> kept;
};

// A detached message that is deleted unanswered still releases its waiting sender.
TEST_F(LooperFixture, DetachedMessageDeletedUnansweredGivesNoReply) {
  Answerer* answerer = new Answerer;
  answerer->Run();
  BMessenger target(nullptr, answerer);
  std::atomic<uint32> answer{0};
  // The send blocks until it is answered, so it runs on a thread of its own while the main thread
  // keeps the loop going.
  std::thread worker([&] {
    BMessage keep('keep'), reply;
    target.SendMessage(&keep, &reply, B_INFINITE_TIMEOUT, kDeadline);
    // Stored only after SendMessage has returned, so a value of 0 means the worker is still
    // waiting.
    answer = reply.what;
  });
  ASSERT_TRUE(run_loop_until([&] { return answerer->kept != nullptr; }, kDeadline));
  EXPECT_EQ(answer, 0u);
  // Deletes the message, which is the event that has to let the worker go.
  answerer->kept.reset();
  ASSERT_TRUE(run_loop_until([&] { return answer != 0; }, kDeadline));
  worker.join();
  EXPECT_EQ(answer, uint32(B_NO_REPLY));
  answerer->Lock();
  answerer->Quit();
}

TEST_F(LooperFixture, SynchronousSendFromWorkerAndMainThread) {
  Answerer* answerer = new Answerer;
  answerer->Run();
  BMessenger target(nullptr, answerer);
  std::atomic<status_t> workerStatus{B_ERROR};
  std::atomic<int32> workerValue{0};
  std::atomic<uint32> muteWhat{0};
  std::thread worker([&] {
    BMessage ask('ask?'), reply;
    ask.AddInt32("value", 1);
    workerStatus = target.SendMessage(&ask, &reply);
    workerValue = reply.GetInt32("value", 0);
    BMessage mute('mute'), noReply;
    target.SendMessage(&mute, &noReply);
    // Stored last, so once it is not 0 the status and the value of the first send are in place
    // too.
    muteWhat = noReply.what;
  });
  // The worker waits on the main loop, which must keep running meanwhile.
  ASSERT_TRUE(run_loop_until([&] { return muteWhat != 0; }, kDeadline));
  worker.join();
  EXPECT_EQ(workerStatus, B_OK);
  EXPECT_EQ(workerValue, 2);
  EXPECT_EQ(muteWhat, uint32(B_NO_REPLY));

  // From a handler on the main thread: a nested loop, without re-entering the caller.
  status_t fromMain = B_ERROR, toSelf = B_ERROR;
  BMessage mainReply;
  looper->recorder.hook = [&](BMessage*) {
    BMessage ask('ask?');
    ask.AddInt32("value", 10);
    // The answerer is served by a nested loop while this hook is still running. The reply limit
    // keeps a failure from hanging the test.
    fromMain = target.SendMessage(&ask, &mainReply, B_INFINITE_TIMEOUT, kDeadline);
    BMessage self('self'), selfReply;
    // The looper could answer only after this hook returns, and the hook would be waiting for that
    // answer. The send has to fail at once instead.
    toSelf = BMessenger(nullptr, looper).SendMessage(&self, &selfReply);
  };
  looper->PostMessage('go!!');
  // count goes up only after the hook has returned, so both results are set by then.
  ASSERT_TRUE(run_loop_until([&] { return looper->recorder.count == 1; }, kDeadline));
  EXPECT_EQ(fromMain, B_OK);
  EXPECT_EQ(mainReply.GetInt32("value", 0), 11);
  EXPECT_TRUE(mainReply.IsReply());
  EXPECT_EQ(toSelf, B_WOULD_BLOCK);
  answerer->Lock();
  answerer->Quit();
}

TEST_F(LooperFixture, WorkerHoldingLockDelaysDispatchWithoutBlockingMainThread) {
  std::atomic<bool> locked{false}, release{false};
  std::thread worker([&] {
    // Held until release is set, and the looper needs this same lock to dispatch 'wait'.
    looper->Lock();
    locked = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    looper->Unlock();
  });
  while (!locked) std::this_thread::yield();
  looper->PostMessage('wait');
  TestLooper* other = new TestLooper;
  other->Run();
  other->PostMessage('free');
  // The main loop goes on with other loopers while this one is held.
  ASSERT_TRUE(run_loop_until([&] { return other->recorder.count == 1; }, kDeadline));
  // The other looper has finished its message by now, so 'wait' had its chance to run and was held
  // back by the lock alone.
  EXPECT_EQ(looper->recorder.count, 0);
  release = true;
  ASSERT_TRUE(run_loop_until([&] { return looper->recorder.count == 1; }, kDeadline));
  worker.join();
  other->Lock();
  other->Quit();
}

TEST_F(LooperFixture, UnhandledScriptingRequestIsAnsweredNotUnderstood) {
  BMessage request(B_SET_PROPERTY), reply;
  // A property nobody here knows, so resolving the specifier has to fail.
  request.AddSpecifier("NoSuchProperty");
  request.AddInt32("data", 1);
  std::atomic<bool> answered{false};
  std::thread worker([&] {
    BMessenger(nullptr, looper).SendMessage(&request, &reply);
    // Set after the reply has been filled in, so the main thread does not read it too early.
    answered = true;
  });
  ASSERT_TRUE(run_loop_until([&] { return answered.load(); }, kDeadline));
  worker.join();
  EXPECT_EQ(reply.what, uint32(B_MESSAGE_NOT_UNDERSTOOD));
  EXPECT_EQ(looper->recorder.count, 0);  // resolved away before dispatch
}

TEST_F(LooperFixture, InvokerAddsWhenAndSourceAndNeedsATarget) {
  struct Control : BInvoker {
    // The object to be reported as "source" in each invocation, checked below against the address
    // of control.
    Control() { SetInvokeSource(this); }
  } control;
  EXPECT_EQ(control.Invoke(), B_BAD_VALUE);  // no message
  // The invoker owns the message from here on, so the test does not delete it.
  control.SetMessage(new BMessage('clik'));
  EXPECT_EQ(control.Invoke(), B_BAD_PORT_ID);  // no target
  ASSERT_EQ(control.SetTarget(handler), B_OK);
  void* source = nullptr;
  int64 when = 0;
  // The fields are read inside the hook, because the delivered message is gone after its dispatch.
  handler->hook = [&](BMessage* m) {
    m->FindPointer("source", &source);
    m->FindInt64("when", &when);
  };
  EXPECT_EQ(control.Invoke(), B_OK);
  ASSERT_TRUE(run_loop_until([&] { return handler->count == 1; }, kDeadline));
  EXPECT_EQ(source, static_cast<void*>(&control));
  EXPECT_GT(when, 0);
  EXPECT_EQ(control.Message()->HasInt64("when"), false);  // the invoker's own stays clean
}

}  // namespace
