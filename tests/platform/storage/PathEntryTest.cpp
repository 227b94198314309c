/*
 * Tests how path strings become BPath, entry_ref and BEntry objects, and what those report about
 * folders, leaves and symbolic links. The path cases mostly compare strings, while the EntryTest
 * cases act on a small tree that SetUp builds afresh for each test. Links in the folder part are
 * resolved when a path is normalized or made into a ref, but the leaf stays as given.
 */
#include "StorageTestUtil.h"

#include <Directory.h>
#include <Entry.h>
#include <Path.h>

#include <cstring>

namespace {

// An error row has a null path. A null leafName on a good row skips the leaf check: for "." the
// leaf is the scratch folder's own name.
struct PathCase {
  const char* dir;
  const char* leaf;
  status_t status;
  const char* path;  // "@" stands for the current folder
  const char* leafName;
};

TEST(PathTest, FoldsAndResolvesAgainstTheCurrentFolder) {
  ScratchDir scratch;
  char old[PATH_MAX];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(scratch.Path().c_str()), 0);
  // One character too many, since a name buffer of B_FILE_NAME_LENGTH must also hold the ending
  // null.
  const std::string longLeaf(B_FILE_NAME_LENGTH, 'x');
  const PathCase cases[] = {
      {"/a/b/c", nullptr, B_OK, "/a/b/c", "c"},
      {"/a//b/./c/", nullptr, B_OK, "/a/b/c", "c"},
      {"/a/b/../c", nullptr, B_OK, "/a/c", "c"},
      {"/..", nullptr, B_OK, "/", ""},
      {"/", nullptr, B_OK, "/", ""},
      {"x/y", nullptr, B_OK, "@/x/y", "y"},
      {".", nullptr, B_OK, "@", nullptr},
      {"/a", "b/c", B_OK, "/a/b/c", "c"},
      {"/a", "/b", B_BAD_VALUE, nullptr, nullptr},
      {"", nullptr, B_BAD_VALUE, nullptr, nullptr},
      {nullptr, nullptr, B_BAD_VALUE, nullptr, nullptr},
      {"/a", longLeaf.c_str(), B_NAME_TOO_LONG, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.dir ? c.dir : "(null)") + " + " + (c.leaf ? c.leaf : "(null)"));
    BPath path(c.dir, c.leaf);
    EXPECT_EQ(path.InitCheck(), c.status);
    // Error rows must stop here, because their null path may not be used to build the std::string
    // below.
    if (c.status != B_OK) {
      EXPECT_EQ(path.Path(), nullptr);
      continue;
    }
    std::string expected = c.path;
    // "@/x/y" becomes the scratch path plus "/x/y". For "@" alone substr(1) is empty, which leaves
    // the folder itself.
    if (expected[0] == '@') expected = scratch.Path() + expected.substr(1);
    EXPECT_STREQ(path.Path(), expected.c_str());
    if (c.leafName != nullptr) { EXPECT_STREQ(path.Leaf(), c.leafName); }
  }
  // The working directory belongs to the whole process, so it is put back before the scratch
  // folder goes.
  ASSERT_EQ(chdir(old), 0);
}

TEST(PathTest, NormalizeResolvesLinksInTheFolderOnly) {
  ScratchDir scratch;
  ASSERT_EQ(mkdir((scratch / "real").c_str(), 0755), 0);
  ASSERT_EQ(symlink("real", (scratch / "link").c_str()), 0);
  // The target is never created, so the normalization below can succeed only by not following the
  // leaf.
  ASSERT_EQ(symlink("target", (scratch / "real/leaflink").c_str()), 0);

  BPath normalized((scratch / "link/leaflink").c_str(), nullptr, true);
  ASSERT_EQ(normalized.InitCheck(), B_OK);
  EXPECT_STREQ(normalized.Path(), (scratch / "real/leaflink").c_str());

  BPath plain((scratch / "link/leaflink").c_str());
  EXPECT_STREQ(plain.Path(), (scratch / "link/leaflink").c_str());

  BPath missing((scratch / "nowhere/f").c_str(), nullptr, true);
  EXPECT_EQ(missing.InitCheck(), B_ENTRY_NOT_FOUND);
}

TEST(PathTest, ParentAndAppend) {
  BPath path("/a/b");
  BPath parent;
  ASSERT_EQ(path.GetParent(&parent), B_OK);
  EXPECT_STREQ(parent.Path(), "/a");
  BPath root("/");
  EXPECT_EQ(root.GetParent(&parent), B_ENTRY_NOT_FOUND);

  // The ".." cancels "c" as text, so "/a/b/c" need not exist.
  ASSERT_EQ(path.Append("c/../d"), B_OK);
  EXPECT_STREQ(path.Path(), "/a/b/d");
  EXPECT_EQ(path.Append("/abs"), B_BAD_VALUE);
  EXPECT_STREQ(path.Path(), "/a/b/d");

  entry_ref ref("/x", "y");
  EXPECT_STREQ(BPath(&ref).Path(), "/x/y");
  entry_ref unset;
  EXPECT_EQ(BPath(&unset).InitCheck(), B_BAD_VALUE);
}

