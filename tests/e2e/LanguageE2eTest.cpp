// Languages with the real program: a copy of it in a program folder of the test's own, whose
// language files the test edits, touches, deletes and hands over as a user would; the
// preferences window worked with the mouse and the keyboard.
#include "ProgramFixture.h"

#include <sys/xattr.h>

namespace {

using namespace kalvo_e2e;

// The shipped English with another language name and application name.
std::string language(const std::string& name, const std::string& appName) {
  std::string text = read_file(fs::path(getenv("KALVO_SOURCE_DIR")) / "Language" / "English.llt");
  auto replace = [&text](const std::string& key, const std::string& value) {
    size_t at = text.find("\n" + key + " = ");
    if (at == std::string::npos) return;
    size_t end = text.find('\n', at + 1);
    text.replace(at + 1, end - at - 1, key + " = " + value);
  };
  replace("Language", name);
  replace("App_Name", appName);
  return text;
}

class Languages : public Program {
 protected:
  void SetUp() override {
    Program::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    fs::create_directories(Folder());
    fs::copy_file(KALVO_PROGRAM, Copy());
    std::ofstream(Folder() / "English.llt", std::ios::binary) << language("English", "Vintaro Kalivox");
  }
  fs::path Copy() const { return fHome / "prog" / "kalvo"; }
  fs::path Folder() const { return fHome / "prog" / "Language"; }
  // The program's own endpoints, by name, through a JACK client of the test's.
  bool Endpoints(JackPatchbay* jack, const std::string& appName) {
    return jack->Exists("VintaroKalivox:" + appName + " IN") && jack->Exists("VintaroKalivox:" + appName + " OUT");
  }
  bool Quit(ChildProcess* program) {
    const std::string window = WindowOf(*program);
    ClickInto(window);
    PressKey(window, "ctrl+q");
    return program->Wait(15000ms) == 0;
  }
  // The project restored at start: Static, no slaves, every channel shown with `code`.
  void ExitProject(const std::string& title, const std::string& code) {
    fs::create_directories(Settings());
    std::ofstream project(Settings() / "Kalvo_ExitProj.kvop", std::ios::binary);
    project << "KalvoProj$1\n\n// Project title\n" << title << "\nStatic\n\n// Slave channels\n"
            << "0000000000000000\n\n// Shown channels\n1111111111111111\n\n// Channel data\n";
    for (int c = 0; c < 16; c++) project << code << "\n";
  }
  // The language the saved preferences name, as bytes of the archive.
  bool Saved(const fs::path& file) {
    return read_file(Settings() / "Kalvo_Prefs.arc").find(file.string()) != std::string::npos;
  }
};

// Edited on disk, the chosen file relabels the window and renames the endpoints within a
// second; touched only in its attributes it changes nothing (a relabel would send every
// channel's program again, which a recorder on the output would hear); deleted, it brings
// the load alert.
TEST_F(Languages, TheChosenFileEditedTouchedAndDeletedOnDisk) {
  JackPatchbay jack;
  ASSERT_TRUE(jack.Ok());
  ExitProject("Voices", "40");  // a chosen voice on every channel
  ChildProcess program;
  ASSERT_TRUE(Start(&program, {}, Copy().string())) << "no window report";
  ASSERT_TRUE(Reports("language", "English"));
  const std::string recorderName = kalvo_test::UniqueClientName("kalvo-e2e-lang-tape");
  ChildProcess recorder;
  ASSERT_TRUE(recorder.Start({kalvo_test::ToolPath("kalvo-midi-record"), "-n", recorderName, "-c",
                              "VintaroKalivox:Vintaro Kalivox OUT"}));
  std::string line;
  ASSERT_TRUE(recorder.ReadLine(&line, 10000ms));
  auto programChanges = [&](std::chrono::milliseconds window) {
    int heard = 0;
    const auto until = std::chrono::steady_clock::now() + window;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !recorder.ReadLine(&line, left)) break;
      long long cycle = 0, frame = 0;
      char hex[64] = {};
      if (sscanf(line.c_str(), "%lld %lld %63s", &cycle, &frame, hex) == 3 && hex[0] == 'C') heard++;
    }
    return heard;
  };

  const fs::path english = Folder() / "English.llt";
  std::ofstream(english, std::ios::binary | std::ios::trunc) << language("English", "Kalivox Live");
  const auto edited = std::chrono::steady_clock::now();
  EXPECT_TRUE(wait_for([&] { return Endpoints(&jack, "Kalivox Live"); }, 1000ms)) << "endpoints not renamed";
  EXPECT_TRUE(wait_for([&] { return Reported("title") == "Kalivox Live"; }, 1000ms)) << Reported("title");
  std::printf("relabelled %lld ms after the edit\n",
              (long long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - edited).count());
  EXPECT_EQ(Reported("deskbar"), "Kalivox Live");
  EXPECT_EQ(programChanges(1000ms), 16);  // each channel's program once more

  ASSERT_EQ(setxattr(english.c_str(), "user.icon_place", "12,34", 5, 0), 0);
  EXPECT_EQ(programChanges(1500ms), 0);
  EXPECT_EQ(Reported("title"), "Kalivox Live");

  fs::remove(english);
  EXPECT_TRUE(wait_for([&] { return read_file(fProbe / "alerts.txt").find("Can't load language file:\n" +
                                                                          english.string()) != std::string::npos; },
                       2000ms))
      << read_file(fProbe / "alerts.txt");
  // The box waits for its button; the window is relabelled once it is answered.
  FocusNewest(program);
  Keys("Return");
  EXPECT_TRUE(Reports("menu_file", "! ERROR !"));
  EXPECT_TRUE(Quit(&program));
}

