// The four-wide arc search and power accumulation of the 3D panner (planar arcs, headphones, the
// VBAP map) against their one-direction scalar references, on directions spread over the sphere:
// the lanes of each partial sum must add up to what the scalar forms add for the four directions.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "memory/VxFXMemAlloc.h"
#include "panning/VxSpeakerPan.h"
#include "panning/VxSpherePoints.h"
#include "panning/VxVBAP.h"
#include "support/EstimateBound.h"
#include "support/ScopedMemoryMgr.h"

namespace {

struct Dir {
  VxReal32 x, y, z;
};

// Random unit directions, plus the awkward ones: on the axes, straight up and down.
std::vector<Dir> Directions(size_t in_n) {
  std::mt19937 rng(27);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<Dir> d = {{0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}, {0.7071f, 0, 0.7071f},
                        {-0.7071f, 0, -0.7071f}};
  while (d.size() < in_n) {
    const double x = u(rng), y = u(rng), z = u(rng), l = std::sqrt(x * x + y * y + z * z);
    if (l < 1e-3 || l > 1) continue;
    d.push_back({(VxReal32)(x / l), (VxReal32)(y / l), (VxReal32)(z / l)});
  }
  d.resize(in_n - in_n % 4);
  return d;
}

VxPanSimd::V4 Lanes(const std::vector<Dir>& in_d, size_t in_i, VxReal32 Dir::*in_f) {
  return VXSIMD::Set(in_d[in_i].*in_f, in_d[in_i + 1].*in_f, in_d[in_i + 2].*in_f, in_d[in_i + 3].*in_f);
}

void ExpectSums(const std::vector<double>& in_ref, const VxPanSimd::V4* in_acc, size_t in_n, const char* in_what) {
  for (size_t j = 0; j < in_n; ++j) EXPECT_NEAR(in_ref[j], VxPanSimd::HSum(in_acc[j]), 1e-5 * (1 + in_ref[j])) << in_what << " " << j;
}

}  // namespace

TEST(VxPanFourWide, PlanarArcSearchMatchesTheOneDirectionForm) {
  vxtest::ScopedMemoryMgr mem;
  CVxSpeakerPan::SpeakerInfo info;
  const VxReal32 angles[] = {30, 100, 140};
  ASSERT_EQ(VX_Success, info.SetSpeakerAngles(angles, 3, 45.0f));
  const std::vector<Dir> dirs = Directions(64);
  const struct {
    VxUInt32 mask;
    bool noCentre;
  } layouts[] = {{0x3, false}, {0x7, false}, {0x33, false}, {0x37, false}, {0x607, false}, {0x607, true}, {0x637, false},
                 {0x637, true}};
  for (const auto& l : layouts) {
    const VxChannelConfig cfg = VxChannelConfig::Standard(l.mask);
    const VxChannelConfig used = l.noCentre ? cfg.RemoveCenter() : cfg;
    const void* pCache = info.GetPanCache(used);
    ASSERT_NE(nullptr, pCache) << std::hex << l.mask;
    const VxUInt32 n = cfg.uNumChannels;
    const VxUInt32 arcs = CVxSpeakerPan::GetNum2dArcs(n) - (l.noCentre ? 1 : 0);
    const VxUInt8* idx = l.noCentre ? CVxSpeakerPan::Vbap2dIndices_nocenter[(n - 1) / 2] : CVxSpeakerPan::Vbap2dIndices[n - 1];
    for (size_t i = 0; i < dirs.size(); i += 4) {
      VxReal32 ref[8] = {};
      for (size_t q = 0; q < 4; ++q)
        CVxSpeakerPan::AddPowerVbap2d(pCache, arcs, VxVector{dirs[i + q].x, 0, dirs[i + q].z}, 0.75f, idx, ref);
      VxPanSimd::V4 acc[8];
      for (auto& a : acc) a = VXSIMD::Zero();
      CVxSpeakerPan::AddPowerVbap2d4(pCache, arcs, Lanes(dirs, i, &Dir::x), Lanes(dirs, i, &Dir::z), 0.75f, idx, acc);
      ExpectSums(std::vector<double>(ref, ref + 8), acc, n, "planar");
    }
  }
  // Headphones: the law of the sine of the azimuth.
  for (size_t i = 0; i < dirs.size(); i += 4) {
    VxReal32 ref[2] = {};
    for (size_t q = 0; q < 4; ++q) CVxSpeakerPan::AddHeadphonePower(dirs[i + q].x, ref);
    VxPanSimd::V4 acc[2] = {VXSIMD::Zero(), VXSIMD::Zero()};
    CVxSpeakerPan::AddHeadphonePower4(Lanes(dirs, i, &Dir::x), acc);
    ExpectSums({ref[0], ref[1]}, acc, 2, "headphones");
  }
}

