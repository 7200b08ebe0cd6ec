#include "spatial/VxSATaskQueue.h"

#include "memory/VxAsanPoison.h"
#include "monitor/VxPerf.h"
#include "soundengine/VxAudioLibTimer.h"

VxSATaskTimes g_spatialAudioTaskTimes;

namespace {

struct KindTraits {
  VxUInt32 uPriorityOffset;
  VxUInt32 uProfilingID;  // index of the zone name
};
const KindTraits kKindTraits[VxSATaskKind_NUM] = {
    {0, 18},  // listener ray casting
    {2, 22},  // portal ray casting
    {1, 17},  // emitter to listener
    {1, 19},  // listener to portal
    {3, 20},  // emitter to portal
    {3, 21},  // portal to portal
};

}  // namespace

// ---- VxSATask ----

void VxSATask::TaskReady(VxSARunStats& io_stats) {
  switch (m_eKind) {
    case VxSATaskKind_ListenerRayCasting: ++io_stats.uListenerRayCastingTasks; break;
    case VxSATaskKind_PortalRayCasting: ++io_stats.uPortalRayCastingTasks; break;
    case VxSATaskKind_ListenerToPortal: ++io_stats.uListenerToPortalTasks; break;
    case VxSATaskKind_EmitterToPortal: ++io_stats.uEmitterToPortalTasks; break;
    case VxSATaskKind_PortalToPortal: ++io_stats.uPortalToPortalTasks; break;
    default: break;  // the emitter's validation counts its positions itself
  }
}

void VxSATask::TaskCompleted(VxUInt32 in_uFrame) {
  if (m_pOwner) m_pOwner->SetLastExecutionFrame(in_uFrame);
}

VxUInt32 VxSATask::GetPriorityOffset() const { return m_eKind < VxSATaskKind_NUM ? kKindTraits[m_eKind].uPriorityOffset : 9u; }

VxUInt32 VxSATask::ProfilingID() const { return m_eKind < VxSATaskKind_NUM ? kKindTraits[m_eKind].uProfilingID : 0u; }

VxUInt32 VxSATask::GetBasePriority(VxUInt32 in_uFrame) const {
  return (m_pOwner && m_pOwner->GetLastExecutionFrame() != 0) ? in_uFrame * 10u : 0u;
}

void VxSATask::Init(VxSATaskOwner* in_pOwner, VxSATaskOwner* in_pAntecedent) {
  VX_ASSERT(!m_pOwner && !m_pAntecedentOwner);
  in_pOwner->TaskInitialized(this);
  m_pOwner = in_pOwner;
  if (in_pAntecedent) {
    in_pAntecedent->ConsequentTaskInitialized(this);
    m_pAntecedentOwner = in_pAntecedent;
  }
}

void VxSATask::Term() {
  if (m_pOwner) {
    m_pOwner->TaskTerminated(this);
    m_pOwner = nullptr;
  }
  if (m_pAntecedentOwner) {
    m_pAntecedentOwner->ConsequentTaskTerminated(this);
    m_pAntecedentOwner = nullptr;
  }
}

void VxSATask::Cancel() {
  SetState(State_Cancelled);
  Term();
}

VxSATask* VxSATask::GetAntecedentTask() const { return m_pAntecedentOwner ? m_pAntecedentOwner->GetTask() : nullptr; }

// ---- VxSATaskOwner ----

void VxSATaskOwner::ConsequentTaskTerminated(VxSATask* in_pTask) {
  VX_ASSERT(in_pTask->m_pAntecedentOwner == this);
  VX_ASSERT(in_pTask->m_pPrev ? in_pTask->m_pPrev->m_pNext == in_pTask : m_pConsequents == in_pTask);
  if (in_pTask->m_pPrev)
    in_pTask->m_pPrev->m_pNext = in_pTask->m_pNext;
  else
    m_pConsequents = in_pTask->m_pNext;
  if (in_pTask->m_pNext) in_pTask->m_pNext->m_pPrev = in_pTask->m_pPrev;
  in_pTask->m_pNext = nullptr;
  in_pTask->m_pPrev = nullptr;
}