// A language file given on the command line: to a program that starts with it, and to one
// that runs already (that start hands it over and ends). Each time it is copied into the
// language folder, chosen and saved, and the exit project is still the one restored.
TEST_F(Languages, AFileGivenOnTheCommandLineToAStartingOrARunningProgram) {
  ExitProject("Kept Song", "-9");
  const fs::path downloads = fHome / "downloads";
  fs::create_directories(downloads);
  std::ofstream(downloads / "Deutsch.llt", std::ios::binary) << language("Deutsch", "Kalivox Deutsch");
  std::ofstream(downloads / "Nederlands.llt", std::ios::binary) << language("Nederlands", "Kalivox NL");

  ChildProcess program;
  ASSERT_TRUE(Start(&program, {(downloads / "Deutsch.llt").string()}, Copy().string())) << "no window report";
  EXPECT_TRUE(Reports("language", "Deutsch")) << Reported("language");
  EXPECT_EQ(read_file(Folder() / "Deutsch.llt"), read_file(downloads / "Deutsch.llt"));
  EXPECT_TRUE(Saved(Folder() / "Deutsch.llt"));
  EXPECT_EQ(Reported("proj_title"), "Kept Song");

  ChildProcess second;
  ASSERT_TRUE(second.Start({Copy().string(), (downloads / "Nederlands.llt").string()}));
  EXPECT_EQ(second.Wait(15000ms), 0) << "the second start did not end";
  EXPECT_TRUE(Reports("language", "Nederlands")) << Reported("language");
  EXPECT_EQ(read_file(Folder() / "Nederlands.llt"), read_file(downloads / "Nederlands.llt"));
  EXPECT_TRUE(Saved(Folder() / "Nederlands.llt"));
  EXPECT_EQ(tool_lines({"xdotool", "search", "--all", "--class", "kalvo"}).size(),
            tool_lines({"xdotool", "search", "--all", "--pid", std::to_string(program.Pid()), "--class", "kalvo"}).size())
      << "a second window";
  EXPECT_EQ(read_file(fProbe / "alerts.txt"), "");
  EXPECT_TRUE(Quit(&program));
}

// The built-in Japanese chosen in the preferences window relabels the menus and rows at once
// and is kept after OK; the next start comes up in it.
TEST_F(Languages, TheBuiltInJapaneseChosenInThePreferencesSurvivesARestart) {
  ChildProcess program;
  ASSERT_TRUE(Start(&program, {}, Copy().string())) << "no window report";
  const std::string window = WindowOf(program);
  ASSERT_FALSE(window.empty());
  // T the Tool menu, P its Preferences entry.
  ASSERT_NO_FATAL_FAILURE(ThroughMainMenu(program, window, {"t", "p"}));
  const std::string prefs = ShownWindow(program, "Preferences");
  ASSERT_FALSE(prefs.empty()) << "no preferences window";
  // The language field's button, right of its label: its menu lists English, then the
  // built-in Japanese.
  const size_t shown = VisibleWindows(program).size();
  tool_lines({"xdotool", "mousemove", "--window", prefs, "200", "91", "click", "1"});
  ASSERT_TRUE(wait_for([&] { return VisibleWindows(program).size() > shown; }, 5000ms))
      << "the language menu did not open";
  FocusNewest(program);
  Keys("Down Down Return");
  EXPECT_TRUE(Reports("language", "日本語 (Japanese)")) << Reported("language");
  EXPECT_TRUE(Reports("menu0", "F) ファイル")) << Reported("menu0");
  EXPECT_EQ(Reported("row_menu0"), "オリジナル");
  EXPECT_FALSE(ShownWindow(program, "設定").empty()) << "the dialog kept its title";
  tool_lines({"xdotool", "windowfocus", "--sync", ShownWindow(program, "設定")});
  Keys("Return");  // OK
  EXPECT_TRUE(wait_for([&] { return fs::exists(Settings() / "Kalvo_Prefs.arc"); }, 5000ms));
  KeepPicture("e2e_main_window_japanese.png");
  EXPECT_TRUE(Quit(&program));

  ChildProcess again;
  ASSERT_TRUE(Start(&again, {}, Copy().string())) << "no window report at the second start";
  EXPECT_EQ(Reported("language"), "日本語 (Japanese)");
  EXPECT_EQ(Reported("menu0"), "F) ファイル");
  EXPECT_EQ(read_file(fProbe / "alerts.txt"), "");
  EXPECT_TRUE(Quit(&again));
}

}  // namespace
