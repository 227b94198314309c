// The bench's hosts run until SIGINT or SIGTERM. Make one first thing in main: the signals are
// blocked before any thread exists, so that only Wait sees them.
#pragma once

#include <csignal>

namespace kalvo_bench {

class StopSignal {
 public:
  StopSignal() {
    sigemptyset(&fSet);
    sigaddset(&fSet, SIGINT);
    sigaddset(&fSet, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &fSet, nullptr);
  }
  void Wait() const {
    int signal = 0;
    sigwait(&fSet, &signal);
  }

 private:
  sigset_t fSet;
};

}  // namespace kalvo_bench
