// CVxStmTask, what every stream shares (identity, device, descriptor, priority and the whole life
// of its file open), and CVxDeviceBase, the device part that chooses which task gets the next
// transfer, cleans up released tasks and reports profiling figures. The concrete device is
// CVxDeviceDeferredLinedUp.
#pragma once

#include "base/VxArray.h"
#include "base/VxListBare.h"
#include "base/VxPlatform.h"
#include "stream/IVxLowLevelIOHook.h"
#include "stream/IVxStreamMgr.h"
#include "stream/VxIOMemMgr.h"
#include "stream/VxIOThread.h"
#include "stream/VxTransferDeferred.h"

namespace VX {
namespace StreamMgr {

class CVxDeviceBase;

enum VxStmType { VX_StmTypeStandard = 0, VX_StmTypeAutomatic = 1, VX_StmTypeCaching = 2 };
enum VxStmOpenStatus { VX_StmOpenStatus_Idle = 0, VX_StmOpenStatus_InFlight = 1, VX_StmOpenStatus_Complete = 2 };

class CVxStmTask : public CVxClientThreadAware, public IVxStreamProfile {
 public:
  enum OpType { OpRead = 0, OpWrite = 1, OpOpen = 2 };

  // The task's copy of the open request ("Streaming").
  struct VxDeferredOpenData : public VxAsyncFileOpenData {
    VxDeferredOpenData() : deviceID(VX_INVALID_DEVICE_ID), bOwnsName(false), bOrigIsLanguageSpecific(false) {}
    ~VxDeferredOpenData();
    VxFileSystemFlags flags;
    VxDeviceID deviceID;
    bool bOwnsName;
    bool bOrigIsLanguageSpecific;
  };

  CVxStmTask();
  ~CVxStmTask() override;

  // Copies the request and joins the device the resolver names. Allocates.
  virtual VXRESULT Open(const VxFileOpenData& in_fileOpen, bool in_bIsAutomaticStream);
  virtual bool CanBeDestroyed();
  virtual void Kill() = 0;
  virtual CVxStmMemView* PrepareTransfer(VxFileDesc*& out_pFileDesc, CVxLowLevelTransferDeferred*& out_pLowLevelXfer,
                                         bool& out_bExistingTransfer, bool in_bCacheOnly) = 0;
  virtual void OnFileDeferredOpen(const VxAsyncFileOpenData& in_openData, VXRESULT in_eResult) = 0;
  virtual bool Update(CVxStmMemView* in_pView, VXRESULT in_eResult, bool in_bRequiredLowLevelXfer) = 0;
  // Views of this stream that one transfer completed, in the stream's order: as one call of
  // Update each, which a stream may make under one hold of its lock.
  virtual void UpdateMany(CVxStmMemView* const* in_ppViews, const bool* in_pbRequired, VxUInt32 in_uCount,
                          VXRESULT in_eResult) {
    for (VxUInt32 i = 0; i < in_uCount; ++i) Update(in_ppViews[i], in_eResult, in_pbRequired[i]);
  }
  virtual VxReal32 EffectiveDeadline() = 0;
  bool IsNew() override { return m_bIsNew; }
  void ClearNew() override { m_bIsNew = false; }
  void GetStreamRecord(VxStreamRecord& out_record) override;
  virtual void ProfileAllowDestruction() = 0;
  virtual void SetCachingBufferSize(VxUInt32) {}
  virtual VxUInt32 GetNominalBuffering() { return 0; }
  virtual VxUInt32 GetVirtualBufferingSize() { return 0; }
  virtual void StartCaching() {}
  virtual VxUInt32 StopCaching(VxUInt32) { return 0; }
  virtual VxUInt32 ReleaseCachingBuffers(VxUInt32) { return 0; }
  // A released task whose late open completion made it destroyable: count it so the I/O thread
  // deletes it. Called with the task lock held.
  virtual void OnDestroyable() = 0;

  VXRESULT PrepareOpen(VxAsyncFileOpenData*& out_pOpenData);
  static void OnDeferredOpen(VxAsyncFileOpenData* in_pOpenData, VXRESULT in_eResult);
  void HandleFileOpenResult(VxAsyncFileOpenData* in_pOpenData, VXRESULT in_eResult);
  VXRESULT MoveToNextDevice();

