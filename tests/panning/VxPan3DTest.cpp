// 3D speaker volumes of one ray: planar VBAP checked against gains solved in double from the
// speaker vectors, headphones, mono outputs, spread and focus, heights, the four-wide point code
// against its scalar twin, and the out-of-range report.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "panning/VxSpeakerPan.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/MonitorTestSupport.h"
#include "support/ScopedMemoryMgr.h"

namespace {
constexpr double kDeg = M_PI / 180.0;
using VX::SpeakerVolumes::Matrix::GetChannel;

VxTransform At(double az, double el = 0, double dist = 2) {
  VxTransform t;
  t.position = VxVector{(VxReal32)(dist * std::sin(az * kDeg) * std::cos(el * kDeg)), (VxReal32)(dist * std::sin(el * kDeg)),
                        (VxReal32)(dist * std::cos(az * kDeg) * std::cos(el * kDeg))};
  return t;
}

struct Panner {
  vxtest::ScopedMemoryMgr mem;
  CVxSpeakerPan::SpeakerInfo info;
  explicit Panner(std::vector<VxReal32> angles = {30, 110, 150}) {
    EXPECT_EQ(VX_Success, info.SetSpeakerAngles(angles.data(), (VxUInt32)angles.size(), 45.0f));
  }
  std::vector<VxReal32> Pan(const VxTransform& t, VxUInt32 inMask, VxUInt32 outMask, VxReal32 centre = 0, VxReal32 spread = 0,
                            VxReal32 focus = 0, VxUInt32 sel = 0xFFFFFFFF, bool scalar = false) {
    const VxChannelConfig in = VxChannelConfig::Standard(inMask), out = VxChannelConfig::Standard(outMask);
    std::vector<VxReal32> m(VX::SpeakerVolumes::Matrix::GetNumElements(in.uNumChannels, out.uNumChannels), 0.0f);
    if (scalar)
      CVxSpeakerPan::GetSpeakerVolumesScalar(t, centre, spread, focus, m.data(), in, sel, out, &info);
    else
      CVxSpeakerPan::GetSpeakerVolumes(t, centre, spread, focus, m.data(), in, sel, out, &info);
    return m;
  }
};

// Constant-power VBAP between the two ring speakers around the direction, in double.
std::vector<double> PlanarReference(double az, const std::vector<double>& speakerAz) {
  const size_t n = speakerAz.size();
  std::vector<double> p(n, 0.0);
  const double dx = std::sin(az * kDeg), dz = std::cos(az * kDeg);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) {
      if (i == j) continue;
      const double bx = std::sin(speakerAz[i] * kDeg), bz = std::cos(speakerAz[i] * kDeg);
      const double cx = std::sin(speakerAz[j] * kDeg), cz = std::cos(speakerAz[j] * kDeg);
      const double det = bx * cz - bz * cx;
      if (std::fabs(det) < 1e-9) continue;
      const double g1 = (dx * cz - dz * cx) / det, g2 = (bx * dz - bz * dx) / det;
      if (g1 < -1e-9 || g2 < -1e-9) continue;
      // Adjacent pair: no other speaker lies inside the arc.
      bool adjacent = true;
      for (size_t k = 0; k < n; ++k) {
        if (k == i || k == j) continue;
        const double kx = std::sin(speakerAz[k] * kDeg), kz = std::cos(speakerAz[k] * kDeg);
        const double h1 = (kx * cz - kz * cx) / det, h2 = (bx * kz - bz * kx) / det;
        if (h1 > 0 && h2 > 0) adjacent = false;
      }
      if (!adjacent) continue;
      const double s = g1 * g1 + g2 * g2;
      p[i] = g1 * g1 / s;
      p[j] = g2 * g2 / s;
      return p;
    }
  return p;
}
}  // namespace

