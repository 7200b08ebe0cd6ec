// VX::MemoryMgr: the single road by which the engine allocates and frees memory. Every call names
// a VxMemID (a category and flag bits); the manager forwards to the hook set chosen at Init,
// charges usable sizes to per-category statistics and reports allocation failures.
#pragma once

#include <new>
#include <type_traits>

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "memory/VxTempAlloc.h"

// Memory ID: category 0..19 in the low 29 bits and three flag bits.
typedef VxInt32 VxMemID;

enum VxMemType : VxUInt32 {
  VxMemType_Media = 0x20000000,    // always served by the shared heap
  VxMemType_Device = 0x40000000,   // charged to the category's device row (category + 20)
  VxMemType_NoTrack = 0x80000000,  // no statistics; hooks and the debug tool still see the call
};
constexpr VxUInt32 VxMemID_CategoryMask = 0x1FFFFFFF;

enum VxMemIDCategory : VxInt32 {
  VxMemID_Object = 0,
  VxMemID_Event = 1,
  VxMemID_Structure = 2,
  VxMemID_Media = 3,
  VxMemID_GameObject = 4,
  VxMemID_Processing = 5,
  VxMemID_ProcessingPlugin = 6,
  VxMemID_Streaming = 7,
  VxMemID_StreamingIO = 8,
  VxMemID_SpatialAudio = 9,
  VxMemID_SpatialAudioGeometry = 10,
  VxMemID_SpatialAudioPaths = 11,
  VxMemID_ToolHost = 12,
  VxMemID_MonitorQueue = 13,
  VxMemID_Profiler = 14,
  VxMemID_FilePackage = 15,
  VxMemID_SoundEngine = 16,
  VxMemID_Integration = 17,
  VxMemID_JobMgr = 18,
  VxMemID_TempAudioRender = 19,
  VxMemID_NUM = 20,
};

enum VxMemoryDebugLevel : VxUInt32 {
  VxMemoryDebugLevel_Disabled = 0,
  VxMemoryDebugLevel_Leaks = 1,
  VxMemoryDebugLevel_StompAllocator = 2,
  VxMemoryDebugLevel_LeaksAndStomp = 3,
};

typedef void (*VxMemInitForThread)();
typedef void (*VxMemTermForThread)();
typedef void (*VxMemTrimForThread)();
typedef void* (*VxMemMalloc)(VxMemID in_memId, size_t in_uSize);
typedef void* (*VxMemMalign)(VxMemID in_memId, size_t in_uSize, VxUInt32 in_uAlignment);
typedef void* (*VxMemRealloc)(VxMemID in_memId, void* in_pMemAddress, size_t in_uSize);
typedef void* (*VxMemReallocAligned)(VxMemID in_memId, void* in_pMemAddress, size_t in_uSize, VxUInt32 in_uAlignment);
typedef void (*VxMemFree)(VxMemID in_memId, void* in_pMemAddress);
typedef size_t (*VxMemTotalReservedMemorySize)();
typedef size_t (*VxMemSizeOfMemory)(VxMemID in_memId, void* in_pMemAddress);
typedef void* (*VxMemAllocVM)(size_t in_size, size_t* out_allocatedSize);
typedef void (*VxMemFreeVM)(void* in_pAddress, size_t in_size, size_t in_extra, size_t in_release);
typedef void (*VxMemDebugMalloc)(VxMemID in_memId, size_t in_uSize, void* in_pAddress, const char* in_pszFile, VxUInt32 in_uLine);
typedef void (*VxMemDebugMalign)(VxMemID in_memId, size_t in_uSize, VxUInt32 in_uAlignment, void* in_pAddress,
                                 const char* in_pszFile, VxUInt32 in_uLine);
typedef void (*VxMemDebugRealloc)(VxMemID in_memId, void* in_pOldAddress, size_t in_uSize, void* in_pNewAddress,
                                  const char* in_pszFile, VxUInt32 in_uLine);
typedef void (*VxMemDebugReallocAligned)(VxMemID in_memId, void* in_pOldAddress, size_t in_uSize, VxUInt32 in_uAlignment,
                                         void* in_pNewAddress, const char* in_pszFile, VxUInt32 in_uLine);
typedef void (*VxMemDebugFree)(VxMemID in_memId, void* in_pAddress);


