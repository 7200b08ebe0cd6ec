#include "playback/VxContinuousPBI.h"

#include <cmath>

#include "containers/VxContainerInfo.h"
#include "containers/VxMultiPlayNode.h"
#include "containers/VxRanSeqCntr.h"
#include "containers/VxSoundBase.h"
#include "events/VxActionPlayAndContinue.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gamesync/VxTransitionManager.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/VxEventExecution.h"
#include "soundengine/VxPendingAction.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "soundengine/VxSoundEngineReport.h"

namespace {
// Below this estimated length (ms) a cross-fade is not attempted: the next item follows at the end.
constexpr VxReal32 kMinCrossFadeLengthMs = 50.0f;

bool IsCrossFade(VxUInt32 in_eMode) {
  return in_eMode == CVxRanSeqCntr::Transition_CrossFadeAmp || in_eMode == CVxRanSeqCntr::Transition_CrossFadePower;
}

VxUInt32 SampleRate() {
  return VxAudioLibSettings::g_pipelineCoreFrequency ? VxAudioLibSettings::g_pipelineCoreFrequency : 48000;
}

VxUInt32 FrameSize() {
  const VxUInt32 u = VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF;
  return u ? u : 1024;
}
}  // namespace

CVxContinuousPBI::CVxContinuousPBI(VxPBIParams& in_params, CVxSoundBase* in_pSound, CVxSource* in_pSource,
                                   const PriorityInfoCurrent& in_priority)
    : CVxPBI(in_params, in_pSound, in_pSource, in_priority, 0),
      m_eTransitionMode(0),
      m_bIsFirstPlay(in_params.bIsFirst ? 1 : 0),
      m_bPausedForContinuous(0),
      m_bIsNextPrepared(0) {
  m_bHandsSequenceOn = true;
  m_bQueuesStartedNotif = true;  // its sample-accurate transition and estimated length
  ContParams* pCont = in_params.pContinuousParams;
  VX_ASSERT(pCont && in_params.pInstigator);
  m_pHeldInstigator = in_params.pInstigator;
  if (m_pHeldInstigator) m_pHeldInstigator->AddRefInstigator();
  if (pCont) {
    m_spContList = (CVxContinuationList*)pCont->spContList;
    m_ulPauseCount = pCont->uPauseCount;
    // The fades in progress on the walk move to this voice; it follows them once Init joins them.
    m_pInheritedPS = pCont->pPlayStopTransition;
    pCont->pPlayStopTransition = nullptr;
    m_pInheritedPR = pCont->pPauseResumeTransition;
    pCont->pPauseResumeTransition = nullptr;
  }
  // The history down to this walk's innermost continuous level; what was played inside it is
  // this item's own.
  m_PlayHistory = in_params.playHistory;
  while (m_PlayHistory.Size() && !m_PlayHistory.IsContinuous(m_PlayHistory.Size() - 1)) m_PlayHistory.RemoveLast();
}

CVxContinuousPBI::~CVxContinuousPBI() {
  m_spContList = nullptr;
  if (m_pHeldInstigator) m_pHeldInstigator->ReleaseInstigator();
  m_pHeldInstigator = nullptr;
}

VXRESULT CVxContinuousPBI::Init() {
  CVxTransition* pPS = m_pInheritedPS;
  CVxTransition* pPR = m_pInheritedPR;
  m_pInheritedPS = m_pInheritedPR = nullptr;
  const VXRESULT eRes = CVxPBI::Init();
  if (eRes != VX_Success) return eRes;
  if (pPS && !m_PBTrans.pvPSTrans) {
    if (g_pTransitionManager && g_pTransitionManager->AddTransitionUser(pPS, this) == VX_Success) {
      m_PBTrans.pvPSTrans = pPS;
      MonitorFade(14, -1);
    } else {
      // The walk was fading out or in: without the fade the voice stops after its play command.
      m_eInitialState = 2;
    }
  }
  if (pPR && !m_PBTrans.pvPRTrans && g_pTransitionManager && g_pTransitionManager->AddTransitionUser(pPR, this) == VX_Success)
    m_PBTrans.pvPRTrans = pPR;
  if (m_eInitialState == 0 && m_ulPauseCount != 0 && !m_PBTrans.pvPRTrans) m_eInitialState = 1;
  return VX_Success;
}

