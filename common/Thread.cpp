#include "Thread.h"

namespace korval {

TThread::TThread(const char* name, int32 priority)
    : fThread(spawn_thread(&TThread::RunThread, name != nullptr ? name : "", priority, this)) {}

TThread::~TThread() {
  if (fThread < 0 || find_thread(nullptr) == fThread) return;  // auto-delete: ending itself
  if (!fResumed.load()) {
    // Never started: let it run just far enough to see that it must not call Execute, and
    // reap it, so no thread outlives its object.
    fDiscarded = true;
    resume_thread(fThread);
    wait_for_thread(fThread, nullptr);
  } else if (!fFinished.load()) {
    fTerminateRequested = true;
    wait_for_thread(fThread, nullptr);
  }
}

bool TThread::Terminate() {
  fTerminateRequested = true;
  return true;
}

bool TThread::Resume() {
  if (fThread < 0) return false;
  fResumed = true;
  return resume_thread(fThread) == B_OK;
}

bool TThread::Suspend() { return fThread >= 0 && suspend_thread(fThread) == B_OK; }

bool TThread::Wait() {
  if (fThread >= 0) {
    fResumed = true;  // wait_for_thread starts a suspended thread
    wait_for_thread(fThread, nullptr);
  }
  return true;
}

bool TThread::SetName(const char* name) {
  return fThread >= 0 && rename_thread(fThread, name != nullptr ? name : "") == B_OK;
}

bool TThread::SetAutoDelete(bool autoDelete) {
  fAutoDelete = autoDelete;
  return true;
}

bool TThread::IsSuspended() const {
  thread_info info;
  return fThread >= 0 && get_thread_info(fThread, &info) == B_OK &&
         info.state == B_THREAD_SUSPENDED;
}

int32 TThread::RunThread(void* data) {
  auto* self = static_cast<TThread*>(data);
  if (self->fDiscarded.load()) return B_CANCELED;
  int32 result = self->Execute();
  self->fFinished = true;
  if (self->fAutoDelete.load()) delete self;
  return result;
}

}  // namespace korval
