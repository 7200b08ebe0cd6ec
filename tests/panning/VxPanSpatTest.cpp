// Matrices of 3D-spatialised sources: the elevation-raised spread, the blend with the 2D pan,
// the positioning service (objects refused, heights left out, LFE routed, orientation ignored in
// position-only mode), and the loudness normalisation of one object along several directions.
// References come from the panner's single-ray and 2D functions and from the overlap law worked
// out here.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "panning/VxSpeakerPan.h"
#include "support/ScopedMemoryMgr.h"

namespace {
constexpr double kDeg = M_PI / 180.0;
using VX::SpeakerVolumes::Matrix::GetChannel;
using VX::SpeakerVolumes::Matrix::GetNumElements;

Vx3dData At(double az, double el, VxReal32 spread) {
  Vx3dData d;
  d.xform.position = VxVector{(VxReal32)(2 * std::sin(az * kDeg) * std::cos(el * kDeg)), (VxReal32)(2 * std::sin(el * kDeg)),
                              (VxReal32)(2 * std::cos(az * kDeg) * std::cos(el * kDeg))};
  d.spread = spread;
  d.focus = 0;
  return d;
}

struct Spat {
  vxtest::ScopedMemoryMgr mem;
  CVxSpeakerPan::SpeakerInfo info;
  Spat() {
    const VxReal32 angles[] = {30, 110, 150};
    EXPECT_EQ(VX_Success, info.SetSpeakerAngles(angles, 3, 45.0f));
  }
  std::vector<VxReal32> Single(const Vx3dData& ray, VxReal32 spread, VxChannelConfig in, VxChannelConfig out, VxReal32 centre) {
    std::vector<VxReal32> m(GetNumElements(in.uNumChannels, out.uNumChannels), 0.0f);
    CVxSpeakerPan::GetSpeakerVolumes(ray.xform, centre, spread, ray.focus, m.data(), in, ray.uEmitterChannelMask, out, &info);
    return m;
  }
  std::vector<VxReal32> Rays(const VxBehavioralPositioningData& p, std::vector<Vx3dData> rays, VxChannelConfig in,
                             VxChannelConfig out) {
    const VxUInt32 S = GetNumElements(in.uNumChannels, out.uNumChannels);
    std::vector<VxReal32> m(S * rays.size(), 0.0f);
    CVxSpeakerPan::ComputeSpeakerMatrices_3DSpat(p, rays.data(), (VxUInt32)rays.size(), in, in, out, S, &info, m.data());
    return m;
  }
};

VxBehavioralPositioningData Mode(Vx3DSpatializationMode in_mode, VxReal32 in_centre = 0.0f) {
  VxBehavioralPositioningData p;
  p.spatMode = in_mode;
  p.center = in_centre;
  return p;
}

}  // namespace

TEST(VxPanSpat, ElevationRaisesTheSpreadOnStandardOutputs) {
  Spat s;
  const VxChannelConfig mono = VxChannelConfig::Standard(0x4), c50 = VxChannelConfig::Standard(0x607),
                        c714 = VxChannelConfig::Standard(0x2D63F);
  VxBehavioralPositioningData p = Mode(Vx3DSpatialization_Position);
  // Planar output, 45 degrees up, spread 0.1: panned as spread sin²(45°) = 0.5.
  const Vx3dData up45 = At(20, 45, 0.1f);
  EXPECT_EQ(s.Single(up45, 0.5f, mono, c50, 0), s.Rays(p, {up45}, mono, c50));
  p.bHeightSpread = false;
  EXPECT_EQ(s.Single(up45, 0.1f, mono, c50, 0), s.Rays(p, {up45}, mono, c50));
  p.bHeightSpread = true;
  // With height speakers: a source above keeps its spread; one 30 degrees below spreads by about
  // 30/180 (the fast arc-sine is within 0.035 rad, so within 0.012 of the spread).
  const Vx3dData up30 = At(20, 30, 0.0f), down30 = At(20, -30, 0.0f);
  EXPECT_EQ(s.Single(up30, 0.0f, mono, c714, 0), s.Rays(p, {up30}, mono, c714));
  const std::vector<VxReal32> got = s.Rays(p, {down30}, mono, c714);
  double best = 1e9, bestSpread = -1;
  for (int k = 0; k <= 60; ++k) {  // the spread that reproduces the matrix
    const double sp = 1.0 / 6.0 - 0.03 + k * 0.001;
    const std::vector<VxReal32> ref = s.Single(down30, (VxReal32)sp, mono, c714, 0);
    double d = 0;
    for (size_t i = 0; i < ref.size(); ++i) d += std::fabs(ref[i] - got[i]);
    if (d < best) best = d, bestSpread = sp;
  }
  EXPECT_NEAR(1.0 / 6.0, bestSpread, 0.012);
  EXPECT_LT(best, 0.01);  // the grid step leaves a little
  // An anonymous output is not raised.
  VxChannelConfig anon;
  anon.SetAnonymous(4);
  EXPECT_EQ(s.Single(up45, 0.1f, mono, anon, 0), s.Rays(p, {up45}, mono, anon));
}

