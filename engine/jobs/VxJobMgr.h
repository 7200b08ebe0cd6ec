// VX::JobMgr: runs the engine's per-frame work as small jobs joined by dependencies. Jobs wait on
// other jobs, may hand their dependents to a continuation job, and run on whatever thread works on
// their type's queue: workers lent by the integration through the worker-request callback, or the
// thread inside WorkUntilDone (the audio thread), which alone runs every job when no callback is
// set. Process-wide state; all of it is shared between threads through atomics only.
#pragma once

#include <type_traits>
#include <utility>

#include "base/VxPlatform.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "jobs/VxGlobalLock.h"
#include "memory/VxMemoryMgr.h"

// Job types. 0..2 are external (served by lent workers), 3 is run by WorkUntilDone's thread.
enum VxJobType : VxUInt32 {
  VxJobType_External0 = 0,  // no user in this build
  VxJobType_External1 = 1,  // audio manager steps under the global lock, voice and bus graphs
  VxJobType_External2 = 2,  // spatial-audio tasks
  VxJobType_AudioMgr = 3,   // internal: the thread in WorkUntilDone
  VxJobType_NUM = 4,
};
constexpr VxUInt32 VX_NUM_EXTERNAL_JOB_TYPES = 3;

typedef VxUInt64 VxJobHandle;  // bits 0..15 pool index, bits 16..61 the entry's generation (62, 63 are 0)
constexpr VxJobHandle VX_JOBHANDLE_INVALID = ~0ULL;

namespace VX {
namespace JobMgr {
// What a lent worker runs: works on the type's queue until it is empty, or until the duration
// (microseconds; 0 = no limit) has passed. Returns when there is nothing left to do.
typedef void (*WorkerFunc)(VxUInt32 in_uJobType, VxUInt32 in_uMaxDurationUs);
// The integration's callback: call in_fnWorker(in_uJobType, ...) once on each of in_uNumWorkers
// threads. Called from whatever thread queued the work (the audio thread included): it must not
// block.
typedef void (*RequestWorkerFunc)(WorkerFunc in_fnWorker, VxUInt32 in_uJobType, VxUInt32 in_uNumWorkers,
                                  void* in_pUserData);
}  // namespace JobMgr
}  // namespace VX

struct VxJobMgrSettings {
  VX::JobMgr::RequestWorkerFunc pfnRequestWorker;  // null: every job runs in WorkUntilDone
  VxUInt32 uMaxWorkers[VX_NUM_EXTERNAL_JOB_TYPES];  // per external type
  VxUInt32 uInitialSlabCount;
  VxUInt32 uSlabSize;  // a power of two
  void* pUserData;     // passed back to the callback
};

// Slab memory of job bodies and dependency nodes: peaks since the previous query, and the highest
// values seen since Init.
struct VxJobMgrMemStats {
  VxUInt64 uPeakBytesUsed;
  VxUInt32 uPeakSlabsReserved;
  VxUInt64 uMaxPeakBytesUsed;
  VxUInt32 uMaxPeakSlabsReserved;
};

namespace VX {
namespace JobMgr {

class Job;

// A copyable reference to a job, to wait on. Not valid once all ones.
class NondispatchableJobHandle {
 public:
  NondispatchableJobHandle() : m_handle(VX_JOBHANDLE_INVALID) {}
  explicit NondispatchableJobHandle(VxJobHandle in_handle) : m_handle(in_handle) {}
  bool IsValid() const { return m_handle != VX_JOBHANDLE_INVALID; }
  VxJobHandle Get() const { return m_handle; }

 private:
  VxJobHandle m_handle;
};

// The creator's handle of a job not yet dispatched; moving it leaves the invalid handle behind.
class DispatchableJobHandle {
 public:
  DispatchableJobHandle() : m_handle(VX_JOBHANDLE_INVALID) {}
  explicit DispatchableJobHandle(VxJobHandle in_handle) : m_handle(in_handle) {}
  DispatchableJobHandle(DispatchableJobHandle&& io_other) noexcept : m_handle(io_other.Release()) {}
  DispatchableJobHandle& operator=(DispatchableJobHandle&& io_other) noexcept {
    if (this != &io_other) m_handle = io_other.Release();
    return *this;
  }
  DispatchableJobHandle(const DispatchableJobHandle&) = delete;
  DispatchableJobHandle& operator=(const DispatchableJobHandle&) = delete;

