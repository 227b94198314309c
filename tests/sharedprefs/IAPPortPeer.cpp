// Another process that writes to the common preferences window's port "KORVALIAPPort".
//   iap_port_peer [--as-nobody] send <file>
//     one port message, code 0, holding the file's bytes; exit 0 when written, 10 no port,
//     13 write error, 14 unreadable file, 20 cannot drop to the user nobody.
//   iap_port_peer hold
//     makes the port, as a window in another program would, says "ready" on stdout and
//     sleeps (never reading) until it is killed; exit 40 when the port cannot be made.
//   iap_port_peer stall <seconds> | die-mid-send
//     connects to the port's socket, is let in, sends the first bytes of a message and then
//     waits that long, or ends at once without sending the rest; exit 0, 30 no connection.
#include <OS.h>
#include <RuntimeDir.h>

#include <SharedPrefsProtocol.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

int send_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 14;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  port_id port = find_port(IAP_PORT_NAME);
  if (port < 0) return 10;
  return write_port_etc(port, 0, bytes.data(), bytes.size(), B_RELATIVE_TIMEOUT, 5000000) == B_OK
             ? 0
             : 13;
}

int send_part(int seconds) {
  std::string path;
  int fd = -1;
  char answer = 0;
  if (korval_socket_path("port-", IAP_PORT_NAME, &path) != B_OK ||
      connect_unix_socket(path, 1000000, &fd) != B_OK || recv_all(fd, &answer, 1, 1000000) != B_OK)
    return 30;
  // Half of a frame's length word: the reader waits for the rest.
  const char part[2] = {0x40, 0x00};
  send_all(fd, part, sizeof part, 1000000);
  if (seconds > 0) sleep(unsigned(seconds));
  _exit(0);
}

int hold_port() {
  if (create_port(IAP_PORT_CAPACITY, IAP_PORT_NAME) < 0) return 40;
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  if (i < argc && std::strcmp(argv[i], "--as-nobody") == 0) {
    gid_t nogroup = 65534;
    if (setgroups(1, &nogroup) != 0 || setgid(65534) != 0 || setuid(65534) != 0) return 20;
    i++;
  }
  if (i + 1 < argc && std::strcmp(argv[i], "send") == 0) return send_file(argv[i + 1]);
  if (i + 1 < argc && std::strcmp(argv[i], "stall") == 0) return send_part(std::atoi(argv[i + 1]));
  if (i < argc && std::strcmp(argv[i], "die-mid-send") == 0) return send_part(0);
  if (i < argc && std::strcmp(argv[i], "hold") == 0) return hold_port();
  return 2;
}
