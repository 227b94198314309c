#include "Timer.h"

#include <Handler.h>

#include <chrono>

namespace {
// The platform's real-time display priority: ticks should be punctual.
constexpr int32 TIMER_PRIORITY = 100;
}  // namespace

TTimerThread::TTimerThread(TTimer* owner, const char* name)
    : TThread(name, TIMER_PRIORITY), fOwner(owner), fStart(system_time()) {}

int32 TTimerThread::Execute() {
  TTimer* owner = fOwner;
  TTimer::Lock lock(owner->fLock);
  bigtime_t t = fStart;
  for (;;) {
    bigtime_t due = t + owner->fInterval;
    for (;;) {
      if (fStop) return 0;
      bigtime_t now = system_time();
      if (now >= due) break;
      owner->fWake.wait_for(lock, std::chrono::microseconds(due - now));
    }
    t = due;
    if (owner->fMessage != nullptr) {
      // Under the lock: a stopping call that has taken it sees no tick after it returns.
      // SendMessage posts a copy; failures are ignored, the next tick stays on schedule.
      owner->fTarget.SendMessage(owner->fMessage.get());
    }
    if (!owner->fLoop) {
      owner->fEnabled = false;
      owner->fWorker = nullptr;
      owner->fFinishedWorker = this;
      return 0;
    }
  }
}

TTimer::TTimer(BHandler* owner, const char* name) : fName(name != nullptr ? name : "") {
  SetOwner(owner);
}

TTimer::~TTimer() {
  Lock lock(fLock);
  DestroyTimerThread(lock);
}

bool TTimer::SetOwner(BHandler* owner) {
  Lock lock(fLock);
  if (fEnabled) return false;
  fTarget = BMessenger(owner);
  return true;
}

status_t TTimer::SetMessage(BMessage* message) {
  Lock lock(fLock);
  if (fEnabled) return B_ERROR;
  fMessage.reset(message);
  return B_OK;
}

bool TTimer::SetLoop(bool loop) {
  Lock lock(fLock);
  fLoop = loop;
  return true;
}

bool TTimer::SetInterval(bigtime_t interval) {
  Lock lock(fLock);
  fInterval = interval;
  if (fEnabled) {
    DestroyTimerThread(lock);
    CreateTimerThread();
  }
  return true;
}

bool TTimer::SetEnabled(bool enable) {
  Lock lock(fLock);
  if (enable == fEnabled) return true;
  if (enable) {
    if (fInterval == 0 || fMessage == nullptr || !fTarget.IsValid()) return false;
    DestroyTimerThread(lock);  // frees a one-shot worker that has ended
    CreateTimerThread();
  } else {
    DestroyTimerThread(lock);
  }
  fEnabled = enable;
  return true;
}

bool TTimer::SetName(const char* name) {
  Lock lock(fLock);
  fName = name != nullptr ? name : "";
  if (fEnabled && fWorker != nullptr) fWorker->SetName(fName.c_str());
  return true;
}

bigtime_t TTimer::Interval() const {
  Lock lock(fLock);
  return fInterval;
}

bool TTimer::IsEnabled() const {
  Lock lock(fLock);
  return fEnabled;
}

void TTimer::CreateTimerThread() {
  fWorker = new TTimerThread(this, fName.c_str());
  fWorker->Resume();  // it starts by waiting for the lock the caller holds
}

void TTimer::DestroyTimerThread(Lock& lock) {
  TTimerThread* running = fWorker;
  TTimerThread* finished = fFinishedWorker;
  fWorker = nullptr;
  fFinishedWorker = nullptr;
  if (running != nullptr) {
    running->fStop = true;
    fWake.notify_all();
  }
  if (running == nullptr && finished == nullptr) return;
  // The workers need the lock to see the stop and to leave; wait for them without it.
  lock.unlock();
  for (TTimerThread* worker : {running, finished}) {
    if (worker == nullptr) continue;
    worker->Wait();
    delete worker;
  }
  lock.lock();
}
