/*
 * Exercises message ports within one process, between threads, and from a helper process started
 * with posix_spawn. The helper reports the step it reached through its exit code, which the tests
 * compare with the expected number. Every test of the fixture shares one temporary runtime folder,
 * set in the environment before the first port is created and inherited by the helper, so both
 * sides look up names in the same place. Times are in microseconds.
 */
#include <Eventually.h>
#include <OS.h>
#include <TempFolder.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// Five seconds, the limit for waits that should succeed, so that a port that never answers gives a
// failed check and not a hung run.
constexpr bigtime_t kDeadline = 5000000;

using kalvo_test::eventually;

// A private runtime folder, so these tests never meet ports of a real session.
class PortTest : public testing::Test {
 protected:
  // Runs once, before the first test of the suite. The folder is static because it has to last
  // beyond this function, through all the tests that use the path.
  static void SetUpTestSuite() {
    static const kalvo_test::TempFolder folder("kalvo-port");
    ASSERT_FALSE(folder.Path().empty());
    setenv("XDG_RUNTIME_DIR", folder.Path().c_str(), 1);
  }
};

// A pid of -1 means that no process was started; finish_peer checks for it before it waits.
struct Peer {
  pid_t pid = -1;
};

// Starts the helper without waiting for it, so a test can act while the helper is blocked. The
// arguments are taken by value because the program's path goes in front and posix_spawn wants
// writable strings.
Peer start_peer(std::vector<std::string> args) {
  args.insert(args.begin(), KALVO_PORT_PEER);
  std::vector<char*> argv;
  // These pointers lead into the strings of args, so args must not change from here until the
  // spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Peer peer;
  // Passing environ hands the helper the test's XDG_RUNTIME_DIR; without it the port names would
  // not be found.
  if (posix_spawn(&peer.pid, KALVO_PORT_PEER, nullptr, nullptr, argv.data(), environ) != 0)
    peer.pid = -1;
  return peer;
}

