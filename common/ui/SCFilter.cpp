/*
 * Redirects shortcut key-downs by rewriting the handler pointer and still dispatching the message,
 * so the key reaches another handler and is not swallowed.
 */
#include "SCFilter.h"

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Looper.h>
#include <Message.h>

TSCFilter::TSCFilter(BHandler* target)
    : BMessageFilter(B_ANY_DELIVERY, B_ANY_SOURCE, B_KEY_DOWN), fTarget(target) {}

filter_result TSCFilter::Filter(BMessage* message, BHandler** target) {
  int32 modifiers = message->GetInt32("modifiers", 0);
  int32 rawChar = message->GetInt32("raw_char", 0);
  if ((modifiers & B_CONTROL_KEY) || rawChar == B_ESCAPE || rawChar == B_ENTER ||
      rawChar == B_FUNCTION_KEY) {
    // Looper() is asked at each key, since a filter has none until it is installed.
    BHandler* to = fTarget != nullptr ? fTarget : static_cast<BHandler*>(Looper());
    if (to != nullptr && target != nullptr) *target = to;
  }
  return B_DISPATCH_MESSAGE;
}
