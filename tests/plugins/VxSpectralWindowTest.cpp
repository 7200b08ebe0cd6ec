// The vocoders' frames and rings: window shapes and energies, the polar conversions (vector build
// against the scalar reference and against exact values), the plain, overlap-add and resampling
// rings.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "EffectTestSupport.h"
#include "dsp/VxSimd.h"
#include "plugins/effects/common/VxCircularBuffer.h"
#include "plugins/effects/common/VxSpectralWindow.h"

using namespace VX::DSP;

namespace {
// The estimates the vector build uses carry about 12 bits with SSE2; NEON's raw estimates carry 8,
// which the vector layer refines, but the bound allows the raw figure so that the arm64 build is
// judged by what the conversion promises.
#if defined(VXSIMD_BACKEND_NEON)
constexpr double kMagRelTol = 1.0 / 128;
#else
constexpr double kMagRelTol = 1.0 / 1024;
#endif
// The arctangent approximation's own error (about 0.0049 rad), plus the division's.
constexpr double kPhaseTol = 0.0055;
// The fast sine's error, relative to the magnitude.
constexpr double kSinTol = 0.0012;
}  // namespace

TEST(VxTimeWindow, ShapesAndEnergies) {
  fxtest::TestAllocator alloc;
  struct Case {
    VxUInt32 type;
    bool sqrtShape;
    double energy;
  } cases[] = {
      {CVxTimeWindow::WINDOWTYPE_HANN, true, 511.5},
      {CVxTimeWindow::WINDOWTYPE_HANN, false, 383.625},
      {CVxTimeWindow::WINDOWTYPE_RECTANGULAR, false, 1024.0},
      {99, false, 1024.0},  // unknown types are rectangular
  };
  for (const Case& c : cases) {
    CVxTimeWindow w;
    ASSERT_EQ(VX_Success, w.Init(&alloc, 1024, c.type, c.sqrtShape, false));
    EXPECT_NEAR(c.energy, w.GetWindowEnergy(), 1e-3) << c.type << " " << c.sqrtShape;
    if (c.type == CVxTimeWindow::WINDOWTYPE_HANN && c.sqrtShape) {
      for (VxUInt32 i = 0; i < 512; ++i)
        ASSERT_NEAR(std::sqrt(0.5 - 0.5 * std::cos(2 * M_PI * i / 1023.0)), w.GetWindowData()[i], 1e-6);
    }
    // Applying mirrors the stored half.
    std::vector<float> ones(1024, 1.0f);
    w.Apply(ones.data(), 1024, 2.0f);
    for (VxUInt32 i = 0; i < 512; ++i) ASSERT_FLOAT_EQ(ones[i], ones[1023 - i]);
    EXPECT_FLOAT_EQ(2.0f * w.GetWindowData()[100], ones[100]);
    w.Term(&alloc);
  }
  // Blackman with phase shift: the stored half starts at the peak and falls.
  CVxTimeWindow b;
  ASSERT_EQ(VX_Success, b.Init(&alloc, 256, CVxTimeWindow::WINDOWTYPE_BLACKMAN, false, true));
  EXPECT_NEAR(1.0, b.GetWindowData()[0], 1e-3);
  EXPECT_GT(b.GetWindowData()[10], b.GetWindowData()[60]);
  b.Term(&alloc);
  alloc.FailAfter(0);
  CVxTimeWindow f;
  EXPECT_EQ(VX_InsufficientMemory, f.Init(&alloc, 64, CVxTimeWindow::WINDOWTYPE_HANN, true, false));
}