TEST(VxPan3D, APointSourceOnAPlanarLayoutFollowsVbapFromTheSpeakerVectors) {
  Panner p;
  // 5.0 at 30, 110 (the single surround pair sits at the middle of side and rear: 130) without
  // a centre share: L R C SL SR.
  const std::vector<double> kSpeakers = {-30, 30, 0, -130, 130};
  for (double az : {-170.0, -120.0, -60.0, -20.0, 10.0, 45.0, 100.0, 150.0}) {
    const auto m = p.Pan(At(az), 0x4, 0x607, 0.0f);
    // Without a centre share the power goes through the ring without its centre.
    std::vector<double> ring = {-30, 30, -130, 130};
    const auto ref4 = PlanarReference(az, ring);
    const double ref[5] = {ref4[0], ref4[1], 0, ref4[2], ref4[3]};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(std::sqrt(ref[i]), m[i], 4e-3) << "az " << az << " speaker " << i;
  }
  for (double az : {-170.0, -20.0, 10.0, 100.0}) {
    const auto m = p.Pan(At(az), 0x4, 0x607, 1.0f);
    const auto ref = PlanarReference(az, kSpeakers);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(std::sqrt(ref[i]), m[i], 4e-3) << "centre 1 az " << az << " speaker " << i;
  }
}

TEST(VxPan3D, TheCentreShareAndTheSpeakerAhead) {
  Panner p;
  auto m = p.Pan(At(0), 0x4, 0x607, 1.0f);
  EXPECT_NEAR(1.0, m[2], 4e-3);
  for (int i : {0, 1, 3, 4}) EXPECT_NEAR(0.0, m[i], 1e-3) << i;
  m = p.Pan(At(0), 0x4, 0x607, 0.0f);
  EXPECT_EQ(0.0f, m[2]);
  EXPECT_NEAR(std::sqrt(0.5), m[0], 4e-3);
  EXPECT_NEAR(std::sqrt(0.5), m[1], 4e-3);
  // Half the power through each ring.
  m = p.Pan(At(0), 0x4, 0x607, 0.5f);
  EXPECT_NEAR(std::sqrt(0.5), m[2], 4e-3);
  EXPECT_NEAR(0.5, m[0], 4e-3);
}

TEST(VxPan3D, HeadphonesAndMonoOutputs) {
  Panner p;
  p.info.SetPanningRule(VxPanningRule_Headphones);
  const struct {
    double x, z, left, right;
  } kCases[] = {{-1, 0, 1, 0}, {1, 0, 0, 1}, {0, 1, std::sqrt(0.5), std::sqrt(0.5)}};
  for (const auto& c : kCases) {
    VxTransform t;
    t.position = VxVector{(VxReal32)c.x, 0, (VxReal32)c.z};
    const auto m = p.Pan(t, 0x4, 0x3);
    EXPECT_NEAR(c.left, m[0], 4e-3) << c.x;
    EXPECT_NEAR(c.right, m[1], 4e-3) << c.x;
  }
  // A mono output: 1/sqrt(2) estimated for each selected channel of a stereo input.
  auto m = p.Pan(At(40), 0x3, 0x4);
  EXPECT_NEAR(std::sqrt(0.5), m[0], 2e-3);
  EXPECT_NEAR(std::sqrt(0.5), m[4], 2e-3);
  m = p.Pan(At(40), 0x3, 0x4, 0, 0, 0, 0x1);
  EXPECT_NEAR(std::sqrt(0.5), m[0], 2e-3);
  EXPECT_EQ(0.0f, m[4]);
  // Without speaker information nothing is written.
  VxReal32 z[8] = {};
  CVxSpeakerPan::GetSpeakerVolumes(At(10), 0, 0, 0, z, VxChannelConfig::Standard(0x4), ~0u, VxChannelConfig::Standard(0x607), nullptr);
  for (VxReal32 v : z) EXPECT_EQ(0.0f, v);
}

TEST(VxPan3D, SelectedChannelsShareThePower) {
  Panner p;
  // Only the right channel of a stereo input is selected: row 1 alone, with all the power.
  const auto m = p.Pan(At(20), 0x3, 0x607, 0, 0.4f, 0, 0x2);
  double power = 0;
  for (int o = 0; o < 5; ++o) {
    EXPECT_EQ(0.0f, m[o]);
    power += (double)m[8 + o] * m[8 + o];
  }
  EXPECT_NEAR(1.0, power, 0.02);
  // Both selected: each row carries half.
  const auto b = p.Pan(At(20), 0x3, 0x607, 0, 0.4f, 0.3f);
  for (int r = 0; r < 2; ++r) {
    double pw = 0;
    for (int o = 0; o < 5; ++o) pw += (double)b[8 * r + o] * b[8 * r + o];
    EXPECT_NEAR(0.5, pw, 0.01) << r;
  }
}

