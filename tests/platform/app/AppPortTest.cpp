// Between processes: messages and replies, broadcasts, the roster, what the application port
// refuses, and launching through the desktop's opener. Also the application object's own
// services: the about request, its resources and what it tells about itself.
#include <AppKitPrivate.h>
#include <Application.h>
#include <Looper.h>
#include <Messenger.h>
#include <Resources.h>
#include <Roster.h>
#include <OS.h>

#include <KalvoTestLoop.h>
#include <OpenerOnPath.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <linux/capability.h>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// posix_spawn hands this environment to every peer, which is how KALVO_PEER_LATE_RUN gets across
// to it.
extern char** environ;

namespace {

// Before anything else: this process and its peers never see the user's applications.
const std::string gRuntime = use_private_runtime_dir();

// Has to equal the signature PeerApp gives its constructor in AppPeer.cpp, or every lookup by
// signature below finds nothing.
constexpr const char* kPeerSignature = "application/x-vnd.kalvo-test-peer";
// bigtime_t counts microseconds, so this is ten seconds, well inside the 30 s after which a peer's
// own alarm ends it.
constexpr bigtime_t kDeadline = 10000000;

// Differs from the peers' signature, so that counting peers in the roster never counts this
// process.
constexpr const char* kMainSignature = "application/x-vnd.kalvo-test-main";

class TestApp : public BApplication {
 public:
  TestApp() : BApplication(kMainSignature) {}
  void AboutRequested() override { abouts++; }
  // The command is noted before anything else happens, so a command absent from the list never
  // came through this hook. '_bct' is counted and left without a reply, unlike in the peer.
  void MessageReceived(BMessage* message) override {
    received.push_back(message->what);
    if (message->what == '_bct') broadcasts++;
    else BApplication::MessageReceived(message);
  }
  // Never set back to zero: a test reads it first and then waits for that number plus one.
  std::atomic<int> broadcasts{0};
  int abouts = 0;
  std::vector<uint32> received;  // what reached MessageReceived, in order
};

// The static runs the lambda once, so all tests share one application object and what it has
// recorded. It is never deleted.
TestApp* app() {
  static TestApp* instance = [] {
    test_application();
    auto* a = new TestApp;
    a->BLooper::Run();  // dispatch without taking over the test's loop
    return a;
  }();
  return instance;
}

// Collects what reaches it from other processes.
class Collector : public BLooper {
 public:
  // Stores a copy, because the looper deletes the original once this method has returned.
  void MessageReceived(BMessage* message) override {
    std::lock_guard guard(mutex);
    received.push_back(*message);
  }
  // Returns a copy made under the lock, so a caller can walk through it while further messages
  // arrive.
  std::vector<BMessage> Received() {
    std::lock_guard guard(mutex);
    return received;
  }
  // Takes no lock of its own, since Received does and std::mutex must not be locked twice by one
  // thread.
  bool Has(uint32 what) {
    for (const BMessage& m : Received())
      if (m.what == what) return true;
    return false;
  }
  std::mutex mutex;
  std::vector<BMessage> received;
};

// One running AppPeer process, ended and reaped at the latest by the destructor. pid is positive
// only while there is a process to end. A test that kills and reaps the peer itself must set pid
// to -1, or Stop would signal a number that may by then belong to another process.
struct Peer {
  pid_t pid = -1;
  // Returns as soon as the process is spawned, which is before it has registered as an
  // application. Call wait_for_peers before looking it up or sending to it.
  explicit Peer(std::vector<std::string> args = {}) {
    // The program's path becomes argv[0], so three arguments here make an argc of 4 in the peer.
    args.insert(args.begin(), KALVO_APP_PEER);
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must stay unchanged until posix_spawn
    // has returned.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid, KALVO_APP_PEER, nullptr, nullptr, argv.data(), environ) != 0) pid = -1;
  }
  ~Peer() { Stop(); }
  // Asks it to quit as a user would; true when it ended by itself, with status 0.
  bool Stop() {
    // This also protects the kill below: given a pid of -1 it would signal every process we are
    // allowed to signal.
    if (pid <= 0) return false;
    // Addressed by pid without a signature, so it picks this peer even when several are running.
    // The result is not looked at: a peer that never got the request is killed after the loop.
    BMessenger(nullptr, pid).SendMessage(B_QUIT_REQUESTED);
    int status = 0;
    // 500 rounds of 10 ms give the peer about five seconds to end.
    for (int i = 0; i < 500; i++) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
      }
      usleep(10000);
    }
    // SIGKILL cannot be caught, so the blocking waitpid after it is sure to return and leaves no
    // zombie.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
    return false;
  }
};