// A ring with a centre at a centre share c pans on both its caches, c on the ring with the centre
// and 1 - c on the one without: the one-search form against the one-direction form on each ring,
// over random directions and those on the front speakers and the centre (the arcs' ends, where
// the two rings' searches meet), for shares from 0 to 1.
TEST(VxPanFourWide, CentreShareSearchMatchesBothRingsOneDirectionForms) {
  vxtest::ScopedMemoryMgr mem;
  CVxSpeakerPan::SpeakerInfo info;
  const VxReal32 angles[] = {30, 100, 140};
  ASSERT_EQ(VX_Success, info.SetSpeakerAngles(angles, 3, 45.0f));
  std::vector<Dir> dirs = Directions(64);
  const VxReal32 a0 = (VxReal32)(30 * M_PI / 180);
  for (VxReal32 az : {-a0, 0.0f, a0, -a0, 0.5f * a0, -0.5f * a0, std::nextafter(a0, 0.0f), std::nextafter(-a0, 0.0f)})
    dirs.push_back({std::sin(az), 0.0f, std::cos(az)});
  for (VxUInt32 mask : {0x7u, 0x607u, 0x637u}) {
    const VxChannelConfig cfg = VxChannelConfig::Standard(mask);
    const void* pA = info.GetPanCache(cfg);
    const void* pB = info.GetPanCache(cfg.RemoveCenter());
    ASSERT_NE(nullptr, pA) << std::hex << mask;
    ASSERT_NE(nullptr, pB) << std::hex << mask;
    const VxUInt32 n = cfg.uNumChannels, arcs = CVxSpeakerPan::GetNum2dArcs(n);
    for (VxReal32 c : {0.0f, 0.3f, 0.5f, 0.99f, 1.0f}) {
      for (size_t i = 0; i + 4 <= dirs.size(); i += 4) {
        VxReal32 ref[8] = {};
        for (size_t q = 0; q < 4; ++q) {
          const VxVector d{dirs[i + q].x, 0, dirs[i + q].z};
          CVxSpeakerPan::AddPowerVbap2d(pA, arcs, d, c, CVxSpeakerPan::Vbap2dIndices[n - 1], ref);
          CVxSpeakerPan::AddPowerVbap2d(pB, arcs - 1, d, 1.0f - c, CVxSpeakerPan::Vbap2dIndices_nocenter[(n - 1) / 2], ref);
        }
        VxPanSimd::V4 acc[8];
        for (auto& v : acc) v = VXSIMD::Zero();
        CVxSpeakerPan::AddPowerVbap2d4CentreShare(pA, n, Lanes(dirs, i, &Dir::x), Lanes(dirs, i, &Dir::z), c, acc);
        ExpectSums(std::vector<double>(ref, ref + 8), acc, n, "centre share");
      }
    }
  }
}

