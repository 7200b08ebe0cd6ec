// CVxResampler: the pitch arithmetic, the mode changes, Execute over several buffers against a
// double-precision linear-interpolation model of the joined stream, SwitchTo, and Init's failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "DspTestSupport.h"
#include "dsp/VxResampler.h"
#include "lower/VxLEngine.h"
#include "support/AssertRecorder.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"

using dsptest::Block;
using dsptest::Noise;

namespace {

VxAudioFormat FloatFormat(VxUInt32 in_uRate, VxUInt32 in_uChannels) {
  VxAudioFormat f;
  VxChannelConfig c;
  c.SetAnonymous(in_uChannels);
  f.SetAll(in_uRate, c, 32, 4, VX_FLOAT, VX_NONINTERLEAVED);
  return f;
}
VxAudioFormat I16Format(VxUInt32 in_uRate, VxUInt32 in_uChannels) {
  VxAudioFormat f;
  VxChannelConfig c;
  c.SetAnonymous(in_uChannels);
  f.SetAll(in_uRate, c, 16, 2 * in_uChannels, VX_INT, VX_INTERLEAVED);
  return f;
}

class VxResamplerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CVxResampler::InitDSPFunctTable();
    m_uSavedCore = VxAudioLibSettings::g_pipelineCoreFrequency;
    VxAudioLibSettings::g_pipelineCoreFrequency = 48000;
  }
  void TearDown() override { VxAudioLibSettings::g_pipelineCoreFrequency = m_uSavedCore; }
  VxUInt32 m_uSavedCore = 48000;
};

TEST_F(VxResamplerTest, PitchToFrameSkip) {
  const struct {
    VxUInt32 uSourceRate;
    float fCents;
    VxUInt32 uSkip;
  } cases[] = {
      {48000, 0.0f, 65536},         {48000, 1200.0f, 131072},   {48000, -1200.0f, 32768},
      {44100, 0.0f, 60211},         {48000, 36000.0f, 2147483647}, {48000, -36000.0f, 1},
      {96000, 0.0f, 131072},        {48000, 100.0f, (VxUInt32)(65536.0f * std::pow(2.0f, 100.0f / 1200.0f) + 0.5f)},
  };
  for (const auto& c : cases) {
    CVxResampler r;
    ASSERT_EQ(VX_Success, r.Init(FloatFormat(c.uSourceRate, 1), 48000));
    EXPECT_EQ(c.uSkip, r.PitchToFrameSkip(c.fCents)) << c.uSourceRate << " " << c.fCents;
    r.Term();
  }
}

TEST_F(VxResamplerTest, SetPitchModesRampsAndFreeze) {
  CVxResampler r;
  ASSERT_EQ(VX_Success, r.Init(FloatFormat(48000, 1), 48000));
  r.SetPitch(0.0f, true);
  EXPECT_EQ(PitchMode_Bypass, r.GetPitchMode());
  EXPECT_EQ(65536u, r.GetPitchState().uCurrentFrameSkip);
  r.SetPitch(1200.0f, true);
  EXPECT_EQ(PitchMode_Interpolating, r.GetPitchMode());
  EXPECT_EQ(131072u, r.GetPitchState().uTargetFrameSkip);
  EXPECT_EQ(0u, r.GetPitchState().uRampCount);
  // Halfway through the ramp, another change freezes the step where it is.
  r.PitchState().uRampCount = 512;
  r.SetPitch(600.0f, true);
  EXPECT_EQ(98304u, r.GetPitchState().uCurrentFrameSkip);
  EXPECT_EQ(0u, r.GetPitchState().uRampCount);
  EXPECT_EQ(PitchMode_Interpolating, r.GetPitchMode());
  // Without interpolation the change is immediate.
  r.SetPitch(1200.0f, false);
  EXPECT_EQ(131072u, r.GetPitchState().uCurrentFrameSkip);
  EXPECT_EQ(PitchMode_Fixed, r.GetPitchMode());
  r.SetPitch(1200.0f, true);  // unchanged pitch: nothing moves
  EXPECT_EQ(PitchMode_Fixed, r.GetPitchMode());
  r.Term();
}

