// The language watch's handler: which notices become the application's '_nlc', and how a
// burst of them becomes one. Notices are posted by hand on a clock the test moves (the monitor
// itself is tested in platform/storage), then real ones from a folder on disk on the real clock.
#include <NodeMonitorHandler.h>

#include <KalvoTestLoop.h>

#include <AppDefs.h>
#include <Entry.h>
#include <Looper.h>
#include <Messenger.h>
#include <Node.h>
#include <NodeMonitor.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint32 CODE = '_nlc';
constexpr uint32 SYNC = 'sync';
constexpr bigtime_t DEADLINE = 5000000;
constexpr bigtime_t SETTLE = TNodeMonitorHandler::SETTLE;
constexpr bigtime_t MAX_DELAY = TNodeMonitorHandler::MAX_DELAY;

// Moves only when the test moves it; its timers post at their due times on it.
class TestClock : public TWatchClock {
 public:
  bigtime_t Now() override { return fNow; }
  std::unique_ptr<TWatchTimer> MakeTimer(BHandler* target) override {
    return std::make_unique<Timer>(this, target);
  }
  // Moves on by `by`, posting each message that falls due on the way at its time.
  void Advance(bigtime_t by) {
    const bigtime_t end = fNow + by;
    for (;;) {
      Timer* next = nullptr;
      for (Timer* t : fTimers)
        if (t->IsPending() && t->due <= end && (next == nullptr || t->due < next->due)) next = t;
      if (next == nullptr) break;
      fNow = std::max(fNow, next->due);
      posted.push_back(fNow);
      next->target.SendMessage(next->message.get());
      next->message.reset();
    }
    fNow = end;
  }

  std::vector<bigtime_t> posted;  // when each message went

 private:
  struct Timer : TWatchTimer {
    Timer(TestClock* c, BHandler* t) : clock(c), target(t) { clock->fTimers.push_back(this); }
    ~Timer() override { std::erase(clock->fTimers, this); }
    void Start(std::unique_ptr<BMessage> m, bigtime_t after) override {
      message = std::move(m);
      due = clock->fNow + after;
    }
    bool IsPending() const override { return message != nullptr; }

    TestClock* clock;
    BMessenger target;
    std::unique_ptr<BMessage> message;
    bigtime_t due = 0;
  };

  std::vector<Timer*> fTimers;
  bigtime_t fNow = 1000000;
};

// The looper the handler posts to: keeps what reaches it.
class Receiver : public BLooper {
 public:
  Receiver() : BLooper("receiver") {}
  void MessageReceived(BMessage* message) override {
    if (message->what == CODE) got.push_back(*message);
    else if (message->what == SYNC) syncs++;
    else other.push_back(message->what);
  }
  std::vector<BMessage> got;
  std::vector<uint32> other;
  int syncs = 0;
};

BMessage notice(int32 opcode, const char* name = "English.llt") {
  BMessage message(B_NODE_MONITOR);
  message.AddInt32("opcode", opcode);
  message.AddString("name", name);
  return message;
}

class WatchHandler : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    use_private_runtime_dir();
    test_application();
  }
  void SetUp() override {
    fReceiver = new Receiver;
    fReceiver->Run();
  }
  void TearDown() override {
    fReceiver->Lock();
    for (TNodeMonitorHandler* handler : fHandlers) {
      fReceiver->RemoveHandler(handler);
      delete handler;
    }
    fReceiver->Quit();
  }
  TNodeMonitorHandler* Add(const char* onlyEntry = nullptr) { return Add(onlyEntry, fClock); }
  TNodeMonitorHandler* Add(const char* onlyEntry, TWatchClock& clock) {
    auto* handler = new TNodeMonitorHandler(CODE, onlyEntry, clock);
    fReceiver->Lock();
    fReceiver->AddHandler(handler);
    fReceiver->Unlock();
    fHandlers.push_back(handler);
    return handler;
  }
  // Handled at the clock's present time once this returns.
  void Post(TNodeMonitorHandler* handler, BMessage message) {
    fReceiver->PostMessage(&message, handler);
    Sync();
  }
  // Everything posted to the receiver so far has been handled: its queue is first in, first out.
  void Sync() {
    const int before = fReceiver->syncs;
    fReceiver->PostMessage(SYNC);
    ASSERT_TRUE(run_loop_until([&] { return fReceiver->syncs > before; }, DEADLINE));
  }
  void Advance(bigtime_t by) {
    fClock.Advance(by);
    Sync();
  }
  // What arrived once nothing more can come: a burst goes at most MAX_DELAY after its first notice.
  const std::vector<BMessage>& Settled() {
    Advance(MAX_DELAY);
    return fReceiver->got;
  }

  TestClock fClock;
  Receiver* fReceiver = nullptr;
  std::vector<TNodeMonitorHandler*> fHandlers;
};

TEST_F(WatchHandler, EachKindOfNoticeButAttributeChangesBecomesTheCodeWithItsFields) {
  TNodeMonitorHandler* handler = Add();
  for (int32 opcode : {B_ENTRY_CREATED, B_ENTRY_REMOVED, B_ENTRY_MOVED, B_STAT_CHANGED, B_ATTR_CHANGED}) {
    SCOPED_TRACE(opcode);
    fReceiver->got.clear();
    Post(handler, notice(opcode));
    const auto& got = Settled();
    if (opcode == B_ATTR_CHANGED) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].GetInt32("opcode", 0), opcode);
    EXPECT_STREQ(got[0].GetString("name", ""), "English.llt");
  }
  // Anything else is not the handler's: it goes on as any handler's unknown message does.
  fReceiver->got.clear();
  Post(handler, BMessage('othr'));
  EXPECT_TRUE(Settled().empty());
}

