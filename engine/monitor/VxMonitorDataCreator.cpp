// The scoped monitor item writers: reservation, growth, publication and the drop reports.
#include "monitor/VxMonitorDataCreator.h"

#include "base/VxAssert.h"
#include "base/VxPlatform.h"
#include "monitor/VxMonitor.h"

using namespace VxMonitorData;

VxInt32 VxVarLenDataCreator::m_uInstanceCount = 0;

namespace {
constexpr VxInt32 kMinVarLenReservation = 12;
constexpr VxUInt32 kSizeFieldsSpan = 116;  // every count or length field lies in the first 116 bytes

// The reader sizes each item from its content alone: an item whose content gives another size
// than what was written would make it read the rest of the queue out of step. Sized on a copy
// of the item's first bytes, so that no byte beyond the item is read.
bool SizeMatchesContent(const VxUInt8* in_pItem, VxInt32 in_count) {
  VX_ALIGN(4) VxUInt8 aHead[kSizeFieldsSpan] = {};
  std::memcpy(aHead, in_pItem, (size_t)in_count < sizeof(aHead) ? (size_t)in_count : sizeof(aHead));
  return RealSizeof(*reinterpret_cast<const MonitorDataItem*>(aHead)) == (VxUInt32)in_count;
}
}  // namespace

VxDataCreatorBase::~VxDataCreatorBase() {
  // Normally nothing is left reserved here (the writers publish or cancel in their destructors).
  if (m_pData) Clear();
  if (m_failedSize != 0) VxMonitor::MonitorQueueFull((VxUInt32)m_failedSize);
}

VxUInt32 VxDataCreatorBase::MaxSize() {
  VxMonitor* pMonitor = VxMonitor::Get();
  if (!pMonitor) return 0;
  const VxUInt32 uHalf = pMonitor->QueueSize() / 2;
  return uHalf > 32 ? uHalf - 32 : 0;
}

void VxDataCreatorBase::BeginWrite(VxUInt8 in_type, VxUInt8 in_uSubKind, VxUInt32 in_uSize) {
  VX_ASSERT(in_type <= VxMonitorData::MonitorDataEndOfItems);
  if (in_type > VxMonitorData::MonitorDataEndOfItems || !VxMonitor::IsMonitoring(TypeBit(in_type))) return;
  if (in_uSize > MaxSize()) {
    VxMonitor::MonitorLargeMsg(in_uSize);
    return;
  }
  if (in_uSize < kItemHeaderSize) return;  // not even a header: nothing a reader could size
  if (AllocHelper(in_uSize)) {
    m_pData[0] = in_type;
    m_pData[1] = in_uSubKind;
    m_pData[2] = 0;
    m_pData[3] = 0;
  }
}

VxUInt8* VxDataCreatorBase::AllocHelper(VxUInt32 in_uSize) {
  VxMonitor* pMonitor = VxMonitor::Get();
  if (!pMonitor || in_uSize > 0x7FFFFFFFu) return nullptr;
  for (;;) {
    VxUInt8* p = pMonitor->BeginWrite(in_uSize);
    if (p) {
      m_pData = p;
      m_reserved = (VxInt32)in_uSize;
      return p;
    }
    if (m_bDoNotWait) return nullptr;
    m_failedSize = (VxInt32)in_uSize;
    // A writer inside a sink's notification would wait for its own dispatch: it gives up.
    if (VxMonitor::IsDispatchingOnThisThread()) return nullptr;
    // A stopped queue never gets room.
    if (pMonitor->QueueSize() == 0) return nullptr;
    if (pMonitor->DispatchesSynchronously()) {
      // An empty queue always has room for an item of at most MaxSize(): one dispatch suffices.
      pMonitor->DispatchNotification();
    } else {
      pMonitor->SignalNotifyEvent();
      pMonitor->WaitForDispatchDone();
    }
  }
}

