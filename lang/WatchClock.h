// The language watch's time: the clock a burst of notices is measured on and the one-shot
// timer that posts the burst's message.
//
// TWatchClock::System() is system_time() and TTimer. A clock the caller moves by hand lets a
// test see seconds of notices at once. A clock given to a handler must outlive it. Everything
// here is used on the owning looper's thread only.
#pragma once

#include <OS.h>

#include <memory>

class BHandler;
class BMessage;

class TWatchTimer {
 public:
  virtual ~TWatchTimer() = default;
  // Posts `message` to the timer's handler once, `after` µs from now, in place of one still
  // waiting.
  virtual void Start(std::unique_ptr<BMessage> message, bigtime_t after) = 0;
  // From Start until the message is posted.
  virtual bool IsPending() const = 0;
};

class TWatchClock {
 public:
  virtual ~TWatchClock() = default;
  virtual bigtime_t Now() = 0;
  virtual std::unique_ptr<TWatchTimer> MakeTimer(BHandler* target) = 0;

  static TWatchClock& System();
};
