#include "music/VxSwitchTrackInfo.h"

#include "base/VxAssert.h"
#include "gamesync/VxGameSyncMgr.h"
#include "memory/VxMemoryMgr.h"
#include "music/VxMusicTrack.h"
#include "music/VxSegmentCtx.h"
#include "soundengine/VxSoundEngineGlobals.h"

CVxSwitchTrackInfo* CVxSwitchTrackInfo::Create(CVxSegmentCtx* in_pSegmentCtx, CVxMusicTrack* in_pTrack) {
  if (!in_pTrack) return nullptr;
  return VxNew(VxMemID_Object, CVxSwitchTrackInfo(in_pSegmentCtx, in_pTrack));
}

void CVxSwitchTrackInfo::Destroy(CVxSwitchTrackInfo* in_pInfo) {
  if (in_pInfo) VxDelete(VxMemID_Object, in_pInfo);
}

CVxSwitchTrackInfo::CVxSwitchTrackInfo(CVxSegmentCtx* in_pSegmentCtx, CVxMusicTrack* in_pTrack)
    : m_pSegmentCtx(in_pSegmentCtx), m_pTrack(in_pTrack) {
  VX_ASSERT(m_pTrack->GetMusicTrackType() == VxMusicTrackType_Switch);
  m_pTrack->AddRef();
}

CVxSwitchTrackInfo::~CVxSwitchTrackInfo() {
  UnregisterAllGameSyncTargets();
  m_active.Term();
  m_pTrack->Release();
}

VxGameSyncID CVxSwitchTrackInfo::GameSync() const {
  const TrackSwitchInfo* p = m_pTrack->GetTrackSwitchInfo();
  if (!p) return VxGameSyncID();
  return VxGameSyncID(p->bIsState ? VxGameSyncType_State : VxGameSyncType_Switch, p->groupID);
}

void CVxSwitchTrackInfo::InitSwitch() {
  const TrackSwitchInfo* pInfo = m_pTrack->GetTrackSwitchInfo();
  if (!pInfo) return;
  const VxGameSyncID id = GameSync();
  if (m_pSegmentCtx) {
    SetRTPCKey(VxRTPCKey(m_pSegmentCtx->GameObjectPtr(), m_pSegmentCtx->PlayingID()));
    m_uCurrentSwitch = g_pGameSyncMgr ? g_pGameSyncMgr->GetSwitchToUse(GetRTPCKey(), id) : 0;
  } else {
    m_uCurrentSwitch = 0;
  }
  if (id.IsValid()) RegisterGameSyncTarget(id);
  if (m_uCurrentSwitch == 0) m_uCurrentSwitch = pInfo->uDefaultSwitch;
  UpdateActiveSubTrack();
}

void CVxSwitchTrackInfo::UpdateActiveSubTrack() {
  m_active.RemoveAll();
  const TrackSwitchInfo* pInfo = m_pTrack->GetTrackSwitchInfo();
  if (!pInfo) return;
  for (VxUInt32 i = 0; i < pInfo->uNumAssoc; ++i)
    if (pInfo->pAssoc[i] == m_uCurrentSwitch) m_active.AddLast((VxUInt16)i);
}

bool CVxSwitchTrackInfo::IsSubTrackActive(VxUInt16 in_uSubTrack) const {
  for (VxUInt32 i = 0; i < m_active.Length(); ++i)
    if (m_active[i] == in_uSubTrack) return true;
  return false;
}

void CVxSwitchTrackInfo::OnGameSyncValueChanged(VxGameSyncID, const VxRTPCKey&, const VxGSValue&,
                                                const VxGSValue& in_new) {
  m_uPreviousSwitch = m_uCurrentSwitch;
  m_uCurrentSwitch = in_new.toInt();
  UpdateActiveSubTrack();
  if (m_pSegmentCtx) m_pSegmentCtx->RescheduleSwitchTrack(this);
}