void VxSATaskOwner::ClearConsequentTasks() {
  while (VxSATask* p = m_pConsequents) {
    m_pConsequents = p->m_pNext;
    p->m_pNext = nullptr;
    p->m_pPrev = nullptr;
    p->ClearAntecedentOwner();
  }
}

VxSATaskOwner::~VxSATaskOwner() {
  ClearConsequentTasks();
  Cancel();
}

// ---- VxSATaskQueue ----

namespace {

// Marks of a task while PrepareJobs sorts the run (below them: the batch it leads or runs in).
constexpr VxUInt32 kNotInRun = ~0u;
constexpr VxUInt32 kInRun = ~0u - 1;

// Grains of a batch per serving thread: enough for the threads to even out tasks of uneven
// cost, few enough that taking costs little beside the tasks.
constexpr VxUInt32 kGrainsPerThread = 8;

// Whether the thread waiting for the frame takes a share of the run: with lent workers it would
// otherwise only wait (and without them it runs every job anyway).
bool WaiterShares() {
  return VX::JobMgr::HasRequestWorkerCallback() && VX::JobMgr::GetMaximumWorkers(VxJobType_External2) > 0;
}

// Threads that serve the tasks' jobs: the lent workers of type 2 and the waiting thread, or the
// waiting thread alone.
VxUInt32 ServingThreads() {
  constexpr VxUInt32 kMostCounted = 64;
  const VxUInt32 u = VX::JobMgr::GetMaximumWorkers(VxJobType_External2) + (WaiterShares() ? 1u : 0u);
  return u < 1 ? 1u : (u > kMostCounted ? kMostCounted : u);
}

void AddRunStats(VxSARunStats& io_sum, const VxSARunStats& in_add) {
  io_sum.uListenerRayCastingTasks += in_add.uListenerRayCastingTasks;
  io_sum.uPortalRayCastingTasks += in_add.uPortalRayCastingTasks;
  io_sum.uEmitterPositions += in_add.uEmitterPositions;
  io_sum.uEmitterToPortalTasks += in_add.uEmitterToPortalTasks;
  io_sum.uListenerToPortalTasks += in_add.uListenerToPortalTasks;
  io_sum.uPortalToPortalTasks += in_add.uPortalToPortalTasks;
}

}  // namespace

void* VxSATaskQueue::AllocTaskBlock(size_t in_uBytes) {
  const VxUInt32 c = BlockClassOf(in_uBytes);
  if (c < kBlockClasses) {
    if (FreeBlock* p = m_pFreeBlocks[c]) {
      VX::Asan::Unpoison(p, (size_t)64 << c);
      m_pFreeBlocks[c] = p->pNext;
      return p;
    }
    in_uBytes = (size_t)64 << c;
  }
  return VX::MemoryMgr::dMalign(VxMemID_SpatialAudio, in_uBytes, kBlockAlign, __FILE__, __LINE__);
}

void VxSATaskQueue::DeleteTask(VxSATask* in_pTask) {
  if (!in_pTask) return;
  const VxUInt32 c = BlockClassOf(in_pTask->m_uBlockBytes);
  in_pTask->~VxSATask();
  if (c >= kBlockClasses) {
    VX::MemoryMgr::Free(VxMemID_SpatialAudio, in_pTask);
    return;
  }
  FreeBlock* p = reinterpret_cast<FreeBlock*>(in_pTask);
  p->pNext = m_pFreeBlocks[c];
  m_pFreeBlocks[c] = p;
  // Closed but for the link (which the leak checker must still follow).
  VX::Asan::Poison(reinterpret_cast<char*>(p) + sizeof(FreeBlock), ((size_t)64 << c) - sizeof(FreeBlock));
}

