// The VBAP map on layouts with height, against gains solved from the speaker vectors in double.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "memory/VxFXMemAlloc.h"
#include "panning/VxSpeakerPan.h"
#include "panning/VxVBAP.h"
#include "support/ScopedMemoryMgr.h"

namespace {
constexpr double kDeg = M_PI / 180.0;

// Owns one built map and releases it through the allocator that built it. The tests declare the
// memory manager before the map, so the map is destroyed first, while the manager still exists.
struct Map {
  VxVBAPMap* p = nullptr;
  explicit Map(const std::vector<VxSphericalCoord>& in_s) {
    // Starts null, so a build that hands nothing back leaves p null; the tests assert p before
    // they use it.
    void* m = nullptr;
    VxVBAP::PushVertices(VxFXMemAlloc::GetUpper(), in_s.data(), (VxUInt32)in_s.size(), m);
    p = static_cast<VxVBAPMap*>(m);
  }
  ~Map() {
    if (p) VxVBAP::Term(VxFXMemAlloc::GetUpper(), p);
  }
};

std::vector<VxSphericalCoord> Layout714() {
  const VxReal32 a[3] = {(VxReal32)(30 * kDeg), (VxReal32)(90 * kDeg), (VxReal32)(135 * kDeg)};
  VxSphericalCoord list[20];
  // The mask leaves out the LFE bit (0x8) and has 11 bits set, which is why the tests ask for
  // gains on 11 channels. The list is only as long as the returned count.
  const VxUInt32 n = CVxSpeakerPan::BuildSphericalSpeakerList(0x2D637, a, (VxReal32)(45 * kDeg), list);
  return std::vector<VxSphericalCoord>(list, list + n);
}

// The frame here differs from that of the emitter transforms: x is ahead, y is at azimuth +90
// degrees and z is up. The elevation is measured from the horizon.
void Unit(double az, double el, double* v) {
  v[0] = std::cos(az) * std::cos(el);
  v[1] = std::sin(az) * std::cos(el);
  v[2] = std::sin(el);
}
}  // namespace

TEST(VxVbapMap, ADirectionOnASpeakerGivesItAllTheGain) {
  vxtest::ScopedMemoryMgr mem;
  const auto s = Layout714();
  Map map(s);
  ASSERT_NE(nullptr, map.p);
  // One vertex more than the 11 channels that receive gains.
  EXPECT_EQ(12, map.p->NumVertices());
  EXPECT_GT(map.p->NumTriplets(), 0u);
  EXPECT_GT(map.p->NumPairs(), 0u);
  for (size_t i = 0; i < s.size(); ++i) {
    VxReal32 g[12] = {};
    map.p->ComputeVBAP(s[i].theta, s[i].phi, 11, g);
    for (size_t j = 0; j < s.size(); ++j) EXPECT_NEAR(i == j ? 1.0 : 0.0, g[j], 0.03) << "speaker " << i << " channel " << j;
  }
}

TEST(VxVbapMap, GainsPointTheSpeakerVectorsAtTheDirection) {
  vxtest::ScopedMemoryMgr mem;
  const auto s = Layout714();
  Map map(s);
  ASSERT_NE(nullptr, map.p);
  const struct {
    double az, el;
  } kDirs[] = {{20, 25}, {-60, 30}, {150, 20}, {-100, 60}, {10, 0}, {-75, 0}, {170, -20}};
  for (const auto& d : kDirs) {
    VxReal32 g[12] = {};
    map.p->ComputeVBAP((VxReal32)(d.az * kDeg), (VxReal32)(d.el * kDeg), 11, g);
    double sum[3] = {}, power = 0;
    for (size_t i = 0; i < s.size(); ++i) {
      double v[3];
      Unit(s[i].theta, s[i].phi, v);
      // Below or on the horizon only the planar speakers answer, with their horizontal part.
      if (d.el <= 0) {
        // Height speakers must be exactly silent here; for a planar speaker the expression
        // compares zero with zero and so passes.
        EXPECT_EQ(0.0f, s[i].phi > 0 ? g[i] : 0.0f) << d.az;
        v[2] = 0;
      }
      for (int k = 0; k < 3; ++k) sum[k] += g[i] * v[k];
      power += (double)g[i] * g[i];
    }
    double t[3];
    // The target is flattened in the same way as the speaker vectors: (170, -20) is checked
    // against azimuth 170 on the horizon.
    Unit(d.az * kDeg, d.el <= 0 ? 0.0 : d.el * kDeg, t);
    const double len = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    // Stops before the division below if all gains are zero or cancel out.
    ASSERT_GT(len, 0.0) << d.az;
    // Only the direction of the summed vectors counts, so their length is divided out. A cosine of
    // 0.995 allows about 5.7 degrees.
    EXPECT_GT((sum[0] * t[0] + sum[1] * t[1] + sum[2] * t[2]) / len, 0.995) << d.az << " " << d.el;
    EXPECT_NEAR(1.0, power, 0.02) << d.az << " " << d.el;
  }
}

