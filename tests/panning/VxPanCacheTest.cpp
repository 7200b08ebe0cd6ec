// Speaker information of a device: angle rules and storage, planar pan caches checked against
// the ring directions, spherical caches and what a failed rebuild leaves, spread point sets.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "memory/VxFXMemAlloc.h"
#include "panning/VxSpeakerPan.h"
#include "support/AssertRecorder.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"

namespace {
constexpr double kDeg = M_PI / 180.0;
const VxReal32 kDefault[3] = {45.0f, 90.0f, 135.0f};
}  // namespace

TEST(VxSpeakerAngles, TheRulesOfASideOfAngles) {
  const struct {
    std::vector<VxReal32> angles;
    VXRESULT result;
    VxReal32 gap;
  } kCases[] = {
      {{45, 90, 135}, VX_Success, 45},  // front 45, steps 45, rear 90
      {{30, 110, 140}, VX_Success, 30},
      {{60}, VX_Success, 60},  // no rear gap with one angle
      {{4, 90, 135}, VX_InvalidParameter, 0},
      {{45, 90, 178}, VX_InvalidParameter, 0},  // rear gap 4
      {{45, 45, 135}, VX_Fail, 0},
      {{90, 100, 120}, VX_Fail, 0},
      {{45, 30, 135}, VX_Fail, 0},
      {{45, 90, 180}, VX_Fail, 0},
  };
  for (const auto& c : kCases) {
    VxReal32 gap = -1;
    EXPECT_EQ(c.result, CVxSpeakerPan::ValidateSpeakerAngles(c.angles.data(), (VxUInt32)c.angles.size(), &gap)) << c.angles[0];
    if (c.result == VX_Success) {
      EXPECT_FLOAT_EQ(c.gap, gap);
    }
    VxReal32 rad[3], gapRad = 0;
    EXPECT_EQ(c.result, CVxSpeakerPan::SetSpeakerAngles(c.angles.data(), (VxUInt32)c.angles.size(), rad, gapRad));
    if (c.result == VX_Success) {
      EXPECT_NEAR(c.gap * kDeg, gapRad, 1e-6);
      EXPECT_NEAR(c.angles[0] * kDeg, rad[0], 1e-6);
    }
  }
}

TEST(VxSpeakerAngles, TheDeviceKeepsItsAnglesOnFailureAndReportsThemInDegrees) {
  vxtest::ScopedMemoryMgr mem;
  CVxSpeakerPan::SpeakerInfo info;
  VxUInt32 n = 0;
  VxReal32 h = 0;
  info.GetSpeakerAngles(nullptr, n, h);
  EXPECT_EQ(3u, n);
  ASSERT_EQ(VX_Success, info.SetSpeakerAngles(kDefault, 3, 30.0f));
  EXPECT_NEAR(1.0 / (45.0 * kDeg), info.GetInvMinAngleBetweenSpeakers(), 1e-4);
  {
    vxtest::AssertRecorder rec;
    EXPECT_EQ(VX_InvalidParameter, info.SetSpeakerAngles(kDefault, 3, 91.0f));
    EXPECT_TRUE(rec.Saw("Invalid height layer angle"));
  }
  const VxReal32 bad[3] = {45, 45, 135};
  EXPECT_EQ(VX_Fail, info.SetSpeakerAngles(bad, 3, 20.0f));
  VxReal32 out[5] = {};
  n = 5;
  info.GetSpeakerAngles(out, n, h);
  EXPECT_EQ(3u, n);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(kDefault[i], out[i], 1e-4);
  EXPECT_NEAR(30.0, h, 1e-4);
  // Fewer angles than stored replace the first ones only.
  const VxReal32 front[1] = {30};
  ASSERT_EQ(VX_Success, info.SetSpeakerAngles(front, 1, 30.0f));
  n = 3;
  info.GetSpeakerAngles(out, n, h);
  EXPECT_NEAR(30.0, out[0], 1e-4);
  EXPECT_NEAR(90.0, out[1], 1e-4);
  EXPECT_NEAR(135.0, out[2], 1e-4);
}

