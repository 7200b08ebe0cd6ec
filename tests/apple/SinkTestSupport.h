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
#include "support/FakeSinkContext.h"
#include "support/ScopedMemoryMgr.h"

namespace vxtest {

const VxChannelConfig kStereo = VxChannelConfig::Standard(0x3);
const VxChannelConfig kMono = VxChannelConfig::Standard(0x4);
const VxChannelConfig k51 = VxChannelConfig::Standard(0x60F);

// What a device capture callback received: its samples, interleaved, and their channel count.
struct Captured {
  std::vector<float> samples;
  VxUInt32 channels = 0;
};
inline void OnCapture(VxAudioBuffer& in_buffer, VxOutputDeviceID, void* in_pCookie) {
  auto* c = static_cast<Captured*>(in_pCookie);
  c->channels = in_buffer.NumChannels();
  const float* p = static_cast<const float*>(in_buffer.GetInterleavedData());
  c->samples.insert(c->samples.end(), p, p + (size_t)in_buffer.uValidFrames * in_buffer.NumChannels());
}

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

  // The C allocator through hooks that fail on demand (none planned unless a test asks).
  ScopedMemoryMgr m_mem{ScopedMemoryMgr::Hooks_Failing};
  FakeSinkContext m_ctx;
  std::vector<VX::IVxPlugin*> m_sinks;
};

}  // namespace vxtest
