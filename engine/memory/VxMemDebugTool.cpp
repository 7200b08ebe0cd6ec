/*
 * Keeps a hash table of live tracked blocks, keyed by a hash of the address, and reports from it.
 * The four allocation hooks go through Allocated, which captures the stack, removes the old
 * address's record for a reallocation, adds the new one and then traces; the free hook only
 * removes and traces. s_mutex guards the table and s_bTableReady, so calls made before
 * VxMemDebugToolInit or after VxMemDebugToolTerm record nothing. The table's own memory carries
 * VxMemType_NoTrack, which lets it grow inside a hook without that growth being recorded.
 */
#include "memory/VxMemDebugTool.h"

#include <time.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/VxAssert.h"
#include "base/VxHash.h"
#include "base/VxHashTable.h"
#include "base/VxPlatform.h"
#include "base/VxStackTrace.h"
#include "memory/VxFXMemAlloc.h"
#include "memory/VxMemCallStack.h"
#include "stream/IVxStreamMgr.h"

// With 0, blocks are still recorded, but without frames and with a hash of 0. The switch may
// change between calls, so one table can hold both kinds.
volatile VxUInt32 g_VxmemDebugToolCaptureStackTraces = 1;
volatile VxUInt32 g_VxMemDebugToolTraceAllocations = 0;
volatile VxUInt32 g_VxMemDebugToolTraceAllocationFrees = 0;
// Both size limits are inclusive, and these defaults let every size through.
volatile size_t g_VxMemDebugToolTraceAllocationsMinSize = 0;
volatile size_t g_VxMemDebugToolTraceAllocationsMaxSize = ~(size_t)0;
volatile VxUInt32 g_VxMemDebugToolTraceCallstacks = 0;
volatile VxUInt32 g_VxMemDebugToolTraceCallstacksMaxFrames = 5;
volatile VxUInt32 g_VxMemDebugToolTraceCallstacksFramesToSkip = 2;

namespace {

// One live block.
struct MemInfo {
  // FindSlot compares this in full, since the table's key is a 32-bit hash that two addresses can
  // share.
  void* pAddress;
  void* callStack[VX_STACK_TRACE_MAX_FRAMES];
  // The pointer is kept, not the text, so the string must outlive the record, as a __FILE__
  // literal does.
  const char* pszFile;  // may be null
  size_t uSize;         // requested size
  VxUInt32 uFrameCount;
  VxUInt32 uCallStackHash;  // MurmurHash of the captured frames; 0 without frames
  VxUInt32 uLine;
  VxInt32 poolId;  // the memory ID the hook was called with
};
// With 8-byte pointers: 8 + 64 * 8 + 8 + 8 + 4 * 4 = 552, with no padding. A changed field or
// frame limit stops the build here.
static_assert(sizeof(MemInfo) == 552, "one table value is 552 bytes");

constexpr VxUInt32 kInitialEntries = 1024;
// The tool's own memory: category "Profiler", neither tracked nor charged (and so never seen
// by the tool's own hooks).
constexpr VxMemID kToolMemId = (VxMemID)(VxMemType_NoTrack | VxMemID_Profiler);

// InitBase, AddKey and Term are all given this one allocator, so the table's memory is taken and
// returned under the same ID.
VxFXMemAlloc s_memAllocNoTrack(kToolMemId);
VxHashTableBase<VxUInt32> s_memToInfo = {};
CVxLock s_mutex;
bool s_bTableReady = false;  // guarded by s_mutex
volatile VxInt32 s_VxMemDebugToolAllocationIndex = 0;

inline bool IsUntracked(VxMemID in_poolId) { return ((VxUInt32)in_poolId & VxMemType_NoTrack) != 0; }

// The key of an address: the MurmurHash avalanche of its bits (both halves on 64-bit).
inline VxUInt32 KeyOf(const void* in_pAddress) {
  // For example, address 0x00007f1200001000 folds to 0x7f12 ^ 0x1000 = 0x6f12 before the mixing
  // step.
  const VxUInt64 u = (VxUInt64)(VxUIntPtr)in_pAddress;
  return VxHashMurMurMix32((VxUInt32)u ^ (VxUInt32)(u >> 32));
}

// The pointer leads into the table's storage: use it only under s_mutex and not past the next
// AddKey, which may grow the table.
inline MemInfo* InfoAt(VxInt32 in_iSlot) {
  return static_cast<MemInfo*>(VX::HashTable::GetValueSlot(&s_memToInfo, in_iSlot));
}

// The slot of the address's entry, or -1. Several addresses may share a key: the entries of one
// key all lie in the run that starts at the first one found, so the walk ends at a free slot.
VxInt32 FindSlot(const void* in_pAddress) {
  const VxUInt32 uKey = KeyOf(in_pAddress);
  VxInt32 iSlot = VX::HashTable::GetFirstSlotForKey(&s_memToInfo, uKey);
  if (iSlot < 0) return -1;
  // The mask wraps the walk and relies on a power-of-two slot count: with 1024 slots, (1023 + 1) &
  // 1023 is slot 0.
  const VxUInt32 uMask = s_memToInfo.uNumReservedEntries - 1;
  // The count bounds the walk to one round, so it ends even if no slot is free.
  for (VxUInt32 n = 0; n < s_memToInfo.uNumReservedEntries; ++n) {
    if (!VX::HashTable::IsSlotUsed(&s_memToInfo, (VxUInt32)iSlot)) break;
    if (s_memToInfo.pKeys[iSlot] == uKey && InfoAt(iSlot)->pAddress == in_pAddress) return iSlot;
    iSlot = (VxInt32)(((VxUInt32)iSlot + 1) & uMask);
  }
  return -1;
}

// What a call captured of its thread's stack.
struct CallStack {
  void* frames[VX_STACK_TRACE_MAX_FRAMES];
  VxUInt32 uCount;
  VxUInt32 uHash;

