// POSIX implementation of the platform layer: threads, locks, semaphores and events, spinning,
// time, bits and memory. Strings live in VxPlatformStrings.cpp, thread-local slots in VxTls.cpp.
// Two roads, chosen by __APPLE__: Darwin's (iOS) where Darwin provides its own calls or lacks
// Linux's (semaphores, thread names, the clock, the processor number, malloc's block size), and
// Linux's; everything else is POSIX both support.
#include "base/VxPlatform.h"

#include <errno.h>
#include <sched.h>
#include <time.h>
#if defined(__APPLE__)
#include <malloc/malloc.h>
#else
#include <malloc.h>
#endif

#include <cstdio>
#include <cstdlib>

#include "base/VxPlatformInternal.h"

namespace VXPLATFORM {

VxPthreadCreateFunc g_pfnPthreadCreate = &pthread_create;

// The monotonic clock counts nanoseconds: 1e6 ticks per millisecond. Initialised statically so
// that elapsed times are right even before UpdatePerformanceFrequency runs.
VxReal32 g_fFreqRatio = 1000000.0f;

namespace {

// Mach-style wrappers over the system's semaphores. Each returns noErr on success.
constexpr int noErr = 0;

#if defined(__APPLE__)
// Dispatch semaphores (libdispatch allocates them from the C heap, never from the memory manager,
// whose own lock waits on one). libdispatch stops the program when a semaphore is released with a
// count below the one it was created with, which an engine semaphore may well have at its end
// (its waits took what the first count gave): each is created with 0 and given its first count
// by signals.
int semaphore_create(VxSemaphore* out_ppSem, unsigned int in_uValue) {
  *out_ppSem = dispatch_semaphore_create(0);
  if (!*out_ppSem) return ENOMEM;
  for (unsigned int i = 0; i < in_uValue; ++i) dispatch_semaphore_signal(*out_ppSem);
  return noErr;
}

int semaphore_destroy(VxSemaphore in_pSem) {
  if (!in_pSem) return EINVAL;
  dispatch_release(in_pSem);
  return noErr;
}

int semaphore_signal(VxSemaphore in_pSem) {
  if (!in_pSem) return EINVAL;
  dispatch_semaphore_signal(in_pSem);  // its answer only says whether a waiter was woken
  return noErr;
}

// A dispatch wait is not interrupted by signal handlers: it returns with the count taken.
int semaphore_wait(VxSemaphore in_pSem) {
  if (!in_pSem) return EINVAL;
  return dispatch_semaphore_wait(in_pSem, DISPATCH_TIME_FOREVER) == 0 ? noErr : EAGAIN;
}

int semaphore_trywait(VxSemaphore in_pSem) {
  if (!in_pSem) return EINVAL;
  return dispatch_semaphore_wait(in_pSem, DISPATCH_TIME_NOW) == 0 ? noErr : EAGAIN;
}
#else
// Unnamed POSIX semaphores: the semaphore's storage comes from the C heap rather than the memory
// manager, because the memory manager's own lock waits on one.
int semaphore_create(sem_t** out_ppSem, unsigned int in_uValue) {
  *out_ppSem = nullptr;
  sem_t* pSem = static_cast<sem_t*>(std::malloc(sizeof(sem_t)));
  if (!pSem) return ENOMEM;
  if (sem_init(pSem, 0, in_uValue) != 0) {
    const int err = errno;
    std::free(pSem);
    return err;
  }
  *out_ppSem = pSem;
  return noErr;
}

int semaphore_destroy(sem_t* in_pSem) {
  if (!in_pSem) return EINVAL;
  const int err = (sem_destroy(in_pSem) == 0) ? noErr : errno;
  std::free(in_pSem);
  return err;
}

int semaphore_signal(sem_t* in_pSem) {
  if (!in_pSem) return EINVAL;
  return (sem_post(in_pSem) == 0) ? noErr : errno;
}

// A wait interrupted by a signal handler is not a wake-up: wait again.
int semaphore_wait(sem_t* in_pSem) {
  if (!in_pSem) return EINVAL;
  for (;;) {
    if (sem_wait(in_pSem) == 0) return noErr;
    if (errno != EINTR) return errno;
  }
}

// A try-wait interrupted by a signal handler is retried: it has not looked at the count yet.
int semaphore_trywait(sem_t* in_pSem) {
  if (!in_pSem) return EINVAL;
  for (;;) {
    if (sem_trywait(in_pSem) == 0) return noErr;
    if (errno != EINTR) return errno;
  }
}
#endif

#if defined(__APPLE__)
// Darwin names only the calling thread: the new thread names itself, then runs the routine.
struct NamedStart {
  VxThreadRoutine pRoutine;
  void* pParam;
  char szName[64];  // Darwin keeps 63 bytes of a name
};

void* NamedThreadStart(void* in_pStart) {
  const NamedStart start = *static_cast<NamedStart*>(in_pStart);
  std::free(in_pStart);
  if (start.szName[0]) pthread_setname_np(start.szName);
  return start.pRoutine(start.pParam);
}
#endif

bool IsRealTimePolicy(int in_policy) { return in_policy == VX_SCHED_FIFO || in_policy == VX_SCHED_RR; }

void SleepNanoseconds(long in_lNanoseconds) {
  timespec req = {in_lNanoseconds / 1000000000L, in_lNanoseconds % 1000000000L};
  timespec rem;
  while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

}  // namespace

// ---- Threads ----------------------------------------------------------------------------------

void VxGetDefaultThreadProperties(VxThreadProperties& out_threadProperties) {
  out_threadProperties.uStackSize = 0x20000;  // 128 KiB
  out_threadProperties.uSchedPolicy = VX_SCHED_FIFO;
  const int minPriority = sched_get_priority_min(VX_SCHED_FIFO);
  const int maxPriority = sched_get_priority_max(VX_SCHED_FIFO);
  out_threadProperties.nPriority = minPriority + (maxPriority - minPriority) / 2;
  out_threadProperties.uAffinityMask = 0xFFFF;
}

void VxGetDefaultHighPriorityThreadProperties(VxThreadProperties& out_threadProperties) {
  VxGetDefaultThreadProperties(out_threadProperties);
  out_threadProperties.nPriority = sched_get_priority_max(VX_SCHED_FIFO);
}

void VxCreateThread(VxThreadRoutine in_pStartRoutine, void* in_pParam, const VxThreadProperties& in_threadProperties,
                    VxThread* out_pThread, const char* in_szThreadName) {
  VX_ASSERT(out_pThread != NULL);
  if (!out_pThread) return;
  *out_pThread = VX_NULL_THREAD;
  if (!in_pStartRoutine) return;

  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) {
    VX_ASSERT_MSG("!pthread_attr_init( &attr )");
    return;
  }
  VX_VERIFY(!pthread_attr_setstacksize( &attr, in_threadProperties.uStackSize ));
  VX_VERIFY(!pthread_attr_setdetachstate( &attr, PTHREAD_CREATE_JOINABLE ));