// Waits until the roster lists at least n peers, and returns false when the deadline passes first.
bool wait_for_peers(size_t n) {
  return run_loop_until(
      [n] {
        std::vector<team_id> teams;
        be_roster->GetAppList(kPeerSignature, &teams);
        return teams.size() >= n;
      },
      kDeadline);
}

struct PortFixture : ::testing::Test {
  void SetUp() override {
    ASSERT_FALSE(gRuntime.empty());
    app();
    collector = new Collector;
    collector->Run();
  }
  void TearDown() override {
    // Quit wants the looper locked and deletes it, so there is no delete here and the pointer is
    // dead afterwards.
    collector->Lock();
    collector->Quit();
  }
  Collector* collector = nullptr;
};

TEST_F(PortFixture, MessageAndReplyBetweenProcesses) {
  Peer peer;
  ASSERT_GT(peer.pid, 0);
  ASSERT_TRUE(wait_for_peers(1));
  status_t status = B_ERROR;
  // A team of -1 means any team, so the target is found by signature alone and status tells
  // whether one was found.
  BMessenger messenger(kPeerSignature, -1, &status);
  ASSERT_EQ(status, B_OK);
  EXPECT_EQ(messenger.Team(), peer.pid);
  EXPECT_TRUE(messenger.IsValid());
  EXPECT_FALSE(messenger.IsTargetLocal());

  BMessage ping('ping'), reply;
  // The peer adds one, so 41 has to come back as 42.
  ping.AddInt32("value", 41);
  ASSERT_EQ(messenger.SendMessage(&ping, &reply, kDeadline, kDeadline), B_OK);
  EXPECT_EQ(reply.what, uint32('pong'));
  EXPECT_EQ(reply.GetInt32("value", 0), 42);
  EXPECT_EQ(reply.GetInt32("pid", 0), peer.pid);
  // "remote" is how the peer saw our ping, while the next check is how we see its pong. Together
  // they cover both directions.
  EXPECT_TRUE(reply.GetBool("remote", false));
  EXPECT_TRUE(reply.IsSourceRemote());

  // Asynchronous, the reply going to a handler of ours.
  ASSERT_EQ(messenger.SendMessage(&ping, collector), B_OK);
  // This form of SendMessage returns without waiting for the answer, so its arrival has to be
  // polled for.
  ASSERT_TRUE(run_loop_until([&] { return collector->Has('pong'); }, kDeadline));
  EXPECT_TRUE(collector->Received().front().IsSourceRemote());
}

TEST_F(PortFixture, RunDeliversArgumentsFilesThenReadyAndQuitRequestEndsIt) {
  std::string file = gRuntime + "/song.kvop";
  std::ofstream(file) << "KalvoProj$1\n";
  // Our question reaches the peer before its Run: the launch messages must still come first.
  setenv("KALVO_PEER_LATE_RUN", "1", 1);
  // The variable is set before this and cleared right after, because the peer takes its
  // environment when it is spawned. Later peers then start without the delay.
  Peer peer({"--verbose", file, gRuntime + "/missing.kvop"});
  unsetenv("KALVO_PEER_LATE_RUN");
  ASSERT_TRUE(wait_for_peers(1));
  BMessage ask('lnch'), hooks;
  ASSERT_EQ(BMessenger(nullptr, peer.pid).SendMessage(&ask, &hooks, kDeadline, kDeadline), B_OK);
  std::vector<std::string> order;
  const char* hook = nullptr;
  for (int32 i = 0; hooks.FindString("hooks", i, &hook) == B_OK; i++) order.push_back(hook);
  // "ready" and not "ready-late" also shows that IsLaunching() was still true inside ReadyToRun.
  EXPECT_EQ(order, (std::vector<std::string>{"argv", "refs", "ready"}));
  EXPECT_EQ(hooks.GetInt32("argc", 0), 4);
  EXPECT_STREQ(hooks.GetString("ref", ""), file.c_str());  // only the file that exists
  EXPECT_FALSE(hooks.HasString("ref", 1));
  // Stopped by hand because the destructor would drop the result, which is true only for a normal
  // exit with status 0.
  EXPECT_TRUE(peer.Stop()) << "B_QUIT_REQUESTED did not end Run()";
}

