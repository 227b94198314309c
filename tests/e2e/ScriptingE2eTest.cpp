// Scripting end to end: kalvoctl, run as a user runs it, against the real program on a
// private JACK server, with the project's MIDI clients on its ports. What a request changed
// is read from the program's window report and from what reaches the recorder.
#include "ProgramFixture.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/prctl.h>

#include <cstring>
#include <optional>
#include <thread>

namespace {

using namespace kalvo_e2e;

const std::string kIn = "VintaroKalivox:Vintaro Kalivox IN";
const std::string kOut = "VintaroKalivox:Vintaro Kalivox OUT";
constexpr const char* kGmSystemOn = "F07E7F0901F7";

struct ToolRun {
  int exitCode = -1;  // -1: killed or never ended on its own
  std::string out;
  std::string err;
  std::chrono::milliseconds took{0};
};

// Runs a program to its end (at most `limit`), with its stdout and stderr kept; never through a
// shell. As nobody: the user's runtime folder is then not theirs to use.
ToolRun run_tool(const std::vector<std::string>& args, bool asNobody = false,
                 std::chrono::milliseconds limit = 60000ms) {
  ToolRun run;
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (asNobody && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                     setresuid(65534, 65534, 65534) != 0))
      _exit(120);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open > 0 && std::chrono::steady_clock::now() - start < limit) {
    if (poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; i++) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? run.out : run.err).append(buffer, size_t(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        open--;
      }
    }
  }
  for (pollfd& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  if (open > 0) kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  run.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  if (open == 0 && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

ToolRun ctl(std::vector<std::string> args, bool asNobody = false) {
  args.insert(args.begin(), kalvo_test::ToolPath("kalvoctl"));
  return run_tool(args, asNobody);
}

// "set" and the words of a request, split at spaces (names with spaces are given apart).
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> result{"set"};
  std::istringstream in(text);
  for (std::string w; in >> w;) result.push_back(w);
  return result;
}

// One event as the recorder prints it: its time in frames and its bytes in upper-case hex.
struct Heard {
  long long frame;
  std::string bytes;
};

class Scripting : public Program {
 protected:
  void TearDown() override {
    fRecorder.reset();
    Program::TearDown();
  }

  // A consumer that stays: it records whatever reaches it (not connected at first).
  void StartRecorder(const std::vector<std::string>& connect = {}) {
    fRecorderName = kalvo_test::UniqueClientName("kalvo-e2e-rec");
    std::vector<std::string> argv{kalvo_test::ToolPath("kalvo-midi-record"), "-n", fRecorderName};
    for (const std::string& port : connect) {
      argv.push_back("-c");
      argv.push_back(port);
    }
    fRecorder = std::make_unique<ChildProcess>();
    ASSERT_TRUE(fRecorder->Start(argv));
    std::string line;
    ASSERT_TRUE(fRecorder->ReadLine(&line, 10000ms));
    ASSERT_EQ(line, "# ready " + RecorderPort());
  }
  std::string RecorderPort() const { return fRecorderName + ":in"; }
  // What reached the recorder within `window` (or until `enough` events came).
  std::vector<Heard> Listen(std::chrono::milliseconds window, size_t enough = SIZE_MAX) {
    return ListenUntil(window, [enough](const std::vector<Heard>& heard) { return heard.size() >= enough; });
  }
  // What reached the recorder within `window`, or until what came is `done`.
  std::vector<Heard> ListenUntil(std::chrono::milliseconds window,
                                 const std::function<bool(const std::vector<Heard>&)>& done) {
    std::vector<Heard> heard;
    const auto until = std::chrono::steady_clock::now() + window;
    std::string line;
    while (!done(heard)) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !fRecorder->ReadLine(&line, left)) break;
      long long cycle = 0, frame = 0;
      char hex[256] = {};
      if (sscanf(line.c_str(), "%lld %lld %255s", &cycle, &frame, hex) == 3)
        heard.push_back({cycle * sJack->Period() + frame, hex});
    }
    return heard;
  }
  static int Count(const std::vector<Heard>& heard, const std::string& prefix) {
    int n = 0;
    for (const Heard& h : heard) n += h.bytes.rfind(prefix, 0) == 0;
    return n;
  }
  // The state a request may change, as the window reports it.
  std::string State() {
    auto report = probe_report(fProbe / "window.txt");
    return "master " + report["master_inst"] + " | insts " + report["insts"] + " | shown " +
           report["shown"] + " | marks " + report["view_marks"] + " | rows " + report["rows"];
  }
  // What the window shows once what it was asked has been done: a request is answered after
  // it, so a report begun after the answer shows it.
  std::string StateAfterAWhile() {
    EXPECT_TRUE(ReportedAgain()) << "the program stopped reporting";
    return State();
  }
  // Everything the program sends comes out within a few JACK periods (about 5 ms each) of the
  // request: a quarter of a second of nothing is nothing sent.
  bool NothingHeard() { return Listen(250ms).empty(); }
  // What the start or a connection sent: all of it, once a while passes with nothing more.
  void Drain() {
    for (std::string line; fRecorder->ReadLine(&line, 400ms);) {
    }
  }
  // Sends GM System On into the program's input, from a client that ends when it is sent.
  void SendGmSystemOn() {
    ToolRun sent = run_tool({kalvo_test::ToolPath("kalvo-midi-send"), "-n",
                             kalvo_test::UniqueClientName("kalvo-e2e-gmso"), "-c", kIn,
                             std::string("0:0:") + kGmSystemOn});
    ASSERT_EQ(sent.exitCode, 0) << sent.out << sent.err;
  }

  std::unique_ptr<ChildProcess> fRecorder;
  std::string fRecorderName;
};

