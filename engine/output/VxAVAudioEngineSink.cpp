#include "output/VxAVAudioEngineSink.h"

#include <cmath>
#include <cstring>
#include <new>

#include "base/VxAssert.h"
#include "base/VxAudioFormat.h"
#include "base/VxPlatform.h"
#include "dsp/VxMixer.h"
#include "lower/VxAudioBuffer.h"
#include "monitor/VxMonitor.h"
#include "output/VxSinkParams.h"
#include "output/VxiOSContext.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxGlobalPluginContext.h"
#include "soundengine/VxInitSettings.h"

using namespace VXAPPLE;

namespace {

constexpr VxUInt32 kSystemSinkPluginNumber = 174;
constexpr VxUInt32 kMaskMono = 0x4;
constexpr VxUInt32 kMaskStereo = 0x3;
constexpr VxUInt32 kMask714 = 0x2D63F;
constexpr VxUInt32 kMaskPlanes = 0x63F;  // FL FR FC LFE BL BR SL SR

bool IsMono(VxChannelConfig in_c) {
  return in_c.eConfigType == VX_ChannelConfigType_Standard && in_c.uChannelMask == kMaskMono;
}

const char* CommonFormatName(AVAudioCommonFormat in_f) {
  static const char* s_names[] = {"?", "F32", "F64", "I16", "I32"};
  return (VxUInt32)in_f < 5 ? s_names[in_f] : "?";
}

// A graph call (attach, detach, connect, disconnect) the platform may refuse by raising; false
// when it did.
template <class F>
bool Refusable(F in_call) {
  try {
    in_call();
    return true;
  } catch (const NSException&) {
    return false;
  }
}

VX::IVxiOSContext* PlatformContext(VX::IVxSinkPluginContext* in_pContext) {
  if (!in_pContext || !in_pContext->GlobalContext()) return nullptr;
  return dynamic_cast<VX::IVxiOSContext*>(in_pContext->GlobalContext()->GetPlatformContext());
}

}  // namespace

// ---- Microphone rate ----

bool VxMicrophoneRateConverter::Init(double in_fInputRate, double in_fOutputRate) {
  if (!(in_fInputRate > 0) || !(in_fOutputRate > 0)) return false;
  m_fStep = in_fInputRate / in_fOutputRate;
  m_fPosition = 0.0;
  m_fLast = 0.0f;
  return true;
}

// ---- Listener ----

void VxAudioEngineEventListener::OnConfigurationChangeCallback(const NSNotification& in_notification) {
  sink.Deliver([&](VxAVAudioEngineSink& in_sink) { in_sink.OnConfigurationChanged(in_notification); });
}

// ---- Creation ----

VX::IVxPlugin* VxCreateAVAudioEngineSink(VX::IVxPluginMemAlloc* in_pAllocator) {
  return VxPluginNew<VxAVAudioEngineSink>(in_pAllocator);
}

VxAVAudioEngineSink::VxAVAudioEngineSink() { std::memset(&m_MainMixMapping, 0, sizeof(m_MainMixMapping)); }

VxAVAudioEngineSink::~VxAVAudioEngineSink() {
  TermEngineSources();
  if (m_pListener) m_pListener->sink.Clear();
}

VXRESULT VxAVAudioEngineSink::GetPluginInfo(VxPluginInfo& out_info) {
  out_info.eType = VxPluginTypeSink;
  out_info.bIsInPlace = false;
  out_info.uBuildVersion = VX_PLUGIN_BUILD_VERSION;
  return VX_Success;
}

// ---- Set-up ----

VXRESULT VxAVAudioEngineSink::Init(VX::IVxPluginMemAlloc* /*in_pAllocator*/, VX::IVxSinkPluginContext* in_pContext,
                                   VX::IVxPluginParam* in_pParams, VxAudioFormat& io_format) {
  m_pContext = in_pContext;
  if (!in_pContext || !in_pContext->GlobalContext()) return VX_InvalidParameter;
  const VxPlatformInitSettings* pSettings = in_pContext->GlobalContext()->GetPlatformInitSettings();
  m_bVerbose = pSettings && pSettings->bLogPlatformInfo;

  VxUInt32 uDeviceID = 0, uPluginID = 0;
  in_pContext->GetOutputID(uDeviceID, uPluginID);
  const VxUInt32 uPluginNumber = uPluginID >> 16;

  VX::IVxiOSContext* pIOS = PlatformContext(in_pContext);
  if (!pIOS) return VX_Fail;
  VXRESULT eRes = pIOS->ActivateAudioSession();
  if (eRes != VX_Success) return eRes;
  eRes = CreateAudioEngine();
  if (eRes != VX_Success) return eRes;
  // SelectOutputAudioDevice: the route decides; nothing to select on this platform.
  Read3DAudioSettings(uPluginNumber, in_pParams, io_format);
  AdjustForAudioSessionRouteLatency();
  do {
    eRes = BuildEngineGraph(io_format);
  } while (eRes == VX_PartialSuccess);
  if (eRes != VX_Success) return eRes;
  eRes = ConnectAudioInputCallbacks();
  if (eRes != VX_Success) return eRes;
  return CreateEngineEventListener();
}

VXRESULT VxAVAudioEngineSink::CreateAudioEngine() {
  m_bResetRequested = false;
  m_bStarved = false;
  m_bDataConsumed = false;
  VX::IVxGlobalPluginContext* pGlobal = m_pContext->GlobalContext();
  m_uFramesPerBuffer = pGlobal->GetMaxBufferLength() & 0xFFFF;
  const VxPlatformInitSettings* pSettings = pGlobal->GetPlatformInitSettings();
  m_uNumRefills = pSettings ? pSettings->uRefillBufferCount : 4;
  const VxInitSettings* pInit = pGlobal->GetInitSettings();
  m_fGameUnitsToMeters = pInit ? pInit->fGameUnitsToMeters : 1.0f;
  m_pMainMixFormat.reset();
  m_pPassthroughFormat.reset();
  m_pObjectFormat.reset();
  m_pEngine = AVAudioEngine::init();
  return m_pEngine ? VX_Success : VX_InsufficientMemory;
}

void VxAVAudioEngineSink::ResetSpatialAudioState() {
  m_bSpatialAudio = false;
  m_bBinaural = false;
  m_uMaxObjects = 0;
  m_uAvailableObjects = 0;
}

