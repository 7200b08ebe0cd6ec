#include "soundengine/VxLockLessMsgQueue.h"

VXRESULT VxLockLessMsgQueue::Init(VxMemID in_memId, VxUInt32 in_uSize) {
  m_pBegin = (VxUInt8*)VxAlloc(in_memId, in_uSize ? in_uSize : 1);
  if (!m_pBegin || in_uSize == 0) {
    if (m_pBegin) VxFree(in_memId, m_pBegin);
    m_pBegin = nullptr;
    return VX_Fail;
  }
  m_uSize = in_uSize;
  m_pEnd = m_pBegin + in_uSize;
  m_pRead = m_pBegin;
  m_pWrite = m_pBegin;
  return VX_Success;
}

void VxLockLessMsgQueue::Term(VxMemID in_memId) {
  if (m_pBegin) VxFree(in_memId, m_pBegin);
  m_pBegin = m_pEnd = m_pRead = m_pWrite = nullptr;
  m_uSize = 0;
}

VxQueuedMsg* VxLockLessMsgQueue::ReserveForWrite(VxUInt32& io_uSize) {
  io_uSize = (io_uSize + 3) & ~3u;
  const VxUIntPtr s = io_uSize;
  for (;;) {
    VxUInt8* w = LoadWrite();
    VxUInt8* r = LoadRead();
    if (r > w) {
      if (s + 4 < (VxUIntPtr)(r - w)) {
        if (__atomic_compare_exchange_n(&m_pWrite, &w, w + s, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
          return (VxQueuedMsg*)w;
        continue;
      }
      return nullptr;
    }
    if (s + 4 < (VxUIntPtr)(m_pEnd - w)) {
      if (__atomic_compare_exchange_n(&m_pWrite, &w, w + s, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        return (VxQueuedMsg*)w;
      continue;
    }
    if (s + 4 < (VxUIntPtr)(r - m_pBegin)) {
      if (!__atomic_compare_exchange_n(&m_pWrite, &w, m_pBegin + s, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        continue;
      if (w + 4 <= m_pEnd) {
        VxQueuedMsg* pWrap = (VxQueuedMsg*)w;
        pWrap->type = QueuedMsgType_QueueWrapAround;
        pWrap->size = (VxUInt16)(m_pEnd - w);
      }
      return (VxQueuedMsg*)m_pBegin;
    }
    return nullptr;
  }
}

void VxLockLessMsgQueue::EndRead(VxUInt32 in_uSize) {
  in_uSize = (in_uSize + 3) & ~3u;
  VxUInt8* r = LoadRead();
  VxUInt8* pNext = (in_uSize >= (VxUIntPtr)(m_pEnd - r)) ? m_pBegin : r + in_uSize;
  __atomic_store_n(&m_pRead, pNext, __ATOMIC_RELEASE);
}

VxUInt32 VxLockLessMsgQueue::GetUsageSize() const {
  VxUInt8* r = LoadRead();
  VxUInt8* w = LoadWrite();
  if (w >= r) return (VxUInt32)(w - r);
  return (VxUInt32)((m_pEnd - r) + (w - m_pBegin));
}

bool VxLockLessMsgQueue::RewindIfEmpty() {
  VxUInt8* w = LoadWrite();
  if (LoadRead() != w || w == m_pBegin) return false;
  if (!__atomic_compare_exchange_n(&m_pWrite, &w, m_pBegin, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) return false;
  __atomic_store_n(&m_pRead, m_pBegin, __ATOMIC_RELEASE);
  return true;
}
