#include "soundengine/VxEventExecution.h"

#include <cstddef>
#include <cstring>

#include "events/VxEvent.h"
#include "events/VxURenderer.h"
#include "gameobjects/VxRegisteredObj.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "music/VxMidiDeviceMgr.h"
#include "playback/VxPBIParams.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxPendingAction.h"
#include "soundengine/VxQueuedMsg.h"
#include "gameobjects/VxRegistryMgr.h"
#include "soundengine/VxSoundEngineReport.h"

using namespace VX::Monitor;
namespace Report = VX::SoundEngine::Report;

VxUInt32 CVxEventExecution::s_uContinuousPlaybackLookAhead = 1;

namespace {
// Nesting of PlayEvent executions on this thread (bounded, see kMaxPlayEventDepth).
thread_local VxUInt32 t_uPlayEventDepth = 0;

VxUInt32 SamplesPerFrame() {
  const VxUInt32 u = VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF;
  return u ? u : 1024;
}
}  // namespace

namespace {
// The event whose references the drain holds back, and how many (under the drain's lock).
CVxIndexable* s_pHeldEvent = nullptr;
VxInt32 s_iHeldRefs = 0;
}  // namespace

void CVxEventExecution::ReleaseHeldEvents() {
  CVxIndexable* p = s_pHeldEvent;
  if (!p) return;
  const VxInt32 n = s_iHeldRefs;
  s_pHeldEvent = nullptr;
  s_iHeldRefs = 0;
  p->ReleaseMany(n);
}

void CVxEventExecution::ExecuteEventRecord(VxQueuedMsg_Event* in_pRecord) {
  if (!in_pRecord) return;
  struct {
    VxGameObjectID gameObjID;
    VxPlayingID playingID, targetPlayingID;
    VxUniqueID eventID;
  } rec;
  rec.gameObjID = VX_LOAD_FIELD(in_pRecord->gameObjID);
  rec.playingID = VX_LOAD_FIELD(in_pRecord->playingID);
  rec.targetPlayingID = VX_LOAD_FIELD(in_pRecord->targetPlayingID);
  rec.eventID = VX_LOAD_FIELD(in_pRecord->eventID);
  CVxEvent* pEvent = static_cast<CVxEvent*>(in_pRecord->pEvent.Get());
  VxCustomParamType custom;
  custom.pExternalSrcs = (VxExternalSourceArray*)in_pRecord->pExternalSrcs.Get();
  custom.customParam = VX_LOAD_FIELD(in_pRecord->customParam);
  custom.ui32Reserved = VX_LOAD_FIELD(in_pRecord->reserved);
  if (pEvent) {
    VxNotifyPending(VxPendingNotif_EventTriggered, rec.playingID, rec.gameObjID, rec.eventID, (VxUInt32)custom.customParam,
                    &custom);
    CVxRegisteredObj* pGameObj = g_pRegistryMgr ? g_pRegistryMgr->GetObj(rec.gameObjID) : nullptr;
    ExecuteEvent(pEvent, pGameObj, rec.gameObjID, rec.playingID, rec.targetPlayingID, custom, 0, false);
  }
  if (g_pPlayingMgr) g_pPlayingMgr->RemoveItemActiveCount(rec.playingID);
  if (pEvent) {
    if (s_pHeldEvent != pEvent) ReleaseHeldEvents();
    s_pHeldEvent = pEvent;
    ++s_iHeldRefs;
  }
  if (custom.pExternalSrcs) custom.pExternalSrcs->Release();
  // The record no longer holds them.
  in_pRecord->pEvent = (CVxIndexable*)nullptr;
  in_pRecord->pExternalSrcs = (void*)nullptr;
}