TEST(VxPanFourWide, VbapMapAccumulationMatchesTheOneDirectionForm) {
  vxtest::ScopedMemoryMgr mem;
  const VxReal32 a[3] = {(VxReal32)(30 * M_PI / 180), (VxReal32)(90 * M_PI / 180), (VxReal32)(135 * M_PI / 180)};
  for (VxUInt32 mask : {0x2D637u, 0x1637u, 0x2D607u}) {
    VxSphericalCoord list[20];
    const VxUInt32 n = CVxSpeakerPan::BuildSphericalSpeakerList(mask, a, (VxReal32)(45 * M_PI / 180), list);
    void* m = nullptr;
    VxVBAP::PushVertices(VxFXMemAlloc::GetUpper(), list, n, m);
    ASSERT_NE(nullptr, m);
    const VxVBAPMap* pMap = static_cast<const VxVBAPMap*>(m);
    std::vector<Dir> dirs = Directions(200);
    dirs.push_back({0, 0, -1});  // straight down four times: treated as straight ahead
    dirs.push_back({0, 0, -1});
    dirs.push_back({0.0001f, -0.0002f, -1});
    dirs.push_back({0, 0, 0});
    for (size_t i = 0; i + 4 <= dirs.size(); i += 4) {
      std::vector<double> ref(n, 0.0);
      for (size_t q = 0; q < 4; ++q) {
        VxReal32 r[20];
        pMap->ComputeVBAPSquared(dirs[i + q].x, dirs[i + q].y, dirs[i + q].z, n, r);
        for (VxUInt32 j = 0; j < n; ++j) ref[j] += r[j];
      }
      VxPanSimd::V4 acc[20];
      for (auto& v : acc) v = VXSIMD::Zero();
      pMap->AccumulateVBAPSquared4(Lanes(dirs, i, &Dir::x), Lanes(dirs, i, &Dir::y), Lanes(dirs, i, &Dir::z), n, acc);
      ExpectSums(ref, acc, n, "map");
      // Too few output channels: nothing, as in the one-direction form.
      for (auto& v : acc) v = VXSIMD::Zero();
      pMap->AccumulateVBAPSquared4(Lanes(dirs, i, &Dir::x), Lanes(dirs, i, &Dir::y), Lanes(dirs, i, &Dir::z), n - 2, acc);
      for (VxUInt32 j = 0; j < n; ++j) EXPECT_EQ(0.0f, VxPanSimd::HSum(acc[j]));
    }
    VxVBAP::Term(VxFXMemAlloc::GetUpper(), m);
  }
}

// One direction against four arcs at a time: the same arc, so the very same powers.
TEST(VxPanFourWide, OneDirectionArcSearchPicksTheScalarArc) {
  vxtest::ScopedMemoryMgr mem;
  CVxSpeakerPan::SpeakerInfo info;
  const VxReal32 angles[] = {30, 100, 140};
  ASSERT_EQ(VX_Success, info.SetSpeakerAngles(angles, 3, 45.0f));
  std::vector<Dir> dirs = Directions(400);
  dirs.push_back({0, 0, 0});  // no direction: every arc's gains are 0, the first arc takes it
  const VxUInt32 layouts[] = {0x3, 0x7, 0x33, 0x37, 0x607, 0x637};
  for (VxUInt32 mask : layouts)
    for (bool noCentre : {false, true}) {
      const VxChannelConfig cfg = VxChannelConfig::Standard(mask);
      if (noCentre && !cfg.HasCenter()) continue;
      const VxUInt32 n = cfg.uNumChannels;
      const void* pCache = info.GetPanCache(noCentre ? cfg.RemoveCenter() : cfg);
      ASSERT_NE(nullptr, pCache);
      const VxUInt32 arcs = CVxSpeakerPan::GetNum2dArcs(n) - (noCentre ? 1 : 0);
      const VxUInt8* idx = noCentre ? CVxSpeakerPan::Vbap2dIndices_nocenter[(n - 1) / 2] : CVxSpeakerPan::Vbap2dIndices[n - 1];
      for (const Dir& d : dirs) {
        VxReal32 ref[8] = {0.25f}, got[8] = {0.25f};
        CVxSpeakerPan::AddPowerVbap2d(pCache, arcs, VxVector{d.x, d.y, d.z}, 0.6f, idx, ref);
        CVxSpeakerPan::AddPowerVbap2dSIMD(pCache, arcs, VxVector{d.x, d.y, d.z}, 0.6f, idx, got);
        for (int j = 0; j < 8; ++j)
          ASSERT_EQ(ref[j], got[j]) << std::hex << mask << std::dec << " no centre " << noCentre << " (" << d.x << ", " << d.z
                                    << ") channel " << j;
      }
    }
}

