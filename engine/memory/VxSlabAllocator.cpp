#include "memory/VxSlabAllocator.h"

#include "memory/VxAsanPoison.h"
#include "memory/VxMemoryMgr.h"

using namespace VXPLATFORM;

namespace {

inline VxInt32 LoadRelaxed(const VxInt32* in_p) { return __atomic_load_n(in_p, __ATOMIC_RELAXED); }
inline void StoreRelaxed(VxInt32* in_p, VxInt32 in_v) { __atomic_store_n(in_p, in_v, __ATOMIC_RELAXED); }

void RaisePeak64(volatile VxInt64* io_pPeak, VxInt64 in_iValue) {
  VxInt64 iPeak = VxAtomicLoad64(io_pPeak);
  while (iPeak < in_iValue && !VxAtomicCas64(io_pPeak, in_iValue, iPeak)) iPeak = VxAtomicLoad64(io_pPeak);
}

void RaisePeak32(volatile VxInt32* io_pPeak, VxInt32 in_iValue) {
  VxInt32 iPeak = VxAtomicLoad32(io_pPeak);
  while (iPeak < in_iValue && !VxAtomicCas32(io_pPeak, in_iValue, iPeak)) iPeak = VxAtomicLoad32(io_pPeak);
}

}  // namespace

CVxSlabAllocator::CVxSlabAllocator()
    : m_tlsSlot(0),
      m_uSlabSize(0),
      m_uAddressMask(0),
      m_uUsableSize(0),
      m_uNumInitialSlabs(0),
      m_uNumLaterSlabs(0),
      m_pInitialBlock(nullptr),
      m_bInitialized(false),
      m_iBytesInUse(0),
      m_iPeakBytes(0),
      m_iReservedSlabs(0),
      m_iPeakReservedSlabs(0) {}

CVxSlabAllocator::~CVxSlabAllocator() {
  if (m_bInitialized) Term();
}

VXRESULT CVxSlabAllocator::Init(VxUInt32 in_uInitialSlabCount, VxUInt32 in_uSlabSize) {
  if (m_bInitialized) return VX_Fail;
  // The header must fit with room to spare, and slabs are found from a block's address by
  // masking, so the size must be a power of two.
  if (in_uSlabSize == 0 || (in_uSlabSize & (in_uSlabSize - 1)) != 0 || in_uSlabSize <= kHeaderSize)
    return VX_InvalidParameter;
  if ((VxUInt64)in_uInitialSlabCount * in_uSlabSize > (VxUInt64)0x7FFFFFFF) return VX_InvalidParameter;

  m_uSlabSize = in_uSlabSize;
  m_uAddressMask = ~(VxUIntPtr)(in_uSlabSize - 1);
  m_uUsableSize = in_uSlabSize - kHeaderSize;

  if (VxTlsAllocateSlot(&m_tlsSlot) != 0) return VX_MaxReached;
  VxTlsSetValue(m_tlsSlot, nullptr);

  m_slabs.RemoveAll();
  m_uNumInitialSlabs = 0;
  m_uNumLaterSlabs = 0;
  m_pInitialBlock = nullptr;
  if (in_uInitialSlabCount != 0) {
    m_pInitialBlock = VxAllocAligned(VxMemID_JobMgr, (size_t)in_uInitialSlabCount * in_uSlabSize, in_uSlabSize);
    if (!m_pInitialBlock) {
      VxTlsFreeSlot(m_tlsSlot);
      return VX_InsufficientMemory;
    }
    // Inserted from the last, so the list runs from the block's first slab.
    for (VxUInt32 i = in_uInitialSlabCount; i-- > 0;) {
      SlabEntry* pEntry = EntryOf(static_cast<char*>(m_pInitialBlock) + (size_t)i * in_uSlabSize);
      InitHeader(pEntry);
      m_slabs.AddFirst(pEntry);
    }
    m_uNumInitialSlabs = in_uInitialSlabCount;
  }
  VxAtomicStore64(&m_iBytesInUse, 0);
  VxAtomicStore64(&m_iPeakBytes, 0);
  VxAtomicStore32(&m_iReservedSlabs, 0);
  VxAtomicStore32(&m_iPeakReservedSlabs, 0);
  m_bInitialized = true;
  return VX_Success;
}

