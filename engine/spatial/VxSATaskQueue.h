// Spatial-audio tasks: the jobs that cast rays and validate paths for the listener, the emitters,
// the portals' sides and the records of paths to portals, the owners that produce them (one live
// task per owner at most) and the queue that orders them by priority, chooses each frame how many
// of them run under the load-balancing budget, runs the chosen ones as jobs of the job manager
// (a consequent after its antecedent when both run) and deletes them when the run ends.
//
// Everything but a task's Execute and the end of a run (FinishRun) runs on the thread of the
// spatial-audio frame update; those two run as jobs of type 2, on lent workers or on the audio
// thread while it waits. Tasks, the heap and the run list allocate in category 9.
#pragma once

#include <atomic>
#include <utility>

#include "base/VxArray.h"
#include "base/VxHeap.h"
#include "base/VxTypes.h"
#include "jobs/VxJobMgr.h"
#include "memory/VxMemoryMgr.h"

class VxSATaskOwner;
class VxSATaskQueue;
class VxSoundGeometry;

enum VxSATaskKind : VxUInt32 {
  VxSATaskKind_ListenerRayCasting = 0,
  VxSATaskKind_PortalRayCasting = 1,
  VxSATaskKind_EmitterToListener = 2,
  VxSATaskKind_ListenerToPortal = 3,
  VxSATaskKind_EmitterToPortal = 4,
  VxSATaskKind_PortalToPortal = 5,
  VxSATaskKind_NUM = 6,
};

// What the tasks chosen for a run amount to (counted as each is chosen). The frame update takes
// the emitter positions as its count of active emitters.
struct VxSARunStats {
  VxUInt32 uListenerRayCastingTasks = 0;
  VxUInt32 uPortalRayCastingTasks = 0;
  VxUInt32 uEmitterPositions = 0;
  VxUInt32 uEmitterToPortalTasks = 0;
  VxUInt32 uListenerToPortalTasks = 0;
  VxUInt32 uPortalToPortalTasks = 0;
};

// Time the tasks of a frame spend, per kind, in nanoseconds. Tasks of one run add to it from
// jobs running in parallel, so every sum is atomic; the frame update reads and zeroes it.
class VxSATaskTimes {
 public:
  void Add(VxSATaskKind in_eKind, VxUInt64 in_uNs) { m_ns[in_eKind].fetch_add(in_uNs, std::memory_order_relaxed); }
  VxUInt64 Get(VxSATaskKind in_eKind) const { return m_ns[in_eKind].load(std::memory_order_relaxed); }
  VxReal32 GetMs(VxSATaskKind in_eKind) const { return (VxReal32)((double)Get(in_eKind) / 1.0e6); }
  void Reset() {
    for (auto& a : m_ns) a.store(0, std::memory_order_relaxed);
  }

 private:
  std::atomic<VxUInt64> m_ns[VxSATaskKind_NUM] = {};
};
extern VxSATaskTimes g_spatialAudioTaskTimes;

class VxSATask {
 public:
  // A state only ever moves up, but for Delayed back to Queued.
  enum State : VxUInt8 {
    State_Created = 0,
    State_Queued = 1,
    State_Delayed = 2,
    State_Dispatched = 3,
    State_Cancelled = 4,
  };

  // The listener's ray casting is immediate: priority 0, no cost from the frame's budget.
  explicit VxSATask(VxSATaskKind in_eKind) : m_eKind(in_eKind), m_bImmediate(in_eKind == VxSATaskKind_ListenerRayCasting) {}
  // Unbinds the task from its owner and its antecedent owner.
  virtual ~VxSATask() { Term(); }
  VxSATask(const VxSATask&) = delete;
  VxSATask& operator=(const VxSATask&) = delete;

  // The task's work, in its job. Tasks whose work is not here yet do nothing.
  virtual void Execute(VxSoundGeometry* /*in_pGeometry*/) {}
  // Once per frame in which the task waits while its owner has never run: a cheap preview,
  // which may Cancel the task when there is nothing to compute.
  virtual void TaskDelayed(VxSoundGeometry* /*in_pGeometry*/) {}
  // Counts the task into the run's statistics (one task of its kind).
  virtual void TaskReady(VxSARunStats& io_stats);
  // The owner, when it is still there, records the frame of its last execution.
  virtual void TaskCompleted(VxUInt32 in_uFrame);
  // Within one frame: listener ray casting 0, the listener's and emitters' validations 1, portal
  // ray casting 2, emitter-to-portal and portal-to-portal 3. A task's antecedent has a lower one.
  virtual VxUInt32 GetPriorityOffset() const;
  virtual VxUInt32 GetWeight() const { return 1; }
  // Index of the zone name its job is recorded under.
  virtual VxUInt32 ProfilingID() const;

