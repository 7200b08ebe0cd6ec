// A listener's work on rays: weights of the gathered rays, rays placed in the listener's frame
// (positions, orientations, spread and focus), the matrix of a connected object heard along
// rays (even spread, 3D panning, the kept 2D matrix, LFE, speaker offsets, the two ways rays
// combine), audio objects across directions, and 3D filtering. Expected values are worked out
// here from the geometry and the laws, in double where they are computed.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gameobjects/VxEmitterListenerPair.h"
#include "gameobjects/VxEmitter.h"
#include "gameobjects/VxListener.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gamesync/VxConversionTable.h"
#include "lower/VxMixConnection.h"
#include "panning/VxPositioningData.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/AssertRecorder.h"
#include "support/MonitorTestSupport.h"
#include "support/ScopedMemoryMgr.h"

namespace {

using VX::SpeakerVolumes::Matrix::GetChannel;
using VX::SpeakerVolumes::Matrix::GetNumElements;

VxRayVolumeData Ray(VxGameObjectID in_listener, VxReal64 x, VxReal64 y, VxReal64 z, VxUInt32 in_id = 0) {
  VxRayVolumeData r;
  VxWorldTransform t;
  t.Set(VxVector64{x, y, z}, VxVector{0, 0, 1}, VxVector{0, 1, 0});
  VxGameRayParams params;
  r.UpdateRay(t, params, in_listener, 0xFFFFFFFFu, in_id);
  return r;
}

VxRTPCGraphPoint P(float x, float y) { return VxRTPCGraphPoint{x, y, VxCurveInterpolation_Linear}; }

struct Fixture {
  vxtest::ScopedMemoryMgr mem;
  CVxSpeakerPan::SpeakerInfo info;
  CVxListener listener{5};
  Fixture() {
    const VxReal32 angles[] = {30, 110, 150};
    EXPECT_EQ(VX_Success, info.SetSpeakerAngles(angles, 3, 45.0f));
  }
};

void ExpectNear(const VxReal32* a, const VxReal32* b, VxUInt32 n, double tol, const char* what) {
  for (VxUInt32 i = 0; i < n; ++i) EXPECT_NEAR(a[i], b[i], tol) << what << " @" << i;
}

}  // namespace

TEST(VxListenerRays, GatheredRaysAreThoseOfTheListenerWeightedByTheirLargestGain) {
  VxRayVolumeData rays[3] = {Ray(5, 0, 0, 1, 0), Ray(6, 0, 0, 1, 1), Ray(5, 1, 0, 0, 2)};
  rays[0].fDryMixGain = 0.5f;
  rays[1].fDryMixGain = 4.0f;  // another listener: ignored, not the maximum
  rays[2].fDryMixGain = 0.25f;
  rays[0].fUserDefAuxMixGain = 0.2f;
  rays[2].fUserDefAuxMixGain = 0.8f;
  const VxRayVolumeData* pp[3];
  VxReal32 w[3];
  ASSERT_EQ(2u, CVxListener::GatherRays(rays, 3, 5, ConnectionType_Direct, pp, w));
  EXPECT_EQ(&rays[0], pp[0]);
  EXPECT_EQ(&rays[2], pp[1]);
  EXPECT_FLOAT_EQ(1.0f, w[0]);
  EXPECT_FLOAT_EQ(0.5f, w[1]);
  ASSERT_EQ(2u, CVxListener::GatherRays(rays, 3, 5, ConnectionType_UserDefSend, pp, w));
  EXPECT_FLOAT_EQ(0.25f, w[0]);
  EXPECT_FLOAT_EQ(1.0f, w[1]);
  // A type without a ray gain weighs 1; all-silent rays weigh 1 each.
  ASSERT_EQ(2u, CVxListener::GatherRays(rays, 3, 5, ConnectionType_ReflectionsSend, pp, w));
  EXPECT_EQ(1.0f, w[0]);
  rays[0].fDryMixGain = rays[2].fDryMixGain = 0.0f;
  ASSERT_EQ(2u, CVxListener::GatherRays(rays, 3, 5, ConnectionType_Direct, pp, w));
  EXPECT_EQ(1.0f, w[0]);
  EXPECT_EQ(1.0f, w[1]);
  EXPECT_EQ(0u, CVxListener::GatherRays(rays, 3, 9, ConnectionType_Direct, pp, w));
}

