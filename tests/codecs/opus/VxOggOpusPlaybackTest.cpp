// Ogg Opus sounds posted through the engine and rendered offline into the silent sink: a mono
// one streamed from a file and looping three times, a stereo one held in the bank. Each capture
// is compared, sample for sample, with the capture of a PCM sound holding opusfile's own decode
// (op_read_float; after the loop point, opusfile's own seek to the loop start) played through the
// same pitch node, mixer and capture: within 2 LSB, and the loop is seamless when it matches the
// passes written out end to end.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "fuzz/MemoryFileHook.h"
#include "lower/VxLEngine.h"
#include "output/OutputTestSupport.h"
#include "output/VxCaptureMgr.h"
#include "output/VxOutputMgr.h"
#include "soundengine/OfflineEngineTest.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "support/HangWatchdog.h"
#include "support/HookStreams.h"
#include "support/OpusReference.h"
#include "support/StreamTestSupport.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbEventWriter.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxbOpusWriter.h"

namespace vxtest {
namespace {

constexpr std::uint32_t kBank = 83;
constexpr std::uint32_t kCodecPCM = 0x00010001, kCodecOggOpus = 0x00130001;

struct Sound {
  std::uint32_t media, sound, action, event;
  std::uint32_t pluginID;
  bool streamed;
  std::uint16_t loops;  // 1: plays once
};

// Float frames as 16-bit PCM the pipeline reads back as the same floats (s / 32768).
std::vector<std::int16_t> ToPcm(const std::vector<float>& in_f) {
  std::vector<std::int16_t> out(in_f.size());
  for (size_t i = 0; i < in_f.size(); ++i) {
    const double v = std::lround((double)in_f[i] * 32768.0);
    out[i] = (std::int16_t)(v > 32767.0 ? 32767.0 : v < -32768.0 ? -32768.0 : v);
  }
  return out;
}

class OggOpusPlayback : public OfflineEngineTestOver<HookStreams> {
 protected:
  static constexpr VxGameObjectID kObj = 42;  // registered by the fixture

  void SetUp() override {
    VxCaptureMgr::Instance()->SetWriter(&m_capture);
    OfflineEngineTestOver::SetUp();
  }
  void TearDown() override {
    OfflineEngineTestOver::TearDown();
    VxCaptureMgr::Instance()->SetWriter(nullptr);
  }
  static void OnEvent(VxUInt32 in_eType, void* in_pInfo) {
    if (in_eType == 1) static_cast<OggOpusPlayback*>(static_cast<VxEventCallbackInfo*>(in_pInfo)->pCookie)->m_bEnded = true;
  }

  static vxbank::Bytes Bank(const std::vector<Sound>& in_sounds, const std::vector<vxbank::Bytes>& in_media) {
    vxbank::BankWriter w(kBank);
    for (size_t i = 0; i < in_sounds.size(); ++i) {
      const Sound& s = in_sounds[i];
      vxbank::SourceRecord src;
      src.sourceID = s.media;
      src.pluginID = s.pluginID;
      if (s.streamed) {
        src.streamType = 2;
      } else {
        w.Media(s.media, in_media[i]);
        src.inMemorySize = (std::uint32_t)in_media[i].size();
      }
      vxbank::NodeBaseSpec node;
      if (s.loops != 1) {
        vxbank::PropSpec loop;
        loop.id = VxPropID_Loop;
        loop.isInt = true;
        loop.intValue = s.loops;
        node.props.push_back(loop);
      }
      w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(s.sound, src, vxbank::NodeBase(node)));
      w.Record(vxbank::Hirc_Action, vxbank::ActionRecord(s.action, 0x0403, s.sound));
      w.Record(vxbank::Hirc_Event, vxbank::EventRecord(s.event, {s.action}));
    }
    return w.Build();
  }

  // Plays an event to its end (and one buffer more) and returns the left side of the capture.
  std::vector<std::int16_t> Play(std::uint32_t in_event, const std::string& in_name) {
    m_bEnded = false;
    EXPECT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture(in_name.c_str()));
    EXPECT_NE(0u, VX::SoundEngine::PostEvent(in_event, kObj, 1, &OnEvent, this));
    {
      HangWatchdog watchdog("an offline frame playing Ogg Opus media", std::chrono::seconds(20));
      for (int i = 0; i < 300 && !m_bEnded; ++i) EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    }
    EXPECT_TRUE(m_bEnded) << in_name;
    EXPECT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    EXPECT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
    return WavLeftChannel(m_capture.m_files.files[in_name]);
  }