TEST_F(VxResamplerTest, FreezeOfLargeSkipsIsExact) {
  CVxResampler r;
  ASSERT_EQ(VX_Success, r.Init(FloatFormat(48000, 1), 48000));
  r.SetPitch(7200.0f, false);  // 2^22
  ASSERT_EQ(1u << 22, r.GetPitchState().uCurrentFrameSkip);
  r.SetPitch(8400.0f, true);  // towards 2^23
  ASSERT_EQ(1u << 23, r.GetPitchState().uTargetFrameSkip);
  r.PitchState().uRampCount = 512;
  r.SetPitch(0.0f, true);
  EXPECT_EQ((1u << 22) + (1u << 21), r.GetPitchState().uCurrentFrameSkip);
  r.Term();
}

// The joined input stream resampled at a fixed step, buffer after buffer of uneven sizes, against
// linear interpolation in double precision at positions 65536 + n × skip (position 65536k is
// stream frame k − 1, position 0 the initial last value 0).
TEST_F(VxResamplerTest, ExecuteOverManyBuffersMatchesTheModel) {
  const struct {
    const char* pszName;
    bool bI16;
    VxUInt32 uSourceRate;
    float fCents;
  } cases[] = {
      {"float 44.1k", false, 44100, 0.0f}, {"16-bit 44.1k", true, 44100, 0.0f}, {"float +700", false, 48000, 700.0f},
      {"16-bit -300", true, 48000, -300.0f}, {"float bypass", false, 48000, 0.0f},
  };
  const VxUInt16 sizes[] = {300, 512, 7, 1000, 64, 1, 900, 777, 1024, 333, 800, 1200};
  for (const auto& c : cases) {
    const VxUInt32 uChannels = 2;
    CVxResampler r;
    ASSERT_EQ(VX_Success, r.Init(c.bI16 ? I16Format(c.uSourceRate, 2) : FloatFormat(c.uSourceRate, 2), 48000));
    r.SetPitch(c.fCents, true);
    const VxUInt32 uSkip = r.GetPitchState().uCurrentFrameSkip;
    std::vector<std::vector<double>> stream(uChannels);
    std::vector<std::vector<float>> produced(uChannels);
    Block out(VxChannelConfig::Standard(0x3), 1024, 0);
    r.SetRequestedFrames(1024);
    std::uint32_t seed = 1;
    for (VxUInt16 uSize : sizes) {
      Block in(VxChannelConfig::Standard(0x3), uSize, uSize, c.bI16 ? 2 : 1);
      if (c.bI16) {
        const auto v = dsptest::NoiseI16((size_t)uSize * 2, seed++);
        std::copy(v.begin(), v.end(), in.I16());
        for (VxUInt32 i = 0; i < uSize; ++i)
          for (VxUInt32 ch = 0; ch < 2; ++ch) stream[ch].push_back(v[i * 2 + ch] / 32768.0);
      } else {
        const auto v = Noise((size_t)uSize * 2, seed++);
        std::copy(v.begin(), v.end(), in.Data());
        for (VxUInt32 ch = 0; ch < 2; ++ch)
          for (VxUInt32 i = 0; i < uSize; ++i) stream[ch].push_back(v[ch * uSize + i]);
      }
      while (in.buffer.uValidFrames > 0) {
        const VXRESULT e = r.Execute(&in.buffer, &out.buffer);
        ASSERT_TRUE(e == VX_DataReady || e == VX_DataNeeded) << e;
        if (e == VX_DataReady) {
          for (VxUInt32 ch = 0; ch < 2; ++ch) produced[ch].insert(produced[ch].end(), out.Channel(ch), out.Channel(ch) + 1024);
          r.SetOutputBufferOffset(0);
          out.buffer.uValidFrames = 0;
        }
        ASSERT_TRUE(out.GuardsIntact());
      }
    }
    ASSERT_GE(produced[0].size(), 4096u) << c.pszName;
    for (VxUInt32 ch = 0; ch < 2; ++ch)
      for (size_t n = 0; n < produced[ch].size(); ++n) {
        const VxUInt64 pos = 65536u + (VxUInt64)n * uSkip;
        const VxUInt64 w = pos >> 16;
        const double f = (double)(pos & 0xFFFF) / 65536.0;
        const double prev = w == 0 ? 0.0 : stream[ch][w - 1];
        const double next = stream[ch][w];
        // 16-bit input is weighted with the fraction's top 15 bits: up to |next − prev| × 2^-16 more.
        const double tol = 2e-6 + (c.bI16 ? std::fabs(next - prev) / 65536.0 : 0.0);
        ASSERT_NEAR(prev + f * (next - prev), produced[ch][n], tol) << c.pszName << " ch " << ch << " frame " << n;
      }
    r.Term();
  }
}

