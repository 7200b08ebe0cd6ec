// A posted event heard through the Apple stand-in: an event from a writer bank plays a 16-bit
// mono sine; the engine renders on the speaker route of an iOS 17 device in pump mode (3D off);
// the output node's tap equals the main device's capture four buffers later, and the capture is
// the media through the pan law of a mono sound on stereo (s / 32768 x sqrt 1/2), computed here.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "lower/VxAudioBuffer.h"
#include "lower/VxLEngine.h"
#include "output/VxAVAudioEngineSink.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "platform/apple/StandIn.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "stream/VxStreamMgr.h"
#include "support/OneSoundBank.h"
#include "support/StreamTestSupport.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxmWriter.h"

using namespace VXAPPLE;

namespace vxtest {
namespace {

std::vector<VxUInt32> g_ended;
void OnEvent(VxUInt32 in_eType, void* in_pInfo) {
  if (in_eType == 1) g_ended.push_back(static_cast<VxEventCallbackInfo*>(in_pInfo)->playingID);
}

std::vector<float> g_capture;
VxUInt32 g_captureChannels = 0;
void OnCapture(VxAudioBuffer& in_buffer, VxOutputDeviceID, void*) {
  g_captureChannels = in_buffer.NumChannels();
  const float* p = static_cast<const float*>(in_buffer.GetInterleavedData());
  g_capture.insert(g_capture.end(), p, p + (size_t)in_buffer.uValidFrames * in_buffer.NumChannels());
}

// The device first (before the engine starts), then the engine of 1024-frame buffers.
struct AppleDevice {
  AppleDevice() {
    StandIn::Reset();
    StandIn::SetOSVersion(17, 0, 0);
    StandIn::SetOutputTap();
  }
  ~AppleDevice() { StandIn::Reset(); }
};
VxInitSettings Settings() {
  VxInitSettings s = SyncSettings();
  s.uNumSamplesPerFrame = 1024;
  return s;
}

class ApplePostedEvent : public ::testing::Test {
 protected:
  static constexpr VxGameObjectID kObj = 42;
  static constexpr VxUniqueID kSound = 100, kMedia = 500, kEvent = 1, kAction = 10, kBank = 7;

  ScopedMemoryMgr m_mem;
  AppleDevice m_device;
  StreamMgrScope m_stream;
  ScopedEngine m_engine{Settings()};
};

TEST_F(ApplePostedEvent, TheTapPlaysTheCapturedSineOfAPostedEvent) {
  ASSERT_EQ(VX_Success, m_engine.Result());
  g_ended.clear();
  g_capture.clear();
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(kObj));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio(true));  // the main device opens
  VxDevice* pDevice = CVxOutputMgr::GetPrimaryDevice();
  ASSERT_NE(nullptr, pDevice);
  auto* pSink = dynamic_cast<VxAVAudioEngineSink*>(pDevice->Sink());
  ASSERT_NE(nullptr, pSink);
  ASSERT_FALSE(pSink->IsSpatialAudio());
  ASSERT_EQ(VxChannelConfig::Standard(0x3), pSink->GetMainMixConfig());

  // 3.5 buffers of a 1 kHz sine at 0.8, mono, 48 kHz.
  const VxUInt32 uLen = 3 * 1024 + 512;
  std::vector<std::int16_t> s(uLen);
  for (VxUInt32 i = 0; i < uLen; ++i) s[i] = (std::int16_t)std::lround(0.8 * 32767.0 * std::sin(2.0 * M_PI * 1000.0 * i / 48000));
  vxbank::VxmPcm m;
  m.channels = 1;
  m.sampleRate = 48000;
  m.data = vxbank::PcmSamples(s);
  const vxbank::Bytes media = vxbank::WritePcmVxm(m);
  const vxbank::Bytes bank = OneSoundBank(media, {kBank, kMedia, kSound, kAction, kEvent});
  VxUInt32 uBankID = 0;
  ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), uBankID));

  ASSERT_EQ(VX_Success, pDevice->AddCaptureCallbackStruct(pDevice->AllocMemoryCaptureCallbackStruct(&OnCapture, nullptr)));
  const VxPlayingID id = VX::SoundEngine::PostEvent(kEvent, kObj, 1, &OnEvent, nullptr);
  ASSERT_NE(0u, id);
  StandIn::SetSlices({470, 471});
  int buffers = 0;
  for (; buffers < 40 && g_ended.empty(); ++buffers) {
    StandIn::Pump(1024);  // the hardware takes one buffer, the engine renders one
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio(true));
  }
  StandIn::Pump(1024);
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio(true));  // one buffer after the end
  StandIn::Pump(4 * 1024);                                    // and the four queued behind it
  pDevice->RemoveCaptureCallbackFunc(&OnCapture, nullptr);
  EXPECT_EQ(std::vector<VxUInt32>{id}, g_ended);

  ASSERT_EQ(2u, g_captureChannels);
  const std::vector<float> tap = StandIn::OutputTapSamples();
  ASSERT_EQ(2u, StandIn::OutputTapChannels());
  // The tap: the four buffers of start-up silence, then the capture.
  const size_t uLead = tap.size() - g_capture.size();
  ASSERT_EQ(4u * 1024 * 2, uLead);
  for (size_t i = 0; i < uLead; ++i) ASSERT_EQ(0.0f, tap[i]) << i;
  for (size_t i = 0; i < g_capture.size(); ++i) ASSERT_EQ(g_capture[i], tap[uLead + i]) << i;
  // The capture is the media through the mono-on-stereo pan law.
  const size_t uFrames = g_capture.size() / 2;
  size_t f0 = 0;
  while (f0 < uFrames && g_capture[2 * f0] == 0.0f) ++f0;
  ASSERT_LT(f0, uFrames) << "nothing was heard";
  ASSERT_GE(f0, 1u);
  --f0;  // the media's first sample is 0
  ASSERT_EQ(0u, f0 % 1024) << "the sound starts with a buffer";
  ASSERT_GE(uFrames, f0 + uLen);
  for (size_t i = 0; i < uLen; ++i)
    for (int ch = 0; ch < 2; ++ch)
      ASSERT_NEAR(s[i] / 32768.0 * std::sqrt(0.5), g_capture[2 * (f0 + i) + ch], 1e-4) << i << " " << ch;
  for (size_t f = f0 + uLen; f < uFrames; ++f) ASSERT_EQ(0.0f, g_capture[2 * f]) << f;
  EXPECT_FALSE(pSink->IsStarved());
  EXPECT_EQ(0u, pSink->GetDroppedBuffers());
}

}  // namespace
}  // namespace vxtest
