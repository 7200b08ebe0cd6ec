#include "output/VxDevice.h"

#include <cstring>

#include "base/VxAssert.h"
#include "base/VxAudioFormat.h"
#include "bus/VxAudioDevice.h"
#include "bus/VxEffectsMgr.h"
#include "bus/VxPluginServices.h"
#include "lower/VxLEngine.h"
#include "memory/VxFXMemAlloc.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorData.h"
#include "panning/VxSpeakerPan.h"
#include "bus/VxBusCtx.h"
#include "lower/VxVPL.h"
#include "output/VxOutputMgr.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxGlobalPluginContext.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "soundengine/VxSoundEngineReport.h"
#include "soundengine/VxAudioLibTimer.h"
#include "bus/VxEffectSlots.h"
#include "base/VxPlatform.h"


static_assert(sizeof(VxDevice::StatusRecord) == 24, "the device status record is 24 bytes");

VxDevice::DeviceMeteringCallback VxDevice::s_pMeteringCallback = nullptr;

namespace {
constexpr VxUniqueID kSystemShareSetID = 0xE611314A;  // the "System" share set
}  // namespace

VxDevice::VxDevice() {
  m_3DAudioCaps.Clear();
  m_sinkCtx.SetOutputID(0, 0xFFFFFFFF);
  for (VxMeterCtxFactory*& pFactory : m_pMeterFactory) pFactory = VxNew(VxMemID_Profiler, VxMeterCtxFactory());
}

VxDevice::VxDevice(const VxOutputSettings& in_settings, VxOutputDeviceID in_outputID, bool in_bPrimary,
                   bool in_bDefaultDevice)
    : VxDevice() {
  m_settings = in_settings;
  m_outputID = in_outputID;
  m_bPrimary = in_bPrimary;
  m_bDefaultDevice = in_bDefaultDevice;
  m_ePanningRule = (VxUInt8)in_settings.ePanningRule;
  m_speakerInfo.SetPanningRule(m_ePanningRule);
}

VxDevice::~VxDevice() {
  Term();
  for (VxMeterCtxFactory*& pFactory : m_pMeterFactory) {
    if (pFactory) VxDelete(VxMemID_Profiler, pFactory);
    pFactory = nullptr;
  }
}

void VxDevice::Term() {
  while (m_pCaptureHead) {
    BaseCaptureCallbackStruct* p = m_pCaptureHead;
    m_pCaptureHead = p->pNextItem;
    VxDelete(VxMemID_Processing, p);
  }
  m_pFileCapture = nullptr;
  for (VxUInt32 i = 0; i < m_effectInfo.Length(); ++i) m_effectInfo[i].Delete();
  m_effectInfo.Term();
  ClearSink();
  m_eState = eDeviceNeedsInit;
  if (m_pAngles) VxFree(VxMemID_Processing, m_pAngles);
  m_pAngles = nullptr;
  m_uNumAngles = 0;
  m_speakerInfo.Term();
  m_listeners.Term();
  // The extra mix node belongs to the lower engine's entries; only the links go.
  m_pExtraMixNode = nullptr;
  m_bTopNodeConnected = false;
  m_bSinkStarved = false;
  m_bDataReady = false;
  m_deviceVolume = VxRamp();
}

// ---- state ----

void VxDevice::SetState(DeviceState in_eState) {
  if (m_eState == in_eState) return;
  m_eState = in_eState;
  if (g_pAudioMgr) g_pAudioMgr->WakeupEventsConsumer();
}

void VxDevice::ForceReset() {
  CVxOutputMgr::CallSinkCallback(m_settings, VX::VxAudioDeviceEvent_Lost, VX_Success);
  CreateDummy(eDeviceSilent);
  SetState(eDeviceNeedsInit);
}

VXRESULT VxDevice::GetOutputID(VxUInt32& out_uDeviceID, VxUInt32& out_uPluginID) const {
  out_uDeviceID = SinkDeviceID();
  out_uPluginID = m_uSinkPluginID;
  return VX_Success;
}

void VxDevice::SetAudioDevice(CVxAudioDevice* in_pDevice) {
  if (in_pDevice == m_pAudioDevice) return;
  if (in_pDevice) in_pDevice->AddRef();
  CVxAudioDevice* pOld = m_pAudioDevice;
  m_pAudioDevice = in_pDevice;
  if (pOld) pOld->Release();
}

// ---- sinks ----

void VxDevice::FillProposedFormat(VxAudioFormat& out_format, VxChannelConfig in_config) {
  out_format = VxAudioFormat();
  out_format.uSampleRate = VxAudioLibSettings::g_pipelineCoreFrequency;
  out_format.channelConfig = in_config;
  out_format.uBitsPerSample = 32;
  out_format.uBlockAlign = 4u * in_config.uNumChannels;
  out_format.uTypeID = 1;
  out_format.uInterleaveID = 1;
}

namespace {
// The mix buffers and object arrays of one sink, moved out while a new sink is being made so that
// a failure puts them back untouched.
struct SavedMix {
  VxPipelineBufferBase main, passthrough;
  VxAudioObjects objects;
};
}  // namespace

