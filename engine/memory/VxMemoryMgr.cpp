#include "memory/VxMemoryMgr.h"

#include <sys/mman.h>

#include <cstring>

#include "base/VxAssert.h"
#include "base/VxPlatform.h"
#include "memory/VxMemDebugTool.h"
#include "memory/VxSpinLock.h"
#include "memory/VxStompAllocator.h"
#include "memory/VxTempAlloc.h"
#include "monitor/VxMonitor.h"

#include "memory/VxSpanAlloc.h"

using VXPLATFORM::VxAtomicLoad64;

// ---- Address space for the span allocator ------------------------------------------------------

namespace VXPLATFORM {

namespace {
// The size of a large page where the system offers them to a mapping that asks.
constexpr size_t kLargePageSize = size_t(2) << 20;
}  // namespace

void* AllocVM(size_t in_size, size_t*) {
#ifdef MADV_HUGEPAGE
  // A request of a large page or more is placed on a large-page boundary and asks for large pages:
  // the voices' state and buffers are spread over these maps and each frame touches them all, so
  // with small pages the walks over the voices miss in the address cache as well as in the data
  // caches. The mapping is made one large page longer and the ends outside the aligned range are
  // given back at once, so the caller's range is exactly in_size bytes at the returned address.
  if (in_size >= kLargePageSize && in_size + kLargePageSize > in_size) {
    const size_t uMapped = in_size + kLargePageSize;
    void* pMap = mmap(nullptr, uMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pMap == MAP_FAILED) return nullptr;
    char* const pBegin = static_cast<char*>(pMap);
    char* const pAligned = reinterpret_cast<char*>((reinterpret_cast<VxUIntPtr>(pBegin) + kLargePageSize - 1) &
                                                   ~static_cast<VxUIntPtr>(kLargePageSize - 1));
    char* const pEnd = pBegin + uMapped;
    if (pAligned > pBegin) munmap(pBegin, static_cast<size_t>(pAligned - pBegin));
    if (pEnd > pAligned + in_size) munmap(pAligned + in_size, static_cast<size_t>(pEnd - (pAligned + in_size)));
    madvise(pAligned, in_size, MADV_HUGEPAGE);  // a hint: where it is refused, small pages serve
    return pAligned;
  }
#endif
  void* p = mmap(nullptr, in_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void FreeVM(void* in_pAddress, size_t, size_t, size_t in_release) {
  if (in_release) munmap(in_pAddress, in_release);
}

}  // namespace VXPLATFORM

void vx_rpmalloc_error_callback(const char* in_pszMessage) {
  VXPLATFORM::OutputDebugMsgV("rpmalloc assert: %s\n", in_pszMessage ? in_pszMessage : "");
  VX_ASSERT_MSG("rpmalloc_assert tripped");
}

namespace VX {
namespace MemoryMgr {

const char* const g_aPoolNames[VxMemID_NUM] = {
    "Object",       "Event",         "Structure",     "Media",
    "Game Object",  "Processing",    "Processing (Plug-in)",
    "Streaming",    "Streaming I/O", "Spatial Audio", "Geometry",
    "Reflection/Diffraction Paths",  "Tool Host",     "Monitor Queue",
    "Profiler",     "File Package",  "Sound Engine",  "Integration",
    "Job Manager",  "Temp (Audio Render)",
};

namespace {

// ---- Live state ----------------------------------------------------------------------------

VxMemSettings g_settings = VxMemSettings();

// One statistics cell per 64-byte line, so that threads charging different rows never share one.
struct alignas(64) VxStat64 {
  volatile VxInt64 size;
};
struct alignas(64) VxStat32 {
  volatile VxInt32 count;
};
static_assert(sizeof(VxStat64) == 64 && sizeof(VxStat32) == 64, "one statistics row per cache line");

VxStat64 allocationSizes[kNumStatRows];
VxStat64 peakAllocationSizes[kNumStatRows];
VxStat32 allocCounts[kNumStatRows];
VxStat32 freeCounts[kNumStatRows];

// Written by the profiled thread, read by every allocating thread.
VxThreadID profileThreadID = VX_NULL_THREAD;
volatile VxInt64 profileThreadUsage = 0;

bool s_bInitialized = false;
bool g_bRpmallocInitialized = false;  // the default hook set is in use
bool g_bMemoryDebugToolInitialized = false;

// ---- Default hook set -----------------------------------------------------------------------

// A thread's heap slot: null before InitForThread, the marker once the thread may own a heap but
// has none yet, else the thread's own heap.
void* const kLocalHeapUnassigned = reinterpret_cast<void*>(~VxUIntPtr(0));
thread_local void* sThreadLocalHeap[1] = {nullptr};
VxUInt32 sMaxThreadLocalHeapAllocSize = 0;
CVxSpinLock sGlobalHeapLock;

// The shared heap: used by every thread, only inside sGlobalHeapLock.
vx_rpmalloc_heap_t* sGlobalHeaps[1] = {nullptr};
constexpr int kInstance = 0;
// Bytes of freed huge blocks the default hooks keep mapped for reuse.
constexpr size_t kHugeBlockCacheBytes = size_t(16) << 20;

inline void ReleaseThreadHeap(void* in_pHeap) {
  vx_rpmalloc_heap_release(kInstance, static_cast<vx_rpmalloc_heap_t*>(in_pHeap));
}

// Media blocks and blocks above the thread-heap limit come from the shared heap, as do all blocks
// of a thread that never called InitForThread. A thread's first small block acquires its heap.
vx_rpmalloc_heap_t* GetHeapForAllocation(VxMemID in_memId, size_t in_uSize) {
  if (((VxUInt32)in_memId & VxMemType_Media) || in_uSize > sMaxThreadLocalHeapAllocSize) return sGlobalHeaps[0];
  void* pSlot = sThreadLocalHeap[0];
  if (!pSlot) return sGlobalHeaps[0];
  if (pSlot == kLocalHeapUnassigned) {
    vx_rpmalloc_heap_t* pHeap = vx_rpmalloc_heap_acquire_current(kInstance);
    if (!pHeap) return sGlobalHeaps[0];  // no heap to be had: the shared one still may serve
    sThreadLocalHeap[0] = pHeap;
    return pHeap;
  }
  return static_cast<vx_rpmalloc_heap_t*>(pSlot);
}

void* VxMemMallocDefault(VxMemID in_memId, size_t in_uSize) {
  vx_rpmalloc_heap_t* pHeap = GetHeapForAllocation(in_memId, in_uSize);
  if (pHeap != sGlobalHeaps[0]) return vx_rpmalloc_heap_alloc(kInstance, pHeap, in_uSize);
  VxAutoLock<CVxSpinLock> lock(sGlobalHeapLock);
  return vx_rpmalloc_heap_alloc(kInstance, pHeap, in_uSize);
}

// VxMemMallocDefault that also tells the usable size the statistics charge.
void* VxMemMallocDefaultSized(VxMemID in_memId, size_t in_uSize, size_t* out_uUsable) {
  vx_rpmalloc_heap_t* pHeap = GetHeapForAllocation(in_memId, in_uSize);
  if (pHeap != sGlobalHeaps[0]) return vx_rpmalloc_heap_alloc_sized(kInstance, pHeap, in_uSize, out_uUsable);
  VxAutoLock<CVxSpinLock> lock(sGlobalHeapLock);
  return vx_rpmalloc_heap_alloc_sized(kInstance, pHeap, in_uSize, out_uUsable);
}

void* VxMemMalignDefault(VxMemID in_memId, size_t in_uSize, VxUInt32 in_uAlignment) {
  vx_rpmalloc_heap_t* pHeap = GetHeapForAllocation(in_memId, in_uSize);
  if (pHeap != sGlobalHeaps[0]) return vx_rpmalloc_heap_aligned_alloc(kInstance, pHeap, in_uAlignment, in_uSize);
  VxAutoLock<CVxSpinLock> lock(sGlobalHeapLock);
  return vx_rpmalloc_heap_aligned_alloc(kInstance, pHeap, in_uAlignment, in_uSize);
}

void* VxMemMalignUnfilledDefault(VxMemID in_memId, size_t in_uSize, VxUInt32 in_uAlignment) {
  vx_rpmalloc_heap_t* pHeap = GetHeapForAllocation(in_memId, in_uSize);
  if (pHeap != sGlobalHeaps[0])
    return vx_rpmalloc_heap_aligned_alloc_unfilled(kInstance, pHeap, in_uAlignment, in_uSize);
  VxAutoLock<CVxSpinLock> lock(sGlobalHeapLock);
  return vx_rpmalloc_heap_aligned_alloc_unfilled(kInstance, pHeap, in_uAlignment, in_uSize);
}

void* VxMemReallocDefault(VxMemID in_memId, void* in_pAddress, size_t in_uSize) {
  vx_rpmalloc_heap_t* pTarget = GetHeapForAllocation(in_memId, in_uSize);
  vx_rpmalloc_heap_t* pOwner = vx_rpmalloc_get_heap_for_ptr(kInstance, in_pAddress);
  if (pTarget != sGlobalHeaps[0] && pOwner != sGlobalHeaps[0])
    return vx_rpmalloc_heap_realloc(kInstance, pTarget, in_pAddress, in_uSize, 0);
  VxAutoLock<CVxSpinLock> lock(sGlobalHeapLock);
  return vx_rpmalloc_heap_realloc(kInstance, pTarget, in_pAddress, in_uSize, 0);
}

void* VxMemReallocAlignedDefault(VxMemID in_memId, void* in_pAddress, size_t in_uSize, VxUInt32 in_uAlignment) {
  vx_rpmalloc_heap_t* pTarget = GetHeapForAllocation(in_memId, in_uSize);
  vx_rpmalloc_heap_t* pOwner = vx_rpmalloc_get_heap_for_ptr(kInstance, in_pAddress);
  if (pTarget != sGlobalHeaps[0] && pOwner != sGlobalHeaps[0])
    return vx_rpmalloc_heap_aligned_realloc(kInstance, pTarget, in_pAddress, in_uAlignment, in_uSize, 0);
  VxAutoLock<CVxSpinLock> lock(sGlobalHeapLock);
  return vx_rpmalloc_heap_aligned_realloc(kInstance, pTarget, in_pAddress, in_uAlignment, in_uSize, 0);
}

void VxMemFreeDefault(VxMemID, void* in_pAddress) {
  vx_rpmalloc_heap_t* pOwner = vx_rpmalloc_get_heap_for_ptr(kInstance, in_pAddress);
  if (pOwner != sGlobalHeaps[0]) {
    vx_rpmalloc_heap_free(kInstance, pOwner, in_pAddress);  // null ignored
    return;
  }
  VxAutoLock<CVxSpinLock> lock(sGlobalHeapLock);
  vx_rpmalloc_heap_free(kInstance, pOwner, in_pAddress);
}

size_t VxMemTotalReservedMemorySizeDefault() { return vx_rpmalloc_total_reserved_size(); }

size_t VxMemSizeOfMemoryDefault(VxMemID, void* in_pAddress) {
  return in_pAddress ? vx_rpmalloc_usable_size(kInstance, in_pAddress) : 0;
}

void VxMemInitforThreadDefault() {
  VX_ASSERT(sThreadLocalHeap[0] == nullptr);
  sThreadLocalHeap[0] = kLocalHeapUnassigned;
}

void VxMemTermForThreadDefault() {
  if (sThreadLocalHeap[0] && sThreadLocalHeap[0] != kLocalHeapUnassigned) ReleaseThreadHeap(sThreadLocalHeap[0]);
  sThreadLocalHeap[0] = nullptr;
}

void VxMemTrimForThreadDefault() {
  if (sThreadLocalHeap[0] == kLocalHeapUnassigned) return;
  if (sThreadLocalHeap[0]) ReleaseThreadHeap(sThreadLocalHeap[0]);
  sThreadLocalHeap[0] = kLocalHeapUnassigned;
}

// Installs the default hook set into the live settings: the thread hooks above and the block
// hooks over the span allocator's shared and thread heaps. False when the allocator cannot start; nothing is left running then.
bool InstallDefaultHooks(VxMemSettings& io_live, const VxMemSettings& in_caller) {
  vx_rpmalloc_config_t config;
  std::memset(&config, 0, sizeof(config));
  config.memory_map = in_caller.pfAllocVM;
  config.memory_unmap = in_caller.pfFreeVM;
  config.error_callback = &vx_rpmalloc_error_callback;
  if (in_caller.uVMPageSize) config.page_size = in_caller.uVMPageSize;
  config.memory_limit = in_caller.uMemoryLimit;
  // Freed huge blocks (a bank's data block: megabytes) stay mapped for the next of about their size:
  // content loads and unloads banks again and again, and a fresh mapping's pages cost the system's
  // zeroing at first touch each time. Within the memory limit: the kept bytes go before a mapping
  // the limit would refuse.
  config.huge_cache_limit = kHugeBlockCacheBytes;
  if (vx_rpmalloc_initialize_config(kInstance, &config) != 0) return false;
  sGlobalHeaps[0] = vx_rpmalloc_heap_acquire(kInstance);
  if (!sGlobalHeaps[0]) {
    vx_rpmalloc_finalize(kInstance);
    return false;
  }
  io_live.pfMalloc = &VxMemMallocDefault;
  io_live.pfMalign = &VxMemMalignDefault;
  io_live.pfRealloc = &VxMemReallocDefault;
  io_live.pfReallocAligned = &VxMemReallocAlignedDefault;
  io_live.pfFree = &VxMemFreeDefault;
  io_live.pfTotalReservedMemorySize = &VxMemTotalReservedMemorySizeDefault;
  io_live.pfSizeOfMemory = &VxMemSizeOfMemoryDefault;
  io_live.pfInitForThread = &VxMemInitforThreadDefault;
  io_live.pfTermForThread = &VxMemTermForThreadDefault;
  io_live.pfTrimForThread = &VxMemTrimForThreadDefault;
  sMaxThreadLocalHeapAllocSize = in_caller.uMaxThreadLocalHeapAllocSize;
  g_bRpmallocInitialized = true;
  return true;
}

void TermDefaultHooks() {
  vx_rpmalloc_heap_release(kInstance, sGlobalHeaps[0]);
  sGlobalHeaps[0] = nullptr;
  vx_rpmalloc_finalize(kInstance);
  VX_ASSERT(vx_rpmalloc_total_reserved_size() == 0);
  sMaxThreadLocalHeapAllocSize = 0;
  g_bRpmallocInitialized = false;
}

// ---- Statistics ----------------------------------------------------------------------------

inline bool IsTracked(VxMemID in_memId) { return ((VxUInt32)in_memId & VxMemType_NoTrack) == 0; }

// Row of an ID: its category, or the category's device row. kNumStatRows for an ID whose
// category is out of range, which is then not tracked (rather than charged to another row).
inline VxUInt32 RowOf(VxMemID in_memId) {
  const VxUInt32 id = (VxUInt32)in_memId;
  const VxUInt32 category = id & VxMemID_CategoryMask;
  if (category >= (VxUInt32)VxMemID_NUM) return kNumStatRows;
  return (id & VxMemType_Device) ? category + VxMemID_NUM : category;
}

// Only the profiled thread changes its running total (no other thread passes IsProfiledThread,
// and Start and Stop are its own calls), so the total needs no locked operation of its own: an
// atomic load and store, one locked operation less on every block a bank load allocates.
inline void AddProfiledUsage(VxInt64 in_iDelta) {
  __atomic_store_n(&profileThreadUsage, __atomic_load_n(&profileThreadUsage, __ATOMIC_RELAXED) + in_iDelta,
                   __ATOMIC_RELAXED);
}

// Set by the profiled thread's own Start and cleared by its Stop, so that telling whether a block
// is charged to the profile costs a thread-local read instead of asking the system for the thread.
thread_local bool t_bProfiledThread = false;

inline bool IsProfiledThread() {
  return __atomic_load_n(&profileThreadID, __ATOMIC_RELAXED) != VX_NULL_THREAD && t_bProfiledThread;
}

// ---- Thread block cache ----------------------------------------------------------------------
//
// A thread that allocates many small blocks in a row (a bank load creates an object or two per
// record) opens a cache for the run: its small blocks of the shared heap come from per-class
// stacks refilled kBlocksPerRefill at a time under one acquisition of the shared heap's lock,
// and its statistics are summed per row and added to the shared rows at each refill, at each
// statistics read of the thread and when the run ends. The blocks are ordinary blocks of the
// shared heap, freed one by one by whoever frees them; what the stacks still hold goes back when
// the run ends. Only the default hook set is cached; every other set sees each call as before.
constexpr VxUInt32 kCachedSizeLimit = 1024;  // the span allocator's small classes, 16 bytes apart
constexpr VxUInt32 kCachedClassCount = kCachedSizeLimit / 16;
constexpr VxUInt32 kBlocksPerRefill = 16;

// Statistics a cached run has not yet added to the shared rows.
struct PendingRow {
  VxInt64 iSize;  // net bytes charged
  VxInt64 iPeak;  // the highest iSize reached (0 at the start)
  VxInt32 iAllocs;
  VxInt32 iFrees;
};

struct ThreadBlockCache {
  VxUInt64 uRowsPending;  // bit r: rows[r] holds something
  PendingRow rows[kNumStatRows];
  struct Class {
    VxUInt32 uCount;   // blocks on the stack
    VxUInt32 uUsable;  // their usable size (every block of a class has the same)
    void* aBlocks[kBlocksPerRefill];
  } classes[kCachedClassCount];
};
static_assert(kNumStatRows <= 64, "one pending bit per statistics row");

thread_local ThreadBlockCache* t_pBlockCache = nullptr;
// Caches open on any thread: while none is, no allocation reads the thread-local slot (in a
// library loaded at run time every thread-local read is a call). A thread sees its own increment.
volatile VxInt32 s_iOpenBlockCaches = 0;

// The calling thread's open cache, or null.
inline ThreadBlockCache* OpenBlockCache() {
  return __atomic_load_n(&s_iOpenBlockCaches, __ATOMIC_RELAXED) ? t_pBlockCache : nullptr;
}

// Adds the thread's pending statistics to the shared rows. The peak candidate is the row's value
// before this thread's share plus the highest point that share reached.
void FlushPending(ThreadBlockCache& io_cache) {
  for (VxUInt64 m = io_cache.uRowsPending; m; m &= m - 1) {
    const VxUInt32 row = (VxUInt32)__builtin_ctzll(m);
    PendingRow& r = io_cache.rows[row];
    if (r.iAllocs) VXPLATFORM::VxAtomicAdd32(&allocCounts[row].count, r.iAllocs);
    if (r.iFrees) VXPLATFORM::VxAtomicAdd32(&freeCounts[row].count, r.iFrees);
    const VxInt64 iNew = VXPLATFORM::VxAtomicAdd64(&allocationSizes[row].size, r.iSize);
    const VxInt64 iTop = iNew - r.iSize + r.iPeak;
    VxInt64 iPeak = VxAtomicLoad64(&peakAllocationSizes[row].size);
    while (iPeak < iTop && !VXPLATFORM::VxAtomicCas64(&peakAllocationSizes[row].size, iTop, iPeak))
      iPeak = VxAtomicLoad64(&peakAllocationSizes[row].size);
    r = PendingRow();
  }
  io_cache.uRowsPending = 0;
}

inline void AddPending(ThreadBlockCache& io_cache, VxUInt32 in_row, VxInt64 in_iDelta, VxInt32 in_iAllocs,
                       VxInt32 in_iFrees) {
  PendingRow& r = io_cache.rows[in_row];
  r.iSize += in_iDelta;
  if (r.iSize > r.iPeak) r.iPeak = r.iSize;
  r.iAllocs += in_iAllocs;
  r.iFrees += in_iFrees;
  io_cache.uRowsPending |= VxUInt64(1) << in_row;
}

void TrackAllocation(VxMemID in_memId, size_t in_uSize) {
  if (!IsTracked(in_memId)) return;
  const VxUInt32 row = RowOf(in_memId);
  if (row >= kNumStatRows) return;
  if (IsProfiledThread()) AddProfiledUsage((VxInt64)in_uSize);
  if (ThreadBlockCache* pCache = OpenBlockCache()) {
    AddPending(*pCache, row, (VxInt64)in_uSize, 1, 0);
    return;
  }
  VXPLATFORM::VxAtomicInc32(&allocCounts[row].count);
  const VxInt64 iNew = VXPLATFORM::VxAtomicAdd64(&allocationSizes[row].size, (VxInt64)in_uSize);
  VxInt64 iPeak = VxAtomicLoad64(&peakAllocationSizes[row].size);
  while (iPeak < iNew && !VXPLATFORM::VxAtomicCas64(&peakAllocationSizes[row].size, iNew, iPeak))
    iPeak = VxAtomicLoad64(&peakAllocationSizes[row].size);
}

void TrackFree(VxMemID in_memId, size_t in_uSize) {
  if (!IsTracked(in_memId)) return;
  const VxUInt32 row = RowOf(in_memId);
  if (row >= kNumStatRows) return;
  if (IsProfiledThread()) AddProfiledUsage(-(VxInt64)in_uSize);
  if (ThreadBlockCache* pCache = OpenBlockCache()) {
    AddPending(*pCache, row, -(VxInt64)in_uSize, 0, 1);
    return;
  }
  VXPLATFORM::VxAtomicInc32(&freeCounts[row].count);
  VXPLATFORM::VxAtomicSub64(&allocationSizes[row].size, (VxInt64)in_uSize);
}

// Takes back a TrackFree whose block turned out to stay alive (failed reallocation), so that the
// statistics read exactly as before the call. The size comes back to a value the peak has
// already seen, so the peak needs no update.
void UndoTrackFree(VxMemID in_memId, size_t in_uSize) {
  if (!IsTracked(in_memId)) return;
  const VxUInt32 row = RowOf(in_memId);
  if (row >= kNumStatRows) return;
  if (IsProfiledThread()) AddProfiledUsage((VxInt64)in_uSize);
  if (ThreadBlockCache* pCache = OpenBlockCache()) {
    AddPending(*pCache, row, (VxInt64)in_uSize, 0, -1);
    return;
  }
  VXPLATFORM::VxAtomicAdd64(&allocationSizes[row].size, (VxInt64)in_uSize);
  VXPLATFORM::VxAtomicDec32(&freeCounts[row].count);
}

// Fills an empty class stack: kBlocksPerRefill blocks (fewer when the shared heap runs out) under
// one acquisition of the shared heap's lock. The pending statistics go to the shared rows here,
// so that they lag the thread by at most one refill's worth of blocks. False when none was had.
__attribute__((noinline)) bool RefillClass(ThreadBlockCache& io_cache, ThreadBlockCache::Class& io_class,
                                           size_t in_uRequest) {
  size_t uUsable = 0;
  void* aNew[kBlocksPerRefill];
  VxUInt32 n = 0;
  {
    VxAutoLock<CVxSpinLock> lock(sGlobalHeapLock);
    n = (VxUInt32)vx_rpmalloc_heap_alloc_small_batch(kInstance, sGlobalHeaps[0], in_uRequest, kBlocksPerRefill, aNew,
                                                    &uUsable);
  }
  // Handed out in address order: the run's objects lie in the order it creates them.
  for (VxUInt32 i = 0; i < n; ++i) io_class.aBlocks[i] = aNew[n - 1 - i];
  io_class.uCount = n;
  io_class.uUsable = (VxUInt32)uUsable;
  FlushPending(io_cache);
  return n > 0;
}

// A small block for the thread's cached run, from its class's stack; null when the block is not
// the cache's to serve (media, a size beyond the small classes, a size the thread's own heap
// serves without a lock) or when the shared heap has none left, so that the ordinary road serves
// or reports it.
inline void* TakeCachedBlock(ThreadBlockCache& io_cache, VxMemID in_memId, size_t in_uSize, size_t& out_uUsable) {
  if (in_uSize - 1 >= kCachedSizeLimit || ((VxUInt32)in_memId & VxMemType_Media)) return nullptr;
  if (in_uSize <= sMaxThreadLocalHeapAllocSize && sThreadLocalHeap[0]) return nullptr;
  const size_t uClass = (in_uSize - 1) >> 4;
  ThreadBlockCache::Class& c = io_cache.classes[uClass];
  // The class's largest request: every size of the class gets a block of the same class.
  if (c.uCount == 0 && !RefillClass(io_cache, c, (uClass + 1) << 4)) return nullptr;
  out_uUsable = c.uUsable;
  return c.aBlocks[--c.uCount];
}

// TrackAllocation of a block the cache handed out.
inline void ChargeCachedBlock(ThreadBlockCache& io_cache, VxMemID in_memId, size_t in_uUsable) {
  if (!IsTracked(in_memId)) return;
  const VxUInt32 row = RowOf(in_memId);
  if (row >= kNumStatRows) return;
  if (IsProfiledThread()) AddProfiledUsage((VxInt64)in_uUsable);
  AddPending(io_cache, row, (VxInt64)in_uUsable, 1, 0);
}

// Gives the blocks the stacks still hold back to the shared heap, under one lock.
void ReturnCachedBlocks(ThreadBlockCache& io_cache) {
  VxAutoLock<CVxSpinLock> lock(sGlobalHeapLock);
  for (ThreadBlockCache::Class& c : io_cache.classes) {
    while (c.uCount) vx_rpmalloc_heap_free(kInstance, sGlobalHeaps[0], c.aBlocks[--c.uCount]);
  }
}

thread_local VxUInt32 t_uBlockCacheDepth = 0;

inline size_t SizeOf(VxMemID in_memId, void* in_p) { return g_settings.pfSizeOfMemory(in_memId, in_p); }

void ReportAllocationFailure(VxMemID in_memId, size_t in_uSize, const char* in_pszFile, VxUInt32 in_uLine) {
  if (in_uSize == 0) return;
  const VxUInt32 category = (VxUInt32)in_memId & VxMemID_CategoryMask;
  const char* pszLabel = category < VxMemID_NUM ? g_aPoolNames[category] : "";
  const size_t uReserved = g_settings.pfTotalReservedMemorySize ? g_settings.pfTotalReservedMemorySize() : 0;
  VxMonitor::MonitorAllocFailure(in_memId, pszLabel, in_uSize, uReserved, g_settings.uMemoryLimit);
  if (in_pszFile)
    VXPLATFORM::OutputDebugMsgV("Allocation failed: %i bytes, category %i, file %s, line %u\n", (VxInt32)in_uSize,
                                (VxInt32)in_memId, in_pszFile, in_uLine);
}

inline void* TrackNewBlock(VxMemID in_memId, void* in_p) {
  if (g_settings.pfSizeOfMemory) TrackAllocation(in_memId, SizeOf(in_memId, in_p));
  return in_p;
}

}  // namespace

// ---- Life ----------------------------------------------------------------------------------

void GetDefaultSettings(VxMemSettings& out_settings) {
  out_settings = VxMemSettings();
  out_settings.bEnableSeparateDeviceHeap = true;
  VX::TempAlloc::GetDefaultSettings(out_settings.tempAllocSettings);
  out_settings.pfAllocVM = &VXPLATFORM::AllocVM;
  out_settings.pfFreeVM = &VXPLATFORM::FreeVM;
}

VXRESULT Init(VxMemSettings* in_pSettings) {
  if (s_bInitialized) return VX_Success;
  if (!in_pSettings) {
    VX_ASSERT_MSG("NULL memory manager settings");
    return VX_Fail;
  }
  VxMemSettings& caller = *in_pSettings;

  g_settings.eMemoryDebugLevel = caller.eMemoryDebugLevel;
  g_settings.bEnableSeparateDeviceHeap = caller.bEnableSeparateDeviceHeap;
  g_settings.pfAllocVM = caller.pfAllocVM;
  g_settings.pfFreeVM = caller.pfFreeVM;
  g_settings.uVMPageSize = caller.uVMPageSize;
  for (VxUInt32 i = 0; i < VX::TempAlloc::Type_NUM; ++i) g_settings.tempAllocSettings[i] = caller.tempAllocSettings[i];

  // Debug levels 2 and 3 put the stomp allocator in the caller's record, whatever it held: from
  // there on it is the caller's complete hook set.
  if (caller.eMemoryDebugLevel == VxMemoryDebugLevel_StompAllocator ||
      caller.eMemoryDebugLevel == VxMemoryDebugLevel_LeaksAndStomp) {
    VXPLATFORM::VxAtomicStore64(&g_VxStompAllocatorTotalReserved, 0);
    VxStompAllocatorFillHooks(caller);
  }

  const bool bCallerHooks = caller.pfMalloc || caller.pfMalign || caller.pfRealloc || caller.pfReallocAligned ||
                            caller.pfFree || caller.pfTotalReservedMemorySize || caller.pfSizeOfMemory;
  if (bCallerHooks) {
    if (!caller.pfMalloc || !caller.pfMalign || !caller.pfRealloc || !caller.pfReallocAligned || !caller.pfFree) {
      VX_ASSERT_MSG("must use a complete matching set of memory functions");
      return VX_Fail;
    }
    g_settings.pfInitForThread = caller.pfInitForThread;
    g_settings.pfTermForThread = caller.pfTermForThread;
    g_settings.pfTrimForThread = caller.pfTrimForThread;
    g_settings.pfMalloc = caller.pfMalloc;
    g_settings.pfMalign = caller.pfMalign;
    g_settings.pfRealloc = caller.pfRealloc;
    g_settings.pfReallocAligned = caller.pfReallocAligned;
    g_settings.pfFree = caller.pfFree;
    g_settings.pfTotalReservedMemorySize = caller.pfTotalReservedMemorySize;
    g_settings.pfSizeOfMemory = caller.pfSizeOfMemory;
  } else if (!InstallDefaultHooks(g_settings, caller)) {
    return VX_Fail;
  }
  g_settings.uMemoryLimit = caller.uMemoryLimit;

  if (caller.eMemoryDebugLevel == VxMemoryDebugLevel_Leaks ||
      caller.eMemoryDebugLevel == VxMemoryDebugLevel_LeaksAndStomp) {
    const int nDebugHooks = (caller.pfDebugMalloc != nullptr) + (caller.pfDebugMalign != nullptr) +
                            (caller.pfDebugRealloc != nullptr) + (caller.pfDebugReallocAligned != nullptr) +
                            (caller.pfDebugFree != nullptr);
    if (nDebugHooks == 5) {
      g_settings.pfDebugMalloc = caller.pfDebugMalloc;
      g_settings.pfDebugMalign = caller.pfDebugMalign;
      g_settings.pfDebugRealloc = caller.pfDebugRealloc;
      g_settings.pfDebugReallocAligned = caller.pfDebugReallocAligned;
      g_settings.pfDebugFree = caller.pfDebugFree;
    } else if (nDebugHooks > 0) {
      VX_ASSERT_MSG("must use a complete matching set of memory debug functions");
    }
    if (nDebugHooks == 0) {
      VxMemDebugToolFillHooks(g_settings);
      const VXRESULT res = VxMemDebugToolInit();
      VX_ASSERT(res == VX_Success);
      g_bMemoryDebugToolInitialized = true;
    }
  }

  VX::TempAlloc::Init(g_settings.tempAllocSettings);

  s_bInitialized = true;
  return VX_Success;
}

bool IsInitialized() { return s_bInitialized; }

VxUInt32 GetMemoryDebugLevel() { return g_settings.eMemoryDebugLevel; }

void Term() {
  VX::TempAlloc::Term();
  if (g_bMemoryDebugToolInitialized) {
    VxMemDebugToolTerm();
    g_bMemoryDebugToolInitialized = false;
  }
  if (g_bRpmallocInitialized) TermDefaultHooks();
  if (!s_bInitialized) return;
  for (VxUInt32 i = 0; i < VxMemID_NUM; ++i) {
    VX_ASSERT(VxAtomicLoad64( &allocationSizes[ i ].size ) == 0);
    VXPLATFORM::VxAtomicStore64(&allocationSizes[i].size, 0);
  }
  g_settings = VxMemSettings();
  s_bInitialized = false;
}

void InitForThread() {
  if (g_settings.pfInitForThread) g_settings.pfInitForThread();
}
void TermForThread() {
  if (g_settings.pfTermForThread) g_settings.pfTermForThread();
}
void TrimForThread() {
  if (g_settings.pfTrimForThread) g_settings.pfTrimForThread();
}
void ReleaseKeptMemory() {
  if (g_bRpmallocInitialized) vx_rpmalloc_release_huge_cache(kInstance);
}

// ---- Allocation ----------------------------------------------------------------------------

void* dMalloc(VxMemID in_memId, size_t in_uSize, const char* in_pszFile, VxUInt32 in_uLine) {
  if (g_settings.pfMalloc == &VxMemMallocDefault && g_settings.pfSizeOfMemory == &VxMemSizeOfMemoryDefault) {
    // The default hooks: the allocation tells the usable size it charges, instead of a second
    // call that finds the block's span again and divides by its block size.
    size_t uUsable = 0;
    if (ThreadBlockCache* pCache = OpenBlockCache()) {
      if (void* p = TakeCachedBlock(*pCache, in_memId, in_uSize, uUsable)) {
        if (g_settings.pfDebugMalloc) g_settings.pfDebugMalloc(in_memId, in_uSize, p, in_pszFile, in_uLine);
        ChargeCachedBlock(*pCache, in_memId, uUsable);
        return p;
      }
    }
    void* p = VxMemMallocDefaultSized(in_memId, in_uSize, &uUsable);
    if (!p) {
      ReportAllocationFailure(in_memId, in_uSize, in_pszFile, in_uLine);
      return nullptr;
    }
    if (g_settings.pfDebugMalloc) g_settings.pfDebugMalloc(in_memId, in_uSize, p, in_pszFile, in_uLine);
    TrackAllocation(in_memId, uUsable);
    return p;
  }
  void* p = g_settings.pfMalloc ? g_settings.pfMalloc(in_memId, in_uSize) : nullptr;
  if (!p) {
    ReportAllocationFailure(in_memId, in_uSize, in_pszFile, in_uLine);
    return nullptr;
  }
  if (g_settings.pfDebugMalloc) g_settings.pfDebugMalloc(in_memId, in_uSize, p, in_pszFile, in_uLine);
  return TrackNewBlock(in_memId, p);
}

void* Malloc(VxMemID in_memId, size_t in_uSize) { return dMalloc(in_memId, in_uSize, nullptr, 0); }

void* dMalign(VxMemID in_memId, size_t in_uSize, VxUInt32 in_uAlignment, const char* in_pszFile, VxUInt32 in_uLine) {
  void* p = g_settings.pfMalign ? g_settings.pfMalign(in_memId, in_uSize, in_uAlignment) : nullptr;
  if (!p) {
    ReportAllocationFailure(in_memId, in_uSize, in_pszFile, in_uLine);
    return nullptr;
  }
  if (g_settings.pfDebugMalign) g_settings.pfDebugMalign(in_memId, in_uSize, in_uAlignment, p, in_pszFile, in_uLine);
  return TrackNewBlock(in_memId, p);
}

void* dMalignToOverwrite(VxMemID in_memId, size_t in_uSize, VxUInt32 in_uAlignment, const char* in_pszFile,
                         VxUInt32 in_uLine) {
  // Only the default hooks' own block may go unfilled; any other set is asked as by Malign.
  if (g_settings.pfMalign != &VxMemMalignDefault)
    return dMalign(in_memId, in_uSize, in_uAlignment, in_pszFile, in_uLine);
  void* p = VxMemMalignUnfilledDefault(in_memId, in_uSize, in_uAlignment);
  if (!p) {
    ReportAllocationFailure(in_memId, in_uSize, in_pszFile, in_uLine);
    return nullptr;
  }
  if (g_settings.pfDebugMalign) g_settings.pfDebugMalign(in_memId, in_uSize, in_uAlignment, p, in_pszFile, in_uLine);
  return TrackNewBlock(in_memId, p);
}

void* Malign(VxMemID in_memId, size_t in_uSize, VxUInt32 in_uAlignment) {
  return dMalign(in_memId, in_uSize, in_uAlignment, nullptr, 0);
}

void* dRealloc(VxMemID in_memId, void* in_pAlloc, size_t in_uSize, const char* in_pszFile, VxUInt32 in_uLine) {
  const bool bTrackOld = in_pAlloc && g_settings.pfSizeOfMemory;
  const size_t uOld = bTrackOld ? SizeOf(in_memId, in_pAlloc) : 0;
  if (bTrackOld) TrackFree(in_memId, uOld);
  void* p = g_settings.pfRealloc ? g_settings.pfRealloc(in_memId, in_pAlloc, in_uSize) : nullptr;
  if (!p) {
    // The old block is still valid and still the caller's: it stays charged.
    if (bTrackOld) UndoTrackFree(in_memId, uOld);
    ReportAllocationFailure(in_memId, in_uSize, in_pszFile, in_uLine);
    return nullptr;
  }
  if (g_settings.pfDebugRealloc) g_settings.pfDebugRealloc(in_memId, in_pAlloc, in_uSize, p, in_pszFile, in_uLine);
  return TrackNewBlock(in_memId, p);
}

void* Realloc(VxMemID in_memId, void* in_pAlloc, size_t in_uSize) {
  return dRealloc(in_memId, in_pAlloc, in_uSize, nullptr, 0);
}

void* dReallocAligned(VxMemID in_memId, void* in_pAlloc, size_t in_uSize, VxUInt32 in_uAlignment,
                      const char* in_pszFile, VxUInt32 in_uLine) {
  const bool bTrackOld = in_pAlloc && g_settings.pfSizeOfMemory;
  const size_t uOld = bTrackOld ? SizeOf(in_memId, in_pAlloc) : 0;
  if (bTrackOld) TrackFree(in_memId, uOld);
  void* p = g_settings.pfReallocAligned ? g_settings.pfReallocAligned(in_memId, in_pAlloc, in_uSize, in_uAlignment)
                                        : nullptr;
  if (!p) {
    if (bTrackOld) UndoTrackFree(in_memId, uOld);
    ReportAllocationFailure(in_memId, in_uSize, in_pszFile, in_uLine);
    return nullptr;
  }
  if (g_settings.pfDebugReallocAligned)
    g_settings.pfDebugReallocAligned(in_memId, in_pAlloc, in_uSize, in_uAlignment, p, in_pszFile, in_uLine);
  return TrackNewBlock(in_memId, p);
}

void* ReallocAligned(VxMemID in_memId, void* in_pAlloc, size_t in_uSize, VxUInt32 in_uAlignment) {
  return dReallocAligned(in_memId, in_pAlloc, in_uSize, in_uAlignment, nullptr, 0);
}

void Free(VxMemID in_memId, void* in_pMemAddress) {
  if (in_pMemAddress) {
    if (g_settings.pfSizeOfMemory) TrackFree(in_memId, SizeOf(in_memId, in_pMemAddress));
    if (g_settings.pfDebugFree) g_settings.pfDebugFree(in_memId, in_pMemAddress);
  }
  if (g_settings.pfFree) g_settings.pfFree(in_memId, in_pMemAddress);
}

// ---- Statistics ----------------------------------------------------------------------------

void GetCategoryStats(VxMemID in_row, CategoryStats& out_stats) {
  if (ThreadBlockCache* pCache = OpenBlockCache()) FlushPending(*pCache);  // the thread reads its own charges
  const VxUInt32 row = (VxUInt32)in_row & VxMemID_CategoryMask;
  if (row >= kNumStatRows) {
    out_stats = CategoryStats();
    return;
  }
  out_stats.uUsed = (VxUInt64)VxAtomicLoad64(&allocationSizes[row].size);
  out_stats.uPeakUsed = (VxUInt64)VxAtomicLoad64(&peakAllocationSizes[row].size);
  out_stats.uAllocs = (VxUInt32)VXPLATFORM::VxAtomicLoad32(&allocCounts[row].count);
  out_stats.uFrees = (VxUInt32)VXPLATFORM::VxAtomicLoad32(&freeCounts[row].count);
}

void GetGlobalStats(GlobalStats& out_stats) {
  if (ThreadBlockCache* pCache = OpenBlockCache()) FlushPending(*pCache);
  VxInt64 iUsed = 0;
  VxInt64 iDevice = 0;
  for (VxUInt32 i = 0; i < VxMemID_NUM; ++i) {
    iUsed += VxAtomicLoad64(&allocationSizes[i].size);
    iDevice += VxAtomicLoad64(&allocationSizes[VxMemID_NUM + i].size);
  }
  out_stats.uUsed = (VxUInt64)iUsed;
  out_stats.uDeviceUsed = (VxUInt64)iDevice;
  out_stats.uReserved = g_settings.pfTotalReservedMemorySize ? g_settings.pfTotalReservedMemorySize() : 0;
  out_stats.uMax = g_settings.uMemoryLimit;
}

void StartProfileThreadUsage() {
  VX_ASSERT(( VxThreadID )profileThreadID == VX_NULL_THREAD);
  __atomic_store_n(&profileThreadID, VXPLATFORM::CurrentThread(), __ATOMIC_RELAXED);
  __atomic_exchange_n(&profileThreadUsage, 0, __ATOMIC_SEQ_CST);
  t_bProfiledThread = true;
}

VxInt64 StopProfileThreadUsage() {
  VX_ASSERT(profileThreadID == VXPLATFORM::CurrentThread());
  t_bProfiledThread = false;
  __atomic_store_n(&profileThreadID, VX_NULL_THREAD, __ATOMIC_RELAXED);
  return __atomic_exchange_n(&profileThreadUsage, 0, __ATOMIC_SEQ_CST);
}

void DumpToFile(const char* in_pszFilename) {
  if (g_bMemoryDebugToolInitialized) VxMemDebugToolDumpToFile(in_pszFilename);
}

void BeginThreadBlockCache() {
  if (t_uBlockCacheDepth++ > 0) return;
  // Only the default hook set's own blocks are cached (a caller's hooks or the stomp allocator see
  // every call); the leak tracker still sees every block as it is handed out.
  if (!g_bRpmallocInitialized || g_settings.pfMalloc != &VxMemMallocDefault) return;
  void* p = nullptr;
  {
    VxAutoLock<CVxSpinLock> lock(sGlobalHeapLock);
    p = vx_rpmalloc_heap_alloc(kInstance, sGlobalHeaps[0], sizeof(ThreadBlockCache));
  }
  if (!p) return;  // the run goes uncached
  ThreadBlockCache* pCache = static_cast<ThreadBlockCache*>(p);
  pCache->uRowsPending = 0;
  for (PendingRow& r : pCache->rows) r = PendingRow();
  for (ThreadBlockCache::Class& c : pCache->classes) c.uCount = 0;
  t_pBlockCache = pCache;
  __atomic_add_fetch(&s_iOpenBlockCaches, 1, __ATOMIC_RELAXED);
}

void EndThreadBlockCache() {
  VX_ASSERT(t_uBlockCacheDepth > 0);
  if (t_uBlockCacheDepth == 0 || --t_uBlockCacheDepth > 0) return;
  ThreadBlockCache* pCache = t_pBlockCache;
  if (!pCache) return;
  t_pBlockCache = nullptr;
  __atomic_sub_fetch(&s_iOpenBlockCaches, 1, __ATOMIC_RELAXED);
  ReturnCachedBlocks(*pCache);
  FlushPending(*pCache);
  VxAutoLock<CVxSpinLock> lock(sGlobalHeapLock);
  vx_rpmalloc_heap_free(kInstance, sGlobalHeaps[0], pCache);
}

void AcquireGlobalHeapLock() { sGlobalHeapLock.Lock(); }
void ReleaseGlobalHeapLock() { sGlobalHeapLock.Unlock(); }

}  // namespace MemoryMgr
}  // namespace VX
