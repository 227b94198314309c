// BInvoker: a message and a target, sent on Invoke() (controls, menu items).
//
// Invoke sends a copy of the invoker's message (or of the one given) with two fields added:
// int64 "when" (system_time at the call) and pointer "source" (the invoking object; a control
// passes itself with SetInvokeSource, otherwise the BInvoker). Without a message Invoke
// returns B_BAD_VALUE; without a valid target, B_BAD_PORT_ID; in both cases nothing is sent.
#pragma once

#include <Messenger.h>
#include <SupportDefs.h>

#include <memory>

class BHandler;
class BLooper;
class BMessage;

class BInvoker {
 public:
  BInvoker();
  BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper = nullptr);
  BInvoker(BMessage* message, BMessenger target);
  virtual ~BInvoker();
  BInvoker(const BInvoker&) = delete;
  BInvoker& operator=(const BInvoker&) = delete;

  virtual status_t SetMessage(BMessage* message);  // takes ownership; null removes it
  BMessage* Message() const { return fMessage.get(); }
  uint32 Command() const;  // 0 without a message

  // A handler (its looper is found when looper is null) or a looper's preferred handler
  // (handler null). Errors as BMessenger's constructor.
  virtual status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);
  virtual status_t SetTarget(BMessenger messenger);
  bool IsTargetLocal() const { return fMessenger.IsTargetLocal(); }
  BHandler* Target(BLooper** looper = nullptr) const;
  BMessenger Messenger() const { return fMessenger; }

  virtual status_t SetHandlerForReply(BHandler* handler);
  BHandler* HandlerForReply() const { return fReplyTo; }

  virtual status_t Invoke(BMessage* message = nullptr);

 protected:
  // The pointer sent in "source"; a control that is also a view passes itself.
  void SetInvokeSource(const void* source) { fSource = source; }

 private:
  std::unique_ptr<BMessage> fMessage;
  BMessenger fMessenger;
  BHandler* fReplyTo = nullptr;
  const void* fSource = nullptr;
};