  // Binds the task to its owner (which must hold none) and to the antecedent owner's list.
  void Init(VxSATaskOwner* in_pOwner, VxSATaskOwner* in_pAntecedent);
  // Unbinds from both owners (nothing when already unbound).
  void Term();
  // Cancelled and unbound; the queue deletes it when it pops it.
  void Cancel();

  // 0 when immediate, else the base priority plus the kind's offset (unsigned, wrapping).
  VxUInt32 GetPriority(VxUInt32 in_uFrame) const { return m_bImmediate ? 0u : GetBasePriority(in_uFrame) + GetPriorityOffset(); }
  // Frame × 10, or 0 while the owner has never run (then the task comes before any other).
  VxUInt32 GetBasePriority(VxUInt32 in_uFrame) const;

  void SetState(State in_e) {
    VX_ASSERT(in_e > m_state || (m_state == State_Delayed && in_e == State_Queued));
    m_state = in_e;
  }
  State GetState() const { return m_state; }
  void SetAsImmediate(bool in_b) { m_bImmediate = in_b; }
  bool IsImmediate() const { return m_bImmediate; }
  VX::JobMgr::DispatchableJobHandle& JobHandle() { return m_job; }
  VxSATaskOwner* GetOwner() const { return m_pOwner; }
  VxSATaskOwner* GetAntecedentOwner() const { return m_pAntecedentOwner; }
  void ClearAntecedentOwner() { m_pAntecedentOwner = nullptr; }
  // The antecedent owner's live task, or null.
  VxSATask* GetAntecedentTask() const;

  VxSATaskKind Kind() const { return m_eKind; }
  VxSATaskOwner* Owner() const { return m_pOwner; }
  VxSATaskOwner* Antecedent() const { return m_pAntecedentOwner; }

 private:
  friend class VxSATaskOwner;
  VxSATask* m_pNext = nullptr;                  // next consequent of the antecedent owner
  VxSATaskOwner* m_pOwner = nullptr;            // borrowed; holds this task
  VxSATaskOwner* m_pAntecedentOwner = nullptr;  // borrowed; its task runs first in one run
  VX::JobMgr::DispatchableJobHandle m_job;      // made by PrepareJobs, moved out by RunAsync
  VxSATaskKind m_eKind;
  State m_state = State_Created;
  bool m_bImmediate;
};

// The pending tasks by priority, the run of a frame and the count of runs. Not thread-safe: the
// frame update calls it only before PrepareJobs and after the previous run has ended.
class VxSATaskQueue {
 public:
  VxSATaskQueue() {}
  virtual ~VxSATaskQueue() { Term(); }
  VxSATaskQueue(const VxSATaskQueue&) = delete;
  VxSATaskQueue& operator=(const VxSATaskQueue&) = delete;

  // Puts the task in the heap and marks it queued; false (nothing changed) when the heap cannot
  // grow.
  virtual bool EnqueueWithPriority(VxUInt32 in_uPriority, VxSATask* in_pTask);
  // The task with the lowest priority, taken out of the heap; null when empty.
  VxSATask* Pop();

  // Chooses this run's tasks: (pending / spread) + 1 of them by weight, immediate ones free,
  // cancelled ones deleted on the way; makes their jobs and counts them into the statistics. A
  // task whose place in the run or whose job cannot be made is deleted (its owner may ask again).
  // Those left waiting become delayed, and those of owners that never ran get their preview.
  void PrepareJobs(VxUInt32 in_uSpread, VxSoundGeometry* in_pGeometry, VxSARunStats& io_stats);
  // Dispatches the run's jobs, each consequent after its antecedent when that runs too, and
  // returns the job that ends when the run has ended (FinishRun done); with nothing to run it
  // ends the run at once and returns an empty job.
  VX::JobMgr::Job RunAsync();
  // Records the run's completion with every owner, deletes its tasks, counts the frame.
  void FinishRun();
  // Runs every pending task at once on this thread, without the job manager, and ends the run.
  void ExecuteAll(VxSoundGeometry* in_pGeometry = nullptr);

  bool HasPendingTasks() const { return m_heap.Length() != 0; }
  VxUInt32 NumPendingTasks() const { return m_heap.Length(); }
  VxUInt32 NumTasksToRun() const { return m_tasksToRun.Length(); }
  VxUInt32 GetFrameCount() const { return m_uFrameCount; }
  VxUInt32 FrameCount() const { return m_uFrameCount; }
  // Deletes every pending task whatever its state and frees the heap.
  void Term();