  // Allocated and the free hook build this before they take s_mutex, so the capture does not
  // lengthen the time the lock is held.
  CallStack() : uCount(0), uHash(0) {
    if (!g_VxmemDebugToolCaptureStackTraces) return;
    uCount = VxStackTraceCapture(frames);
    if (uCount) VxHashMurMur32(uHash, frames, (size_t)uCount * sizeof(void*));
  }
};

// Attempts 0 to 99 only spin; from 100 on, a one-nanosecond sleep gives up the processor so that
// the thread being waited for can run.
void WaitABit(VxUInt32 in_uAttempt) {
  if (in_uAttempt < 100) {
    VXPLATFORM::VxSpinHint();
    return;
  }
  const timespec ts = {0, 1};
  nanosleep(&ts, nullptr);
}

void AddEntry(VxMemID in_poolId, size_t in_uSize, void* in_pAddress, const char* in_pszFile, VxUInt32 in_uLine,
              const CallStack& in_stack) {
  VX_ASSERT(!( in_poolId & VxMemType_NoTrack ));
  VxAutoLock<CVxLock> lock(s_mutex);
  if (!s_bTableReady) return;
  // Another thread may have been given this address just after its owner released it, before
  // the owner's reallocation hook recorded that release: wait for the record to go.
  for (VxUInt32 uAttempt = 0; FindSlot(in_pAddress) != -1; ++uAttempt) {
    // The other thread needs s_mutex in RemoveEntry, so waiting with it held would never let the
    // record go. The table may be terminated in the gap, hence the check after relocking.
    s_mutex.Unlock();
    WaitABit(uAttempt);
    s_mutex.Lock();
    if (!s_bTableReady) return;
  }
  void* newPtr = VX::HashTable::AddKey(&s_memToInfo, &s_memAllocNoTrack, KeyOf(in_pAddress));
  VX_ASSERT(newPtr != nullptr);
  if (!newPtr) return;  // the table cannot grow: this block stays untracked
  MemInfo* pInfo = static_cast<MemInfo*>(newPtr);
  pInfo->pAddress = in_pAddress;
  // Copies only the frames that were captured: with 12 frames and 8-byte pointers, 96 of the 512
  // bytes. Readers must stop at uFrameCount.
  std::memcpy(pInfo->callStack, in_stack.frames, (size_t)in_stack.uCount * sizeof(void*));
  pInfo->pszFile = in_pszFile;
  pInfo->uSize = in_uSize;
  pInfo->uFrameCount = in_stack.uCount;
  pInfo->uCallStackHash = in_stack.uHash;
  pInfo->uLine = in_uLine;
  pInfo->poolId = in_poolId;
}

void RemoveEntry(VxMemID in_poolId, void* in_pAddress) {
  VX_ASSERT(!( in_poolId & VxMemType_NoTrack ));
  // A reallocation of a null block arrives here and has nothing to remove.
  if (!in_pAddress) return;
  VxAutoLock<CVxLock> lock(s_mutex);
  if (!s_bTableReady) return;
  const VxInt32 found = FindSlot(in_pAddress);
  VX_ASSERT(found != -1);
  // A block that AddEntry could not record has no entry to take out.
  if (found == -1) return;
  const MemInfo* pInfo = InfoAt(found);
  // The release must name exactly the memory ID of the allocation, flag bits included.
  VX_ASSERT(pInfo->poolId == in_poolId);
  VX::HashTable::RemoveSlot(&s_memToInfo, found);
}

void TraceStack(const CallStack& in_stack) {
  if (!g_VxMemDebugToolTraceCallstacks) return;
  VXPLATFORM::OutputDebugMsgV("callstack num frames %d hash %x\n", (int)in_stack.uCount, in_stack.uHash);
  const VxUInt32 uMax = g_VxMemDebugToolTraceCallstacksMaxFrames;
  // The maximum is an end index, not a count: with the defaults (skip 2, maximum 5) a stack of 12
  // frames prints frames 2, 3 and 4, and a stack of 3 frames prints only frame 2.
  VX::MemCallStack::Print(in_stack.frames, g_VxMemDebugToolTraceCallstacksFramesToSkip,
                          in_stack.uCount < uMax ? in_stack.uCount : uMax, VX::MemCallStack::LineStart_Index);
}

inline bool TracesSize(size_t in_uSize) {
  return g_VxMemDebugToolTraceAllocations && in_uSize >= g_VxMemDebugToolTraceAllocationsMinSize &&
         in_uSize <= g_VxMemDebugToolTraceAllocationsMaxSize;
}

// Calls without debug information pass a null file, which %s must not be given.
inline const char* FileText(const char* in_pszFile) { return in_pszFile ? in_pszFile : "(null)"; }

inline VxInt32 NextCallIndex() { return VXPLATFORM::VxAtomicInc32(&s_VxMemDebugToolAllocationIndex); }

// The four allocation hooks: in_ppOld is set for a reallocation (its old address, perhaps
// null), in_puAlignment for the aligned forms.
void Allocated(VxMemID in_poolId, void* const* in_ppOld, size_t in_uSize, const VxUInt32* in_puAlignment,
               void* in_pAddress, const char* in_pszFile, VxUInt32 in_uLine) {
  // This comes before anything that locks: AddEntry can grow the table with s_mutex held, and that
  // allocation comes back through this hook. Without the early return it would try to take s_mutex
  // again.
  if (IsUntracked(in_poolId)) return;
  const CallStack stack;
  // Counted for every tracked call, traced or not, so the numbers printed under a size filter have
  // gaps but still show the order.
  const VxInt32 iIndex = NextCallIndex();
  // The old record goes first: a block resized in place keeps its address, and AddEntry would
  // otherwise wait for ever for that record to disappear.
  if (in_ppOld) RemoveEntry(in_poolId, *in_ppOld);
  AddEntry(in_poolId, in_uSize, in_pAddress, in_pszFile, in_uLine, stack);
  if (!TracesSize(in_uSize)) return;
  const unsigned uId = (unsigned)in_poolId, uSize = (unsigned)in_uSize, uLine = (unsigned)in_uLine;
  const char* pszFile = FileText(in_pszFile);
  if (!in_ppOld && !in_puAlignment)
    VXPLATFORM::OutputDebugMsgV("#@ %d malloc %u 0x%p %u %s %u\n", (int)iIndex, uId, in_pAddress, uSize, pszFile, uLine);
  else if (!in_ppOld)
    VXPLATFORM::OutputDebugMsgV("#@ %d malign %u 0x%p %u %u %s %u\n", (int)iIndex, uId, in_pAddress, uSize,
                                (unsigned)*in_puAlignment, pszFile, uLine);
  else if (!in_puAlignment)
    VXPLATFORM::OutputDebugMsgV("#@ %d realloc %u 0x%p 0x%p %u %s %u\n", (int)iIndex, uId, *in_ppOld, in_pAddress,
                                uSize, pszFile, uLine);
  else
    VXPLATFORM::OutputDebugMsgV("#@ %d reallocaligned %u 0x%p 0x%p %u %u %s %u\n", (int)iIndex, uId, *in_ppOld,
                                in_pAddress, uSize, (unsigned)*in_puAlignment, pszFile, uLine);
  TraceStack(stack);
}

// Appends one row of at most VX_MEM_DEBUG_TOOL_DUMP_ROW_SIZE bytes (its line break included):
// a row that does not fit is cut and still ends with its line break. Returns the new length.
size_t AppendRow(char* io_pBuffer, size_t in_uSize, size_t in_uUsed, const char* in_pszFmt, ...)
    __attribute__((format(printf, 4, 5)));
size_t AppendRow(char* io_pBuffer, size_t in_uSize, size_t in_uUsed, const char* in_pszFmt, ...) {
  // Even a cut row needs two bytes, its line break and the terminating zero.
  if (in_uUsed + 2 > in_uSize) return in_uUsed;
  size_t uRoom = in_uSize - in_uUsed;
  // The extra byte is for the terminating zero. With a row size of 1024, uRoom is at most 1025: a
  // row of 1024 characters fits whole, and one of 1025 is cut to 1023 plus a line break.
  if (uRoom > VX_MEM_DEBUG_TOOL_DUMP_ROW_SIZE + 1) uRoom = VX_MEM_DEBUG_TOOL_DUMP_ROW_SIZE + 1;
  va_list args;
  va_start(args, in_pszFmt);
  const int n = std::vsnprintf(io_pBuffer + in_uUsed, uRoom, in_pszFmt, args);
  va_end(args);
  if (n < 0) {
    // Drops whatever a failed format wrote, so the text still ends at its old length.
    io_pBuffer[in_uUsed] = 0;
    return in_uUsed;
  }
  if ((size_t)n < uRoom) return in_uUsed + (size_t)n;
  const size_t uNew = in_uUsed + uRoom - 1;  // vsnprintf kept uRoom - 1 characters
  io_pBuffer[uNew - 1] = '\n';
  return uNew;
}

}  // namespace

