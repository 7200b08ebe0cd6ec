#include "soundengine/VxSoundEngineListeners.h"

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

}  // namespace SoundEngine
}  // namespace VX