// One direction against four triangles (or pairs) at a time, alone and weighted into a row
// through a channel remap, against the one-entry search.
TEST(VxPanFourWide, OneDirectionMapSearchMatchesTheOneEntrySearch) {
  vxtest::ScopedMemoryMgr mem;
  const VxReal32 a[3] = {(VxReal32)(30 * M_PI / 180), (VxReal32)(90 * M_PI / 180), (VxReal32)(135 * M_PI / 180)};
  for (VxUInt32 mask : {0x2D637u, 0x1637u, 0x2D607u, 0x3F607u}) {
    VxSphericalCoord list[20];
    const VxUInt32 n = CVxSpeakerPan::BuildSphericalSpeakerList(mask, a, (VxReal32)(45 * M_PI / 180), list);
    void* m = nullptr;
    VxVBAP::PushVertices(VxFXMemAlloc::GetUpper(), list, n, m);
    ASSERT_NE(nullptr, m);
    const VxVBAPMap* pMap = static_cast<const VxVBAPMap*>(m);
    std::vector<Dir> dirs = Directions(300);
    dirs.push_back({0, 0, -1});
    dirs.push_back({0.0001f, -0.0002f, -1});
    dirs.push_back({0, 0, 1});
    dirs.push_back({3, -1, 2});  // not of unit length
    VxUInt8 remap[20];
    for (VxUInt32 j = 0; j < n; ++j) remap[j] = (VxUInt8)(n - 1 - j);
    for (const Dir& d : dirs) {
      VxReal32 ref[20], got[20];
      pMap->ComputeVBAPSquared(d.x, d.y, d.z, n, ref);
      pMap->ComputeVBAPSquaredSIMD(d.x, d.y, d.z, n, got);
      for (VxUInt32 j = 0; j < n; ++j)
        ASSERT_NEAR(ref[j], got[j], 1e-6f * (1 + ref[j])) << std::hex << mask << std::dec << " (" << d.x << ", " << d.y << ", "
                                                          << d.z << ") channel " << j;
      // Weighted and remapped on top of what the row holds.
      VxReal32 row[20];
      for (VxUInt32 j = 0; j < n; ++j) row[j] = 0.125f * (VxReal32)j;
      const VxReal32 l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      pMap->AccumulateVBAPSquaredSIMD(d.x, d.y, d.z, 1.0f / l, n, 0.3f, remap, row);
      for (VxUInt32 j = 0; j < n; ++j)
        ASSERT_NEAR(0.125f * (VxReal32)remap[j] + 0.3f * ref[j], row[remap[j]], 1e-6f) << std::hex << mask << " channel " << j;
    }
    // Too few output channels: nothing at all.
    VxReal32 row[20] = {};
    pMap->AccumulateVBAPSquaredSIMD(0, 0, 1, 1.0f, n - 2, 1.0f, nullptr, row);
    for (VxUInt32 j = 0; j < n; ++j) EXPECT_EQ(0.0f, row[j]);
    VxVBAP::Term(VxFXMemAlloc::GetUpper(), m);
  }
}

