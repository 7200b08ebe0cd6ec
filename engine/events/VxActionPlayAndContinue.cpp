#include "events/VxActionPlayAndContinue.h"

#include "containers/VxMultiPlayNode.h"
#include "containers/VxRanSeqCntr.h"
#include "gameobjects/VxPathManager.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gamesync/VxTransition.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "music/VxMidiNoteState.h"
#include "playback/VxContinuationList.h"
#include "playback/VxContinuousPBI.h"
#include "playback/VxPBIParams.h"
#include "soundengine/VxPendingAction.h"
#include "soundengine/VxSoundEngineReport.h"

namespace {
// The request type of a continuous play (a plain play is 0).
constexpr VxUInt32 kContinuousRequest = 1;

// Whether in_pNode is in_pAncestor or lies below it in the actor-mixer tree; the first output bus
// met on the way up is also compared.
bool IsOrIsChildOf(const CVxParameterNodeBase* in_pNode, const CVxParameterNodeBase* in_pAncestor) {
  if (!in_pAncestor) return false;
  bool bBusTested = false;
  for (const CVxParameterNodeBase* p = in_pNode; p; p = p->Parent()) {
    if (p == in_pAncestor) return true;
    if (!bBusTested && p->ParentBus()) {
      bBusTested = true;
      if (p->ParentBus() == in_pAncestor) return true;
    }
  }
  return false;
}
}  // namespace

CVxActionPlayAndContinue* CVxActionPlayAndContinue::Create(VxUInt16 in_eType, CVxContinuationList* in_pContList) {
  return VxNew(VxMemID_Event, CVxActionPlayAndContinue(in_eType, in_pContList));
}

VXRESULT CVxActionPlayAndContinue::OpenPool() { return Recycler().Open(); }

void CVxActionPlayAndContinue::ClosePool() { Recycler().Close(); }

void CVxActionPlayAndContinue::DestroyIndexable() {
  this->~CVxActionPlayAndContinue();
  Recycler().Give(this);
}

CVxActionPlayAndContinue::CVxActionPlayAndContinue(VxUInt16 in_eType, CVxContinuationList* in_pContList)
    : CVxActionPlay(in_eType, 0), m_pPlayStopTransition(nullptr), m_pPauseResumeTransition(nullptr), m_PathInfo(),
      m_pContList(in_pContList), m_PlayHistory(), m_uPlayTargetID(0), m_pFadeBackVoice(nullptr), m_iFadeBackTime(0),
      m_eInitialPlaybackState(0), m_uSAInfo(0), m_bNeedNotifyDelay(true), m_bIsFirstPlay(false),
      m_eRequestType(kContinuousRequest), m_pTransUser(nullptr), m_pInstigator(nullptr), m_ulPauseCount(0),
      m_TransParams() {
  if (m_pContList) m_pContList->AddRef();
}

CVxActionPlayAndContinue::~CVxActionPlayAndContinue() {
  if (CVxMidiNoteState* pNote = m_pMidiNote) {
    m_pMidiNote = nullptr;
    pNote->DetachAction(this);
    pNote->Release();
  }
  ClearFadeBack();
  UnsetPlayStopTransition();
  UnsetPauseResumeTransition();
  GivePathUp();
  ReleaseInstigatorActivity();
  if (m_pInstigator) m_pInstigator->ReleaseInstigator();
  m_pInstigator = nullptr;
  DropContinuationList();
}

void CVxActionPlayAndContinue::SetFadeBack(CVxContinuousPBI* in_pVoice, VxTimeMs in_iTime) {
  ClearFadeBack();
  m_pFadeBackVoice = in_pVoice;
  m_iFadeBackTime = in_iTime;
  m_bNeedNotifyDelay = false;
  if (in_pVoice && g_pPendingActionMgr) m_bFadeBackIndexed = g_pPendingActionMgr->IndexFadeBack(this);
}

void CVxActionPlayAndContinue::ClearFadeBack() {
  if (m_bFadeBackIndexed && g_pPendingActionMgr) g_pPendingActionMgr->UnindexFadeBack(this);
  m_bFadeBackIndexed = false;
  m_pFadeBackVoice = nullptr;
}