// ---- Choosing the next item --------------------------------------------------------------------

void CVxContinuousPBI::PopHistoryLevel() {
  if (m_PlayHistory.Size()) m_PlayHistory.RemoveLast();
  while (m_PlayHistory.Size() && !m_PlayHistory.IsContinuous(m_PlayHistory.Size() - 1)) m_PlayHistory.RemoveLast();
}

void CVxContinuousPBI::PrepareNextToPlay(bool in_bPreliminary) {
  if (m_bIsNextPrepared) return;
  while (m_spContList && !m_spContList->IsEmpty()) {
    CVxContinueListItem* pItem = m_spContList->Last();
    if (CVxMultiPlayNode* pNode = pItem->m_pMultiPlayNode) {
      // Only the last branch of a switch or blend container to end goes on with the walk.
      if (in_bPreliminary) return;
      pNode->AddRef();
      CVxContinuationList* pNext = nullptr;
      if (pItem->m_pAlternateContList) pNode->ContGetList(pItem->m_pAlternateContList, pNext);
      m_spContList->RemoveLast();
      pNode->Release();
      if (!pNext) {
        m_spContList = nullptr;
        return;  // another branch continues
      }
      m_spContList.Attach(pNext);
      continue;
    }
    CVxRanSeqCntr* pCntr = pItem->m_pContainer;
    VxUInt16 uPosition = 0;
    VxUniqueID nextID = 0;
    CVxParameterNodeBase* pNext =
        pCntr ? pCntr->GetNextToPlayContinuous(m_pGameObj, uPosition, nextID, pItem->m_pContainerInfo, pItem->m_Loop)
              : nullptr;
    if (pNext) {
      m_PlayHistory.SetLast(uPosition);
      m_ulNextElementToPlay = pNext->ID();
      m_eTransitionMode = pCntr->TransitionMode() & 0xF;
      m_fTransitionTime = 0.0f;
      if (IsCrossFade(m_eTransitionMode) || m_eTransitionMode == CVxRanSeqCntr::Transition_Delay)
        m_fTransitionTime = pCntr->TransitionTime(VxRTPCKey(m_pGameObj, GetPlayingID()));
      m_bIsNextPrepared = 1;
      pNext->Release();
      return;
    }
    // This container is done (loops included): one level out.
    PopHistoryLevel();
    m_spContList->RemoveLast();
  }
  m_spContList = nullptr;
  m_bIsNextPrepared = 1;
}

// ---- Building the next action ------------------------------------------------------------------

VxPendingAction* CVxContinuousPBI::CreateNextAction(bool in_bWithPlayStop, bool in_bStrict) {
  CVxActionPlayAndContinue* pAction = CVxActionPlayAndContinue::Create(VxActionType_PlayAndContinue, m_spContList);
  if (!pAction) return nullptr;
  VxPendingAction* pEntry = VxNew(VxMemID_Object, VxPendingAction(m_pGameObj));
  if (!pEntry) {
    pAction->Release();
    return nullptr;
  }
  pEntry->pAction = pAction;
  pAction->SetPauseCount(m_ulPauseCount);
  pAction->SetHistory(m_PlayHistory);
  pAction->SetElementID(VexloObjectIDext{m_ulNextElementToPlay, false});
  pAction->SetInstigator(m_pHeldInstigator);
  pAction->SetPlayDirectly(PlayDirectly());
  pAction->SetPlayTargetID(m_PlayTargetID);
  // The next item walks on along this one's path (or starts its own, as its mode says).
  pAction->SetPathInfo(GetPathInfo());
  // ... and joins this one's note-scoped modulators, which run on while the action waits.
  pAction->AssignModulator(GetModulatorData());
  if (in_bWithPlayStop && m_PBTrans.pvPSTrans &&
      pAction->SetPlayStopTransition(m_PBTrans.pvPSTrans, pEntry) != VX_Success && in_bStrict) {
    DropNextAction(pEntry);
    return nullptr;
  }
  if (m_PBTrans.pvPRTrans && pAction->SetPauseResumeTransition(m_PBTrans.pvPRTrans, pEntry) != VX_Success &&
      in_bStrict) {
    DropNextAction(pEntry);
    return nullptr;
  }
  pEntry->UserParam = GetUserParams();
  return pEntry;
}

