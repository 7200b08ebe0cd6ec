#include "soundengine/VxSoundEngineListeners.h"

#include <cmath>
#include <cstring>

#include "lower/VxSpeakerVolumes.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxQueuedMsg.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineReport.h"
#include "soundengine/VxCallFrame.h"

using namespace VX::Monitor;

namespace VX {
namespace SoundEngine {
namespace {

constexpr VxUInt32 kOperationSet = 0;
constexpr VxUInt32 kOperationAdd = 1;
constexpr VxUInt32 kOperationRemove = 2;

using CallFrame::CheckInit;

VXRESULT RefuseNull(const char* in_pszFunc) {
  Report::PostString2(ErrorCode_InvalidParameter, ErrorLevel_Error, "in_pListenerGameObjs", in_pszFunc);
  return VX_InvalidParameter;
}

using CallFrame::RefuseFloat;

// Records 14 (an emitter's listeners, in_pEmitter given) and 16 (the default listeners): the
// operation and the listener IDs in order.
VXRESULT WriteListenerSet(const VxGameObjectID* in_pEmitter, VxUInt32 in_eOperation, const VxGameObjectID* in_pListeners,
                          VxUInt32 in_uCount) {
  const char* const pszFunc = in_pEmitter ? "VX::SoundEngine::SetListeners()" : "VX::SoundEngined::SetDefaultListeners()";
  if (!CheckInit(in_pEmitter ? "AddRemoveOrSetListeners" : "AddRemoveOrSetDefaultListeners")) return VX_NotInitialized;
  if (in_uCount && !in_pListeners) return RefuseNull(in_pEmitter ? "VX::SoundEngine::SetListeners" : "VX::SoundEngine::SetDefaultListeners");
  const VxUInt16 eType = in_pEmitter ? QueuedMsgType_GameObjActiveListeners : QueuedMsgType_DefaultActiveListeners;
  const VxUInt32 uEmpty = in_pEmitter ? VxQueuedMsg::Sizeof_GameObjActiveListeners(0) : VxQueuedMsg::Sizeof_DefaultActiveListeners(0);
  // Counted in 64 bits so that a huge count cannot wrap to a small record.
  const VxUInt64 uSize = (VxUInt64)uEmpty + (VxUInt64)sizeof(VxGameObjectID) * in_uCount;
  const VxUInt32 uMax = g_pAudioMgr->GetMaximumMsgSize();
  if (uSize > uMax) {
    Report::PostArgs(ErrorCode_SoundEngineTooManyGameObjects, ErrorLevel_Error, MsgContext(), pszFunc,
                     (unsigned int)in_uCount, (unsigned int)(uMax / (uEmpty + (VxUInt32)sizeof(VxGameObjectID))));
    return VX_InvalidParameter;
  }
  VXRESULT eRes = VX_Success;
  VxQueuedMsg* pMsg = g_pAudioMgr->ReserveQueue(eType, (VxUInt32)uSize, &eRes);
  if (!pMsg) return eRes != VX_Success ? eRes : VX_CommandTooLarge;
  VxUInt8* pIDs;
  if (in_pEmitter) {
    VxQueuedMsg_GameObjActiveListeners* pl = pMsg->Payload<VxQueuedMsg_GameObjActiveListeners>();
    VX_STORE_FIELD(pl->gameObjID, *in_pEmitter);
    pl->eOperation = in_eOperation;
    pl->uCount = in_uCount;
    pIDs = reinterpret_cast<VxUInt8*>(pl + 1);
  } else {
    VxQueuedMsg_DefaultActiveListeners* pl = pMsg->Payload<VxQueuedMsg_DefaultActiveListeners>();
    pl->eOperation = in_eOperation;
    pl->uCount = in_uCount;
    pIDs = reinterpret_cast<VxUInt8*>(pl + 1);
  }
  if (in_uCount) std::memcpy(pIDs, in_pListeners, sizeof(VxGameObjectID) * in_uCount);
  g_pAudioMgr->FinishQueueWrite();
  return VX_Success;
}

VxReal32 Clamp(VxReal32 in_f, VxReal32 in_fMax) { return in_f < 0.0f ? 0.0f : (in_f > in_fMax ? in_fMax : in_f); }

}  // namespace

VXRESULT SetListeners(VxGameObjectID in_emitter, const VxGameObjectID* in_pListeners, VxUInt32 in_uCount) {
  return WriteListenerSet(&in_emitter, kOperationSet, in_pListeners, in_uCount);
}
VXRESULT AddListener(VxGameObjectID in_emitter, VxGameObjectID in_listener) {
  return WriteListenerSet(&in_emitter, kOperationAdd, &in_listener, 1);
}
VXRESULT RemoveListener(VxGameObjectID in_emitter, VxGameObjectID in_listener) {
  return WriteListenerSet(&in_emitter, kOperationRemove, &in_listener, 1);
}
VXRESULT SetDefaultListeners(const VxGameObjectID* in_pListeners, VxUInt32 in_uCount) {
  return WriteListenerSet(nullptr, kOperationSet, in_pListeners, in_uCount);
}
VXRESULT AddDefaultListener(VxGameObjectID in_listener) {
  return WriteListenerSet(nullptr, kOperationAdd, &in_listener, 1);
}
VXRESULT RemoveDefaultListener(VxGameObjectID in_listener) {
  return WriteListenerSet(nullptr, kOperationRemove, &in_listener, 1);
}

VXRESULT ResetListenersToDefault(VxGameObjectID in_emitter) {
  if (!CheckInit("ResetListenersToDefault")) return VX_NotInitialized;
  VXRESULT eRes = VX_Success;
  VxQueuedMsg* pMsg = g_pAudioMgr->ReserveQueue(QueuedMsgType_ResetListeners, VxQueuedMsg::Sizeof_GameObj(), &eRes);
  if (!pMsg) return eRes != VX_Success ? eRes : VX_CommandTooLarge;
  VX_STORE_FIELD(pMsg->Payload<VxQueuedMsg_GameObj>()->gameObjID, in_emitter);
  g_pAudioMgr->FinishQueueWrite();
  return VX_Success;
}

VXRESULT SetDistanceProbe(VxGameObjectID in_listener, VxGameObjectID in_distanceProbe) {
  if (!CheckInit("SetDistanceProbe")) return VX_NotInitialized;
  VXRESULT eRes = VX_Success;
  VxQueuedMsg* pMsg = g_pAudioMgr->ReserveQueue(QueuedMsgType_SetDistanceProbe, VxQueuedMsg::Sizeof_SetDistanceProbe(), &eRes);
  if (!pMsg) return eRes != VX_Success ? eRes : VX_CommandTooLarge;
  VxQueuedMsg_SetDistanceProbe* pl = pMsg->Payload<VxQueuedMsg_SetDistanceProbe>();
  VX_STORE_FIELD(pl->listenerID, in_listener);
  VX_STORE_FIELD(pl->distanceProbeID, in_distanceProbe);
  g_pAudioMgr->FinishQueueWrite();
  return VX_Success;
}

VXRESULT SetListenerSpatialization(VxGameObjectID in_listener, bool in_bSpatialized, VxChannelConfig in_config,
                                   const VxReal32* in_pVolumeOffsets) {
  if (!CheckInit("SetListenerSpatialization")) return VX_NotInitialized;
  const VxUInt32 uChannels = in_config.uNumChannels;
  if (in_pVolumeOffsets) {
    for (VxUInt32 i = 0; i < uChannels; ++i)
      if (!std::isfinite(in_pVolumeOffsets[i]))
        return RefuseFloat("in_pVolumeOffsets", "VX::SoundEngine::SetListenerSpatialization", in_listener);
  }
  VXRESULT eRes = VX_Success;
  VxQueuedMsg* pMsg =
      g_pAudioMgr->ReserveQueue(QueuedMsgType_ListenerSpatialization, VxQueuedMsg::Sizeof_ListenerSpatialization(), &eRes);
  if (!pMsg) return eRes != VX_Success ? eRes : VX_CommandTooLarge;
  VxQueuedMsg_ListenerSpatialization* pl = pMsg->Payload<VxQueuedMsg_ListenerSpatialization>();
  VX_STORE_FIELD(pl->gameObjID, in_listener);
  pl->bSpatialized = in_bSpatialized ? 1 : 0;
  pl->uChannelConfig = in_config.Serialize();
  pl->pVolumeOffsets = (VxReal32*)nullptr;
  pl->bSetVolumes = in_pVolumeOffsets ? 1 : 0;
  if (in_pVolumeOffsets && uChannels > 0) {
    // The record owns a speaker-volume vector: the channels padded to whole groups of four.
    const VxUInt32 uBytes = VX::SpeakerVolumes::Vector::GetRequiredSize(uChannels);
    VxReal32* pVector = static_cast<VxReal32*>(VxAllocAligned(VxMemID_Object, uBytes, 16));
    if (!pVector) {
      pMsg->type = QueuedMsgType_Invalid;  // skipped by the reader
      g_pAudioMgr->FinishQueueWrite();
      return VX_InsufficientMemory;
    }
    std::memset(pVector, 0, uBytes);
    std::memcpy(pVector, in_pVolumeOffsets, sizeof(VxReal32) * uChannels);  // the caller's n floats only
    pl->pVolumeOffsets = pVector;
  }
  g_pAudioMgr->FinishQueueWrite();
  return VX_Success;
}

VXRESULT SetGameObjectAuxSendValues(VxGameObjectID in_go, VxAuxSendValue* io_aValues, VxUInt32 in_uCount) {
  static const char* const kFunc = "VX::SoundEngine::SetGameObjectAuxSendValues";
  if (!CheckInit("SetGameObjectAuxSendValues")) return VX_NotInitialized;
  if (in_uCount && !io_aValues) {
    Report::PostString2(ErrorCode_InvalidParameter, ErrorLevel_Error, "in_aEnvironmentValues", kFunc, MsgContext(0, in_go));
    return VX_InvalidParameter;
  }
  // Counted in 64 bits so that a huge count cannot wrap to a small record.
  const VxUInt64 uSize = (VxUInt64)VxQueuedMsg::Sizeof_GameObjEnvValues(0) + (VxUInt64)sizeof(VxAuxSendValue) * in_uCount;
  const VxUInt32 uMax = g_pAudioMgr->GetMaximumMsgSize();
  if (uSize > uMax) {
    const VxUInt32 uBase = VxQueuedMsg::Sizeof_GameObjEnvValues(0);
    const VxUInt32 uLimit = uMax > uBase ? (uMax - uBase) / (VxUInt32)sizeof(VxAuxSendValue) : 0;
    Report::PostArgs(ErrorCode_SoundEngineTooManyPositions, ErrorLevel_Error, MsgContext(0, in_go), kFunc,
                     (unsigned int)in_uCount, (unsigned int)uLimit);
    return VX_InvalidParameter;
  }
  for (VxUInt32 i = 0; i < in_uCount; ++i) {
    if (!std::isfinite(io_aValues[i].fControlValue)) return RefuseFloat("in_aEnvironmentValues", kFunc, in_go);
    io_aValues[i].fControlValue = Clamp(io_aValues[i].fControlValue, 16.0f);
  }
  VXRESULT eRes = VX_Success;
  VxQueuedMsg* pMsg = g_pAudioMgr->ReserveQueue(QueuedMsgType_GameObjEnvValues, (VxUInt32)uSize, &eRes);
  if (!pMsg) return eRes != VX_Success ? eRes : VX_CommandTooLarge;
  VxQueuedMsg_GameObjEnvValues* pl = pMsg->Payload<VxQueuedMsg_GameObjEnvValues>();
  VX_STORE_FIELD(pl->gameObjID, in_go);
  pl->uNumValues = in_uCount;
  if (in_uCount) std::memcpy(pl + 1, io_aValues, sizeof(VxAuxSendValue) * in_uCount);
  g_pAudioMgr->FinishQueueWrite();
  return VX_Success;
}

VXRESULT SetGameObjectOutputBusVolume(VxGameObjectID in_emitter, VxGameObjectID in_listener, VxReal32 in_fValue) {
  if (!CheckInit("SetGameObjectOutputBusVolume")) return VX_NotInitialized;
  if (!std::isfinite(in_fValue))
    return RefuseFloat("in_fControlValue", "VX::SoundEngine::SetGameObjectOutputBusVolume", in_emitter);
  VXRESULT eRes = VX_Success;
  VxQueuedMsg* pMsg = g_pAudioMgr->ReserveQueue(QueuedMsgType_GameObjDryLevel, VxQueuedMsg::Sizeof_GameObjDryLevel(), &eRes);
  if (!pMsg) return eRes != VX_Success ? eRes : VX_CommandTooLarge;
  VxQueuedMsg_GameObjDryLevel* pl = pMsg->Payload<VxQueuedMsg_GameObjDryLevel>();
  VX_STORE_FIELD(pl->emitterID, in_emitter);
  VX_STORE_FIELD(pl->listenerID, in_listener);
  pl->fValue = Clamp(in_fValue, 16.0f);
  g_pAudioMgr->FinishQueueWrite();
  return VX_Success;
}

VXRESULT SetObjectObstructionAndOcclusion(VxGameObjectID in_emitter, VxGameObjectID in_listener, VxReal32 in_fObstruction,
                                          VxReal32 in_fOcclusion) {
  static const char* const kFunc = "VX::SoundEngine::SetObjectObstructionAndOcclusion";
  if (!CheckInit("SetObjectObstructionAndOcclusion")) return VX_NotInitialized;
  if (!std::isfinite(in_fObstruction)) return RefuseFloat("in_fObstructionLevel", kFunc, in_emitter);
  if (!std::isfinite(in_fOcclusion)) return RefuseFloat("in_fOcclusionLevel", kFunc, in_emitter);
  VXRESULT eRes = VX_Success;
  VxQueuedMsg* pMsg =
      g_pAudioMgr->ReserveQueue(QueuedMsgType_GameObjObstruction, VxQueuedMsg::Sizeof_GameObjObstruction(), &eRes);
  if (!pMsg) return eRes != VX_Success ? eRes : VX_CommandTooLarge;
  VxQueuedMsg_GameObjObstruction* pl = pMsg->Payload<VxQueuedMsg_GameObjObstruction>();
  VX_STORE_FIELD(pl->emitterID, in_emitter);
  VX_STORE_FIELD(pl->listenerID, in_listener);
  pl->fObstructionLevel = Clamp(in_fObstruction, 1.0f);
  pl->fOcclusionLevel = Clamp(in_fOcclusion, 1.0f);
  g_pAudioMgr->FinishQueueWrite();
  return VX_Success;
}

VXRESULT SetMultipleObstructionAndOcclusion(VxGameObjectID in_emitter, VxGameObjectID in_listener,
                                            VxObstructionOcclusionValues* io_pValues, VxUInt32 in_uCount) {
  static const char* const kFunc = "VX::SoundEngine::SetMultipleObstructionAndOcclusion";
  if (!CheckInit("SetMultipleObstructionAndOcclusion")) return VX_NotInitialized;
  if (in_uCount && !io_pValues) {
    Report::PostString2(ErrorCode_InvalidParameter, ErrorLevel_Error, "in_fObstructionOcclusionValues", kFunc,
                        MsgContext(0, in_emitter));
    return VX_InvalidParameter;
  }
  const VxUInt32 uBase = VxQueuedMsg::Sizeof_GameObjMultipleObstruction(0);
  const VxUInt64 uSize = (VxUInt64)uBase + (VxUInt64)sizeof(VxObstructionOcclusionValues) * in_uCount;
  const VxUInt32 uMax = g_pAudioMgr->GetMaximumMsgSize();
  if (uSize > uMax) {
    const VxUInt32 uLimit = uMax > uBase ? (uMax - uBase) / (VxUInt32)sizeof(VxObstructionOcclusionValues) : 0;
    Report::PostArgs(ErrorCode_SoundEngineTooManyPositions, ErrorLevel_Error, MsgContext(), kFunc, (unsigned int)in_uCount,
                     (unsigned int)uLimit);
    return VX_InvalidParameter;
  }
  for (VxUInt32 i = 0; i < in_uCount; ++i) {
    if (!std::isfinite(io_pValues[i].obstruction)) return RefuseFloat("obstruction", kFunc, in_emitter);
    io_pValues[i].obstruction = Clamp(io_pValues[i].obstruction, 1.0f);
    if (!std::isfinite(io_pValues[i].occlusion)) return RefuseFloat("occlusion", kFunc, in_emitter);
    io_pValues[i].occlusion = Clamp(io_pValues[i].occlusion, 1.0f);
  }
  VXRESULT eRes = VX_Success;
  VxQueuedMsg* pMsg = g_pAudioMgr->ReserveQueue(QueuedMsgType_GameObjMultipleObstruction, (VxUInt32)uSize, &eRes);
  if (!pMsg) return eRes != VX_Success ? eRes : VX_CommandTooLarge;
  VxQueuedMsg_GameObjMultipleObstruction* pl = pMsg->Payload<VxQueuedMsg_GameObjMultipleObstruction>();
  VX_STORE_FIELD(pl->emitterID, in_emitter);
  VX_STORE_FIELD(pl->listenerID, in_listener);
  pl->uNumObstructionOcclusion = in_uCount;
  if (in_uCount) std::memcpy(pl + 1, io_pValues, sizeof(VxObstructionOcclusionValues) * in_uCount);
  g_pAudioMgr->FinishQueueWrite();
  return VX_Success;
}

}  // namespace SoundEngine
}  // namespace VX