void VxAVAudioEngineSink::Read3DAudioSettings(VxUInt32 in_uPluginNumber, VX::IVxPluginParam* in_pParams,
                                             const VxAudioFormat& in_format) {
  ResetSpatialAudioState();
  m_pParams = nullptr;
  if (in_uPluginNumber == kSystemSinkPluginNumber && in_pParams) {
    m_pParams = static_cast<SystemSinkParams*>(in_pParams);
    Strong<AVAudioFormat> out = m_pEngine->outputNode()->outputFormatForBus(0);
    const bool bSpatial = m_pParams->Allow3DAudio() && out && out->channelCount() == 2 &&
                          !IsMono(in_format.channelConfig) && m_pContext->GetPanningRule() == 1;
    if (bSpatial) {
      m_bSpatialAudio = true;
      m_bBinaural = true;
      if (m_pParams->EnableObjects()) {
        const VxPlatformInitSettings* pSettings = m_pContext->GlobalContext()->GetPlatformInitSettings();
        m_uMaxObjects = m_uAvailableObjects = pSettings ? pSettings->uMaxSystemAudioObjects : 128;
      }
    }
    m_pParams->TakeChangedMask();
  }
  if (m_bVerbose) {
    if (m_bSpatialAudio)
      VXPLATFORM::OutputDebugMsg("VX Sink: Apple Spatial Audio will be activated for binauralization.\n");
    else
      VXPLATFORM::OutputDebugMsg("VX Sink: Apple Spatial Audio will not be activated.\n");
  }
}

void VxAVAudioEngineSink::AdjustForAudioSessionRouteLatency() {
  VX::IVxiOSContext* pIOS = PlatformContext(m_pContext);
  const double fLatency = pIOS ? (double)pIOS->GetCurrentRouteMinimumLatency() : 0.0;
  if (fLatency > 0 && m_uFramesPerBuffer > 0) {
    const double fRate = (double)m_pContext->GlobalContext()->GetSampleRate();
    const VxUInt32 uNeeded = (VxUInt32)std::ceil(fLatency * fRate / (double)m_uFramesPerBuffer);
    if (uNeeded > m_uNumRefills) m_uNumRefills = uNeeded;
    VXPLATFORM::OutputDebugMsgV("VX Sink: Route requires minimum latency of %f seconds; adjusted num refills to %d\n",
                                fLatency, (int)m_uNumRefills);
  }
}

VXRESULT VxAVAudioEngineSink::BuildEngineGraph(VxAudioFormat& io_format) {
  VXRESULT eRes;
  if (!m_bSpatialAudio) {
    eRes = BuildDirectOutputGraph(io_format.channelConfig);
    if (eRes == VX_Success) io_format.channelConfig = m_MainMixConfig;
    return eRes;
  }
  eRes = BuildSpatialAudioGraph(io_format.channelConfig);
  if (eRes == VX_Success) {
    io_format.channelConfig.SetObject();
    return VX_Success;
  }
  if (eRes != VX_NotCompatible) return eRes;
  if (m_MainMixConfig.eConfigType == VX_ChannelConfigType_Ambisonic) {
    VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_CannotInitializeAmbisonicChannelConfiguration,
                                VX::Monitor::ErrorLevel_Error);
    io_format.channelConfig.SetStandard(kMask714);
  } else {
    VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_CannotInitialize3DAudio, VX::Monitor::ErrorLevel_Error);
    ResetSpatialAudioState();
  }
  TermEngineSources();
  return VX_PartialSuccess;
}

void VxAVAudioEngineSink::ReportUnsupportedChannelConfig() {
  VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_ChannelConfigRequestDenied, VX::Monitor::ErrorLevel_Message);
}

void VxAVAudioEngineSink::ConfigureOutputDeviceChannelConfig(VxChannelConfig in_requested) {
  VX::IVxiOSContext* pIOS = PlatformContext(m_pContext);
  if (!pIOS) return;
  if (!in_requested.IsValid()) {
    pIOS->SetPreferredNumberOfOutputChannels(0);
    return;
  }
  if (IsMono(in_requested)) return;
  if (in_requested.eConfigType == VX_ChannelConfigType_Standard &&
      (in_requested.uChannelMask == kMaskStereo || in_requested.uChannelMask == 0x60F ||
       in_requested.uChannelMask == 0x63F)) {
    if (pIOS->SetPreferredNumberOfOutputChannels(in_requested.uNumChannels) == VX_Success) return;
  }
  ReportUnsupportedChannelConfig();
}

void VxAVAudioEngineSink::DetermineMainMixConfigFromOutputNodeConfig(bool in_bMono, Strong<AVAudioChannelLayout>& out_layout) {
  out_layout.reset();
  m_MainMixConfig.Clear();
  if (in_bMono) {
    m_MainMixConfig.SetStandard(kMaskMono);
    m_MainMixMapping.channels[0] = 0;
  } else {
    Strong<AVAudioFormat> out = m_pEngine->outputNode()->outputFormatForBus(0);
    Strong<AVAudioChannelLayout> deviceLayout = out ? out->channelLayout() : nullptr;
    VxChannelConfig matched;
    VX::AVFoundation::ChannelMapping mapping;
    std::memset(&mapping, 0, sizeof(mapping));
    if (!deviceLayout) {
      if (m_bVerbose)
        VXPLATFORM::OutputDebugMsg("VX Sink: Could not query output device's preferred channel layout; falling back to stereo.\n");
    } else if (!VX::AVFoundation::GetChannelConfigFromChannelLayout(*deviceLayout->layout(), matched, mapping)) {
      if (m_bVerbose)
        VXPLATFORM::OutputDebugMsg("VX Sink: No match for output device's preferred channel layout; falling back to stereo.\n");
    } else {
      if (m_bVerbose)
        VXPLATFORM::OutputDebugMsgV("VX Sink: Matched system's preferred channel layout: %d channels; mask %x\n",
                                    (int)matched.uNumChannels, (unsigned)matched.uChannelMask);
      m_MainMixConfig = matched;
      m_MainMixMapping = mapping;
      out_layout = deviceLayout;
      if (!m_pParams || !m_pParams->Allow3DAudio()) {
        VxChannelConfig reduced;
        reduced.SetStandard(matched.uChannelMask & kMaskPlanes);
        if (reduced != matched) {
          if (m_bVerbose)
            VXPLATFORM::OutputDebugMsgV("VX Sink: Stripped height channels from preferred layout: %d channels; mask %x\n",
                                        (int)reduced.uNumChannels, (unsigned)reduced.uChannelMask);
          m_MainMixConfig = reduced;
          if (!VX::AVFoundation::GetChannelMappingFromChannelMask(reduced.uChannelMask, m_MainMixMapping))
            m_MainMixConfig.Clear();  // no table row: stereo below
          out_layout.reset();
        }
      }
    }
  }
  if (!m_MainMixConfig.IsValid()) {
    m_MainMixConfig.SetStandard(kMaskStereo);
    VX::AVFoundation::GetChannelMappingFromChannelMask(kMaskStereo, m_MainMixMapping);
  }
  VX_ASSERT(m_MainMixConfig.IsValid() && "m_MainMixConfig.IsValid()");
  if (m_bVerbose)
    VXPLATFORM::OutputDebugMsgV("VX Sink: Output config will be %d channels, mask 0x%x. \n",
                                (int)m_MainMixConfig.uNumChannels, (unsigned)m_MainMixConfig.uChannelMask);
}

