// First sound, end to end: an event loaded from a writer bank plays a 16-bit mono sine held in
// the bank; the engine renders offline, the main device's output is captured to a WAVE file in
// memory, and every captured sample is compared with the media's sample through the pan law of a
// mono sound on a stereo output, computed here: trunc(s / 32768 × g × 32767), g = √½.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "hierarchy/VxPropBundle.h"
#include "memory/VxCrtMemHooks.h"
#include "lower/VxLEngine.h"
#include "monitor/VxMonitor.h"
#include "output/VxCaptureMgr.h"
#include "output/VxCaptureWriter.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "output/VxSinkBase.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "stream/VxStreamMgr.h"
#include "support/OpusReference.h"
#include "support/StreamTestSupport.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxbOpusWriter.h"
#include "vxbank/VxmWriter.h"
#include "MemoryCapture.h"

namespace vxtest {
namespace {

std::vector<VxUInt32> g_endOfEvent;
void OnEvent(VxUInt32 in_eType, void* in_pInfo) {
  if (in_eType == 1) g_endOfEvent.push_back(static_cast<VxEventCallbackInfo*>(in_pInfo)->playingID);
}

class FirstSound : public ::testing::Test {
 protected:
  // in_uDebugLevel: the memory manager's debug level (0: the C heap's hooks as they are; 1 adds the
  // leak tracker, 2 and 3 put the stomp allocator in their place).
  explicit FirstSound(VxUInt32 in_uDebugLevel = VxMemoryDebugLevel_Disabled)
      : m_memSettings(MemSettings(in_uDebugLevel)), m_mem(m_memSettings) {}
  static VxMemSettings MemSettings(VxUInt32 in_uDebugLevel) {
    VxMemSettings s;
    VX::MemoryMgr::GetDefaultSettings(s);
    VX::MemoryMgr::GetCrtHooks(s);
    s.eMemoryDebugLevel = in_uDebugLevel;
    return s;
  }

  static constexpr VxGameObjectID kObj = 42;
  static constexpr VxUniqueID kSound = 100, kMedia = 500, kEvent = 1, kAction = 10, kBank = 7;

  void SetUp() override {
    g_file.clear();
    g_endOfEvent.clear();
    VxCaptureMgr::Instance()->SetWriter(&g_factory);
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
  // A bank with the media, one sound playing it from memory (in_iLoop: its loop count, 1 once)
  // and an event playing the sound.
  // in_uPluginID: the source's codec (PCM by default).
  void LoadBank(const vxbank::Bytes& in_media, std::int32_t in_iLoop = 1, std::uint32_t in_uPluginID = 0x00040001) {
    vxbank::BankWriter w(kBank);
    w.Media(kMedia, in_media);
    vxbank::SourceRecord src;
    src.sourceID = kMedia;
    src.pluginID = in_uPluginID;
    src.inMemorySize = (std::uint32_t)in_media.size();
    vxbank::NodeBaseRecipe node;
    if (in_iLoop != 1) {
      vxbank::PropRecipe loop;
      loop.id = VxPropID_Loop;
      loop.isInt = true;
      loop.intValue = in_iLoop;
      node.props.push_back(loop);
    }
    w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(kSound, src, vxbank::NodeBase(node)));
    w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(kAction, 0x0403, kSound));
    w.Record(vxbank::Hirc_Event, vxbank::EventRecord(kEvent, {kAction}));
    const vxbank::Bytes bank = w.Build();
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), m_uBankID));
  }

  // Plays a sine that ends inside a buffer and checks every captured sample against the pan law.
  void CheckPostedSine();

  // Posts the event, renders until its end and one buffer more, and parses the capture. out_f0:
  // the captured frame where the sound starts (the first buffer in which it is heard). With
  // in_bExactStart the media's first sample is 0 and its second is not, which pins the start to
  // the frame.
  void PlayAndCapture(Wave& out_wave, size_t& out_f0, int& out_iBuffers, bool in_bExactStart = true) {
    ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("first.wav"));
    // The main output renders into the silent sink; the capture taps the device.
    ASSERT_NE(nullptr, CVxOutputMgr::GetPrimaryDevice());
    ASSERT_EQ(VX_SINK_DUMMY_ID, CVxOutputMgr::GetPrimaryDevice()->GetSinkPluginID());
    const VxPlayingID id = VX::SoundEngine::PostEvent(kEvent, kObj, 1, &OnEvent, nullptr);
    ASSERT_NE(0u, id);
    out_iBuffers = 0;
    while (g_endOfEvent.empty() && out_iBuffers < 40) {
      ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
      ++out_iBuffers;
    }
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());  // one buffer after the end
    ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
    EXPECT_EQ(std::vector<VxUInt32>{id}, g_endOfEvent);
    ASSERT_TRUE(out_wave.Parse(g_file)) << g_file.size();
    ASSERT_EQ(2u, out_wave.uChannels);
    ASSERT_EQ(16u, out_wave.uBits);
    ASSERT_EQ(48000u, out_wave.uRate);
    const size_t uFrames = out_wave.samples.size() / 2;
    size_t f = 0;
    while (f < uFrames && out_wave.samples[2 * f] == 0 && out_wave.samples[2 * f + 1] == 0) ++f;
    ASSERT_LT(f, uFrames) << "nothing was heard";
    if (!in_bExactStart) {
      out_f0 = f - f % m_uFrame;  // a sound starts at the start of a buffer
      return;
    }
    // The media's first sample is 0, its second is not: the sound starts one frame before, at the
    // start of a buffer.
    ASSERT_EQ(1u, f % m_uFrame) << f;
    out_f0 = f - 1;
  }
  // The expected 16-bit sample of a mono media sample value x (in 16-bit units) on either side.
  static double Expected(double in_x) { return std::trunc(in_x / 32768.0 * std::sqrt(0.5) * 32767.0); }

  VxMemSettings m_memSettings;
  ScopedMemoryMgr m_mem;
  StreamMgrScope m_stream;
  ScopedEngine m_engine;
  VxUInt32 m_uFrame = 0;
  VxUInt32 m_uBankID = 0;
};

