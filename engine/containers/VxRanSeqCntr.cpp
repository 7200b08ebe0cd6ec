#include "containers/VxRanSeqCntr.h"

#include <cmath>

#include "bank/VxBankCursor.h"
#include "containers/VxContainerInfo.h"
#include "memory/VxMemoryMgr.h"
#include "base/VxRandom.h"
#include "gameobjects/VxRegisteredObj.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "playback/VxContinuationList.h"
#include "playback/VxPBIParams.h"
#include "soundengine/VxSoundEngineReport.h"

CVxRanSeqCntr* CVxRanSeqCntr::Create(VxUniqueID in_uID) { return VxNew(VxMemID_Structure, CVxRanSeqCntr(in_uID)); }

void CVxRanSeqCntr::DestroyIndexable() {
  this->~CVxRanSeqCntr();
  VxFree(VxMemID_Structure, this);
}

VXRESULT CVxRanSeqCntr::AddToPlaylist(VxUniqueID in_childID) {
  return m_playlist.AddLast(in_childID) ? VX_Success : VX_InsufficientMemory;
}

void CVxRanSeqCntr::Loop(bool in_bEnabled, bool in_bInfinite, VxInt16 in_count, VxInt16 in_min, VxInt16 in_max) {
  if (!in_bEnabled)
    m_loop = LoopSetting();
  else if (in_bInfinite)
    m_loop = LoopSetting{0, 0, 0};
  else
    m_loop = LoopSetting{in_count, in_min, in_max};
}

VxLoop CVxRanSeqCntr::NewLoop() const {
  VxLoop loop;
  if (m_loop.base == 0) {
    loop.bIsInfinite = 1;
    loop.bIsEnabled = 1;
    loop.lLoopCount = 1;
    return loop;
  }
  VxInt16 offset = m_loop.min;
  if (m_loop.max != m_loop.min) {
    const VxReal64 f = (VxReal64)VXRANDOM::VxRandom() / 2147483647.0 * (VxReal64)(m_loop.max - m_loop.min);
    offset = (VxInt16)(m_loop.min + (VxInt16)std::floor(f + 0.5));
  }
  VxInt16 count = (VxInt16)(m_loop.base + offset);
  if (count < 2) count = 1;
  loop.lLoopCount = count;
  loop.bIsEnabled = count > 1 ? 1 : 0;
  return loop;
}

VXRESULT CVxRanSeqCntr::PlayInternal(VxPBIParams& io_params) {
  io_params.SetPlayTargetID(ID());
  if (!m_bIsContinuous) return VX_NotImplemented;
  if (io_params.ePlaybackType != VxPBIParams::PBI && io_params.pContinuousParams)
    return m_eTransitionMode == Transition_TriggerRate ? PlayTriggerRate(io_params) : PlayContinuous(io_params);
  // A plain play starts a walk, and a walk without a list gets one: the copy carries a list this
  // call owns; whatever continues the walk keeps its own reference.
  CVxContinuationList* pList = CVxContinuationList::Create();
  if (!pList) return VX_Fail;
  VxPBIParams walk = io_params;
  if (walk.ePlaybackType == VxPBIParams::PBI) {
    walk.ePlaybackType = VxPBIParams::ContinuousPBI;
    walk.pInstigator = this;
  }
  walk.pContinuousParams = pList;
  const VXRESULT eRes = m_eTransitionMode == Transition_TriggerRate ? PlayTriggerRate(walk) : PlayContinuous(walk);
  pList->Release();
  return eRes;
}

