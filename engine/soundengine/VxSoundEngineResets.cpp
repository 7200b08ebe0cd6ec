#include "soundengine/VxSoundEngineResets.h"

#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxQueuedMsg.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineReport.h"

using namespace VX::Monitor;

namespace VX {
namespace SoundEngine {
namespace {

bool ResetCallOk(const char* in_pszCall) {
  if (IsInitialized() && g_pAudioMgr) return true;
  Report::PostString(ErrorCode_SoundEngineNotInit, ErrorLevel_Error, in_pszCall);
  return false;
}

}  // namespace

VXRESULT ResetRTPC(VxGameObjectID in_go, VxPlayingID in_playingID) {
  if (!ResetCallOk("ResetRTPC")) return VX_NotInitialized;
  VXRESULT eRes = VX_Success;
  VxQueuedMsg* pMsg = g_pAudioMgr->ReserveQueue(QueuedMsgType_ResetRTPC, VxQueuedMsg::Sizeof_ResetRTPC(), &eRes);
  if (!pMsg) return eRes != VX_Success ? eRes : VX_CommandTooLarge;
  VxQueuedMsg_ResetRTPC* pl = pMsg->Payload<VxQueuedMsg_ResetRTPC>();
  VX_STORE_FIELD(pl->gameObjID, in_go);
  pl->PlayingID = in_playingID;
  g_pAudioMgr->FinishQueueWrite();
  return VX_Success;
}

VXRESULT ResetSwitches(VxGameObjectID in_go) {
  if (!ResetCallOk("ResetSwitches")) return VX_NotInitialized;
  VXRESULT eRes = VX_Success;
  VxQueuedMsg* pMsg = g_pAudioMgr->ReserveQueue(QueuedMsgType_ResetSwitches, VxQueuedMsg::Sizeof_GameObj(), &eRes);
  if (!pMsg) return eRes != VX_Success ? eRes : VX_CommandTooLarge;
  VX_STORE_FIELD(pMsg->Payload<VxQueuedMsg_GameObj>()->gameObjID, in_go);
  g_pAudioMgr->FinishQueueWrite();
  return VX_Success;
}

}  // namespace SoundEngine
}  // namespace VX