  bool IsValid() const { return m_handle != VX_JOBHANDLE_INVALID; }
  VxJobHandle Get() const { return m_handle; }
  NondispatchableJobHandle MakeReadable() const { return NondispatchableJobHandle(m_handle); }
  // Gives up the handle (this one becomes invalid).
  VxJobHandle Release() {
    const VxJobHandle h = m_handle;
    m_handle = VX_JOBHANDLE_INVALID;
    return h;
  }

 private:
  VxJobHandle m_handle;
};

namespace Internal {

// A job's callable as the pool sees it. Bodies live in slab memory; the worker runs Execute, then
// the destructor (so captured objects are released), then frees the storage.
class JobBodyInterface {
 public:
  virtual ~JobBodyInterface() {}
  virtual Job Execute() = 0;
};

template <class F>
class JobBody;
template <class F>
class JobBodyWithGlobalLock;

// A shared job's callable as the pool sees it: its items, cut into grains, and how many threads
// may help. Execute runs every item (never called by the pool, which runs grains).
class SharedJobBodyInterface : public JobBodyInterface {
 public:
  Job Execute() override;
  virtual void RunRange(VxUInt32 in_uBegin, VxUInt32 in_uEnd) = 0;
  VxUInt32 uItems = 0;
  VxUInt32 uGrain = 1;
  VxUInt32 uGrains = 0;
  VxUInt32 uHelperType = 0;
  VxUInt32 uMaxHelpers = 0;
  VxInt32 iGrainsDone = 0;  // atomic: added once by each thread leaving the job
};
template <class F>
class SharedJobBody;

// A body of at most this size and alignment is built inside its job's pool entry (no slab memory).
constexpr size_t kInlineBodyBytes = 32;
constexpr size_t kInlineBodyAlign = 16;

// Storage for a body of that size and alignment: VX_InvalidParameter for a type above 3 or a body
// larger than a slab can hold (retrying could never succeed); otherwise waits, posting an
// out-of-memory error, until the slab allocator has room. No lock on the fast path.
VXRESULT AllocBody(VxUInt32 in_uType, size_t in_uSize, size_t in_uAlign, void*& out_pStorage);
// Claims a pool entry for the body (null for an empty job). On failure the body is destroyed and
// its storage freed. Lock-free unless the pool must grow.
VXRESULT CreateJob(DispatchableJobHandle& out_handle, JobBodyInterface* in_pBody, VxUInt32 in_uType,
                   const char* in_pszName, VxUInt32 in_uCategory);
// CreateJob for a shared body (its items, grain and helpers set): the job is run in grains.
VXRESULT CreateSharedJob(DispatchableJobHandle& out_handle, SharedJobBodyInterface* in_pBody, VxUInt32 in_uType,
                         const char* in_pszName, VxUInt32 in_uCategory);
// The two halves of CreateJob for a body built inside the entry: ClaimJob claims an entry
// (VX_Fail when not initialised, VX_InvalidParameter for a type above 3, the pool's failures) and
// gives its kInlineBodyBytes of body storage; PublishJob makes it a job not yet dispatched.
// Lock-free unless the pool must grow.
VXRESULT ClaimJob(VxUInt32 in_uType, VxJobHandle& out_handle, void*& out_pInlineBody);
void PublishJob(DispatchableJobHandle& out_handle, VxJobHandle in_claimed, JobBodyInterface* in_pBody,
                VxUInt32 in_uType, const char* in_pszName, VxUInt32 in_uCategory);
void* AllocSlab(size_t in_uSize, size_t in_uAlign);  // null when it cannot be had
void FreeSlab(void* in_pMemory);
VxUInt32 SlabUsableSize();

// This platform has no internal worker threads of its own: both report that through the assert
// hook; the name is null and the properties are the default thread properties.
const char* GetPlatformInternalWorkerName(VxUInt32 in_uWorkerIdx);
void GetPlatformInternalThreadProperties(VxUInt32 in_uWorkerIdx, VxThreadProperties& out_properties);

// A hold on a job's pool entry: while held, the entry is not given to another job, so that the
// job's completed word (what took its dependents over) can still be read once it has run. A Job
// holds its job's entry from before the dispatch until the Job is destroyed or moved onto; a
// completed job holds its continuation's entry until its own entry is taken by another job.
// Lock-free.
void HoldEntry(VxJobHandle in_handle);
void ReleaseEntry(VxJobHandle in_handle);

// Jobs created and not yet completed (exact at any time; for tests and diagnostics).
VxInt32 GetNumActiveJobs();
// Workers requested and not yet returned, per type (queue).
VxInt32 GetNumRequestedWorkers(VxUInt32 in_uType);

template <class F>
VXRESULT CreateFromCallable(DispatchableJobHandle& out_handle, VxUInt32 in_uType, const char* in_pszName,
                            VxUInt32 in_uCategory, F&& in_fn);
template <class F>
VXRESULT CreateWithGlobalLock(DispatchableJobHandle& out_handle, const char* in_pszName, F&& in_fn);

}  // namespace Internal

// A job as a value: a 32-bit value and a readable handle. Made from a handle, the value is the job
// type; standing for no job, it is a VXRESULT (VX_Success: already complete). Movable, not
// copyable; moving leaves an empty Job (value 0, invalid handle). A Job made from a handle holds
// its job's pool entry (Internal::HoldEntry) for as long as it lives, so that waiting on it, or
// making a job wait on it, still finds what the job handed its dependents to after it has run.
class Job {
 public:
  Job() : m_uValue(0), m_handle() {}
  ~Job() {
    if (m_handle.IsValid()) Internal::ReleaseEntry(m_handle.Get());
  }
  explicit Job(VXRESULT in_eResult) : m_uValue((VxUInt32)in_eResult), m_handle() {}
  // Stores the value and the handle, then dispatches the job (asking for a worker only when none
  // of its type is at work). Lock-free; may call the worker-request callback.
  Job(DispatchableJobHandle&& io_handle, VxUInt32 in_uValue);
  // The same, after making the job wait on the prerequisite when that is valid; asks for workers.
  Job(DispatchableJobHandle&& io_handle, VxUInt32 in_uValue, const Job& in_prerequisite);
  Job(Job&& io_other) noexcept : m_uValue(io_other.m_uValue), m_handle(io_other.m_handle) {
    io_other.m_uValue = 0;
    io_other.m_handle = NondispatchableJobHandle();
  }
  Job& operator=(Job&& io_other) noexcept {
    if (this != &io_other) {
      if (m_handle.IsValid()) Internal::ReleaseEntry(m_handle.Get());
      m_uValue = io_other.m_uValue;
      m_handle = io_other.m_handle;
      io_other.m_uValue = 0;
      io_other.m_handle = NondispatchableJobHandle();
    }
    return *this;
  }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  VxUInt32 Value() const { return m_uValue; }
  const NondispatchableJobHandle& Handle() const { return m_handle; }
  bool HasJob() const { return m_handle.IsValid(); }
  // Gives up the handle and its hold on the entry to the caller, which releases it (the job
  // manager passes a continuation's hold on to the completed job that names it).
  VxJobHandle ReleaseHeld() {
    const VxJobHandle h = m_handle.Get();
    m_uValue = 0;
    m_handle = NondispatchableJobHandle();
    return h;
  }