VXRESULT CVxRanSeqCntr::PlayContinuous(VxPBIParams& io_params) {
  const VxPlayingID playingID = io_params.userParams.PlayingID();
  const VxGameObjectID gameObj = io_params.pGameObj ? io_params.pGameObj->ID() : VX_INVALID_GAME_OBJECT;
  CVxContinuationList* pList = io_params.pContinuousParams;
  CVxContinueListItem* pItem = pList->AddItem();
  if (!pItem) {
    VX::SoundEngine::Report::Post(VX::Monitor::ErrorCode_PlayFailed, VX::Monitor::ErrorLevel_Error,
                                  VX::Monitor::MsgContext(playingID, gameObj, ID(), false));
  } else {
    pItem->SetContainer(this);
    pItem->m_Loop = NewLoop();
    VxUInt16 uPosition = 0;
    VxUniqueID childID = 0;
    CVxParameterNodeBase* pChild =
        GetNextToPlayContinuous(io_params.pGameObj, uPosition, childID, pItem->m_pContainerInfo, pItem->m_Loop);
    if (pChild) {
      io_params.playHistory.Add(uPosition, true);
      const VXRESULT eRes = pChild->Play(io_params);
      pChild->Release();
      return eRes;
    }
    VX::SoundEngine::Report::PostU32(VX::Monitor::ErrorCode_SelectedNodeNotAvailable, VX::Monitor::ErrorLevel_Error,
                                     childID, VX::Monitor::MsgContext(playingID, gameObj, ID(), false));
    pList->RemoveLast();
  }
  return PlayAndContinueAlternate(io_params);
}

VXRESULT CVxRanSeqCntr::PlayTriggerRate(VxPBIParams& io_params) {
  const VxPlayingID playingID = io_params.userParams.PlayingID();
  const VxGameObjectID gameObj = io_params.pGameObj ? io_params.pGameObj->ID() : VX_INVALID_GAME_OBJECT;
  if (io_params.sequenceID != 0) {
    // One child a period cannot keep a sample-accurate sequence: the walk goes on out of sync.
    io_params.sequenceID = 0;
    VX::SoundEngine::Report::Post(VX::Monitor::ErrorCode_PlayingTriggerRateNotSupported, VX::Monitor::ErrorLevel_Message,
                                  VX::Monitor::MsgContext(io_params.playTargetID, gameObj, ID(), false));
  }
  CVxContinuationList* pList = io_params.pContinuousParams;
  CVxContinueListItem* pItem = nullptr;
  CVxParameterNodeBase* pCurrent = nullptr;
  VxUniqueID currentID = 0;
  if (io_params.delayParams.uNextSelectedNodeID == 0) {
    // The walk's first call: this container's level, and its first child.
    pItem = pList->AddItem();
    if (!pItem) return VX_Fail;
    pItem->SetContainer(this);
    pItem->m_Loop = NewLoop();
    VxUInt16 uPosition = 0;
    pCurrent = GetNextToPlayContinuous(io_params.pGameObj, uPosition, currentID, pItem->m_pContainerInfo, pItem->m_Loop);
    if (pCurrent) io_params.playHistory.Add(uPosition, false);
  } else {
    // Back after a period: the level is the innermost one, the child the one chosen then.
    pItem = pList->Last();
    currentID = io_params.delayParams.uNextSelectedNodeID;
    io_params.delayParams.uNextSelectedNodeID = 0;
    pCurrent = GetNodePtrAndAddRef(currentID, NodeType_Audio);
  }
  if (!pCurrent || !pItem) {
    if (pItem) pList->RemoveLast();
    if (pCurrent) pCurrent->Release();
    VX::SoundEngine::Report::PostU32(VX::Monitor::ErrorCode_SelectedNodeNotAvailable, VX::Monitor::ErrorLevel_Error,
                                     currentID, VX::Monitor::MsgContext(playingID, gameObj, ID(), false));
    return PlayAndContinueAlternate(io_params);
  }
  VxUInt16 uNextPosition = 0;
  VxUniqueID nextID = 0;
  CVxParameterNodeBase* pNext =
      GetNextToPlayContinuous(io_params.pGameObj, uNextPosition, nextID, pItem->m_pContainerInfo, pItem->m_Loop);
  VXRESULT eRes;
  if (pNext) {
    pNext->Release();  // only its ID travels
    // The current child plays as a one-shot, outside the walk.
    io_params.pContinuousParams = nullptr;
    const PlayHistory saved = io_params.playHistory;
    if (pCurrent->Play(io_params) == VX_Success) io_params.bIsFirst = false;
    io_params.playHistory = saved;
    io_params.playHistory.RemoveLast();
    io_params.pContinuousParams = pList;
    io_params.delayParams.uNextSelectedNodeID = nextID;
    io_params.playHistory.Add(uNextPosition, false);
    VxReal32 fDelay = TransitionTime(VxRTPCKey(io_params.pGameObj, playingID)) / 1000.0f;
    if (fDelay < 0.001f) fDelay = 0.001f;
    eRes = DelayPlayback(fDelay, io_params);
  } else {
    // The last child of the walk: it plays with the walk's list, which goes on after it.
    pList->RemoveLast();
    eRes = pCurrent->Play(io_params);
  }
  pCurrent->Release();
  return eRes;
}

