/*
 * Runs the watch on system_time() and a TTimer that each Start rearms as a one-shot.
 */
#include "WatchClock.h"

#include <Timer.h>

#include <Message.h>

namespace {

class TSystemWatchTimer : public TWatchTimer {
 public:
  explicit TSystemWatchTimer(BHandler* target) : fTimer(target, "language watch") {}
  void Start(std::unique_ptr<BMessage> message, bigtime_t after) override {
    // Disabled first and enabled last, so the timer is not running while its message and interval
    // are exchanged.
    fTimer.SetEnabled(false);
    fTimer.SetMessage(message.release());
    fTimer.SetLoop(false);
    fTimer.SetInterval(after);
    fTimer.SetEnabled(true);
  }
  bool IsPending() const override { return fTimer.IsEnabled(); }

 private:
  TTimer fTimer;
};

class TSystemWatchClock : public TWatchClock {
 public:
  bigtime_t Now() override { return system_time(); }
  std::unique_ptr<TWatchTimer> MakeTimer(BHandler* target) override {
    return std::make_unique<TSystemWatchTimer>(target);
  }
};

}  // namespace

TWatchClock& TWatchClock::System() {
  // Built on first use and kept until exit, so handlers can hold a reference to it.
  static TSystemWatchClock clock;
  return clock;
}
