// The JACK server stopped and started again under the running program, and stopped while it
// quits. The program keeps its state, says in its title that the MIDI service is gone, and
// when the server is back has its ports, its remembered connections and its programs again.
#include "ProgramFixture.h"

namespace {

using namespace kalvo_e2e;

const std::string kIn = "VintaroKalivox:Vintaro Kalivox IN";
const std::string kOut = "VintaroKalivox:Vintaro Kalivox OUT";

// Channel 1 plays voice 40 and channel 2 voice 19, the others their own programs.
std::string two_voices_project() {
  std::vector<const char*> codes(16, "-9");
  codes[0] = "40";
  codes[1] = "19";
  return static_project("Two Voices", "0000000000000000", "1111111111111111", codes);
}

// kalvo-midi-record's event lines until one carries `hex` (true) or the deadline.
bool records(ChildProcess& tape, const std::string& hex, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string line;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !tape.ReadLine(&line, left)) return false;
    if (!line.empty() && line[0] != '#' && line.substr(line.rfind(' ') + 1) == hex) return true;
  }
}

class Restart : public Program {
 protected:
  // The test's peers, always under the same names: the program remembers them by name.
  void StartPeers() {
    std::string line;
    fKeys = std::make_unique<ChildProcess>();
    // A producer that stays: its one event is due in about nine minutes.
    ASSERT_TRUE(fKeys->Start({kalvo_test::ToolPath("kalvo-midi-send"), "-n", fKeysName,
                              "100000:0:90407f"}));
    ASSERT_TRUE(fKeys->ReadLine(&line, 10000ms)) << "the producer did not start";
    fTape = std::make_unique<ChildProcess>();
    ASSERT_TRUE(fTape->Start({kalvo_test::ToolPath("kalvo-midi-record"), "-n", fTapeName}));
    ASSERT_TRUE(fTape->ReadLine(&line, 10000ms));
    ASSERT_EQ(line, "# ready " + Tape());
  }
  void StopPeers() {
    fKeys.reset();
    fTape.reset();
  }
  // Our own client goes before the server does: libjack frees the clients of a server that
  // shut down at the next open, so a dead one must not be closed after that.
  void StopServer() {
    fJack.reset();
    sJack->Stop();
  }
  void RestartServer() {
    ASSERT_TRUE(sJack->Restart()) << sJack->Log();
    fJack = std::make_unique<JackPatchbay>();
    ASSERT_TRUE(fJack->Ok());
  }
  std::string Keys() const { return fKeysName + ":out"; }
  std::string Tape() const { return fTapeName + ":in"; }

  void SetUp() override {
    Program::SetUp();
    if (IsSkipped()) return;
    fJack = std::make_unique<JackPatchbay>();
    ASSERT_TRUE(fJack->Ok());
  }
  void TearDown() override {
    StopPeers();
    fJack.reset();
    if (!sJack->Ok()) sJack->Restart();  // for the next test
    Program::TearDown();
  }

  const std::string fKeysName = kalvo_test::UniqueClientName("kalvo-e2e-keys");
  const std::string fTapeName = kalvo_test::UniqueClientName("kalvo-e2e-tape");
  std::unique_ptr<ChildProcess> fKeys, fTape;
  std::unique_ptr<JackPatchbay> fJack;
};

