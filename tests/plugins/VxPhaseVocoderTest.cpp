// The classic phase vocoder: how analysis frames are used per synthesis hop at a pitch, the
// stretch's pass-through, the drain at the end of a stream, and the window sizes it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EffectTestSupport.h"
#include "SpectralTestSupport.h"
#include "plugins/effects/common/VxPhaseVocoder.h"

using namespace VX::DSP;

namespace {
constexpr VxUInt32 kN = 1024;
constexpr double kRate = 48000.0;
}  // namespace

// Analysis frames per synthesis hop: 1 at pitch 1, 1/2 at pitch 2 (each frame serves two hops),
// 2 at pitch 1/4 (both frames replaced and two hops of the ring skipped per hop).
TEST(VxPhaseVocoderClassic, AnalysisFramesPerHopFollowThePitch) {
  struct Case {
    float pitch;
    double framesPerHop;
  } cases[] = {{1.0f, 1.0}, {2.0f, 0.5}, {0.25f, 2.0}};
  for (const Case& c : cases) {
    fxtest::TestAllocator alloc;
    CVxPhaseVocoderClassic pv;
    ASSERT_EQ(VX_Success, pv.Init(&alloc, 1, 48000, kN, 0));
    pv.Reset(true, false);
    const VxUInt32 uBlock = 1024, uBlocks = 40;
    std::vector<float> out(uBlock), temp(kN);
    VxUInt32 uAtStart = 0;
    for (VxUInt32 b = 0; b < uBlocks; ++b) {
      if (b == 10) uAtStart = pv.NumAnalysisFrames();
      const std::vector<float> in = spectest::Sine(440.0, kRate, uBlock, 0.5, (size_t)b * uBlock);
      EXPECT_EQ(VX_DataReady, pv.ProcessPitchChannel(in.data(), uBlock, false, 0, out.data(), temp.data(), c.pitch));
      if (c.pitch == 1.0f) {
        EXPECT_EQ(0.0f, pv.InterpPos());
      } else if (c.pitch == 2.0f) {
        EXPECT_TRUE(pv.InterpPos() == 0.0f || pv.InterpPos() == 0.5f);
      }
    }
    const double hops = (double)(uBlocks - 10) * uBlock / (kN / 4);
    EXPECT_NEAR(c.framesPerHop, (pv.NumAnalysisFrames() - uAtStart) / hops, 0.02) << c.pitch;
    pv.Term(&alloc);
  }
}

// Advance = step = 1 with a fresh start: no transform, and the output is the input's overlap-add
// through the window twice, that is the input itself once the latency has passed.
TEST(VxPhaseVocoderClassic, NeutralStretchIsAPassThroughWithoutTransforms) {
  fxtest::TestAllocator alloc;
  CVxPhaseVocoderClassic pv;
  ASSERT_EQ(VX_Success, pv.Init(&alloc, 1, 48000, kN, 0));
  pv.Reset(false, true);
  const std::vector<float> src = spectest::Sine(1000.0, kRate, 48000, 0.5);
  std::vector<float> temp(kN);
  const std::vector<float> rendered = fxtest::FeedInBlocks(
      src, 30000, 200, [&](VxAudioBuffer* io_pIn, VxUInt32 in_uOffset, VxAudioBuffer* io_pOut, bool in_bFirst) {
        pv.ExecuteWithResampling(io_pIn, in_uOffset, io_pOut, 1.0f, 1.0f, in_bFirst, temp.data());
      });
  EXPECT_TRUE(pv.IsPassThrough());
  EXPECT_EQ(0u, pv.NumAnalysisFrames());
  ASSERT_GE(rendered.size(), 30000u);
  // Find the delay, then compare sample by sample after the start-up.
  size_t bestD = 0;
  double bestErr = 1e9;
  for (size_t d = 0; d < 2 * kN; ++d) {
    double e = 0;
    for (size_t i = 8000; i < 9000; ++i) e += std::fabs(rendered[i] - src[i - d]);
    if (e < bestErr) bestErr = e, bestD = d;
  }
  double maxErr = 0;
  for (size_t i = 8000; i < 29000; ++i) maxErr = std::max(maxErr, (double)std::fabs(rendered[i] - src[i - bestD]));
  // The symmetric Hann window's overlap sum ripples by about 1/N.
  EXPECT_LT(maxErr, 0.5 * 4.0 / kN) << "delay " << bestD;
  pv.Term(&alloc);
}

// Once the input has ended, calls without input drain the synthesis ring and then report the end.
TEST(VxPhaseVocoderClassic, DrainsThenReportsNoMoreData) {
  fxtest::TestAllocator alloc;
  CVxPhaseVocoderClassic pv;
  ASSERT_EQ(VX_Success, pv.Init(&alloc, 2, 48000, 256, 0));
  pv.Reset(false, true);
  fxtest::OwnedBuffer in(2, VX_SPEAKER_SETUP_STEREO, 512), out(2, VX_SPEAKER_SETUP_STEREO, 512);
  std::vector<float> temp(256);
  for (int i = 0; i < 512; ++i) in.Channel(0)[i] = in.Channel(1)[i] = std::sin(0.05f * i);
  in.buffer.eState = VX_NoMoreData;
  VXRESULT eLast = VX_DataReady;
  VxUInt32 uOffset = 0, uProduced = 0;
  int calls = 0;
  for (; calls < 50 && eLast != VX_NoMoreData; ++calls) {
    out.buffer.uValidFrames = 0;
    const VxUInt32 before = in.buffer.uValidFrames;
    pv.ExecuteWithResampling(&in.buffer, uOffset, &out.buffer, 1.5f, 1.0f, false, temp.data());
    uOffset += before - in.buffer.uValidFrames;
    uProduced += out.buffer.uValidFrames;
    eLast = out.buffer.eState;
  }
  EXPECT_EQ(VX_NoMoreData, eLast);
  EXPECT_EQ(0u, in.buffer.uValidFrames);
  // 512 frames stretched by 1.5, give or take the windows at both ends.
  EXPECT_NEAR(768.0, (double)uProduced, 256.0 + 128.0);
  pv.Term(&alloc);
}

// A window size the FFT or the polar kernels cannot take is refused before anything is built.
TEST(VxPhaseVocoderClassic, RefusesWindowSizesNoPlanOrKernelCanTake) {
  for (VxUInt32 n : {0u, 4u, 1020u, 1022u, 1023u}) {
    fxtest::TestAllocator alloc;
    CVxPhaseVocoderClassic pv;
    EXPECT_EQ(VX_InvalidParameter, pv.Init(&alloc, 1, 48000, n, 0)) << n;
    EXPECT_FALSE(pv.IsInitialized()) << n;
    pv.Term(&alloc);
  }
  fxtest::TestAllocator alloc;
  for (int k = 0; k < 8; ++k) {
    alloc.FailAfter(k);
    CVxPhaseVocoderClassic pv;
    EXPECT_EQ(VX_InsufficientMemory, pv.Init(&alloc, 2, 48000, 512, 0)) << k;
    pv.Term(&alloc);
    EXPECT_EQ(0, alloc.Live());
  }
}
