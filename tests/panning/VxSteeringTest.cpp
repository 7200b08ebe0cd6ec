// The steering panner: input speakers moved in the listening cube by the pans and spread as
// power over the output grid. Cases worked out by hand from the cube positions and the linear
// weights, and the power of every row kept at 1 across layouts (with phantom points, heights and
// the lower layer folded) and pans.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "panning/VxSpeakerPan.h"
#include "support/AssertRecorder.h"

namespace {
using VX::SpeakerVolumes::Matrix::GetChannel;
using VX::SpeakerVolumes::Matrix::GetNumElements;
const double kHalf = std::sqrt(0.5);

std::vector<VxReal32> Steer(VxUInt32 in, VxUInt32 out, VxReal32 x, VxReal32 y, VxReal32 z = 0, VxReal32 centre = 1) {
  const VxChannelConfig ci = VxChannelConfig::Standard(in), co = VxChannelConfig::Standard(out);
  std::vector<VxReal32> m(GetNumElements(ci.uNumChannels, co.uNumChannels), 0.0f);
  CVxSpeakerPan::GetSpeakerVolumes2DPan(x, y, z, centre, VxSpeakerPanning_Steering, ci, co, m.data(), nullptr);
  return m;
}
VxReal32 At(const std::vector<VxReal32>& m, VxUInt32 outChannels, VxUInt32 i, VxUInt32 o) {
  return GetChannel(m.data(), i, outChannels)[o];
}
}  // namespace

TEST(VxSteering, HandWorkedCases) {
  // Gains are square roots of the powers (the engine's fast square root).
  constexpr double tol = 2e-3;
  const struct Case {
    const char* what;
    VxUInt32 in, out;
    VxReal32 x, y, centre;
    std::vector<double> row0;  // pipeline order, LFE last
  } cases[] = {
      {"stereo on stereo", 0x3, 0x3, 0, 0, 1, {1, 0}},
      {"mono on stereo", 0x4, 0x3, 0, 0, 1, {kHalf, kHalf}},
      {"mono on 5.1, full left", 0x4, 0x60F, -1, 0, 1, {1, 0, 0, 0, 0, 0}},
      {"mono on 5.1, left rear", 0x4, 0x60F, -1, -1, 1, {0, 0, 0, 1, 0, 0}},
      {"mono on 5.1, no centre share", 0x4, 0x60F, 0, 0, 0, {kHalf, kHalf, 0, 0, 0, 0}},
      {"mono on 5.1, half centre", 0x4, 0x60F, 0, 0, 0.5f, {0.5, 0.5, kHalf, 0, 0, 0}},
      {"mono on 7.1, rear", 0x4, 0x63F, 0, -1, 1, {0, 0, 0, kHalf, kHalf, 0, 0, 0}},
      {"mono on 7.1, a quarter back", 0x4, 0x63F, 0, -0.25f, 1, {0, 0, kHalf, 0, 0, 0.5, 0.5, 0}},
      {"mono on 4.0, quarter right", 0x4, 0x33, 0.5f, 0, 1, {std::sqrt(0.25 * 1), std::sqrt(0.75), 0, 0}},
  };
  for (const Case& c : cases) {
    const VxUInt32 n = VxChannelConfig::Standard(c.out).uNumChannels;
    const std::vector<VxReal32> m = Steer(c.in, c.out, c.x, c.y, 0, c.centre);
    for (VxUInt32 o = 0; o < n; ++o) EXPECT_NEAR(c.row0[o], At(m, n, 0, o), tol) << c.what << " @" << o;
  }
  // Stereo on stereo: the identity; the second row too.
  const std::vector<VxReal32> st = Steer(0x3, 0x3, 0, 0);
  EXPECT_NEAR(1.0, At(st, 2, 1, 1), tol);
  EXPECT_NEAR(0.0, At(st, 2, 1, 0), tol);
  // A 4.0 input on the side bits is steered as on the back bits; the input LFE takes the LFE rule.
  EXPECT_EQ(Steer(0x603, 0x60F, 0.3f, -0.2f), Steer(0x33, 0x60F, 0.3f, -0.2f));
  const std::vector<VxReal32> lfe = Steer(0x60F, 0x60F, 0.4f, 0.4f);
  for (VxUInt32 o = 0; o < 6; ++o) EXPECT_EQ(o == 5 ? 1.0f : 0.0f, At(lfe, 6, 5, o)) << o;
}

