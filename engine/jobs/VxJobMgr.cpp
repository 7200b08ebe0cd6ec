#include "jobs/VxJobMgr.h"

#include <cstdlib>
#include <cstring>

#include "base/VxArray.h"
#include "base/VxFifoQueue.h"
#include "memory/VxPrefetch.h"
#include "memory/VxSlabAllocator.h"
#include "memory/VxTempAlloc.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorErrorCodes.h"

using namespace VXPLATFORM;

namespace VX {
namespace JobMgr {
namespace Internal {

Job SharedJobBodyInterface::Execute() {
  RunRange(0, uItems);
  return Job();
}

namespace {

// ---- Pool ------------------------------------------------------------------------------------
// The pool grows by pages of 4096 entries up to 16 pages, so that a graph of many thousand jobs
// can be built before any of them runs. Pages are never freed before Term, so a stale handle
// always reads valid memory.
constexpr VxUInt32 kIndexBits = 16;
constexpr VxUInt64 kIndexMask = (1ULL << kIndexBits) - 1;
constexpr VxUInt32 kPageBits = 12;
constexpr VxUInt32 kPageEntries = 1u << kPageBits;
constexpr VxUInt32 kMaxPages = 1u << (kIndexBits - kPageBits);
constexpr VxUInt32 kQueueEntries = 8192;
constexpr VxInt32 kNotDispatched = (VxInt32)0x80000000;
// Generations use bits 16..61 of a handle, so that a handle shifted up by one still fits (see
// JobPoolEntry::uDependents). A queued handle with bit 63 set is a copy of a shared job's handle:
// any number of them may be queued for one job, and one may still be queued after the job
// completed (its tag then no longer matches, see JobPoolEntry::iSharedCursor).
constexpr VxUInt64 kCopyBit = 1ULL << 63;
constexpr VxUInt64 kGenerationTop = (1ULL << 63) | (1ULL << 62);  // cleared as the generation wraps
// JobPoolEntry::uFlags.
constexpr VxUInt16 kEntryShared = 1u;      // a shared job (run in grains)
constexpr VxUInt16 kEntryInlineBody = 2u;  // the body is built in the entry
constexpr VxUInt16 kEntrySlabBody = 4u;    // the entry holds a pointer to a body in slab memory

// A list of dependents is a word: 0 for none, a node pointer (low 3 bits 0), or the pool index
// of the last dependent with kIndexTag (IndexWord): the last dependent on a list takes no node,
// so a job with one dependent (a fan-in's leaf, a link of a chain) is linked and released by
// one word of its entry's line. A dependent's handle is had from its index: it is in use, with
// the same generation, until its prerequisites have released it.
constexpr VxUInt64 kIndexTag = 2u;
struct JobHandleList {
  VxJobHandle handle;  // the dependent job
  VxUInt64 uNext;      // the rest of the list, a list word
  VxUInt32 uOwner;     // 0: slab memory; else 1 + the index of the pool entry it is embedded in
};
inline bool IsIndexWord(VxUInt64 in_uWord) { return (in_uWord & 3u) == kIndexTag; }
inline VxUInt64 IndexWord(VxJobHandle in_handle) { return ((in_handle & kIndexMask) << 3) | kIndexTag; }
inline VxUInt64 NodeWord(JobHandleList* in_pNode) { return (VxUInt64)(VxUIntPtr)in_pNode; }
// A job's dependents word once the job has run: the low bit set, the continuation above it (all
// ones: none). Below it, the word is the list of dependents.
inline VxUInt64 CompletedWord(VxJobHandle in_continuation) { return (in_continuation << 1) | 1u; }
inline bool IsCompletedWord(VxUInt64 in_uWord) { return (in_uWord & 1u) != 0; }
inline VxJobHandle ContinuationOf(VxUInt64 in_uWord) {
  return in_uWord == ~0ULL ? VX_JOBHANDLE_INVALID : (VxJobHandle)(in_uWord >> 1);
}

// What each job passes between the threads that create, run and join it is on one cache line:
// the creator's claim and filling, the runner's reads and its completion each move one line
// from processor to processor. A small body is built inside the entry, so a fan-out takes no
// slab memory and workers completing jobs do not all write the counters of the slabs the
// creator filled. What else a job has (its dependency node, its name) is beside the entries, on
// lines of their own (JobEntrySide, JobLabel).
struct alignas(64) JobPoolEntry {
  // Bits 16..61 the generation, bits 0..15 non-zero while in use: a new job adds 1, each hold on
  // it (HoldEntry) 1 more; completion adds kIndexMask, which invalidates every handle to the job
  // and frees the entry once its holds are released.
  VxInt64 iGeneration;
  // Atomic: the list of dependents (a node pointer, 0 for none) until the job has run, then its
  // completed word (CompletedWord), written by the one exchange that also ends the list: a
  // dependency added at that moment either lands in the list or sees the continuation.
  VxUInt64 uDependents;
  VxInt32 iPending;  // atomic; bit 31 until dispatched, then unfinished prerequisites
  VxUInt16 uType;
  VxUInt16 uFlags;  // kEntryShared, and where the body is (none: an empty job)
  // A shared job's grains left to take (low 32 bits) and the low 32 bits of its generation (high
  // 32): taking a grain is one CAS that also checks the job is still this one, so a copy of its
  // handle that comes after the job completed, even once the entry holds another job, takes
  // nothing (the grains left are 0, or the tag differs).
  VxInt64 iSharedCursor;  // atomic
  // The body (kEntryInlineBody), or a pointer to it (kEntrySlabBody).
  alignas(16) unsigned char body[kInlineBodyBytes];
};
static_assert(sizeof(JobPoolEntry) == 64, "one cache line an entry");

// The dependency node of an entry, so that the first dependency on a job's list takes no slab
// memory: taken by a CAS of its flag from 0 to 1 and given back when the node's dependent has
// been released. It may still sit in a continuation's list after its entry was freed and
// reused: the flag, not the job, says whether it is free. And the entry's link in a queue's
// overflow stack.
struct JobEntrySide {
  JobHandleList node;
  VxInt32 iNodeBusy;       // atomic
  VxUInt32 uNextOverflow;  // atomic; index + 1 of the next entry on the stack, 0 = end
};
static_assert(sizeof(JobEntrySide) == 32, "two an entry's line");

// A job's name and instrumentation category: written by its creator, read by no one on the way
// a job runs, so kept off the entry's line.
struct JobLabel {
  const char* pszName;
  VxUInt32 uCategory;
};

// A page of the pool.
struct JobPage {
  JobPoolEntry entries[kPageEntries];
  JobEntrySide sides[kPageEntries];
  JobLabel labels[kPageEntries];
};

typedef VxFifoQueue<VxJobHandle, VX_JOBHANDLE_INVALID, VxArrayAllocatorNoAlign<VxMemID_JobMgr>> HandleQueue;

// A runnable-job queue: the bounded lock-free FIFO, and an unbounded lock-free stack through the
// pool entries for what does not fit (a dispatch of more ready jobs than the FIFO holds must not
// wait for a worker that may be the dispatching thread itself).
struct JobQueue {
  HandleQueue fifo;
  alignas(64) VxInt64 iOverflowHead;  // atomic: tag in the high 32 bits, index + 1 in the low 32 (0 = empty)
};

// A counter on a cache line of its own: creators, workers and the waiting thread all write these.
struct alignas(64) HotCounter {
  VxInt32 value;
};

// The count of jobs created and of jobs completed, in a slot per thread that only its thread
// writes: counting is then a load and a store, no locked operation, and a creator and the workers
// completing its jobs pass no line back and forth. A thread takes a free slot the first time it
// counts and gives it back when it ends (the next owner goes on from its counts); threads beyond
// the slots share the last one, counting there with atomic adds. Both counts only grow
// (wrapping alike).
constexpr VxUInt32 kThreadSlots = 64;
struct alignas(64) JobCountSlot {
  VxInt64 iCreated;
  VxInt64 iCompleted;
  VxInt32 iOwned;  // atomic: 1 while a thread holds the slot
};

struct State {
  // Read-mostly.
  JobPage* pages[kMaxPages];  // atomic pointers
  VxUInt32 uNumPages;               // atomic
  VxInt32 maxWorkers[VxJobType_NUM];  // atomic
  VxEvent internalEvent;
  VxJobMgrSettings settings;
  bool bInitialized;
  CVxLock growLock;
  VxUInt64 uMaxPeakBytes;
  VxUInt32 uMaxPeakSlabs;
  // Written by every creator / worker.
  VxUInt32 uEpoch;  // atomic; one more at each Init: claims a thread kept from before are dropped
  VxInt64 iBaseActive;  // created minus completed when the counts were last reset
  alignas(64) VxInt64 iWriteIndex;  // atomic
  JobCountSlot jobCounts[kThreadSlots + 1];  // the last one is shared
  HotCounter iWorkersInside;  // lent workers inside the worker function
  HotCounter requestedWorkers[VxJobType_NUM];
  JobQueue queues[VxJobType_NUM];
  CVxSlabAllocator slab;
};

State g_state;

inline VxUInt32 LoadU32(const VxUInt32* p) { return __atomic_load_n(p, __ATOMIC_ACQUIRE); }
inline JobPage* LoadPage(VxUInt32 i) { return __atomic_load_n(&g_state.pages[i], __ATOMIC_ACQUIRE); }

inline JobPoolEntry& EntryAt(VxUInt64 in_uIndex) {
  return LoadPage((VxUInt32)(in_uIndex >> kPageBits))->entries[in_uIndex & (kPageEntries - 1)];
}
inline JobEntrySide& SideAt(VxUInt64 in_uIndex) {
  return LoadPage((VxUInt32)(in_uIndex >> kPageBits))->sides[in_uIndex & (kPageEntries - 1)];
}
inline JobLabel& LabelAt(VxUInt64 in_uIndex) {
  return LoadPage((VxUInt32)(in_uIndex >> kPageBits))->labels[in_uIndex & (kPageEntries - 1)];
}
inline JobPoolEntry& EntryOf(VxJobHandle in_handle) { return EntryAt(in_handle & kIndexMask); }
inline bool Matches(JobPoolEntry& in_entry, VxJobHandle in_handle) {
  return ((VxUInt64)VxAtomicLoad64(&in_entry.iGeneration) & ~kIndexMask) == (in_handle & ~kIndexMask);
}
inline VxUInt64 LoadDependents(JobPoolEntry& in_entry) { return __atomic_load_n(&in_entry.uDependents, __ATOMIC_ACQUIRE); }
inline bool CasDependents(JobPoolEntry& io_entry, VxUInt64 in_uNew, VxUInt64 in_uExpected) {
  return __atomic_compare_exchange_n(&io_entry.uDependents, &in_uExpected, in_uNew, false, __ATOMIC_ACQ_REL,
                                     __ATOMIC_ACQUIRE);
}
inline JobHandleList* NodeOf(VxUInt64 in_uWord) { return reinterpret_cast<JobHandleList*>((VxUIntPtr)in_uWord); }
// The handle of the dependent an index word names (still in use: see kIndexTag).
inline VxJobHandle HandleOfIndexWord(VxUInt64 in_uWord) {
  const VxUInt64 uIndex = in_uWord >> 3;
  return ((VxUInt64)VxAtomicLoad64(&EntryAt(uIndex).iGeneration) & ~kIndexMask) | uIndex;
}
// The body of a job that has not run yet (null for an empty job).
inline JobBodyInterface* BodyOf(JobPoolEntry& in_entry) {
  const VxUInt16 uFlags = in_entry.uFlags;
  if (uFlags & kEntryInlineBody) return reinterpret_cast<JobBodyInterface*>(in_entry.body);
  if (!(uFlags & kEntrySlabBody)) return nullptr;
  JobBodyInterface* pBody;
  std::memcpy(&pBody, in_entry.body, sizeof(pBody));
  return pBody;
}

bool HasCallback() { return g_state.settings.pfnRequestWorker != nullptr; }

// ---- Per-thread state ----

// Claims of pool entries a thread takes from the write index at once: one atomic add per run of
// entries instead of one per job (the CAS on each entry's generation still decides).
constexpr VxUInt32 kClaimRun = 8;

// A thread's count slot and its run of claims [uClaimNext, uClaimEnd), taken in epoch uEpoch.
struct ThreadState {
  JobCountSlot* pSlot = nullptr;
  bool bSharedSlot = false;
  VxUInt32 uEpoch = 0;
  VxUInt64 uClaimNext = 0;
  VxUInt64 uClaimEnd = 0;
  ~ThreadState() {
    if (pSlot && !bSharedSlot) __atomic_store_n(&pSlot->iOwned, 0, __ATOMIC_RELEASE);
  }
};
thread_local ThreadState t_thread;

ThreadState& MyThread() {
  ThreadState& t = t_thread;
  if (!t.pSlot) {
    for (VxUInt32 i = 0; i < kThreadSlots && !t.pSlot; ++i) {
      JobCountSlot& slot = g_state.jobCounts[i];
      if (__atomic_load_n(&slot.iOwned, __ATOMIC_RELAXED) == 0 && VxAtomicCas32(&slot.iOwned, 1, 0)) t.pSlot = &slot;
    }
    if (!t.pSlot) {
      t.pSlot = &g_state.jobCounts[kThreadSlots];
      t.bSharedSlot = true;
    }
  }
  return t;
}

// One more in a count of the thread's slot. A release store: whoever reads the count reads what
// the thread did before (a job counted completed was counted created before).
inline void CountOne(const ThreadState& in_thread, VxInt64* io_pCount) {
  if (in_thread.bSharedSlot) {
    VxAtomicAdd64(io_pCount, 1);
    return;
  }
  __atomic_store_n(io_pCount, __atomic_load_n(io_pCount, __ATOMIC_RELAXED) + 1, __ATOMIC_RELEASE);
}

// Which queue serves a job type: its own when a callback lends workers for it, else the one run
// by WorkUntilDone.
inline VxUInt32 QueueOf(VxUInt32 in_uType) {
  if (HasCallback() && in_uType < VX_NUM_EXTERNAL_JOB_TYPES && VxAtomicLoad32(&g_state.maxWorkers[in_uType]) > 0)
    return in_uType;
  return VxJobType_AudioMgr;
}

void PostError(VX::Monitor::ErrorCode in_eCode) { VxMonitor::Monitor_PostCode(in_eCode, VX::Monitor::ErrorLevel_Error); }

// A dependency node for a list of the entry of pool index in_uIndex: the entry's own when it is
// free, else one from the slab. Lock-free.
JobHandleList* AllocDependencyNode(VxUInt32 in_uIndex) {
  JobEntrySide& side = SideAt(in_uIndex);
  if (__atomic_load_n(&side.iNodeBusy, __ATOMIC_RELAXED) == 0 && VxAtomicCas32(&side.iNodeBusy, 1, 0)) {
    side.node.uOwner = in_uIndex + 1;
    return &side.node;
  }
  JobHandleList* pNode = static_cast<JobHandleList*>(AllocSlab(sizeof(JobHandleList), alignof(JobHandleList)));
  pNode->uOwner = 0;
  return pNode;
}
// Gives a node back once nothing reads it any more.
void FreeDependencyNode(JobHandleList* in_pNode) {
  if (in_pNode->uOwner == 0) {
    FreeSlab(in_pNode);
    return;
  }
  __atomic_store_n(&SideAt(in_pNode->uOwner - 1).iNodeBusy, 0, __ATOMIC_RELEASE);
}

// ---- Queues ----

void Enqueue(VxUInt32 in_uQueue, VxJobHandle in_handle) {
  JobQueue& q = g_state.queues[in_uQueue];
  if (q.fifo.Enqueue(in_handle)) return;
  const VxUInt32 uLink = (VxUInt32)(in_handle & kIndexMask) + 1;
  JobEntrySide& side = SideAt(in_handle & kIndexMask);
  for (;;) {
    const VxInt64 iHead = VxAtomicLoad64(&q.iOverflowHead);
    __atomic_store_n(&side.uNextOverflow, (VxUInt32)((VxUInt64)iHead & 0xFFFFFFFFu), __ATOMIC_RELAXED);
    const VxInt64 iNew = (VxInt64)(((((VxUInt64)iHead >> 32) + 1) << 32) | uLink);
    if (VxAtomicCas64(&q.iOverflowHead, iNew, iHead)) return;
  }
}

// One job from the overflow stack; false when it is empty.
bool PopOverflow(JobQueue& q, VxJobHandle& out_handle) {
  for (;;) {
    const VxInt64 iHead = VxAtomicLoad64(&q.iOverflowHead);
    const VxUInt32 uLink = (VxUInt32)((VxUInt64)iHead & 0xFFFFFFFFu);
    if (uLink == 0) return false;
    const VxUInt32 uNext = __atomic_load_n(&SideAt(uLink - 1).uNextOverflow, __ATOMIC_RELAXED);
    const VxInt64 iNew = (VxInt64)(((((VxUInt64)iHead >> 32) + 1) << 32) | uNext);
    if (VxAtomicCas64(&q.iOverflowHead, iNew, iHead)) {
      out_handle = ((VxUInt64)VxAtomicLoad64(&EntryAt(uLink - 1).iGeneration) & ~kIndexMask) | (uLink - 1);
      return true;
    }
  }
}

// Jobs a worker takes from its queue at once, at most.
constexpr VxUInt32 kMaxTakenJobs = 8;

// Takes a share of the queue's jobs: a run of up to a half of what each of the queue's most
// workers would get (1 to kMaxTakenJobs, a power of two), so that a big dispatch is taken a few
// jobs per exchange of the read position, while a few jobs still go one to each worker (the count
// of workers at work would let the first one in take what the others are coming for). How many
// are queued is told by looking at a cell a share ahead, not at the write position: the producer
// exchanges that on every job, and each worker's look would take its line away. Returns how many
// (0: empty). Lock-free.
VxUInt32 DequeueShare(VxUInt32 in_uQueue, VxJobHandle* out_pHandles) {
  JobQueue& q = g_state.queues[in_uQueue];
  VxInt32 iWorkers = VxAtomicLoad32(&g_state.maxWorkers[in_uQueue]);
  if (iWorkers < 1) iWorkers = 1;
  const VxUInt32 uPerShare = 2u * (VxUInt32)iWorkers;
  VxUInt32 uWant = 1;
  while (uWant < kMaxTakenJobs && q.fifo.HasAtLeast(2u * uWant * uPerShare)) uWant *= 2;
  const VxUInt32 n = q.fifo.DequeueUpTo(out_pHandles, uWant);
  if (n) return n;
  return PopOverflow(q, out_pHandles[0]) ? 1 : 0;
}

// Read from the queue's positions: a worker that has given up its count and finds the queue empty
// is ordered against a producer that queued and then read the count (one of them sees the
// other), whereas a cell's hand-over is a plain release store.
bool QueueEmpty(VxUInt32 in_uQueue) {
  JobQueue& q = g_state.queues[in_uQueue];
  return q.fifo.ApproxSize() == 0 && ((VxUInt64)VxAtomicLoad64(&q.iOverflowHead) & 0xFFFFFFFFu) == 0;
}
// The same as a hint, for threads that poll: it reads the cell the next job will be handed over
// in, which the producer writes with a plain store anyway, and not the write position, which each
// look would take from the producer right before its next exchange on it.
bool QueueLooksEmpty(VxUInt32 in_uQueue) {
  JobQueue& q = g_state.queues[in_uQueue];
  return q.fifo.Empty() && ((VxUInt64)VxAtomicLoad64(&q.iOverflowHead) & 0xFFFFFFFFu) == 0;
}

// Short waits before giving up a thread: a worker lingers this long on an empty queue before it
// returns to the integration (work arriving a job at a time then costs no new worker request),
// and WorkUntilDone spins this long before it sleeps on its event (no wake-up latency at the end
// of a frame's graph). Microseconds.
constexpr VxUInt32 kWorkerLingerUs = 50;
constexpr VxUInt32 kWaiterSpinUs = 20;

VxInt64 TicksFromUs(VxUInt32 in_uUs) { return (VxInt64)in_uUs * (VxInt64)(g_fFreqRatio / 1000.0f); }

// How long WorkUntilDone spins before it sleeps: twice its recent waits (a running mean), at
// least kWaiterSpinUs and at most kWaiterMaxSpinUs. A graph that takes a few tens of
// microseconds on lent workers then ends without a sleep and a wake-up on the waiting thread,
// which on a busy machine cost more than the graph; a wait of milliseconds (a whole frame on the
// workers) spins only the short minimum. Touched only by WorkUntilDone, whose callers are
// serialised.
constexpr VxUInt32 kWaiterMaxSpinUs = 400;
VxInt64 g_iMeanWaitTicks = 0;

VxUInt32 WaiterSpinUs() {
  const VxInt64 iTicksPerUs = (VxInt64)(g_fFreqRatio / 1000.0f);
  if (iTicksPerUs <= 0) return kWaiterSpinUs;
  const VxInt64 iUs = 2 * g_iMeanWaitTicks / iTicksPerUs;
  if (iUs > (VxInt64)kWaiterMaxSpinUs) return kWaiterSpinUs;  // long waits: a sleep costs little beside them
  return iUs < (VxInt64)kWaiterSpinUs ? kWaiterSpinUs : (VxUInt32)iUs;
}
void NoteWait(VxInt64 in_iTicks) { g_iMeanWaitTicks += (in_iTicks - g_iMeanWaitTicks) / 8; }

// Polls until the queue has something or the time is up; true when it has. No lock, no system
// call other than reading the clock.
bool SpinForWork(VxUInt32 in_uQueue, VxUInt32 in_uUs) {
  VxInt64 iStart, iNow;
  PerformanceCounter(&iStart);
  const VxInt64 iTicks = TicksFromUs(in_uUs);
  constexpr VxUInt32 kMaxPausesPerLook = 64;
  VxUInt32 uPauses = 4;
  for (;;) {
    // A look at the queue every few pauses, fewer and fewer: each look reads the lines its
    // producers write, and looking often slows the very producers whose work is awaited (jobs
    // that pile up meanwhile are then taken several at a time).
    for (int i = 0; i < 4; ++i) {
      if (!QueueLooksEmpty(in_uQueue)) return true;
      for (VxUInt32 k = 0; k < uPauses; ++k) VxSpinHint();
      if (uPauses < kMaxPausesPerLook) uPauses *= 2;
    }
    PerformanceCounter(&iNow);
    if (iNow - iStart >= iTicks) return false;
  }
}

// A share of the queue's jobs (DequeueShare), waiting up to in_uLingerUs for one to come.
// The queue may look busy a moment before its job can be taken (a producer between claiming its
// cell and handing it over): the worker looks again until the linger time is up.
VxUInt32 TakeJobsOrLinger(VxUInt32 in_uQueue, VxJobHandle* out_pHandles, VxUInt32 in_uLingerUs) {
  VxUInt32 n = DequeueShare(in_uQueue, out_pHandles);
  if (n || in_uLingerUs == 0) return n;
  VxInt64 iStart, iNow;
  PerformanceCounter(&iStart);
  const VxInt64 iTicks = TicksFromUs(in_uLingerUs);
  while (SpinForWork(in_uQueue, in_uLingerUs)) {
    if ((n = DequeueShare(in_uQueue, out_pHandles)) != 0) return n;
    PerformanceCounter(&iNow);
    if (iNow - iStart >= iTicks) return 0;
    VxSpinHint();
  }
  return 0;
}

// ---- Workers ----

void WorkerFunction(VxUInt32 in_uJobType, VxUInt32 in_uMaxDurationUs);

void RequestWorkers(VxUInt32 in_uQueue, VxInt32 in_iCount) {
  if (in_iCount <= 0) return;
  VxInt32 iCur, iNew;
  for (;;) {
    iCur = VxAtomicLoad32(&g_state.requestedWorkers[in_uQueue].value);
    VX_ASSERT(iCur >= 0);
    const VxInt32 iMax = VxAtomicLoad32(&g_state.maxWorkers[in_uQueue]);
    iNew = iCur + in_iCount < iMax ? iCur + in_iCount : iMax;
    if (iNew <= iCur) return;
    if (VxAtomicCas32(&g_state.requestedWorkers[in_uQueue].value, iNew, iCur)) break;
  }
  if (in_uQueue == VxJobType_AudioMgr) {
    VxSignalEvent(g_state.internalEvent);
  } else {
    const VxJobMgrSettings& s = g_state.settings;
    if (s.pfnRequestWorker) s.pfnRequestWorker(&WorkerFunction, in_uQueue, (VxUInt32)(iNew - iCur), s.pUserData);
  }
}

void FatalActiveCount(VxInt64 in_iCount) {
  OutputDebugMsgV("VX::JobMgr job leak: %lld open jobs\n", (long long)in_iCount);
  VX_ASSERT_MSG("g_iActiveJobs >= 0");
  std::abort();
}

// Jobs created and not completed. Every completed shard is read before any created shard: a job
// counts as created before it counts as completed, so the result is never below the true count at
// the moment the completed shards were read, and 0 only when at that moment every job created
// had completed (a negative count is a job completed twice). Lock-free.
VxInt64 CountActiveJobs() {
  VxInt64 iCompleted = 0, iCreated = 0;
  for (JobCountSlot& slot : g_state.jobCounts) iCompleted += VxAtomicLoad64(&slot.iCompleted);
  for (JobCountSlot& slot : g_state.jobCounts) iCreated += VxAtomicLoad64(&slot.iCreated);
  const VxInt64 iActive = iCreated - iCompleted - __atomic_load_n(&g_state.iBaseActive, __ATOMIC_RELAXED);
  if (iActive < 0) FatalActiveCount(iActive);
  return iActive;
}
// Counts from 0 again: the jobs a previous Init left open (created, never dispatched) stop
// counting. Only each slot's thread writes its counts, so they are not reset but offset.
void ResetJobCounts() {
  VxInt64 iCompleted = 0, iCreated = 0;
  for (JobCountSlot& slot : g_state.jobCounts) iCompleted += VxAtomicLoad64(&slot.iCompleted);
  for (JobCountSlot& slot : g_state.jobCounts) iCreated += VxAtomicLoad64(&slot.iCreated);
  __atomic_store_n(&g_state.iBaseActive, iCreated - iCompleted, __ATOMIC_RELAXED);
}

// What a worker hands on as it completes jobs: a ready dependent of its own queue to run next
// (held), the jobs queued per queue (counts, for the workers to ask for), and the release of a
// dependent put off (the prerequisites that completed for it, counted into its pending count with
// one atomic add): a fan-in's jobs taken together release their join once.
struct Handover {
  VxUInt32 uQueue;
  VxJobHandle held = VX_JOBHANDLE_INVALID;
  VxInt32 counts[VxJobType_NUM] = {0, 0, 0, 0};
  VxJobHandle deferred = VX_JOBHANDLE_INVALID;
  VxInt32 iDeferred = 0;
  explicit Handover(VxUInt32 in_uQueue) : uQueue(in_uQueue) {}
};

// Queues a shared job that has become ready: one copy of its handle for its type's queue (the
// thread that takes it asks for helpers later, when the work looks worth it). A full FIFO takes
// the job's own handle on the overflow stack instead: it then gets no helpers, so the job cannot
// complete while the stack holds it.
void QueueShared(VxJobHandle in_handle, VxUInt32 in_uQueue) {
  JobQueue& q = g_state.queues[in_uQueue];
  if (q.fifo.Enqueue(in_handle | kCopyBit)) return;
  JobPoolEntry& entry = EntryOf(in_handle);
  entry.uFlags = (VxUInt16)(entry.uFlags & ~kEntryShared);  // no helpers: run as one
  Enqueue(in_uQueue, in_handle);
}

// A dependent whose prerequisites have all completed: run next by this worker when it serves the
// dependent's queue and holds none, else queued.
void MakeReady(VxJobHandle in_handle, Handover& io_hand) {
  JobPoolEntry& entry = EntryOf(in_handle);
  const VxUInt32 uQueue = QueueOf(entry.uType);
  if (entry.uFlags & kEntryShared) {
    QueueShared(in_handle, uQueue);
    ++io_hand.counts[uQueue];
  } else if (io_hand.held == VX_JOBHANDLE_INVALID && uQueue == io_hand.uQueue) {
    io_hand.held = in_handle;
  } else {
    Enqueue(uQueue, in_handle);
    ++io_hand.counts[uQueue];
  }
}

// Counts the put-off prerequisites into the dependent's pending count; ready at 0.
void FlushDeferred(Handover& io_hand) {
  if (io_hand.iDeferred == 0) return;
  const VxJobHandle dep = io_hand.deferred;
  const VxInt32 n = io_hand.iDeferred;
  io_hand.deferred = VX_JOBHANDLE_INVALID;
  io_hand.iDeferred = 0;
  if (VxAtomicAdd32(&EntryOf(dep).iPending, -n) == 0) MakeReady(dep, io_hand);
}

// One prerequisite of the dependent completed: put off with those of the same dependent.
inline void ReleaseOne(VxJobHandle in_dep, Handover& io_hand) {
  if (io_hand.deferred != in_dep) FlushDeferred(io_hand);
  io_hand.deferred = in_dep;
  ++io_hand.iDeferred;
}

// Completes a job that has run: frees its entry and releases or hands over its dependents.
void CompleteJob(ThreadState& io_thread, VxJobHandle in_handle, VxJobHandle in_continuation, Handover& io_hand) {
  JobPoolEntry& entry = EntryOf(in_handle);
  CountOne(io_thread, &io_thread.pSlot->iCompleted);
  VxUInt64 uList = __atomic_exchange_n(&entry.uDependents, CompletedWord(in_continuation), __ATOMIC_ACQ_REL);

  // The continuation takes over the dependents; when it has dependents of its own, the lists are
  // joined. When it has already run, its own continuation (if any) takes them.
  // Every entry on the way is held (this job's completed word holds the continuation's, and each
  // completed word the next one's), so none holds another job yet: a generation that moved on
  // is a completion between the two reads, whose completed word the next read finds.
  VxJobHandle cont = in_continuation;
  while (uList && cont != VX_JOBHANDLE_INVALID) {
    JobPoolEntry& contEntry = EntryOf(cont);
    const VxUInt64 uHead = LoadDependents(contEntry);
    if (IsCompletedWord(uHead)) {
      cont = ContinuationOf(uHead);
      continue;
    }
    if (!Matches(contEntry, cont)) continue;
    if (uHead == 0) {
      if (CasDependents(contEntry, uList, 0)) uList = 0;
      continue;
    }
    // Joined: the list's last dependent gets a node, whose rest is the continuation's list.
    VxUInt64* pTailWord = &uList;
    while (!IsIndexWord(*pTailWord) && *pTailWord) pTailWord = &NodeOf(*pTailWord)->uNext;
    if (*pTailWord) {
      JobHandleList* pNode = AllocDependencyNode((VxUInt32)(cont & kIndexMask));
      pNode->handle = HandleOfIndexWord(*pTailWord);
      pNode->uNext = 0;
      *pTailWord = NodeWord(pNode);
      pTailWord = &pNode->uNext;
    }
    *pTailWord = uHead;
    if (CasDependents(contEntry, uList, uHead)) {
      uList = 0;
    } else {
      *pTailWord = 0;
    }
  }

  // The job's own use of the entry ends: the generation moves on (handles to the job no longer
  // match) and the entry is free once no hold is left on it (its low bits, HoldEntry). Holds
  // come and go on other threads, hence the CAS; the claim that takes the entry next reads it
  // with a CAS too. The generation wraps below bit 62: bit 63 marks copies of shared jobs'
  // handles, and a handle shifted up by one must fit in a completed word.
  VxInt64 iGeneration = __atomic_load_n(&entry.iGeneration, __ATOMIC_RELAXED);
  while (!__atomic_compare_exchange_n(&entry.iGeneration, &iGeneration,
                                      (VxInt64)(((VxUInt64)iGeneration + kIndexMask) & ~kGenerationTop), true,
                                      __ATOMIC_RELEASE, __ATOMIC_RELAXED)) {
  }

  while (uList) {
    if (IsIndexWord(uList)) {
      ReleaseOne(HandleOfIndexWord(uList), io_hand);
      break;
    }
    JobHandleList* pNode = NodeOf(uList);
    uList = pNode->uNext;
    const VxJobHandle dep = pNode->handle;
    FreeDependencyNode(pNode);
    ReleaseOne(dep, io_hand);
  }
}

// Destroys a body that has run and frees its storage.
inline void DestroyBody(JobPoolEntry& io_entry, JobBodyInterface* in_pBody) {
  in_pBody->~JobBodyInterface();  // releases what the callable captured
  if (static_cast<void*>(in_pBody) != static_cast<void*>(io_entry.body)) FreeSlab(in_pBody);
  io_entry.uFlags = (VxUInt16)(io_entry.uFlags & ~(kEntryInlineBody | kEntrySlabBody));
}

// A helper is asked for per this much work estimated left (microseconds): less would not pay
// for its wake-up.
constexpr VxUInt32 kHelperWorthUs = 20;

// Asks for helpers of a shared job that has in_uGrainsLeft grains left after in_uGrainsRun took
// in_iTicks: one per kHelperWorthUs of estimated work left, at most the body's helpers, the
// grains left and the helper queue's workers (less the one running the job when it is also this
// queue's). Each gets a copy of the handle in the helper queue's FIFO (none when it is full).
void OfferHelpers(VxJobHandle in_handle, const SharedJobBodyInterface& in_body, VxUInt32 in_uQueue,
                  VxUInt32 in_uGrainsLeft, VxUInt32 in_uGrainsRun, VxInt64 in_iTicks, Handover& io_hand) {
  const VxUInt32 uHelperQueue = QueueOf(in_body.uHelperType);
  VxInt32 iMax = VxAtomicLoad32(&g_state.maxWorkers[uHelperQueue]) - (uHelperQueue == in_uQueue ? 1 : 0);
  if (iMax > (VxInt32)in_body.uMaxHelpers) iMax = (VxInt32)in_body.uMaxHelpers;
  if (iMax > (VxInt32)in_uGrainsLeft) iMax = (VxInt32)in_uGrainsLeft;
  const VxInt64 iWorth = TicksFromUs(kHelperWorthUs);
  if (iMax <= 0 || in_uGrainsRun == 0 || iWorth <= 0) return;
  const VxInt64 iLeft = in_iTicks / (VxInt64)in_uGrainsRun * (VxInt64)in_uGrainsLeft;
  const VxInt64 iWanted = iLeft / iWorth;
  const VxInt32 n = iWanted < (VxInt64)iMax ? (VxInt32)iWanted : iMax;
  JobQueue& q = g_state.queues[uHelperQueue];
  VxInt32 iQueued = 0;
  while (iQueued < n && q.fifo.Enqueue(in_handle | kCopyBit)) ++iQueued;
  io_hand.counts[uHelperQueue] += iQueued;
}

// Runs grains of a shared job (in_handle without the copy bit) until none is left to take. The
// thread that takes the first grain watches the time its grains take and asks for helpers once
// the work left looks worth them (once only); each thread adds its grains once it finds none left, and the
// one that brings the count to all of them completes the job.
void RunShared(ThreadState& io_thread, VxJobHandle in_handle, Handover& io_hand) {
  JobPoolEntry& entry = EntryOf(in_handle);
  const VxUInt64 uTag = (in_handle >> kIndexBits) & 0xFFFFFFFFu;
  SharedJobBodyInterface* pBody = nullptr;
  VxInt32 iRun = 0, iNextLook = 1;
  bool bWatch = false, bOffered = false;
  VxInt64 iStart = 0;
  VxInt64 iCur = __atomic_load_n(&entry.iSharedCursor, __ATOMIC_ACQUIRE);
  for (;;) {
    if (((VxUInt64)iCur >> 32) != uTag || (VxUInt32)iCur == 0) break;  // done, or no longer this job
    if (!__atomic_compare_exchange_n(&entry.iSharedCursor, &iCur, iCur - 1, true, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
      continue;
    // A grain is held: the job cannot complete before this thread adds it, so its body is there.
    if (!pBody) {
      pBody = static_cast<SharedJobBodyInterface*>(BodyOf(entry));
      bWatch = (VxUInt32)iCur == pBody->uGrains && pBody->uMaxHelpers != 0;
      if (bWatch) PerformanceCounter(&iStart);
    }
    const VxUInt32 uGrain = pBody->uGrains - (VxUInt32)iCur;
    const VxUInt32 uBegin = uGrain * pBody->uGrain;
    const VxUInt32 uEnd = pBody->uItems - uBegin < pBody->uGrain ? pBody->uItems : uBegin + pBody->uGrain;
    pBody->RunRange(uBegin, uEnd);
    ++iRun;
    iCur = __atomic_load_n(&entry.iSharedCursor, __ATOMIC_ACQUIRE);
    // The time is read after 1, 2, 4, 8... grains: a clock read can cost as much as a short
    // grain.
    if (bWatch && !bOffered && iRun == iNextLook && ((VxUInt64)iCur >> 32) == uTag && (VxUInt32)iCur != 0) {
      iNextLook *= 2;
      VxInt64 iNow;
      PerformanceCounter(&iNow);
      const VxUInt32 uCountBefore = (VxUInt32)io_hand.counts[QueueOf(pBody->uHelperType)];
      OfferHelpers(in_handle, *pBody, io_hand.uQueue, (VxUInt32)iCur, (VxUInt32)iRun, iNow - iStart, io_hand);
      bOffered = (VxUInt32)io_hand.counts[QueueOf(pBody->uHelperType)] != uCountBefore;
      if (bOffered) {
        // Asked for at once: the helpers are wanted while the grains last.
        for (VxUInt32 q = 0; q < VxJobType_NUM; ++q) {
          RequestWorkers(q, io_hand.counts[q]);
          io_hand.counts[q] = 0;
        }
      }
    }
  }
  if (iRun == 0) return;
  if (VxAtomicAdd32(&pBody->iGrainsDone, iRun) != (VxInt32)pBody->uGrains) return;
  DestroyBody(entry, pBody);
  CompleteJob(io_thread, in_handle, VX_JOBHANDLE_INVALID, io_hand);
}

// Runs one job taken from a queue (or handed over): a copy of a shared job's handle, or a job.
// Returns whether it was in_target (which has no continuation).
bool RunOne(ThreadState& io_thread, VxJobHandle in_cur, VxJobHandle in_target, Handover& io_hand) {
  if (in_cur & kCopyBit) {
    RunShared(io_thread, in_cur & ~kCopyBit, io_hand);
    return false;
  }
  JobPoolEntry& entry = EntryOf(in_cur);
  if (entry.uFlags & kEntryShared) {
    RunShared(io_thread, in_cur, io_hand);
    return false;
  }
  VxJobHandle cont = VX_JOBHANDLE_INVALID;
  if (JobBodyInterface* pBody = BodyOf(entry)) {
    Job next = pBody->Execute();
    cont = next.ReleaseHeld();  // the hold on its entry passes to this job's completed word
    DestroyBody(entry, pBody);
  }
  CompleteJob(io_thread, in_cur, cont, io_hand);
  if (in_cur != in_target) return false;
  VX_ASSERT(cont == VX_JOBHANDLE_INVALID);
  return true;
}

// Asks for the workers of the jobs queued so far.
void RequestQueued(Handover& io_hand) {
  for (VxUInt32 q = 0; q < VxJobType_NUM; ++q) {
    RequestWorkers(q, io_hand.counts[q]);
    io_hand.counts[q] = 0;
  }
}

// Runs jobs of the queue until it is empty, the deadline (ticks, 0 = none) has passed or the
// target job has completed.
void WorkerLoop(VxUInt32 in_uQueue, VxInt64 in_iDeadline, VxJobHandle in_target) {
  // The waiting thread has its own spin before sleeping; lent workers linger briefly.
  const VxUInt32 uLingerUs = in_uQueue == VxJobType_AudioMgr ? 0 : kWorkerLingerUs;
  ThreadState& thread = MyThread();
  Handover hand(in_uQueue);
  // A dependent handed over by a completion runs first, then the jobs taken from the queue. The
  // releases put off while a run of taken jobs goes are counted before the next jobs are looked
  // for, and before the worker leaves.
  VxJobHandle taken[kMaxTakenJobs];
  VxUInt32 uTaken = TakeJobsOrLinger(in_uQueue, taken, uLingerUs), uNextTaken = 0;
  while (uTaken) {
    VxJobHandle cur = hand.held;
    if (cur == VX_JOBHANDLE_INVALID) cur = taken[uNextTaken++];
    hand.held = VX_JOBHANDLE_INVALID;
    VX_ASSERT(cur != VX_JOBHANDLE_INVALID);
    const bool bTarget = RunOne(thread, cur, in_target, hand);
    if (bTarget) break;
    if (in_iDeadline != 0) {
      VxInt64 iNow;
      PerformanceCounter(&iNow);
      if (iNow >= in_iDeadline) break;
    }
    if (hand.held == VX_JOBHANDLE_INVALID && uNextTaken == uTaken) FlushDeferred(hand);
    RequestQueued(hand);
    if (hand.held == VX_JOBHANDLE_INVALID && uNextTaken == uTaken) {
      uNextTaken = 0;
      uTaken = TakeJobsOrLinger(in_uQueue, taken, uLingerUs);
    }
  }
  FlushDeferred(hand);
  RequestQueued(hand);
  const VxInt32 iReq = VxAtomicDec32(&g_state.requestedWorkers[in_uQueue].value);
  if (iReq < 0) {
    VX_ASSERT_MSG("iReqWorkers >= 0 || !\"Job worker function was called more often than it was requested!\"");
    PostError(VX::Monitor::ErrorCode_JobWorkerFuncCallMismatch);
    VxAtomicInc32(&g_state.requestedWorkers[in_uQueue].value);
  }
  // What this worker took and did not run goes back (a copy that finds the FIFO full is run here:
  // the overflow stack cannot hold copies).
  if (hand.held != VX_JOBHANDLE_INVALID) Enqueue(in_uQueue, hand.held);
  while (uNextTaken < uTaken) {
    const VxJobHandle h = taken[uNextTaken++];
    if (!(h & kCopyBit)) {
      Enqueue(in_uQueue, h);
    } else if (!g_state.queues[in_uQueue].fifo.Enqueue(h)) {
      Handover late(in_uQueue);
      RunShared(thread, h & ~kCopyBit, late);
      FlushDeferred(late);
      if (late.held != VX_JOBHANDLE_INVALID) {
        Enqueue(in_uQueue, late.held);
        ++late.counts[in_uQueue];
      }
      RequestQueued(late);
    }
  }
  // A job queued after this worker's last look found the count still up and asked for nobody.
  if (!QueueEmpty(in_uQueue)) RequestWorkers(in_uQueue, 1);
}

void WorkerFunction(VxUInt32 in_uJobType, VxUInt32 in_uMaxDurationUs) {
  if (!g_state.bInitialized || in_uJobType >= VX_NUM_EXTERNAL_JOB_TYPES) {
    VX_ASSERT(in_uJobType < VX_NUM_EXTERNAL_JOB_TYPES);
    return;
  }
  // Term waits for this count too: the requested count drops before the worker's last look at
  // its queue.
  VxAtomicInc32(&g_state.iWorkersInside.value);
  VxInt64 iDeadline = 0;
  if (in_uMaxDurationUs != 0) {
    PerformanceCounter(&iDeadline);
    iDeadline += (VxInt64)in_uMaxDurationUs * (VxInt64)(g_fFreqRatio / 1000.0f);
  }
  WorkerLoop(in_uJobType, iDeadline, VX_JOBHANDLE_INVALID);
  VX::TempAlloc::ReleaseBlocksForThread(VX::TempAlloc::Type_AudioRender);
  g_state.slab.ReleaseActiveSlabForThread();
  VxAtomicDec32(&g_state.iWorkersInside.value);
}

// ---- Entries ----

VXRESULT GrowPool(VxUInt32 in_uSeenPages) {
  VxAutoLock<CVxLock> lock(g_state.growLock);
  const VxUInt32 uPages = LoadU32(&g_state.uNumPages);
  if (uPages != in_uSeenPages) return VX_Success;  // another thread grew it
  if (uPages >= kMaxPages) return VX_MaxReached;
  void* pPage = VxAllocAligned(VxMemID_SoundEngine, sizeof(JobPage), alignof(JobPage));
  if (!pPage) return VX_InsufficientMemory;
  VxMemSet(pPage, 0, (VxUInt32)sizeof(JobPage));
  __atomic_store_n(&g_state.pages[uPages], static_cast<JobPage*>(pPage), __ATOMIC_RELEASE);
  __atomic_store_n(&g_state.uNumPages, uPages + 1, __ATOMIC_RELEASE);
  return VX_Success;
}

// The pool index a count of claims stands for, with in_uPages pages: the entries in turn, page
// after page (no 64-bit division on the way, and none at all with one page).
inline VxUInt64 IndexOfClaim(VxUInt64 in_uClaim, VxUInt32 in_uPages) {
  const VxUInt32 uPage = in_uPages == 1 ? 0u : (VxUInt32)(in_uClaim >> kPageBits) % in_uPages;
  return ((VxUInt64)uPage << kPageBits) | (in_uClaim & (kPageEntries - 1));
}

// The thread's next claim: from its run, taking a new run from the write index when it is used
// up or was taken before the last Init.
inline VxUInt64 NextClaim(ThreadState& io_thread) {
  const VxUInt32 uEpoch = __atomic_load_n(&g_state.uEpoch, __ATOMIC_RELAXED);
  if (io_thread.uClaimNext == io_thread.uClaimEnd || io_thread.uEpoch != uEpoch) {
    io_thread.uClaimEnd = (VxUInt64)VxAtomicAdd64(&g_state.iWriteIndex, kClaimRun) + 1;
    io_thread.uClaimNext = io_thread.uClaimEnd - kClaimRun;
    io_thread.uEpoch = uEpoch;
  }
  return io_thread.uClaimNext++;
}

VXRESULT ClaimEntry(ThreadState& io_thread, VxJobHandle& out_handle) {
  for (;;) {
    const VxUInt32 uPages = LoadU32(&g_state.uNumPages);
    const VxUInt64 uCapacity = (VxUInt64)uPages * kPageEntries;
    for (VxUInt64 uTry = 0; uTry < uCapacity; ++uTry) {
      const VxUInt64 uClaim = NextClaim(io_thread);
      const VxUInt64 uIndex = IndexOfClaim(uClaim, uPages);
      JobPoolEntry& entry = EntryAt(uIndex);
      const VxInt64 iGen = VxAtomicLoad64(&entry.iGeneration);
      if (((VxUInt64)iGen & kIndexMask) != 0) continue;  // in use
      if (!VxAtomicCas64(&entry.iGeneration, iGen + 1, iGen)) continue;
      // The entry's last job named its continuation in its completed word, and held that entry
      // while the word could be read: no longer.
      const VxUInt64 uLast = LoadDependents(entry);
      if (IsCompletedWord(uLast)) {
        __atomic_store_n(&entry.uDependents, (VxUInt64)0, __ATOMIC_RELAXED);
        ReleaseEntry(ContinuationOf(uLast));  // nothing when it named none
      }
      out_handle = ((VxUInt64)iGen & ~kIndexMask) | uIndex;
      // The next claim takes the next entry, last written by whichever thread completed its job:
      // its lines come in while this job is filled.
      VX::PrefetchWrite(&EntryAt(IndexOfClaim(uClaim + 1, uPages)));
      return VX_Success;
    }
    const VXRESULT eRes = GrowPool(uPages);
    if (eRes == VX_MaxReached) {
      VX_ASSERT_MSG("!\"Maximum number of jobs reached. You probably have an infinite loop somewhere.\"");
      return eRes;
    }
    if (eRes != VX_Success) return eRes;
  }
}

}  // namespace

VXRESULT AllocBody(VxUInt32 in_uType, size_t in_uSize, size_t in_uAlign, void*& out_pStorage) {
  out_pStorage = nullptr;
  if (!g_state.bInitialized) return VX_Fail;
  if (in_uType >= VxJobType_NUM) return VX_InvalidParameter;
  // Padding for the alignment may be needed even in an empty slab.
  if (in_uSize + in_uAlign > g_state.slab.UsableSize()) return VX_InvalidParameter;
  out_pStorage = AllocSlab(in_uSize, in_uAlign);
  return out_pStorage ? VX_Success : VX_InsufficientMemory;
}

void* AllocSlab(size_t in_uSize, size_t in_uAlign) {
  void* p = g_state.slab.Alloc(in_uSize, (VxUInt32)in_uAlign);
  if (p || in_uSize > g_state.slab.UsableSize()) return p;
  // Out of memory: report once, then wait for memory to come back.
  PostError(VX::Monitor::ErrorCode_JobMgrOutOfMemory);
  while (!(p = g_state.slab.Alloc(in_uSize, (VxUInt32)in_uAlign))) VxSleep(1);
  return p;
}

void FreeSlab(void* in_pMemory) { g_state.slab.Free(in_pMemory); }
VxUInt32 SlabUsableSize() { return g_state.slab.UsableSize(); }

VXRESULT ClaimJob(VxUInt32 in_uType, VxJobHandle& out_handle, void*& out_pInlineBody) {
  out_handle = VX_JOBHANDLE_INVALID;
  out_pInlineBody = nullptr;
  if (!g_state.bInitialized) return VX_Fail;
  if (in_uType >= VxJobType_NUM) return VX_InvalidParameter;
  ThreadState& thread = MyThread();
  const VXRESULT eRes = ClaimEntry(thread, out_handle);
  if (eRes != VX_Success) return eRes;
  CountOne(thread, &thread.pSlot->iCreated);
  out_pInlineBody = EntryOf(out_handle).body;
  return VX_Success;
}

void PublishJob(DispatchableJobHandle& out_handle, VxJobHandle in_claimed, JobBodyInterface* in_pBody,
                VxUInt32 in_uType, const char* in_pszName, VxUInt32 in_uCategory) {
  JobPoolEntry& entry = EntryOf(in_claimed);
  VxUInt16 uFlags = 0;
  if (static_cast<void*>(in_pBody) == static_cast<void*>(entry.body)) {
    uFlags = kEntryInlineBody;
  } else if (in_pBody) {
    uFlags = kEntrySlabBody;
    std::memcpy(entry.body, &in_pBody, sizeof(in_pBody));
  }
  entry.uType = (VxUInt16)in_uType;  // a type above 3 was refused by the claim
  entry.uFlags = uFlags;
  JobLabel& label = LabelAt(in_claimed & kIndexMask);
  label.pszName = in_pszName;
  label.uCategory = in_uCategory;
  // Published to other threads by the dispatch (or by whatever hands them the handle).
  __atomic_store_n(&entry.uDependents, (VxUInt64)0, __ATOMIC_RELAXED);
  __atomic_store_n(&entry.iPending, kNotDispatched, __ATOMIC_RELEASE);
  out_handle = DispatchableJobHandle(in_claimed);
}

VXRESULT CreateJob(DispatchableJobHandle& out_handle, JobBodyInterface* in_pBody, VxUInt32 in_uType,
                   const char* in_pszName, VxUInt32 in_uCategory) {
  out_handle = DispatchableJobHandle();
  VxJobHandle handle = VX_JOBHANDLE_INVALID;
  void* pInline = nullptr;
  const VXRESULT eRes = ClaimJob(in_uType, handle, pInline);
  if (eRes != VX_Success) {
    if (in_pBody) {
      in_pBody->~JobBodyInterface();
      FreeSlab(in_pBody);
    }
    return eRes;
  }
  PublishJob(out_handle, handle, in_pBody, in_uType, in_pszName, in_uCategory);
  return VX_Success;
}

VXRESULT CreateSharedJob(DispatchableJobHandle& out_handle, SharedJobBodyInterface* in_pBody, VxUInt32 in_uType,
                         const char* in_pszName, VxUInt32 in_uCategory) {
  if (in_pBody->uHelperType >= VxJobType_NUM) {
    out_handle = DispatchableJobHandle();
    in_pBody->~SharedJobBodyInterface();
    FreeSlab(in_pBody);
    return VX_InvalidParameter;
  }
  const VXRESULT eRes = CreateJob(out_handle, in_pBody, in_uType, in_pszName, in_uCategory);
  if (eRes != VX_Success) return eRes;
  JobPoolEntry& entry = EntryOf(out_handle.Get());
  entry.uFlags = (VxUInt16)(entry.uFlags | kEntryShared);
  // Published with the rest of the entry by the dispatch that makes the job ready.
  const VxUInt64 uTag = (out_handle.Get() >> kIndexBits) & 0xFFFFFFFFu;
  __atomic_store_n(&entry.iSharedCursor, (VxInt64)((uTag << 32) | in_pBody->uGrains), __ATOMIC_RELAXED);
  return VX_Success;
}

const char* GetPlatformInternalWorkerName(VxUInt32) {
  VX_ASSERT_MSG("!\"Platform does not have platform-specific internal workers.\"");
  return nullptr;
}

void GetPlatformInternalThreadProperties(VxUInt32, VxThreadProperties& out_properties) {
  VX_ASSERT_MSG("!\"Platform does not have platform-specific internal workers.\"");
  VxGetDefaultThreadProperties(out_properties);
}

void HoldEntry(VxJobHandle in_handle) {
  if (in_handle == VX_JOBHANDLE_INVALID || !g_state.bInitialized) return;
  VxAtomicAdd64(&EntryOf(in_handle).iGeneration, 1);
}

void ReleaseEntry(VxJobHandle in_handle) {
  if (in_handle == VX_JOBHANDLE_INVALID || !g_state.bInitialized) return;
  const VxInt64 iAfter = VxAtomicAdd64(&EntryOf(in_handle).iGeneration, -1);
  VX_ASSERT(((VxUInt64)iAfter & kIndexMask) != kIndexMask && "a hold released twice");
  (void)iAfter;
}

VxInt32 GetNumActiveJobs() { return (VxInt32)CountActiveJobs(); }
VxInt32 GetNumRequestedWorkers(VxUInt32 in_uType) {
  return in_uType < VxJobType_NUM ? VxAtomicLoad32(&g_state.requestedWorkers[in_uType].value) : 0;
}

// Dispatch of several handles; with in_bOnlyIfIdle, workers are asked for only for queues with
// none at work.
void Dispatch(const VxJobHandle* in_pHandles, VxUInt32 in_uCount, bool in_bOnlyIfIdle) {
  VxInt32 counts[VxJobType_NUM] = {0, 0, 0, 0};
  for (VxUInt32 i = 0; i < in_uCount; ++i) {
    const VxJobHandle h = in_pHandles[i];
    if (h == VX_JOBHANDLE_INVALID) {
      VX_ASSERT_MSG("jobHandle != VX_JOBHANDLE_INVALID");
      continue;
    }
    JobPoolEntry& entry = EntryOf(h);
    const VxUInt32 uQueue = QueueOf(entry.uType);
    // Only the creator adds links, before this; each link's prerequisite takes it off once. With
    // every link taken off (or none made), nobody else writes the count any more: a store makes
    // the job ready without a locked operation.
    bool bReady;
    if (__atomic_load_n(&entry.iPending, __ATOMIC_ACQUIRE) == kNotDispatched) {
      __atomic_store_n(&entry.iPending, 0, __ATOMIC_RELAXED);
      bReady = true;
    } else {
      bReady = VxAtomicAnd32(&entry.iPending, ~kNotDispatched) == 0;
    }
    if (!bReady) continue;
    if (entry.uFlags & kEntryShared)
      QueueShared(h, uQueue);
    else
      Enqueue(uQueue, h);
    ++counts[uQueue];
  }
  for (VxUInt32 q = 0; q < VxJobType_NUM; ++q) {
    if (counts[q] == 0) continue;
    if (in_bOnlyIfIdle && VxAtomicLoad32(&g_state.requestedWorkers[q].value) != 0) continue;
    RequestWorkers(q, counts[q]);
  }
}

// Puts the job on the prerequisite's list of dependents (or on what took the list over); false
// when the prerequisite and all it led to had completed. The caller adds the links to the job's
// pending count before the job is dispatched: a prerequisite completing before that takes its
// link off first, and the count, offset by the not-dispatched bit, cannot reach 0 meanwhile.
bool LinkDependency(VxJobHandle in_job, VxJobHandle in_prerequisite) {
  JobHandleList* pNode = nullptr;
  VxJobHandle pre = in_prerequisite;
  while (pre != VX_JOBHANDLE_INVALID) {
    JobPoolEntry& entry = EntryOf(pre);
    const VxUInt64 uHead = LoadDependents(entry);
    if (IsCompletedWord(uHead)) {
      pre = ContinuationOf(uHead);  // wait on what took it over
      continue;
    }
    // Completed between the two reads (the prerequisite's entry is held, see HoldEntry): its
    // completed word is there now.
    if (!Matches(entry, pre)) continue;
    if (uHead == 0) {
      // The first dependent on the list takes no node.
      if (!CasDependents(entry, IndexWord(in_job), 0)) continue;
      if (pNode) FreeDependencyNode(pNode);
      return true;
    }
    if (!pNode) {
      pNode = AllocDependencyNode((VxUInt32)(pre & kIndexMask));
      pNode->handle = in_job;
    }
    pNode->uNext = uHead;
    if (CasDependents(entry, NodeWord(pNode), uHead)) return true;
  }
  if (pNode) FreeDependencyNode(pNode);
  return false;
}

void AddDependency(VxJobHandle in_job, VxJobHandle in_prerequisite) {
  if (in_job == VX_JOBHANDLE_INVALID) return;
  if (LinkDependency(in_job, in_prerequisite)) VxAtomicInc32(&EntryOf(in_job).iPending);
}

}  // namespace Internal

using namespace Internal;

// ---- Job ----

// The hold is taken before the dispatch, while the job cannot have run.
Job::Job(DispatchableJobHandle&& io_handle, VxUInt32 in_uValue) : m_uValue(in_uValue), m_handle(io_handle.Get()) {
  const VxJobHandle h = io_handle.Release();
  Internal::HoldEntry(h);
  Dispatch(&h, 1, true);
}

Job::Job(DispatchableJobHandle&& io_handle, VxUInt32 in_uValue, const Job& in_prerequisite)
    : m_uValue(in_uValue), m_handle(io_handle.Get()) {
  const VxJobHandle h = io_handle.Release();
  Internal::HoldEntry(h);
  if (in_prerequisite.Handle().IsValid()) Internal::AddDependency(h, in_prerequisite.Handle().Get());
  Dispatch(&h, 1, false);
}

// ---- Lifecycle ----

void GetDefaultSettings(VxJobMgrSettings& out_settings) {
  out_settings.pfnRequestWorker = nullptr;
  for (VxUInt32 i = 0; i < VX_NUM_EXTERNAL_JOB_TYPES; ++i) out_settings.uMaxWorkers[i] = 0;
  out_settings.uInitialSlabCount = 1;
  out_settings.uSlabSize = 8192;
  out_settings.pUserData = nullptr;
}

namespace {
// The most workers the integration may lend at once, over every external type, for the memory
// made ready for them at Init: counted up to 32 (a larger setting says "as many as you like", not
// how many threads will come).
VxUInt32 LentWorkerCount() {
  constexpr VxUInt32 kMaxCounted = 32;
  VxUInt32 uLent = 0;
  for (VxUInt32 q = 0; q < VX_NUM_EXTERNAL_JOB_TYPES; ++q) {
    const VxInt32 iMax = VxAtomicLoad32(&g_state.maxWorkers[q]);
    if (iMax > 0) uLent += (VxUInt32)iMax < kMaxCounted ? (VxUInt32)iMax : kMaxCounted;
  }
  return uLent < kMaxCounted ? uLent : kMaxCounted;
}
}  // namespace

VXRESULT Init(const VxJobMgrSettings& in_settings) {
  UpdatePerformanceFrequency();
  if (g_state.bInitialized) return VX_PartialSuccess;
  const bool bCallback = in_settings.pfnRequestWorker != nullptr;
  for (VxUInt32 q = 0; q < VxJobType_NUM; ++q) {
    VxAtomicStore32(&g_state.requestedWorkers[q].value, 0);
    VxInt32 iMax = 1;
    if (q < VX_NUM_EXTERNAL_JOB_TYPES) iMax = bCallback ? (VxInt32)in_settings.uMaxWorkers[q] : 0;
    VxAtomicStore32(&g_state.maxWorkers[q], iMax);
  }
  // Each lent worker carves job bodies from an active slab of its own and may leave a full one
  // behind until its jobs complete: made now, those slabs keep steady frames off the system
  // allocator whichever threads the frame's jobs land on.
  const VxUInt32 uLent = LentWorkerCount();
  VXRESULT eRes = g_state.slab.Init(in_settings.uInitialSlabCount + 2 * uLent, in_settings.uSlabSize);
  if (eRes != VX_Success) return eRes;
  eRes = VxCreateEvent(g_state.internalEvent);
  g_state.settings = in_settings;
  for (VxUInt32 q = 0; q < VxJobType_NUM && eRes == VX_Success; ++q) {
    eRes = g_state.queues[q].fifo.Init(kQueueEntries);
    VxAtomicStore64(&g_state.queues[q].iOverflowHead, 0);
  }
  VxAtomicStore64(&g_state.iWriteIndex, (VxInt64)kPageEntries - 1);
  __atomic_store_n(&g_state.uEpoch, g_state.uEpoch + 1, __ATOMIC_RELAXED);
  ResetJobCounts();
  __atomic_store_n(&g_state.uNumPages, 0u, __ATOMIC_RELEASE);
  if (eRes == VX_Success) eRes = GrowPool(0);
  g_state.uMaxPeakBytes = 0;
  g_state.uMaxPeakSlabs = 0;
  g_state.bInitialized = true;
  // Every lent worker that runs render jobs allocates its scratch from a block of its own.
  VX::TempAlloc::SetWorkerBlockReserve(VX::TempAlloc::Type_AudioRender, uLent);
  if (eRes != VX_Success) {
    Term();
    return eRes;
  }
  return VX_Success;
}

void Term() {
  if (!g_state.bInitialized) return;
  // Lent workers still inside the worker function must return first. The internal queue has no
  // thread of its own: a request for it may stay pending with nobody to serve it.
  // A worker leaving may ask for one more before it is out, so both counts must be 0 at once.
  for (;;) {
    bool bBusy = VxAtomicLoad32(&g_state.iWorkersInside.value) > 0;
    for (VxUInt32 q = 0; q < VX_NUM_EXTERNAL_JOB_TYPES; ++q) bBusy |= VxAtomicLoad32(&g_state.requestedWorkers[q].value) > 0;
    if (!bBusy) break;
    VxSleep(1);
  }
  VxAtomicStore32(&g_state.requestedWorkers[VxJobType_AudioMgr].value, 0);
  for (VxUInt32 q = 0; q < VxJobType_NUM; ++q) {
    if (((VxUInt64)VxAtomicLoad64(&g_state.queues[q].iOverflowHead) & 0xFFFFFFFFu) != 0)
      VX_ASSERT_MSG("m_readPos == m_writePos");
    VxAtomicStore64(&g_state.queues[q].iOverflowHead, 0);
    // Copies of shared jobs' handles may outlive their jobs in a queue nobody served since; a
    // job still queued is a fault.
    VxJobHandle left;
    while (g_state.queues[q].fifo.Dequeue(left))
      if (!(left & kCopyBit)) VX_ASSERT_MSG("m_readPos == m_writePos");
    g_state.queues[q].fifo.Term();
  }
  {
    VxAutoLock<CVxLock> lock(g_state.growLock);
    const VxUInt32 uPages = LoadU32(&g_state.uNumPages);
    for (VxUInt32 i = 0; i < uPages; ++i) {
      VxFree(VxMemID_SoundEngine, g_state.pages[i]);
      g_state.pages[i] = nullptr;
    }
    __atomic_store_n(&g_state.uNumPages, 0u, __ATOMIC_RELEASE);
  }
  VxMemSet(&g_state.settings, 0, sizeof(g_state.settings));
  VX::TempAlloc::SetWorkerBlockReserve(VX::TempAlloc::Type_AudioRender, 0);
  if (g_state.internalEvent) VxDestroyEvent(g_state.internalEvent);
  g_state.slab.Term();
  ResetJobCounts();
  g_state.bInitialized = false;
}

bool IsInitialized() { return g_state.bInitialized; }

VxUInt32 GetMaximumWorkers(VxUInt32 in_uType) {
  if (in_uType >= VxJobType_NUM) return 0;
  return HasCallback() ? (VxUInt32)VxAtomicLoad32(&g_state.maxWorkers[in_uType]) : 1;
}

bool HasRequestWorkerCallback() { return HasCallback(); }

void SetMaxActiveWorkers(VxUInt32 in_uType, VxUInt32 in_uCount) {
  if (!HasCallback() || in_uType >= VX_NUM_EXTERNAL_JOB_TYPES) return;
  VxAtomicStore32(&g_state.maxWorkers[in_uType], (VxInt32)in_uCount);
}

// ---- Jobs ----

VXRESULT JobCreateEmpty(DispatchableJobHandle& out_handle, VxUInt32 in_uType, const char* in_pszName) {
  return CreateJob(out_handle, nullptr, in_uType, in_pszName, 0);
}

void JobAddDependency(DispatchableJobHandle& io_job, const NondispatchableJobHandle& in_prerequisite) {
  if (!io_job.IsValid() || !in_prerequisite.IsValid()) return;
  Internal::AddDependency(io_job.Get(), in_prerequisite.Get());
}

void JobDispatch(DispatchableJobHandle& io_job) {
  const VxJobHandle h = io_job.Release();
  Dispatch(&h, 1, false);
}

void JobDispatch(DispatchableJobHandle* io_pJobs, VxUInt32 in_uCount) {
  // In batches of a stack array; empty slots are skipped.
  VxJobHandle batch[64];
  VxUInt32 uInBatch = 0;
  for (VxUInt32 i = 0; io_pJobs && i < in_uCount; ++i) {
    if (!io_pJobs[i].IsValid()) continue;
    batch[uInBatch++] = io_pJobs[i].Release();
    if (uInBatch == VX_ARRAYSIZE(batch)) {
      Dispatch(batch, uInBatch, false);
      uInBatch = 0;
    }
  }
  if (uInBatch) Dispatch(batch, uInBatch, false);
}

Job WhenAll(const Job* in_pJobs, VxUInt32 in_uCount, const char* in_pszName, VxUInt32 in_uType) {
  DispatchableJobHandle handle;
  const VXRESULT eRes = JobCreateEmpty(handle, in_uType, in_pszName);
  if (eRes != VX_Success) return Job(eRes);
  // The jobs' entries were last written by the threads that ran them: their lines are asked for
  // a few jobs ahead.
  constexpr VxUInt32 kAhead = 8;
  for (VxUInt32 i = 0; in_pJobs && i < in_uCount && i < kAhead; ++i)
    if (in_pJobs[i].Handle().IsValid()) VX::PrefetchWrite(&EntryOf(in_pJobs[i].Handle().Get()));
  // The links are counted into the join's pending count at once, before its dispatch.
  VxInt32 iLinked = 0;
  for (VxUInt32 i = 0; in_pJobs && i < in_uCount; ++i) {
    if (i + kAhead < in_uCount && in_pJobs[i + kAhead].Handle().IsValid())
      VX::PrefetchWrite(&EntryOf(in_pJobs[i + kAhead].Handle().Get()));
    if (in_pJobs[i].Handle().IsValid() && LinkDependency(handle.Get(), in_pJobs[i].Handle().Get())) ++iLinked;
  }
  if (iLinked) VxAtomicAdd32(&EntryOf(handle.Get()).iPending, iLinked);
  return Job(std::move(handle), in_uType);
}

VXRESULT WorkUntilDone(const Job& in_job) {
  if (!g_state.bInitialized) return VX_Fail;
  static CVxLock s_lock;
  VxAutoLock<CVxLock> lock(s_lock);

  DispatchableJobHandle signal;
  const VXRESULT eRes = JobCreateEmpty(signal, VxJobType_AudioMgr, "VX JobMgr Signal WorkUntilDone");
  if (eRes != VX_Success) return eRes;
  JobAddDependency(signal, in_job.Handle());
  const VxJobHandle target = signal.Get();
  JobDispatch(signal);

  // Work queued for this thread is always announced by one signal of the event; the spin before
  // each wait only saves the wake-up when the work comes soon.
  VxInt64 iStart;
  PerformanceCounter(&iStart);
  const VxUInt32 uSpinUs = WaiterSpinUs();
  SpinForWork(VxJobType_AudioMgr, uSpinUs);
  VxWaitForEvent(g_state.internalEvent);
  if (VxAtomicLoad32(&g_state.requestedWorkers[VxJobType_AudioMgr].value) != 1)
    VX_ASSERT_MSG("VxAtomicLoad32(&g_requestedWorkers[VxJobType_AudioMgr]) == 1");
  for (;;) {
    WorkerLoop(VxJobType_AudioMgr, 0, target);
    if (!Matches(EntryOf(target), target)) break;
    SpinForWork(VxJobType_AudioMgr, uSpinUs);
    VxWaitForEvent(g_state.internalEvent);
  }
  VxInt64 iEnd;
  PerformanceCounter(&iEnd);
  NoteWait(iEnd - iStart);
  g_state.slab.ReleaseActiveSlabForThread();
  VX::MemoryMgr::TrimForThread();
  return VX_Success;
}

bool AllJobsAreComplete() { return CountActiveJobs() == 0; }

void GetMemoryStats(VxJobMgrMemStats& out_stats) {
  CVxSlabAllocator::Usage usage;
  g_state.slab.GetUsage(usage);
  g_state.slab.ResetPeaks();
  if (usage.uPeakBytes > g_state.uMaxPeakBytes) g_state.uMaxPeakBytes = usage.uPeakBytes;
  if (usage.uPeakReservedSlabs > g_state.uMaxPeakSlabs) g_state.uMaxPeakSlabs = usage.uPeakReservedSlabs;
  out_stats.uPeakBytesUsed = usage.uPeakBytes;
  out_stats.uPeakSlabsReserved = usage.uPeakReservedSlabs;
  out_stats.uMaxPeakBytesUsed = g_state.uMaxPeakBytes;
  out_stats.uMaxPeakSlabsReserved = g_state.uMaxPeakSlabs;
}

// ---- Graphs ----

JobGraphBuilder::JobGraphBuilder(VxUInt32 in_uNumJobs, const char* in_pszName, VxUInt32 in_uType)
    : m_pHandles(nullptr), m_uNumJobs(in_uNumJobs), m_uType(in_uType), m_bOwned(true), m_bFromSlab(false) {
  if (!g_state.bInitialized) return;
  if (in_uNumJobs == 1) {
    m_pHandles = &m_single;
    m_bOwned = false;
    return;
  }
  if (in_uNumJobs != 0) {
    // A big graph's array does not fit in a slab: it then comes from the memory manager.
    const size_t uBytes = sizeof(DispatchableJobHandle) * in_uNumJobs;
    void* pMem = nullptr;
    if (uBytes + alignof(DispatchableJobHandle) <= g_state.slab.UsableSize()) {
      pMem = AllocSlab(uBytes, alignof(DispatchableJobHandle));
      m_bFromSlab = pMem != nullptr;
    } else {
      pMem = VxAlloc(VxMemID_JobMgr, uBytes);
    }
    if (!pMem) return;
    m_pHandles = static_cast<DispatchableJobHandle*>(pMem);
    for (VxUInt32 i = 0; i < in_uNumJobs; ++i) VxPlacementNew(&m_pHandles[i]) DispatchableJobHandle();
  }
  JobCreateEmpty(m_completion, in_uType, in_pszName);
}

JobGraphBuilder::JobGraphBuilder(DispatchableJobHandle* in_pHandles, VxUInt32 in_uNumJobs, const char* in_pszName,
                                 VxUInt32 in_uType)
    : m_pHandles(in_pHandles), m_uNumJobs(in_uNumJobs), m_uType(in_uType), m_bOwned(false), m_bFromSlab(false) {
  if (!g_state.bInitialized || (!in_pHandles && in_uNumJobs != 0)) {
    m_pHandles = nullptr;  // not ready
    return;
  }
  if (in_uNumJobs != 1) JobCreateEmpty(m_completion, in_uType, in_pszName);
}

JobGraphBuilder::~JobGraphBuilder() {
  // Jobs created but never dispatched would hold their pool entries for ever.
  VX_ASSERT(!m_completion.IsValid());
  if (m_bOwned && m_pHandles) {
    if (m_bFromSlab)
      FreeSlab(m_pHandles);
    else
      VxFree(VxMemID_JobMgr, m_pHandles);
  }
  m_pHandles = nullptr;
}

VXRESULT JobGraphBuilder::Attach(VxUInt32 /*in_idx*/, VXRESULT in_eCreate) {
  // The completion job is linked to every job at dispatch, counted at once.
  return in_eCreate;
}

VXRESULT JobGraphBuilder::AddDependency(VxUInt32 in_i, VxUInt32 in_j) {
  if (in_i >= m_uNumJobs || in_j >= m_uNumJobs || !m_pHandles) return VX_InvalidParameter;
  if (!m_pHandles[in_i].IsValid() || !m_pHandles[in_j].IsValid()) return VX_InvalidParameter;
  JobAddDependency(m_pHandles[in_i], m_pHandles[in_j].MakeReadable());
  return VX_Success;
}

VXRESULT JobGraphBuilder::AddDependency(VxUInt32 in_i, const Job& in_job) {
  if (in_i >= m_uNumJobs || !m_pHandles || !m_pHandles[in_i].IsValid()) return VX_InvalidParameter;
  JobAddDependency(m_pHandles[in_i], in_job.Handle());
  return VX_Success;
}

Job JobGraphBuilder::DispatchGraph() {
  if (m_uNumJobs == 1) {
    // The graph's one job completes it (a slot left empty: nothing to wait for).
    if (!m_pHandles) return Job(VX_InsufficientMemory);
    if (!m_pHandles[0].IsValid()) return Job(VX_Success);
    return Job(std::move(m_pHandles[0]), m_uSingleType, Job());
  }
  if ((m_uNumJobs != 0 && !m_pHandles) || !m_completion.IsValid()) return Job(VX_InsufficientMemory);
  VxInt32 iLinked = 0;
  for (VxUInt32 i = 0; i < m_uNumJobs; ++i)
    if (m_pHandles[i].IsValid() && LinkDependency(m_completion.Get(), m_pHandles[i].Get())) ++iLinked;
  if (iLinked) VxAtomicAdd32(&EntryOf(m_completion.Get()).iPending, iLinked);
  // In batches, so that workers are asked for once per batch rather than once per job.
  JobDispatch(m_pHandles, m_uNumJobs);
  return Job(std::move(m_completion), m_uType);
}

}  // namespace JobMgr
}  // namespace VX
