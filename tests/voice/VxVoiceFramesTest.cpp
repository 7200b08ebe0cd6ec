// The engine's own PCM voices in the whole lower-engine frame: instances of writer media played
// through the lower engine's commands (the voices made by the engine, no scripted voice), then
// frames of voice jobs, filter batch, bus job and device push. Once the voices are connected and
// the frame's working memory exists, frames make no heap allocation. Each road that content takes
// (unity pitch with and without the deferred 16-bit road, 44.1 kHz media, a pitched voice, a
// voice low-pass) renders on the device the tone an independent model predicts: its frequency,
// its level (the voices' phases summed, the centre pan, the filter's response), and no break at
// any buffer edge. Vorbis voices (in-memory media at 44.1 kHz, each at its own pitch in ±600
// cents, as a game's music and ambiences take them) make no heap allocation in steady frames
// either, loop ends included, and the device gets the sum of libvorbis's own decode of the same
// stream read at each voice's pitch, through the voices' low-pass when they have one.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "jobs/VxJobMgr.h"
#include "lower/VxLEngineCmds.h"
#include "memory/VxMemoryMgr.h"
#include "memory/VxTempAlloc.h"
#include "soundengine/VxSoundEngine.h"
#include "support/VorbisDecodeReference.h"
#include "voice/VoiceTestSupport.h"
#include "voice/VxVPLPitchNode.h"

using namespace vxtest;
using namespace vxbank;

namespace {

VxUInt64 HeapAllocations() {
  VxUInt64 n = 0;
  for (VxUInt32 row = 0; row < VX::MemoryMgr::kNumStatRows; ++row) {
    VX::MemoryMgr::CategoryStats s;
    VX::MemoryMgr::GetCategoryStats((VxMemID)row, s);
    n += s.uAllocs;
  }
  return n;
}

// A road real content takes: the media's rate, the voice's pitch and low-pass, the deferred
// 16-bit road allowed or not, and the tone the media holds (above the cutoff for the filter).
struct Road {
  const char* name;
  VxUInt32 uMediaRate;
  double fToneHz;
  VxReal32 fCents;
  VxReal32 fLPF;
  bool bDeferredI16;
};
const Road kRoads[] = {
    {"UnityDeferred16", 48000, 441.0, 0.0f, 0.0f, true},
    {"UnityFloat", 48000, 441.0, 0.0f, 0.0f, false},
    {"Media44k1", 44100, 441.0, 0.0f, 0.0f, true},
    {"PitchUp100", 48000, 441.0, 100.0f, 0.0f, true},
    {"LowPass40", 48000, 4800.0, 0.0f, 40.0f, true},
};

constexpr double kAmp = 0.5;          // of the media's sine, as Sine16 writes it
constexpr double kCentre = 0.70710677;  // a mono voice on each speaker of a stereo pair, centre pan
constexpr VxUInt32 kSeekStep = 960;  // voice i starts i × this many pipeline frames in (882 at 44.1 kHz)

// The gain at in_fHz of a second-order Butterworth low-pass at in_fCutoff (bilinear transform at
// in_uRate): |H| = 1 / sqrt(1 + (tan(pi f / fs) / tan(pi fc / fs))^4).
double ButterworthGain(double in_fHz, double in_fCutoff, VxUInt32 in_uRate) {
  const double x = std::tan(M_PI * in_fHz / in_uRate) / std::tan(M_PI * in_fCutoff / in_uRate);
  return 1.0 / std::sqrt(1.0 + x * x * x * x);
}
// The filter scale's cutoff above 30: 16.8 Hz × 1.09^(100 − v).
double CutoffOf(double in_fValue) { return 16.797443 * std::pow(1.09, 100.0 - in_fValue); }

// What the device got, one interleaved buffer per frame.
struct Capture {
  std::vector<std::vector<float>> frames;
  VxUInt32 uChannels = 0;
  static void Func(VxAudioBuffer& in_buffer, VxOutputDeviceID, void* in_pCookie) {
    Capture* p = static_cast<Capture*>(in_pCookie);
    p->uChannels = in_buffer.NumChannels();
    const float* pData = static_cast<const float*>(in_buffer.GetInterleavedData());
    p->frames.emplace_back(pData, pData + (size_t)in_buffer.uMaxFrames * in_buffer.NumChannels());
  }
};

// Voices of one looping media in memory on one stereo bus, each with its own seek (pipeline
// frames), pitch and low-pass, started and connected by the lower engine's play commands.
class LoopingVoices : public VoiceFixture {
 protected:
  void TearDown() override {
    m_pbis.clear();
    VoiceFixture::TearDown();
  }
  struct VoiceSettings {
    VxUInt32 uSeek;
    VxReal32 fCents, fLPF;
  };
  template <class SettingsOf>
  void PlayVoices(VxUInt32 in_uCodec, VxUInt32 in_uVoices, VxUniqueID in_busID, SettingsOf in_settingsOf) {
    CVxLEngine::SetVoiceFactory(nullptr);
    CVxBus* pBus = Bus(in_busID);
    for (VxUInt32 i = 0; i < in_uVoices; ++i) {
      const VoiceSettings v = in_settingsOf(i);
      m_pbis.emplace_back(new VoicePBI(Obj(1), 900 + i));
      VoicePBI& pbi = *m_pbis.back();
      InMemory(pbi, m_media, in_uCodec, 0);  // looping for ever
      pbi.SetSourceSeekFrames(v.uSeek, false);
      VxSoundParams p = pbi.GetEffectiveParams();
      p.values[1] = v.fCents;
      p.values[2] = v.fLPF;
      pbi.SetEffectiveParams(p);
      pbi.SetOutputBus(pBus);
      ASSERT_EQ(VX_Success, pbi._Play());
    }
    CVxLEngineCmds::IncrementSyncCount();
    if (CVxLEngineCmds::ProcessPlayCmdsNeeded()) CVxLEngineCmds::ProcessPlayCommands();
    CVxLEngineCmds::ProcessAllCommands();
  }

