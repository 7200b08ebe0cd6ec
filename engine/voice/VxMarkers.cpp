#include "voice/VxMarkers.h"

#include "memory/VxBlockRecycler.h"

#include <cstring>

#include "base/VxAssert.h"
#include "memory/VxMemoryMgr.h"
#include "playback/VxPlayingMgr.h"

namespace {

char* CopyLabel(const char* in_pszText, VxUInt32 in_uSize) {
  char* p = (char*)VxAlloc(VxMemID_Processing, (size_t)in_uSize + 1);
  if (!p) return nullptr;
  if (in_uSize) std::memcpy(p, in_pszText, in_uSize);
  p[in_uSize] = 0;
  return p;
}

}  // namespace

// ---- CVxMarkers ----

VXRESULT CVxMarkers::Allocate(VxUInt32 in_uCount) {
  VX_ASSERT(in_uCount > 0 && m_pMarkers == nullptr);
  m_pMarkers = (VxAudioMarker*)VxAlloc(VxMemID_Processing, sizeof(VxAudioMarker) * (size_t)in_uCount);
  if (!m_pMarkers) {
    m_hdrMarkers.uNumMarkers = 0;
    return VX_InsufficientMemory;
  }
  std::memset(m_pMarkers, 0, sizeof(VxAudioMarker) * (size_t)in_uCount);
  m_hdrMarkers.uNumMarkers = in_uCount;
  return VX_Success;
}

VXRESULT CVxMarkers::SetLabel(VxUInt32 in_uIndex, const char* in_pszText, VxUInt32 in_uSize) {
  VX_ASSERT(in_uIndex < m_hdrMarkers.uNumMarkers);
  VxAudioMarker& m = m_pMarkers[in_uIndex];
  if (m.strLabel) VxFree(VxMemID_Processing, (void*)m.strLabel);
  m.strLabel = nullptr;
  m.dwLabelSize = 0;
  char* p = CopyLabel(in_pszText, in_uSize);
  if (!p) return VX_InsufficientMemory;
  m.strLabel = p;
  m.dwLabelSize = in_uSize + 1;
  return VX_Success;
}

void CVxMarkers::Sort() {
  const VxUInt32 n = m_hdrMarkers.uNumMarkers;
  if (n < 2) return;
  bool bSwapped = true;
  while (bSwapped) {
    bSwapped = false;
    for (VxUInt32 i = 1; i < n; ++i) {
      if (m_pMarkers[i].dwPosition < m_pMarkers[i - 1].dwPosition) {
        const VxAudioMarker t = m_pMarkers[i];
        m_pMarkers[i] = m_pMarkers[i - 1];
        m_pMarkers[i - 1] = t;
        bSwapped = true;
      }
    }
  }
}

void CVxMarkers::Free() {
  if (m_pMarkers) {
    for (VxUInt32 i = 0; i < m_hdrMarkers.uNumMarkers; ++i)
      if (m_pMarkers[i].strLabel) VxFree(VxMemID_Processing, (void*)m_pMarkers[i].strLabel);
    VxFree(VxMemID_Processing, m_pMarkers);
    m_pMarkers = nullptr;
  }
  m_hdrMarkers.uNumMarkers = 0;
}

void CVxMarkers::FindRun(VxUInt32 in_uStart, VxUInt32 in_uLength, VxUInt32& out_uFirst, VxUInt32& out_uCount) const {
  out_uFirst = 0;
  out_uCount = 0;
  const VxUInt64 uEnd = (VxUInt64)in_uStart + in_uLength;
  VxUInt32 i = 0;
  while (i < m_hdrMarkers.uNumMarkers && m_pMarkers[i].dwPosition < in_uStart) ++i;
  out_uFirst = i;
  while (i < m_hdrMarkers.uNumMarkers && m_pMarkers[i].dwPosition < uEnd) ++i;
  out_uCount = i - out_uFirst;
}

void CVxMarkers::NotifyRelevantMarkers(VxUInt32 in_uRegisteredNotif, VxPlayingID in_playingID, VxUInt32 in_uFrom,
                                       VxUInt32 in_uTo) const {
  if (!NeedMarkerNotification(in_uRegisteredNotif) || !g_pPlayingMgr) return;
  for (VxUInt32 i = 0; i < m_hdrMarkers.uNumMarkers; ++i) {
    const VxUInt32 p = m_pMarkers[i].dwPosition;
    if (p >= in_uFrom && p < in_uTo) g_pPlayingMgr->NotifyMarker(in_playingID, &m_pMarkers[i]);
  }
}

const VxAudioMarker* CVxMarkers::GetClosestMarker(VxUInt32 in_uPosition) const {
  const VxAudioMarker* pBest = nullptr;
  VxUInt32 uBest = 0;
  for (VxUInt32 i = 0; i < m_hdrMarkers.uNumMarkers; ++i) {
    VxInt32 d = (VxInt32)(m_pMarkers[i].dwPosition - in_uPosition);
    const VxUInt32 uAbs = d < 0 ? (VxUInt32)0 - (VxUInt32)d : (VxUInt32)d;
    if (!pBest || uAbs < uBest) {
      pBest = &m_pMarkers[i];
      uBest = uAbs;
    }
  }
  return pBest;
}

// ---- CVxMarkersQueue ----

namespace {
constexpr VxUInt32 kFirstReserve = 5;
// Every voice's queue starts with the same block: recycled from voice to voice while open.
VxBlockRecycler s_firstBlocks(sizeof(VxMarkerNotification) * kFirstReserve, VxMemID_Processing);
}  // namespace