TEST(VxListenerRays, FilterLoudnessAndTheWeightCorrection) {
  auto lpf = [](double x) { return 0.984305203 + x * (-0.00115175906 + x * (-0.000175465437 + x * 9.30272222e-07)); };
  auto hpf = [](double x) {
    return std::min(1.0, 0.982247949 + x * (0.00316785835 + x * (-0.000182098593 + x * 7.24402923e-07)));
  };
  const struct {
    float in;
    double clamped;
  } cases[] = {{-10, 0}, {0, 0}, {30, 30}, {100, 100}, {250, 100}};
  for (const auto& c : cases) {
    EXPECT_NEAR(lpf(c.clamped), CVxListener::GetLPFLoudness(c.in), 1e-6) << c.in;
    EXPECT_NEAR(hpf(c.clamped), CVxListener::GetHPFLoudness(c.in), 1e-6) << c.in;
  }
  EXPECT_NEAR(0.0447, CVxListener::GetLPFLoudness(100), 1e-3);
  EXPECT_NEAR(0.2025, CVxListener::GetHPFLoudness(100), 1e-3);
  VxRayVolumeData a, b;
  a.fLPF = 40;
  b.fHPF = 60;
  const VxRayVolumeData* pp[2] = {&a, &b};
  VxReal32 w[2] = {1.0f, 0.5f};
  CVxListener::ComputeRayWeightsCorrection(2, 20, 10, pp, w);
  EXPECT_NEAR((lpf(40) / lpf(20)) * (hpf(0) / hpf(10)), w[0], 1e-5);
  EXPECT_NEAR(0.5 * (lpf(0) / lpf(20)) * (hpf(60) / hpf(10)), w[1], 1e-5);
}

TEST(VxListenerRays, RaysArePlacedInTheListenerFrame) {
  vxtest::ScopedMemoryMgr mem;
  CVxListener L(5);
  VxWorldTransform lt;
  lt.Set(VxVector64{1, 0, 0}, VxVector{1, 0, 0}, VxVector{0, 1, 0});  // facing +x: its right is -z
  L.SetTransform(lt);
  VxRayVolumeData r = Ray(5, 1, 0, -3);  // 3 to the listener's right, facing world +z
  r.SetScalingFactor(2.0f);
  r.SetSpread(30.0f);
  r.SetAperture(25.0f);
  r.SetChannelMask(0x3);
  const VxRayVolumeData* pp[1] = {&r};
  Vx3dData D;
  D.spread = 0.8f;
  D.focus = 0.5f;
  D.uEmitterChannelMask = 0x6;
  Vx3dData out;

  // Position only: p = (3, 0, 0) / 2, identity orientation, spread bounded by the aperture,
  // no focus without its curve.
  CVxListener::Apply3dTransforms(D, 1, pp, Vx3DSpatialization_None, Vx3DSpatialization_Position, L, nullptr, nullptr, &out);
  EXPECT_NEAR(1.5f, out.xform.position.X, 1e-6);
  EXPECT_NEAR(0.0f, out.xform.position.Y, 1e-6);
  EXPECT_NEAR(0.0f, out.xform.position.Z, 1e-6);
  EXPECT_EQ(1.0f, out.xform.front.Z);
  EXPECT_EQ(1.0f, out.xform.top.Y);
  EXPECT_FLOAT_EQ(0.8f * 0.25f, out.spread);
  EXPECT_EQ(0.0f, out.focus);
  EXPECT_EQ(0x2u, out.uEmitterChannelMask);

  // Position and orientation: the ray faces world +z, which is the listener's left (-x).
  CVxListener::Apply3dTransforms(D, 1, pp, Vx3DSpatialization_None, Vx3DSpatialization_PositionAndOrientation, L, nullptr,
                                 nullptr, &out);
  EXPECT_NEAR(-1.0f, out.xform.front.X, 1e-6);
  EXPECT_NEAR(0.0f, out.xform.front.Z, 1e-6);
  EXPECT_NEAR(1.0f, out.xform.top.Y, 1e-6);

  // Curves: spread 40 at any distance (the aperture 25 still bounds it), focus 60.
  CVxConversionTable spread, focus;
  const VxRTPCGraphPoint sp[] = {P(0, 40), P(100, 40)}, fp[] = {P(0, 60), P(100, 60)};
  ASSERT_EQ(VX_Success, spread.Set(sp, 2, VxCurveScaling_None));
  ASSERT_EQ(VX_Success, focus.Set(fp, 2, VxCurveScaling_None));
  CVxListener::Apply3dTransforms(D, 1, pp, Vx3DSpatialization_None, Vx3DSpatialization_Position, L, &spread, &focus, &out);
  EXPECT_FLOAT_EQ(0.8f * 0.25f, out.spread);
  EXPECT_FLOAT_EQ(0.5f * 0.6f, out.focus);

  // An object mode adds the object's own offset, turned by the ray's orientation: the object
  // 1 ahead of a ray that faces the listener's left ends 1 further left.
  D.xform.position = VxVector{0, 0, 1};
  CVxListener::Apply3dTransforms(D, 1, pp, Vx3DSpatialization_Position, Vx3DSpatialization_PositionAndOrientation, L,
                                 nullptr, nullptr, &out);
  EXPECT_NEAR(0.5f, out.xform.position.X, 1e-6);
  EXPECT_NEAR(-1.0f, out.xform.front.X, 1e-6);

  // Voice mode none keeps the object's data; a listener not spatialised gives defaults.
  CVxListener::Apply3dTransforms(D, 1, pp, Vx3DSpatialization_None, Vx3DSpatialization_None, L, nullptr, nullptr, &out);
  EXPECT_EQ(0.8f, out.spread);
  EXPECT_EQ(0.5f, out.focus);
  EXPECT_EQ(0x6u, out.uEmitterChannelMask);
  EXPECT_EQ(0.0f, out.xform.position.Z);
  L.SetSpatialized(false);
  D.xform.position = VxVector{1, 2, 3};
  CVxListener::Apply3dTransforms(D, 1, pp, Vx3DSpatialization_Position, Vx3DSpatialization_Position, L, nullptr, nullptr, &out);
  EXPECT_EQ(1.0f, out.spread);
  EXPECT_EQ(1.0f, out.focus);
  EXPECT_EQ(0.0f, out.xform.position.X);
  EXPECT_EQ(0xFFFFFFFFu, out.uEmitterChannelMask);
}

