// A stop with a fade, end to end and offline: a posted event plays a constant mono media from a
// writer bank; a second event stops it with a 500 ms linear fade. The main output is captured, and
// each buffer's gain is compared with the fade computed here: from 1 to 0 in equal steps, one per
// buffer tick, each buffer ramping from the previous buffer's value to its own. The voice ends
// with the fade, and the end-of-event callback comes with the last faded buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "lower/VxLEngine.h"
#include "output/OutputTestSupport.h"
#include "output/VxCaptureMgr.h"
#include "output/VxCaptureWriter.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "support/StreamTestSupport.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxmWriter.h"

namespace vxtest {
namespace {

std::vector<VxUInt32> g_ends;
void OnEnd(VxUInt32 in_eType, void* in_pInfo) {
  if (in_eType == 1) g_ends.push_back(static_cast<VxEventCallbackInfo*>(in_pInfo)->playingID);
}

class PBIStopFadeEndToEnd : public ::testing::Test {
 protected:
  static constexpr VxGameObjectID kObj = 42;
  static constexpr VxUniqueID kSound = 100, kMedia = 500, kPlayEvent = 1, kPlay = 10, kStopEvent = 2, kStop = 20;
  static constexpr VxUInt32 kBank = 7;
  static constexpr std::int16_t kLevel = 16384;

  void SetUp() override {
    g_ends.clear();
    VxCaptureMgr::Instance()->SetWriter(&m_capture);
    ASSERT_EQ(VX_Success, m_engine.Result());
    m_uFrame = VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF;
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetOfflineRendering(true));
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetOfflineRenderingFrameTime(
                              (VxReal32)((double)m_uFrame / VxAudioLibSettings::g_pipelineCoreFrequency)));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(kObj));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  }
  void TearDown() override {
    VX::SoundEngine::SetOfflineRendering(false);
    VX::SoundEngine::RenderAudio();
    VxCaptureMgr::Instance()->SetWriter(nullptr);
  }
  void LoadBank(std::int32_t in_iFadeMs) {
    vxbank::BankWriter w(kBank);
    vxbank::VxmPcm m;
    m.channels = 1;
    m.sampleRate = 48000;
    m.data = vxbank::PcmSamples(std::vector<std::int16_t>(3 * 48000, kLevel));  // 3 s, constant
    const vxbank::Bytes media = vxbank::WritePcmVxm(m);
    w.Media(kMedia, media);
    vxbank::SourceRecord src;
    src.sourceID = kMedia;
    src.inMemorySize = (std::uint32_t)media.size();
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kSound, src, vxbank::NodeBase(vxbank::NodeBaseRecipe())));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(kPlay, 0x0403, kSound));
    vxbank::ActionRecipe stop;
    stop.id = kStop;
    stop.type = 0x0103;  // stop the sound on the event's game object
    stop.target = kSound;
    stop.props.push_back(vxbank::IntProp(vxbank::ActionProp_TransitionTime, in_iFadeMs));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecordOf(stop));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kPlayEvent, {kPlay}));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kStopEvent, {kStop}));
    const vxbank::Bytes bank = w.Build();
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), m_uBankID));
  }

  MemoryCaptureWriterFactory m_capture;
  ScopedMemoryMgr m_mem;
  StreamMgrScope m_stream;
  ScopedEngine m_engine;
  VxUInt32 m_uFrame = 0;
  VxUInt32 m_uBankID = 0;
};

TEST_F(PBIStopFadeEndToEnd, EachBufferOfAStopFadeFollowsTheLinearFadeAndTheEventEndsWithIt) {
  ASSERT_EQ(48000u, VxAudioLibSettings::g_pipelineCoreFrequency);
  LoadBank(500);
  ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("fade.wav"));
  const VxPlayingID id = VX::SoundEngine::PostEvent(kPlayEvent, kObj, 1, &OnEnd, nullptr);
  ASSERT_NE(0u, id);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  const size_t uStopBuffer = 4;  // the stop runs at the start of the fifth buffer after the post
  ASSERT_NE(0u, VX::SoundEngine::PostEvent(kStopEvent, kObj, 0, nullptr, nullptr));
  // The fade's length in buffer ticks: 500 ms over whole milliseconds per buffer, rounded up.
  const VxUInt32 uMsPerBuffer = 1000u * m_uFrame / 48000u;
  const VxUInt32 uTicks = (500u + uMsPerBuffer - 1) / uMsPerBuffer;
  int iBuffers = 0;
  while (g_ends.empty() && iBuffers < 100) {
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    ++iBuffers;
  }
  EXPECT_EQ((int)uTicks, iBuffers);  // the event ends with the buffer that completes the fade
  EXPECT_EQ(std::vector<VxUInt32>{id}, g_ends);
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());

  const std::vector<std::int16_t> left = WavLeftChannel(m_capture.m_files.files["fade.wav"]);
  const double fFull = std::trunc((double)kLevel / 32768.0 * std::sqrt(0.5) * 32767.0);
  // Find where the sound starts: a whole buffer at the full level.
  size_t f0 = 0;
  while (f0 < left.size() && left[f0] == 0) ++f0;
  ASSERT_LT(f0 + m_uFrame, left.size());
  EXPECT_NEAR(fFull, left[f0 + 10], 1.0);
  const size_t uBuf0 = f0 / m_uFrame;  // the buffer in which the sound starts
  // The stop's buffer is the fifth rendered since the post; the sound may have started one
  // buffer late (the first buffer reads the media ahead): locate the first buffer below full.
  size_t uFadeBuf = uBuf0;
  while ((uFadeBuf + 1) * m_uFrame <= left.size() && left[(uFadeBuf + 1) * m_uFrame - 1] >= fFull - 1.0) ++uFadeBuf;
  ASSERT_LE(uFadeBuf, uBuf0 + uStopBuffer + 1);
  double fPrev = 1.0;
  for (VxUInt32 j = 0; j < uTicks; ++j) {
    const double fNext = j + 1 >= uTicks ? 0.0 : 1.0 - (double)(j + 1) / (double)uTicks;
    const size_t uStart = (uFadeBuf + j) * m_uFrame;
    ASSERT_LE(uStart + m_uFrame, left.size()) << j;
    const double fStep = std::fabs(fNext - fPrev) / (double)m_uFrame;
    for (VxUInt32 i = 0; i < m_uFrame; ++i) {
      const double fGain = fPrev + (fNext - fPrev) * (double)i / (double)m_uFrame;
      ASSERT_NEAR(fFull * fGain, left[uStart + i], fFull * fStep + 2.0) << "buffer " << j << " sample " << i;
    }
    fPrev = fNext;
  }
  // Silence after the fade, to the end of the capture.
  for (size_t f = (uFadeBuf + uTicks) * m_uFrame; f < left.size(); ++f) ASSERT_EQ(0, left[f]) << f;
}

}  // namespace
}  // namespace vxtest
