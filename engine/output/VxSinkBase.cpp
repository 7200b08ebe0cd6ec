#include "output/VxSinkBase.h"
#include "output/VxSystemOutputMeta.h"

#include "base/VxAssert.h"
#include "bus/VxPluginTypes.h"
#include "dsp/VxMixer.h"
#include "lower/VxLEngine.h"
#include "output/VxAVAudioEngineSink.h"
#include "output/VxSinkParams.h"
#include "output/VxSinkiOS.h"
#include "platform/apple/Foundation.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace {

void FillSinkInfo(VxPluginInfo& out_info) {
  out_info.eType = VxPluginTypeSink;
  out_info.bIsInPlace = false;
  out_info.uBuildVersion = VX_PLUGIN_BUILD_VERSION;
}

VX::IVxPlugin* CreateDummySinkPlugin(VX::IVxPluginMemAlloc* in_pAllocator) { return VxCreateDummySink(in_pAllocator); }

}  // namespace

// ---- CVxSinkBase ----

VXRESULT CVxSinkBase::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  VxPluginDelete(in_pAllocator, this);
  return VX_Success;
}

VXRESULT CVxSinkBase::GetPluginInfo(VxPluginInfo& out_info) {
  FillSinkInfo(out_info);
  return VX_Success;
}

VXRESULT CVxSinkBase::Init(VX::IVxPluginMemAlloc*, VX::IVxSinkPluginContext*, VX::IVxPluginParam*, VxAudioFormat&) {
  VX_ASSERT_MSG("!\"Not a plugin. Do not use this function\"");
  return VX_NotImplemented;
}

void CVxSinkBase::Consume(VxAudioBuffer* in_pMix, VxRamp in_gain) {
  if (!in_pMix || in_pMix->uValidFrames == 0) return;
  VxAudioBuffer* pOut = NextWriteBuffer();
  if (pOut && pOut->HasData()) {
    VxMixer::ApplyGainAndInterleave(in_pMix, pOut, in_gain, m_uFloatOutput == 0);
    pOut->uValidFrames = in_pMix->uValidFrames;
  }
  m_bDataReady = true;
}

void CVxSinkBase::OnFrameEnd() {
  if (m_bDataReady) {
    PassData();
  } else {
    NextWriteBuffer();
    PassSilence();
  }
  m_bDataReady = false;
}

// ---- CVxSinkDummy ----

CVxSinkDummy* VxCreateDummySink(VX::IVxPluginMemAlloc* in_pAllocator) { return VxPluginNew<CVxSinkDummy>(in_pAllocator); }

VXRESULT CVxSinkDummy::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  VxPluginDelete(in_pAllocator, this);
  return VX_Success;
}

VXRESULT CVxSinkDummy::GetPluginInfo(VxPluginInfo& out_info) {
  FillSinkInfo(out_info);
  return VX_Success;
}

VXRESULT CVxSinkDummy::Init(VX::IVxPluginMemAlloc*, VX::IVxSinkPluginContext*, VX::IVxPluginParam* in_pParams,
                            VxAudioFormat& io_format) {
  VX_ASSERT(in_pParams != nullptr);
  if (!in_pParams) return VX_InvalidParameter;
  const DummySinkParams* pParams = static_cast<const DummySinkParams*>(in_pParams);
  m_caps = pParams->GetSinkCapabilities();
  if (io_format.channelConfig.IsValid() && io_format.channelConfig.eConfigType != VX_ChannelConfigType_Objects)
    m_caps.channelConfig = io_format.channelConfig;
  const bool bMono = m_caps.channelConfig.uChannelMask == 0x4;
  if (pParams->Allows3DAudio() && !bMono)
    io_format.channelConfig.SetObject();
  else
    io_format.channelConfig = m_caps.channelConfig;
  return VX_Success;
}

// ---- CVxSinkHeadless ----

CVxSinkHeadless::~CVxSinkHeadless() {
  m_clock.Stop();
  if (m_buffer.pData && m_pAllocator) m_pAllocator->Free(m_buffer.pData);
  m_buffer.pData = nullptr;
}

VXRESULT CVxSinkHeadless::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  VxPluginDelete(in_pAllocator, this);
  return VX_Success;
}