VXRESULT VxDevice::CreateSink() {
  // The sink of the share set, or the system sink for "System" when none is loaded.
  const VxUniqueID shareSet = m_settings.audioDeviceShareset;
  if (shareSet == 0) {
    CallSinkCallbackOnFailure(VX_NotCompatible);
    return VX_NotCompatible;
  }
  CVxAudioDevice* pAudioDevice = nullptr;
  VxUInt32 uPluginID = 0;
  if (g_pIndex) pAudioDevice = static_cast<CVxAudioDevice*>(g_pIndex->GetFxAudioDevice().AddRefIndexable(shareSet));
  if (pAudioDevice) {
    uPluginID = pAudioDevice->GetFXID();
  } else if (shareSet == kSystemShareSetID) {
    uPluginID = VX_SINK_SYSTEM_ID;
  } else {
    CallSinkCallbackOnFailure(VX_IDNotFound);
    return VX_IDNotFound;
  }

  VX::IVxPlugin* pPlugin = nullptr;
  VxPluginInfo info;
  VXRESULT eRes = CVxEffectsMgr::Alloc(uPluginID, pPlugin, info);
  if (eRes == VX_PluginNotRegistered || (eRes == VX_Success && info.eType != VxPluginTypeSink)) {
    if (pPlugin) pPlugin->Term(VxFXMemAlloc::GetLower());
    if (pAudioDevice) pAudioDevice->Release();
    CallSinkCallbackOnFailure(VX_PluginNotRegistered);
    return VX_PluginNotRegistered;
  }
  if (eRes != VX_Success || !pPlugin) {
    if (pAudioDevice) pAudioDevice->Release();
    CallSinkCallbackOnFailure(VX_InsufficientMemory);
    return VX_InsufficientMemory;
  }

  VxSinkPluginParams params;
  params.m_sink = static_cast<VX::IVxSinkPluginBase*>(pPlugin);
  if (pAudioDevice) params.Clone(pAudioDevice, VxRTPCKey(), false);

  // An object-based sink chooses its own configuration.
  if (m_settings.channelConfig.eConfigType == VX_ChannelConfigType_Objects) m_settings.channelConfig.Clear();
  VxAudioFormat format;
  FillProposedFormat(format, m_settings.channelConfig);

  VxUInt32 uOldDevice = 0, uOldPlugin = 0;
  m_sinkCtx.GetOutputID(uOldDevice, uOldPlugin);
  m_sinkCtx.SetOutputID(SinkDeviceID(), uPluginID);
  eRes = params.m_sink->Init(VxFXMemAlloc::GetLower(), &m_sinkCtx, params.GetParam(), format);

  // The running sink's buffers are moved aside, not released: if the new sink fails they come
  // back, so that a device that keeps its sink never mixes into a buffer it no longer has.
  SavedMix saved;
  std::swap(saved.main, m_mainMix);
  std::swap(saved.passthrough, m_passthroughMix);
  std::swap(saved.objects, m_systemObjects);
  const Vx3DAudioSinkCapabilities savedCaps = m_3DAudioCaps;
  VxChannelConfig config = format.channelConfig;
  if (eRes == VX_Success) {
    if (!config.IsValid()) {
      eRes = VX_NotCompatible;
    } else if (config.eConfigType == VX_ChannelConfigType_Objects) {
      Vx3DAudioSinkCapabilities caps;
      caps.Clear();
      if (params.m_sink->GetSinkPluginType() == 1)
        static_cast<VX::IVx3DAudioSinkPlugin*>(params.m_sink)->Get3DAudioCapabilities(caps);
      eRes = caps.channelConfig.IsValid() ? Allocate3DAudioResources(caps) : VX_NotCompatible;
    } else {
      if (config.eConfigType == VX_ChannelConfigType_Standard)
        config = VxChannelConfig::Standard(VX::BackToSideChannels(config.uChannelMask));
      eRes = AllocateMainMixBuffer(config);
    }
  }
  if (eRes == VX_Success) eRes = params.m_sink->Reset();

  if (eRes == VX_Success) {
    std::swap(saved.main, m_mainMix);
    std::swap(saved.passthrough, m_passthroughMix);
    std::swap(saved.objects, m_systemObjects);
    Release3DAudioResources();  // the previous sink's
    std::swap(saved.main, m_mainMix);
    std::swap(saved.passthrough, m_passthroughMix);
    std::swap(saved.objects, m_systemObjects);
    SetSink(uPluginID, params, config);
    SetAudioDeviceAndEffects(pAudioDevice);
    m_sink.RegisterGameSyncs();
    m_eState = eDeviceActive;
  } else {
    Release3DAudioResources();  // what the new sink got
    std::swap(saved.main, m_mainMix);
    std::swap(saved.passthrough, m_passthroughMix);
    std::swap(saved.objects, m_systemObjects);
    m_3DAudioCaps = savedCaps;
    m_sinkCtx.SetOutputID(uOldDevice, uOldPlugin);
    params.Term();
    CallSinkCallbackOnFailure(eRes);
  }
  if (pAudioDevice) pAudioDevice->Release();
  return eRes;
}

void VxDevice::CallSinkCallbackOnFailure(VXRESULT in_eRes) {
  CVxOutputMgr::CallSinkCallback(m_settings, VX::VxAudioDeviceEvent_Opened, in_eRes);
}

