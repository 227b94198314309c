/*
 * Runs threads as detached pthreads, each with a shared record of its state, name, priority and
 * exit value. spawn_thread files the record in gLive and starts trampoline, which parks until
 * resume_thread or wait_for_thread sets started, or kill_thread sets killed. When the thread's
 * function returns, finish moves the record to gEnded and wakes the waiters, so the exit value can
 * be fetched after the thread is gone. Code that needs both locks takes gTableLock before the
 * record's lock; the reverse order could deadlock.
 */
#include "KernelPrivate.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>

namespace {

struct ThreadRecord {
  thread_id id = 0;
  team_id team = 0;
  thread_func func = nullptr;
  void* data = nullptr;
  std::atomic<int32> state{B_THREAD_SUSPENDED};

  // Guards everything below and keeps `handle` valid while held: the thread marks itself
  // finished under this lock before it ends.
  std::mutex lock;
  std::condition_variable changed;
  pthread_t handle{};
  bool running = false;  // the OS thread exists and has not finished
  bool started = false;
  bool killed = false;
  bool finished = false;
  bool realTime = false;
  status_t exitValue = B_OK;
  int32 priority = B_NORMAL_PRIORITY;
  std::string name;
};

using Record = std::shared_ptr<ThreadRecord>;

// Bounds the exit values nobody has fetched: the 1025th pushes out the oldest, and a later wait
// for that thread gives B_BAD_THREAD_ID.
constexpr size_t kKeptExits = 1024;

std::mutex gTableLock;
std::unordered_map<thread_id, Record> gLive;
std::deque<Record> gEnded;  // newest last, for wait_for_thread after the end
thread_id gNextThread = 1;

// Not an owner: the record is kept alive by trampoline's local reference or by tForeign.
thread_local ThreadRecord* tSelf = nullptr;

std::atomic<int32> gRealTimeCeiling{0};  // see set_real_time_ceiling

Record lookup(thread_id id, bool includeEnded) {
  std::lock_guard<std::mutex> guard(gTableLock);
  auto it = gLive.find(id);
  if (it != gLive.end()) return it->second;
  if (includeEnded) {
    for (const Record& r : gEnded)
      if (r->id == id) return r;
  }
  return nullptr;
}

// Caller holds r.lock and r.running is true.
void mirror_name(ThreadRecord& r) {
  // Linux takes at most 15 bytes and a terminator and refuses longer names, so "midi dispatch
  // worker" shows as "midi dispatch w" in system tools while the record keeps its full name.
  char os[16];
  std::strncpy(os, r.name.c_str(), sizeof(os) - 1);
  os[sizeof(os) - 1] = '\0';
  pthread_setname_np(r.handle, os);
}

// Caller holds r.lock and r.running is true. Refusal by the OS is not an error.
void apply_priority(ThreadRecord& r) {
  // 100..120 -> 10..30 of SCHED_FIFO, kept under the ceiling.
  const int32 fifo = std::min(r.priority - 90, gRealTimeCeiling.load());
  // With a ceiling of 20, priority 120 gives min(30, 20) = 20. With the initial ceiling of 0 no
  // thread gets SCHED_FIFO, and one that had it goes back to SCHED_OTHER below.
  if (r.priority >= B_REAL_TIME_DISPLAY_PRIORITY && fifo >= 1) {
    sched_param p{};
    p.sched_priority = fifo;
    if (pthread_setschedparam(r.handle, SCHED_FIFO, &p) == 0) r.realTime = true;
  } else if (r.realTime) {
    sched_param p{};
    p.sched_priority = 0;
    if (pthread_setschedparam(r.handle, SCHED_OTHER, &p) == 0) r.realTime = false;
  }
}

void retire(const Record& r) {
  std::lock_guard<std::mutex> guard(gTableLock);
  gLive.erase(r->id);
  // A killed thread never ran its function, so there is no exit value to keep.
  if (r->killed) return;
  gEnded.push_back(r);
  if (gEnded.size() > kKeptExits) gEnded.pop_front();
}

void finish(const Record& r, status_t exitValue) {
  // Must come before finished is set: a waiter woken by it searches gEnded at once, and a record
  // added later would stay there unclaimed.
  retire(r);
  std::lock_guard<std::mutex> guard(r->lock);
  r->exitValue = exitValue;
  r->finished = true;
  // From here on nobody may use the handle, since a detached thread's handle is invalid once the
  // thread ends.
  r->running = false;
  r->changed.notify_all();
}

void* trampoline(void* arg) {
  // Takes over the reference spawn_thread put on the heap, so the record lives at least as long as
  // this function.
  Record r = std::move(*static_cast<Record*>(arg));
  delete static_cast<Record*>(arg);
  tSelf = r.get();
  {
    std::unique_lock<std::mutex> lock(r->lock);
    mirror_name(*r);
    apply_priority(*r);
    // The OS thread exists from the spawn on, but the caller's function waits here. Both flags are
    // tested, so a resume or kill that came before this wait is not lost.
    r->changed.wait(lock, [&] { return r->started || r->killed; });
    if (r->killed) {
      // finish locks the same mutex, which is not recursive.
      lock.unlock();
      finish(r, B_INTERRUPTED);
      return nullptr;
    }
  }
  r->state = B_THREAD_RUNNING;
  status_t result = B_ERROR;
  try {
    result = r->func(r->data);
  } catch (...) {
    // An exception must not end the process from a worker; the owner sees B_ERROR.
  }
  tSelf = nullptr;
  finish(r, result);
  return nullptr;
}

// Threads this layer did not make get a record the first time they ask for their id; it
// goes when the thread ends.
struct ForeignThread {
  Record record;
  ~ForeignThread() {
    if (record) finish(record, B_OK);
  }
};
thread_local ForeignThread tForeign;

thread_id self_id() {
  if (tSelf != nullptr) return tSelf->id;
  try {
    auto r = std::make_shared<ThreadRecord>();
    r->team = current_team();
    r->handle = pthread_self();
    r->running = r->started = true;
    r->state = B_THREAD_RUNNING;
    char os[16] = {};
    if (pthread_getname_np(r->handle, os, sizeof(os)) == 0) r->name = os;
    {
      std::lock_guard<std::mutex> guard(gTableLock);
      r->id = gNextThread++;
      gLive.emplace(r->id, r);
    }
    // The destructor of tForeign runs at thread exit and retires the record, which would otherwise
    // stay in gLive.
    tForeign.record = r;
    tSelf = r.get();
    return r->id;
  } catch (const std::bad_alloc&) {
    return B_NO_MEMORY;
  }
}

bool valid_priority(int32 p) { return p >= B_IDLE_PRIORITY && p <= B_REAL_TIME_PRIORITY; }

}  // namespace