std::vector<std::int16_t> Sine(VxUInt32 in_uLen, VxUInt32 in_uRate, double in_fHz = 1000.0) {
  std::vector<std::int16_t> s(in_uLen);
  for (VxUInt32 i = 0; i < in_uLen; ++i)
    s[i] = (std::int16_t)std::lround(0.8 * 32767.0 * std::sin(2.0 * M_PI * in_fHz * i / in_uRate));
  return s;
}

vxbank::Bytes Mono(const std::vector<std::int16_t>& in_s, VxUInt32 in_uRate, bool in_bLoop = false,
                   VxUInt32 in_uLoopStart = 0, VxUInt32 in_uLoopEnd = 0) {
  vxbank::VxmPcm m;
  m.channels = 1;
  m.sampleRate = in_uRate;
  m.data = vxbank::PcmSamples(in_s);
  m.hasLoop = in_bLoop;
  m.loopStart = in_uLoopStart;
  m.loopEnd = in_uLoopEnd;
  return vxbank::WritePcmVxm(m);
}

class FirstSoundAtMemoryDebugLevel : public testing::WithParamInterface<VxUInt32>, public FirstSound {
 protected:
  FirstSoundAtMemoryDebugLevel() : FirstSound(GetParam()) {}
};

// The same first sound with the memory manager's debugging hooks: every engine block tracked,
// or in a mapping of its own between guard pages.
TEST_P(FirstSoundAtMemoryDebugLevel, APostedEventsSineIsCapturedThroughThePanLaw) {
  ASSERT_EQ(GetParam(), VX::MemoryMgr::GetMemoryDebugLevel());
  CheckPostedSine();
}
INSTANTIATE_TEST_SUITE_P(Levels, FirstSoundAtMemoryDebugLevel,
                         testing::Values((VxUInt32)VxMemoryDebugLevel_Leaks, (VxUInt32)VxMemoryDebugLevel_StompAllocator,
                                         (VxUInt32)VxMemoryDebugLevel_LeaksAndStomp));

TEST_F(FirstSound, APostedEventsSineIsCapturedThroughThePanLaw) { CheckPostedSine(); }

