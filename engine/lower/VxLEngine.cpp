#include "lower/VxLEngine.h"

#include "output/VxDevice.h"
#include "stream/IVxStreamMgr.h"
#include "output/VxOutputMgr.h"
#include "bus/VxEffectsMgr.h"
#include "dsp/VxMixer.h"
#include "dsp/VxResampler.h"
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

void CVxLEngine::GetPluginDLLFullPath(char* out_pszPath, VxUInt32 in_uSize, const char* in_pszName,
                                      const char* in_pszFolder) {
  if (!out_pszPath || in_uSize == 0) return;
  const char* pszFolder = in_pszFolder ? in_pszFolder : CVxEffectsMgr::GetPluginDLLPath();
  VxUInt32 uLen = 0;
  auto Append = [&](const char* in_psz) {
    for (; in_psz && *in_psz && uLen + 1 < in_uSize; ++in_psz) out_pszPath[uLen++] = *in_psz;
  };
  Append(pszFolder);
  if (uLen > 0 && out_pszPath[uLen - 1] != '/') Append("/");
  Append(in_pszName);
  Append(".dylib");
  out_pszPath[uLen < in_uSize ? uLen : in_uSize - 1] = 0;
  out_pszPath[in_uSize - 1] = 0;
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
  // The kernel tables first: they need nothing else.
  VxMixer::InitMixerFunctTable();
  CVxResampler::InitDSPFunctTable();
  if (!VX::MemoryMgr::IsInitialized()) {
    VX_ASSERT(!"Memory manager does not exist");
    return VX_Fail;
  }
  if (!VX::IVxStreamMgr::Get()) {
    VX_ASSERT(!"Stream manager does not exist");
    return VX_Fail;
  }
  // Filter-and-mix scratch of one frame (the kernels use stack pieces without it).
  VxMixer::InitFilterAndMixScratch(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF,
                                   VxMixer::kFilterAndMixScratchBlocks);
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
  VxMixer::TermFilterAndMixScratch();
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
