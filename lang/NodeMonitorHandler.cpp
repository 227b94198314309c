#include "NodeMonitorHandler.h"

#include <AppDefs.h>
#include <Looper.h>
#include <NodeMonitor.h>

#include <algorithm>
#include <utility>

TNodeMonitorHandler::TNodeMonitorHandler(uint32 code, const char* onlyEntry, TWatchClock& clock)
    : BHandler("NodeMonitorHandler"),
      fCode(code),
      fOnlyEntry(onlyEntry != nullptr ? onlyEntry : ""),
      fClock(clock) {}

TNodeMonitorHandler::~TNodeMonitorHandler() {
  stop_watching(this);
  // The timer's worker is stopped before anything it could post to goes away.
  fSettle.reset();
}

bool TNodeMonitorHandler::Passes(const BMessage& notice) const {
  if (notice.GetInt32("opcode", 0) == B_ATTR_CHANGED) return false;
  if (fOnlyEntry.empty()) return true;
  return fOnlyEntry == notice.GetString("name", "") || fOnlyEntry == notice.GetString("from name", "");
}

void TNodeMonitorHandler::MessageReceived(BMessage* message) {
  if (message->what != B_NODE_MONITOR) {
    BHandler::MessageReceived(message);
    return;
  }
  if (!Passes(*message) || Looper() == nullptr) return;
  if (fSettle == nullptr) fSettle = fClock.MakeTimer(Looper());
  const bigtime_t now = fClock.Now();
  const bool pending = fSettle->IsPending();
  if (!pending) fFirstPending = now;
  // Past the longest wait the burst goes out as planned; only the notice is the newer one.
  const bool restart = !pending || now - fFirstPending < MAX_DELAY;
  auto passed = std::make_unique<BMessage>(*message);
  passed->what = fCode;
  bigtime_t wait = SETTLE;
  if (!restart) wait = std::max<bigtime_t>(fFirstPending + MAX_DELAY - now, 1);
  fSettle->Start(std::move(passed), wait);
}
