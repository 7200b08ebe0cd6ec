// Declaration-only, for the Darwin symbol check (see ../README.md): the dispatch semaphore
// interface as Apple's reference for libdispatch documents it.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
struct dispatch_object_s {};
struct dispatch_semaphore_s : dispatch_object_s {};
typedef dispatch_object_s* dispatch_object_t;
extern "C" {
#else
typedef struct dispatch_semaphore_s* dispatch_object_t;
#endif
typedef struct dispatch_semaphore_s* dispatch_semaphore_t;
typedef uint64_t dispatch_time_t;
#define DISPATCH_TIME_NOW (0ull)
#define DISPATCH_TIME_FOREVER (~0ull)

dispatch_semaphore_t dispatch_semaphore_create(intptr_t value);
intptr_t dispatch_semaphore_signal(dispatch_semaphore_t dsema);
intptr_t dispatch_semaphore_wait(dispatch_semaphore_t dsema, dispatch_time_t timeout);
void dispatch_release(dispatch_object_t object);
#ifdef __cplusplus
}
#endif
