// A message timer: a worker thread posts a copy of a stored message to a handler after each
// interval, once or again and again.
//
// Ticks lie on an absolute grid t0 + k * interval from the worker's start, so posting time
// does not make a repeating timer drift. Setters run on the owner's thread. Stopping a
// worker (disable, new interval, destruction) wakes it at once and waits for it to end; no
// tick is posted after the stopping call returns. A one-shot worker posts its tick and marks
// the timer disabled under the same lock, so a handler that re-arms the timer on that tick
// (it runs later, on the owner's thread) always finds it disabled and gets a fresh worker. A
// disabled timer holds no running thread.
#pragma once

#include "Thread.h"

#include <Message.h>
#include <Messenger.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

class BHandler;
class TTimer;

class TTimerThread : public korval::TThread {
 public:
  TTimerThread(TTimer* owner, const char* name);
  int32 Execute() override;

 private:
  friend class TTimer;
  TTimer* fOwner;
  bigtime_t fStart;    // the grid's origin: when the worker was made
  bool fStop = false;  // guarded by the owner's lock
};

class TTimer {
 public:
  TTimer(BHandler* owner, const char* name);
  ~TTimer();

  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  // Refused while enabled.
  bool SetOwner(BHandler* owner);
  status_t SetMessage(BMessage* message);  // takes ownership; null empties the slot

  bool SetLoop(bool loop);
  bool SetInterval(bigtime_t interval);  // restarts a running worker
  bool SetEnabled(bool enable);
  bool SetName(const char* name);
  bigtime_t Interval() const;
  bool IsEnabled() const;

 private:
  friend class TTimerThread;
  using Lock = std::unique_lock<std::mutex>;

  void CreateTimerThread();
  void DestroyTimerThread(Lock& lock);

  bool fEnabled = false;
  bool fLoop = true;
  bigtime_t fInterval = 0;
  std::string fName;
  std::unique_ptr<BMessage> fMessage;
  BMessenger fTarget;
  TTimerThread* fWorker = nullptr;
  // A one-shot worker that has ended itself; joined and freed by the next start or stop.
  TTimerThread* fFinishedWorker = nullptr;

  mutable std::mutex fLock;
  std::condition_variable fWake;
};