TEST(VxPanCache, PlanarRecordsInvertEachArcOfTheRing) {
  vxtest::ScopedMemoryMgr mem;
  CVxSpeakerPan::SpeakerInfo info;
  EXPECT_EQ(nullptr, info.GetPanCache(VxChannelConfig::Standard(0x607)));
  EXPECT_EQ(0u, info.NumPanCaches());
  const VxReal32 angles[3] = {30, 90, 135};
  ASSERT_EQ(VX_Success, info.SetSpeakerAngles(angles, 3, 45.0f));
  const double m = 112.5;
  const struct {
    VxUInt32 mask;
    std::vector<double> ring;
  } kCases[] = {
      {0x3, {-30, 30, 135, -135, -30}},
      {0x7, {-30, 0, 30, 135, -135, -30}},
      {0x603, {-m, -30, 30, m, -m}},
      {0x607, {-m, -30, 0, 30, m, -m}},
      {0x633, {-135, -90, -30, 30, 90, 135, -135}},
      {0x637, {-135, -90, -30, 0, 30, 90, 135, -135}},
  };
  for (const auto& c : kCases) {
    const VxChannelConfig cfg = VxChannelConfig::Standard(c.mask);
    const VxReal32* rec = static_cast<const VxReal32*>(info.GetPanCache(cfg));
    ASSERT_NE(nullptr, rec);
    const VxUInt32 arcs = CVxSpeakerPan::GetNum2dArcs(cfg.uNumChannels);
    ASSERT_EQ(c.ring.size(), arcs + 1);
    for (VxUInt32 i = 0; i < arcs; ++i) {
      // The record times each end of its arc gives (1, 0) and (0, 1).
      const double bx = std::sin(c.ring[i] * kDeg), bz = std::cos(c.ring[i] * kDeg);
      const double cx = std::sin(c.ring[i + 1] * kDeg), cz = std::cos(c.ring[i + 1] * kDeg);
      EXPECT_NEAR(1.0, rec[4 * i] * bx + rec[4 * i + 1] * bz, 1e-5) << std::hex << c.mask << " arc " << i;
      EXPECT_NEAR(0.0, rec[4 * i + 2] * bx + rec[4 * i + 3] * bz, 1e-5);
      EXPECT_NEAR(0.0, rec[4 * i] * cx + rec[4 * i + 1] * cz, 1e-5);
      EXPECT_NEAR(1.0, rec[4 * i + 2] * cx + rec[4 * i + 3] * cz, 1e-5);
    }
  }
  // Ring position 0 of the 5-channel ring (-112.5) is the left surround, channel 3.
  EXPECT_EQ(3, CVxSpeakerPan::Vbap2dIndices[4][0]);
  EXPECT_EQ(1, CVxSpeakerPan::Vbap2dIndices[1][2]);  // stereo rear positions fold back: 1, then 0
  EXPECT_EQ(0, CVxSpeakerPan::Vbap2dIndices[1][3]);
}

TEST(VxPanCache, SphericalSpeakerListHasOneRecordPerChannelInChannelOrder) {
  const VxReal32 a[3] = {0.5f, 1.5f, 2.3f};
  const VxReal32 h = 0.7f, m = 1.5f + 0.4f;
  VxSphericalCoord list[20];
  // 7.1.4 without LFE, then a layout with both height back centre and right.
  ASSERT_EQ(11u, CVxSpeakerPan::BuildSphericalSpeakerList(0x2D637, a, h, list));
  const VxReal32 kAz[11] = {a[0], -a[0], 0, a[2], -a[2], a[1], -a[1], a[0], -a[0], a[2], -a[2]};
  for (int i = 0; i < 11; ++i) {
    EXPECT_FLOAT_EQ(kAz[i], list[i].theta) << i;
    EXPECT_FLOAT_EQ(i < 7 ? 0.0f : h, list[i].phi) << i;
  }
  ASSERT_EQ(6u, CVxSpeakerPan::BuildSphericalSpeakerList(0x30603, a, h, list));
  EXPECT_FLOAT_EQ(m, list[2].theta);
  EXPECT_FLOAT_EQ(0.0f, list[4].theta);  // height back centre
  EXPECT_FLOAT_EQ(-a[2], list[5].theta);
}

TEST(VxPanCache, ChangingAnglesRebuildsPanCachesAndEmptiesSpreadSets) {
  vxtest::ScopedMemoryMgr mem;
  CVxSpeakerPan::SpeakerInfo info;
  ASSERT_EQ(VX_Success, info.SetSpeakerAngles(kDefault, 3, 45.0f));
  const VxChannelConfig planar = VxChannelConfig::Standard(0x607), sphere = VxChannelConfig::Standard(0x2D637);
  ASSERT_NE(nullptr, info.GetPanCache(planar));
  ASSERT_NE(nullptr, info.GetPanCache(sphere));
  ASSERT_NE(nullptr, info.GetSpreadCache(1, true));
  ASSERT_NE(nullptr, info.GetSpreadCache(2, false));
  EXPECT_EQ(2u, info.NumSpreadCaches());
  const VxReal32 angles[3] = {30, 110, 150};
  ASSERT_EQ(VX_Success, info.SetSpeakerAngles(angles, 3, 45.0f));
  EXPECT_EQ(2u, info.NumPanCaches());
  EXPECT_TRUE(info.HasPanCacheEntry(planar));
  EXPECT_TRUE(info.HasPanCacheEntry(sphere));
  EXPECT_EQ(0u, info.NumSpreadCaches());
  // The planar records now follow the new front angle: arc 1 runs from -30 to 0.
  const VxReal32* rec = static_cast<const VxReal32*>(info.GetPanCache(planar));
  EXPECT_NEAR(1.0, rec[4] * std::sin(-30 * kDeg) + rec[5] * std::cos(-30 * kDeg), 1e-5);
}