VXRESULT VxAVAudioEngineSink::BuildDirectOutputGraph(VxChannelConfig in_requested) {
  ConfigureOutputDeviceChannelConfig(in_requested);
  Strong<AVAudioChannelLayout> layout;
  DetermineMainMixConfigFromOutputNodeConfig(IsMono(in_requested), layout);
  m_pMainMixFormat = CreateAVFormat(m_MainMixConfig, layout);
  if (!m_pMainMixFormat) return VX_InsufficientMemory;
  VXRESULT eRes = CreateEngineSource(m_pMainMixFormat);
  if (eRes != VX_Success) return eRes;
  if (!ConnectMainMixer()) return VX_NotCompatible;
  eRes = ConnectEngineSource(0, kNoKey, m_pMainMixFormat);
  if (eRes == VX_Success) PrintEngineSignalChain();
  return eRes;
}

void VxAVAudioEngineSink::DetermineMainMixConfigFromSpatialAudioSettings(VxChannelConfig in_requested) {
  VxChannelConfig taken;
  auto take = [&](VxChannelConfig in_c) {
    if (!in_c.IsValid()) return;
    if (in_c.eConfigType == VX_ChannelConfigType_Standard &&
        VX::AVFoundation::GetChannelMappingFromChannelMask(in_c.uChannelMask, m_MainMixMapping)) {
      taken = in_c;
    } else if (in_c.eConfigType == VX_ChannelConfigType_Ambisonic) {
      taken = in_c;
    } else {
      ReportUnsupportedChannelConfig();
    }
  };
  take(in_requested);
  if (!taken.IsValid() && m_pParams) take(m_bBinaural ? m_pParams->HeadphoneConfig() : m_pParams->SurroundConfig());
  if (!taken.IsValid()) {
    if (m_bBinaural) {
      taken.SetAmbisonic(36);
    } else {
      taken.SetStandard(kMask714);
      const bool bFound = VX::AVFoundation::GetChannelMappingFromChannelMask(kMask714, m_MainMixMapping);
      VX_ASSERT(bFound);
      (void)bFound;
    }
  }
  m_MainMixConfig = taken;
}

VXRESULT VxAVAudioEngineSink::BuildSpatialAudioGraph(VxChannelConfig in_requested) {
  if (VX::IVxiOSContext* pIOS = PlatformContext(m_pContext)) pIOS->SetPreferredNumberOfOutputChannels(0);
  DetermineMainMixConfigFromSpatialAudioSettings(in_requested);
  m_pMainMixFormat = CreateAVFormat(m_MainMixConfig, nullptr);
  if (!m_pMainMixFormat) return VX_InsufficientMemory;
  VXRESULT eRes = CreateEngineSource(m_pMainMixFormat);
  if (eRes != VX_Success) return eRes;
  EnvironmentOf(0)->sourceMode = AVAudio3DMixingSourceModeAmbienceBed;
  if (m_bBinaural) {
    m_pPassthroughFormat = CreateAVFormat(VxChannelConfig::Standard(kMaskStereo), nullptr);
    if (!m_pPassthroughFormat) return VX_InsufficientMemory;
    eRes = CreatePassthroughEngineSource();
    if (eRes != VX_Success) return eRes;
  }
  if (m_uMaxObjects > 0) {
    m_pObjectFormat = CreateAVFormat(VxChannelConfig::Standard(kMaskMono), nullptr);
    if (!m_pObjectFormat) return VX_InsufficientMemory;
    eRes = CreateObjectEngineSources();
    if (eRes != VX_Success) return eRes;
  }
  if (!ConnectMainMixer()) return VX_NotCompatible;
  eRes = ConnectEngineSource(0, kNoKey, m_pMainMixFormat);
  if (eRes == VX_Success && m_bBinaural) eRes = ConnectEngineSource(1, kNoKey, m_pPassthroughFormat);
  if (eRes == VX_Success) PrintEngineSignalChain();
  return eRes;
}

bool VxAVAudioEngineSink::ConnectMainMixer() {
  return Refusable([&] {
    m_pEngine->connect(m_pEngine->mainMixerNode(), m_pEngine->outputNode(), m_pEngine->outputNode()->outputFormatForBus(0));
  });
}

VXRESULT VxAVAudioEngineSink::CreatePassthroughEngineSource() {
  VXRESULT eRes = CreateEngineSource(m_pPassthroughFormat);
  if (eRes != VX_Success) return eRes;
  AVAudioEnvironmentNode* pEnv = EnvironmentOf(1);
  pEnv->sourceMode = AVAudio3DMixingSourceModeBypass;
  pEnv->renderingAlgorithm = AVAudio3DMixingRenderingAlgorithmStereoPassThrough;
  return VX_Success;
}