VXRESULT CVxSinkHeadless::Init(VX::IVxPluginMemAlloc* in_pAllocator, VX::IVxSinkPluginContext*, VX::IVxPluginParam*,
                               VxAudioFormat& io_format) {
  const VxChannelConfig stereo(2, 0x3);
  io_format.channelConfig = stereo;
  const VxUInt16 uFrames = (VxUInt16)(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF);
  if (m_buffer.pData && m_pAllocator) m_pAllocator->Free(m_buffer.pData);
  m_buffer.pData = nullptr;
  m_pAllocator = in_pAllocator;
  void* p = in_pAllocator ? in_pAllocator->Malign((size_t)uFrames * 2 * sizeof(VxReal32), 16, __FILE__, __LINE__) : nullptr;
  if (!p) return VX_InsufficientMemory;
  m_buffer.AttachInterleavedData(p, uFrames, 0, stereo);
  m_uFloatOutput = 1;
  // Nothing but this clock would wake an audio thread that has nothing queued.
  const VxUInt32 uRate = VxAudioLibSettings::g_pipelineCoreFrequency;
  // The main device opens while the engine initialises, before the audio manager exists: its
  // settings say then whether an audio thread will run.
  const bool bThreaded = g_pAudioMgr ? g_pAudioMgr->UsesAudioThread() : g_settings.bUseAudioThread;
  if (bThreaded && uFrames && uRate) {
    m_fPeriodMs = 1000.0 * (VxReal64)uFrames / (VxReal64)uRate;
    m_clock.m_fPeriodMs = m_fPeriodMs;
    VXPLATFORM::PerformanceCounter(&m_iClockStart);
    m_uBuffersTaken = 0;
    m_uBuffersMissed = 0;
    if (m_clock.Start("VX Headless Sink") != VX_Success) return VX_Fail;
    m_clock.Signal();
  }
  return VX_Success;
}

VXRESULT CVxSinkHeadless::IsDataNeeded(VxUInt32& out_uNumFramesNeeded) {
  if (!m_clock.IsStarted()) {
    out_uNumFramesNeeded = 1;
    return VX_Success;
  }
  // The first buffer is due at once, then one a period.
  VxInt64 iNow;
  VXPLATFORM::PerformanceCounter(&iNow);
  VxUInt64 uDue = 1 + (VxUInt64)(CVxPacingClock::ElapsedMs(iNow, m_iClockStart) / m_fPeriodMs) - m_uBuffersMissed;
  const VxUInt64 uMaxAhead = g_PDSettings.uRefillBufferCount ? g_PDSettings.uRefillBufferCount : 1;
  if (uDue > m_uBuffersTaken + uMaxAhead) {
    m_uBuffersMissed += uDue - (m_uBuffersTaken + uMaxAhead);
    uDue = m_uBuffersTaken + uMaxAhead;
  }
  out_uNumFramesNeeded = uDue > m_uBuffersTaken ? (VxUInt32)(uDue - m_uBuffersTaken) : 0;
  return VX_Success;
}

void CVxSinkHeadless::Clock::Tick() {
  // The clock may start while the engine initialises: the manager is published whole then.
  if (CVxAudioMgr* pMgr = __atomic_load_n(&g_pAudioMgr, __ATOMIC_ACQUIRE)) pMgr->WakeupEventsConsumer();
}

// ---- the system sink ----

VX::IVxPlugin* VxCreateDefaultSink(VX::IVxPluginMemAlloc* in_pAllocator) {
  // Chosen anew at every creation: iOS 13 and later with the AVAudioEngine output allowed get
  // the AVAudioEngine sink, other iOS systems the RemoteIO sink. Where the platform is not an
  // iOS device (no OS version to compare with), the device runs on the headless stereo sink,
  // which keeps it the primary, pacing output.
  VXAPPLE::NSProcessInfo* pInfo = VXAPPLE::NSProcessInfo::processInfo();
  if (!pInfo->isOperatingSystemAtLeastVersion({1, 0, 0})) return VxPluginNew<CVxSinkHeadless>(in_pAllocator);
  if (pInfo->isOperatingSystemAtLeastVersion({13, 0, 0}) && (g_PDSettings.uAllowedOutputAPIs & 1))
    return VxCreateAVAudioEngineSink(in_pAllocator);
  return VxCreateLegacySink(in_pAllocator);
}

// Built-in sink registrations. Construction puts each record at the head of the list, so the
// system sink ends up ahead of the silent sink.
VX::PluginRegistration DummySinkRegistration(VxPluginTypeSink, 0, 181, CreateDummySinkPlugin, VxCreateDummySinkParam);
VX::PluginRegistration DefaultSinkRegistration(VxPluginTypeSink, 0, 174, VxCreateDefaultSink, VxCreateSystemSinkParam);
// Beside the sinks' records, so that it is linked wherever the sinks are.
VX::PluginRegistration VxSystemOutputMetaRegistration(VxPluginTypeMetadata, 0, VxSystemOutputMeta::kPluginID, nullptr,
                                                      CreateVxSystemOutputMeta);
