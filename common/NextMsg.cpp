#include "MessageUtils.h"

#include <Handler.h>
#include <Looper.h>

namespace korval {

bool invoke_next_msg(const BMessage* message) {
  // A pointer that came from another process means nothing here: never follow it.
  if (message == nullptr || message->IsSourceRemote()) return false;
  BMessage next;
  void* target = nullptr;
  if (message->FindMessage("NextMsg", &next) != B_OK ||
      message->FindPointer("NextMsgTgt", &target) != B_OK)
    return false;
  auto* handler = static_cast<BHandler*>(target);
  BLooper* looper = handler != nullptr ? handler->Looper() : nullptr;
  if (looper != nullptr) looper->PostMessage(&next, handler);
  return true;
}

}  // namespace korval