bool CVxActionPlayAndContinue::CountsInstigatorActivity() const {
  return m_pInstigator && m_pInstigator->InstigatorNode();
}

void CVxActionPlayAndContinue::ReleaseInstigatorActivity() {
  if (m_bActivityReleased) return;
  m_bActivityReleased = true;
  if (CountsInstigatorActivity()) m_pInstigator->InstigatorNode()->DecrementActivityCount();
}

void CVxActionPlayAndContinue::DropContinuationList() {
  if (m_pContList) m_pContList->Release();
  m_pContList = nullptr;
}

void CVxActionPlayAndContinue::SetInstigator(CVxPBIAware* in_pInstigator) {
  VX_ASSERT(!m_pInstigator);
  if (m_pInstigator) return;
  m_pInstigator = in_pInstigator;
  if (!m_pInstigator) return;
  m_pInstigator->AddRefInstigator();
  if (CountsInstigatorActivity()) {
    m_pInstigator->InstigatorNode()->IncrementActivityCount();
    m_bActivityReleased = false;
  }
}

void CVxActionPlayAndContinue::SetPathInfo(const VxPathInfo* in_pInfo) {
  if (in_pInfo == &m_PathInfo) return;
  GivePathUp();
  if (!in_pInfo || !in_pInfo->pPBPath || !g_pPathManager) return;
  if (g_pPathManager->AddPotentialUser(in_pInfo->pPBPath) != VX_Success) return;
  m_PathInfo = *in_pInfo;
  m_pPathOwner = CVxParameterNodeBase::GetNodePtrAndAddRef(in_pInfo->PathOwnerID, CVxParameterNodeBase::NodeType_Audio);
}

void CVxActionPlayAndContinue::GivePathUp() {
  // At engine termination the manager may be gone before the pending actions: nothing to leave.
  if (m_PathInfo.pPBPath && g_pPathManager) g_pPathManager->RemovePotentialUser(m_PathInfo.pPBPath);
  m_PathInfo = VxPathInfo();
  if (m_pPathOwner) m_pPathOwner->Release();
  m_pPathOwner = nullptr;
}

// ---- Transitions ------------------------------------------------------------------------------

namespace {
VXRESULT SetTransition(CVxTransition*& io_pHeld, CVxTransition* in_pNew, VxPendingAction* in_pUser) {
  if (io_pHeld) io_pHeld->RemoveUser(in_pUser);
  io_pHeld = nullptr;
  if (in_pNew) {
    const VXRESULT eRes = in_pNew->AddUser(in_pUser);
    if (eRes != VX_Success) return eRes;
  }
  io_pHeld = in_pNew;
  return VX_Success;
}
}  // namespace

VXRESULT CVxActionPlayAndContinue::SetPlayStopTransition(CVxTransition* in_pTransition, VxPendingAction* in_pEntry) {
  // Leave the held transition as the user that joined it (the entry may change between calls).
  if (m_pPlayStopTransition && m_pTransUser) m_pPlayStopTransition->RemoveUser(m_pTransUser);
  m_pPlayStopTransition = nullptr;
  m_pTransUser = in_pEntry;
  return SetTransition(m_pPlayStopTransition, in_pTransition, in_pEntry);
}

VXRESULT CVxActionPlayAndContinue::SetPauseResumeTransition(CVxTransition* in_pTransition, VxPendingAction* in_pEntry) {
  if (m_pPauseResumeTransition && m_pTransUser) m_pPauseResumeTransition->RemoveUser(m_pTransUser);
  m_pPauseResumeTransition = nullptr;
  m_pTransUser = in_pEntry;
  return SetTransition(m_pPauseResumeTransition, in_pTransition, in_pEntry);
}

void CVxActionPlayAndContinue::UnsetPlayStopTransition() {
  if (m_pPlayStopTransition && m_pTransUser) m_pPlayStopTransition->RemoveUser(m_pTransUser);
  m_pPlayStopTransition = nullptr;
}