// Planar caches, and the first layouts with heights, are read without the lock once built: what
// the read finds must follow every rebuild and every release of the caches, never a freed cache.
TEST(VxPanCache, ALockFreeCacheReadFollowsReleaseAndRebuild) {
  vxtest::ScopedMemoryMgr mem;
  for (VxUInt32 mask : {0x607u, 0x2D637u}) {
    SCOPED_TRACE(mask);
    CVxSpeakerPan::SpeakerInfo info;
    ASSERT_EQ(VX_Success, info.SetSpeakerAngles(kDefault, 3, 45.0f));
    const VxChannelConfig config = VxChannelConfig::Standard(mask);
    void* pFirst = info.GetPanCache(config);
    ASSERT_NE(nullptr, pFirst);
    EXPECT_EQ(pFirst, info.GetPanCache(config));  // the slot's copy is the entry's cache
    info.Term();  // angles and caches freed
    EXPECT_EQ(nullptr, info.GetPanCache(config));
    EXPECT_EQ(0u, info.NumPanCaches());
    const VxReal32 angles[3] = {30, 110, 150};
    ASSERT_EQ(VX_Success, info.SetSpeakerAngles(angles, 3, 45.0f));
    void* pRebuilt = info.GetPanCache(config);
    ASSERT_NE(nullptr, pRebuilt);
    EXPECT_TRUE(info.HasPanCacheEntry(config));
    if (mask == 0x607u) {
      const VxReal32* rec = static_cast<const VxReal32*>(pRebuilt);
      EXPECT_NEAR(1.0, rec[4] * std::sin(-30 * kDeg) + rec[5] * std::cos(-30 * kDeg), 1e-5);
    }
    info.DestroyPanCaches();
    EXPECT_EQ(0u, info.NumPanCaches());
    EXPECT_NE(nullptr, info.GetPanCache(config));  // built again, not the freed one
    EXPECT_EQ(1u, info.NumPanCaches());
  }
}

// More layouts with heights than there are lock-free slots: each read answers its own layout's
// cache, from a slot or through the lock.
TEST(VxPanCache, EveryLayoutWithHeightsReadsItsOwnCache) {
  vxtest::ScopedMemoryMgr mem;
  CVxSpeakerPan::SpeakerInfo info;
  ASSERT_EQ(VX_Success, info.SetSpeakerAngles(kDefault, 3, 45.0f));
  std::vector<VxChannelConfig> configs;
  for (VxUInt32 plane : {0x603u, 0x607u, 0x637u})
    for (VxUInt32 heights : {0x5000u, 0x2D000u, 0x2D800u, 0x5800u}) configs.push_back(VxChannelConfig::Standard(plane | heights));
  std::vector<void*> first;
  for (const VxChannelConfig& c : configs) first.push_back(info.GetPanCache(c));
  for (size_t i = 0; i < configs.size(); ++i) {
    ASSERT_NE(nullptr, first[i]) << std::hex << configs[i].uChannelMask;
    for (size_t j = 0; j < i; ++j) EXPECT_NE(first[j], first[i]);
  }
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < configs.size(); ++i) EXPECT_EQ(first[i], info.GetPanCache(configs[i])) << std::hex << configs[i].uChannelMask;
  EXPECT_EQ(configs.size(), (size_t)info.NumPanCaches());
}