namespace {

// One connected object's mix, with the previous matrix at a marker value.
struct Mix {
  VxAudioMix mix;
  VxUInt32 in, out;
  Mix(VxUInt32 in_in, VxUInt32 in_out) : in(in_in), out(in_out) {
    EXPECT_EQ(VX_Success, mix.Allocate(in, out));
    for (VxUInt32 i = 0; i < GetNumElements(in, out); ++i) mix.Prev()[i] = 0.125f, mix.Next()[i] = -7.0f;
  }
  VxReal32 At(VxUInt32 i, VxUInt32 o) const { return GetChannel(mix.Next(), i, out)[o]; }
};

const VX::Monitor::MsgContext kCtx(7, 8, 9);

// The matrix of rays through the core form.
void WithRays(CVxListener& L, std::vector<Vx3dData> data, std::vector<VxReal32> w, VxChannelConfig in, VxChannelConfig out,
              const VxBehavioralPositioningData& pos, CVxSpeakerPan::SpeakerInfo* info, Mix& m, VxUInt8 multi = 0,
              bool recompute = true, bool prevSilent = false) {
  std::vector<VxRayVolumeData> rays(data.size());
  std::vector<const VxRayVolumeData*> pp;
  for (auto& r : rays) pp.push_back(&r);
  CVxListener::ComputeSpeakerMatrixWithRays(L, (VxUInt32)data.size(), pp.data(), w.data(), data.data(), recompute, in, out,
                                            prevSilent, 1.0f, multi, pos, info, m.mix, kCtx);
}

Vx3dData At(double az_deg, VxReal32 spread = 0) {
  Vx3dData d;
  const double a = az_deg * M_PI / 180.0;
  d.xform.position = VxVector{(VxReal32)(2 * std::sin(a)), 0, (VxReal32)(2 * std::cos(a))};
  d.spread = spread;
  d.focus = 0;
  return d;
}

VxBehavioralPositioningData Spat3D() {
  VxBehavioralPositioningData p;
  p.spatMode = Vx3DSpatialization_Position;
  p.center = 1.0f;
  return p;
}

}  // namespace

