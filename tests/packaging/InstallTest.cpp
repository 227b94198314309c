// `cmake --install` into a fresh prefix, looked at as the desktop and a user see it: the tree,
// the desktop entry, the MIME package and the manual pages through the desktop's own tools,
// and the installed program under a private X server and JACK server, started through its
// link and by the desktop's opener for a project, asked for its help page, and quit.
#include <DesktopFiles.h>

#include "ProgramFixture.h"

#include <OpenerOnPath.h>
#include <TempFolder.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kalvo_e2e::help_page_pictures;
using kalvo_e2e::read_file;
using kalvo_e2e::tool_lines;
using kalvo_e2e::wait_for;
using kalvo_test::ChildProcess;

constexpr const char* kType = "text/x-vnd.KORVAL-VintaroKalivox-Project";

struct Ran {
  int status = -1;     // as waitpid reports it; -1 when it could not start or did not end
  std::string output;  // stdout and stderr together
  bool Ok() const { return status == 0; }
};

// Runs a tool to its end (never through a shell), with its stderr on its stdout.
Ran run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout = 60000ms) {
  Ran ran;
  int out[2];
  if (argv.empty() || pipe2(out, O_CLOEXEC) != 0) return ran;
  std::vector<char*> args;
  for (const std::string& word : argv) args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd fd = {out[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&fd, 1, int(left.count())) <= 0) break;
    char buffer[4096];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    ran.output.append(buffer, size_t(n));
  }
  close(out[0]);
  if (pid < 0) return ran;
  int status = 0;
  if (!wait_for([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 5000ms)) {
    kill(pid, SIGKILL);  // still running long after its output ended or the deadline
    waitpid(pid, &status, 0);
    return ran;
  }
  ran.status = status;
  return ran;
}

// A fresh prefix with everything the build installs in it.
struct Install {
  kalvo_test::TempFolder prefix{"kalvo-install"};
  Ran ran = prefix.Path().empty()
                ? Ran{}
                : run({CMAKE_COMMAND, "--install", KALVO_BUILD_DIR, "--prefix", prefix.Path().string()},
                      120000ms);
};

// A desktop that knows only this prefix and the system.
void desktop_with(const fs::path& prefix) {
  setenv("XDG_DATA_DIRS", ((prefix / "share").string() + ":/usr/share").c_str(), 1);
  unsetenv("XDG_CURRENT_DESKTOP");
}

class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sInstall = std::make_unique<Install>();
    sPrefix = sInstall->prefix.Path();
  }
  static void TearDownTestSuite() { sInstall.reset(); }

  void SetUp() override {
    ASSERT_TRUE(sInstall->ran.Ok()) << sInstall->ran.output;
    fHome = fFolder.Path();
    ASSERT_FALSE(fHome.empty());
    fs::create_directories(fHome / "run");
    chmod((fHome / "run").c_str(), 0700);
    // A user with nothing yet.
    setenv("HOME", fHome.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (fHome / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (fHome / ".local" / "share").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (fHome / "run").c_str(), 1);
    desktop_with(sPrefix);
  }

  static fs::path Share() { return sPrefix / "share"; }
  static inline std::unique_ptr<Install> sInstall;
  static inline fs::path sPrefix;
  kalvo_test::TempFolder fFolder{"kalvo-install-home"};
  fs::path fHome;
};