TEST_F(WatchHandler, ABurstBecomesOneMessageTheLastAndALongOneIsNotHeldBackForever) {
  TNodeMonitorHandler* handler = Add();
  // Each notice within SETTLE of the one before starts the wait again.
  Post(handler, notice(B_STAT_CHANGED, "first"));
  Advance(SETTLE - 1000);
  Post(handler, notice(B_ENTRY_REMOVED, "second"));
  Advance(SETTLE - 1000);
  Post(handler, notice(B_ATTR_CHANGED, "attributes"));
  Post(handler, notice(B_ENTRY_CREATED, "last"));
  const bigtime_t last = fClock.Now();
  Advance(SETTLE - 1);
  EXPECT_TRUE(fReceiver->got.empty());
  const auto& got = Settled();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_STREQ(got[0].GetString("name", ""), "last");
  EXPECT_EQ(fClock.posted, std::vector<bigtime_t>{last + SETTLE});

  // A notice every 50 ms for two seconds: one message at most every MAX_DELAY, not none, and
  // each the newest notice at its time.
  fReceiver->got.clear();
  fClock.posted.clear();
  const bigtime_t start = fClock.Now();
  std::vector<std::pair<bigtime_t, std::string>> sent;
  for (int i = 0; fClock.Now() - start < 2000000; i++) {
    sent.emplace_back(fClock.Now(), "n" + std::to_string(i));
    Post(handler, notice(B_STAT_CHANGED, sent.back().second.c_str()));
    Advance(50000);
  }
  const size_t duringBurst = fReceiver->got.size();
  EXPECT_GE(duringBurst, 2u);
  EXPECT_LE(duringBurst, 5u);
  EXPECT_EQ(Settled().size(), duringBurst + 1);
  ASSERT_EQ(fClock.posted.size(), fReceiver->got.size());
  bigtime_t burstStart = start;
  for (size_t i = 0; i < fClock.posted.size(); i++) {
    SCOPED_TRACE(i);
    const bigtime_t at = fClock.posted[i];
    // A notice at the cap itself still waits a timer's shortest interval, 1 µs.
    EXPECT_LE(at - burstStart, MAX_DELAY + 1) << at - start << " µs in, burst from " << burstStart - start;
    auto newest = std::find_if(sent.rbegin(), sent.rend(), [&](const auto& s) { return s.first <= at; });
    ASSERT_NE(newest, sent.rend());
    EXPECT_EQ(fReceiver->got[i].GetString("name", ""), newest->second);
    // The next burst begins with the first notice after this message.
    auto next = std::find_if(sent.begin(), sent.end(), [&](const auto& s) { return s.first > at; });
    if (next != sent.end()) burstStart = next->first;
  }
}

TEST_F(WatchHandler, WithAnEntryNameOnlyNoticesAboutThatEntryPass) {
  TNodeMonitorHandler* handler = Add("Language");
  Post(handler, notice(B_ENTRY_CREATED, "Other"));
  EXPECT_TRUE(Settled().empty());
  Post(handler, notice(B_ENTRY_CREATED, "Language"));
  ASSERT_EQ(Settled().size(), 1u);
  BMessage moved = notice(B_ENTRY_MOVED, "Renamed");
  moved.AddString("from name", "Language");
  fReceiver->got.clear();
  Post(handler, moved);
  EXPECT_EQ(Settled().size(), 1u);
}

// Real notices on the real clock: writing the watched file in place and touching only its
// attributes.
TEST_F(WatchHandler, WritingAWatchedFileReloadsOnceAndItsAttributesNever) {
  // A notice that is still coming reaches the handler within milliseconds of the change and
  // goes on SETTLE later; the rest is room for a slow machine.
  constexpr bigtime_t kQuiet = SETTLE + 200000;
  char pattern[] = "/tmp/kalvo-watch-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path file = fs::path(pattern) / "English.llt";
  std::ofstream(file) << "first";
  TNodeMonitorHandler* handler = Add(nullptr, TWatchClock::System());
  node_ref node;
  ASSERT_EQ(BEntry(file.c_str()).GetNodeRef(&node), B_OK);
  fReceiver->Lock();
  ASSERT_EQ(watch_node(&node, B_WATCH_ALL, handler), B_OK);
  fReceiver->Unlock();

  const bigtime_t written = system_time();
  for (int i = 0; i < 3; i++) std::ofstream(file, std::ios::app) << " more";
  ASSERT_TRUE(run_loop_until([&] { return !fReceiver->got.empty(); }, DEADLINE));
  // Not before the burst had been quiet for SETTLE.
  EXPECT_GE(system_time() - written, SETTLE);
  run_loop_for(kQuiet);
  EXPECT_EQ(fReceiver->got.size(), 1u);

  fReceiver->got.clear();
  BNode attributes(file.c_str());
  if (attributes.WriteAttr("icon_place", B_STRING_TYPE, 0, "1,1", 4) == 4) {
    run_loop_for(kQuiet);
    EXPECT_TRUE(fReceiver->got.empty());
  }
  fReceiver->Lock();
  stop_watching(handler);
  fReceiver->Unlock();
  fs::remove_all(pattern);
}

}  // namespace
