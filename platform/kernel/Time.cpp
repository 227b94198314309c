/*
 * Supplies the monotonic microsecond clock, the sleeps, and the rules that turn a caller's flags
 * and timeout into one absolute deadline. Relative times are added to system_time() once, so a
 * wait that is interrupted and resumed does not grow longer.
 */
#include "KernelPrivate.h"

#include <cerrno>
#include <ctime>

namespace {

timespec to_timespec(bigtime_t us) {
  timespec ts{};
  // 5250000 µs becomes 5 s and 250000000 ns.
  ts.tv_sec = time_t(us / 1000000);
  ts.tv_nsec = long((us % 1000000) * 1000);
  return ts;
}

}  // namespace

bigtime_t system_time() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return bigtime_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

status_t snooze_until(bigtime_t when, int timebase) {
  if (timebase != B_SYSTEM_TIMEBASE) return B_BAD_VALUE;
  if (when <= system_time()) return B_OK;
  kernel_private::BlockedState asleep(B_THREAD_ASLEEP);
  timespec due = to_timespec(when);
  // An absolute sleep resumed after a signal still ends at the same instant.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
  }
  return B_OK;
}

status_t snooze(bigtime_t microseconds) {
  if (microseconds <= 0) return B_OK;
  bigtime_t now = system_time();
  // Caps the sum at B_INFINITE_TIMEOUT, where it would otherwise overflow.
  if (microseconds > B_INFINITE_TIMEOUT - now) microseconds = B_INFINITE_TIMEOUT - now;
  return snooze_until(now + microseconds, B_SYSTEM_TIMEBASE);
}

namespace kernel_private {

bigtime_t deadline_from(uint32 flags, bigtime_t timeout) {
  // The absolute flag wins when both are set; with neither, the timeout is ignored and the wait
  // has no end.
  if (flags & B_ABSOLUTE_TIMEOUT) return timeout;
  if (flags & B_RELATIVE_TIMEOUT) {
    if (timeout == B_INFINITE_TIMEOUT) return B_INFINITE_TIMEOUT;
    bigtime_t now = system_time();
    if (timeout <= 0) return now;
    return timeout > B_INFINITE_TIMEOUT - now ? B_INFINITE_TIMEOUT : now + timeout;
  }
  return B_INFINITE_TIMEOUT;
}

bool is_poll(uint32 flags, bigtime_t timeout) {
  return (flags & B_ABSOLUTE_TIMEOUT) == 0 && (flags & B_RELATIVE_TIMEOUT) != 0 && timeout <= 0;
}

}  // namespace kernel_private