void CVxContinuousPBI::DropNextAction(VxPendingAction* in_pEntry) {
  if (!in_pEntry) return;
  // The action leaves the fades it joined as the entry before the entry goes.
  if (in_pEntry->pAction) in_pEntry->pAction->Release();
  in_pEntry->pAction = nullptr;
  VxDelete(VxMemID_Object, in_pEntry);
}

bool CVxContinuousPBI::QueueNextAction(VxPendingAction* in_pEntry, VxUInt32 in_uFromSample) {
  CVxAction* pAction = in_pEntry->pAction;
  if (in_uFromSample) {
    // A position in the buffer comes from a voice notification, processed once the buffer is
    // rendered: an entry short enough to run at once starts in the next buffer, so what it waits
    // counts from there (and a start already past plays as soon as it can).
    const VxUInt32 uSpf = FrameSize();
    const VxUInt64 uTotal = (VxUInt64)pAction->GetDelayTime() + in_uFromSample;
    if (uTotal < (VxUInt64)(CVxEventExecution::s_uContinuousPlaybackLookAhead + 1) * uSpf &&
        pAction->SetDelayTime(uTotal >= uSpf ? (VxUInt32)(uTotal - uSpf) : 0u) == VX_Success)
      in_uFromSample = 0;
  }
  const bool bWaits = CVxEventExecution::EnqueueOrExecuteAction(in_pEntry, in_uFromSample, false);
  pAction->Release();
  return bWaits;
}

VxUInt32 CVxContinuousPBI::MsToSamples(VxReal32 in_fMs) {
  if (!(in_fMs > 0.0f)) return 0;
  return (VxUInt32)((VxReal64)in_fMs * SampleRate() / 1000.0);
}

VxUInt32 CVxContinuousPBI::StartInCurrentBuffer() const {
  const VxInt64 i = (VxInt64)FrameSize() + GetFrameOffset();
  return i > 0 ? (VxUInt32)i : 0u;
}

VxUInt32 CVxContinuousPBI::EndInCurrentBuffer() const {
  if (!m_uLengthSamples || !g_pPendingActionMgr) return 0;
  const VxUInt64 uNow = (VxUInt64)g_pPendingActionMgr->GetBufferTick() * FrameSize();
  const VxUInt64 uEnd = m_uStartSample + m_uLengthSamples;
  return uEnd > uNow && uEnd - uNow <= FrameSize() ? (VxUInt32)(uEnd - uNow) : 0u;
}

// ---- End of the voice --------------------------------------------------------------------------

