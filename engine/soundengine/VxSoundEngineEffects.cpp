#include "soundengine/VxSoundEngineEffects.h"

#include "base/VxAssert.h"
#include "base/VxHash.h"
#include "hierarchy/VxIndexable.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxCallFrame.h"
#include "soundengine/VxNarrowedName.h"
#include "soundengine/VxSoundEngineGlobals.h"

using namespace VX::Monitor;

namespace VX {
namespace SoundEngine {
namespace {

using namespace CallFrame;

// VX_MAX_EFFECTS_PER_NODE: slots 0 to 254.
constexpr VxUInt32 kMaxEffectsPerNode = 255;

VXRESULT QueueEffect(VxUniqueID in_nodeID, VxUInt32 in_uFXIndex, VxUniqueID in_shareSetID, bool in_bIsBus) {
  AutoReserveMsg msg(QueuedMsgType_SetEffect, VxQueuedMsg::Sizeof_SetEffect());
  if (!msg.IsValid()) return msg.Failure();
  VxQueuedMsg_SetEffect* pl = msg.Payload<VxQueuedMsg_SetEffect>();
  pl->audioNodeID = in_nodeID;
  pl->uFXIndex = in_uFXIndex;
  pl->shareSetID = in_shareSetID;
  pl->eNodeType = in_bIsBus ? 1 : 0;
  return VX_Success;
}

// The bus of a name form: its ID, or code 195 naming in_pszBusName in the call and 0.
VxUniqueID BusIDOfName(const char* in_pszBusName, const char* in_pszCall) {
  const VxUniqueID id = in_pszBusName ? GetIDFromString(in_pszBusName) : 0;
  if (id == 0)
    Report::PostString2(ErrorCode_InvalidParameter, ErrorLevel_Error, "in_pszBusName", in_pszCall);
  return id;
}

}  // namespace

VXRESULT SetBusEffect(VxUniqueID in_audioNodeID, VxUInt32 in_uFXIndex, VxUniqueID in_shareSetID) {
  if (!CheckInit("SetBusEffect")) return VX_NotInitialized;
  if (in_uFXIndex >= kMaxEffectsPerNode) return RefuseParam("in_uFXIndex", "SetBusEffect");
  CVxIndexable* pBus = g_pIndex ? g_pIndex->GetBusses().AddRefIndexable(in_audioNodeID) : nullptr;
  if (!pBus) {
    Report::PostString(ErrorCode_AudioNodeNotFound, ErrorLevel_Error, "SetBusEffect",
                       MsgContext(0, VX_INVALID_GAME_OBJECT, in_audioNodeID, true));
    return VX_IDNotFound;
  }
  pBus->Release();
  return QueueEffect(in_audioNodeID, in_uFXIndex, in_shareSetID, true);
}

VXRESULT SetBusEffect(const char* in_pszBusName, VxUInt32 in_uFXIndex, VxUniqueID in_shareSetID) {
  const VxUniqueID id = BusIDOfName(in_pszBusName, "VX::SoundEngine::SetBusEffect");
  return id ? SetBusEffect(id, in_uFXIndex, in_shareSetID) : VX_InvalidID;
}

VXRESULT SetBusEffect(const wchar_t* in_pszBusName, VxUInt32 in_uFXIndex, VxUniqueID in_shareSetID) {
  const NarrowedName name(in_pszBusName);
  return SetBusEffect(name.Get(), in_uFXIndex, in_shareSetID);
}

VXRESULT SetActorMixerEffect(VxUniqueID in_audioNodeID, VxUInt32 in_uFXIndex, VxUniqueID in_shareSetID) {
  if (!CheckInit("SetActorMixerEffect")) return VX_NotInitialized;
  VX_ASSERT(in_audioNodeID != VX_INVALID_UNIQUE_ID && "in_audioNodeID != VX_INVALID_UNIQUE_ID");
  if (in_audioNodeID == VX_INVALID_UNIQUE_ID || in_uFXIndex >= kMaxEffectsPerNode) return VX_InvalidParameter;
  return QueueEffect(in_audioNodeID, in_uFXIndex, in_shareSetID, false);
}

VXRESULT SetOutputDeviceEffect(VxOutputDeviceID in_outputDeviceID, VxUInt32 in_uFXIndex, VxUniqueID in_shareSetID) {
  if (!CheckInit("SetOutputDeviceEffect")) return VX_NotInitialized;
  if (in_uFXIndex >= kMaxEffectsPerNode) return VX_InvalidParameter;
  AutoReserveMsg msg(QueuedMsgType_SetDeviceEffect, VxQueuedMsg::Sizeof_SetDeviceEffect());
  if (!msg.IsValid()) return msg.Failure();
  VxQueuedMsg_SetDeviceEffect* pl = msg.Payload<VxQueuedMsg_SetDeviceEffect>();
  VX_STORE_FIELD(pl->outputDeviceID, in_outputDeviceID);
  pl->uFXIndex = in_uFXIndex;
  pl->shareSetID = in_shareSetID;
  return VX_Success;
}

VXRESULT SetMixer(VxUniqueID in_audioNodeID, VxUniqueID) {
  if (!CheckInit("SetMixer")) return VX_NotInitialized;
  VX_ASSERT(in_audioNodeID != VX_INVALID_UNIQUE_ID && "in_audioNodeID != VX_INVALID_UNIQUE_ID");
  // A record of its own would reach no handler on the audio thread: nothing is queued.
  return VX_Success;
}

VXRESULT SetMixer(const char* in_pszBusName, VxUniqueID in_shareSetID) {
  const VxUniqueID id = BusIDOfName(in_pszBusName, "VX::SoundEngine::SetMixer");
  return id ? SetMixer(id, in_shareSetID) : VX_InvalidID;
}

VXRESULT SetMixer(const wchar_t* in_pszBusName, VxUniqueID in_shareSetID) {
  const NarrowedName name(in_pszBusName);
  return SetMixer(name.Get(), in_shareSetID);
}

VXRESULT SetBusConfig(VxUniqueID in_audioNodeID, VxChannelConfig in_channelConfig) {
  if (!CheckInit("SetBusConfig")) return VX_NotInitialized;
  VX_ASSERT(in_audioNodeID != VX_INVALID_UNIQUE_ID && "in_audioNodeID != VX_INVALID_UNIQUE_ID");
  AutoReserveMsg msg(QueuedMsgType_SetBusConfig, VxQueuedMsg::Sizeof_SetBusConfig());
  if (!msg.IsValid()) return msg.Failure();
  VxQueuedMsg_SetBusConfig* pl = msg.Payload<VxQueuedMsg_SetBusConfig>();
  pl->idBus = in_audioNodeID;
  pl->uChannelConfig = in_channelConfig.Serialize();
  return VX_Success;
}

VXRESULT SetBusConfig(const char* in_pszBusName, VxChannelConfig in_channelConfig) {
  const VxUniqueID id = BusIDOfName(in_pszBusName, "VX::SoundEngine::SetBusConfig");
  return id ? SetBusConfig(id, in_channelConfig) : VX_InvalidID;
}

VXRESULT SetBusConfig(const wchar_t* in_pszBusName, VxChannelConfig in_channelConfig) {
  const NarrowedName name(in_pszBusName);
  return SetBusConfig(name.Get(), in_channelConfig);
}

}  // namespace SoundEngine
}  // namespace VX
