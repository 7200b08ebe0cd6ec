// Ducking at 48 kHz and 1024 samples a buffer (21 ms ticks): the ducked value of every tick
// against the fade curves computed here, its sum and floor, the recovery time held until the
// engine's delayed duck action runs, the values reaching the ducked bus's targets; and the
// background-music group.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>

#include "bus/VxDuckItem.h"
#include "bus/VxMixBusCtx.h"
#include "jobs/VxGlobalLock.h"
#include "tests/bus/BusTestSupport.h"

using bustest::BusEngineTest;
using bustest::DbOf;

namespace {

const double kMinus12Lin = std::pow(10.0, -12.0 / 20.0);

// Transitions in decibels run their curve on linear gains and hand back 20 x the engine's fast
// base-10 logarithm of the gain (mantissa and exponent split, a rational in the mantissa).
float FastDb(float in_x) {
  std::uint32_t u;
  std::memcpy(&u, &in_x, 4);
  const std::uint32_t mBits = (u & 0x007FFFFFu) + 0x3F800000u;
  float m;
  std::memcpy(&m, &mBits, 4);
  const float k = (float)((u << 1) >> 24) - 127.f;
  const float t = 1.1581186f * (m * m * m - 1.f) / ((m + 1.f) * (m + 1.f) * (m + 1.f));
  return 20.f * (k * 0.69314718f * 0.43429449f + t);
}
// The linear fade curve from gain g0 to g1 at tick k of n, in dB.
double LinearDb(int k, int n, double g0, double g1) { return FastDb((float)(g0 + (double)k / n * (g1 - g0))); }
// The Exp3 curve (t cubed).
double Exp3Db(int k, int n, double g0, double g1) {
  const double t = (double)k / n;
  return FastDb((float)(t * t * t * (g1 - g0) + g0));
}

class Ducking : public BusEngineTest {
 protected:
  void Play(CVxBus* in_pBus) {
    CVxBus::CounterParameters cp;
    ASSERT_EQ(VX_Success, in_pBus->IncrementPlayCount(cp, true, false));
  }
  void Stop(CVxBus* in_pBus) {
    CVxBus::CounterParameters cp;
    in_pBus->DecrementPlayCount(cp);
  }
};

TEST_F(Ducking, ALinearDuckFollowsItsCurveThenFadesBackToExactlyZero) {
  CVxBus* T = Bus(1);
  CVxBus* D = Bus(2);
  ASSERT_EQ(VX_Success, D->AddDuck(1, -12.f, 1000, 500, VxCurveInterpolation_Linear, VxPropID_Volume));
  bustest::SummingTarget voices((VxUInt64)1 << VxPropID_Volume);
  voices.RegisterParamTarget(T);
  TakeBusNotifs();
  Play(D);
  EXPECT_EQ(CVxBus::DuckPhase_Ducking, D->GetDuckPhase());
  EXPECT_EQ(1u, CountNotif(TakeBusNotifs(), 1, VxMonitorData::BusNotif_DuckingBegins));
  CVxDuckItem* pItem = T->FindDuckItem(2, VxPropID_Volume);
  ASSERT_NE(nullptr, pItem);
  for (int k = 1; k <= 48; ++k) {
    Tick();
    ASSERT_NEAR(LinearDb(k, 48, 1.0, kMinus12Lin), pItem->m_fCurrentDb, 0.01) << "tick " << k;
    // Every step reached the voices' targets as a change of the ducked volume.
    ASSERT_NEAR(T->GetDuckedVolume(VxPropID_Volume), voices.sum[VxPropID_Volume], 1e-3) << k;
  }
  EXPECT_EQ(-12.f, pItem->m_fCurrentDb);
  EXPECT_EQ(nullptr, pItem->m_pvVolumeTransition);
  Tick();
  EXPECT_EQ(-12.f, T->GetDuckedVolume(VxPropID_Volume));

  Stop(D);
  EXPECT_EQ(CVxBus::DuckPhase_None, D->GetDuckPhase());
  TakeBusNotifs();
  for (int k = 1; k <= 24; ++k) {
    Tick();
    ASSERT_NEAR(LinearDb(k, 24, kMinus12Lin, 1.0), pItem->m_fCurrentDb, 0.01) << "tick " << k;
    if (k < 24) {
      ASSERT_EQ(0u, CountNotif(TakeBusNotifs(), 1, VxMonitorData::BusNotif_DuckingEnds)) << k;
    }
  }
  EXPECT_EQ(0.f, pItem->m_fCurrentDb);
  EXPECT_EQ(1u, CountNotif(TakeBusNotifs(), 1, VxMonitorData::BusNotif_DuckingEnds));
  EXPECT_NEAR(0.f, voices.sum[VxPropID_Volume], 1e-3);
}

TEST_F(Ducking, ALog3DuckFadesOutAlongExp3) {
  CVxBus* T = Bus(1);
  CVxBus* D = Bus(2);
  ASSERT_EQ(VX_Success, D->AddDuck(1, -12.f, 1000, 500, VxCurveInterpolation_Log3, VxPropID_Volume));
  Play(D);
  CVxDuckItem* pItem = T->FindDuckItem(2, VxPropID_Volume);
  ASSERT_NE(nullptr, pItem);
  for (int k = 1; k <= 48; ++k) {
    Tick();
    ASSERT_NEAR(Exp3Db(k, 48, 1.0, kMinus12Lin), pItem->m_fCurrentDb, 0.01) << "tick " << k;
  }
  Stop(D);
}

TEST_F(Ducking, DucksAddUpAndStopAtTheirFloor) {
  CVxBus* T = Bus(1);
  CVxBus* D1 = Bus(2);
  CVxBus* D2 = Bus(3);
  ASSERT_EQ(VX_Success, D1->AddDuck(1, -6.f, 0, 0, VxCurveInterpolation_Linear, VxPropID_Volume));
  ASSERT_EQ(VX_Success, D2->AddDuck(1, -10.f, 0, 0, VxCurveInterpolation_Linear, VxPropID_Volume));
  bustest::SummingTarget voices((VxUInt64)1 << VxPropID_Volume);
  voices.RegisterParamTarget(T);
  Play(D1);
  Play(D2);
  // A zero fade applies at once, without a transition.
  EXPECT_EQ(nullptr, T->FindDuckItem(2, VxPropID_Volume)->m_pvVolumeTransition);
  EXPECT_FLOAT_EQ(-16.f, T->GetDuckedVolume(VxPropID_Volume));
  T->SetMaxDuckVolume(-12.f);
  EXPECT_FLOAT_EQ(-12.f, T->GetDuckedVolume(VxPropID_Volume));
  EXPECT_FLOAT_EQ(-12.f, voices.sum[VxPropID_Volume]);  // the floor's change was pushed too
  // Routed voices collect the ducked volume on the way up.
  VxSoundParams p;
  p.wanted.EnableDefaultProps();
  VxMutedMap muted;
  T->GetAudioParameters(p, muted, VxRTPCKey());
  EXPECT_FLOAT_EQ(-12.f, p.Volume());
  Stop(D1);
  Stop(D2);
}

TEST_F(Ducking, BusVolumeDucksReachTheBusContextAsDeltas) {
  CVxBus* T = Bus(1);
  CVxBus* D = Bus(2);
  ASSERT_EQ(VX_Success, D->AddDuck(1, -6.f, 300, 300, VxCurveInterpolation_Linear, VxPropID_BusVolume));
  CVxMixBusCtx ctx(nullptr, T);
  ASSERT_EQ(VX_Success, ctx.Init());
  ctx.RefreshParameters();
  ASSERT_FLOAT_EQ(0.f, ctx.GetEffectiveParams().Volume());
  Play(D);
  for (int k = 0; k < 20; ++k) {
    Tick();
    ASSERT_NEAR(T->GetDuckedVolume(VxPropID_BusVolume), ctx.GetEffectiveParams().Volume(), 1e-4) << k;
  }
  EXPECT_FLOAT_EQ(-6.f, ctx.GetEffectiveParams().Volume());
  // A full refresh agrees: the ducked bus volume is part of the bus's own parameters.
  ctx.RefreshParameters();
  EXPECT_FLOAT_EQ(-6.f, ctx.GetEffectiveParams().BusVolume());
  Stop(D);
  ctx.Term(false);
}

TEST_F(Ducking, ARecoveryHoldsTheDuckUntilTheDuckActionRuns) {
  CVxBus* T = Bus(1);
  CVxBus* D = Bus(2);
  D->SetRecoveryTime(24000);  // 500 ms
  ASSERT_EQ(24000u, D->RecoveryTime());
  ASSERT_EQ(VX_Success, D->AddDuck(1, -12.f, 0, 500, VxCurveInterpolation_Linear, VxPropID_Volume));
  Play(D);
  CVxDuckItem* pItem = T->FindDuckItem(2, VxPropID_Volume);
  ASSERT_EQ(-12.f, pItem->m_fCurrentDb);
  Stop(D);
  EXPECT_EQ(CVxBus::DuckPhase_Recovering, D->GetDuckPhase());
  // 24000 samples are 23 whole buffers and 448 samples: the action runs in the 24th.
  int ticks = 0;
  while (D->GetDuckPhase() == CVxBus::DuckPhase_Recovering && ticks < 100) {
    ASSERT_EQ(-12.f, pItem->m_fCurrentDb) << ticks;
    Tick();
    ++ticks;
  }
  EXPECT_EQ(CVxBus::DuckPhase_None, D->GetDuckPhase());
  EXPECT_EQ(23, ticks);
  Tick(25);
  EXPECT_EQ(0.f, pItem->m_fCurrentDb);

  // Playing again during a recovery keeps the target ducked; the late action changes nothing.
  Play(D);
  Tick();
  Stop(D);
  Tick(5);
  Play(D);
  EXPECT_EQ(CVxBus::DuckPhase_Ducking, D->GetDuckPhase());
  Tick(30);
  EXPECT_EQ(CVxBus::DuckPhase_Ducking, D->GetDuckPhase());
  EXPECT_EQ(-12.f, pItem->m_fCurrentDb);
  Stop(D);
}

TEST_F(Ducking, ShortRecoveriesAreNone) {
  CVxBus* D = Bus(2);
  for (auto c : {std::make_pair(1008u, 0u), std::make_pair(1024u, 0u), std::make_pair(1025u, 1025u)}) {
    D->SetRecoveryTime(c.first);
    EXPECT_EQ(c.second, D->RecoveryTime()) << c.first;
  }
}

TEST_F(Ducking, TargetsAddedRemovedAndRefused) {
  CVxBus* T = Bus(1);
  CVxBus* T2 = Bus(3);
  CVxBus* D = Bus(2);
  ASSERT_EQ(VX_Success, D->AddDuck(1, -6.f, 1000, 1000, VxCurveInterpolation_Linear, VxPropID_Volume));
  Play(D);
  // A target added while the bus ducks is ducked at once, without a fade.
  ASSERT_EQ(VX_Success, D->AddDuck(3, -9.f, 1000, 1000, VxCurveInterpolation_Linear, VxPropID_BusVolume));
  EXPECT_EQ(-9.f, T2->GetDuckedVolume(VxPropID_BusVolume));
  // Only the volume and the bus volume can be ducked; anything else is refused and not kept.
  for (VxUInt32 prop : {1u, 5u, 13u, 255u}) {
    SCOPED_TRACE(prop);
    EXPECT_EQ(VX_InvalidParameter, D->AddDuck(1, -6.f, 0, 0, VxCurveInterpolation_Linear, prop));
    EXPECT_EQ(VxPropID_Volume, D->GetDuckTargets().Exists(1)->DuckedProp);
  }
  EXPECT_EQ(2u, D->GetDuckTargets().Length());
  // RemoveDuck unducks at once; RemoveAllDuck leaves the targets as they are.
  EXPECT_EQ(VX_Success, D->RemoveDuck(3));
  EXPECT_EQ(0.f, T2->GetDuckedVolume(VxPropID_BusVolume));
  Tick(48);
  EXPECT_EQ(-6.f, T->GetDuckedVolume(VxPropID_Volume));
  EXPECT_EQ(VX_Success, D->RemoveAllDuck());
  Stop(D);
  Tick(60);
  EXPECT_EQ(-6.f, T->GetDuckedVolume(VxPropID_Volume));
}

// ---- Background music ------------------------------------------------------------------------

int g_bgmCalls = 0;
bool g_bgmLast = false;
void OnBgm(bool in_bMuted, void*) {
  ++g_bgmCalls;
  g_bgmLast = in_bMuted;
}

class BgmNode : public CVxParameterNodeBase {
 public:
  explicit BgmNode(VxUniqueID in_id) : CVxParameterNodeBase(in_id) {}
  VxUInt32 NodeCategory() const override { return VxNodeCategory_Sound; }
  void ExecuteAction(ActionParams&) override {}
  void MuteNotification(VxReal32 in_fRatio, const VxMutedMapItem& in_item, bool in_bFromBus) override {
    ratios.push_back(in_fRatio);
    EXPECT_TRUE(in_bFromBus);
    EXPECT_EQ(28, in_item.m_eReason);
  }
  bool IsActiveOrPlaying() const override { return true; }
  std::vector<VxReal32> ratios;

