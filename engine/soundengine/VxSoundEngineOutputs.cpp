#include "soundengine/VxSoundEngineOutputs.h"

#include <cstring>

#include "hierarchy/VxIndexable.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxQueuedMsg.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineReport.h"

using namespace VX::Monitor;

namespace VX {
namespace SoundEngine {
namespace {

constexpr VxUInt32 kOperationSet = 0;

bool OutputCallOk(const char* in_pszCall) {
  if (IsInitialized() && g_pAudioMgr) return true;
  Report::PostString(ErrorCode_SoundEngineNotInit, ErrorLevel_Error, in_pszCall);
  return false;
}

}  // namespace

VXRESULT AddOutput(const VxOutputSettings& in_settings, VxOutputDeviceID* out_pDeviceID, const VxGameObjectID* in_pListeners,
                   VxUInt32 in_uNumListeners) {
  if (!OutputCallOk("VX::SoundEngine::AddOutput")) return VX_NotInitialized;
  if (in_pListeners && in_uNumListeners == 0) {
    Report::Post(ErrorCode_AddOutputListenerIdWithZeroListeners, ErrorLevel_Error);
    return VX_InvalidParameter;
  }
  if (in_settings.audioDeviceShareset != 0) {
    CVxIndexable* pShareSet = g_pIndex ? g_pIndex->GetFxAudioDevice().AddRefIndexable(in_settings.audioDeviceShareset) : nullptr;
    if (!pShareSet) {
      Report::Post(ErrorCode_AudioDeviceShareSetNotFound, ErrorLevel_Error,
                   MsgContext(0, VX_INVALID_GAME_OBJECT, in_settings.audioDeviceShareset));
      return VX_IDNotFound;
    }
    pShareSet->Release();
  }
  if (out_pDeviceID) *out_pDeviceID = MakeOutputDeviceID(in_settings.audioDeviceShareset, in_settings.idDevice);
  const VxUInt32 uListeners = in_pListeners ? in_uNumListeners : 0;
  // Counted in 64 bits so that a huge count cannot wrap to a small record.
  const VxUInt64 uSize = (VxUInt64)VxQueuedMsg::Sizeof_AddOutput(0) + 8ull * uListeners;
  const VxUInt32 uMax = g_pAudioMgr->GetMaximumMsgSize();
  if (uSize > uMax) {
    Report::PostArgs(ErrorCode_SoundEngineTooManyGameObjects, ErrorLevel_Error, MsgContext(), "VX::SoundEngine::AddOutput()",
                     (unsigned int)uListeners, (unsigned int)(uMax / VxQueuedMsg::Sizeof_AddOutput(1)));
    return VX_InvalidParameter;
  }
  VXRESULT eRes = VX_Success;
  VxQueuedMsg* pMsg = g_pAudioMgr->ReserveQueue(QueuedMsgType_AddOutput, (VxUInt32)uSize, &eRes);
  if (!pMsg) return eRes != VX_Success ? eRes : VX_CommandTooLarge;
  VxQueuedMsg_AddOutput* pl = pMsg->Payload<VxQueuedMsg_AddOutput>();
  std::memcpy(pl->settings, &in_settings, sizeof(pl->settings));
  pl->eOperation = kOperationSet;
  pl->uNumListeners = uListeners;
  if (uListeners) std::memcpy(pl + 1, in_pListeners, sizeof(VxGameObjectID) * uListeners);
  g_pAudioMgr->FinishQueueWrite();
  return VX_Success;
}

VXRESULT RemoveOutput(VxOutputDeviceID in_idOutput) {
  if (!OutputCallOk("RemoveOutput")) return VX_NotInitialized;
  VXRESULT eRes = VX_Success;
  VxQueuedMsg* pMsg = g_pAudioMgr->ReserveQueue(QueuedMsgType_RemoveOutput, VxQueuedMsg::Sizeof_RemoveOutput(), &eRes);
  if (!pMsg) return eRes != VX_Success ? eRes : VX_CommandTooLarge;
  VX_STORE_FIELD(pMsg->Payload<VxQueuedMsg_RemoveOutput>()->idDevice, in_idOutput);
  g_pAudioMgr->FinishQueueWrite();
  return VX_Success;
}

}  // namespace SoundEngine
}  // namespace VX
