// Internal seams of the platform layer: the function through which VxCreateThread creates OS
// threads. It is pthread_create; tests replace it to make a creation fail on purpose (for example
// a real-time policy refused for lack of privilege, which we cannot provoke when running as root).
#pragma once

#include <pthread.h>

namespace VXPLATFORM {

typedef int (*VxPthreadCreateFunc)(pthread_t* out_pThread, const pthread_attr_t* in_pAttr,
                                   void* (*in_pStartRoutine)(void*), void* in_pArg);

// Not synchronised: replace it only while no other thread creates threads.
extern VxPthreadCreateFunc g_pfnPthreadCreate;

}  // namespace VXPLATFORM