  int policy = in_threadProperties.uSchedPolicy;
  if (pthread_attr_setschedpolicy(&attr, policy) != 0) {
    VX_ASSERT(!"VXCreateThread invalid sched policy, will automatically set it to FIFO scheduling");
    policy = VX_SCHED_FIFO;
    pthread_attr_setschedpolicy(&attr, policy);
  }

  const int minPriority = sched_get_priority_min(policy);
  const int maxPriority = sched_get_priority_max(policy);
  const VxInt32 nPriority = in_threadProperties.nPriority;
  const bool bPriorityInRange = nPriority >= minPriority && nPriority <= maxPriority;
  VX_ASSERT(nPriority >= minPriority && nPriority <= maxPriority);
  sched_param schedParam;
  VX_VERIFY(!pthread_attr_getschedparam( &attr, &schedParam ));
  if (bPriorityInRange) {
    schedParam.sched_priority = nPriority;
  } else if (schedParam.sched_priority < minPriority || schedParam.sched_priority > maxPriority) {
    // The attribute's default priority (0) is not valid for Linux real-time policies, and
    // creation would fail with it: use the policy's middle priority, Darwin's default.
    schedParam.sched_priority = minPriority + (maxPriority - minPriority) / 2;
  }
  VX_VERIFY(!pthread_attr_setschedparam( &attr, &schedParam ));
  VX_VERIFY(!pthread_attr_setinheritsched( &attr, PTHREAD_EXPLICIT_SCHED ));

#if defined(__APPLE__)
  NamedStart* pStart = static_cast<NamedStart*>(std::malloc(sizeof(NamedStart)));
  if (!pStart) {
    VX_VERIFY(!pthread_attr_destroy( &attr ));
    return;
  }
  pStart->pRoutine = in_pStartRoutine;
  pStart->pParam = in_pParam;
  SafeStrCpy(pStart->szName, in_szThreadName ? in_szThreadName : "", sizeof(pStart->szName));
  in_pStartRoutine = &NamedThreadStart;
  in_pParam = pStart;
#else
  (void)in_szThreadName;  // not applied on Linux
#endif