TEST_F(VxResamplerTest, RampEndsAfter1024FramesAndTurnsFixed) {
  CVxResampler r;
  ASSERT_EQ(VX_Success, r.Init(FloatFormat(48000, 1), 48000));
  r.SetPitch(0.0f, true);
  r.SetPitch(1200.0f, true);
  Block in(VxChannelConfig::Standard(0x4), 4000, 4000), out(VxChannelConfig::Standard(0x4), 2048, 0);
  const auto v = Noise(4000, 5);
  std::copy(v.begin(), v.end(), in.Data());
  r.SetRequestedFrames(1024);
  EXPECT_EQ(VX_DataReady, r.Execute(&in.buffer, &out.buffer));
  EXPECT_EQ(131072u, r.GetPitchState().uCurrentFrameSkip);
  EXPECT_EQ(PitchMode_Fixed, r.GetPitchMode());
  // A ramp that ends inside a request finishes it with the fixed kernel.
  r.SetPitch(0.0f, true);
  r.SetOutputBufferOffset(0);
  out.buffer.uValidFrames = 0;
  r.SetRequestedFrames(2048);
  r.SetInputBufferOffset(0);  // a new input buffer
  Block in2(VxChannelConfig::Standard(0x4), 8000, 8000);
  EXPECT_EQ(VX_DataReady, r.Execute(&in2.buffer, &out.buffer));
  EXPECT_EQ(2048, out.buffer.uValidFrames);
  EXPECT_EQ(PitchMode_Fixed, r.GetPitchMode());
  r.SetPitch(0.0f, true);
  EXPECT_EQ(PitchMode_Bypass, r.GetPitchMode());
  r.Term();
}

// A rate that makes the ramp increment not divide 1024 (16 kHz: 3 a frame), and one above the core
// rate (increment 0): the ramp still completes and the output fills.
TEST_F(VxResamplerTest, RampCompletesForEveryRampIncrement) {
  for (VxUInt32 uRate : {16000u, 96000u, 48000u}) {
    CVxResampler r;
    ASSERT_EQ(VX_Success, r.Init(FloatFormat(uRate, 1), uRate));
    EXPECT_GE(r.GetPitchState().uRampInc, 1u) << uRate;
    r.SetPitch(0.0f, true);
    r.SetPitch(1200.0f, true);
    Block in(VxChannelConfig::Standard(0x4), 8000, 8000), out(VxChannelConfig::Standard(0x4), 1024, 0);
    r.SetRequestedFrames(1024);
    EXPECT_EQ(VX_DataReady, r.Execute(&in.buffer, &out.buffer)) << uRate;
    EXPECT_EQ(1024, out.buffer.uValidFrames) << uRate;
    EXPECT_EQ(PitchMode_Fixed, r.GetPitchMode()) << uRate;
    r.Term();
  }
}

TEST_F(VxResamplerTest, EmptyInputChangesNothing) {
  CVxResampler r;
  ASSERT_EQ(VX_Success, r.Init(FloatFormat(48000, 1), 48000));
  r.SetPitch(300.0f, true);
  Block in(VxChannelConfig::Standard(0x4), 16, 0), out(VxChannelConfig::Standard(0x4), 16, 0);
  r.SetRequestedFrames(16);
  const VxInternalPitchState before = r.GetPitchState();
  EXPECT_EQ(VX_NoMoreData, r.Execute(&in.buffer, &out.buffer));
  EXPECT_EQ(0, std::memcmp(&before, &r.GetPitchState(), sizeof(before)));
  EXPECT_EQ(0, out.buffer.uValidFrames);
  r.Term();
}