TEST(VxPanSpat, ABlendBelowOneMixesInTheTwoDimensionalPan) {
  Spat s;
  const VxChannelConfig st = VxChannelConfig::Standard(0x3), c51 = VxChannelConfig::Standard(0x60F);
  VxBehavioralPositioningData p = Mode(Vx3DSpatialization_PositionAndOrientation, 0.5f);
  p.panX = 0.4f;
  const Vx3dData a = At(-70, 0, 0.2f), b = At(120, 0, 0.0f);
  const VxUInt32 S = GetNumElements(2, 6);
  std::vector<VxReal32> twoD(S, 0.0f);
  CVxSpeakerPan::GetSpeakerVolumes2DPan(0.4f, 0, 0, 0.5f, VxSpeakerPanning_Direct, st, c51, twoD.data(), &s.info);
  const std::vector<VxReal32> full = s.Rays(p, {a, b}, st, c51);
  p.spatMix = 0.25f;
  const std::vector<VxReal32> blend = s.Rays(p, {a, b}, st, c51);
  for (VxUInt32 r = 0; r < 2; ++r)
    for (VxUInt32 k = 0; k < S; ++k) EXPECT_NEAR(0.25 * full[r * S + k] + 0.75 * twoD[k], blend[r * S + k], 1e-6) << r << "," << k;
  p.spatMix = 1.5f;
  EXPECT_EQ(full, s.Rays(p, {a, b}, st, c51));
}

