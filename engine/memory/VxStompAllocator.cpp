#include "memory/VxStompAllocator.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "base/VxAssert.h"
#include "base/VxHash.h"
#include "base/VxPlatform.h"
#include "base/VxStackTrace.h"
#include "memory/VxMemCallStack.h"

volatile VxInt64 g_VxStompAllocatorTotalReserved = 0;
volatile VxInt32 g_VxStompAllocatorReleaseOnFree = 1;
volatile VxInt32 g_VxStompAllocatorCaptureStackTraces = 1;

namespace {

constexpr char kMagic[4] = {'s', 't', 'm', 'p'};
constexpr VxUInt64 kFillWord = 0x0101010101010101ull * VX_STOMP_ALLOCATOR_TOMBSTONE_ALLOC_BYTE;

// The system's page size, read on every call: 4 KiB here, 16 KiB on Apple's arm64 devices.
inline size_t PageSize() { return (size_t)sysconf(_SC_PAGESIZE); }

// A mapping: a guard page, the usable area (header, fill, block), a guard page.
inline size_t UsableLength(size_t in_uSize, size_t in_uAlignment, size_t in_uPage) {
  return in_uPage * ((in_uSize + in_uAlignment + VX_STOMP_ALLOCATOR_EXTRA_ROOM) / in_uPage + 1);
}
inline size_t TotalLength(size_t in_uSize, size_t in_uAlignment, size_t in_uPage) {
  return UsableLength(in_uSize, in_uAlignment, in_uPage) + 2 * in_uPage;
}

VxUInt32 HeaderHash(const VxStompAllocationHeader* in_pHeader) {
  VxUInt32 uHash = 0;
  return VxHashMurMur32(uHash, in_pHeader, sizeof(VxStompAllocationHeader));
}

// The header of the block at in_pAddress. The header lies at least its own size below the
// block's start, so the walk begins there: the block's own bytes are never taken for a header.
// From there each page start below is either the header or fill.
VxStompAllocationHeader* GetBase(const void* in_pAddress) {
  const size_t uPage = PageSize();
  VxUIntPtr p = ((VxUIntPtr)in_pAddress - VX_STOMP_ALLOCATOR_HEADER_SIZE) & ~(VxUIntPtr)(uPage - 1);
  while (std::memcmp(reinterpret_cast<const void*>(p), kMagic, sizeof(kMagic)) != 0) p -= uPage;
  return reinterpret_cast<VxStompAllocationHeader*>(p);
}

void PrintCallStack(const VxStompAllocationHeader* in_pHeader) {
  const VxUInt32 uFrames =
      in_pHeader->uFrameCount < VX_STACK_TRACE_MAX_FRAMES ? in_pHeader->uFrameCount : VX_STACK_TRACE_MAX_FRAMES;
  VX::MemCallStack::Print(in_pHeader->callStack, 0, uFrames, VX::MemCallStack::LineStart_None);
}

// Checks that every byte of [in_uBegin, in_uEnd) of the mapping still holds the fill; the first
// changed byte prints the allocation's call stack, every changed byte raises the assert hook.
void VerifyFill(const VxStompAllocationHeader* in_pHeader, size_t in_uBegin, size_t in_uEnd) {
  const char* pAllocation = reinterpret_cast<const char*>(in_pHeader);
  size_t i = in_uBegin;
  // Word steps over the intact stretches (fills run to a page or more).
  while (i < in_uEnd && (i & 7)) {
    if ((VxUInt8)pAllocation[i] != VX_STOMP_ALLOCATOR_TOMBSTONE_ALLOC_BYTE) break;
    ++i;
  }
  while (i + 8 <= in_uEnd && (i & 7) == 0) {
    VxUInt64 uWord;
    std::memcpy(&uWord, pAllocation + i, sizeof(uWord));
    if (uWord != kFillWord) break;
    i += 8;
  }
  bool bPrinted = false;
  for (; i < in_uEnd; ++i) {
    if (( ( char* )pAllocation )[ i ] == ( char )VX_STOMP_ALLOCATOR_TOMBSTONE_ALLOC_BYTE) continue;
    if (!bPrinted) {
      PrintCallStack(in_pHeader);
      bPrinted = true;
    }
    VX_ASSERT_MSG("( ( char* )pAllocation )[ i ] == ( char )VX_STOMP_ALLOCATOR_TOMBSTONE_ALLOC_BYTE");
  }
}

// Verifies the header's hash and the fill before and after the block. False when the header was
// changed: its size and offset can no longer be trusted.
bool Verify(VxStompAllocationHeader* io_pHeader) {
  const VxUInt32 uOldHeaderHash = io_pHeader->uHash;
  io_pHeader->uHash = 0;
  const VxUInt32 uCurrentHeaderHash = HeaderHash(io_pHeader);
  if (uOldHeaderHash != uCurrentHeaderHash) {
    PrintCallStack(io_pHeader);
    VX_ASSERT(uOldHeaderHash == uCurrentHeaderHash);
    return false;
  }
  const size_t uPage = PageSize();
  const size_t uUsable = UsableLength(io_pHeader->uSize, io_pHeader->uAlignment, uPage);
  VerifyFill(io_pHeader, VX_STOMP_ALLOCATOR_HEADER_SIZE, io_pHeader->uOffset);
  VerifyFill(io_pHeader, io_pHeader->uOffset + io_pHeader->uSize, uUsable);
  return true;
}

// Unmaps the block's mapping, or only removes every access to it. A block whose header was
// changed keeps its mapping as it is: the length recomputed from a changed size could reach
// into a neighbouring mapping.
void Release(VxStompAllocationHeader* in_pHeader, bool in_bHeaderIntact) {
  if (!in_bHeaderIntact) return;
  const size_t uPage = PageSize();
  if (g_VxStompAllocatorReleaseOnFree) {
    const size_t uTotal = TotalLength(in_pHeader->uSize, in_pHeader->uAlignment, uPage);
    const int unmapped = munmap(reinterpret_cast<char*>(in_pHeader) - uPage, uTotal);
    VX_ASSERT(unmapped == 0);
    if (unmapped == 0) VXPLATFORM::VxAtomicSub64(&g_VxStompAllocatorTotalReserved, (VxInt64)uTotal);
  } else {
    const size_t uUsable = UsableLength(in_pHeader->uSize, in_pHeader->uAlignment, uPage);
    const int changedProtection = mprotect(in_pHeader, uUsable, PROT_NONE);
    VX_ASSERT(changedProtection == 0);
  }
}

void* InternalAlloc(size_t in_uSize, size_t in_uAlignment) {
  const size_t uPage = PageSize();
  const size_t uTotal = TotalLength(in_uSize, in_uAlignment, uPage);
  if (uTotal < in_uSize) return nullptr;  // the size wrapped around
  void* pMapping = mmap(nullptr, uTotal, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pMapping == MAP_FAILED) return nullptr;
  VXPLATFORM::VxAtomicAdd64(&g_VxStompAllocatorTotalReserved, (VxInt64)uTotal);

  char* pUsable = static_cast<char*>(pMapping) + uPage;
  const size_t uUsable = uTotal - 2 * uPage;
  const int changedProtection = mprotect(pUsable, uUsable, PROT_READ | PROT_WRITE);
  VX_ASSERT(changedProtection == 0);
  if (changedProtection != 0) {
    munmap(pMapping, uTotal);
    VXPLATFORM::VxAtomicSub64(&g_VxStompAllocatorTotalReserved, (VxInt64)uTotal);
    return nullptr;
  }
  std::memset(pUsable, VX_STOMP_ALLOCATOR_TOMBSTONE_ALLOC_BYTE, uUsable);

  // The block ends at the upper guard page, moved down to its alignment; a block asked for with
  // none is placed on the C allocator's 16-byte boundary, and the up to 15 bytes after it stay
  // fill, checked at release.
  const size_t uAlign = in_uAlignment ? in_uAlignment : VX_STOMP_ALLOCATOR_DEFAULT_ALIGNMENT;
  VxUIntPtr uBlock = (VxUIntPtr)(pUsable + uUsable - in_uSize);
  uBlock -= uBlock % uAlign;
  const size_t uOffset = (size_t)(uBlock - (VxUIntPtr)pUsable);

  VxStompAllocationHeader* pHeader = reinterpret_cast<VxStompAllocationHeader*>(pUsable);
  std::memcpy(pHeader->magic, kMagic, sizeof(kMagic));
  pHeader->uHash = 0;
  VxInt64 iNow = 0;
  VXPLATFORM::PerformanceCounter(&iNow);
  pHeader->uTimeStamp = (VxUInt64)iNow;
  pHeader->uSize = in_uSize;
  pHeader->uAlignment = in_uAlignment;
  pHeader->thread = VXPLATFORM::CurrentThread();
  pHeader->uOffset = uOffset;
  pHeader->uFrameCount = g_VxStompAllocatorCaptureStackTraces ? VxStackTraceCapture(pHeader->callStack) : 0;
  pHeader->uHash = HeaderHash(pHeader);
  return pUsable + uOffset;
}

void* InternalRealloc(void* in_pAddress, size_t in_uSize, size_t in_uAlignment) {
  void* pNew = InternalAlloc(in_uSize, in_uAlignment);
  if (!pNew || !in_pAddress) return pNew;
  VxStompAllocationHeader* pOld = GetBase(in_pAddress);
  const bool bIntact = Verify(pOld);
  if (bIntact) std::memcpy(pNew, in_pAddress, pOld->uSize < in_uSize ? pOld->uSize : in_uSize);
  Release(pOld, bIntact);
  return pNew;
}

}  // namespace

