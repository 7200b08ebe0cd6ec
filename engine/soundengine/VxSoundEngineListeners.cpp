#include "soundengine/VxSoundEngineListeners.h"

#include <cmath>
#include <cstring>

#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxQueuedMsg.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineReport.h"

using namespace VX::Monitor;

namespace VX {
namespace SoundEngine {
namespace {

constexpr VxUInt32 kOperationSet = 0;

bool ListenerCallOk(const char* in_pszCall) {
  if (IsInitialized() && g_pAudioMgr) return true;
  Report::PostString(ErrorCode_SoundEngineNotInit, ErrorLevel_Error, in_pszCall);
  return false;
}

VXRESULT RefuseNull(const char* in_pszFunc) {
  Report::PostString2(ErrorCode_InvalidParameter, ErrorLevel_Error, "in_pListenerGameObjs", in_pszFunc);
  return VX_InvalidParameter;
}

VXRESULT RefuseFloat(const char* in_pszParam, const char* in_pszFunc, VxGameObjectID in_go) {
  Report::PostString2(ErrorCode_InvalidFloatInFunction, ErrorLevel_Error, in_pszParam, in_pszFunc, MsgContext(0, in_go));
  return VX_InvalidFloatValue;
}

VxReal32 Clamp(VxReal32 in_f, VxReal32 in_fMax) { return in_f < 0.0f ? 0.0f : (in_f > in_fMax ? in_fMax : in_f); }

}  // namespace

VXRESULT SetListeners(VxGameObjectID in_emitter, const VxGameObjectID* in_pListeners, VxUInt32 in_uCount) {
  if (!ListenerCallOk("SetListeners")) return VX_NotInitialized;
  if (in_uCount && !in_pListeners) return RefuseNull("VX::SoundEngine::SetListeners");
  VXRESULT eRes = VX_Success;
  VxQueuedMsg* pMsg = g_pAudioMgr->ReserveQueue(QueuedMsgType_GameObjActiveListeners,
                                                VxQueuedMsg::Sizeof_GameObjActiveListeners(in_uCount), &eRes);
  if (!pMsg) return eRes != VX_Success ? eRes : VX_CommandTooLarge;
  VxQueuedMsg_GameObjActiveListeners* pl = pMsg->Payload<VxQueuedMsg_GameObjActiveListeners>();
  pl->gameObjID = in_emitter;
  pl->eOperation = kOperationSet;
  pl->uCount = in_uCount;
  if (in_uCount) std::memcpy(pl + 1, in_pListeners, sizeof(VxGameObjectID) * in_uCount);
  g_pAudioMgr->FinishQueueWrite();
  return VX_Success;
}

VXRESULT SetDefaultListeners(const VxGameObjectID* in_pListeners, VxUInt32 in_uCount) {
  if (!ListenerCallOk("SetDefaultListeners")) return VX_NotInitialized;
  if (in_uCount && !in_pListeners) return RefuseNull("VX::SoundEngine::SetDefaultListeners");
  VXRESULT eRes = VX_Success;
  VxQueuedMsg* pMsg = g_pAudioMgr->ReserveQueue(QueuedMsgType_DefaultActiveListeners,
                                                VxQueuedMsg::Sizeof_DefaultActiveListeners(in_uCount), &eRes);
  if (!pMsg) return eRes != VX_Success ? eRes : VX_CommandTooLarge;
  VxQueuedMsg_DefaultActiveListeners* pl = pMsg->Payload<VxQueuedMsg_DefaultActiveListeners>();
  pl->eOperation = kOperationSet;
  pl->uCount = in_uCount;
  if (in_uCount) std::memcpy(pl + 1, in_pListeners, sizeof(VxGameObjectID) * in_uCount);
  g_pAudioMgr->FinishQueueWrite();
  return VX_Success;
}

VXRESULT SetGameObjectAuxSendValues(VxGameObjectID in_go, VxAuxSendValue* io_aValues, VxUInt32 in_uCount) {
  static const char* const kFunc = "VX::SoundEngine::SetGameObjectAuxSendValues";
  if (!ListenerCallOk("SetGameObjectAuxSendValues")) return VX_NotInitialized;
  if (in_uCount && !io_aValues) {
    Report::PostString2(ErrorCode_InvalidParameter, ErrorLevel_Error, "in_aEnvironmentValues", kFunc, MsgContext(0, in_go));
    return VX_InvalidParameter;
  }
  // Counted in 64 bits so that a huge count cannot wrap to a small record.
  const VxUInt64 uSize = (VxUInt64)VxQueuedMsg::Sizeof_GameObjEnvValues(0) + (VxUInt64)sizeof(VxAuxSendValue) * in_uCount;
  if (uSize > g_pAudioMgr->GetMaximumMsgSize()) {
    Report::PostString2(ErrorCode_InvalidParameter, ErrorLevel_Error, "in_uNumSendValues", kFunc, MsgContext(0, in_go));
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
  if (!ListenerCallOk("SetGameObjectOutputBusVolume")) return VX_NotInitialized;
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
  if (!ListenerCallOk("SetObjectObstructionAndOcclusion")) return VX_NotInitialized;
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

}  // namespace SoundEngine
}  // namespace VX
