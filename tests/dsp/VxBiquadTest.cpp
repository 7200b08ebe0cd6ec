// Biquad kernels, single and paired, the DSP helpers' mono block form and the segmented and
// filter-and-mix forms, against an independent double-precision direct-form-I loop over seeded
// noise (full scale 1.0).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DspTestSupport.h"
#include "dsp/VxBiquadFilterSimd.h"
#include "dsp/VxMixer.h"
#include "support/AssertRecorder.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"

using dsptest::BiquadRef;
using dsptest::Block;
using dsptest::Build;
using dsptest::Builds;
using dsptest::Noise;
using VX::VxBiquadCoefficients;
using VX::VxBiquadMemories;

namespace {

// Shorthand for the shared coefficient sets. An index picks the same set on each call, so a test
// can hand a kernel and the reference matching filters by number alone.
const VxBiquadCoefficients& Coefs(VxUInt32 in_i) { return dsptest::StableCoefs(in_i); }

// An absolute bound, not one relative to the output's level; it fits because the noise inputs have
// a full scale of 1.0.
constexpr double kFullScaleTolerance = dsptest::kBiquadFullScaleTolerance;

// A set of channels with their pointers, records and a double reference per channel.
struct Channels {
  VxUInt32 n, frames;
  // The pointer arrays below point into these buffers. Resizing one of them, or copying a Channels
  // object, would leave pointers into the old storage or into the source object, so the tests
  // build each set in place and hand it on by pointer.
  std::vector<std::vector<float>> in, out;
  std::vector<const float*> pIn;
  std::vector<float*> pOut;
  std::vector<VxBiquadCoefficients> coefs1, coefs2;
  std::vector<VxBiquadMemories> mems1, mems2;
  // One entry per channel, in channel order. The segmented tests build longer tables of their own,
  // because those kernels take one entry per segment and channel.
  std::vector<const VxBiquadCoefficients*> pCoefs1, pCoefs2;
  std::vector<VxBiquadMemories*> pMems1, pMems2;

