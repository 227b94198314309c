/*
 * Tests the private runtime folder, the socket paths built inside it and the length-prefixed
 * frames sent over sockets. The folder tests point XDG_RUNTIME_DIR at a temporary folder and
 * restore the old value afterwards. The frame test needs no folder: it uses connected socket pairs
 * and writes at one end what it reads at the other. Results passed through pointers are given old
 * contents first, to show that a failed call leaves them alone.
 */
#include <RuntimeDir.h>
#include <TempFolder.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class RuntimeDirTest : public testing::Test {
 protected:
  void SetUp() override {
    base_ = folder_.Path().string();
    ASSERT_FALSE(base_.empty());
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old) saved_ = old;
    // Tells an unset variable from one set to an empty string, so that TearDown can restore either
    // state.
    hadOld_ = old != nullptr;
    setenv("XDG_RUNTIME_DIR", base_.c_str(), 1);
  }
  void TearDown() override {
    if (hadOld_)
      setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
  }
  kalvo_test::TempFolder folder_{"kalvo-rtdir"};
  std::string base_, saved_;
  bool hadOld_ = false;
};

TEST_F(RuntimeDirTest, MadePrivateAndReused) {
  std::string dir;
  ASSERT_EQ(korval_runtime_dir(&dir), B_OK);
  EXPECT_EQ(dir, base_ + "/korval/");
  struct stat st{};
  ASSERT_EQ(lstat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The second call finds the folder already there and must accept it.
  EXPECT_EQ(korval_runtime_dir(&dir), B_OK);
}

TEST_F(RuntimeDirTest, UnsafeFolderRefused) {
  std::string target = base_ + "/elsewhere";
  ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
  // Each row puts something unacceptable where the folder belongs. The two access rows call chmod
  // after mkdir because the umask may remove bits from the mode given to mkdir.
  struct Case {
    const char* what;
    void (*make)(const std::string& dir, const std::string& target);
  } cases[] = {
      {"link", [](const std::string& d, const std::string& t) { ASSERT_EQ(symlink(t.c_str(), d.c_str()), 0); }},
      {"group access", [](const std::string& d, const std::string&) { ASSERT_EQ(mkdir(d.c_str(), 0750), 0); chmod(d.c_str(), 0750); }},
      {"other access", [](const std::string& d, const std::string&) { ASSERT_EQ(mkdir(d.c_str(), 0701), 0); chmod(d.c_str(), 0701); }},
      {"plain file", [](const std::string& d, const std::string&) { int fd = open(d.c_str(), O_CREAT | O_WRONLY, 0600); ASSERT_GE(fd, 0); close(fd); }},
  };
  std::string dir = base_ + "/korval";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make(dir, target);
    std::string path = "untouched";
    EXPECT_EQ(korval_runtime_dir(&path), B_PERMISSION_DENIED);
    EXPECT_EQ(path, "untouched");
    // Clears the place for the next row. Without a slash at the end, rm removes the link itself
    // and not the folder it leads to.
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
}

TEST_F(RuntimeDirTest, SocketPathEscapesNamesAndChecksLength) {
  std::string path;
  ASSERT_EQ(korval_socket_path("port-", "KORVALIAPPort", &path), B_OK);
  EXPECT_EQ(path, base_ + "/korval/port-KORVALIAPPort");
  ASSERT_EQ(korval_socket_path("app-", "application/x-vnd.A b", &path), B_OK);
  // A slash would split the name into folders, so it becomes %2F, and the space becomes %20; dots
  // and hyphens stay.
  EXPECT_EQ(path, base_ + "/korval/app-application%2Fx-vnd.A%20b");
  // A socket address holds only a short path, 108 bytes on Linux, so 120 characters cannot fit.
  EXPECT_EQ(korval_socket_path("port-", std::string(120, 'x').c_str(), &path), B_NAME_TOO_LONG);
}

TEST(FrameTest, RoundTripAndBadInput) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  std::vector<char> out = {'o', 'l', 'd'};

  ASSERT_EQ(write_frame(sv[0], "hello", 5, 1000000), B_OK);
  // A frame without payload is valid, and reading it empties the vector that held "hello".
  ASSERT_EQ(write_frame(sv[0], nullptr, 0, 1000000), B_OK);
  ASSERT_EQ(read_frame(sv[1], &out, 16, 1000000), B_OK);
  EXPECT_EQ(std::string(out.begin(), out.end()), "hello");
  ASSERT_EQ(read_frame(sv[1], &out, 16, 1000000), B_OK);
  EXPECT_TRUE(out.empty());

  // Nothing sent: bounded wait.
  out = {'o'};
  EXPECT_EQ(read_frame(sv[1], &out, 16, 20000), B_TIMED_OUT);
  EXPECT_EQ(out.size(), 1u);

  // A length above the reader's limit is refused before any payload is read.
  ASSERT_EQ(write_frame(sv[0], "0123456789abcdefX", 17, 1000000), B_OK);
  // 17 bytes against a limit of 16.
  EXPECT_EQ(read_frame(sv[1], &out, 16, 1000000), B_BAD_DATA);
  EXPECT_EQ(out.size(), 1u);
  // The refused payload is still unread in this pair, so the next part starts with a new one.
  close(sv[0]);
  close(sv[1]);

  // The peer goes away in the middle of a frame.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  // Announces 10 bytes but delivers 2.
  const unsigned char partial[] = {10, 0, 0, 0, 'a', 'b'};
  ASSERT_EQ(send_all(sv[0], partial, sizeof(partial), 1000000), B_OK);
  close(sv[0]);
  EXPECT_EQ(read_frame(sv[1], &out, 16, 1000000), B_BUSTED_PIPE);
  EXPECT_EQ(out.size(), 1u);
  // Writing to a closed peer reports it instead of raising SIGPIPE.
  EXPECT_EQ(write_frame(sv[1], "x", 1, 1000000), B_BUSTED_PIPE);
  close(sv[1]);
}

}  // namespace