 protected:
  void DestroyIndexable() override {}
};

class BackgroundMusic : public BusEngineTest {
 protected:
  void SetUp() override {
    BusEngineTest::SetUp();
    g_bgmCalls = 0;
    g_settings.pfnBackgroundMusicChange = OnBgm;
  }
  void TearDown() override {
    CVxBus::UnmuteBackgroundMusic();
    g_settings.pfnBackgroundMusicChange = nullptr;
    BusEngineTest::TearDown();
  }
};

TEST_F(BackgroundMusic, MutesOnceAndUnmutesToEachBussOwnLevel) {
  CVxBus* pMusic = Bus(1);
  CVxBus* pMutedMusic = Bus(2);
  CVxBus* pOther = Bus(3);
  pMusic->SetAsBackgroundMusicBus();
  pMutedMusic->SetAsBackgroundMusicBus();
  pMutedMusic->Mute(nullptr, VxCurveInterpolation_Linear, 0);  // muted by other means
  BgmNode a(10), b(11), c(12);
  ASSERT_EQ(VX_Success, pMusic->AddChildByPtr(&a));
  ASSERT_EQ(VX_Success, pMutedMusic->AddChildByPtr(&b));
  ASSERT_EQ(VX_Success, pOther->AddChildByPtr(&c));
  CVxBus::MuteBackgroundMusic();
  CVxBus::MuteBackgroundMusic();
  EXPECT_EQ(1, g_bgmCalls);
  EXPECT_TRUE(g_bgmLast);
  EXPECT_TRUE(CVxBus::IsBackgroundMusicMuted());
  EXPECT_EQ((std::vector<VxReal32>{0.f}), a.ratios);
  EXPECT_EQ((std::vector<VxReal32>{0.f}), b.ratios);
  EXPECT_TRUE(c.ratios.empty());
  // While muted, voices below a music bus collect the mute.
  VxSoundParams p;
  VxMutedMap muted;
  pMusic->GetAudioParameters(p, muted, VxRTPCKey());
  bool bFound = false;
  EXPECT_EQ(0.f, muted.Get(pMusic->BackgroundMusicKey(), bFound));
  EXPECT_TRUE(bFound);
  // An unmute that concerns the bus while music is muted still passes 0.
  pMusic->MuteNotification(1.f, pMusic->BackgroundMusicKey(), false);
  EXPECT_EQ(0.f, a.ratios.back());

  CVxBus::UnmuteBackgroundMusic();
  CVxBus::UnmuteBackgroundMusic();
  EXPECT_EQ(2, g_bgmCalls);
  EXPECT_FALSE(g_bgmLast);
  EXPECT_EQ(1.f, a.ratios.back());
  EXPECT_EQ(0.f, b.ratios.back());  // its own mute level, not 1
  // A bus that joins while music is muted is muted at once.
  CVxBus::MuteBackgroundMusic();
  BgmNode d(13);
  ASSERT_EQ(VX_Success, pOther->AddChildByPtr(&d));
  c.ratios.clear();
  pOther->SetAsBackgroundMusicBus();
  EXPECT_EQ((std::vector<VxReal32>{0.f}), c.ratios);
  CVxBus::UnmuteBackgroundMusic();
  pOther->UnsetAsBackgroundMusicBus();
}

// A session activation on another thread mutes background music: it waits for the frame that
// holds the global lock (and may be changing the busses' children) instead of walking them.
TEST_F(BackgroundMusic, ConcurrencyMuteFromAnotherThreadWaitsForTheFrame) {
  CVxBus* pMusic = Bus(1);
  pMusic->SetAsBackgroundMusicBus();
  std::atomic<bool> bDone{false};
  VX::JobMgr::AcquireGlobalLock();
  std::thread session([&] {
    CVxBus::MuteBackgroundMusic();
    bDone = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const bool bFinishedDuringFrame = bDone.load();
  VX::JobMgr::ReleaseGlobalLock();
  session.join();
  EXPECT_FALSE(bFinishedDuringFrame);
  EXPECT_TRUE(bDone.load());
  EXPECT_TRUE(CVxBus::IsBackgroundMusicMuted());
  EXPECT_EQ(1, g_bgmCalls);
}

}  // namespace
