// The watch of RealTimeGuard.h. Written in C so that its definitions can match the C
// library's declarations exactly. Each wrapper counts, then calls the next definition
// (found once with dlsym, before main), so the program behaves as without it.
#undef _FORTIFY_SOURCE
#define _GNU_SOURCE
#include "RealTimeGuard.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stddef.h>
#include <sys/epoll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Reached through __has_feature, which is tested in an outer #if because a compiler without it
// could not parse the inner condition. The define selects the hooks below in place of our own
// malloc and free, as a sanitizer's runtime has to keep the allocator to itself.
#define RT_GUARD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define RT_GUARD_SANITIZER 1
#endif

// One switch for all threads; which thread counts is decided separately by rt_guard_in_callback.
static atomic_int gArmed;
static atomic_long gCount;
// Points at string literals only, so the pointer stays valid for the whole run. NULL means nothing
// was counted since the reset.
static _Atomic(const char*) gFirst;

// The armed flag is tested first, so an unarmed program pays one relaxed load per wrapped call and
// never asks rt_guard_in_callback. That function must not call anything wrapped here: it would
// come back into note and recurse without end.
static void note(const char* what) {
  if (!atomic_load_explicit(&gArmed, memory_order_relaxed) || !rt_guard_in_callback()) return;
  atomic_fetch_add(&gCount, 1);
  const char* none = NULL;
  // Succeeds only while gFirst is still NULL, so the earliest name stays when several calls or
  // threads get here. On failure the current value lands in none and is dropped.
  atomic_compare_exchange_strong(&gFirst, &none, what);
}

void rt_guard_arm(int armed) { atomic_store(&gArmed, armed); }
// Two separate stores, so reset while disarmed; a call counted between them could leave a count
// with no name.
void rt_guard_reset(void) {
  atomic_store(&gCount, 0);
  atomic_store(&gFirst, NULL);
}
long rt_guard_count(void) { return atomic_load(&gCount); }
// Gives "" in place of NULL so that a test can compare or print the result directly.
const char* rt_guard_first(void) {
  const char* first = atomic_load(&gFirst);
  return first != NULL ? first : "";
}

// --- the allocator ---------------------------------------------------------------------

#ifdef RT_GUARD_SANITIZER
// The sanitizers' allocator hooks (not every compiler ships the header that declares them).
int __sanitizer_install_malloc_and_free_hooks(void (*on_malloc)(const volatile void*, size_t),
                                               void (*on_free)(const volatile void*));

// Under a sanitizer calloc and its relatives arrive here too, so they are all reported as
// "malloc".
static void on_malloc(const volatile void* p, size_t size) {
  (void)p;
  (void)size;
  note("malloc");
}
static void on_free(const volatile void* p) {
  if (p != NULL) note("free");
}

__attribute__((constructor)) static void install_hooks(void) {
  __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
}
#else
// glibc's own entry points to its allocator. They are linked directly and not found with dlsym,
// because dlsym may itself allocate and would then call back into the wrapper that was looking for
// its target. It also makes these wrappers usable before any constructor has run.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);

void* malloc(size_t size) {
  note("malloc");
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  note("calloc");
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
  note("realloc");
  return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size) {
  note("memalign");
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  note("aligned_alloc");
  return __libc_memalign(alignment, size);
}
// Reports failure through its return value, and leaves *out untouched in that case. The call is
// counted even when its arguments are refused.
int posix_memalign(void** out, size_t alignment, size_t size) {
  note("posix_memalign");
  // The alignment must be a power of two no smaller than a pointer. A power of two shares no bit
  // with its predecessor: 32 & 31 is 0 and passes, while 24 & 23 is 16 and is refused.
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return 22;  // EINVAL
  void* p = __libc_memalign(alignment, size);
  if (p == NULL) return 12;  // ENOMEM
  *out = p;
  return 0;
}
void free(void* p) {
  // Freeing NULL does nothing, so it is not counted.
  if (p != NULL) note("free");
  __libc_free(p);
}
#endif

// --- locks, waits and blocking calls ---------------------------------------------------

#define NEXT(name) (*(void**)(&next_##name) = dlsym(RTLD_NEXT, #name))

