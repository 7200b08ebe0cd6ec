#include "lower/VxLEngine.h"

#include <cstring>

#include "output/VxDevice.h"
#include "stream/IVxStreamMgr.h"
#include "output/VxOutputMgr.h"
#include "bus/VxEffectsMgr.h"
#include "dsp/VxMixer.h"
#include "dsp/VxResampler.h"
#include "lower/VxHdrBus.h"
#include "gamesync/VxParamTarget.h"
#include "memory/VxMemoryMgr.h"
#include "memory/VxTempAlloc.h"
#include "output/VxAudioSession.h"
#include "output/VxiOSContext.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "panning/VxSpeakerPan.h"

namespace VxAudioLibSettings {
VxUInt32 g_pipelineCoreFrequency = 48000;
VxUInt32 g_uNumSamplesPerFrame = 512;
VxUInt32 g_msPerBufferTick = 10;
VxUInt32 g_pcWaitTime = 2;
VxUInt32 g_uLpfUpdatePeriod = 128;
VxUInt16 g_uNumBlockToReachTarget = 4;

namespace CrossPlatform {
void SetAudioBufferSettings(VxUInt32 in_uNumSamplesPerFrame) {
  g_uNumSamplesPerFrame = in_uNumSamplesPerFrame;
  const VxUInt32 uFrames = in_uNumSamplesPerFrame & 0xFFFF;
  // A zero rate never reaches here from the init path (it is applied as 48000); the guard keeps
  // a direct call from dividing by zero.
  const VxUInt32 uRate = g_pipelineCoreFrequency ? g_pipelineCoreFrequency : 48000u;
  const VxReal32 fQuotient = (VxReal32)(1000u * uFrames) / (VxReal32)uRate;
  g_msPerBufferTick = (VxUInt32)fQuotient;
  g_pcWaitTime = (VxUInt32)((VxReal64)fQuotient / 4.0);
}
}  // namespace CrossPlatform

void SetAudioBufferSettings(VxUInt32 in_uSampleRate, VxUInt32 in_uNumSamplesPerFrame) {
  g_pipelineCoreFrequency = in_uSampleRate;
  CrossPlatform::SetAudioBufferSettings(in_uNumSamplesPerFrame);
  g_uLpfUpdatePeriod = ((in_uSampleRate * 128u) / 48000u + 7u) & ~7u;
  if (g_uLpfUpdatePeriod == 0) g_uLpfUpdatePeriod = 8;  // a rate below 375 Hz would give filters no period
  const VxUInt32 uFrames = in_uNumSamplesPerFrame & 0xFFFF;
  const VxUInt32 uQuotient = (g_uLpfUpdatePeriod && uFrames) ? (uFrames - 1u) / g_uLpfUpdatePeriod : 0u;
  g_uNumBlockToReachTarget = (VxUInt16)(uQuotient + 1u);
}
}  // namespace VxAudioLibSettings

VxPlatformInitSettings CVxLEngine::s_platformSettings;
VxUInt32 CVxLEngine::s_uBuffersRendered = 0;

void CVxLEngine::GetDefaultPlatformThreadInitSettings(VxPlatformInitSettings& out_settings) {
  VXPLATFORM::VxGetDefaultHighPriorityThreadProperties(out_settings.audioThreadProps);
  VXPLATFORM::VxGetDefaultHighPriorityThreadProperties(out_settings.suspendedThreadProps);
  VXPLATFORM::VxGetDefaultThreadProperties(out_settings.bankThreadProps);
  VXPLATFORM::VxGetDefaultHighPriorityThreadProperties(out_settings.monitorThreadProps);
}

void CVxLEngine::GetDefaultPlatformInitSettings(VxPlatformInitSettings& out_settings) {
  // Zero first so that every padding byte of the stored record is zero too.
  std::memset(&out_settings, 0, sizeof(out_settings));
  GetDefaultPlatformThreadInitSettings(out_settings);
  // The session's current hardware rate, truncated (may be asked before anything is initialised).
  out_settings.uSampleRate = VxAudioSession::GetDefaultSampleRate();
  out_settings.uRefillBufferCount = 4;
  out_settings.sessionProperties = VxAudioSessionProperties{VxAudioSessionCategorySoloAmbient, 0, VxAudioSessionModeDefault, 1, 0};
  out_settings.uAllowedOutputAPIs = 3;
  out_settings.uMaxSystemAudioObjects = 128;
  out_settings.bLogPlatformInfo = false;
}

void CVxLEngine::RestorePlatformInitSettings(VxPlatformInitSettings& io_settings) {
  // The callback pointers of another run mean nothing here.
  std::memset(&io_settings.audioCallbacks, 0, sizeof(io_settings.audioCallbacks));
}

