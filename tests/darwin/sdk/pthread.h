// Declaration-only additions, for the Darwin symbol check (see README.md): the C library's
// <pthread.h> with Darwin's pthread_setname_np(3), which names the calling thread only, in place
// of the two-argument form of the C library here.
#ifndef VX_DARWIN_DECL_PTHREAD
#define VX_DARWIN_DECL_PTHREAD
#define pthread_setname_np vx_linux_pthread_setname_np
#define pthread_getname_np vx_linux_pthread_getname_np
#include_next <pthread.h>
#undef pthread_setname_np
#undef pthread_getname_np
#ifdef __cplusplus
extern "C" {
#endif
int pthread_setname_np(const char* name);
#ifdef __cplusplus
}
#endif
#endif