namespace kernel_private {

BlockedState::BlockedState(thread_state state) {
  // The state is atomic because it is written here without the record's lock while get_thread_info
  // may be reading it.
  if (tSelf != nullptr) tSelf->state = state;
}

BlockedState::~BlockedState() {
  // Goes back to running, not to the earlier state, so with nested objects the inner one's end
  // already reports the thread as running.
  if (tSelf != nullptr) tSelf->state = B_THREAD_RUNNING;
}

}  // namespace kernel_private

thread_id spawn_thread(thread_func func, const char* name, int32 priority, void* data) {
  if (func == nullptr || !valid_priority(priority)) return B_BAD_VALUE;
  try {
    auto r = std::make_shared<ThreadRecord>();
    r->func = func;
    r->data = data;
    r->team = current_team();
    r->priority = priority;
    r->name = kernel_private::clip_name(name);
    {
      std::lock_guard<std::mutex> guard(gTableLock);
      if (gNextThread == INT32_MAX) return B_NO_MORE_THREADS;
      r->id = gNextThread++;
      gLive.emplace(r->id, r);
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // Not the creator's scheduling: a thread spawned by a real-time one would stay real-time.
    sched_param normal{};
    pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attr, SCHED_OTHER);
    pthread_attr_setschedparam(&attr, &normal);
    // On the heap because spawn_thread may return before the new thread reads its argument. If
    // creation fails, no thread takes it over and it is deleted here.
    auto* arg = new Record(r);
    // Holding the record's lock keeps the new thread from using `handle` before it is set.
    std::unique_lock<std::mutex> lock(r->lock);
    int err = pthread_create(&r->handle, &attr, trampoline, arg);
    pthread_attr_destroy(&attr);
    if (err != 0) {
      // Released first to keep the lock order, as gTableLock is taken next.
      lock.unlock();
      delete arg;
      std::lock_guard<std::mutex> guard(gTableLock);
      gLive.erase(r->id);
      return B_NO_MORE_THREADS;
    }
    r->running = true;
    return r->id;
  } catch (const std::bad_alloc&) {
    return B_NO_MEMORY;
  }
}

status_t resume_thread(thread_id id) {
  Record r = lookup(id, false);
  if (!r) return B_BAD_THREAD_ID;
  std::lock_guard<std::mutex> guard(r->lock);
  if (r->finished || r->killed) return B_BAD_THREAD_ID;
  if (r->started) return B_BAD_THREAD_STATE;
  r->started = true;
  r->state = B_THREAD_RUNNING;
  r->changed.notify_all();
  return B_OK;
}

status_t suspend_thread(thread_id id) {
  Record r = lookup(id, false);
  if (!r) return B_BAD_THREAD_ID;
  std::lock_guard<std::mutex> guard(r->lock);
  if (r->finished || r->killed) return B_BAD_THREAD_ID;
  // A thread not yet started is already suspended, so that is success; a started one is refused
  // and runs on.
  return r->started ? B_BAD_THREAD_STATE : B_OK;
}

