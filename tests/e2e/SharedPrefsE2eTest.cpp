// The preferences shared between running programs, with real processes: two copies of the
// program and the maker's sibling test program, each with its own window, on one X display and
// one JACK server, under one private home. The common preferences window is driven with keys
// as a person would; each program's probe tells what its labels read.
//
// The second copy keeps its settings in a folder of its own, so that a format file written by
// it would be seen: only the copy whose item the window shows may write one.
#include "ProgramFixture.h"

#include <Message.h>

#include <xcb/xcb.h>

#include <cstring>

namespace {

using namespace kalvo_e2e;

constexpr const char* kShared = "KORVAL Common Preferences";
constexpr const char* kSignature = "application/x-vnd.KORVAL-VintaroKalivox";

// What the desktop's close box sends: WM_DELETE_WINDOW (there is no window manager here).
bool press_close_box(const std::string& display, const std::string& window) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(c) != 0) {
    xcb_disconnect(c);
    return false;
  }
  auto atom = [c](const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    xcb_atom_t found = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return found;
  };
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = xcb_window_t(std::stoul(window));
  event.type = atom("WM_PROTOCOLS");
  event.data.data32[0] = atom("WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  xcb_generic_error_t* error = xcb_request_check(
      c, xcb_send_event_checked(c, 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                                reinterpret_cast<const char*>(&event)));
  const bool sent = error == nullptr;
  free(error);
  xcb_disconnect(c);
  return sent;
}

