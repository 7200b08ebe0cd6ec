#include "soundengine/VxCommandDispatch.h"

#include <cstring>

#include "base/VxAssert.h"
#include "base/VxChannelConfig.h"
#include "bus/VxBus.h"
#include "events/VxEvent.h"
#include "events/VxURenderer.h"
#include "gameobjects/VxListener.h"
#include "gameobjects/VxRegistryMgr.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "music/VxMidiDeviceMgr.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "playback/VxDynamicSequence.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxEventExecution.h"
#include "soundengine/VxSoundEngineReport.h"
#include "voice/VxStreamCachePinning.h"

using namespace VX::Monitor;
namespace Report = VX::SoundEngine::Report;

namespace {

// Items that follow a record's head: the count the record claims, bounded by what its size can
// hold (the size of the record type with no items, in_uEmptySize, plus one item size per item),
// so that a record whose count overstates its size is never read past its end.
VxUInt32 ItemsInRecord(const VxQueuedMsg* in_pMsg, VxUInt32 in_uEmptySize, VxUInt32 in_uItemSize, VxUInt32 in_uCount) {
  const VxUInt32 uSize = in_pMsg->size;
  const VxUInt32 uRoom = uSize > in_uEmptySize ? (uSize - in_uEmptySize) / in_uItemSize : 0;
  return in_uCount < uRoom ? in_uCount : uRoom;
}

// A listener set from the record's IDs (allocates, category 4). The caller terminates it.
void BuildListenerSet(const VxUInt8* in_pIDs, VxUInt32 in_uCount, VxListenerSet& out_set) {
  out_set.Reserve(in_uCount);
  for (VxUInt32 i = 0; i < in_uCount; ++i) {
    VxGameObjectID id;
    memcpy(&id, in_pIDs + 8 * i, sizeof(id));
    out_set.Set(id);
  }
}

VxOutputSettings LoadSettings(const VxUInt8 (&in_bytes)[16]) {
  VxOutputSettings settings;
  memcpy(&settings, in_bytes, sizeof(settings));
  return settings;
}

CVxEvent* TakeEvent(VxQueuedMsg_EventTarget* in_pl) { return static_cast<CVxEvent*>(in_pl->pEvent.Get()); }

// The record no longer holds its event.
void ReleaseEvent(VxQueuedMsg_EventTarget* in_pl) {
  if (CVxIndexable* pEvent = in_pl->pEvent.Get()) pEvent->Release();
  in_pl->pEvent = (CVxIndexable*)nullptr;
}

void FreeBlock(VxQueueMsgPtr<void>& io_ptr) {
  if (void* p = io_ptr.Get()) VxFree(VxMemID_Object, p);
  io_ptr = (void*)nullptr;
}
template <class T>
void FreeBlockOf(VxQueueMsgPtr<T>& io_ptr) {
  if (T* p = io_ptr.Get()) VxFree(VxMemID_Object, p);
  io_ptr = (T*)nullptr;
}

// Validates the game object of an event-target record: null with GO not all ones means skip
// (the registry reported it); GO all ones continues without an object.
bool ValidateGameObj(VxGameObjectID in_go, VxPlayingID in_playingID, VxUniqueID in_eventID, const char* in_pszFunc,
                     CVxRegisteredObj*& out_pObj) {
  out_pObj = nullptr;
  if (in_go == VX_INVALID_GAME_OBJECT) return true;
  out_pObj = g_pRegistryMgr ? g_pRegistryMgr->GetAndValidateGameObjEmitter(in_go, in_playingID, in_eventID, in_pszFunc)
                            : nullptr;
  return out_pObj != nullptr;
}

// A dynamic-sequence command's references: the record's, and for Close the creator's as well,
// together with the active count the sequence held on its playing ID.
void ReleaseSequenceCmd(CVxDynamicSequence* in_pSeq, VxUInt32 in_eCommand) {
  if (!in_pSeq) return;
  if (in_eCommand == VxDynamicSequenceCommand_Close) {
    if (g_pPlayingMgr) g_pPlayingMgr->RemoveItemActiveCount(in_pSeq->GetPlayingID());
    in_pSeq->Release();
  }
  in_pSeq->Release();
}

void ExecuteSequenceCmd(VxQueuedMsg_DynamicSequenceCmd* in_pl) {
  CVxDynamicSequence* pSeq = in_pl->pDynamicSequence.Get();
  if (!pSeq) return;
  const VxUInt32 eCmd = in_pl->eCommand;
  const VxInt32 ms = in_pl->uTransitionDuration;
  const VxUInt32 curve = in_pl->eFadeCurve;
  switch (eCmd) {
    case VxDynamicSequenceCommand_Play: pSeq->Play(ms, curve); break;
    case VxDynamicSequenceCommand_Pause: pSeq->Pause(ms, curve); break;
    case VxDynamicSequenceCommand_Resume: pSeq->Resume(ms, curve); break;
    case VxDynamicSequenceCommand_Stop: pSeq->Stop(ms, curve); break;
    case VxDynamicSequenceCommand_Break: pSeq->Break(); break;
    case VxDynamicSequenceCommand_ResumeWaiting: pSeq->ResumeWaiting(); break;
    case VxDynamicSequenceCommand_Close: pSeq->Close(); break;
    default: break;
  }
  ReleaseSequenceCmd(pSeq, eCmd);
  in_pl->pDynamicSequence = (CVxDynamicSequence*)nullptr;
}

void ExecuteSeek(VxQueuedMsg_Seek* in_pl) {
  CVxEvent* pEvent = TakeEvent(in_pl);
  const VxGameObjectID go = VX_LOAD_FIELD(in_pl->gameObjID);
  CVxRegisteredObj* pObj = nullptr;
  if (pEvent && ValidateGameObj(go, in_pl->playingID, in_pl->eventID, "SeekOnEvent", pObj)) {
    for (CVxAction* pAction = pEvent->First(); pAction; pAction = pAction->pNextLightItem) {
      if (pAction->ActionType() != VxActionType_Play) continue;
      CVxParameterNodeBase* pNode = pAction->GetAndRefTarget();
      if (!pNode) continue;
      SeekActionParams params;
      params.pGameObj = pObj;
      params.playingID = in_pl->playingID;
      params.transParams = TransParams(0, VxCurveInterpolation_Linear);
      params.bIsSeekRelativeToDuration = in_pl->bIsSeekRelativeToDuration != 0;
      params.bSnapToMarker = in_pl->bSnapToMarker != 0;
      if (params.bIsSeekRelativeToDuration)
        params.fSeekPercent = in_pl->position.fPercent;
      else
        params.iSeekTime = in_pl->position.iPosition;
      pNode->ExecuteAction(params);
      pNode->Release();
    }
  }
  ReleaseEvent(in_pl);
}

void ExecuteSetEffect(const VxQueuedMsg_SetEffect* in_pl) {
  const VxUniqueID nodeID = in_pl->audioNodeID;
  const VxUniqueID shareSetID = in_pl->shareSetID;
  const MsgContext nodeCtx(0, VX_INVALID_GAME_OBJECT, nodeID, in_pl->eNodeType == CVxParameterNodeBase::NodeType_Bus);
  CVxParameterNodeBase* pNode = CVxParameterNodeBase::GetNodePtrAndAddRef(nodeID, in_pl->eNodeType);
  CVxIndexable* pShareSet = (g_pIndex && shareSetID) ? g_pIndex->GetFxShareSet().AddRefIndexable(shareSetID) : nullptr;
  // A share set that is not loaded is reported; the slot still takes its ID, so that it plays
  // once its bank is loaded.
  if (!pShareSet && shareSetID)
    Report::PostString(ErrorCode_FXNotFound, ErrorLevel_Error, "SetEffect", MsgContext(0, VX_INVALID_GAME_OBJECT, shareSetID));
  if (pShareSet) pShareSet->Release();
  if (!pNode) {
    Report::PostString(ErrorCode_AudioNodeNotFound, ErrorLevel_Error, "SetEffect", nodeCtx);
    return;
  }
  const VXRESULT eRes = pNode->SetFX(in_pl->uFXIndex, shareSetID, true, 2);
  if (eRes == VX_RenderedFX)
    Report::PostString(ErrorCode_SetEffectOnRendered, ErrorLevel_Error, "SetEffect", nodeCtx);
  else if (eRes != VX_Success)
    Report::PostString(ErrorCode_NotEnoughMemInFunction, ErrorLevel_Error, "SetEffect", nodeCtx);
  pNode->Release();
}

void ExecuteSetBusConfig(const VxQueuedMsg_SetBusConfig* in_pl) {
  CVxIndexable* pObj = g_pIndex ? g_pIndex->GetBusses().AddRefIndexable(in_pl->idBus) : nullptr;
  if (!pObj) {
    Report::PostString(ErrorCode_BusNotFound, ErrorLevel_Error, "SetBusConfig");
    return;
  }
  CVxBus* pBus = static_cast<CVxBus*>(static_cast<CVxParameterNodeBase*>(pObj));
  VX_ASSERT(pBus->IsBusCategory());
  VxChannelConfig config;
  config.Deserialize(in_pl->uChannelConfig);
  if (pBus->IsTopBus())
    Report::Post(ErrorCode_SetBusConfigUnsupported, ErrorLevel_Error);
  else
    pBus->ChannelConfig(config);
  pObj->Release();
}

void ExecuteSpeakerAngles(VxQueuedMsg_SetSpeakerAngles* in_pl) {
  const VxReal32* pAngles = in_pl->pfSpeakerAngles.Get();
  VX_ASSERT(pAngles);
  VxDevice* pDevice = CVxOutputMgr::GetDevice(VX_LOAD_FIELD(in_pl->idOutput));
  if (!pDevice) {
    Report::PostString(ErrorCode_AudioDeviceNotFound, ErrorLevel_Error, "SetSpeakerAngles");
  } else if (pAngles) {
    const VXRESULT eRes = pDevice->SetSpeakerAngles(pAngles, in_pl->uNumAngles, in_pl->fHeightAngle);
    if (eRes == VX_InvalidParameter)
      Report::PostString2(ErrorCode_InvalidParameter, ErrorLevel_Error, "in_fHeightAngle", "VX::SoundEngine::SetSpeakerAngles");
    else if (eRes != VX_Success)
      Report::PostString(ErrorCode_NotEnoughMemInFunction, ErrorLevel_Error, "VX::SoundEngine::SetSpeakerAngles");
  }
  FreeBlockOf(in_pl->pfSpeakerAngles);
}

void ExecutePropValues(VxQueuedMsg_GameObjectPropValues* in_pl) {
  const VxUInt32 n = in_pl->uNumProps;
  const VxUInt8* pBlock = static_cast<const VxUInt8*>(in_pl->pValues.Get());
  if (n == 0 || !pBlock) return;
  const VxGameObjectID go = VX_LOAD_FIELD(in_pl->gameObjID);
  CVxRegisteredObj* pObj = nullptr;
  if (go != VX_INVALID_GAME_OBJECT) {
    pObj = g_pRegistryMgr ? g_pRegistryMgr->GetObj(go) : nullptr;
    if (!pObj) return;  // replayed values of an object that is gone: nothing to report
  }
  CVxParameterNodeBase* pNode = CVxParameterNodeBase::GetNodePtrAndAddRef(
      in_pl->nodeID, in_pl->bIsBus ? CVxParameterNodeBase::NodeType_Bus : CVxParameterNodeBase::NodeType_Audio);
  if (!pNode) return;
  for (VxUInt32 i = 0; i < n; ++i) {
    VxReal32 fValue;
    memcpy(&fValue, pBlock + 4 * i, sizeof(fValue));
    const VxUInt32 ePropID = pBlock[4 * n + i];
    pNode->SetVxProp(ePropID, pObj, 1, fValue, VxCurveInterpolation_Linear, 0);
  }
  pNode->Release();
}

}  // namespace