  Bytes m_media;
  std::vector<std::unique_ptr<VoicePBI>> m_pbis;
};

class VoiceFrames : public LoopingVoices, public ::testing::WithParamInterface<Road> {
 protected:
  void TearDown() override {
    LoopingVoices::TearDown();
    CVxVPLPitchNode::SetDeferI16Enabled(true);
  }
  // In_uVoices voices of the road's looping media on one stereo bus, started and connected.
  void Start(const Road& in_road, VxUInt32 in_uVoices) {
    CVxVPLPitchNode::SetDeferI16Enabled(in_road.bDeferredI16);
    VxmPcm m;
    m.channels = 1;
    m.sampleRate = in_road.uMediaRate;
    // One second: a whole number of the tone's periods, so that the loop joins without a break.
    m.data = PcmSamples(Sine16(in_road.uMediaRate, in_road.fToneHz, in_road.uMediaRate, kAmp));
    m.hasLoop = true;
    m.loopStart = 0;
    m.loopEnd = in_road.uMediaRate - 1;
    m_media = WritePcmVxm(m);
    PlayVoices(0x00010001, in_uVoices, 50, [&](VxUInt32 i) {
      return VoiceSettings{i * kSeekStep, in_road.fCents, in_road.fLPF};
    });
  }
};

// A sine at a known frequency fitted to a signal by least squares (with a constant): amplitude,
// and the largest distance of any sample from the fit.
struct SineFit {
  double amplitude = 0.0;
  std::vector<double> residual;
};
SineFit FitSine(const std::vector<double>& in_y, double in_fHz, double in_fRate) {
  // Normal equations of y ≈ a sin + b cos + c.
  double m[3][4] = {};
  for (size_t n = 0; n < in_y.size(); ++n) {
    const double w = 2.0 * M_PI * in_fHz * (double)n / in_fRate;
    const double v[3] = {std::sin(w), std::cos(w), 1.0};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m[r][c] += v[r] * v[c];
      m[r][3] += v[r] * in_y[n];
    }
  }
  for (int k = 0; k < 3; ++k)
    for (int r = 0; r < 3; ++r) {
      if (r == k) continue;
      const double f = m[r][k] / m[k][k];
      for (int c = 0; c < 4; ++c) m[r][c] -= f * m[k][c];
    }
  const double a = m[0][3] / m[0][0], b = m[1][3] / m[1][1], c = m[2][3] / m[2][2];
  SineFit fit;
  fit.amplitude = std::hypot(a, b);
  for (size_t n = 0; n < in_y.size(); ++n) {
    const double w = 2.0 * M_PI * in_fHz * (double)n / in_fRate;
    fit.residual.push_back(in_y[n] - (a * std::sin(w) + b * std::cos(w) + c));
  }
  return fit;
}