TEST_F(PortFixture, BroadcastReachesEveryRunningApplication) {
  Peer first, second;
  ASSERT_TRUE(wait_for_peers(2));
  std::vector<team_id> all;
  be_roster->GetAppList(&all);
  // Compared as sets since the order of the list does not matter. An application left over from an
  // earlier test would make this fail.
  EXPECT_EQ(std::set<team_id>(all.begin(), all.end()),
            (std::set<team_id>{getpid(), first.pid, second.pid}));

  int before = app()->broadcasts;
  BMessage broadcast('_bct');
  EXPECT_EQ(be_roster->Broadcast(&broadcast, BMessenger(nullptr, collector)), B_OK);
  // Our own application receives the broadcast too but sends no answer, so two peers make exactly
  // two replies.
  ASSERT_TRUE(run_loop_until([&] { return collector->Received().size() == 2; }, kDeadline));
  std::set<int32> answered;
  for (const BMessage& m : collector->Received()) answered.insert(m.GetInt32("pid", 0));
  EXPECT_EQ(answered, (std::set<int32>{first.pid, second.pid}));
  ASSERT_TRUE(run_loop_until([&] { return app()->broadcasts == before + 1; }, kDeadline));
}

TEST_F(PortFixture, DeadApplicationLeavesTheRoster) {
  Peer peer;
  ASSERT_TRUE(wait_for_peers(1));
  BMessenger messenger(kPeerSignature);
  ASSERT_TRUE(messenger.IsValid());
  kill(peer.pid, SIGKILL);  // no chance to remove its files
  waitpid(peer.pid, nullptr, 0);
  std::string socket;
  // The path is derived from the pid, so it has to be fetched before pid is reset.
  ASSERT_EQ(kalvo_app::app_socket_path(peer.pid, &socket), B_OK);
  peer.pid = -1;
  // The killed peer could not remove its socket itself. The file is looked for only after this
  // query, so a clean-up done by the query counts.
  EXPECT_FALSE(be_roster->IsRunning(kPeerSignature));
  struct stat st{};
  EXPECT_NE(stat(socket.c_str(), &st), 0) << "stale socket left behind";
  EXPECT_FALSE(messenger.IsValid());
  BMessage ping('ping');
  // The two errors differ: a messenger whose target has gone reports a bad port, while a new
  // lookup that finds no application reports a bad team.
  EXPECT_EQ(messenger.SendMessage(&ping), B_BAD_PORT_ID);
  status_t status = B_OK;
  BMessenger none(kPeerSignature, -1, &status);
  EXPECT_EQ(status, B_BAD_TEAM_ID);
}

// A synchronous sender stops waiting soon after the other process ends, long before its
// time limit, also while the ended process is a zombie nobody has reaped yet.
TEST_F(PortFixture, WaitForAReplyEndsWhenTheOtherProcessEnds) {
  Peer peer;
  ASSERT_TRUE(wait_for_peers(1));
  BMessenger messenger(nullptr, peer.pid);
  kill(peer.pid, SIGSTOP);  // takes the message in but never answers
  // The pause of 0.3 s lets the main thread get into its wait before the peer dies. The pid is
  // copied, so the thread does not touch peer.
  std::thread killer([pid = peer.pid] {
    usleep(300000);
    kill(pid, SIGKILL);
  });
  BMessage ping('ping'), reply;
  const bigtime_t start = system_time();
  EXPECT_EQ(messenger.SendMessage(&ping, &reply, kDeadline, kDeadline), B_BAD_PORT_ID);
  // The kill comes after about 0.3 s, so two seconds leave room for a slow machine and are still
  // far from the ten seconds of kDeadline.
  EXPECT_LT(system_time() - start, 2000000);
  killer.join();
  // Reaped only now, so the peer was a zombie during the whole rest of the wait.
  waitpid(peer.pid, nullptr, 0);
  peer.pid = -1;
}

