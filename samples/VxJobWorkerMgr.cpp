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

VX_THREAD_RETURN_TYPE WorkerLoop(VX_THREAD_ROUTINE_PARAMETER) {
  WorkerThreadState* pState = static_cast<WorkerThreadState*>(lpParameter);
  VX::MemoryMgr::InitForThread();
  VXPLATFORM::VxWaitForSemaphore(g_semaphore);
  for (;;) {
    const VX::JobMgr::WorkerFunc fnWorker = __atomic_load_n(&g_fnJobWorker, __ATOMIC_ACQUIRE);
    if (!fnWorker || !__atomic_load_n(&pState->bIsRunning, __ATOMIC_ACQUIRE)) break;
    fnWorker(TakeJobType(), pState->uMaxExecutionTimeUsec);
    VX::MemoryMgr::TrimForThread();
    VXPLATFORM::VxWaitForSemaphore(g_semaphore);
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
  g_bIsInitialized = false;
}

bool IsInitialized() { return g_bIsInitialized; }

void RequestJobWorker(VX::JobMgr::WorkerFunc in_fnJobWorker, VxUInt32 in_uJobType, VxUInt32 in_uNumWorkers,
                      void* /*in_pUserData*/) {
  __atomic_store_n(&g_fnJobWorker, in_fnJobWorker, __ATOMIC_RELEASE);
  for (VxUInt32 i = 0; i < in_uNumWorkers; ++i) {
    while (!g_jobTypeQueue.Enqueue(in_uJobType)) SleepOneNanosecond();
    // Released after each enqueue, not once all are queued: a request larger than the queue
    // would otherwise wait on a full queue while every thread sleeps, waiting for the release.
    VXPLATFORM::VxReleaseSemaphore(g_semaphore, 1);
  }
}

}  // namespace JobWorkerMgr
}  // namespace VX

void VxSetPlatformProfilerHooks(VxInitSettings& io_settings) {
  io_settings.pfnInstrumentationPushTimer = nullptr;
  io_settings.pfnInstrumentationPopTimer = nullptr;
  io_settings.pfnInstrumentationPostMarker = nullptr;
}

void VxClearPlatformProfilerHooks(VxInitSettings& io_settings) { VxSetPlatformProfilerHooks(io_settings); }
