#include "proxies/VxRendererProxyConnected.h"

#include "bank/VxBankMgr.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gamesync/VxEnvironmentsMgr.h"
#include "gamesync/VxGameSyncMgr.h"
#include "gamesync/VxStateMgr.h"
#include "hierarchy/VxSoundParams.h"
#include "lower/VxSpeakerVolumes.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorDataCreator.h"
#include "proxies/VxProxyRecords.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxEventExecution.h"
#include "soundengine/VxExternalSourceArray.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "soundengine/VxSoundEngineLimits.h"
#include "soundengine/VxSoundEngineListeners.h"
#include "soundengine/VxSoundEngineResets.h"

using namespace RendererProxyCommandData;
using ProxyCommandData::ReadAndRun;
namespace SE = VX::SoundEngine;

namespace {

// Values the records do not carry.
constexpr VxUInt32 kLinearCurve = 4;
constexpr VxUInt32 kLimitPriority = 1;
constexpr VxUInt8 kEmitterAndListener = 3;
constexpr VxUInt32 kUserBank = 0;
// Game objects from here up are reserved: the public call refuses them.
constexpr VxGameObjectID kFirstReservedGameObj = 0xFFFFFFFFFFFFFFE0ull;
// Game-parameter IDs of the MIDI controls.
constexpr VxUInt32 kLastMidiParameter = 133;
// Always asked of posted events: markers and music user cues.
constexpr VxUInt32 kAlwaysPostedFlags = 0x2004;
constexpr VxUInt32 kCustomParamReserved = 0x40000000;

VxGameSyncID GameOrMidiParameter(VxUInt32 in_id) {
  return VxGameSyncID(in_id >= 1 && in_id <= kLastMidiParameter ? VxGameSyncType_MIDIParameter
                                                                 : VxGameSyncType_GameParameter,
                      in_id);
}

// The tool's curve types index the manager's tables: a negative or too large one names no curve.
bool IsObsOccCurve(VxInt32 in_iX, VxInt32 in_iY) {
  return in_iX >= 0 && in_iX < CVxEnvironmentsMgr::MAX_CURVE_X_TYPES && in_iY >= 0 &&
         in_iY < CVxEnvironmentsMgr::MAX_CURVE_Y_TYPES;
}

// The bank thread's answer: the result alone, posted as one command-return item that reaches
// the tool as a reply arriving later.
void BankResultCallback(VxUInt32, const void*, VXRESULT in_eResult, void*) {
  CommandDataSerializer s;
  s.Put(static_cast<VxUInt32>(in_eResult));
  VxFixedLenDataCreator creator(VxMonitorData::MonitorDataCommandReturn, s.GetWrittenSize());
  VxInt32 written = 0;
  creator.WriteBytes(s.GetWrittenBytes(), (VxInt32)s.GetWrittenSize(), written);
}
void LoadBankCallback(VxUInt32 in_bankID, const void* in_p, VXRESULT in_eResult, void* in_pCookie) {
  BankResultCallback(in_bankID, in_p, in_eResult, in_pCookie);
}
void UnloadBankCallback(VxUInt32 in_bankID, const void* in_p, VXRESULT in_eResult, void* in_pCookie) {
  BankResultCallback(in_bankID, in_p, in_eResult, in_pCookie);
}

VxPlayingID Post(const PostEvent& in_rec) {
  const VxCustomParamType custom = ToolPostCustomParam(in_rec.m_customParam);
  // A replay host pumps the connection while the engine is not running: the post then reports
  // that and gives playing ID 0, which is the reply.
  const VxPlayingID id = SE::PostEvent(in_rec.m_eventID, in_rec.m_gameObj, in_rec.m_uFlags | kAlwaysPostedFlags,
                                       nullptr, nullptr, &custom);
  if (in_rec.m_iSeekMs != 0) SE::SeekOnEvent(in_rec.m_eventID, in_rec.m_gameObj, (VxTimeMs)in_rec.m_iSeekMs, false, id);
  return id;
}

// False when the offsets do not match the channel count: only as many as came may be read.
bool ListenerSpatialization(const SetListenerSpatialization& in_rec) {
  if (!in_rec.m_bHasOffsets) {
    SE::SetListenerSpatialization(in_rec.m_listener, in_rec.m_bSpatialized, in_rec.m_channelConfig, nullptr);
    return true;
  }
  const VxUInt32 uChannels = in_rec.m_channelConfig.uNumChannels;
  if (in_rec.m_offsets.m_uCount != uChannels) return false;  // refused with its buffer, and counted
  // A vector padded to whole groups of four, as the engine's speaker volumes are laid out.
  const VxUInt32 uSize = VX::SpeakerVolumes::Vector::GetRequiredSize(uChannels);
  VxReal32* pVector = static_cast<VxReal32*>(CommandDataSerializer::AllocArrayMem(uSize ? uSize : sizeof(VxReal32)));
  if (!pVector) return false;
  std::memset(pVector, 0, uSize);
  if (uChannels) std::memcpy(pVector, in_rec.m_offsets.m_pItems, uChannels * sizeof(VxReal32));
  SE::SetListenerSpatialization(in_rec.m_listener, in_rec.m_bSpatialized, in_rec.m_channelConfig, pVector);
  CommandDataSerializer::FreeArrayMem(pVector);
  return true;
}

void RtpcValue(const SetRTPCValue& in_rec) {
  if (!g_pGameSyncMgr) return;
  if (in_rec.m_rtpcID >= 1 && in_rec.m_rtpcID <= kLastMidiParameter) {
    CVxRegisteredObj* pObj = nullptr;
    if (in_rec.m_gameObj != VX_INVALID_GAME_OBJECT) {
      pObj = g_pRegistryMgr ? g_pRegistryMgr->GetObj(in_rec.m_gameObj) : nullptr;
      if (!pObj) return;  // an unregistered game object is ignored
    }
    g_pGameSyncMgr->SetMidiParameterValue(in_rec.m_rtpcID, VxRTPCKey(pObj), in_rec.m_fValue);
    return;
  }
  SE::SetRTPCValue(in_rec.m_rtpcID, in_rec.m_fValue, in_rec.m_gameObj, 0, kLinearCurve, in_rec.m_bBypassInterpolation);
}

// The text converted one byte a unit: what is not ASCII becomes '?'.
void MessageToMonitor(const PostMsgMonitor& in_rec) {
  if (!VxMonitor::Get() || !in_rec.m_param1.m_psz) return;
  constexpr VxUInt32 kMaxChars = 259;
  char text[kMaxChars + 1];
  const VxUInt32 uUnits = in_rec.m_param1.m_uLen ? in_rec.m_param1.m_uLen - 1 : 0;
  const VxUInt32 uChars = uUnits < kMaxChars ? uUnits : kMaxChars;
  const unsigned char* pUnits = reinterpret_cast<const unsigned char*>(in_rec.m_param1.m_psz);
  for (VxUInt32 i = 0; i < uChars; ++i) {
    char16_t c;
    std::memcpy(&c, pUnits + i * sizeof(char16_t), sizeof c);
    text[i] = c < 0x80 ? static_cast<char>(c) : '?';
  }
  text[uChars] = 0;
  VxMonitor::Monitor_PostString(text, VX::Monitor::ErrorLevel_Error,
                                VX::Monitor::MsgContext(0, VX_INVALID_GAME_OBJECT, 0, false));
}


}  // namespace