// A spherical cache whose rebuild fails after new angles frees its old map and is dropped, so
// that the next request builds it again (the memory manager's end-of-scope check sees a leak).
TEST(VxPanCache, AFailedSphericalRebuildFreesTheOldMapAndDropsTheEntry) {
  vxtest::ScopedMemoryMgr mem(vxtest::ScopedMemoryMgr::Hooks_Failing);
  {
    CVxSpeakerPan::SpeakerInfo info;
    ASSERT_EQ(VX_Success, info.SetSpeakerAngles(kDefault, 3, 45.0f));
    const VxChannelConfig sphere = VxChannelConfig::Standard(0x2D637);
    ASSERT_NE(nullptr, info.GetPanCache(sphere));
    const VxReal32 angles[3] = {30, 110, 150};
    vxtest::FailingMemHooks::Reset();
    vxtest::FailingMemHooks::FailFromCall(2);  // the new angle list succeeds, the new map does not
    EXPECT_EQ(VX_Success, info.SetSpeakerAngles(angles, 3, 45.0f));
    vxtest::FailingMemHooks::Disarm();
    EXPECT_FALSE(info.HasPanCacheEntry(sphere));
    EXPECT_EQ(0u, info.NumPanCaches());
    void* pMap = info.GetPanCache(sphere);
    ASSERT_NE(nullptr, pMap);
    EXPECT_EQ(12, static_cast<VxVBAPMap*>(pMap)->NumVertices());
  }
}

TEST(VxPanCache, APanCacheThatCannotBeBuiltLeavesNoEntry) {
  vxtest::ScopedMemoryMgr mem(vxtest::ScopedMemoryMgr::Hooks_Failing);
  CVxSpeakerPan::SpeakerInfo info;
  ASSERT_EQ(VX_Success, info.SetSpeakerAngles(kDefault, 3, 45.0f));
  for (VxUInt32 mask : {0x607u, 0x2D637u}) {
    for (VxUInt32 call = 1; call <= 3; ++call) {
      vxtest::FailingMemHooks::Reset();
      vxtest::FailingMemHooks::FailOnCall(call);
      void* p = info.GetPanCache(VxChannelConfig::Standard(mask));
      vxtest::FailingMemHooks::Disarm();
      EXPECT_EQ(p != nullptr, info.HasPanCacheEntry(VxChannelConfig::Standard(mask))) << std::hex << mask << " " << call;
      info.DestroyPanCaches();
    }
  }
  vxtest::FailingMemHooks::Reset();
  vxtest::FailingMemHooks::FailFromCall(1);
  EXPECT_EQ(VX_Fail, info.EnsurePanCacheExists(VxChannelConfig::Standard(0x60F)));
  EXPECT_EQ(nullptr, info.GetSpreadCache(1, true));
  EXPECT_EQ(0u, info.NumSpreadCaches());
  vxtest::FailingMemHooks::Disarm();
  // 5.1 needs its 5.0 and its 4.0 caches.
  EXPECT_EQ(VX_Success, info.EnsurePanCacheExists(VxChannelConfig::Standard(0x60F)));
  EXPECT_TRUE(info.HasPanCacheEntry(VxChannelConfig::Standard(0x607)));
  EXPECT_TRUE(info.HasPanCacheEntry(VxChannelConfig::Standard(0x603)));
}

TEST(VxSpreadCache, PointSetsCoverTheChannelsShare) {
  vxtest::ScopedMemoryMgr mem;
  CVxSpeakerPan::SpeakerInfo info;
  const VxReal32 a30[3] = {30, 90, 150};  // smallest gap 30
  ASSERT_EQ(VX_Success, info.SetSpeakerAngles(a30, 3, 45.0f));
  // 3D, one channel: alpha = pi, c = int(6 + 1.01) = 7, rounded to 8 rings of 8 points.
  CVxSpeakerPan::PointArray* p = info.GetSpreadCache(1, true);
  ASSERT_NE(nullptr, p);
  ASSERT_EQ(64u * 4, p->Length());
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p->Data()) % 16);
  for (VxUInt32 r = 0; r < 8; ++r) {
    const double z = -1.0 + 2.0 * (r + 0.5) / 8.0;
    for (VxUInt32 j = 0; j < 8; ++j) {
      const VxReal32* v = p->Data() + 4 * (8 * r + j);
      const double rho = std::sqrt(1 - z * z), phi = j * M_PI / 4;
      EXPECT_NEAR(rho * std::cos(phi), v[0], 1e-5);
      EXPECT_NEAR(rho * std::sin(phi), v[1], 1e-5);
      EXPECT_NEAR(z, v[2], 1e-5);
    }
  }
  const VxReal32 a60[1] = {60};
  ASSERT_EQ(VX_Success, info.SetSpeakerAngles(a60, 1, 45.0f));
  // 2D, two channels at 60: alpha = pi/2, c = int(1.5 + 1.01) = 2, rounded to 4 points.
  p = info.GetSpreadCache(2, false);
  ASSERT_NE(nullptr, p);
  ASSERT_EQ(16u, p->Length());
  const double kAngles[4] = {-67.5, -22.5, 22.5, 67.5};
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(std::sin(kAngles[k] * kDeg), p->Data()[4 * k], 1e-5) << k;
    EXPECT_NEAR(std::cos(kAngles[k] * kDeg), p->Data()[4 * k + 2], 1e-5) << k;
  }
}