// The zero-spread point and the sphere transformations built with the vector unit's estimates
// against the exact scalar builders, over random positions and frames and at the poles.
TEST(VxPanFourWide, SphereTransformsMatchTheScalarBuilders) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-3.0f, 3.0f);
  std::vector<VxVector> positions = {{0, 0, 0}, {0, 0, 2}, {0, 0, -2}, {1e-5f, 0, -1}, {0, 3, 0}, {-2, 0, 0}, {1e-4f, 1e-4f, 5}};
  for (int i = 0; i < 300; ++i) positions.push_back({u(rng), u(rng), u(rng)});
  for (const VxVector& p : positions) {
    VxTransform t;
    t.position = p;
    // A turned emitter frame: front and top orthonormal.
    const double yaw = u(rng), pitch = 0.3 * u(rng);
    t.front = VxVector{(VxReal32)(std::sin(yaw) * std::cos(pitch)), (VxReal32)std::sin(pitch), (VxReal32)(std::cos(yaw) * std::cos(pitch))};
    t.top = VxVector{(VxReal32)(-std::sin(yaw) * std::sin(pitch)), (VxReal32)std::cos(pitch), (VxReal32)(-std::cos(yaw) * std::sin(pitch))};
    alignas(16) VxReal32 ref[8], got[8];
    SpeakerPan::GenPointsForZeroSpread(2, t, ref);
    SpeakerPan::GenPointsForZeroSpreadSIMD(2, t, got);
    for (int j = 0; j < 8; ++j) {
      if (j % 4 == 3) continue;  // w is never read
      ASSERT_NEAR(ref[j], got[j], 2e-6f) << "(" << p.X << ", " << p.Y << ", " << p.Z << ") " << j;
    }
    VxRotation3 rd, q, rd4, q4;
    SpeakerPan::BuildSphereTransformations(t, rd, q);
    SpeakerPan::BuildSphereTransformationsSIMD(t, rd4, q4);
    for (int j = 0; j < 9; ++j) {
      ASSERT_NEAR(rd.m[j], rd4.m[j], 1e-5f) << "Rd (" << p.X << ", " << p.Y << ", " << p.Z << ") " << j;
      ASSERT_NEAR(q.m[j], q4.m[j], 1e-5f) << "Q (" << p.X << ", " << p.Y << ", " << p.Z << ") " << j;
    }
  }
}

// A point source (spread 0) through the whole four-wide panner against its scalar twin: the
// one-point arc and triangle searches and the row normalisation, on planar layouts and layouts
// with heights, for the centre shares that take one or both pan caches. Both end in the 12-bit
// square-root estimate, which steps by 2.4e-4 at 1.0: a last-bit difference in a power can show
// as that much.
TEST(VxPanFourWide, APointSourceMatchesTheScalarPanner) {
  vxtest::ScopedMemoryMgr mem;
  CVxSpeakerPan::SpeakerInfo info;
  const VxReal32 angles[] = {30, 90, 135};
  ASSERT_EQ(VX_Success, info.SetSpeakerAngles(angles, 3, 45.0f));
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-2.0f, 2.0f);
  for (VxUInt32 outMask : {0x3u, 0x7u, 0x60Fu, 0x63Fu, 0x2D63Fu, 0x1637u, 0x2D607u})
    for (VxUInt32 inMask : {0x4u, 0x3u, 0x607u})
      for (VxReal32 centre : {0.0f, 0.5f, 1.0f})
        for (VxUInt32 sel : {~0u, 0x5u})  // every channel; the left and centre ones only
          for (int k = 0; k < 40; ++k) {
            // The listener's own position and the poles first (the direction's special cases).
            static const VxVector kFixed[] = {{0, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, -1}, {0, 1e-5f, -1}, {1e-5f, 1, 0}};
            VxTransform t;
            t.position = k < 6 ? kFixed[k] : VxVector{u(rng), u(rng), u(rng)};
            const VxChannelConfig in = VxChannelConfig::Standard(inMask), out = VxChannelConfig::Standard(outMask);
            const VxUInt32 size = VX::SpeakerVolumes::Matrix::GetNumElements(in.uNumChannels, out.uNumChannels);
            std::vector<VxReal32> a(size, 0.0f), b(size, 0.0f);
            CVxSpeakerPan::GetSpeakerVolumes(t, centre, 0.0f, 0.0f, a.data(), in, sel, out, &info);
            CVxSpeakerPan::GetSpeakerVolumesScalar(t, centre, 0.0f, 0.0f, b.data(), in, sel, out, &info);
            VxReal32 sum = 0.0f;
            for (VxUInt32 i = 0; i < size; ++i) {
              ASSERT_NEAR(b[i], a[i], 5e-4f) << std::hex << inMask << " to " << outMask << " sel " << sel << std::dec << " centre "
                                             << centre << " (" << t.position.X << ", " << t.position.Y << ", " << t.position.Z
                                             << ") " << i;
              sum += b[i];
            }
            if (inMask & sel) {
              EXPECT_GT(sum, 0.5f);  // something was panned
            }
          }
}