  // A job running the callable (returning void or a continuation Job) after this one, dispatched
  // at once. On failure (bad type, body too large) a Job holding the VXRESULT. Lock-free unless a
  // slab or pool page must be allocated.
  template <class F>
  Job Then(F&& in_fn, const char* in_pszName, VxUInt32 in_uType) const;
  // Then with type 1 and the callable run while holding the global lock in job mode: such jobs
  // run one at a time, and engine code under CVxFunctionCritical inside them takes nothing.
  // The job blocks while another global-lock job runs.
  template <class F>
  Job ThenWithGlobalLock(F&& in_fn, const char* in_pszName) const;

 private:
  VxUInt32 m_uValue;
  NondispatchableJobHandle m_handle;
};

// ---- Lifecycle ----

void GetDefaultSettings(VxJobMgrSettings& out_settings);
// Allocates the pool, the queues and the slab allocator; VX_PartialSuccess when already
// initialised. Not for the audio thread.
VXRESULT Init(const VxJobMgrSettings& in_settings);
// Waits for lent workers to return, then frees everything.
void Term();
bool IsInitialized();

// The type's maximum number of workers when a callback is set, else 1.
VxUInt32 GetMaximumWorkers(VxUInt32 in_uType);
// Sets an external type's maximum (callback set only). Lock-free.
void SetMaxActiveWorkers(VxUInt32 in_uType, VxUInt32 in_uCount);
// True when the settings gave a callback that lends workers.
bool HasRequestWorkerCallback();

// ---- Jobs ----

// Creates a job (not yet runnable). VX_InvalidParameter for a type above 3 or a callable too large
// for a slab; VX_MaxReached when the pool is full; VX_InsufficientMemory when it cannot grow.
// No lock on the fast path; may wait for slab memory (see Internal::AllocBody).
template <class F>
VXRESULT JobCreate(DispatchableJobHandle& out_handle, VxUInt32 in_uType, const char* in_pszName, F&& in_fn) {
  return Internal::CreateFromCallable(out_handle, in_uType, in_pszName, 0, std::forward<F>(in_fn));
}
template <class F>
VXRESULT JobCreate(DispatchableJobHandle& out_handle, VxUInt32 in_uType, VxUInt32 in_uCategory, F&& in_fn) {
  return Internal::CreateFromCallable(out_handle, in_uType, nullptr, in_uCategory, std::forward<F>(in_fn));
}
// What a shared job is made of (JobCreateShared).
struct SharedJobParams {
  VxUInt32 uType = VxJobType_External1;  // who takes the job from its queue first
  VxUInt32 uHelperType = VxJobType_External1;  // the lent workers that may help it
  VxUInt32 uMaxHelpers = 0;
  VxUInt32 uItems = 0;
  VxUInt32 uGrain = 1;  // items per grain (0 counts as 1)
  VxUInt32 uCategory = 0;
  const char* pszName = nullptr;
};
// A job over uItems items, cut into grains of uGrain items, that several threads may run at
// once. The thread that takes it from its type's queue runs its grains one after another, each
// taken with one atomic operation; once the work left looks long enough to pay for a wake-up
// (its grains so far tell), it asks for up to uMaxHelpers lent workers of uHelperType (never more
// than grains are left), which take grains the same way. The job completes when its last grain
// has run, on whichever thread ran that grain: a helper that comes later finds nothing, and
// nothing waits for it. The callable is void(VxUInt32 in_uBegin, VxUInt32 in_uEnd), items
// [begin, end); grains of one job may run in parallel, so its items must be independent. No
// continuation; dependencies and dispatch as for any job. uItems 0 makes an empty job. Same
// results as JobCreate.
template <class F>
VXRESULT JobCreateShared(DispatchableJobHandle& out_handle, const SharedJobParams& in_params, F&& in_fn);
// A job with nothing to run (a join point). Same results as JobCreate.
VXRESULT JobCreateEmpty(DispatchableJobHandle& out_handle, VxUInt32 in_uType, const char* in_pszName);
// The job will not run before the prerequisite and its continuations completed. Nothing for an
// invalid prerequisite. The prerequisite is a job not yet dispatched or one a live Job holds
// (see Internal::HoldEntry): a handle to an entry given to another job names a stranger. Lock-free;
// allocates one 16-byte node from the slab.
void JobAddDependency(DispatchableJobHandle& io_job, const NondispatchableJobHandle& in_prerequisite);
// Makes the job runnable and asks for workers; the handle becomes invalid. Lock-free; may call
// the worker-request callback.
void JobDispatch(DispatchableJobHandle& io_job);
// The same for several jobs at once: workers are asked for once per queue, as many as there are
// jobs that can start (none for jobs still waiting on prerequisites).
void JobDispatch(DispatchableJobHandle* io_pJobs, VxUInt32 in_uCount);
// An empty job of that type waiting on every given job, dispatched.
Job WhenAll(const Job* in_pJobs, VxUInt32 in_uCount, const char* in_pszName, VxUInt32 in_uType);
// Runs type-3 jobs (every job, without a callback) on the calling thread until the Job and all it
// leads to have completed. Blocks; callers are serialised by a lock. VX_Fail when not initialised.
VXRESULT WorkUntilDone(const Job& in_job);
// True when no job is pending, queued or running. Does not change the count. Lock-free.
bool AllJobsAreComplete();
void GetMemoryStats(VxJobMgrMemStats& out_stats);

// ---- Graphs ----

// Builds a graph of a fixed number of jobs and one completion job that waits on all of them. A
// graph of one job needs no completion job: its job stands for the graph (its handle needs no
// array either), one job fewer to make, link and run.
class JobGraphBuilder {
 public:
  // Allocates the handle array (from the slab when it fits, else from the memory manager).
  JobGraphBuilder(VxUInt32 in_uNumJobs, const char* in_pszName, VxUInt32 in_uType);
  // Uses the caller's array of in_uNumJobs handles.
  JobGraphBuilder(DispatchableJobHandle* in_pHandles, VxUInt32 in_uNumJobs, const char* in_pszName, VxUInt32 in_uType);
  ~JobGraphBuilder();
  JobGraphBuilder(const JobGraphBuilder&) = delete;
  JobGraphBuilder& operator=(const JobGraphBuilder&) = delete;