TEST_F(Installed, TreeHasTheProgramFolderLinksManualsAndTheDesktopFiles) {
  struct Entry {
    const char* path;
    enum { FILE, PROGRAM, LINK } kind;
    const char* link = nullptr;
  } entries[] = {
      {"lib/kalvo/kalvo", Entry::PROGRAM},
      {"lib/kalvo/Kalvo.htm", Entry::FILE},
      {"lib/kalvo/Language/English.llt", Entry::FILE},
      {"bin/kalvo", Entry::LINK, "../lib/kalvo/kalvo"},
      {"share/man/man1/kalvo.1", Entry::FILE},
      {"share/applications/korval-vintarokalivox.desktop", Entry::FILE},
      {"share/mime/packages/korval-vintarokalivox.xml", Entry::FILE},
      {"lib/kalvo/kalvoctl", Entry::PROGRAM},
      {"bin/kalvoctl", Entry::LINK, "../lib/kalvo/kalvoctl"},
      {"share/man/man1/kalvoctl.1", Entry::FILE},
  };
  for (const Entry& e : entries) {
    const fs::path path = sPrefix / e.path;
    SCOPED_TRACE(e.path);
    switch (e.kind) {
      case Entry::FILE:
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
        EXPECT_GT(fs::file_size(path), 0u);
        break;
      case Entry::PROGRAM:
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
        EXPECT_EQ(access(path.c_str(), X_OK), 0);
        break;
      case Entry::LINK:
        ASSERT_TRUE(fs::is_symlink(path));
        EXPECT_EQ(fs::read_symlink(path), e.link);
        EXPECT_TRUE(fs::exists(path));
        break;
    }
  }
  // The drawings themselves, at every size, for the program and for its project type.
  const fs::path icons = fs::path(KALVO_SOURCE_DIR) / "resources" / "icons";
  for (int size : {16, 32, 48, 64, 128, 256}) {
    const std::string drawn = read_file(icons / ("kalvo-" + std::to_string(size) + ".png"));
    const fs::path theme = Share() / "icons" / "hicolor" / (std::to_string(size) + "x" + std::to_string(size));
    EXPECT_EQ(read_file(theme / "apps" / "korval-vintarokalivox.png"), drawn) << size;
    EXPECT_EQ(read_file(theme / "mimetypes" / (std::string(kalvo_mime::PROJ_ICON_NAME) + ".png")), drawn)
        << size;
  }
  // The installed help page finds every picture it shows beside it, as they are kept.
  const std::vector<std::string> pictures =
      help_page_pictures(read_file(sPrefix / "lib" / "kalvo" / "Kalvo.htm"));
  EXPECT_FALSE(pictures.empty());
  for (const std::string& picture : pictures) {
    const std::string kept = read_file(fs::path(KALVO_SOURCE_DIR) / "resources" / picture);
    EXPECT_FALSE(kept.empty()) << picture << " is not kept in resources/";
    EXPECT_EQ(read_file(sPrefix / "lib" / "kalvo" / picture), kept) << picture;
  }
  // Written by the same code as a first start writes them, for the installed program's link.
  EXPECT_EQ(read_file(Share() / "mime" / "packages" / kalvo_mime::MIME_PACKAGE_NAME),
            kalvo_mime::mime_package());
  EXPECT_EQ(read_file(Share() / "applications" / kalvo_mime::DESKTOP_ID),
            kalvo_mime::desktop_entry((sPrefix / "bin" / "kalvo").string()));
  // Every file the install wrote is in its manifest, so it can be removed again.
  const std::string manifest = read_file(fs::path(KALVO_BUILD_DIR) / "install_manifest.txt");
  for (const char* file : {"share/applications/korval-vintarokalivox.desktop",
                           "share/icons/hicolor/256x256/apps/korval-vintarokalivox.png"})
    EXPECT_NE(manifest.find((sPrefix / file).string() + "\n"), std::string::npos) << file;
}

TEST_F(Installed, TheDesktopsToolsTakeTheEntryTheTypeAndTheManuals) {
  const fs::path entry = Share() / "applications" / kalvo_mime::DESKTOP_ID;
  const Ran validated = run({"desktop-file-validate", entry.string()});
  EXPECT_TRUE(validated.Ok() && validated.output.empty()) << validated.output;

  // The install refreshed the prefix's databases: the type has its glob, the entry is the
  // type's application, and a project is recognised by its name.
  EXPECT_NE(read_file(Share() / "mime" / "globs2").find(std::string(kType) + ":*.kvop\n"),
            std::string::npos);
  const Ran again = run({"update-mime-database", (Share() / "mime").string()});
  EXPECT_TRUE(again.Ok()) << again.output;
  EXPECT_EQ(again.output.find("rror"), std::string::npos) << again.output;
  const Ran byDefault = run({"xdg-mime", "query", "default", kType});
  EXPECT_EQ(byDefault.output, std::string(kalvo_mime::DESKTOP_ID) + "\n");
  std::ofstream(fHome / "song.kvop") << "KalvoProj$1\n";
  const Ran type = run({"xdg-mime", "query", "filetype", (fHome / "song.kvop").string()});
  EXPECT_EQ(type.output, std::string(kType) + "\n");

  for (const char* page : {"kalvo.1", "kalvoctl.1"}) {
    const Ran rendered = run({"groff", "-man", "-Tutf8", "-ww", "-z",
                              (Share() / "man" / "man1" / page).string()});
    EXPECT_TRUE(rendered.Ok() && rendered.output.empty()) << page << "\n" << rendered.output;
  }
}

TEST_F(Installed, KalvoctlAnswersHelp) {
  const Ran help = run({(sPrefix / "bin" / "kalvoctl").string(), "--help"});
  EXPECT_TRUE(help.Ok()) << help.output;
  EXPECT_NE(help.output.find("kalvoctl"), std::string::npos) << help.output;
}

// The installed program under a private X server and JACK server, as the end-to-end tests
// run the built one.
class InstalledProgram : public kalvo_e2e::Program {
 protected:
  static void SetUpTestSuite() {
    Program::SetUpTestSuite();
    sInstall = std::make_unique<Install>();
    sPrefix = sInstall->prefix.Path();
  }
  static void TearDownTestSuite() {
    sInstall.reset();
    Program::TearDownTestSuite();
  }
  void SetUp() override {
    Program::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(sInstall->ran.Ok()) << sInstall->ran.output;
    desktop_with(sPrefix);
    // The shipped program, as a user starts it.
    unsetenv("KALVO_TEST_PROBE");
  }