// The frequency from the upward zero crossings (each placed between its two samples).
double CrossingFrequency(const std::vector<double>& in_y, double in_fRate) {
  double first = -1.0, last = -1.0;
  int n = 0;
  for (size_t k = 1; k < in_y.size(); ++k) {
    if (!(in_y[k - 1] < 0.0 && in_y[k] >= 0.0)) continue;
    const double t = (double)(k - 1) + in_y[k - 1] / (in_y[k - 1] - in_y[k]);
    if (first < 0.0) first = t;
    last = t;
    ++n;
  }
  return n > 1 ? (double)(n - 1) * in_fRate / (last - first) : 0.0;
}

}  // namespace

TEST_P(VoiceFrames, SteadyFramesOfPcmVoicesMakeNoHeapAllocation) {
  constexpr VxUInt32 kVoices = 24;
  Start(GetParam(), kVoices);
  for (int i = 0; i < 8; ++i) EngineFrame();
  ASSERT_EQ(kVoices, CVxLEngine::Sources().Length());
  const VxUInt64 uBefore = HeapAllocations();
  for (int i = 0; i < 16; ++i) EngineFrame();
  EXPECT_EQ(uBefore, HeapAllocations());
  // Still all playing, each with its audio object of the frame handed on.
  ASSERT_EQ(kVoices, CVxLEngine::Sources().Length());
  for (VxUInt32 i = 0; i < kVoices; ++i) {
    CVxVPLSrcCbxNode* v = CVxLEngine::Sources()[i];
    EXPECT_EQ(CVxVPLSrcCbxNode::State_Playing, v->GetState());
    ASSERT_NE(nullptr, v->BeginConnection());
  }
  CVxLEngine::Stop();
}

