/*
 * Decides whether a filter applies to a message and, if so, what becomes of it. Run asks Matches
 * first and lets a message that does not match go on untouched; for a match the hook function
 * answers, or the virtual Filter when there is no hook.
 */
#include <MessageFilter.h>

#include <Message.h>

BMessageFilter::BMessageFilter(uint32 what, filter_hook hook)
    : fWhat(what), fAnyCommand(false), fHook(hook) {}

// Leaves fAnyCommand at true, so the zero in fWhat is never compared with a message's command.
BMessageFilter::BMessageFilter(message_delivery delivery, message_source source, filter_hook hook)
    : fDelivery(delivery), fSource(source), fHook(hook) {}

BMessageFilter::BMessageFilter(message_delivery delivery, message_source source, uint32 what,
                               filter_hook hook)
    : fDelivery(delivery), fSource(source), fWhat(what), fAnyCommand(false), fHook(hook) {}

BMessageFilter::BMessageFilter(const BMessageFilter& other)
    : fDelivery(other.fDelivery),
      fSource(other.fSource),
      fWhat(other.fWhat),
      fAnyCommand(other.fAnyCommand),
      fHook(other.fHook) {}

BMessageFilter::~BMessageFilter() = default;

filter_result BMessageFilter::Filter(BMessage* message, BHandler** target) {
  (void)message;
  (void)target;
  return B_DISPATCH_MESSAGE;
}

bool BMessageFilter::Matches(const BMessage* message) const {
  // Command, delivery and source must all agree; the first that does not ends the test.
  if (!fAnyCommand && message->what != fWhat) return false;
  switch (fDelivery) {
    case B_DROPPED_DELIVERY:
      if (!message->WasDropped()) return false;
      break;
    case B_PROGRAMMED_DELIVERY:
      if (message->WasDropped()) return false;
      break;
    case B_ANY_DELIVERY:
      break;
  }
  switch (fSource) {
    case B_REMOTE_SOURCE:
      return message->IsSourceRemote();
    case B_LOCAL_SOURCE:
      return !message->IsSourceRemote();
    case B_ANY_SOURCE:
      return true;
  }
  return true;
}

filter_result BMessageFilter::Run(BMessage* message, BHandler** target) {
  if (!Matches(message)) return B_DISPATCH_MESSAGE;
  return fHook ? fHook(message, target, this) : Filter(message, target);
}
