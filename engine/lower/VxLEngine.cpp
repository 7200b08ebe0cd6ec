#include "lower/VxLEngine.h"

#include "output/VxOutputMgr.h"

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
  return CVxOutputMgr::InitMainDevice(in_mainOutput);
}

void CVxLEngine::Term() { CVxOutputMgr::Term(); }

VxUInt32 CVxLEngine::GetNumBufferNeededAndSubmit() { return CVxOutputMgr::GetNumBuffersNeeded(); }

VX::JobMgr::Job CVxLEngine::PerformAsync() {
  // No voices nor busses yet: the buffer is silence, delivered at once.
  ++s_uBuffersRendered;
  CVxOutputMgr::ConsumeBuffer();
  return VX::JobMgr::Job(VX_Success);
}
