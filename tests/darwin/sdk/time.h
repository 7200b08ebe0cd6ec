// Declaration-only additions, for the Darwin symbol check (see README.md): the C library's
// <time.h>, and Darwin's clock_gettime_nsec_np(3) with its CLOCK_UPTIME_RAW clock.
#include_next <time.h>
#ifndef VX_DARWIN_DECL_TIME
#define VX_DARWIN_DECL_TIME
#include <stdint.h>
#define CLOCK_UPTIME_RAW 8
#ifdef __cplusplus
extern "C" {
#endif
uint64_t clock_gettime_nsec_np(clockid_t clock_id);
#ifdef __cplusplus
}
#endif
#endif