VXRESULT VxAVAudioEngineSink::CreateObjectEngineSources() {
  VXRESULT eRes = m_EngineSources.ReserveExtra(m_uMaxObjects);
  if (eRes == VX_Success) eRes = m_EngineSourceKeys.ReserveExtra(m_uMaxObjects);
  if (eRes != VX_Success) return eRes;
  for (VxUInt32 i = 0; i < m_uMaxObjects; ++i) {
    if (CreateEngineSource(m_pObjectFormat) != VX_Success) continue;
    AVAudioEnvironmentNode* pEnv = EnvironmentOf(m_EngineSources.Length() - 1);
    if (!pEnv) continue;
    pEnv->sourceMode = AVAudio3DMixingSourceModePointSource;
    pEnv->distanceAttenuationParameters()->distanceAttenuationModel = AVAudioEnvironmentDistanceAttenuationModelLinear;
    pEnv->distanceAttenuationParameters()->rolloffFactor = 0.0f;
    pEnv->reverbParameters()->enable = false;
  }
  return VX_Success;
}

Strong<AVAudioFormat> VxAVAudioEngineSink::CreateAVFormat(VxChannelConfig in_config, Strong<AVAudioChannelLayout> in_layout) {
  if (!in_layout && (in_config.eConfigType != VX_ChannelConfigType_Standard || in_config.uNumChannels > 2)) {
    alignas(8) VxUInt8 bytes[64];
    VX_ASSERT(VX::AVFoundation::GetChannelLayoutSize(in_config) <= sizeof(bytes));
    auto* pLayout = reinterpret_cast<AudioChannelLayout*>(bytes);
    VX::AVFoundation::WriteChannelLayoutFromChannelConfig(in_config, pLayout);
    in_layout = AVAudioChannelLayout::initWithLayout(pLayout);
  }
  const double fRate = (double)m_pContext->GlobalContext()->GetSampleRate();
  Strong<AVAudioFormat> pFormat =
      in_layout ? AVAudioFormat::initWithCommonFormat(AVAudioPCMFormatFloat32, fRate, false, in_layout)
                : AVAudioFormat::initWithCommonFormat(AVAudioPCMFormatFloat32, fRate, in_config.uNumChannels, false);
  if (!pFormat) {
    VXPLATFORM::OutputDebugMsg("AVAudioFormat failed to initialize. Sink init failed.\n");
    return nullptr;
  }
  VX_ASSERT(pFormat->commonFormat() == AVAudioPCMFormatFloat32 && "[pFormat commonFormat] == AVAudioPCMFormatFloat32");
  VX_ASSERT(!pFormat->isInterleaved() && "[pFormat isInterleaved] == NO");
  VX_ASSERT(pFormat->sampleRate() == fRate && "[pFormat sampleRate] == sampleRate");
  VX_ASSERT(pFormat->channelCount() >= in_config.uNumChannels && "[pFormat channelCount] >= cfg.uNumChannels");
  return pFormat;
}

VXRESULT VxAVAudioEngineSink::ConnectAudioInputCallbacks() {
  VX::IVxiOSContext* pIOS = PlatformContext(m_pContext);
  if (!pIOS || pIOS->GetAudioSessionProperties().eSessionCategory != VxAudioSessionCategoryPlayAndRecord) return VX_Success;
  const VxPlatformInitSettings* pSettings = m_pContext->GlobalContext()->GetPlatformInitSettings();
  const VxAudioInputCallbackFunc fnInput = pSettings ? pSettings->audioCallbacks.inputCallback : nullptr;
  void* pCookie = pSettings ? pSettings->audioCallbacks.inputCallbackCookie : nullptr;
  const double fRate = (double)m_pContext->GlobalContext()->GetSampleRate();
  Strong<AVAudioFormat> input = m_pEngine->inputNode()->inputFormatForBus(0);
  if (!input || input->channelCount() == 0 || input->sampleRate() == 0) {
    if (m_bVerbose)
      VXPLATFORM::OutputDebugMsgV(
          "Warning: Invalid AVAudioFormat detected at the input (%.0fHz; %d channels); Input callback will not be called.",
          input ? input->sampleRate() : 0.0, input ? (int)input->channelCount() : 0);
    VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_CannotInitializeInputCallbacks, VX::Monitor::ErrorLevel_Message);
    return VX_Success;
  }
  // A sink node does not convert: the microphone reaches it mono at the hardware input's rate, and
  // is brought to the engine's rate here, before the game's callback.
  const double fInputRate = input->sampleRate();
  Strong<AVAudioFormat> mono = AVAudioFormat::initWithCommonFormat(AVAudioPCMFormatFloat32, fInputRate, 1, false);
  std::shared_ptr<VxMicrophoneRateConverter> pConverter;
  if (fInputRate != fRate) {
    pConverter = std::shared_ptr<VxMicrophoneRateConverter>(new (std::nothrow) VxMicrophoneRateConverter());
    if (!pConverter || !pConverter->Init(fInputRate, fRate)) return VX_InsufficientMemory;
  }
  m_pInputMixer = AVAudioMixerNode::init();
  m_pInputSink = AVAudioSinkNode::initWithReceiverBlock(
      [fnInput, pCookie, pConverter](const AudioTimeStamp*, AVAudioFrameCount in_uFrames,
                                     const AudioBufferList* in_pData) -> OSStatus {
        // The game's callback gets the mono buffer list; a refusal is reported as 'wht?'.
        if (!fnInput || !in_pData || in_pData->mNumberBuffers == 0) return 0;
        bool bRefused = false;
        if (!pConverter) {
          bRefused = fnInput(const_cast<AudioBufferList*>(in_pData), pCookie) != VX_Success;
        } else {
          const VxUInt32 uFrames = in_pData->mBuffers[0].mDataByteSize / sizeof(VxReal32);
          pConverter->Convert(static_cast<const VxReal32*>(in_pData->mBuffers[0].mData),
                              uFrames < in_uFrames ? uFrames : in_uFrames, [&](VxReal32* in_pOut, VxUInt32 in_uOut) {
                                AudioBufferList list;
                                list.mNumberBuffers = 1;
                                list.mBuffers[0] = AudioBuffer{1, in_uOut * (VxUInt32)sizeof(VxReal32), in_pOut};
                                bRefused = fnInput(&list, pCookie) != VX_Success || bRefused;
                              });
        }
        return bRefused ? 2003334207 : 0;
      });
  if (!mono || !m_pInputMixer || !m_pInputSink) return VX_InsufficientMemory;
  if (!Refusable([&] {
        m_pEngine->attachNode(m_pInputMixer);
        m_pEngine->attachNode(m_pInputSink);
        m_pEngine->connect(m_pEngine->inputNode(), m_pInputMixer.get(), input);
        m_pEngine->connect(m_pInputMixer.get(), m_pInputSink.get(), mono);
      })) {
    VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_CannotInitializeInputCallbacks, VX::Monitor::ErrorLevel_Message);
    return VX_Success;
  }
  if (m_bVerbose) {
    VXPLATFORM::OutputDebugMsg("VX Sink: AVAudioEngine input signal chain: \n");
    PrintNodeIO("InputNode", 0, m_pEngine->inputNode());
    PrintNodeIO("InputMixer", 0, m_pInputMixer.get());
    PrintNodeIO("InputSink", 0, m_pInputSink.get());
  }
  return VX_Success;
}