bool VxDataCreatorBase::Grow(VxInt32 in_size) {
  if (!m_bVariableLength) {
    m_bOverflow = true;
    return false;
  }
  const VxUInt32 uMax = MaxSize();
  if ((VxUInt32)m_reserved >= uMax || (VxUInt32)in_size > uMax) {
    m_failedSize = in_size;
    return false;
  }
  VxUInt8* const pOld = m_pData;
  const VxInt32 reservedBefore = m_reserved;
  // The level of the write lock taken by BeginWriteFull stays held: no other writer slips in.
  VxUInt8* pNew = AllocHelper(uMax);
  if (!pNew) {
    m_pData = pOld;
    m_reserved = reservedBefore;
    if (m_failedSize == 0) m_failedSize = in_size;
    return false;
  }
  VxMonitor::Get()->UnlockWrite();  // the extra level this reservation took
  if (pOld && pNew != pOld && m_count > 0) std::memmove(pNew, pOld, (size_t)m_count);
  return true;
}

bool VxDataCreatorBase::WriteBytes(const void* in_pData, VxInt32 in_length, VxInt32& out_written) {
  out_written = 0;
  if (!m_pData || in_length < 0) return false;
  if ((VxInt64)m_count + in_length > m_reserved && (!Grow(m_count + in_length) || (VxInt64)m_count + in_length > m_reserved)) {
    m_bOverflow = true;
    return false;
  }
  if (in_length) std::memcpy(m_pData + m_count, in_pData, (size_t)in_length);
  m_count += in_length;
  out_written = in_length;
  return true;
}

VxUInt8* VxDataCreatorBase::GetWritePtr(VxInt32 in_length) {
  if (!m_pData || in_length < 0) return nullptr;
  if ((VxInt64)m_count + in_length > m_reserved && (!Grow(m_count + in_length) || (VxInt64)m_count + in_length > m_reserved)) {
    m_bOverflow = true;
    return nullptr;
  }
  VxUInt8* p = m_pData + m_count;
  m_count += in_length;
  return p;
}

void VxDataCreatorBase::Clear() {
  if (m_pData) {
    VxMonitor* pMonitor = VxMonitor::Get();
    if (pMonitor) pMonitor->CancelWrite();  // releases the level of the write lock the item held
    m_bCancelled = true;
  }
  m_pData = nullptr;
  m_count = 0;
  m_reserved = 0;
}

void VxDataCreatorBase::EndWrite() {
  if (!m_pData) {
    m_count = m_reserved = 0;
    return;
  }
  const bool bComplete = m_bVariableLength ? m_count > (VxInt32)kVarLenDataPos : m_count == m_reserved;
  bool bPublish = bComplete && m_failedSize == 0;
  if (bPublish && !SizeMatchesContent(m_pData, m_count)) {
    VX_ASSERT_MSG("Monitor item size does not match its content");
    bPublish = false;
  }
  VxMonitor* pMonitor = VxMonitor::Get();
  if (pMonitor) {
    if (bPublish)
      pMonitor->EndWrite(m_pData, (VxUInt32)m_count, m_bForceSignal);
    else
      pMonitor->CancelWrite();
  }
  m_pData = nullptr;
  m_count = m_reserved = 0;
}

// ---- VxMonitorDataCreator / VxProfileDataCreator -----------------------------------------------

VxMonitorDataCreator::VxMonitorDataCreator(MonitorDataType in_type, VxUInt32 in_uSize, VxUInt8 in_uSubKind) {
  // A remote file request has a stream waiting on its answer: it leaves at once.
  m_bForceSignal = in_type == MonitorDataRemoteFileIO;
  BeginWrite(in_type, in_uSubKind, in_uSize);
  m_count = m_reserved;
}

VxProfileDataCreator::VxProfileDataCreator(MonitorDataType in_type, VxUInt32 in_uSize, VxUInt8 in_uSubKind) {
  m_bDoNotWait = true;
  BeginWrite(in_type, in_uSubKind, in_uSize);
  m_count = m_reserved;
}