void CVxContinuousPBI::Term(bool in_bFailedInit) {
  DecrementPlayCount();
  PrepareNextToPlay(false);
  // Whatever follows, no waiting cross-fade may fade this voice out any more.
  if (g_pPendingActionMgr) g_pPendingActionMgr->ClearCrossFadeOccurence(this);
  if (m_ulNextElementToPlay && !m_bStopNotified && (!IsStopRequested() || !IsCrossFade(m_eTransitionMode))) {
    if (CVxParameterNodeBase* pNext = CVxParameterNodeBase::GetNodePtrAndAddRef(m_ulNextElementToPlay, CVxParameterNodeBase::NodeType_Audio)) {
      pNext->Release();  // only its presence matters here; the action looks it up again
      if (VxPendingAction* pEntry = CreateNextAction(true, true)) {
        CVxActionPlayAndContinue* pAction = static_cast<CVxActionPlayAndContinue*>(pEntry->pAction);
        if (m_eTransitionMode == CVxRanSeqCntr::Transition_SampleAccurate) pAction->SetSAInfo(GetSequenceID());
        VxUInt32 uDelay = 0;
        if (m_bPlayFailed || in_bFailedInit) {
          // A failed voice still continues the walk, after the shortest retry delay.
          pAction->SetIsFirstPlay(m_bIsFirstPlay);
          uDelay = (CVxEventExecution::s_uContinuousPlaybackLookAhead + 10) * FrameSize();
          if (m_eTransitionMode == CVxRanSeqCntr::Transition_Delay) {
            const VxUInt32 uTrans = MsToSamples(m_fTransitionTime);
            if (uTrans > uDelay) uDelay = uTrans;
          }
        } else if (m_eTransitionMode == CVxRanSeqCntr::Transition_Delay) {
          uDelay = MsToSamples(m_fTransitionTime);
        }
        // A voice that played to its end hands on from its last sample, not from its buffer's start.
        const bool bPlayedOut = !m_bPlayFailed && !in_bFailedInit && !m_bWasStopped;
        if (uDelay && pAction->SetDelayTime(uDelay) != VX_Success) {
          DropNextAction(pEntry);
        } else {
          const bool bWaits = QueueNextAction(pEntry, bPlayedOut ? EndInCurrentBuffer() : 0);
          // A paused walk keeps its wait paused (an entry that ran at once is gone).
          if (bWaits && m_fTransitionTime != 0.0f && m_ulPauseCount != 0 && !m_PBTrans.pvPRTrans && g_pPendingActionMgr)
            g_pPendingActionMgr->PausePending(pEntry);
        }
      }
      if (WasPlaybackStarted()) SetStoppedAndContinued();
    }
  }
  m_spContList = nullptr;
  if (WasPlaybackStarted() && m_bStoppedAndContinued) {
    Monitor(7, true);
    m_bWasPlaybackStarted = false;
  }
  CVxPBI::Term(in_bFailedInit);
}

void CVxContinuousPBI::SetEstimatedLength(VxReal32 in_fLengthMs) {
  const VxUInt32 uFromSample = StartInCurrentBuffer();
  if (g_pPendingActionMgr) m_uStartSample = (VxUInt64)g_pPendingActionMgr->GetBufferTick() * FrameSize() + uFromSample;
  m_uLengthSamples = in_fLengthMs > 0.0f ? (VxUInt32)std::lround((VxReal64)in_fLengthMs * SampleRate() / 1000.0) : 0u;
  if (m_bWasStopped || IsStopRequested()) return;
  PrepareNextToPlay(true);
  if (!IsCrossFade(m_eTransitionMode)) return;
  if (in_fLengthMs == 0.0f) {
    VX::SoundEngine::Report::Post(
        VX::Monitor::ErrorCode_CrossFadeTransitionIgnored, VX::Monitor::ErrorLevel_Error,
        VX::Monitor::MsgContext(GetPlayingID(), m_pGameObj ? m_pGameObj->ID() : VX_INVALID_GAME_OBJECT, GetSoundID(), false));
  }
  if (!(in_fLengthMs >= kMinCrossFadeLengthMs) || !m_ulNextElementToPlay) return;  // the end schedules it
  VxPendingAction* pEntry = CreateNextAction(false, false);
  if (pEntry) {
    CVxActionPlayAndContinue* pAction = static_cast<CVxActionPlayAndContinue*>(pEntry->pAction);
    VxReal32 fFade = m_fTransitionTime;
    if (fFade > in_fLengthMs / 2.0f) fFade = in_fLengthMs / 2.0f;
    pAction->SetFadeBack(this, (VxTimeMs)fFade);
    const VxUInt32 uDelay = MsToSamples(in_fLengthMs - fFade);
    if (uDelay && pAction->SetDelayTime(uDelay) != VX_Success) {
      DropNextAction(pEntry);
    } else {
      const bool bWaits = QueueNextAction(pEntry, uFromSample);
      if (bWaits && uDelay >= FrameSize() && m_ulPauseCount != 0 && g_pPendingActionMgr)
        g_pPendingActionMgr->PausePending(pEntry);
    }
    SetStoppedAndContinued();
  }
  // Scheduled here or not at all: the end schedules nothing more.
  m_spContList = nullptr;
  m_ulNextElementToPlay = 0;
}