VXRESULT VxDevice::CreateDummy(DeviceState in_eState) {
  if (in_eState == eDeviceSilent && m_eState == eDeviceSilent && m_sink.m_sink) return VX_Success;
  CVxSinkDummy* pDummy = VxCreateDummySink(VxFXMemAlloc::GetLower());
  if (!pDummy) {
    VXPLATFORM::OutputDebugMsg("FATAL! Fallback audio device creation failed\n");
    return VX_InsufficientMemory;
  }
  VxAudioFormat format;
  format.channelConfig = m_settings.channelConfig;
  VxUInt32 uOldDevice = 0, uOldPlugin = 0;
  m_sinkCtx.GetOutputID(uOldDevice, uOldPlugin);
  m_sinkCtx.SetOutputID(SinkDeviceID(), VX_SINK_DUMMY_ID);
  DummySinkParams dummyParams;
  VxSinkPluginParams params;
  params.m_sink = pDummy;
  VXRESULT eRes = pDummy->Init(nullptr, nullptr, &dummyParams, format);

  // The new buffers are made before the running sink lets go of its own.
  SavedMix fresh;
  std::swap(fresh.main, m_mainMix);
  std::swap(fresh.passthrough, m_passthroughMix);
  std::swap(fresh.objects, m_systemObjects);
  const Vx3DAudioSinkCapabilities savedCaps = m_3DAudioCaps;
  const VxChannelConfig config = format.channelConfig;
  if (eRes == VX_Success) {
    if (config.eConfigType != VX_ChannelConfigType_Objects) {
      eRes = AllocateMainMixBuffer(config);
    } else {
      Vx3DAudioSinkCapabilities caps;
      pDummy->Get3DAudioCapabilities(caps);
      eRes = Allocate3DAudioResources(caps);
    }
  }
  // Swap: the members hold the running sink's buffers again, fresh the new ones.
  std::swap(fresh.main, m_mainMix);
  std::swap(fresh.passthrough, m_passthroughMix);
  std::swap(fresh.objects, m_systemObjects);
  if (eRes != VX_Success) {
    std::swap(fresh.main, m_mainMix);
    std::swap(fresh.passthrough, m_passthroughMix);
    std::swap(fresh.objects, m_systemObjects);
    Release3DAudioResources();
    std::swap(fresh.main, m_mainMix);
    std::swap(fresh.passthrough, m_passthroughMix);
    std::swap(fresh.objects, m_systemObjects);
    m_3DAudioCaps = savedCaps;
    m_sinkCtx.SetOutputID(uOldDevice, uOldPlugin);
    params.Term();
    return eRes;
  }
  ClearEffects();
  ClearSink();
  std::swap(fresh.main, m_mainMix);
  std::swap(fresh.passthrough, m_passthroughMix);
  std::swap(fresh.objects, m_systemObjects);
  m_sinkCtx.SetOutputID(SinkDeviceID(), VX_SINK_DUMMY_ID);
  SetSink(VX_SINK_DUMMY_ID, params, config);
  m_eState = in_eState;
  if (OfflineRendering::g_bOfflineRenderingEnabled && g_pIndex) {
    // Offline renders keep the device effects of the share set.
    CVxAudioDevice* pAudioDevice =
        static_cast<CVxAudioDevice*>(g_pIndex->GetFxAudioDevice().AddRefIndexable(m_settings.audioDeviceShareset));
    if (pAudioDevice) {
      SetAudioDeviceAndEffects(pAudioDevice);
      pAudioDevice->Release();
    }
  }
  return VX_Success;
}

VXRESULT VxDevice::ReInitSink() {
  const VXRESULT eRes = OfflineRendering::g_bOfflineRenderingEnabled ? CreateDummy(eDeviceActive) : CreateSink();
  if (eRes == VX_Success) {
    CVxOutputMgr::CallSinkCallback(m_settings, VX::VxAudioDeviceEvent_Opened, VX_Success);
    if (g_pAudioMgr) g_pAudioMgr->StampTimeLastBuffer();
    return VX_Success;
  }
  ClearEffects();
  CreateDummy(eDeviceSilent);
  return VX_Fail;
}

void VxDevice::SetSink(VxUInt32 in_uPluginID, VxSinkPluginParams& io_params, VxChannelConfig in_config) {
  m_uSinkPluginID = in_uPluginID;
  m_sink.TakeFrom(io_params);
  m_speakerConfig = in_config;
  m_bObjectBased = in_config.eConfigType == VX_ChannelConfigType_Objects;
  if (m_sink.m_sink) {
    m_b3DAudioSink = m_sink.m_sink->GetSinkPluginType() == 1;
    if (m_b3DAudioSink && m_bObjectBased)
      static_cast<VX::IVx3DAudioSinkPlugin*>(m_sink.m_sink)->Get3DAudioCapabilities(m_3DAudioCaps);
  }
  m_sink.UpdateContextID((VxUInt32)(m_outputID & 0xFFFFFFFFu), 0);
  // Room for the sink's system audio objects (a shortage only means growth later).
  m_audioObjectRegistry.Term();
  m_audioObjectRegistry.Init(m_bObjectBased ? m_3DAudioCaps.uMaxSystemAudioObjects : 0);
  if (m_sink.m_sink) RefreshMeterWatch();
}

void VxDevice::ClearSink() {
  m_sink.Term();
  Release3DAudioResources();
  m_audioObjectRegistry.Term();
  m_bObjectBased = false;
  m_b3DAudioSink = false;
  m_3DAudioCaps.Clear();
  SetAudioDevice(nullptr);
  m_speakerConfig.Clear();
  m_uSinkPluginID = 0xFFFFFFFF;
}

void VxDevice::RefreshSink3DAudioCapabilities() {
  if (!m_b3DAudioSink || !m_sink.m_sink) return;
  static_cast<VX::IVx3DAudioSinkPlugin*>(m_sink.m_sink)->Get3DAudioCapabilities(m_3DAudioCaps);
  if (m_3DAudioCaps.uAvailableSystemAudioObjects > m_3DAudioCaps.uMaxSystemAudioObjects)
    m_3DAudioCaps.uAvailableSystemAudioObjects = m_3DAudioCaps.uMaxSystemAudioObjects;
}

// ---- mix buffers ----

// The mixes live as long as their sink, so they take their memory from the memory manager
// (category 5) rather than from the frame pool, whose blocks are meant to come back every frame.
VXRESULT VxDevice::AllocateMix(VxPipelineBufferBase& io_buffer, VxChannelConfig in_config) {
  ReleaseMix(io_buffer);
  io_buffer.channelConfig = in_config;
  const VxUInt16 uFrames = (VxUInt16)(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF);
  if (in_config.uNumChannels == 0) return VX_Success;  // nothing to hold
  void* p = VxAllocAligned(VxMemID_Processing, (size_t)uFrames * in_config.uNumChannels * sizeof(VxReal32), 16);
  if (!p) return VX_InsufficientMemory;
  std::memset(p, 0, (size_t)uFrames * in_config.uNumChannels * sizeof(VxReal32));
  io_buffer.AttachContiguousDeinterleavedData(p, uFrames, 0, in_config);
  return VX_Success;
}