// A repeated call keeps the existing table and its records. After a failure the flag stays false,
// and the hooks trace but record nothing.
VXRESULT VxMemDebugToolInit() {
  VxAutoLock<CVxLock> lock(s_mutex);
  if (s_bTableReady) return VX_Success;
  const VXRESULT res =
      VX::HashTable::InitBase(&s_memToInfo, &s_memAllocNoTrack, kInitialEntries, (VxUInt32)sizeof(MemInfo),
                              (VxUInt32)alignof(MemInfo));
  VX_ASSERT(res == VX_Success);
  s_bTableReady = res == VX_Success;
  return res;
}

// MemoryMgr::Term calls this before it shuts down its heap, because the table's memory goes back
// through the manager.
void VxMemDebugToolTerm() {
  VxAutoLock<CVxLock> lock(s_mutex);
  if (!s_bTableReady) return;
  for (VxUInt32 s = 0; s < s_memToInfo.uNumReservedEntries; ++s) {
    if (!VX::HashTable::IsSlotUsed(&s_memToInfo, s)) continue;
    const MemInfo* pInfo = InfoAt((VxInt32)s);
    if (pInfo->pszFile)
      VXPLATFORM::OutputDebugMsgV("** Memory leak in Vexlo pool %d: %p\t%6zu\t%5i\t%s\n", (int)pInfo->poolId,
                                  pInfo->pAddress, pInfo->uSize, (int)pInfo->uLine, pInfo->pszFile);
    else
      VXPLATFORM::OutputDebugMsgV("** Memory leak in Vexlo pool %d: %p\t%6zu\t\tUnknown file\n", (int)pInfo->poolId,
                                  pInfo->pAddress, pInfo->uSize);
    // The leak report starts at frame 0 and ignores the trace switches, so it shows the whole
    // captured stack.
    VX::MemCallStack::Print(pInfo->callStack, 0, pInfo->uFrameCount, VX::MemCallStack::LineStart_Tab);
  }
  VX::HashTable::Term(&s_memToInfo, &s_memAllocNoTrack);
  // Cleared under the lock, so that a hook arriving later on another thread returns before it
  // touches the freed table.
  s_bTableReady = false;
}