  VXRESULT SetStreamName(const char* in_pszName);
  void GetInfo(VxStreamInfo& out_info);
  // Written only when it changes: every scheduler walk reads it, and it is set again at every
  // change of buffering.
  void SetReadyForIO(bool in_bReady) {
    if (__atomic_load_n(&m_bIsReadyForIO, __ATOMIC_RELAXED) != in_bReady) {
      __atomic_store_n(&m_bIsReadyForIO, in_bReady, __ATOMIC_RELEASE);
      NoteSchedulingChange();
    }
  }
  // Tells the device that something its scheduler compares changed (see
  // CVxDeviceBase::NoteSchedulingChange). Lock-free.
  void NoteSchedulingChange();
  // The task's place in its device's change list (see CVxDeviceBase::NoteTaskChange): bit 0, it is
  // listed (or about to be) and the scheduler reads its state when it takes it off; bit 1, the list
  // is closed to it (between devices, and for good once it is to be deleted).
  enum : VxUInt32 { kChangeListed = 1u, kChangeClosed = 2u };
  CVxStmTask* pNextChanged;  // link in the device's change list
  bool ReadyForIO() { return __atomic_load_n(&m_bIsReadyForIO, __ATOMIC_ACQUIRE); }
  OpType CurrentOp() const { return m_eOp; }
  // Atomic: a client waiting on the open reads it while the task moves to another device.
  CVxDeviceBase* GetDevice() const { return __atomic_load_n(&m_pDevice, __ATOMIC_ACQUIRE); }
  // A client blocked on the task waits for its current device only. Any thread; lock-free.
  bool WaitsOn(const CVxIOThread* in_pIOThread) const override;
  void SetDevice(CVxDeviceBase* in_pDevice) { __atomic_store_n(&m_pDevice, in_pDevice, __ATOMIC_RELEASE); }
  void SetIsCachingStream();
  VXRESULT SetPriority(VxInt8 in_priority);
  VxInt8 Priority() const { return __atomic_load_n(&m_priority, __ATOMIC_RELAXED); }  // read by the scheduler
  bool RequiresScheduling() const { return __atomic_load_n(&m_bRequiresScheduling, __ATOMIC_ACQUIRE); }
  bool IsToBeDestroyed() const;
  bool WasActive() const { return m_bWasActive; }
  // Read by the scheduler without the status lock; written under it (SetLastTransferTime).
  VxReal32 TimeSinceLastTransfer(VxInt64 in_iNow) const {
    return VXPLATFORM::Elapsed(in_iNow, __atomic_load_n(&m_iLastTransferTime, __ATOMIC_RELAXED));
  }
  VxInt64 LastTransferTime() const { return __atomic_load_n(&m_iLastTransferTime, __ATOMIC_RELAXED); }
  void SetLastTransferTime(VxInt64 in_iTime) {
    __atomic_store_n(&m_iLastTransferTime, in_iTime, __ATOMIC_RELAXED);
    NoteSchedulingChange();
  }
  VxUInt64 GetFileOffset() const { return m_pFileDesc ? m_pFileDesc->uStartBlock * m_uLLBlockSize : 0; }
  VxStmType StmType() const { return m_eStmType; }
  void SetStreamID(VxUInt32 in_uID) { m_uStreamID = in_uID; }
  VxUInt32 StreamID() const { return m_uStreamID; }
  bool IsFileOpened() const { return m_pFileDesc != nullptr; }
  VxUInt64 FileSize() const { return m_pFileDesc && m_pFileDesc->iFileSize > 0 ? (VxUInt64)m_pFileDesc->iFileSize : 0; }
  VxFileDesc* FileDesc() const { return m_pFileDesc; }
  bool IsOpenInFlight() const { return m_eOpenStatus == VX_StmOpenStatus_InFlight; }
  bool ProfileIsToBeDestroyed() const { return __atomic_load_n(&m_bIsToBeDestroyed, __ATOMIC_ACQUIRE); }
  bool IsProfileReady() const { return m_pFileDesc != nullptr; }
  // Deletes a released task that can be destroyed (waits for a completion still inside its lock).
  void InstantDestroy();
  VxUInt32 LLBlockSize() const { return m_uLLBlockSize; }
  // Clamps a request at in_uPosition to the end of the file (and, for caching streams, to their
  // nominal buffering).
  void ClampRequestSizeToEof(VxUInt64 in_uPosition, VxUInt32& io_uSize, bool& out_bEof);

