// The program's own folder and the language semaphore, which lives from before main.
#include <Globals.h>

#include <FindDirectory.h>
#include <Path.h>
#include <TempFolder.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

TEST(AppPrivacy, TheLanguageSemaphoreExistsBeforeMain) {
  int32 count = -1;
  ASSERT_EQ(get_sem_count(gAppPrivacy.LangSem(), &count), B_OK);
  // A count of 1 means free: the next acquire succeeds at once and a second one would wait.
  EXPECT_EQ(count, 1);
}

TEST(AppPrivacy, DestructionWaitsUntilTheSemaphoreIsFree) {
  auto privacy = std::make_unique<TAppPrivacy>();
  // The id is copied out because it is still needed after the object is gone.
  sem_id sem = privacy->LangSem();
  ASSERT_EQ(acquire_sem(sem), B_OK);
  std::atomic<bool> released{false};
  std::thread holder([&] {
    snooze(60000);
    // Set before the release, so a destructor woken by the release finds it already true.
    released = true;
    release_sem(sem);
  });
  // Runs the destructor on this thread while the holder sleeps for 60 ms. If it did not wait for
  // the semaphore, the flag would still be false on the next line.
  privacy.reset();
  EXPECT_TRUE(released);
  holder.join();
  int32 count = 0;
  EXPECT_NE(get_sem_count(sem, &count), B_OK);  // deleted once free
}

// However the program was started, the folder is the running executable's, absolute.
TEST(AppPrivacy, ProgramFolderIsTheRunningExecutablesWhateverArgv0Says) {
  BPath exe;
  ASSERT_EQ(get_executable_path(&exe), B_OK);
  const std::filesystem::path program(exe.Path());
  // parent_path drops the trailing slash that ExePath keeps, so it is put back: /a/b/prog gives
  // "/a/b/" and "prog".
  const std::string exeFolder = program.parent_path().string() + "/";
  const std::string exeName = program.filename().string();

  const kalvo_test::TempFolder folder("kalvo-exe");
  const std::string link = (folder / "kalvo").string();
  ASSERT_EQ(symlink(exe.Path(), link.c_str()), 0);

  const char* cases[] = {"./kalvo", "build/bin/kalvo", "../x/kalvo", "kalvo" /* PATH */,
                         link.c_str() /* the installed link */, "", nullptr};
  for (const char* argv0 : cases) {
    // A fresh object for each path, so a result left by the previous case cannot make this one
    // pass.
    TAppPrivacy privacy;
    privacy.AnaExePath(argv0);
    EXPECT_EQ(privacy.ExePath(), exeFolder) << (argv0 != nullptr ? argv0 : "(null)");
    EXPECT_EQ(privacy.ExeName(), exeName) << (argv0 != nullptr ? argv0 : "(null)");
  }
}

TEST(AppPrivacy, AGivenProgramFileIsMadeAbsolute) {
  const std::string here = std::filesystem::current_path().string();
  struct Case { const char* file; std::string folder; std::string name; };
  // A relative path is joined to the current folder and a leading "./" disappears. An empty file
  // leaves both parts empty, so the language folder is then plain "Language".
  const Case cases[] = {
      {"/opt/kalvo/kalvo", "/opt/kalvo/", "kalvo"},
      {"prog/kalvo", here + "/prog/", "kalvo"},
      {"./kalvo", here + "/", "kalvo"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    TAppPrivacy privacy;
    privacy.SetProgramFile(c.file);
    EXPECT_EQ(privacy.ExePath(), c.folder) << c.file;
    EXPECT_EQ(privacy.ExeName(), c.name) << c.file;
    EXPECT_EQ(privacy.LanguageFolder(), c.folder + "Language") << c.file;
  }
}

// The user's own folder follows the data folder, ~/.local/share when it is unset.
TEST(AppPrivacy, TheUsersLanguageFolderComesAfterTheProgramsInTheDataFolder) {
  const std::string home = getenv("HOME") != nullptr ? getenv("HOME") : "";
  // The case with XDG_DATA_HOME unset builds its expected path from the home folder, so it needs
  // one.
  ASSERT_FALSE(home.empty());
  struct Case { const char* dataHome; std::string data; } cases[] = {
      {"/data", "/data"},
      {nullptr, home + "/.local/share"},
  };
  const char* was = getenv("XDG_DATA_HOME");
  // Copied because setenv and unsetenv may invalidate the pointer; afterwards it serves only to
  // tell unset from empty.
  const std::string saved = was != nullptr ? was : "";
  for (const Case& c : cases) {
    if (c.dataHome != nullptr) setenv("XDG_DATA_HOME", c.dataHome, 1);
    else unsetenv("XDG_DATA_HOME");
    TAppPrivacy privacy;
    privacy.SetProgramFile("/opt/kalvo/kalvo");
    const std::string user = c.data + "/KORVAL/VintaroKalivox/Language";
    EXPECT_EQ(privacy.UserLanguageFolder(), user) << c.data;
    // The order counts as well: the program's folder first, then the user's.
    EXPECT_EQ(privacy.LanguageFolders(), (std::vector<std::string>{"/opt/kalvo/Language", user})) << c.data;
  }
  // The environment belongs to the whole process, so later tests would otherwise see the last
  // case's setting.
  if (was != nullptr) setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
}

}  // namespace