// Points read again come from their slot, as they were made; new speaker angles (another smallest
// gap, so other point counts) and a release empty the slots with the caches, so that the next
// read makes the points of the angles in force.
TEST(VxPanCache, SpreadPointsReadAgainFollowTheAnglesInForce) {
  vxtest::ScopedMemoryMgr mem;
  CVxSpeakerPan::SpeakerInfo info;
  // Planar points of one input: the half turn over the smallest gap (+1.01), to a multiple of 4.
  auto planarCount = [](double in_gapDeg) {
    const VxUInt32 c = (VxUInt32)((VxReal32)(M_PI / (in_gapDeg * kDeg)) + 1.01f);
    return 4 * ((c + 3) & ~3u);
  };
  const VxReal32 a30[3] = {30, 110, 150}, a15[3] = {15, 110, 150};
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(VX_Success, info.SetSpeakerAngles(round ? a15 : a30, 3, 45.0f));
    const VxUInt32 uWant = planarCount(round ? 15.0 : 30.0);
    for (bool b3D : {false, true}) {
      const CVxSpeakerPan::SpeakerInfo::SpreadPoints first = info.GetSpreadPoints(1, b3D);
      const CVxSpeakerPan::SpeakerInfo::SpreadPoints again = info.GetSpreadPoints(1, b3D);
      ASSERT_NE(nullptr, first.pData);
      EXPECT_EQ(first.pData, again.pData);
      EXPECT_EQ(first.uLength, again.uLength);
      const CVxSpeakerPan::PointArray* p = info.GetSpreadCache(1, b3D);
      ASSERT_NE(nullptr, p);
      EXPECT_EQ(p->Data(), again.pData);
      EXPECT_EQ(p->Length(), again.uLength);
      if (!b3D) {
        EXPECT_EQ(uWant, again.uLength);
      }
    }
  }
  info.Term();
  ASSERT_EQ(VX_Success, info.SetSpeakerAngles(a30, 3, 45.0f));
  EXPECT_EQ(planarCount(30.0), info.GetSpreadPoints(1, false).uLength);
}

// Voice and bus jobs pan beside each other: a job that reads spread points while others make
// their first points of other channel counts reads its own points, whole (the table the points
// live in grows and shifts as points are made).
TEST(VxSpreadCacheConcurrency, PointsReadWhileOthersAreMadeAreTheirOwn) {
  vxtest::ScopedMemoryMgr mem;
  CVxSpeakerPan::SpeakerInfo info;
  const VxReal32 a30[3] = {30, 90, 150};
  constexpr VxUInt32 kCounts = 12, kThreads = 8;
  // The points of every count, 2D and 3D, made one at a time.
  ASSERT_EQ(VX_Success, info.SetSpeakerAngles(a30, 3, 45.0f));
  std::vector<std::vector<VxReal32>> want(2 * kCounts);
  for (VxUInt32 k = 0; k < 2 * kCounts; ++k) {
    const CVxSpeakerPan::SpeakerInfo::SpreadPoints p = info.GetSpreadPoints(k / 2 + 1, (k & 1) != 0);
    ASSERT_NE(nullptr, p.pData) << k;
    want[k].assign(p.pData, p.pData + p.uLength);
  }
  for (int round = 0; round < 40; ++round) {
    ASSERT_EQ(VX_Success, info.SetSpeakerAngles(a30, 3, 45.0f));  // empties the spread caches
    ASSERT_EQ(0u, info.NumSpreadCaches());
    std::atomic<VxUInt32> ready{0};
    std::atomic<VxUInt32> wrong{0};
    std::vector<std::thread> threads;
    for (VxUInt32 t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t]() {
        ++ready;
        while (ready.load() < kThreads) {
        }
        // Each thread its own order over every key, so that first uses meet.
        for (VxUInt32 i = 0; i < 2 * kCounts; ++i) {
          const VxUInt32 k = (i * 7 + t * 5) % (2 * kCounts);
          const CVxSpeakerPan::SpeakerInfo::SpreadPoints p = info.GetSpreadPoints(k / 2 + 1, (k & 1) != 0);
          if (!p.pData || std::vector<VxReal32>(p.pData, p.pData + p.uLength) != want[k]) ++wrong;
        }
      });
    }
    for (std::thread& th : threads) th.join();
    ASSERT_EQ(0u, wrong.load()) << "round " << round;
    EXPECT_EQ(2 * kCounts, info.NumSpreadCaches());
  }
}