void FirstSound::CheckPostedSine() {
  ASSERT_EQ(48000u, VxAudioLibSettings::g_pipelineCoreFrequency);
  const VxUInt32 uLen = 3 * m_uFrame + m_uFrame / 2;  // ends inside a buffer
  const std::vector<std::int16_t> s = Sine(uLen, 48000);
  LoadBank(Mono(s, 48000));
  Wave w;
  size_t f0 = 0;
  int iBuffers = 0;
  PlayAndCapture(w, f0, iBuffers);
  const size_t uFrames = w.samples.size() / 2;
  ASSERT_GE(uFrames, f0 + uLen + m_uFrame / 2);
  for (size_t i = 0; i < uLen; ++i)
    for (int ch = 0; ch < 2; ++ch)
      ASSERT_NEAR(Expected(s[i]), w.samples[2 * (f0 + i) + ch], 1.0) << "frame " << i << " channel " << ch;
  // The event ends after its last sample: silence from there to the end of the capture, which
  // holds one buffer after the end.
  for (size_t f = f0 + uLen; f < uFrames; ++f) ASSERT_EQ(0, w.samples[2 * f]) << f;
  // The end of the event comes with the buffer that carries the last sample.
  EXPECT_EQ((f0 + uLen + m_uFrame - 1) / m_uFrame, (size_t)iBuffers) << f0;
}

TEST_F(FirstSound, A44kMediaMatchesLinearInterpolation) {
  const VxUInt32 uLen = 4000;
  const std::vector<std::int16_t> s = Sine(uLen, 44100, 440.0);
  LoadBank(Mono(s, 44100));
  Wave w;
  size_t f0 = 0;
  int iBuffers = 0;
  PlayAndCapture(w, f0, iBuffers);
  // Output frame k reads the media at k × 44100 / 48000 (16.16 fixed point), interpolated.
  const std::uint64_t uStep = (44100ull << 16) / 48000ull;
  const size_t uOut = (size_t)(((std::uint64_t)(uLen - 1) << 16) / uStep);
  ASSERT_GE(w.samples.size() / 2, f0 + uOut);
  for (size_t k = 0; k < uOut; ++k) {
    const std::uint64_t pos = k * uStep;
    const size_t i = (size_t)(pos >> 16);
    const double frac = (double)(pos & 0xFFFF) / 65536.0;
    const double x = s[i] + frac * ((double)s[i + 1] - s[i]);
    for (int ch = 0; ch < 2; ++ch) ASSERT_NEAR(Expected(x), w.samples[2 * (f0 + k) + ch], 2.0) << "frame " << k;
  }
}

TEST_F(FirstSound, ALoopedSoundIsSampleContinuous) {
  const VxUInt32 uLen = 1500;
  const std::vector<std::int16_t> s = Sine(uLen, 48000, 750.0);
  LoadBank(Mono(s, 48000, true, 200, 1299), 3);  // the loop region three times
  Wave w;
  size_t f0 = 0;
  int iBuffers = 0;
  PlayAndCapture(w, f0, iBuffers);
  std::vector<std::int16_t> want(s.begin(), s.begin() + 1300);
  for (int pass = 1; pass < 3; ++pass) want.insert(want.end(), s.begin() + 200, s.begin() + 1300);
  want.insert(want.end(), s.begin() + 1300, s.end());
  const size_t uFrames = w.samples.size() / 2;
  ASSERT_GE(uFrames, f0 + want.size());
  for (size_t i = 0; i < want.size(); ++i)
    ASSERT_NEAR(Expected(want[i]), w.samples[2 * (f0 + i)], 1.0) << "frame " << i;
  for (size_t f = f0 + want.size(); f < uFrames; ++f) ASSERT_EQ(0, w.samples[2 * f]) << f;
}