VXRESULT VxAVAudioEngineSink::CreateEngineEventListener() {
  m_pListener = std::shared_ptr<VxAudioEngineEventListener>(new (std::nothrow) VxAudioEngineEventListener());
  if (!m_pListener) return VX_InsufficientMemory;
  m_pListener->sink.Set(this);
  return VX_Success;
}

void VxAVAudioEngineSink::PrintNodeIO(const char* in_pszName, VxUInt32 in_uIndex, AVAudioNode* in_pNode) {
  if (!m_bVerbose || !in_pNode) return;
  Strong<AVAudioFormat> in = in_pNode->inputFormatForBus(0);
  Strong<AVAudioFormat> out = in_pNode->outputFormatForBus(0);
  VXPLATFORM::OutputDebugMsgV("  %s #%d: [%.0fHz, %d channels, %s, %d] -> [%.0fHz, %d channels, %s, %d]\n", in_pszName,
                              (int)in_uIndex, in ? in->sampleRate() : 0.0, in ? (int)in->channelCount() : 0,
                              CommonFormatName(in ? in->commonFormat() : AVAudioOtherFormat), in ? (int)in->isInterleaved() : 0,
                              out ? out->sampleRate() : 0.0, out ? (int)out->channelCount() : 0,
                              CommonFormatName(out ? out->commonFormat() : AVAudioOtherFormat),
                              out ? (int)out->isInterleaved() : 0);
}

void VxAVAudioEngineSink::PrintEngineSignalChain() {
  if (!m_bVerbose) return;
  VXPLATFORM::OutputDebugMsg("VX Sink: AVAudioEngine output signal chain: \n");
  const VxUInt32 uStreams = m_bBinaural ? 2u : 1u;
  for (VxUInt32 i = 0; i < uStreams && i < m_EngineSources.Length(); ++i) {
    PrintNodeIO("SourceNode", i, m_EngineSources[i]->m_pSourceNode.get());
    if (m_bSpatialAudio) PrintNodeIO("EnvNode", i, m_EngineSources[i]->m_pEnvironmentNode.get());
  }
  PrintNodeIO("MainMixerNode", 0, m_pEngine->mainMixerNode());
  PrintNodeIO("OutputNode", 0, m_pEngine->outputNode());
  VXPLATFORM::OutputDebugMsgV("  Number of mono point sources: %d.\n", (int)m_uMaxObjects);
}

// ---- Lifecycle ----

VXRESULT VxAVAudioEngineSink::Reset() {
  VX_ASSERT(m_pEngine && "m_pEngine");
  if (!m_pEngine) return VX_Fail;
  Strong<NSError> error;
  if (!m_pEngine->startAndReturnError(&error)) {
    if (m_bVerbose)
      VXPLATFORM::OutputDebugMsgV("Error while starting AVAudioEngine: %s\n",
                                  error ? error->localizedDescription() : "unknown error");
    return VX_Fail;
  }
  if (m_bVerbose) {
    VXPLATFORM::OutputDebugMsg("VX Sink: AVAudioEngine started.\n");
    VXPLATFORM::OutputDebugMsgV("VX Sink: Total output latency: %.4f seconds.\n",
                                m_EngineSources.Length() ? m_EngineSources[0]->m_pSourceNode->outputPresentationLatency() : 0.0);
  }
  if (m_pListener && !m_bListening) {
    std::shared_ptr<VxAudioEngineEventListener> pListener = m_pListener;
    NSNotificationCenter::defaultCenter()->addObserver(
        pListener.get(), [pListener](const NSNotification& n) { pListener->OnConfigurationChangeCallback(n); },
        AVAudioEngineConfigurationChangeNotification, m_pEngine.get());
    m_bListening = true;
  }
  return VX_Success;
}

VXRESULT VxAVAudioEngineSink::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  if (m_pListener) {
    NSNotificationCenter::defaultCenter()->removeObserver(m_pListener.get());
    m_pListener->sink.Clear();
    m_pListener.reset();
  }
  m_bListening = false;
  if (m_pEngine) {
    m_pEngine->stop();
    if (m_bVerbose) VXPLATFORM::OutputDebugMsg("VX Sink: AVAudioEngine stopped.\n");
  }
  if (VX::IVxiOSContext* pIOS = PlatformContext(m_pContext)) pIOS->DeactivateAudioSession();
  TermEngineSources();
  m_pInputSink.reset();
  m_pInputMixer.reset();
  m_pEngine.reset();
  VxPluginDelete(in_pAllocator, this);
  return VX_Success;
}

void VxAVAudioEngineSink::OnConfigurationChanged(const NSNotification& /*in_notification*/) {
  if (m_bVerbose) VXPLATFORM::OutputDebugMsg("VX Sink: Got configuration change event, sink will be reset...\n");
  m_bResetRequested = true;
}

VXRESULT VxAVAudioEngineSink::Get3DAudioCapabilities(Vx3DAudioSinkCapabilities& out_caps) {
  out_caps.channelConfig = m_MainMixConfig;
  out_caps.uMaxSystemAudioObjects = m_uMaxObjects;
  out_caps.uAvailableSystemAudioObjects = m_uAvailableObjects;
  out_caps.bHasPassthroughMix = m_bBinaural;
  out_caps.bAcceptsMultichannelObjects = false;
  return VX_Success;
}

// ---- Engine sources ----

AVAudioEnvironmentNode* VxAVAudioEngineSink::EnvironmentOf(VxUInt32 in_uIndex) const {
  return in_uIndex < m_EngineSources.Length() ? m_EngineSources[in_uIndex]->m_pEnvironmentNode.get() : nullptr;
}

