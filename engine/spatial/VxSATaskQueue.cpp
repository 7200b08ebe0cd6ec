#include "spatial/VxSATaskQueue.h"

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
  for (VxSATask** pp = &m_pConsequents; *pp; pp = &(*pp)->m_pNext) {
    if (*pp == in_pTask) {
      *pp = in_pTask->m_pNext;
      in_pTask->m_pNext = nullptr;
      return;
    }
  }
  VX_ASSERT_MSG("!\"a consequent task unbound from an owner that does not list it\"");
}

void VxSATaskOwner::ClearConsequentTasks() {
  while (VxSATask* p = m_pConsequents) {
    m_pConsequents = p->m_pNext;
    p->m_pNext = nullptr;
    p->ClearAntecedentOwner();
  }
}

VxSATaskOwner::~VxSATaskOwner() {
  ClearConsequentTasks();
  Cancel();
}

// ---- VxSATaskQueue ----

void VxSATaskQueue::DeleteTask(VxSATask* in_pTask) { VxDelete(VxMemID_SpatialAudio, in_pTask); }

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

  VxUInt32 uSpent = 0;
  while (uSpent < uBudget) {
    VxSATask* pTask = Pop();
    if (!pTask) break;
    if (pTask->GetState() == VxSATask::State_Cancelled) {
      DeleteTask(pTask);
      continue;
    }
    if (!m_tasksToRun.AddLast(pTask)) {
      DeleteTask(pTask);  // the request is lost; its owner asks again when it needs to
      continue;
    }
    VxSATask* pRun = pTask;
    VxSoundGeometry* pGeo = in_pGeometry;
    const VXRESULT eJob = VX::JobMgr::JobCreate(pTask->JobHandle(), VxJobType_External2, pTask->ProfilingID() << 16,
                                                [pRun, pGeo]() { pRun->Execute(pGeo); });
    if (eJob != VX_Success) {
      // Without its job the task cannot run: dropped as when the run list is full.
      m_tasksToRun.RemoveLast();
      DeleteTask(pTask);
      continue;
    }
    pTask->TaskReady(io_stats);
    if (!pTask->IsImmediate()) uSpent += pTask->GetWeight();
  }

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

VX::JobMgr::Job VxSATaskQueue::RunAsync() {
  VX::Instrument::Scope scope(15u << 16, VX::ProfilingID::s_aszNames[15]);
  const VxUInt32 uCount = m_tasksToRun.Length();
  if (uCount == 0) {
    FinishRun();
    return VX::JobMgr::Job(VX_Success);
  }
  // Every dependency before any dispatch: an antecedent's job is still a handle of this run.
  for (VxUInt32 i = 0; i < uCount; ++i) {
    VxSATask* pTask = m_tasksToRun[i];
    VxSATask* pAntecedent = pTask->GetAntecedentTask();
    if (pAntecedent && pAntecedent->JobHandle().IsValid())
      VX::JobMgr::JobAddDependency(pTask->JobHandle(), pAntecedent->JobHandle().MakeReadable());
  }
  // The jobs to wait on live on the stack for this call only: past its size, each group waits
  // on the job of the groups before it in its first slot.
  constexpr VxUInt32 kSlots = 64;
  VX::JobMgr::Job aJobs[kSlots];
  VX::JobMgr::Job all;
  VxUInt32 uNext = 0;
  while (uNext < uCount) {
    VxUInt32 uSlot = 0;
    if (all.HasJob()) aJobs[uSlot++] = std::move(all);
    for (; uSlot < kSlots && uNext < uCount; ++uSlot, ++uNext) {
      VxSATask* pTask = m_tasksToRun[uNext];
      pTask->SetState(VxSATask::State_Dispatched);
      aJobs[uSlot] = VX::JobMgr::Job(std::move(pTask->JobHandle()), VxJobType_External2);
    }
    all = VX::JobMgr::WhenAll(aJobs, uSlot, "SATask WhenAll", VxJobType_External2);
  }
  VxSATaskQueue* pThis = this;
  return all.Then([pThis]() { pThis->FinishRun(); }, "SpatialAudio::FinishRun", VxJobType_External2);
}

void VxSATaskQueue::FinishRun() {
  for (VxUInt32 i = 0; i < m_tasksToRun.Length(); ++i) {
    VxSATask* pTask = m_tasksToRun[i];
    pTask->TaskCompleted(m_uFrameCount);
    DeleteTask(pTask);
  }
  m_tasksToRun.Term();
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
  // A run still listed (never dispatched) goes too, with the jobs it made.
  for (VxUInt32 i = 0; i < m_tasksToRun.Length(); ++i) DeleteTask(m_tasksToRun[i]);
  m_tasksToRun.Term();
}