TEST_F(VxResamplerTest, SwitchToConvertsLastValuesAndRetunes) {
  {
    CVxResampler r;
    ASSERT_EQ(VX_Success, r.Init(I16Format(48000, 2), 48000));
    r.SetPitch(0.0f, true);
    r.PitchState().iLastValue[0].i16 = 16384;
    r.PitchState().iLastValue[1].i16 = -32768;
    r.SwitchTo(FloatFormat(48000, 2), 0.0f, nullptr, 48000);
    EXPECT_EQ(0.5f, r.GetPitchState().iLastValue[0].f32);
    EXPECT_EQ(-1.0f, r.GetPitchState().iLastValue[1].f32);
    EXPECT_EQ(4, r.GetDSPFunctionIndex());
    r.SwitchTo(I16Format(48000, 2), 0.0f, nullptr, 48000);
    EXPECT_EQ(16383, r.GetPitchState().iLastValue[0].i16);
    EXPECT_EQ(-32767, r.GetPitchState().iLastValue[1].i16);
    r.Term();
  }
  {
    // Another sample rate: the new step at once, no ramp. The same rate and another pitch: a ramp.
    CVxResampler r;
    ASSERT_EQ(VX_Success, r.Init(FloatFormat(48000, 1), 48000));
    r.SetPitch(0.0f, true);
    r.SwitchTo(FloatFormat(44100, 1), 0.0f, nullptr, 48000);
    EXPECT_EQ(60211u, r.GetPitchState().uCurrentFrameSkip);
    EXPECT_EQ(PitchMode_Fixed, r.GetPitchMode());
    r.SwitchTo(FloatFormat(44100, 1), 1200.0f, nullptr, 48000);
    EXPECT_EQ(PitchMode_Interpolating, r.GetPitchMode());
    EXPECT_EQ(60211u, r.GetPitchState().uCurrentFrameSkip);
    EXPECT_EQ(0u, r.GetPitchState().uRampCount);
    r.Term();
  }
}

TEST_F(VxResamplerTest, TimeConversions) {
  CVxResampler r;
  ASSERT_EQ(VX_Success, r.Init(FloatFormat(48000, 1), 48000));
  r.SetPitch(1200.0f, false);
  VxUInt32 u = 100;
  r.TimeOutputToInput(u);
  EXPECT_EQ(200u, u);
  r.TimeInputToOutput(u);
  EXPECT_EQ(100u, u);
  EXPECT_FLOAT_EQ(2.0f, r.GetLastRate());
  r.Term();
}

// The speed due to the pitch follows the step (set by a pitch, by a finished ramp, or written
// into the state) and the rate ratio of a switched source.
TEST_F(VxResamplerTest, LastRateFollowsTheStepAndTheRatio) {
  CVxResampler r;
  ASSERT_EQ(VX_Success, r.Init(FloatFormat(48000, 1), 48000));
  auto Expected = [&] { return ((float)r.GetPitchState().uCurrentFrameSkip / 65536.0f) / r.GetRateRatio(); };
  r.SetPitch(0.0f, false);
  EXPECT_EQ(1.0f, r.GetLastRate());
  r.SetPitch(1200.0f, false);
  EXPECT_EQ(2.0f, r.GetLastRate());
  EXPECT_EQ(2.0f, r.GetLastRate());
  r.PitchState().uCurrentFrameSkip = 98304;
  EXPECT_EQ(1.5f, r.GetLastRate());
  r.SetPitch(-700.0f, false);
  EXPECT_EQ(Expected(), r.GetLastRate());
  r.SwitchTo(FloatFormat(24000, 1), -700.0f, nullptr, 48000);
  EXPECT_EQ(0.5f, r.GetRateRatio());
  EXPECT_EQ(Expected(), r.GetLastRate());
  r.Term();
}

