// Spatial-audio tasks: the jobs that compute paths and cast rays for listeners, emitters and
// portals, their owners (one pending task per owner at most) and the queue that orders them by
// priority. The audio thread enqueues and runs them; a task reads the database and writes only
// its owner's results. Tasks are allocated in category 9.
#pragma once

#include <new>
#include <utility>

#include "base/VxArray.h"
#include "base/VxTypes.h"
#include "memory/VxMemoryMgr.h"

class VxSATaskOwner;
class VxSATaskQueue;

enum VxSATaskKind : VxUInt32 {
  VxSATaskKind_ListenerRayCasting = 0,
  VxSATaskKind_PortalRayCasting = 1,
  VxSATaskKind_EmitterToListener = 2,
  VxSATaskKind_ListenerToPortal = 3,
  VxSATaskKind_EmitterToPortal = 4,
  VxSATaskKind_PortalToPortal = 5,
};

class VxSATask {
 public:
  enum State : VxUInt32 { State_Idle = 0, State_Queued = 1, State_Delayed = 2 };

  explicit VxSATask(VxSATaskKind in_eKind) : m_eKind(in_eKind) {}
  virtual ~VxSATask() {}
  VxSATask(const VxSATask&) = delete;
  VxSATask& operator=(const VxSATask&) = delete;

  virtual void Execute() {}
  // Asked when the task must wait a frame: false cancels it instead.
  virtual bool TaskDelayed() { return true; }
  virtual void TaskReady() {}
  virtual void TaskCompleted() {}
  // Added to the queue's frame count: smaller runs first. A task's antecedent has a smaller one.
  virtual VxUInt32 GetPriorityOffset() const { return 0; }
  virtual VxUInt32 GetWeight() const { return 1; }
  virtual VxUInt32 ProfilingID() const { return (VxUInt32)m_eKind; }

  VxSATaskKind Kind() const { return m_eKind; }
  State GetState() const { return m_eState; }
  void SetState(State in_e) { m_eState = in_e; }
  VxUInt32 Priority() const { return m_uPriority; }
  VxSATaskOwner* Owner() const { return m_pOwner; }
  VxSATaskOwner* Antecedent() const { return m_pAntecedent; }

 private:
  friend class VxSATaskOwner;
  friend class VxSATaskQueue;
  VxSATaskKind m_eKind;
  State m_eState = State_Idle;
  VxUInt32 m_uPriority = 0;
  VxSATaskOwner* m_pOwner = nullptr;       // borrowed; holds this task
  VxSATaskOwner* m_pAntecedent = nullptr;  // borrowed; its task must run first
  VxSATaskQueue* m_pQueue = nullptr;       // borrowed; the queue holding this task
};

// Tasks ordered by priority (equal priorities in arrival order). Not thread-safe.
class VxSATaskQueue {
 public:
  VxSATaskQueue() {}
  virtual ~VxSATaskQueue();
  VxSATaskQueue(const VxSATaskQueue&) = delete;
  VxSATaskQueue& operator=(const VxSATaskQueue&) = delete;

  VxUInt32 FrameCount() const { return m_uFrameCount; }
  void NextFrame() { ++m_uFrameCount; }
  VxUInt32 NumTasks() const { return m_tasks.Length(); }
  VxSATask* Task(VxUInt32 i) const { return m_tasks[i]; }

  // Inserts the task by its priority and marks it queued; false (nothing changed) when the queue
  // cannot grow.
  virtual bool EnqueueWithPriority(VxSATask* in_pTask);
  // Takes the task out of the queue (nothing when absent).
  void Remove(VxSATask* in_pTask);
  // Runs every queued task in priority order and gives each back to its owner; delayed tasks
  // stay for the next run.
  void ExecuteAll();
  // Tasks whose antecedent is the owner no longer wait for it.
  void DetachConsequents(const VxSATaskOwner* in_pOwner);

 private:
  VxArray<VxSATask*, VxSATask*, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>> m_tasks;  // borrowed from owners
  VxUInt32 m_uFrameCount = 0;
};

// Holds at most one pending task. Audio thread only.
class VxSATaskOwner {
 public:
  VxSATaskOwner() {}
  // Detaches the tasks waiting on this owner and cancels its own.
  ~VxSATaskOwner();
  VxSATaskOwner(const VxSATaskOwner&) = delete;
  VxSATaskOwner& operator=(const VxSATaskOwner&) = delete;

  VxSATask* GetTask() const { return m_pTask; }
  bool HasTask() const { return m_pTask != nullptr; }

  // Without a task: creates one from the arguments, binds it to this owner and the antecedent and
  // queues it by priority: true. A task that cannot be made or queued is deleted: false. A held
  // delayed task goes back to queued: false. Any other held task: false.
  template <class TTask, class... ARGS>
  bool Enqueue(VxSATaskQueue& in_queue, VxSATaskOwner* in_pAntecedent, ARGS&&... in_args) {
    if (m_pTask) {
      if (m_pTask->GetState() == VxSATask::State_Delayed) m_pTask->SetState(VxSATask::State_Queued);
      return false;
    }
    void* pMem = VxAlloc(VxMemID_SpatialAudio, sizeof(TTask));
    if (!pMem) return false;
    TTask* pTask = ::new (pMem) TTask(std::forward<ARGS>(in_args)...);
    pTask->m_pOwner = this;
    pTask->m_pAntecedent = in_pAntecedent;
    pTask->m_uPriority = in_queue.FrameCount() + pTask->GetPriorityOffset();
    VX_ASSERT(!in_pAntecedent || !in_pAntecedent->m_pTask ||
              in_pAntecedent->m_pTask->GetPriorityOffset() < pTask->GetPriorityOffset());
    m_pTask = pTask;
    if (!in_queue.EnqueueWithPriority(pTask)) {
      m_pTask = nullptr;
      Destroy(pTask);
      return false;
    }
    return true;
  }
  // Passes the arguments to the held task's Update (nothing without one).
  template <class TTask, class... ARGS>
  void Update(ARGS&&... in_args) {
    if (m_pTask) static_cast<TTask*>(m_pTask)->Update(std::forward<ARGS>(in_args)...);
  }
  // Takes the held task out of its queue and deletes it.
  void Cancel();

 private:
  friend class VxSATaskQueue;
  static void Destroy(VxSATask* in_pTask) {
    in_pTask->~VxSATask();
    VxFree(VxMemID_SpatialAudio, in_pTask);
  }
  VxSATask* m_pTask = nullptr;  // owned
};
