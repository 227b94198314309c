// Helpers shared by the kernel's implementation files; not part of the interface.
#pragma once

#include "OS.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace kernel_private {

// B_INFINITE_TIMEOUT when the flags ask for no timeout.
bigtime_t deadline_from(uint32 flags, bigtime_t timeout);
// True when the flags make a call only try once (relative timeout of 0 or less).
bool is_poll(uint32 flags, bigtime_t timeout);

// A port's or thread's name as the kernel keeps it: at most B_OS_NAME_LENGTH - 1 bytes.
inline std::string clip_name(const char* name) {
  if (name == nullptr) return std::string();
  return std::string(name, strnlen(name, B_OS_NAME_LENGTH - 1));
}

// Waits on `cv` until `ready()` or the deadline: B_OK, B_TIMED_OUT, or B_WOULD_BLOCK for a
// call that may only try.
template <class Ready>
status_t wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                    bigtime_t deadline, bool poll, Ready ready) {
  if (ready()) return B_OK;
  if (poll) return B_WOULD_BLOCK;
  if (deadline == B_INFINITE_TIMEOUT) {
    cv.wait(lock, ready);
    return B_OK;
  }
  for (;;) {
    bigtime_t left = deadline - system_time();
    if (left <= 0) return ready() ? B_OK : B_TIMED_OUT;
    cv.wait_for(lock, std::chrono::microseconds(left));
    if (ready()) return B_OK;
  }
}

// Marks the calling thread as blocked in a given state for get_thread_info.
class BlockedState {
 public:
  explicit BlockedState(thread_state state);
  ~BlockedState();
  BlockedState(const BlockedState&) = delete;
  BlockedState& operator=(const BlockedState&) = delete;
};

}  // namespace kernel_private

namespace kernel_private {

// A port message on the wire is one frame (RuntimeDir.h) whose payload is
//   int32 code, little-endian, then the message bytes (at most kMaxPortMessageSize).
// Exchange, one connection per message:
//   reader -> writer  'G' (room reserved, send now) or 'W' (full; 'G' follows when room)
//   writer -> reader  the frame
//   reader -> writer  'A' (queued) or 'X' (dropped as malformed)
// The reader closes the connection without a word when the port is deleted.
inline constexpr size_t kMaxPortPayload = 4 + kMaxPortMessageSize;

// Splits a received payload; false when it is too short or too long.
bool decode_port_payload(const std::vector<char>& payload, int32* code, const char** data,
                         size_t* size);

}  // namespace kernel_private