// Each pointer must be called next_ plus the exact function name, because NEXT and FORWARD paste
// the name together. It is NULL until find_next or an early call fills it.
static int (*next_pthread_mutex_lock)(pthread_mutex_t*);
static int (*next_pthread_mutex_trylock)(pthread_mutex_t*);
static int (*next_pthread_mutex_timedlock)(pthread_mutex_t*, const struct timespec*);
static int (*next_pthread_rwlock_rdlock)(pthread_rwlock_t*);
static int (*next_pthread_rwlock_wrlock)(pthread_rwlock_t*);
static int (*next_pthread_spin_lock)(pthread_spinlock_t*);
static int (*next_pthread_cond_wait)(pthread_cond_t*, pthread_mutex_t*);
static int (*next_pthread_cond_timedwait)(pthread_cond_t*, pthread_mutex_t*,
                                          const struct timespec*);
static int (*next_pthread_join)(pthread_t, void**);
static int (*next_sem_wait)(sem_t*);
static int (*next_sem_timedwait)(sem_t*, const struct timespec*);
static int (*next_nanosleep)(const struct timespec*, struct timespec*);
static int (*next_clock_nanosleep)(clockid_t, int, const struct timespec*, struct timespec*);
static int (*next_usleep)(useconds_t);
static unsigned (*next_sleep)(unsigned);
static int (*next_sched_yield)(void);
static int (*next_poll)(struct pollfd*, nfds_t, int);
static int (*next_select)(int, fd_set*, fd_set*, fd_set*, struct timeval*);
static int (*next_epoll_wait)(int, struct epoll_event*, int, int);
static ssize_t (*next_read)(int, void*, size_t);
static ssize_t (*next_write)(int, const void*, size_t);
static ssize_t (*next_recv)(int, void*, size_t, int);
static ssize_t (*next_recvmsg)(int, struct msghdr*, int);
static ssize_t (*next_send)(int, const void*, size_t, int);
static ssize_t (*next_sendmsg)(int, const struct msghdr*, int);
// In C with _GNU_SOURCE glibc declares this parameter as a transparent union, so pointer and
// wrapper use its macro to match the declaration.
static int (*next_connect)(int, __CONST_SOCKADDR_ARG, socklen_t);
static int (*next_accept)(int, __SOCKADDR_ARG, socklen_t*);
static int (*next_open)(const char*, int, ...);
static int (*next_openat)(int, const char*, int, ...);
static int (*next_close)(int);
static int (*next_fsync)(int);
static long (*next_syscall)(long, ...);

// Before main, so that no wrapper has to look its next definition up while it counts.
__attribute__((constructor(101))) static void find_next(void) {
  // Priority 101 is the earliest one not reserved for the implementation, so this precedes the
  // program's ordinary constructors. Give each newly wrapped function a line here: otherwise its
  // first call does the lookup, possibly inside the callback, where locks or allocations made by
  // dlsym could be counted as well.
  NEXT(pthread_mutex_lock);
  NEXT(pthread_mutex_trylock);
  NEXT(pthread_mutex_timedlock);
  NEXT(pthread_rwlock_rdlock);
  NEXT(pthread_rwlock_wrlock);
  NEXT(pthread_spin_lock);
  NEXT(pthread_cond_wait);
  NEXT(pthread_cond_timedwait);
  NEXT(pthread_join);
  NEXT(sem_wait);
  NEXT(sem_timedwait);
  NEXT(nanosleep);
  NEXT(clock_nanosleep);
  NEXT(usleep);
  NEXT(sleep);
  NEXT(sched_yield);
  NEXT(poll);
  NEXT(select);
  NEXT(epoll_wait);
  NEXT(read);
  NEXT(write);
  NEXT(recv);
  NEXT(recvmsg);
  NEXT(send);
  NEXT(sendmsg);
  NEXT(connect);
  NEXT(accept);
  NEXT(open);
  NEXT(openat);
  NEXT(close);
  NEXT(fsync);
  NEXT(syscall);
}