TEST_F(VxResamplerTest, InitFailures) {
  vxtest::ScopedMemoryMgr mem(vxtest::ScopedMemoryMgr::Hooks_Failing);
  {
    // A sample size without a kernel.
    vxtest::AssertRecorder rec;
    CVxResampler r;
    VxAudioFormat f = FloatFormat(48000, 2);
    f.uBitsPerSample = 24;
    EXPECT_EQ(VX_Fail, r.Init(f, 48000));
    EXPECT_EQ(VX_RESAMPLER_NO_KERNEL, r.GetDSPFunctionIndex());
    EXPECT_TRUE(rec.Saw("sample size"));
    r.Term();
  }
  for (std::uint32_t uCall : {1u, 2u}) {
    // Nine channels need storage: either block failing fails Init, and nothing is left allocated.
    vxtest::FailingMemHooks::Reset();
    vxtest::FailingMemHooks::FailOnCall(uCall);
    CVxResampler r;
    EXPECT_EQ(VX_Fail, r.Init(FloatFormat(48000, 9), 48000)) << uCall;
    EXPECT_EQ(vxtest::FailingMemHooks::AllocCalls() - 1, vxtest::FailingMemHooks::FreeCalls()) << uCall;
    EXPECT_FALSE(r.GetPitchState().bHeapStorage);
    r.Term();
  }
  {
    vxtest::FailingMemHooks::Reset();
    CVxResampler r;
    ASSERT_EQ(VX_Success, r.Init(FloatFormat(48000, 9), 48000));
    EXPECT_TRUE(r.GetPitchState().bHeapStorage);
    EXPECT_EQ(2u, vxtest::FailingMemHooks::AllocCalls());
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(r.GetPitchState().iLastValue) % 16);
    for (int c = 0; c < 9; ++c) EXPECT_EQ(0.0f, r.GetPitchState().iLastValue[c].f32);
    r.Term();
    EXPECT_EQ(2u, vxtest::FailingMemHooks::FreeCalls());
  }
}

// A second Init (a voice re-prepared for another source) must not leak the first one's storage:
// the memory manager's scope ends with nothing charged.
TEST_F(VxResamplerTest, SecondInitReleasesTheFirstStorage) {
  vxtest::ScopedMemoryMgr mem(vxtest::ScopedMemoryMgr::Hooks_Failing);
  CVxResampler r;
  ASSERT_EQ(VX_Success, r.Init(FloatFormat(48000, 9), 48000));
  ASSERT_EQ(VX_Success, r.Init(I16Format(48000, 12), 48000));
  EXPECT_EQ(2u, vxtest::FailingMemHooks::FreeCalls());
  ASSERT_EQ(VX_Success, r.Init(FloatFormat(48000, 2), 48000));
  EXPECT_FALSE(r.GetPitchState().bHeapStorage);
  EXPECT_EQ(4u, vxtest::FailingMemHooks::FreeCalls());
  r.Term();
  EXPECT_EQ(4u, vxtest::FailingMemHooks::FreeCalls());
}

TEST_F(VxResamplerTest, NineChannelsResampleThroughTheHeapStorage) {
  vxtest::ScopedMemoryMgr mem;
  CVxResampler r;
  ASSERT_EQ(VX_Success, r.Init(FloatFormat(48000, 9), 48000));
  r.SetPitch(-1200.0f, false);
  VxChannelConfig c9;
  c9.SetAnonymous(9);
  Block in(c9, 32, 32), out(c9, 64, 0);
  for (int c = 0; c < 9; ++c)
    for (int i = 0; i < 32; ++i) in.Channel(c)[i] = (float)(c * 100 + i);
  r.SetRequestedFrames(62);
  EXPECT_EQ(VX_DataReady, r.Execute(&in.buffer, &out.buffer));
  for (int c = 0; c < 9; ++c)
    for (int k = 0; k < 62; ++k) ASSERT_FLOAT_EQ((float)(c * 100) + 0.5f * (float)k, out.Channel(c)[k]) << c << " " << k;
  EXPECT_TRUE(out.GuardsIntact());
  r.Term();
}

}  // namespace