void VxSATaskQueue::FreeTaskBlocks() {
  for (VxUInt32 c = 0; c < kBlockClasses; ++c) {
    while (FreeBlock* p = m_pFreeBlocks[c]) {
      m_pFreeBlocks[c] = p->pNext;
      VX::Asan::Unpoison(p, (size_t)64 << c);
      VX::MemoryMgr::Free(VxMemID_SpatialAudio, p);
    }
  }
}

bool VxSATaskQueue::EnqueueWithPriority(VxUInt32 in_uPriority, VxSATask* in_pTask) {
  MapStruct* pEntry = m_heap.Insert(in_uPriority);
  if (!pEntry) return false;
  in_pTask->SetState(VxSATask::State_Queued);
  pEntry->pTask = in_pTask;
  return true;
}

VxSATask* VxSATaskQueue::Pop() {
  if (m_heap.Length() == 0) return nullptr;
  VxSATask* pTask = m_heap.Root().pTask;
  m_heap.RemoveRoot();
  return pTask;
}

void VxSATaskQueue::PrepareJobs(VxUInt32 in_uSpread, VxSoundGeometry* in_pGeometry, VxSARunStats& io_stats) {
  const VxUInt32 uDivisor = in_uSpread >= 2 ? in_uSpread : 1u;
  const VxUInt32 uBudget = m_heap.Length() / uDivisor + 1;
  VX_ASSERT(m_tasksToRun.Length() == 0);

  // When the budget holds every pending task, all of them run and their order chooses nothing:
  // they are taken as the heap holds them, without a pop (a sift through the heap) each.
  VxUInt32 uWeights = 0;
  for (VxUInt32 i = 0; i < m_heap.Length() && uWeights < uBudget; ++i) {
    const VxSATask* pTask = m_heap[i].pTask;
    if (pTask->GetState() != VxSATask::State_Cancelled && !pTask->IsImmediate()) uWeights += pTask->GetWeight();
  }
  if (uWeights < uBudget) {
    for (VxUInt32 i = 0; i < m_heap.Length(); ++i) TakeIntoRun(m_heap[i].pTask);
    m_heap.RemoveAll();
  } else {
    VxUInt32 uSpent = 0;
    while (uSpent < uBudget) {
      VxSATask* pTask = Pop();
      if (!pTask) break;
      if (TakeIntoRun(pTask) && !pTask->IsImmediate()) uSpent += pTask->GetWeight();
    }
  }
  MakeBatches(in_pGeometry, io_stats);

  // Those left wait; an owner that never ran gets its preview now (it may cancel the task).
  for (VxUInt32 i = 0; i < m_heap.Length(); ++i) {
    VxSATask* pTask = m_heap[i].pTask;
    if (pTask->GetState() != VxSATask::State_Queued) continue;
    pTask->SetState(VxSATask::State_Delayed);
    if (pTask->GetOwner() && pTask->GetOwner()->GetLastExecutionFrame() == 0) pTask->TaskDelayed(in_pGeometry);
  }

  g_spatialAudioTasksRemaining = m_heap.Length();
  g_spatialAudioTasksExecuted = m_tasksToRun.Length();
}

bool VxSATaskQueue::TakeIntoRun(VxSATask* in_pTask) {
  if (in_pTask->GetState() == VxSATask::State_Cancelled) {
    DeleteTask(in_pTask);
    return false;
  }
  if (!m_tasksToRun.AddLast(in_pTask)) {
    DeleteTask(in_pTask);  // the request is lost; its owner asks again when it needs to
    return false;
  }
  in_pTask->m_uRunSlot = kInRun;
  return true;
}

VxUInt32 VxSATaskQueue::AddBatch(VxUInt32 in_uAntecedent) {
  Batch* pBatch = m_batches.AddLast();  // reserved for one batch per task
  VX_ASSERT(pBatch);
  *pBatch = Batch{0, 0, in_uAntecedent, kNoBatch, 0, 0, 0};
  return m_batches.Length() - 1;
}

void VxSATaskQueue::ClearBatches() {
  m_batches.RemoveAll();
  m_batchTasks.RemoveAll();
  m_jobs.RemoveAll();
  m_finishJob = VX_JOBHANDLE_INVALID;
}

