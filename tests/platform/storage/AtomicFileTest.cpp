/*
 * Each test writes through a BAtomicFile in its own scratch folder and then looks at the path from
 * outside to see what became of it. Written data stay invisible until Commit puts them in place of
 * the old file; Unset, destruction or a failed write before that leaves the old contents. Entry
 * counts show whether a second file stayed behind in the folder. Tests that need user attributes
 * or a small mounted file system skip themselves where the machine cannot give them.
 */
#include "StorageTestUtil.h"

#include <AtomicFile.h>
#include <NodeInfo.h>

#include <sys/xattr.h>
#include <vector>

namespace {

constexpr const char* kType = "text/x-vnd.KORVAL-VintaroKalivox-Project";

// The node is opened afresh by path, so after a commit this reads the new file. The status of
// GetType is dropped; with the buffer preset to "", a file without a type yields an empty string.
std::string type_of(const std::string& path) {
  BNode node(path.c_str());
  char type[B_MIME_TYPE_LENGTH] = "";
  BNodeInfo(&node).GetType(type);
  return type;
}

TEST(AtomicFileTest, CommitReplacesAndKeepsPermissionsAndAttributes) {
  ScratchDir scratch;
  std::string path = scratch / "proj.kvop";
  write_text(path, "old");
  if (!user_xattrs_supported(path)) GTEST_SKIP() << "no user attributes on the file system of /tmp";
  // Under the common umask 022 a new file would get 0644, so the 0640 checked after the commit
  // shows that the old file's mode was carried over.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  {
    // The old file gets both a type and a typed attribute of 4 bytes. The block closes this node
    // before the replacement begins.
    BNode old(path.c_str());
    ASSERT_EQ(BNodeInfo(&old).SetType(kType), B_OK);
    int32 v = 7;
    ASSERT_EQ(old.WriteAttr("note", B_INT32_TYPE, 0, &v, sizeof v), 4);
  }
  BAtomicFile file(path.c_str());
  ASSERT_EQ(file.InitCheck(), B_OK);
  ASSERT_EQ(file.WriteExactly("new contents", 12), B_OK);
  // Nothing visible changes before the commit.
  EXPECT_EQ(read_text(path), "old");
  ASSERT_EQ(file.Commit(), B_OK);

  EXPECT_EQ(read_text(path), "new contents");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits from st_mode and keeps the permission, set-id and sticky
  // bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(type_of(path), kType);
  BNode node(path.c_str());
  int32 v = 0;
  EXPECT_EQ(node.ReadAttr("note", B_INT32_TYPE, 0, &v, sizeof v), 4);
  EXPECT_EQ(v, 7);
  // Only proj.kvop may be left: a working file under another name would make this 2.
  EXPECT_EQ(count_entries(scratch.Path()), 1u);
  // Still usable as the replaced file.
  EXPECT_EQ(file.Write("!", 1), 1);
  // The "!" written after the commit lands behind the 12 bytes already there, so the handle keeps
  // its position across Commit. Closing it here comes before the contents are read.
  file.Unset();
  EXPECT_EQ(read_text(path), "new contents!");
}

TEST(AtomicFileTest, TypeSetOnTheNewFileWinsAndNewFilesGetTheUmask) {
  ScratchDir scratch;
  std::string path = scratch / "settings.arc";
  if (!user_xattrs_supported(scratch.Path())) GTEST_SKIP() << "no user attributes on the file system of /tmp";
  // With 027 a file created as 0666 becomes 0666 & ~027 = 0640. The umask belongs to the whole
  // process, so it is put back, but only after Commit, so that opening and committing both run
  // under it.
  mode_t old = umask(027);
  BAtomicFile file(path.c_str());
  ASSERT_EQ(file.Write("x", 1), 1);
  ASSERT_EQ(BNodeInfo(&file).SetType(kType), B_OK);
  ASSERT_EQ(file.Commit(), B_OK);
  umask(old);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(type_of(path), kType);

  // The file on disk now holds "x" and has kType. A type set before the commit beats the one that
  // would be carried over, and a commit without any write gives an empty file, not the old
  // contents.
  BAtomicFile again(path.c_str());
  ASSERT_EQ(BNodeInfo(&again).SetType("text/plain"), B_OK);
  ASSERT_EQ(again.Commit(), B_OK);
  EXPECT_EQ(type_of(path), "text/plain");
  EXPECT_EQ(read_text(path), "");
}