void CVxLEngine::GetDefaultOutputSettingsCommon(VxOutputSettings& out_settings) {
  out_settings.audioDeviceShareset = 0;
  out_settings.idDevice = 0;
  out_settings.ePanningRule = VxPanningRule_Speakers;
  out_settings.channelConfig.Clear();
}

void CVxLEngine::GetDefaultOutputSettings(VxOutputSettings& out_settings) {
  GetDefaultOutputSettingsCommon(out_settings);
  // A handheld device is mostly heard on headphones.
  out_settings.ePanningRule = VxPanningRule_Headphones;
}

VXRESULT CVxLEngine::GetPlatformDeviceList(VxUInt32 in_uPluginID, VxUInt32& io_uMaxNumDevices,
                                           VxDeviceDescription* /*out_pDeviceDescriptions*/) {
  // The system output lists no devices on this platform; the other built-in sinks are not here.
  io_uMaxNumDevices = 0;
  constexpr VxUInt32 kSystemSinkPluginID = 174;
  return in_uPluginID == kSystemSinkPluginID ? VX_NotImplemented : VX_NotCompatible;
}

void CVxLEngine::ApplyGlobalSettings(VxPlatformInitSettings* io_pSettings) {
  if (!io_pSettings) {
    GetDefaultPlatformInitSettings(s_platformSettings);
    return;
  }
  s_platformSettings = *io_pSettings;
  if (s_platformSettings.uRefillBufferCount == 0) s_platformSettings.uRefillBufferCount = 4;
  // Every timing global divides by the rate: a zero rate is applied as 48 kHz, and written back.
  if (s_platformSettings.uSampleRate == 0) s_platformSettings.uSampleRate = 48000;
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
  VxAudioLibSettings::SetAudioBufferSettings(s_platformSettings.uSampleRate, in_uNumSamplesPerFrame);
  s_uBuffersRendered = 0;
  // The audio session and its notifications come before the output that activates it.
  VXRESULT eRes = VxAudioSession::Instance().Init();
  if (eRes != VX_Success) return eRes;
  VxAudioSession::Instance().RegisterNotifications();
  eRes = SoftwareInit();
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
  if (eRes == VX_Success) eRes = CVxOutputMgr::Init();  // its clock, and a silent placeholder output
  if (eRes == VX_Success) eRes = CVxLEngineCmds::Init();
  if (eRes == VX_Success) CVxSpeakerPan::Init();  // empty ambisonic slots, filled on first use
  if (eRes == VX_Success) eRes = m_vplAdjacencyMatrix.Init(64, 64);
  return eRes;
}

// Safe after a partial Init: each step undoes only what exists.
void CVxLEngine::Term() {
  CVxOutputMgr::Term();
  SoftwareTerm();
  VxAudioSession::Instance().Term();
}

void CVxLEngine::SoftwareTerm() {
  CVxOutputMgr::Term();  // nothing left when the engine's Term or the audio thread did it first
  CVxSpeakerPan::Term();
  CVxLEngineCmds::Term();
  m_arrayVPLs.Term();
  VxHdrBus::TermHdrWinTopMap();
  m_sortScratch.Term();
  m_Sources.Term();
  m_sourcesBySequence.Term();
  m_vplAdjacencyMatrix.Term();
  s_busCallbackFlags.Term();
  CVxEffectsMgr::Term();
  TermPlatformContext();
  VxMixer::TermFilterAndMixScratch();
  // Bus instances' contexts were parameter targets: once none is left, the engine-wide list
  // gives its storage back (the sound engine's term does the same).
  if (g_AllParamTargets.NumRootNodes() == 0) CVxParamTarget::TermTargets();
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

VXRESULT CVxLEngine::RenderFrameOnThisThread() {
  VX::TempAlloc::BeginTick(VX::TempAlloc::Type_AudioRender);
  VX::JobMgr::AcquireGlobalLock();
  VX::JobMgr::Job chain = SoftwarePerformAsync();
  const VXRESULT eRes = VX::JobMgr::WorkUntilDone(chain);
  VX::JobMgr::ReleaseGlobalLock();
  VX::TempAlloc::ReleaseBlocksForThread(VX::TempAlloc::Type_AudioRender);
  return eRes;
}

VX::JobMgr::Job CVxLEngine::PerformAsync() {
  VxAudioSession::Instance().Tick();
  return SoftwarePerformAsync();
}

void CVxLEngine::SetPanningRule(VxOutputDeviceID in_idOutput, VxUInt32 in_eRule) {
  if (VxDevice* pDevice = CVxOutputMgr::GetDevice(in_idOutput)) pDevice->SetPanningRule((VxUInt8)in_eRule);
}
