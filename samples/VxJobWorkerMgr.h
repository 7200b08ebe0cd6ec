// VX::JobWorkerMgr: a ready-made pool of worker threads for the job manager's worker requests. It
// starts a fixed number of high-priority threads that sleep on a semaphore; each requested job
// type is queued and wakes one thread, which runs the job manager's worker function for it. One
// pool per process: start it before the sound engine (with the settings GetJobMgrSettings makes)
// and stop it after the engine's Term.
#pragma once

#include "base/VxPlatform.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "jobs/VxJobMgr.h"
#include "soundengine/VxInitSettings.h"

namespace VX {
namespace JobWorkerMgr {

struct InitSettings {
  InitSettings() : uMaxExecutionTimeUsec(0), uNumWorkerThreads(2), pThreadProperties(nullptr) {}

  // The job manager's settings for this pool: its request function (none without threads), as
  // many workers of each external job type as there are threads, and one 8 KiB slab per thread
  // plus one.
  VxJobMgrSettings GetJobMgrSettings() const;

  VxUInt32 uMaxExecutionTimeUsec;          // handed to each worker call: 0 for no limit
  VxUInt32 uNumWorkerThreads;              // the threads of the pool
  VxThreadProperties* pThreadProperties;   // borrowed: one per thread, or null for high priority
};

void GetDefaultInitSettings(InitSettings& out_settings);

// Starts the threads. VX_InvalidParameter for no thread; the queue's, the semaphore's or
// VX_InsufficientMemory's failure; VX_Fail when a thread cannot be created (the threads already
// started wait for TermWorkers, which the caller runs on any failure). Allocates ("Processing").
VXRESULT InitWorkers(const InitSettings& in_settings);
// Stops and joins every thread started, frees the pool. Blocks until the threads have left.
void TermWorkers();
bool IsInitialized();

// The worker-request function of the job manager's settings: queues the job type in_uNumWorkers
// times, each one waking a thread that calls in_fnJobWorker for it. Any thread, the audio thread
// included: no allocation, no lock; it only waits (1 ns sleeps) while the queue is full, which the
// threads it has woken keep emptying. The user data is not used.
void RequestJobWorker(VX::JobMgr::WorkerFunc in_fnJobWorker, VxUInt32 in_uJobType, VxUInt32 in_uNumWorkers,
                      void* in_pUserData);

// The queue's capacity for a number of threads: the smallest power of two from 2 up that holds
// three requests per thread.
VxUInt32 QueueCapacityFor(VxUInt32 in_uNumWorkerThreads);

}  // namespace JobWorkerMgr
}  // namespace VX

// This platform has no profiler of its own to hook: both leave the instrumentation hooks of the
// sound engine's settings empty.
void VxSetPlatformProfilerHooks(VxInitSettings& io_settings);
void VxClearPlatformProfilerHooks(VxInitSettings& io_settings);
