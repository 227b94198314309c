// Another process for the port tests.
//   kernel_port_peer [--as-nobody] write <port name> <code> <text> [timeout µs]
//     finds the port and writes one message; exit 0 when written, else the failing step:
//     10 not found, 11 timed out, 12 would block, 13 other write error, 20 cannot drop user.
//   kernel_port_peer [--as-nobody] connect <socket path>
//     connects, holds the connection until the other end closes it; exit 0, or 30.
#include <OS.h>

#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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
  if (argc - i == 2 && std::strcmp(argv[i], "connect") == 0) return hold_connection(argv[i + 1]);
  return 2;
}