// Every row of the result table and the cases around them, each as the one line kalvoctl
// prints and its exit status, then what changed in the program and on its output.
TEST_F(Scripting, EveryResultAsTheProgramShowsIt) {
  JackPatchbay jack;
  ASSERT_TRUE(jack.Ok());
  ASSERT_NO_FATAL_FAILURE(StartRecorder());
  const std::string keysName = kalvo_test::UniqueClientName("kalvo-e2e-keys");
  ChildProcess keys;  // a producer that stays: its one event is due in about nine minutes
  ASSERT_TRUE(keys.Start({kalvo_test::ToolPath("kalvo-midi-send"), "-n", keysName, "100000:0:90407f"}));
  std::string line;
  ASSERT_TRUE(keys.ReadLine(&line, 10000ms));
  ChildProcess program;
  ASSERT_TRUE(Start(&program)) << "no window report";
  ASSERT_TRUE(Reports("insts", "-9 -9 -9 -9 -9 -9 -9 -9 -9 -9 -9 -9 -9 -9 -9 -9")) << State();

  auto expect = [](const ToolRun& run, const char* printed, int exitCode) {
    EXPECT_EQ(run.out, std::string(printed) + "\n") << run.err;
    EXPECT_EQ(run.exitCode, exitCode) << run.err;
  };

  // Connections: MIDI OUT to the recorder, a producer to MIDI IN.
  expect(ctl({"set", "ConnectedMidiOut", RecorderPort(), "to", "true"}), "RPLY", 0);
  EXPECT_TRUE(wait_for([&] { return jack.Connected(kOut, RecorderPort()); }, 5000ms));
  expect(ctl({"set", "ConnectedMidiIn", keysName + ":out", "to", "true"}), "RPLY", 0);
  EXPECT_TRUE(wait_for([&] { return jack.Connected(keysName + ":out", kIn); }, 5000ms));
  EXPECT_TRUE(Lists("midi_out_marked", RecorderPort())) << Reported("midi_out_marked");
  EXPECT_TRUE(Lists("midi_in_marked", keysName + ":out")) << Reported("midi_in_marked");
  Listen(300ms);  // the connections' own notices are not what is looked at here

  // The master, index 0, to voice 1: the master and every channel (all follow it) to
  // program 0, each with its Program Change on the wire.
  expect(ctl(words("Voice of Channel 0 to 1")), "RPLY", 0);
  std::vector<Heard> heard = Listen(3000ms, 16);
  for (int c = 0; c < 16; c++) {
    char pc[8];
    snprintf(pc, sizeof pc, "C%X00", c);
    EXPECT_EQ(Count(heard, pc), 1) << pc;
  }
  ASSERT_TRUE(Reports("insts", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0")) << State();
  EXPECT_EQ(Reported("master_inst"), "0");

  // Out of range: the channel's index or the voice; nothing changes, nothing is sent.
  const std::string before = State();
  for (const char* request : {"Voice of Channel 3 to 0", "Voice of Channel 3 to -6", "Voice of Channel 3 to 129",
                              "Voice of Channel 17 to 5", "Voice of Channel -1 to 5",
                              "Hidden of Channel 0 to true", "Hidden of Channel 17 to true"}) {
    SCOPED_TRACE(request);
    expect(ctl(words(request)), "B_BAD_INDEX", 1);
  }
  EXPECT_TRUE(NothingHeard());
  EXPECT_EQ(StateAfterAWhile(), before);

  // -8: a voice drawn at random for channel 3 (MIDI channel index 2) alone.
  expect(ctl(words("Voice of Channel 3 to -8")), "RPLY", 0);
  heard = Listen(2000ms, 1);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].bytes.substr(0, 2), "C2");
  EXPECT_TRUE(Reports("insts", "0 0 -8 0 0 0 0 0 0 0 0 0 0 0 0 0")) << State();

  // Hidden twice: row 5 stays hidden and its View-menu entry unmarked; then shown again.
  expect(ctl(words("Hidden of Channel 5 to true")), "RPLY", 0);
  expect(ctl(words("Hidden of Channel 5 to true")), "RPLY", 0);
  EXPECT_TRUE(Reports("shown", "1111011111111111")) << State();
  EXPECT_TRUE(Reports("view_marks", "1111011111111111")) << State();
  EXPECT_EQ(Reported("rows"), "16");
  expect(ctl(words("Hidden of Channel 5 to false")), "RPLY", 0);
  EXPECT_TRUE(Reports("view_marks", "1111111111111111")) << State();
  EXPECT_EQ(Reported("rows"), "17");

  // Names no endpoint of that side has (a consumer's name for a producer, another letter case);
  // the program's own output into its own input is never connected.
  expect(ctl({"set", "ConnectedMidiIn", "nobody:out", "to", "true"}), "B_NAME_NOT_FOUND", 1);
  expect(ctl({"set", "ConnectedMidiIn", RecorderPort(), "to", "true"}), "B_NAME_NOT_FOUND", 1);
  expect(ctl({"set", "ConnectedMidiOut", "KALVO" + RecorderPort(), "to", "false"}), "B_NAME_NOT_FOUND", 1);
  expect(ctl({"set", "ConnectedMidiIn", "Vintaro Kalivox OUT", "to", "true"}), "B_ERROR", 1);
  EXPECT_FALSE(jack.Connected(kOut, kIn));

  // Disconnecting silences: 48 controller messages, and the disconnection's notice silences
  // it once more. A consumer that was not connected is silenced all the same, only once.
  expect(ctl({"set", "ConnectedMidiOut", RecorderPort(), "to", "false"}), "RPLY", 0);
  EXPECT_TRUE(wait_for([&] { return !jack.Connected(kOut, RecorderPort()); }, 5000ms));
  heard = Listen(1500ms);
  EXPECT_GE(heard.size(), 48u);
  EXPECT_EQ(heard.size() % 48, 0u);
  EXPECT_EQ(Count(heard, "B0"), int(heard.size()) / 16);
  expect(ctl({"set", "ConnectedMidiOut", RecorderPort(), "to", "false"}), "RPLY", 0);
  heard = Listen(1500ms);
  ASSERT_EQ(heard.size(), 48u);
  for (int c = 0; c < 16; c++) {
    char status[4];
    snprintf(status, sizeof status, "B%X", c);
    for (const char* controller : {"7B00", "7800", "7900"})
      EXPECT_EQ(Count(heard, std::string(status) + controller), 1) << status << controller;
  }
  expect(ctl({"set", "ConnectedMidiIn", keysName + ":out", "to", "false"}), "RPLY", 0);
  EXPECT_TRUE(wait_for([&] { return !jack.Connected(keysName + ":out", kIn); }, 5000ms));

  // No specifier at all; and "channel" in lower case, which the application leaves to the
  // platform: its answer carries the platform's error, the main view's answers carry nothing.
  expect(ctl({"set", "to", "5"}), "MNOT", 1);
  ToolRun lower = ctl({"--verbose", "set", "Voice", "of", "channel", "3", "to", "25"});
  EXPECT_EQ(lower.exitCode, 1);
  EXPECT_EQ(lower.out.substr(0, 5), "MNOT\n");
  EXPECT_NE(lower.out.find("message: string "), std::string::npos) << lower.out;
  ToolRun viewAnswer = ctl({"--verbose", "set", "Volume", "of", "Channel", "3", "to", "25"});
  EXPECT_EQ(viewAnswer.out, "MNOT\n");
  EXPECT_TRUE(Reports("insts", "0 0 -8 0 0 0 0 0 0 0 0 0 0 0 0 0")) << State();

  PressKey(WindowOf(program), "ctrl+q");
  EXPECT_NE(program.Wait(15000ms), -1);
  EXPECT_EQ(read_file(fProbe / "alerts.txt"), "");
}