VXRESULT VxAVAudioEngineSink::CreateEngineSource(Strong<AVAudioFormat> in_format) {
  VX_ASSERT(m_EngineSources.Length() == m_EngineSourceKeys.Length() &&
            "m_EngineSources.Length() == m_EngineSourceKeys.Length()");
  EngineSource* pSource = VxNew(VxMemID_Object, EngineSource)();
  if (!pSource) return VX_InsufficientMemory;
  if (!m_EngineSources.AddLast(pSource)) {
    VxDelete(VxMemID_Object, pSource);
    return VX_InsufficientMemory;
  }
  if (!m_EngineSourceKeys.AddLast(kNoKey)) {
    m_EngineSources.RemoveLast();
    VxDelete(VxMemID_Object, pSource);
    return VX_InsufficientMemory;
  }
  const VxUInt32 uIndex = m_EngineSources.Length() - 1;
  pSource->m_pSourceNode = AVAudioSourceNode::initWithFormat(
      in_format, [this, uIndex](bool* io_pSilence, const AudioTimeStamp*, AVAudioFrameCount in_uFrames,
                                AudioBufferList* io_pData) -> OSStatus {
        return RenderCallbackFunc(uIndex, io_pSilence, in_uFrames, io_pData);
      });
  if (!pSource->m_pSourceNode) return VX_InsufficientMemory;
  if (!Refusable([&] { m_pEngine->attachNode(pSource->m_pSourceNode); })) return VX_Fail;
  const VxUInt32 uItems = m_uFramesPerBuffer * in_format->channelCount() * m_uNumRefills;
  VXRESULT eRes = pSource->m_RingBuffer.Init(uItems);
  if (eRes != VX_Success) return eRes;
  // A full ring of silence: the render block never starves at start-up.
  if (VxReal32* p = pSource->m_RingBuffer.GetWritePtr()) std::memset(p, 0, (size_t)uItems * sizeof(VxReal32));
  pSource->m_RingBuffer.IncrementWriteIndex(uItems);
  if (m_bSpatialAudio) {
    pSource->m_pEnvironmentNode = AVAudioEnvironmentNode::init();
    if (!pSource->m_pEnvironmentNode) return VX_InsufficientMemory;
    if (!Refusable([&] { m_pEngine->attachNode(pSource->m_pEnvironmentNode); })) return VX_Fail;
  }
  return VX_Success;
}

VXRESULT VxAVAudioEngineSink::ConnectEngineSource(VxUInt32 in_uIndex, VxUInt64 in_key, Strong<AVAudioFormat> in_format) {
  if (in_uIndex >= m_EngineSources.Length()) return VX_InvalidParameter;
  EngineSource& source = *m_EngineSources[in_uIndex];
  m_EngineSourceKeys[in_uIndex] = in_key;
  const bool bConnected = Refusable([&] {
    if (m_bSpatialAudio && source.m_pEnvironmentNode) {
      m_pEngine->connect(source.m_pEnvironmentNode.get(), m_pEngine->mainMixerNode(),
                         m_pEngine->outputNode()->outputFormatForBus(0));
      m_pEngine->connect(source.m_pSourceNode.get(), source.m_pEnvironmentNode.get(), in_format);
    } else {
      m_pEngine->connect(source.m_pSourceNode.get(), m_pEngine->mainMixerNode(), in_format);
    }
  });
  if (!bConnected) return VX_NotCompatible;
  VX_ASSERT(source.State() == SOURCE_DISCONNECTED && "source.State() == SOURCE_DISCONNECTED");
  source.SetState(SOURCE_CONNECTED);
  return VX_Success;
}

void VxAVAudioEngineSink::SetEngineSourceEOL(VxUInt32 in_uIndex) {
  EngineSource& source = *m_EngineSources[in_uIndex];
  // Only a connected source can end: an object that ends again before its source was recycled
  // must not lower the available count twice for one source.
  if (source.State() != SOURCE_CONNECTED) return;
  source.SetState(SOURCE_EOL);
  if (m_uAvailableObjects > 0) --m_uAvailableObjects;
}

void VxAVAudioEngineSink::DisconnectEngineSource(VxUInt32 in_uIndex) {
  EngineSource& source = *m_EngineSources[in_uIndex];
  m_EngineSourceKeys[in_uIndex] = kNoKey;
  // A refused disconnection leaves the nodes connected: the source is reused all the same (its
  // next connection replaces the old one) and plays silence until then.
  Refusable([&] {
    m_pEngine->disconnectNodeOutput(source.m_pSourceNode.get());
    if (m_bSpatialAudio && source.m_pEnvironmentNode) m_pEngine->disconnectNodeOutput(source.m_pEnvironmentNode.get());
  });
  VX_ASSERT(source.State() == SOURCE_EOL && "source.State() == SOURCE_EOL");
  source.SetState(SOURCE_DISCONNECTED);
  if (m_uAvailableObjects < m_uMaxObjects) ++m_uAvailableObjects;
}

VxInt32 VxAVAudioEngineSink::FindEngineSourceForObject(VxUInt64 in_objectID) {
  const VxUInt32 uFirst = FirstObjectSource();
  for (VxUInt32 i = uFirst; i < m_EngineSources.Length(); ++i)
    if (m_EngineSourceKeys[i] == in_objectID) return (VxInt32)i;
  for (VxUInt32 i = uFirst; i < m_EngineSources.Length(); ++i) {
    EngineSource& source = *m_EngineSources[i];
    if (source.State() == SOURCE_EOL && source.m_RingBuffer.GetNbReadableItems() == 0) DisconnectEngineSource(i);
    if (source.State() == SOURCE_DISCONNECTED) return (VxInt32)i;
  }
  VX_ASSERT(!"No EngineSource available for audio object! This means Get3DAudioCapabilities reported the wrong number of available objects.");
  return -1;
}

void VxAVAudioEngineSink::TermEngineSources() {
  for (VxUInt32 i = 0; i < m_EngineSources.Length(); ++i) {
    EngineSource* pSource = m_EngineSources[i];
    // A node the platform will not detach goes with its engine.
    if (m_pEngine && pSource->m_pSourceNode) Refusable([&] { m_pEngine->detachNode(pSource->m_pSourceNode.get()); });
    if (m_pEngine && pSource->m_pEnvironmentNode)
      Refusable([&] { m_pEngine->detachNode(pSource->m_pEnvironmentNode.get()); });
    pSource->m_RingBuffer.Term();
    VxDelete(VxMemID_Object, pSource);
  }
  m_EngineSources.Term();
  m_EngineSourceKeys.Term();
}