// Raw access to our own application port, as a misbehaving process would have it.
int connect_own_port() {
  // Returns a connected socket that the caller must close, or -1 on failure.
  std::string path;
  if (kalvo_app::app_socket_path(getpid(), &path) != B_OK) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // One byte less than the array, which was zeroed above, so the path stays terminated.
  strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Builds what a well-behaved sender would write: the payload's length in four bytes, lowest first,
// then the encoded envelope. A payload of 300 bytes, 0x12c, starts with 2c 01 00 00.
std::vector<char> frame_for(const BMessage& message, int32 looper) {
  kalvo_app::Envelope envelope;
  envelope.looper = looper;
  envelope.message = message;
  std::vector<char> payload;
  // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
  // void.
  EXPECT_EQ(kalvo_app::encode_envelope(envelope, &payload), B_OK);
  std::vector<char> frame(4);
  uint32 n = uint32(payload.size());
  for (int i = 0; i < 4; i++) frame[size_t(i)] = char((n >> (8 * i)) & 0xff);
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

void send_raw(const std::vector<char>& bytes) {
  int fd = connect_own_port();
  ASSERT_GE(fd, 0);
  // MSG_NOSIGNAL turns a connection closed by the listener into an error here instead of a SIGPIPE
  // that would end the test program. An empty input sends 0 bytes and passes too.
  ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  close(fd);
}

TEST_F(PortFixture, MalformedAndOversizedInputIsDroppedAndTheListenerGoesOn) {
  BMessage evil('evil');
  // All frames derived from this one name the collector as target, so one that wrongly got through
  // would show up there as 'evil'.
  std::vector<char> good = frame_for(evil, collector->Token());
  std::vector<char> badReply = good;
  {
    kalvo_app::Envelope e;
    e.looper = collector->Token();
    e.replyAddress = "1:1:1:1:1";
    e.message = evil;
    std::vector<char> payload;
    ASSERT_EQ(kalvo_app::encode_envelope(e, &payload), B_OK);
    std::string text(payload.begin(), payload.end());
    size_t at = text.find("1:1:1:1:1");
    ASSERT_NE(at, std::string::npos);
    // Patched after encoding, and one byte for one byte: "1:1:1:1:1" turns into "1x1:1:1:1". The
    // length stays right, so the address is the only thing wrong.
    payload[at + 1] = 'x';  // no longer a reply address
    badReply.assign(4, 0);
    uint32 n = uint32(payload.size());
    for (int i = 0; i < 4; i++) badReply[size_t(i)] = char((n >> (8 * i)) & 0xff);
    badReply.insert(badReply.end(), payload.begin(), payload.end());
  }
  // Keeps the length of the whole frame but only half of the bytes, so the connection ends in the
  // middle of the message.
  std::vector<char> truncated(good.begin(), good.begin() + long(good.size() / 2));
  std::vector<char> lying = good;  // its length claims one byte more than it has
  lying[0] = char(uint8(lying[0]) + 1);
  std::vector<char> wrongLength = good;
  wrongLength.resize(good.size() - 3);
  // The length agrees with the data here, so only the decoder can notice the cut. A frame of 104
  // bytes has a payload of 100; three bytes fewer leave 97, which is 104 - 7.
  for (int i = 0; i < 4; i++) wrongLength[size_t(i)] = char(((good.size() - 7) >> (8 * i)) & 0xff);
  // The first length reads 0x7fffffff with the lowest byte first, over two thousand million bytes,
  // and a single one follows. "garbage" has a correct length of 8 but no envelope behind it.
  const std::vector<std::pair<const char*, std::vector<char>>> cases = {
      {"oversized length", {char(0xff), char(0xff), char(0xff), char(0x7f), 'x'}},
      {"garbage", {8, 0, 0, 0, 'n', 'o', 't', ' ', 'a', ' ', 'm', 's'}},
      {"empty", {}},
      {"truncated frame", truncated},
      {"length longer than data", lying},
      {"cut message", wrongLength},
      {"bad reply address", badReply},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    send_raw(bytes);
  }
  // Something that must not arrive gives no event to wait for, so the loop simply runs for 0.2 s.
  run_loop_for(200000);
  EXPECT_FALSE(collector->Has('evil'));
  // Still listening: a well-formed frame gets through.
  BMessage fine('fine');
  send_raw(frame_for(fine, collector->Token()));
  ASSERT_TRUE(run_loop_until([&] { return collector->Has('fine'); }, kDeadline));
  EXPECT_TRUE(collector->Received().back().IsSourceRemote());
}

TEST_F(PortFixture, PeerOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to start a process of another user";
  // Encoded before the fork, so the child has only to connect and send.
  std::vector<char> frame = frame_for(BMessage('evil'), collector->Token());
  std::string path;
  ASSERT_EQ(kalvo_app::app_socket_path(getpid(), &path), B_OK);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child leaves only through _exit, so it never returns into the test framework or runs the
  // parent's exit handlers.
  if (child == 0) {
    // Become nobody but keep the right to pass the folder's permissions, so that only the
    // port's own peer check stands in the way.
    prctl(PR_SET_KEEPCAPS, 1);
    // The group goes first, because a process that has given up root may no longer change it.
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(3);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2] = {};
    // Changing the user empties the effective set even with PR_SET_KEEPCAPS, so the capability is
    // raised again here and all others are dropped.
    caps[0].effective = caps[0].permitted = 1u << CAP_DAC_OVERRIDE;
    bool capable = syscall(SYS_capset, &header, caps) == 0;
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    // Exit status 2 means refused despite the capability, 4 refused without it, 3 that the user
    // could not be changed, and 0 that the connection was made.
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(capable ? 2 : 4);
    (void)!send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 3) << "could not change user";
  if (WEXITSTATUS(status) != 0)
    std::cerr << "note: the folder refused the other user before the peer check did\n";
  run_loop_for(300000);
  EXPECT_FALSE(collector->Has('evil'));
  // The same frame format from our own user still gets in, so the silence before was not a dead
  // listener.
  send_raw(frame_for(BMessage('fine'), collector->Token()));
  ASSERT_TRUE(run_loop_until([&] { return collector->Has('fine'); }, kDeadline));
}

TEST(Launch, OpensWithAnArgumentVectorAndRefusesOptions) {
  std::string dir = gRuntime + "/launch";
  mkdir(dir.c_str(), 0700);
  std::string log = dir + "/args";
  std::string opener = dir + "/opener";
  {
    std::ofstream script(opener);
    // Writes each argument on a line of its own and appends, so the log shows how the arguments
    // were split and in which order the launches came.
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" << log << "'\n";
  }
  chmod(opener.c_str(), 0700);
  kalvo_test::OpenerOnPath onPath(opener);
  std::string file = dir + "/Kalvo.htm";
  std::ofstream(file) << "<html></html>";
  auto read_log = [&] {
    std::ifstream in(log);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };

  entry_ref ref(dir, "Kalvo.htm");
  EXPECT_EQ(be_roster->Launch(&ref), B_OK);
  // A shell would split this at the space and the semicolon and run the command. It has to reach
  // the opener as one unchanged argument.
  const char* url[] = {"https://example.org/a b;$(touch x)"};
  EXPECT_EQ(be_roster->Launch("text/html", 1, url), B_OK);
  std::string expected = file + "\n" + url[0] + "\n";
  ASSERT_TRUE(run_loop_until([&] { return read_log() == expected; }, kDeadline)) << read_log();

  entry_ref missing(dir, "nothing-here");
  EXPECT_EQ(be_roster->Launch(&missing), B_ENTRY_NOT_FOUND);
  // With its leading dash the opener could take this for an option of its own instead of something
  // to open.
  const char* option[] = {"--help"};
  EXPECT_EQ(be_roster->Launch("text/html", 1, option), B_BAD_VALUE);
  EXPECT_EQ(be_roster->Launch("text/html", 0, nullptr), B_BAD_VALUE);
}

// --- the application object's own services -----------------------------------------------

TEST(Application, AboutRequestCallsTheHookAndIsNotAPlainMessage) {
  ASSERT_EQ(app()->InitCheck(), B_OK);
  // The application object is shared, so commands from earlier tests may still be listed.
  app()->received.clear();
  // As the Help menu's entry sends it: to the application object.
  ASSERT_EQ(be_app_messenger.SendMessage(B_ABOUT_REQUESTED), B_OK);
  // Sent after the about request, so once 'mark' is the last entry the request has been dealt with
  // as well.
  ASSERT_EQ(be_app_messenger.SendMessage('mark'), B_OK);
  ASSERT_TRUE(run_loop_until(
      [] { return !app()->received.empty() && app()->received.back() == 'mark'; }, kDeadline));
  // abouts is never reset, so this relies on no other test sending the request.
  EXPECT_EQ(app()->abouts, 1);
  EXPECT_EQ(std::count(app()->received.begin(), app()->received.end(), B_ABOUT_REQUESTED), 0);
}

TEST(Application, AppResourcesAreTheOnesCompiledIntoTheProgram) {
  BResources* resources = BApplication::AppResources();
  ASSERT_NE(resources, nullptr);
  // Each call returns the same object, so callers must not delete it.
  EXPECT_EQ(BApplication::AppResources(), resources);
  std::ifstream file(std::string(getenv("KALVO_SOURCE_DIR")) +
                     "/tests/platform/app/data/app_resource.txt");
  std::stringstream expected;
  expected << file.rdbuf();
  // A file that could not be opened also reads as empty, so this catches a wrong path before the
  // comparison.
  ASSERT_FALSE(expected.str().empty());
  size_t size = 0;
  const void* data = resources->LoadResource(B_STRING_TYPE, 3000, &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(data), size), expected.str());
  // The name and the number 3000 lead to the same entry, hence the same pointer.
  EXPECT_EQ(resources->LoadResource(B_STRING_TYPE, "AppText", &size), data);
  EXPECT_EQ(resources->LoadResource(B_STRING_TYPE, 3001, &size), nullptr);
}