// Requests no user should send: fields missing or of another type, indices and voices that
// would wrap round into valid ones, names that are empty, enormous or not UTF-8, and
// specifier stacks 300 deep. Each gets its one answer; the program changes nothing, sends
// nothing and answers the next good request.
TEST_F(Scripting, BadRequestsChangeNothing) {
  ChildProcess program;
  ASSERT_TRUE(Start(&program)) << "no window report";
  ASSERT_NO_FATAL_FAILURE(StartRecorder({kOut}));
  ASSERT_TRUE(Reports("insts", "-9 -9 -9 -9 -9 -9 -9 -9 -9 -9 -9 -9 -9 -9 -9 -9")) << State();
  ASSERT_TRUE(Reports("view_marks", "1111111111111111")) << State();
  Drain();  // what the start sent
  const std::string before = State();
  const std::string rec = RecorderPort();

  std::string deepInside = "Voice";
  std::string deepOutside = "Voice of Channel 3";
  for (int i = 0; i < 300; i++) {
    deepInside += " of Voice";
    deepOutside += " of Window";
  }
  struct Case {
    std::vector<std::string> args;
    const char* printed;
  };
  const std::vector<Case> cases = {
      {words("Voice of Channel 3 to true"), "MNOT"},          // bool for an int32
      {words("Hidden of Channel 5 to 1"), "MNOT"},            // int32 for a bool
      {words("Hidden of Channel 5 to yes"), "MNOT"},          // a string
      {{"set", "ConnectedMidiOut", rec, "to", "1"}, "MNOT"},
      {words("ConnectedMidiIn 3 to true"), "MNOT"},           // by index: no name
      {words("ConnectedMidiOut to false"), "MNOT"},           // direct: no name
      {words("Voice of Channel to 5"), "MNOT"},               // no index
      {{"set", "Voice", "of", "Channel", "\"3\"", "to", "5"}, "MNOT"},  // by name
      {words("Channel 3 to 5"), "MNOT"},                      // nothing of the channel
      {words("Volume of Channel 3 to 5"), "MNOT"},
      {words("Voice of Channel 3"), "MNOT"},                  // no value
      {words("Hidden of Channel 5"), "MNOT"},
      {{"set", "ConnectedMidiOut", rec}, "MNOT"},
      {words("Voice of Channel 3 of Track 1 to 5"), "MNOT"},  // not ours outside
      {words(deepInside + " of Channel 3 to 5"), "MNOT"},
      {words(deepOutside + " to 5"), "MNOT"},
      {words("Voice of Channel 65537 to 5"), "B_BAD_INDEX"},  // its low 16 bits are 1
      {words("Voice of Channel 2147483647 to 5"), "B_BAD_INDEX"},
      {words("Voice of Channel -2147483648 to 5"), "B_BAD_INDEX"},
      {words("Voice of Channel 3 to 65561"), "B_BAD_INDEX"},  // 65560: its low 16 bits are 24
      {words("Voice of Channel 3 to -2147483648"), "B_BAD_INDEX"},
      {words("Voice of Channel 3 to -65544"), "B_BAD_INDEX"},  // its low 16 bits are -8
      {words("Hidden of Channel 65541 to true"), "B_BAD_INDEX"},
      {{"set", "ConnectedMidiOut", "", "to", "false"}, "B_NAME_NOT_FOUND"},
      {{"set", "ConnectedMidiIn", std::string(100000, 'x'), "to", "true"}, "B_NAME_NOT_FOUND"},
      {{"set", "ConnectedMidiOut", "\xff\xfe:\xc0\x80", "to", "false"}, "B_NAME_NOT_FOUND"},
      {{"set", "ConnectedMidiOut", rec + "\xff", "to", "false"}, "B_NAME_NOT_FOUND"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size() > 8 ? c.args[1] + " … (" + std::to_string(c.args.size()) + " words)"
                                   : testing::PrintToString(c.args));
    ToolRun run = ctl(c.args);
    EXPECT_EQ(run.out, std::string(c.printed) + "\n") << run.err;
    EXPECT_EQ(run.exitCode, 1) << run.err;
  }
  EXPECT_TRUE(NothingHeard());
  EXPECT_EQ(StateAfterAWhile(), before);

  // Command lines kalvoctl itself refuses: nothing is sent, status 2 and a word why.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"get", "Voice"}, words("Voice of of Channel 3 to 5"),
        words("Voice of Channel 3 4 to 5"), words("Voice of Channel 3 to"), words("Voice of Channel 3 to 5 6"),
        words("Voice of Channel 99999999999 to 5"), {"--team", "x", "set"}, {"--timeout", "0", "set"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    ToolRun run = ctl(args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("kalvoctl: "), std::string::npos);
  }
  ToolRun help = ctl({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("kalvoctl set Voice of Channel 3 to 25"), std::string::npos);

  ToolRun good = ctl(words("Voice of Channel 3 to 25"));
  EXPECT_EQ(good.out, "RPLY\n") << good.err;
  std::vector<Heard> heard = Listen(2000ms, 1);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].bytes, "C218");
  PressKey(WindowOf(program), "ctrl+q");
  EXPECT_NE(program.Wait(15000ms), -1);
  EXPECT_EQ(read_file(fProbe / "alerts.txt"), "");
}

