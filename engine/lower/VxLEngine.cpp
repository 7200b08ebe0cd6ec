#include "lower/VxLEngine.h"

#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "bus/VxEffectsMgr.h"
#include "memory/VxMemoryMgr.h"
#include "output/VxiOSContext.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace VxAudioLibSettings {
VxUInt32 g_pipelineCoreFrequency = 48000;
VxUInt32 g_uNumSamplesPerFrame = 512;
VxUInt32 g_msPerBufferTick = 10;
}  // namespace VxAudioLibSettings

VxPlatformInitSettings CVxLEngine::s_platformSettings;
VxUInt32 CVxLEngine::s_uBuffersRendered = 0;
VxUInt32 CVxLEngineCmds::s_uSyncCount = 0;

void CVxLEngine::GetDefaultPlatformInitSettings(VxPlatformInitSettings& out_settings) {
  VXPLATFORM::VxGetDefaultHighPriorityThreadProperties(out_settings.threadLEngine);
  VXPLATFORM::VxGetDefaultThreadProperties(out_settings.threadBankManager);
  VXPLATFORM::VxGetDefaultThreadProperties(out_settings.threadMonitor);
  out_settings.uSampleRate = 48000;
  out_settings.uNumRefillsInVoice = 4;
  out_settings.bVerboseSink = false;
  out_settings.eAudioSessionCategory = 1;
  out_settings.eAudioSessionCategoryOptions = 0;
  out_settings.eAudioSessionMode = 0;
  out_settings.eAudioAPI = 3;
}

void CVxLEngine::GetDefaultOutputSettings(VxOutputSettings& out_settings) { out_settings = VxOutputSettings(); }

void CVxLEngine::ApplyGlobalSettings(const VxPlatformInitSettings* in_pSettings) {
  if (in_pSettings)
    s_platformSettings = *in_pSettings;
  else
    GetDefaultPlatformInitSettings(s_platformSettings);
}

VXRESULT CVxLEngine::Init(VxUInt32 in_uNumSamplesPerFrame, const VxOutputSettings& in_mainOutput) {
  if (s_platformSettings.uSampleRate == 0) GetDefaultPlatformInitSettings(s_platformSettings);
  VxAudioLibSettings::g_pipelineCoreFrequency = s_platformSettings.uSampleRate;
  VxAudioLibSettings::g_uNumSamplesPerFrame = in_uNumSamplesPerFrame;
  VxAudioLibSettings::g_msPerBufferTick =
      (VxUInt32)(in_uNumSamplesPerFrame * 1000u / (s_platformSettings.uSampleRate ? s_platformSettings.uSampleRate : 48000u));
  s_uBuffersRendered = 0;
  // The platform context and the plug-in registry come before the output, whose sink is a plug-in.
  VXRESULT eRes = InitPlatformContext();
  if (eRes == VX_Success) eRes = CVxEffectsMgr::Init(g_settings.szPluginLibraryPath);
  if (eRes != VX_Success) return eRes;
  return CVxOutputMgr::InitMainDevice(in_mainOutput);
}

// Safe after a partial Init: each step undoes only what exists.
void CVxLEngine::Term() {
  CVxOutputMgr::Term();
  CVxEffectsMgr::Term();
  TermPlatformContext();
}

VX::IVxPlatformContext* CVxLEngine::m_pPlatformContext = nullptr;

VXRESULT CVxLEngine::InitPlatformContext() {
  if (m_pPlatformContext) return VX_Success;
  m_pPlatformContext = VxNew(VxMemID_SoundEngine, CVxiOSContext)();
  return m_pPlatformContext ? VX_Success : VX_InsufficientMemory;
}

void CVxLEngine::TermPlatformContext() {
  VxDelete(VxMemID_SoundEngine, m_pPlatformContext);
  m_pPlatformContext = nullptr;
}

VxUInt32 CVxLEngine::GetNumBufferNeededAndSubmit() { return CVxOutputMgr::GetNumBuffersNeeded(); }

VX::JobMgr::Job CVxLEngine::PerformAsync() {
  // No voices nor busses yet: the buffer is silence, delivered at once.
  ++s_uBuffersRendered;
  CVxOutputMgr::ConsumeBuffer();
  return VX::JobMgr::Job(VX_Success);
}

void CVxLEngine::SetPanningRule(VxOutputDeviceID in_idOutput, VxUInt32 in_eRule) {
  if (VxDevice* pDevice = CVxOutputMgr::GetDevice(in_idOutput)) pDevice->SetPanningRule((VxUInt8)in_eRule);
}