void VxMemDebugToolMalloc(VxMemID in_poolId, size_t in_uSize, void* in_pAddress, const char* in_pszFile,
                          VxUInt32 in_uLine) {
  Allocated(in_poolId, nullptr, in_uSize, nullptr, in_pAddress, in_pszFile, in_uLine);
}

void VxMemDebugToolMalign(VxMemID in_poolId, size_t in_uSize, VxUInt32 in_uAlignment, void* in_pAddress,
                          const char* in_pszFile, VxUInt32 in_uLine) {
  Allocated(in_poolId, nullptr, in_uSize, &in_uAlignment, in_pAddress, in_pszFile, in_uLine);
}

void VxMemDebugToolRealloc(VxMemID in_poolId, void* in_pOldAddress, size_t in_uSize, void* in_pNewAddress,
                           const char* in_pszFile, VxUInt32 in_uLine) {
  Allocated(in_poolId, &in_pOldAddress, in_uSize, nullptr, in_pNewAddress, in_pszFile, in_uLine);
}

void VxMemDebugToolReallocAligned(VxMemID in_poolId, void* in_pOldAddress, size_t in_uSize, VxUInt32 in_uAlignment,
                                  void* in_pNewAddress, const char* in_pszFile, VxUInt32 in_uLine) {
  Allocated(in_poolId, &in_pOldAddress, in_uSize, &in_uAlignment, in_pNewAddress, in_pszFile, in_uLine);
}