namespace {
// Planar VBAP of direction t (degrees) on a ring of speakers (azimuths in degrees, one pan
// position each, in ring order), worked out in double: between the neighbours at t1 and t2 the
// gains are sin(t2 - t) and sin(t - t1) over sin(t2 - t1); each position gets its power share
// times in_w.
void AddRingVbapPower(double in_t, const double* in_az, const int* in_pos, int in_n, double in_w, double* io_power) {
  const double kDeg = 3.14159265358979323846 / 180.0;
  for (int k = 0; k < in_n; ++k) {
    const double t1 = in_az[k];
    double t2 = in_az[(k + 1) % in_n], t = in_t;
    while (t2 <= t1) t2 += 360.0;
    while (t < t1) t += 360.0;
    if (t > t2) continue;
    const double d = std::sin((t2 - t1) * kDeg);
    const double g1 = std::sin((t2 - t) * kDeg) / d, g2 = std::sin((t - t1) * kDeg) / d;
    io_power[in_pos[k]] += in_w * g1 * g1 / (g1 * g1 + g2 * g2);
    io_power[in_pos[(k + 1) % in_n]] += in_w * g2 * g2 / (g1 * g1 + g2 * g2);
    return;
  }
}
}  // namespace

// A point source on 5.1 against planar VBAP worked out here: the centre share c of the power on
// the ring with the centre, 1 - c on the ring without it, the volumes the powers rooted. Each
// direction at lengths from 1e-19 to 1.8e19 and above the plane: the panner's direction does not
// depend on how far the emitter is (no power overflows or rounds to zero); the rear arc (past the
// first four), the arcs next to the centre and directions on a speaker are all found.
TEST(VxPanFourWide, APointSourceAtAnyDistanceFollowsPlanarVbap) {
  vxtest::ScopedMemoryMgr mem;
  CVxSpeakerPan::SpeakerInfo info;
  const VxReal32 angles[] = {30, 90, 135};
  ASSERT_EQ(VX_Success, info.SetSpeakerAngles(angles, 3, 45.0f));
  // Pan positions FL FR FC SL SR at -30, 30, 0, -side and side degrees: the side pair sits
  // half-way between the second and third angles.
  const double kPi = 3.14159265358979323846, side = 90.0 + (135.0 - 90.0) / 2.0;
  const double withCentre[5] = {-side, -30.0, 0.0, 30.0, side}, noCentre[4] = {-side, -30.0, 30.0, side};
  const int withCentrePos[5] = {3, 0, 2, 1, 4}, noCentrePos[4] = {3, 0, 1, 4};
  const VxChannelConfig in = VxChannelConfig::Standard(0x4), out = VxChannelConfig::Standard(0x60F);
  const VxUInt32 size = VX::SpeakerVolumes::Matrix::GetNumElements(1, out.uNumChannels);
  for (double dir : {-17.0, 10.0, 100.0, 180.0, -150.0, 30.0, -side, 0.0})
    for (double c : {1.0, 0.5, 0.0}) {
      double ref[5] = {0, 0, 0, 0, 0};
      AddRingVbapPower(dir, withCentre, withCentrePos, 5, c, ref);
      AddRingVbapPower(dir, noCentre, noCentrePos, 4, 1.0 - c, ref);
      for (double len : {1e-19, 3e-12, 1.0, 4e11, 1e19, 1.8e19})
        for (double el : {0.0, 0.4}) {
          VxTransform t;
          const double r = dir * kPi / 180.0;
          t.position = VxVector{(VxReal32)(len * std::cos(el) * std::sin(r)), (VxReal32)(len * std::sin(el)),
                                (VxReal32)(len * std::cos(el) * std::cos(r))};
          std::vector<VxReal32> a(size, 0.0f);
          CVxSpeakerPan::GetSpeakerVolumes(t, (VxReal32)c, 0.0f, 0.0f, a.data(), in, ~0u, out, &info);
          for (VxUInt32 j = 0; j < 5; ++j)
            ASSERT_NEAR(std::sqrt(ref[j]), a[j], 1e-3)
                << "direction " << dir << " centre " << c << " length " << len << " elevation " << el << " channel " << j;
          EXPECT_EQ(0.0f, a[5]) << "the LFE takes no share";
        }
    }
}