void VxSATaskQueue::MakeBatches(VxSoundGeometry* in_pGeometry, VxSARunStats& io_stats) {
  ClearBatches();
  m_pRunGeometry = in_pGeometry;
  const VxUInt32 uCount = m_tasksToRun.Length();
  if (uCount == 0) return;

  // The run's end first: without it nothing of the run could end, and no task runs.
  VxSATaskQueue* pThis = this;
  VX::JobMgr::DispatchableJobHandle finish;
  bool bReady = m_batches.Reserve(uCount) == VX_Success && m_batchTasks.Resize(uCount) &&
                m_jobs.Reserve(uCount) == VX_Success &&
                VX::JobMgr::JobCreate(finish, VxJobType_AudioMgr, "SpatialAudio::FinishRun",
                                      [pThis]() { pThis->FinishRun(); }) == VX_Success;
  if (!bReady) {
    for (VxUInt32 i = 0; i < uCount; ++i) DeleteTask(m_tasksToRun[i]);  // the marks go with them
    m_tasksToRun.RemoveAll();
    ClearBatches();
    return;
  }
  m_finishJob = finish.Release();

  // Which tasks others of the run wait for (every task of the run is marked kInRun): each gets a
  // batch of its own. The batches were reserved one per task: none moves while they are added.
  VxSATask* const* pRun = m_tasksToRun.Data();
  for (VxUInt32 i = 0; i < uCount; ++i) {
    VxSATask* pAntecedent = pRun[i]->GetAntecedentTask();
    if (pAntecedent && pAntecedent->m_uRunSlot == kInRun) {
      const VxUInt32 b = AddBatch(kNoBatch);
      m_batches.Data()[b].uCount = 1;
      pAntecedent->m_uRunSlot = b;
    }
  }
  // The others by what they wait for; a leading task waits for its antecedent's batch.
  VxUInt32 uFree = kNoBatch;
  for (VxUInt32 i = 0; i < uCount; ++i) {
    VxSATask* pTask = pRun[i];
    VxSATask* pAntecedent = pTask->GetAntecedentTask();
    // An antecedent in the run leads a batch of its own by now.
    const VxUInt32 uAfter = (pAntecedent && pAntecedent->m_uRunSlot != kNotInRun) ? pAntecedent->m_uRunSlot : kNoBatch;
    VX_ASSERT(uAfter == kNoBatch || uAfter < m_batches.Length());
    Batch* pBatches = m_batches.Data();
    if (pTask->m_uRunSlot != kInRun) {
      pBatches[pTask->m_uRunSlot].uAntecedent = uAfter;
      continue;
    }
    VxUInt32& uBatch = uAfter == kNoBatch ? uFree : pBatches[uAfter].uConsequents;
    if (uBatch == kNoBatch) uBatch = AddBatch(uAfter);
    ++pBatches[uBatch].uCount;
    pTask->m_uRunSlot = uBatch;
  }
  // Each batch's place, then its tasks in the order they were chosen, counted as they go.
  Batch* const pBatches = m_batches.Data();
  const VxUInt32 uBatches = m_batches.Length();
  VxUInt32 uFirst = 0;
  for (VxUInt32 b = 0; b < uBatches; ++b) {
    pBatches[b].uFirst = uFirst;
    uFirst += pBatches[b].uCount;
  }
  VxSATask** pPlaced = m_batchTasks.Data();
  VxSARunStats runStats;
  for (VxUInt32 i = 0; i < uCount; ++i) {
    VxSATask* pTask = pRun[i];
    Batch& batch = pBatches[pTask->m_uRunSlot];
    pPlaced[batch.uFirst + batch.uNext++] = pTask;
    pTask->m_uRunSlot = kNotInRun;
    pTask->TaskReady(runStats);
  }

  // The jobs: one per batch. A lone task (ray casts mostly) is a job of its own, every uThreads-th
  // of them on the waiting thread (type 3) when it shares, so that they spread over every thread.
  // A batch of several is one shared job, cut into grains that the serving threads take: the
  // waiting thread takes it first when it shares, and lent workers of type 2 are asked to help
  // once its grains show the work left is worth their wake-up; the batch ends with its last
  // grain, whoever ran it, without waiting for a helper that came too late.
  const VxUInt32 uThreads = ServingThreads();
  const bool bWaiterShares = WaiterShares();
  const VxUInt32 uFirstType = bWaiterShares ? (VxUInt32)VxJobType_AudioMgr : (VxUInt32)VxJobType_External2;
  VxUInt32 uLoneTurn = 0;
  bool bDropped = false;
  for (VxUInt32 b = 0; b < m_batches.Length(); ++b) {
    Batch& batch = m_batches[b];
    batch.uFirstJob = m_jobs.Length();
    const VxUInt32 uCategory = m_batchTasks[batch.uFirst]->ProfilingID() << 16;
    VX::JobMgr::DispatchableJobHandle job;
    VXRESULT eRes;
    if (batch.uCount == 1) {
      const bool bOnWaiter = bWaiterShares && uLoneTurn++ % uThreads == 0;
      eRes = VX::JobMgr::JobCreate(job, bOnWaiter ? (VxUInt32)VxJobType_AudioMgr : (VxUInt32)VxJobType_External2,
                                   uCategory, [pThis, b]() { pThis->RunTasks(b, 0, 1); });
    } else {
      const VxUInt32 uWanted = batch.uCount < uThreads ? batch.uCount : uThreads;
      const VxUInt32 uGrains = uWanted * kGrainsPerThread;
      VX::JobMgr::SharedJobParams params;
      params.uType = uFirstType;
      params.uHelperType = VxJobType_External2;
      params.uMaxHelpers = uThreads - 1;
      params.uItems = batch.uCount;
      params.uGrain = (batch.uCount + uGrains - 1) / uGrains;
      params.uCategory = uCategory;
      eRes = VX::JobMgr::JobCreateShared(job, params, [pThis, b](VxUInt32 in_uBegin, VxUInt32 in_uEnd) {
        pThis->RunTasks(b, in_uBegin, in_uEnd);
      });
    }
    if (eRes == VX_Success) {
      m_jobs.AddLast(job.Release());  // reserved for one job per task
      batch.uJobs = 1;
    }
    if (batch.uJobs != 0) continue;
    // Without a job the batch cannot run: its tasks are dropped as when the run list is full.
    for (VxUInt32 k = 0; k < batch.uCount; ++k) {
      DeleteTask(m_batchTasks[batch.uFirst + k]);
      m_batchTasks[batch.uFirst + k] = nullptr;
    }
    batch.uCount = 0;
    bDropped = true;
  }
  if (!bDropped) {
    AddRunStats(io_stats, runStats);
    return;
  }
  // The run list keeps the tasks that still run, in their order, and only they are counted.
  m_tasksToRun.RemoveAll();
  for (VxUInt32 i = 0; i < uCount; ++i) {
    if (VxSATask* pTask = m_batchTasks[i]) {
      m_tasksToRun.AddLast(pTask);  // within the old length
      pTask->TaskReady(io_stats);
    }
  }
}