TEST_F(Restart, TheServerBackWithinTwoSecondsGivesPortsConnectionsAndProgramsBack) {
  const fs::path song = fHome / "two.kvop";
  std::ofstream(song, std::ios::binary) << two_voices_project();
  ASSERT_NO_FATAL_FAILURE(StartPeers());
  ChildProcess program;
  ASSERT_TRUE(Start(&program, {song.string()})) << "no window report";
  const std::string title = "two.kvop - Vintaro Kalivox";
  ASSERT_TRUE(Reports("title", title)) << Reported("title");
  ASSERT_TRUE(fJack->Connect(Keys(), kIn));
  ASSERT_TRUE(fJack->Connect(kOut, Tape()));
  ASSERT_TRUE(wait_for([&] { return fJack->Connected(Keys(), kIn) && fJack->Connected(kOut, Tape()); },
                       5000ms));
  // The program hears of the connections through its roster's notices, and remembers them.
  EXPECT_TRUE(Lists("remembered_ins", Keys())) << Reported("remembered_ins");
  EXPECT_TRUE(Lists("remembered_outs", Tape())) << Reported("remembered_outs");

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // The peers go with the server, as they do when JACK is restarted under them.
    StopServer();
    StopPeers();
    EXPECT_TRUE(Reports("title", title + " (MIDI service gone, waiting for the JACK server)"))
        << Reported("title");
    ASSERT_NO_FATAL_FAILURE(RestartServer());
    const auto answered = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_for([&] { return fJack->Exists(kIn) && fJack->Exists(kOut); }, 5000ms))
        << "the program's ports did not come back";
    EXPECT_LT(std::chrono::steady_clock::now() - answered, 2000ms) << "the ports came back late";
    const std::vector<std::string> ours = fJack->Ports("VintaroKalivox");
    for (const std::string& port : {kIn, kOut})
      EXPECT_EQ(std::count(ours.begin(), ours.end(), port), 1) << port;
    EXPECT_LE(ours.size(), 3u) << "more than our ports and the muting one";
    EXPECT_TRUE(Reports("title", title)) << Reported("title");

    // The peers come back under their names and are connected again; the tape hears the
    // chosen programs as after a GM System On.
    ASSERT_NO_FATAL_FAILURE(StartPeers());
    EXPECT_TRUE(wait_for([&] { return fJack->Connected(Keys(), kIn); }, 10000ms))
        << "the remembered producer was not connected again";
    EXPECT_TRUE(wait_for([&] { return fJack->Connected(kOut, Tape()); }, 10000ms))
        << "the remembered consumer was not connected again";
    EXPECT_TRUE(records(*fTape, "C028", 5000ms)) << "channel 1's voice was not sent again";

    // A Program Change after the restart is substituted.
    ChildProcess player;
    ASSERT_TRUE(player.Start({kalvo_test::ToolPath("kalvo-midi-send"), "-n",
                              kalvo_test::UniqueClientName("kalvo-e2e-player"), "-c", kIn,
                              "0:0:C105"}));
    EXPECT_TRUE(records(*fTape, "C113", 5000ms)) << "the Program Change was not substituted";
    EXPECT_NE(player.Wait(10000ms), -1);
  }

  EXPECT_EQ(Reported("proj_title"), "Two Voices");
  std::string window = WindowOf(program);
  ASSERT_FALSE(window.empty());
  PressKey(window, "ctrl+q");
  ASSERT_NE(program.Wait(15000ms), -1) << "Ctrl+Q did not end the program";
  EXPECT_EQ(read_file(Settings() / "Kalvo_ExitProj.kvop"), two_voices_project());
  const std::string exitState = read_file(Settings() / "Kalvo_ExitStates.arc");
  EXPECT_NE(exitState.find(Keys()), std::string::npos) << "the producer is not remembered";
  EXPECT_NE(exitState.find(Tape()), std::string::npos) << "the consumer is not remembered";
  EXPECT_EQ(read_file(fProbe / "alerts.txt"), "");
}

// The server stops while the program quits: at once, during the muting of the connected
// consumer, and a little later; or it hangs (SIGSTOP) and answers nothing. The program ends
// in time, cleanly, with its exit files.
TEST_F(Restart, QuittingWhileTheServerStopsEndsInTimeWithTheExitFilesWritten) {
  constexpr int kHangs = -1;
  for (int delayMs : {0, 20, 150, kHangs}) {
    SCOPED_TRACE(delayMs);
    fs::remove(Settings() / "Kalvo_ExitProj.kvop");
    fs::remove(Settings() / "Kalvo_ExitStates.arc");
    ASSERT_NO_FATAL_FAILURE(StartPeers());
    ChildProcess program;
    ASSERT_TRUE(Start(&program)) << "no window report";
    ASSERT_TRUE(fJack->Connect(kOut, Tape()));
    // The program knows the consumer it is to mute at quit.
    ASSERT_TRUE(Lists("midi_out_marked", Tape())) << Reported("midi_out_marked");
    const std::string window = WindowOf(program);
    ASSERT_FALSE(window.empty());
    tool_lines({"xdotool", "windowfocus", "--sync", window});

    if (delayMs == kHangs) sJack->Freeze(true);
    ChildProcess press;
    ASSERT_TRUE(press.Start({"xdotool", "key", "ctrl+q"}));
    if (delayMs != kHangs) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    const auto stopping = std::chrono::steady_clock::now();
    if (delayMs != kHangs) {
      StopPeers();
      StopServer();
    }
    const int status = program.Wait(10000ms);
    if (delayMs == kHangs) {
      sJack->Freeze(false);
      StopPeers();
      StopServer();
    }
    ASSERT_NE(status, -1) << "the program did not end";
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 8000ms);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(fs::exists(Settings() / "Kalvo_ExitProj.kvop"));
    EXPECT_TRUE(fs::exists(Settings() / "Kalvo_ExitStates.arc"));
    ASSERT_NO_FATAL_FAILURE(RestartServer());
  }
}

}  // namespace
