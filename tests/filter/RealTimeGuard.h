// A watch on what the JACK process callback calls. Linked into a test program, it puts
// itself in front of the allocator (through the sanitizer's hooks when there is one), the
// mutex, condition, semaphore-wait and sleep calls and the blocking system calls of the C
// library. While armed, every such call made on a thread that is inside the process
// callback is counted; calls elsewhere go straight through.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Supplied by the test program: true on a thread that is inside the process callback.
int rt_guard_in_callback(void);

void rt_guard_arm(int armed);
void rt_guard_reset(void);
long rt_guard_count(void);
// The first call counted since the last reset ("malloc", "pthread_mutex_lock", …), or "".
const char* rt_guard_first(void);

#ifdef __cplusplus
}
#endif