TEST(VxListenerRays, AListenerNotSpatialisedSpreadsEveryInputEvenly) {
  Fixture f;
  f.listener.SetSpatialized(false);
  const VxChannelConfig mono = VxChannelConfig::Standard(0x4), st = VxChannelConfig::Standard(0x3),
                        c51 = VxChannelConfig::Standard(0x60F);
  Mix a(1, 2);
  WithRays(f.listener, {At(0)}, {1.0f}, mono, st, Spat3D(), &f.info, a);
  EXPECT_FLOAT_EQ(0.5f, a.At(0, 0));
  EXPECT_FLOAT_EQ(0.5f, a.At(0, 1));
  Mix b(2, 6);
  WithRays(f.listener, {At(0), At(90)}, {1.0f, 1.0f}, st, c51, Spat3D(), &f.info, b, 1);
  // Two sources add up: twice 1/sqrt(2)/5 in the five full-range columns, nothing on the LFE.
  const double g = 2.0 / std::sqrt(2.0) / 5.0;
  for (VxUInt32 i = 0; i < 2; ++i) {
    for (VxUInt32 o = 0; o < 5; ++o) EXPECT_NEAR(g, b.At(i, o), 1e-6) << i << "," << o;
    EXPECT_EQ(0.0f, b.At(i, 5));
  }
  // An ambisonic output takes everything on its first channel.
  VxChannelConfig amb;
  amb.SetAmbisonic(4);
  Mix c(2, 4);
  WithRays(f.listener, {At(0)}, {1.0f}, st, amb, Spat3D(), &f.info, c);
  for (VxUInt32 i = 0; i < 2; ++i) {
    EXPECT_NEAR(1.0 / std::sqrt(2.0), c.At(i, 0), 1e-6);
    for (VxUInt32 o = 1; o < 4; ++o) EXPECT_EQ(0.0f, c.At(i, o));
  }
}

TEST(VxListenerRays, RaysCombineBySumForSourcesAndByTheLouderForDirections) {
  Fixture f;
  const VxChannelConfig mono = VxChannelConfig::Standard(0x4), c50 = VxChannelConfig::Standard(0x607);
  // Each ray alone: a direction on a speaker gives that speaker all the gain (L at -30, R at 30).
  Mix left(1, 5), right(1, 5);
  WithRays(f.listener, {At(-30)}, {1.0f}, mono, c50, Spat3D(), &f.info, left);
  WithRays(f.listener, {At(30)}, {1.0f}, mono, c50, Spat3D(), &f.info, right);
  EXPECT_NEAR(1.0, left.At(0, 0), 1e-3);
  EXPECT_NEAR(1.0, right.At(0, 1), 1e-3);
  for (VxUInt32 multi : {0u, 1u, 2u}) {
    Mix both(1, 5), twice(1, 5);
    WithRays(f.listener, {At(-30), At(30)}, {1.0f, 0.5f}, mono, c50, Spat3D(), &f.info, both, (VxUInt8)multi);
    WithRays(f.listener, {At(-30), At(-30)}, {1.0f, 0.5f}, mono, c50, Spat3D(), &f.info, twice, (VxUInt8)multi);
    for (VxUInt32 o = 0; o < 5; ++o) {
      const double l = left.At(0, o), r = right.At(0, o);
      const double expBoth = multi == 1 ? l + 0.5 * r : (std::fabs(l) >= std::fabs(0.5 * r) ? l : 0.5 * r);
      EXPECT_NEAR(expBoth, both.At(0, o), 1e-6) << multi << " @" << o;
      EXPECT_NEAR(multi == 1 ? 1.5 * l : l, twice.At(0, o), 1e-6) << multi << " @" << o;
    }
  }
}

// On an ambisonic output one source heard along several directions is combined on the sphere:
// the rays' fields decoded to the sampling set, the loudest kept per direction, encoded back.
TEST(VxListenerRays, DirectionsOnAnAmbisonicOutputCombineOnTheSphere) {
  Fixture f;
  const VxChannelConfig mono = VxChannelConfig::Standard(0x4);
  VxChannelConfig amb;
  amb.SetAmbisonic(4);
  Mix a(1, 4), b(1, 4), both(1, 4), twice(1, 4);
  WithRays(f.listener, {At(-30)}, {1.0f}, mono, amb, Spat3D(), &f.info, a);
  WithRays(f.listener, {At(60)}, {1.0f}, mono, amb, Spat3D(), &f.info, b);
  WithRays(f.listener, {At(-30), At(60)}, {1.0f, 0.5f}, mono, amb, Spat3D(), &f.info, both, 2);
  WithRays(f.listener, {At(-30), At(-30)}, {1.0f, 0.5f}, mono, amb, Spat3D(), &f.info, twice, 2);
  std::vector<VxReal32> rays(8, 0.0f), want(4, 0.0f);
  for (VxUInt32 o = 0; o < 4; ++o) {
    rays[o] = a.At(0, o);
    rays[4 + o] = b.At(0, o);
  }
  const VxReal32 gains[2] = {1.0f, 0.5f};
  CVxSpeakerPan::MultiDirectionAmbisonicPan(mono, amb, rays.data(), 4, gains, 2, want.data());
  for (VxUInt32 o = 0; o < 4; ++o) {
    EXPECT_NEAR(want[o], both.At(0, o), 1e-6) << o;
    EXPECT_NEAR(a.At(0, o), twice.At(0, o), 0.03) << o;  // the louder copy, not their sum
  }
  // Both directions stay in the combined field: its beam towards each is well above zero.
  const double kAz[2] = {-30, 60};
  for (double az : kAz) {
    VxReal32 y[4];
    SpeakerPan::Ambisonics::EncodeToAmbisonics((VxReal32)(az * M_PI / 180.0), 0.0f, y, 4);
    double beam = both.At(0, 0);
    for (VxUInt32 o = 1; o < 4; ++o) beam += 3.0 * y[o] * both.At(0, o);
    EXPECT_GT(beam, 1.0) << az;
  }
  CVxSpeakerPan::Term();
}