// ---- VxVarLenDataCreator --------------------------------------------------------------------

VxVarLenDataCreator::VxVarLenDataCreator(MonitorDataType in_type, VxUInt8 in_uSubKind, bool in_bDoNotWait) {
  m_bCounted = true;
  if (__atomic_add_fetch(&m_uInstanceCount, 1, __ATOMIC_SEQ_CST) != 1) {
    VX_ASSERT_MSG("Simultaneous VxVarLenDataCreator!");
    return;
  }
  VX_ASSERT(in_type < VxMonitorData::MonitorDataEndOfItems);
  if (in_type >= VxMonitorData::MonitorDataEndOfItems || !VxMonitor::IsMonitoring(TypeBit(in_type))) return;
  VxMonitor* pMonitor = VxMonitor::Get();
  m_bVariableLength = true;
  m_bDoNotWait = in_bDoNotWait;
  VxInt32 freeSpace = 0;
  m_pData = pMonitor->BeginWriteFull(freeSpace);  // takes the write lock in every case
  const VxInt32 maxSize = (VxInt32)MaxSize();
  m_reserved = freeSpace < maxSize ? freeSpace : maxSize;
  // The level taken by BeginWriteFull must be released whatever happens next: keep a mark.
  m_bHoldsFullLock = true;
  if (!m_pData) m_reserved = 0;
  if (m_reserved < kMinVarLenReservation && !Grow(kMinVarLenReservation)) {
    m_pData = nullptr;
    m_count = m_reserved = 0;
    return;
  }
  m_count = (VxInt32)kVarLenDataPos;
  m_pData[0] = in_type;
  m_pData[1] = in_uSubKind;
  m_pData[2] = 0;
  m_pData[3] = 0;
}

VxVarLenDataCreator::~VxVarLenDataCreator() {
  if (m_pData) {
    const VxUInt32 uPayload = (VxUInt32)(m_count - (VxInt32)kVarLenDataPos);
    if (m_count >= (VxInt32)kVarLenDataPos) std::memcpy(m_pData + 4, &uPayload, 4);
    EndWrite();  // releases the level of the write lock that the reservation holds
    m_bHoldsFullLock = false;
  }
  // A cleared item gave its level back when it was cancelled.
  if (m_bHoldsFullLock && !m_bCancelled) {
    VxMonitor* pMonitor = VxMonitor::Get();
    if (pMonitor) pMonitor->UnlockWrite();  // the level taken by BeginWriteFull
  }
  if (m_bCounted) __atomic_sub_fetch(&m_uInstanceCount, 1, __ATOMIC_SEQ_CST);
}

// ---- VxFixedLenDataCreator ------------------------------------------------------------------

VxFixedLenDataCreator::VxFixedLenDataCreator(MonitorDataType in_type, VxUInt32 in_uPayloadSize, VxUInt8 in_uSubKind) {
  if (in_uPayloadSize == 0 || !VxMonitor::IsMonitoring(TypeBit(in_type))) return;
  m_bVariableLength = false;
  m_bForceSignal = in_type == MonitorDataCommandReturn;
  BeginWrite(in_type, in_uSubKind, in_uPayloadSize > 0x7FFFFFF0u ? 0xFFFFFFFFu : in_uPayloadSize + (VxUInt32)kVarLenDataPos);
  if (m_pData) m_count = (VxInt32)kVarLenDataPos;
}

VxFixedLenDataCreator::~VxFixedLenDataCreator() {
  if (m_pData) {
    if (m_count != m_reserved || m_bOverflow) {
      m_count = 0;  // cancelled
    } else {
      const VxUInt32 uPayload = (VxUInt32)(m_count - (VxInt32)kVarLenDataPos);
      std::memcpy(m_pData + 4, &uPayload, 4);
    }
    EndWrite();
  }
}
