// A clock for the main view that moves only when the test moves it. Its timers tick at their
// due times on it, each tick is logged, and its random numbers are given in advance.
#pragma once

#include <ViewClock.h>

#include <Message.h>
#include <Messenger.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace channel_test {

class ViewTestClock : public TViewClock {
 public:
  struct Tick {
    bigtime_t time;
    uint32 what;
    int16 channel;  // the message's "Channel"
  };

  // It starts at the real time, so the times the filter and the menus stamp fit it.
  ViewTestClock() : fNow(system_time()) {}

  bigtime_t Now() override { return fNow; }
  int Rand() override {
    if (rands.empty()) {
      ADD_FAILURE() << "the view drew more random numbers than the test gave";
      return 0;
    }
    const int r = rands.front();
    rands.pop_front();
    return r;
  }
  std::unique_ptr<TViewTimer> MakeTimer() override { return std::make_unique<Timer>(this); }

  // Moves the clock on by `by`, stopping at each due tick on the way: the timer posts its
  // message, then `settle` runs, so its handler sees the clock at the tick's time.
  void Advance(bigtime_t by, const std::function<void()>& settle) {
    const bigtime_t end = fNow + by;
    for (;;) {
      Timer* next = nullptr;
      for (Timer* t : fTimers)
        if (t->enabled && t->due <= end && (next == nullptr || t->due < next->due)) next = t;
      if (next == nullptr) break;
      fNow = std::max(fNow, next->due);
      ticks.push_back({fNow, next->message->what, next->message->GetInt16("Channel", -100)});
      next->target.SendMessage(next->message.get());
      if (next->loop)
        next->due += next->interval;
      else
        next->enabled = false;
      settle();
    }
    fNow = end;
  }

  std::deque<int> rands;
  std::vector<Tick> ticks;

 private:
  // Behaves as TTimer does, on this clock.
  struct Timer : TViewTimer {
    explicit Timer(ViewTestClock* c) : clock(c) { clock->fTimers.push_back(this); }
    ~Timer() override { std::erase(clock->fTimers, this); }
    bool SetOwner(BHandler* owner) override {
      if (enabled) return false;
      target = BMessenger(owner);
      return true;
    }
    status_t SetMessage(BMessage* m) override {
      if (enabled) return B_ERROR;
      message.reset(m);
      return B_OK;
    }
    bool SetLoop(bool l) override {
      loop = l;
      return true;
    }
    bool SetInterval(bigtime_t i) override {
      interval = i;
      due = clock->fNow + interval;
      return true;
    }
    bool SetEnabled(bool enable) override {
      if (enable == enabled) return true;
      if (enable && (interval == 0 || message == nullptr || !target.IsValid())) return false;
      enabled = enable;
      due = clock->fNow + interval;
      return true;
    }
    bool SetName(const char*) override { return true; }
    bigtime_t Interval() const override { return interval; }
    bool IsEnabled() const override { return enabled; }

    ViewTestClock* clock;
    BMessenger target;
    std::unique_ptr<BMessage> message;
    bool loop = true;
    bool enabled = false;
    bigtime_t interval = 0;
    bigtime_t due = 0;
  };

  std::vector<Timer*> fTimers;
  bigtime_t fNow;
};

}  // namespace channel_test