void CVxEventExecution::ExecuteEvent(CVxEvent* in_pEvent, CVxRegisteredObj* in_pGameObj, VxGameObjectID in_gameObjID,
                                     VxPlayingID in_playingID, VxPlayingID in_targetPlayingID,
                                     const VxCustomParamType& in_customParam, VxUInt32 in_uSampleOffset,
                                     bool in_bForceQueue) {
  if (!in_pEvent) return;
  for (CVxAction* pAction = in_pEvent->First(); pAction;) {
    CVxAction* pNext = pAction->pNextLightItem;
    VxPendingAction* pEntry = nullptr;
    const MsgContext ctx(in_playingID, in_gameObjID, in_pEvent->ID(), false);
    bool bRuns = true;
    CVxRegisteredObj* pObj = nullptr;
    if (!pAction->IsGameObjectScoped()) {
    } else if (!in_pGameObj) {
      Report::PostString(ErrorCode_UnknownGameObject, ErrorLevel_Error, "PostEvent", ctx);
      bRuns = false;
    } else if (!in_pGameObj->HasEmitter()) {
      Report::Post(ErrorCode_GameObjectIsNotEmitter, ErrorLevel_Error, ctx);
      bRuns = false;
    } else {
      pObj = in_pGameObj;
    }
    // The delay is drawn once (it may have a random range), here, where the entry is made.
    const VxUInt32 uDelay = bRuns ? pAction->GetDelayTime() + in_uSampleOffset : 0;
    VxUInt32 uFrameOffset = 0;
    CVxPendingActionMgr* pMgr = g_pPendingActionMgr;
    // A plain play that runs now (no delay, not forced into the list) needs its entry only for
    // the call: it lives on this stack, and the pool's block and its locked exchanges are
    // saved. Any other action may hand its entry to fades or lists that outlive the call.
    if (bRuns && pMgr && !in_bForceQueue && pAction->ActionType() == VxActionType_Play &&
        LaunchTicks(pAction->ActionType(), uDelay, uFrameOffset) == 0) {
      VxPendingAction entry(pObj);
      entry.TargetPlayingID = in_targetPlayingID;
      entry.pAction = pAction;
      entry.UserParam.Init(in_playingID, in_customParam);
      entry.LaunchFrameOffset = uFrameOffset;
      entry.LaunchTick = pMgr->GetBufferTick();
      pAction->AddRef();  // released with the entry's action, as a pooled entry's is
      pMgr->ProcessOwnedAction(entry);
      pAction = pNext;
      continue;
    }
    if (bRuns) pEntry = VxNew(VxMemID_Object, VxPendingAction(pObj));
    if (pEntry) {
      pEntry->TargetPlayingID = in_targetPlayingID;
      pEntry->pAction = pAction;
      pEntry->UserParam.Init(in_playingID, in_customParam);
      EnqueueOrExecuteDelayed(pEntry, uDelay, in_bForceQueue, true);
    }
    pAction = pNext;
  }
}

VxUInt32 CVxEventExecution::LaunchTicks(VxUInt16 in_eActionType, VxUInt32 in_uDelay, VxUInt32& out_uFrameOffset) {
  const VxUInt32 uSpf = SamplesPerFrame();
  VxUInt32 uTicks = in_uDelay / uSpf;
  if (in_eActionType == VxActionType_PlayAndContinue && uTicks > 0) {
    // Fire early by the look-ahead so that the next item of a continuous sequence is ready in
    // time; the offset then spans the skipped buffers.
    const VxUInt32 uLook = uTicks < s_uContinuousPlaybackLookAhead ? uTicks : s_uContinuousPlaybackLookAhead;
    uTicks -= uLook;
  }
  out_uFrameOffset = in_uDelay - uTicks * uSpf;
  return uTicks;
}

bool CVxEventExecution::EnqueueOrExecuteAction(VxPendingAction* in_pEntry, VxUInt32 in_uSampleOffset,
                                               bool in_bForceQueue, bool in_bPlayingIDHeld) {
  VX_ASSERT(in_pEntry && in_pEntry->pAction);
  if (!in_pEntry || !in_pEntry->pAction || !g_pPendingActionMgr) {
    VxDelete(VxMemID_Object, in_pEntry);
    return false;
  }
  return EnqueueOrExecuteDelayed(in_pEntry, in_pEntry->pAction->GetDelayTime() + in_uSampleOffset, in_bForceQueue,
                                 in_bPlayingIDHeld);
}

