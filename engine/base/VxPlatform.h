// VXPLATFORM: the engine's one road to the operating system for threads, locks, waiting, atomics,
// time and strings. This build implements it over POSIX (Linux here, Darwin on iOS); only this
// folder changes between the two.
#pragma once

#include <pthread.h>
#if defined(__APPLE__)
#include <dispatch/dispatch.h>
#else
#include <semaphore.h>
#endif

#include <cstdarg>
#include <cstring>
#include <type_traits>

#include "base/VxAssert.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"

// ---- Threads ---------------------------------------------------------------------------------

// Scheduling policies by name: the numbers differ between Darwin (1 other, 2 RR, 4 FIFO) and
// Linux (0 other, 2 RR, 1 FIFO), so code always names them.
#define VX_SCHED_OTHER SCHED_OTHER
#define VX_SCHED_RR SCHED_RR
#define VX_SCHED_FIFO SCHED_FIFO

struct VxThreadProperties {
  VxInt32 nPriority;        // scheduling priority within the policy
  size_t uStackSize;        // bytes
  VxInt32 uSchedPolicy;     // VX_SCHED_*
  VxUInt32 uAffinityMask;   // set by the defaults; applied on neither road (iOS has no affinity call)
};

typedef pthread_t VxThread;     // a zero handle means no thread exists
typedef pthread_t VxThreadID;
#define VX_NULL_THREAD ((VxThread)0)
typedef void* (*VxThreadRoutine)(void* in_pArg);
#define VX_THREAD_RETURN_TYPE void*
#define VX_THREAD_ROUTINE_PARAMETER void* lpParameter
#define VX_THREAD_RETURN return nullptr

// Semaphores and events: an event is a semaphore created with count 0, so every signal releases
// exactly one wait and a signal given while nobody waits stays pending. A null handle = none.
#if defined(__APPLE__)
// Darwin declares unnamed POSIX semaphores but does not implement them (sem_init fails): a
// dispatch semaphore there.
typedef dispatch_semaphore_t VxSemaphore;
#else
typedef sem_t* VxSemaphore;
#endif
typedef VxSemaphore VxEvent;