// Execute that may defer against the plain copy or fixed-step kernel, on twin resamplers over
// twin 16-bit inputs: where it defers, the output becomes a deferred buffer whose floats (and
// each sample read alone) are the kernel's, bit for bit; everywhere the result, every count,
// offset, index and last value move on exactly as the kernel's.
TEST_F(VxResamplerTest, ExecuteThatMayDeferMovesOnAsTheCopy) {
  const struct {
    const char* pszName;
    VxUInt32 uChannels;
    float fCents;
    VxUInt16 uInFrames;  // valid input frames, after uInOffset
    VxUInt32 uInOffset;
    VxUInt32 uOutOffset;
    bool bDefers;
    VxUInt32 uIndex = VX_FPMUL;  // read position at the start (below 65536: the last value is read)
  } cases[] = {
      {"mono, exactly the request", 1, 0.0f, 64, 0, 0, true},
      {"stereo, more than the request", 2, 0.0f, 100, 0, 0, true},
      {"mono, from an input offset", 1, 0.0f, 70, 9, 0, true},
      {"stereo, input shorter than the request", 2, 0.0f, 40, 0, 0, false},
      {"mono, output already begun", 1, 0.0f, 100, 0, 8, false},
      {"mono, pitched", 1, 700.0f, 200, 0, 0, true},
      {"stereo, pitched, from an input offset", 2, 700.0f, 120, 5, 0, true},
      {"mono, pitched down, from inside the last value", 1, -147.0f, 64, 0, 0, true, 20000},
      {"stereo, pitched, from inside the last value", 2, 300.0f, 90, 0, 0, true, 1},
      {"mono, pitched, input a frame short", 1, 700.0f, 95, 0, 0, false},
      {"mono, pitched, output already begun", 1, 700.0f, 200, 0, 8, false},
      {"mono, far down: more than four outputs before the first frame", 1, -2500.0f, 64, 0, 0, false, 1000},
  };
  const VxUInt16 kRequest = 64;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszName);
    const VxChannelConfig config = VxChannelConfig::Standard(c.uChannels == 1 ? 0x4 : 0x3);
    const VxUInt16 uInMax = (VxUInt16)(c.uInOffset + c.uInFrames);
    const auto v = dsptest::NoiseI16((size_t)uInMax * c.uChannels, 7);
    CVxResampler r[2];
    Block in[2] = {Block(config, uInMax, c.uInFrames, 2), Block(config, uInMax, c.uInFrames, 2)};
    Block out[2] = {Block(config, kRequest, 0), Block(config, kRequest, 0)};
    VXRESULT e[2];
    for (int k = 0; k < 2; ++k) {
      ASSERT_EQ(VX_Success, r[k].Init(I16Format(48000, c.uChannels), 48000));
      r[k].SetPitch(c.fCents, false);
      r[k].SetRequestedFrames(kRequest);
      r[k].SetInputBufferOffset(c.uInOffset);
      r[k].SetOutputBufferOffset(c.uOutOffset);
      r[k].PitchState().uIndexFP = c.uIndex;
      for (VxUInt32 ch = 0; ch < c.uChannels; ++ch) r[k].PitchState().iLastValue[ch].i16 = (VxInt16)(ch ? -32768 : 23456);
      out[k].buffer.uValidFrames = (VxUInt16)c.uOutOffset;
      std::copy(v.begin(), v.end(), in[k].I16());
      e[k] = k == 0 ? r[k].Execute(&in[k].buffer, &out[k].buffer) : r[k].Execute(&in[k].buffer, &out[k].buffer, true);
    }
    EXPECT_EQ(c.bDefers, out[1].buffer.IsPendingI16());
    EXPECT_FALSE(out[0].buffer.IsPendingI16());
    EXPECT_EQ(e[0], e[1]);
    EXPECT_EQ(in[0].buffer.uValidFrames, in[1].buffer.uValidFrames);
    EXPECT_EQ(out[0].buffer.uValidFrames, out[1].buffer.uValidFrames);
    const VxInternalPitchState& s0 = r[0].GetPitchState();
    const VxInternalPitchState& s1 = r[1].GetPitchState();
    EXPECT_EQ(s0.uInFrameOffset, s1.uInFrameOffset);
    EXPECT_EQ(s0.uOutFrameOffset, s1.uOutFrameOffset);
    EXPECT_EQ(s0.uIndexFP, s1.uIndexFP);
    for (VxUInt32 ch = 0; ch < c.uChannels; ++ch) EXPECT_EQ(s0.iLastValue[ch].i16, s1.iLastValue[ch].i16) << "channel " << ch;
    if (out[1].buffer.IsPendingI16())
      for (VxUInt32 ch = 0; ch < c.uChannels; ++ch)
        for (VxUInt32 f = 0; f < out[0].buffer.uValidFrames; ++f) {
          const float x = out[1].buffer.SampleAt(ch, f);
          ASSERT_EQ(0, std::memcmp(out[0].Channel(ch) + f, &x, sizeof(float))) << "channel " << ch << " frame " << f << " alone";
        }
    out[1].buffer.MaterializePendingI16();
    for (VxUInt32 ch = 0; ch < c.uChannels; ++ch)
      for (VxUInt32 f = 0; f < out[0].buffer.uValidFrames; ++f)
        ASSERT_EQ(0, std::memcmp(out[0].Channel(ch) + f, out[1].Channel(ch) + f, sizeof(float))) << "channel " << ch << " frame " << f;
    EXPECT_TRUE(out[1].GuardsIntact());
    for (int k = 0; k < 2; ++k) r[k].Term();
  }
}