TEST(VxPanSpat, ThePositioningService) {
  Spat s;
  const VxChannelConfig mono = VxChannelConfig::Standard(0x4), c51 = VxChannelConfig::Standard(0x60F),
                        c714 = VxChannelConfig::Standard(0x2D63F);
  VxPositioningData d;
  d.behavioral = Mode(Vx3DSpatialization_Position, 0.0f);
  d.threeD = At(40, 0, 0.3f);
  std::vector<VxReal32> m(GetNumElements(12, 12), -1.0f);
  VxChannelConfig obj;
  obj.SetObject();
  obj.uNumChannels = 1;
  EXPECT_EQ(VX_InvalidParameter, CVxSpeakerPan::ComputePositioning(d, mono, obj, &s.info, m.data()));
  EXPECT_EQ(-1.0f, m[0]);
  EXPECT_EQ(VX_Fail, CVxSpeakerPan::ComputePositioning(d, mono, c51, nullptr, m.data()));
  // Position only: the emitter's orientation does not matter.
  ASSERT_EQ(VX_Success, CVxSpeakerPan::ComputePositioning(d, mono, c51, &s.info, m.data()));
  const std::vector<VxReal32> front(m.begin(), m.begin() + 8);
  d.threeD.xform.front = VxVector{1, 0, 0};
  d.behavioral.panType = VxSpeakerPanning_Direct;
  ASSERT_EQ(VX_Success, CVxSpeakerPan::ComputePositioning(d, mono, c51, &s.info, m.data()));
  EXPECT_EQ(front, std::vector<VxReal32>(m.begin(), m.begin() + 8));
  EXPECT_EQ(s.Single(At(40, 0, 0.3f), 0.3f, mono, c51, 0), front);
  // 7.1.4 in: the seven planar rows panned, the four height rows zero, the LFE on the LFE.
  ASSERT_EQ(VX_Success, CVxSpeakerPan::ComputePositioning(d, c714, c714, &s.info, m.data()));
  double planar = 0;
  for (VxUInt32 i = 0; i < 7; ++i)
    for (VxUInt32 o = 0; o < 12; ++o) planar += GetChannel(m.data(), i, 12)[o];
  EXPECT_GT(planar, 1.0);
  for (VxUInt32 i = 7; i < 11; ++i)
    for (VxUInt32 o = 0; o < 12; ++o) EXPECT_EQ(0.0f, GetChannel(m.data(), i, 12)[o]) << i << "," << o;
  for (VxUInt32 o = 0; o < 12; ++o) EXPECT_EQ(o == 11 ? 1.0f : 0.0f, GetChannel(m.data(), 11, 12)[o]) << o;
  // Without spatialisation: the 2D matrix, no speaker information needed.
  d.behavioral.spatMode = Vx3DSpatialization_None;
  d.behavioral.panX = -1.0f;
  std::vector<VxReal32> ref(8, 0.0f);
  CVxSpeakerPan::ComputeSpeakerMatrix_SpatNone(d.behavioral, mono, c51, nullptr, ref.data());
  ASSERT_EQ(VX_Success, CVxSpeakerPan::ComputePositioning(d, mono, c51, nullptr, m.data()));
  EXPECT_EQ(ref, std::vector<VxReal32>(m.begin(), m.begin() + 8));
}

TEST(VxPanSpat, DirectionNormalisationGainsFollowTheOverlapLaw) {
  using namespace SpeakerPan::MultiDirection;
  auto overlap = [](double c, double a, double b) {
    const double D = 2 * (a + b);
    return std::min(1.0, std::max(0.0, (c + D - 1) / (D - 2 * std::fabs(a - b))));
  };
  const struct {
    float c, a, b;
  } cases[] = {{1, 0.5f, 0.5f}, {-1, 0.3f, 0.3f}, {-1, 0.8f, 0.4f}, {0, 0.25f, 0.6f}, {0.5f, 0.1f, 0.9f}};
  for (const auto& k : cases) EXPECT_NEAR(overlap(k.c, k.a, k.b), ComputeOverlap(k.c, k.a, k.b), 1e-6) << k.c << " " << k.a;
  EXPECT_EQ(1.0f, ComputeOverlap(1, 0.5f, 0.5f));
  EXPECT_EQ(0.0f, ComputeOverlap(-1, 0.3f, 0.3f));

  const VxVector same[2] = {{0, 0, 1}, {0, 0, 1}}, opposite[2] = {{0, 0, 1}, {0, 0, -1}};
  VxReal32 g[3];
  const VxReal32 half[2] = {0.5f, 0.5f}, ones[2] = {1, 1}, s03[2] = {0.3f, 0.3f};
  GetMultiDirObjectNormalizationGains(2, same, half, ones, g);
  EXPECT_FLOAT_EQ(0.5f, g[0]);
  EXPECT_FLOAT_EQ(0.5f, g[1]);
  GetMultiDirObjectNormalizationGains(2, opposite, s03, ones, g);
  EXPECT_FLOAT_EQ(1.0f, g[0]);
  EXPECT_FLOAT_EQ(1.0f, g[1]);
  // Three rays, worked out in double.
  const VxVector dirs[3] = {{0, 0, 1}, {1, 0, 0}, {0.6f, 0, 0.8f}};
  const VxReal32 sp[3] = {0.4f, 0.7f, 0.2f}, vol[3] = {1.0f, 0.5f, 0.8f};
  GetMultiDirObjectNormalizationGains(3, dirs, sp, vol, g);
  for (int i = 0; i < 3; ++i) {
    double sum = 0;
    for (int j = 0; j < 3; ++j) {
      const double c = dirs[i].X * dirs[j].X + dirs[i].Y * dirs[j].Y + dirs[i].Z * dirs[j].Z;
      sum += sp[j] * vol[j] * vol[j] * (i == j ? 1.0 : overlap(c, sp[i], sp[j]));
    }
    EXPECT_NEAR(sp[i] * vol[i] * vol[i] / sum, g[i], 1e-5) << i;
  }
}