TEST(VxSteering, EveryRowKeepsItsPowerOnEveryLayout) {
  std::mt19937 rng(112);
  std::uniform_real_distribution<float> pan(-1.5f, 1.5f), unit(0.0f, 1.0f);
  const VxUInt32 outs[] = {0x3, 0x7, 0x33, 0x37, 0x607, 0x60F, 0x633, 0x637, 0x63F, 0x5603, 0x2D633, 0x2D63F, 0x2D837, 0x2F607,
                           0x2F83F};
  const VxUInt32 ins[] = {0x4, 0x3, 0x60F, 0x63F, 0x2D63F};
  for (VxUInt32 out : outs)
    for (VxUInt32 in : ins)
      for (int k = 0; k < 20; ++k) {
        const VxReal32 x = pan(rng), y = pan(rng), z = pan(rng), c = unit(rng);
        const VxChannelConfig ci = VxChannelConfig::Standard(in), co = VxChannelConfig::Standard(out);
        const std::vector<VxReal32> m = Steer(in, out, x, y, z, c);
        const VxUInt32 rows = ci.RemoveLFE().uNumChannels;
        for (VxUInt32 i = 0; i < rows; ++i) {
          double p = 0;
          for (VxUInt32 o = 0; o < co.uNumChannels; ++o) p += (double)At(m, co.uNumChannels, i, o) * At(m, co.uNumChannels, i, o);
          EXPECT_NEAR(1.0, p, 5e-3) << std::hex << in << " on " << out << std::dec << " row " << i << " pans " << x << " " << y
                                    << " " << z;
          if (co.HasLFE()) {
            EXPECT_EQ(0.0f, At(m, co.uNumChannels, i, co.uNumChannels - 1));
          }
        }
      }
}

TEST(VxSteering, HeightLayersAndTheirTables) {
  // 7.1.4 (L R C BL BR SL SR, HFL HFR HBL HBR, LFE): straight up spreads evenly on the four
  // height speakers; a corner up front-left lands on its height speaker; straight down folds
  // onto the middle layer like the middle.
  const VxUInt32 k714 = 0x2D63F;
  const std::vector<VxReal32> top = Steer(0x800, k714, 0, 0, 0);  // the top speaker's own position (0, 0, 1)
  for (VxUInt32 o = 7; o < 11; ++o) EXPECT_NEAR(0.5, At(top, 12, 0, o), 2e-3) << o;
  for (VxUInt32 o = 0; o < 7; ++o) EXPECT_NEAR(0.0, At(top, 12, 0, o), 2e-3) << o;
  const std::vector<VxReal32> hfl = Steer(0x1000, k714, 0, 0, 0);
  EXPECT_NEAR(1.0, At(hfl, 12, 0, 7), 2e-3);
  // Straight down from the middle: the middle point of the lower layer, half to each side speaker.
  const std::vector<VxReal32> down = Steer(0x800, k714, 0, 0, -1);  // (0, 0, 1) pushed to z = -1
  EXPECT_NEAR(kHalf, At(down, 12, 0, 5), 2e-3);
  EXPECT_NEAR(kHalf, At(down, 12, 0, 6), 2e-3);
  // A height layer without a table: silence and the assertion.
  vxtest::AssertRecorder rec;
  const std::vector<VxReal32> none = Steer(0x4, 0x4607, 0, 0, 0);
  for (VxReal32 v : none) EXPECT_EQ(0.0f, v);
  EXPECT_GE(rec.Count(), 1u);
}