  pthread_t thread = VX_NULL_THREAD;
  int threadError = g_pfnPthreadCreate(&thread, &attr, in_pStartRoutine, in_pParam);
  if (threadError == EPERM && IsRealTimePolicy(policy)) {
    // Real-time scheduling needs privileges on Linux: an ordinary user gets the default policy
    // rather than no thread at all.
    static volatile VxInt32 s_bReported = 0;
    if (VxAtomicExchange32(&s_bReported, 1) == 0)
      OutputDebugMsg("Vexlo: real-time thread scheduling refused, using the default policy\n");
    sched_param defaultParam;
    defaultParam.sched_priority = 0;
    pthread_attr_setschedpolicy(&attr, VX_SCHED_OTHER);
    pthread_attr_setschedparam(&attr, &defaultParam);
    thread = VX_NULL_THREAD;
    threadError = g_pfnPthreadCreate(&thread, &attr, in_pStartRoutine, in_pParam);
  }
  VX_ASSERT(threadError == 0);
  VX_VERIFY(!pthread_attr_destroy( &attr ));
#if defined(__APPLE__)
  if (threadError != 0) std::free(pStart);  // no thread took it
#endif

  *out_pThread = (threadError == 0) ? thread : VX_NULL_THREAD;
}

bool VxIsValidThread(VxThread* in_pThread) { return in_pThread && *in_pThread != VX_NULL_THREAD; }

void VxWaitForSingleThread(VxThread* in_pThread) {
  VX_ASSERT(in_pThread && *in_pThread != VX_NULL_THREAD);
  if (!in_pThread || *in_pThread == VX_NULL_THREAD) return;  // joining a null handle would crash
  VX_VERIFY(!pthread_join( *in_pThread, NULL ));
}

void VxCloseThread(VxThread* in_pThread) {
  VX_ASSERT(in_pThread && *in_pThread != VX_NULL_THREAD);
  if (in_pThread) *in_pThread = VX_NULL_THREAD;
}

void VxClearThread(VxThread* in_pThread) {
  if (in_pThread) *in_pThread = VX_NULL_THREAD;
}

VxThreadID CurrentThread() { return pthread_self(); }

VxInt32 CurrentProcessor() {
#if defined(__APPLE__)
  return -1;  // Darwin has no public call for it
#else
  return static_cast<VxInt32>(sched_getcpu());
#endif
}

void VxSleep(VxUInt32 in_uMilliseconds) { SleepNanoseconds(static_cast<long>(in_uMilliseconds) * 1000000L); }

// ---- Semaphores and events --------------------------------------------------------------------

VXRESULT VxCreateSemaphore(VxSemaphore* out_semaphore, VxUInt32 in_initialCount) {
  VX_ASSERT(out_semaphore != NULL);
  if (!out_semaphore) return VX_Fail;
  const int ret = semaphore_create(out_semaphore, in_initialCount);
  VX_ASSERT(ret == noErr);
  return (ret == noErr) ? VX_Success : VX_Fail;
}

void VxReleaseSemaphore(VxSemaphore& in_semaphore, VxUInt32 in_count) {
  for (VxUInt32 i = 0; i < in_count; ++i) VX_VERIFY(semaphore_signal( in_semaphore ) == noErr);
}

void VxWaitForSemaphore(VxSemaphore& in_semaphore) { VX_VERIFY(semaphore_wait( in_semaphore ) == noErr); }

bool VxTryWaitForSemaphore(VxSemaphore& in_semaphore) {
  const int err = semaphore_trywait(in_semaphore);
  VX_ASSERT(err == noErr || err == EAGAIN);
  return err == noErr;
}

void VxDestroySemaphore(VxSemaphore& in_semaphore) {
  VX_VERIFY(semaphore_destroy( in_semaphore ) == noErr);
  in_semaphore = nullptr;  // the storage is gone: never leave a dangling handle
}

void VxClearSemaphore(VxSemaphore& io_semaphore) { io_semaphore = nullptr; }

VXRESULT VxCreateEvent(VxEvent& out_event) {
  const int ret = semaphore_create(&out_event, 0);
  VX_ASSERT(ret == noErr);
  return (ret == noErr) ? VX_Success : VX_Fail;
}

void VxSignalEvent(const VxEvent& in_event) { VX_VERIFY(semaphore_signal( in_event ) == noErr); }

void VxWaitForEvent(VxEvent& in_event) { VX_VERIFY(semaphore_wait( in_event ) == noErr); }

void VxDestroyEvent(VxEvent& io_event) {
  if (io_event) VX_VERIFY(semaphore_destroy( io_event ) == noErr);
  io_event = nullptr;
}

void VxClearEvent(VxEvent& io_event) { io_event = nullptr; }

// ---- Spinning and time ------------------------------------------------------------------------

void VxSpinHint() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  __asm__ __volatile__("yield");
#endif
}

