// Imported WAVE files played through the engine: a tone written here as a 24-bit mono 44.1 kHz
// WAVE and as a 32-bit float stereo 48 kHz one is imported, put in a bank, posted and rendered
// offline into the silent sink; the main device's capture is measured: each side's frequency
// (zero crossings) and RMS level against the tone the file was written with.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "lower/VxLEngine.h"
#include "output/OutputTestSupport.h"
#include "output/VxCaptureMgr.h"
#include "output/VxDevice.h"
#include "output/VxOutputMgr.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/OfflineEngineTest.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineBanks.h"
#include "support/OneSoundBank.h"
#include "support/StreamTestSupport.h"
#include "vxbank/VxbWavReader.h"

namespace vxtest {
namespace {

struct Tone {
  double hz, amplitude;
};

// A WAVE file of seconds × rate frames, channel c holding tones[c]: 24-bit PCM or 32-bit float,
// with a plain format record.
vxbank::Bytes ToneWave(const std::vector<Tone>& in_tones, std::uint32_t in_uRate, double in_fSeconds, bool in_bFloat) {
  const std::uint16_t channels = (std::uint16_t)in_tones.size(), bytes = in_bFloat ? 4 : 3;
  vxbank::ByteWriter fmt, data;
  fmt.u16(in_bFloat ? 3 : 1).u16(channels).u32(in_uRate).u32(in_uRate * channels * bytes);
  fmt.u16((std::uint16_t)(channels * bytes)).u16((std::uint16_t)(8 * bytes));
  const std::uint32_t frames = (std::uint32_t)(in_fSeconds * in_uRate);
  for (std::uint32_t f = 0; f < frames; ++f)
    for (const Tone& t : in_tones) {
      const double x = t.amplitude * std::sin(2.0 * M_PI * t.hz * f / in_uRate);
      if (in_bFloat) {
        data.f32((float)x);
      } else {
        const std::int32_t v = (std::int32_t)std::lround(x * 8388607.0);
        data.u8((std::uint8_t)(v & 0xFF)).u8((std::uint8_t)((v >> 8) & 0xFF)).u8((std::uint8_t)((v >> 16) & 0xFF));
      }
    }
  return vxbank::RiffBuilder().chunk("fmt ", fmt.bytes()).chunk("data", data.bytes()).finish();
}

// One side of a stereo 16-bit capture, in full-scale units.
std::vector<double> Side(const std::vector<VxUInt8>& in_wave, int in_iSide) {
  std::vector<double> out;
  size_t at = 12;
  while (at + 8 <= in_wave.size()) {
    const VxUInt32 uSize = WavU32(in_wave, at + 4);
    if (std::memcmp(in_wave.data() + at, "data", 4) == 0) {
      for (size_t i = at + 8 + 2 * in_iSide; i + 1 < in_wave.size() && i < at + 8 + uSize; i += 4)
        out.push_back(WavI16(in_wave, i) / 32768.0);
      break;
    }
    at += 8 + uSize + (uSize & 1);
  }
  return out;
}

// The frequency from the rising zero crossings (interpolated) of the samples from in_uFirst to
// in_uLast, and the RMS level over the whole periods between the first and last of them.
void Measure(const std::vector<double>& in_s, size_t in_uFirst, size_t in_uLast, double in_fRate, double& out_fHz,
             double& out_fRmsDb) {
  std::vector<double> crossings;
  for (size_t i = in_uFirst; i + 1 <= in_uLast && i + 1 < in_s.size(); ++i)
    if (in_s[i] < 0.0 && in_s[i + 1] >= 0.0) crossings.push_back(i + in_s[i] / (in_s[i] - in_s[i + 1]));
  out_fHz = 0.0;
  out_fRmsDb = -200.0;
  if (crossings.size() < 3) return;
  out_fHz = (crossings.size() - 1) * in_fRate / (crossings.back() - crossings.front());
  double sum = 0.0;
  const size_t a = (size_t)std::ceil(crossings.front()), b = (size_t)std::ceil(crossings.back());
  for (size_t i = a; i < b; ++i) sum += in_s[i] * in_s[i];
  out_fRmsDb = 10.0 * std::log10(sum / (double)(b - a));
}

class WavImportPlayback : public OfflineEngineTestOver<StreamMgrScope> {
 protected:
  static constexpr VxGameObjectID kObj = 42;  // registered by the fixture

  void SetUp() override {
    ASSERT_EQ(48000u, VxAudioLibSettings::g_pipelineCoreFrequency);
    VxCaptureMgr::Instance()->SetWriter(&m_capture);
    OfflineEngineTestOver::SetUp();
  }
  void TearDown() override {
    OfflineEngineTestOver::TearDown();
    VxCaptureMgr::Instance()->SetWriter(nullptr);
  }

