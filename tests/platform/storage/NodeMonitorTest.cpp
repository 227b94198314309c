/*
 * A Collector is handed to monitor_watch as the sink, the test changes files, and the monitor's
 * own thread delivers a message for each notice. The test thread then waits for an opcode, or
 * counts what has arrived, so the Collector guards its list with a lock. That something is not
 * reported can only be shown by pausing and comparing counts. Tests end by stopping their watches,
 * so the monitor does not go on delivering to a sink nobody reads.
 */
#include "StorageTestUtil.h"

#include <AppDefs.h>
#include <Entry.h>
#include <NodeMonitor.h>
#include <NodeMonitorPrivate.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sys/xattr.h>
#include <vector>

using namespace kalvo::storage;
using namespace std::chrono_literals;

namespace {

// Collects what the monitor thread delivers.
class Collector : public NodeMonitorSink {
 public:
  // Runs on the monitor thread. The message is copied into the list, so the test can read it after
  // this call has returned.
  void Deliver(BMessage* message) override {
    std::lock_guard<std::mutex> lock(fLock);
    fMessages.push_back(*message);
    fChanged.notify_all();
  }
  // Waits (with a deadline) for a notice with this opcode; returns it, or nothing.
  bool WaitFor(int32 opcode, BMessage* found = nullptr, std::chrono::milliseconds timeout = 3s) {
    std::unique_lock<std::mutex> lock(fLock);
    // The condition is tested before the first wait, so a notice that came earlier still counts. A
    // match moves fSeen past it, and notices skipped on the way are given up: with created, stat,
    // moved in the list, finding moved sets fSeen to 3, and a later wait for created needs a new
    // one. A timeout leaves fSeen and *found as they were.
    return fChanged.wait_for(lock, timeout, [&] {
      for (size_t i = fSeen; i < fMessages.size(); ++i) {
        int32 op = 0;
        if (fMessages[i].FindInt32("opcode", &op) == B_OK && op == opcode) {
          if (found != nullptr) *found = fMessages[i];
          fSeen = i + 1;
          return true;
        }
      }
      return false;
    });
  }
  // Works from a mark taken earlier with Count and ignores fSeen, so it also shows notices that
  // WaitFor has skipped or used up.
  std::vector<int32> OpcodesSince(size_t from) {
    std::lock_guard<std::mutex> lock(fLock);
    std::vector<int32> ops;
    for (size_t i = from; i < fMessages.size(); ++i) {
      int32 op = 0;
      fMessages[i].FindInt32("opcode", &op);
      ops.push_back(op);
    }
    return ops;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(fLock);
    return fMessages.size();
  }

