/*
 * Holds an owned message and a target, and sends a stamped copy of the message each time Invoke
 * succeeds in finding both.
 */
#include <Invoker.h>

#include "AppKitPrivate.h"

#include <Handler.h>
#include <Looper.h>
#include <Message.h>

BInvoker::BInvoker() = default;

BInvoker::BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper)
    : fMessage(message) {
  SetTarget(handler, looper);
}

BInvoker::BInvoker(BMessage* message, BMessenger target) : fMessage(message), fMessenger(target) {}

BInvoker::~BInvoker() = default;

status_t BInvoker::SetMessage(BMessage* message) {
  // Resetting to the pointer already held would delete the message and keep a dangling pointer.
  if (fMessage.get() != message) fMessage.reset(message);
  return B_OK;
}

uint32 BInvoker::Command() const { return fMessage ? fMessage->what : 0; }

status_t BInvoker::SetTarget(const BHandler* handler, const BLooper* looper) {
  status_t status = B_OK;
  // Both null clears the target and counts as success; a failed lookup clears it too, but returns
  // the error.
  fMessenger = (handler || looper) ? BMessenger(handler, looper, &status) : BMessenger();
  if (status != B_OK) fMessenger = BMessenger();
  return status;
}

status_t BInvoker::SetTarget(BMessenger messenger) {
  fMessenger = messenger;
  return B_OK;
}

BHandler* BInvoker::Target(BLooper** looper) const { return fMessenger.Target(looper); }

status_t BInvoker::SetHandlerForReply(BHandler* handler) {
  fReplyTo = handler;
  return B_OK;
}

status_t BInvoker::Invoke(BMessage* message) {
  BMessage* source = message ? message : fMessage.get();
  if (!source) return B_BAD_VALUE;
  if (!fMessenger.IsValid()) return B_BAD_PORT_ID;
  // The stamps go on a copy, so the held message stays reusable; old "when" and "source" fields
  // are removed first so that each has a single value.
  BMessage copy(*source);
  copy.RemoveName("when");
  copy.RemoveName("source");
  copy.AddInt64("when", system_time());
  copy.AddPointer("source", fSource ? fSource : this);
  return fMessenger.SendMessage(&copy, fReplyTo);
}
