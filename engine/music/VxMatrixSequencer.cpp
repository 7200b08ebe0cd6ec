#include "music/VxMatrixSequencer.h"

#include "base/VxAssert.h"
#include "base/VxMath.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gamesync/VxRTPCKey.h"
#include "music/VxMusicSegment.h"
#include "music/VxScheduleWindow.h"
#include "soundengine/VxSoundEngineGlobals.h"

CVxMatrixSequencer::CVxMatrixSequencer(CVxMatrixAwareCtx* in_pOwner, const UserParams& in_rUserParams,
                                       CVxRegisteredObj* in_pGameObj, bool in_bPlayDirectly)
    : m_pOwner(in_pOwner), m_userParams(in_rUserParams), m_pGameObj(in_pGameObj), m_bPlayDirectly(in_bPlayDirectly) {
  if (m_pGameObj) m_pGameObj->AddRef();
  if (g_pStateMgr) g_pStateMgr->RegisterTrigger(this, m_pGameObj);
}

CVxMatrixSequencer::~CVxMatrixSequencer() {
  if (g_pStateMgr) g_pStateMgr->UnregisterTrigger(this);
  if (m_pGameObj) m_pGameObj->Release();
}

void CVxMatrixSequencer::Execute(VxUInt32 in_uFrame) {
  m_pOwner->AddRef();
  if (m_pOwner->RequiresProcessing()) {
    CVxMusicNode* pActive = GetActiveNode();
    if (!m_bParametersValid && pActive) RefreshParameters(in_uFrame, pActive);
    m_uCurTimeWindowSize = (VxUInt32)VxMath::Round((VxReal32)in_uFrame * m_musicParams.fPlaybackSpeed);
    VxCutoffInfo cutoff;
    m_pOwner->Process(m_iNow, m_uCurTimeWindowSize, cutoff);
    m_iNow += m_uCurTimeWindowSize;
    m_pOwner->_EndFrame();
    if (GetActiveNode() != pActive) m_bParametersValid = false;
  }
  m_pOwner->Release();
}

void CVxMatrixSequencer::RefreshParameters(VxUInt32 in_uFrame, CVxMusicNode* in_pNode) {
  VX_ASSERT(in_pNode);
  const VxReal32 fOld = m_musicParams.fPlaybackSpeed;
  if (m_bTriggerModulators) m_pOwner->_TriggerModulators();
  m_musicParams.Clear();
  const VxRTPCKey key(m_pGameObj, PlayingID());
  // The speed in force is the product of property 33 along the path to the root.
  for (const CVxParameterNodeBase* p = in_pNode; p; p = p->Parent())
    p->GetPropAndRTPCAndStateMult(m_musicParams.fPlaybackSpeed, VxPropID_PlaybackSpeed, key);
  VxReal32 fSpeed = m_musicParams.fPlaybackSpeed;
  if (!(fSpeed >= kMinSpeed)) fSpeed = kMinSpeed;  // NaN included
  if (fSpeed > kMaxSpeed) fSpeed = kMaxSpeed;
  if (in_uFrame > 0) {
    const VxInt32 n = VxMath::Round(fSpeed * (VxReal32)in_uFrame);
    fSpeed = (VxReal32)n / (VxReal32)in_uFrame;
  }
  m_musicParams.fPlaybackSpeed = fSpeed;
  if (fSpeed != fOld) m_pOwner->_NotifyPropertyChange(VxPropID_PlaybackSpeed, fSpeed);
  m_bParametersValid = true;
  m_bTriggerModulators = false;
}

void CVxMatrixSequencer::Process(VxInt64 in_iOwnerTime, VxUInt32 in_uFrame) {
  ProcessMusicNotifications(in_iOwnerTime, in_uFrame);
}

void CVxMatrixSequencer::ProcessMusicNotifications(VxInt64 in_iOwnerTime, VxUInt32 in_uFrame) {
  CVxScheduleWindow window(m_pOwner, false);
  if (!window.IsValid() || in_uFrame == 0) return;
  const VxUInt32 uFlags = GetMusicSyncFlags();
  for (;;) {
    window.NotifyMusicCallbacks(in_iOwnerTime, in_uFrame, uFlags, PlayingID(), m_musicParams.fPlaybackSpeed);
    if (window.IsDurationInfinite() || window.DurationLeft(in_iOwnerTime) >= (VxInt64)in_uFrame) break;
    m_pOwner->GetNextScheduleWindow(window, false);
    if (!window.IsValid()) break;
  }
}

void CVxMatrixSequencer::Trigger(VxUInt32) {}

VxInt32 CVxMatrixSequencer::GetCurSegmentPosition() {
  CVxScheduleWindow window(m_pOwner, true);
  if (!window.IsValid()) return 0;
  CVxMusicNode* pParent = nullptr;
  CVxMusicNode* pNode = window.GetNode(&pParent);
  if (pNode) {
    const CVxMusicSegment* pSeg = static_cast<const CVxMusicSegment*>(pNode);
    return window.ToSegmentPosition(GlobalToOwnerTime(m_iNow)) + (VxInt32)pSeg->PreEntryDuration();
  }
  VX_ASSERT(pParent && pParent->NodeCategory() == VxNodeCategory_MusicSegment);
  if (!pParent || pParent->NodeCategory() != VxNodeCategory_MusicSegment) return 0;
  return (VxInt32)static_cast<const CVxMusicSegment*>(pParent)->Duration();
}

CVxMusicNode* CVxMatrixSequencer::GetActiveNode() {
  CVxScheduleWindow window(m_pOwner, false);
  if (!window.IsValid()) return nullptr;
  CVxMusicNode* pParent = nullptr;
  CVxMusicNode* pNode = window.GetNode(&pParent);
  return pNode ? pNode : pParent;
}