TEST(VxListenerRays, LfeRoutingAndTheKeptTwoDimensionalMatrix) {
  Fixture f;
  const VxChannelConfig c51 = VxChannelConfig::Standard(0x60F), mono = VxChannelConfig::Standard(0x4);
  // 5.1 on 5.1 in 3D: LFE to LFE only.
  Mix m(6, 6);
  WithRays(f.listener, {At(0)}, {1.0f}, c51, c51, Spat3D(), &f.info, m);
  for (VxUInt32 o = 0; o < 6; ++o) EXPECT_EQ(o == 5 ? 1.0f : 0.0f, m.At(5, o)) << o;
  for (VxUInt32 i = 0; i < 5; ++i) EXPECT_EQ(0.0f, m.At(i, 5)) << i;

  // Without a mode: the last frame's matrix when nothing asks for a recompute and it was heard.
  VxBehavioralPositioningData twoD;
  twoD.panX = -0.5f;
  Mix kept(1, 6);
  WithRays(f.listener, {At(0)}, {1.0f}, mono, c51, twoD, &f.info, kept, 0, false, false);
  for (VxUInt32 o = 0; o < 6; ++o) EXPECT_EQ(0.125f, kept.At(0, o));
  // Recomputed (or after silence, or with several rays): the 2D pan.
  VxReal32 ref[8] = {};
  CVxSpeakerPan::ComputeSpeakerMatrix_SpatNone(twoD, mono, c51, &f.info, ref);
  for (bool bPrevSilent : {true, false}) {
    Mix again(1, 6);
    WithRays(f.listener, {At(0), At(90)}, {1.0f, 0.5f}, mono, c51, twoD, &f.info, again, 0, !bPrevSilent, bPrevSilent);
    ExpectNear(ref, again.mix.Next(), 6, 1e-7, "2D");
  }
  // No device: silence.
  Mix none(1, 6);
  WithRays(f.listener, {At(0)}, {1.0f}, mono, c51, twoD, nullptr, none);
  for (VxUInt32 o = 0; o < 6; ++o) EXPECT_EQ(0.0f, none.At(0, o));
}

TEST(VxListenerRays, SpeakerOffsetsApplyToThreeDimensionalStandardPathsOnly) {
  vxtest::ScopedMemoryMgr mem;
  CVxRegistryMgr reg;
  CVxRegistryMgr* pPrev = g_pRegistryMgr;
  g_pRegistryMgr = &reg;
  ASSERT_EQ(VX_Success, reg.Init());
  ASSERT_EQ(VX_Success, reg.RegisterObject(5, "listener"));
  {
    CVxSpeakerPan::SpeakerInfo info;
    const VxReal32 angles[] = {30, 110, 150};
    ASSERT_EQ(VX_Success, info.SetSpeakerAngles(angles, 3, 45.0f));
    const VxChannelConfig mono = VxChannelConfig::Standard(0x4), c51 = VxChannelConfig::Standard(0x60F);
    // Offsets laid out on 5.0 plus a top speaker the output lacks: L R C SL SR TFL.
    const VxReal32 db[] = {0, 0, -6, 0, -3, -12};
    ASSERT_EQ(VX_Success, CVxListener::SetListenerSpatialization(5, true, VxChannelConfig::Standard(0x1607), db));
    CVxListener* pL = CVxListener::GetListenerData(5);
    ASSERT_NE(nullptr, pL);
    CVxListener plain(6);
    Mix with(1, 6), without(1, 6);
    WithRays(*pL, {At(10, 1.0f)}, {1.0f}, mono, c51, Spat3D(), &info, with);
    WithRays(plain, {At(10, 1.0f)}, {1.0f}, mono, c51, Spat3D(), &info, without);
    // Columns L R C SL SR LFE: C by -6 dB, SR by -3 dB, the rest (the LFE too) unchanged.
    const double gains[6] = {1, 1, std::pow(10.0, -6 / 20.0), 1, std::pow(10.0, -3 / 20.0), 1};
    // dB to linear is the engine's fast conversion: within 0.2 %.
    for (VxUInt32 o = 0; o < 6; ++o) EXPECT_NEAR(without.At(0, o) * gains[o], with.At(0, o), 2e-3 * without.At(0, o)) << o;
    EXPECT_GT(without.At(0, 2), 0.01f);
    // A 2D path is left alone.
    VxBehavioralPositioningData twoD;
    Mix w2(1, 6), wo2(1, 6);
    WithRays(*pL, {At(10)}, {1.0f}, mono, c51, twoD, &info, w2);
    WithRays(plain, {At(10)}, {1.0f}, mono, c51, twoD, &info, wo2);
    ExpectNear(wo2.mix.Next(), w2.mix.Next(), 6, 0, "2D");
  }
  reg.Term();
  g_pRegistryMgr = pPrev;
}