class SharedPrefs : public Program {
 protected:
  void SetUp() override {
    Program::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const char* name : {"first", "second", "sibling"}) fs::create_directories(fHome / name);
  }

  fs::path ProbeOf(const char* name) const { return fHome / name / "window.txt"; }
  fs::path SharedFolder(const fs::path& config) const { return config / "KORVAL" / "Shared"; }
  fs::path FirstConfig() const { return fHome / ".config"; }
  fs::path SecondConfig() const { return fHome / ".config-second"; }

  // Starts a copy of the program reporting into fHome/<name>, with its settings in `config`.
  bool StartCopy(ChildProcess* copy, const char* name, const fs::path& config) {
    setenv("KALVO_TEST_PROBE", (fHome / name).c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    fs::remove(ProbeOf(name));
    bool started = copy->Start({KALVO_PROGRAM}) &&
                   wait_for([&] { return fs::exists(ProbeOf(name)); }, 30000ms);
    setenv("XDG_CONFIG_HOME", FirstConfig().c_str(), 1);
    return started;
  }
  bool StartSibling(ChildProcess* sibling) {
    setenv("KALVO_TEST_PROBE", (fHome / "sibling").c_str(), 1);
    return sibling->Start({KALVO_SIBLING}) &&
           wait_for([&] { return fs::exists(fHome / "sibling" / "sibling.txt"); }, 30000ms);
  }

  std::string Report(const fs::path& file, const std::string& key) { return probe_report(file)[key]; }
  bool Reports(const fs::path& file, const std::string& key, const std::string& value) {
    return wait_for([&] { return Report(file, key) == value; }, 10000ms);
  }
  bool SiblingReports(const std::string& key, const std::string& value) {
    return Reports(fHome / "sibling" / "sibling.txt", key, value);
  }
  // Both copies' main menus start with `file`, and the sibling's button reads `button`.
  void ExpectEveryLabel(const std::string& file, const std::string& button) {
    for (const char* name : {"first", "second"}) {
      EXPECT_TRUE(wait_for([&] { return Report(ProbeOf(name), "main_menu").rfind(file + "|", 0) == 0; },
                           10000ms))
          << name << ": " << Report(ProbeOf(name), "main_menu");
    }
    EXPECT_TRUE(SiblingReports("button", button)) << Report(fHome / "sibling" / "sibling.txt", "button");
  }
  // The format stored in a settings folder's item file; "(no file)" when there is none.
  std::string StoredFormat(const fs::path& config) {
    const std::string bytes = read_file(SharedFolder(config) / "AccKeyFormat.arc");
    BMessage stored;
    if (bytes.empty() || stored.Unflatten(bytes.data(), bytes.size()) != B_OK) return "(no file)";
    return stored.GetString("AccKeyFormat", "(no value)");
  }

  // Every visible window titled as the common preferences window, whoever shows it.
  std::vector<std::string> SharedWindowsOnScreen() {
    return tool_lines({"xdotool", "search", "--onlyvisible", "--name", std::string("^") + kShared + "$"});
  }
  // Opens the main menu from the window's icon, then Tools and its shared preferences entry,
  // whose key is its accelerator letter "s" or, in a format without letters, the first
  // letter of its text that no entry above it takes, "k".
  void OpenSharedPrefs(const ChildProcess& copy, const std::string& entry = "s") {
    const std::string window = WindowOf(copy);
    ASSERT_FALSE(window.empty());
    tool_lines({"xdotool", "mousemove", "--window", window, "12", "12", "click", "1"});
    size_t shown = 0;
    ASSERT_TRUE(wait_for([&] { return (shown = VisibleWindows(copy)) >= 2; }, 5000ms)) << "no main menu";
    FocusNewest(copy);
    Keys("t");
    ASSERT_TRUE(wait_for([&] { return VisibleWindows(copy) > shown; }, 5000ms)) << "no Tools menu";
    FocusNewest(copy);
    Keys(entry);
  }
  size_t VisibleWindows(const ChildProcess& program) {
    return tool_lines({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(program.Pid())})
        .size();
  }
  // Keys into the common preferences window shown by `holder`.
  void InShared(const ChildProcess& holder, const std::string& keys) {
    const std::string window = ShownWindow(holder, kShared);
    ASSERT_FALSE(window.empty()) << "the common preferences window is not on screen";
    tool_lines({"xdotool", "windowfocus", "--sync", window});
    Keys(keys);
  }
  // The format menu's entries from the top: "a) ", "a・", "a - ", then "(None)" below the
  // separator. 'a' gives the menu field the focus, Space opens its menu.
  void ChooseFormat(const ChildProcess& holder, int entry) {
    const size_t shown = VisibleWindows(holder);
    ASSERT_NO_FATAL_FAILURE(InShared(holder, "a space"));
    ASSERT_TRUE(wait_for([&] { return VisibleWindows(holder) > shown; }, 5000ms)) << "no format menu";
    FocusNewest(holder);
    std::string keys;
    for (int i = 0; i <= entry; i++) keys += "Down ";
    Keys(keys + "Return");
  }
  static void KeepPicture(const fs::path& picture, const std::string& name) {
    const char* dir = getenv("KALVO_ARTIFACTS_DIR");
    fs::path folder = dir != nullptr ? dir : "artifacts";
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    fs::copy_file(picture, folder / name, fs::copy_options::overwrite_existing, ignored);
  }
  bool PortExists() { return fs::exists(fHome / "run" / "korval" / "port-KORVALIAPPort"); }
};

