#include "music/VxSegmentInfoRepository.h"

void CVxSegmentInfoRepository::Term() {
  VxAutoLock<CVxLock> lock(m_lock);
  m_entries.Term();
}

VXRESULT CVxSegmentInfoRepository::CreateEntry(VxPlayingID in_playingID) {
  VxAutoLock<CVxLock> lock(m_lock);
  VxSegmentInfoRecord* pRecord = m_entries.Set(in_playingID);
  if (!pRecord) return VX_Fail;
  pRecord->info = VxSegmentInfo();
  VXPLATFORM::PerformanceCounter(&pRecord->iTimeStamp);
  return VX_Success;
}

void CVxSegmentInfoRepository::UpdateSegmentInfo(VxPlayingID in_playingID, const VxSegmentInfo& in_info) {
  VxAutoLock<CVxLock> lock(m_lock);
  VxSegmentInfoRecord* pRecord = m_entries.Exists(in_playingID);
  if (!pRecord) return;
  pRecord->info = in_info;
  VXPLATFORM::PerformanceCounter(&pRecord->iTimeStamp);
}

VXRESULT CVxSegmentInfoRepository::GetSegmentInfo(VxPlayingID in_playingID, VxSegmentInfo& out_info,
                                                  bool in_bExtrapolate) {
  VxAutoLock<CVxLock> lock(m_lock);
  const VxSegmentInfoRecord* pRecord = m_entries.Exists(in_playingID);
  if (!pRecord) return VX_Fail;
  out_info = pRecord->info;
  const VxSegmentInfo& info = pRecord->info;
  if (in_bExtrapolate && (info.iActiveDuration > 0 || info.iPreEntryDuration > 0 || info.iPostExitDuration > 0)) {
    VxInt64 iNow = 0;
    VXPLATFORM::PerformanceCounter(&iNow);
    out_info.iCurrentPosition += (VxInt32)VXPLATFORM::Elapsed(iNow, pRecord->iTimeStamp);
  }
  return VX_Success;
}

void CVxSegmentInfoRepository::RemoveEntry(VxPlayingID in_playingID) {
  VxAutoLock<CVxLock> lock(m_lock);
  m_entries.Unset(in_playingID);
}
