/*
 * Gives each handler a registered token, a place in one looper and a chain of next handlers along
 * which unanswered messages travel. For scripting, ResolveSpecifier and MessageReceived test the
 * same generic properties, so a request accepted by the first is answered by the second. The
 * looper is recorded twice: in fLooper, and in a registry that LockLooper reads before it holds
 * any lock. SetLooper keeps the two and the filters' copies in step.
 */
#include <Handler.h>

#include "AppKitPrivate.h"

#include <Looper.h>
#include <MessageFilter.h>
#include <Messenger.h>

#include <algorithm>
#include <string_view>

using namespace kalvo_app;

namespace {

bool is_scripting_command(uint32 what) {
  switch (what) {
    case B_SET_PROPERTY:
    case B_GET_PROPERTY:
    case B_CREATE_PROPERTY:
    case B_DELETE_PROPERTY:
    case B_COUNT_PROPERTIES:
    case B_EXECUTE_PROPERTY:
    case B_GET_SUPPORTED_SUITES:
      return true;
    default:
      return false;
  }
}

// The generic properties every handler answers to with B_GET_PROPERTY.
bool is_generic_property(const char* property) {
  if (!property) return false;
  std::string_view p(property);
  return p == "Suites" || p == "Messenger" || p == "InternalName";
}

void reply_not_understood(BMessage* message, status_t error, const char* text) {
  BMessage reply(B_MESSAGE_NOT_UNDERSTOOD);
  reply.AddInt32("error", error);
  if (text) reply.AddString("message", text);
  message->SendReply(&reply);
}

}  // namespace

BHandler::BHandler(const char* name) : fToken(register_handler(this)) { SetName(name); }

BHandler::~BHandler() {
  // A looper is itself a handler and may have itself as fLooper; it must not be removed from
  // itself here.
  if (fLooper && fLooper != this) {
    BLooper* looper = fLooper;
    looper->RemoveHandler(this);
  }
  for (BMessageFilter* filter : fFilters) delete filter;
  unregister_handler(fToken);
}

void BHandler::MessageReceived(BMessage* message) {
  int32 index = -1;
  BMessage specifier;
  int32 form = 0;
  const char* property = nullptr;
  // Fails when the message has no current specifier; form and property then count for nothing,
  // which hasCurrent guards below.
  bool hasCurrent = message->GetCurrentSpecifier(&index, &specifier, &form, &property) == B_OK;

  if (message->what == B_GET_SUPPORTED_SUITES) {
    BMessage reply(B_REPLY);
    status_t status = GetSupportedSuites(&reply);
    reply.AddInt32("error", status);
    message->SendReply(&reply);
    return;
  }
  if (message->what == B_GET_PROPERTY && hasCurrent && form == B_DIRECT_SPECIFIER &&
      is_generic_property(property)) {
    std::string_view p(property);
    BMessage reply(B_REPLY);
    if (p == "Suites") {
      GetSupportedSuites(&reply);
      // The suites answer under "result" like any property.
      const char* suite = nullptr;
      for (int32 i = 0; reply.FindString("suites", i, &suite) == B_OK; i++)
        reply.AddString("result", suite);
    } else if (p == "Messenger") {
      reply.AddMessenger("result", BMessenger(this));
    } else {
      reply.AddString("result", Name() ? Name() : "");
    }
    reply.AddInt32("error", B_OK);
    message->SendReply(&reply);
    return;
  }
  // The next handler runs inside this call, so only a handler at the end of the chain reaches the
  // refusal below.
  if (fNextHandler) {
    fNextHandler->MessageReceived(message);
    return;
  }
  // Nobody handles it: a sender that waits, or a script, must hear so.
  if (message->IsSourceWaiting() ||
      (is_scripting_command(message->what) && message->IsSourceRemote()) ||
      (is_scripting_command(message->what) && message->HasSpecifiers()))
    reply_not_understood(message, B_BAD_SCRIPT_SYNTAX, nullptr);
}

BLooper* BHandler::Looper() const { return fLooper; }

void BHandler::SetName(const char* name) {
  // Keeps null apart from an empty name: after SetName("") Name returns "", after SetName(nullptr)
  // it returns null.
  fHasName = name != nullptr;
  fName = name ? name : "";
}

const char* BHandler::Name() const { return fHasName ? fName.c_str() : nullptr; }

// A refused call keeps the old next handler and reports nothing. With A -> B -> C,
// C.SetNextHandler(A) walks A, B, C, meets itself and returns. Null is accepted and ends the chain
// here.
void BHandler::SetNextHandler(BHandler* handler) {
  // A chain that returns to this handler would never end.
  for (BHandler* h = handler; h; h = h->fNextHandler)
    if (h == this) return;
  fNextHandler = handler;
}

BHandler* BHandler::NextHandler() const { return fNextHandler; }

void BHandler::AddFilter(BMessageFilter* filter) {
  // A filter sits in one handler at a time, as its holder deletes it; null and an already attached
  // filter are ignored.
  if (!filter || filter->fAttached) return;
  filter->fAttached = true;
  filter->fLooper = fLooper;
  fFilters.push_back(filter);
}

bool BHandler::RemoveFilter(BMessageFilter* filter) {
  auto it = std::find(fFilters.begin(), fFilters.end(), filter);
  if (it == fFilters.end()) return false;
  fFilters.erase(it);
  filter->fAttached = false;
  filter->fLooper = nullptr;
  return true;
}

void BHandler::SetFilterList(const std::vector<BMessageFilter*>& filters) {
  // The old filters are deleted first, so the new list must not contain any of them.
  for (BMessageFilter* filter : fFilters) delete filter;
  fFilters.clear();
  for (BMessageFilter* filter : filters) AddFilter(filter);
}

bool BHandler::LockLooper() { return LockLooperWithTimeout(B_INFINITE_TIMEOUT) == B_OK; }

status_t BHandler::LockLooperWithTimeout(bigtime_t timeout) {
  BLooper* looper = handler_looper(this);
  if (!looper) return B_BAD_VALUE;
  // The shared pointer keeps the lock object alive while Acquire waits, even if the looper is
  // deleted meanwhile.
  std::shared_ptr<BLooperLock> lock = find_lock(looper->Token());
  if (!lock) return B_BAD_VALUE;
  status_t status = lock->Acquire(timeout);
  if (status != B_OK) return status;
  // The handler may have moved or the looper gone while we waited.
  if (handler_looper(this) != looper) {
    lock->Release();
    return B_MISMATCHED_VALUES;
  }
  return B_OK;
}

void BHandler::UnlockLooper() {
  if (fLooper) fLooper->Unlock();
}

BHandler* BHandler::ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier,
                                     int32 what, const char* property) {
  (void)index;
  (void)specifier;
  // Accepts just what MessageReceived above can answer; in all other cases the refusal goes out
  // here, so a caller that gets null must not reply again.
  if (message->what == B_GET_PROPERTY && what == B_DIRECT_SPECIFIER &&
      is_generic_property(property))
    return this;
  reply_not_understood(message, B_BAD_SCRIPT_SYNTAX, "Didn't understand the specifier(s)");
  return nullptr;
}

status_t BHandler::GetSupportedSuites(BMessage* data) {
  if (!data) return B_BAD_VALUE;
  return data->AddString("suites", "suite/vnd.Be-handler");
}

void BHandler::SetLooper(BLooper* looper) {
  fLooper = looper;
  set_handler_looper(this, looper);
  for (BMessageFilter* filter : fFilters) filter->fLooper = looper;
}
