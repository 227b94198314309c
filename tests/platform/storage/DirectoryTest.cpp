/*
 * The first tests walk, search and fill a small folder through BDirectory, with links that work,
 * break or run in a circle. The later ones check which paths find_directory gives for different
 * environment variables, and where the running program lies. The fixture builds the folder anew
 * for each of its tests. The environment is shared by the whole process, so the table test clears
 * each variable after use and restores HOME.
 */
#include "StorageTestUtil.h"

#include <Directory.h>
#include <File.h>
#include <FindDirectory.h>

#include <algorithm>
#include <vector>

namespace {

class DirectoryTest : public ::testing::Test {
 protected:
  // Six entries: a file, a folder and four links. lf leads to f, ld to a name that does not exist,
  // loop through ld to that same missing name, and self to itself. symlink does not check its
  // target, so the bad ones can be made like the good one.
  void SetUp() override {
    write_text(scratch / "f", "data");
    ASSERT_EQ(mkdir((scratch / "d").c_str(), 0755), 0);
    ASSERT_EQ(symlink("f", (scratch / "lf").c_str()), 0);
    ASSERT_EQ(symlink("gone", (scratch / "ld").c_str()), 0);
    ASSERT_EQ(symlink("ld", (scratch / "loop").c_str()), 0);
    ASSERT_EQ(symlink("self", (scratch / "self").c_str()), 0);
  }
  ScratchDir scratch;
};

TEST_F(DirectoryTest, WalkFollowingLinksSurvivesBrokenOnes) {
  BDirectory dir(scratch.Path().c_str());
  ASSERT_EQ(dir.InitCheck(), B_OK);
  std::vector<std::string> names;
  BEntry entry;
  // The true asks for links to be followed, so lf turns up as a second "f". A link that cannot be
  // resolved must not end the walk, or the entries after it would be lost.
  while (dir.GetNextEntry(&entry, true) == B_OK) {
    BPath path(&entry);
    ASSERT_EQ(path.InitCheck(), B_OK);
    // The "@" marks entries that are still links after following, which tells a resolved "f" from
    // an unresolved "ld@".
    names.push_back(std::string(path.Leaf()) + (entry.IsSymLink() ? "@" : ""));
  }
  // The order in which a folder gives its entries is up to the file system, so both walks are
  // sorted before comparing.
  std::sort(names.begin(), names.end());
  // lf leads to f; the broken and looping links are given as themselves.
  EXPECT_EQ(names, (std::vector<std::string>{"d", "f", "f", "ld@", "loop@", "self@"}));
  EXPECT_EQ(dir.GetNextEntry(&entry), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(entry.InitCheck(), B_NO_INIT);

  // The walk above has run to its end and nobody rewinds here, yet the walk by refs below must
  // again give all six names. Refs do not follow links, so lf keeps its own name.
  EXPECT_EQ(dir.CountEntries(), 6);
  std::vector<std::string> refs;
  entry_ref ref;
  while (dir.GetNextRef(&ref) == B_OK) {
    EXPECT_EQ(ref.directory, scratch.Path());
    refs.push_back(ref.name);
  }
  std::sort(refs.begin(), refs.end());
  EXPECT_EQ(refs, (std::vector<std::string>{"d", "f", "ld", "lf", "loop", "self"}));
}

TEST_F(DirectoryTest, FindContainsAndCreate) {
  BDirectory dir(scratch.Path().c_str());
  BEntry entry;
  EXPECT_EQ(dir.FindEntry("lf", &entry, true), B_OK);
  EXPECT_TRUE(entry.IsFile());
  EXPECT_EQ(dir.FindEntry("missing", &entry), B_ENTRY_NOT_FOUND);
  // A failed search unsets the entry, which until then still held the file found through lf.
  EXPECT_EQ(entry.InitCheck(), B_NO_INIT);

  EXPECT_TRUE(dir.Contains("f"));
  EXPECT_TRUE(dir.Contains("d", B_DIRECTORY_NODE));
  EXPECT_FALSE(dir.Contains("f", B_DIRECTORY_NODE));
  // The kind is tested on the entry itself: ld counts as a link although its target is missing.
  EXPECT_TRUE(dir.Contains("ld", B_SYMLINK_NODE));
  EXPECT_FALSE(dir.Contains("/etc/passwd"));
  EXPECT_FALSE(dir.Contains("missing"));

  BFile file;
  ASSERT_EQ(dir.CreateFile("new", &file), B_OK);
  EXPECT_EQ(file.Write("x", 1), 1);
  // "new" exists from the call above, and the last argument makes that an error. Null is accepted
  // where the caller wants no open file.
  EXPECT_EQ(dir.CreateFile("new", nullptr, true), B_FILE_EXISTS);
  BDirectory sub;
  ASSERT_EQ(dir.CreateDirectory("sub", &sub), B_OK);
  EXPECT_EQ(sub.CountEntries(), 0);
  EXPECT_EQ(dir.CreateDirectory("sub", nullptr), B_FILE_EXISTS);

  // The failed open is remembered: later calls return the same B_NOT_A_DIRECTORY.
  BDirectory notDir((scratch / "f").c_str());
  EXPECT_EQ(notDir.InitCheck(), B_NOT_A_DIRECTORY);
  EXPECT_EQ(notDir.GetNextEntry(&entry), B_NOT_A_DIRECTORY);
}

TEST_F(DirectoryTest, CreateDirectoryWithParents) {
  // None of the three levels exists yet. Asking again for the same path is B_OK, but a plain file
  // at the end or in the middle of the path is an error.
  EXPECT_EQ(create_directory((scratch / "a/b/c").c_str(), 0755), B_OK);
  EXPECT_TRUE(BEntry((scratch / "a/b/c").c_str()).IsDirectory());
  EXPECT_EQ(create_directory((scratch / "a/b/c").c_str(), 0755), B_OK);
  EXPECT_EQ(create_directory((scratch / "f/x").c_str(), 0755), B_NOT_A_DIRECTORY);
  EXPECT_EQ(create_directory((scratch / "f").c_str(), 0755), B_NOT_A_DIRECTORY);
  EXPECT_EQ(create_directory("", 0755), B_BAD_VALUE);
}

// One row of the table: with `variable` set to `value`, find_directory(which) must give
// `expected`.
struct FolderCase {
  directory_which which;
  const char* variable;
  const char* value;  // null: unset
  const char* expected;  // "~" stands for HOME
};

TEST(FindDirectoryTest, FollowsXdgRules) {
  ScratchDir scratch;
  const std::string home = scratch.Path();
  // HOME points into the scratch folder, so the folder created at the end of the test does not
  // land in the real home.
  setenv("HOME", home.c_str(), 1);
  const FolderCase cases[] = {
      {B_USER_SETTINGS_DIRECTORY, "XDG_CONFIG_HOME", nullptr, "~/.config"},
      {B_USER_SETTINGS_DIRECTORY, "XDG_CONFIG_HOME", "/cfg", "/cfg"},
      {B_USER_SETTINGS_DIRECTORY, "XDG_CONFIG_HOME", "", "~/.config"},
      {B_USER_SETTINGS_DIRECTORY, "XDG_CONFIG_HOME", "relative/cfg", "~/.config"},
      {B_USER_DATA_DIRECTORY, "XDG_DATA_HOME", nullptr, "~/.local/share"},
      {B_USER_DATA_DIRECTORY, "XDG_DATA_HOME", "/data", "/data"},
      {B_SYSTEM_TEMP_DIRECTORY, "TMPDIR", nullptr, "/tmp"},
      {B_SYSTEM_TEMP_DIRECTORY, "TMPDIR", "/var/tmp", "/var/tmp"},
      {B_USER_DIRECTORY, "HOME", home.c_str(), "~"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + (c.value ? c.value : "(unset)"));
    // Null and "" are different cases: null removes the variable, "" leaves it set but empty. For
    // the settings folder both must lead to the default, as must a relative path.
    if (c.value) setenv(c.variable, c.value, 1); else unsetenv(c.variable);
    BPath path;
    ASSERT_EQ(find_directory(c.which, &path), B_OK);
    // Skipping the "~" keeps the slash, so "~/.config" becomes home + "/.config".
    std::string expected = c.expected[0] == '~' ? home + (c.expected + 1) : c.expected;
    EXPECT_STREQ(path.Path(), expected.c_str());
    // A value left behind would leak into later rows. The last row uses HOME itself, so it is
    // removed here and has to be set again after the loop.
    unsetenv(c.variable);
  }
  setenv("HOME", home.c_str(), 1);
  BPath settings;
  // The lookups in the table must not have created anything; only the true in the next call asks
  // for the folder to be made.
  EXPECT_FALSE(BEntry((home + "/.config").c_str()).Exists());
  ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &settings, true), B_OK);
  EXPECT_TRUE(BEntry(settings.Path()).IsDirectory());
}

TEST(FindDirectoryTest, ProgramFolderIsTheExecutablesFolder) {
  BPath exe, folder;
  ASSERT_EQ(get_executable_path(&exe), B_OK);
  ASSERT_EQ(get_program_folder(&folder), B_OK);
  // This ties the test to the name of its executable: renaming the build target means changing
  // this string.
  EXPECT_STREQ(exe.Leaf(), "test_storage_directory");
  BPath parent;
  ASSERT_EQ(exe.GetParent(&parent), B_OK);
  EXPECT_EQ(parent, folder);
  EXPECT_TRUE(BEntry(folder.Path()).IsDirectory());
}

}  // namespace
