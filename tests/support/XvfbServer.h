// A private X server for the tests that need a real one: the first free display from :91 on.
#pragma once

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kalvo_test {

class Xvfb {
 public:
  Xvfb() {
    // Another test may take a free number at the same moment: try the next ones.
    for (int n = 91; n < 250 && !fReady; n++) {
      if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
          std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
        continue;
      fDisplay = ":" + std::to_string(n);
      Start();
    }
  }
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
  void Start() {
    const std::string d = fDisplay;
    fPid = fork();
    if (fPid == 0) {
      // The server goes with the test, even when the test crashes.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      int null = open("/dev/null", O_WRONLY);
      if (null >= 0) {
        dup2(null, 1);
        dup2(null, 2);
      }
      execlp("Xvfb", "Xvfb", d.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    const std::string socket = "/tmp/.X11-unix/X" + fDisplay.substr(1);
    for (int i = 0; i < 200 && fPid > 0; i++) {
      int status = 0;
      if (waitpid(fPid, &status, WNOHANG) == fPid) {
        fPid = -1;  // it gave up (the display was taken)
        return;
      }
      if (std::filesystem::exists(socket)) {
        fReady = true;
        return;
      }
      usleep(50000);
    }
  }

  std::string fDisplay;
  pid_t fPid = -1;
  bool fReady = false;
};

}  // namespace kalvo_test