void VxSATaskQueue::RunTasks(VxUInt32 in_uBatch, VxUInt32 in_uBegin, VxUInt32 in_uEnd) {
  VxSATask* const* pTasks = &m_batchTasks[m_batches[in_uBatch].uFirst];
  for (VxUInt32 i = in_uBegin; i < in_uEnd; ++i) pTasks[i]->Execute(m_pRunGeometry);
}

VX::JobMgr::Job VxSATaskQueue::RunAsync() {
  VX::Instrument::Scope scope(15u << 16, VX::ProfilingID::s_aszNames[15]);
  const VxUInt32 uCount = m_tasksToRun.Length();
  if (uCount == 0) {
    // A run whose tasks all went still made its end, which ends it now without a job.
    if (m_finishJob != VX_JOBHANDLE_INVALID) {
      VX::JobMgr::DispatchableJobHandle finish(m_finishJob);
      m_finishJob = VX_JOBHANDLE_INVALID;
      return VX::JobMgr::Job(std::move(finish), VxJobType_External2);
    }
    FinishRun();
    return VX::JobMgr::Job(VX_Success);
  }
  for (VxUInt32 i = 0; i < uCount; ++i) m_tasksToRun[i]->SetState(VxSATask::State_Dispatched);
  // Every dependency before any dispatch: a batch's jobs wait for its antecedent's one job, and
  // the run's end waits for every job.
  VX::JobMgr::DispatchableJobHandle finish(m_finishJob);
  m_finishJob = VX_JOBHANDLE_INVALID;
  for (VxUInt32 b = 0; b < m_batches.Length(); ++b) {
    const Batch& batch = m_batches[b];
    const bool bWaits = batch.uAntecedent != kNoBatch && m_batches[batch.uAntecedent].uJobs != 0;
    for (VxUInt32 j = batch.uFirstJob; j < batch.uFirstJob + batch.uJobs; ++j) {
      VX::JobMgr::DispatchableJobHandle job(m_jobs[j]);
      if (bWaits)
        VX::JobMgr::JobAddDependency(job, VX::JobMgr::NondispatchableJobHandle(m_jobs[m_batches[batch.uAntecedent].uFirstJob]));
      VX::JobMgr::JobAddDependency(finish, job.MakeReadable());
      job.Release();
    }
  }
  // Handles on the stack for one dispatch of them all (workers asked for once).
  constexpr VxUInt32 kSlots = 64;
  VX::JobMgr::DispatchableJobHandle aJobs[kSlots];
  for (VxUInt32 j = 0; j < m_jobs.Length();) {
    VxUInt32 n = 0;
    for (; n < kSlots && j < m_jobs.Length(); ++n, ++j) aJobs[n] = VX::JobMgr::DispatchableJobHandle(m_jobs[j]);
    VX::JobMgr::JobDispatch(aJobs, n);
  }
  return VX::JobMgr::Job(std::move(finish), VxJobType_External2);
}