// A vxm Opus loop from the bank, posted as an event: every captured frame is the reference
// decode of the same packets through the pan law (pass 1: opusfile over the packets in Ogg form;
// pass 2: libopus restarted at the packet the 80 ms pre-roll names), and the seam at the loop is
// as smooth as the signal itself.
TEST_F(FirstSound, AVxmOpusLoopMatchesItsReferenceDecodeAndIsSeamless) {
  const VxUInt32 uLen = 12000, uLoopStart = 2400, uLoopEnd = 9599;
  const vxbank::OpusEncoded enc = vxbank::EncodeOpus(vxbank::SineSignal(uLen, 1, 500.0, 0.5), 1, 0x4);
  vxbank::VxmOpus m;
  m.enc = enc;
  m.hasLoop = true;
  m.loopStart = uLoopStart;
  m.loopEnd = uLoopEnd;
  LoadBank(vxbank::WriteOpusVxm(m), 2, 0x00140001);  // codec 20
  Wave w;
  size_t f0 = 0;
  int iBuffers = 0;
  PlayAndCapture(w, f0, iBuffers, false);
  // The loop start with the pre-skip lies 2712 frames in: under the pre-roll, so the second pass
  // decodes from packet 0 and drops everything before the loop start.
  const std::vector<float> pass1 = OpReadFloatReference(enc);
  const std::vector<float> pass2 = DecodeFromPacket(enc, 0, enc.preSkip + uLoopStart, uLen - uLoopStart);
  std::vector<float> want(pass1.begin(), pass1.begin() + uLoopEnd + 1);
  want.insert(want.end(), pass2.begin(), pass2.end());
  const size_t uFrames = w.samples.size() / 2;
  ASSERT_GE(uFrames, f0 + want.size());
  for (size_t i = 0; i < want.size(); ++i)
    for (int ch = 0; ch < 2; ++ch)
      ASSERT_NEAR(Expected(want[i] * 32768.0), w.samples[2 * (f0 + i) + ch], 2.0) << "frame " << i;
  for (size_t f = f0 + want.size(); f < uFrames; ++f) ASSERT_EQ(0, w.samples[2 * f]) << f;
  // Seamless: the step across the loop seam is no larger than the sine's largest step.
  const double fMaxStep = 0.5 * 2.0 * M_PI * 500.0 / 48000.0 * std::sqrt(0.5) * 32767.0 * 1.1 + 2.0;
  const double fSeam = std::fabs((double)w.samples[2 * (f0 + uLoopEnd + 1)] - w.samples[2 * (f0 + uLoopEnd)]);
  EXPECT_LT(fSeam, fMaxStep);
}

// The duration callback comes once for a post that asks for it, with the media's length (and
// the length at the sound's pitch), and never for a post that asks only for the end of event.
std::vector<VxDurationCallbackInfo> g_durations;
void OnDuration(VxUInt32 in_eType, void* in_pInfo) {
  if (in_eType == VX_DURATION) g_durations.push_back(*static_cast<VxDurationCallbackInfo*>(in_pInfo));
  OnEvent(in_eType, in_pInfo);
}

TEST_F(FirstSound, TheDurationCallbackComesOnlyForAPostThatAsksForIt) {
  LoadBank(Mono(Sine(4800, 48000), 48000));  // 100 ms
  struct Case {
    VxUInt32 uFlags;
    size_t uDurations;
  };
  for (const Case& c : {Case{VX_END_OF_EVENT | VX_DURATION, 1}, Case{VX_END_OF_EVENT, 0}, Case{VX_DURATION, 1}}) {
    g_durations.clear();
    g_endOfEvent.clear();
    const VxPlayingID id = VX::SoundEngine::PostEvent(kEvent, kObj, c.uFlags, &OnDuration, nullptr);
    ASSERT_NE(0u, id);
    for (int i = 0; i < 12; ++i) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    ASSERT_EQ(c.uDurations, g_durations.size()) << c.uFlags;
    EXPECT_EQ((c.uFlags & VX_END_OF_EVENT) ? 1u : 0u, g_endOfEvent.size()) << c.uFlags;
    if (!c.uDurations) continue;
    EXPECT_EQ(id, g_durations[0].playingID);
    EXPECT_EQ(kObj, g_durations[0].gameObjID);
    EXPECT_EQ(kEvent, g_durations[0].eventID);
    EXPECT_EQ(kMedia, g_durations[0].mediaID);
    EXPECT_NEAR(100.0f, g_durations[0].fDuration, 0.01f);
    EXPECT_NEAR(100.0f, g_durations[0].fEstimatedDuration, 0.01f);
  }
}

}  // namespace
}  // namespace vxtest