VXRESULT VxDevice::AllocateMainMixBuffer(VxChannelConfig in_config) { return AllocateMix(m_mainMix, in_config); }

void VxDevice::ReleaseMix(VxPipelineBufferBase& io_buffer) {
  if (io_buffer.HasData()) VxFree(VxMemID_Processing, io_buffer.pData);
  io_buffer.ClearData();
  io_buffer.uMaxFrames = 0;
  io_buffer.channelConfig.Clear();
}

void VxDevice::ReleaseMainMixBuffer() { ReleaseMix(m_mainMix); }

VXRESULT VxDevice::Allocate3DAudioResources(const Vx3DAudioSinkCapabilities& in_caps) {
  VXRESULT eRes = AllocateMainMixBuffer(in_caps.channelConfig);
  if (eRes == VX_Success && in_caps.bHasPassthroughMix) {
    eRes = AllocateMix(m_passthroughMix, VxChannelConfig(2, 0x3));
  }
  if (eRes == VX_Success && in_caps.uMaxSystemAudioObjects > 0) {
    const size_t uBytes = (size_t)in_caps.uMaxSystemAudioObjects * sizeof(void*);
    m_systemObjects.ppObjectBuffers = (VxAudioBuffer**)VxAlloc(VxMemID_Processing, uBytes);
    m_systemObjects.ppObjects = (VxAudioObject**)VxAlloc(VxMemID_Processing, uBytes);
    if (!m_systemObjects.ppObjectBuffers || !m_systemObjects.ppObjects) eRes = VX_InsufficientMemory;
    m_systemObjects.uNumObjects = 0;
  }
  return eRes;
}

void VxDevice::Release3DAudioResources() {
  ReleaseMix(m_mainMix);
  ReleaseMix(m_passthroughMix);
  if (m_systemObjects.ppObjectBuffers) VxFree(VxMemID_Processing, m_systemObjects.ppObjectBuffers);
  if (m_systemObjects.ppObjects) VxFree(VxMemID_Processing, m_systemObjects.ppObjects);
  m_systemObjects = VxAudioObjects();
}

// ---- the frame ----

VXRESULT VxDevice::PushData(VxAudioBuffer* in_pMainMix, VxAudioBuffer* in_pPassthrough, const VxAudioObjects& in_objects,
                            VxRamp in_ramp) {
  VxAudioBuffer* pMain = in_pMainMix ? in_pMainMix : &m_mainMix;
  const VxRamp master = CVxOutputMgr::GetMasterVolume();
  in_ramp.fPrev *= m_deviceVolume.fPrev * master.fPrev;
  in_ramp.fNext *= m_deviceVolume.fNext * master.fNext;
  VxAudioObjects objects = in_objects;
  ExecuteEffects(pMain, in_pPassthrough, objects, in_ramp);
  if (m_pCaptureHead) CaptureSinkData(*pMain, in_pPassthrough, objects, in_ramp);
  MeterData(pMain, in_pPassthrough, objects, in_ramp);
  m_bDataReady = true;
  if (!m_sink.m_sink) return VX_Fail;
  if (m_b3DAudioSink) {
    VxAudioBuffer emptyPassthrough;
    static_cast<VX::IVx3DAudioSinkPlugin*>(m_sink.m_sink)
        ->Consume(pMain, in_pPassthrough ? in_pPassthrough : &emptyPassthrough, objects, in_ramp);
  } else {
    static_cast<VX::IVxSinkPlugin*>(m_sink.m_sink)->Consume(pMain, in_ramp);
  }
  return VX_Success;
}

VxDevice::StatusRecord VxDevice::MakeStatusRecord() const {
  StatusRecord r;
  std::memset(&r, 0, sizeof(r));
  r.bObjectBased = m_bObjectBased ? 1 : 0;
  r.bPassthrough = m_3DAudioCaps.bHasPassthroughMix ? 1 : 0;
  r.uAvailableSystemObjects = m_3DAudioCaps.uAvailableSystemAudioObjects;
  r.uRegistrySystemObjects = m_3DAudioCaps.uMaxSystemAudioObjects > 0 ? m_systemObjects.uNumObjects : 0;
  r.uMainMixConfig = GetMainMixChannelConfig().Serialize();
  r.uPassthroughConfig = m_passthroughMix.HasData() ? m_passthroughMix.GetChannelConfig().Serialize() : VxChannelConfig().Serialize();
  r.uCapsConfig = m_3DAudioCaps.channelConfig.Serialize();
  r.uSamplesPerFrame = (VxUInt16)(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF);
  return r;
}

void VxDevice::FrameEnd() {
  for (BaseCaptureCallbackStruct* p = m_pCaptureHead; p; p = p->pNextItem) p->CallbackFunc();
  if (m_sink.m_sink && m_sinkCtx.CanPostMonitorData()) {
    StatusRecord r = MakeStatusRecord();
    m_sinkCtx.PostMonitorData(&r, sizeof(r));
  }
  if (m_sink.m_sink) m_sink.m_sink->OnFrameEnd();
  m_audioObjectRegistry.CollectGarbage();
  m_deviceVolume.fPrev = m_deviceVolume.fNext;
  m_bDataReady = false;
}

// ---- meters ----

VxMeterCtx* VxDevice::GetMeterCtx(VxUInt32 in_uSource) {
  if (in_uSource < 1 || in_uSource > 2) return nullptr;
  VxMeterCtxFactory* pFactory = m_pMeterFactory[in_uSource - 1];
  return pFactory ? pFactory->CreateMeterContext() : nullptr;
}