void CVxActionPlayAndContinue::UnsetPauseResumeTransition() {
  if (m_pPauseResumeTransition && m_pTransUser) m_pPauseResumeTransition->RemoveUser(m_pTransUser);
  m_pPauseResumeTransition = nullptr;
}

void CVxActionPlayAndContinue::Resume() {
  if (m_pPauseResumeTransition && m_pPauseResumeTransition->IsFadingOut()) UnsetPauseResumeTransition();
}

// ---- Execution --------------------------------------------------------------------------------

VXRESULT CVxActionPlayAndContinue::Execute(VxPendingAction* in_pEntry) {
  if (!in_pEntry) return VX_InvalidParameter;
  // With a cross-fade the old voice fades out and the next item fades in over the fade-back time:
  // both on the sine curve (the fade-out mirrored, so that their powers add up to one) when the
  // container cross-fades by power, linearly otherwise.
  TransParams trans = m_TransParams;
  if (m_pFadeBackVoice) {
    const bool bPower = m_pFadeBackVoice->GetTransitionMode() == CVxRanSeqCntr::Transition_CrossFadePower;
    trans = TransParams(m_iFadeBackTime, bPower ? VxCurveInterpolation_Sine : VxCurveInterpolation_Linear);
    CVxContinuousPBI* pVoice = m_pFadeBackVoice;
    ClearFadeBack();
    pVoice->_Stop(trans, true);
  }
  VXRESULT eResult = VX_IDNotFound;
  const VxPlayingID playingID = in_pEntry->UserParam.PlayingID();
  CVxParameterNodeBase* pTarget = GetAndRefTarget();
  if (pTarget) {
    VxPBIParams params;
    params.ePlaybackType = m_eRequestType;
    params.pInstigator = m_pInstigator;
    params.pGameObj = in_pEntry->pGameObj;
    params.userParams = in_pEntry->UserParam;
    params.transParams = trans;
    params.uFrameOffset = in_pEntry->LaunchFrameOffset;
    // The walk's list, fades, paused state and path, as the previous item left them.
    ContParams cont(m_pPlayStopTransition, m_pPauseResumeTransition, m_PathInfo.pPBPath ? &m_PathInfo : nullptr,
                    m_ulPauseCount);
    cont.spContList = m_pContList;
    // The request keeps the carried contexts running while it plays: a next item that delays its
    // own start hands them on to the action its delay makes.
    cont.modulatorCtxs = m_ActiveModulatorCtxs;
    params.pContinuousParams = m_pContList ? &cont : nullptr;
    // The next item inherits where the walk stands: its container history and the request's own.
    params.playHistory = m_PlayHistory;
    params.playTargetID = m_uPlayTargetID;
    params.sequenceID = m_uSAInfo;
    params.bIsFirst = m_bIsFirstPlay;
    params.ePlaybackState = m_eInitialPlaybackState;
    params.delayParams.uNextSelectedNodeID = m_uNextSelectedNodeID;
    params.bPlayDirectly = m_bPlayDirectly;
    params.midiEvent = m_midiEvent;
    params.pMidiNoteState = m_pMidiNote;
    // The node's initial delay is over: play as the request first asked, once without it.
    if (m_bDelayedPlay) params.delayParams.bSkipDelay = true;
    eResult = pTarget->Play(params);
    CVxLEngineCmds::IncrementSyncCount();
    // The next item holds the continuation now (when it continues at all).
    DropContinuationList();
    GivePathUp();
    pTarget->Release();
  } else {
    const VxGameObjectID gameObj = in_pEntry->GameObjID();
    VxNotifyPending(VxPendingNotif_SourceNodeMissing, playingID, gameObj, ElementID(),
                    (VxUInt32)in_pEntry->UserParam.CustomParam().customParam, &in_pEntry->UserParam.CustomParam());
    VX::SoundEngine::Report::PostU32(VX::Monitor::ErrorCode_SelectedNodeNotAvailable, VX::Monitor::ErrorLevel_Error,
                                     ElementID(), VX::Monitor::MsgContext(playingID, gameObj, ElementID(), false));
  }
  // Played or not, the wait is over: the next item counts its own activity.
  ReleaseInstigatorActivity();
  return eResult;
}

