// Polls a condition that another thread or process makes true: every wait in a test ends, even
// when the code under test is wrong.
#pragma once

#include <chrono>
#include <thread>

namespace kalvo_test {

// True as soon as done() is; false once `deadline` has passed without it. A done() that is
// costly to ask (another program) is asked less often.
template <class F>
bool eventually(F done, std::chrono::milliseconds deadline = std::chrono::seconds(5),
                std::chrono::milliseconds every = std::chrono::milliseconds(1)) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(every);
  }
  return true;
}

}  // namespace kalvo_test