 private:
  // The scheduler walks every task of its device at every choice and reads only the group below
  // (the link, the flags, the priority, the deadline key, the time of the last transfer). It stays
  // in the walking thread's cache from one walk to the next unless one of those fields changes:
  // the padding keeps the fields that clients write all the time (the blocked-thread mark above,
  // the status lock and the counters below) off its cache lines, whatever the object's alignment.
  [[maybe_unused]] char m_padBeforeSchedFields[56];

 public:
  CVxStmTask* pNextTask;  // link in the device's task list
  // Written by the scheduler's walks under the task-list lock: the task's place in the list (ties
  // between equal tasks go to the first), valid until the list changes.
  VxUInt32 uSchedIndex;

 protected:
  VxInt64 m_iLastTransferTime;
  CVxDeviceBase* m_pDevice;
  // Automatic streams: their deadline (virtual buffering / throughput), stored whole whenever one of
  // its two inputs changes (under the status lock), so that the walk reads one value instead of
  // dividing two. Standard streams compute theirs at each choice (it depends on the time).
  VxReal32 m_fDeadlineKey;
  VxStmType m_eStmType;
  VxInt8 m_priority;
  bool m_bIsToBeDestroyed;
  bool m_bRequiresScheduling;
  bool m_bIsReadyForIO;
  // Written once or seldom: next to the group, they do not disturb it.
  VxDeferredOpenData* m_pOpenData;
  VxFileDesc* m_pFileDesc;
  char* m_pszStreamName;
  VxUInt32 m_uLLBlockSize;
  VxUInt32 m_uStreamID;

 private:
  [[maybe_unused]] char m_padAfterSchedFields[32];

 public:
  VxUInt32 uChangeState;  // kChangeListed | kChangeClosed, atomic

 protected:
  VxUInt32 m_uBytesSinceLastProfile;
  OpType m_eOp;
  VxStmOpenStatus m_eOpenStatus;
  bool m_bHasReachedEof;
  bool m_bIsLanguageSpecific;
  bool m_bIsNew;
  bool m_bProfileAllowsDestruction;
  bool m_bWasActive;
  bool m_bIsInactive;

 public:
  CVxLock m_lockStatus;

 protected:
  void RaiseScheduling();  // with the lock held: count the task in its device's semaphore
  void LowerScheduling();
  // With the lock held: one wait for the device the task is on to signal a completion, the lock
  // released meanwhile and held again on return. Between devices (while an open moves on) there
  // is none to wait on: it sleeps a millisecond instead, and the caller checks again. Blocks.
  void WaitOnceForDevice();
};

struct VxStmTaskNextItem {
  static CVxStmTask*& Get(CVxStmTask* in_p) { return in_p->pNextTask; }
};

class CVxDeviceBase : public CVxIOThread, public IVxDeviceProfile {
 public:
  typedef VxListBare<CVxStmTask, VxStmTaskNextItem> TaskList;

  explicit CVxDeviceBase(IVxLowLevelIOHook* in_pHook);
  ~CVxDeviceBase() override;

  bool ClearStreams() override;
  void OnThreadStart() override { VXPLATFORM::PerformanceCounter(&m_time); }
  virtual VXRESULT Init(const VxDeviceSettings& in_settings, VxDeviceID in_deviceID, bool in_bUseIOThread);
  virtual void Destroy();
  virtual CVxStmMemViewDeferred* MemViewFactory() = 0;
  virtual bool ExecuteCachedTransfer(CVxStmTask* in_pTask);
  VXRESULT StartMonitoring();
  void StopMonitoring() { m_bIsMonitoring = false; }
  void OnProfileStart() override;
  void OnProfileEnd() override;
  void GetDesc(VxDeviceDesc& out_desc) override;
  void GetData(VxDeviceData& out_data) override;
  bool IsNew() override { return m_bIsNew; }
  void ClearNew() override { m_bIsNew = false; }
  VxUInt32 GetNumStreams() override;
  IVxStreamProfile* GetStreamProfile(VxUInt32 in_uIndex) override;

