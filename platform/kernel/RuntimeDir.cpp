/*
 * Makes the user's private folder and socket paths in it, and connects, listens and moves bytes
 * over Unix sockets with bounded waits. Public calls turn a timeout into one absolute deadline,
 * which the loops below them share, so retries and partial transfers do not extend it. Sockets
 * made here are non-blocking: each transfer is tried first, and wait_fd() is called only when it
 * would block. A frame is a 4-byte little-endian length followed by that many bytes.
 */
#include "RuntimeDir.h"

#include "OS.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Milliseconds left for poll(); -1 waits forever.
int poll_ms_left(bigtime_t deadline) {
  if (deadline == B_INFINITE_TIMEOUT) return -1;
  bigtime_t left = deadline - system_time();
  if (left <= 0) return 0;
  // Rounded up: 1500 us becomes 2 ms and 1 us becomes 1 ms. Rounding down would give 0 and end the
  // wait early.
  bigtime_t ms = (left + 999) / 1000;
  return ms > 1000000 ? 1000000 : int(ms);
}

bigtime_t deadline_after(bigtime_t timeout) {
  if (timeout == B_INFINITE_TIMEOUT || timeout < 0) return B_INFINITE_TIMEOUT;
  bigtime_t now = system_time();
  // The test subtracts rather than adds, so a huge timeout becomes forever instead of overflowing.
  // A timeout of 0 gives a deadline of now.
  return timeout > B_INFINITE_TIMEOUT - now ? B_INFINITE_TIMEOUT : now + timeout;
}

status_t check_private_dir(const std::string& dir) {
  struct stat st{};
  if (lstat(dir.c_str(), &st) != 0) return b_status_from_errno(errno);
  // lstat() does not follow a symbolic link, so a link fails as not a directory. Mode 0700 passes;
  // 0750 fails, since 0750 & 077 is 050.
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0)
    return B_PERMISSION_DENIED;
  return B_OK;
}

status_t make_private_dir(const std::string& dir) {
  // A folder that exists already is accepted here but has to pass the same check, as someone else
  // may have made it.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return b_status_from_errno(errno);
  return check_private_dir(dir);
}

bool fill_address(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  // >= keeps one byte for the terminating zero that the copy below includes.
  if (path.size() >= sizeof(addr->sun_path)) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

status_t wait_fd(int fd, short events, bigtime_t deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    // The time left is worked out anew on each round, so signals that interrupt poll() do not
    // lengthen the wait.
    int r = poll(&p, 1, poll_ms_left(deadline));
    if (r > 0) return B_OK;
    if (r == 0) return B_TIMED_OUT;
    if (errno != EINTR) return b_status_from_errno(errno);
  }
}

status_t send_until(int fd, const char* p, size_t size, bigtime_t deadline) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into EPIPE; otherwise SIGPIPE would by default
    // end the process. A partial send just moves p forward.
    ssize_t n = send(fd, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      p += n;
      size -= size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      status_t s = wait_fd(fd, POLLOUT, deadline);
      if (s != B_OK) return s;
      continue;
    }
    return (n < 0 && errno != EPIPE && errno != ECONNRESET) ? b_status_from_errno(errno)
                                                           : B_BUSTED_PIPE;
  }
  return B_OK;
}

status_t recv_until(int fd, char* p, size_t size, bigtime_t deadline) {
  while (size > 0) {
    ssize_t n = recv(fd, p, size, MSG_DONTWAIT);
    if (n > 0) {
      p += n;
      size -= size_t(n);
      continue;
    }
    // The peer closed before all bytes came; bytes already received do not make this a success.
    if (n == 0) return B_BUSTED_PIPE;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      status_t s = wait_fd(fd, POLLIN, deadline);
      if (s != B_OK) return s;
      continue;
    }
    return errno == ECONNRESET ? B_BUSTED_PIPE : b_status_from_errno(errno);
  }
  return B_OK;
}

}  // namespace

team_id current_team() { return getpid(); }

status_t korval_runtime_dir(std::string* path) {
  if (path == nullptr) return B_BAD_VALUE;
  std::string dir;
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  // A relative or unset value falls back to /tmp, for uid 1000 to /tmp/korval-1000.
  if (xdg != nullptr && xdg[0] == '/') {
    dir = (std::filesystem::path(xdg) / "korval").string();
  } else {
    dir = "/tmp/korval-" + std::to_string(geteuid());
  }
  status_t s = make_private_dir(dir);
  if (s != B_OK) return s;
  *path = dir + '/';
  return B_OK;
}

status_t korval_socket_path(const char* prefix, const char* name, std::string* path) {
  if (prefix == nullptr || name == nullptr || path == nullptr) return B_BAD_VALUE;
  std::string result;
  status_t s = korval_runtime_dir(&result);
  if (s != B_OK) return s;
  result += prefix;
  static const char hex[] = "0123456789ABCDEF";
  for (const char* c = name; *c != '\0'; ++c) {
    // Other bytes become % and two hex digits: '/' is 0x2F and gives %2F, so a name cannot leave
    // the folder. '%' is escaped too, so different names give different files. Unsigned, because b
    // >> 4 indexes hex.
    unsigned char b = static_cast<unsigned char>(*c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '.' ||
        b == '_' || b == '-') {
      result += char(b);
    } else {
      result += '%';
      result += hex[b >> 4];
      result += hex[b & 15];
    }
  }
  if (result.size() >= sizeof(sockaddr_un::sun_path)) return B_NAME_TOO_LONG;
  *path = result;
  return B_OK;
}