namespace {
void MeterBuffer(VxReal32 in_fGain, const VxAudioBuffer& in_buffer, VxMeterCtx& io_ctx) {
  // A buffer without frames meters as silence: the meters fall instead of freezing.
  if (!in_buffer.HasData() || in_buffer.uValidFrames == 0 || in_buffer.GetChannelConfig() != io_ctx.GetChannelConfig())
    io_ctx.MeterSilence();
  else
    io_ctx.Meter(in_buffer, in_fGain);
}
}  // namespace

void VxDevice::MeterData(VxAudioBuffer* in_pMainMix, VxAudioBuffer* in_pPassthrough, const VxAudioObjects& in_objects,
                         VxRamp in_ramp) {
  VxMeterCtx* pMain = GetMeterCtx(1);
  if (!pMain) return;
  MeterBuffer(in_ramp.fNext, *in_pMainMix, *pMain);
  VxMeterCtx* pPassthrough = nullptr;
  if (m_bObjectBased && m_3DAudioCaps.bHasPassthroughMix && (pPassthrough = GetMeterCtx(2)) && in_pPassthrough)
    MeterBuffer(in_ramp.fNext, *in_pPassthrough, *pPassthrough);
  (void)in_objects;  // system audio objects are metered by their registry
  if (m_uMeteringFlags != 0 && s_pMeteringCallback) {
    VxOutputDeviceMeteringCallbackInfo info;
    info.pMainMixMetering = pMain;
    info.mainMixConfig = GetMainMixChannelConfig();
    info.pPassthroughMetering = pPassthrough;
    info.passthroughMixConfig = pPassthrough ? m_passthroughMix.GetChannelConfig() : VxChannelConfig();
    info.eMeteringFlags = (VxMeteringFlags)m_uMeteringFlags;
    s_pMeteringCallback(m_outputID, info);
  }
}

void VxDevice::MeterSilence() {
  VxAudioBuffer main, passthrough;
  main.channelConfig = GetMainMixChannelConfig();
  passthrough.channelConfig = VxChannelConfig(2, 0x3);
  MeterData(&main, &passthrough, VxAudioObjects(), VxRamp(0.0f, 0.0f));
}

void VxDevice::RefreshMeterWatch() {
  const VxUInt32 shareSet = (VxUInt32)(m_outputID & 0xFFFFFFFFu);
  if (m_pMeterFactory[0])
    m_pMeterFactory[0]->SetParameters(
        GetMainMixChannelConfig(), (VxMeteringFlags)(VxMonitor::GetMeterWatchDataTypes(shareSet, 1) | m_uMeteringFlags));
  if (m_3DAudioCaps.bHasPassthroughMix && m_pMeterFactory[1])
    m_pMeterFactory[1]->SetParameters(
        VxChannelConfig(2, 0x3), (VxMeteringFlags)(VxMonitor::GetMeterWatchDataTypes(shareSet, 2) | m_uMeteringFlags));
}

void VxDevice::EnableMeterCallback(VxMeteringFlags in_eFlags) {
  m_uMeteringFlags = (VxUInt8)(in_eFlags & 0x1F);
  RefreshMeterWatch();
}

VXRESULT VxDevice::InitDefaultAngles() {
  VxReal32 aAngles[3], fHeight;
  CVxSpeakerPan::GetDefaultSpeakerAngles(VxChannelConfig::Standard(0x63F), aAngles, fHeight);
  return SetSpeakerAngles(aAngles, 3, fHeight);
}

// ---- plug-in contexts ----

template <class Interface>
VX::IVxGlobalPluginContext* VxDevice::PluginContext<Interface>::GlobalContext() const {
  return VX::SoundEngine::GetGlobalPluginContext();
}

template <class Interface>
bool VxDevice::PluginContext<Interface>::CanPostMonitorData() {
  return VxMonitor::IsMonitoring(VxMonitorData::TypeBit(VxMonitorData::MonitorDataPlugin));
}

template <class Interface>
VXRESULT VxDevice::PluginContext<Interface>::PostMonitorData(void* in_pData, VxUInt32 in_uSize) {
  if (in_uSize == 0) return VX_Success;
  const VxUniqueID shareSet = (VxUniqueID)(m_pDevice->GetOutputID() & 0xFFFFFFFFu);
  VxMonitor::Monitor_PluginSendData(in_pData, in_uSize, shareSet, 2, VX_INVALID_GAME_OBJECT,
                                    m_pDevice->GetSinkPluginID(), shareSet, true);
  return VX_Success;
}

template <class Interface>
VXRESULT VxDevice::PluginContext<Interface>::PostMonitorMessage(const char* in_pszMessage,
                                                                VX::Monitor::ErrorLevel in_eLevel) {
  if (!in_pszMessage || m_uPluginID == 0xFFFFFFFF) return VX_Success;
  VxMonitor::Monitor_PostPluginError(in_pszMessage, in_eLevel, m_uPluginID,
                                     (VxUniqueID)(m_pDevice->GetOutputID() & 0xFFFFFFFFu));
  return VX_Success;
}

template <class Interface>
VX::IVxProcessorFeatures* VxDevice::PluginContext<Interface>::GetProcessorFeatures() {
  return VX::VxRuntimeEnvironmentMgr::Instance();
}

template <class Interface>
VXRESULT VxDevice::PluginContext<Interface>::ComputePositioning(const VxPositioningData& in_data, VxChannelConfig in_in,
                                                                VxChannelConfig in_out, VxReal32* out_pVolumes) {
  if (!out_pVolumes) return VX_InvalidParameter;
  return CVxSpeakerPan::ComputePositioning(in_data, in_in, in_out, m_pDevice ? m_pDevice->GetSpeakerInfo() : nullptr, out_pVolumes);
}

VXRESULT VxDevice::SinkPluginContext::SignalAudioThread() {
  if (!m_pDevice->IsPrimary()) return VX_Fail;
  if (g_pAudioMgr) g_pAudioMgr->WakeupEventsConsumer();
  return VX_Success;
}