namespace {
// 10 microseconds from now, in performance-counter ticks.
VxInt64 SpinDeadline() {
  VxInt64 iNow;
  PerformanceCounter(&iNow);
  return iNow + static_cast<VxInt64>(g_fFreqRatio * 0.01);
}
}  // namespace

void VxLimitedSpinForZero(volatile VxInt32* in_pVal) {
  const VxInt64 iDeadline = SpinDeadline();
  while (VxAtomicLoad32(in_pVal) != 0) {
    VxSpinHint();
    VxInt64 iNow;
    PerformanceCounter(&iNow);
    if (iNow > iDeadline) break;
  }
}

namespace {
// The waits for zero share one shape: a spin phase, then in_backOff between loads until the cell
// reads zero. The loads are sequentially consistent (at least acquire), so what the thread that
// cleared the cell wrote before clearing it is seen after the wait.
template <typename BackOff>
void BackOffUntilZero(volatile VxInt32* in_pVal, BackOff in_backOff) {
  while (VxAtomicLoad32(in_pVal) != 0) in_backOff();
}
}  // namespace

void VxSpinWaitForZero(volatile VxInt32* in_pVal) {
  if (VxAtomicLoad32(in_pVal) == 0) return;
  VxLimitedSpinForZero(in_pVal);
  BackOffUntilZero(in_pVal, [] { SleepNanoseconds(1); });
}

void VxSpinYieldWaitForZero(volatile VxInt32* in_pVal, VxUInt32 in_uSpins) {
  for (VxUInt32 uSpins = 0; uSpins < in_uSpins; ++uSpins) {
    if (VxAtomicLoad32(in_pVal) == 0) return;
    VxSpinHint();
  }
  BackOffUntilZero(in_pVal, [] { sched_yield(); });
}

