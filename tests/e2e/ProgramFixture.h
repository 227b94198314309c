// The real program under our own Xvfb, with a private JACK server and a fresh $HOME, for the
// end-to-end tests: starting it, its window report ($KALVO_TEST_PROBE), key presses through
// xdotool, the project's tools, and a JACK client of the test's own to look at connections.
#pragma once

#include <Eventually.h>
#include <JackServer.h>
#include <TempFolder.h>
#include <XvfbServer.h>

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kalvo_e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kalvo_test::ChildProcess;
using kalvo_test::Xvfb;

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What is waited for here is asked of files and of xdotool, so not too often; the probe's
// report, a small file, is asked more often (`every`).
inline bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                     std::chrono::milliseconds every = 50ms) {
  return kalvo_test::eventually(done, timeout, every);
}

// Every stdout line of a tool (never through a shell); empty when it fails to start.
inline std::vector<std::string> tool_lines(const std::vector<std::string>& argv) {
  ChildProcess child;
  std::vector<std::string> lines;
  if (!child.Start(argv)) return lines;
  for (std::string line; child.ReadLine(&line, 5000ms);) lines.push_back(line);
  child.Wait(5000ms);
  return lines;
}

// The pictures the help page shows, as written in its src attributes ("help/main-window.png").
inline std::vector<std::string> help_page_pictures(const std::string& page) {
  std::vector<std::string> pictures;
  const std::string src = "src=\"";
  for (size_t at = page.find(src); at != std::string::npos; at = page.find(src, at + 1)) {
    const size_t start = at + src.size();
    pictures.push_back(page.substr(start, page.find('"', start) - start));
  }
  return pictures;
}

// "key=value" lines of the program's window report.
inline std::map<std::string, std::string> probe_report(const fs::path& file) {
  std::map<std::string, std::string> report;
  std::istringstream in(read_file(file));
  for (std::string line; std::getline(in, line);) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) report[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return report;
}

// A Static project file as the format writes it, with the English comment texts.
inline std::string static_project(const char* title, const char* slaves, const char* shown,
                           const std::vector<const char*>& codes) {
  std::string text = std::string("KalvoProj$1\n\n// Project title\n") + title + "\nStatic\n";
  text += std::string("\n// Slave channels\n") + slaves + "\n";
  text += std::string("\n// Shown channels\n") + shown + "\n";
  text += "\n// Channel data\n";
  for (const char* code : codes) text += std::string(code) + "\n";
  return text;
}

