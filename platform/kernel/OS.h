// Kernel services of the platform layer: clock, sleeping, threads, semaphores and ports.
//
// Contract on Linux:
// - The clock is CLOCK_MONOTONIC in microseconds, the clock JACK stamps events with.
// - Threads are POSIX threads. A spawned thread is created suspended and runs its function
//   after resume_thread (or wait_for_thread, which resumes a suspended thread first).
//   Linux cannot stop a running pthread safely, so suspend_thread and kill_thread act only
//   on a thread that has not started yet: suspend_thread is then a no-op and kill_thread
//   ends it without running its function. On a started thread both return
//   B_BAD_THREAD_STATE and change nothing; such a thread must be asked to end by its owner
//   (a flag and a condition variable, a deleted port or semaphore that wakes it).
// - Priorities are recorded values (0..120). Only B_REAL_TIME_DISPLAY_PRIORITY and above
//   touch the OS thread: it gets SCHED_FIFO if the process has the right, otherwise the
//   call still succeeds. Lower values never change the OS scheduling, so a window's
//   "thread" priority can never demote the one main thread. A spawned thread starts with
//   normal scheduling whatever its creator runs at.
// - No thread of ours may compete with the JACK process thread: SCHED_FIFO priorities stay
//   at or below the real-time ceiling (set_real_time_ceiling), and while none is set no
//   thread gets SCHED_FIFO at all.
// - Thread names are kept to 31 bytes; the first 15 are mirrored to the OS thread.
// - get_thread_info reports SUSPENDED before start, WAITING in acquire_sem or a blocked
//   write_port, RECEIVING in a blocked read_port or port_buffer_size, ASLEEP in snooze,
//   RUNNING otherwise (Linux does not tell us READY). A thread that has ended is gone:
//   B_BAD_THREAD_ID. The exit values of the last 1024 ended threads are kept for
//   wait_for_thread; an id is never reused.
// - Semaphores are process-local counting semaphores.
// - Ports are queues of (code, bytes) messages with a capacity. A named port is also a
//   socket in the user's private runtime folder (RuntimeDir.h), so another process of the
//   same user finds it by name and writes to it; only the creating process reads it.
//   Names are unique per user: creating a second live port of one name is B_NAME_IN_USE.
//   A message carries at most kMaxPortMessageSize bytes; larger writes are B_BAD_VALUE and
//   larger input from a socket is dropped, as is anything malformed or from another user.
//   A write to another process waits for room like a local one; only the time to exchange
//   the message (bounded, about a second) can come on top of the caller's timeout.
// Nothing here is real-time safe: every call may lock or allocate, except system_time,
// which only reads the clock (a vDSO call) and is the one clock of the whole program.
#pragma once

#include <SupportDefs.h>

#include "RuntimeDir.h"

using thread_id = int32;
using sem_id = int32;
using port_id = int32;
using thread_func = int32 (*)(void*);

enum { B_OS_NAME_LENGTH = 32 };

// Priorities.
enum {
  B_IDLE_PRIORITY = 0,
  B_LOWEST_ACTIVE_PRIORITY = 1,
  B_LOW_PRIORITY = 5,
  B_NORMAL_PRIORITY = 10,
  B_DISPLAY_PRIORITY = 15,
  B_URGENT_DISPLAY_PRIORITY = 20,
  B_REAL_TIME_DISPLAY_PRIORITY = 100,
  B_URGENT_PRIORITY = 110,
  B_REAL_TIME_PRIORITY = 120,
};

// Flags of the *_etc calls. Without a timeout flag the call waits forever. A relative
// timeout of 0 or less only tries: B_WOULD_BLOCK when it would have to wait.
enum : uint32 {
  B_CAN_INTERRUPT = 0x01,
  B_DO_NOT_RESCHEDULE = 0x02,
  B_RELATIVE_TIMEOUT = 0x08,
  B_TIMEOUT = B_RELATIVE_TIMEOUT,
  B_ABSOLUTE_TIMEOUT = 0x10,
};