bool CVxEventExecution::EnqueueOrExecuteDelayed(VxPendingAction* in_pEntry, VxUInt32 in_uDelay, bool in_bForceQueue,
                                                bool in_bPlayingIDHeld) {
  CVxPendingActionMgr* pMgr = g_pPendingActionMgr;
  if (!in_pEntry || !in_pEntry->pAction || !pMgr) {
    VxDelete(VxMemID_Object, in_pEntry);
    return false;
  }
  const VxPlayingID playingID = in_pEntry->UserParam.PlayingID();
  in_pEntry->pAction->AddRef();

  const VxUInt32 uTicks = LaunchTicks(in_pEntry->pAction->ActionType(), in_uDelay, in_pEntry->LaunchFrameOffset);
  in_pEntry->LaunchTick = pMgr->GetBufferTick();
  if (uTicks == 0 && !in_bForceQueue) {
    if (in_bPlayingIDHeld) {
      pMgr->ProcessAction(in_pEntry, false);
      return false;
    }
    if (g_pPlayingMgr) g_pPlayingMgr->AddItemActiveCount(playingID);
    pMgr->ProcessAction(in_pEntry);
    return false;
  }
  if (g_pPlayingMgr) g_pPlayingMgr->AddItemActiveCount(playingID);
  in_pEntry->LaunchTick += uTicks;
  if (!pMgr->InsertPending(in_pEntry)) {
    if (g_pPlayingMgr) g_pPlayingMgr->RemoveItemActiveCount(playingID);
    CVxPendingActionMgr::FlushAndCleanPendingAction(in_pEntry);
    return false;
  }
  const VxUInt32 uFreq = VxAudioLibSettings::g_pipelineCoreFrequency ? VxAudioLibSettings::g_pipelineCoreFrequency : 48000;
  VxNotifyPending(VxPendingNotif_ActionDelayed, playingID, in_pEntry->GameObjID(), in_pEntry->pAction->ID(),
                  (VxUInt32)((VxUInt64)in_uDelay * 1000u / uFreq), &in_pEntry->UserParam.CustomParam());
  pMgr->NotifyDelayStarted(in_pEntry);
  return true;
}

VXRESULT CVxEventExecution::PlayEventOfAction(CVxActionPlayEvent* in_pAction, VxPendingAction* in_pEntry) {
  if (!in_pAction || !in_pEntry) return VX_InvalidParameter;
  const VxUniqueID eventID = in_pAction->ElementID();
  const VxPlayingID playingID = in_pEntry->UserParam.PlayingID();
  const MsgContext ctx(playingID, in_pEntry->GameObjID(), eventID, false);
  CVxEvent* pEvent = g_pIndex ? static_cast<CVxEvent*>(g_pIndex->GetEvents().AddRefIndexable(eventID)) : nullptr;
  if (!pEvent) {
    Report::PostU32(ErrorCode_EventIDNotFound, ErrorLevel_Error, eventID, ctx);
    return VX_IDNotFound;
  }
  // Bank data may make an event play itself through others; every level of that recursion
  // costs audio-thread stack, so the nesting is bounded and the offending play refused.
  if (t_uPlayEventDepth >= kMaxPlayEventDepth) {
    Report::Post(ErrorCode_PlayFailed, ErrorLevel_Error, ctx);
    pEvent->Release();
    return VX_Fail;
  }
  ++t_uPlayEventDepth;
  ExecuteEvent(pEvent, in_pEntry->pGameObj, in_pEntry->GameObjID(), playingID, 0, in_pEntry->UserParam.CustomParam(),
               0, false);
  --t_uPlayEventDepth;
  pEvent->Release();
  return VX_Success;
}

void CVxEventExecution::ProcessAllActions(CVxEvent* in_pEvent, VxActionOnEventType in_eAction,
                                          VxTimeMs in_transitionTime, VxCurveInterpolation in_eFadeCurve,
                                          VxPlayingID in_playingID, CVxRegisteredObj* in_pGameObj) {
  ProcessAllActionsAtDepth(in_pEvent, in_eAction, in_transitionTime, in_eFadeCurve, in_playingID, in_pGameObj, 0);
}

