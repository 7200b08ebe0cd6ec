// An HDR bus's window: the target from the loudest voice through threshold and ratio, the release
// in dB or in linear amplitude, the keep-alive flag, and the window tops published to game
// parameters per game object and globally. Expected values come from the formulas computed here
// in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bus/VxBus.h"
#include "gamesync/VxGameSyncQuery.h"
#include "lower/VxHdrBus.h"
#include "soundengine/VxSoundEngine.h"
#include "tests/bus/BusTestSupport.h"

namespace {

using bustest::BusEngineTest;

class HdrBus : public BusEngineTest {
 protected:
  // A bus with threshold, ratio and release time; release mode as given.
  CVxBus* HdrBusNode(VxUniqueID in_id, float in_fThreshold, float in_fRatio, float in_fRelease, bool in_bDbMode) {
    CVxBus* p = Bus(in_id);
    p->SetHdrBus(true);
    p->Props().SetVxProp(VxPropID_HdrThreshold, VxPropValue(in_fThreshold));
    p->Props().SetVxProp(VxPropID_HdrRatio, VxPropValue(in_fRatio));
    p->Props().SetVxProp(VxPropID_HdrReleaseTime, VxPropValue(in_fRelease));
    p->SetHdrReleaseMode(in_bDbMode);
    p->SetHdrCompressorDirty();
    return p;
  }
  static double Coef(double in_fRelease) { return in_fRelease > 0 ? std::exp(-1024.0 / (48000.0 * in_fRelease)) : 0.0; }
  static double DbToLin(double in_dB) { return std::pow(10.0, in_dB / 20.0); }
  static double LinToDb(double in_lin) { return 20.0 * std::log10(in_lin); }
};

// Threshold -12 dB, ratio 4: a voice at -6 dB is 6 dB over, the window goes to -12 + 0.75 x 6.
// Then no voice: the window releases toward the threshold frame by frame.
TEST_F(HdrBus, TheWindowFollowsTheLoudestVoiceAndReleasesTowardTheThreshold) {
  for (bool bDbMode : {true, false}) {
    SCOPED_TRACE(bDbMode ? "dB release" : "linear release");
    CVxBus* pBus = HdrBusNode(bDbMode ? 20 : 21, -12.0f, 4.0f, 0.5f, bDbMode);
    VxHdrBus hdr(pBus);
    EXPECT_TRUE(hdr.IsHDR());
    hdr.SetDownstreamGainDB(-3.0f);
    hdr.PushEffectiveVoiceVolume(-20.0f);
    hdr.PushEffectiveVoiceVolume(-9.0f);  // the larger is kept: -9 - (-3) = 6 dB over
    hdr.ComputeHdrAttenuation();
    EXPECT_NEAR(-3.0 - 12.0 + 0.75 * 6.0, hdr.GetHdrWindowTop(), 1e-4);
    EXPECT_TRUE(hdr.IsKeptAlive()) << "the window rose";

    const double c = Coef(0.5);
    double peak = bDbMode ? -7.5 : DbToLin(-7.5);
    for (int i = 0; i < 20; ++i) {
      hdr.ComputeHdrAttenuation();  // no voice pushed this frame
      peak = bDbMode ? c * peak + (1 - c) * -12.0 : c * peak + (1 - c) * DbToLin(-12.0);
      const double top = (bDbMode ? peak : LinToDb(peak)) - 3.0;
      // The linear release converts through the engine's fast dB conversions (about 0.015 dB
      // from the exact logarithm); the dB release is plain arithmetic.
      ASSERT_NEAR(top, hdr.GetHdrWindowTop(), bDbMode ? 2e-3 : 0.02) << "frame " << i;
    }
  }
}

TEST_F(HdrBus, RatioAndReleaseEdges) {
  struct Case {
    const char* what;
    float ratio, release;
    bool dbMode;
    double topAfterPush, topAfterRelease;
  };
  const double c = Coef(0.5);
  const Case cases[] = {
      {"ratio 1 keeps the threshold", 1.0f, 0.5f, true, -12.0, -12.0},
      {"ratio 0 compresses nothing", 0.0f, 0.5f, true, -12.0, -12.0},
      {"negative ratio compresses nothing", -2.0f, 0.5f, true, -12.0, -12.0},
      {"ratio not a number compresses nothing", std::numeric_limits<float>::quiet_NaN(), 0.5f, true, -12.0, -12.0},
      {"infinite ratio compresses nothing", std::numeric_limits<float>::infinity(), 0.5f, true, -12.0, -12.0},
      {"release 0, dB: the peak follows at once", 4.0f, 0.0f, true, -7.5, -12.0},
      {"release 0, linear: the peak follows at once", 4.0f, 0.0f, false, -7.5, -12.0},
      {"ratio 2, dB release", 2.0f, 0.5f, true, -9.0, c * -9.0 + (1 - c) * -12.0},
  };
  VxUniqueID id = 30;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CVxBus* pBus = HdrBusNode(id++, -12.0f, k.ratio, k.release, k.dbMode);
    VxHdrBus hdr(pBus);
    hdr.SetDownstreamGainDB(0.0f);
    hdr.PushEffectiveVoiceVolume(-6.0f);
    hdr.ComputeHdrAttenuation();
    // Each row reports on its own: a window gone infinite or NaN fails its row, not the rest.
    EXPECT_TRUE(std::isfinite(hdr.GetHdrWindowTop()));
    EXPECT_NEAR(k.topAfterPush, hdr.GetHdrWindowTop(), 1e-3);
    hdr.ComputeHdrAttenuation();
    // A linear release goes through the engine's fast dB conversions (about 0.015 dB off).
    EXPECT_NEAR(k.topAfterRelease, hdr.GetHdrWindowTop(), k.dbMode ? 1e-3 : 0.02);
  }
}