  // A window of the program (its class is the executable's name) with that title, once it is
  // on screen; empty after the deadline, with the titles seen in `seen`. Only the program
  // draws on this display.
  std::string WindowTitled(const std::string& title, std::string* seen) {
    std::string found;
    wait_for(
        [&] {
          seen->clear();
          for (const std::string& id : tool_lines({"xdotool", "search", "--class", "kalvo"})) {
            const std::vector<std::string> name = tool_lines({"xdotool", "getwindowname", id});
            if (name.empty()) continue;
            *seen += name.front() + "\n";
            if (name.front() == title) found = id;
          }
          return !found.empty();
        },
        30000ms);
    return found;
  }
  bool NoDesktopFilesOfTheUser() const {
    return !fs::exists(fHome / ".local" / "share" / "applications" / kalvo_mime::DESKTOP_ID) &&
           !fs::exists(fHome / ".config" / "mimeapps.list");
  }

  static inline std::unique_ptr<Install> sInstall;
  static inline fs::path sPrefix;
};

TEST_F(InstalledProgram, StartsThroughItsLinkWithItsPortsAndQuits) {
  ChildProcess program;
  ASSERT_TRUE(program.Start({(sPrefix / "bin" / "kalvo").string()}));
  std::string seen;
  const std::string window = WindowTitled("Vintaro Kalivox", &seen);
  ASSERT_FALSE(window.empty()) << "no main window; titles seen:\n" << seen;
  kalvo_e2e::JackPatchbay jack;
  ASSERT_TRUE(jack.Ok());
  EXPECT_TRUE(jack.Exists("VintaroKalivox:Vintaro Kalivox IN"));
  EXPECT_TRUE(jack.Exists("VintaroKalivox:Vintaro Kalivox OUT"));
  PressKey(window, "ctrl+q");
  const int status = program.Wait(15000ms);
  ASSERT_NE(status, -1) << "Ctrl+Q did not end the program";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(fs::exists(Settings() / "Kalvo_ExitStates.arc"));
  // The install made the type known: the first start leaves the user's folders alone.
  EXPECT_TRUE(NoDesktopFilesOfTheUser());
}

TEST_F(InstalledProgram, TheDesktopsOpenerStartsItWithTheProject) {
  const fs::path song = fHome / "song.kvop";
  std::ofstream(song) << "KalvoProj$1\n\n// Project title\nOpened\nStatic\n";
  ChildProcess opener;
  ASSERT_TRUE(opener.Start({"xdg-open", song.string()}));
  std::string seen;
  const std::string window = WindowTitled("song.kvop - Vintaro Kalivox", &seen);
  ASSERT_FALSE(window.empty()) << "no main window with the project; titles seen:\n" << seen;
  PressKey(window, "ctrl+q");
  // The opener runs the program in the foreground and ends with it.
  const int status = opener.Wait(15000ms);
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(read_file(Settings() / "Kalvo_ExitProj.kvop").find("\nOpened\n"), std::string::npos);
  EXPECT_TRUE(NoDesktopFilesOfTheUser());
}

// Help in the main menu hands the help page in the installed program folder to the desktop's
// opener (here a stand-in that notes what it was given).
TEST_F(InstalledProgram, HelpOpensTheInstalledHelpPage) {
  const fs::path noter = fHome / "opener";
  std::ofstream(noter) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (fHome / "opened").string() << "'\n";
  fs::permissions(noter, fs::perms::owner_all);
  kalvo_test::OpenerOnPath opener(noter);  // for the whole test: the program runs it later
  ChildProcess program;
  ASSERT_TRUE(program.Start({(sPrefix / "bin" / "kalvo").string()}));
  std::string seen;
  const std::string window = WindowTitled("Vintaro Kalivox", &seen);
  ASSERT_FALSE(window.empty()) << "no main window; titles seen:\n" << seen;

  // The icon opens the main menu; H the Help menu, H its Help entry.
  ClickIntoUnprobed(window);
  tool_lines({"xdotool", "mousemove", "--window", window, "12", "12", "click", "1"});
  ASSERT_TRUE(wait_for([&] { return tool_lines({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                                                std::to_string(program.Pid())}).size() >= 2; },
                       5000ms)) << "no main menu";
  FocusNewest(program);
  Keys("h");
  std::this_thread::sleep_for(300ms);
  FocusNewest(program);
  Keys("h");
  ASSERT_TRUE(wait_for([&] { return !read_file(fHome / "opened").empty(); }, 10000ms))
      << "no opener started";
  EXPECT_EQ(read_file(fHome / "opened"), (sPrefix / "lib" / "kalvo" / "Kalvo.htm").string() + "\n");

  ClickIntoUnprobed(window);
  PressKey(window, "ctrl+q");
  EXPECT_EQ(program.Wait(15000ms), 0);
}

}  // namespace
