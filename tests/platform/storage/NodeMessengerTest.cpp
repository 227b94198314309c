// Notices reach a handler of a looper through its messenger, on the main loop.
#include "StorageTestUtil.h"

#include <AppDefs.h>
#include <Entry.h>
#include <KalvoTestLoop.h>
#include <Looper.h>
#include <NodeMonitor.h>

#include <vector>

namespace {

// Keeps the opcode of each node monitor notice in order of arrival and passes other messages on to
// BHandler. The list has no lock, so reading it relies on the handler running on the loop that the
// test drives.
class Recorder : public BHandler {
 public:
  Recorder() : BHandler("recorder") {}
  void MessageReceived(BMessage* message) override {
    if (message->what != B_NODE_MONITOR) return BHandler::MessageReceived(message);
    int32 opcode = 0;
    // A notice without an opcode is recorded as 0.
    message->FindInt32("opcode", &opcode);
    opcodes.push_back(opcode);
  }
  bool Saw(int32 opcode) const {
    for (int32 op : opcodes)
      if (op == opcode) return true;
    return false;
  }
  std::vector<int32> opcodes;
};

TEST(NodeMessengerTest, HandlerHearsFolderAndFileUntilItStops) {
  test_application();
  ScratchDir scratch;
  const std::string file = scratch / "English.llt";
  write_text(file, "x");

  auto* looper = new BLooper("watcher");
  auto* recorder = new Recorder;
  looper->AddHandler(recorder);
  looper->Run();

  node_ref folderRef, fileRef;
  ASSERT_EQ(BEntry(scratch.Path().c_str()).GetNodeRef(&folderRef), B_OK);
  ASSERT_EQ(BEntry(file.c_str()).GetNodeRef(&fileRef), B_OK);
  // The two watches name the same target in different ways, once as handler and looper, once as a
  // messenger. The single stop_watching below has to end both.
  ASSERT_EQ(watch_node(&folderRef, B_WATCH_ALL, recorder, looper), B_OK);
  ASSERT_EQ(watch_node(&fileRef, B_WATCH_ALL, BMessenger(recorder, looper)), B_OK);

  write_text(scratch / "French.llt", "y");
  EXPECT_TRUE(run_loop_until([&] { return recorder->Saw(B_ENTRY_CREATED); }, 3000000));
  write_text(file, "changed");
  EXPECT_TRUE(run_loop_until([&] { return recorder->Saw(B_STAT_CHANGED); }, 3000000));
  ASSERT_EQ(unlink(file.c_str()), 0);
  EXPECT_TRUE(run_loop_until([&] { return recorder->Saw(B_ENTRY_REMOVED); }, 3000000));

  ASSERT_EQ(stop_watching(recorder, looper), B_OK);
  // Gives notices already on their way time to arrive, so that the count taken next does not grow
  // because of them.
  run_loop_for(100000);
  size_t before = recorder->opcodes.size();
  write_text(scratch / "German.llt", "z");
  run_loop_for(300000);
  EXPECT_EQ(recorder->opcodes.size(), before);

  // The cast selects the overload that takes a handler.
  EXPECT_EQ(watch_node(&folderRef, B_WATCH_ALL, static_cast<const BHandler*>(nullptr)), B_BAD_VALUE);
  // Quit must be called with the looper locked, and it deletes the looper, so no delete follows.
  looper->Lock();
  looper->Quit();
}

}  // namespace