// A voice's own window: the threshold above the downstream gain, and the ratio above that.
TEST_F(HdrBus, AVoicesOwnWindowTop) {
  VxHdrBus hdr(HdrBusNode(40, -12.0f, 4.0f, 0.5f, true));
  hdr.SetDownstreamGainDB(-6.0f);
  EXPECT_FLOAT_EQ(-18.0f, hdr.GetMaxVoiceWindowTop(-30.0f));
  EXPECT_FLOAT_EQ(-18.0f + 0.75f * 10.0f, hdr.GetMaxVoiceWindowTop(-8.0f));
}

TEST_F(HdrBus, SwitchingTheReleaseModeResetsThePeakAndTheKeepAliveMarginHolds) {
  CVxBus* pBus = HdrBusNode(41, -12.0f, 4.0f, 0.5f, true);
  VxHdrBus hdr(pBus);
  hdr.SetDownstreamGainDB(0.0f);
  hdr.PushEffectiveVoiceVolume(0.0f);  // 12 over: target -3
  hdr.ComputeHdrAttenuation();
  EXPECT_NEAR(-3.0, hdr.GetHdrWindowTop(), 1e-4);
  hdr.OnFrameEnd();
  hdr.ComputeHdrAttenuation();  // releasing, far from the target: kept alive
  EXPECT_TRUE(hdr.IsKeptAlive());
  EXPECT_GT(hdr.GetHdrWindowTop(), -12.0 + 0.5);

  // The mode switch makes the next frame an attack to the current target (-12), from silence.
  pBus->SetHdrReleaseMode(false);
  hdr.OnFrameEnd();
  hdr.ComputeHdrAttenuation();
  EXPECT_NEAR(-12.0, hdr.GetHdrWindowTop(), 1e-3);
  EXPECT_TRUE(hdr.IsKeptAlive()) << "an attack that raised the peak";
  hdr.OnFrameEnd();
  hdr.ComputeHdrAttenuation();  // an attack to an equal peak clears the flag
  EXPECT_FALSE(hdr.IsKeptAlive());

  // Back to dB mode, near the target: a release within 0.5 dB leaves the flag as it was.
  pBus->SetHdrReleaseMode(true);
  hdr.OnFrameEnd();
  hdr.PushEffectiveVoiceVolume(-10.0f);  // 2 over: target -10.5
  hdr.ComputeHdrAttenuation();
  hdr.OnFrameEnd();
  hdr.ComputeHdrAttenuation();  // peak -10.5 releases toward -12 by (1 - c) x 1.5 < 1: still >= 0.5 off
  const double c = Coef(0.5);
  const double peak = c * -10.5 + (1 - c) * -12.0;
  EXPECT_NEAR(peak, hdr.GetHdrWindowTop(), 1e-3);
  EXPECT_EQ(peak + 12.0 >= 0.5, hdr.IsKeptAlive());
}

// Two instances of one bus on one object publish the larger top; on another object its own; the
// global value is the largest; a top past the bus's range is clamped into it.
TEST_F(HdrBus, WindowTopsReachTheirGameParameterPerObjectAndGlobally) {
  constexpr VxUInt32 kParam = 900;
  constexpr VxGameObjectID kA = 71, kB = 72;
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(kA));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(kB));
  Tick();
  CVxBus* pBus = HdrBusNode(42, -12.0f, 4.0f, 0.5f, true);
  pBus->Props().SetVxProp(VxPropID_HdrWindowTopGameParam, VxPropValue((VxInt32)kParam));
  pBus->Props().SetVxProp(VxPropID_HdrWindowTopMin, VxPropValue(-100.0f));
  pBus->Props().SetVxProp(VxPropID_HdrWindowTopMax, VxPropValue(-5.0f));
  VxHdrBus::SaveMaxHdrWindowTop(-20.0f, pBus, kA);
  VxHdrBus::SaveMaxHdrWindowTop(-15.0f, pBus, kA);
  VxHdrBus::SaveMaxHdrWindowTop(-2.0f, pBus, kB);  // clamped to -5
  EXPECT_EQ(2u, VxHdrBus::NumSavedWindowTops());
  VxHdrBus::SendMaxHdrWindowTop();
  EXPECT_EQ(0u, VxHdrBus::NumSavedWindowTops());

  auto value = [&](VxGameObjectID in_obj) {
    using namespace VX::SoundEngine::Query;
    RTPCValue_type type = in_obj == VX_INVALID_GAME_OBJECT ? RTPCValue_Global : RTPCValue_GameObject;
    VxReal32 f = 0.0f;
    EXPECT_EQ(VX_Success, GetRTPCValue(kParam, in_obj, 0, f, type));
    return f;
  };
  EXPECT_EQ(-15.0f, value(kA));
  EXPECT_EQ(-5.0f, value(kB));
  EXPECT_EQ(-5.0f, value(VX_INVALID_GAME_OBJECT));

  // A bus without a game parameter saves nothing.
  CVxBus* pQuiet = HdrBusNode(43, -12.0f, 4.0f, 0.5f, true);
  VxHdrBus::SaveMaxHdrWindowTop(-1.0f, pQuiet, kA);
  EXPECT_EQ(0u, VxHdrBus::NumSavedWindowTops());
  // An object no longer registered receives its top through the global key.
  VxHdrBus::SaveMaxHdrWindowTop(-30.0f, pBus, 555);
  VxHdrBus::SendMaxHdrWindowTop();
  EXPECT_EQ(-30.0f, value(VX_INVALID_GAME_OBJECT));
}

}  // namespace