void CVxEventExecution::ProcessAllActionsAtDepth(CVxEvent* in_pEvent, VxActionOnEventType in_eAction,
                                                 VxTimeMs in_transitionTime, VxCurveInterpolation in_eFadeCurve,
                                                 VxPlayingID in_playingID, CVxRegisteredObj* in_pGameObj,
                                                 VxUInt32 in_uDepth) {
  CVxPendingActionMgr* pMgr = g_pPendingActionMgr;
  if (!in_pEvent || !pMgr) return;
  for (CVxAction* pAction = in_pEvent->First(); pAction; pAction = pAction->pNextLightItem) {
    const VxUInt16 eType = pAction->ActionType();
    if (eType == VxActionType_Play) {
      CVxParameterNodeBase* pNode = pAction->GetAndRefTarget();
      if (pNode) {
        ProcessCustomAction(pNode, in_pGameObj, in_eAction, in_transitionTime, in_eFadeCurve, in_playingID);
        pNode->Release();
      }
      continue;
    }
    if (eType == VxActionType_PlayEvent && g_pIndex) {
      CVxEvent* pPlayed = static_cast<CVxEvent*>(g_pIndex->GetEvents().AddRefIndexable(pAction->ElementID()));
      if (pPlayed) {
        // The same bound as for playing: a cycle of events in bank data ends here.
        if (in_uDepth + 1 < kMaxPlayEventDepth)
          ProcessAllActionsAtDepth(pPlayed, in_eAction, in_transitionTime, in_eFadeCurve, in_playingID, in_pGameObj,
                                   in_uDepth + 1);
        else
          Report::Post(ErrorCode_PlayFailed, ErrorLevel_Error,
                       MsgContext(in_playingID, VX_INVALID_GAME_OBJECT, pAction->ElementID(), false));
        pPlayed->Release();
      }
    }
    switch (in_eAction) {
      case VxActionOnEventType_Stop:
      case VxActionOnEventType_Break:
        pMgr->StopAction(pAction->ID(), in_playingID);
        break;
      case VxActionOnEventType_Pause:
        pMgr->PauseAction(pAction->ID(), in_playingID);
        break;
      case VxActionOnEventType_Resume:
        pMgr->ResumeAction(pAction->ID(), in_playingID);
        break;
      case VxActionOnEventType_ReleaseEnvelope:
        break;
      default:
        VX_ASSERT(!"Unsupported VxActionOnEventType");
        break;
    }
  }
}

void CVxEventExecution::ProcessCustomAction(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj,
                                            VxActionOnEventType in_eAction, VxTimeMs in_transitionTime,
                                            VxCurveInterpolation in_eFadeCurve, VxPlayingID in_playingID) {
  CVxPendingActionMgr* pMgr = g_pPendingActionMgr;
  if (!in_pNode || !pMgr) return;
  ActionParams params;
  params.pGameObj = in_pGameObj;
  params.playingID = in_playingID;
  params.transParams = TransParams(in_transitionTime, in_eFadeCurve);
  params.targetNodePtr = in_pNode;
  switch (in_eAction) {
    case VxActionOnEventType_Stop:
      pMgr->StopPendingAction(in_pNode, in_pGameObj, in_playingID);
      params.eType = 0;
      break;
    case VxActionOnEventType_Pause:
      pMgr->PausePendingAction(in_pNode, in_pGameObj, true, in_playingID);
      params.eType = 1;
      break;
    case VxActionOnEventType_Resume:
      pMgr->ResumePausedPendingAction(in_pNode, in_pGameObj, false, in_playingID);
      params.eType = 2;
      break;
    case VxActionOnEventType_Break:
      pMgr->BreakPendingAction(in_pNode, in_pGameObj, in_playingID);
      params.eType = 3;
      break;
    case VxActionOnEventType_ReleaseEnvelope:
      params.eType = 5;
      break;
    default:
      VX_ASSERT(!"Unexpected custom action type");
      return;
  }
  in_pNode->ExecuteAction(params);
  if (in_eAction <= VxActionOnEventType_Resume) {
    if (CVxMidiDeviceMgr* pMidi = CVxMidiDeviceMgr::Get())
      pMidi->ExecuteAction(params.eType, in_pNode->ID(), in_pGameObj ? in_pGameObj->ID() : VX_INVALID_GAME_OBJECT,
                           in_playingID);
  }
}

namespace {
void MidiOnNode(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj, const VxEventPostMIDIRequest& in_req) {
  // Only nodes that play voices take MIDI: random/sequence, sound, switch and blend containers.
  const VxUInt32 eCat = in_pNode->NodeCategory();
  if (eCat >= VxNodeCategory_RanSeqCntr && eCat <= VxNodeCategory_LayerCntr)
    CVxEventExecution::PostMIDIEvent(in_pNode, in_pGameObj, in_req);
}
void MidiOnNode(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj, const VxEventStopMIDIRequest& in_req) {
  CVxEventExecution::PostMIDIStop(in_pNode, in_pGameObj, in_req.playingID);
}
}  // namespace

