// The engine limits that the game, the authoring tool and the Init bank set, each with the
// priority of its setter; the job workers' maximum; the configuration of the output devices
// (speaker configuration, panning rule, speaker angles), read under the global lock once the main
// device exists, changed through command-queue records.
#include <cmath>
#include <cstring>

#include "base/VxMath.h"
#include "base/VxPlatform.h"
#include "events/VxURenderer.h"
#include "jobs/VxGlobalLock.h"
#include "jobs/VxJobMgr.h"
#include "lower/VxVolumeThreshold.h"
#include "memory/VxMemoryMgr.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "panning/VxSpeakerPan.h"
#include "panning/VxSpeakerVolumes.h"
#include "soundengine/VxCallFrame.h"
#include "soundengine/VxSoundEngineLimits.h"

using namespace VX::Monitor;

namespace VX {
namespace SoundEngine {
namespace {

using namespace CallFrame;

constexpr VxReal32 kDefaultVolumeThresholdDB = -96.3f;
constexpr VxReal32 kDefaultVolumeThreshold = 1.0f / 65536.0f;
constexpr VxUInt16 kDefaultMaxVoices = 0xFFFF;
constexpr VxUInt16 kDefaultMaxDangerousVirtVoices = 0xFFFF;
// No setter yet: any priority applies.
constexpr VxUInt32 kLoadPriority = 3;

struct Limits {
  VxUInt32 eVolumePriority = kLoadPriority;
  VxUInt16 uMaxVoices = kDefaultMaxVoices;
  VxUInt32 eMaxVoicesPriority = kLoadPriority;
  VxUInt16 uMaxDangerous = kDefaultMaxDangerousVirtVoices;
  VxUInt32 eMaxDangerousPriority = kLoadPriority;
};
Limits g_limits;
// The game, the authoring tool and the bank thread set the limits from their own threads: the
// priority test and the store happen together, so that a write of lower priority never lands
// after one of higher priority that already reported success.
CVxLock g_limitsLock;

// Applies the request when its priority number is not above the stored one, which it takes.
bool TakePriority(VxUInt32& io_eStored, VxUInt32 in_eRequest) {
  if (in_eRequest > io_eStored) return false;
  io_eStored = in_eRequest;
  return true;
}

// True once the main device is up; else code 205 naming the call and false. The device queries
// then take the global lock for the rest of the call.
bool ReadyForDeviceQuery(const char* in_pszCall) {
  if (WaitSoundEngineInit() == VX_Success) return true;
  Report::PostString(ErrorCode_SoundEngineNotInit, ErrorLevel_Error, in_pszCall);
  return false;
}

VXRESULT DeviceNotFound(const char* in_pszCall) {
  Report::PostString(ErrorCode_AudioDeviceNotFound, ErrorLevel_Error, in_pszCall);
  return VX_IDNotFound;
}

}  // namespace

VXRESULT WaitSoundEngineInit() {
  if (!g_pAudioMgr || !IsInitialized()) return VX_NotInitialized;
  if (!CVxOutputMgr::MainDeviceInitialized()) {
    // The audio thread creates the main device on its first frames: until it has one, wake it.
    while (CVxOutputMgr::WaitingForMainDevice() && CVxOutputMgr::NumDevices() == 0) {
      g_pAudioMgr->WakeupEventsConsumer();
      VXPLATFORM::VxSleep(5);
    }
    for (VxUInt32 i = 0; i < 200 && CVxOutputMgr::WaitingForMainDevice(); ++i) {
      RenderAudio(true);
      g_pAudioMgr->WakeupEventsConsumer();
      VXPLATFORM::VxSleep(5);
    }
  }
  return CVxOutputMgr::MainDeviceInitialized() ? VX_Success : VX_InitBankNotLoaded;
}

// ---- Limits ----

VXRESULT SetVolumeThreshold(VxReal32 in_fDB) {
  if (!VxMath::IsValidFloatInput(in_fDB)) return RefuseFloat("in_fVolumeThresholdDB", "VX::SoundEngine::SetVolumeThreshold");
  return SetVolumeThresholdInternal(in_fDB, 0);
}

VXRESULT SetVolumeThresholdInternal(VxReal32 in_fDB, VxUInt32 in_ePriority) {
  if (!(in_fDB >= kDefaultVolumeThresholdDB && in_fDB <= 0.f))
    return RefuseParam("in_fVolumeThresholdDB", "VX::SoundEngine::SetVolumeThresholdInternal");
  VxAutoLock<CVxLock> lock(g_limitsLock);
  if (!TakePriority(g_limits.eVolumePriority, in_ePriority)) return VX_Success;
  // The exact conversion and the fast one the voices use can differ in the last bits: the
  // larger keeps every level the fast road computes at the threshold inaudible.
  const VxReal32 fExact = (VxReal32)std::pow(10.0, (double)in_fDB * 0.05);
  const VxReal32 fFast = VxMath::dBToLin(in_fDB);
  const VxReal32 fLin = fExact > fFast ? fExact : fFast;
  VX_ASSERT(fLin >= 0.f && fLin <= 1.f);
  VxAudioLibSettings::g_fVolumeThreshold = fLin;
  VxAudioLibSettings::g_fVolumeThresholdDB = in_fDB;
  return VX_Success;
}

VXRESULT SetMaxNumVoicesLimitInternal(VxUInt16 in_uMax, VxUInt32 in_ePriority) {
  if (in_uMax == 0) return RefuseParam("in_maxNumberVoices", "VX::SoundEngine::SetMaxNumVoicesLimit");
  VxAutoLock<CVxLock> lock(g_limitsLock);
  if (TakePriority(g_limits.eMaxVoicesPriority, in_ePriority)) {
    g_limits.uMaxVoices = in_uMax;
    CVxURenderer::SetMaxNumVoicesLimit(in_uMax);
  }
  return VX_Success;
}

VXRESULT SetMaxNumDangerousVirtVoicesLimitInternal(VxUInt16 in_uMax, VxUInt32 in_ePriority) {
  VxAutoLock<CVxLock> lock(g_limitsLock);
  if (TakePriority(g_limits.eMaxDangerousPriority, in_ePriority)) {
    g_limits.uMaxDangerous = in_uMax;
    CVxURenderer::SetMaxNumDangerousVirtVoices(in_uMax);
  }
  return VX_Success;
}

VxReal32 GetVolumeThreshold() { return VxAudioLibSettings::g_fVolumeThresholdDB; }
VxReal32 GetVolumeThresholdLinear() { return VxAudioLibSettings::g_fVolumeThreshold; }
VxUInt16 GetMaxNumVoicesLimit() { return g_limits.uMaxVoices; }
VxUInt16 GetMaxNumDangerousVirtVoicesLimit() { return g_limits.uMaxDangerous; }
void ResetEngineLimits() {
  VxAutoLock<CVxLock> lock(g_limitsLock);
  g_limits = Limits();
  VxAudioLibSettings::g_fVolumeThreshold = kDefaultVolumeThreshold;
  VxAudioLibSettings::g_fVolumeThresholdDB = kDefaultVolumeThresholdDB;
}

VXRESULT SetJobMgrMaxActiveWorkers(VxUInt32 in_uJobType, VxUInt32 in_uMaxActiveWorkers) {
  if (!CheckInit("SetJobMgrMaxActiveWorkers")) return VX_NotInitialized;
  if (!VX::JobMgr::HasRequestWorkerCallback()) return VX_NotInitialized;
  if (in_uJobType >= VX_NUM_EXTERNAL_JOB_TYPES || in_uMaxActiveWorkers == 0) return VX_InvalidParameter;
  VX::JobMgr::SetMaxActiveWorkers(in_uJobType, in_uMaxActiveWorkers);
  return VX_Success;
}

// ---- Output-device configuration ----

VxChannelConfig GetSpeakerConfiguration(VxOutputDeviceID in_idOutput) {
  if (!ReadyForDeviceQuery("VX::SoundEngine::GetSpeakerConfiguration")) return VxChannelConfig();
  CVxFunctionCritical globalLock;
  VxDevice* pDevice = CVxOutputMgr::GetDevice(in_idOutput);
  if (!pDevice || !pDevice->HasSink()) return VxChannelConfig();
  VxChannelConfig config = pDevice->GetSpeakerConfig();
  // An object sink: what the main mix holds.
  if (config.eConfigType == VX_ChannelConfigType_Objects && pDevice->GetMainMixBuffer().HasData())
    config = pDevice->GetMainMixBuffer().GetChannelConfig();
  return config;
}

VXRESULT GetOutputDeviceConfiguration(VxOutputDeviceID in_idOutput, VxChannelConfig& out_config,
                                      Vx3DAudioSinkCapabilities& out_caps) {
  static const char* const kCall = "VX::SoundEngine::GetOutputDeviceConfiguration";
  if (!ReadyForDeviceQuery(kCall)) return VX_NotInitialized;
  CVxFunctionCritical globalLock;
  VxDevice* pDevice = CVxOutputMgr::GetDevice(in_idOutput);
  if (!pDevice || !pDevice->HasSink()) return DeviceNotFound(kCall);
  out_config = pDevice->GetSpeakerConfig();
  out_caps = pDevice->GetSink3DAudioCapabilities();
  return VX_Success;
}

VXRESULT GetPanningRule(VxUInt32& out_ePanningRule, VxOutputDeviceID in_idOutput) {
  static const char* const kCall = "VX::SoundEngine::GetPanningRule";
  if (!ReadyForDeviceQuery(kCall)) return VX_NotInitialized;
  CVxFunctionCritical globalLock;
  VxDevice* pDevice = CVxOutputMgr::GetDevice(in_idOutput);
  if (!pDevice) return DeviceNotFound(kCall);
  out_ePanningRule = pDevice->GetPanningRule();
  return VX_Success;
}

VXRESULT SetPanningRule(VxUInt32 in_ePanningRule, VxOutputDeviceID in_idOutput) {
  if (!CheckInit("SetPanningRule")) return VX_NotInitialized;
  AutoReserveMsg msg(QueuedMsgType_SetPanningRule, VxQueuedMsg::Sizeof_SetPanningRule());
  if (!msg.IsValid()) return msg.Failure();
  VxQueuedMsg_SetPanningRule* pl = msg.Payload<VxQueuedMsg_SetPanningRule>();
  VX_STORE_FIELD(pl->idOutput, in_idOutput);
  pl->panRule = (VxUInt8)in_ePanningRule;
  return VX_Success;
}

VXRESULT GetSpeakerAngles(VxReal32* out_pfAngles, VxUInt32& io_uNumAngles, VxReal32& out_fHeightAngle,
                          VxOutputDeviceID in_idOutput) {
  static const char* const kCall = "VX::SoundEngine::GetSpeakerAngles";
  if (!ReadyForDeviceQuery(kCall)) return VX_NotInitialized;
  CVxFunctionCritical globalLock;
  VxDevice* pDevice = CVxOutputMgr::GetDevice(in_idOutput);
  if (!pDevice) return DeviceNotFound(kCall);
  return pDevice->GetSpeakerAngles(out_pfAngles, io_uNumAngles, out_fHeightAngle);
}

VXRESULT SetSpeakerAngles(const VxReal32* in_pfAngles, VxUInt32 in_uNumAngles, VxReal32 in_fHeightAngle,
                          VxOutputDeviceID in_idOutput) {
  static const char* const kCall = "VX::SoundEngine::SetSpeakerAngles";
  if (!CheckInit("SetSpeakerAngles")) return VX_NotInitialized;
  const VxUInt32 uNeeded = GetNumberOfAnglesForConfig(VX_SPEAKER_SETUP_DEFAULT_PLANE);
  if (!in_pfAngles || in_uNumAngles < uNeeded) {
    VX_ASSERT(!"Invalid speaker angles");
    return RefuseParam(in_pfAngles ? "in_uNumAngles" : "in_pfSpeakerAngles", kCall);
  }
  for (VxUInt32 i = 0; i < in_uNumAngles; ++i)
    if (!VxMath::IsValidFloatInput(in_pfAngles[i])) return RefuseFloat("in_pfSpeakerAngles", kCall);
  if (CVxSpeakerPan::ValidateSpeakerAngles(in_pfAngles, in_uNumAngles) != VX_Success)
    return RefuseParam("Speaker angles do not meet the  specifications", kCall);
  AutoReserveMsg msg(QueuedMsgType_SetSpeakerAngles, VxQueuedMsg::Sizeof_SetSpeakerAngles());
  if (!msg.IsValid()) return msg.Failure();
  VxQueuedMsg_SetSpeakerAngles* pl = msg.Payload<VxQueuedMsg_SetSpeakerAngles>();
  VxReal32* pCopy = static_cast<VxReal32*>(VxAlloc(VxMemID_Object, sizeof(VxReal32) * in_uNumAngles));
  if (!pCopy) {
    msg.Cancel();
    return VX_InsufficientMemory;
  }
  std::memcpy(pCopy, in_pfAngles, sizeof(VxReal32) * in_uNumAngles);
  pl->pfSpeakerAngles = pCopy;
  pl->uNumAngles = in_uNumAngles;
  pl->fHeightAngle = in_fHeightAngle;
  VX_STORE_FIELD(pl->idOutput, in_idOutput);
  return VX_Success;
}

}  // namespace SoundEngine
}  // namespace VX
