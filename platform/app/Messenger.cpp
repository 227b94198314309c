/*
 * Turns a handler, a looper or a running application into three numbers (team, looper, handler)
 * and sends messages to whatever they name. The constructors fill the numbers in only after their
 * checks pass, so a failed one leaves an invalid messenger. The SendMessage forms check the
 * target, run the message through prepare() and hand it to deliver(), or to send_and_wait() when
 * the caller wants the reply. No pointer is kept: local objects are looked up by token at each
 * use. The last part packs the numbers into a message field and back.
 */
#include <Messenger.h>

#include "AppKitPrivate.h"
#include "MessagePrivate.h"

#include <Handler.h>
#include <Looper.h>
#include <Roster.h>

#include <cstring>

using namespace kalvo_app;

BMessenger::BMessenger() = default;

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result) {
  status_t status = B_OK;
  if (!handler && !looper) {
    status = B_BAD_VALUE;
  } else if (handler) {
    // The owner comes from the token registry. A looper is registered there as its own owner, so
    // one passed as the handler is accepted and its token is stored twice.
    BLooper* owner = handler_looper(handler);
    if (!owner) status = B_BAD_HANDLER;
    else if (looper && looper != owner) status = B_MISMATCHED_VALUES;
    else {
      fTeam = self_team();
      fLooper = owner->Token();
      fHandler = handler->Token();
    }
  } else {
    fTeam = self_team();
    fLooper = looper->Token();
    fHandler = kPreferredHandler;
  }
  if (result) *result = status;
}

BMessenger::BMessenger(const char* signature, team_id team, status_t* result) {
  status_t status = B_OK;
  if (!signature && team < 0) {
    status = B_BAD_VALUE;
  } else {
    // When nothing matches, TeamFor answers a negative status, which the next test catches as a
    // bad team.
    if (team < 0) team = be_roster->TeamFor(signature);
    app_info info;
    if (team < 0 || be_roster->GetAppInfo(team, &info) != B_OK) {
      status = B_BAD_TEAM_ID;
    } else if (signature && strcasecmp(info.signature, signature) != 0) {
      status = B_MISMATCHED_VALUES;
    } else {
      fTeam = team;
      // This token is resolved at lookup to the current application looper, so it also works when
      // the team is this process.
      fLooper = kApplicationLooper;
      fHandler = kPreferredHandler;
    }
  }
  if (result) *result = status;
}

BMessenger BMessenger::FromTokens(team_id team, int32 looperToken, int32 handlerToken) {
  BMessenger m;
  m.fTeam = team;
  m.fLooper = looperToken;
  m.fHandler = handlerToken;
  return m;
}

// Compares the stored numbers, not the objects reached. A messenger made from this application's
// signature (looper 0) differs from one made from its looper pointer (the looper's real token).
bool BMessenger::operator==(const BMessenger& o) const {
  return fTeam == o.fTeam && fLooper == o.fLooper && fHandler == o.fHandler;
}

bool BMessenger::IsValid() const {
  if (fTeam <= 0) return false;
  if (!IsTargetLocal()) return team_port_exists(fTeam);
  if (fHandler == kPreferredHandler) return find_looper(fLooper) != nullptr;
  // The handler must still belong to the same looper; one that moved to another looper makes the
  // messenger invalid.
  return find_handler(fHandler, fLooper) != nullptr;
}

bool BMessenger::IsTargetLocal() const { return fTeam == self_team(); }

BHandler* BMessenger::Target(BLooper** looper) const {
  BLooper* l = IsTargetLocal() ? find_looper(fLooper) : nullptr;
  BHandler* handler = nullptr;
  if (l && fHandler != kPreferredHandler) {
    handler = find_handler(fHandler, fLooper);
    // Clearing the looper too lets callers tell a vanished handler (both null) from the preferred
    // handler (null with a looper).
    if (!handler) l = nullptr;
  }
  if (looper) *looper = l;
  return handler;
}

bool BMessenger::LockTarget() const { return LockTargetWithTimeout(B_INFINITE_TIMEOUT) == B_OK; }

// On B_OK the caller holds the looper's lock and has to release it.
status_t BMessenger::LockTargetWithTimeout(bigtime_t timeout) const {
  if (!IsTargetLocal()) return B_BAD_VALUE;
  // The shared pointer keeps the lock object alive while this thread waits, even if the looper is
  // deleted meanwhile.
  std::shared_ptr<BLooperLock> lock = find_lock(fLooper);
  if (!lock) return B_BAD_PORT_ID;
  if (status_t status = lock->Acquire(timeout); status != B_OK) return status;
  // The target may have gone during the wait, so it is checked again, and the lock is given back
  // on failure.
  if (!IsValid()) {
    lock->Release();
    return B_BAD_PORT_ID;
  }
  return B_OK;
}