struct VxMemSettings {
  VxMemInitForThread pfInitForThread;
  VxMemTermForThread pfTermForThread;
  VxMemTrimForThread pfTrimForThread;
  VxMemMalloc pfMalloc;
  VxMemMalign pfMalign;
  VxMemRealloc pfRealloc;
  VxMemReallocAligned pfReallocAligned;
  VxMemFree pfFree;
  VxMemTotalReservedMemorySize pfTotalReservedMemorySize;
  VxMemSizeOfMemory pfSizeOfMemory;
  VxUInt64 uMemoryLimit;  // overall limit of reserved bytes, 0 = none
  bool bEnableSeparateDeviceHeap;  // copied into the live settings; read by nothing else
  VX::TempAlloc::InitSettings tempAllocSettings[VX::TempAlloc::Type_NUM];
  VxMemAllocVM pfAllocVM;
  VxMemFreeVM pfFreeVM;
  void* pReservedHook0;  // not read
  void* pReservedHook1;  // not read
  VxUInt32 uVMPageSize;  // 0 = the system page size
  VxUInt32 uReserved;    // not read
  VxUInt32 uMaxThreadLocalHeapAllocSize;
  VxMemDebugMalloc pfDebugMalloc;
  VxMemDebugMalign pfDebugMalign;
  VxMemDebugRealloc pfDebugRealloc;
  VxMemDebugReallocAligned pfDebugReallocAligned;
  VxMemDebugFree pfDebugFree;
  VxUInt32 eMemoryDebugLevel;  // VxMemoryDebugLevel
};

namespace VXPLATFORM {
// Maps anonymous private read-write memory; null on failure. The out word is ignored. A request
// of 2 MB or more starts on a 2 MB boundary and asks the system for large pages where it has them.
void* AllocVM(size_t in_size, size_t* out_allocatedSize);
// Unmaps in_release bytes at the address when in_release is non-zero.
void FreeVM(void* in_pAddress, size_t in_size, size_t in_extra, size_t in_release);
}  // namespace VXPLATFORM

// Receives the span allocator's consistency failures: debug output, then an assertion.
void vx_rpmalloc_error_callback(const char* in_pszMessage);

namespace VX {
namespace MemoryMgr {

extern const char* const g_aPoolNames[VxMemID_NUM];
constexpr VxUInt32 kNumStatRows = 2 * VxMemID_NUM;  // categories, then their device rows

struct CategoryStats {
  VxUInt64 uUsed;
  VxUInt64 uPeakUsed;
  VxUInt32 uAllocs;
  VxUInt32 uFrees;
};

struct GlobalStats {
  VxUInt64 uUsed;        // rows 0..19
  VxUInt64 uDeviceUsed;  // rows 20..39
  VxUInt64 uReserved;    // from pfTotalReservedMemorySize, 0 without it
  VxUInt64 uMax;         // the memory limit
};

void GetDefaultSettings(VxMemSettings& out_settings);
VXRESULT Init(VxMemSettings* in_pSettings);
bool IsInitialized();
void Term();
// The debug level in force (VxMemoryDebugLevel; 0 when not initialised). A plain read.
VxUInt32 GetMemoryDebugLevel();

// Per-thread set-up, release and idle trim of the hook set (each calls its hook when set). With
// the default hooks, Term and Trim give the thread's heap back (takes the allocator's instance
// lock); Init only marks the thread.
void InitForThread();
void TermForThread();
void TrimForThread();

// Gives the system back the pages the default hooks keep mapped with no block in them (freed huge
// blocks, such as an unloaded bank's data block, kept for the next of about their size): for the
// platform's memory warnings, or once a level's banks are unloaded. Blocks in use are untouched;
// the next huge block maps fresh pages. Nothing to do with the caller's own hooks.
void ReleaseKeptMemory();

// Allocation calls: return null on failure (and report it once to the monitor). They take the
// shared heap's lock unless a thread heap serves the block.
void* Malloc(VxMemID in_memId, size_t in_uSize);
void* dMalloc(VxMemID in_memId, size_t in_uSize, const char* in_pszFile, VxUInt32 in_uLine);
void* Malign(VxMemID in_memId, size_t in_uSize, VxUInt32 in_uAlignment);
void* dMalign(VxMemID in_memId, size_t in_uSize, VxUInt32 in_uAlignment, const char* in_pszFile, VxUInt32 in_uLine);
// Malign for a block its caller overwrites whole before reading it (a bank's data, filled from
// its file or copied): the default hooks leave out the 0xCD fill, which would touch every page
// once more; a caller's hook set and the debug allocators are called as by Malign.
void* dMalignToOverwrite(VxMemID in_memId, size_t in_uSize, VxUInt32 in_uAlignment, const char* in_pszFile,
                         VxUInt32 in_uLine);
void* Realloc(VxMemID in_memId, void* in_pAlloc, size_t in_uSize);
void* dRealloc(VxMemID in_memId, void* in_pAlloc, size_t in_uSize, const char* in_pszFile, VxUInt32 in_uLine);
void* ReallocAligned(VxMemID in_memId, void* in_pAlloc, size_t in_uSize, VxUInt32 in_uAlignment);
void* dReallocAligned(VxMemID in_memId, void* in_pAlloc, size_t in_uSize, VxUInt32 in_uAlignment,
                      const char* in_pszFile, VxUInt32 in_uLine);
// The ID must be the one the block was allocated with. A null address is passed to the hook.
// Takes the shared heap's lock only when the block belongs to the shared heap.
void Free(VxMemID in_memId, void* in_pMemAddress);

// Statistics reads: atomic loads, no lock, no allocation (a row outside 0..39 reads as zeros).
void GetCategoryStats(VxMemID in_row, CategoryStats& out_stats);
void GetGlobalStats(GlobalStats& out_stats);
// Net bytes the calling thread charges between the two calls (one profiled thread at a time).
void StartProfileThreadUsage();
VxInt64 StopProfileThreadUsage();
void DumpToFile(const char* in_pszFilename);
// A run of many small allocations on the calling thread (a bank load): with the default hook set,
// its small blocks of the shared heap come from per-class stacks of the thread, refilled several
// at a time under one acquisition of the shared heap's lock, and its statistics reach the shared
// rows at each refill, at each statistics read of the thread and at the end (other threads may
// see them lag by a refill's worth). The blocks are ordinary blocks, freed by any thread as
// before; the stacks' leftovers go back at the end. Runs nest (the outermost one counts); other
// hook sets see every call as without a run. Begin and End are called on the same thread.
void BeginThreadBlockCache();
void EndThreadBlockCache();
class ThreadBlockCacheScope {
 public:
  ThreadBlockCacheScope() { BeginThreadBlockCache(); }
  ~ThreadBlockCacheScope() { EndThreadBlockCache(); }
  ThreadBlockCacheScope(const ThreadBlockCacheScope&) = delete;
  ThreadBlockCacheScope& operator=(const ThreadBlockCacheScope&) = delete;
};
// The shared heap's recursive lock; Acquire blocks (brief spin, then sleep).
void AcquireGlobalHeapLock();
void ReleaseGlobalHeapLock();

}  // namespace MemoryMgr
}  // namespace VX