// The peer's exit code, or -1 when it did not end within the deadline (it is then killed).
int finish_peer(Peer peer) {
  if (peer.pid < 0) return -1;
  bigtime_t until = system_time() + kDeadline;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the process is still running, so the loop can watch the
  // clock between short sleeps.
  while (waitpid(peer.pid, &status, WNOHANG) == 0) {
    if (system_time() > until) {
      kill(peer.pid, SIGKILL);
      // Collects the killed process, which would otherwise stay behind as a zombie.
      waitpid(peer.pid, &status, 0);
      return -1;
    }
    snooze(2000);
  }
  // Death by a signal gives -1, which no exit code can equal, as those run from 0 to 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run_peer(std::vector<std::string> args) { return finish_peer(start_peer(std::move(args))); }

// Reads one message of up to 256 bytes. A failure comes back as text such as "error -5", so a
// comparison with the expected message fails and shows the code.
std::string read_text(port_id port, int32* code) {
  char buffer[256];
  ssize_t n = read_port_etc(port, code, buffer, sizeof(buffer), B_RELATIVE_TIMEOUT, kDeadline);
  return n < 0 ? "error " + std::to_string(n) : std::string(buffer, size_t(n));
}

TEST_F(PortTest, MessagesComeOutInOrderWithTheirCodes) {
  port_id port = create_port(8, nullptr);
  ASSERT_GT(port, 0);
  ASSERT_EQ(write_port(port, 1, "one", 3), B_OK);
  // An empty message still takes a place in the queue and carries its code.
  ASSERT_EQ(write_port(port, -2, "", 0), B_OK);
  ASSERT_EQ(write_port(port, 3, "three", 5), B_OK);
  EXPECT_EQ(port_count(port), 3);
  // Gives the size of the next message, "one", and leaves it in the queue for the read below.
  EXPECT_EQ(port_buffer_size(port), 3);

  int32 code = 0;
  EXPECT_EQ(read_text(port, &code), "one");
  EXPECT_EQ(code, 1);
  EXPECT_EQ(read_text(port, &code), "");
  EXPECT_EQ(code, -2);
  // A short buffer gets the start of the message; the message is consumed.
  char small[2];
  EXPECT_EQ(read_port(port, &code, small, sizeof(small)), 2);
  EXPECT_EQ(std::string(small, 2), "th");
  EXPECT_EQ(code, 3);
  EXPECT_EQ(port_count(port), 0);
  // A timeout of 0 only tries and reports that it would block; a positive one waits first and
  // reports that it timed out.
  EXPECT_EQ(read_port_etc(port, &code, small, 2, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
  EXPECT_EQ(port_buffer_size_etc(port, B_RELATIVE_TIMEOUT, 10000), B_TIMED_OUT);
  EXPECT_EQ(delete_port(port), B_OK);
}

TEST_F(PortTest, CapacityBlocksWritersUntilThereIsRoom) {
  port_id port = create_port(2, nullptr);
  ASSERT_GT(port, 0);
  ASSERT_EQ(write_port(port, 1, "a", 1), B_OK);
  ASSERT_EQ(write_port(port, 2, "b", 1), B_OK);
  EXPECT_EQ(write_port_etc(port, 3, "c", 1, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
  bigtime_t start = system_time();
  EXPECT_EQ(write_port_etc(port, 3, "c", 1, B_RELATIVE_TIMEOUT, 20000), B_TIMED_OUT);
  EXPECT_GE(system_time() - start, 20000);
  EXPECT_EQ(port_count(port), 2);

  // Starts at 1, which is neither B_OK nor a negative error, so an unchanged value means the write
  // has not returned.
  std::atomic<status_t> written{1};
  std::thread writer(
      [&] { written = write_port_etc(port, 3, "c", 1, B_RELATIVE_TIMEOUT, kDeadline); });
  snooze(20000);
  EXPECT_EQ(written.load(), 1);
  int32 code = 0;
  // Taking "a" frees one of the two places, and that lets the waiting writer finish.
  EXPECT_EQ(read_text(port, &code), "a");
  writer.join();
  EXPECT_EQ(written.load(), B_OK);
  EXPECT_EQ(read_text(port, &code), "b");
  EXPECT_EQ(read_text(port, &code), "c");
  delete_port(port);
}

TEST_F(PortTest, DeleteWakesReadersAndWriters) {
  port_id empty = create_port(1, nullptr);
  port_id full = create_port(1, nullptr);
  ASSERT_EQ(write_port(full, 0, "x", 1), B_OK);
  std::atomic<ssize_t> readResult{1};
  std::atomic<status_t> writeResult{1};
  std::thread reader([&] {
    int32 code;
    char b[4];
    readResult = read_port_etc(empty, &code, b, sizeof(b), B_RELATIVE_TIMEOUT, kDeadline);
  });
  std::thread writer(
      [&] { writeResult = write_port_etc(full, 0, "y", 1, B_RELATIVE_TIMEOUT, kDeadline); });
  // Gives both threads time to block, one on the empty port and one on the full port, before the
  // ports are deleted.
  snooze(20000);
  bigtime_t start = system_time();
  ASSERT_EQ(delete_port(empty), B_OK);
  ASSERT_EQ(delete_port(full), B_OK);
  reader.join();
  writer.join();
  // One second is far below the threads' own limit of five, so they were woken by the deletion and
  // did not simply time out.
  EXPECT_LT(system_time() - start, 1000000);
  EXPECT_EQ(readResult.load(), B_BAD_PORT_ID);
  EXPECT_EQ(writeResult.load(), B_BAD_PORT_ID);
  // A deleted id stays invalid for later calls, a second deletion included.
  EXPECT_EQ(write_port(empty, 0, "z", 1), B_BAD_PORT_ID);
  EXPECT_EQ(port_count(full), B_BAD_PORT_ID);
  EXPECT_EQ(delete_port(full), B_BAD_PORT_ID);
}

TEST_F(PortTest, BadArguments) {
  EXPECT_EQ(create_port(0, nullptr), B_BAD_VALUE);
  EXPECT_EQ(create_port(kMaxPortCapacity + 1, nullptr), B_BAD_VALUE);
  port_id port = create_port(1, nullptr);
  // One byte over the limit; below, the same buffer is sent with exactly the limit and accepted.
  std::vector<char> big(kMaxPortMessageSize + 1);
  EXPECT_EQ(write_port(port, 0, big.data(), big.size()), B_BAD_VALUE);
  EXPECT_EQ(write_port(port, 0, nullptr, 4), B_BAD_VALUE);
  // The refused writes must leave nothing in the queue, whose single place is needed next.
  EXPECT_EQ(port_count(port), 0);
  EXPECT_EQ(write_port(port, 0, big.data(), kMaxPortMessageSize), B_OK);
  EXPECT_EQ(port_buffer_size(port), ssize_t(kMaxPortMessageSize));
  delete_port(port);
  EXPECT_EQ(find_port(nullptr), B_BAD_VALUE);
}

TEST_F(PortTest, NamesAreUniqueAndGoWithThePort) {
  port_id port = create_port(4, "KORVALIAPPort");
  ASSERT_GT(port, 0);
  EXPECT_EQ(find_port("KORVALIAPPort"), port);
  EXPECT_EQ(create_port(4, "KORVALIAPPort"), B_NAME_IN_USE);
  std::string path;
  ASSERT_EQ(korval_socket_path("port-", "KORVALIAPPort", &path), B_OK);
  struct stat st{};
  EXPECT_EQ(lstat(path.c_str(), &st), 0);
  ASSERT_EQ(delete_port(port), B_OK);
  EXPECT_EQ(find_port("KORVALIAPPort"), B_NAME_NOT_FOUND);
  // The socket file has to go with the port, as it stands for the name in the folder.
  EXPECT_NE(lstat(path.c_str(), &st), 0);
  // The name is free again.
  port = create_port(4, "KORVALIAPPort");
  EXPECT_GT(port, 0);
  delete_port(port);
}

TEST_F(PortTest, AnotherProcessFindsThePortAndWritesToIt) {
  port_id port = create_port(1, "CrossPort");
  ASSERT_GT(port, 0);
  EXPECT_EQ(run_peer({"write", "CrossPort", "77", "from the peer"}), 0);
  int32 code = 0;
  EXPECT_EQ(read_text(port, &code), "from the peer");
  EXPECT_EQ(code, 77);

  // The capacity holds for other processes too: full, a peer times out or only tries ...
  ASSERT_EQ(write_port(port, 1, "local", 5), B_OK);
  // The helper exits with 11 when its write timed out and with 12 when it would have blocked.
  EXPECT_EQ(run_peer({"write", "CrossPort", "2", "late", "50000"}), 11);
  EXPECT_EQ(run_peer({"write", "CrossPort", "2", "late", "0"}), 12);
  // ... or waits until the reader makes room, however long, even behind another writer.
  Peer first = start_peer({"write", "CrossPort", "3", "waited"});
  // Lets the first helper start waiting before the second one starts, since the reads below expect
  // their messages in that order.
  snooze(100000);
  Peer second = start_peer({"write", "CrossPort", "4", "queued behind"});
  snooze(1500000);
  // Messages of writers that still wait are not counted.
  EXPECT_EQ(port_count(port), 1);
  EXPECT_EQ(read_text(port, &code), "local");
  EXPECT_EQ(finish_peer(first), 0);
  EXPECT_EQ(read_text(port, &code), "waited");
  EXPECT_EQ(code, 3);
  EXPECT_EQ(finish_peer(second), 0);
  EXPECT_EQ(read_text(port, &code), "queued behind");
  EXPECT_EQ(code, 4);
  EXPECT_EQ(port_count(port), 0);

  ASSERT_EQ(delete_port(port), B_OK);
  // Exit code 10 means that find_port failed in the helper.
  EXPECT_EQ(run_peer({"write", "CrossPort", "1", "gone"}), 10);
}

// A forked child that ends normally must not take its parent's port with it.
TEST_F(PortTest, ForkedChildLeavesTheParentsPortAlone) {
  // Exit code 0 needs both of the helper's checks after the child's end: the socket file still
  // exists, and the port still answers a connection.
  EXPECT_EQ(run_peer({"fork-exit", "ForkedPort"}), 0);
}

// Speaks the socket protocol by hand to send what our own writer never would.
TEST_F(PortTest, MalformedAndOversizedInputIsDropped) {
  port_id port = create_port(4, "RawPort");
  ASSERT_GT(port, 0);
  std::string path;
  ASSERT_EQ(korval_socket_path("port-", "RawPort", &path), B_OK);

  // A frame starts with a four-byte length, lowest byte first, which also covers the four-byte
  // code. {20, 0, 0, 0} announces 20 bytes but only 5 follow, and {5, 0, 4, 0} announces 4 × 65536
  // + 5 = 262149.
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"payload shorter than a code", {2, 0, 0, 0, 'a', 'b'}},
      {"length above the limit", {0x05, 0x00, 0x04, 0x00, 1, 2, 3, 4}},
      {"huge length", {0xff, 0xff, 0xff, 0xff}},
      {"truncated frame", {20, 0, 0, 0, 1, 0, 0, 0, 'x'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int fd = -1;
    ASSERT_EQ(connect_unix_socket(path, kDeadline, &fd), B_OK);
    char answer = 0;
    // The port speaks first: with room in the queue, a client gets 'G' before it sends its frame.
    ASSERT_EQ(recv_all(fd, &answer, 1, kDeadline), B_OK);
    EXPECT_EQ(answer, 'G');
    ASSERT_EQ(send_all(fd, c.bytes.data(), c.bytes.size(), kDeadline), B_OK);
    // Ends the sending side only. The port sees the end of a truncated frame and need not wait for
    // more, while its answer can still be read.
    shutdown(fd, SHUT_WR);
    // Either a refusal or a closed connection; never "queued".
    status_t s = recv_all(fd, &answer, 1, kDeadline);
    if (s == B_OK) { EXPECT_EQ(answer, 'X'); }
    close(fd);
    EXPECT_EQ(port_count(port), 0);
  }
  // The port still works afterwards.
  EXPECT_EQ(run_peer({"write", "RawPort", "5", "fine"}), 0);
  int32 code = 0;
  EXPECT_EQ(read_text(port, &code), "fine");
  delete_port(port);
}

TEST_F(PortTest, AnotherUserIsRefused) {
  // Only root may switch to another user, which the helper does for --as-nobody.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
  port_id port = create_port(4, "GuardedPort");
  ASSERT_GT(port, 0);
  EXPECT_NE(run_peer({"--as-nobody", "write", "GuardedPort", "1", "intruder"}), 0);
  EXPECT_EQ(port_count(port), 0);
  delete_port(port);

  // Even a socket that another user can reach tells us who is on the other end.
  const kalvo_test::TempFolder shared("kalvo-peer");
  // The other user needs access to the folder, and below to the socket itself, or the connection
  // would fail before the user check is reached.
  ASSERT_EQ(chmod(shared.Path().c_str(), 0777), 0);
  const std::string socketPath = (shared / "s").string();
  int listener = -1;
  ASSERT_EQ(listen_unix_socket(socketPath, &listener), B_OK);
  ASSERT_EQ(chmod(socketPath.c_str(), 0777), 0);
  for (bool asNobody : {true, false}) {
    SCOPED_TRACE(asNobody ? "nobody" : "same user");
    std::vector<std::string> args = {"connect", socketPath};
    if (asNobody) args.insert(args.begin(), "--as-nobody");
    Peer peer = start_peer(args);
    int fd = -1;
    ASSERT_TRUE(eventually([&] { return (fd = accept(listener, nullptr, nullptr)) >= 0; }));
    EXPECT_EQ(peer_is_same_user(fd), !asNobody);
    // Closing ends the helper's wait in recv, so this must come before finish_peer.
    close(fd);
    EXPECT_EQ(finish_peer(peer), 0);
  }
  close(listener);
}

}  // namespace