status_t BMessenger::SendMessage(uint32 command, BHandler* replyTo) const {
  BMessage message(command);
  return SendMessage(&message, replyTo);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler* replyTo, bigtime_t timeout) const {
  if (!message) return B_BAD_VALUE;
  if (fTeam <= 0) return B_BAD_PORT_ID;
  if (IsTargetLocal() && !IsValid()) return B_BAD_PORT_ID;
  return deliver(address_of(*this), prepare(*message, address_of_handler(replyTo)), timeout);
}

status_t BMessenger::SendMessage(BMessage* message, BMessenger replyTo, bigtime_t timeout) const {
  if (!message) return B_BAD_VALUE;
  if (fTeam <= 0) return B_BAD_PORT_ID;
  if (IsTargetLocal() && !IsValid()) return B_BAD_PORT_ID;
  return deliver(address_of(*this), prepare(*message, address_of(replyTo)), timeout);
}

status_t BMessenger::SendMessage(uint32 command, BMessage* reply) const {
  BMessage message(command);
  return SendMessage(&message, reply);
}

status_t BMessenger::SendMessage(BMessage* message, BMessage* reply, bigtime_t deliveryTimeout,
                                 bigtime_t replyTimeout) const {
  if (!message || !reply) return B_BAD_VALUE;
  if (fTeam <= 0) return B_BAD_PORT_ID;
  if (IsTargetLocal() && !IsValid()) return B_BAD_PORT_ID;
  // The reply address is empty because the answer comes back through *reply, not to a handler.
  return send_and_wait(address_of(*this), prepare(*message, Address()), reply, deliveryTimeout,
                       replyTimeout);
}

// ---- messengers as message fields: team, looper, handler, reserved; int32 little-endian

namespace {

constexpr size_t kMessengerSize = 16;

void put32(char* p, int32 v) {
  // Shifting is done on the unsigned value, so negative tokens work: -1 becomes four 0xff bytes
  // and 258 becomes 02 01 00 00.
  uint32 u = uint32(v);
  for (int i = 0; i < 4; i++) p[i] = char((u >> (8 * i)) & 0xff);
}

int32 get32(const char* p) {
  uint32 u = 0;
  // Without the uint8 step a byte such as 0x80 could be sign-extended and overwrite the higher
  // bytes.
  for (int i = 0; i < 4; i++) u |= uint32(uint8(p[i])) << (8 * i);
  return int32(u);
}

void encode(const BMessenger& m, char* out) {
  put32(out, m.Team());
  put32(out + 4, m.LooperToken());
  put32(out + 8, m.HandlerToken());
  // The callers' arrays start uninitialised, so the reserved bytes must be written; reading
  // ignores them.
  put32(out + 12, 0);
}

}  // namespace

status_t BMessage::AddMessenger(const char* name, const BMessenger& messenger) {
  char bytes[kMessengerSize];
  encode(messenger, bytes);
  return AddData(name, B_MESSENGER_TYPE, bytes, kMessengerSize, true);
}

status_t BMessage::FindMessenger(const char* name, BMessenger* messenger) const {
  return FindMessenger(name, 0, messenger);
}

status_t BMessage::FindMessenger(const char* name, int32 index, BMessenger* messenger) const {
  const void* data = nullptr;
  ssize_t size = 0;
  status_t status = FindData(name, B_MESSENGER_TYPE, index, &data, &size);
  if (status != B_OK) return status;
  // Checked before decoding, which reads the first 12 bytes.
  if (size != ssize_t(kMessengerSize)) return B_BAD_DATA;
  const char* p = static_cast<const char*>(data);
  if (messenger) *messenger = BMessenger::FromTokens(get32(p), get32(p + 4), get32(p + 8));
  return B_OK;
}

status_t BMessage::ReplaceMessenger(const char* name, const BMessenger& messenger) {
  return ReplaceMessenger(name, 0, messenger);
}

status_t BMessage::ReplaceMessenger(const char* name, int32 index, const BMessenger& messenger) {
  char bytes[kMessengerSize];
  encode(messenger, bytes);
  return ReplaceData(name, B_MESSENGER_TYPE, index, bytes, kMessengerSize);
}