void CVxMarkersQueue::OpenPool() { s_firstBlocks.Open(); }

void CVxMarkersQueue::ClosePool() { s_firstBlocks.Close(); }

VXRESULT CVxMarkersQueue::Init() {
  VX_ASSERT(m_pHead == nullptr);
  m_pHead = (VxMarkerNotification*)s_firstBlocks.Take(__FILE__, __LINE__);
  if (!m_pHead) return VX_InsufficientMemory;
  m_uReserved = kFirstReserve;
  m_Length = 0;
  return VX_Success;
}

void CVxMarkersQueue::Term() {
  if (m_pHead) {
    for (VxUInt32 i = 0; i < m_Length; ++i)
      if (m_pHead[i].bLabelOwned && m_pHead[i].marker.strLabel)
        VxFree(VxMemID_Processing, (void*)m_pHead[i].marker.strLabel);
    // A queue that never grew still holds its first block.
    if (m_uReserved == kFirstReserve)
      s_firstBlocks.Give(m_pHead);
    else
      VxFree(VxMemID_Processing, m_pHead);
    m_pHead = nullptr;
  }
  m_Length = 0;
  m_uReserved = 0;
}

VXRESULT CVxMarkersQueue::Grow(VxUInt32 in_uCount) {
  if (m_uReserved - m_Length >= in_uCount) return VX_Success;
  // A queue without storage yet (its voice asked for none at its start) takes the first block.
  if (!m_pHead && in_uCount <= kFirstReserve) return Init();
  const VxUInt64 uNew = (VxUInt64)m_uReserved + in_uCount + 5;
  if (uNew > 0xFFFFFFFFu / sizeof(VxMarkerNotification)) return VX_InsufficientMemory;
  VxMarkerNotification* p =
      (VxMarkerNotification*)VxRealloc(VxMemID_Processing, m_pHead, sizeof(VxMarkerNotification) * (size_t)uNew);
  if (!p) return VX_InsufficientMemory;
  m_pHead = p;
  m_uReserved = (VxUInt32)uNew;
  return VX_Success;
}

VXRESULT CVxMarkersQueue::Enqueue(const VxAudioMarker* in_pMarkers, VxUInt32 in_uCount, const BufferRange& in_range,
                                  VxPlayingID in_playingID) {
  const VXRESULT e = Grow(in_uCount);
  if (e != VX_Success) return e;
  const VxReal32 fRatio = in_range.uSrcLength ? (VxReal32)in_range.uNumFrames / (VxReal32)in_range.uSrcLength : 0.0f;
  for (VxUInt32 i = 0; i < in_uCount; ++i) {
    const VxUInt32 p = in_pMarkers[i].dwPosition;
    VX_ASSERT(p >= in_range.uSrcStartPos && (VxUInt64)p < (VxUInt64)in_range.uSrcStartPos + in_range.uSrcLength);
    VxMarkerNotification& n = m_pHead[m_Length++];
    n.marker = in_pMarkers[i];
    n.uOffsetInBuffer = (VxUInt32)((VxReal32)(p - in_range.uSrcStartPos) * fRatio);
    n.playingID = in_playingID;
    n.bLabelOwned = false;
  }
  return VX_Success;
}

VXRESULT CVxMarkersQueue::Enqueue(const VxAudioMarker* in_pMarkers, const VxUInt32* in_puOffsets, VxUInt32 in_uCount,
                                  VxUInt16 in_uBufferSize, VxPlayingID in_playingID) {
  const VXRESULT e = Grow(in_uCount);
  if (e != VX_Success) return e;
  for (VxUInt32 i = 0; i < in_uCount; ++i) {
    VX_ASSERT(in_puOffsets[i] < in_uBufferSize);
    (void)in_uBufferSize;
    VxMarkerNotification& n = m_pHead[m_Length++];
    n.marker = in_pMarkers[i];
    n.uOffsetInBuffer = in_puOffsets[i];
    n.playingID = in_playingID;
    n.bLabelOwned = false;
  }
  return VX_Success;
}

void CVxMarkersQueue::Dequeue(VxUInt32 in_uCount) {
  VX_ASSERT(in_uCount <= m_Length);
  if (in_uCount > m_Length) in_uCount = m_Length;
  for (VxUInt32 i = 0; i < in_uCount; ++i)
    if (m_pHead[i].bLabelOwned && m_pHead[i].marker.strLabel)
      VxFree(VxMemID_Processing, (void*)m_pHead[i].marker.strLabel);
  if (in_uCount < m_Length)
    std::memmove(m_pHead, m_pHead + in_uCount, sizeof(VxMarkerNotification) * (size_t)(m_Length - in_uCount));
  m_Length -= in_uCount;
}

void CVxMarkersQueue::TakeOwnershipOfMarkerLabels() {
  for (VxUInt32 i = 0; i < m_Length; ++i) {
    VxMarkerNotification& n = m_pHead[i];
    if (n.bLabelOwned || !n.marker.strLabel) continue;
    const VxUInt32 uSize = n.marker.dwLabelSize;
    char* p = uSize ? (char*)VxAlloc(VxMemID_Processing, uSize) : nullptr;
    if (p) {
      std::memcpy(p, n.marker.strLabel, uSize);
      n.marker.strLabel = p;
      n.bLabelOwned = true;
    } else {
      n.marker.strLabel = nullptr;
      n.marker.dwLabelSize = 0;
    }
  }
}