TEST(Application, AppInfoNamesThisProgramAsTheRosterDoes) {
  app_info info;
  ASSERT_EQ(app()->GetAppInfo(&info), B_OK);
  EXPECT_STREQ(info.signature, kMainSignature);
  EXPECT_EQ(info.team, getpid());
  EXPECT_EQ(info.thread, app()->Thread());  // the one that dispatches its loopers
  EXPECT_EQ(info.ref.Path(), std::filesystem::read_symlink("/proc/self/exe").string());

  // Others find the same through the roster.
  app_info listed;
  ASSERT_EQ(be_roster->GetAppInfo(kMainSignature, &listed), B_OK);
  EXPECT_EQ(listed.team, info.team);
  EXPECT_EQ(listed.thread, info.thread);
  EXPECT_EQ(listed.ref, info.ref);
  EXPECT_STREQ(listed.signature, info.signature);

  // An object that could not become the application tells nothing.
  const struct {
    const char* signature;
    status_t error;
  } failed[] = {{"x-vnd.no-application-prefix", B_BAD_VALUE}, {kMainSignature, B_ALREADY_RUNNING}};
  for (const auto& f : failed) {
    SCOPED_TRACE(f.signature);
    BApplication other(f.signature);
    app_info untouched;
    // Any value that GetAppInfo would not write: if it is still there afterwards, the failed call
    // left the structure alone.
    untouched.team = 77;
    EXPECT_EQ(other.GetAppInfo(&untouched), f.error);
    EXPECT_EQ(untouched.team, 77);
  }
  // Neither failed object replaced the global pointer, nor cleared it when it was destroyed.
  EXPECT_EQ(be_app, app());
}

}  // namespace