// A wrapper called before find_next ran (by another constructor) looks its next one up.
#define FORWARD(name, ...)                \
  do {                                    \
    note(#name);                          \
    if (next_##name == NULL) NEXT(name);  \
    return next_##name(__VA_ARGS__);      \
  } while (0)

// FORWARD counts before it calls on, so a call that blocks forever is still recorded. It also
// returns, so nothing placed after it would run.
int pthread_mutex_lock(pthread_mutex_t* m) { FORWARD(pthread_mutex_lock, m); }
// Counted although it does not wait: an attempt to take a lock is enough.
int pthread_mutex_trylock(pthread_mutex_t* m) { FORWARD(pthread_mutex_trylock, m); }
int pthread_mutex_timedlock(pthread_mutex_t* m, const struct timespec* t) {
  FORWARD(pthread_mutex_timedlock, m, t);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l) { FORWARD(pthread_rwlock_rdlock, l); }
int pthread_rwlock_wrlock(pthread_rwlock_t* l) { FORWARD(pthread_rwlock_wrlock, l); }
int pthread_spin_lock(pthread_spinlock_t* l) { FORWARD(pthread_spin_lock, l); }
int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) { FORWARD(pthread_cond_wait, c, m); }
int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t) {
  FORWARD(pthread_cond_timedwait, c, m, t);
}
int pthread_join(pthread_t t, void** result) { FORWARD(pthread_join, t, result); }
int sem_wait(sem_t* s) { FORWARD(sem_wait, s); }
int sem_timedwait(sem_t* s, const struct timespec* t) { FORWARD(sem_timedwait, s, t); }
int nanosleep(const struct timespec* t, struct timespec* left) { FORWARD(nanosleep, t, left); }
int clock_nanosleep(clockid_t c, int flags, const struct timespec* t, struct timespec* left) {
  FORWARD(clock_nanosleep, c, flags, t, left);
}
int usleep(useconds_t us) { FORWARD(usleep, us); }
unsigned sleep(unsigned s) { FORWARD(sleep, s); }
int sched_yield(void) {
  // Written out because FORWARD expects at least one argument after the name, and this function
  // has none.
  note("sched_yield");
  if (next_sched_yield == NULL) NEXT(sched_yield);
  return next_sched_yield();
}
// Timeouts are not looked at, so a poll with timeout 0 counts like one that waits.
int poll(struct pollfd* fds, nfds_t n, int timeout) { FORWARD(poll, fds, n, timeout); }
int select(int n, fd_set* r, fd_set* w, fd_set* e, struct timeval* t) {
  FORWARD(select, n, r, w, e, t);
}
int epoll_wait(int fd, struct epoll_event* events, int n, int timeout) {
  FORWARD(epoll_wait, fd, events, n, timeout);
}
// Counted for every descriptor, whether or not it is set to non-blocking.
ssize_t read(int fd, void* buffer, size_t n) { FORWARD(read, fd, buffer, n); }
ssize_t write(int fd, const void* buffer, size_t n) { FORWARD(write, fd, buffer, n); }
ssize_t recv(int fd, void* buffer, size_t n, int flags) { FORWARD(recv, fd, buffer, n, flags); }
ssize_t recvmsg(int fd, struct msghdr* m, int flags) { FORWARD(recvmsg, fd, m, flags); }
ssize_t send(int fd, const void* buffer, size_t n, int flags) {
  FORWARD(send, fd, buffer, n, flags);
}
ssize_t sendmsg(int fd, const struct msghdr* m, int flags) { FORWARD(sendmsg, fd, m, flags); }
int connect(int fd, __CONST_SOCKADDR_ARG a, socklen_t n) { FORWARD(connect, fd, a, n); }
int accept(int fd, __SOCKADDR_ARG a, socklen_t* n) { FORWARD(accept, fd, a, n); }
int close(int fd) { FORWARD(close, fd); }
int fsync(int fd) { FORWARD(fsync, fd); }

// FORWARD cannot hand on a variable argument list, so the mode becomes a plain argument first.
// When 0 stands in for it, open ignores the value unless it creates a file.
int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
  va_end(args);
  FORWARD(open, path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
  va_end(args);
  FORWARD(openat, dir, path, flags, mode);
}

// Raw system calls: waking a futex never blocks; everything else counts.
long syscall(long number, ...) {
  va_list args;
  va_start(args, number);
  long a[6];
  // The number of arguments passed cannot be known here, so six are taken, the most a Linux system
  // call uses; the kernel ignores the surplus.
  for (int i = 0; i < 6; ++i) a[i] = va_arg(args, long);
  va_end(args);
  // For a futex call a[0] is the address and a[1] the operation. The mask removes the private and
  // clock flags: FUTEX_WAKE_PRIVATE, 129, becomes FUTEX_WAKE, 1. For other call numbers the result
  // means nothing, which is why the test below checks number first.
  const int futexOp = (int)(a[1] & FUTEX_CMD_MASK);
  if (!(number == SYS_futex && (futexOp == FUTEX_WAKE || futexOp == FUTEX_WAKE_BITSET)))
    note("syscall");
  // FORWARD would count every call, so its lookup and call are repeated here without the note.
  if (next_syscall == NULL) NEXT(syscall);
  return next_syscall(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