namespace VXPLATFORM {

void VxGetDefaultThreadProperties(VxThreadProperties& out_threadProperties);
void VxGetDefaultHighPriorityThreadProperties(VxThreadProperties& out_threadProperties);
// Creates a joinable thread; leaves a null handle on failure. On Darwin the OS thread takes the
// name (it names itself before the routine runs, Darwin naming only the calling thread); on Linux
// the name is not applied. A real-time policy refused for lack of privilege falls back to the
// default policy.
// Allocates (OS thread stack); does not take engine locks.
void VxCreateThread(VxThreadRoutine in_pStartRoutine, void* in_pParam, const VxThreadProperties& in_threadProperties,
                    VxThread* out_pThread, const char* in_szThreadName);
bool VxIsValidThread(VxThread* in_pThread);
void VxWaitForSingleThread(VxThread* in_pThread);  // joins; blocks
void VxCloseThread(VxThread* in_pThread);
void VxClearThread(VxThread* in_pThread);
VxThreadID CurrentThread();
// The processor the caller runs on, or -1 where the system does not tell (Darwin).
VxInt32 CurrentProcessor();
void VxSleep(VxUInt32 in_uMilliseconds);  // blocks

// ---- Semaphores and events (blocking waits retry on EINTR) ----
// Creation allocates the semaphore from the C heap (not the memory manager, whose own lock
// waits on a semaphore); signals never block nor allocate. Operations on a null handle are
// reported through the assert hook and do nothing.
VXRESULT VxCreateSemaphore(VxSemaphore* out_semaphore, VxUInt32 in_initialCount);
void VxReleaseSemaphore(VxSemaphore& in_semaphore, VxUInt32 in_count);  // does not block
void VxWaitForSemaphore(VxSemaphore& in_semaphore);  // blocks
// Takes one count when the semaphore holds one, without blocking; true when it took it.
bool VxTryWaitForSemaphore(VxSemaphore& in_semaphore);
void VxDestroySemaphore(VxSemaphore& in_semaphore);  // frees it and nulls the handle
void VxClearSemaphore(VxSemaphore& io_semaphore);
VXRESULT VxCreateEvent(VxEvent& out_event);
void VxSignalEvent(const VxEvent& in_event);  // does not block
void VxWaitForEvent(VxEvent& in_event);  // blocks
void VxDestroyEvent(VxEvent& io_event);
void VxClearEvent(VxEvent& io_event);

// ---- Spinning and time ----
// Performance-counter ticks per millisecond; statically 1e6 (the 1 ns tick), so usable before
// UpdatePerformanceFrequency runs. Time and spin functions neither lock nor allocate.
extern VxReal32 g_fFreqRatio;
void VxSpinHint();
void VxLimitedSpinForZero(volatile VxInt32* in_pVal);  // spins at most 10 microseconds
void VxSpinWaitForZero(volatile VxInt32* in_pVal);     // limited spin, then 1 ns sleeps
// Waits for zero for joins whose last parties end within a fraction of a job (acquire loads):
// in_uSpins spin hints, then the core is yielded between loads, so a thread that lost its core
// gets it back at once rather than after a sleep's timer.
void VxSpinYieldWaitForZero(volatile VxInt32* in_pVal, VxUInt32 in_uSpins);
// Waits while the cell holds in_value (acquire loads): limited spin, then 1 ns sleeps.
void VxSpinWaitWhileEqual(volatile VxInt32* in_pVal, VxInt32 in_value);
// Tries to swap the cell from in_expected to in_newValue for at most 10 microseconds, with a
// spin hint between attempts; true when it succeeded.
bool VxLimitedSpinToAcquire(volatile VxInt32* in_pVal, VxInt32 in_newValue, VxInt32 in_expected);
void PerformanceCounter(VxInt64* out_piLastTime);
void PerformanceFrequency(VxInt64* out_piFreq);
void UpdatePerformanceFrequency();
VxReal32 Elapsed(const VxInt64& in_iNow, const VxInt64& in_iStart);  // milliseconds

// ---- Bits, memory and strings ----
VxUInt32 VxPopCount(VxUInt32 in_bits);
VxUInt32 VxBitScanForward(VxUInt32 in_bits);  // 64 when the word is 0
void VxMemCpy(void* pDest, const void* pSrc, VxUInt32 uSize);
void VxMemSet(void* pDest, VxInt32 iVal, VxUInt32 uNumBytes);
void VxMemMove(void* pDest, const void* pSrc, VxUInt32 uSize);
// The usable bytes of a block of the C heap (malloc's), 0 for null.
size_t VxMallocUsableSize(void* in_p);
size_t OsStrLen(const VxOSChar* in_pszString);
VxInt32 OsStrCmp(const VxOSChar* in_pszString1, const VxOSChar* in_pszString2);
VxInt32 OsStrNCmp(const VxOSChar* in_pszString1, const VxOSChar* in_pszString2, size_t in_MaxCountSize);
void SafeStrCpy(VxOSChar* in_pDest, const VxOSChar* in_pSrc, size_t in_uDestMaxNumChars);
void SafeStrCat(VxOSChar* in_pDest, const VxOSChar* in_pSrc, size_t in_uDestMaxNumChars);
VxUInt32 SafeStrFormat(VxOSChar* in_pDest, size_t in_uDestMaxNumChars, const VxOSChar* in_pszFmt, ...)
    __attribute__((format(printf, 3, 4)));
bool IsAbsolutePath(const VxOSChar* in_pszPath, size_t in_pathLen);
size_t VxUtf16StrLen(const VxUtf16* in_pStr);
// Wide (UTF-32) to UTF-8 and back through the converter below (independent of the C locale);
// the buffer size counts destination units with the terminator; returns the units written
// without the terminator.
VxInt32 VxWideCharToChar(const wchar_t* in_pszUnicodeString, VxUInt32 in_uiOutBufferSize, char* io_pszAnsiString);
VxInt32 VxCharToWideChar(const char* in_pszAnsiString, VxUInt32 in_uiOutBufferSize, wchar_t* io_pvUnicodeStringBuffer);
// UTF conversions between narrow (UTF-8), 16-bit (UTF-16) and wide (UTF-32) terminated strings;
// invalid input (bad UTF-8 bytes, lone surrogates, values above U+10FFFF) becomes '?'. At most
// in_maxChars destination units are written, the terminator included: a character that does not
// fit whole is dropped with the rest, and the result is always terminated (when in_maxChars > 0).
// Returns the units written including the terminator. No allocation, no lock.
VxInt32 VxConvertString(VxUtf16* out_pDest, const char* in_pSrc, VxInt32 in_maxChars);
VxInt32 VxConvertString(char* out_pDest, const VxUtf16* in_pSrc, VxInt32 in_maxChars);
VxInt32 VxConvertString(char* out_pDest, const char* in_pSrc, VxInt32 in_maxChars);
VxInt32 VxConvertString(VxUtf16* out_pDest, const wchar_t* in_pSrc, VxInt32 in_maxChars);

// The same conversions named by their unit types (any 16-bit unit type stands for UTF-16), as the
// string code of the integration calls them. The length functions of the longer form are
// accepted for the callers' sake: the converter finds the terminator itself. Same result as
// VxConvertString (units written with the terminator, always terminated). No allocation, no lock.
namespace VxConvertDetail {
template <class T>
struct Unit {
  typedef typename std::conditional<sizeof(T) == 2, VxUtf16, T>::type Type;
};
}  // namespace VxConvertDetail
template <class TDest, class TSrc>
inline VxInt32 VxMacConvertString(TDest* out_pDest, const TSrc* in_pSrc, VxInt32 in_maxChars) {
  typedef typename VxConvertDetail::Unit<TDest>::Type DestUnit;
  typedef typename VxConvertDetail::Unit<TSrc>::Type SrcUnit;
  return VxConvertString(reinterpret_cast<DestUnit*>(out_pDest), reinterpret_cast<const SrcUnit*>(in_pSrc), in_maxChars);
}
template <class TDest, class TSrc, class TDestLenFunc, class TSrcLenFunc>
inline VxInt32 VxMacConvertString(TDest* out_pDest, const TSrc* in_pSrc, VxInt32 in_maxChars, TDestLenFunc, TSrcLenFunc) {
  return VxMacConvertString<TDest, TSrc>(out_pDest, in_pSrc, in_maxChars);
}
void OutputDebugMsg(const char* in_pszMsg);
void OutputDebugMsgV(const char* in_pszFmt, ...) __attribute__((format(printf, 1, 2)));

// ---- Thread-local storage (4 slots, handles carry a generation; see base/VxTls.h) ----
// Lock-free; get and set touch only the calling thread's copy and never allocate.
typedef VxUInt32 VxTlsSlot;
VxInt32 VxTlsAllocateSlot(VxTlsSlot* out_pSlot);  // 0, or -1 when all slots are in use
void VxTlsFreeSlot(VxTlsSlot in_slot);
void* VxTlsGetValue(VxTlsSlot in_slot);
void VxTlsSetValue(VxTlsSlot in_slot, void* in_pValue);

// ---- Atomics (sequentially consistent, lock-free) ----
inline VxInt32 VxAtomicLoad32(volatile VxInt32* p) { return __atomic_load_n(p, __ATOMIC_SEQ_CST); }
inline VxInt64 VxAtomicLoad64(volatile VxInt64* p) { return __atomic_load_n(p, __ATOMIC_SEQ_CST); }
inline void* VxAtomicLoadPtr(void* volatile* p) { return __atomic_load_n(p, __ATOMIC_SEQ_CST); }
inline void VxAtomicStore32(volatile VxInt32* p, VxInt32 v) { __atomic_store_n(p, v, __ATOMIC_SEQ_CST); }
inline void VxAtomicStore64(volatile VxInt64* p, VxInt64 v) { __atomic_store_n(p, v, __ATOMIC_SEQ_CST); }
inline void VxAtomicStorePtr(void* volatile* p, void* v) { __atomic_store_n(p, v, __ATOMIC_SEQ_CST); }
// True when the cell held the expected value and now holds the new one.
inline bool VxAtomicCas32(volatile VxInt32* p, VxInt32 in_new, VxInt32 in_expected) {
  return __atomic_compare_exchange_n(p, &in_expected, in_new, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}
inline bool VxAtomicCas64(volatile VxInt64* p, VxInt64 in_new, VxInt64 in_expected) {
  return __atomic_compare_exchange_n(p, &in_expected, in_new, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}
inline bool VxAtomicCasPtr(void* volatile* p, void* in_new, void* in_expected) {
  return __atomic_compare_exchange_n(p, &in_expected, in_new, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}
// Read-modify-write operations return the new value (Exchange returns the previous one).
inline VxInt32 VxAtomicInc32(volatile VxInt32* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline VxInt64 VxAtomicInc64(volatile VxInt64* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline VxInt32 VxAtomicDec32(volatile VxInt32* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline VxInt32 VxAtomicAdd32(volatile VxInt32* p, VxInt32 v) { return __atomic_add_fetch(p, v, __ATOMIC_SEQ_CST); }
inline VxInt64 VxAtomicAdd64(volatile VxInt64* p, VxInt64 v) { return __atomic_add_fetch(p, v, __ATOMIC_SEQ_CST); }
inline VxInt32 VxAtomicSub32(volatile VxInt32* p, VxInt32 v) { return __atomic_sub_fetch(p, v, __ATOMIC_SEQ_CST); }
inline VxInt64 VxAtomicSub64(volatile VxInt64* p, VxInt64 v) { return __atomic_sub_fetch(p, v, __ATOMIC_SEQ_CST); }
inline VxInt32 VxAtomicAnd32(volatile VxInt32* p, VxInt32 m) { return __atomic_and_fetch(p, m, __ATOMIC_SEQ_CST); }
inline VxInt32 VxAtomicOr32(volatile VxInt32* p, VxInt32 m) { return __atomic_or_fetch(p, m, __ATOMIC_SEQ_CST); }
inline VxInt32 VxAtomicExchange32(volatile VxInt32* p, VxInt32 v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
inline void* VxAtomicExchangePtr(void* volatile* p, void* v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }

}  // namespace VXPLATFORM

// A recursive lock: a thread that holds it may lock it again and unlocks as often.
// Lock blocks while another thread holds it; Lock and Unlock return VX_Fail when the OS refuses
// (Unlock also when the calling thread does not hold the lock). No allocation.
//
// The holder, its depth and a state word (0 free, 1 held, 2 held and a thread may be waiting)
// make the uncontended path a single compare-and-swap each way, inline. A thread that finds the
// lock held waits on the condition under the recursive POSIX mutex; an unlock that finds state 2
// frees the lock and wakes one waiter under that mutex. Nothing touches the lock after an
// uncontended unlock has freed it. The holder is read by other threads only to see that it is not themselves:
// a thread can only find its own handle there while it holds the lock, so a relaxed read does.
//
// A woken waiter can lose the freed lock to a thread that takes it again at once (the audio
// thread's frames run back to back and each holds the lock); a waiter that has lost it once is
// starving, and the next unlock hands the lock over instead of freeing it: the state stays held
// and only a thread that was already waiting may take it. So no waiter is overtaken more than
// once, while the uncontended paths stay as they were.
class CVxLock {
 public:
  CVxLock();
  ~CVxLock();
  CVxLock(const CVxLock&) = delete;
  CVxLock& operator=(const CVxLock&) = delete;
  VXRESULT Lock() {  // blocks
    const pthread_t self = pthread_self();
    if (HeldBy(self)) {
      ++m_uDepth;
      return VX_Success;
    }
    VxInt32 iExpected = 0;
    if (!__atomic_compare_exchange_n(&m_iState, &iExpected, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED) &&
        LockContended() != VX_Success)
      return VX_Fail;
    __atomic_store_n(&m_owner, self, __ATOMIC_RELAXED);
    m_uDepth = 1;
    return VX_Success;
  }
  // Whether a thread that was woken and found the lock taken again is waiting: the next unlock
  // hands the lock to it. For watching a lock's fairness; blocks briefly on the wait mutex.
  bool HasStarvingWaiter();
  VXRESULT Unlock() {
    if (!HeldBy(pthread_self())) return UnlockNotHeld();
    if (--m_uDepth != 0) return VX_Success;
    __atomic_store_n(&m_owner, pthread_t(), __ATOMIC_RELAXED);
    VxInt32 iHeld = 1;
    if (__atomic_compare_exchange_n(&m_iState, &iHeld, 0, false, __ATOMIC_RELEASE, __ATOMIC_RELAXED))
      return VX_Success;
    return UnlockAndWake();  // state 2: a thread may be waiting
  }

 private:
  bool HeldBy(pthread_t in_thread) const {
    return pthread_equal(__atomic_load_n(&m_owner, __ATOMIC_RELAXED), in_thread) != 0;
  }
  VXRESULT LockContended();  // waits until the state could be taken; blocks
  // Frees the state and wakes one waiter, both under the mutex, which the destructor takes
  // before it destroys anything: a lock may be destroyed by the next thread that takes it (an
  // object deleting itself under its own lock) while the wake is still on its way out.
  VXRESULT UnlockAndWake();
  VXRESULT UnlockNotHeld();  // asserts, VX_Fail

  VxInt32 m_iState = 0;
  pthread_t m_owner = pthread_t();  // none: never a live thread's handle
  VxUInt32 m_uDepth = 0;            // the holder's lock count; only the holder touches it
  pthread_mutex_t m_mutex;          // guards the waits (locked once at a time)
  pthread_cond_t m_cond;
  VxUInt32 m_uStarving = 0;  // under the mutex: waiters that found the lock taken after a wake
  bool m_bHandedOver = false;  // under the mutex: an unlock left the lock held for a waiter
};

// Scope-bound locking of any object offering Lock() and Unlock().
template <class T>
class VxAutoLock {
 public:
  explicit VxAutoLock(T& in_lock) : m_lock(in_lock) { m_lock.Lock(); }
  ~VxAutoLock() { m_lock.Unlock(); }
  VxAutoLock(const VxAutoLock&) = delete;
  VxAutoLock& operator=(const VxAutoLock&) = delete;
 private:
  T& m_lock;
};

template <class T>
inline const T& VxTemplMax(const T& in_a, const T& in_b) { return (in_a > in_b) ? in_a : in_b; }

namespace VX {
// A string builder over a caller's buffer; never allocates.
class StringBuilder {
 public:
  StringBuilder(char* in_pBuffer, size_t in_uBufferSize);
  // False and no change when the text does not fit with its terminator.
  bool Append(const char* in_pText, size_t in_uLength);
  bool Append(const char* in_pszText) { return Append(in_pszText, in_pszText ? std::strlen(in_pszText) : 0); }
  void Truncate(size_t in_uLength);
  const char* c_str() const { return m_pData; }
  size_t Length() const { return m_uDataLength; }
 private:
  char* m_pData;            // borrowed
  size_t m_uBufferSize;
  size_t m_uDataLength;
};
}  // namespace VX