void VxSpinWaitWhileEqual(volatile VxInt32* in_pVal, VxInt32 in_value) {
  const VxInt64 iDeadline = SpinDeadline();
  while (__atomic_load_n(in_pVal, __ATOMIC_ACQUIRE) == in_value) {
    VxInt64 iNow;
    PerformanceCounter(&iNow);
    if (iNow > iDeadline) {
      SleepNanoseconds(1);
    } else {
      VxSpinHint();
    }
  }
}

bool VxLimitedSpinToAcquire(volatile VxInt32* in_pVal, VxInt32 in_newValue, VxInt32 in_expected) {
  const VxInt64 iDeadline = SpinDeadline();
  for (;;) {
    if (VxAtomicLoad32(in_pVal) == in_expected && VxAtomicCas32(in_pVal, in_newValue, in_expected)) return true;
    VxSpinHint();
    VxInt64 iNow;
    PerformanceCounter(&iNow);
    if (iNow > iDeadline) return false;
  }
}

namespace {
// The counter counts nanoseconds on both roads (its time base is 1/1): Darwin's is Mach absolute
// time in nanoseconds (CLOCK_UPTIME_RAW, the clock of the audio hardware's time stamps), Linux's
// the monotonic clock.
struct VxTimeBase {
  VxUInt32 numer;
  VxUInt32 denom;
};
constexpr VxTimeBase kTimeBase = {1, 1};
}  // namespace

void PerformanceCounter(VxInt64* out_piLastTime) {
#if defined(__APPLE__)
  *out_piLastTime = static_cast<VxInt64>(clock_gettime_nsec_np(CLOCK_UPTIME_RAW));
#else
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  *out_piLastTime = static_cast<VxInt64>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
#endif
}

void PerformanceFrequency(VxInt64* out_piFreq) {
  if (kTimeBase.numer == 0) {
    *out_piFreq = 0;
    return;
  }
  *out_piFreq = static_cast<VxInt64>(1.0e9 * static_cast<double>(kTimeBase.denom) / kTimeBase.numer);
}

void UpdatePerformanceFrequency() {
  VxInt64 iFreq;
  PerformanceFrequency(&iFreq);
  g_fFreqRatio = static_cast<VxReal32>(static_cast<double>(iFreq) / 1000.0);
}

VxReal32 Elapsed(const VxInt64& in_iNow, const VxInt64& in_iStart) {
  return static_cast<VxReal32>(in_iNow - in_iStart) / g_fFreqRatio;
}

// ---- Bits and memory --------------------------------------------------------------------------

VxUInt32 VxPopCount(VxUInt32 in_bits) { return static_cast<VxUInt32>(__builtin_popcount(in_bits)); }

VxUInt32 VxBitScanForward(VxUInt32 in_bits) {
  return in_bits ? static_cast<VxUInt32>(__builtin_ctz(in_bits)) : 64;
}

void VxMemCpy(void* pDest, const void* pSrc, VxUInt32 uSize) {
  if (uSize) std::memcpy(pDest, pSrc, uSize);
}
void VxMemSet(void* pDest, VxInt32 iVal, VxUInt32 uNumBytes) {
  if (uNumBytes) std::memset(pDest, iVal, uNumBytes);
}
void VxMemMove(void* pDest, const void* pSrc, VxUInt32 uSize) {
  if (uSize) std::memmove(pDest, pSrc, uSize);
}

size_t VxMallocUsableSize(void* in_p) {
  if (!in_p) return 0;
#if defined(__APPLE__)
  return malloc_size(in_p);
#else
  return malloc_usable_size(in_p);
#endif
}

// ---- Debug output -----------------------------------------------------------------------------

void OutputDebugMsg(const char* in_pszMsg) {
  if (in_pszMsg) std::fputs(in_pszMsg, stderr);
}

void OutputDebugMsgV(const char* in_pszFmt, ...) {
  if (!in_pszFmt) return;
  va_list args;
  va_start(args, in_pszFmt);
  std::vfprintf(stderr, in_pszFmt, args);
  va_end(args);
}

}  // namespace VXPLATFORM

// ---- CVxLock ----------------------------------------------------------------------------------