  // Takes m_lockTasksList; the task gets a new stream ID.
  void AddTask(CVxStmTask* in_pTask);
  void RemoveTask(CVxStmTask* in_pTask);
  void UpdateCachingPriority(CVxStmTask* in_pTask, VxInt8 in_priority);
  // The scheduler's choices, made from one walk of the task list instead of one walk per transfer:
  // the walk keeps every ready automatic task as a candidate, in a heap by choice order, and the
  // ready standard streams beside it (compared afresh each pass). Before each answer,
  // the task answered last and every task another thread changed meanwhile (the change list) are
  // taken out and put back in their place by their new state, in steps that grow with the
  // logarithm of the number of tasks. The list is walked again only when the task list itself
  // changed (a task joined or left). Each PassFindNextTask answers the task a walk of every live
  // task would choose at that point (a caching task when none of them wants scheduling; standard
  // streams only while memory is short). For the thread that runs the passes; allocates nothing,
  // takes the task-list lock.
  // The kept candidates outlive the pass: a pass only marks that its first answer deletes the
  // released tasks that can go.
  void BeginSchedulerPass() {
    m_bSweepThisPass = true;
    MarkStdBestStale();
  }
  void ForgetSchedulerPass() {
    m_uNumCandidates = 0;
    m_pLastPick = nullptr;
    m_uNumStdKept = 0;
    MarkStdBestStale();
    m_bKeptValid = false;
  }
  CVxStmTask* PassFindNextTask(VxReal32& out_fOpDeadline);
  // Debug switch, every device: each answer walks the whole list, as the choice rule is written,
  // instead of keeping candidates. The kept road must answer the same tasks in the same order.
  static void SetWalkEveryChoice(bool in_bWalk) { __atomic_store_n(&s_bWalkEveryChoice, in_bWalk, __ATOMIC_RELAXED); }
  // Counts a change of the task list (a task joined or left): the next answer walks the list
  // again. Lock-free.
  void NoteSchedulingChange() { __atomic_add_fetch(&m_uSchedulingChanges, 1, __ATOMIC_ACQ_REL); }
  // A change, made on any thread but the one choosing a pass's transfers, to what the scheduler
  // compares of one task (its readiness, deadline, priority, last transfer, want of scheduling):
  // the task joins the device's change list unless it is listed already, and the next answer
  // places it again, so that a change made between two choices is seen by the second, as with a
  // walk per transfer. A task whose list is closed counts as a change of the task list instead.
  // Lock-free: one atomic operation when the task is listed, two more to list it.
  void NoteTaskChange(CVxStmTask* in_pTask);
  // Marks the calling thread as the one choosing a pass's transfers (its own changes meanwhile are
  // those of the task it was answered, which the next answer places again itself), or no thread
  // with false (before the pass hands its transfers to the hook, whose completions are noted).
  void SetChoosingThread(bool in_bChoosing) {
    __atomic_store_n(&m_idChoosingThread, in_bChoosing ? VXPLATFORM::CurrentThread() : VX_NULL_THREAD,
                     __ATOMIC_RELEASE);
  }
  bool ForceCleanup(bool in_bKillLowestPriorityTask, VxInt8 in_priority);
  void FlushCache();

  VxDeviceID GetDeviceID() const { return m_deviceID; }
  VxInt64 GetTime() const { return __atomic_load_n(&m_time, __ATOMIC_ACQUIRE); }
  bool UseCache() const { return m_mgrMemIO.UseCache(); }
  VxUInt32 GetGranularity() const { return m_uGranularity; }
  VxReal32 GetTargetAutoStmBufferLength() const { return m_fTargetAutoStmBufferLength; }
  bool IsMonitoring() const { return m_bIsMonitoring; }
  void PushTransferStatistics(VxUInt32 in_uSize, bool in_bLowLevel);
  void DestroyMemView(VxMemBlock* in_pClientBlock, CVxStmMemView* in_pView);  // standard streams
  void DestroyMemViewAuto(CVxStmMemView* in_pView);                          // automatic streams
  // A client's release of an automatic stream's granted buffer. While the device's thread runs,
  // and from another thread, the view joins a lock-free list that the thread takes back at its
  // next pass (or before it sleeps), instead of taking the I/O-thread lock: the memory manager,
  // the spare views and that lock then stay with the thread, and a client that releases a buffer
  // per transfer costs the thread no cache line of theirs. Otherwise as DestroyMemViewAuto.
  void ReturnMemViewAuto(CVxStmMemView* in_pView);
  // Gives every handed-in view back (DestroyMemViewAuto); takes the I/O-thread lock when any.
  void TakeBackReturnedMemory() override;
  VxUInt32 RemainingCachePinnedBytes() const {
    VxUInt32 uCur = CurCachePinnedBytes();
    return m_uMaxCachePinnedBytes > uCur ? m_uMaxCachePinnedBytes - uCur : 0;
  }
  VxUInt32 CurCachePinnedBytes() const { return __atomic_load_n(&m_uCurCachePinnedBytes, __ATOMIC_ACQUIRE); }
  IVxLowLevelIOHook* GetLowLevelHook() const { return m_pLowLevelHook; }
  CVxIOMemMgr& IOMemMgr() { return m_mgrMemIO; }

