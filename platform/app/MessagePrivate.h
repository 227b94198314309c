// BMessagePrivate: the app kit's access to a message's delivery state.
//
// Other kits use it when they deliver messages themselves: the interface layer marks drops
// (SetDropped) before posting them. The reply address is opaque outside the app kit.
#pragma once

#include <Message.h>

#include <memory>
#include <string>

class BMessagePrivate {
 public:
  static void SetRemote(BMessage* message, bool remote) { message->fIsRemote = remote; }
  static void SetDropped(BMessage* message, BPoint dropPoint, BPoint offset) {
    message->fWasDropped = true;
    message->fDropPoint = dropPoint;
    message->fDropOffset = offset;
  }
  // Where replies go; sourceWaiting: a sender blocks until one comes (or B_NO_REPLY).
  static void SetReplyAddress(BMessage* message, std::string address, bool sourceWaiting) {
    message->fReplyAddress = std::move(address);
    message->fReplyExpected = !message->fReplyAddress.empty();
    message->fSourceWaiting = sourceWaiting && message->fReplyExpected;
    message->fReplyDone = false;
  }
  static const std::string& ReplyAddress(const BMessage* message) { return message->fReplyAddress; }
  static bool ReplyExpected(const BMessage* message) { return message->fReplyExpected; }
  static bool SourceWaiting(const BMessage* message) { return message->fSourceWaiting; }
  static bool ReplyDone(const BMessage* message) { return message->fReplyDone; }
  static void SetReplyDone(BMessage* message) { message->fReplyDone = true; }
  static void SetDelivered(BMessage* message) { message->fWasDelivered = true; }
  static void SetIsReply(BMessage* message, std::unique_ptr<BMessage> previous) {
    message->fIsReply = true;
    message->fPrevious = std::move(previous);
  }
  // Forgets who waits for an answer but keeps where the content came from (remote, dropped,
  // drop point): a handler that posts a received drop on keeps what the drop was.
  static void ClearReplyState(BMessage* message) {
    message->fIsReply = false;
    message->fReplyExpected = false;
    message->fReplyDone = false;
    message->fSourceWaiting = false;
    message->fWasDelivered = false;
    message->fReplyAddress.clear();
    message->fPrevious.reset();
  }
  // Forget everything the previous delivery set (a copy being sent afresh).
  static void ClearDelivery(BMessage* message) {
    ClearReplyState(message);
    message->fIsRemote = false;
    message->fWasDropped = false;
    message->fDropPoint = BPoint();
    message->fDropOffset = BPoint();
  }
};