CVxLock::CVxLock() {
  pthread_mutexattr_t mutex_attr;
  VX_VERIFY(!pthread_mutexattr_init( &mutex_attr ));
  VX_VERIFY(!pthread_mutexattr_settype( &mutex_attr, PTHREAD_MUTEX_RECURSIVE ));
  VX_VERIFY(!pthread_mutex_init( &m_mutex, &mutex_attr));
  VX_VERIFY(!pthread_mutexattr_destroy( &mutex_attr ));
  VX_VERIFY(!pthread_cond_init( &m_cond, nullptr ));
}

CVxLock::~CVxLock() {
  // Waits for an unlock that is still waking a waiter (it holds the mutex until it is done).
  VX_VERIFY(!pthread_mutex_lock( &m_mutex ));
  VX_VERIFY(!pthread_mutex_unlock( &m_mutex ));
  VX_VERIFY(!pthread_cond_destroy( &m_cond ));
  VX_VERIFY(!pthread_mutex_destroy( &m_mutex ));
}

VXRESULT CVxLock::LockContended() {
  int err = pthread_mutex_lock(&m_mutex);
  VX_ASSERT(err == 0);
  if (err != 0) return VX_Fail;
  bool bWaited = false;    // this thread has slept on the condition at least once
  bool bStarving = false;  // and found the lock taken after a wake: counted in m_uStarving
  for (;;) {
    // A lock handed over stays held for a thread that was waiting when it was handed over:
    // a thread that has only just come takes its turn behind.
    if (m_bHandedOver) {
      if (bWaited) {
        m_bHandedOver = false;
        break;
      }
    } else if (__atomic_exchange_n(&m_iState, 2, __ATOMIC_ACQUIRE) == 0) {
      // Setting 2 tells the holder's unlock to wake a waiter; taking the lock this way leaves 2
      // as well, which at worst costs its unlock one needless wake.
      break;
    }
    if (bWaited && !bStarving) {
      bStarving = true;
      ++m_uStarving;
    }
    err = pthread_cond_wait(&m_cond, &m_mutex);
    VX_ASSERT(err == 0);
    if (err != 0) {
      if (bStarving) --m_uStarving;
      pthread_mutex_unlock(&m_mutex);
      return VX_Fail;
    }
    bWaited = true;
  }
  if (bStarving) --m_uStarving;
  err = pthread_mutex_unlock(&m_mutex);
  VX_ASSERT(err == 0);
  return VX_Success;
}

VXRESULT CVxLock::UnlockAndWake() {
  // Under the mutex: a waiter that set 2 holds it until it sleeps, so the signal cannot come
  // between its look at the state and its wait.
  int err = pthread_mutex_lock(&m_mutex);
  VX_ASSERT(err == 0);
  if (err != 0) {
    // Still free the lock: a waiter then finds it at its next look.
    __atomic_store_n(&m_iState, 0, __ATOMIC_RELEASE);
    return VX_Fail;
  }
  if (m_uStarving != 0) {
    // A waiter has already lost the lock once: it is handed over, still held, and the thread
    // that wakes takes it (the mutex orders this holder's writes before its reads).
    m_bHandedOver = true;
  } else {
    __atomic_store_n(&m_iState, 0, __ATOMIC_RELEASE);
  }
  err = pthread_cond_signal(&m_cond);
  VX_ASSERT(err == 0);
  const int errUnlock = pthread_mutex_unlock(&m_mutex);
  VX_ASSERT(errUnlock == 0);
  return (err == 0 && errUnlock == 0) ? VX_Success : VX_Fail;
}

bool CVxLock::HasStarvingWaiter() {
  if (pthread_mutex_lock(&m_mutex) != 0) return false;
  const bool bStarving = m_uStarving != 0;
  pthread_mutex_unlock(&m_mutex);
  return bStarving;
}

VXRESULT CVxLock::UnlockNotHeld() {
  VX_ASSERT_MSG("CVxLock::Unlock by a thread that does not hold the lock");
  return VX_Fail;
}
