// BMessenger: the address of a handler in a looper, in this process or in another running
// application of the same user.
//
// A messenger is a value (team, looper, handler) and never a pointer: a messenger whose
// looper or handler was deleted is simply !IsValid() and sending through it fails with
// B_BAD_PORT_ID. A messenger flattens (B_MESSENGER_TYPE, 16 bytes) and stays meaningful in
// another process of the same user.
//
// Sending. SendMessage copies the message. The asynchronous form returns once the copy is
// queued (local) or written to the target's application port (remote). The synchronous form
// waits for the reply; called on the main thread it keeps the event loop running while it
// waits (a nested loop: the calling handler's looper is not re-entered), and it answers
// B_WOULD_BLOCK at once when the target looper is the one being dispatched on the main thread
// (its reply could never come). A message deleted unanswered sends B_NO_REPLY back, so a
// waiting sender receives a reply whose what is B_NO_REPLY.
#pragma once

#include <Message.h>
#include <SupportDefs.h>

using team_id = pid_t;

class BHandler;
class BLooper;

class BMessenger {
 public:
  BMessenger();  // invalid
  // A local handler (and its looper), or a looper's preferred handler when handler is null.
  // *result: B_OK, B_BAD_VALUE (both null), B_MISMATCHED_VALUES (handler of another looper),
  // B_BAD_HANDLER (a handler that belongs to no looper).
  explicit BMessenger(const BHandler* handler, const BLooper* looper = nullptr,
                      status_t* result = nullptr);
  // The application object of a running application: by signature (the oldest such running
  // application unless team is given), by team (signature may be null), or both.
  // *result: B_OK, B_BAD_VALUE, B_BAD_TEAM_ID (no such application), B_MISMATCHED_VALUES.
  explicit BMessenger(const char* signature, team_id team = -1, status_t* result = nullptr);
  BMessenger(const BMessenger&) = default;
  BMessenger& operator=(const BMessenger&) = default;
  ~BMessenger() = default;

  bool operator==(const BMessenger& other) const;
  bool operator!=(const BMessenger& other) const { return !(*this == other); }

  // Local targets: the looper and handler still exist. Remote targets: the application's port
  // is still there.
  bool IsValid() const;
  bool IsTargetLocal() const;
  // The local target (null for a remote one or one that went away); *looper likewise.
  // For a messenger to the preferred handler, Target answers null and *looper the looper.
  BHandler* Target(BLooper** looper) const;
  team_id Team() const { return fTeam; }
  bool LockTarget() const;
  status_t LockTargetWithTimeout(bigtime_t timeout) const;

  // replyTo: where replies go (null: the application object). timeout bounds the delivery.
  status_t SendMessage(uint32 command, BHandler* replyTo = nullptr) const;
  status_t SendMessage(BMessage* message, BHandler* replyTo = nullptr,
                       bigtime_t timeout = B_INFINITE_TIMEOUT) const;
  status_t SendMessage(BMessage* message, BMessenger replyTo,
                       bigtime_t timeout = B_INFINITE_TIMEOUT) const;
  // Synchronous. *reply receives the answer (B_NO_REPLY when the message was deleted
  // unanswered). B_TIMED_OUT when delivery or reply took too long, B_BAD_PORT_ID for an
  // invalid target or a remote one whose process ended before it answered (the wait stops
  // within a fraction of a second then), B_WOULD_BLOCK as above.
  status_t SendMessage(uint32 command, BMessage* reply) const;
  status_t SendMessage(BMessage* message, BMessage* reply,
                       bigtime_t deliveryTimeout = B_INFINITE_TIMEOUT,
                       bigtime_t replyTimeout = B_INFINITE_TIMEOUT) const;

  // Identity used by the transport and by BMessage's messenger fields.
  static constexpr int32 kPreferredHandler = -1;
  static constexpr int32 kApplicationLooper = 0;  // the application object of fTeam
  int32 LooperToken() const { return fLooper; }
  int32 HandlerToken() const { return fHandler; }
  static BMessenger FromTokens(team_id team, int32 looperToken, int32 handlerToken);

 private:
  team_id fTeam = -1;
  int32 fLooper = -1;   // looper token, kApplicationLooper for a remote application object
  int32 fHandler = -1;  // handler token or kPreferredHandler
};
