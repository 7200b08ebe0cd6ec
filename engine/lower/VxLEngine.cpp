#include "lower/VxLEngine.h"

#include "output/VxDevice.h"
#include "stream/IVxStreamMgr.h"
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

void CVxLEngine::GetDefaultPlatformThreadInitSettings(VxPlatformInitSettings& out_settings) {
  VXPLATFORM::VxGetDefaultHighPriorityThreadProperties(out_settings.threadLEngine);
  VXPLATFORM::VxGetDefaultHighPriorityThreadProperties(out_settings.threadOutputMgr);
  VXPLATFORM::VxGetDefaultThreadProperties(out_settings.threadBankManager);
  VXPLATFORM::VxGetDefaultHighPriorityThreadProperties(out_settings.threadMonitor);
}

void CVxLEngine::GetDefaultPlatformInitSettings(VxPlatformInitSettings& out_settings) {
  GetDefaultPlatformThreadInitSettings(out_settings);
  out_settings.uSampleRate = 48000;
  out_settings.uNumRefillsInVoice = 4;
  out_settings.bVerboseSink = false;
}

void CVxLEngine::GetDefaultOutputSettingsCommon(VxOutputSettings& out_settings) {
  out_settings.audioDeviceShareset = 0;
  out_settings.idDevice = 0;
  out_settings.ePanningRule = VxPanningRule_Speakers;
  out_settings.channelConfig.Clear();
}

void CVxLEngine::GetDefaultOutputSettings(VxOutputSettings& out_settings) { GetDefaultOutputSettingsCommon(out_settings); }

void CVxLEngine::ApplyGlobalSettings(VxPlatformInitSettings* io_pSettings) {
  if (!io_pSettings) {
    GetDefaultPlatformInitSettings(s_platformSettings);
    return;
  }
  s_platformSettings = *io_pSettings;
  if (s_platformSettings.uNumRefillsInVoice == 0) s_platformSettings.uNumRefillsInVoice = 4;
  *io_pSettings = s_platformSettings;
}

void CVxLEngine::OnThreadEnd() { CVxOutputMgr::Term(); }

VXRESULT CVxLEngine::Init(VxUInt32 in_uNumSamplesPerFrame, const VxOutputSettings& in_mainOutput) {
  if (s_platformSettings.uSampleRate == 0) GetDefaultPlatformInitSettings(s_platformSettings);
  VxAudioLibSettings::g_pipelineCoreFrequency = s_platformSettings.uSampleRate;
  VxAudioLibSettings::g_uNumSamplesPerFrame = in_uNumSamplesPerFrame;
  VxAudioLibSettings::g_msPerBufferTick =
      (VxUInt32)(in_uNumSamplesPerFrame * 1000u / (s_platformSettings.uSampleRate ? s_platformSettings.uSampleRate : 48000u));
  s_uBuffersRendered = 0;
  VXRESULT eRes = SoftwareInit();
  if (eRes != VX_Success) return eRes;
  return CVxOutputMgr::InitMainDevice(in_mainOutput);
}

VXRESULT CVxLEngine::SoftwareInit() {
  if (!VX::MemoryMgr::IsInitialized()) {
    VX_ASSERT(!"Memory manager does not exist");
    return VX_Fail;
  }
  if (!VX::IVxStreamMgr::Get()) {
    VX_ASSERT(!"Stream manager does not exist");
    return VX_Fail;
  }
  // The platform context and the plug-in registry come before the output, whose sink is a plug-in.
  VXRESULT eRes = InitPlatformContext();
  if (eRes == VX_Success) eRes = CVxEffectsMgr::Init(g_settings.szPluginLibraryPath);
  if (eRes == VX_Success) eRes = CVxLEngineCmds::Init();
  if (eRes == VX_Success) eRes = m_vplAdjacencyMatrix.Init(64, 64);
  return eRes;
}

// Safe after a partial Init: each step undoes only what exists.
void CVxLEngine::Term() {
  CVxOutputMgr::Term();
  SoftwareTerm();
}

void CVxLEngine::SoftwareTerm() {
  CVxLEngineCmds::Term();
  m_arrayVPLs.Term();
  m_sortScratch.Term();
  m_Sources.Term();
  m_vplAdjacencyMatrix.Term();
  CVxEffectsMgr::Term();
  TermPlatformContext();
  m_bVPLsDirty = false;
  m_eGraphState = GraphState_None;
  m_uLastStarvationTime = 0;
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

VX::JobMgr::Job CVxLEngine::PerformAsync() { return SoftwarePerformAsync(); }

void CVxLEngine::SetPanningRule(VxOutputDeviceID in_idOutput, VxUInt32 in_eRule) {
  if (VxDevice* pDevice = CVxOutputMgr::GetDevice(in_idOutput)) pDevice->SetPanningRule((VxUInt8)in_eRule);
}