TEST(VxFreqWindow, PolarKernelsMatchTheScalarReferenceAndExactValues) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-10.0f, 10.0f);
  const VxUInt32 n = 256;
  std::vector<float> bins(2 * n), ref;
  for (float& f : bins) f = u(rng);
  // A few bins on the axes and near zero.
  bins[0] = 0, bins[1] = 3;
  bins[2] = -2, bins[3] = 0;
  bins[4] = 1e-20f, bins[5] = -1;
  bins[6] = 0, bins[7] = 0;
  ref = bins;
  std::vector<float> vec = bins;
  SpectralScalar::PairedCartToPol(ref.data(), n);
  SpectralSimd::PairedCartToPol(vec.data(), n);
  for (VxUInt32 k = 0; k < n; ++k) {
    const double re = bins[2 * k], im = bins[2 * k + 1];
    const double mag = std::hypot(re, im);
    EXPECT_NEAR(mag, vec[2 * k], kMagRelTol * mag + 1e-30) << k;
    EXPECT_NEAR(ref[2 * k], vec[2 * k], kMagRelTol * mag + 1e-30) << k;
    EXPECT_NEAR(ref[2 * k + 1], vec[2 * k + 1], 1e-4) << k;
    if (mag > 0) {
      // The stored phase is the negated argument (±π are the same angle).
      double d = vec[2 * k + 1] + std::atan2(im, re);
      d = std::remainder(d, 2 * M_PI);
      EXPECT_NEAR(0.0, d, kPhaseTol) << k << " re " << re << " im " << im;
    }
  }
  // Back to cartesian: m·e^(−iφ) recovers the bin.
  std::vector<float> back = vec, backRef = vec;  // both builds from the same polar bins
  SpectralSimd::PolarToCart(back.data(), n);
  SpectralScalar::PolarToCart(backRef.data(), n);
  for (VxUInt32 k = 0; k < n; ++k) {
    const double mag = std::hypot(bins[2 * k], bins[2 * k + 1]);
    const double tol = mag * (kMagRelTol + kPhaseTol + kSinTol) + 1e-6;
    EXPECT_NEAR(bins[2 * k], back[2 * k], tol) << k;
    EXPECT_NEAR(bins[2 * k + 1], back[2 * k + 1], tol) << k;
    EXPECT_NEAR(backRef[2 * k], back[2 * k], 2e-5 * (mag + 1)) << k;
  }
}

TEST(VxFreqWindow, EdgeBinsUseThePositiveConventionExactly) {
  fxtest::TestAllocator alloc;
  CVxFreqWindow w;
  ASSERT_EQ(VX_Success, w.Alloc(&alloc, 16));
  VxFft::cpx_bin* b = w.Bins();
  for (int k = 0; k <= 8; ++k) b[k] = {1.0f, 0.5f};
  b[0] = {-3.0f, 0.0f};
  b[8] = {0.0f, -2.0f};
  w.CartToPol();
  EXPECT_FLOAT_EQ(3.0f, w.Polar()[0].fMagnitude);
  EXPECT_NEAR(M_PI, w.Polar()[0].fPhase, 1e-6);
  EXPECT_FLOAT_EQ(2.0f, w.Polar()[8].fMagnitude);
  EXPECT_NEAR(-M_PI / 2, w.Polar()[8].fPhase, 1e-6);
  EXPECT_NEAR(-std::atan2(0.5, 1.0), w.Polar()[3].fPhase, kPhaseTol);
  w.PolToCart();
  EXPECT_NEAR(-3.0, b[0].r, 3 * kSinTol * 3);
  EXPECT_NEAR(-2.0, b[8].i, 3 * kSinTol * 2);
  EXPECT_NEAR(0.5, b[3].i, 0.01);
  w.Free(&alloc);
}