TEST_P(VoiceFrames, TheDeviceGetsTheToneOfTheRoadAtItsLevelWithoutABreakAtBufferEdges) {
  const Road& road = GetParam();
  // Enough voices that the early mix fills its groups of four in the voice job, and the voices
  // after a group write their buffers into that group's blocks.
  constexpr VxUInt32 kVoices = 9;
  constexpr int kSettle = 3, kBuffers = 14;  // buffers before the measure: start, filter ramp
  Capture capture;
  VxDevice* pDevice = CVxOutputMgr::DeviceAt(0);
  ASSERT_NE(nullptr, pDevice);
  ASSERT_EQ(VX_Success, pDevice->AddCaptureCallbackStruct(pDevice->AllocMemoryCaptureCallbackStruct(&Capture::Func, &capture)));
  Start(road, kVoices);
  for (int i = 0; i < kBuffers; ++i) EngineFrame();
  pDevice->RemoveCaptureCallbackFunc(&Capture::Func, &capture);
  CVxLEngine::Stop();
  ASSERT_EQ((size_t)kBuffers, capture.frames.size());
  ASSERT_EQ(2u, capture.uChannels);

  // The model: each voice the media's tone at the pitch's rate, starting at its own phase (the
  // seek counts pipeline frames); their sum at the centre pan, times the low-pass's gain there.
  const double fHz = road.fToneHz * std::pow(2.0, road.fCents / 1200.0);
  std::complex<double> sum = 0.0;
  for (VxUInt32 i = 0; i < kVoices; ++i) sum += std::polar(1.0, 2.0 * M_PI * road.fToneHz * (double)(i * kSeekStep) / 48000.0);
  double fLevel = kAmp * 32767.0 / 32768.0 * std::abs(sum) * kCentre;
  if (road.fLPF > 0.0f) fLevel *= ButterworthGain(fHz, CutoffOf(road.fLPF), 48000);
  // What 16-bit media, interpolation between its samples, the resampler's fixed-point step (44.1
  // to 48 kHz plays 440.9985 Hz) and the filter's float state leave: well below a break (one
  // lost or repeated sample at 441 Hz moves every later sample by up to 5.8 % of the level).
  const double fTolerance = 2e-3 * fLevel;

  for (VxUInt32 c = 0; c < 2; ++c) {
    std::vector<double> y;
    for (int b = kSettle; b < kBuffers; ++b)
      for (VxUInt32 k = 0; k < 1024; ++k) y.push_back(capture.frames[b][k * 2 + c]);
    EXPECT_NEAR(fHz, CrossingFrequency(y, 48000.0), fHz * 1e-4) << road.name << " channel " << c;
    const SineFit fit = FitSine(y, fHz, 48000.0);
    EXPECT_NEAR(fLevel, fit.amplitude, fLevel * 5e-3) << road.name << " channel " << c;
    double fWorst = 0.0, fWorstEdge = 0.0;
    for (size_t n = 0; n < fit.residual.size(); ++n) {
      fWorst = std::max(fWorst, std::fabs(fit.residual[n]));
      if (n % 1024 == 0 || n % 1024 == 1023) fWorstEdge = std::max(fWorstEdge, std::fabs(fit.residual[n]));
    }
    EXPECT_LT(fWorst, fTolerance) << road.name << " channel " << c;
    EXPECT_LT(fWorstEdge, fTolerance) << road.name << " channel " << c << ": a buffer's first or last sample";
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, VoiceFrames, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road>& in_info) { return std::string(in_info.param.name); });