 protected:
  CVxStmTask* ScheduleStdStmOnly(VxReal32& out_fOpDeadline);
  // One task as a pass's walk saw it: what the choice compares, and its place in the list, which
  // settles ties as the walk does (the first of equals is chosen).
  struct VxSchedCandidate {
    CVxStmTask* pTask;
    VxReal32 fDeadline;
    VxInt64 iStamp;
    VxUInt32 uListIndex;
    VxInt8 priority;
    bool bRequiresScheduling;
  };
  static constexpr VxUInt32 kMinCandidates = 16;
  // Grows the kept list to hold in_uCount candidates (task-list lock held); false without memory.
  bool ReserveCandidates(VxUInt32 in_uCount);
  void WalkForPass();
  bool KeepStd(CVxStmTask* in_pTask);  // false when the list is full
  // Atomic: the passing thread marks it at each pass without the task-list lock, under which a
  // cleanup on another thread may mark it too.
  void MarkStdBestStale() { __atomic_store_n(&m_bStdBestStale, true, __ATOMIC_RELAXED); }
  // The first kept candidate as the answer (a caching task when it wants nothing); remembers it.
  CVxStmTask* AnswerFirstCandidate(VxReal32& out_fOpDeadline);
  // Moves what other threads listed to m_pChangedTasks (task-list lock held).
  void TakeChangedTasks();
  // Takes every listed task off the list; places each again when the kept candidates are current.
  void PlaceChangedTasks(VxInt64 in_iNow);
  // Removes the task from the kept candidates, then keeps it again by its present state if it is a
  // live, ready task of m_listTasks.
  void PlaceAgain(CVxStmTask* in_pTask, VxInt64 in_iNow);
  void RemoveCandidate(CVxStmTask* in_pTask, VxInt64 in_iNow);
  // The task's place in the heap, or kNotKept.
  static constexpr VxUInt32 kNotKept = ~0u;
  VxUInt32 KeptPlace(CVxStmTask* in_pTask) const;
  // Closes the task's change list for good and takes it off the list, waiting for a listing in
  // progress on another thread to land first; forgets it as a candidate. Takes the task-list lock.
  // Called before the task leaves the device or is deleted.
  void ForgetTask(CVxStmTask* in_pTask);
  static bool Before(const VxSchedCandidate& in_x, const VxSchedCandidate& in_y, VxInt64 in_iNow);
  void SetCandidate(VxUInt32 in_uPos, const VxSchedCandidate& in_c);
  void SiftUp(VxUInt32 in_uPos, VxInt64 in_iNow);
  void SiftDown(VxUInt32 in_uPos, VxInt64 in_iNow);
  // The same result for an entry that belongs near the bottom, in about half the comparisons: down
  // the path of the first children to a leaf (one comparison a level), then back up to its place.
  void SiftDownToLeaf(VxUInt32 in_uPos, VxInt64 in_iNow);
  // Keeps the candidate in its place by choice order; false when the kept list is full.
  bool InsertCandidate(const VxSchedCandidate& in_c, VxInt64 in_iNow);
  CVxStmTask* SchedulerFindNextCachingTask();
  bool ForceTaskListCleanup(bool in_bKill, VxInt8 in_priority, TaskList& io_list);
  // Views come from, and go back to, a list of spares kept under the I/O-thread lock (at most
  // one per transfer slot and pool block, plus a few): a transfer then costs no allocation.
  // NewMemView allocates ("Streaming") only when no spare is left; null when memory is short.
  CVxStmMemViewDeferred* NewMemView();
  void RecycleMemView(CVxStmMemView* in_pView);
  bool ClearTaskList(TaskList& io_list);
  // Unlinks and deletes the task at the iterator when it is released and destroyable; advances.
  bool CleanupAt(TaskList& io_list, TaskList::IteratorEx& io_it);
  template <class TVisit>
  void ForEachLiveTask(TVisit in_visit);

