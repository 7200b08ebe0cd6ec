// Shared by the AVAudioEngine sink tests: a sink context of a primary system-sink device, the
// engine settings and platform context the sink reads, and planar test buffers.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "base/VxAudioFormat.h"
#include "bus/IVxPluginInterfaces.h"
#include "dsp/VxMixer.h"
#include "lower/VxAudioBuffer.h"
#include "lower/VxLEngine.h"
#include "memory/VxFXMemAlloc.h"
#include "output/VxAVAudioEngineSink.h"
#include "output/VxAudioSession.h"
#include "output/VxSinkParams.h"
#include "platform/apple/StandIn.h"
#include "soundengine/VxGlobalPluginContext.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/ScopedMemoryMgr.h"

namespace vxtest {

// The context of the primary device's system sink (plug-in 174), speakers or headphones.
class FakeSinkContext : public VX::IVxSinkPluginContext {
 public:
  VxUInt32 panningRule = 0;
  VxUInt32 pluginID = 0xAE0007;
  VX::IVxGlobalPluginContext* GlobalContext() const override { return VX::SoundEngine::GetGlobalPluginContext(); }
  VX::IVxGameObjectPluginInfo* GetGameObjectInfo() override { return nullptr; }
  VXRESULT GetOutputID(VxUInt32& out_uDeviceID, VxUInt32& out_uPluginID) const override {
    out_uDeviceID = 0;
    out_uPluginID = pluginID;
    return VX_Success;
  }
  void GetPluginMedia(VxUInt32, VxUInt8*& out_pData, VxUInt32& out_uSize) override {
    out_pData = nullptr;
    out_uSize = 0;
  }
  void GetPluginCustomGameData(void*& out_pData, VxUInt32& out_uSize) override {
    out_pData = nullptr;
    out_uSize = 0;
  }
  VXRESULT PostMonitorData(void*, VxUInt32) override { return VX_Success; }
  bool CanPostMonitorData() override { return false; }
  VXRESULT PostMonitorMessage(const char*, VX::Monitor::ErrorLevel) override { return VX_Success; }
  VxReal32 GetDownstreamGain() override { return 1.0f; }
  VXRESULT GetParentChannelConfig(VxChannelConfig& out_config) const override {
    out_config.Clear();
    return VX_Success;
  }
  VX::IVxProcessorFeatures* GetProcessorFeatures() override { return nullptr; }
  VxUInt32 GetAudioNodeID() const override { return 0; }
  VXRESULT GetSinkChannelConfig(VxChannelConfig& out_config, Vx3DAudioSinkCapabilities& out_caps) const override {
    out_config.Clear();
    out_caps.Clear();
    return VX_Success;
  }
  bool IsPrimary() override { return true; }
  VXRESULT SignalAudioThread() override { return VX_Success; }
  VxUInt16 GetNumRefillsInVoice() override { return 4; }
  VXRESULT ComputePositioning(const VxPositioningData&, VxChannelConfig, VxChannelConfig, VxReal32*) override {
    return VX_NotImplemented;
  }
  VxUInt32 GetPanningRule() const override { return panningRule; }
};

// Planar frames in the pipeline's layout (channel c at c x frames), filled by a function of
// (channel, frame).
struct PlanarBuffer {
  std::vector<float> data;
  VxAudioBuffer buffer;
  template <class F>
  PlanarBuffer(VxChannelConfig in_config, VxUInt16 in_uFrames, F in_fill) : data((size_t)in_config.uNumChannels * in_uFrames) {
    for (VxUInt32 c = 0; c < in_config.uNumChannels; ++c)
      for (VxUInt32 f = 0; f < in_uFrames; ++f) data[(size_t)c * in_uFrames + f] = in_fill(c, f);
    buffer.AttachContiguousDeinterleavedData(data.data(), in_uFrames, in_uFrames, in_config);
    buffer.eState = VX_DataReady;
  }
};

// Engine settings at 48 kHz with 1024-frame buffers and 4 refills, the speaker route of an iOS
// 17 device, the session started, and the platform context made.
class SinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VXAPPLE::StandIn::Reset();
    VXAPPLE::StandIn::SetOSVersion(17, 0, 0);
    CVxLEngine::GetDefaultPlatformInitSettings(g_PDSettings);
    g_PDSettings.uSampleRate = 48000;
    g_PDSettings.uRefillBufferCount = 4;
    g_settings.fGameUnitsToMeters = 1.0f;
    VxAudioLibSettings::SetAudioBufferSettings(48000, 1024);
    VxMixer::InitMixerFunctTable();
    ASSERT_EQ(VX_Success, CVxLEngine::InitPlatformContext());
    ASSERT_EQ(VX_Success, VxAudioSession::Instance().Init());
  }
  void TearDown() override {
    for (VX::IVxPlugin* p : m_sinks) p->Term(VxFXMemAlloc::GetLower());
    m_sinks.clear();
    VxAudioSession::Instance().Term();
    CVxLEngine::TermPlatformContext();
    VXAPPLE::StandIn::Reset();
  }
  // A sink made and initialised for the requested configuration; null when Init failed
  // (out_eRes says why). Terminated at the end of the test.
  VxAVAudioEngineSink* Make(VxChannelConfig in_requested, VX::IVxPluginParam* in_pParams = nullptr,
                            VXRESULT* out_eRes = nullptr, VxAudioFormat* out_format = nullptr) {
    auto* pSink = static_cast<VxAVAudioEngineSink*>(VxCreateAVAudioEngineSink(VxFXMemAlloc::GetLower()));
    if (!pSink) return nullptr;
    m_sinks.push_back(pSink);
    VxAudioFormat format;
    format.channelConfig = in_requested;
    const VXRESULT eRes = pSink->Init(VxFXMemAlloc::GetLower(), &m_ctx, in_pParams, format);
    if (out_eRes) *out_eRes = eRes;
    if (out_format) *out_format = format;
    return eRes == VX_Success ? pSink : nullptr;
  }
  // Readable frames of a source's ring.
  static VxUInt32 QueuedFrames(VxAVAudioEngineSink* in_pSink, VxUInt32 in_uSource, VxUInt32 in_uChannels) {
    return in_pSink->GetEngineSource(in_uSource)->m_RingBuffer.GetNbReadableItems() / in_uChannels;
  }

  ScopedMemoryMgr m_mem;
  FakeSinkContext m_ctx;
  std::vector<VX::IVxPlugin*> m_sinks;
};

}  // namespace vxtest