void CVxActionPlayAndContinue::AssignModulator(const CVxModulatorData& in_data) {
  VX_ASSERT(m_ActiveModulatorCtxs.IsEmpty());
  in_data.GetModulatorCtxs(VxModulatorScope_Note, m_ActiveModulatorCtxs);
}

void CVxActionPlayAndContinue::AssignModulator(const CVxModCtxRefContainer& in_ctxs) {
  VX_ASSERT(m_ActiveModulatorCtxs.IsEmpty());
  m_ActiveModulatorCtxs = in_ctxs;
}

void CVxActionPlayAndContinue::NotifyDelay(VxUInt32 in_eReason, VxPendingAction* in_pEntry) const {
  if (!m_bNeedNotifyDelay || !in_pEntry) return;
  VxNotifyPending((VxPendingNotif)in_eReason, in_pEntry->UserParam.PlayingID(), in_pEntry->GameObjID(), ID(), 0,
                  &in_pEntry->UserParam.CustomParam(), &m_PlayHistory.HistArray);
}

bool CVxActionPlayAndContinue::BreakToNode(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj,
                                           VxPendingAction* in_pEntry) {
  if (!m_pContList) return true;
  while (!m_pContList->IsEmpty()) {
    CVxContinueListItem* pItem = m_pContList->Last();
    if (pItem->m_pMultiPlayNode) {
      // A branch of a switch or blend container: only its last branch continues the enclosing walk.
      CVxMultiPlayNode* pNode = pItem->m_pMultiPlayNode;
      pNode->AddRef();
      CVxContinuationList* pNext = nullptr;
      if (pItem->m_pAlternateContList) pNode->ContGetList(pItem->m_pAlternateContList, pNext);
      m_pContList->RemoveLast();
      pNode->Release();
      DropContinuationList();
      if (!pNext) return true;
      m_pContList = pNext;
      continue;
    }
    if (IsOrIsChildOf(pItem->m_pContainer, in_pNode)) {
      // This level is broken: leave its history, and the non-continuous levels played inside it.
      if (m_PlayHistory.Size()) m_PlayHistory.RemoveLast();
      while (m_PlayHistory.Size() && !m_PlayHistory.IsContinuous(m_PlayHistory.Size() - 1)) m_PlayHistory.RemoveLast();
      m_pContList->RemoveLast();
      continue;
    }
    VxUInt16 uPosition = 0;
    VxUniqueID nextID = 0;
    CVxParameterNodeBase* pNext =
        pItem->m_pContainer ? pItem->m_pContainer->GetNextToPlayContinuous(in_pGameObj, uPosition, nextID,
                                                                            pItem->m_pContainerInfo, pItem->m_Loop)
                            : nullptr;
    if (!pNext) break;
    NotifyDelay(VxPendingNotif_DelayEnded, in_pEntry);
    m_PlayHistory.SetLast(uPosition);
    SetElementID(VexloObjectIDext{pNext->ID(), false});
    NotifyDelay(VxPendingNotif_DelayStarted, in_pEntry);
    pNext->Release();
    return false;
  }
  if (m_pContList && m_pContList->IsEmpty()) DropContinuationList();
  return true;
}

VXRESULT CVxActionPlayAndContinue::AssignMidi(VxUInt32 in_eActionType, CVxMidiNoteState* in_pNote,
                                             const VxMidiEventEx& in_event) {
  VX_ASSERT(!m_pMidiNote && "the note is set once");
  m_midiEvent = in_event;
  if (!in_pNote || m_pMidiNote) return VX_Success;
  const VXRESULT eRes = in_pNote->AttachAction((VxMidiActionType)in_eActionType, this);
  if (eRes != VX_Success) return eRes;
  in_pNote->AddRef();
  m_pMidiNote = in_pNote;
  return VX_Success;
}
