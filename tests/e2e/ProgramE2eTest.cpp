// The real program under our own Xvfb, with a private JACK server and a fresh $HOME, driven
// with real key presses (xdotool). The program's probe ($KALVO_TEST_PROBE) reports what its
// window shows and keeps a picture of it, which is copied to the artifacts.
#include "ProgramFixture.h"

namespace {

using namespace kalvo_e2e;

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
// The quit sequence with the about and the preferences window open: both are taken down
// before the main window, nothing hangs or leaks (the sanitized program ends with status 0),
// and the exit state and exit project are written.
TEST_F(Program, QuitsWithTheAboutAndPreferencesWindowsOpenAndWritesItsExitFiles) {
  ChildProcess program;
  ASSERT_TRUE(Start(&program)) << "no window report";
  const std::string window = WindowOf(program);
  ASSERT_FALSE(window.empty());
  // H the Help menu, A its About entry; T the Tool menu, P its Preferences entry.
  ASSERT_NO_FATAL_FAILURE(ThroughMainMenu(program, window, {"h", "a"}));
  ASSERT_FALSE(ShownWindow(program, "About Vintaro Kalivox").empty()) << "no about window";
  ASSERT_NO_FATAL_FAILURE(ThroughMainMenu(program, window, {"t", "p"}));
  ASSERT_FALSE(ShownWindow(program, "Preferences").empty()) << "no preferences window";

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

// Two rows hidden, three channels not following the master, and codes from the ends of the table.
std::string night_project() {
  return static_project("Night Song", "1101111111111110", "1111111011111101",
                        {"-9", "-8", "-7", "0", "127", "40", "-9", "-9", "-9", "-9", "-9", "-9",
                         "-9", "-9", "-9", "19"});
}

// Start, a song's Program Change through the filter, a connection made in the MIDI OUT menu,
// Ctrl+Q: the program's whole path on the MIDI service (also run on PipeWire's JACK).
TEST_F(Program, ItsPortsCarryAProgramChangeAsTheChosenVoiceToAnOutputConnectedFromTheMenu) {
  JackPatchbay jack;
  ASSERT_TRUE(jack.Ok());
  const std::string in = "VintaroKalivox:Vintaro Kalivox IN";
  const std::string out = "VintaroKalivox:Vintaro Kalivox OUT";
  const std::string tapeName = kalvo_test::UniqueClientName("kalvo-e2e-tape");
  const std::string tape = tapeName + ":in";
  ChildProcess recorder;
  ASSERT_TRUE(recorder.Start({kalvo_test::ToolPath("kalvo-midi-record"), "-n", tapeName}));
  std::string line;
  ASSERT_TRUE(recorder.ReadLine(&line, 10000ms));
  ASSERT_EQ(line, "# ready " + tape);

  // Channel 1 plays voice 40 (0x28); every other channel passes programs through.
  std::vector<const char*> codes(16, "-9");
  codes[0] = "40";
  const fs::path song = fHome / "voice.kvop";
  std::ofstream(song, std::ios::binary)
      << static_project("Voice", "0000000000000000", "1111111111111111", codes);
  ChildProcess program;
  ASSERT_TRUE(Start(&program, {song.string()})) << "no window report";
  const std::string window = WindowOf(program);
  ASSERT_FALSE(window.empty());
  EXPECT_TRUE(wait_for([&] { return jack.Exists(in) && jack.Exists(out); }, 5000ms))
      << "the ports are not named as the language names them";
  EXPECT_FALSE(jack.Connected(out, tape));

  // MIDI OUT, then its last entry, Connect all.
  ThroughMainMenu(program, window, {"o", "Up Return"});
  ASSERT_TRUE(wait_for([&] { return jack.Connected(out, tape); }, 5000ms))
      << "Connect all of the MIDI OUT menu made no connection";
  // Listed is not yet carrying (PipeWire sets a link up after it lists it).
  while (recorder.ReadLine(&line, 5000ms) && line != "# linked " + out) {
  }
  ASSERT_EQ(line, "# linked " + out);

  ChildProcess keys;
  ASSERT_TRUE(keys.Start({kalvo_test::ToolPath("kalvo-midi-send"), "-n",
                          kalvo_test::UniqueClientName("kalvo-e2e-keys"), "-c", in, "0:0:C005",
                          "0:1:903C40", "0:2:C105"}));
  EXPECT_NE(keys.Wait(10000ms), -1);
  std::vector<std::string> got;
  while (got.size() < 3 && recorder.ReadLine(&line, 5000ms))
    if (!line.empty() && line[0] != '#') got.push_back(line.substr(line.rfind(' ') + 1));
  EXPECT_EQ(got, (std::vector<std::string>{"C028", "903C40", "C105"}));

  PressKey(window, "ctrl+q");
  const int status = program.Wait(15000ms);
  ASSERT_NE(status, -1) << "Ctrl+Q did not end the program";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(read_file(fProbe / "alerts.txt"), "");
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
  // The program hears of the connections through its roster's notices.
  EXPECT_TRUE(Lists("remembered_ins", keys)) << Reported("remembered_ins");
  EXPECT_TRUE(Lists("remembered_outs", tape)) << Reported("remembered_outs");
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
  // The window shows the connections it made again.
  EXPECT_TRUE(Lists("midi_in_marked", keys)) << Reported("midi_in_marked");
  EXPECT_TRUE(Lists("midi_out_marked", tape)) << Reported("midi_out_marked");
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
  auto openSecondRecent = [&] { ThroughMainMenu(program, window, {"f", "Down Down Right", "2"}); };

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
