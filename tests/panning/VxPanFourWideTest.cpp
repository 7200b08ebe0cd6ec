// The four-wide arc search and power accumulation of the 3D panner (planar arcs, headphones, the
// VBAP map) against their one-direction scalar references, on directions spread over the sphere:
// the lanes of each partial sum must add up to what the scalar forms add for the four directions.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "memory/VxFXMemAlloc.h"
#include "panning/VxSpeakerPan.h"
#include "panning/VxVBAP.h"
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