void VxMemDebugToolFree(VxMemID in_poolId, void* in_pAddress) {
  if (IsUntracked(in_poolId)) return;
  const CallStack stack;
  const VxInt32 iIndex = NextCallIndex();
  // MemoryMgr::Free calls this hook before it releases the block, so the record is gone before
  // another thread can be given the address.
  RemoveEntry(in_poolId, in_pAddress);
  // Frees are not filtered by size, which the hook is not told.
  if (!g_VxMemDebugToolTraceAllocations || !g_VxMemDebugToolTraceAllocationFrees) return;
  VXPLATFORM::OutputDebugMsgV("#@ %d free %u 0x%p\n", (int)iIndex, (unsigned)in_poolId, in_pAddress);
  TraceStack(stack);
}

// MemoryMgr::Init installs these when the caller supplies no debug hooks, then creates the table.
void VxMemDebugToolFillHooks(VxMemSettings& io_settings) {
  io_settings.pfDebugMalloc = &VxMemDebugToolMalloc;
  io_settings.pfDebugMalign = &VxMemDebugToolMalign;
  io_settings.pfDebugRealloc = &VxMemDebugToolRealloc;
  io_settings.pfDebugReallocAligned = &VxMemDebugToolReallocAligned;
  io_settings.pfDebugFree = &VxMemDebugToolFree;
}

