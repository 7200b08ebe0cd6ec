#include "spatial/VxSATaskQueue.h"

VxSATaskQueue::~VxSATaskQueue() {
  // Owners keep their tasks; they only lose their place in this queue.
  for (VxUInt32 i = 0; i < m_tasks.Length(); ++i) m_tasks[i]->m_pQueue = nullptr;
  m_tasks.Term();
}

bool VxSATaskQueue::EnqueueWithPriority(VxSATask* in_pTask) {
  VxUInt32 i = m_tasks.Length();
  while (i > 0 && m_tasks[i - 1]->m_uPriority > in_pTask->m_uPriority) --i;
  VxSATask** pSlot = m_tasks.Insert(i);
  if (!pSlot) return false;
  *pSlot = in_pTask;
  in_pTask->m_pQueue = this;
  in_pTask->m_eState = VxSATask::State_Queued;
  return true;
}

void VxSATaskQueue::Remove(VxSATask* in_pTask) {
  for (VxUInt32 i = 0; i < m_tasks.Length(); ++i) {
    if (m_tasks[i] == in_pTask) {
      m_tasks.Erase(i);
      in_pTask->m_pQueue = nullptr;
      return;
    }
  }
}

void VxSATaskQueue::DetachConsequents(const VxSATaskOwner* in_pOwner) {
  for (VxUInt32 i = 0; i < m_tasks.Length(); ++i)
    if (m_tasks[i]->m_pAntecedent == in_pOwner) m_tasks[i]->m_pAntecedent = nullptr;
}

void VxSATaskQueue::ExecuteAll() {
  for (VxUInt32 i = 0; i < m_tasks.Length();) {
    VxSATask* pTask = m_tasks[i];
    if (pTask->m_eState == VxSATask::State_Delayed) {
      ++i;
      continue;
    }
    m_tasks.Erase(i);
    pTask->m_pQueue = nullptr;
    pTask->TaskReady();
    pTask->Execute();
    pTask->TaskCompleted();
    DetachConsequents(pTask->m_pOwner);
    if (pTask->m_pOwner) pTask->m_pOwner->m_pTask = nullptr;
    VxSATaskOwner::Destroy(pTask);
  }
}

void VxSATaskOwner::Cancel() {
  if (!m_pTask) return;
  if (m_pTask->m_pQueue) m_pTask->m_pQueue->Remove(m_pTask);
  Destroy(m_pTask);
  m_pTask = nullptr;
}

VxSATaskOwner::~VxSATaskOwner() {
  if (m_pTask && m_pTask->m_pQueue) m_pTask->m_pQueue->DetachConsequents(this);
  Cancel();
}
