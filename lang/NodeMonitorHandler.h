// TNodeMonitorHandler: turns the node monitor's notices about the language folder and file
// into one message for its looper (the application's '_nlc').
//
// Attribute changes ('NDMN' with "opcode" B_ATTR_CHANGED) are dropped: file managers change
// attributes such as icon places all the time. Every other notice is passed on with all its
// fields and the handler's code, not at once but after the notices have been quiet for
// SETTLE (at most MAX_DELAY after the first): an editor that writes a file in several steps,
// or a folder removed with its files, then gives one reload of the finished file, not one per
// step with a load alert for each half-written state. The last notice of a burst is the one
// passed on.
//
// With an entry name, only notices about an entry of that name pass (for a watch on the
// folder that holds a watched folder, to learn when it is made again).
//
// The quiet periods are measured on the clock given when it is made (WatchClock.h).
#pragma once

#include <WatchClock.h>

#include <Handler.h>
#include <OS.h>

#include <memory>
#include <string>

class TNodeMonitorHandler : public BHandler {
 public:
  static constexpr bigtime_t SETTLE = 100000;
  static constexpr bigtime_t MAX_DELAY = 500000;

  explicit TNodeMonitorHandler(uint32 code, const char* onlyEntry = nullptr,
                               TWatchClock& clock = TWatchClock::System());
  ~TNodeMonitorHandler() override;

  void MessageReceived(BMessage* message) override;

 private:
  bool Passes(const BMessage& notice) const;

  uint32 fCode;
  std::string fOnlyEntry;
  TWatchClock& fClock;
  std::unique_ptr<TWatchTimer> fSettle;
  bigtime_t fFirstPending = 0;
};