  // Imports the WAVE, plays it from a bank to its end (and one buffer more) and returns the capture.
  void Play(const vxbank::Bytes& in_wave, std::vector<VxUInt8>& out_capture) {
    std::string error;
    const vxbank::Bytes media = vxbank::WavToVxm(in_wave, "tone.wav", error);
    ASSERT_EQ("", error);
    const vxbank::Bytes bank = OneSoundBank(media);
    VxBankID bankID = 0;
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), bankID));

    ASSERT_EQ(VX_Success, CVxOutputMgr::StartOutputCapture("imported.wav"));
    ASSERT_NE(nullptr, CVxOutputMgr::GetPrimaryDevice());
    ASSERT_EQ(VX_SINK_DUMMY_ID, CVxOutputMgr::GetPrimaryDevice()->GetSinkPluginID());
    ASSERT_NE(0u, VX::SoundEngine::PostEvent(OneSoundBankIDs().event, kObj, 1, &OnEvent, this));
    for (int i = 0; i < 100 && !m_bEnded; ++i) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    ASSERT_TRUE(m_bEnded);
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    ASSERT_EQ(VX_Success, CVxOutputMgr::StopOutputCapture());
    ASSERT_EQ(1u, m_capture.m_files.files.count("imported.wav"));
    out_capture = m_capture.m_files.files["imported.wav"];
    ASSERT_EQ(2u, WavI16(out_capture, 22));     // stereo
    ASSERT_EQ(48000u, WavU32(out_capture, 24));
    ASSERT_EQ(16u, WavI16(out_capture, 34));
  }
  static void OnEvent(VxUInt32 in_eType, void* in_pInfo) {
    if (in_eType == 1) static_cast<WavImportPlayback*>(static_cast<VxEventCallbackInfo*>(in_pInfo)->pCookie)->m_bEnded = true;
  }

  // The span of the capture where the sound plays, less a buffer at each end.
  static void Steady(const std::vector<double>& in_s, size_t in_uMargin, size_t& out_uFirst, size_t& out_uLast) {
    out_uFirst = 0;
    while (out_uFirst < in_s.size() && in_s[out_uFirst] == 0.0) ++out_uFirst;
    out_uLast = in_s.size();
    while (out_uLast > out_uFirst && in_s[out_uLast - 1] == 0.0) --out_uLast;
    out_uFirst += in_uMargin;
    out_uLast = out_uLast > in_uMargin ? out_uLast - in_uMargin : 0;
  }

  MemoryCaptureWriterFactory m_capture;
  bool m_bEnded = false;
};

// The capture's 16-bit sample is trunc(x × g × 32767) for a voice sample x: the level of a tone of
// amplitude A through gain g is 20 log10(A g 32767 / 32768 / √2) dBFS, to within the truncation.
double LevelDb(double in_fAmplitude, double in_fGain) {
  return 20.0 * std::log10(in_fAmplitude * in_fGain * 32767.0 / 32768.0 / std::sqrt(2.0));
}

TEST_F(WavImportPlayback, A24BitMonoWaveAt44kIsHeardAtItsPitchAndLevel) {
  std::vector<VxUInt8> capture;
  Play(ToneWave({{440.0, 0.5}}, 44100, 0.5, false), capture);
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    const std::vector<double> s = Side(capture, side);
    size_t first = 0, last = 0;
    Steady(s, m_uFrame, first, last);
    ASSERT_GT(last, first + 48000 / 4);  // the sound lasted over a quarter of a second
    double hz = 0.0, db = 0.0;
    Measure(s, first, last, 48000.0, hz, db);
    // The resampler steps through the 44.1 kHz media in 16.16 fixed point (60211 / 65536 a frame),
    // which lowers the pitch by 3 parts in a million: 0.0015 Hz here.
    EXPECT_NEAR(440.0, hz, 0.005);
    EXPECT_NEAR(LevelDb(0.5, std::sqrt(0.5)), db, 0.01);  // a centred mono sound: √½ each side
  }
}

TEST_F(WavImportPlayback, AFloatStereoWaveKeepsEachSideOnItsOwn) {
  std::vector<VxUInt8> capture;
  Play(ToneWave({{440.0, 0.5}, {660.0, 0.25}}, 48000, 0.4, true), capture);
  const Tone want[2] = {{440.0, 0.5}, {660.0, 0.25}};
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    const std::vector<double> s = Side(capture, side);
    size_t first = 0, last = 0;
    Steady(s, m_uFrame, first, last);
    ASSERT_GT(last, first + 48000 / 4);
    double hz = 0.0, db = 0.0;
    Measure(s, first, last, 48000.0, hz, db);
    EXPECT_NEAR(want[side].hz, hz, 0.005);
    EXPECT_NEAR(LevelDb(want[side].amplitude, 1.0), db, 0.01);  // a centred stereo sound: each side at full gain
  }
}

}  // namespace
}  // namespace vxtest