void VxSATaskQueue::FinishRun() {
  for (VxUInt32 i = 0; i < m_tasksToRun.Length(); ++i) {
    VxSATask* pTask = m_tasksToRun[i];
    pTask->TaskCompleted(m_uFrameCount);
    DeleteTask(pTask);
  }
  m_tasksToRun.RemoveAll();  // the storage stays for the next run
  ClearBatches();
  ++m_uFrameCount;
}

void VxSATaskQueue::ExecuteAll(VxSoundGeometry* in_pGeometry) {
  VX_ASSERT(m_tasksToRun.Length() == 0);
  while (VxSATask* pTask = Pop()) {
    if (pTask->GetState() == VxSATask::State_Cancelled || !m_tasksToRun.AddLast(pTask)) DeleteTask(pTask);
  }
  VxSARunStats stats;
  for (VxUInt32 i = 0; i < m_tasksToRun.Length(); ++i) {
    m_tasksToRun[i]->TaskReady(stats);
    m_tasksToRun[i]->SetState(VxSATask::State_Dispatched);
    m_tasksToRun[i]->Execute(in_pGeometry);
  }
  FinishRun();
}

void VxSATaskQueue::Term() {
  while (VxSATask* pTask = Pop()) DeleteTask(pTask);
  m_heap.Term();
  // A run still listed (never dispatched) goes too; its jobs, never dispatched, are left.
  for (VxUInt32 i = 0; i < m_tasksToRun.Length(); ++i) DeleteTask(m_tasksToRun[i]);
  m_tasksToRun.Term();
  ClearBatches();
  m_batches.Term();
  m_batchTasks.Term();
  m_jobs.Term();
  // The recycled blocks go back to the memory manager (the queue may be used again).
  FreeTaskBlocks();
}