TEST(VxVbapMap, StraightDownIsTreatedAsStraightAheadAndBuildsAreRepeatable) {
  vxtest::ScopedMemoryMgr mem;
  const auto s = Layout714();
  Map a(s), b(s);
  ASSERT_TRUE(a.p && b.p);
  VxReal32 down[12] = {}, ahead[12] = {};
  // A vector straight down has no horizontal part and so no azimuth of its own; it must give the
  // gains of (1, 0, 0), azimuth 0.
  a.p->ComputeVBAPSquared(0.0f, 0.0f, -1.0f, 11, down);
  a.p->ComputeVBAPSquared(1.0f, 0.0f, 0.0f, 11, ahead);
  for (int i = 0; i < 11; ++i) EXPECT_FLOAT_EQ(ahead[i], down[i]) << i;
  // The counts must match before the loop, which uses the count of a to index b as well.
  ASSERT_EQ(a.p->NumTriplets(), b.p->NumTriplets());
  ASSERT_EQ(a.p->NumPairs(), b.p->NumPairs());
  for (VxUInt32 i = 0; i < a.p->NumTriplets(); ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(a.p->Triplet(i).idx[k], b.p->Triplet(i).idx[k]);
}

TEST(VxVbapMap, CollinearSpeakersFormNoTriplet) {
  vxtest::ScopedMemoryMgr mem;
  // Three speakers on one elevation line of the projection, a fourth above them.
  const std::vector<VxSphericalCoord> s = {{1, 0.0f, 0.3f}, {1, 0.4f, 0.3f}, {1, 0.8f, 0.3f}, {1, 0.4f, 1.2f}, {1, -2.5f, 0.0f}};
  Map map(s);
  ASSERT_NE(nullptr, map.p);
  for (VxUInt32 i = 0; i < map.p->NumTriplets(); ++i) {
    const VxVBAPTriplet& t = map.p->Triplet(i);
    EXPECT_FALSE(t.idx[0] == 0 && t.idx[1] == 1 && t.idx[2] == 2);
  }
}

TEST(VxVbapMap, AFailedAllocationLeavesNothing) {
  vxtest::ScopedMemoryMgr mem(vxtest::ScopedMemoryMgr::Hooks_Failing);
  const auto s = Layout714();
  // Each pass fails a different allocation, from the first to the fourth, after resetting the
  // hooks.
  for (VxUInt32 call = 1; call <= 4; ++call) {
    vxtest::FailingMemHooks::Reset();
    vxtest::FailingMemHooks::FailOnCall(call);
    void* m = nullptr;
    VxVBAP::PushVertices(VxFXMemAlloc::GetUpper(), s.data(), (VxUInt32)s.size(), m);
    // Disarmed before the release, so that the armed failure can't reach the cleanup.
    vxtest::FailingMemHooks::Disarm();
    if (m) VxVBAP::Term(VxFXMemAlloc::GetUpper(), m);  // a failed list reservation still builds
  }
}