namespace VxCommandDispatch {

bool Execute(VxQueuedMsg* in_pMsg, bool& io_bDeviceChanged) {
  switch (in_pMsg->type) {
    // ---- Listeners, sends, obstruction ----
    case QueuedMsgType_GameObjActiveListeners: {
      VxQueuedMsg_GameObjActiveListeners* pl = in_pMsg->Payload<VxQueuedMsg_GameObjActiveListeners>();
      const VxUInt32 n = ItemsInRecord(in_pMsg, VxQueuedMsg::Sizeof_GameObjActiveListeners(0), 8, pl->uCount);
      VxListenerSet set;
      BuildListenerSet(reinterpret_cast<const VxUInt8*>(pl + 1), n, set);
      if (g_pRegistryMgr) g_pRegistryMgr->UpdateListeners(VX_LOAD_FIELD(pl->gameObjID), set, pl->eOperation);
      set.Term();
      return true;
    }
    case QueuedMsgType_DefaultActiveListeners: {
      VxQueuedMsg_DefaultActiveListeners* pl = in_pMsg->Payload<VxQueuedMsg_DefaultActiveListeners>();
      const VxUInt32 n = ItemsInRecord(in_pMsg, VxQueuedMsg::Sizeof_DefaultActiveListeners(0), 8, pl->uCount);
      VxListenerSet set;
      BuildListenerSet(reinterpret_cast<const VxUInt8*>(pl + 1), n, set);
      if (g_pRegistryMgr) g_pRegistryMgr->UpdateDefaultListeners(set, pl->eOperation);
      set.Term();
      return true;
    }
    case QueuedMsgType_ResetListeners: {
      if (g_pRegistryMgr)
        g_pRegistryMgr->ResetListenersToDefault(VX_LOAD_FIELD(in_pMsg->Payload<VxQueuedMsg_GameObj>()->gameObjID));
      return true;
    }
    case QueuedMsgType_ListenerSpatialization: {
      VxQueuedMsg_ListenerSpatialization* pl = in_pMsg->Payload<VxQueuedMsg_ListenerSpatialization>();
      const VxGameObjectID go = VX_LOAD_FIELD(pl->gameObjID);
      VxChannelConfig config;
      config.Deserialize(pl->uChannelConfig);
      const VxReal32* pOffsets = pl->bSetVolumes ? pl->pVolumeOffsets.Get() : nullptr;
      if (CVxListener::SetListenerSpatialization(go, pl->bSpatialized != 0, config, pOffsets) == VX_InvalidParameter)
        Report::PostString(ErrorCode_UnknownGameObject, ErrorLevel_Error, "SetListenerSpatialization", MsgContext(0, go));
      FreeBlockOf(pl->pVolumeOffsets);
      return true;
    }
    case QueuedMsgType_GameObjEnvValues: {
      VxQueuedMsg_GameObjEnvValues* pl = in_pMsg->Payload<VxQueuedMsg_GameObjEnvValues>();
      const VxUInt32 n = ItemsInRecord(in_pMsg, VxQueuedMsg::Sizeof_GameObjEnvValues(0), sizeof(VxAuxSendValue), pl->uNumValues);
      if (g_pRegistryMgr)
        g_pRegistryMgr->SetGameObjectAuxSendValues(VX_LOAD_FIELD(pl->gameObjID), reinterpret_cast<const VxAuxSendValue*>(pl + 1), n);
      return true;
    }
    case QueuedMsgType_GameObjDryLevel: {
      VxQueuedMsg_GameObjDryLevel* pl = in_pMsg->Payload<VxQueuedMsg_GameObjDryLevel>();
      if (g_pRegistryMgr)
        g_pRegistryMgr->SetGameObjectOutputBusVolume(VX_LOAD_FIELD(pl->emitterID), VX_LOAD_FIELD(pl->listenerID), pl->fValue);
      return true;
    }
    case QueuedMsgType_GameObjObstruction: {
      VxQueuedMsg_GameObjObstruction* pl = in_pMsg->Payload<VxQueuedMsg_GameObjObstruction>();
      if (g_pRegistryMgr)
        g_pRegistryMgr->SetObjectObstructionAndOcclusion(VX_LOAD_FIELD(pl->emitterID), VX_LOAD_FIELD(pl->listenerID),
                                                         pl->fObstructionLevel, pl->fOcclusionLevel);
      return true;
    }
    case QueuedMsgType_GameObjMultipleObstruction: {
      VxQueuedMsg_GameObjMultipleObstruction* pl = in_pMsg->Payload<VxQueuedMsg_GameObjMultipleObstruction>();
      const VxUInt32 n = ItemsInRecord(in_pMsg, VxQueuedMsg::Sizeof_GameObjMultipleObstruction(0), sizeof(VxObstructionOcclusionValues),
                                       pl->uNumObstructionOcclusion);
      if (g_pRegistryMgr)
        g_pRegistryMgr->SetMultipleObstructionAndOcclusion(VX_LOAD_FIELD(pl->emitterID), VX_LOAD_FIELD(pl->listenerID),
                                                           reinterpret_cast<const VxObstructionOcclusionValues*>(pl + 1), n);
      return true;
    }

    // ---- Dynamic sequences ----
    case QueuedMsgType_OpenDynamicSequence: {
      VxQueuedMsg_OpenDynamicSequence* pl = in_pMsg->Payload<VxQueuedMsg_OpenDynamicSequence>();
      const VxGameObjectID go = VX_LOAD_FIELD(pl->gameObjID);
      CVxRegisteredObj* pObj = g_pRegistryMgr ? g_pRegistryMgr->GetObj(go) : nullptr;
      if (!pObj) {
        Report::PostString(ErrorCode_UnknownGameObject, ErrorLevel_Error, "OpenDynamicSequence", MsgContext(pl->playingID, go));
        return true;
      }
      if (CVxDynamicSequence* pSeq = pl->pDynamicSequence.Get()) pSeq->SetGameObject(pObj);
      return true;
    }
    case QueuedMsgType_DynamicSequenceCmd:
      ExecuteSequenceCmd(in_pMsg->Payload<VxQueuedMsg_DynamicSequenceCmd>());
      return true;
    case QueuedMsgType_DynamicSequenceSeek: {
      VxQueuedMsg_DynamicSequenceSeek* pl = in_pMsg->Payload<VxQueuedMsg_DynamicSequenceSeek>();
      if (CVxDynamicSequence* pSeq = pl->pDynamicSequence.Get()) {
        pSeq->Seek(*pl);
        pSeq->Release();
      }
      pl->pDynamicSequence = (CVxDynamicSequence*)nullptr;
      return true;
    }

    // ---- Actions on posted events ----
    case QueuedMsgType_EventAction: {
      VxQueuedMsg_EventAction* pl = in_pMsg->Payload<VxQueuedMsg_EventAction>();
      CVxRegisteredObj* pObj = nullptr;
      if (TakeEvent(pl) && ValidateGameObj(VX_LOAD_FIELD(pl->gameObjID), pl->playingID, pl->eventID, "ExecuteActionOnEvent", pObj))
        CVxEventExecution::ProcessAllActions(TakeEvent(pl), (VxActionOnEventType)pl->eActionToExecute, pl->uTransitionDuration,
                                             (VxCurveInterpolation)pl->eFadeCurve, pl->playingID, pObj);
      ReleaseEvent(pl);
      return true;
    }
    case QueuedMsgType_EventPostMIDI: {
      VxQueuedMsg_EventPostMIDI* pl = in_pMsg->Payload<VxQueuedMsg_EventPostMIDI>();
      CVxRegisteredObj* pObj = nullptr;
      if (TakeEvent(pl) && ValidateGameObj(VX_LOAD_FIELD(pl->gameObjID), pl->playingID, pl->eventID, "PostMIDIOnEvent", pObj)) {
        VxEventPostMIDIRequest req;
        req.playingID = pl->playingID;
        req.pPosts = reinterpret_cast<const VxMIDIPost*>(pl + 1);
        req.uCount = (VxUInt16)ItemsInRecord(in_pMsg, VxQueuedMsg::Sizeof_EventPostMIDI(0), sizeof(VxMIDIPost), pl->uNumPosts);
        req.bAbsoluteOffsets = pl->bAbsoluteOffsets != 0;
        CVxEventExecution::ProcessAllActions(TakeEvent(pl), req, pObj);
      }
      // The poster's hold on the playing ID ends whatever the validation gave.
      if (g_pPlayingMgr) g_pPlayingMgr->RemoveItemActiveCount(pl->playingID);
      ReleaseEvent(pl);
      return true;
    }
    case QueuedMsgType_EventStopMIDI: {
      VxQueuedMsg_EventStopMIDI* pl = in_pMsg->Payload<VxQueuedMsg_EventStopMIDI>();
      CVxEvent* pEvent = TakeEvent(pl);
      const VxUniqueID eventID = pEvent ? pl->eventID : 0;
      CVxRegisteredObj* pObj = nullptr;
      if (ValidateGameObj(VX_LOAD_FIELD(pl->gameObjID), pl->playingID, eventID, "StopMIDIOnEvent", pObj)) {
        VxEventStopMIDIRequest req;
        req.eventID = eventID;
        req.playingID = pl->playingID;
        CVxEventExecution::ProcessAllActions(pEvent, req, pObj);
      }
      ReleaseEvent(pl);
      return true;
    }
    case QueuedMsgType_LockUnlockStreamCache: {
      VxQueuedMsg_LockUnlockStreamCache* pl = in_pMsg->Payload<VxQueuedMsg_LockUnlockStreamCache>();
      if (CVxEvent* pEvent = TakeEvent(pl)) {
        // Pinning is per event: the record's game object is always all ones.
        if (pl->bPin)
          PinFilesInStreamCache(pEvent, nullptr, pl->uActivePriority, pl->uInactivePriority);
        else
          UnpinFilesInStreamCache(pEvent, nullptr);
      }
      ReleaseEvent(pl);
      return true;
    }
    case QueuedMsgType_Seek:
      ExecuteSeek(in_pMsg->Payload<VxQueuedMsg_Seek>());
      return true;

    // ---- Outputs, devices, effects, capture ----
    case QueuedMsgType_SetOutputVolume: {
      VxQueuedMsg_SetOutputVolume* pl = in_pMsg->Payload<VxQueuedMsg_SetOutputVolume>();
      if (VxDevice* pDevice = CVxOutputMgr::GetDevice(VX_LOAD_FIELD(pl->idDevice)))
        pDevice->SetNextVolume(pl->fVolume);
      else
        Report::PostString(ErrorCode_AudioDeviceNotFound, ErrorLevel_Error, "SetOutputVolume");
      return true;
    }
    case QueuedMsgType_AddOutput: {
      VxQueuedMsg_AddOutput* pl = in_pMsg->Payload<VxQueuedMsg_AddOutput>();
      const VxUInt32 n = ItemsInRecord(in_pMsg, VxQueuedMsg::Sizeof_AddOutput(0), 8, pl->uNumListeners);
      VxListenerSet set;
      BuildListenerSet(reinterpret_cast<const VxUInt8*>(pl + 1), n, set);
      if (CVxOutputMgr::AddOutputDevice(LoadSettings(pl->settings), set) != VX_Success)
        Report::Post(ErrorCode_OutputDeviceInitializationFailed, ErrorLevel_Error);
      set.Term();
      return true;
    }
    case QueuedMsgType_RemoveOutput:
      CVxOutputMgr::RemoveOutputDevice(VX_LOAD_FIELD(in_pMsg->Payload<VxQueuedMsg_RemoveOutput>()->idDevice), true);
      return true;
    case QueuedMsgType_ReplaceOutput: {
      VxQueuedMsg_ReplaceOutput* pl = in_pMsg->Payload<VxQueuedMsg_ReplaceOutput>();
      if (CVxOutputMgr::ReplaceDevice(LoadSettings(pl->settings), VX_LOAD_FIELD(pl->idDevice)) == VX_Success && g_pAudioMgr)
        g_pAudioMgr->StampTimeLastBuffer();
      io_bDeviceChanged = true;
      return true;
    }
    case QueuedMsgType_SetBusDevice: {
      VxQueuedMsg_SetBusDevice* pl = in_pMsg->Payload<VxQueuedMsg_SetBusDevice>();
      if (CVxIndexable* pObj = g_pIndex ? g_pIndex->GetBusses().AddRefIndexable(pl->idBus) : nullptr) {
        static_cast<CVxBus*>(static_cast<CVxParameterNodeBase*>(pObj))->SetBusDevice(pl->idDevice);
        pObj->Release();
      }
      return true;
    }
    case QueuedMsgType_StartStopCapture: {
      VxQueuedMsg_StartStopCapture* pl = in_pMsg->Payload<VxQueuedMsg_StartStopCapture>();
      if (const char* pszName = pl->pszFileName.Get()) {
        CVxOutputMgr::StartOutputCapture(pszName);
        FreeBlockOf(pl->pszFileName);
      } else {
        CVxOutputMgr::StopOutputCapture();
      }
      return true;
    }
    case QueuedMsgType_AddOutputCaptureMarker: {
      VxQueuedMsg_AddOutputCaptureMarker* pl = in_pMsg->Payload<VxQueuedMsg_AddOutputCaptureMarker>();
      CVxOutputMgr::AddOutputCaptureMarker(pl->pData.Get(), pl->uSize);
      FreeBlock(pl->pData);
      return true;
    }
    case QueuedMsgType_SetEffect:
      ExecuteSetEffect(in_pMsg->Payload<VxQueuedMsg_SetEffect>());
      return true;
    case QueuedMsgType_SetDeviceEffect: {
      VxQueuedMsg_SetDeviceEffect* pl = in_pMsg->Payload<VxQueuedMsg_SetDeviceEffect>();
      if (VxDevice* pDevice = CVxOutputMgr::GetDevice(VX_LOAD_FIELD(pl->outputDeviceID)))
        pDevice->OverrideEffect(pl->uFXIndex, pl->shareSetID);
      else
        Report::PostString(ErrorCode_AudioDeviceNotFound, ErrorLevel_Error, "SetOutputDeviceEffect");
      return true;
    }
    case QueuedMsgType_SetBusConfig:
      ExecuteSetBusConfig(in_pMsg->Payload<VxQueuedMsg_SetBusConfig>());
      return true;
    case QueuedMsgType_SetPanningRule: {
      VxQueuedMsg_SetPanningRule* pl = in_pMsg->Payload<VxQueuedMsg_SetPanningRule>();
      CVxLEngine::SetPanningRule(VX_LOAD_FIELD(pl->idOutput), pl->panRule);
      return true;
    }
    case QueuedMsgType_SetSpeakerAngles:
      ExecuteSpeakerAngles(in_pMsg->Payload<VxQueuedMsg_SetSpeakerAngles>());
      return true;
    case QueuedMsgType_MuteBackgroundMusic:
      if (in_pMsg->Payload<VxQueuedMsg_MuteBackgroundMusic>()->bMute)
        CVxBus::MuteBackgroundMusic();
      else
        CVxBus::UnmuteBackgroundMusic();
      return true;
    case QueuedMsgType_GameObjectPropValues: {
      VxQueuedMsg_GameObjectPropValues* pl = in_pMsg->Payload<VxQueuedMsg_GameObjectPropValues>();
      ExecutePropValues(pl);
      FreeBlock(pl->pValues);  // in every case
      return true;
    }
    default:
      return false;
  }
}

bool Cleanup(VxQueuedMsg* in_pMsg) {
  switch (in_pMsg->type) {
    case QueuedMsgType_ListenerSpatialization:
      FreeBlockOf(in_pMsg->Payload<VxQueuedMsg_ListenerSpatialization>()->pVolumeOffsets);
      return true;
    case QueuedMsgType_DynamicSequenceCmd: {
      VxQueuedMsg_DynamicSequenceCmd* pl = in_pMsg->Payload<VxQueuedMsg_DynamicSequenceCmd>();
      ReleaseSequenceCmd(pl->pDynamicSequence.Get(), pl->eCommand);
      pl->pDynamicSequence = (CVxDynamicSequence*)nullptr;
      return true;
    }
    case QueuedMsgType_DynamicSequenceSeek: {
      // The seek record holds a reference too: dropped unexecuted, it gives it back.
      VxQueuedMsg_DynamicSequenceSeek* pl = in_pMsg->Payload<VxQueuedMsg_DynamicSequenceSeek>();
      if (CVxDynamicSequence* pSeq = pl->pDynamicSequence.Get()) pSeq->Release();
      pl->pDynamicSequence = (CVxDynamicSequence*)nullptr;
      return true;
    }
    case QueuedMsgType_EventAction:
    case QueuedMsgType_Seek:
    case QueuedMsgType_EventStopMIDI:
    case QueuedMsgType_LockUnlockStreamCache:  // holds its event like the other event targets
      ReleaseEvent(in_pMsg->Payload<VxQueuedMsg_EventTarget>());
      return true;
    case QueuedMsgType_EventPostMIDI: {
      VxQueuedMsg_EventPostMIDI* pl = in_pMsg->Payload<VxQueuedMsg_EventPostMIDI>();
      if (g_pPlayingMgr) g_pPlayingMgr->RemoveItemActiveCount(pl->playingID);
      ReleaseEvent(pl);
      return true;
    }
    case QueuedMsgType_StartStopCapture:
      FreeBlockOf(in_pMsg->Payload<VxQueuedMsg_StartStopCapture>()->pszFileName);
      return true;
    case QueuedMsgType_AddOutputCaptureMarker:
      FreeBlock(in_pMsg->Payload<VxQueuedMsg_AddOutputCaptureMarker>()->pData);
      return true;
    case QueuedMsgType_SetSpeakerAngles:
      FreeBlockOf(in_pMsg->Payload<VxQueuedMsg_SetSpeakerAngles>()->pfSpeakerAngles);
      return true;
    case QueuedMsgType_GameObjectPropValues:
      FreeBlock(in_pMsg->Payload<VxQueuedMsg_GameObjectPropValues>()->pValues);
      return true;
    default:
      return false;
  }
}

}  // namespace VxCommandDispatch
