// BHandler: an object that receives messages in one looper.
//
// A handler belongs to at most one looper (BLooper::AddHandler). Its MessageReceived runs on
// the main thread while the looper's lock is held, one message at a time. Other threads touch
// a handler only after LockLooper() succeeded.
//
// The default MessageReceived answers the generic scripting requests ("Suites", "Messenger",
// "InternalName" and B_GET_SUPPORTED_SUITES); anything else goes to the next handler, and a
// message nobody handles is answered with B_MESSAGE_NOT_UNDERSTOOD when its sender waits or
// it is a scripting request.
#pragma once

#include <Message.h>
#include <SupportDefs.h>

#include <string>
#include <vector>

class BLooper;
class BMessageFilter;

class BHandler {
 public:
  explicit BHandler(const char* name = nullptr);
  virtual ~BHandler();
  BHandler(const BHandler&) = delete;
  BHandler& operator=(const BHandler&) = delete;

  virtual void MessageReceived(BMessage* message);

  BLooper* Looper() const;  // null while the handler belongs to no looper
  void SetName(const char* name);
  const char* Name() const;  // null when unnamed

  // Where MessageReceived passes what it does not handle. A looper makes itself the next
  // handler of every handler added to it unless another was set.
  virtual void SetNextHandler(BHandler* handler);
  BHandler* NextHandler() const;

  // Handler filters run after the looper's common filters, only for messages aimed at this
  // handler. The handler owns the filters it holds; RemoveFilter gives ownership back.
  virtual void AddFilter(BMessageFilter* filter);
  virtual bool RemoveFilter(BMessageFilter* filter);
  // Replaces (and deletes) the current filters; the handler takes the new ones.
  virtual void SetFilterList(const std::vector<BMessageFilter*>& filters);
  const std::vector<BMessageFilter*>& FilterList() const { return fFilters; }

  // Lock the handler's looper; false when the handler has no looper or the looper went away.
  bool LockLooper();
  status_t LockLooperWithTimeout(bigtime_t timeout);
  void UnlockLooper();

  // Scripting. Returns the handler that is to handle `message` for the current specifier (and
  // may pop it), or null after answering the sender itself. The default takes the generic
  // properties and answers anything else with B_MESSAGE_NOT_UNDERSTOOD.
  virtual BHandler* ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier,
                                     int32 what, const char* property);
  // Adds the handler's suite names to "suites".
  virtual status_t GetSupportedSuites(BMessage* data);

  // Process-wide identity used by messengers; never reused while the process runs.
  int32 Token() const { return fToken; }

 private:
  friend class BLooper;
  friend class BHandlerPrivate;
  friend class BLooperPrivate;

  void SetLooper(BLooper* looper);  // registry-safe

  int32 fToken;
  std::string fName;
  bool fHasName = false;
  BLooper* fLooper = nullptr;
  BHandler* fNextHandler = nullptr;
  std::vector<BMessageFilter*> fFilters;
};