VxCustomParamType ToolPostCustomParam(VxUInt32 in_uValue) {
  VxCustomParamType custom;
  custom.customParam = in_uValue;
  custom.ui32Reserved = kCustomParamReserved | (in_uValue != 0 ? 1u : 0u);
  return custom;
}

bool RendererProxyConnected::HandleExecute(CommandDataSerializer& io_reader, CommandDataSerializer& io_reply) {
  ProxyCommandData::CommandData header;
  if (!ProxyCommandData::PeekHeader(io_reader, header)) return false;
  CommandDataSerializer& r = io_reader;
  switch (header.m_methodID) {
    case MethodConnectionHandshake:
      return ReadAndRun<ConnectionHandshake>(r, [&](const ConnectionHandshake& c) { return WriteHandshakeReply(c.m_param1.m_psz, io_reply); });
    case MethodEnableLiveAssetSwap:
      return ReadAndRun<EnableLiveAssetSwap>(r, [](const EnableLiveAssetSwap& c) {
        if (g_pBankManager) g_pBankManager->EnableLiveAssetSwap(c.m_param1);
        return true;
      });
    case MethodPostEvent:
      return ReadAndRun<PostEvent>(r, [&](const PostEvent& c) { return io_reply.Put(static_cast<VxUInt32>(Post(c))); });
    case MethodExecuteActionOnEvent:
      return ReadAndRun<ExecuteActionOnEvent>(r, [](const ExecuteActionOnEvent& c) {
        SE::ExecuteActionOnEvent(c.m_eventID, static_cast<VxActionOnEventType>(c.m_eActionType), c.m_gameObj,
                                 (VxTimeMs)c.m_iTransitionMs, c.m_eFadeCurve, 0);
        return true;
      });
    case MethodSeekOnEventMs:
      return ReadAndRun<SeekOnEventMs>(r, [](const SeekOnEventMs& c) {
        SE::SeekOnEvent(c.m_eventID, (VxGameObjectID)c.m_gameObj, (VxTimeMs)c.m_iPositionMs, c.m_bSnapToMarker,
                        c.m_playingID);
        return true;
      });
    case MethodSeekOnEventPct:
      return ReadAndRun<SeekOnEventPct>(r, [](const SeekOnEventPct& c) {
        SE::SeekOnEvent(c.m_eventID, (VxGameObjectID)c.m_gameObj, c.m_fPercent, c.m_bSnapToMarker, c.m_playingID);
        return true;
      });
    case MethodRegisterGameObj:
      return ReadAndRun<RegisterGameObj>(r, [](const RegisterGameObj& c) {
        if (c.m_param1 < kFirstReservedGameObj)
          SE::RegisterGameObj(c.m_param1, c.m_param2.m_psz);
        else if (g_pRegistryMgr)
          g_pRegistryMgr->RegisterObject(c.m_param1, c.m_param2.m_psz);
        return true;
      });
    case MethodUnregisterGameObj:
      return ReadAndRun<UnregisterGameObj>(r, [](const UnregisterGameObj& c) {
        if (c.m_param1 == VX_INVALID_GAME_OBJECT)
          SE::UnregisterAllGameObj();
        else
          SE::UnregisterGameObj(c.m_param1);
        return true;
      });
    case MethodSetListeners:
      return ReadAndRun<SetListeners>(r, [](const SetListeners& c) {
        SE::SetListeners(c.m_param1, c.m_param2.m_pItems, c.m_param2.m_uCount);
        return true;
      });
    case MethodSetScalingFactor:
      return ReadAndRun<SetScalingFactor>(r, [](const SetScalingFactor& c) {
        SE::SetScalingFactor(c.m_param1, c.m_param2);
        return true;
      });
    case MethodSetScalingFactor2:
      return ReadAndRun<SetScalingFactor2>(r, [](const SetScalingFactor2& c) {
        SE::SetScalingFactor(c.m_param1, c.m_param2);
        return true;
      });
    case MethodSetAttenuationPreview:
      return ReadAndRun<SetAttenuationPreview>(r, [](const SetAttenuationPreview& c) {
        if (g_pRegistryMgr) g_pRegistryMgr->SetAttenuationPreview(c.m_af[0], c.m_af[1], c.m_af[2], c.m_af[3], c.m_af[4], c.m_af[5]);
        return true;
      });
    case MethodResetAttenuationPreview:
      return ReadAndRun<ResetAttenuationPreview>(r, [](const ResetAttenuationPreview&) {
        if (g_pRegistryMgr) g_pRegistryMgr->ResetAttenuationPreview();
        return true;
      });
    case MethodSetPosition:
      return ReadAndRun<SetPosition>(r, [](const SetPosition& c) {
        SE::SetPosition(c.m_param1, c.m_param2, kEmitterAndListener);
        return true;
      });
    case MethodSetMultiplePositions:
      return ReadAndRun<SetMultiplePositions>(r, [](const SetMultiplePositions& c) {
        // The engine takes the count in 16 bits.
        SE::SetMultiplePositions(c.m_gameObj, c.m_positions.m_pItems, (VxUInt16)c.m_positions.m_uCount,
                                 (VxUInt8)c.m_eMultiPositionType, kEmitterAndListener);
        return true;
      });
    case MethodSetListenerSpatialization:
      return ReadAndRun<SetListenerSpatialization>(r, ListenerSpatialization);
    case MethodSetPanningRule:
      return ReadAndRun<SetPanningRule>(r, [](const SetPanningRule&) { return true; });
    case MethodSetRTPCValue:
      return ReadAndRun<SetRTPCValue>(r, [](const SetRTPCValue& c) { RtpcValue(c); return true; });
    case MethodSetDefaultRTPCValue:
      return ReadAndRun<SetDefaultRTPCValue>(r, [](const SetDefaultRTPCValue& c) {
        if (g_pGameSyncMgr) g_pGameSyncMgr->SetDefaultGameSyncValue(GameOrMidiParameter(c.m_param1), c.m_param2);
        return true;
      });
    case MethodSetRTPCRamping:
      return ReadAndRun<SetRTPCRamping>(r, [](const SetRTPCRamping& c) {
        if (g_pGameSyncMgr)
          g_pGameSyncMgr->SetGameParameterInterpolation(
              c.m_rtpcID, VxTransitionRamping((VxTransitionRampingType)c.m_eRampingType, c.m_fRampUp, c.m_fRampDown));
        return true;
      });
    case MethodBindRTPCToBuiltIn:
      return ReadAndRun<BindRTPCToBuiltIn>(r, [](const BindRTPCToBuiltIn& c) {
        if (g_pGameSyncMgr) g_pGameSyncMgr->BindGameParameterToBuiltIn(c.m_param1, (VxBuiltInParam)c.m_param2);
        return true;
      });
    case MethodResetRTPC:
      return ReadAndRun<ResetRTPC>(r, [](const ResetRTPC& c) {
        SE::ResetRTPC(c.m_param1, 0);
        return true;
      });
    case MethodResetRTPCValue:
      return ReadAndRun<ResetRTPCValue>(r, [](const ResetRTPCValue& c) {
        SE::ResetRTPCValue(c.m_rtpcID, c.m_gameObj, 0, kLinearCurve, c.m_bBypassInterpolation);
        return true;
      });
    case MethodSetSwitch:
      return ReadAndRun<SetSwitch>(r, [](const SetSwitch& c) {
        SE::SetSwitch(c.m_switchGroup, c.m_switchState, c.m_gameObj);
        return true;
      });
    case MethodResetSwitches:
      return ReadAndRun<ResetSwitches>(r, [](const ResetSwitches& c) {
        SE::ResetSwitches(c.m_param1);
        return true;
      });
    case MethodPostTrigger:
      return ReadAndRun<PostTrigger>(r, [](const PostTrigger& c) {
        SE::PostTrigger(c.m_param1, c.m_param2);
        return true;
      });
    case MethodResetAllStates:
      return ReadAndRun<ResetAllStates>(r, [](const ResetAllStates&) {
        if (g_pStateMgr) g_pStateMgr->ResetAllStates();
        return true;
      });
    case MethodResetRndSeqCntrPlaylists:
      return ReadAndRun<ResetRndSeqCntrPlaylists>(r, [](const ResetRndSeqCntrPlaylists&) {
        if (g_pIndex) g_pIndex->ResetRndSeqCntrPlaylists();
        return true;
      });
    case MethodSetGameObjectAuxSendValues:
      return ReadAndRun<SetGameObjectAuxSendValues>(r, [](const SetGameObjectAuxSendValues& c) {
        const VxUInt32 uCount = c.m_values.m_uCount;
        VxAuxSendValue* pSends = nullptr;
        if (uCount) {
          pSends = static_cast<VxAuxSendValue*>(CommandDataSerializer::AllocArrayMem((VxUInt64)uCount * sizeof(VxAuxSendValue)));
          if (!pSends) return false;
          for (VxUInt32 i = 0; i < uCount; ++i)
            pSends[i] = VxAuxSendValue{c.m_values.m_pItems[i].listenerID, c.m_values.m_pItems[i].auxBusID,
                                       c.m_values.m_pItems[i].fControlValue};
        }
        SE::SetGameObjectAuxSendValues(c.m_gameObj, pSends, uCount);
        CommandDataSerializer::FreeArrayMem(pSends);
        return true;
      });
    case MethodSetGameObjectOutputBusVolume:
      return ReadAndRun<SetGameObjectOutputBusVolume>(r, [](const SetGameObjectOutputBusVolume& c) {
        SE::SetGameObjectOutputBusVolume(c.m_emitter, c.m_listener, c.m_fVolume);
        return true;
      });
    case MethodSetObjectObstructionAndOcclusion:
      return ReadAndRun<SetObjectObstructionAndOcclusion>(r, [](const SetObjectObstructionAndOcclusion& c) {
        SE::SetObjectObstructionAndOcclusion(c.m_emitter, c.m_listener, c.m_fObstruction, c.m_fOcclusion);
        return true;
      });
    case MethodSetMultipleObstructionAndOcclusion:
      return ReadAndRun<SetMultipleObstructionAndOcclusion>(r, [](const SetMultipleObstructionAndOcclusion& c) {
        SE::SetMultipleObstructionAndOcclusion(c.m_emitter, c.m_listener, c.m_values.m_pItems, c.m_values.m_uCount);
        return true;
      });
    case MethodSetObsOccCurve:
      return ReadAndRun<SetObsOccCurve>(r, [](const SetObsOccCurve& c) {
        if (g_pEnvironmentMgr && IsObsOccCurve(c.m_iCurveX, c.m_iCurveY))
          g_pEnvironmentMgr->SetObsOccCurve((CVxEnvironmentsMgr::eCurveXType)c.m_iCurveX,
                                            (CVxEnvironmentsMgr::eCurveYType)c.m_iCurveY,
                                            (VxUInt16)c.m_curve.m_points.m_uCount, c.m_curve.m_points.m_pItems,
                                            (VxCurveScaling)c.m_curve.m_eScaling);
        return true;
      });
    case MethodSetObsOccCurveEnabled:
      return ReadAndRun<SetObsOccCurveEnabled>(r, [](const SetObsOccCurveEnabled& c) {
        if (g_pEnvironmentMgr && IsObsOccCurve(c.m_iCurveX, c.m_iCurveY))
          g_pEnvironmentMgr->SetCurveEnabled((CVxEnvironmentsMgr::eCurveXType)c.m_iCurveX,
                                             (CVxEnvironmentsMgr::eCurveYType)c.m_iCurveY, c.m_bEnabled);
        return true;
      });
    case MethodAddSwitchRTPC:
      return ReadAndRun<AddSwitchRTPC>(r, [](const AddSwitchRTPC& c) {
        if (g_pGameSyncMgr)
          g_pGameSyncMgr->BindGameSyncTo(VxGameSyncID((VxGameSyncType)c.m_eGameSyncType, c.m_gameSyncID),
                                         VxGameSyncID(VxGameSyncType_Switch, c.m_switchGroup), c.m_points.m_pItems,
                                         c.m_points.m_uCount);
        return true;
      });
    case MethodRemoveSwitchRTPC:
      return ReadAndRun<RemoveSwitchRTPC>(r, [](const RemoveSwitchRTPC& c) {
        if (g_pGameSyncMgr) g_pGameSyncMgr->UnbindGameSync(VxGameSyncID(VxGameSyncType_Switch, c.m_param1));
        return true;
      });
    case MethodSetFilterBehavior:
      return ReadAndRun<SetFilterBehavior>(r, [](const SetFilterBehavior& c) {
        VxFilterBehavior::Set(c.m_param1);
        return true;
      });
    case MethodSetVolumeThreshold:
      return ReadAndRun<SetVolumeThreshold>(r, [](const SetVolumeThreshold& c) {
        SE::SetVolumeThresholdInternal(c.m_param1, kLimitPriority);
        return true;
      });
    case MethodSetMaxNumVoicesLimit:
      return ReadAndRun<SetMaxNumVoicesLimit>(r, [](const SetMaxNumVoicesLimit& c) {
        SE::SetMaxNumVoicesLimitInternal(c.m_param1, kLimitPriority);
        return true;
      });
    case MethodSetMaxNumDangerousVirtVoicesLimit:
      return ReadAndRun<SetMaxNumDangerousVirtVoicesLimit>(r, [](const SetMaxNumDangerousVirtVoicesLimit& c) {
        SE::SetMaxNumDangerousVirtVoicesLimitInternal(c.m_param1, kLimitPriority);
        return true;
      });
    case MethodPostMsgMonitor:
      return ReadAndRun<PostMsgMonitor>(r, [](const PostMsgMonitor& c) { MessageToMonitor(c); return true; });
    case MethodStopAll:
      return ReadAndRun<StopAll>(r, [](const StopAll& c) {
        SE::StopAll(c.m_param1);
        return true;
      });
    case MethodExecuteActionOnPlayingID:
      return ReadAndRun<ExecuteActionOnPlayingID>(r, [](const ExecuteActionOnPlayingID& c) {
        SE::ExecuteActionOnPlayingID(static_cast<VxActionOnEventType>(c.m_eActionType), c.m_playingID,
                                     (VxTimeMs)c.m_iTransitionMs, c.m_eFadeCurve);
        return true;
      });
    case MethodRegisterPluginDLL:
      return ReadAndRun<RegisterPluginDLL>(r, [](const RegisterPluginDLL& c) {
        SE::RegisterPluginDLL(c.m_param1.m_psz, nullptr);
        return true;
      });
    case MethodMonitoringMuteGameObj:
      return ReadAndRun<MonitoringMuteGameObj>(r, [](const MonitoringMuteGameObj& c) {
        if (g_pRegistryMgr) g_pRegistryMgr->MonitoringMuteGameObj(c.m_param1, c.m_param2, true);
        return true;
      });
    case MethodMonitoringSoloGameObj:
      return ReadAndRun<MonitoringSoloGameObj>(r, [](const MonitoringSoloGameObj& c) {
        if (g_pRegistryMgr) g_pRegistryMgr->MonitoringSoloGameObj(c.m_param1, c.m_param2, true);
        return true;
      });
    case MethodAddDefaultListeners:
      return ReadAndRun<AddDefaultListeners>(r, [](const AddDefaultListeners& c) {
        for (VxUInt32 i = 0; i < c.m_param1.m_uCount; ++i) SE::AddDefaultListener(c.m_param1.m_pItems[i]);
        return true;
      });
    case MethodSetOutputSettings:
      return ReadAndRun<SetOutputSettings>(r, [](const SetOutputSettings&) { return true; });
    case MethodLoadBank:
      return ReadAndRun<LoadBank>(r, [](const LoadBank& c) {
        VxUInt32 bankID = 0;
        SE::LoadBank(c.m_param1.m_psz, LoadBankCallback, nullptr, bankID, kUserBank);
        return true;
      });
    case MethodUnloadBank:
      return ReadAndRun<UnloadBank>(r, [](const UnloadBank& c) {
        SE::UnloadBank(c.m_param1.m_psz, nullptr, UnloadBankCallback, nullptr, kUserBank);
        return true;
      });
    default:
      return false;
  }
}