VxReal32 CVxRanSeqCntr::TransitionTime(const VxRTPCKey& in_key) const {
  return m_fTransitionTimeMs + GetRTPCAndStateAdd(VxPropID_RanSeqTransitionTime, in_key);
}

bool CVxRanSeqCntr::CanContinueAfterCompleteLoop(VxLoop* io_pLoop) {
  if (!io_pLoop) return true;
  if (!io_pLoop->bIsEnabled) return false;
  if (io_pLoop->bIsInfinite) return true;
  return --io_pLoop->lLoopCount != 0;
}

CVxParameterNodeBase* CVxRanSeqCntr::GetNextToPlayContinuous(CVxRegisteredObj* /*in_pGameObj*/,
                                                             VxUInt16& out_uPosition, VxUniqueID& out_nodeID,
                                                             CVxContainerBaseInfo*& io_pInfo, VxLoop& io_loop) {
  out_uPosition = 0;
  out_nodeID = 0;
  const VxUInt32 n = m_playlist.Length();
  if (n == 0) return nullptr;
  if (n == 1) {
    if (io_loop.lLoopCount <= 0) return nullptr;
    if (!io_loop.bIsInfinite) --io_loop.lLoopCount;
    out_nodeID = m_playlist.Data()[0];
    return GetNodePtrAndAddRef(out_nodeID, NodeType_Audio);
  }
  if (!io_pInfo) {
    io_pInfo = CVxSequenceInfo::Create();
    if (!io_pInfo) return nullptr;
  }
  VX_ASSERT(io_pInfo->GetKind() == CVxContainerBaseInfo::Kind_Sequence);
  if (io_pInfo->GetKind() != CVxContainerBaseInfo::Kind_Sequence) return nullptr;
  CVxSequenceInfo* pSeq = static_cast<CVxSequenceInfo*>(io_pInfo);

  // Sequential choice: forward to the end, then either back (a bounce uses no pass) or from the
  // start again when the loop allows another pass.
  VxInt32 iPos;
  bool bValid = true;
  const VxInt32 iLast = pSeq->m_i16LastPositionChosen;
  if (pSeq->m_bIsForward) {
    if (iLast + 1 != (VxInt32)n) {
      iPos = iLast + 1;
    } else if (m_bRestartBackward) {
      iPos = iLast - 1;
      pSeq->m_bIsForward = false;
    } else {
      iPos = 0;
      bValid = CanContinueAfterCompleteLoop(&io_loop);
    }
  } else if (iLast != 0) {
    iPos = iLast - 1;
  } else {
    iPos = 1;
    pSeq->m_bIsForward = true;
    bValid = CanContinueAfterCompleteLoop(&io_loop);
  }
  pSeq->m_i16LastPositionChosen = (VxInt16)iPos;
  if (!bValid) return nullptr;
  out_uPosition = (VxUInt16)iPos;
  out_nodeID = m_playlist.Data()[iPos];
  return GetNodePtrAndAddRef(out_nodeID, NodeType_Audio);
}

VXRESULT CVxRanSeqCntr::SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize) {
  VX::VxBankCursor c(in_pData, in_uSize);
  c.Read<VxUInt32>();  // ID
  const VxUInt16 uCount = c.Read<VxUInt16>();
  if (!c.Expect(uCount, 4)) return VX_BankReadError;
  for (VxUInt16 i = 0; i < uCount; ++i)
    if (AddToPlaylist(c.Read<VxUInt32>()) != VX_Success) return VX_InsufficientMemory;
  return c.Result();
}
