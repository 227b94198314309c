/*
 * Counting semaphores, each with its own mutex and condition variable, found by number through one
 * table. Calls on an existing semaphore take a shared reference under gTableLock, let go of the
 * table and then work under the semaphore's own lock, so sleeping on one does not hold up the
 * others. Deletion removes the table entry first and then wakes the waiters, whose references keep
 * the object alive until they have left.
 */
#include "KernelPrivate.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>

namespace {

struct Semaphore {
  std::mutex lock;
  std::condition_variable changed;
  int32 count = 0;
  int32 waiters = 0;
  bool deleted = false;
  std::string name;
};

std::mutex gTableLock;
sem_id gNextSem = 1;

// Globals of other units make and delete semaphores before and after main, so the table is
// built on first use and never destroyed.
std::unordered_map<sem_id, std::shared_ptr<Semaphore>>& semaphores() {
  static auto* table = new std::unordered_map<sem_id, std::shared_ptr<Semaphore>>;
  return *table;
}

std::shared_ptr<Semaphore> lookup(sem_id id) {
  std::lock_guard<std::mutex> guard(gTableLock);
  auto it = semaphores().find(id);
  return it == semaphores().end() ? nullptr : it->second;
}

}  // namespace

sem_id create_sem(int32 count, const char* name) {
  if (count < 0) return B_BAD_VALUE;
  try {
    auto sem = std::make_shared<Semaphore>();
    sem->count = count;
    if (name != nullptr) sem->name.assign(name, strnlen(name, B_OS_NAME_LENGTH - 1));
    std::lock_guard<std::mutex> guard(gTableLock);
    // Ids only go up and are not reused, so a stale id cannot reach a newer semaphore.
    if (gNextSem == INT32_MAX) return B_NO_MORE_SEMS;
    sem_id id = gNextSem++;
    semaphores().emplace(id, std::move(sem));
    return id;
  } catch (const std::bad_alloc&) {
    return B_NO_MEMORY;
  }
}

status_t delete_sem(sem_id id) {
  std::shared_ptr<Semaphore> sem;
  {
    std::lock_guard<std::mutex> guard(gTableLock);
    auto it = semaphores().find(id);
    if (it == semaphores().end()) return B_BAD_SEM_ID;
    sem = std::move(it->second);
    semaphores().erase(it);
  }
  // A caller that looked the semaphore up before the erase still holds it; the flag, set under
  // this lock, tells it the semaphore is gone.
  std::lock_guard<std::mutex> guard(sem->lock);
  sem->deleted = true;
  sem->changed.notify_all();
  return B_OK;
}

status_t acquire_sem(sem_id id) { return acquire_sem_etc(id, 1, 0, 0); }

status_t acquire_sem_etc(sem_id id, int32 count, uint32 flags, bigtime_t timeout) {
  if (count < 1) return B_BAD_VALUE;
  bigtime_t deadline = kernel_private::deadline_from(flags, timeout);
  bool poll = kernel_private::is_poll(flags, timeout);
  std::shared_ptr<Semaphore> sem = lookup(id);
  if (!sem) return B_BAD_SEM_ID;
  kernel_private::BlockedState waiting(B_THREAD_WAITING);
  std::unique_lock<std::mutex> lock(sem->lock);
  ++sem->waiters;
  // The whole amount is taken or nothing: with a count of 2, a request for 3 sleeps until a
  // release makes it 3, then leaves 0.
  status_t s = kernel_private::wait_until(lock, sem->changed, deadline, poll,
                                          [&] { return sem->deleted || sem->count >= count; });
  --sem->waiters;
  // Tested before s, so a deletion is reported even if the wait also timed out.
  if (sem->deleted) return B_BAD_SEM_ID;
  if (s != B_OK) return s;
  sem->count -= count;
  return B_OK;
}

status_t release_sem(sem_id id) { return release_sem_etc(id, 1, 0); }

status_t release_sem_etc(sem_id id, int32 count, uint32 /*flags*/) {
  if (count < 1) return B_BAD_VALUE;
  std::shared_ptr<Semaphore> sem = lookup(id);
  if (!sem) return B_BAD_SEM_ID;
  std::lock_guard<std::mutex> guard(sem->lock);
  if (sem->deleted) return B_BAD_SEM_ID;
  // Compared by subtraction, because the sum itself could overflow.
  if (sem->count > INT32_MAX - count) return B_BAD_VALUE;
  sem->count += count;
  // Waiters may want different amounts, so waking just one could pick a thread that must go on
  // sleeping.
  sem->changed.notify_all();
  return B_OK;
}

status_t get_sem_count(sem_id id, int32* count) {
  if (count == nullptr) return B_BAD_VALUE;
  std::shared_ptr<Semaphore> sem = lookup(id);
  if (!sem) return B_BAD_SEM_ID;
  // A positive count hides the sleepers: 0 free with three waiting gives -3, but 2 free with one
  // waiting for 5 gives 2.
  std::lock_guard<std::mutex> guard(sem->lock);
  *count = sem->count > 0 ? sem->count : -sem->waiters;
  return B_OK;
}