// The frames to ask for to finish a frame: from every read position and at steps below, at and
// above one frame, a buffer of InputFramesToFinish(n) frames gives all n outputs in one call (so
// that the call may be deferred) and leaves at most one frame unconsumed, and none whenever a
// frame starts between the last output and the end.
TEST_F(VxResamplerTest, FramesToFinishGiveEveryOutputInOneCall) {
  const VxUInt16 kRequest = 64;
  int iHeld = 0, iCalls = 0;
  for (float fCents : {-147.0f, -1100.0f, 100.0f, 700.0f, 1900.0f}) {
    for (VxUInt32 uIndex : {0u, 1u, 4000u, 32768u, 60000u, 65535u}) {
      SCOPED_TRACE(testing::Message() << fCents << " cents from " << uIndex);
      CVxResampler r;
      ASSERT_EQ(VX_Success, r.Init(I16Format(48000, 1), 48000));
      r.SetPitch(fCents, false);
      r.SetRequestedFrames(kRequest);
      r.PitchState().uIndexFP = uIndex;
      const VxUInt32 uFrames = r.InputFramesToFinish(kRequest);
      const VxChannelConfig config = VxChannelConfig::Standard(0x4);
      Block in(config, (VxUInt16)uFrames, (VxUInt16)uFrames, 2);
      Block out(config, kRequest, 0);
      const auto v = dsptest::NoiseI16(uFrames, 11);
      std::copy(v.begin(), v.end(), in.I16());
      const VxUInt64 uSkip = r.GetPitchState().uCurrentFrameSkip;
      EXPECT_EQ(VX_DataReady, r.Execute(&in.buffer, &out.buffer));
      EXPECT_EQ(kRequest, out.buffer.uValidFrames);
      EXPECT_LE(in.buffer.uValidFrames, 1u);
      const VxUInt64 uLast = uIndex + (VxUInt64)(kRequest - 1) * uSkip;
      if ((uLast >> 16) != ((uLast + uSkip) >> 16)) {
        EXPECT_EQ(0u, in.buffer.uValidFrames);
      }
      iHeld += in.buffer.uValidFrames;
      ++iCalls;
      r.Term();
    }
  }
  EXPECT_LT(iHeld, iCalls / 2);  // the held frame is the exception
}

