#include "monitor/VxChunkRing.h"

namespace {
inline VxInt64 AlignUp4(VxInt64 in_size) { return (in_size + 3) & ~(VxInt64)3; }
}  // namespace

VxChunkRing::VxChunkRing()
    : m_pRead(nullptr),
      m_pWrite(nullptr),
      m_pStart(nullptr),
      m_pVirtualEnd(nullptr),
      m_pEnd(nullptr),
      m_uSignalThreshold(0),
      m_bSignalOnWrite(true),
      m_uWriteCount(0),
      m_memId(-1) {}

VxChunkRing::~VxChunkRing() {
  VX_ASSERT(m_pStart == NULL);
  if (m_pStart) Term(m_memId);
}

VXRESULT VxChunkRing::Init(VxMemID in_memId, VxUInt32 in_uSize, VxUInt32 in_uSignalThreshold) {
  const VxUInt32 uSize = in_uSize & ~3u;
  if (m_pStart || uSize < 8) return VX_InvalidParameter;
  VxUInt8* pStart = static_cast<VxUInt8*>(VX::MemoryMgr::dMalloc(in_memId, uSize, __FILE__, __LINE__));
  if (!pStart) return VX_Fail;
  m_memId = in_memId;
  m_pStart = pStart;
  m_pEnd = pStart + uSize;
  Store(&m_pVirtualEnd, m_pEnd);
  Store(&m_pRead, pStart);
  Store(&m_pWrite, pStart);
  m_uSignalThreshold = in_uSignalThreshold;
  return VX_Success;
}

void VxChunkRing::Term(VxMemID in_memId) {
  if (m_pStart) {
    VxFree(in_memId, m_pStart);
    m_pStart = nullptr;
  }
  Store(&m_pRead, nullptr);
  Store(&m_pWrite, nullptr);
  Store(&m_pVirtualEnd, nullptr);
  m_pEnd = nullptr;
}

bool VxChunkRing::IsEmpty() const { return Load(&m_pRead) == Load(&m_pWrite); }

VxUInt8* VxChunkRing::BeginWrite(VxInt32 in_lSize) {
  if (in_lSize < 0) return nullptr;
  // A size that is a multiple of 4 reserves one word more than the chunk; others reserve the
  // chunk rounded up. Either way one free word stays after it.
  const VxInt64 need = ((VxInt64)in_lSize + 4) & ~(VxInt64)3;
  m_writeLock.Lock();
  if (!m_pStart) {
    m_writeLock.Unlock();
    return nullptr;
  }
  VxUInt8* const pWrite = Load(&m_pWrite);
  VxUInt8* const pRead = Load(&m_pRead);  // only moves forward while we look (the reader frees room)
  VxUInt8* pCandidate;
  if (pWrite >= pRead) {
    if (need < m_pEnd - pWrite) return pWrite;
    // The chunk must go to the start. A reader still parked on the virtual end would take a
    // new virtual end for its own: wait until it has moved on.
    if (pRead != pWrite && pRead == Load(&m_pVirtualEnd)) {
      VX_ASSERT_MSG("pRead != m_pVirtualEnd");
      m_writeLock.Unlock();
      return nullptr;
    }
    pCandidate = m_pStart;
  } else {
    pCandidate = pWrite;
  }
  if (need < pRead - pCandidate) return pCandidate;
  m_writeLock.Unlock();
  return nullptr;
}

VxUInt8* VxChunkRing::BeginWriteFull(VxInt32& out_lSize) {
  m_writeLock.Lock();
  out_lSize = 0;
  if (!m_pStart) return nullptr;
  VxUInt8* const pWrite = Load(&m_pWrite);
  VxUInt8* const pRead = Load(&m_pRead);
  const VxInt64 space = (pWrite < pRead ? pRead - pWrite : m_pEnd - pWrite) - 4;
  if (space <= 0) return nullptr;
  out_lSize = (VxInt32)space;
  return pWrite;
}

void VxChunkRing::EndWrite(VxUInt8* in_pWritePtr, VxInt32 in_lSize, const VxEvent& in_event, bool in_bForceSignal) {
  VX_ASSERT(in_pWritePtr);
  VX_ASSERT(in_lSize != 0);
  const VxInt64 aligned = AlignUp4(in_lSize);
  // Nothing to publish, or a chunk that cannot be one this ring reserved: publishing it would
  // send the reader into bytes nobody wrote. Drop it as if cancelled.
  if (!in_pWritePtr || in_lSize <= 0 || in_pWritePtr < m_pStart || aligned > (m_pEnd - 4) - in_pWritePtr) {
    m_writeLock.Unlock();
    return;
  }
  VxUInt8* const pOldWrite = Load(&m_pWrite);
  VxUInt8* const pNewWrite = in_pWritePtr + aligned;
  VxInt64 filled;
  {
    VxAutoLock<CVxLock> readLock(m_readLock);
    Store(&m_pWrite, pNewWrite);
    if (in_pWritePtr == m_pStart && pOldWrite != m_pStart) {
      Store(&m_pVirtualEnd, pOldWrite);  // the reader wraps where the data stopped
    } else if (pNewWrite > Load(&m_pVirtualEnd)) {
      // Past a virtual end left by an earlier wrap: move it beyond every chunk so that the
      // reader cannot wrap early.
      Store(&m_pVirtualEnd, pNewWrite + 4);
    }
    const VxInt64 advance = (in_pWritePtr == m_pStart && pOldWrite != m_pStart) ? (m_pEnd - pOldWrite) + aligned
                                                                                   : (pNewWrite - pOldWrite);
    __atomic_store_n(&m_uWriteCount, m_uWriteCount + (VxUInt64)advance, __ATOMIC_RELEASE);
    VxUInt8* const pRead = Load(&m_pRead);
    filled = pNewWrite > pRead ? pNewWrite - pRead : (m_pEnd - pRead) + (pNewWrite - m_pStart);
  }
  m_writeLock.Unlock();
  if (__atomic_load_n(&m_bSignalOnWrite, __ATOMIC_RELAXED) && (in_bForceSignal || filled > (VxInt64)m_uSignalThreshold) &&
      in_event)
    VXPLATFORM::VxSignalEvent(in_event);
}

VxUInt8* VxChunkRing::BeginRead() {
  VxAutoLock<CVxLock> readLock(m_readLock);
  VX_ASSERT(!IsEmpty());
  if (IsEmpty()) return nullptr;
  VxUInt8* const pRead = Load(&m_pRead);
  return pRead == Load(&m_pVirtualEnd) ? m_pStart : pRead;
}

void VxChunkRing::EndRead(VxUInt8* in_pRead, VxInt32 in_lSize) {
  if (!in_pRead || in_lSize < 0) return;
  VxUInt8* pRead = in_pRead + AlignUp4(in_lSize);
  VxUInt8* const pVirtualEnd = Load(&m_pVirtualEnd);
  if (pRead > pVirtualEnd) {
    // The reader released more than the ring holds: keep the read position inside the data.
    VX_ASSERT_MSG("m_pRead <= m_pVirtualEnd");
    pRead = pVirtualEnd;
  }
  Store(&m_pRead, pRead);
}

void VxChunkRing::ResetReadPtr(VxUInt8* in_pRead) {
  VxAutoLock<CVxLock> readLock(m_readLock);
  VX_ASSERT(in_pRead >= m_pStart && in_pRead < m_pEnd);
  if (in_pRead >= m_pStart && in_pRead < m_pEnd) Store(&m_pRead, in_pRead);
}
