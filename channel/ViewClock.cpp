/*
 * Supplies the real clock behind the TViewClock interface, by passing each call on to
 * system_time(), std::rand() or a TTimer.
 */
#include "ViewClock.h"

#include <Timer.h>

#include <cstdlib>

namespace {

class TSystemTimer : public TViewTimer {
 public:
  bool SetOwner(BHandler* owner) override { return fTimer.SetOwner(owner); }
  status_t SetMessage(BMessage* message) override { return fTimer.SetMessage(message); }
  bool SetLoop(bool loop) override { return fTimer.SetLoop(loop); }
  bool SetInterval(bigtime_t interval) override { return fTimer.SetInterval(interval); }
  bool SetEnabled(bool enable) override { return fTimer.SetEnabled(enable); }
  bool SetName(const char* name) override { return fTimer.SetName(name); }
  bigtime_t Interval() const override { return fTimer.Interval(); }
  bool IsEnabled() const override { return fTimer.IsEnabled(); }

 private:
  // Starts without an owner and with an empty name, as MakeTimer() promises; the view sets both
  // through the interface.
  TTimer fTimer{nullptr, ""};
};

class TSystemClock : public TViewClock {
 public:
  bigtime_t Now() override { return system_time(); }
  int Rand() override { return std::rand(); }
  std::unique_ptr<TViewTimer> MakeTimer() override { return std::make_unique<TSystemTimer>(); }
};

}  // namespace

TViewClock& TViewClock::System() {
  // Built on the first call and kept until the program exits, so it outlives the views that use
  // it.
  static TSystemClock clock;
  return clock;
}