// Walks every slot under the lock, so the cost follows the table's capacity, not the number of
// matches. The sum is of requested sizes and can be below the manager's statistics, which charge
// usable sizes.
size_t VxMemDebugToolTrackedSize(VxMemID in_poolId) {
  VxAutoLock<CVxLock> lock(s_mutex);
  size_t uTotal = 0;
  if (!s_bTableReady) return 0;
  for (VxUInt32 s = 0; s < s_memToInfo.uNumReservedEntries; ++s) {
    if (!VX::HashTable::IsSlotUsed(&s_memToInfo, s)) continue;
    const MemInfo* pInfo = InfoAt((VxInt32)s);
    if (pInfo->poolId == in_poolId) uTotal += pInfo->uSize;
  }
  return uTotal;
}

// Opens the stream first, then formats the whole table into one buffer under the lock, and writes
// after the lock is released, so that hooks on other threads do not wait for the file.
void VxMemDebugToolDumpToFile(const VxOSChar* in_pszPath) {
  VX::IVxStreamMgr* pStreamMgr = VX::IVxStreamMgr::Get();
  if (!pStreamMgr || !in_pszPath) return;
  VxFileSystemFlags flags(VXCOMPANYID_CORVANE, VX_CODECID_MEMORYMGR_DUMP, 0, nullptr, false);
  VxFileOpenData openData(in_pszPath, VX_OpenModeWrite, &flags);
  VX::IVxStdStream* pStream = nullptr;
  if (pStreamMgr->CreateStd(openData, pStream, true) != VX_Success || !pStream) {
    VXPLATFORM::OutputDebugMsg("*** Unable to dump memory stats.  Can't create stream for writing.\n");
    return;
  }

  char* pBuffer = nullptr;
  size_t uUsed = 0;
  {
    VxAutoLock<CVxLock> lock(s_mutex);
    // Zero without a table, which also keeps the loop below from reading any slot; the header row
    // is still written.
    const VxUInt32 uLive = s_bTableReady ? s_memToInfo.uNumUsedEntries : 0;
    // One full row per block plus 1024 bytes for the header, which is far shorter and so leaves
    // room for the final zero: 3 live blocks give 4096 bytes. The count cannot change before the
    // loop, because the lock stays held.
    const size_t uSize = 1024 + VX_MEM_DEBUG_TOOL_DUMP_ROW_SIZE * (size_t)uLive;
    // Allocating with s_mutex held works only because this ID is untracked, so the debug hook
    // returns before it locks.
    pBuffer = static_cast<char*>(VX::MemoryMgr::dMalloc(kToolMemId, uSize, __FILE__, __LINE__));
    if (!pBuffer) {
      VXPLATFORM::OutputDebugMsg("*** Unable to dump memory stats. No more memory.\n");
    } else {
      pBuffer[0] = 0;
      uUsed = AppendRow(pBuffer, uSize, uUsed, "Pool\tAddress\tSize\tLine\tFile\n");
      for (VxUInt32 s = 0; uLive && s < s_memToInfo.uNumReservedEntries; ++s) {
        if (!VX::HashTable::IsSlotUsed(&s_memToInfo, s)) continue;
        const MemInfo* pInfo = InfoAt((VxInt32)s);
        if (pInfo->pszFile)
          uUsed = AppendRow(pBuffer, uSize, uUsed, "%d\t%p\t%6zu\t%5i\t%s\n", (int)pInfo->poolId, pInfo->pAddress,
                            pInfo->uSize, (int)pInfo->uLine, pInfo->pszFile);
        else
          uUsed = AppendRow(pBuffer, uSize, uUsed, "%d\t%p\t%6zu\t\tUnknown file\n", (int)pInfo->poolId,
                            pInfo->pAddress, pInfo->uSize);
      }
    }
  }
  if (pBuffer) {
    // The text goes out with its terminating zero byte.
    const VxUInt32 uBytesToWrite = (VxUInt32)(uUsed + 1);
    VxUInt32 uBytesWritten = 0;
    pStream->Write(pBuffer, uBytesToWrite, true, 0, 0.0f, uBytesWritten);
    VX_ASSERT(uBytesToWrite == uBytesWritten);
  }
  // Reached with or without a buffer, so the stream is released even when the allocation failed.
  pStream->Destroy();
  if (pBuffer) VX::MemoryMgr::Free(kToolMemId, pBuffer);
}
