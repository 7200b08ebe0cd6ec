#include "music/VxSegmentInfoRepository.h"

#include "base/VxPlatform.h"

CVxSegmentInfoRepository::Entry* CVxSegmentInfoRepository::Find(VxPlayingID in_playingID) {
  for (VxUInt32 i = 0; i < m_uNum; ++i)
    if (m_entries[i].playingID == in_playingID) return &m_entries[i];
  return nullptr;
}

void CVxSegmentInfoRepository::Set(VxPlayingID in_playingID, const VxSegmentInfo& in_info) {
  VxAutoLock<CVxLock> lock(m_lock);
  Entry* p = Find(in_playingID);
  if (!p) {
    if (m_uNum >= kMaxEntries) return;
    p = &m_entries[m_uNum++];
    p->playingID = in_playingID;
  }
  p->info = in_info;
  VXPLATFORM::PerformanceCounter(&p->iTime);
}

void CVxSegmentInfoRepository::Remove(VxPlayingID in_playingID) {
  VxAutoLock<CVxLock> lock(m_lock);
  if (Entry* p = Find(in_playingID)) *p = m_entries[--m_uNum];
}

VXRESULT CVxSegmentInfoRepository::Get(VxPlayingID in_playingID, VxSegmentInfo& out_info, bool in_bExtrapolate) {
  Entry e;
  {
    VxAutoLock<CVxLock> lock(m_lock);
    const Entry* p = Find(in_playingID);
    if (!p) return VX_Fail;
    e = *p;
  }
  out_info = e.info;
  const bool bHasDuration = e.info.iPreEntryDuration || e.info.iActiveDuration || e.info.iPostExitDuration;
  if (in_bExtrapolate && bHasDuration) {
    VxInt64 now = 0, freq = 0;
    VXPLATFORM::PerformanceCounter(&now);
    VXPLATFORM::PerformanceFrequency(&freq);
    if (freq > 0 && now > e.iTime) out_info.iCurrentPosition += (VxInt32)((now - e.iTime) * 1000 / freq);
  }
  return VX_Success;
}

void CVxSegmentInfoRepository::Clear() {
  VxAutoLock<CVxLock> lock(m_lock);
  m_uNum = 0;
}