namespace {

// Vorbis voices: looping Vorbis media in memory, voice i at its own pitch in ±600 cents (from
// kVorbisCents, round) and started (i mod 9) × kVorbisSeekStep pipeline frames into the loop
// (the seek counts pipeline frames: 2560 of them are 2352 of the media's).
constexpr VxUInt32 kVorbisRate = 44100;
constexpr VxUInt32 kVorbisLoopFrames = kVorbisRate / 2;
constexpr VxUInt32 kVorbisSeekStep = 2560, kVorbisSeekStepInMedia = 2352;
constexpr VxReal32 kVorbisCents[] = {-587.0f, -412.0f, -250.0f, -97.0f, 13.0f, 160.0f, 333.0f, 471.0f, 598.0f};
VxReal32 VorbisCents(VxUInt32 in_i) { return kVorbisCents[in_i % (sizeof(kVorbisCents) / sizeof(kVorbisCents[0]))]; }

class VorbisVoiceFrames : public LoopingVoices {
 protected:
  // The platform settings an engine runs with by default: the decoder's work buffer lives on
  // the stack of an audio thread of the default size, as in a game.
  void SetUp() override {
    LoopingVoices::SetUp();
    m_savedPlatform = g_PDSettings;
    VX::SoundEngine::GetDefaultPlatformInitSettings(g_PDSettings);
  }
  void TearDown() override {
    LoopingVoices::TearDown();
    g_PDSettings = m_savedPlatform;
  }
  // Half a second of a chord over a sweep, mono, encoded at quality 5 (as the mixing benchmark's
  // Vorbis voices are, over a shorter loop so that every voice crosses its end in a few frames).
  static const VorbisEncoded& Encoded() {
    static const VorbisEncoded s_enc = [] {
      std::vector<float> sig = ChordSignal(kVorbisLoopFrames, 1, kVorbisRate, 196.0, 0.4);
      const std::vector<float> sw = SweepSignal(kVorbisLoopFrames, 1, kVorbisRate, 60.0, 4000.0, 0.2);
      for (size_t i = 0; i < sig.size(); ++i) sig[i] += sw[i];
      return EncodeVorbis(sig, 1, kVorbisRate, 0.5f, 0x4);
    }();
    return s_enc;
  }
  void Start(VxUInt32 in_uVoices, VxReal32 in_fLPF) {
    VorbisVxm m;
    m.enc = Encoded();
    m.hasLoop = true;
    m.loopStart = 0;
    m.loopEnd = m.enc.totalFrames - 1;
    m_media = WriteVorbisVxm(m);
    PlayVoices(0x00040001, in_uVoices, 51, [&](VxUInt32 i) {
      return VoiceSettings{i % 9 * kVorbisSeekStep, VorbisCents(i), in_fLPF};
    });
  }
  // Nine voices rendered 24 buffers, against the model: libvorbis's decode of the stream,
  // looped; voice i reads it from its seek at its pitch's step in the resampler's 16.16 fixed
  // point (rate ratio × 2^(cents / 1200), rounded), between two decoded frames by linear
  // interpolation; the sum at the centre pan, through the low-pass when one is set (second-order
  // Butterworth by the bilinear transform at the scale's cutoff: 20 kHz at 0 down to 7 kHz at 30
  // in a straight line; in double precision from silence, as the voices' filters start).
  void ExpectLibvorbisAtEachVoicesPitch(VxReal32 in_fLPF) {
    constexpr VxUInt32 kVoices = 9;
    constexpr int kBuffers = 24;
    Capture capture;
    VxDevice* pDevice = CVxOutputMgr::DeviceAt(0);
    ASSERT_NE(nullptr, pDevice);
    ASSERT_EQ(VX_Success, pDevice->AddCaptureCallbackStruct(pDevice->AllocMemoryCaptureCallbackStruct(&Capture::Func, &capture)));
    Start(kVoices, in_fLPF);
    for (int i = 0; i < kBuffers; ++i) EngineFrame();
    pDevice->RemoveCaptureCallbackFunc(&Capture::Func, &capture);
    CVxLEngine::Stop();
    ASSERT_EQ((size_t)kBuffers, capture.frames.size());
    ASSERT_EQ(2u, capture.uChannels);

    const VorbisPlanes ref = OvReadFloatReference(Encoded());
    ASSERT_EQ(kVorbisLoopFrames, ref.Frames());
    const std::vector<float>& pcm = ref.planes[0];
    const VxUInt32 uTotal = (VxUInt32)capture.frames.size() * 1024;
    std::vector<double> model(uTotal, 0.0);
    for (VxUInt32 i = 0; i < kVoices; ++i) {
      const double fStep = (double)kVorbisRate / 48000.0 * std::pow(2.0, (double)VorbisCents(i) / 1200.0) * 65536.0;
      // Well away from a rounding tie, so that the float arithmetic of the engine rounds the same way.
      ASSERT_GT(std::fabs(fStep - std::floor(fStep) - 0.5), 0.01) << "voice " << i;
      const VxUInt64 uStep = (VxUInt64)std::lround(fStep);
      const VxUInt64 uSeek = (VxUInt64)(i % 9 * kVorbisSeekStepInMedia);
      for (VxUInt32 n = 0; n < uTotal; ++n) {
        const VxUInt64 at = (uSeek << 16) + uStep * n;
        const VxUInt32 k = (VxUInt32)((at >> 16) % kVorbisLoopFrames);
        const double frac = (double)(at & 0xFFFF) / 65536.0;
        const double a = pcm[k], b = pcm[(k + 1) % kVorbisLoopFrames];
        model[n] += kCentre * (a + (b - a) * frac);
      }
    }
    if (in_fLPF > 0.0f) {
      // The voices' filters are linear and alike: the sum's filtering is the filtered sum's.
      const double fCutoff = 20000.0 - (20000.0 - 7000.0) * in_fLPF / 30.0;
      const double C = 1.0 / std::tan(M_PI * fCutoff / 48000.0);
      const double a0 = 1.0 + std::sqrt(2.0) * C + C * C;
      const double b0 = 1.0 / a0, b1 = 2.0 / a0, b2 = 1.0 / a0;
      const double a1 = 2.0 * (1.0 - C * C) / a0, a2 = (1.0 - std::sqrt(2.0) * C + C * C) / a0;
      double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
      for (double& v : model) {
        const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = v;
        y2 = y1;
        y1 = y;
        v = y;
      }
    }
    // What is left is the two decoders' float rounding, the interpolation's and the filter's
    // float coefficients and state (3e-7 measured, with or without the filter): one voice started
    // a frame off puts the sum off by 0.085, the model without its filter by 0.29.
    constexpr double kTolerance = 1e-5;
    for (VxUInt32 c = 0; c < 2; ++c) {
      double fWorst = 0.0;
      VxUInt32 uWorstAt = 0;
      for (VxUInt32 n = 0; n < uTotal; ++n) {
        const double d = std::fabs(capture.frames[n / 1024][(n % 1024) * 2 + c] - model[n]);
        if (d > fWorst) {
          fWorst = d;
          uWorstAt = n;
        }
      }
      EXPECT_LT(fWorst, kTolerance) << "channel " << c << ", buffer " << uWorstAt / 1024 << " frame " << uWorstAt % 1024;
    }
  }
  VxPlatformInitSettings m_savedPlatform;
};

}  // namespace

