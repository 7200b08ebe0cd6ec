// Declaration-only additions, for the Darwin symbol check (see README.md): the C library's
// <errno.h>, with errno read as Darwin's C library provides it (through __error()).
#include_next <errno.h>
#ifndef VX_DARWIN_DECL_ERRNO
#define VX_DARWIN_DECL_ERRNO
#undef errno
#ifdef __cplusplus
extern "C" {
#endif
int* __error(void);
#ifdef __cplusplus
}
#endif
#define errno (*__error())
#endif