// A folder with a file, a subfolder, a link to the file and a link that leads nowhere.
class EntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_text(scratch / "f", "data");
    ASSERT_EQ(mkdir((scratch / "d").c_str(), 0755), 0);
    ASSERT_EQ(symlink("f", (scratch / "lf").c_str()), 0);
    ASSERT_EQ(symlink("gone", (scratch / "ld").c_str()), 0);
  }
  ScratchDir scratch;
};

struct EntryCase {
  const char* leaf;
  bool traverse;
  status_t status;
  bool exists, file, directory, link;
  const char* name;
};

// Following changes which entry is described: "lf" is a link named "lf" when not traversed and a
// file named "f" when traversed. A leaf that does not exist still gives B_OK if its folder exists,
// but following a dangling link is an error.
TEST_F(EntryTest, WithAndWithoutFollowingLinks) {
  const EntryCase cases[] = {
      {"f", false, B_OK, true, true, false, false, "f"},
      {"d", true, B_OK, true, false, true, false, "d"},
      {"lf", false, B_OK, true, false, false, true, "lf"},
      {"lf", true, B_OK, true, true, false, false, "f"},
      {"ld", false, B_OK, true, false, false, true, "ld"},
      {"ld", true, B_ENTRY_NOT_FOUND, false, false, false, false, nullptr},
      {"missing", true, B_OK, false, false, false, false, "missing"},
      {"nodir/x", false, B_ENTRY_NOT_FOUND, false, false, false, false, nullptr},
      {"f/x", false, B_NOT_A_DIRECTORY, false, false, false, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.leaf) + (c.traverse ? " traversed" : ""));
    BEntry entry((scratch / c.leaf).c_str(), c.traverse);
    EXPECT_EQ(entry.InitCheck(), c.status);
    EXPECT_EQ(entry.Exists(), c.exists);
    EXPECT_EQ(entry.IsFile(), c.file);
    EXPECT_EQ(entry.IsDirectory(), c.directory);
    EXPECT_EQ(entry.IsSymLink(), c.link);
    // The filled buffer shows that a failed GetName writes nothing.
    char name[B_FILE_NAME_LENGTH] = "untouched";
    if (c.name != nullptr) {
      ASSERT_EQ(entry.GetName(name), B_OK);
      EXPECT_STREQ(name, c.name);
    } else {
      EXPECT_NE(entry.GetName(name), B_OK);
      EXPECT_STREQ(name, "untouched");
    }
  }
}

TEST_F(EntryTest, RefsKeepTheLeafAndResolveTheFolder) {
  // This link leads back to the scratch folder, so "self/ld" must lose "self" but keep the
  // dangling "ld".
  ASSERT_EQ(symlink(scratch.Path().c_str(), (scratch / "self").c_str()), 0);
  entry_ref ref;
  ASSERT_EQ(get_ref_for_path((scratch / "self/ld").c_str(), &ref), B_OK);
  EXPECT_EQ(ref, entry_ref(scratch.Path(), "ld"));

  BEntry entry(&ref);
  node_ref node;
  ASSERT_EQ(entry.GetNodeRef(&node), B_OK);
  struct stat st;
  // lstat describes the link itself; stat would follow "ld" and fail.
  ASSERT_EQ(lstat((scratch / "ld").c_str(), &st), 0);
  EXPECT_EQ(node.node, st.st_ino);
  EXPECT_EQ(node.path, scratch / "ld");

  BEntry parent;
  ASSERT_EQ(entry.GetParent(&parent), B_OK);
  BPath parentPath(&parent);
  EXPECT_STREQ(parentPath.Path(), scratch.Path().c_str());
  EXPECT_EQ(get_ref_for_path((scratch / "no/such").c_str(), &ref), B_ENTRY_NOT_FOUND);
}

// One BEntry is followed through each step: "f" becomes "g", then "d/g", then "lf", and is removed
// at the end. Every step needs the place the one before left it in.
TEST_F(EntryTest, RenameMoveAndRemove) {
  BEntry entry((scratch / "f").c_str());
  EXPECT_EQ(entry.Rename("lf"), B_FILE_EXISTS);
  EXPECT_EQ(read_text(scratch / "f"), "data");

  ASSERT_EQ(entry.Rename("g"), B_OK);
  EXPECT_FALSE(BEntry((scratch / "f").c_str()).Exists());
  char name[B_FILE_NAME_LENGTH];
  ASSERT_EQ(entry.GetName(name), B_OK);
  EXPECT_STREQ(name, "g");

  BDirectory sub((scratch / "d").c_str());
  ASSERT_EQ(entry.MoveTo(&sub), B_OK);
  EXPECT_EQ(read_text(scratch / "d/g"), "data");

  // The absolute path takes the file out of "d" again, and true lets it replace the link "lf".
  ASSERT_EQ(entry.Rename((scratch / "lf").c_str(), true), B_OK);
  EXPECT_FALSE(BEntry((scratch / "lf").c_str()).IsSymLink());
  EXPECT_EQ(read_text(scratch / "lf"), "data");

  ASSERT_EQ(entry.Remove(), B_OK);
  EXPECT_FALSE(entry.Exists());
  EXPECT_EQ(entry.Remove(), B_ENTRY_NOT_FOUND);
}

}  // namespace