// A request that reaches into the next frames where one frame would stay held: from every read
// position and at steps below, at and above one frame, a buffer of InputFramesLeavingNoneHeld
// frames gives the rest of this frame and then whole frames, each in one call (so that each may
// be deferred), and is consumed whole at the end of one of them. At and above one frame (always a
// frame between the last output and the end), and when no count within the limit is consumed
// whole, it is the one frame's count.
TEST_F(VxResamplerTest, FramesLeavingNoneHeldGiveWholeFramesFromOneBuffer) {
  const VxUInt32 kFrame = 64;
  struct Case {
    float fCents;
    VxUInt32 uIndex;
    VxUInt32 uOutputs;  // still to make in this frame
    VxUInt32 uMax;      // frames the source may hand out at once
  };
  std::vector<Case> cases;
  for (float fCents : {-147.0f, -1100.0f, -2400.0f, -0.5f, 0.5f, 100.0f, 1900.0f})
    for (VxUInt32 uIndex : {0u, 1u, 4000u, 32768u, 60000u, 65535u})
      for (VxUInt32 uOutputs : {kFrame, 17u}) cases.push_back({fCents, uIndex, uOutputs, 0xFFFFu});
  cases.push_back({-147.0f, 60000u, kFrame, 60u});  // the limit stops the search: one frame's count
  int iAhead = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fCents << " cents from " << c.uIndex << ", " << c.uOutputs << " outputs, at most "
                                    << c.uMax);
    CVxResampler r;
    ASSERT_EQ(VX_Success, r.Init(I16Format(48000, 1), 48000));
    r.SetPitch(c.fCents, false);
    r.SetRequestedFrames(kFrame);
    r.PitchState().uIndexFP = c.uIndex;
    const VxUInt32 uSkip = r.GetPitchState().uCurrentFrameSkip;
    const VxUInt32 uOne = r.InputFramesToFinish(c.uOutputs);
    const VxUInt32 uFrames = r.InputFramesLeavingNoneHeld(c.uOutputs, kFrame, c.uMax);
    if (uSkip >= 65536u || c.uMax < uOne) {
      EXPECT_EQ(uOne, uFrames);
    }
    // Independently: the first count of outputs (this frame's, then whole frames more, up to
    // kFramesAhead) after which a frame starts between the last output and the end.
    VxUInt32 uExpected = uOne, uFramesAhead = 0;
    for (VxUInt32 k = 0; k <= CVxResampler::kFramesAhead; ++k) {
      const double fLast = (double)c.uIndex + (double)(c.uOutputs + k * kFrame - 1) * uSkip;
      const double fEnd = fLast + uSkip;
      if (std::floor(fLast / 65536.0) + 1 > c.uMax) break;
      if (std::floor(fEnd / 65536.0) > std::floor(fLast / 65536.0)) {
        uExpected = (VxUInt32)std::floor(fEnd / 65536.0);
        uFramesAhead = k;
        break;
      }
    }
    ASSERT_EQ(uExpected, uFrames);
    iAhead += uFramesAhead ? 1 : 0;
    if (uFrames == uOne) continue;
    const VxChannelConfig config = VxChannelConfig::Standard(0x4);
    Block in(config, (VxUInt16)uFrames, (VxUInt16)uFrames, 2);
    const auto v = dsptest::NoiseI16(uFrames, 13);
    std::copy(v.begin(), v.end(), in.I16());
    for (VxUInt32 k = 0; k <= uFramesAhead; ++k) {
      const VxUInt32 uWant = k == 0 ? c.uOutputs : kFrame;
      Block out(config, (VxUInt16)kFrame, 0);
      r.SetRequestedFrames(uWant);
      ASSERT_EQ(VX_DataReady, r.Execute(&in.buffer, &out.buffer)) << "frame " << k;
      ASSERT_EQ(uWant, out.buffer.uValidFrames) << "frame " << k;
      r.SetOutputBufferOffset(0);
      if (k < uFramesAhead) {
        ASSERT_GT(in.buffer.uValidFrames, 0u) << "frame " << k;
      }
    }
    EXPECT_EQ(0u, in.buffer.uValidFrames);
    r.Term();
  }
  EXPECT_GT(iAhead, 0);
}