VxUInt16 VxDevice::SinkPluginContext::GetNumRefillsInVoice() { return (VxUInt16)g_PDSettings.uRefillBufferCount; }

template class VxDevice::PluginContext<VX::IVxSinkPluginContext>;

CVxSpeakerPan::SpeakerInfo* VxDevice::GetSpeakerInfo() {
  if (!m_speakerInfo.GetAnglesRad()) {
    VxReal32 aDefault[3], fHeight;
    CVxSpeakerPan::GetDefaultSpeakerAngles(m_settings.channelConfig, aDefault, fHeight);
    m_speakerInfo.SetSpeakerAngles(aDefault, 3, fHeight);  // without memory the panner writes nothing
  }
  return &m_speakerInfo;
}

VXRESULT VxDevice::Open(const VxOutputSettings& in_settings, const VxListenerSet* in_pListeners) {
  m_settings = in_settings;
  m_outputID = ((VxOutputDeviceID)in_settings.idDevice << 32) | in_settings.audioDeviceShareset;
  m_ePanningRule = (VxUInt8)in_settings.ePanningRule;
  m_speakerInfo.SetPanningRule(m_ePanningRule);
  m_listeners.RemoveAll();
  if (in_pListeners)
    for (VxUInt32 i = 0; i < in_pListeners->Length(); ++i)
      if (!m_listeners.Set((*in_pListeners)[i])) return VX_InsufficientMemory;
  return VX_Success;
}


VXRESULT VxDevice::SetSpeakerAngles(const VxReal32* in_pAngles, VxUInt32 in_uNumAngles, VxReal32 in_fHeightAngle) {
  if (!(in_fHeightAngle >= -90.0f && in_fHeightAngle <= 90.0f)) {
    VX_ASSERT_MSG("!\"Invalid height layer angle\"");
    return VX_InvalidParameter;
  }
  if (!in_pAngles || in_uNumAngles == 0) return VX_InvalidParameter;
  const VXRESULT eValid = CVxSpeakerPan::ValidateSpeakerAngles(in_pAngles, in_uNumAngles);
  if (eValid != VX_Success) return eValid;
  VxReal32* p = (VxReal32*)VxAlloc(VxMemID_Processing, in_uNumAngles * sizeof(VxReal32));
  if (!p) return VX_InsufficientMemory;
  memcpy(p, in_pAngles, in_uNumAngles * sizeof(VxReal32));
  if (m_pAngles) VxFree(VxMemID_Processing, m_pAngles);
  m_pAngles = p;
  m_uNumAngles = in_uNumAngles;
  m_fHeightAngle = in_fHeightAngle;
  return m_speakerInfo.SetSpeakerAngles(in_pAngles, in_uNumAngles, in_fHeightAngle);
}

VXRESULT VxDevice::GetSpeakerAngles(VxReal32* out_pAngles, VxUInt32& io_uNum, VxReal32& out_fHeightAngle) const {
  if (!m_pAngles) return VX_Fail;
  if (out_pAngles) {
    if (io_uNum > m_uNumAngles) io_uNum = m_uNumAngles;
    memcpy(out_pAngles, m_pAngles, io_uNum * sizeof(VxReal32));
  } else {
    io_uNum = m_uNumAngles;
  }
  out_fHeightAngle = m_fHeightAngle;
  return VX_Success;
}

VxVPL* VxDevice::ConnectMix(bool& out_bCreated) {
  out_bCreated = false;
  if (!GetSpeakerConfig().IsValid()) return nullptr;
  if (!m_bTopNodeConnected) {
    m_bTopNodeConnected = true;
    return nullptr;
  }
  if (!m_pExtraMixNode) {
    VxVPL* pNode = VxNew(VxMemID_Processing, VxVPL());
    if (!pNode) return nullptr;
    if (pNode->Init(VX::CVxBusCtx::ForDevice(m_outputID), nullptr) != VX_Success) {
      DeleteMixNode(pNode);
      return nullptr;
    }
    m_pExtraMixNode = pNode;
    out_bCreated = true;
  }
  return m_pExtraMixNode;
}

void VxDevice::DeleteDeviceAndDisconnectMix() {
  VxVPL* pNode = m_pExtraMixNode;
  m_pExtraMixNode = nullptr;
  if (pNode) DeleteMixNode(pNode);
}

void VxDevice::DeleteMixNode(VxVPL* in_pNode) {
  // The node's destructor tells the device that its top node went, but the first top-level bus
  // still feeds the device directly: the mark stays, so that the next bus asks for a node again
  // instead of pushing to the device beside the first.
  const bool bMark = m_bTopNodeConnected;
  VxDelete(VxMemID_Processing, in_pNode);
  m_bTopNodeConnected = bMark;
}

void VxDevice::TopNodeDeleted() {
  m_bTopNodeConnected = false;
  m_pExtraMixNode = nullptr;
  MeterSilence();
}

// ---- device effects ----

template class VxDevice::PluginContext<VX::IVxAudioDeviceEffectPluginContext>;

namespace {
using VX::Monitor::MsgContext;
namespace Report = VX::SoundEngine::Report;
}  // namespace

VXRESULT VxDevice::EffectPluginContext::PostMonitorData(void* in_pData, VxUInt32 in_uSize) {
  if (in_uSize == 0) return VX_Success;
  const VxUniqueID shareSet = (VxUniqueID)(m_pDevice->GetOutputID() & 0xFFFFFFFFu);
  CVxFxBase* pFx = m_pDevice->GetEffect(m_uSlot);
  VxMonitor::Monitor_PluginSendData(in_pData, in_uSize, shareSet, 2, VX_INVALID_GAME_OBJECT,
                                    pFx ? pFx->GetFXID() : 0xFFFFFFFF, pFx ? pFx->ID() : 0, pFx ? pFx->IsShareSet() : false);
  if (pFx) pFx->Release();
  return VX_Success;
}