TEST(VxPan3D, FocusOfAMonoSourceScalesItsSpread) {
  Panner p;
  const auto a = p.Pan(At(70), 0x4, 0x607, 0, 1.0f, 0.5f);
  const auto b = p.Pan(At(70), 0x4, 0x607, 0, 0.5f, 0.0f);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(b[i], a[i]) << i;
  // Full spread reaches every speaker; a point source does not.
  const auto w = p.Pan(At(70), 0x4, 0x607, 0.5f, 1.0f, 0.0f);
  for (int i = 0; i < 5; ++i) EXPECT_GT(w[i], 0.1f) << i;
}

TEST(VxPan3D, LayoutsWithHeightNormaliseEachRow) {
  Panner p({30, 90, 135});
  const VxUInt32 k714 = 0x2D63F;
  for (VxReal32 centre : {0.0f, 0.5f, 1.0f})
    for (VxReal32 spread : {0.0f, 0.3f, 1.0f})
      for (double el : {0.0, 30.0, 70.0}) {
        const auto m = p.Pan(At(25, el), 0x4, k714, centre, spread);
        double pw = 0;
        for (int o = 0; o < 12; ++o) pw += (double)m[o] * m[o];
        EXPECT_NEAR(1.0, pw, 0.02) << centre << " " << spread << " " << el;
        EXPECT_EQ(0.0f, m[11]);  // LFE
        if (centre == 0.0f) {
          EXPECT_EQ(0.0f, m[2]);
        }
      }
  // A point on a height speaker (front left at 30, 45 up) gives it the gain.
  const auto m = p.Pan(At(-30, 45), 0x4, k714, 0.0f, 0.0f);
  EXPECT_NEAR(1.0, m[7], 0.03);
}

TEST(VxPan3D, FourWidePointCodeMatchesItsScalarTwin) {
  Panner p({30, 90, 135});
  for (VxUInt32 out : {0x60Fu, 0x2D63Fu, 0x3u})
    for (VxUInt32 in : {0x4u, 0x3u, 0x607u})
      for (VxReal32 spread : {0.0f, 0.3f, 0.7f, 1.0f})
        for (VxReal32 focus : {0.0f, 0.6f}) {
          const auto a = p.Pan(At(-50, 10), in, out, 0.3f, spread, focus);
          const auto b = p.Pan(At(-50, 10), in, out, 0.3f, spread, focus, ~0u, true);
          ASSERT_EQ(a.size(), b.size());
          for (size_t i = 0; i < a.size(); ++i)
            EXPECT_NEAR(b[i], a[i], 0.01) << std::hex << in << " to " << out << std::dec << " spread " << spread << " " << i;
        }
}

TEST(VxPan3D, NonFiniteGainsAreReportedOnlyWithTheRangeCheck) {
  vxtest::MonitorScope monitor(65536);
  vxtest::LocalOutputCapture capture;
  Panner p;
  VxTransform bad = At(30);
  bad.front = VxVector{std::numeric_limits<VxReal32>::quiet_NaN(), 0, 1};
  const bool bWas = g_settings.bDebugOutOfRangeCheckEnabled;
  const VxReal32 fLimit = g_settings.fDebugOutOfRangeLimit;
  g_settings.fDebugOutOfRangeLimit = 16.0f;
  for (bool bCheck : {false, true}) {
    g_settings.bDebugOutOfRangeCheckEnabled = bCheck;
    const auto m = p.Pan(bad, 0x4, 0x607, 0, 0.3f);
    EXPECT_FALSE(std::isfinite(m[0]));
    p.Pan(At(30), 0x4, 0x607, 0, 0.3f);  // finite: never reported
    monitor->DispatchAll();
    const auto out = capture.Outputs();
    ASSERT_EQ(bCheck ? 1u : 0u, out.size());
    if (bCheck) {
      EXPECT_EQ(VX::Monitor::ErrorCode_AudioOutOfRange, out[0].eCode);
      EXPECT_NE(std::string::npos, out[0].message.find("GetSpeakerVolumes Standard, no height (0.000000, 0.300000, 0.000000)"))
          << out[0].message;
    }
  }
  g_settings.bDebugOutOfRangeCheckEnabled = bWas;
  g_settings.fDebugOutOfRangeLimit = fLimit;
}
