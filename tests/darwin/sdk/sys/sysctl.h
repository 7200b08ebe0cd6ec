// Declaration-only, for the Darwin symbol check (see ../README.md): sysctl(3) and the process
// record a KERN_PROC_PID query returns, reduced to the flag the debugger test reads (the real
// record is larger; nothing compiled against this runs).
#pragma once
#include <stddef.h>
#define CTL_KERN 1
#define KERN_PROC 14
#define KERN_PROC_PID 1
#define P_TRACED 0x00000800
struct extern_proc {
  int p_flag;
};
struct kinfo_proc {
  struct extern_proc kp_proc;
};
#ifdef __cplusplus
extern "C" {
#endif
int sysctl(int* name, unsigned int namelen, void* oldp, size_t* oldlenp, void* newp, size_t newlen);
#ifdef __cplusplus
}
#endif