  // Creates job in_idx; the completion job waits on it. VX_InvalidParameter for a bad index or
  // an index already used.
  template <class F>
  VXRESULT AddJob(F&& in_fn, VxUInt32 in_idx, VxUInt32 in_uCategory, VxUInt32 in_uType);
  // Job in_i waits on job in_j / on an outside Job.
  VXRESULT AddDependency(VxUInt32 in_i, VxUInt32 in_j);
  VXRESULT AddDependency(VxUInt32 in_i, const Job& in_job);
  // Dispatches every job and returns the completion job (dispatched). Slots left empty (a failed
  // AddJob) are skipped. A Job holding VX_InsufficientMemory when the builder could not be set up.
  Job DispatchGraph();

  VxUInt32 NumJobs() const { return m_uNumJobs; }
  // False when the builder could not be set up (no completion job, or no handle array): then
  // DispatchGraph would dispatch nothing, and no job should be added.
  bool IsReady() const {
    return m_uNumJobs == 1 ? m_pHandles != nullptr : m_completion.IsValid() && (m_uNumJobs == 0 || m_pHandles);
  }

 private:
  VXRESULT Attach(VxUInt32 in_idx, VXRESULT in_eCreate);
  DispatchableJobHandle* m_pHandles;  // owned when m_bOwned
  VxUInt32 m_uNumJobs;
  VxUInt32 m_uType;
  VxUInt32 m_uSingleType = 0;  // a one-job graph: its job's type
  bool m_bOwned;
  bool m_bFromSlab;  // where an owned array came from
  DispatchableJobHandle m_completion;  // none in a one-job graph
  DispatchableJobHandle m_single;      // a one-job graph's handle, when the caller gave no array
};

// ---- Callable bodies (templates) ----

namespace Internal {

template <class F>
inline Job InvokeBody(F& in_fn) {
  if constexpr (std::is_void<decltype(in_fn())>::value) {
    in_fn();
    return Job();
  } else {
    return in_fn();
  }
}

template <class F>
class JobBody final : public JobBodyInterface {
 public:
  template <class G>
  explicit JobBody(G&& in_fn) : m_fn(std::forward<G>(in_fn)) {}
  Job Execute() override { return InvokeBody(m_fn); }