  // Each channel gets its own seed (in_uSeed + c) and its own filters, so a kernel that mixes up
  // lanes gives a wrong result instead of passing by symmetry. Two objects built with the same
  // count, length and seed hold identical inputs and filters, which the comparison tests rely on.
  Channels(VxUInt32 in_n, VxUInt32 in_frames, bool in_bInPlace, std::uint32_t in_uSeed = 1)
      : n(in_n), frames(in_frames), in(in_n), out(in_n), pIn(in_n), pOut(in_n), coefs1(in_n), coefs2(in_n), mems1(in_n),
        mems2(in_n), pCoefs1(in_n), pCoefs2(in_n), pMems1(in_n), pMems2(in_n) {
    for (VxUInt32 c = 0; c < n; ++c) {
      in[c] = Noise(frames, in_uSeed + c);
      out[c].assign(frames, 0.0f);
      coefs1[c] = Coefs(c);
      coefs2[c] = Coefs(c + 3);
    }
    // Addresses are taken only after the first loop has filled the vectors, since the assign and
    // the assignments there may reallocate them.
    for (VxUInt32 c = 0; c < n; ++c) {
      pIn[c] = in[c].data();
      // In place, the output pointer is the input buffer itself: the call overwrites in[c], and
      // out[c] stays at zero.
      pOut[c] = in_bInPlace ? in[c].data() : out[c].data();
      pCoefs1[c] = &coefs1[c];
      pCoefs2[c] = &coefs2[c];
      pMems1[c] = &mems1[c];
      pMems2[c] = &mems2[c];
    }
  }
  // Goes through pOut, so it finds the output in either mode. A test that needs the original input
  // after an in-place call must have copied it beforehand.
  const float* Result(VxUInt32 c) const { return pOut[c]; }
};

// The double reference of one channel (single or paired) over the whole input.
std::vector<double> Reference(const std::vector<float>& in_x, const VxBiquadCoefficients& in_c1,
                              const VxBiquadCoefficients* in_pC2, BiquadRef* out_pR1 = nullptr, BiquadRef* out_pR2 = nullptr) {
  // Without a second filter, r2 is built from the first coefficients merely to have a value. It is
  // never stepped then, so out_pR2 receives a filter with its starting history.
  BiquadRef r1(in_c1), r2(in_pC2 ? *in_pC2 : in_c1);
  std::vector<double> y(in_x.size());
  for (size_t i = 0; i < in_x.size(); ++i) {
    y[i] = r1.Step(in_x[i]);
    // The second filter takes the first one's double output without rounding to float, so the
    // reference carries no single-precision error between the stages.
    if (in_pC2) y[i] = r2.Step(y[i]);
  }
  // The end states are handed out so that callers can check the history a kernel leaves in its
  // memories as well as its samples.
  if (out_pR1) *out_pR1 = r1;
  if (out_pR2) *out_pR2 = r2;
  return y;
}

// The input history gets a tolerance too: for the second filter of a pair, x1 and x2 are the first
// filter's last outputs, which already carry float rounding.
void ExpectMemories(const VxBiquadMemories& in_m, const BiquadRef& in_r, double in_tol, const std::string& in_what) {
  EXPECT_NEAR(in_r.x1, in_m.fX1, in_tol) << in_what;
  EXPECT_NEAR(in_r.x2, in_m.fX2, in_tol) << in_what;
  EXPECT_NEAR(in_r.y1, in_m.fY1, in_tol) << in_what;
  EXPECT_NEAR(in_r.y2, in_m.fY2, in_tol) << in_what;
}

// Every channel count the dispatch splits differently (1, 2, 3..8, 8 + 3, 16 + 1), single and
// paired, in place and not, both builds: within 1e-5 of the reference over 4096 frames.
TEST(VxBiquad, AgainstDirectFormIReference) {
  const VxUInt32 counts[] = {1, 2, 3, 4, 5, 6, 7, 8, 11, 17};
  for (const Build& build : Builds())
    for (VxUInt32 n : counts)
      for (bool bPaired : {false, true})
        for (bool bInPlace : {false, true}) {
          Channels ch(n, 4096, bInPlace);
          // Copied before the call, because an in-place run replaces ch.in with the output and the
          // reference needs the original samples.
          const std::vector<std::vector<float>> inputs = ch.in;
          if (bPaired)
            build.PairedBiquad(ch.pIn.data(), ch.pOut.data(), ch.pCoefs1.data(), ch.pMems1.data(), ch.pCoefs2.data(),
                               ch.pMems2.data(), 4096, n);
          else
            build.Biquad(ch.pIn.data(), ch.pOut.data(), ch.pCoefs1.data(), ch.pMems1.data(), 4096, n);
          for (VxUInt32 c = 0; c < n; ++c) {
            // Starting values only; Reference overwrites both with the states reached after the
            // last frame. In the single case r2 comes back unstepped and is not checked.
            BiquadRef r1(ch.coefs1[c]), r2(ch.coefs2[c]);
            const std::vector<double> y = Reference(inputs[c], ch.coefs1[c], bPaired ? &ch.coefs2[c] : nullptr, &r1, &r2);
            const double err = dsptest::MaxAbsDiff(y.data(), ch.Result(c), 4096);
            const std::string what = std::string(build.pszName) + " n=" + std::to_string(n) + (bPaired ? " paired" : "") +
                                     (bInPlace ? " in place" : "") + " ch " + std::to_string(c);
            EXPECT_LE(err, kFullScaleTolerance) << what;
            ExpectMemories(ch.mems1[c], r1, kFullScaleTolerance, what + " first memories");
            if (bPaired) ExpectMemories(ch.mems2[c], r2, kFullScaleTolerance, what + " second memories");
          }
        }
}

// With b0 = 1 and the other coefficients 0, y[n] = x[n] exactly, so bit-exact comparison is fair.
// After 64 frames both histories must hold frame 63 as the newest value and frame 62 as the one
// before it, even if a kernel takes a shortcut for this filter.
TEST(VxBiquad, IdentityCopiesAndRemembersTheLastFrames) {
  for (const Build& build : Builds())
    for (VxUInt32 n : {1u, 2u, 3u, 8u}) {
      Channels ch(n, 64, false);
      for (VxUInt32 c = 0; c < n; ++c) ch.coefs1[c] = VxBiquadCoefficients(1, 0, 0, 0, 0);
      build.Biquad(ch.pIn.data(), ch.pOut.data(), ch.pCoefs1.data(), ch.pMems1.data(), 64, n);
      for (VxUInt32 c = 0; c < n; ++c) {
        for (int i = 0; i < 64; ++i) ASSERT_EQ(ch.in[c][i], ch.out[c][i]) << build.pszName << " n=" << n;
        EXPECT_EQ(ch.in[c][63], ch.mems1[c].fX1);
        EXPECT_EQ(ch.in[c][62], ch.mems1[c].fX2);
        EXPECT_EQ(ch.in[c][63], ch.mems1[c].fY1);
        EXPECT_EQ(ch.in[c][62], ch.mems1[c].fY2);
      }
    }
}

// Both sets use seed 9, so they differ only in where the output goes. A kernel that wrote a frame
// before reading all the input it still needs from that place would differ here.
TEST(VxBiquad, InPlaceEqualsOutOfPlace) {
  for (const Build& build : Builds())
    for (VxUInt32 n : {1u, 2u, 3u, 8u})
      for (bool bPaired : {false, true}) {
        Channels a(n, 256, false, 9), b(n, 256, true, 9);
        for (Channels* p : {&a, &b}) {
          if (bPaired)
            build.PairedBiquad(p->pIn.data(), p->pOut.data(), p->pCoefs1.data(), p->pMems1.data(), p->pCoefs2.data(),
                               p->pMems2.data(), 256, n);
          else
            build.Biquad(p->pIn.data(), p->pOut.data(), p->pCoefs1.data(), p->pMems1.data(), 256, n);
        }
        for (VxUInt32 c = 0; c < n; ++c) {
          // The in-place result is in b.in, the other in a.out.
          for (int i = 0; i < 256; ++i) ASSERT_EQ(a.out[c][i], b.in[c][i]) << build.pszName << " n=" << n << " " << bPaired;
          // Compares bytes, which is stricter than comparing floats: 0 and -0 would count as
          // different.
          EXPECT_EQ(0, std::memcmp(&a.mems1[c], &b.mems1[c], sizeof(VxBiquadMemories)));
          EXPECT_EQ(0, std::memcmp(&a.mems2[c], &b.mems2[c], sizeof(VxBiquadMemories)));
        }
      }
}

// A channel filtered alone for half the frames continues inside a group of five with the same
// memories record, seamlessly.
TEST(VxBiquad, MemoriesCarryAcrossKernels) {
  for (const Build& build : Builds()) {
    Channels ch(5, 4096, false, 33);
    const float* pIn0 = ch.pIn[2];
    float* pOut0 = ch.pOut[2];
    // Passes the addresses of single entries as arrays of length one, so channel 2 runs alone over
    // frames 0 to 2047 and leaves its history in mems1[2].
    build.Biquad(&pIn0, &pOut0, &ch.pCoefs1[2], &ch.pMems1[2], 2048, 1);
    std::vector<const float*> pIn(5);
    std::vector<float*> pOut(5);
    for (int c = 0; c < 5; ++c) {
      // All five channels start at frame 2048. Only channel 2 has a history from the first half;
      // the others begin there with fresh memories, which is why the check below covers channel 2
      // alone.
      pIn[c] = ch.pIn[c] + 2048;
      pOut[c] = ch.pOut[c] + 2048;
    }
    build.Biquad(pIn.data(), pOut.data(), ch.pCoefs1.data(), ch.pMems1.data(), 2048, 5);
    // One uninterrupted pass over all 4096 frames: a lost or misordered history value would show
    // as a jump from frame 2048 on.
    const std::vector<double> y = Reference(ch.in[2], ch.coefs1[2], nullptr);
    for (int i = 0; i < 4096; ++i) ASSERT_NEAR(y[i], ch.out[2][i], kFullScaleTolerance) << build.pszName << " " << i;
  }
}

TEST(VxBiquad, PairedEqualsTwoSingles) {
  for (const Build& build : Builds())
    for (VxUInt32 n : {1u, 2u, 5u, 8u, 9u}) {
      Channels paired(n, 512, false, 40), singles(n, 512, false, 40);
      build.PairedBiquad(paired.pIn.data(), paired.pOut.data(), paired.pCoefs1.data(), paired.pMems1.data(),
                         paired.pCoefs2.data(), paired.pMems2.data(), 512, n);
      build.Biquad(singles.pIn.data(), singles.pOut.data(), singles.pCoefs1.data(), singles.pMems1.data(), 512, n);
      // The second pass reads the buffers the first pass wrote and writes over them, so it also
      // runs the single kernels in place. The paired call must match this chain within 1e-6; equal
      // bits are not demanded.
      std::vector<const float*> mid(singles.pOut.begin(), singles.pOut.end());
      build.Biquad(mid.data(), singles.pOut.data(), singles.pCoefs2.data(), singles.pMems2.data(), 512, n);
      for (VxUInt32 c = 0; c < n; ++c)
        EXPECT_LE(dsptest::MaxAbsDiff(paired.out[c].data(), singles.out[c].data(), 512), 1e-6) << build.pszName << " " << n;
    }
}

TEST(VxBiquad, VectorAndScalarBuildsAgreeOnThePairedEightChannelKernel) {
  Channels a(8, 4096, false, 77), b(8, 4096, false, 77);
  // Calls the two builds by name instead of looping over Builds(), because the results are
  // compared with each other and not with the reference.
  VX::DspSimd::ProcessPairedBiquadFilter_V4F32(a.pIn.data(), a.pOut.data(), a.pCoefs1.data(), a.pMems1.data(),
                                               a.pCoefs2.data(), a.pMems2.data(), 4096, 8);
  VX::DspScalar::ProcessPairedBiquadFilter_V4F32(b.pIn.data(), b.pOut.data(), b.pCoefs1.data(), b.pMems1.data(),
                                                 b.pCoefs2.data(), b.pMems2.data(), 4096, 8);
  // Fused and unfused multiply-adds differ in the last bits: within 16 ulp of the output's peak over
  // the first blocks (two filters of some twenty multiply-adds a block each). The recursion then
  // carries and amplifies them, so over all 4096 frames the two builds are held to the bound both
  // keep against the double-precision reference.
  for (int c = 0; c < 8; ++c) {
    double peak = 0.0;
    // The peak comes from the scalar output over the same 64 frames, which makes the bound
    // relative: for a peak of 0.5 it is 16 × 1.1920929e-7 × 0.5, about 9.5e-7.
    for (int i = 0; i < 64; ++i) peak = std::max(peak, (double)std::fabs(b.out[c][i]));
    EXPECT_LE(dsptest::MaxAbsDiff(a.out[c].data(), b.out[c].data(), 64), 16 * 1.1920929e-7 * peak) << c;
    EXPECT_LE(dsptest::MaxAbsDiff(a.out[c].data(), b.out[c].data(), 4096), kFullScaleTolerance) << c;
  }
}

// Coefficients are passed as one record per filter for all channels, while the memories remain one
// record per channel, hence the arrays of three.
TEST(VxBiquad, EntryPointsUseOneRecordForAllChannels) {
  const VxChannelConfig c3 = VxChannelConfig::Standard(0x7);
  // The output starts with 7 valid frames, a number unlike the 64 processed, so that the check at
  // the end shows the entry point leaves the count alone.
  Block in(c3, 64, 64), out(c3, 64, 7);
  const auto v = Noise(3 * 64, 3);
  std::copy(v.begin(), v.end(), in.Data());
  const VxBiquadCoefficients c1 = Coefs(0), c2 = Coefs(2);
  VxBiquadMemories m1[3], m2[3];
  VxMixer::ProcessPairedBiquadFilter(&in.buffer, &out.buffer, &c1, m1, &c2, m2, 64);
  for (int c = 0; c < 3; ++c) {
    const std::vector<float> x(in.Channel(c), in.Channel(c) + 64);
    const std::vector<double> y = Reference(x, c1, &c2);
    for (int i = 0; i < 64; ++i) ASSERT_NEAR(y[i], out.Channel(c)[i], kFullScaleTolerance);
  }
  EXPECT_EQ(7, out.buffer.uValidFrames);
  EXPECT_TRUE(out.GuardsIntact());
}

// ---- the DSP helpers' mono block biquad ----

TEST(VxBiquadMono, ExpansionEqualsTheRecursionLaneForLane) {
  for (VxUInt32 k = 0; k < 7; ++k) {
    const VxBiquadCoefficients& c = Coefs(k);
    DSP::SIMD::BiquadMonoCoefs coefs;
    DSP::SIMD::_SetCoefs(coefs, c.fB0, c.fB1, c.fB2, c.fA1, c.fA2);
    // Group g: the response of y[n..n+3] to one unit term: x[n+k] for all k (group 0 is the
    // output's own input), x[n+2], x[n+1], x[n], x[n−1], x[n−2], y[n−1], y[n−2].
    for (int g = 0; g < 8; ++g) {
      double x[4] = {0, 0, 0, 0}, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
      for (int lane = 0; lane < 4; ++lane) {
        double expected;
        if (g == 0) {
          // Weight of x[n+lane] in y[n+lane]: b0.
          expected = c.fB0;
        } else {
          std::fill(x, x + 4, 0.0);
          x1 = x2 = y1 = y2 = 0;
          // Groups 1 to 3 put the unit at x[2], x[1] and x[0]; groups 4 to 7 put it in the history
          // instead.
          if (g >= 1 && g <= 3) x[3 - g] = 1.0;
          if (g == 4) x1 = 1;
          if (g == 5) x2 = 1;
          if (g == 6) y1 = 1;
          if (g == 7) y2 = 1;
          double ym1 = y1, ym2 = y2, xm1 = x1, xm2 = x2, y = 0;
          // Runs the recursion up to the wanted lane; y is then that lane's output. For group 6
          // (y[n-1] = 1) lane 0 gives -a1 and lane 1 gives a1 × a1 - a2. For group 3 (x[n] = 1)
          // lane 1 gives b1 - a1 × b0.
          for (int j = 0; j <= lane; ++j) {
            y = c.fB0 * x[j] + c.fB1 * xm1 + c.fB2 * xm2 - c.fA1 * ym1 - c.fA2 * ym2;
            xm2 = xm1;
            xm1 = x[j];
            ym2 = ym1;
            ym1 = y;
          }
          // The output's own input is group 0's, not counted again here.
          expected = (g >= 1 && g <= 3 && lane == 3 - g) ? 0.0 : y;
        }
        // The bound grows with the weight, because the float expansion of a large weight has a
        // proportionally larger rounding error.
        EXPECT_NEAR(expected, coefs.fCoefs[g * 4 + lane], 1e-6 * (1.0 + std::fabs(expected)))
            << "coefs " << k << " group " << g << " lane " << lane;
      }
    }
  }
}

TEST(VxBiquadMono, BlocksPaddingAndReference) {
  const VxBiquadCoefficients c = Coefs(2);
  DSP::SIMD::BiquadMonoCoefs coefs;
  DSP::SIMD::_SetCoefs(coefs, c.fB0, c.fB1, c.fB2, c.fA1, c.fA2);
  // Setting five coefficients leaves the record in mono form, with no stereo coefficients to point
  // to.
  EXPECT_TRUE(coefs.IsMonoProcessing());
  EXPECT_EQ(nullptr, coefs.GetStereoCoefPtr());
  // 4096 frames against the reference.
  {
    std::vector<float> x = Noise(4096, 8), buf = x;
    DSP::SIMD::InPlaceBuffer b;
    b.SetPtr(buf.data());
    DSP::SIMD::BiquadMonoMemories m;
    DSP::SIMD::ProcessBufferMono_(b, 4096, 0, coefs, m);
    BiquadRef r(c);
    const std::vector<double> y = Reference(x, c, nullptr, &r);
    for (int i = 0; i < 4096; ++i) ASSERT_NEAR(y[i], buf[i], kFullScaleTolerance) << i;
    float x1, x2, y1, y2;
    m.GetMemories(0, x1, x2, y1, y2);
    // The input history is a plain copy of the last two samples and must match exactly; the output
    // history went through float arithmetic and gets the tolerance.
    EXPECT_EQ(x[4095], x1);
    EXPECT_EQ(x[4094], x2);
    EXPECT_NEAR(r.y1, y1, kFullScaleTolerance);
    EXPECT_NEAR(r.y2, y2, kFullScaleTolerance);
  }
  // 6 frames run as 8, the last two inputs zero: frames 6 and 7 are written.
  {
    std::vector<float> x = Noise(8, 9), buf = x;
    // The marker would show up either way: read as input, it would throw frames 6 and 7 far off;
    // left unwritten, it would still be there.
    buf[6] = buf[7] = 777.0f;
    DSP::SIMD::InPlaceBuffer b;
    b.SetPtr(buf.data());
    DSP::SIMD::BiquadMonoMemories m;
    DSP::SIMD::ProcessBufferMono_(b, 6, 0, coefs, m);
    std::vector<float> padded(x.begin(), x.begin() + 6);
    padded.push_back(0.0f);
    padded.push_back(0.0f);
    const std::vector<double> y = Reference(padded, c, nullptr);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(y[i], buf[i], 1e-6) << i;
    // fMem holds x1, x2, y1, y2. The state is the one after 8 frames, not 6: the newest inputs are
    // the two padding zeros and the newest outputs are frames 7 and 6. A following block would
    // therefore continue after the padding.
    EXPECT_EQ(0.0f, m.fMem[0]);
    EXPECT_EQ(0.0f, m.fMem[1]);
    EXPECT_EQ(buf[7], m.fMem[2]);
    EXPECT_EQ(buf[6], m.fMem[3]);
  }
  // 8 frames at once = 4 + 4; identity leaves the buffer and remembers it.
  for (const Build& build : Builds()) {
    std::vector<float> a = Noise(8, 10), b = a;
    float m1[4] = {0, 0, 0, 0}, m2[4] = {0, 0, 0, 0};
    // The four history values are updated through the arguments, so the two 4-frame calls continue
    // from m2 just as the 8-frame call does internally. Equality is exact: splitting at a multiple
    // of 4 must change no bit.
    build.MonoBlock(a.data(), 8, coefs.fCoefs, m1[0], m1[1], m1[2], m1[3]);
    build.MonoBlock(b.data(), 4, coefs.fCoefs, m2[0], m2[1], m2[2], m2[3]);
    build.MonoBlock(b.data() + 4, 4, coefs.fCoefs, m2[0], m2[1], m2[2], m2[3]);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(a[i], b[i]) << build.pszName;
    EXPECT_EQ(0, std::memcmp(m1, m2, sizeof(m1)));
    DSP::SIMD::BiquadMonoCoefs identity;
    DSP::SIMD::_SetCoefs(identity, 1, 0, 0, 0, 0);
    std::vector<float> x = Noise(16, 11), buf = x;
    float mi[4] = {0, 0, 0, 0};
    build.MonoBlock(buf.data(), 16, identity.fCoefs, mi[0], mi[1], mi[2], mi[3]);
    EXPECT_EQ(x, buf);
    EXPECT_EQ(x[15], mi[0]);
    EXPECT_EQ(x[14], mi[1]);
    EXPECT_EQ(x[15], mi[2]);
    EXPECT_EQ(x[14], mi[3]);
  }
  // Vector and scalar builds within a few ulp.
  std::vector<float> a = Noise(4096, 12), b = a;
  float ma[4] = {0, 0, 0, 0}, mb[4] = {0, 0, 0, 0};
  VX::DspSimd::ProcessBiquadMonoBlock(a.data(), 4096, coefs.fCoefs, ma[0], ma[1], ma[2], ma[3]);
  VX::DspScalar::ProcessBiquadMonoBlock(b.data(), 4096, coefs.fCoefs, mb[0], mb[1], mb[2], mb[3]);
  // Unlike the paired test's first bound, this one is absolute, about 1.9e-6, and holds over all
  // 4096 frames.
  EXPECT_LE(dsptest::MaxAbsDiff(a.data(), b.data(), 4096), 16 * 1.1920929e-7);
}

// ---- segmented forms ----

TEST(VxBiquadSegmented, OneSegmentIsThePlainDispatch) {
  for (const Build& build : Builds())
    for (bool bPaired : {false, true}) {
      // Eleven channels take the dispatch through more than one group size, and both sets share
      // seed 50. The outputs and the first filter's memories must be equal bit for bit.
      Channels a(11, 256, false, 50), b(11, 256, false, 50);
      const VxUInt32 len = 256;
      if (bPaired) {
        build.PairedInterpBiquad(a.pIn.data(), a.pOut.data(), a.pCoefs1.data(), a.pMems1.data(), a.pCoefs2.data(),
                                 a.pMems2.data(), &len, 1, 11);
        build.PairedBiquad(b.pIn.data(), b.pOut.data(), b.pCoefs1.data(), b.pMems1.data(), b.pCoefs2.data(), b.pMems2.data(),
                           256, 11);
      } else {
        build.InterpBiquad(a.pIn.data(), a.pOut.data(), a.pCoefs1.data(), a.pMems1.data(), &len, 1, 11);
        build.Biquad(b.pIn.data(), b.pOut.data(), b.pCoefs1.data(), b.pMems1.data(), 256, 11);
      }
      for (int c = 0; c < 11; ++c) {
        EXPECT_EQ(a.out[c], b.out[c]) << build.pszName << " " << c;
        EXPECT_EQ(0, std::memcmp(&a.mems1[c], &b.mems1[c], sizeof(VxBiquadMemories)));
      }
      // No segment: nothing written.
      Channels z(3, 16, false);
      // With a segment count of 0 the length array may be null. The outputs must keep the zeros
      // the constructor put there.
      build.InterpBiquad(z.pIn.data(), z.pOut.data(), z.pCoefs1.data(), z.pMems1.data(), nullptr, 0, 3);
      for (int c = 0; c < 3; ++c)
        for (float v : z.out[c]) EXPECT_EQ(0.0f, v);
    }
}

TEST(VxBiquadSegmented, EqualRecordsAcrossSegmentsEqualOneSegment) {
  for (const Build& build : Builds())
    for (VxUInt32 n : {1u, 2u, 6u}) {
      Channels seg(n, 64, false, 60), one(n, 64, false, 60);
      const VxUInt32 lens[3] = {16, 16, 32};
      std::vector<const VxBiquadCoefficients*> coefs(3 * n);
      // The table runs segment by segment: entry s * n + c serves channel c in segment s. With n =
      // 2, entry 5 is channel 1 in segment 2. Here each segment points to the same record, so the
      // boundaries at frames 16 and 32 must not be audible in the result.
      for (VxUInt32 s = 0; s < 3; ++s)
        for (VxUInt32 c = 0; c < n; ++c) coefs[s * n + c] = &seg.coefs1[c];
      build.InterpBiquad(seg.pIn.data(), seg.pOut.data(), coefs.data(), seg.pMems1.data(), lens, 3, n);
      const VxUInt32 len = 64;
      build.InterpBiquad(one.pIn.data(), one.pOut.data(), one.pCoefs1.data(), one.pMems1.data(), &len, 1, n);
      for (VxUInt32 c = 0; c < n; ++c) {
        EXPECT_LE(dsptest::MaxAbsDiff(seg.out[c].data(), one.out[c].data(), 64), 1e-6) << build.pszName << " " << n;
        EXPECT_NEAR(one.mems1[c].fY1, seg.mems1[c].fY1, 1e-6);
        EXPECT_NEAR(one.mems1[c].fY2, seg.mems1[c].fY2, 1e-6);
        // The newest input is copied, not computed, so it must be equal even though the outputs
        // are allowed 1e-6.
        EXPECT_EQ(one.mems1[c].fX1, seg.mems1[c].fX1);
      }
    }
}

// Nine channels, two segments, each channel with its own record per segment (entry s × 9 + c):
// the reference switches coefficients at the boundary and keeps its history.
TEST(VxBiquadSegmented, NineChannelsTwoSegmentsUseTheirOwnRecords) {
  for (const Build& build : Builds())
    for (bool bPaired : {false, true}) {
      const VxUInt32 n = 9, lens[2] = {128, 256};
      Channels ch(n, 384, false, 70);
      // Sized once and not changed afterwards, because p1 and p2 hold the addresses of the
      // entries.
      std::vector<VxBiquadCoefficients> recs1(2 * n), recs2(2 * n);
      std::vector<const VxBiquadCoefficients*> p1(2 * n), p2(2 * n);
      for (VxUInt32 s = 0; s < 2; ++s)
        for (VxUInt32 c = 0; c < n; ++c) {
          // The offsets 2 * s and 5 * s + 1 give a channel other set numbers in the second
          // segment, and different ones for the two filters, so using the wrong segment's or the
          // wrong filter's table shows up.
          recs1[s * n + c] = Coefs(c + 2 * s);
          recs2[s * n + c] = Coefs(c + 5 * s + 1);
        }
      for (VxUInt32 i = 0; i < 2 * n; ++i) {
        p1[i] = &recs1[i];
        p2[i] = &recs2[i];
      }
      if (bPaired)
        build.PairedInterpBiquad(ch.pIn.data(), ch.pOut.data(), p1.data(), ch.pMems1.data(), p2.data(), ch.pMems2.data(), lens,
                                 2, n);
      else
        build.InterpBiquad(ch.pIn.data(), ch.pOut.data(), p1.data(), ch.pMems1.data(), lens, 2, n);
      for (VxUInt32 c = 0; c < n; ++c) {
        BiquadRef r1(recs1[c]), r2(recs2[c]);
        for (VxUInt32 i = 0; i < 384; ++i) {
          // Frame 128 is lens[0], the first frame of the second segment. The new coefficients
          // apply from this frame on, with x1, x2, y1 and y2 carried over; starting from an empty
          // history would be a different signal.
          if (i == 128) {
            BiquadRef n1(recs1[n + c]), n2(recs2[n + c]);
            n1.x1 = r1.x1, n1.x2 = r1.x2, n1.y1 = r1.y1, n1.y2 = r1.y2;
            n2.x1 = r2.x1, n2.x2 = r2.x2, n2.y1 = r2.y1, n2.y2 = r2.y2;
            r1 = n1;
            r2 = n2;
          }
          double y = r1.Step(ch.in[c][i]);
          if (bPaired) y = r2.Step(y);
          ASSERT_NEAR(y, ch.out[c][i], kFullScaleTolerance) << build.pszName << " paired " << bPaired << " ch " << c << " " << i;
        }
      }
    }
}

// ---- filter and mix ----

struct MixCase {
  const char* pszName;
  float fRampPrev, fRampNext, fPrevVol, fNextVol;
};

// The filtered sum into three outputs with ramps and volumes, against the double reference and
// the ramp law of the mixing kernels; the inputs stay as they were.
TEST(VxBiquadFilterAndMix, AddsTheFilteredChannelsThroughTheRamps) {
  const MixCase cases[] = {
      {"unity", 1, 1, 1, 1},
      {"ramps", 0.2f, 0.9f, 0.5f, 1.0f},
      {"silent", 0, 0, 0, 0},
  };
  const VxUInt32 nIn = 10, nOut = 3, lens[2] = {64, 192}, frames = 256;
  for (const Build& build : Builds())
    for (bool bPaired : {false, true})
      for (const MixCase& mc : cases) {
        Channels ch(nIn, frames, false, 80);
        const std::vector<std::vector<float>> inputs = ch.in;
        std::vector<const VxBiquadCoefficients*> p1(2 * nIn), p2(2 * nIn);
        for (VxUInt32 i = 0; i < 2 * nIn; ++i) {
          // Both segments use the same records, so the unsegmented Reference stays valid across
          // the boundary at frame 64.
          p1[i] = &ch.coefs1[i % nIn];
          p2[i] = &ch.coefs2[i % nIn];
        }
        std::vector<std::vector<float>> mix(nOut);
        std::vector<float*> pMix(nOut);
        for (VxUInt32 j = 0; j < nOut; ++j) {
          mix[j] = Noise(frames, 300 + j);
          pMix[j] = mix[j].data();
        }
        // The kernel adds to the outputs, so their earlier content is part of the expected sum.
        const std::vector<std::vector<float>> mix0 = mix;
        std::vector<VxRamp> ramps(nIn, VxRamp(mc.fRampPrev, mc.fRampNext));
        std::vector<std::vector<float>> prev(nIn), next(nIn);
        std::vector<const float*> pPrev(nIn), pNext(nIn);
        for (VxUInt32 i = 0; i < nIn; ++i) {
          // Output 0 gets the full volume, output 1 half of it and output 2 none, so output 2 must
          // stay unchanged in each case while its neighbours are mixed.
          prev[i] = {mc.fPrevVol, mc.fPrevVol * 0.5f, 0.0f, 0.0f};
          next[i] = {mc.fNextVol, mc.fNextVol * 0.5f, 0.0f, 0.0f};
          pPrev[i] = prev[i].data();
          pNext[i] = next[i].data();
        }
        // Room for eight channels of 256 frames, fewer than the ten inputs, so the kernel cannot
        // keep all filtered channels at once and has to work in groups.
        std::vector<float> scratch(8 * frames);
        if (bPaired)
          build.PairedFilterAndMix(ch.pIn.data(), p1.data(), ch.pMems1.data(), p2.data(), ch.pMems2.data(), pMix.data(),
                                   ramps.data(), pPrev.data(), pNext.data(), lens, 2, nIn, nOut, scratch.data());
        else
          build.FilterAndMix(ch.pIn.data(), p1.data(), ch.pMems1.data(), pMix.data(), ramps.data(), pPrev.data(), pNext.data(),
                             lens, 2, nIn, nOut, scratch.data());
        // The filtered signal goes to the scratch, never back into the inputs.
        EXPECT_EQ(inputs, ch.in);
        for (VxUInt32 j = 0; j < nOut; ++j)
          for (VxUInt32 k = 0; k < frames; ++k) {
            double expected = mix0[j][k];
            for (VxUInt32 i = 0; i < nIn; ++i) {
              const double s = (double)mc.fRampPrev * prev[i][j], e = (double)mc.fRampNext * next[i][j];
              const double y = Reference(inputs[i], ch.coefs1[i], bPaired ? &ch.coefs2[i] : nullptr)[k];
              // The gain runs linearly over all 256 frames and does not restart at a segment;
              // frame k uses step k + 1, so the last frame reaches the end value exactly. In the
              // "ramps" case output 0 goes from 0.2 × 0.5 = 0.1 to 0.9 × 1.0 = 0.9: the gain is
              // 0.103125 at frame 0 and 0.9 at frame 255.
              expected += y * (s + (double)(k + 1) * (e - s) / frames);
            }
            // With zero volumes the output must keep its exact bits, not merely come close.
            if (mc.fPrevVol == 0 && mc.fNextVol == 0)
              ASSERT_EQ(mix0[j][k], mix[j][k]) << mc.pszName;
            else
              ASSERT_NEAR(expected, mix[j][k], 1e-4) << build.pszName << " " << mc.pszName << " out " << j << " frame " << k;
          }
        // The memories advanced as plain filtering would leave them, mixed or silent.
        for (VxUInt32 i = 0; i < nIn; ++i) {
          // Holds for the silent case too: a channel that contributes nothing must still be
          // filtered, or its history would be stale when its volume comes back.
          BiquadRef r1(ch.coefs1[i]), r2(ch.coefs2[i]);
          Reference(inputs[i], ch.coefs1[i], bPaired ? &ch.coefs2[i] : nullptr, &r1, &r2);
          ExpectMemories(ch.mems1[i], r1, kFullScaleTolerance, mc.pszName);
        }
      }
}

// The entry point through the pool taken at start, and through the stack pieces when no block can
// be had: the same result; and no allocation during the calls.
TEST(VxBiquadFilterAndMix, PoolAndStackPiecesAgreeAndNothingIsAllocatedPerCall) {
  vxtest::ScopedMemoryMgr mem(vxtest::ScopedMemoryMgr::Hooks_Failing);
  const VxUInt32 nIn = 9, nOut = 2, lens[3] = {96, 32, 128}, frames = 256;
  std::vector<float> results[2];
  std::vector<VxBiquadMemories> memories[2];
  for (int pass = 0; pass < 2; ++pass) {
    // Pass 0 runs with the pool, pass 1 after it has been released. This order also frees the pool
    // while the scoped memory manager still exists.
    if (pass == 0)
      ASSERT_EQ(VX_Success, VxMixer::InitFilterAndMixScratch(1024, 2));
    else
      VxMixer::TermFilterAndMixScratch();
    EXPECT_EQ(pass == 0 ? 1024u : 0u, VxMixer::FilterAndMixScratchFrames());
    Channels ch(nIn, frames, false, 90);
    std::vector<const VxBiquadCoefficients*> p1(3 * nIn), p2(3 * nIn);
    for (VxUInt32 i = 0; i < 3 * nIn; ++i) {
      // For segment s and channel c the index is (c + s) % 9, so the first filter changes at each
      // segment: channel 8 uses record 8, then 0, then 1. The second filter keeps its record
      // throughout.
      p1[i] = &ch.coefs1[(i + i / nIn) % nIn];
      p2[i] = &ch.coefs2[i % nIn];
    }
    std::vector<float> mix(nOut * frames, 0.0f);
    float* pMix[2] = {mix.data(), mix.data() + frames};
    std::vector<VxRamp> ramps(nIn, VxRamp(0.3f, 1.0f));
    float vol[4] = {0.8f, 0.4f, 0, 0}, vol2[4] = {0.2f, 1.0f, 0, 0};
    std::vector<const float*> pPrev(nIn, vol), pNext(nIn, vol2);
    // Armed only now, after the pool was set up, so that just the processing call is counted and
    // would be refused memory.
    vxtest::FailingMemHooks::Reset();
    vxtest::FailingMemHooks::FailFromCall(1);
    VxMixer::ProcessPairedInterpBiquadFilterAndMix(ch.pIn.data(), p1.data(), ch.pMems1.data(), p2.data(), ch.pMems2.data(),
                                                   pMix, ramps.data(), pPrev.data(), pNext.data(), lens, 3, nIn, nOut);
    EXPECT_EQ(0u, vxtest::FailingMemHooks::AllocCalls());
    vxtest::FailingMemHooks::Disarm();
    results[pass] = mix;
    // The second filter's memories are kept, since their fY1 depends on both stages having run to
    // the last frame.
    memories[pass] = ch.mems2;
  }
  // A tolerance, not equality: the two paths may cut the frames into different pieces.
  EXPECT_LE(dsptest::MaxAbsDiff(results[0].data(), results[1].data(), results[0].size()), 1e-5);
  for (VxUInt32 i = 0; i < nIn; ++i) EXPECT_NEAR(memories[0][i].fY1, memories[1][i].fY1, 1e-6);
}

TEST(VxBiquad, BrokenPreconditionsAreReportedAndStayInsideTheBuffers) {
  const VxChannelConfig c3 = VxChannelConfig::Standard(0x7), c2 = VxChannelConfig::Standard(0x3);
  const VxBiquadCoefficients coefs = Coefs(1);
  for (VxUInt32 n : {1u, 2u, 3u}) {
    vxtest::AssertRecorder rec;
    VxChannelConfig config;
    config.SetAnonymous(n);
    // Both blocks hold exactly 10 frames, so a kernel that rounded 10 up to 12 would write past a
    // channel's end, and past the last channel into the guards.
    Block in(config, 10, 10), out(config, 10, 0);
    const auto v = Noise(n * 10, 4);
    std::copy(v.begin(), v.end(), in.Data());
    VxBiquadMemories m[3];
    VxMixer::ProcessBiquadFilter(&in.buffer, &out.buffer, &coefs, m, 10);  // not a multiple of 4
    // The recorder catches the assertion, so the call goes on and its behaviour after the report
    // can be checked as well. 10 % 4 is 2, which breaks the precondition.
    EXPECT_TRUE(rec.Saw("% 4")) << n;
    EXPECT_TRUE(out.GuardsIntact());
    // The frames asked for are still the recursion's.
    for (VxUInt32 c = 0; c < n; ++c) {
      const std::vector<float> x(in.Channel(c), in.Channel(c) + 10);
      const std::vector<double> y = Reference(x, coefs, nullptr);
      for (int i = 0; i < 10; ++i) EXPECT_NEAR(y[i], out.Channel(c)[i], 1e-6) << n << " " << c << " " << i;
    }
  }
  vxtest::AssertRecorder rec;
  Block in(c3, 16, 8), out(c2, 16, 0);
  VxBiquadMemories m[3];
  VxMixer::ProcessBiquadFilter(&in.buffer, &out.buffer, &coefs, m, 16);  // channel counts differ
  EXPECT_GE(rec.Count(), 1u);
  // Three inputs against two outputs: the call must be reported and write nothing at all.
  for (size_t i = 0; i < out.uFloats; ++i) EXPECT_EQ(0.0f, out.Data()[i]);
  // Cleared so that the report from the previous call cannot satisfy the next count.
  rec.Clear();
  Block out3(c3, 8, 0);
  VxMixer::ProcessBiquadFilter(&in.buffer, &out3.buffer, &coefs, m, 16);  // more frames than the output holds
  EXPECT_GE(rec.Count(), 1u);
  // 16 frames are asked of an output that holds 8. Only the report and the guards are checked
  // here; the test makes no promise about what the 8 frames contain.
  EXPECT_TRUE(out3.GuardsIntact());
}

}  // namespace