class Program : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0) return;
    sXvfb = new Xvfb;
    // The server's name goes to JACK_DEFAULT_SERVER of this process and so of the program.
    sJack = new kalvo_test::JackServer;
  }
  static void TearDownTestSuite() {
    delete sJack;
    delete sXvfb;
    sJack = nullptr;
    sXvfb = nullptr;
  }

  void SetUp() override {
    if (sXvfb == nullptr) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    ASSERT_TRUE(sXvfb->Ready()) << "Xvfb did not start on " << sXvfb->Display();
    ASSERT_TRUE(sJack->Ok()) << sJack->Log();
    fFolder = std::make_unique<kalvo_test::TempFolder>("kalvo-e2e");
    fHome = fFolder->Path();
    ASSERT_FALSE(fHome.empty());
    fProbe = fHome / "probe";
    fs::create_directories(fProbe);
    fs::create_directories(fHome / "run");
    chmod((fHome / "run").c_str(), 0700);
    setenv("HOME", fHome.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (fHome / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (fHome / ".local" / "share").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (fHome / "run").c_str(), 1);
    setenv("DISPLAY", sXvfb->Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("KALVO_TEST_PROBE", fProbe.c_str(), 1);
    // The program's JACK client keeps its own name, "VintaroKalivox".
    unsetenv("KALVO_JACK_CLIENT_NAME");
  }
  void TearDown() override { fFolder.reset(); }

  fs::path Settings() const { return fHome / ".config" / "KORVAL" / "VintaroKalivox"; }

  // Starts the program (as `path`, from `workingFolder` when one is given) and waits for its
  // report; false on deadline.
  bool Start(ChildProcess* program, const std::vector<std::string>& files = {},
             const std::string& path = KALVO_PROGRAM, const fs::path& workingFolder = {}) {
    fs::remove(fProbe / "window.txt");
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), files.begin(), files.end());
    const fs::path here = fs::current_path();
    if (!workingFolder.empty()) fs::current_path(workingFolder);
    bool started = program->Start(argv);
    fs::current_path(here);
    if (!started) return false;
    return wait_for([&] { return fs::exists(fProbe / "window.txt"); }, 30000ms, 10ms);
  }
  // The program's one top-level X window (Qt's hidden leader window has no class).
  std::string WindowOf(const ChildProcess& program) {
    std::vector<std::string> ids;
    wait_for(
        [&] {
          // --all: without it xdotool takes windows that match either condition, so the
          // window of another copy would do.
          ids = tool_lines({"xdotool", "search", "--all", "--pid", std::to_string(program.Pid()),
                            "--class", "kalvo"});
          return !ids.empty();
        },
        10000ms);
    return ids.empty() ? "" : ids.front();
  }
  // "X,Y" of the window on the screen, as xdotool sees it.
  std::string PlaceOf(const std::string& window) {
    for (const std::string& line : tool_lines({"xdotool", "getwindowgeometry", window})) {
      size_t at = line.find("Position: ");
      if (at != std::string::npos) return line.substr(at + 10, line.find(' ', at + 10) - at - 10);
    }
    return "";
  }
  void PressKey(const std::string& window, const std::string& keys) {
    tool_lines({"xdotool", "windowfocus", "--sync", window});
    tool_lines({"xdotool", "key", keys});
  }
  // Without a window manager the main window gets the input back only by a click into it,
  // here on the master row's label, which changes nothing. The click is in once the program
  // has been round its event loop, which a report begun after it shows.
  void ClickInto(const std::string& window) {
    tool_lines({"xdotool", "mousemove", "--window", window, "12", "45", "click", "1"});
    EXPECT_TRUE(ReportedAgain()) << "the program stopped reporting";
  }
  // The same for the shipped program, which has no probe to show that the click is in.
  void ClickIntoUnprobed(const std::string& window) {
    tool_lines({"xdotool", "mousemove", "--window", window, "12", "45", "click", "1"});
    std::this_thread::sleep_for(300ms);
  }
  // Types text into whatever has the focus in that window (a panel's name field).
  void Type(const std::string& window, const std::string& text) {
    tool_lines({"xdotool", "windowfocus", "--sync", window});
    tool_lines({"xdotool", "type", "--delay", "20", text});
  }
  // A window of the program whose title is `title`, once it is on screen.
  std::string ShownWindow(const ChildProcess& program, const std::string& title) {
    std::vector<std::string> ids;
    wait_for(
        [&] {
          ids = tool_lines({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                            std::to_string(program.Pid()), "--name", "^" + title + "$"});
          return !ids.empty();
        },
        10000ms);
    return ids.empty() ? "" : ids.front();
  }
  // The program's windows on screen, pop-up menus included.
  std::vector<std::string> VisibleWindows(const ChildProcess& program) {
    return tool_lines({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(program.Pid())});
  }
  // The one that opened last (a pop-up menu or a panel); empty when none is on screen.
  std::string NewestWindow(const ChildProcess& program) {
    std::vector<std::string> ids = VisibleWindows(program);
    if (ids.empty()) return "";
    return *std::max_element(ids.begin(), ids.end(), [](const std::string& a, const std::string& b) {
      return std::stoull(a) < std::stoull(b);
    });
  }
  // Gives the keyboard to the newest window: without a window manager nothing else moves the
  // focus.
  void FocusNewest(const ChildProcess& program) {
    const std::string newest = NewestWindow(program);
    if (!newest.empty()) tool_lines({"xdotool", "windowfocus", "--sync", newest});
  }
  // Opens the main menu with a click on the window's icon, then presses each step (keys as
  // words, "f" or "Down Down Right") into the newest menu on screen.
  void ThroughMainMenu(const ChildProcess& program, const std::string& window,
                       std::initializer_list<const char*> steps) {
    ClickInto(window);
    tool_lines({"xdotool", "mousemove", "--window", window, "12", "12", "click", "1"});
    size_t shown = 0;
    ASSERT_TRUE(wait_for([&] { return (shown = VisibleWindows(program).size()) >= 2; }, 5000ms));
    bool first = true;
    for (const char* step : steps) {
      // Every step but the last opens a menu level: its window is on screen before the next
      // step is pressed into it.
      if (!first) {
        ASSERT_TRUE(wait_for([&] { return VisibleWindows(program).size() > shown; }, 5000ms))
            << "no menu opened before " << step;
        shown = VisibleWindows(program).size();
      }
      first = false;
      FocusNewest(program);
      Keys(step);
    }
  }
  // Presses keys given as words ("Down Right") into whatever has the focus: several a moment
  // apart, as a person types them; one at once (xdotool waits the delay after the last key too).
  void Keys(const std::string& keys) {
    std::vector<std::string> argv{"xdotool", "key"};
    std::istringstream words(keys);
    for (std::string key; words >> key;) argv.push_back(key);
    if (argv.size() > 3) argv.insert(argv.begin() + 2, {"--delay", "150"});
    tool_lines(argv);
  }
  // Waits until the program reports `key` as `value` (it reports every 50 ms).
  bool Reports(const std::string& key, const std::string& value) {
    return wait_for([&] { return probe_report(fProbe / "window.txt")[key] == value; }, 10000ms,
                    10ms);
  }
  // Waits until the report's list `key` ("name|name|") holds `name`: the MIDI menus mark an
  // endpoint connected ("midi_in_marked", "midi_out_marked") or the window remembers it for
  // the exit state ("remembered_ins", "remembered_outs").
  bool Lists(const std::string& key, const std::string& name) {
    auto listed = [&] {
      const std::string list = "|" + Reported(key);
      return list.find("|" + name + "|") != std::string::npos;
    };
    return wait_for(listed, 10000ms, 10ms);
  }
  // Waits for two more reports of the program reporting into `probe`: the second was begun
  // after this call, so it shows whatever the window did before it.
  static bool ReportedAgain(const fs::path& probe) {
    auto number = [&] { return std::atoll(probe_report(probe / "window.txt")["report"].c_str()); };
    const long long now = number();
    return wait_for([&] { return number() >= now + 2; }, 10000ms, 10ms);
  }
  bool ReportedAgain() { return ReportedAgain(fProbe); }
  std::string Reported(const std::string& key) { return probe_report(fProbe / "window.txt")[key]; }
  void KeepPicture(const std::string& name) {
    const char* dir = getenv("KALVO_ARTIFACTS_DIR");
    fs::path folder = dir != nullptr ? dir : "artifacts";
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    fs::copy_file(fProbe / "window.png", folder / name, fs::copy_options::overwrite_existing, ignored);
  }

  static inline Xvfb* sXvfb = nullptr;
  static inline kalvo_test::JackServer* sJack = nullptr;
  std::unique_ptr<kalvo_test::TempFolder> fFolder;
  fs::path fHome;
  fs::path fProbe;
};