 private:
  F m_fn;
};

template <class F>
class JobBodyWithGlobalLock final : public JobBodyInterface {
 public:
  template <class G>
  explicit JobBodyWithGlobalLock(G&& in_fn) : m_fn(std::forward<G>(in_fn)) {}
  Job Execute() override {
    StartJobWithGlobalLock();
    Job next = InvokeBody(m_fn);
    EndJobWithGlobalLock();
    return next;
  }

 private:
  F m_fn;
};

template <class F>
class SharedJobBody final : public SharedJobBodyInterface {
 public:
  template <class G>
  explicit SharedJobBody(G&& in_fn) : m_fn(std::forward<G>(in_fn)) {}
  void RunRange(VxUInt32 in_uBegin, VxUInt32 in_uEnd) override { m_fn(in_uBegin, in_uEnd); }

 private:
  F m_fn;
};

template <class TBody, class F>
inline VXRESULT CreateBody(DispatchableJobHandle& out_handle, VxUInt32 in_uType, const char* in_pszName,
                           VxUInt32 in_uCategory, F&& in_fn) {
  if constexpr (sizeof(TBody) <= kInlineBodyBytes && alignof(TBody) <= kInlineBodyAlign) {
    out_handle = DispatchableJobHandle();
    VxJobHandle claimed = VX_JOBHANDLE_INVALID;
    void* pInline = nullptr;
    const VXRESULT eClaim = ClaimJob(in_uType, claimed, pInline);
    if (eClaim != VX_Success) return eClaim;
    TBody* pBody = VxPlacementNew(pInline) TBody(std::forward<F>(in_fn));
    PublishJob(out_handle, claimed, pBody, in_uType, in_pszName, in_uCategory);
    return VX_Success;
  }
  void* pStorage = nullptr;
  const VXRESULT eRes = AllocBody(in_uType, sizeof(TBody), alignof(TBody), pStorage);
  if (eRes != VX_Success) return eRes;
  TBody* pBody = VxPlacementNew(pStorage) TBody(std::forward<F>(in_fn));
  return CreateJob(out_handle, pBody, in_uType, in_pszName, in_uCategory);
}

template <class F>
VXRESULT CreateFromCallable(DispatchableJobHandle& out_handle, VxUInt32 in_uType, const char* in_pszName,
                            VxUInt32 in_uCategory, F&& in_fn) {
  return CreateBody<JobBody<typename std::decay<F>::type>>(out_handle, in_uType, in_pszName, in_uCategory,
                                                           std::forward<F>(in_fn));
}

template <class F>
VXRESULT CreateWithGlobalLock(DispatchableJobHandle& out_handle, const char* in_pszName, F&& in_fn) {
  return CreateBody<JobBodyWithGlobalLock<typename std::decay<F>::type>>(out_handle, VxJobType_External1, in_pszName,
                                                                         0, std::forward<F>(in_fn));
}

}  // namespace Internal

template <class F>
VXRESULT JobCreateShared(DispatchableJobHandle& out_handle, const SharedJobParams& in_params, F&& in_fn) {
  if (in_params.uItems == 0) return JobCreateEmpty(out_handle, in_params.uType, in_params.pszName);
  out_handle = DispatchableJobHandle();
  typedef Internal::SharedJobBody<typename std::decay<F>::type> TBody;
  void* pStorage = nullptr;
  const VXRESULT eRes = Internal::AllocBody(in_params.uType, sizeof(TBody), alignof(TBody), pStorage);
  if (eRes != VX_Success) return eRes;
  TBody* pBody = VxPlacementNew(pStorage) TBody(std::forward<F>(in_fn));
  pBody->uItems = in_params.uItems;
  pBody->uGrain = in_params.uGrain ? in_params.uGrain : 1u;
  pBody->uGrains = (in_params.uItems - 1) / pBody->uGrain + 1;
  pBody->uHelperType = in_params.uHelperType;
  pBody->uMaxHelpers = in_params.uMaxHelpers;
  return Internal::CreateSharedJob(out_handle, pBody, in_params.uType, in_params.pszName, in_params.uCategory);
}

template <class F>
Job Job::Then(F&& in_fn, const char* in_pszName, VxUInt32 in_uType) const {
  DispatchableJobHandle handle;
  const VXRESULT eRes = Internal::CreateFromCallable(handle, in_uType, in_pszName, 0, std::forward<F>(in_fn));
  if (eRes != VX_Success) return Job(eRes);
  return Job(std::move(handle), in_uType, *this);
}

template <class F>
Job Job::ThenWithGlobalLock(F&& in_fn, const char* in_pszName) const {
  DispatchableJobHandle handle;
  const VXRESULT eRes = Internal::CreateWithGlobalLock(handle, in_pszName, std::forward<F>(in_fn));
  if (eRes != VX_Success) return Job(eRes);
  return Job(std::move(handle), VxJobType_External1, *this);
}

template <class F>
VXRESULT JobGraphBuilder::AddJob(F&& in_fn, VxUInt32 in_idx, VxUInt32 in_uCategory, VxUInt32 in_uType) {
  if (in_idx >= m_uNumJobs) VX_ASSERT_MSG("0 <= in_idx && in_idx < m_uNumJobs");
  if (in_idx >= m_uNumJobs || !m_pHandles || m_pHandles[in_idx].IsValid()) return VX_InvalidParameter;
  m_uSingleType = in_uType;
  return Attach(in_idx, Internal::CreateFromCallable(m_pHandles[in_idx], in_uType, nullptr, in_uCategory,
                                                     std::forward<F>(in_fn)));
}

}  // namespace JobMgr
}  // namespace VX