 private:
  std::mutex fLock;
  std::condition_variable fChanged;
  std::vector<BMessage> fMessages;
  size_t fSeen = 0;
};

// EXPECT does not end the test from inside a helper; on failure the ref is returned as it stands.
node_ref ref_of(const std::string& path) {
  node_ref ref;
  EXPECT_EQ(BEntry(path.c_str()).GetNodeRef(&ref), B_OK);
  return ref;
}

// lstat does not follow links. The -2 for a failure differs from the -3 that number gives for a
// missing field, so two failures never compare as equal.
int64 ino_of(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? int64(st.st_ino) : -2;
}

std::string text(const BMessage& m, const char* name) {
  const char* s = nullptr;
  return m.FindString(name, &s) == B_OK ? s : "(none)";
}

// -3 means that the field is missing. It must not be -1, which is a real value in a notice about a
// move to an unwatched folder.
int64 number(const BMessage& m, const char* name) {
  int64 v = -3;
  m.FindInt64(name, &v);
  return v;
}

TEST(NodeMonitorTest, FolderEntriesCreatedMovedRemoved) {
  ScratchDir scratch;
  ASSERT_EQ(mkdir((scratch / "w").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((scratch / "elsewhere").c_str(), 0755), 0);
  const std::string dir = scratch / "w";
  // The sink is shared with the monitor, which delivers to it from another thread.
  auto sink = std::make_shared<Collector>();
  node_ref folder = ref_of(dir);
  ASSERT_EQ(monitor_watch(&folder, B_WATCH_DIRECTORY, sink), B_OK);

  write_text(dir + "/a.llt", "x");
  BMessage m;
  ASSERT_TRUE(sink->WaitFor(B_ENTRY_CREATED, &m));
  EXPECT_EQ(m.what, uint32(B_NODE_MONITOR));
  EXPECT_EQ(text(m, "name"), "a.llt");
  EXPECT_EQ(number(m, "directory"), int64(folder.node));
  EXPECT_EQ(number(m, "node"), ino_of(dir + "/a.llt"));

  // A rename inside the watched folder is one notice carrying both names, with the same folder as
  // source and destination.
  ASSERT_EQ(rename((dir + "/a.llt").c_str(), (dir + "/b.llt").c_str()), 0);
  ASSERT_TRUE(sink->WaitFor(B_ENTRY_MOVED, &m));
  EXPECT_EQ(text(m, "name"), "b.llt");
  EXPECT_EQ(text(m, "from name"), "a.llt");
  EXPECT_EQ(number(m, "from directory"), int64(folder.node));
  EXPECT_EQ(number(m, "to directory"), int64(folder.node));

  ASSERT_EQ(rename((dir + "/b.llt").c_str(), (scratch / "elsewhere/b.llt").c_str()), 0);
  ASSERT_TRUE(sink->WaitFor(B_ENTRY_MOVED, &m));
  EXPECT_EQ(number(m, "from directory"), int64(folder.node));
  // "elsewhere" is not watched, so the monitor cannot name the destination and gives -1.
  EXPECT_EQ(number(m, "to directory"), -1);

  write_text(dir + "/c", "x");
  ASSERT_TRUE(sink->WaitFor(B_ENTRY_CREATED));
  ASSERT_EQ(unlink((dir + "/c").c_str()), 0);
  ASSERT_TRUE(sink->WaitFor(B_ENTRY_REMOVED, &m));
  EXPECT_EQ(text(m, "name"), "c");
  EXPECT_EQ(text(m, "path"), dir + "/c");

  // Only entry notices were asked for: writing into an entry says nothing about the folder.
  write_text(dir + "/d", "x");
  ASSERT_TRUE(sink->WaitFor(B_ENTRY_CREATED));
  // Taken only after the notice for creating d has arrived; otherwise that one could be counted
  // among those caused by the append.
  size_t before = sink->Count();
  FILE* f = fopen((dir + "/d").c_str(), "a");
  ASSERT_NE(f, nullptr);
  fputs("more", f);
  fclose(f);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(sink->OpcodesSince(before), std::vector<int32>{});
  // monitor_stop asks the predicate about sinks; comparing addresses picks out this one alone.
  monitor_stop([&](const NodeMonitorSink& s) { return &s == sink.get(); });
}

TEST(NodeMonitorTest, FileChangeAttributeMoveAndRemove) {
  ScratchDir scratch;
  const std::string path = scratch / "English.llt";
  write_text(path, "one");
  if (!user_xattrs_supported(path)) GTEST_SKIP() << "no user attributes on the file system of /tmp";
  auto sink = std::make_shared<Collector>();
  node_ref file = ref_of(path);
  ASSERT_EQ(monitor_watch(&file, B_WATCH_ALL, sink), B_OK);

  FILE* f = fopen(path.c_str(), "a");
  ASSERT_NE(f, nullptr);
  fputs("two", f);
  fclose(f);
  BMessage m;
  ASSERT_TRUE(sink->WaitFor(B_STAT_CHANGED, &m));
  EXPECT_EQ(number(m, "node"), int64(file.node));

  // An attribute change is opcode 5 and nothing else.
  std::this_thread::sleep_for(50ms);
  // The append above can cause more than one stat notice. The pause before this mark lets the late
  // ones in, so the list compared below holds only what setxattr causes.
  size_t before = sink->Count();
  ASSERT_EQ(setxattr(path.c_str(), "user.icon_pos", "1,2", 3, 0), 0);
  ASSERT_TRUE(sink->WaitFor(B_ATTR_CHANGED, &m));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(sink->OpcodesSince(before), std::vector<int32>{B_ATTR_CHANGED});

  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  // Nothing but the attribute notice came after the mark, so this stat notice has to come from the
  // chmod and not from the earlier append.
  ASSERT_TRUE(sink->WaitFor(B_STAT_CHANGED));

  // The watch is on the file and not its name: after the rename it still reports the removal under
  // the new name, with the node number it had at the start.
  ASSERT_EQ(rename(path.c_str(), (scratch / "moved.llt").c_str()), 0);
  ASSERT_TRUE(sink->WaitFor(B_ENTRY_MOVED));
  ASSERT_EQ(unlink((scratch / "moved.llt").c_str()), 0);
  ASSERT_TRUE(sink->WaitFor(B_ENTRY_REMOVED, &m));
  EXPECT_EQ(number(m, "node"), int64(file.node));
  monitor_stop([&](const NodeMonitorSink& s) { return &s == sink.get(); });
}

TEST(NodeMonitorTest, StatOnlyWatcherIgnoresAttributes) {
  ScratchDir scratch;
  const std::string path = scratch / "f";
  write_text(path, "one");
  if (!user_xattrs_supported(path)) GTEST_SKIP() << "no user attributes on the file system of /tmp";
  auto sink = std::make_shared<Collector>();
  node_ref file = ref_of(path);
  ASSERT_EQ(monitor_watch(&file, B_WATCH_STAT, sink), B_OK);
  ASSERT_EQ(setxattr(path.c_str(), "user.x", "1", 1, 0), 0);
  // Waits the full 200 ms for a notice that must not come. The count of 0 then also rules out
  // notices with another opcode.
  EXPECT_FALSE(sink->WaitFor(B_ATTR_CHANGED, nullptr, 200ms));
  EXPECT_EQ(sink->Count(), 0u);
  // Shortens "one" from 3 bytes to 1, which shows that the watch was alive during the silence
  // above.
  ASSERT_EQ(truncate(path.c_str(), 1), 0);
  EXPECT_TRUE(sink->WaitFor(B_STAT_CHANGED));
  monitor_stop([&](const NodeMonitorSink& s) { return &s == sink.get(); });
}

TEST(NodeMonitorTest, StoppingIsImmediateAndTargetsAreSeparate) {
  ScratchDir scratch;
  const std::string dir = scratch.Path();
  auto stopped = std::make_shared<Collector>();
  auto kept = std::make_shared<Collector>();
  node_ref folder = ref_of(dir);
  ASSERT_EQ(monitor_watch(&folder, B_WATCH_DIRECTORY, stopped), B_OK);
  ASSERT_EQ(monitor_watch(&folder, B_WATCH_DIRECTORY, kept), B_OK);

  // Stop while the folder is busy: nothing may arrive once the stop has returned.
  for (int i = 0; i < 50; ++i) write_text(dir + "/busy" + std::to_string(i), "x");
  ASSERT_EQ(monitor_stop([&](const NodeMonitorSink& s) { return &s == stopped.get(); }), B_OK);
  // Read right after the stop: if the monitor could still be delivering at that point, the count
  // would grow during the pause below.
  size_t atStop = stopped->Count();
  write_text(dir + "/after", "x");
  ASSERT_TRUE(kept->WaitFor(B_ENTRY_CREATED));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(stopped->Count(), atStop);

  // The stop flag removes one target's watch of one node.
  ASSERT_EQ(monitor_watch(&folder, B_STOP_WATCHING, kept), B_OK);
  // The watch is already gone, and stopping one that does not exist is B_BAD_VALUE.
  EXPECT_EQ(monitor_watch(&folder, B_STOP_WATCHING, kept), B_BAD_VALUE);
  size_t keptCount = kept->Count();
  write_text(dir + "/later", "x");
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(kept->Count(), keptCount);
}

TEST(NodeMonitorTest, RefusesANodeItsPathNoLongerLeadsTo) {
  ScratchDir scratch;
  const std::string path = scratch / "f";
  write_text(path, "old");
  node_ref old = ref_of(path);
  // Keep the old inode alive so its number cannot be reused by the new file.
  FILE* hold = fopen(path.c_str(), "r");
  ASSERT_EQ(unlink(path.c_str()), 0);
  // Same path, but a different inode than the one recorded in `old`. The monitor has to compare
  // the two, or it would silently watch the wrong file.
  write_text(path, "new");
  auto sink = std::make_shared<Collector>();
  EXPECT_EQ(monitor_watch(&old, B_WATCH_ALL, sink), B_ENTRY_NOT_FOUND);
  fclose(hold);

  // Keeps the node number but names a path that does not exist, which gives the same error as a
  // path that leads to another node.
  node_ref missing = old;
  missing.path = scratch / "missing";
  EXPECT_EQ(monitor_watch(&missing, B_WATCH_ALL, sink), B_ENTRY_NOT_FOUND);
  node_ref relative = ref_of(path);
  // The file does exist, but a ref with a relative path is refused, since what it means would
  // depend on the working directory.
  relative.path = "f";
  EXPECT_EQ(monitor_watch(&relative, B_WATCH_ALL, sink), B_BAD_VALUE);
  EXPECT_EQ(monitor_watch(&relative, 0x100, sink), B_BAD_VALUE);
}

}  // namespace
