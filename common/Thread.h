// A thread object: a subclass supplies Execute, the object owns one OS thread that runs it.
//
// The thread is created suspended and runs after Resume. Linux cannot kill a running thread,
// so Terminate only raises a flag that Execute polls, and a subclass whose Execute blocks
// must wake it (delete its port, signal its condition) and end it in its own destructor:
// by the time the base destructor runs, the subclass's members are gone. As a last resort
// the base destructor waits for a thread that is still running; a thread never started ends
// without running Execute.
#pragma once

#include <OS.h>
#include <SupportDefs.h>

#include <atomic>

namespace korval {

class TThread {
 public:
  TThread(const char* name, int32 priority);
  virtual ~TThread();

  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  virtual bool Terminate();
  virtual int32 Execute() = 0;

  bool Resume();
  bool Suspend();
  bool Wait();
  bool SetName(const char* name);
  // With auto-delete the thread deletes its object once Execute has returned.
  bool SetAutoDelete(bool autoDelete);
  bool IsTerminated() const { return fFinished.load(); }
  bool IsSuspended() const;
  thread_id Thread() const { return fThread; }

  static int32 RunThread(void* data);

 protected:
  std::atomic<bool> fTerminateRequested{false};

 private:
  thread_id fThread;
  std::atomic<bool> fAutoDelete{false};
  std::atomic<bool> fFinished{false};
  std::atomic<bool> fResumed{false};
  std::atomic<bool> fDiscarded{false};  // destroyed before it ever ran
};

}  // namespace korval