TEST(VxListenerRays, NonRelativeThreeDimensionalMatricesRouteTheLfe) {
  Fixture f;
  const VxChannelConfig mono = VxChannelConfig::Standard(0x4), c51 = VxChannelConfig::Standard(0x60F);
  VxPositioningData pos;
  pos.behavioral = Spat3D();
  pos.threeD = At(0);
  Mix a(1, 6), b(6, 6);
  CVxListener::ComputeSpeakerMatrix(false, mono, c51, false, pos, &f.info, a.mix, kCtx);
  EXPECT_EQ(0.0f, a.At(0, 5));
  EXPECT_NEAR(1.0, a.At(0, 2), 1e-3);  // ahead with a full centre share: the centre
  CVxListener::ComputeSpeakerMatrix(false, c51, c51, false, pos, &f.info, b.mix, kCtx);
  EXPECT_EQ(1.0f, b.At(5, 5));
  // The 3D path ignores the kept matrix; without a device nothing is written.
  Mix c(1, 6);
  CVxListener::ComputeSpeakerMatrix(false, mono, c51, false, pos, nullptr, c.mix, kCtx);
  EXPECT_EQ(-7.0f, c.At(0, 0));
}

TEST(VxListenerRays, ObjectsHeardAlongSeveralDirectionsShareTheirLoudness) {
  vxtest::ScopedMemoryMgr mem;
  VxChannelConfig objOut;
  objOut.SetObject();
  const VxChannelConfig mono = VxChannelConfig::Standard(0x4);
  // Source 11 along rays 0 and 1 (same direction, spread 0.5); source 12 along ray 0 only,
  // not spatialised.
  VxConnectedObject o0(objOut, 11, 0), o1(objOut, 11, 1), o2(objOut, 12, 0);
  VxConnectedObject* objs[3] = {&o0, &o1, &o2};
  for (VxConnectedObject* o : objs) {
    o->Validate(mono);
    bool bChanged;
    ASSERT_EQ(VX_Success, o->ResetMatrixAndFilters(bChanged));
  }
  VxRayVolumeData r0 = Ray(5, 0, 0, 1, 0), r1 = Ray(5, 0, 0, 1, 1);
  const VxRayVolumeData* pp[2] = {&r0, &r1};
  const VxReal32 w[2] = {1.0f, 1.0f};
  Vx3dData d[3];
  for (VxUInt32 i = 0; i < 3; ++i) {
    Vx3dData ray = At(20, 0.5f);
    CVxListener::ComputeSpeakerMatrixForObject(w[i < 2 ? i : 0], ray, mono, *objs[i], d[i]);
    EXPECT_EQ(1.0f, objs[i]->Mix().Next()[0]);
    EXPECT_EQ(0.5f, d[i].spread);
  }
  const Vx3dData* pd[3] = {&d[0], &d[1], &d[2]};
  const VxUInt8 modes[3] = {Vx3DSpatialization_Position, Vx3DSpatialization_Position, Vx3DSpatialization_None};
  CVxListener::MultiDirectionGainCorrectionForObjects(2, pp, w, objs, pd, modes, 3);
  EXPECT_FLOAT_EQ(0.5f, o0.Mix().Next()[0]);
  EXPECT_FLOAT_EQ(0.5f, o1.Mix().Next()[0]);
  EXPECT_EQ(1.0f, o2.Mix().Next()[0]);
}