TEST(AtomicFileTest, WithoutCommitTheOldFileStays) {
  ScratchDir scratch;
  std::string path = scratch / "f";
  write_text(path, "old");
  {
    // Leaving the block destroys the object without a Commit, which has to discard the 12 bytes
    // and leave no extra entry.
    BAtomicFile file(path.c_str());
    ASSERT_EQ(file.Write("half written", 12), 12);
  }
  EXPECT_EQ(read_text(path), "old");
  EXPECT_EQ(count_entries(scratch.Path()), 1u);

  BAtomicFile file(path.c_str());
  ASSERT_EQ(file.Write("x", 1), 1);
  // Unset gives up the pending data, so the Commit that follows has nothing to work on and reports
  // B_NO_INIT.
  file.Unset();
  EXPECT_EQ(file.Commit(), B_NO_INIT);
  EXPECT_EQ(read_text(path), "old");
  EXPECT_EQ(count_entries(scratch.Path()), 1u);
}

TEST(AtomicFileTest, LinkStaysAndItsTargetIsReplaced) {
  ScratchDir scratch;
  write_text(scratch / "real", "old");
  // The link's target is relative, so it has to be resolved against the folder of the link and not
  // the working directory.
  ASSERT_EQ(symlink("real", (scratch / "link").c_str()), 0);
  BAtomicFile file((scratch / "link").c_str());
  ASSERT_EQ(file.Write("new", 3), 3);
  ASSERT_EQ(file.Commit(), B_OK);
  struct stat st;
  // lstat looks at the link itself; stat would follow it and could not tell whether the link had
  // been replaced by a plain file.
  ASSERT_EQ(lstat((scratch / "link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read_text(scratch / "real"), "new");
}

TEST(AtomicFileTest, FullDiskFailsAndKeepsTheOldFile) {
  ScratchDir scratch;
  if (!scratch.Mount("tmpfs", "size=64k")) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  std::string path = scratch / "f";
  write_text(path, "old");
  BAtomicFile file(path.c_str());
  ASSERT_EQ(file.InitCheck(), B_OK);
  // 16 blocks of 16 KiB make 256 KiB, four times what the mount holds, so a write must fail before
  // the loop runs out. The loop stops at the first failure and keeps its status.
  std::vector<char> block(16 * 1024, 'x');
  status_t failure = B_OK;
  for (int i = 0; i < 16 && failure == B_OK; ++i) failure = file.WriteExactly(block.data(), block.size());
  EXPECT_EQ(failure, B_DEVICE_FULL);
  // Even a caller that ignored the failed write learns of it here.
  EXPECT_EQ(file.Commit(), B_DEVICE_FULL);
  EXPECT_EQ(read_text(path), "old");
  EXPECT_EQ(count_entries(scratch.Path()), 1u);
}

TEST(AtomicFileTest, ReadOnlyFolderFailsAtOpen) {
  ScratchDir scratch;
  if (!scratch.Mount("tmpfs", "size=64k")) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  std::string path = scratch / "f";
  write_text(path, "old");
  // The file has to be written before the remount, since nothing can be created afterwards.
  ASSERT_TRUE(scratch.RemountReadOnly("tmpfs"));
  BAtomicFile file(path.c_str());
  EXPECT_EQ(file.InitCheck(), B_READ_ONLY_DEVICE);
  EXPECT_LT(file.Write("x", 1), 0);
  EXPECT_EQ(file.Commit(), B_READ_ONLY_DEVICE);
  EXPECT_EQ(read_text(path), "old");
}

TEST(AtomicFileTest, BadTargets) {
  ScratchDir scratch;
  // A folder, a missing parent and a mode without writing are each refused by the constructor. The
  // count of 0 at the end shows that no refused open left a file behind.
  EXPECT_EQ(BAtomicFile(scratch.Path().c_str()).InitCheck(), B_IS_A_DIRECTORY);
  EXPECT_EQ(BAtomicFile((scratch / "missing/f").c_str()).InitCheck(), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(BAtomicFile((scratch / "f").c_str(), B_READ_ONLY).InitCheck(), B_BAD_VALUE);
  EXPECT_EQ(count_entries(scratch.Path()), 0u);
}

}  // namespace