// ---- Filling (audio thread) ----

VxUInt32 VxAVAudioEngineSink::ChannelsOf(const EngineSource& in_source) const {
  const VxUInt32 uPerChannel = m_uNumRefills * m_uFramesPerBuffer;
  return uPerChannel ? in_source.m_RingBuffer.Size() / uPerChannel : 0;
}

void VxAVAudioEngineSink::WriteBuffer(EngineSource& io_source, VxAudioBuffer* in_pBuffer, VxRamp in_gain) {
  const VxUInt32 uChannels = ChannelsOf(io_source);
  const VxUInt32 uItems = m_uFramesPerBuffer * uChannels;
  if (uItems == 0) return;
  if (io_source.m_RingBuffer.GetNbWritableItems() < uItems) {
    ++m_uDroppedBuffers;
    return;
  }
  VxReal32* pWrite = io_source.m_RingBuffer.GetWritePtr();
  // A buffer longer than an engine buffer would write past this one: it is written as silence.
  if (in_pBuffer && in_pBuffer->HasData() && in_pBuffer->NumChannels() <= uChannels &&
      in_pBuffer->MaxFrames() <= m_uFramesPerBuffer) {
    VxAudioBuffer view;
    VxChannelConfig config = in_pBuffer->GetChannelConfig();
    view.AttachInterleavedData(pWrite, (VxUInt16)m_uFramesPerBuffer, (VxUInt16)m_uFramesPerBuffer, config);
    // The ring may hold more channels than the buffer (a format wider than its configuration).
    if (uChannels != in_pBuffer->NumChannels()) std::memset(pWrite, 0, (size_t)uItems * sizeof(VxReal32));
    if (uChannels == in_pBuffer->NumChannels()) {
      VxMixer::ApplyGainAndInterleave(in_pBuffer, &view, in_gain, false);
    }
  } else {
    std::memset(pWrite, 0, (size_t)uItems * sizeof(VxReal32));
  }
  io_source.m_RingBuffer.IncrementWriteIndex(uItems);
}

void VxAVAudioEngineSink::WriteSilence(EngineSource& io_source) {
  const VxUInt32 uItems = m_uFramesPerBuffer * ChannelsOf(io_source);
  if (uItems == 0) return;
  if (io_source.m_RingBuffer.GetNbWritableItems() < uItems) {
    ++m_uDroppedBuffers;
    return;
  }
  std::memset(io_source.m_RingBuffer.GetWritePtr(), 0, (size_t)uItems * sizeof(VxReal32));
  io_source.m_RingBuffer.IncrementWriteIndex(uItems);
}

void VxAVAudioEngineSink::Consume(VxAudioBuffer* in_pMainMix, VxAudioBuffer* in_pPassthroughMix,
                                  const VxAudioObjects& in_objects, VxRamp in_gain) {
  if (m_EngineSources.Length() == 0) return;
  EngineSource& main = *m_EngineSources[0];
  const VxUInt32 uMainChannels = ChannelsOf(main);
  const VxUInt32 uReadyBuffers =
      (uMainChannels && m_uFramesPerBuffer) ? (main.m_RingBuffer.GetNbReadableItems() / uMainChannels) / m_uFramesPerBuffer : 0;
  WriteBuffer(main, in_pMainMix, in_gain);
  if (m_bBinaural && m_EngineSources.Length() > 1) WriteBuffer(*m_EngineSources[1], in_pPassthroughMix, in_gain);
  if (m_uMaxObjects > 0)
    for (VxUInt32 i = 0; i < in_objects.uNumObjects; ++i)
      if (in_objects.ppObjects && in_objects.ppObjects[i])
        ConsumeObject(*in_objects.ppObjects[i], in_objects.ppObjectBuffers ? in_objects.ppObjectBuffers[i] : nullptr,
                      in_gain, uReadyBuffers);
  m_bDataConsumed = true;
}

void VxAVAudioEngineSink::ConsumeObject(const VxAudioObject& in_object, VxAudioBuffer* in_pBuffer, VxRamp in_gain,
                                        VxUInt32 in_uReadyBuffers) {
  const VxInt32 i = FindEngineSourceForObject(in_object.key);
  if (i < 0) return;
  EngineSource& source = *m_EngineSources[(VxUInt32)i];
  const SourceState eState = source.State();
  if (in_pBuffer && in_pBuffer->uValidFrames > 0) {
    if (eState == SOURCE_DISCONNECTED) {
      // The new object starts aligned with what the main mix has queued.
      source.m_RingBuffer.Reset();
      const VxUInt32 uItems = in_uReadyBuffers * m_uFramesPerBuffer * ChannelsOf(source);
      if (uItems <= source.m_RingBuffer.Size()) {
        if (VxReal32* p = source.m_RingBuffer.GetWritePtr()) std::memset(p, 0, (size_t)uItems * sizeof(VxReal32));
        source.m_RingBuffer.IncrementWriteIndex(uItems);
      }
    }
    WriteBuffer(source, in_pBuffer, in_gain);
    if (source.m_pEnvironmentNode) {
      const VxVector64& pos = in_object.positioning.threeD.xform.Position();
      source.m_pEnvironmentNode->setListenerPosition(AVAudio3DPoint{(float)(-pos.X * m_fGameUnitsToMeters),
                                                                    (float)(-pos.Y * m_fGameUnitsToMeters),
                                                                    (float)(-pos.Z * m_fGameUnitsToMeters)});
    }
    if (eState == SOURCE_DISCONNECTED && ConnectEngineSource((VxUInt32)i, in_object.key, m_pObjectFormat) != VX_Success)
      VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_CannotConnectAVAudioEngineSource, VX::Monitor::ErrorLevel_Error);
    if (in_pBuffer->eState == VX_NoMoreData) SetEngineSourceEOL((VxUInt32)i);
  } else if (eState == SOURCE_CONNECTED) {
    SetEngineSourceEOL((VxUInt32)i);
  }
}

void VxAVAudioEngineSink::WriteSilenceForConnectedEngineSources() {
  for (VxUInt32 i = 0; i < m_EngineSources.Length(); ++i) {
    EngineSource& source = *m_EngineSources[i];
    if (source.State() == SOURCE_CONNECTED)
      WriteSilence(source);
    else if (source.State() == SOURCE_EOL && source.m_RingBuffer.GetNbReadableItems() == 0)
      DisconnectEngineSource(i);
  }
}