// Looks at and makes connections through a client of our own: jack_lsp and jack_connect
// open under fixed names, which another test on another server may hold at the same moment.
class JackPatchbay {
 public:
  JackPatchbay() {
    jack_status_t status;
    fClient = jack_client_open(kalvo_test::UniqueClientName("kalvo-e2e-patch").c_str(),
                               JackNoStartServer, &status);
  }
  ~JackPatchbay() {
    if (fClient != nullptr) jack_client_close(fClient);
  }
  bool Ok() const { return fClient != nullptr; }
  bool Connect(const std::string& from, const std::string& to) {
    return jack_connect(fClient, from.c_str(), to.c_str()) == 0;
  }
  bool Connected(const std::string& from, const std::string& to) {
    jack_port_t* port = jack_port_by_name(fClient, from.c_str());
    return port != nullptr && jack_port_connected_to(port, to.c_str()) != 0;
  }
  bool Exists(const std::string& port) { return jack_port_by_name(fClient, port.c_str()) != nullptr; }
  // Every port whose name begins with `prefix`.
  std::vector<std::string> Ports(const std::string& prefix) {
    std::vector<std::string> ports;
    if (const char** names = jack_get_ports(fClient, nullptr, nullptr, 0)) {
      for (const char** n = names; *n != nullptr; ++n)
        if (std::string(*n).rfind(prefix, 0) == 0) ports.push_back(*n);
      jack_free(names);
    }
    return ports;
  }

 private:
  jack_client_t* fClient = nullptr;
};

}  // namespace kalvo_e2e