TEST(VxListenerRays, ThreeDimensionalFilteringTakesTheLargestContributionPerRay) {
  vxtest::ScopedMemoryMgr mem;
  CVxConversionTable dist, obs, occ;
  const VxRTPCGraphPoint dp[] = {P(0, 0), P(100, 50)}, op[] = {P(0, 0), P(100, 80)}, cp[] = {P(0, 0), P(100, 30)};
  ASSERT_EQ(VX_Success, dist.Set(dp, 2, VxCurveScaling_None));
  ASSERT_EQ(VX_Success, obs.Set(op, 2, VxCurveScaling_None));
  ASSERT_EQ(VX_Success, occ.Set(cp, 2, VxCurveScaling_None));
  CVxListener::Filtering3DCurves c;
  c.pDistanceLPF = &dist;
  c.pObstructionLPF = &obs;
  c.pOcclusionHPF = &occ;
  c.fConeLPF = 40;
  VxRayVolumeData rays[3] = {Ray(5, 0, 0, 1), Ray(5, 0, 0, 1), Ray(6, 0, 0, 1)};
  VxGameRayParams obstructed;
  obstructed.obstruction = 0.5f;  // 50 %
  obstructed.occlusion = 1.0f;
  rays[1].UpdateRay(rays[1].Emitter(), obstructed, 5, ~0u, 1);
  rays[0].SetDistance(20);  // distance curve 10
  rays[0].fConeInterp = 0.5f;  // cone 20
  rays[1].SetDistance(60);  // distance 30, obstruction 40 (direct only), occlusion HPF 30
  rays[1].fConeInterp = 0.0f;
  VxReal32 lpf = -1, hpf = -1;
  ASSERT_TRUE(CVxListener::ComputeFiltering3D(c, false, false, rays, 3, 5, ConnectionType_Direct, lpf, hpf));
  EXPECT_FLOAT_EQ(20, rays[0].fLPF);
  EXPECT_FLOAT_EQ(40, rays[1].fLPF);
  EXPECT_FLOAT_EQ(30, rays[1].fHPF);
  EXPECT_FLOAT_EQ(20, lpf);  // the minimum over the listener's rays
  EXPECT_FLOAT_EQ(0, hpf);
  ASSERT_TRUE(CVxListener::ComputeFiltering3D(c, false, false, rays, 3, 5, ConnectionType_GameDefSend, lpf, hpf));
  EXPECT_FLOAT_EQ(30, rays[1].fLPF);  // no obstruction on a send
  // Weighted: the loudness-weighted mean; a ray whose gain is 0 does not pull it.
  rays[0].fDryMixGain = 1.0f;
  rays[1].fDryMixGain = 0.0f;
  ASSERT_TRUE(CVxListener::ComputeFiltering3D(c, false, true, rays, 3, 5, ConnectionType_Direct, lpf, hpf));
  EXPECT_NEAR(20, lpf, 1e-4);
  EXPECT_NEAR(0, hpf, 1e-4);
  const double w0 = std::pow(CVxListener::GetLPFLoudness(20) * CVxListener::GetHPFLoudness(0), 2);
  const double w1 = std::pow(0.5 * CVxListener::GetLPFLoudness(40) * CVxListener::GetHPFLoudness(30), 2);
  rays[1].fDryMixGain = 0.5f;
  ASSERT_TRUE(CVxListener::ComputeFiltering3D(c, false, true, rays, 3, 5, ConnectionType_Direct, lpf, hpf));
  EXPECT_NEAR((20 * w0 + 40 * w1) / (w0 + w1), lpf, 1e-3);
  EXPECT_NEAR((30 * w1) / (w0 + w1), hpf, 1e-3);
  // No ray of that listener: 100 in the minimum mode, 0 weighted; a room bus is left alone.
  ASSERT_TRUE(CVxListener::ComputeFiltering3D(c, false, false, rays, 3, 9, ConnectionType_Direct, lpf, hpf));
  EXPECT_EQ(100.0f, lpf);
  EXPECT_EQ(100.0f, hpf);
  ASSERT_TRUE(CVxListener::ComputeFiltering3D(c, false, true, rays, 3, 9, ConnectionType_Direct, lpf, hpf));
  EXPECT_EQ(0.0f, lpf);
  EXPECT_FALSE(CVxListener::ComputeFiltering3D(c, true, false, rays, 3, 5, ConnectionType_Direct, lpf, hpf));
}