bool peer_is_same_user(int socketFd) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
    return false;
  return cred.uid == geteuid();
}

status_t listen_unix_socket(const std::string& path, int* fd) {
  if (fd == nullptr) return B_BAD_VALUE;
  sockaddr_un addr;
  if (!fill_address(path, &addr)) return B_NAME_TOO_LONG;
  int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) return b_status_from_errno(errno);
  // A socket file outlives the process that bound it and makes bind() fail. The second round binds
  // again after such a file was removed.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
      if (listen(s, 64) != 0) {
        status_t err = b_status_from_errno(errno);
        // bind() already created the file, so it has to go as well.
        unlink(path.c_str());
        close(s);
        return err;
      }
      *fd = s;
      return B_OK;
    }
    if (errno != EADDRINUSE || attempt > 0) break;
    // Only a socket nobody answers on may be replaced.
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) break;
    int answer = -1;
    if (connect_unix_socket(path, 200000, &answer) == B_OK) {
      close(answer);
      close(s);
      return B_NAME_IN_USE;
    }
    unlink(path.c_str());
  }
  // errno is read before close(), which may change it.
  status_t err = errno == EADDRINUSE ? B_NAME_IN_USE : b_status_from_errno(errno);
  close(s);
  return err;
}

status_t connect_unix_socket(const std::string& path, bigtime_t timeout, int* fd) {
  if (fd == nullptr) return B_BAD_VALUE;
  sockaddr_un addr;
  if (!fill_address(path, &addr)) return B_NAME_TOO_LONG;
  int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) return b_status_from_errno(errno);
  bigtime_t deadline = deadline_after(timeout);
  status_t result = B_OK;
  for (;;) {
    if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) break;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {
      // The listener's backlog is full: wait for it to accept, bounded.
      if (poll_ms_left(deadline) == 0) {
        result = B_TIMED_OUT;
        break;
      }
      // A non-blocking Unix connect() that gets EAGAIN has not started, so there is nothing to
      // poll for; it is tried again every 2 ms until the deadline.
      usleep(2000);
      continue;
    }
    result = (errno == ENOENT || errno == ECONNREFUSED) ? B_NAME_NOT_FOUND
                                                         : b_status_from_errno(errno);
    break;
  }
  // The listening side is checked too, before the caller sends it anything.
  if (result == B_OK && !peer_is_same_user(s)) result = B_PERMISSION_DENIED;
  if (result != B_OK) {
    close(s);
    return result;
  }
  *fd = s;
  return B_OK;
}

status_t send_all(int fd, const void* data, size_t size, bigtime_t timeout) {
  if (data == nullptr && size > 0) return B_BAD_VALUE;
  return send_until(fd, static_cast<const char*>(data), size, deadline_after(timeout));
}

status_t recv_all(int fd, void* data, size_t size, bigtime_t timeout) {
  if (data == nullptr && size > 0) return B_BAD_VALUE;
  return recv_until(fd, static_cast<char*>(data), size, deadline_after(timeout));
}

status_t write_frame(int fd, const void* data, size_t size, bigtime_t timeout) {
  if ((data == nullptr && size > 0) || size > UINT32_MAX) return B_BAD_VALUE;
  bigtime_t deadline = deadline_after(timeout);
  // Each cast keeps the lowest eight bits: size 300 is 0x12C and goes out as 2C 01 00 00.
  unsigned char header[4] = {uint8(size), uint8(size >> 8), uint8(size >> 16), uint8(size >> 24)};
  status_t s = send_until(fd, reinterpret_cast<const char*>(header), 4, deadline);
  if (s != B_OK) return s;
  return send_until(fd, static_cast<const char*>(data), size, deadline);
}

status_t read_frame(int fd, std::vector<char>* out, size_t maxSize, bigtime_t timeout) {
  if (out == nullptr) return B_BAD_VALUE;
  bigtime_t deadline = deadline_after(timeout);
  unsigned char header[4];
  status_t s = recv_until(fd, reinterpret_cast<char*>(header), 4, deadline);
  if (s != B_OK) return s;
  uint32 length = uint32(header[0]) | uint32(header[1]) << 8 | uint32(header[2]) << 16 |
                  uint32(header[3]) << 24;
  // Checked before the allocation, so a bad header cannot make this process reserve up to 4 GB.
  if (length > maxSize) return B_BAD_DATA;
  std::vector<char> payload(length);
  s = recv_until(fd, payload.data(), length, deadline);
  if (s != B_OK) return s;
  // Swapped in only once complete, so *out keeps its old content on failure.
  out->swap(payload);
  return B_OK;
}
