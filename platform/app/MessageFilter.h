// BMessageFilter: a test that runs on a message before it is dispatched.
//
// A filter matches by command (or any command), by delivery (dropped or programmed) and by
// source (local or from another process). A matching filter's hook function, or else its
// Filter(), decides: B_SKIP_MESSAGE drops the message, B_DISPATCH_MESSAGE lets it go on, and
// either may set *target to another handler of the same looper to retarget the message.
// Common filters (BLooper::AddCommonFilter) run first, then the target handler's own filters.
#pragma once

#include <SupportDefs.h>

class BHandler;
class BLooper;
class BMessage;
class BMessageFilter;

enum filter_result { B_SKIP_MESSAGE, B_DISPATCH_MESSAGE };
enum message_delivery { B_ANY_DELIVERY, B_DROPPED_DELIVERY, B_PROGRAMMED_DELIVERY };
enum message_source { B_ANY_SOURCE, B_REMOTE_SOURCE, B_LOCAL_SOURCE };

using filter_hook = filter_result (*)(BMessage* message, BHandler** target, BMessageFilter* filter);

class BMessageFilter {
 public:
  explicit BMessageFilter(uint32 what, filter_hook hook = nullptr);
  BMessageFilter(message_delivery delivery, message_source source, filter_hook hook = nullptr);
  BMessageFilter(message_delivery delivery, message_source source, uint32 what,
                 filter_hook hook = nullptr);
  BMessageFilter(const BMessageFilter& other);  // not attached to any looper or handler
  BMessageFilter& operator=(const BMessageFilter&) = delete;
  virtual ~BMessageFilter();

  // Called only for matching messages without a hook function. The default dispatches.
  virtual filter_result Filter(BMessage* message, BHandler** target);

  message_delivery MessageDelivery() const { return fDelivery; }
  message_source MessageSource() const { return fSource; }
  uint32 Command() const { return fWhat; }
  bool FiltersAnyCommand() const { return fAnyCommand; }
  BLooper* Looper() const { return fLooper; }  // the looper it is installed in, or null

  // Whether this filter applies to the message (command, delivery and source).
  bool Matches(const BMessage* message) const;
  // Matches, then the hook or Filter(); B_DISPATCH_MESSAGE for a message it does not match.
  filter_result Run(BMessage* message, BHandler** target);

 private:
  friend class BLooper;
  friend class BHandler;

  message_delivery fDelivery = B_ANY_DELIVERY;
  message_source fSource = B_ANY_SOURCE;
  uint32 fWhat = 0;
  bool fAnyCommand = true;
  filter_hook fHook = nullptr;
  BLooper* fLooper = nullptr;
  bool fAttached = false;  // owned by a looper or handler
};
