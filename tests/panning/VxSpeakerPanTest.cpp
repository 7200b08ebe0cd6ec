// The panning helpers: SN3D encoding against the closed forms of the first orders, the sampling
// decoder, max-rE weights, direct speaker assignment and speaker-angle validation.
#include <gtest/gtest.h>

#include <cmath>

#include "panning/VxSpeakerPan.h"
#include "support/AssertRecorder.h"

using namespace SpeakerPan::Ambisonics;

TEST(VxAmbisonics, EncodingMatchesTheClosedFormsOfOrdersOneAndTwo) {
  const struct {
    double az, el;
  } kDirs[] = {{0.0, 0.0}, {M_PI / 2, 0.0}, {0.3, 0.7}, {-2.1, -0.4}, {1.0, M_PI / 2}};
  for (const auto& d : kDirs) {
    VxReal32 v[9];
    EncodeToAmbisonics((VxReal32)d.az, (VxReal32)d.el, v, 9);
    const double ce = std::cos(d.el), se = std::sin(d.el);
    // ACN/SN3D: W, Y, Z, X; then V, T, R, S, U.
    const double kRef[9] = {1.0,
                            std::sin(d.az) * ce,
                            se,
                            std::cos(d.az) * ce,
                            std::sqrt(3.0) / 2 * std::sin(2 * d.az) * ce * ce,
                            std::sqrt(3.0) / 2 * std::sin(d.az) * 2 * se * ce,
                            0.5 * (3 * se * se - 1),
                            std::sqrt(3.0) / 2 * std::cos(d.az) * 2 * se * ce,
                            std::sqrt(3.0) / 2 * std::cos(2 * d.az) * ce * ce};
    for (int c = 0; c < 9; ++c) EXPECT_NEAR(kRef[c], v[c], 1e-5) << "channel " << c << " az " << d.az;
  }
}

TEST(VxAmbisonics, HigherOrdersFollowTheSn3dNormalisation) {
  // The sectoral harmonic of degree l (ACN l² + 2l, the cos(l·az) one) on the horizon at az = 0
  // is sqrt(2 / (2l)!) × (2l − 1)!!; the zonal one (ACN l² + l) is 1 at the zenith.
  VxReal32 v[36];
  EncodeToAmbisonics(0.0f, 0.0f, v, 36);
  for (int l = 1; l <= 5; ++l) {
    double fact = 1.0, dfact = 1.0;
    for (int k = 2; k <= 2 * l; ++k) fact *= k;
    for (int k = 2 * l - 1; k > 1; k -= 2) dfact *= k;
    EXPECT_NEAR(std::sqrt(2.0 / fact) * dfact, v[l * l + 2 * l], 1e-5) << l;
  }
  EncodeToAmbisonics(0.0f, (VxReal32)(M_PI / 2), v, 36);
  for (int l = 0; l <= 5; ++l) EXPECT_NEAR(1.0, v[l * l + l], 1e-5) << l;
}

TEST(VxAmbisonics, DecoderRowsAreTheHarmonicsAtEachDirection) {
  const VxReal32 dirs[] = {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0};  // front, right, up
  VxReal32 m[4 * 3];
  ComputeDecoderMatrix(0, dirs, 3, m);
  // W row all 1; Y row (x): 0, 1, 0; Z row (y): 0, 0, 1; X row (z): 1, 0, 0.
  const VxReal32 kRef[12] = {1, 1, 1, 0, 1, 0, 0, 0, 1, 1, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(kRef[i], m[i], 1e-5) << i;
  EXPECT_EQ(16u, OrderMinusOneToNumHarmonics(2));
}

TEST(VxAmbisonics, MaxReWeightsFollowTheLegendrePolynomials) {
  const VxReal32* w = GetReWeights(0);
  ASSERT_NE(nullptr, w);
  const double c = std::cos(137.9 * M_PI / 180.0 / 2.51);
  EXPECT_NEAR(1.0, w[0], 1e-6);
  for (int h = 1; h < 4; ++h) EXPECT_NEAR(c, w[h], 1e-6);
  EXPECT_EQ(nullptr, GetReWeights(5));
}

TEST(VxSpeakerPanDirect, AssignsEachInputToItsSpeaker) {
  // Stereo (0x3) into 5.1 (0x3F): L→L, R→R; rows padded to 8 floats.
  VxReal32 m[2 * 8];
  CVxSpeakerPan::GetSpeakerVolumesDirect(VxChannelConfig(2, 0x3), VxChannelConfig(6, 0x3F), 100.0f, m);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 6; ++c) EXPECT_EQ(r == c ? 1.0f : 0.0f, m[r * 8 + c]);
  // A mono source (centre, 0x4) on stereo has no centre speaker: it is shared equally by left
  // and right at constant power.
  VxReal32 m2[4];
  CVxSpeakerPan::GetSpeakerVolumesDirect(VxChannelConfig(1, 0x4), VxChannelConfig(2, 0x3), 0.0f, m2);
  EXPECT_FLOAT_EQ((VxReal32)std::sqrt(0.5), m2[0]);
  EXPECT_FLOAT_EQ((VxReal32)std::sqrt(0.5), m2[1]);
}

TEST(VxSpeakerPanDirect, BackToSideRewritesLoneBackOrSidePairs) {
  const struct {
    VxUInt32 in, out;
  } kCases[] = {{0x3F, 0x60F}, {0x63F, 0x63F}, {0x60F, 0x60F}, {0x7, 0x7}, {0x1F, 0x60F}};
  for (const auto& c : kCases) EXPECT_EQ(c.out, VX::BackToSideChannels(c.in)) << std::hex << c.in;
}

TEST(VxSpeakerPanAngles, ValidatesOrderRangeAndGaps) {
  const struct {
    std::vector<VxReal32> angles;
    VXRESULT result;
    VxReal32 minGap;
  } kCases[] = {
      {{30.0f, 110.0f}, VX_Success, 30.0f},   // gaps 30, 80, 140
      {{45.0f}, VX_Success, 45.0f},           // gaps 45, 270
      {{90.0f, 120.0f}, VX_Fail, 0},          // first not below 90
      {{30.0f, 30.0f}, VX_Fail, 0},           // not increasing
      {{30.0f, 180.0f}, VX_Fail, 0},          // not below 180
      {{3.0f, 110.0f}, VX_InvalidParameter, 0},
      {{30.0f, 178.0f}, VX_InvalidParameter, 0},  // back gap 4
  };
  for (const auto& c : kCases) {
    VxReal32 fGap = -1.0f;
    EXPECT_EQ(c.result, CVxSpeakerPan::ValidateSpeakerAngles(c.angles.data(), (VxUInt32)c.angles.size(), &fGap));
    if (c.result == VX_Success) {
      EXPECT_FLOAT_EQ(c.minGap, fGap);
    }
  }
  vxtest::AssertRecorder rec;
  EXPECT_EQ(VX_InvalidParameter, CVxSpeakerPan::ValidateSpeakerAngles(nullptr, 0));
  EXPECT_TRUE(rec.Saw("in_uNumAngles > 0"));
}