void CVxContinuousPBI::PrepareSampleAccurateTransition() {
  if (m_bWasStopped) return;
  PrepareNextToPlay(true);
  if (m_eTransitionMode != CVxRanSeqCntr::Transition_SampleAccurate || !m_ulNextElementToPlay) return;
  if (VxPendingAction* pEntry = CreateNextAction(true, true)) {
    CVxActionPlayAndContinue* pAction = static_cast<CVxActionPlayAndContinue*>(pEntry->pAction);
    if (m_bWasPaused) pAction->StartAsPaused();
    pAction->SetSAInfo(GetSequenceID());
    QueueNextAction(pEntry);
    SetStoppedAndContinued();
  }
  m_spContList = nullptr;
  m_ulNextElementToPlay = 0;
}

// ---- Stops ---------------------------------------------------------------------------------------

void CVxContinuousPBI::_Stop(VxPBIStopMode in_eMode, bool in_bHasNotStarted) {
  m_ulNextElementToPlay = 0;
  m_bIsNextPrepared = 1;
  m_spContList = nullptr;
  CVxPBI::_Stop(in_eMode, in_bHasNotStarted);
}

void CVxContinuousPBI::_StopAndContinue(VxUniqueID in_itemToPlay, VxUInt16 in_uPlaylistPosition,
                                        CVxContinueListItem* in_pItem) {
  if (m_spContList && in_pItem) {
    VX_ASSERT(!m_spContList->IsEmpty());
    if (const CVxContinueListItem* pFirst = m_spContList->At(0)) {
      in_pItem->m_Loop = pFirst->m_Loop;
      // A sequence that has just wrapped to its start has one more pass to give.
      const CVxContainerBaseInfo* pInfo = pFirst->m_pContainerInfo;
      if (in_pItem->m_Loop.bIsEnabled && pInfo && pInfo->Type() == CVxContainerBaseInfo::Type_Sequence) {
        const CVxSequenceInfo* pSeq = static_cast<const CVxSequenceInfo*>(pInfo);
        if (pSeq->m_bIsForward && pSeq->m_i16LastPositionChosen == 0) ++in_pItem->m_Loop.lLoopCount;
      }
    }
  }
  m_spContList = nullptr;
  if (in_pItem) {
    CVxContinuationList* pList = CVxContinuationList::Create();
    if (pList) {
      CVxContinueListItem* pCopy = pList->AddItem();
      if (pCopy) {
        *pCopy = *in_pItem;
        m_spContList.Attach(pList);
      } else {
        pList->Release();
      }
    }
  }
  m_PlayHistory = PlayHistory();
  m_PlayHistory.Add(in_uPlaylistPosition, true);
  m_ulNextElementToPlay = in_itemToPlay;
  m_bIsNextPrepared = 1;
  m_eTransitionMode = 0;
  m_fTransitionTime = 0.0f;
  CVxPBI::_Stop(VxPBIStopMode_StopAndContinueSequence, false);
}

bool CVxContinuousPBI::IsInNode(const CVxParameterNodeBase* in_pNode, const CVxParameterNodeBase* in_pAncestor) {
  for (const CVxParameterNodeBase* p = in_pNode; p; p = p->Parent())
    if (p == in_pAncestor) return true;
  return false;
}