// With the record box on and a song playing, a scripted choice is recorded with its time
// after the song's GM System On and played back at that time the next time the song starts,
// as a choice from the row's menu is; the exit project keeps it.
TEST_F(Scripting, AChoiceMadeWhileRecordingIsPlayedBackWhenTheSongStartsAgain) {
  const fs::path song = fHome / "tape.kvop";
  std::ofstream(song, std::ios::binary)
      << "KalvoProj$1\n\n// Project title\nTape\nDynamic\n\n// Slave channels\n1111111111111111\n"
         "\n// Shown channels\n1111111111111111\n";
  ChildProcess program;
  ASSERT_TRUE(Start(&program, {song.string()})) << "no window report";
  ASSERT_NO_FATAL_FAILURE(StartRecorder({kOut}));
  ASSERT_TRUE(Reports("proj_title", "Tape")) << Reported("proj_title");
  Drain();

  // The frame of the first event that is `bytes` (after frame `after`), -1 when none came.
  auto frameOf = [](const std::vector<Heard>& heard, const std::string& bytes, long long after = -1) {
    for (const Heard& h : heard)
      if (h.bytes == bytes && h.frame > after) return h.frame;
    return -1LL;
  };
  ASSERT_NO_FATAL_FAILURE(SendGmSystemOn());
  std::this_thread::sleep_for(700ms);
  ToolRun chosen = ctl(words("Voice of Channel 2 to 41"));  // voice 40 on MIDI channel index 1
  ASSERT_EQ(chosen.out, "RPLY\n") << chosen.err;
  // Until the choice after the song's start has come.
  auto choiceAfterStart = [&](const std::vector<Heard>& heard) {
    const long long start = frameOf(heard, kGmSystemOn);
    return start >= 0 && frameOf(heard, "C128", start) >= 0;
  };
  std::vector<Heard> firstRun = ListenUntil(1000ms, choiceAfterStart);
  const long long songStart = frameOf(firstRun, kGmSystemOn);
  const long long choice = frameOf(firstRun, "C128", songStart);
  ASSERT_GE(songStart, 0);
  ASSERT_GE(choice, 0) << "the choice did not go out";

  std::this_thread::sleep_for(300ms);
  ASSERT_NO_FATAL_FAILURE(SendGmSystemOn());
  std::vector<Heard> secondRun = ListenUntil(3000ms, choiceAfterStart);
  const long long again = frameOf(secondRun, kGmSystemOn);
  ASSERT_GE(again, 0);
  EXPECT_GE(frameOf(secondRun, "C100", again), again) << "the song start did not reset channel 2";
  const long long playedBack = frameOf(secondRun, "C128", again);
  ASSERT_GE(playedBack, 0) << "the recorded choice was not played back";
  const int rate = sJack->SampleRate();
  EXPECT_NEAR(double(playedBack - again) / rate, double(choice - songStart) / rate, 0.05);
  EXPECT_TRUE(Reports("insts", "-9 40 -9 -9 -9 -9 -9 -9 -9 -9 -9 -9 -9 -9 -9 -9")) << State();

  PressKey(WindowOf(program), "ctrl+q");
  ASSERT_NE(program.Wait(15000ms), -1);
  // The exit project: Dynamic, one change in channel 1's block (the second), at about the time
  // it was made.
  const std::string saved = read_file(Settings() / "Kalvo_ExitProj.kvop");
  EXPECT_NE(saved.find("\nDynamic\n"), std::string::npos) << saved;
  std::vector<std::string> blocks;
  for (size_t at = 0, next; (next = saved.find("\n@EOC\n", at)) != std::string::npos; at = next + 6)
    blocks.push_back(saved.substr(at, next - at));
  ASSERT_EQ(blocks.size(), 16u) << saved;
  const std::string& block = blocks[1];
  size_t comma = block.rfind(",40");
  ASSERT_NE(comma, std::string::npos) << saved;
  const long long key = std::stoll(block.substr(block.rfind('\n', comma) + 1));
  EXPECT_NEAR(double(key) / 1e6, double(choice - songStart) / rate, 0.05) << saved;
  for (size_t i = 0; i < blocks.size(); i++) {
    if (i == 1) continue;
    EXPECT_EQ(blocks[i].find(','), std::string::npos) << "channel " << i << ":\n" << saved;
  }
  EXPECT_EQ(read_file(fProbe / "alerts.txt"), "");
}