TEST_F(SharedPrefs, OneWindowForEveryProgramChangesReachAllAtOnceAndTheFormatOutlivesARestart) {
  ChildProcess first, second, sibling;
  ASSERT_TRUE(StartCopy(&first, "first", FirstConfig())) << "no report of the first copy";
  ASSERT_TRUE(StartCopy(&second, "second", SecondConfig())) << "no report of the second copy";
  // Side by side, so that no window covers another's icon.
  tool_lines({"xdotool", "windowmove", "--sync", WindowOf(second), "600", "24"});
  ASSERT_TRUE(StartSibling(&sibling)) << "no report of the sibling";
  const fs::path firstProbe = ProbeOf("first"), secondProbe = ProbeOf("second");
  ExpectEveryLabel("F) File", "S) Shared Preferences");

  // The first copy makes the window and its port.
  ASSERT_NO_FATAL_FAILURE(OpenSharedPrefs(first));
  ASSERT_TRUE(Reports(firstProbe, "shared_window", "shown"));
  // The rows follow the window: the asking copy sends its items to the window once it is up.
  EXPECT_TRUE(Reports(firstProbe, "shared_rows", "AccKeyFormat")) << Report(firstProbe, "shared_rows");
  EXPECT_TRUE(PortExists());
  // The sibling's request adds the row it has and the window lacks.
  const std::string siblingWindow = ShownWindow(sibling, "Kalvo Sibling");
  ASSERT_FALSE(siblingWindow.empty());
  tool_lines({"xdotool", "mousemove", "--window", siblingWindow, "60", "25", "click", "1"});
  ASSERT_TRUE(Reports(firstProbe, "shared_rows", "AccKeyFormat,FlatToolBar"));

  // Hidden with Cancel; the second copy's request brings the same window back and adds no row.
  ASSERT_NO_FATAL_FAILURE(InShared(first, "c"));
  ASSERT_TRUE(Reports(firstProbe, "shared_window", "hidden"));
  ASSERT_NO_FATAL_FAILURE(OpenSharedPrefs(second));
  ASSERT_TRUE(Reports(firstProbe, "shared_window", "shown"));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(SharedWindowsOnScreen().size(), 1u);
  EXPECT_EQ(Report(secondProbe, "shared_window"), "") << "the second copy made a window";
  EXPECT_EQ(Report(firstProbe, "shared_rows"), "AccKeyFormat,FlatToolBar");
  EXPECT_EQ(Report(firstProbe, "shared_source_AccKeyFormat"),
            std::string(kSignature) + " " + std::to_string(first.Pid()));
  EXPECT_EQ(Report(firstProbe, "shared_source_FlatToolBar"),
            "application/x-vnd.KORVAL-KalvoSibling " + std::to_string(sibling.Pid()));
  KeepPicture(fHome / "first" / "shared.png", "e2e_shared_prefs_window.png");

  // "a - " relabels every program at once; only the first copy writes the file.
  ASSERT_NO_FATAL_FAILURE(ChooseFormat(first, 2));
  ExpectEveryLabel("F - File", "S - Shared Preferences");
  EXPECT_TRUE(wait_for([&] { return StoredFormat(FirstConfig()) == "a - "; }, 5000ms))
      << StoredFormat(FirstConfig());
  EXPECT_FALSE(fs::exists(SharedFolder(SecondConfig()) / "AccKeyFormat.arc"));

  // Cancel puts back "a) " everywhere.
  ASSERT_NO_FATAL_FAILURE(InShared(first, "c"));
  ExpectEveryLabel("F) File", "S) Shared Preferences");
  EXPECT_EQ(StoredFormat(FirstConfig()), "a) ");
  EXPECT_TRUE(Reports(firstProbe, "shared_window", "hidden"));

  // "(None)" shows the texts alone; Default then OK stores "a) " in every program and the file.
  ASSERT_NO_FATAL_FAILURE(OpenSharedPrefs(second));
  ASSERT_TRUE(Reports(firstProbe, "shared_window", "shown"));
  ASSERT_NO_FATAL_FAILURE(ChooseFormat(first, 3));
  ExpectEveryLabel("File", "Shared Preferences");
  ASSERT_NO_FATAL_FAILURE(InShared(first, "d"));
  ExpectEveryLabel("F) File", "S) Shared Preferences");
  ASSERT_NO_FATAL_FAILURE(InShared(first, "o"));
  EXPECT_TRUE(Reports(firstProbe, "shared_window", "hidden"));
  for (const fs::path& probe : {firstProbe, secondProbe}) EXPECT_TRUE(Reports(probe, "acc_key_format", "a) "));
  EXPECT_TRUE(SiblingReports("format", "a) "));
  EXPECT_EQ(StoredFormat(FirstConfig()), "a) ");

  // The close box acts as Cancel.
  ASSERT_NO_FATAL_FAILURE(OpenSharedPrefs(first));
  ASSERT_TRUE(Reports(firstProbe, "shared_window", "shown"));
  ASSERT_NO_FATAL_FAILURE(ChooseFormat(first, 1));
  ExpectEveryLabel("F・File", "S・Shared Preferences");
  ASSERT_TRUE(press_close_box(sXvfb->Display(), ShownWindow(first, kShared)));
  ExpectEveryLabel("F) File", "S) Shared Preferences");
  EXPECT_TRUE(Reports(firstProbe, "shared_window", "hidden"));

  // "(None)" kept with OK, and the sibling's flat tool bar turned off with its letter.
  ASSERT_NO_FATAL_FAILURE(OpenSharedPrefs(second));
  ASSERT_TRUE(Reports(firstProbe, "shared_window", "shown"));
  ASSERT_NO_FATAL_FAILURE(ChooseFormat(first, 3));
  ASSERT_NO_FATAL_FAILURE(InShared(first, "f"));
  EXPECT_TRUE(SiblingReports("flat_tool_bar", "0"));
  ASSERT_NO_FATAL_FAILURE(InShared(first, "o"));
  ExpectEveryLabel("File", "Shared Preferences");
  EXPECT_EQ(StoredFormat(FirstConfig()), "");
  EXPECT_TRUE(fs::exists(SharedFolder(FirstConfig()) / "FlatToolBar.arc"));

  // A program that did not make the window does not close it when it quits.
  ASSERT_NO_FATAL_FAILURE(OpenSharedPrefs(second, "k"));
  ASSERT_TRUE(Reports(firstProbe, "shared_window", "shown"));
  PressKey(siblingWindow, "ctrl+q");
  ASSERT_NE(sibling.Wait(15000ms), -1) << "Ctrl+Q did not end the sibling";
  std::this_thread::sleep_for(1000ms);
  EXPECT_EQ(Report(firstProbe, "shared_window"), "shown");
  EXPECT_EQ(SharedWindowsOnScreen().size(), 1u);

  // The first copy quits: its window and port go; the second copy's request makes new ones.
  PressKey(WindowOf(first), "ctrl+q");
  ASSERT_NE(first.Wait(15000ms), -1) << "Ctrl+Q did not end the first copy";
  EXPECT_FALSE(PortExists());
  EXPECT_TRUE(SharedWindowsOnScreen().empty());
  ASSERT_NO_FATAL_FAILURE(OpenSharedPrefs(second, "k"));
  ASSERT_TRUE(Reports(secondProbe, "shared_window", "shown"));
  EXPECT_TRUE(PortExists());
  EXPECT_TRUE(Reports(secondProbe, "shared_rows", "AccKeyFormat")) << Report(secondProbe, "shared_rows");
  EXPECT_TRUE(Reports(secondProbe, "shared_source_AccKeyFormat",
                      std::string(kSignature) + " " + std::to_string(second.Pid())))
      << Report(secondProbe, "shared_source_AccKeyFormat");

  // Started again, the first copy reads the stored empty format.
  ChildProcess again;
  ASSERT_TRUE(StartCopy(&again, "first", FirstConfig())) << "no report after the restart";
  EXPECT_TRUE(Reports(firstProbe, "acc_key_format", ""));
  EXPECT_EQ(Report(firstProbe, "main_menu").rfind("File|", 0), 0u) << Report(firstProbe, "main_menu");

  PressKey(WindowOf(again), "ctrl+q");
  EXPECT_NE(again.Wait(15000ms), -1);
  PressKey(WindowOf(second), "ctrl+q");
  EXPECT_NE(second.Wait(15000ms), -1);
  EXPECT_FALSE(PortExists());
  for (const char* name : {"first", "second"})
    EXPECT_EQ(read_file(fHome / name / "alerts.txt"), "") << name;
}

}  // namespace