TEST(VxCircularBuffer, ReadFrameBlockPushPopAndWrap) {
  fxtest::TestAllocator alloc;
  CVxCircularBuffer ring;
  ASSERT_EQ(VX_Success, ring.Init(&alloc, 8));
  ring.Reset();
  const float in[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(5u, ring.PushFrames(in, 5));
  float out[8];
  for (float& f : out) f = -1;
  EXPECT_EQ(0u, ring.ReadFrameBlock(out, 8, false));
  EXPECT_EQ(-1.0f, out[0]);
  EXPECT_EQ(1u, ring.ReadFrameBlock(out, 8, true));
  const float expected[8] = {1, 2, 3, 4, 5, 0, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(expected[i], out[i]);
  EXPECT_EQ(5u, ring.FramesReady());  // nothing consumed
  EXPECT_EQ(0u, ring.ReadFrameBlock(nullptr, 8, true));
  EXPECT_EQ(0u, ring.PushFrames(nullptr, 3));
  // Wrapping: 3 free, then pop and push across the end.
  EXPECT_EQ(3u, ring.PushFrames(in, 5));
  EXPECT_EQ(6u, ring.PopFrames(out, 6));
  EXPECT_EQ(4u, ring.PushFrames(in, 4));
  EXPECT_EQ(2u, ring.AdvanceFrames(2));
  EXPECT_EQ(4u, ring.PopFrames(out, 10));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(in[i], out[i]);
  ring.Term(&alloc);
  CVxCircularBuffer empty;
  EXPECT_EQ(0u, empty.ReadFrameBlock(out, 4, true));
  alloc.FailAfter(0);
  EXPECT_EQ(VX_InsufficientMemory, empty.Init(&alloc, 8));
}

TEST(VxOLACircularBuffer, OverlapAddAndFlush) {
  fxtest::TestAllocator alloc;
  CVxOLACircularBuffer ola;
  ASSERT_EQ(VX_Success, ola.Init(&alloc, 1024, 1024));
  ola.Reset();
  std::vector<float> win(1024, 1.0f), out(1024);
  EXPECT_EQ(1u, ola.PushOverlappedWindow(win.data(), 256));
  EXPECT_EQ(256u, ola.FramesReady());
  EXPECT_EQ(0u, ola.PushOverlappedWindow(win.data(), 256));  // frames are ready: no room for a window
  EXPECT_EQ(0u, ola.TailFramesToFlush(256));
  EXPECT_EQ(256u, ola.PopFrames(out.data(), 256, 1024, false));
  EXPECT_EQ(1u, ola.PushOverlappedWindow(win.data(), 256));  // the second window adds onto the first
  EXPECT_EQ(256u, ola.PopFrames(out.data(), 256, 1024, false));
  EXPECT_EQ(2.0f, out[0]);
  EXPECT_EQ(0u, ola.PopFrames(out.data(), 256, 1024, false));
  // The flush gives what the last window left beyond its hop: 768 frames, the first 512 of them
  // holding both windows' sums, then nothing.
  EXPECT_EQ(768u, ola.TailFramesToFlush(256));
  EXPECT_EQ(768u, ola.PopFrames(out.data(), 256, 1024, true));
  EXPECT_EQ(2.0f, out[0]);
  EXPECT_EQ(2.0f, out[511]);
  EXPECT_EQ(1.0f, out[512]);
  EXPECT_EQ(1.0f, out[767]);
  EXPECT_EQ(0u, ola.PopFrames(out.data(), 256, 1024, true));
  EXPECT_EQ(0u, ola.PopFrames(nullptr, 256, 1024, true));
  ola.Term(&alloc);
}

TEST(VxResamplingCircularBuffer, LinearInterpolationAcrossCalls) {
  fxtest::TestAllocator alloc;
  CVxResamplingCircularBuffer ring;
  ASSERT_EQ(VX_Success, ring.Init(&alloc, 64));
  ring.Reset(0);
  // Step 1 reproduces the stream: each call writes all but its block's last frame, which leads
  // the next call's output.
  std::vector<float> a = {1, 2, 3, 4}, b = {5, 6, 7, 8}, out(64);
  EXPECT_EQ(4u, ring.PushFrames(a.data(), 4, 1.0f));
  EXPECT_EQ(3u, ring.FramesReady());
  EXPECT_EQ(4u, ring.PushFrames(b.data(), 4, 1.0f));
  EXPECT_EQ(7u, ring.PopFrames(out.data(), 64));
  for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ((float)(i + 1), out[i]);
  // Step 2 writes every second sample and consumes the whole block.
  ring.Reset(0);
  std::vector<float> ramp(16);
  for (int i = 0; i < 16; ++i) ramp[i] = (float)i;
  EXPECT_EQ(16u, ring.PushFrames(ramp.data(), 16, 2.0f));
  EXPECT_EQ(8u, ring.PopFrames(out.data(), 64));
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ((float)(2 * i), out[i]);
  // Step 0.5 interpolates halfway, and a full ring stops consuming.
  ring.Reset(0);
  EXPECT_EQ(16u, ring.PushFrames(ramp.data(), 16, 0.5f));
  // Positions 0 … 14.5: the last sample waits for the next block.
  EXPECT_EQ(30u, ring.PopFrames(out.data(), 64));
  for (int i = 0; i < 30; ++i) EXPECT_FLOAT_EQ(0.5f * (float)i, out[i]);
  ring.Reset(60);
  EXPECT_EQ(60u, ring.FramesReady());
  std::vector<float> big(100, 1.0f);
  // Four frames written; the fifth input sample is held as the next call's left sample.
  EXPECT_EQ(5u, ring.PushFrames(big.data(), 100, 1.0f));
  EXPECT_EQ(64u, ring.FramesReady());
  EXPECT_EQ(0u, ring.PushFrames(big.data(), 100, 1.0f));
  ring.Term(&alloc);
}