// Two copies: --team reaches the one asked for; without it the one started first answers.
TEST_F(Scripting, TeamReachesTheCopyAskedForAndOtherwiseTheFirstAnswers) {
  ChildProcess first;
  ASSERT_TRUE(Start(&first)) << "no window report of the first copy";
  const fs::path firstProbe = fProbe;
  fProbe = fHome / "probe-second";
  fs::create_directories(fProbe);
  setenv("KALVO_TEST_PROBE", fProbe.c_str(), 1);
  ChildProcess second;
  ASSERT_TRUE(Start(&second)) << "no window report of the second copy";
  auto shows = [](const fs::path& probe, const std::string& shown) {
    return wait_for([&] { return probe_report(probe / "window.txt")["shown"] == shown; }, 10000ms);
  };

  ToolRun toSecond = ctl({"--team", std::to_string(second.Pid()), "set", "Hidden", "of", "Channel",
                          "2", "to", "true"});
  EXPECT_EQ(toSecond.out, "RPLY\n") << toSecond.err;
  EXPECT_TRUE(shows(fProbe, "1011111111111111"));
  ToolRun toFirst = ctl(words("Hidden of Channel 3 to true"));
  EXPECT_EQ(toFirst.out, "RPLY\n") << toFirst.err;
  EXPECT_TRUE(shows(firstProbe, "1101111111111111"));
  // Neither request reached the other copy: both have reported since.
  EXPECT_TRUE(ReportedAgain(fProbe));
  EXPECT_TRUE(ReportedAgain(firstProbe));
  EXPECT_EQ(probe_report(fProbe / "window.txt")["shown"], "1011111111111111");
  EXPECT_EQ(probe_report(firstProbe / "window.txt")["shown"], "1101111111111111");
  // A process that is no copy of the program.
  ToolRun stranger = ctl({"--team", std::to_string(getpid()), "set", "Hidden", "of", "Channel", "4",
                          "to", "true"});
  EXPECT_EQ(stranger.exitCode, 2);
  EXPECT_NE(stranger.err.find("is not application/x-vnd.KORVAL-VintaroKalivox"), std::string::npos)
      << stranger.err;

  PressKey(WindowOf(second), "ctrl+q");
  EXPECT_NE(second.Wait(15000ms), -1);
  PressKey(WindowOf(first), "ctrl+q");
  EXPECT_NE(first.Wait(15000ms), -1);
}

