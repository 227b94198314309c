// The language watch's handler: which notices become the application's '_nlc', and how a
// burst of them becomes one. Notices are posted by hand (the monitor itself is tested in
// platform/storage), then real ones from a folder on disk.
#include <NodeMonitorHandler.h>

#include <KalvoTestLoop.h>

#include <AppDefs.h>
#include <Entry.h>
#include <Looper.h>
#include <Node.h>
#include <NodeMonitor.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint32 CODE = '_nlc';
constexpr bigtime_t DEADLINE = 5000000;

// The looper the handler posts to: keeps what reaches it.
class Receiver : public BLooper {
 public:
  Receiver() : BLooper("receiver") {}
  void MessageReceived(BMessage* message) override {
    if (message->what == CODE) got.push_back(*message);
    else other.push_back(message->what);
  }
  std::vector<BMessage> got;
  std::vector<uint32> other;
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
  TNodeMonitorHandler* Add(const char* onlyEntry = nullptr) {
    auto* handler = new TNodeMonitorHandler(CODE, onlyEntry);
    fReceiver->Lock();
    fReceiver->AddHandler(handler);
    fReceiver->Unlock();
    fHandlers.push_back(handler);
    return handler;
  }
  void Post(TNodeMonitorHandler* handler, BMessage message) { fReceiver->PostMessage(&message, handler); }
  // What arrived once nothing more can come.
  const std::vector<BMessage>& Settled() {
    run_loop_for(TNodeMonitorHandler::MAX_DELAY + 300000);
    return fReceiver->got;
  }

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
  Post(handler, notice(B_STAT_CHANGED, "first"));
  Post(handler, notice(B_ENTRY_REMOVED, "second"));
  Post(handler, notice(B_ATTR_CHANGED, "attributes"));
  Post(handler, notice(B_ENTRY_CREATED, "last"));
  const auto& got = Settled();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_STREQ(got[0].GetString("name", ""), "last");

  // A notice every 50 ms for two seconds: one message at most every MAX_DELAY, not none.
  fReceiver->got.clear();
  const bigtime_t start = system_time();
  while (system_time() - start < 2000000) {
    Post(handler, notice(B_STAT_CHANGED));
    run_loop_for(50000);
  }
  const size_t duringBurst = fReceiver->got.size();
  EXPECT_GE(duringBurst, 2u);
  EXPECT_LE(duringBurst, 5u);
  EXPECT_EQ(Settled().size(), duringBurst + 1);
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

// Real notices: writing the watched file in place and touching only its attributes.
TEST_F(WatchHandler, WritingAWatchedFileReloadsOnceAndItsAttributesNever) {
  char pattern[] = "/tmp/kalvo-watch-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path file = fs::path(pattern) / "English.llt";
  std::ofstream(file) << "first";
  TNodeMonitorHandler* handler = Add();
  node_ref node;
  ASSERT_EQ(BEntry(file.c_str()).GetNodeRef(&node), B_OK);
  fReceiver->Lock();
  ASSERT_EQ(watch_node(&node, B_WATCH_ALL, handler), B_OK);
  fReceiver->Unlock();

  for (int i = 0; i < 3; i++) std::ofstream(file, std::ios::app) << " more";
  ASSERT_TRUE(run_loop_until([&] { return !fReceiver->got.empty(); }, DEADLINE));
  EXPECT_EQ(Settled().size(), 1u);

  fReceiver->got.clear();
  BNode attributes(file.c_str());
  if (attributes.WriteAttr("icon_place", B_STRING_TYPE, 0, "1,1", 4) == 4) {
    EXPECT_TRUE(Settled().empty());
  }
  fReceiver->Lock();
  stop_watching(handler);
  fReceiver->Unlock();
  fs::remove_all(pattern);
}

}  // namespace