VXRESULT VxDevice::EffectPluginContext::PostMonitorMessage(const char* in_pszMessage, VX::Monitor::ErrorLevel in_eLevel) {
  if (!in_pszMessage) return VX_Success;
  CVxFxBase* pFx = m_pDevice->GetEffect(m_uSlot);
  const VxUInt32 uPlugin = pFx ? pFx->GetFXID() : 0;
  const VxUniqueID id = pFx ? pFx->ID() : 0;
  if (pFx) pFx->Release();
  if (uPlugin == 0xFFFFFFFF) return VX_Success;
  VxMonitor::Monitor_PostPluginError(in_pszMessage, in_eLevel, uPlugin, id);
  return VX_Success;
}

bool VxDevice::VxAudioDeviceEffectInfo::Allocate(VxDevice* in_pDevice) {
  if (!pParams) pParams = VxNew(VxMemID_Object, VxAudioDeviceEffectParams());
  if (!pContext) pContext = VxNew(VxMemID_Object, EffectPluginContext(in_pDevice, key));
  if (pParams && pContext) return true;
  Delete();
  return false;
}

void VxDevice::VxAudioDeviceEffectInfo::Delete() {
  if (pParams) {
    pParams->Term();
    VxDelete(VxMemID_Object, pParams);
    pParams = nullptr;
  }
  if (pContext) {
    VxDelete(VxMemID_Object, pContext);
    pContext = nullptr;
  }
}

VxUniqueID VxDevice::EffectNodeID() const {
  return m_pAudioDevice ? m_pAudioDevice->ID() : (VxUniqueID)(m_outputID & 0xFFFFFFFFu);
}

VxUniqueID VxDevice::GetEffectShareSetID(VxUInt32 in_uSlot) const {
  if (const VxAudioDeviceEffectInfo* p = m_effectInfo.Exists((VxUInt8)in_uSlot))
    if (p->uOverride) return p->uOverride;
  return m_pAudioDevice ? m_pAudioDevice->GetEffectID(in_uSlot) : 0;
}

CVxFxBase* VxDevice::GetEffect(VxUInt32 in_uSlot) const {
  const VxAudioDeviceEffectInfo* p = m_effectInfo.Exists((VxUInt8)in_uSlot);
  if (p && p->uOverride) {
    VxEffectStruct fx;
    fx.id = p->uOverride;
    fx.bShareSet = true;
    return fx.ToFXPtr();
  }
  if (!m_pAudioDevice || !m_pAudioDevice->GetEffectSlots()) return nullptr;
  const VxEffectSlot* pSlot = m_pAudioDevice->GetEffectSlots()->Get((VxUInt8)in_uSlot);
  return pSlot ? pSlot->ToFXPtr() : nullptr;
}

VXRESULT VxDevice::SetAudioDeviceAndEffects(CVxAudioDevice* in_pDevice) {
  SetAudioDevice(in_pDevice);
  m_bypassAll.UpdateBypass(m_pAudioDevice && m_pAudioDevice->GetBypassAll());
  const VXRESULT eRes = UpdateEffects(true);
  SanitizeEffectInfos();
  return eRes;
}

VXRESULT VxDevice::UpdateEffects(bool in_bWithBypass) {
  if (!m_pAudioDevice || !m_pAudioDevice->GetEffectSlots()) return VX_Success;
  const VxEffectSlots& slots = *m_pAudioDevice->GetEffectSlots();
  VXRESULT eLast = VX_Success;
  for (VxUInt32 i = 0; i < slots.Length(); ++i) {
    const VxEffectSlot* pSlot = slots.At(i);
    VxAudioDeviceEffectInfo* pRecord = m_effectInfo.Set(pSlot->Slot());
    if (!pRecord) continue;
    if (in_bWithBypass) pRecord->bypass.UpdateBypass(pSlot->bBypass);
    const VXRESULT e = UpdateEffect(*pRecord);
    if (e != VX_Success) eLast = e;
  }
  return eLast;
}

VXRESULT VxDevice::UpdateEffect(VxUInt32 in_uSlot) {
  VxAudioDeviceEffectInfo* pRecord = m_effectInfo.Set((VxUInt8)in_uSlot);
  if (!pRecord) return VX_InsufficientMemory;
  const VXRESULT eRes = UpdateEffect(*pRecord);
  if (pRecord->CanRemove()) m_effectInfo.Unset((VxUInt8)in_uSlot);
  return eRes;
}