// While the window shows a box of its own, a request is not carried out (the window is in
// the middle of another message): the answer is 0 and nothing changes. Once the box is
// closed the same request is done.
TEST_F(Scripting, WhileTheWindowShowsABoxTheAnswerIsZero) {
  const fs::path bad = fHome / "bad.kvop";
  std::ofstream(bad, std::ios::binary) << "not a project\n";
  ChildProcess program;
  ASSERT_TRUE(Start(&program, {bad.string()})) << "no window report";
  ASSERT_TRUE(wait_for([&] { return fs::exists(fProbe / "alerts.txt"); }, 10000ms)) << "no box";
  ToolRun busy = ctl(words("Voice of Channel 3 to 25"));
  EXPECT_EQ(busy.out, "0\n") << busy.err;
  EXPECT_EQ(busy.exitCode, 1);
  ASSERT_TRUE(ReportedAgain()) << "no report while the box is shown";
  EXPECT_EQ(Reported("insts"), "-9 -9 -9 -9 -9 -9 -9 -9 -9 -9 -9 -9 -9 -9 -9 -9");

  FocusNewest(program);
  Keys("Return");
  ASSERT_TRUE(wait_for([&] { return ctl(words("Voice of Channel 3 to 25")).out == "RPLY\n"; }, 10000ms));
  EXPECT_TRUE(Reports("insts", "-9 -9 24 -9 -9 -9 -9 -9 -9 -9 -9 -9 -9 -9 -9 -9")) << State();
  PressKey(WindowOf(program), "ctrl+q");
  EXPECT_NE(program.Wait(15000ms), -1);
}