VXRESULT CVxContinuousPBI::PlayToEnd(CVxParameterNodeBase* in_pNode) {
  CVxParameterNodeBase* pNext =
      m_ulNextElementToPlay ? CVxParameterNodeBase::GetNodePtrAndAddRef(m_ulNextElementToPlay, CVxParameterNodeBase::NodeType_Audio) : nullptr;
  // A prepared next item whose node is gone is dropped too: nothing could play it.
  if (!m_bIsNextPrepared || !pNext || IsInNode(pNext, in_pNode)) {
    m_ulNextElementToPlay = 0;
    m_bIsNextPrepared = 0;
    while (m_spContList && !m_spContList->IsEmpty()) {
      CVxContinueListItem* pItem = m_spContList->Last();
      if (CVxMultiPlayNode* pNode = pItem->m_pMultiPlayNode) {
        pNode->AddRef();
        CVxContinuationList* pHanded = nullptr;
        if (pItem->m_pAlternateContList) pNode->ContGetList(pItem->m_pAlternateContList, pHanded);
        m_spContList->RemoveLast();
        pNode->Release();
        if (pHanded) m_spContList.Attach(pHanded);
        continue;
      }
      if (!IsInNode(pItem->m_pContainer, in_pNode)) break;
      PopHistoryLevel();
      m_spContList->RemoveLast();
    }
    if (m_spContList && m_spContList->IsEmpty()) m_spContList = nullptr;
  }
  if (pNext) pNext->Release();
  return CVxPBI::PlayToEnd(in_pNode);
}

// ---- Seeking and monitoring ----------------------------------------------------------------------

bool CVxContinuousPBI::CanSeek() const {
  const CVxSoundBase* pSound = GetSound();
  for (const CVxParameterNodeBase* p = pSound ? pSound->Parent() : nullptr; p; p = p->Parent()) {
    if (p->NodeCategory() != VxNodeCategory_RanSeqCntr) continue;
    const VxUInt32 eMode = static_cast<const CVxRanSeqCntr*>(p)->TransitionMode();
    if (IsCrossFade(eMode) || eMode == CVxRanSeqCntr::Transition_TriggerRate) return false;
    if (eMode == CVxRanSeqCntr::Transition_SampleAccurate && !m_bIsFirstPlay) return false;
  }
  return true;
}

void CVxContinuousPBI::PostSeekRefused() const {
  // The next item of a sample-accurate join waits on the voice of the one being sought: the
  // seek is not meant for it, and it stays where the join needs it, without a message.
  if (IsQueuedJoin()) return;
  VX::SoundEngine::Report::Post(
      VX::Monitor::ErrorCode_CannotSeekContinuous, VX::Monitor::ErrorLevel_Error,
      VX::Monitor::MsgContext(GetPlayingID(), m_pGameObj ? m_pGameObj->ID() : VX_INVALID_GAME_OBJECT, GetSoundID(), false));
}

VXRESULT CVxContinuousPBI::SeekTimeAbsolute(VxInt32 in_iTimeMs, bool in_bSnapToMarker) {
  if (CanSeek()) return CVxPBI::SeekTimeAbsolute(in_iTimeMs, in_bSnapToMarker);
  PostSeekRefused();
  return VX_Success;
}

VXRESULT CVxContinuousPBI::SeekPercent(VxReal32 in_fPercent, bool in_bSnapToMarker) {
  if (CanSeek()) return CVxPBI::SeekPercent(in_fPercent, in_bSnapToMarker);
  PostSeekRefused();
  return VX_Success;
}

bool CVxContinuousPBI::IsQueuedJoin() const { return WasAddedAsSA() && !WasPlaybackStarted(); }

void CVxContinuousPBI::Monitor(VxUInt32 in_eReason, bool in_bUpdateCount) {
  if (in_eReason == 9 && !m_bIsFirstPlay) in_eReason = 10;
  CVxPBI::Monitor(in_eReason, in_bUpdateCount);
}