VXRESULT VxDevice::UpdateEffect(VxAudioDeviceEffectInfo& io_record) {
  io_record.Delete();
  const VxUInt8 uSlot = io_record.Slot();
  CVxFxBase* pFx = GetEffect(uSlot);
  const VxUniqueID node = EffectNodeID();
  if (!pFx) {
    if (GetEffectShareSetID(uSlot) != 0) {
      Report::PostString(VX::Monitor::ErrorCode_FXNotFound, VX::Monitor::ErrorLevel_Error,
                         "VX::SoundEngine::SetOutputDeviceEffect", MsgContext(VX_INVALID_PLAYING_ID, VX_INVALID_GAME_OBJECT, node));
      return VX_IDNotFound;
    }
    return VX_Success;
  }
  const VxUInt32 uPluginID = pFx->GetFXID();
  const MsgContext busCtx(VX_INVALID_PLAYING_ID, VX_INVALID_GAME_OBJECT, node, true);
  // A device runs at most one instance of a plug-in.
  for (VxUInt32 i = 0; i < m_effectInfo.Length(); ++i) {
    const VxUInt8 uOther = m_effectInfo[i].Slot();
    if (uOther == uSlot) continue;
    CVxFxBase* pOther = GetEffect(uOther);
    const bool bSame = pOther && pOther->GetFXID() == uPluginID;
    if (pOther) pOther->Release();
    if (bSame) {
      pFx->Release();
      Report::PostU32(VX::Monitor::ErrorCode_PluginInitialisationFailed, VX::Monitor::ErrorLevel_Error, uPluginID, busCtx);
      return VX_MaxReached;
    }
  }
  if (!io_record.Allocate(this)) {
    pFx->Release();
    return VX_InsufficientMemory;
  }
  VX::IVxPlugin* pPlugin = nullptr;
  VxPluginInfo info;
  const VXRESULT eAlloc = CVxEffectsMgr::Alloc(uPluginID, pPlugin, info);
  if (eAlloc != VX_Success || !pPlugin) {
    pFx->Release();
    Report::PostU32(VX::Monitor::ErrorCode_PluginAllocationFailed, VX::Monitor::ErrorLevel_Error, uPluginID, busCtx);
    if (pPlugin) pPlugin->Term(VxFXMemAlloc::GetLower());
    return pPlugin ? eAlloc : (eAlloc != VX_Success ? eAlloc : VX_InsufficientMemory);
  }
  if (!info.bDeviceOnly) {
    pFx->Release();
    Report::PostU32(VX::Monitor::ErrorCode_PluginExecutionInvalid, VX::Monitor::ErrorLevel_Error, uPluginID, busCtx);
    pPlugin->Term(VxFXMemAlloc::GetLower());
    return VX_NotCompatible;
  }
  VxAudioFormat format;
  FillProposedFormat(format, m_speakerConfig);
  VxAudioDeviceEffectParams params;
  params.m_effect = static_cast<VX::IVxDeviceEffectPlugin*>(pPlugin);
  params.Clone(pFx, VxRTPCKey(), false);
  io_record.uPluginID = uPluginID;
  io_record.uShareSetID = pFx->ID();
  pFx->Release();
  VXRESULT eRes = params.m_effect->Init(VxFXMemAlloc::GetLower(), io_record.pContext, params.GetParam(), format, m_3DAudioCaps);
  if (eRes == VX_Success) {
    io_record.pParams->TakeFrom(params);
    io_record.pParams->m_effect->Reset();
    io_record.bypass.UpdateBypassHistory();
    return VX_Success;
  }
  params.Term();
  io_record.pParams->Term();
  Report::PostU32(VX::Monitor::ErrorCode_PluginInitialisationFailed, VX::Monitor::ErrorLevel_Error, uPluginID, busCtx);
  return VX_Fail;
}

VXRESULT VxDevice::OverrideEffect(VxUInt32 in_uSlot, VxUniqueID in_shareSetID) {
  if (in_uSlot >= 255) return VX_InvalidParameter;
  VxAudioDeviceEffectInfo* pRecord =
      in_shareSetID ? m_effectInfo.Set((VxUInt8)in_uSlot) : m_effectInfo.Exists((VxUInt8)in_uSlot);
  if (!pRecord) return in_shareSetID ? VX_InsufficientMemory : VX_Success;
  pRecord->uOverride = in_shareSetID;
  return UpdateEffect(*pRecord);
}

void VxDevice::UpdateBypassEffect(VxUInt32 in_uSlot, bool in_bBypass) {
  VxAudioDeviceEffectInfo* pRecord = in_bBypass ? m_effectInfo.Set((VxUInt8)in_uSlot) : m_effectInfo.Exists((VxUInt8)in_uSlot);
  if (pRecord) pRecord->bypass.UpdateBypass(in_bBypass);
}

void VxDevice::GetEffectInfo(VxUInt32 in_uIndex, VxUInt32& out_uSlot, VxUInt32& out_uPluginID,
                             VxUInt32& out_uShareSetID) const {
  out_uSlot = 255;
  out_uPluginID = 0xFFFFFFFF;
  out_uShareSetID = 0;
  if (in_uIndex >= m_effectInfo.Length()) return;
  const VxAudioDeviceEffectInfo& r = m_effectInfo[in_uIndex];
  out_uSlot = r.Slot();
  if (r.pParams && r.pParams->m_effect) {
    out_uPluginID = r.uPluginID;
    out_uShareSetID = r.uShareSetID;
  }
}

void VxDevice::ClearEffects() {
  for (VxUInt32 i = 0; i < m_effectInfo.Length(); ++i)
    if (m_effectInfo[i].pParams) m_effectInfo[i].pParams->Term();
}

void VxDevice::SanitizeEffectInfos() {
  for (VxUInt32 i = m_effectInfo.Length(); i-- > 0;) {
    VxAudioDeviceEffectInfo& r = m_effectInfo[i];
    if (r.pParams && !r.pParams->m_effect) r.Delete();  // an emptied slot keeps no objects
    if (r.CanRemove()) m_effectInfo.Erase(i);
  }
}

void VxDevice::ExecuteEffects(VxAudioBuffer* io_pMainMix, VxAudioBuffer* io_pPassthrough, VxAudioObjects& io_objects,
                              VxRamp& io_ramp) {
  const bool bAllNow = m_bypassAll.IsBypassed(), bAllLast = m_bypassAll.WasBypassedLastFrame();
  for (VxUInt32 i = 0; i < m_effectInfo.Length(); ++i) {
    VxAudioDeviceEffectInfo& r = m_effectInfo[i];
    if (r.pParams && r.pParams->m_effect) {
      if (r.bypass.IsBypassed() || bAllNow) {
        // The first bypassed frame resets the effect, so that it resumes from a clean state.
        if (!r.bypass.WasBypassedLastFrame() && !bAllLast) r.pParams->m_effect->Reset();
      } else {
        VX::Instrument::Scope scope(r.uPluginID, "Device Plug-in");
        r.pParams->m_effect->Execute(io_pMainMix, io_pPassthrough, io_objects, io_ramp);
      }
    }
    r.bypass.UpdateBypassHistory();
  }
  m_bypassAll.UpdateBypassHistory();
}