void CVxSlabAllocator::Term() {
  if (!m_bInitialized) return;
  if (CheckForLeaks()) VX_ASSERT_MSG("CheckForLeaks() == false || !\"Memory leak detected in CVxSlabAllocator!\"");
  {
    VxAutoLock<CVxLock> lock(m_listLock);
    // Slabs allocated after Init sit before the initial block's slabs.
    const VxUInt32 uLater = m_uNumLaterSlabs;
    for (VxUInt32 i = 0; i < uLater; ++i) {
      SlabEntry* pEntry = m_slabs.First();
      if (!pEntry) break;
      m_slabs.RemoveFirst();
      VX::Asan::Unpoison(StartOf(pEntry), m_uUsableSize);
      VxFree(VxMemID_JobMgr, StartOf(pEntry));
    }
    if (m_pInitialBlock) {
      VX::Asan::Unpoison(m_pInitialBlock, (size_t)m_uNumInitialSlabs * m_uSlabSize);
      VxFree(VxMemID_JobMgr, m_pInitialBlock);
    }
    m_pInitialBlock = nullptr;
    m_slabs.RemoveAll();
  }
  m_uNumInitialSlabs = 0;
  m_uNumLaterSlabs = 0;
  VxAtomicStore64(&m_iBytesInUse, 0);
  VxAtomicStore64(&m_iPeakBytes, 0);
  VxAtomicStore32(&m_iReservedSlabs, 0);
  VxAtomicStore32(&m_iPeakReservedSlabs, 0);
  VxTlsSetValue(m_tlsSlot, nullptr);
  VxTlsFreeSlot(m_tlsSlot);
  m_tlsSlot = 0;
  m_bInitialized = false;
}

void CVxSlabAllocator::InitHeader(SlabEntry* io_pEntry) {
  VX::Asan::Poison(StartOf(io_pEntry), m_uUsableSize);  // nothing carved yet
  io_pEntry->pNextLightItem = nullptr;
  io_pEntry->uOffset = (VxInt32)m_uUsableSize;
  io_pEntry->uAllocCount = 0;
  io_pEntry->uFreeCount = 0;
  io_pEntry->uReserved = 0;
}

void CVxSlabAllocator::ResetSlab(SlabEntry* io_pEntry) {
  VX::Asan::Poison(StartOf(io_pEntry), m_uUsableSize);  // every block in it was freed
  AddBytes(-(VxInt64)((VxInt32)m_uUsableSize - io_pEntry->uOffset));
  io_pEntry->uOffset = (VxInt32)m_uUsableSize;
  StoreRelaxed(&io_pEntry->uAllocCount, 0);
  VxAtomicStore32(&io_pEntry->uFreeCount, 0);  // not retired, no frees counted
}

void CVxSlabAllocator::AddReserved() { RaisePeak32(&m_iPeakReservedSlabs, VxAtomicInc32(&m_iReservedSlabs)); }
void CVxSlabAllocator::SubReserved() { VxAtomicDec32(&m_iReservedSlabs); }
void CVxSlabAllocator::AddBytes(VxInt64 in_iBytes) {
  const VxInt64 iNow = VxAtomicAdd64(&m_iBytesInUse, in_iBytes);
  if (in_iBytes > 0) RaisePeak64(&m_iPeakBytes, iNow);
}

CVxSlabAllocator::SlabEntry* CVxSlabAllocator::FindSlab() {
  SlabEntry* pEntry;
  {
    VxAutoLock<CVxLock> lock(m_listLock);
    pEntry = m_slabs.First();
  }
  // Slabs are only ever inserted at the head, so the links below the head read are stable.
  for (; pEntry; pEntry = pEntry->pNextLightItem) {
    if (!VxAtomicCas32(&pEntry->uReserved, 1, 0)) continue;
    AddReserved();
    // A free slab is fresh, released (continue at its offset), or recycled by its last free,
    // which reset it before letting it go.
    VX_ASSERT(!(VxAtomicLoad32(&pEntry->uFreeCount) & kRetiredBit));
    return pEntry;
  }
  void* pSlab = VxAllocAligned(VxMemID_JobMgr, m_uSlabSize, m_uSlabSize);
  if (!pSlab) return nullptr;
  VxAtomicInc32((volatile VxInt32*)&m_uNumLaterSlabs);
  pEntry = EntryOf(pSlab);
  InitHeader(pEntry);
  pEntry->uReserved = 1;
  {
    VxAutoLock<CVxLock> lock(m_listLock);
    m_slabs.AddFirst(pEntry);
  }
  AddReserved();
  return pEntry;
}

