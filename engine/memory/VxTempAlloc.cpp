#include "memory/VxTempAlloc.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/VxArray.h"
#include "base/VxAssert.h"
#include "base/VxHash.h"
#include "base/VxHashTable.h"
#include "base/VxPlatform.h"
#include "memory/VxAsanPoison.h"
#include "memory/VxFXMemAlloc.h"
#include "memory/VxMemoryMgr.h"
#include "stream/IVxStreamMgr.h"

namespace VX {
namespace TempAlloc {

namespace {

constexpr VxInt32 kSentinelSize = 64;
constexpr VxInt32 kSizeWordSize = 8;         // requested size, stored just below each allocation
constexpr VxInt32 kScanReserve = 1024;       // room a block must keep to be picked up by a scan
constexpr VxInt32 kOneBlockOverhead = 80;    // header + size word of an allocation's own block
constexpr VxInt64 kMaxBlockSize = 0x7FFFFF00;  // block sizes and offsets are 32-bit
constexpr int kNewBlockFill = 0xDD;
constexpr int kNewAllocFill = 0xDC;
constexpr VxUInt32 kNameLength = 40;
constexpr VxUInt32 kDescTableEntries = 32;
constexpr VxMemID kDumpBufferMemId = (VxMemID)(VxMemType_NoTrack | VxMemID_Profiler);

const char* const g_allocTypeNames[Type_NUM] = {"Audio Render"};
const VxMemID g_allocTypeMemIds[Type_NUM] = {VxMemID_TempAudioRender};

// Guard placed directly above an allocation (at higher addresses, right after its last byte), so
// that an allocation running past its end hits its own sentinel, which carries its name.
struct AllocSentinel {
  static constexpr VxUInt64 PaddingCheck = 0xEFEFEFEFEFEFEFEFull;
  VxUInt64 padding1;
  AllocSentinel* pNext;     // the block's next (older, higher) sentinel
  char name[kNameLength];   // cut at 40, not terminated when 40 long
  VxUInt64 padding2;
};
static_assert(sizeof(AllocSentinel) == kSentinelSize, "sentinel layout");

// Per-name totals of tracked allocations.
struct AllocDesc {
  VxUInt32 uTotalBytes;
  VxUInt32 uAllocCount;
  char name[kNameLength];  // at most 39 characters, terminated
};
static_assert(sizeof(AllocDesc) == 48, "description layout");

typedef VxHashTableBase<VxUInt32> DescTable;

// Header at the start of every block; allocations fill the block from its end downward.
struct TempAllocBlock {
  VxInt32 iBlockSize;      // bytes of the whole block
  VxInt32 iCurrentOffset;  // start of the lowest allocation; iBlockSize when empty
  // The thread that holds the block, or none. The holder gives the block up without the lock
  // (release store) while BeginTick reads it under the lock (acquire load), so it is atomic.
  std::atomic<VxThreadID> hCurrentThread;
  VxInt32 iActiveTicksRemaining;
  DescTable allocDescs;        // tracking only; zeroed otherwise
  AllocSentinel* pSentinels;   // newest first
};
static_assert(sizeof(void*) != 8 || sizeof(TempAllocBlock) == 72, "block header layout");
static_assert(std::atomic<VxThreadID>::is_always_lock_free, "thread handles must be lock-free atomics");
constexpr VxInt32 kHeaderSize = (VxInt32)sizeof(TempAllocBlock);

// Allocator of the description tables: the memory manager on the Profiler category.
VxFXMemAlloc s_allocDescsId(VxMemID_Profiler);

typedef VxArray<TempAllocBlock*, TempAllocBlock*, VxArrayAllocatorNoAlign<VxMemID_SoundEngine>> BlockArray;

struct TempAllocator {
  BlockArray blockArray;
  CVxLock lock;  // guards the array, the statistics, the summary and the choice and release of blocks
  InitSettings settings;
  Stats stats;
  DescTable summary;  // tracking only
  bool bInitialized = false;
};

TempAllocator g_tempAllocators[Type_NUM];
std::atomic<VxUInt32> g_uWorkerBlockReserve[Type_NUM];  // see SetWorkerBlockReserve

// Grows at every Term, so that a thread's active block left over from an earlier life of the
// allocator (already freed) is recognised as stale and never touched.
std::atomic<VxUInt32> g_uGeneration[Type_NUM];

struct ActiveBlock {
  TempAllocBlock* pBlock;
  VxUInt32 uGeneration;
};
thread_local ActiveBlock tl_pActiveBlock[Type_NUM][Lifetime_NUM];

inline bool IsHeld(const TempAllocBlock* in_pBlock) {
  return in_pBlock->hCurrentThread.load(std::memory_order_acquire) != VX_NULL_THREAD;
}

// The holder moves its block's offset without the lock; the report reads held blocks too.
inline void StoreOffset(TempAllocBlock* io_pBlock, VxInt32 in_iOffset) {
  __atomic_store_n(&io_pBlock->iCurrentOffset, in_iOffset, __ATOMIC_RELAXED);
}
inline VxInt32 LoadOffset(const TempAllocBlock* in_pBlock) {
  return __atomic_load_n(&in_pBlock->iCurrentOffset, __ATOMIC_RELAXED);
}

// Offset of the size word of a new allocation below in_iOffset: room for the allocation's
// sentinel first (when on), then the allocation aligned down, then its size word. 64-bit so that
// huge requests simply come out below the header.
VX_FORCEINLINE VxInt64 PlaceAllocation(VxInt32 in_iOffset, size_t in_uSize, VxUInt32 in_uAlignment, bool in_bSentinels) {
  VxInt64 iTop = in_iOffset;
  if (in_bSentinels) iTop = (iTop - kSentinelSize) & ~(VxInt64)7;
  VxInt64 iStart = (iTop - (VxInt64)in_uSize) & ~(VxInt64)(in_uAlignment - 1);
  return iStart - kSizeWordSize;
}

VxUInt32 NameHash(const char* in_pszName, char (&out_name)[kNameLength]) {
  std::memset(out_name, 0, kNameLength);
  size_t uLen = 0;
  if (in_pszName) {
    while (uLen < kNameLength - 1 && in_pszName[uLen]) ++uLen;
    std::memcpy(out_name, in_pszName, uLen);
  }
  VxUInt32 uHash = 0;
  VxHashMurMur32(uHash, out_name, uLen);
  return uHash;
}

// The description of the name in the table, added (zeroed, named) when missing; null when the
// table cannot grow. Two names with the same hash are told apart by comparing the names.
AllocDesc* FindOrAddDesc(DescTable* io_pTable, VxUInt32 in_uKey, const char (&in_name)[kNameLength]) {
  VxInt32 iSlot = HashTable::GetFirstSlotForKey(io_pTable, in_uKey);
  if (iSlot >= 0) {
    AllocDesc* pDesc = static_cast<AllocDesc*>(HashTable::GetValueSlot(io_pTable, iSlot));
    if (std::strncmp(pDesc->name, in_name, kNameLength) == 0) return pDesc;
    for (VxUInt32 i = 0; i < io_pTable->uNumReservedEntries; ++i) {
      if (!HashTable::IsSlotUsed(io_pTable, i) || io_pTable->pKeys[i] != in_uKey) continue;
      pDesc = static_cast<AllocDesc*>(HashTable::GetValueSlot(io_pTable, (VxInt32)i));
      if (std::strncmp(pDesc->name, in_name, kNameLength) == 0) return pDesc;
    }
  }
  AllocDesc* pDesc = static_cast<AllocDesc*>(HashTable::AddKey(io_pTable, &s_allocDescsId, in_uKey));
  if (pDesc) {
    pDesc->uTotalBytes = 0;
    pDesc->uAllocCount = 0;
    std::memcpy(pDesc->name, in_name, kNameLength);
  }
  return pDesc;
}

VXRESULT InitDescTable(DescTable* out_pTable) {
  std::memset(out_pTable, 0, sizeof(*out_pTable));
  return HashTable::InitBase(out_pTable, &s_allocDescsId, kDescTableEntries, (VxUInt32)sizeof(AllocDesc),
                             (VxUInt32)alignof(AllocDesc));
}

void TermDescTable(DescTable* io_pTable) {
  if (io_pTable->uNumReservedEntries) HashTable::Term(io_pTable, &s_allocDescsId);
  std::memset(io_pTable, 0, sizeof(*io_pTable));
}

// Fill and per-name totals of one allocation (debug options, out of line).
__attribute__((noinline)) void DebugAllocSlow(const InitSettings& in_settings, TempAllocBlock* io_pBlock,
                                              VxInt32 in_iOldOffset, VxInt32 in_iNewOffset, const char* in_pszName) {
  if (in_settings.bFillAllocations) {
    std::memset(reinterpret_cast<char*>(io_pBlock) + in_iNewOffset, kNewAllocFill,
                (size_t)(in_iOldOffset - in_iNewOffset));
  }
  if (in_settings.bTrackAllocations) {
    char name[kNameLength];
    VxUInt32 uKey = NameHash(in_pszName, name);
    AllocDesc* pDesc = FindOrAddDesc(&io_pBlock->allocDescs, uKey, name);
    if (pDesc) {
      pDesc->uTotalBytes += (VxUInt32)(in_iOldOffset - in_iNewOffset);
      pDesc->uAllocCount += 1;
    }
  }
}

// Records an allocation made between the two offsets: fill, sentinel above it, per-name totals.
VX_FORCEINLINE void DebugAlloc(const InitSettings& in_settings, TempAllocBlock* io_pBlock, VxInt32 in_iOldOffset,
                               VxInt32 in_iNewOffset, const char* in_pszName) {
  VX_ASSERT(io_pBlock);
  VX_ASSERT(in_iOldOffset > in_iNewOffset);
  if (__builtin_expect(in_settings.bFillAllocations || in_settings.bTrackAllocations, 0)) {
    DebugAllocSlow(in_settings, io_pBlock, in_iOldOffset, in_iNewOffset, in_pszName);
  }
  if (in_settings.bSentinels) {
    AllocSentinel* pSentinel =
        reinterpret_cast<AllocSentinel*>(reinterpret_cast<char*>(io_pBlock) + ((in_iOldOffset - kSentinelSize) & ~7));
    pSentinel->padding1 = AllocSentinel::PaddingCheck;
    pSentinel->padding2 = AllocSentinel::PaddingCheck;
    // The name up to its terminator, or its first 40 characters without one.
    const char* pszName = in_pszName ? in_pszName : "";
    const size_t uLen = strnlen(pszName, kNameLength);
    std::memcpy(pSentinel->name, pszName, uLen);
    if (uLen < kNameLength) pSentinel->name[uLen] = 0;
    pSentinel->pNext = io_pBlock->pSentinels;
    io_pBlock->pSentinels = pSentinel;
  }
}

// Completes an allocation at a new offset already checked to be above the header.
VX_FORCEINLINE void* CommitAllocation(const InitSettings& in_settings, TempAllocBlock* io_pBlock, VxInt32 in_iNewOffset,
                                      size_t in_uSize, const char* in_pszName) {
  // The allocation's whole stretch (size word, alignment slack, its bytes, its sentinel) is its
  // own; opening never closes a byte of the allocation above it.
  Asan::Unpoison(reinterpret_cast<char*>(io_pBlock) + in_iNewOffset, (size_t)(io_pBlock->iCurrentOffset - in_iNewOffset));
  DebugAlloc(in_settings, io_pBlock, io_pBlock->iCurrentOffset, in_iNewOffset, in_pszName);
  char* pWord = reinterpret_cast<char*>(io_pBlock) + in_iNewOffset;
  const VxUInt64 uSize = in_uSize;
  std::memcpy(pWord, &uSize, sizeof(uSize));
  StoreOffset(io_pBlock, in_iNewOffset);
  return pWord + kSizeWordSize;
}

// Closes everything above the header: the bytes of an empty block belong to no allocation.
void PoisonBlockBody(TempAllocBlock* io_pBlock) {
  Asan::Poison(reinterpret_cast<char*>(io_pBlock) + kHeaderSize, (size_t)(io_pBlock->iBlockSize - kHeaderSize));
}

TempAllocBlock* InitBlock(TempAllocator& io_tempAlloc, Type in_eType, VxInt64 in_iSize) {
  if (in_iSize <= kHeaderSize || in_iSize > kMaxBlockSize) return nullptr;
  if (!io_tempAlloc.blockArray.AddLast(nullptr)) return nullptr;
  void* pMem = MemoryMgr::dMalign(g_allocTypeMemIds[in_eType], (size_t)in_iSize, kBlockAlignment, __FILE__, __LINE__);
  if (!pMem) {
    io_tempAlloc.blockArray.RemoveLast();
    return nullptr;
  }
  std::memset(pMem, kNewBlockFill, (size_t)in_iSize);
  TempAllocBlock* pBlock = VxPlacementNew(pMem) TempAllocBlock;
  pBlock->iBlockSize = (VxInt32)in_iSize;
  pBlock->iCurrentOffset = (VxInt32)in_iSize;
  pBlock->hCurrentThread.store(VX_NULL_THREAD, std::memory_order_relaxed);
  pBlock->iActiveTicksRemaining = 0;
  std::memset(&pBlock->allocDescs, 0, sizeof(pBlock->allocDescs));
  if (io_tempAlloc.settings.bTrackAllocations) InitDescTable(&pBlock->allocDescs);
  pBlock->pSentinels = nullptr;
  PoisonBlockBody(pBlock);
  io_tempAlloc.blockArray.Last() = pBlock;
  return pBlock;
}

void FreeBlock(TempAllocator& io_tempAlloc, Type in_eType, VxUInt32 in_uBlockToFree) {
  VX_ASSERT(in_uBlockToFree < io_tempAlloc.blockArray.Length());
  if (in_uBlockToFree >= io_tempAlloc.blockArray.Length()) return;
  TempAllocBlock* pBlockToRemove = io_tempAlloc.blockArray[in_uBlockToFree];
  VX_ASSERT(pBlockToRemove->hCurrentThread == VX_NULL_THREAD);
  TermDescTable(&pBlockToRemove->allocDescs);
  // Given back as it was received, whatever hooks serve the memory manager.
  Asan::Unpoison(pBlockToRemove, (size_t)pBlockToRemove->iBlockSize);
  pBlockToRemove->~TempAllocBlock();
  MemoryMgr::Free(g_allocTypeMemIds[in_eType], pBlockToRemove);
  io_tempAlloc.blockArray.EraseSwap(in_uBlockToFree);
}

// Walks a block's sentinels; reports each overwritten one with its allocation's name. A link
// that does not point further up inside the block ends the walk (an overrun may have hit it).
VxUInt32 VerifyBlockSentinels(Type in_eType, const TempAllocBlock* in_pBlock) {
  VxUInt32 uBad = 0;
  const char* pBase = reinterpret_cast<const char*>(in_pBlock);
  const char* pEnd = pBase + in_pBlock->iBlockSize;
  for (const AllocSentinel* pSentinel = in_pBlock->pSentinels; pSentinel;) {
    if (pSentinel->padding1 != AllocSentinel::PaddingCheck || pSentinel->padding2 != AllocSentinel::PaddingCheck) {
      ++uBad;
      VXPLATFORM::OutputDebugMsgV("*** TempAlloc (%s): sentinel overwritten after allocation \"%.*s\"\n",
                                  g_allocTypeNames[in_eType], (int)kNameLength, pSentinel->name);
      VX_ASSERT(pSentinel->padding1 == AllocSentinel::PaddingCheck);
      VX_ASSERT(pSentinel->padding2 == AllocSentinel::PaddingCheck);
    }
    const char* pNext = reinterpret_cast<const char*>(pSentinel->pNext);
    if (pNext && (pNext <= reinterpret_cast<const char*>(pSentinel) || pNext + sizeof(AllocSentinel) > pEnd ||
                  ((VxUIntPtr)pNext & 7) != 0)) {
      break;
    }
    pSentinel = pSentinel->pNext;
  }
  return uBad;
}

void TermType(Type in_eType) {
  TempAllocator& alloc = g_tempAllocators[in_eType];
  VxAutoLock<CVxLock> lock(alloc.lock);
  if (!alloc.bInitialized) return;
  ReleaseBlocksForThread(in_eType);
  g_uGeneration[in_eType].fetch_add(1, std::memory_order_relaxed);
  while (alloc.blockArray.Length() > 0) FreeBlock(alloc, in_eType, alloc.blockArray.Length() - 1);
  alloc.blockArray.Term();
  TermDescTable(&alloc.summary);
  std::memset(&alloc.stats, 0, sizeof(alloc.stats));
  alloc.bInitialized = false;
}

// Formats into a buffer and returns the characters written (clamped to the buffer).
size_t Append(char* io_pBuffer, size_t in_uSize, size_t in_uUsed, const char* in_pszFmt, ...)
    __attribute__((format(printf, 4, 5)));
size_t Append(char* io_pBuffer, size_t in_uSize, size_t in_uUsed, const char* in_pszFmt, ...) {
  if (in_uUsed + 1 >= in_uSize) return in_uUsed;
  va_list args;
  va_start(args, in_pszFmt);
  int n = std::vsnprintf(io_pBuffer + in_uUsed, in_uSize - in_uUsed, in_pszFmt, args);
  va_end(args);
  if (n < 0) return in_uUsed;
  size_t uNew = in_uUsed + (size_t)n;
  return uNew < in_uSize ? uNew : in_uSize - 1;
}

// Writes the buffer's used part in one write.
void WriteBuffer(IVxStdStream* in_pStream, char* in_pBuffer, size_t in_uUsed) {
  VxUInt32 uBytesToWrite = (VxUInt32)in_uUsed;
  VxUInt32 uBytesWritten = 0;
  in_pStream->Write(in_pBuffer, uBytesToWrite, true, 0, 0.0f, uBytesWritten);
  VX_ASSERT(uBytesToWrite == uBytesWritten);
}

inline double MiB(double in_bytes) { return in_bytes / 1048576.0; }

}  // namespace

// ---- Life -------------------------------------------------------------------------------------

void GetDefaultSettings(InitSettings* out_pSettings) {
  if (!out_pSettings) return;
  for (VxUInt32 i = 0; i < Type_NUM; ++i) out_pSettings[i] = InitSettings();
}

namespace {

// The blocks kept whatever the ticks find idle: the settings' minimum and the workers' reserve.
VxUInt32 MinimumBlockCount(const TempAllocator& in_alloc, Type in_eType) {
  return in_alloc.settings.uMinimumBlockCount + g_uWorkerBlockReserve[in_eType].load(std::memory_order_relaxed);
}

// Under the type's lock: makes blocks until the minimum count exists (none when idle blocks are
// released every tick).
VXRESULT MakeMinimumBlocks(TempAllocator& io_alloc, Type in_eType) {
  if (io_alloc.settings.bReleaseIdleBlocksEachTick) return VX_Success;
  const VxUInt32 uMinimum = MinimumBlockCount(io_alloc, in_eType);
  while (io_alloc.blockArray.Length() < uMinimum) {
    if (!InitBlock(io_alloc, in_eType, io_alloc.settings.uMinimumBlockSize)) return VX_InsufficientMemory;
  }
  return VX_Success;
}

}  // namespace

VXRESULT Init(const InitSettings* in_pSettings) {
  if (!in_pSettings) return VX_InvalidParameter;
  Term();
  VXRESULT eResult = VX_Success;
  for (VxUInt32 t = 0; t < Type_NUM; ++t) {
    const Type eType = (Type)t;
    TempAllocator& alloc = g_tempAllocators[t];
    VxAutoLock<CVxLock> lock(alloc.lock);
    InitSettings settings = in_pSettings[t];
    VX_ASSERT(settings.uMinimumBlockSize > kBlockAlignment);
    // A unit that small could not hold even the header: run with the default unit instead.
    if (settings.uMinimumBlockSize <= kBlockAlignment) settings.uMinimumBlockSize = InitSettings().uMinimumBlockSize;
    alloc.settings = settings;
    std::memset(&alloc.stats, 0, sizeof(alloc.stats));
    std::memset(&alloc.summary, 0, sizeof(alloc.summary));
    alloc.bInitialized = true;
    if (settings.bTrackAllocations && InitDescTable(&alloc.summary) != VX_Success) eResult = VX_InsufficientMemory;
    if (MakeMinimumBlocks(alloc, eType) != VX_Success) eResult = VX_InsufficientMemory;
  }
  return eResult;
}

void Term() {
  for (VxUInt32 t = 0; t < Type_NUM; ++t) TermType((Type)t);
}

// ---- Allocation -------------------------------------------------------------------------------

namespace {

// Reports the arguments Malign refuses; null.
__attribute__((noinline, cold)) void* RefuseArguments(Type in_eType, Lifetime in_eLifetime, size_t in_uSize,
                                                      VxUInt32 in_uAlignment) {
  VX_ASSERT(in_uSize > 0);
  VX_ASSERT(in_eType < Type_NUM);
  VX_ASSERT(in_eLifetime < Lifetime_NUM);
  VX_ASSERT(in_uAlignment < kBlockAlignment);
  VX_ASSERT(in_uAlignment > 0 && (in_uAlignment & (in_uAlignment - 1)) == 0);
  return nullptr;
}

// Under the type's lock: another block from the pool, or a new one.
__attribute__((noinline)) void* MalignSlow(Type in_eType, Lifetime in_eLifetime, size_t in_uSize,
                                           VxUInt32 in_uAlignment, const char* in_pszName) {
  TempAllocator& alloc = g_tempAllocators[in_eType];
  const InitSettings& settings = alloc.settings;
  ActiveBlock& active = tl_pActiveBlock[in_eType][in_eLifetime];
  if (TempAllocBlock* pBlock = active.pBlock) {
    // Full (or left from an earlier life of the allocator, then never touched): give it up.
    // Everything this thread wrote to it happens before any BeginTick that sees it free.
    if (active.uGeneration == g_uGeneration[in_eType].load(std::memory_order_relaxed)) {
      pBlock->hCurrentThread.store(VX_NULL_THREAD, std::memory_order_release);
    }
    active.pBlock = nullptr;
  }

  VxAutoLock<CVxLock> lock(alloc.lock);
  if (!alloc.bInitialized) return nullptr;
  TempAllocBlock* pChosen = nullptr;
  VxInt64 iNewOffset = 0;
  if (!settings.bOneBlockPerAllocation) {
    const VxUInt32 uCount = alloc.blockArray.Length();
    for (VxUInt32 i = 0; i < uCount; ++i) {
      TempAllocBlock* pBlock = alloc.blockArray[i];
      if (IsHeld(pBlock)) continue;
      const bool bEmpty = pBlock->iCurrentOffset == pBlock->iBlockSize;
      if (!bEmpty && pBlock->iActiveTicksRemaining != (VxInt32)in_eLifetime) continue;
      const VxInt64 iOffset = PlaceAllocation(pBlock->iCurrentOffset, in_uSize, in_uAlignment, settings.bSentinels);
      if (iOffset < kHeaderSize + kScanReserve) continue;
      if (bEmpty) pBlock->iActiveTicksRemaining = (VxInt32)in_eLifetime;
      pChosen = pBlock;
      iNewOffset = iOffset;
      break;
    }
  }
  if (!pChosen) {
    VxInt64 iBlockSize;
    if ((VxUInt64)in_uSize > (VxUInt64)kMaxBlockSize) return nullptr;
    if (settings.bOneBlockPerAllocation) {
      // Exact fit: alignment slack, the allocation, header and size word (and its sentinel).
      iBlockSize = (VxInt64)in_uAlignment + (VxInt64)in_uSize + kOneBlockOverhead +
                   (settings.bSentinels ? kSentinelSize + 8 : 0);
    } else {
      const VxInt64 iUnit = settings.uMinimumBlockSize;
      const VxInt64 iNeeded = 4 * (VxInt64)in_uSize;
      VxInt64 iUnits = (iNeeded + iUnit - 1) / iUnit;
      if (iUnits < 1) iUnits = 1;
      iBlockSize = iUnits * iUnit;
    }
    pChosen = InitBlock(alloc, in_eType, iBlockSize);
    if (!pChosen) return nullptr;
    iNewOffset = PlaceAllocation(pChosen->iCurrentOffset, in_uSize, in_uAlignment, settings.bSentinels);
    VX_ASSERT(iNewOffset >= (VxInt32)sizeof(TempAllocBlock));
    if (iNewOffset < kHeaderSize) return nullptr;  // stays in the pool, empty
    pChosen->iActiveTicksRemaining = (VxInt32)in_eLifetime;
  }
  void* pResult = CommitAllocation(settings, pChosen, (VxInt32)iNewOffset, in_uSize, in_pszName);
  // With a block per allocation no block is kept active: the next allocation needs its own.
  if (!settings.bOneBlockPerAllocation) {
    pChosen->hCurrentThread.store(VXPLATFORM::CurrentThread(), std::memory_order_relaxed);
    active.pBlock = pChosen;
    active.uGeneration = g_uGeneration[in_eType].load(std::memory_order_relaxed);
  }
  return pResult;
}

}  // namespace

void* Malign(Type in_eType, Lifetime in_eLifetime, size_t in_uSize, VxUInt32 in_uAlignment, const char* in_pszName) {
  if (__builtin_expect(in_uSize == 0 || in_eType >= Type_NUM || in_eLifetime >= Lifetime_NUM ||
                           in_uAlignment - 1 >= kBlockAlignment - 1 || (in_uAlignment & (in_uAlignment - 1)) != 0,
                       0)) {
    return RefuseArguments(in_eType, in_eLifetime, in_uSize, in_uAlignment);
  }
  // Fast path: the thread's own block, without lock or atomic read-modify-write.
  const ActiveBlock& active = tl_pActiveBlock[in_eType][in_eLifetime];
  TempAllocBlock* pBlock = active.pBlock;
  if (__builtin_expect(pBlock != nullptr, 1) &&
      active.uGeneration == g_uGeneration[in_eType].load(std::memory_order_relaxed)) {
    const InitSettings& settings = g_tempAllocators[in_eType].settings;
    const VxInt64 iNewOffset = PlaceAllocation(pBlock->iCurrentOffset, in_uSize, in_uAlignment, settings.bSentinels);
    if (__builtin_expect(iNewOffset >= kHeaderSize, 1)) {
      return CommitAllocation(settings, pBlock, (VxInt32)iNewOffset, in_uSize, in_pszName);
    }
  }
  return MalignSlow(in_eType, in_eLifetime, in_uSize, in_uAlignment, in_pszName);
}

void* Malloc(Type in_eType, Lifetime in_eLifetime, size_t in_uSize, const char* in_pszName) {
  return Malign(in_eType, in_eLifetime, in_uSize, 4, in_pszName);
}

void* ReallocAlign(void* in_pAddress, Type in_eType, Lifetime in_eLifetime, size_t in_uSize, VxUInt32 in_uAlignment,
                   const char* in_pszName) {
  void* pNew = Malign(in_eType, in_eLifetime, in_uSize, in_uAlignment, in_pszName);
  if (pNew && in_pAddress) {
    VxUInt64 uOldSize;
    std::memcpy(&uOldSize, static_cast<const char*>(in_pAddress) - kSizeWordSize, sizeof(uOldSize));
    std::memcpy(pNew, in_pAddress, (size_t)(uOldSize < in_uSize ? uOldSize : in_uSize));
  }
  return pNew;
}

void* Realloc(void* in_pAddress, Type in_eType, Lifetime in_eLifetime, size_t in_uSize, const char* in_pszName) {
  return ReallocAlign(in_pAddress, in_eType, in_eLifetime, in_uSize, 4, in_pszName);
}

void ReleaseBlocksForThread(Type in_eType) {
  if (in_eType >= Type_NUM) return;
  for (VxUInt32 l = 0; l < Lifetime_NUM; ++l) {
    ActiveBlock& active = tl_pActiveBlock[in_eType][l];
    if (!active.pBlock) continue;
    if (active.uGeneration == g_uGeneration[in_eType].load(std::memory_order_relaxed)) {
      VxAutoLock<CVxLock> lock(g_tempAllocators[in_eType].lock);
      active.pBlock->hCurrentThread.store(VX_NULL_THREAD, std::memory_order_release);
    }
    active.pBlock = nullptr;
  }
}

// ---- Ticks ------------------------------------------------------------------------------------

void SetWorkerBlockReserve(Type in_eType, VxUInt32 in_uBlocks) {
  VX_ASSERT(in_eType < Type_NUM);
  if (in_eType >= Type_NUM) return;
  TempAllocator& alloc = g_tempAllocators[in_eType];
  VxAutoLock<CVxLock> lock(alloc.lock);
  g_uWorkerBlockReserve[in_eType].store(in_uBlocks, std::memory_order_relaxed);
  if (alloc.bInitialized) MakeMinimumBlocks(alloc, in_eType);
}

void BeginTick(Type in_eType) {
  VX_ASSERT(in_eType < Type_NUM);
  if (in_eType >= Type_NUM) return;
  TempAllocator& alloc = g_tempAllocators[in_eType];
  VxAutoLock<CVxLock> lock(alloc.lock);
  if (!alloc.bInitialized) return;
  const InitSettings& settings = alloc.settings;
  Stats& stats = alloc.stats;
  BlockArray& blocks = alloc.blockArray;

  // 1-2. Figures of the idle blocks, sentinels, and the per-name totals of what expires now.
  stats.uMemUsed = 0;
  stats.uMemReserved = 0;
  stats.uBlocksUsed = 0;
  if (settings.bTrackAllocations) HashTable::Reset(&alloc.summary);
  for (VxUInt32 i = 0; i < blocks.Length(); ++i) {
    TempAllocBlock* pBlock = blocks[i];
    if (IsHeld(pBlock)) continue;
    if (settings.bSentinels) VerifyBlockSentinels(in_eType, pBlock);
    const VxUInt32 uUsed = (VxUInt32)(pBlock->iBlockSize - pBlock->iCurrentOffset);
    stats.uMemUsed += uUsed;
    stats.uMemReserved += (VxUInt32)pBlock->iBlockSize;
    stats.uBlocksUsed += 1;
    stats.uPeakMemUsed = VxTemplMax(stats.uPeakMemUsed, stats.uMemUsed);
    stats.uPeakMemReserved = VxTemplMax(stats.uPeakMemReserved, stats.uMemReserved);
    stats.uPeakBlocksUsed = VxTemplMax(stats.uPeakBlocksUsed, stats.uBlocksUsed);
    stats.uPeakBlockUsage = VxTemplMax(stats.uPeakBlockUsage, uUsed);
    if (settings.bTrackAllocations && pBlock->iActiveTicksRemaining == 0) {
      const DescTable& descs = pBlock->allocDescs;
      for (VxUInt32 s = 0; s < descs.uNumReservedEntries; ++s) {
        if (!HashTable::IsSlotUsed(&descs, s)) continue;
        const AllocDesc* pDesc = static_cast<const AllocDesc*>(HashTable::GetValueSlot(&descs, (VxInt32)s));
        AllocDesc* pSum = FindOrAddDesc(&alloc.summary, descs.pKeys[s], pDesc->name);
        if (pSum) {
          pSum->uTotalBytes += pDesc->uTotalBytes;
          pSum->uAllocCount += pDesc->uAllocCount;
        }
      }
    }
  }

  // 3. Free idle blocks by the policy in force.
  if (settings.bReleaseIdleBlocksEachTick || settings.bOneBlockPerAllocation) {
    for (VxUInt32 i = blocks.Length(); i-- > 0;) {
      TempAllocBlock* pBlock = blocks[i];
      if (!IsHeld(pBlock) && pBlock->iActiveTicksRemaining <= 0) FreeBlock(alloc, in_eType, i);
    }
  } else {
    const VxUInt32 uMinimum = MinimumBlockCount(alloc, in_eType);
    VxUInt32 uEmpty = 0;
    VxUInt32 i = 0;
    while (blocks.Length() > uMinimum && i < blocks.Length()) {
      TempAllocBlock* pBlock = blocks[i];
      if (!IsHeld(pBlock) && pBlock->iCurrentOffset == pBlock->iBlockSize) {
        ++uEmpty;
        if (uEmpty > settings.uMaximumUnusedBlocks) {
          FreeBlock(alloc, in_eType, i);  // the last block moves here and is looked at next
          continue;
        }
      }
      ++i;
    }
  }

  // 4. Empty the expired blocks, age the others.
  for (VxUInt32 i = 0; i < blocks.Length(); ++i) {
    TempAllocBlock* pBlock = blocks[i];
    if (IsHeld(pBlock)) continue;
    if (pBlock->iActiveTicksRemaining <= 0) {
      if (pBlock->iActiveTicksRemaining < 0) VX_ASSERT(pBlock->iActiveTicksRemaining == 0);
      VX_ASSERT(pBlock->iCurrentOffset >= (VxInt32)sizeof(TempAllocBlock));
      pBlock->iActiveTicksRemaining = 0;
      pBlock->iCurrentOffset = pBlock->iBlockSize;
      pBlock->pSentinels = nullptr;
      PoisonBlockBody(pBlock);  // its allocations have expired
      if (pBlock->allocDescs.uNumReservedEntries) HashTable::Reset(&pBlock->allocDescs);
    } else {
      pBlock->iActiveTicksRemaining -= 1;
    }
  }

  // 5. Blocks that hold allocations (or are held) first, so that scans fill them before empty ones.
  VxUInt32 uFront = 0;
  for (VxUInt32 i = 0; i < blocks.Length(); ++i) {
    TempAllocBlock* pBlock = blocks[i];
    const bool bEmpty = !IsHeld(pBlock) && pBlock->iCurrentOffset == pBlock->iBlockSize;
    if (!bEmpty) {
      if (i != uFront) {
        blocks[i] = blocks[uFront];
        blocks[uFront] = pBlock;
      }
      ++uFront;
    }
  }
}

VxUInt32 VerifySentinels(Type in_eType) {
  if (in_eType >= Type_NUM) return 0;
  TempAllocator& alloc = g_tempAllocators[in_eType];
  VxAutoLock<CVxLock> lock(alloc.lock);
  if (!alloc.bInitialized || !alloc.settings.bSentinels) return 0;
  VxUInt32 uBad = 0;
  for (VxUInt32 i = 0; i < alloc.blockArray.Length(); ++i) {
    const TempAllocBlock* pBlock = alloc.blockArray[i];
    if (!IsHeld(pBlock)) uBad += VerifyBlockSentinels(in_eType, pBlock);
  }
  return uBad;
}

// ---- Statistics and report --------------------------------------------------------------------

Stats GetStats(Type in_eType) {
  Stats stats;
  GetTempAllocStats(in_eType, stats);
  return stats;
}

void GetTempAllocStats(Type in_eType, Stats& out_stats) {
  VX_ASSERT(in_eType < Type_NUM);
  std::memset(&out_stats, 0, sizeof(out_stats));
  if (in_eType >= Type_NUM) return;
  TempAllocator& alloc = g_tempAllocators[in_eType];
  VxAutoLock<CVxLock> lock(alloc.lock);
  out_stats = alloc.stats;
}

void DumpToFile(Type in_eType, const VxOSChar* in_pszPath, bool in_bDetail) {
  VX_ASSERT(in_eType < Type_NUM);
  if (in_eType >= Type_NUM || !in_pszPath) return;
  TempAllocator& alloc = g_tempAllocators[in_eType];
  VxAutoLock<CVxLock> lock(alloc.lock);
  IVxStreamMgr* pStreamMgr = IVxStreamMgr::Get();
  if (!pStreamMgr) return;

  VxFileSystemFlags flags(VXCOMPANYID_CORVANE, VX_CODECID_MEMORYMGR_DUMP, 0, nullptr, false);
  VxFileOpenData openData(in_pszPath, VX_OpenModeWrite, &flags);
  IVxStdStream* pStream = nullptr;
  if (pStreamMgr->CreateStd(openData, pStream, true) != VX_Success || !pStream) {
    VXPLATFORM::OutputDebugMsg("*** Unable to dump temp-alloc stats.  Can't create stream for writing.\n");
    return;
  }
  if (pStream->SetPosition(0, VX_MoveEnd) != VX_Success) {
    VXPLATFORM::OutputDebugMsg("*** Unable to dump temp-alloc stats. Could not set file position for writing.\n");
    pStream->Destroy();
    return;
  }

  const char* pszTypeName = g_allocTypeNames[in_eType];
  const Stats& stats = alloc.stats;
  const DescTable& summary = alloc.summary;
  const bool bTracking = alloc.bInitialized && alloc.settings.bTrackAllocations;
  const size_t uSize = 1024 + 1024 * (size_t)(bTracking ? summary.uNumUsedEntries : 0);
  char* pBuffer = static_cast<char*>(MemoryMgr::dMalloc(kDumpBufferMemId, uSize, __FILE__, __LINE__));
  if (!pBuffer) {
    VXPLATFORM::OutputDebugMsg("*** Unable to dump memory stats. No more memory.\n");
    pStream->Destroy();
    return;
  }
  size_t uUsed = 0;
  uUsed = Append(pBuffer, uSize, uUsed, "\n --- Dumping TempAllocator stats for category %s (%d):\n", pszTypeName,
                 (int)in_eType);
  uUsed = Append(pBuffer, uSize, uUsed, "\tMem Used: %4.2f MiB (peak: %4.2f MiB)\n", MiB(stats.uMemUsed),
                 MiB(stats.uPeakMemUsed));
  uUsed = Append(pBuffer, uSize, uUsed, "\tMem Reserved: %4.2f MiB (peak: %4.2f MiB)\n", MiB(stats.uMemReserved),
                 MiB(stats.uPeakMemReserved));
  uUsed = Append(pBuffer, uSize, uUsed, "\tBlocks Used: %d (peak: %d)\n", (int)stats.uBlocksUsed,
                 (int)stats.uPeakBlocksUsed);
  uUsed = Append(pBuffer, uSize, uUsed, "\tPeak block usage: (%4.2f MiB)\n", MiB(stats.uPeakBlockUsage));
  if (bTracking) {
    uUsed = Append(pBuffer, uSize, uUsed, "\nTempAllocator alloc listings for category %s (%d):\n", pszTypeName,
                   (int)in_eType);
    for (VxUInt32 s = 0; s < summary.uNumReservedEntries; ++s) {
      if (!HashTable::IsSlotUsed(&summary, s)) continue;
      const AllocDesc* pDesc = static_cast<const AllocDesc*>(HashTable::GetValueSlot(&summary, (VxInt32)s));
      uUsed = Append(pBuffer, uSize, uUsed, "\t%32s: %9d B (%4.2f MiB) (%d allocs)\n", pDesc->name,
                     (int)pDesc->uTotalBytes, MiB(pDesc->uTotalBytes), (int)pDesc->uAllocCount);
    }
  }
  WriteBuffer(pStream, pBuffer, uUsed);
  MemoryMgr::Free(kDumpBufferMemId, pBuffer);

  if (in_bDetail && alloc.bInitialized) {
    for (VxUInt32 i = 0; i < alloc.blockArray.Length(); ++i) {
      const TempAllocBlock* pBlock = alloc.blockArray[i];
      const size_t uBlockBufSize = 1024 + 1024 * (size_t)pBlock->allocDescs.uNumUsedEntries;
      char* pBlockBuf = static_cast<char*>(MemoryMgr::dMalloc(kDumpBufferMemId, uBlockBufSize, __FILE__, __LINE__));
      if (!pBlockBuf) {
        VXPLATFORM::OutputDebugMsg("*** Unable to dump memory stats. No more memory.\n");
        break;
      }
      const VxInt32 iBytesUsed = pBlock->iBlockSize - LoadOffset(pBlock);
      size_t uBlockUsed = 0;
      uBlockUsed = Append(pBlockBuf, uBlockBufSize, uBlockUsed, "TempAllocator stats for category %s (%d) Block #%d:\n",
                          pszTypeName, (int)in_eType, (int)i);
      uBlockUsed = Append(pBlockBuf, uBlockBufSize, uBlockUsed, "\tBlock size: %9d B (%4.2f MiB)\n",
                          (int)pBlock->iBlockSize, MiB(pBlock->iBlockSize));
      uBlockUsed = Append(pBlockBuf, uBlockBufSize, uBlockUsed, "\tBlock bytes used: %9d B (%4.2f MiB)\n",
                          (int)iBytesUsed, MiB(iBytesUsed));
      uBlockUsed = Append(pBlockBuf, uBlockBufSize, uBlockUsed, "\tCurrent active ticks remaining: %d\n",
                          (int)pBlock->iActiveTicksRemaining);
      WriteBuffer(pStream, pBlockBuf, uBlockUsed);
      MemoryMgr::Free(kDumpBufferMemId, pBlockBuf);
    }
  }
  pStream->Destroy();
}

void DumpTempAllocsToFile(Type in_eType, const VxOSChar* in_pszPath) { DumpToFile(in_eType, in_pszPath, false); }

// ---- Plug-in allocator ------------------------------------------------------------------------

MemAlloc MemAlloc::m_instanceAudioRenderCurrent(Type_AudioRender, Lifetime_Current);
MemAlloc MemAlloc::m_instanceAudioRenderDouble(Type_AudioRender, Lifetime_Double);

void* MemAlloc::Malloc(size_t in_uSize, const char* in_pszFile, VxUInt32 /*in_uLine*/) {
  return TempAlloc::Malloc(m_eType, m_eLifetime, in_uSize, in_pszFile);
}
void MemAlloc::Free(void* /*in_pMemAddress*/) {}
void* MemAlloc::Malign(size_t in_uSize, VxUInt32 in_uAlignment, const char* in_pszFile, VxUInt32 /*in_uLine*/) {
  return TempAlloc::Malign(m_eType, m_eLifetime, in_uSize, in_uAlignment, in_pszFile);
}
void* MemAlloc::Realloc(void* in_pMemAddress, size_t in_uSize, const char* in_pszFile, VxUInt32 /*in_uLine*/) {
  return TempAlloc::Realloc(in_pMemAddress, m_eType, m_eLifetime, in_uSize, in_pszFile);
}
void* MemAlloc::ReallocAligned(void* in_pMemAddress, size_t in_uSize, VxUInt32 in_uAlignment, const char* in_pszFile,
                               VxUInt32 /*in_uLine*/) {
  return TempAlloc::ReallocAlign(in_pMemAddress, m_eType, m_eLifetime, in_uSize, in_uAlignment, in_pszFile);
}

}  // namespace TempAlloc
}  // namespace VX