// ---- Allocation glue -------------------------------------------------------------------------

// Selects the engine's category-aware operator new (returns null on failure, no exception).
struct VxPoolNewKey {
  VxPoolNewKey() {}
};
// Selects placement in memory already obtained; the matching delete frees nothing.
struct VxPlacementNewKey {
  VxPlacementNewKey() {}
};

inline void* operator new(size_t in_uSize, VxMemID in_memId, VxPoolNewKey, const char* in_pszFile,
                          VxUInt32 in_uLine) noexcept {
  return VX::MemoryMgr::dMalloc(in_memId, in_uSize, in_pszFile, in_uLine);
}
inline void* operator new(size_t in_uSize, VxMemID in_memId, VxPoolNewKey, VxUInt32 in_uAlignment,
                          const char* in_pszFile, VxUInt32 in_uLine) noexcept {
  return VX::MemoryMgr::dMalign(in_memId, in_uSize, in_uAlignment, in_pszFile, in_uLine);
}
inline void operator delete(void*, VxMemID, VxPoolNewKey, const char*, VxUInt32) noexcept {}
inline void operator delete(void*, VxMemID, VxPoolNewKey, VxUInt32, const char*, VxUInt32) noexcept {}
inline void* operator new(size_t, void* in_pMemory, VxPlacementNewKey) noexcept { return in_pMemory; }
inline void operator delete(void*, void*, VxPlacementNewKey) noexcept {}

// `VxNew(id, T)(args)` creates a T in category id; null when memory is short (not constructed).
#define VxNew(_memId, _what) new ((VxMemID)(_memId), VxPoolNewKey(), __FILE__, __LINE__) _what
#define VxNewAligned(_memId, _what, _align) \
  new ((VxMemID)(_memId), VxPoolNewKey(), (VxUInt32)(_align), __FILE__, __LINE__) _what
#define VxPlacementNew(_memory) ::new (_memory, VxPlacementNewKey())
#define VxAlloc(_memId, _size) VX::MemoryMgr::dMalloc((_memId), (_size), __FILE__, __LINE__)
#define VxAllocAligned(_memId, _size, _align) VX::MemoryMgr::dMalign((_memId), (_size), (_align), __FILE__, __LINE__)
#define VxAllocAlignedToOverwrite(_memId, _size, _align) \
  VX::MemoryMgr::dMalignToOverwrite((_memId), (_size), (_align), __FILE__, __LINE__)
#define VxRealloc(_memId, _p, _size) VX::MemoryMgr::dRealloc((_memId), (_p), (_size), __FILE__, __LINE__)
#define VxReallocAligned(_memId, _p, _size, _align) \
  VX::MemoryMgr::dReallocAligned((_memId), (_p), (_size), (_align), __FILE__, __LINE__)
#define VxFree(_memId, _p) VX::MemoryMgr::Free((_memId), (_p))

// Runs the object's destructor (when it has one) and frees it with the ID it was created with.
template <class T>
inline void VxDelete(VxMemID in_memId, T* in_pObject) {
  if (in_pObject) {
    if (!std::is_trivially_destructible<T>::value) in_pObject->~T();
    VX::MemoryMgr::Free(in_memId, const_cast<void*>(static_cast<const volatile void*>(in_pObject)));
  }
}