enum { B_SYSTEM_TIMEBASE = 0 };

// Largest payload of one port message.
inline constexpr size_t kMaxPortMessageSize = 256 * 1024;
// Largest capacity create_port accepts.
inline constexpr int32 kMaxPortCapacity = 4096;

// Clock and sleeping.
bigtime_t system_time();
status_t snooze(bigtime_t microseconds);
// Sleeps until `when` on the system clock; a time already past returns at once.
status_t snooze_until(bigtime_t when, int timebase = B_SYSTEM_TIMEBASE);

// Threads.
enum thread_state {
  B_THREAD_RUNNING = 1,
  B_THREAD_READY = 2,
  B_THREAD_RECEIVING = 3,
  B_THREAD_ASLEEP = 4,
  B_THREAD_SUSPENDED = 5,
  B_THREAD_WAITING = 6,
};

struct thread_info {
  thread_id thread;
  team_id team;
  char name[B_OS_NAME_LENGTH];
  thread_state state;
  int32 priority;
};

thread_id spawn_thread(thread_func func, const char* name, int32 priority, void* data);
status_t resume_thread(thread_id thread);
status_t suspend_thread(thread_id thread);
status_t kill_thread(thread_id thread);
// The thread's function result goes to *exitValue (may be null). B_BAD_THREAD_ID for an
// unknown or killed thread, B_DONT_DO_THAT when a thread waits for itself.
status_t wait_for_thread(thread_id thread, status_t* exitValue);
status_t rename_thread(thread_id thread, const char* name);
// Returns the previous priority, or an error.
status_t set_thread_priority(thread_id thread, int32 priority);
// The highest SCHED_FIFO priority (1..99) a thread of this process may take; 0 or less
// keeps every thread out of real time. Threads that run already follow at once. The MIDI
// kit sets it one below JACK's client real-time priority.
void set_real_time_ceiling(int32 fifoPriority);
status_t get_thread_info(thread_id thread, thread_info* info);
// nullptr: the calling thread, whoever made it. Otherwise the first live thread of that name.
thread_id find_thread(const char* name);

// Semaphores.
sem_id create_sem(int32 count, const char* name);
// Wakes every waiter with B_BAD_SEM_ID; later calls on the id fail at once.
status_t delete_sem(sem_id sem);
status_t acquire_sem(sem_id sem);
status_t acquire_sem_etc(sem_id sem, int32 count, uint32 flags, bigtime_t timeout);
status_t release_sem(sem_id sem);
status_t release_sem_etc(sem_id sem, int32 count, uint32 flags);
// The count available, or minus the number of waiting threads when none is.
status_t get_sem_count(sem_id sem, int32* count);

// Ports. Reads return the number of bytes copied into `buffer`; a message longer than
// `bufferSize` is cut (port_buffer_size tells the size first). Writes and reads on a port
// of another process: only writes are possible there (B_NOT_ALLOWED otherwise).
port_id create_port(int32 capacity, const char* name);
port_id find_port(const char* name);
// Wakes every blocked reader and writer with B_BAD_PORT_ID. For a port found in another
// process only this process's handle goes.
status_t delete_port(port_id port);
status_t write_port(port_id port, int32 code, const void* buffer, size_t bufferSize);
status_t write_port_etc(port_id port, int32 code, const void* buffer, size_t bufferSize,
                        uint32 flags, bigtime_t timeout);
ssize_t read_port(port_id port, int32* code, void* buffer, size_t bufferSize);
ssize_t read_port_etc(port_id port, int32* code, void* buffer, size_t bufferSize, uint32 flags,
                      bigtime_t timeout);
// Size of the next message, waiting for one to arrive.
ssize_t port_buffer_size(port_id port);
ssize_t port_buffer_size_etc(port_id port, uint32 flags, bigtime_t timeout);
// Messages queued now.
ssize_t port_count(port_id port);