TEST(VxListenerRays, VolumeRaysFromCurvesConeAndEnvironment) {
  vxtest::ScopedMemoryMgr mem;
  CVxConversionTable dist, aux, env;
  const VxRTPCGraphPoint dp[] = {P(0, 1), P(100, 0)}, ap[] = {P(0, 0.5f), P(100, 0.5f)}, ep[] = {P(0, 0.3f), P(100, 0.1f)};
  ASSERT_EQ(VX_Success, dist.Set(dp, 2, VxCurveScaling_None));
  ASSERT_EQ(VX_Success, aux.Set(ap, 2, VxCurveScaling_None));
  ASSERT_EQ(VX_Success, env.Set(ep, 2, VxCurveScaling_None));
  CVxListener::VolumeRayCurves c;
  c.bHasAttenuation = true;
  c.pDry = &dist;
  c.pGameDefAux = &dist;  // the same curve: the dry value
  c.pUserDefAux = &aux;
  c.bConeEnabled = true;
  c.fConeInner = 0.5f;
  c.fConeOuter = 1.5f;
  c.fConeOutsideVolumeDB = -12.0f;
  VxRayVolumeData rays[3];
  const VxReal32 angles[3] = {0.5f, 1.0f, 3.0f};
  for (int i = 0; i < 3; ++i) {
    rays[i].SetDistance(25.0f);
    rays[i].SetEmitterAngle(angles[i]);
  }
  CVxListener::ComputeVolumeRays(c, false, rays, 3);
  const double cone[3] = {1.0, std::pow(10.0, -6.0 / 20), std::pow(10.0, -12.0 / 20)};
  const double factors[3] = {0.0, 0.5, 1.0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(0.75 * cone[i], rays[i].fDryMixGain, 2e-3) << i;  // the fast dB conversion
    EXPECT_FLOAT_EQ(0.75f, rays[i].fGameDefAuxMixGain) << i;       // no cone on sends
    EXPECT_FLOAT_EQ(0.5f, rays[i].fUserDefAuxMixGain) << i;
    EXPECT_FLOAT_EQ((float)factors[i], rays[i].fConeInterp) << i;
  }

  // Environment: occlusion and diffraction on all three, obstruction on the dry gain only, an
  // exact 0 leaves its factor at 1 (the curve says 0.3 there); the path gain last.
  CVxListener::VolumeRayCurves e;
  e.pOcclusion = e.pObstruction = e.pDiffraction = e.pTransmission = &env;
  VxRayVolumeData r;
  VxGameRayParams p;
  p.obstruction = 0.5f;  // 50 %: 0.2
  r.UpdateSpatialAudioRay(r.Emitter(), p, 1.0f, 0.0f, 0.5f, 1, ~0u, 0);  // diffraction 100 %: 0.1
  CVxListener::ComputeVolumeRays(e, false, &r, 1);
  EXPECT_NEAR(0.2 * 0.1 * 0.5, r.fDryMixGain, 1e-6);
  EXPECT_NEAR(0.1 * 0.5, r.fGameDefAuxMixGain, 1e-6);
  EXPECT_NEAR(0.1 * 0.5, r.fUserDefAuxMixGain, 1e-6);
  // Without attenuation and curves, the gains the ray came with stay.
  VxRayVolumeData plain;
  plain.fDryMixGain = 0.4f;
  CVxListener::ComputeVolumeRays(CVxListener::VolumeRayCurves(), false, &plain, 1);
  EXPECT_EQ(0.4f, plain.fDryMixGain);
  EXPECT_EQ(1.0f, plain.fGameDefAuxMixGain);

  // Room busses: 1 / (distance + 1) with one game unit a metre, times the squared complements.
  VxRayVolumeData room;
  room.SetDistance(1.0f);
  CVxListener::ComputeVolumeRays(c, true, &room, 1);
  EXPECT_FLOAT_EQ(0.5f, room.fDryMixGain);
  VxGameRayParams occluded;
  occluded.occlusion = 0.5f;
  occluded.obstruction = 0.5f;
  room.UpdateRay(room.Emitter(), occluded, 1, ~0u, 0);
  CVxListener::ComputeRoomBusVolumeRays(&room, 1);
  EXPECT_FLOAT_EQ(0.5f * 0.25f * 0.25f, room.fDryMixGain);
  EXPECT_FLOAT_EQ(0.5f * 0.25f, room.fUserDefAuxMixGain);
}
