// Spatial-audio tasks: the jobs that cast rays and validate paths for the listener, the emitters,
// the portals' sides and the records of paths to portals, the owners that produce them (one live
// task per owner at most) and the queue that orders them by priority, chooses each frame how many
// of them run under the load-balancing budget, runs the chosen ones as jobs of the job manager
// (a consequent after its antecedent when both run) and deletes them when the run ends.
//
// A run's tasks go to the job manager in batches, not a job each: a task that others of the run
// wait for runs alone in its job, and the tasks that wait for one antecedent (or for none) form
// one batch, run by one shared job of the job manager (JobCreateShared): the threads serving it
// take a few tasks at a time with one atomic operation until none is left. The job manager's
// cost is then paid per batch, not per task, while tasks of uneven cost still spread over the
// threads, and a batch ends with its last task, whichever thread ran it. Tasks' storage is
// recycled by the queue, so that steady frames make and end their tasks without the system
// allocator.
//
// Everything but a task's Execute and the end of a run (FinishRun) runs on the thread of the
// spatial-audio frame update. With lent workers of type 2, the thread waiting for the frame,
// which would otherwise only wait, takes each batch's job first (type 3) and every few lone
// tasks' jobs, the others are of type 2, and a batch's job asks lent workers of type 2 to help
// once its first tasks show the work left is worth their wake-up (without lent workers the
// waiting thread runs every job). FinishRun, which must run alone and touches every task of the
// run, runs in a job of type 3 on that thread too, where the tasks were made. Tasks, the heap and
// the run's lists allocate in category 9.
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
  friend class VxSATaskQueue;
  VxSATask* m_pNext = nullptr;                  // next consequent of the antecedent owner
  VxSATask* m_pPrev = nullptr;                  // previous one (null: the list's head)
  VxSATaskOwner* m_pOwner = nullptr;            // borrowed; holds this task
  VxSATaskOwner* m_pAntecedentOwner = nullptr;  // borrowed; its task runs first in one run
  VxUInt32 m_uRunSlot = ~0u;                    // while PrepareJobs builds the run: its batch
  VxUInt32 m_uBlockBytes = 0;                   // size of the queue's block holding the task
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
  // cancelled ones deleted on the way; makes the jobs of their batches and counts them into the
  // statistics. A task whose place in the run or whose batch's job cannot be made is deleted (its
  // owner may ask again). Those left waiting become delayed, and those of owners that never ran
  // get their preview.
  void PrepareJobs(VxUInt32 in_uSpread, VxSoundGeometry* in_pGeometry, VxSARunStats& io_stats);
  // Dispatches the run's jobs, each consequent after its antecedent when that runs too, and
  // returns the job that ends when the run has ended (FinishRun done); with nothing to run it
  // ends the run at once and returns an empty job. Workers are asked for only for the jobs that
  // can start.
  VX::JobMgr::Job RunAsync();
  // Records the run's completion with every owner, deletes its tasks, counts the frame.
  void FinishRun();
  // Runs every pending task at once on this thread, without the job manager, and ends the run.
  void ExecuteAll(VxSoundGeometry* in_pGeometry = nullptr);

  bool HasPendingTasks() const { return m_heap.Length() != 0; }
  VxUInt32 NumPendingTasks() const { return m_heap.Length(); }
  VxUInt32 NumTasksToRun() const { return m_tasksToRun.Length(); }
  // Jobs the chosen run is made of, the one that ends it included (0 with nothing to run).
  VxUInt32 NumJobsToRun() const { return m_jobs.Length() + (m_finishJob != VX_JOBHANDLE_INVALID ? 1u : 0u); }
  VxUInt32 GetFrameCount() const { return m_uFrameCount; }
  VxUInt32 FrameCount() const { return m_uFrameCount; }
  // Deletes every pending task whatever its state and frees the heap, the run's lists and the
  // recycled task blocks.
  void Term();

  // Storage for a task of that size (a recycled block of the queue, else the memory manager's;
  // null when memory is short), and the end of a task made in it (its block kept for the next).
  void* AllocTaskBlock(size_t in_uBytes);
  void DeleteTask(VxSATask* in_pTask);

 private:
  struct MapStruct {
    VxUInt32 priority;
    VxSATask* pTask;
  };
  struct MapKeyPolicy {
    static VxUInt32& Key(MapStruct& in_item) { return in_item.priority; }
    static const VxUInt32& Key(const MapStruct& in_item) { return in_item.priority; }
  };
  // Tasks m_batchTasks[uFirst, uFirst + uCount), run by uJobs jobs (0 or 1: m_jobs[uFirstJob]);
  // they wait for the job of batch uAntecedent (one task).
  struct Batch {
    VxUInt32 uFirst;
    VxUInt32 uCount;
    VxUInt32 uAntecedent;   // kNoBatch: waits for no batch
    VxUInt32 uConsequents;  // the batch of the tasks waiting for this one's task, or kNoBatch
    VxUInt32 uFirstJob;
    VxUInt32 uJobs;
    VxUInt32 uNext;  // while PrepareJobs places the tasks: the next free place
  };
  static constexpr VxUInt32 kNoBatch = ~0u;
  template <class T>
  using RunArray = VxArray<T, const T&, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>>;

  // Sorts the run into batches, makes their jobs and the run's end and counts the tasks that run
  // into the statistics; drops the tasks of a batch without a job (every task when the run's end
  // cannot be made).
  void MakeBatches(VxSoundGeometry* in_pGeometry, VxSARunStats& io_stats);
  // Puts a popped task into the run (false: it was cancelled, or had no place, and is deleted).
  bool TakeIntoRun(VxSATask* in_pTask);
  VxUInt32 AddBatch(VxUInt32 in_uAntecedent);
  // The body of a batch's job: its tasks [in_uBegin, in_uEnd).
  void RunTasks(VxUInt32 in_uBatch, VxUInt32 in_uBegin, VxUInt32 in_uEnd);
  // Forgets the run's batches and jobs (their storage stays for the next run).
  void ClearBatches();

  VxArray<VxSATask*, VxSATask*, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>> m_tasksToRun;
  RunArray<Batch> m_batches;
  RunArray<VxSATask*> m_batchTasks;  // the run's tasks, batch after batch
  RunArray<VxJobHandle> m_jobs;      // made by PrepareJobs, dispatched by RunAsync
  VxJobHandle m_finishJob = VX_JOBHANDLE_INVALID;
  VxSoundGeometry* m_pRunGeometry = nullptr;
  VxUInt32 m_uFrameCount = 0;
  CVxHeap<VxUInt32, MapStruct, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>, MapKeyPolicy> m_heap;
  // Task blocks of 64 to 512 bytes, each on cache lines of its own (the thread that makes a task,
  // the worker that runs it and the thread that ends it then pass no line back and forth for its
  // neighbours' sake), kept on free lists once ended, so that steady frames call no allocator.
  // The queue is used by one thread at a time, in the order its runs' jobs give: the lists need
  // no lock. Larger tasks come from the memory manager.
  static constexpr VxUInt32 kBlockClasses = 4;
  static constexpr size_t kBlockAlign = 64;
  static VxUInt32 BlockClassOf(size_t in_uBytes) {
    VxUInt32 c = 0;
    for (size_t u = 64; c < kBlockClasses && in_uBytes > u; u <<= 1) ++c;
    return c;
  }
  struct FreeBlock {
    FreeBlock* pNext;
  };
  // Frees every listed block.
  void FreeTaskBlocks();
  FreeBlock* m_pFreeBlocks[kBlockClasses] = {};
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
    static_assert(alignof(TTask) <= 16, "the queue's task blocks are aligned to 16 bytes or more");
    void* pBlock = in_queue.AllocTaskBlock(sizeof(TTask));
    if (!pBlock) return false;
    TTask* pTask = VxPlacementNew(pBlock) TTask(std::forward<ARGS>(in_args)...);
    pTask->m_uBlockBytes = (VxUInt32)sizeof(TTask);
    pTask->Init(this, in_pAntecedent);
    VX_ASSERT(!in_pAntecedent || !in_pAntecedent->m_pTask ||
              in_pAntecedent->m_pTask->GetPriorityOffset() < pTask->GetPriorityOffset());
    for (VxSATask* p = m_pConsequents; p; p = p->m_pNext) VX_ASSERT(p->GetPriorityOffset() > pTask->GetPriorityOffset());
    if (!in_queue.EnqueueWithPriority(pTask->GetPriority(in_queue.GetFrameCount()), pTask)) {
      in_queue.DeleteTask(pTask);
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
    in_pTask->m_pPrev = nullptr;
    in_pTask->m_pNext = m_pConsequents;
    if (m_pConsequents) m_pConsequents->m_pPrev = in_pTask;
    m_pConsequents = in_pTask;
  }
  // Unlinks the task from the list at once (a listener's emitters end by the thousand).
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
  VxSATask* m_pConsequents = nullptr;  // borrowed; tasks whose antecedent owner this is (linked both ways)
  VxSATask* m_pTask = nullptr;         // borrowed; the queue owns it
  VxUInt32 m_uLastExecutionFrame = 0;
};
