// The main view's time and chance: the clock song times are measured on, the 32 timers of
// playback and random voices, and the random numbers that pick voices and intervals.
//
// The view takes kalvo_view_env().clock when it is made (null: TViewClock::System(), that is
// system_time(), TTimer and the C library's rand(), whose seeded sequence the voices follow).
// A clock the caller moves by hand lets a test see minutes of random voices at once. A clock
// given to a view must outlive it. Everything here is used on the main window's thread only.
#pragma once

#include <OS.h>

#include <memory>

class BHandler;
class BMessage;

// What the view asks of a timer; TTimer (Timer.h) is the measure of how each call behaves.
class TViewTimer {
 public:
  virtual ~TViewTimer() = default;
  virtual bool SetOwner(BHandler* owner) = 0;
  virtual status_t SetMessage(BMessage* message) = 0;  // takes ownership
  virtual bool SetLoop(bool loop) = 0;
  virtual bool SetInterval(bigtime_t interval) = 0;  // restarts a running timer from now
  virtual bool SetEnabled(bool enable) = 0;
  virtual bool SetName(const char* name) = 0;
  virtual bigtime_t Interval() const = 0;
  virtual bool IsEnabled() const = 0;
};

class TViewClock {
 public:
  virtual ~TViewClock() = default;
  virtual bigtime_t Now() = 0;
  virtual int Rand() = 0;
  // A disabled timer with no owner, message or name, ticking on this clock.
  virtual std::unique_ptr<TViewTimer> MakeTimer() = 0;

  static TViewClock& System();
};