  VxInt64 m_time;
  TaskList m_listTasks;
  TaskList m_listCachingTasks;
  CVxLock m_lockTasksList;
  CVxIOMemMgr m_mgrMemIO;
  IVxLowLevelIOHook* m_pLowLevelHook;  // borrowed
  VxUInt32 m_uGranularity;
  VxReal32 m_fTargetAutoStmBufferLength;
  VxDeviceID m_deviceID;
  VxUInt32 m_uMaxCachePinnedBytes;
  VxUInt32 m_uCurCachePinnedBytes;
  VxUInt32 m_uNumActiveStreams;
  VxUInt32 m_uBytesLowLevelThisInterval;
  VxUInt32 m_uBytesThisInterval;
  VxUInt32 m_uNumLowLevelRequests;
  VxUInt32 m_uNumLowLevelRequestsCancelled;
  VxUInt64 m_uBytesThisSession;
  VxUInt64 m_uCacheBytesThisSession;
  bool m_bIsMonitoring;
  bool m_bIsNew;
  VxArray<IVxStreamProfile*, IVxStreamProfile*, VxArrayAllocatorNoAlign<VxMemID_Streaming>> m_arStreamProfiles;
  bool m_bTasksListLockAcquired;
  CVxStmMemView* m_pSpareViews;  // linked through pNextView
  VxUInt32 m_uNumSpareViews;
  // The kept candidates (owned; room for every task of m_listTasks when memory allows, at least
  // one per transfer slot), a binary heap in choice order: the first is the choice; the task
  // answered last is m_pLastPick, still first.
  VxSchedCandidate* m_pCandidates;
  VxUInt32* m_pCandidatePos;  // by list place (uSchedIndex): the place in the heap, when kept
  // The ready standard streams, kept apart from the heap: their deadlines shrink with time, so
  // each answer compares them afresh with the first of the heap (same capacity, unordered).
  CVxStmTask** m_ppStdKept;
  VxUInt32 m_uNumStdKept;
  VxSchedCandidate m_stdBest;  // the first of them as the pass's first answer saw it
  bool m_bStdBestStale;        // a new pass, or one of them changed: compare them again
  VxUInt32 m_uCandidateCapacity;
  VxUInt32 m_uNumListedTasks;  // in m_listTasks
  VxUInt32 m_uNumCandidates;
  bool m_bKeptValid;    // the kept candidates are every ready task, in order (a walk, then every change placed)
  bool m_bReleasedTasksLeft;  // m_listTasks may hold a released task not deleted yet
  bool m_bSweepThisPass;      // the pass's first answer has not looked for them yet (passing thread only)
  CVxStmTask* m_pLastPick;
  VxUInt32 m_uSchedulingChanges;  // NoteSchedulingChange's count
  // The change list: pushed to by any thread (lock-free, linked through pNextChanged), taken whole
  // by the scheduler into m_pChangedTasks, which the task-list lock guards.
  CVxStmTask* m_pChangedHead;
  CVxStmTask* m_pChangedTasks;
  VxUInt32 m_uChangesAtWalk;      // its value when the last walk began
  VxThreadID m_idChoosingThread;
  // The views clients handed back (ReturnMemViewAuto), linked through pNextView: pushed by them,
  // taken whole by the I/O-thread lock's holder. On a cache line of its own, written by both.
  [[maybe_unused]] char m_padBeforeReturned[64];
  CVxStmMemView* m_pReturnedViews;
  [[maybe_unused]] char m_padAfterReturned[56];
  static bool s_bWalkEveryChoice;
};

inline void CVxStmTask::NoteSchedulingChange() {
  if (CVxDeviceBase* pDevice = GetDevice()) pDevice->NoteTaskChange(this);
}

}  // namespace StreamMgr
}  // namespace VX