void VxAVAudioEngineSink::CollectEOLObjects() {
  if (m_uAvailableObjects >= m_uMaxObjects) return;
  for (VxUInt32 i = FirstObjectSource(); i < m_EngineSources.Length(); ++i) {
    EngineSource& source = *m_EngineSources[i];
    if (source.State() == SOURCE_EOL && source.m_RingBuffer.GetNbReadableItems() == 0) DisconnectEngineSource(i);
  }
}

void VxAVAudioEngineSink::OnFrameEnd() {
  if (!m_bDataConsumed) WriteSilenceForConnectedEngineSources();
  m_bDataConsumed = false;
  CollectEOLObjects();
  if (m_pParams && m_pParams->ChangedMask() != 0) {
    m_bResetRequested = true;
    m_pParams->TakeChangedMask();
  }
}

VXRESULT VxAVAudioEngineSink::IsDataNeeded(VxUInt32& out_uNumFramesNeeded) {
  VxUInt32 uMinFree = 0xFFFFFFFFu;
  for (VxUInt32 i = 0; i < m_EngineSources.Length(); ++i) {
    const EngineSource& source = *m_EngineSources[i];
    if (source.State() != SOURCE_CONNECTED) continue;
    const VxUInt32 uChannels = ChannelsOf(source);
    if (uChannels == 0) continue;
    const VxUInt32 uFree = source.m_RingBuffer.GetNbWritableItems() / uChannels;
    if (uFree < uMinFree) uMinFree = uFree;
  }
  out_uNumFramesNeeded = m_uFramesPerBuffer ? uMinFree / m_uFramesPerBuffer : 0;
  const bool bOk = m_pEngine && m_pEngine->isRunning() && !m_bResetRequested;
  return bOk ? VX_Success : VX_Fail;
}

// ---- Draining (render thread) ----

OSStatus VxAVAudioEngineSink::RenderCallbackFunc(VxUInt32 in_uIndex, bool* io_pIsSilence, VxUInt32 in_uFrames,
                                                 AudioBufferList* io_pData) {
  VX_ASSERT(in_uIndex < m_EngineSources.Length() && "sourceIndex < m_EngineSources.Length()");
  if (in_uIndex >= m_EngineSources.Length() || !io_pData) return 0;
  EngineSource& source = *m_EngineSources[in_uIndex];
  VxRingBuffer<VxReal32>& ring = source.m_RingBuffer;
  const VxUInt32 uListBuffers = io_pData->mNumberBuffers;
  for (VxUInt32 b = 0; b < uListBuffers; ++b)
    VX_ASSERT(io_pData->mBuffers[b].mNumberChannels == 1 && "ioData->mBuffers[c].mNumberChannels == 1");
  // The ring is interleaved in its own channel count, whatever the list holds: it advances by
  // that count, and only the channels both have are drained (the rest of the list is zeroed).
  const VxUInt32 uRingChannels = ChannelsOf(source);
  if (uRingChannels == 0) return 0;
  const VxUInt32 uAvailable = ring.GetNbReadableItems() / uRingChannels;
  const VxUInt32 m = in_uFrames < uAvailable ? in_uFrames : uAvailable;
  const VxUInt32 uToEnd = (ring.Size() - ring.GetReadIndex()) / uRingChannels;
  const VxUInt32 first = uToEnd < m ? uToEnd : m;
  const bool bMapped = in_uIndex == 0 && m_MainMixConfig.eConfigType == VX_ChannelConfigType_Standard;
  const VxUInt32 uDrain = uListBuffers < uRingChannels ? uListBuffers : uRingChannels;

  VxUInt32 uWritten = 0;  // list buffers that receive a ring channel (bit per buffer, first 32)
  auto destination = [&](VxUInt32 k) -> VxUInt32 {
    return bMapped && k < VX::AVFoundation::ChannelMapping::kMaxChannels ? m_MainMixMapping.channels[k] : k;
  };
  auto drain = [&](VxUInt32 in_uFrameCount, VxUInt32 in_uOffset) {
    const VxReal32* pRead = ring.GetReadPtr();
    for (VxUInt32 k = 0; k < uDrain; ++k) {
      const VxUInt32 d = destination(k);
      if (d >= uListBuffers) continue;  // the mapping names a buffer the list does not have
      uWritten |= d < 32 ? (1u << d) : 0u;
      VxReal32* pOut = static_cast<VxReal32*>(io_pData->mBuffers[d].mData) + in_uOffset;
      for (VxUInt32 f = 0; f < in_uFrameCount; ++f) pOut[f] = pRead[(size_t)f * uRingChannels + k];
    }
    ring.IncrementReadIndex(in_uFrameCount * uRingChannels);
  };
  if (first > 0) drain(first, 0);
  if (m > first) drain(m - first, first);
  for (VxUInt32 b = 0; b < uListBuffers; ++b)
    if (b >= 32 || !(uWritten & (1u << b))) std::memset(io_pData->mBuffers[b].mData, 0, (size_t)m * sizeof(VxReal32));

  if (in_uFrames > uAvailable) {
    if (source.State() != SOURCE_EOL) {
      if (m_bVerbose) VXPLATFORM::OutputDebugMsgV("VX Sink: Starving for %d frames\n", (int)(in_uFrames - uAvailable));
      m_bStarved.store(true, std::memory_order_relaxed);
    }
    // The missing frames are zeroed. With nothing queued the whole buffers are, and the block
    // also flags them silent: the flag is only a hint to the nodes downstream, and a buffer
    // flagged silent must hold zeros (a node that does not take the hint plays what it holds).
    for (VxUInt32 b = 0; b < uListBuffers; ++b)
      std::memset(static_cast<VxReal32*>(io_pData->mBuffers[b].mData) + uAvailable, 0,
                  (size_t)(in_uFrames - uAvailable) * sizeof(VxReal32));
    if (uAvailable == 0 && io_pIsSilence) *io_pIsSilence = true;
  }
  if (ring.GetNbWritableItems() / uRingChannels >= m_uFramesPerBuffer && g_pAudioMgr) g_pAudioMgr->WakeupEventsConsumer();
  return 0;
}