void VxStompAllocatorInitForThread() {}
void VxStompAllocatorTermForThread() {}
void VxStompAllocatorTrimForThread() {}

void* VxStompAllocatorMalloc(VxMemID, size_t in_uSize) { return in_uSize ? InternalAlloc(in_uSize, 0) : nullptr; }

void* VxStompAllocatorMalign(VxMemID, size_t in_uSize, VxUInt32 in_uAlignment) {
  return in_uSize ? InternalAlloc(in_uSize, in_uAlignment) : nullptr;
}

void* VxStompAllocatorRealloc(VxMemID, void* in_pAddress, size_t in_uSize) {
  return InternalRealloc(in_pAddress, in_uSize, 0);
}

void* VxStompAllocatorReallocAligned(VxMemID, void* in_pAddress, size_t in_uSize, VxUInt32 in_uAlignment) {
  return InternalRealloc(in_pAddress, in_uSize, in_uAlignment);
}

void VxStompAllocatorFree(VxMemID, void* in_pAddress) {
  if (!in_pAddress) return;
  VxStompAllocationHeader* pHeader = GetBase(in_pAddress);
  Release(pHeader, Verify(pHeader));
}

size_t VxStompAllocatorTotalReservedMemorySize() {
  return (size_t)VXPLATFORM::VxAtomicLoad64(&g_VxStompAllocatorTotalReserved);
}

size_t VxStompAllocatorSizeOfMemory(VxMemID, void* in_pAddress) {
  return in_pAddress ? (size_t)GetBase(in_pAddress)->uSize : 0;
}

const VxStompAllocationHeader* VxStompAllocatorGetHeader(const void* in_pAddress) {
  return in_pAddress ? GetBase(in_pAddress) : nullptr;
}

void VxStompAllocatorFillHooks(VxMemSettings& io_settings) {
  io_settings.pfInitForThread = &VxStompAllocatorInitForThread;
  io_settings.pfTermForThread = &VxStompAllocatorTermForThread;
  io_settings.pfTrimForThread = &VxStompAllocatorTrimForThread;
  io_settings.pfMalloc = &VxStompAllocatorMalloc;
  io_settings.pfMalign = &VxStompAllocatorMalign;
  io_settings.pfRealloc = &VxStompAllocatorRealloc;
  io_settings.pfReallocAligned = &VxStompAllocatorReallocAligned;
  io_settings.pfFree = &VxStompAllocatorFree;
  io_settings.pfTotalReservedMemorySize = &VxStompAllocatorTotalReservedMemorySize;
  io_settings.pfSizeOfMemory = &VxStompAllocatorSizeOfMemory;
}