template <class TReq>
void CVxEventExecution::MidiWalk(CVxEvent* in_pEvent, const TReq& in_req, CVxRegisteredObj* in_pGameObj,
                                 VxUInt32 in_uDepth) {
  for (CVxAction* pAction = in_pEvent->First(); pAction; pAction = pAction->pNextLightItem) {
    const VxUInt16 eType = pAction->ActionType();
    if (eType == VxActionType_Play) {
      CVxParameterNodeBase* pNode = pAction->GetAndRefTarget();
      if (pNode) {
        MidiOnNode(pNode, in_pGameObj, in_req);
        pNode->Release();
      }
    } else if (eType == VxActionType_PlayEvent && g_pIndex) {
      CVxEvent* pPlayed = static_cast<CVxEvent*>(g_pIndex->GetEvents().AddRefIndexable(pAction->ElementID()));
      if (pPlayed) {
        // The bound of played events applies here too: a cycle in bank data ends.
        if (in_uDepth + 1 < kMaxPlayEventDepth) MidiWalk(pPlayed, in_req, in_pGameObj, in_uDepth + 1);
        pPlayed->Release();
      }
    }
  }
}

void CVxEventExecution::ProcessAllActions(CVxEvent* in_pEvent, const VxEventPostMIDIRequest& in_req,
                                          CVxRegisteredObj* in_pGameObj) {
  if (in_pEvent) MidiWalk(in_pEvent, in_req, in_pGameObj, 0);
}

void CVxEventExecution::ProcessAllActions(CVxEvent* in_pEvent, const VxEventStopMIDIRequest& in_req,
                                          CVxRegisteredObj* in_pGameObj) {
  if (!in_pEvent) {
    PostMIDIStop(nullptr, in_pGameObj, in_req.playingID);
    return;
  }
  MidiWalk(in_pEvent, in_req, in_pGameObj, 0);
}

void CVxEventExecution::PostMIDIEvent(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj,
                                      const VxEventPostMIDIRequest& in_req) {
  CVxMidiDeviceMgr* pMidi = CVxMidiDeviceMgr::Get();
  if (!in_pNode || !in_pGameObj || !pMidi) return;
  pMidi->PostEvents(in_pNode->ID(), in_pGameObj->ID(), in_req.playingID, in_req.pPosts, in_req.uCount,
                    in_req.bAbsoluteOffsets);
}

void CVxEventExecution::PostMIDIStop(CVxParameterNodeBase* in_pNode, CVxRegisteredObj* in_pGameObj,
                                     VxPlayingID in_playingID) {
  CVxMidiDeviceMgr* pMidi = CVxMidiDeviceMgr::Get();
  if (!pMidi) return;
  pMidi->StopAll(in_pNode ? in_pNode->ID() : 0, in_pGameObj ? in_pGameObj->ID() : VX_INVALID_GAME_OBJECT, in_playingID);
}

void CVxEventExecution::PlaySourceInput(VxUniqueID in_nodeID, CVxRegisteredObj* in_pGameObj,
                                        const UserParams& in_userParams) {
  CVxParameterNodeBase* pNode = CVxParameterNodeBase::GetNodePtrAndAddRef(in_nodeID, CVxParameterNodeBase::NodeType_Audio);
  const VxGameObjectID gameObjID = in_pGameObj ? in_pGameObj->ID() : VX_INVALID_GAME_OBJECT;
  if (!pNode) {
    VxNotifyPending(VxPendingNotif_SourceNodeMissing, in_userParams.PlayingID(), gameObjID, in_nodeID,
                    (VxUInt32)in_userParams.CustomParam().customParam, &in_userParams.CustomParam());
    Report::PostU32(ErrorCode_SelectedNodeNotAvailable, ErrorLevel_Error, in_nodeID,
                    MsgContext(in_userParams.PlayingID(), gameObjID, in_nodeID, false));
    return;
  }
  VxPBIParams params;
  params.ePlaybackType = VxPlaybackType_Normal;
  params.pInstigator = pNode;
  params.pGameObj = in_pGameObj;
  params.userParams = in_userParams;
  params.transParams = TransParams(0, VxCurveInterpolation_Linear);
  params.uFrameOffset = 0;
  params.pContinuousParams = nullptr;
  pNode->Play(params);
  pNode->Release();
}