// What a row holds past the panned channels (the LFE's slot, the padding to four) is no gain:
// whatever it holds, the four-wide panner's gains are the scalar twin's. The rows of 5.1.4 and
// 7.1.4 are normalised by their sum, which must not take those slots in.
TEST(VxPanFourWide, TheSlotsPastThePannedChannelsDoNotReachTheGains) {
  vxtest::ScopedMemoryMgr mem;
  CVxSpeakerPan::SpeakerInfo info;
  const VxReal32 angles[] = {30, 90, 135};
  ASSERT_EQ(VX_Success, info.SetSpeakerAngles(angles, 3, 45.0f));
  for (VxUInt32 outMask : {0x607u, 0x60Fu, 0x2D60Fu, 0x2D63Fu})
    for (const VxVector& pos : {VxVector{0.3f, 0.4f, 1.0f}, VxVector{-1.0f, 0.8f, -0.2f}, VxVector{0.5f, -0.3f, 0.1f}}) {
      const VxChannelConfig in = VxChannelConfig::Standard(0x4), out = VxChannelConfig::Standard(outMask);
      const VxUInt32 n = out.RemoveLFE().uNumChannels, padded = VX::SpeakerVolumes::Vector::GetNumElements(out.uNumChannels);
      ASSERT_LT(n, padded) << std::hex << outMask;
      // The panned channels start at 0, as the panner expects; the slots past them hold a large value.
      std::vector<VxReal32> a(padded, 0.0f), b(padded, 0.0f);
      for (VxUInt32 i = n; i < padded; ++i) a[i] = b[i] = 1.0e6f;
      VxTransform t;
      t.position = pos;
      CVxSpeakerPan::GetSpeakerVolumes(t, 0.5f, 0.0f, 0.0f, a.data(), in, ~0u, out, &info);
      CVxSpeakerPan::GetSpeakerVolumesScalar(t, 0.5f, 0.0f, 0.0f, b.data(), in, ~0u, out, &info);
      VxReal32 power = 0.0f;
      for (VxUInt32 i = 0; i < n; ++i) {
        ASSERT_NEAR(b[i], a[i], 5e-4f) << std::hex << outMask << std::dec << " channel " << i;
        power += b[i] * b[i];
      }
      // Constant power over the panned channels: each gain is a square root taken through two
      // estimates, so its square (the power) lies within four estimates' bound of 1.
      EXPECT_NEAR(1.0f, power, vxtest::EstimateBound(4) + 1e-5) << std::hex << outMask;
    }
}