status_t kill_thread(thread_id id) {
  Record r = lookup(id, false);
  if (!r) return B_BAD_THREAD_ID;
  std::lock_guard<std::mutex> guard(r->lock);
  if (r->finished || r->killed) return B_BAD_THREAD_ID;
  // Only a thread still parked in trampoline can be killed; one that has been started is left to
  // end by itself.
  if (r->started) return B_BAD_THREAD_STATE;
  r->killed = true;
  r->changed.notify_all();
  return B_OK;
}

status_t wait_for_thread(thread_id id, status_t* exitValue) {
  Record r = lookup(id, true);
  if (!r) return B_BAD_THREAD_ID;
  // A thread waiting for its own end would sleep forever.
  if (r.get() == tSelf) return B_DONT_DO_THAT;
  {
    kernel_private::BlockedState waiting(B_THREAD_WAITING);
    std::unique_lock<std::mutex> lock(r->lock);
    // Waiting also starts a thread that was never resumed; without this the wait below might not
    // end.
    if (!r->started && !r->killed) {
      r->started = true;
      r->changed.notify_all();
    }
    r->changed.wait(lock, [&] { return r->finished; });
    if (r->killed) return B_BAD_THREAD_ID;
    if (exitValue != nullptr) *exitValue = r->exitValue;
  }
  std::lock_guard<std::mutex> guard(gTableLock);
  // The exit value is handed out once: a later wait no longer finds the record. Callers that were
  // already waiting hold their own reference and still get the value.
  for (auto it = gEnded.begin(); it != gEnded.end(); ++it) {
    if (*it == r) {
      gEnded.erase(it);
      break;
    }
  }
  return B_OK;
}

status_t rename_thread(thread_id id, const char* name) {
  if (name == nullptr) return B_BAD_VALUE;
  Record r = lookup(id, false);
  if (!r) return B_BAD_THREAD_ID;
  try {
    std::string clipped = kernel_private::clip_name(name);
    std::lock_guard<std::mutex> guard(r->lock);
    if (r->finished) return B_BAD_THREAD_ID;
    r->name = std::move(clipped);
    if (r->running) mirror_name(*r);
    return B_OK;
  } catch (const std::bad_alloc&) {
    return B_NO_MEMORY;
  }
}

status_t set_thread_priority(thread_id id, int32 priority) {
  if (!valid_priority(priority)) return B_BAD_VALUE;
  Record r = lookup(id, false);
  if (!r) return B_BAD_THREAD_ID;
  std::lock_guard<std::mutex> guard(r->lock);
  if (r->finished) return B_BAD_THREAD_ID;
  // The old priority is the success result, so callers must test for a negative value and not
  // compare with B_OK.
  int32 old = r->priority;
  r->priority = priority;
  if (r->running) apply_priority(*r);
  return old;
}

void set_real_time_ceiling(int32 fifoPriority) {
  // Stored before the walk: a thread that starts meanwhile reads the new ceiling in trampoline,
  // and those already running are adjusted below.
  gRealTimeCeiling.store(fifoPriority);
  std::lock_guard<std::mutex> guard(gTableLock);
  for (const auto& [id, r] : gLive) {
    std::lock_guard<std::mutex> recordGuard(r->lock);
    if (r->running && r->priority >= B_REAL_TIME_DISPLAY_PRIORITY) apply_priority(*r);
  }
}

status_t get_thread_info(thread_id id, thread_info* info) {
  if (info == nullptr) return B_BAD_VALUE;
  Record r = lookup(id, false);
  if (!r) return B_BAD_THREAD_ID;
  std::lock_guard<std::mutex> guard(r->lock);
  if (r->finished || r->killed) return B_BAD_THREAD_ID;
  info->thread = r->id;
  info->team = r->team;
  std::memset(info->name, 0, sizeof(info->name));
  // The zeroed buffer stays terminated only while the name is shorter than info->name, so names
  // pass through clip_name before spawn_thread and rename_thread store them.
  std::memcpy(info->name, r->name.data(), r->name.size());
  info->state = r->started ? thread_state(r->state.load()) : B_THREAD_SUSPENDED;
  info->priority = r->priority;
  return B_OK;
}

thread_id find_thread(const char* name) {
  if (name == nullptr) return self_id();
  std::lock_guard<std::mutex> guard(gTableLock);
  // The error code is negative and doubles as "none yet". Of several threads with the same name
  // the lowest id wins: 7 and 12 give 7.
  thread_id best = B_NAME_NOT_FOUND;
  for (const auto& [id, r] : gLive) {
    std::lock_guard<std::mutex> recordGuard(r->lock);
    if (!r->finished && !r->killed && r->name == name && (best < 0 || id < best)) best = id;
  }
  return best;
}
