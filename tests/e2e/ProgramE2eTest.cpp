// The real program under our own Xvfb, with a private JACK server and a fresh $HOME, driven
// with real key presses (xdotool). The program's probe ($KALVO_TEST_PROBE) reports what its
// window shows and keeps a picture of it, which is copied to the artifacts.
#include <JackServer.h>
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
using kalvo_test::ChildProcess;
using kalvo_test::Xvfb;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// Every stdout line of a tool (never through a shell); empty when it fails to start.
std::vector<std::string> tool_lines(const std::vector<std::string>& argv) {
  ChildProcess child;
  std::vector<std::string> lines;
  if (!child.Start(argv)) return lines;
  for (std::string line; child.ReadLine(&line, 5000ms);) lines.push_back(line);
  child.Wait(5000ms);
  return lines;
}

// "key=value" lines of the program's window report.
std::map<std::string, std::string> probe_report(const fs::path& file) {
  std::map<std::string, std::string> report;
  std::istringstream in(read_file(file));
  for (std::string line; std::getline(in, line);) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) report[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return report;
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
    char pattern[] = "/tmp/kalvo-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fHome = pattern;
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
  void TearDown() override {
    if (fHome.empty()) return;
    std::error_code ignored;
    fs::remove_all(fHome, ignored);
  }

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
    return wait_for([&] { return fs::exists(fProbe / "window.txt"); }, 30000ms);
  }
  // The program's one top-level X window (Qt's hidden leader window has no class).
  std::string WindowOf(const ChildProcess& program) {
    std::vector<std::string> ids;
    wait_for(
        [&] {
          ids = tool_lines({"xdotool", "search", "--pid", std::to_string(program.Pid()),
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
  // here on the master row's label, which changes nothing.
  void ClickInto(const std::string& window) {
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
  // Gives the keyboard to the newest window of the program on screen (a pop-up menu or a
  // panel that just opened): without a window manager nothing else moves the focus.
  void FocusNewest(const ChildProcess& program) {
    std::vector<std::string> ids =
        tool_lines({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(program.Pid())});
    if (ids.empty()) return;
    auto newest = std::max_element(ids.begin(), ids.end(), [](const std::string& a, const std::string& b) {
      return std::stoull(a) < std::stoull(b);
    });
    tool_lines({"xdotool", "windowfocus", "--sync", *newest});
  }
  // Presses keys given as words ("Down Right") into whatever has the focus.
  void Keys(const std::string& keys) {
    std::vector<std::string> argv{"xdotool", "key", "--delay", "150"};
    std::istringstream words(keys);
    for (std::string key; words >> key;) argv.push_back(key);
    tool_lines(argv);
  }
  // Waits until the program reports `key` as `value` (it reports a few times a second).
  bool Reports(const std::string& key, const std::string& value) {
    return wait_for([&] { return probe_report(fProbe / "window.txt")[key] == value; }, 10000ms);
  }
  std::string Reported(const std::string& key) { return probe_report(fProbe / "window.txt")[key]; }
  void KeepPicture(const std::string& name) {
    const char* dir = getenv("KALVO_ARTIFACTS_DIR");
    fs::path folder = dir != nullptr ? dir : "artifacts";
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    fs::copy_file(fProbe / "window.png", folder / name, fs::copy_options::overwrite_existing, ignored);
  }

  static Xvfb* sXvfb;
  static kalvo_test::JackServer* sJack;
  fs::path fHome;
  fs::path fProbe;
};

Xvfb* Program::sXvfb = nullptr;
kalvo_test::JackServer* Program::sJack = nullptr;

TEST_F(Program, StartsInEnglishWithItsPortsAndRowsQuitsWithCtrlQAndComesBackInPlace) {
  ChildProcess first;
  ASSERT_TRUE(Start(&first)) << "no window report";
  auto report = probe_report(fProbe / "window.txt");
  KeepPicture("e2e_main_window.png");
  EXPECT_EQ(report["language"], "English");
  EXPECT_EQ(report["app_name"], "Vintaro Kalivox");
  EXPECT_EQ(report["menu_file"], "File");
  EXPECT_EQ(report["rows"], "17");  // the master row and 16 channels
  EXPECT_EQ(read_file(fProbe / "alerts.txt"), "");

  std::vector<std::string> ports = tool_lines({"jack_lsp"});
  EXPECT_NE(std::find(ports.begin(), ports.end(), "VintaroKalivox:Vintaro Kalivox IN"), ports.end());
  EXPECT_NE(std::find(ports.begin(), ports.end(), "VintaroKalivox:Vintaro Kalivox OUT"), ports.end());

  std::string window = WindowOf(first);
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(PlaceOf(window), "5,24");  // the default place of a first start
  tool_lines({"xdotool", "windowmove", "--sync", window, "240", "130"});
  ASSERT_TRUE(wait_for([&] { return PlaceOf(window) == "240,130"; }, 5000ms));
  PressKey(window, "ctrl+q");
  ASSERT_NE(first.Wait(15000ms), -1) << "Ctrl+Q did not end the program";
  for (const char* file : {"Kalvo_ExitStates.arc", "Kalvo_MRUProj.arc"})
    EXPECT_TRUE(fs::exists(Settings() / file)) << file;
  // The preferences are written only when the user settles them, never at exit.
  EXPECT_FALSE(fs::exists(Settings() / "Kalvo_Prefs.arc"));

  ChildProcess second;
  ASSERT_TRUE(Start(&second)) << "no window report at the second start";
  auto again = probe_report(fProbe / "window.txt");
  KeepPicture("e2e_main_window_restored.png");
  // The same window at the place it was left: left and top moved, the size as before.
  float l0, t0, r0, b0, l1, t1, r1, b1;
  ASSERT_EQ(sscanf(report["frame"].c_str(), "%f %f %f %f", &l0, &t0, &r0, &b0), 4);
  ASSERT_EQ(sscanf(again["frame"].c_str(), "%f %f %f %f", &l1, &t1, &r1, &b1), 4);
  EXPECT_EQ(l1, 240);
  EXPECT_EQ(t1, 130);
  EXPECT_EQ(r1 - l1, r0 - l0) << again["frame"];
  EXPECT_EQ(b1 - t1, b0 - t0) << again["frame"];
  EXPECT_EQ(again["rows"], "17");
  window = WindowOf(second);
  EXPECT_EQ(PlaceOf(window), "240,130");
  PressKey(window, "ctrl+q");
  EXPECT_NE(second.Wait(15000ms), -1);
}

// Started twice through a relative path from another working folder, and through a link to
// the program (relative, as the installed one in <prefix>/bin), it finds its language beside
// itself every time.
// The quit sequence with the about window open: the about window is taken down with the main
// window, nothing hangs or leaks (the sanitized program ends with status 0), and the exit
// state and exit project are written.
TEST_F(Program, QuitsWithTheAboutWindowOpenAndWritesItsExitFiles) {
  ChildProcess program;
  ASSERT_TRUE(Start(&program)) << "no window report";
  const std::string window = WindowOf(program);
  ASSERT_FALSE(window.empty());
  // The icon opens the main menu; H the Help menu, A its About entry.
  ClickInto(window);
  tool_lines({"xdotool", "mousemove", "--window", window, "12", "12", "click", "1"});
  ASSERT_TRUE(wait_for([&] { return tool_lines({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                                                std::to_string(program.Pid())}).size() >= 2; },
                       5000ms));
  FocusNewest(program);
  Keys("h");
  std::this_thread::sleep_for(300ms);
  FocusNewest(program);
  Keys("a");
  ASSERT_FALSE(ShownWindow(program, "About Vintaro Kalivox").empty()) << "no about window";

  ClickInto(window);
  PressKey(window, "ctrl+q");
  EXPECT_EQ(program.Wait(15000ms), 0) << "Ctrl+Q did not end the program cleanly";
  for (const char* file : {"Kalvo_ExitStates.arc", "Kalvo_ExitProj.kvop"})
    EXPECT_TRUE(fs::exists(Settings() / file)) << file;
  EXPECT_EQ(read_file(fProbe / "alerts.txt"), "");
}

TEST_F(Program, FindsItsLanguageStartedThroughARelativePathOrALinkStartAfterStart) {
  const fs::path elsewhere = fHome / "elsewhere";
  const fs::path links = fHome / "links";
  fs::create_directories(elsewhere);
  fs::create_directories(links);
  fs::create_symlink(fs::relative(KALVO_PROGRAM, links), links / "kalvo");
  const std::string relative = fs::relative(KALVO_PROGRAM, elsewhere).string();
  for (const std::string& path : {relative, relative, std::string("../links/kalvo")}) {
    SCOPED_TRACE(path);
    ChildProcess program;
    ASSERT_TRUE(Start(&program, {}, path, elsewhere)) << "no window report";
    EXPECT_EQ(Reported("language"), "English");
    EXPECT_EQ(Reported("menu_file"), "File");
    EXPECT_EQ(read_file(fProbe / "alerts.txt"), "");
    const std::string window = WindowOf(program);
    ASSERT_FALSE(window.empty());
    PressKey(window, "ctrl+q");
    ASSERT_NE(program.Wait(15000ms), -1) << "Ctrl+Q did not end the program";
    EXPECT_FALSE(fs::exists(Settings() / "Kalvo_Prefs.arc"));
  }
}

TEST_F(Program, WithoutJackItSaysSoAndEndsAfterWritingTheExitState) {
  setenv("JACK_DEFAULT_SERVER", ("kalvo-e2e-none-" + std::to_string(getpid())).c_str(), 1);
  ChildProcess program;
  ASSERT_TRUE(program.Start({KALVO_PROGRAM}));
  ASSERT_TRUE(wait_for([&] { return fs::exists(fProbe / "alerts.txt"); }, 30000ms));
  std::string alert = read_file(fProbe / "alerts.txt");
  EXPECT_EQ(alert.substr(0, alert.find("\n--\n")),
            "Vintaro Kalivox\n\nThe MIDI service is not available.\n"
            "Please check that a JACK server (or PipeWire) is running.");
  EXPECT_FALSE(fs::exists(Settings() / "Kalvo_ExitStates.arc"));
  std::string box = WindowOf(program);
  ASSERT_FALSE(box.empty());
  PressKey(box, "Return");
  int status = program.Wait(15000ms);
  ASSERT_NE(status, -1) << "the program did not end after the alert";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(fs::exists(Settings() / "Kalvo_ExitStates.arc"));
  EXPECT_EQ(read_file(fProbe / "alerts.txt"), alert) << "a second box";
  setenv("JACK_DEFAULT_SERVER", sJack->Name().c_str(), 1);
}

// A Static project file as the format writes it, with the English comment texts.
std::string static_project(const char* title, const char* slaves, const char* shown,
                           const std::vector<const char*>& codes) {
  std::string text = std::string("KalvoProj$1\n\n// Project title\n") + title + "\nStatic\n";
  text += std::string("\n// Slave channels\n") + slaves + "\n";
  text += std::string("\n// Shown channels\n") + shown + "\n";
  text += "\n// Channel data\n";
  for (const char* code : codes) text += std::string(code) + "\n";
  return text;
}

// Two rows hidden, three channels not following the master, and codes from the ends of the table.
std::string night_project() {
  return static_project("Night Song", "1101111111111110", "1111111011111101",
                        {"-9", "-8", "-7", "0", "127", "40", "-9", "-9", "-9", "-9", "-9", "-9",
                         "-9", "-9", "-9", "19"});
}

// A file named on the command line opens instead of the exit project; Ctrl+Q writes it as the
// exit project, byte for byte, and the next start restores it and the recent list.
TEST_F(Program, AProjectGivenAtStartComesBackAfterCtrlQ) {
  const fs::path songs = fHome / "songs";
  fs::create_directories(songs);
  std::ofstream(songs / "song.kvop", std::ios::binary) << night_project();

  ChildProcess first;
  ASSERT_TRUE(Start(&first, {(songs / "song.kvop").string()}))
      << "no window report";
  std::string window = WindowOf(first);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(Reports("title", "song.kvop - Vintaro Kalivox")) << Reported("title");
  EXPECT_EQ(Reported("proj_title"), "Night Song");
  EXPECT_EQ(Reported("rows"), "15");  // two channels hidden
  EXPECT_EQ(Reported("recent0"), (songs / "song.kvop").string());
  EXPECT_EQ(Reported("recent1"), "");

  PressKey(window, "ctrl+q");
  ASSERT_NE(first.Wait(15000ms), -1) << "Ctrl+Q did not end the program";
  EXPECT_EQ(read_file(Settings() / "Kalvo_ExitProj.kvop"), night_project());
  for (const char* file : {"Kalvo_ExitStates.arc", "Kalvo_MRUProj.arc"})
    EXPECT_TRUE(fs::exists(Settings() / file)) << file;

  // The next start: the exit project (untitled) and the recent list as they were.
  ChildProcess second;
  ASSERT_TRUE(Start(&second)) << "no window report at the second start";
  window = WindowOf(second);
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(Reported("title"), "Vintaro Kalivox");
  EXPECT_EQ(Reported("proj_title"), "Night Song");
  EXPECT_EQ(Reported("rows"), "15");
  EXPECT_EQ(Reported("recent0"), (songs / "song.kvop").string());
  EXPECT_EQ(Reported("recent1"), "");

  PressKey(window, "ctrl+q");
  EXPECT_NE(second.Wait(15000ms), -1);
  EXPECT_EQ(read_file(fProbe / "alerts.txt"), "");
}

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

 private:
  jack_client_t* fClient = nullptr;
};

TEST_F(Program, RemembersItsConnectionsByNameAndMakesThemAgainWhenTheEndpointsAppear) {
  JackPatchbay jack;
  ASSERT_TRUE(jack.Ok());
  const std::string in = "VintaroKalivox:Vintaro Kalivox IN";
  const std::string out = "VintaroKalivox:Vintaro Kalivox OUT";
  // The same names at every start: the program remembers endpoints by name.
  const std::string keysName = kalvo_test::UniqueClientName("kalvo-e2e-keys");
  const std::string tapeName = kalvo_test::UniqueClientName("kalvo-e2e-tape");
  const std::string keys = keysName + ":out";
  const std::string tape = tapeName + ":in";
  std::string line;

  // A producer that stays: its one event is due in about nine minutes.
  ChildProcess producer;
  ASSERT_TRUE(producer.Start({kalvo_test::ToolPath("kalvo-midi-send"), "-n", keysName,
                              "100000:0:90407f"}));
  ASSERT_TRUE(producer.ReadLine(&line, 10000ms)) << "the producer did not start";
  ChildProcess recorder;
  ASSERT_TRUE(recorder.Start({kalvo_test::ToolPath("kalvo-midi-record"), "-n", tapeName}));
  ASSERT_TRUE(recorder.ReadLine(&line, 10000ms));
  ASSERT_EQ(line, "# ready " + tape);

  ChildProcess first;
  ASSERT_TRUE(Start(&first)) << "no window report";
  std::string window = WindowOf(first);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(jack.Connect(keys, in));
  ASSERT_TRUE(jack.Connect(out, tape));
  ASSERT_TRUE(wait_for([&] { return jack.Connected(keys, in) && jack.Connected(out, tape); }, 5000ms));
  // The program hears of the connections through its roster's notices; nothing it shows
  // tells when it has, so give the notices a moment to reach the window.
  std::this_thread::sleep_for(1000ms);
  PressKey(window, "ctrl+q");
  ASSERT_NE(first.Wait(15000ms), -1) << "Ctrl+Q did not end the program";
  const std::string exitState = read_file(Settings() / "Kalvo_ExitStates.arc");
  EXPECT_NE(exitState.find(keys), std::string::npos) << "the producer is not remembered";
  EXPECT_NE(exitState.find(tape), std::string::npos) << "the consumer is not remembered";

  ChildProcess second;
  ASSERT_TRUE(Start(&second)) << "no window report at the second start";
  EXPECT_TRUE(wait_for([&] { return jack.Connected(keys, in); }, 10000ms)) << "producer not connected again";
  EXPECT_TRUE(wait_for([&] { return jack.Connected(out, tape); }, 10000ms)) << "consumer not connected again";
  window = WindowOf(second);
  ASSERT_FALSE(window.empty());
  std::this_thread::sleep_for(1000ms);  // as above: the reconnections' notices reach the window
  PressKey(window, "ctrl+q");
  ASSERT_NE(second.Wait(15000ms), -1);

  // The consumer is away while the program starts, and comes back under the same name.
  recorder.Terminate();
  ASSERT_TRUE(wait_for([&] { return !jack.Exists(tape); }, 5000ms));
  ChildProcess third;
  ASSERT_TRUE(Start(&third)) << "no window report at the third start";
  EXPECT_TRUE(wait_for([&] { return jack.Connected(keys, in); }, 10000ms));
  ChildProcess again;
  ASSERT_TRUE(again.Start({kalvo_test::ToolPath("kalvo-midi-record"), "-n", tapeName}));
  ASSERT_TRUE(again.ReadLine(&line, 10000ms));
  ASSERT_EQ(line, "# ready " + tape);
  EXPECT_TRUE(wait_for([&] { return jack.Connected(out, tape); }, 10000ms))
      << "the remembered consumer was not connected when it registered";

  window = WindowOf(third);
  ASSERT_FALSE(window.empty());
  PressKey(window, "ctrl+q");
  EXPECT_NE(third.Wait(15000ms), -1);
  EXPECT_EQ(read_file(fProbe / "alerts.txt"), "");
}

// A new project, as the format writes it: Static, every channel a slave, shown and original.
std::string new_project() {
  return static_project("(New Project)", "1111111111111111", "1111111111111111",
                        std::vector<const char*>(16, "-9"));
}

// Save as with Ctrl+2 and the save panel, open with Ctrl+O and the open panel, and open again
// from the recent list of the pop-up main menu ("/"), all with keys as a person types them.
// The saved song comes back both ways, each time after another project was opened, through
// the one open panel shown four times.
TEST_F(Program, SavesThroughThePanelOpensThroughThePanelAndFromTheRecentList) {
  const fs::path songs = fHome / "songs";
  fs::create_directories(songs);
  std::ofstream(songs / "night.kvop", std::ios::binary) << night_project();
  ChildProcess program;
  ASSERT_TRUE(Start(&program)) << "no window report";
  const std::string window = WindowOf(program);
  ASSERT_FALSE(window.empty());

  PressKey(window, "ctrl+2");
  const std::string savePanel = ShownWindow(program, "Save Project.*");
  ASSERT_FALSE(savePanel.empty()) << "no save panel";
  Type(savePanel, (songs / "song").string());
  Keys("Return");
  ASSERT_TRUE(Reports("title", "song.kvop - Vintaro Kalivox")) << Reported("title");
  EXPECT_EQ(read_file(songs / "song.kvop"), new_project());
  EXPECT_EQ(Reported("recent0"), (songs / "song.kvop").string());

  // What the window shows with `file` open. Night Song has two rows fewer than the saved song,
  // so every open below is seen in the window.
  auto shows = [&](const fs::path& file, const char* title, const char* rows) {
    ASSERT_TRUE(Reports("title", file.filename().string() + " - Vintaro Kalivox")) << Reported("title");
    EXPECT_EQ(Reported("proj_title"), title);
    EXPECT_EQ(Reported("rows"), rows);
  };
  auto openThroughPanel = [&](const fs::path& file) {
    ClickInto(window);
    PressKey(window, "ctrl+o");
    const std::string openPanel = ShownWindow(program, "Open Project.*");
    ASSERT_FALSE(openPanel.empty()) << "no open panel";
    Type(openPanel, file.string());
    Keys("Return");
  };
  // A click on the icon opens the main menu; F the File menu; the Open project entry's
  // submenu lists the recent projects, newest first: "2" is the one opened before the last.
  auto openSecondRecent = [&] {
    ClickInto(window);
    tool_lines({"xdotool", "mousemove", "--window", window, "12", "12", "click", "1"});
    ASSERT_TRUE(wait_for([&] { return tool_lines({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                                                  std::to_string(program.Pid())}).size() >= 2; },
                         5000ms));
    FocusNewest(program);
    Keys("f");
    std::this_thread::sleep_for(300ms);
    FocusNewest(program);
    Keys("Down Down Right");
    std::this_thread::sleep_for(300ms);
    FocusNewest(program);
    Keys("2");
  };

  // The one open panel is shown again each time; a third and a fourth show still open what
  // is typed.
  for (int round = 0; round < 2; round++) {
    ASSERT_NO_FATAL_FAILURE(openThroughPanel(songs / "night.kvop"));
    ASSERT_NO_FATAL_FAILURE(shows(songs / "night.kvop", "Night Song", "15"));
    EXPECT_EQ(Reported("recent0"), (songs / "night.kvop").string());
    EXPECT_EQ(Reported("recent1"), (songs / "song.kvop").string());
    ASSERT_NO_FATAL_FAILURE(openThroughPanel(songs / "song.kvop"));
    ASSERT_NO_FATAL_FAILURE(shows(songs / "song.kvop", "(New Project)", "17"));
    EXPECT_EQ(Reported("recent0"), (songs / "song.kvop").string());
    EXPECT_EQ(Reported("recent1"), (songs / "night.kvop").string());
  }
  // The recent list, once to another project and once back to the saved song.
  ASSERT_NO_FATAL_FAILURE(openSecondRecent());
  ASSERT_NO_FATAL_FAILURE(shows(songs / "night.kvop", "Night Song", "15"));
  ASSERT_NO_FATAL_FAILURE(openSecondRecent());
  ASSERT_NO_FATAL_FAILURE(shows(songs / "song.kvop", "(New Project)", "17"));
  EXPECT_EQ(read_file(fProbe / "alerts.txt"), "");

  PressKey(window, "ctrl+q");
  EXPECT_NE(program.Wait(15000ms), -1) << "Ctrl+Q did not end the program";
}

}  // namespace
