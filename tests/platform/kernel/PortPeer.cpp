// Another process for the port tests.
//   kernel_port_peer [--as-nobody] write <port name> <code> <text> [timeout µs]
//     finds the port and writes one message; exit 0 when written, else the failing step:
//     10 not found, 11 timed out, 12 would block, 13 other write error, 20 cannot drop user.
//   kernel_port_peer [--as-nobody] connect <socket path>
//     connects, holds the connection until the other end closes it; exit 0, or 30.
//   kernel_port_peer fork-exit <port name>
//     creates the port, forks a child that ends normally, then checks that the port still
//     answers: exit 0, 40 when the child took the socket away, 41 when nobody answers.
#include <OS.h>

#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// LeakSanitizer cannot stop the world in a forked child of a threaded process and hangs
// there; this helper's leaks are not what it tests.
extern "C" int __lsan_is_turned_off() { return 1; }

namespace {

int write_message(const char* name, const char* codeText, const char* text, const char* timeout) {
  port_id port = find_port(name);
  if (port < 0) return 10;
  int32 code = int32(std::strtol(codeText, nullptr, 10));
  status_t s = timeout == nullptr
                   ? write_port(port, code, text, std::strlen(text))
                   : write_port_etc(port, code, text, std::strlen(text), B_RELATIVE_TIMEOUT,
                                    std::strtoll(timeout, nullptr, 10));
  if (s == B_OK) return 0;
  if (s == B_TIMED_OUT) return 11;
  if (s == B_WOULD_BLOCK) return 12;
  return 13;
}

int hold_connection(const char* path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path, sizeof(addr.sun_path) - 1);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) return 30;
  char byte;
  (void)recv(fd, &byte, 1, 0);
  close(fd);
  return 0;
}

int fork_and_exit(const char* name) {
  port_id port = create_port(1, name);
  if (port < 0) return 42;
  pid_t child = fork();
  if (child == 0) std::exit(0);  // static destructors run, as in any child that returns
  int status = 0;
  waitpid(child, &status, 0);
  std::string path;
  struct stat st{};
  if (korval_socket_path("port-", name, &path) != B_OK || lstat(path.c_str(), &st) != 0) return 40;
  int fd = -1;
  char answer = 0;
  if (connect_unix_socket(path, 1000000, &fd) != B_OK || recv_all(fd, &answer, 1, 1000000) != B_OK)
    return 41;
  close(fd);
  delete_port(port);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  if (i < argc && std::strcmp(argv[i], "--as-nobody") == 0) {
    ++i;
    gid_t nogroup = 65534;
    if (setgroups(1, &nogroup) != 0 || setgid(65534) != 0 || setuid(65534) != 0) return 20;
  }
  if (argc - i >= 4 && std::strcmp(argv[i], "write") == 0)
    return write_message(argv[i + 1], argv[i + 2], argv[i + 3], argc - i >= 5 ? argv[i + 4] : nullptr);
  if (argc - i == 2 && std::strcmp(argv[i], "fork-exit") == 0) return fork_and_exit(argv[i + 1]);
  if (argc - i == 2 && std::strcmp(argv[i], "connect") == 0) return hold_connection(argv[i + 1]);
  return 2;
}
