// The program's own folder and the language semaphore, which lives from before main.
#include <Globals.h>

#include <FindDirectory.h>
#include <Path.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include <unistd.h>

namespace {

TEST(AppPrivacy, TheLanguageSemaphoreExistsBeforeMain) {
  int32 count = -1;
  ASSERT_EQ(get_sem_count(gAppPrivacy.LangSem(), &count), B_OK);
  EXPECT_EQ(count, 1);
}

TEST(AppPrivacy, DestructionWaitsUntilTheSemaphoreIsFree) {
  auto privacy = std::make_unique<TAppPrivacy>();
  sem_id sem = privacy->LangSem();
  ASSERT_EQ(acquire_sem(sem), B_OK);
  std::atomic<bool> released{false};
  std::thread holder([&] {
    snooze(60000);
    released = true;
    release_sem(sem);
  });
  privacy.reset();
  EXPECT_TRUE(released);
  holder.join();
  int32 count = 0;
  EXPECT_NE(get_sem_count(sem, &count), B_OK);  // deleted once free
}

TEST(AppPrivacy, ProgramFolderAndName) {
  BPath exe;
  ASSERT_EQ(get_executable_path(&exe), B_OK);
  std::string exeFolder = std::string(exe.Path()).substr(0, std::string(exe.Path()).rfind('/') + 1);
  std::string exeName = std::string(exe.Path()).substr(exeFolder.size());

  char pattern[] = "/tmp/kalvo-exe-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string link = std::string(pattern) + "/kalvo";
  ASSERT_EQ(symlink(exe.Path(), link.c_str()), 0);

  struct Case { std::string argv0; std::string folder; std::string name; };
  const Case cases[] = {
      {"/opt/kalvo/kalvo", "/opt/kalvo/", "kalvo"},
      {"./kalvo", "./", "kalvo"},
      {"kalvo", exeFolder, exeName},  // found through PATH
      {link, exeFolder, exeName},     // the installed link
  };
  for (const Case& c : cases) {
    TAppPrivacy privacy;
    privacy.AnaExePath(c.argv0.c_str());
    EXPECT_EQ(privacy.ExePath(), c.folder) << c.argv0;
    EXPECT_EQ(privacy.ExeName(), c.name) << c.argv0;
  }
  std::filesystem::remove_all(pattern);
}

}  // namespace