void* CVxSlabAllocator::Alloc(size_t in_uSize, VxUInt32 in_uAlign) {
  VX_ASSERT(in_uAlign > 0);
  if (!m_bInitialized || in_uSize > m_uUsableSize) return nullptr;
  if (in_uAlign == 0) in_uAlign = 1;
  if ((in_uAlign & (in_uAlign - 1)) != 0 || in_uAlign > m_uUsableSize) return nullptr;
  const VxInt32 iSize = (VxInt32)in_uSize;
  const VxInt32 iAlignMask = ~(VxInt32)(in_uAlign - 1);

  for (;;) {
    SlabEntry* pEntry = static_cast<SlabEntry*>(VxTlsGetValue(m_tlsSlot));
    if (!pEntry) {
      pEntry = FindSlab();
      if (!pEntry) return nullptr;
      VxTlsSetValue(m_tlsSlot, pEntry);
    }
    const VxInt32 iOldOffset = pEntry->uOffset;
    const VxInt32 iNewOffset = (iOldOffset - iSize) & iAlignMask;
    if (iOldOffset >= iSize && iNewOffset >= 0) {
      pEntry->uOffset = iNewOffset;
      StoreRelaxed(&pEntry->uAllocCount, LoadRelaxed(&pEntry->uAllocCount) + 1);
      AddBytes(iOldOffset - iNewOffset);
      // Opens only the block: an unaligned end never closes the start of the block above it.
      VX::Asan::Unpoison(StartOf(pEntry) + iNewOffset, in_uSize);
      return StartOf(pEntry) + iNewOffset;
    }
    // Full: retire it by taking the blocks carved from the frees counted: what is left is the
    // frees still to come, negated. Whoever brings the count to 0 recycles the slab: here when
    // every block was already freed, otherwise the last free. The count alone decides: a free
    // that compared it with the allocation count read apart could read the count of the slab's
    // next use, and hand a slab that another thread holds to a third.
    const VxInt32 iLeft = VxAtomicAdd32(&pEntry->uFreeCount, -LoadRelaxed(&pEntry->uAllocCount));
    if (iLeft == 0) {
      ResetSlab(pEntry);  // still reserved and active: retry in it
      continue;
    }
    VxTlsSetValue(m_tlsSlot, nullptr);
  }
}

void CVxSlabAllocator::Free(void* in_pMemory) {
  if (!in_pMemory) return;
  SlabEntry* pEntry = EntryOf(reinterpret_cast<void*>(reinterpret_cast<VxUIntPtr>(in_pMemory) & m_uAddressMask));
  if (VxAtomicInc32(&pEntry->uFreeCount) == 0) {
    VX_ASSERT(VxAtomicLoad32(&pEntry->uReserved) == 1);
    // The last block of a retired slab: no one holds it, so this free resets it (and closes it,
    // before it is offered, so that a new holder never finds it half closed).
    ResetSlab(pEntry);
    SubReserved();
    VxAtomicStore32(&pEntry->uReserved, 0);  // any thread may take it again
  }
}

void CVxSlabAllocator::ReleaseActiveSlabForThread() {
  if (!m_bInitialized) return;
  SlabEntry* pEntry = static_cast<SlabEntry*>(VxTlsGetValue(m_tlsSlot));
  if (!pEntry) return;
  SubReserved();
  VxAtomicStore32(&pEntry->uReserved, 0);  // not retired: the next taker continues at its offset
  VxTlsSetValue(m_tlsSlot, nullptr);
}

bool CVxSlabAllocator::CheckForLeaks() const {
  SlabEntry* pEntry;
  {
    VxAutoLock<CVxLock> lock(const_cast<CVxLock&>(m_listLock));
    pEntry = m_slabs.First();
  }
  for (; pEntry; pEntry = pEntry->pNextLightItem) {
    const VxInt32 iFrees = VxAtomicLoad32(&pEntry->uFreeCount);
    if (iFrees < 0 || iFrees != LoadRelaxed(&pEntry->uAllocCount)) return true;  // retired: frees to come
  }
  return false;
}

void CVxSlabAllocator::GetUsage(Usage& out_usage) const {
  out_usage.uBytesInUse = (VxUInt64)VxAtomicLoad64((volatile VxInt64*)&m_iBytesInUse);
  out_usage.uPeakBytes = (VxUInt64)VxAtomicLoad64((volatile VxInt64*)&m_iPeakBytes);
  out_usage.uReservedSlabs = (VxUInt32)VxAtomicLoad32((volatile VxInt32*)&m_iReservedSlabs);
  out_usage.uPeakReservedSlabs = (VxUInt32)VxAtomicLoad32((volatile VxInt32*)&m_iPeakReservedSlabs);
}

void CVxSlabAllocator::ResetPeaks() {
  VxAtomicStore64(&m_iPeakBytes, 0);
  VxAtomicStore32(&m_iPeakReservedSlabs, 0);
}
