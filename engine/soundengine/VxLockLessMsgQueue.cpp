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
  m_pCursor = m_pKnownWrite = m_pPublished = m_pBegin;
  // Often enough that writers near a full ring see the room soon; rarely enough that a drain
  // hands the read pointer's line over once per few dozen event-sized records, not per record.
  m_uPublishStep = in_uSize / 8 < 2048u ? in_uSize / 8 : 2048u;
  return VX_Success;
}

void VxLockLessMsgQueue::Term(VxMemID in_memId) {
  if (m_pBegin) VxFree(in_memId, m_pBegin);
  m_pBegin = m_pEnd = m_pRead = m_pWrite = nullptr;
  m_pCursor = m_pKnownWrite = m_pPublished = nullptr;
  m_uSize = 0;
  m_uPublishStep = 0;
}

VxQueuedMsg* VxLockLessMsgQueue::ReserveForWrite(VxUInt32& io_uSize) {
  io_uSize = (io_uSize + 3) & ~3u;
  const VxUIntPtr s = io_uSize;
  // A failed exchange hands back the current write pointer, so a retry reloads only the read
  // pointer (after it, as the checks need: the reader can only have moved on since).
  VxUInt8* w = LoadWrite();
  for (;;) {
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
      VxUInt8* const pTail = w;
      if (!__atomic_compare_exchange_n(&m_pWrite, &w, m_pBegin + s, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        continue;
      if (pTail + 4 <= m_pEnd) {
        VxQueuedMsg* pWrap = (VxQueuedMsg*)pTail;
        pWrap->type = QueuedMsgType_QueueWrapAround;
        pWrap->size = (VxUInt16)(m_pEnd - pTail);
      }
      return (VxQueuedMsg*)m_pBegin;
    }
    return nullptr;
  }
}

VxQueuedMsg* VxLockLessMsgQueue::BeginRead() {
  if (m_pCursor == m_pKnownWrite) {
    m_pKnownWrite = LoadWrite();
    if (m_pCursor == m_pKnownWrite) return nullptr;
  }
  return (VxQueuedMsg*)m_pCursor;
}

void VxLockLessMsgQueue::EndReadBatched(VxUInt32 in_uSize) {
  in_uSize = (in_uSize + 3) & ~3u;
  if (in_uSize >= (VxUIntPtr)(m_pEnd - m_pCursor)) {
    m_pCursor = m_pBegin;
    PublishRead();  // the cursor wrapped: the distance below would not hold across it
    return;
  }
  m_pCursor += in_uSize;
  if ((VxUIntPtr)(m_pCursor - m_pPublished) >= m_uPublishStep) PublishRead();
}

void VxLockLessMsgQueue::EndRead(VxUInt32 in_uSize) {
  EndReadBatched(in_uSize);
  PublishRead();
}

void VxLockLessMsgQueue::PublishRead() {
  if (m_pPublished == m_pCursor) return;
  m_pPublished = m_pCursor;
  __atomic_store_n(&m_pRead, m_pCursor, __ATOMIC_RELEASE);
}

VxUInt32 VxLockLessMsgQueue::GetUsageSize() const {
  VxUInt8* r = m_pCursor;
  VxUInt8* w = LoadWrite();
  if (w >= r) return (VxUInt32)(w - r);
  return (VxUInt32)((m_pEnd - r) + (w - m_pBegin));
}

bool VxLockLessMsgQueue::RewindIfEmpty() {
  PublishRead();
  VxUInt8* w = LoadWrite();
  if (LoadRead() != w || w == m_pBegin) return false;
  if (!__atomic_compare_exchange_n(&m_pWrite, &w, m_pBegin, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) return false;
  m_pCursor = m_pKnownWrite = m_pPublished = m_pBegin;
  __atomic_store_n(&m_pRead, m_pBegin, __ATOMIC_RELEASE);
  return true;
}