// Another user reaches nothing: the runtime folder is not theirs, so kalvoctl finds no
// program, by signature or by process id, and the program changes nothing.
TEST_F(Scripting, AnotherUserReachesNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run kalvoctl as another user";
  ChildProcess program;
  ASSERT_TRUE(Start(&program)) << "no window report";
  const std::string before = StateAfterAWhile();
  for (const std::vector<std::string>& args :
       {words("Hidden of Channel 2 to true"),
        {"--team", std::to_string(program.Pid()), "set", "Hidden", "of", "Channel", "2", "to", "true"}}) {
    ToolRun run = ctl(args, true);
    EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("kalvoctl: "), std::string::npos) << run.err;
  }
  EXPECT_EQ(StateAfterAWhile(), before);
  EXPECT_EQ(ctl(words("Hidden of Channel 2 to true")).out, "RPLY\n");  // the user still does
  PressKey(WindowOf(program), "ctrl+q");
  EXPECT_NE(program.Wait(15000ms), -1);
}

// kalvoctl gives up on a program that does not answer in time, and at once (not at its time
// limit) on one that dies while the request waits in it.
TEST_F(Scripting, KalvoctlNeverHangsOnAProgramThatStopsOrDies) {
  ChildProcess program;
  ASSERT_TRUE(Start(&program)) << "no window report";
  ASSERT_EQ(kill(program.Pid(), SIGSTOP), 0);
  ToolRun late = ctl({"--timeout", "1", "set", "Voice", "of", "Channel", "3", "to", "25"});
  EXPECT_EQ(late.exitCode, 2);
  EXPECT_EQ(late.out, "");
  EXPECT_NE(late.err.find("no answer in time"), std::string::npos) << late.err;
  EXPECT_LT(late.took, 5000ms);

  std::thread killer([pid = program.Pid()] {
    std::this_thread::sleep_for(500ms);
    kill(pid, SIGKILL);  // not reaped until kalvoctl is done: a zombie meanwhile
  });
  ToolRun died = ctl({"--timeout", "60", "set", "Voice", "of", "Channel", "3", "to", "25"});
  killer.join();
  EXPECT_EQ(died.exitCode, 2);
  EXPECT_EQ(died.out, "");
  EXPECT_NE(died.err.find("ended"), std::string::npos) << died.err;
  EXPECT_LT(died.took, 5000ms);
  program.Terminate();
}

}  // namespace