 private:
  struct MapStruct {
    VxUInt32 priority;
    VxSATask* pTask;
  };
  struct MapKeyPolicy {
    static VxUInt32& Key(MapStruct& in_item) { return in_item.priority; }
    static const VxUInt32& Key(const MapStruct& in_item) { return in_item.priority; }
  };
  static void DeleteTask(VxSATask* in_pTask);

  VxArray<VxSATask*, VxSATask*, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>> m_tasksToRun;
  VxUInt32 m_uFrameCount = 0;
  CVxHeap<VxUInt32, MapStruct, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>, MapKeyPolicy> m_heap;
};

// Holds at most one live task and lists the tasks that wait on its own. Audio thread only.
class VxSATaskOwner {
 public:
  VxSATaskOwner() {}
  // Lets the tasks waiting on it go without a dependency and cancels its own task.
  ~VxSATaskOwner();
  VxSATaskOwner(const VxSATaskOwner&) = delete;
  VxSATaskOwner& operator=(const VxSATaskOwner&) = delete;

  // Without a live task: makes one from the arguments, binds it to this owner and the
  // antecedent owner and queues it at the priority of the queue's frame: true. A task that
  // cannot be made or queued is deleted: false. A live delayed task is queued again: false. Any
  // other live task: false, nothing changes.
  template <class TTask, class... ARGS>
  bool Enqueue(VxSATaskQueue& in_queue, VxSATaskOwner* in_pAntecedent, ARGS&&... in_args) {
    if (m_pTask) {
      if (m_pTask->GetState() == VxSATask::State_Delayed) m_pTask->SetState(VxSATask::State_Queued);
      return false;
    }
    TTask* pTask = VxNew(VxMemID_SpatialAudio, TTask)(std::forward<ARGS>(in_args)...);
    if (!pTask) return false;
    pTask->Init(this, in_pAntecedent);
    VX_ASSERT(!in_pAntecedent || !in_pAntecedent->m_pTask ||
              in_pAntecedent->m_pTask->GetPriorityOffset() < pTask->GetPriorityOffset());
    for (VxSATask* p = m_pConsequents; p; p = p->m_pNext) VX_ASSERT(p->GetPriorityOffset() > pTask->GetPriorityOffset());
    if (!in_queue.EnqueueWithPriority(pTask->GetPriority(in_queue.GetFrameCount()), pTask)) {
      VxDelete(VxMemID_SpatialAudio, static_cast<VxSATask*>(pTask));
      return false;
    }
    return true;
  }
  // Raises the live task's parameters to the given ones (TTask::Update keeps the larger); false
  // without a live task.
  template <class TTask, class... ARGS>
  bool Update(ARGS&&... in_args) {
    if (!m_pTask) return false;
    static_cast<TTask*>(m_pTask)->Update(std::forward<ARGS>(in_args)...);
    return true;
  }
  // Cancels the live task (it stays in its queue until popped).
  void Cancel() {
    if (m_pTask) m_pTask->Cancel();
  }

  void TaskInitialized(VxSATask* in_pTask) {
    VX_ASSERT(!m_pTask);
    m_pTask = in_pTask;
  }
  void TaskTerminated(VxSATask* in_pTask) {
    VX_ASSERT(m_pTask == in_pTask);
    (void)in_pTask;
    m_pTask = nullptr;
  }
  void ConsequentTaskInitialized(VxSATask* in_pTask) {
    in_pTask->m_pNext = m_pConsequents;
    m_pConsequents = in_pTask;
  }
  void ConsequentTaskTerminated(VxSATask* in_pTask);
  // Every task waiting on this owner loses its antecedent.
  void ClearConsequentTasks();

  VxSATask* GetTask() const { return m_pTask; }
  bool HasTask() const { return m_pTask != nullptr; }
  // Frame of the queue at which the last task completed; 0: never ran (also after a completion
  // in frame 0).
  VxUInt32 GetLastExecutionFrame() const { return m_uLastExecutionFrame; }
  void SetLastExecutionFrame(VxUInt32 in_uFrame) { m_uLastExecutionFrame = in_uFrame; }
  void ResetLastExecutionFrame() { m_uLastExecutionFrame = 0; }

 private:
  VxSATask* m_pConsequents = nullptr;  // borrowed; tasks whose antecedent owner this is
  VxSATask* m_pTask = nullptr;         // borrowed; the queue owns it
  VxUInt32 m_uLastExecutionFrame = 0;
};