TEST(VxPanSpat, ChannelsOfAMultichannelObjectSitAroundItsDirection) {
  VxTransform t;
  t.position = VxVector{1.2f, 0.0f, 1.6f};  // distance 2
  VxReal32 pos[4 * 7], w[7];
  // One channel, full spread: on the object, at its distance.
  CVxSpeakerPan::ComputeMultiChannelObjectPositions(t, Vx3DSpatialization_Position, VxChannelConfig::Standard(0x4), 0.9999f, pos, w);
  EXPECT_NEAR(1.2, pos[0], 2e-3);
  EXPECT_NEAR(0.0, pos[1], 2e-3);
  EXPECT_NEAR(1.6, pos[2], 2e-3);
  // Stereo straight ahead at full spread: at -90 and +90 degrees; at almost no spread both on the
  // object's direction.
  t.position = VxVector{0.0f, 0.0f, 3.0f};
  CVxSpeakerPan::ComputeMultiChannelObjectPositions(t, Vx3DSpatialization_Position, VxChannelConfig::Standard(0x3), 0.9999f, pos, w);
  EXPECT_NEAR(-3.0, pos[0], 5e-3);
  EXPECT_NEAR(0.0, pos[2], 5e-3);
  EXPECT_NEAR(3.0, pos[4], 5e-3);
  CVxSpeakerPan::ComputeMultiChannelObjectPositions(t, Vx3DSpatialization_Position, VxChannelConfig::Standard(0x3), 0.0f, pos, w);
  for (int c = 0; c < 2; ++c) EXPECT_NEAR(3.0, pos[4 * c + 2], 5e-3) << c;
  // Position only: the object's own orientation does not matter; with orientation it does.
  VxReal32 turned[4 * 7], tw[7];
  t.front = VxVector{1, 0, 0};
  CVxSpeakerPan::ComputeMultiChannelObjectPositions(t, Vx3DSpatialization_Position, VxChannelConfig::Standard(0x3), 0.9999f,
                                                    turned, tw);
  CVxSpeakerPan::ComputeMultiChannelObjectPositions(VxTransform{VxVector{0, 0, 1}, VxVector{0, 1, 0}, t.position},
                                                    Vx3DSpatialization_Position, VxChannelConfig::Standard(0x3), 0.9999f, pos, w);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(pos[i], turned[i]) << i;
  // Four channels take the four-wide rotation: the scalar twin's values within its estimates.
  t.front = VxVector{0, 0, 1};
  t.position = VxVector{-1.0f, 0.5f, 2.0f};
  CVxSpeakerPan::ComputeMultiChannelObjectPositions(t, Vx3DSpatialization_PositionAndOrientation, VxChannelConfig::Standard(0x33),
                                                    0.6f, pos, w);
  const VxReal32 deg = 0.017453292f;
  VxReal32 pts[16], ref[16], rw[4];
  const VxReal32 a4[4] = {-45, 45, -135, 135};
  for (int i = 0; i < 4; ++i) {
    pts[4 * i] = std::sin(a4[i] * deg);
    pts[4 * i + 1] = 0;
    pts[4 * i + 2] = std::cos(a4[i] * deg);
    pts[4 * i + 3] = 0;
  }
  SpeakerPan::TransformSampledSphereWithRotationScalar(pts, 4, t, 0.6f, ref, rw);
  const double d = std::sqrt(1.0 + 0.25 + 4.0);
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(ref[4 * i + k] * d, pos[4 * i + k], 5e-3) << i << "," << k;
    EXPECT_NEAR(rw[i], w[i], 2e-3) << i;
  }
}
