// A private X server for the tests that need a real one, on a display number it chose itself.
#pragma once

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kalvo_test {

class Xvfb {
 public:
  Xvfb() { Start(); }
  ~Xvfb() {
    if (fPid <= 0) return;
    kill(fPid, SIGTERM);
    int status = 0;
    waitpid(fPid, &status, 0);
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool Ready() const { return fReady; }
  const std::string& Display() const { return fDisplay; }

 private:
  // -displayfd: the server takes the first number whose sockets it can hold and tells it once
  // it accepts clients. A number picked here from the files in /tmp could be taken by another
  // test's server (or still be held by one that is stopping) before ours starts.
  void Start() {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    fPid = fork();
    if (fPid == 0) {
      // The server goes with the test, even when the test crashes.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      int null = open("/dev/null", O_WRONLY);
      if (null >= 0) {
        dup2(null, 1);
        dup2(null, 2);
      }
      const int fd = dup(ready[1]);  // without close-on-exec
      const std::string fdText = std::to_string(fd);
      execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    if (fPid < 0) {
      close(ready[0]);
      return;
    }
    // The number and a newline; end of file when the server gave up.
    std::string number;
    for (;;) {
      pollfd p{ready[0], POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) break;
      char c = 0;
      if (read(ready[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(ready[0]);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return;
    fDisplay = ":" + number;
    fReady = true;
  }

  std::string fDisplay;
  pid_t fPid = -1;
  bool fReady = false;
};

}  // namespace kalvo_test