  static void ExpectWithin2Lsb(const std::vector<std::int16_t>& in_got, const std::vector<std::int16_t>& in_want,
                               const char* in_what) {
    ASSERT_EQ(in_want.size(), in_got.size()) << in_what;
    size_t bad = 0, loud = 0;
    for (size_t i = 0; i < in_want.size(); ++i) {
      if (std::abs(in_got[i] - in_want[i]) > 2) ++bad;
      if (std::abs(in_want[i]) > 1000) ++loud;
    }
    EXPECT_EQ(0u, bad) << in_what;
    EXPECT_GT(loud, in_want.size() / 4) << in_what;  // the sound was heard
  }

  MemoryCaptureWriterFactory m_capture;
  bool m_bEnded = false;
};

TEST_F(OggOpusPlayback, StreamedAndBankOggOpusSoundLikeOpusfilesDecode) {
  ASSERT_TRUE(m_stream.Ok());
  ASSERT_EQ(48000u, VxAudioLibSettings::g_pipelineCoreFrequency);
  // Mono, streamed, its frames 2000..9999 looped: three passes, then the rest.
  vxbank::OggOpusMedia mono;
  mono.enc = vxbank::EncodeOpus(vxbank::SineSignal(14400, 1, 523.25, 0.5), 1, 0x4);
  mono.hasLoop = true;
  mono.loopStart = 2000;
  mono.loopEnd = 9999;
  const vxbank::Bytes monoMedia = vxbank::WriteOggOpusVxm(mono);
  const std::vector<float> whole = OpReadFloatReference(mono.enc);
  const std::vector<float> fromLoop = OpSeekReference(mono.enc, 2000);
  ASSERT_EQ(14400u, whole.size());
  std::vector<float> unrolled(whole.begin(), whole.begin() + 10000);
  for (int pass = 0; pass < 2; ++pass) unrolled.insert(unrolled.end(), fromLoop.begin(), fromLoop.begin() + 8000);
  unrolled.insert(unrolled.end(), fromLoop.begin() + 8000, fromLoop.end());
  // Stereo, in the bank, once.
  vxbank::OggOpusMedia stereo;
  stereo.enc = vxbank::EncodeOpus(vxbank::SineSignal(9600, 2, 440.0, 0.5), 2, 0x3);
  const vxbank::Bytes stereoMedia = vxbank::WriteOggOpusVxm(stereo);
  const std::vector<float> stereoRef = OpReadFloatReference(stereo.enc);

  vxbank::VxmPcm monoPcm, stereoPcm;
  monoPcm.channels = 1;
  stereoPcm.channels = 2;
  monoPcm.sampleRate = stereoPcm.sampleRate = 48000;
  monoPcm.data = vxbank::PcmSamples(ToPcm(unrolled));
  stereoPcm.data = vxbank::PcmSamples(ToPcm(stereoRef));

  const std::vector<Sound> sounds = {
      {711, 311, 411, 511, kCodecOggOpus, true, 3},
      {712, 312, 412, 512, kCodecOggOpus, false, 1},
      {713, 313, 413, 513, kCodecPCM, false, 1},
      {714, 314, 414, 514, kCodecPCM, false, 1},
  };
  const vxbank::Bytes bank =
      Bank(sounds, {vxbank::Bytes(), stereoMedia, vxbank::WritePcmVxm(monoPcm), vxbank::WritePcmVxm(stereoPcm)});
  m_stream.Hook().Set(std::to_string(711), monoMedia.data(), monoMedia.size());
  VxBankID bankID = 0;
  ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), bankID));

  const std::vector<std::int16_t> monoGot = Play(511, "ogg-mono.wav");
  const std::vector<std::int16_t> monoWant = Play(513, "ogg-mono-ref.wav");
  ExpectWithin2Lsb(monoGot, monoWant, "mono streamed, looping");
  const std::vector<std::int16_t> stereoGot = Play(512, "ogg-stereo.wav");
  const std::vector<std::int16_t> stereoWant = Play(514, "ogg-stereo-ref.wav");
  ExpectWithin2Lsb(stereoGot, stereoWant, "stereo from the bank");

  VX::SoundEngine::StopAll();
  VX::SoundEngine::RenderAudio();
  EXPECT_EQ(VX_Success, VX::SoundEngine::UnloadBank(bankID, nullptr));
  VX::SoundEngine::RenderAudio();
  m_stream.Hook().Clear();
}

}  // namespace
}  // namespace vxtest
