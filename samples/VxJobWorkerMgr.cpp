#include "samples/VxJobWorkerMgr.h"

#include <time.h>

#include "base/VxFifoQueue.h"
#include "base/VxArray.h"
#include "memory/VxMemoryMgr.h"

namespace VX {
namespace JobWorkerMgr {
namespace {

constexpr VxUInt32 kSlabSize = 8192;
constexpr VxUInt32 kNoJobType = ~0u;

struct WorkerThreadState {
  VxThread hThread;
  VxUInt32 uMaxExecutionTimeUsec;
  VxUInt32 uIndex;
  bool bIsRunning;  // read by the thread, cleared by TermWorkers: atomic accesses only
};

InitSettings g_settings;
WorkerThreadState* g_arWorkerThreadStates = nullptr;  // owned ("Processing"), one per thread
VxSemaphore g_semaphore = nullptr;                     // one count per queued job type
VxFifoQueue<VxUInt32, kNoJobType, VxArrayAllocatorNoAlign<VxMemID_Processing>> g_jobTypeQueue;
VX::JobMgr::WorkerFunc g_fnJobWorker = nullptr;  // set by requests from any thread: atomic accesses
// Queued job types whose thread has not been woken yet: each woken thread wakes the next (see
// RequestJobWorker). Atomic accesses only.
VxInt32 g_iPendingWakes = 0;
bool g_bIsInitialized = false;

void SleepOneNanosecond() {
  timespec t = {0, 1};
  nanosleep(&t, nullptr);
}

// A woken thread's job type: its enqueue precedes the release that woke the thread, but another
// producer may still be finishing the cell in front of it, so spin briefly, then sleep-poll.
VxUInt32 TakeJobType() {
  VxUInt32 uType = kNoJobType;
  if (g_jobTypeQueue.Dequeue(uType)) return uType;
  VxInt64 iStart = 0, iNow = 0;
  VXPLATFORM::PerformanceCounter(&iStart);
  const VxInt64 iSpinTicks = (VxInt64)(0.01f * VXPLATFORM::g_fFreqRatio);  // 10 microseconds
  for (;;) {
    if (g_jobTypeQueue.Dequeue(uType)) return uType;
    VXPLATFORM::PerformanceCounter(&iNow);
    if (iNow - iStart < iSpinTicks)
      VXPLATFORM::VxSpinHint();
    else
      SleepOneNanosecond();
  }
}

// A frame's jobs come in bursts: a thread that has just run out of work is likely to be asked
// again within microseconds, and waking a thread asleep on the semaphore costs more than such a
// job. So a thread that has just worked polls the semaphore for a bounded time before it sleeps
// on it, sleeping a nanosecond (the shortest timer wait) between looks rather than spinning: a
// lower-priority thread sharing its processor (the one waiting for the jobs) still runs. An idle
// pool sleeps on the semaphore.
constexpr VxUInt32 kPollBeforeSleepUsec = 50;

// A thread just woken for a queued job type wakes the thread for the next one, if any, before it
// starts work.
void PassOnWake() {
  VxInt32 iPending = __atomic_load_n(&g_iPendingWakes, __ATOMIC_ACQUIRE);
  while (iPending > 0) {
    if (__atomic_compare_exchange_n(&g_iPendingWakes, &iPending, iPending - 1, false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE)) {
      VXPLATFORM::VxReleaseSemaphore(g_semaphore, 1);
      return;
    }
  }
}

void WaitForNextRequest() {
  VxInt64 iStart = 0, iNow = 0;
  VXPLATFORM::PerformanceCounter(&iStart);
  const VxInt64 iPollTicks = (VxInt64)(0.001f * kPollBeforeSleepUsec * VXPLATFORM::g_fFreqRatio);
  for (;;) {
    if (VXPLATFORM::VxTryWaitForSemaphore(g_semaphore)) break;
    VXPLATFORM::PerformanceCounter(&iNow);
    if (iNow - iStart >= iPollTicks) {
      VXPLATFORM::VxWaitForSemaphore(g_semaphore);
      break;
    }
    SleepOneNanosecond();
  }
  PassOnWake();
}

VX_THREAD_RETURN_TYPE WorkerLoop(VX_THREAD_ROUTINE_PARAMETER) {
  WorkerThreadState* pState = static_cast<WorkerThreadState*>(lpParameter);
  VX::MemoryMgr::InitForThread();
  VXPLATFORM::VxWaitForSemaphore(g_semaphore);
  PassOnWake();
  for (;;) {
    const VX::JobMgr::WorkerFunc fnWorker = __atomic_load_n(&g_fnJobWorker, __ATOMIC_ACQUIRE);
    if (!fnWorker || !__atomic_load_n(&pState->bIsRunning, __ATOMIC_ACQUIRE)) break;
    fnWorker(TakeJobType(), pState->uMaxExecutionTimeUsec);
    VX::MemoryMgr::TrimForThread();
    WaitForNextRequest();
  }
  VX::MemoryMgr::TermForThread();
  VX_THREAD_RETURN;
}

}  // namespace

VxUInt32 QueueCapacityFor(VxUInt32 in_uNumWorkerThreads) {
  const VxUInt64 uWanted = 3ull * in_uNumWorkerThreads;
  VxUInt64 uCapacity = 2;
  while (uCapacity < uWanted) uCapacity *= 2;
  return (VxUInt32)uCapacity;
}

VxJobMgrSettings InitSettings::GetJobMgrSettings() const {
  VxJobMgrSettings s;
  VX::JobMgr::GetDefaultSettings(s);
  s.pfnRequestWorker = uNumWorkerThreads != 0 ? &RequestJobWorker : nullptr;
  for (VxUInt32 i = 0; i < VX_NUM_EXTERNAL_JOB_TYPES; ++i) s.uMaxWorkers[i] = uNumWorkerThreads;
  s.uInitialSlabCount = uNumWorkerThreads + 1;
  s.uSlabSize = kSlabSize;
  s.pUserData = nullptr;
  return s;
}

void GetDefaultInitSettings(InitSettings& out_settings) { out_settings = InitSettings(); }

VXRESULT InitWorkers(const InitSettings& in_settings) {
  if (in_settings.uNumWorkerThreads == 0) return VX_InvalidParameter;
  VXRESULT eResult = g_jobTypeQueue.Init(QueueCapacityFor(in_settings.uNumWorkerThreads));
  if (eResult != VX_Success) return eResult;
  const size_t uStatesSize = sizeof(WorkerThreadState) * in_settings.uNumWorkerThreads;
  g_arWorkerThreadStates = static_cast<WorkerThreadState*>(VxAlloc(VxMemID_Processing, uStatesSize));
  if (!g_arWorkerThreadStates) return VX_InsufficientMemory;
  std::memset(g_arWorkerThreadStates, 0, uStatesSize);
  g_settings = in_settings;
  eResult = VXPLATFORM::VxCreateSemaphore(&g_semaphore, 0);
  if (eResult != VX_Success) return eResult;

  VxThreadProperties highPriority;
  VXPLATFORM::VxGetDefaultHighPriorityThreadProperties(highPriority);
  for (VxUInt32 i = 0; i < in_settings.uNumWorkerThreads; ++i) {
    WorkerThreadState& state = g_arWorkerThreadStates[i];
    state.uMaxExecutionTimeUsec = in_settings.uMaxExecutionTimeUsec;
    state.bIsRunning = true;
    state.uIndex = i;
    char szName[32];
    VXPLATFORM::SafeStrFormat(szName, sizeof(szName), "VX::JobWorkerMgr::Thread-%d", (int)i);
    const VxThreadProperties& props = in_settings.pThreadProperties ? in_settings.pThreadProperties[i] : highPriority;
    VXPLATFORM::VxCreateThread(&WorkerLoop, &state, props, &state.hThread, szName);
    if (!VXPLATFORM::VxIsValidThread(&state.hThread)) return VX_Fail;
  }
  g_bIsInitialized = true;
  return VX_Success;
}

void TermWorkers() {
  if (g_arWorkerThreadStates) {
    const VxUInt32 uThreads = g_settings.uNumWorkerThreads;
    for (VxUInt32 i = 0; i < uThreads; ++i) __atomic_store_n(&g_arWorkerThreadStates[i].bIsRunning, false, __ATOMIC_RELEASE);
    if (g_semaphore) VXPLATFORM::VxReleaseSemaphore(g_semaphore, uThreads);
    for (VxUInt32 i = 0; i < uThreads; ++i) {
      VxThread& hThread = g_arWorkerThreadStates[i].hThread;
      if (VXPLATFORM::VxIsValidThread(&hThread)) {
        VXPLATFORM::VxWaitForSingleThread(&hThread);
        VXPLATFORM::VxCloseThread(&hThread);
      }
    }
    if (g_semaphore) VXPLATFORM::VxDestroySemaphore(g_semaphore);
    VxFree(VxMemID_Processing, g_arWorkerThreadStates);
    g_arWorkerThreadStates = nullptr;
  }
  g_jobTypeQueue.Term();
  __atomic_store_n(&g_fnJobWorker, nullptr, __ATOMIC_RELEASE);
  __atomic_store_n(&g_iPendingWakes, 0, __ATOMIC_RELEASE);
  g_bIsInitialized = false;
}

bool IsInitialized() { return g_bIsInitialized; }

namespace {
// Makes in_uCount queued job types known to the threads: only the first thread is woken here,
// each woken thread wakes the next before it works (PassOnWake). Woken one after another from
// the requesting thread, the first (of higher priority than a game or audio thread) would take
// this thread's processor at once and keep it while it works, and the next wakes would wait until
// this thread is moved or the first is done: the request would run on one processor. A thread
// woken by a running peer of its own priority goes to another processor. The pending count is
// raised before the wake, so the woken thread, or one woken after it, passes every count on.
void AnnounceQueued(VxUInt32 in_uCount) {
  if (in_uCount == 0) return;
  if (in_uCount > 1) __atomic_add_fetch(&g_iPendingWakes, (VxInt32)(in_uCount - 1), __ATOMIC_RELEASE);
  VXPLATFORM::VxReleaseSemaphore(g_semaphore, 1);
}
}  // namespace

void RequestJobWorker(VX::JobMgr::WorkerFunc in_fnJobWorker, VxUInt32 in_uJobType, VxUInt32 in_uNumWorkers,
                      void* /*in_pUserData*/) {
  __atomic_store_n(&g_fnJobWorker, in_fnJobWorker, __ATOMIC_RELEASE);
  VxUInt32 uUnannounced = 0;
  for (VxUInt32 i = 0; i < in_uNumWorkers; ++i) {
    while (!g_jobTypeQueue.Enqueue(in_uJobType)) {
      // A request larger than the queue: what is queued is made known first, or the queue
      // would stay full while every thread sleeps.
      AnnounceQueued(uUnannounced);
      uUnannounced = 0;
      SleepOneNanosecond();
    }
    ++uUnannounced;
  }
  AnnounceQueued(uUnannounced);
}

}  // namespace JobWorkerMgr
}  // namespace VX

void VxSetPlatformProfilerHooks(VxInitSettings& io_settings) {
  io_settings.pfnInstrumentationPushTimer = nullptr;
  io_settings.pfnInstrumentationPopTimer = nullptr;
  io_settings.pfnInstrumentationPostMarker = nullptr;
}

void VxClearPlatformProfilerHooks(VxInitSettings& io_settings) { VxSetPlatformProfilerHooks(io_settings); }