TEST_F(VorbisVoiceFrames, SteadyFramesOfVorbisVoicesMakeNoHeapAllocationAcrossLoopEnds) {
  constexpr VxUInt32 kVoices = 24;
  Start(kVoices, 25.0f);  // the low-pass a game's Vorbis voice often has on
  ASSERT_EQ(kVorbisLoopFrames, Encoded().totalFrames);
  for (int i = 0; i < 8; ++i) EngineFrame();
  ASSERT_EQ(kVoices, CVxLEngine::Sources().Length());
  // 40 buffers read at least 40 × 1024 × 44.1 / 48 × 2^(-587/1200) = 26,800 frames of each voice,
  // more than the loop's 22,050: every voice goes round its end.
  const VxUInt64 uBefore = HeapAllocations();
  for (int i = 0; i < 40; ++i) EngineFrame();
  EXPECT_EQ(uBefore, HeapAllocations());
  ASSERT_EQ(kVoices, CVxLEngine::Sources().Length());
  for (VxUInt32 i = 0; i < kVoices; ++i) EXPECT_EQ(CVxVPLSrcCbxNode::State_Playing, CVxLEngine::Sources()[i]->GetState());
  CVxLEngine::Stop();
}

// The voices without a filter and through the low-pass at 25 (the benchmark's Vorbis row): the
// device gets libvorbis's decode read at each voice's pitch, through the filter's model.
TEST_F(VorbisVoiceFrames, TheDeviceGetsLibvorbisDecodeReadAtEachVoicesPitch) {
  for (const VxReal32 fLPF : {0.0f, 25.0f}) {
    SCOPED_TRACE(fLPF);
    ExpectLibvorbisAtEachVoicesPitch(fLPF);
    m_pbis.clear();
  }
}
