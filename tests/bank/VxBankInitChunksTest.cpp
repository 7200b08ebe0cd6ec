// The Init bank's chunks: global settings applied to the modules that own them, obstruction and
// occlusion curves, the custom platform name and the plug-in list.
#include "bank/BankTestSupport.h"
#include "gamesync/VxEnvironmentsMgr.h"
#include "gamesync/VxGameSyncMgr.h"
#include "gamesync/VxStateMgr.h"
#include "panning/VxVirtualAcousticsMgr.h"
#include "soundengine/VxSoundEngine.h"
#include "support/AssertRecorder.h"

using namespace vxtest;
using vxbank::BankWriter;
using vxbank::ByteWriter;

namespace {

vxbank::GlobalSettings Settings() {
  vxbank::GlobalSettings g;
  g.volumeThresholdDb = -50.f;
  g.maxVoices = 100;
  g.maxDangerousVirtVoices = 300;
  g.stateGroups.push_back({61, 250, {{1, 2, 50}, {2, 1, 70}}});
  g.stateGroups.push_back({62, 0, {}});
  g.switchGroups.push_back({63, 64, 0, {{0.f, 1, 9}, {50.f, 2, 9}}});  // constant segments
  g.switchGroups.push_back({65, 66, 0, {}});  // no points: no binding
  g.gameParameters.push_back({64, 12.5f, 0, 1.f, 2.f, 0});
  g.textures.push_back({67, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}});
  return g;
}

// The six curves: enabled byte, scaling, point count, points.
Bytes EnvBody(const std::vector<VxUInt8>& in_enabled, const std::vector<VxUInt16>& in_points) {
  ByteWriter w;
  for (int i = 0; i < 6; ++i) {
    w.u8(in_enabled[i]).u8(0).u16(in_points[i]);
    for (VxUInt16 p = 0; p < in_points[i]; ++p) w.f32(p * 10.f).f32(-p * 1.f).u32(4);
  }
  return w.bytes();
}

}  // namespace

TEST_F(BankTest, GlobalSettingsReachTheirModules) {
  ASSERT_EQ(Load(BankWriter(1).Settings(Settings()).Build()), VX_Success);
  EXPECT_FLOAT_EQ(VX::SoundEngine::GetVolumeThreshold(), -50.f);
  EXPECT_EQ(VX::SoundEngine::GetMaxNumVoicesLimit(), 100);
  EXPECT_EQ(VX::SoundEngine::GetMaxNumDangerousVirtVoicesLimit(), 300);
  EXPECT_EQ(g_pStateMgr->NumStateGroups(), 2u);
  VxUInt32 t = 0;
  EXPECT_TRUE(g_pStateMgr->GetDefaultTransitionTime(61, t));
  EXPECT_EQ(t, 250u);
  EXPECT_EQ(g_pStateMgr->NumStateTransitions(), 2u);
  // Switch group 63 follows game parameter 64 (its default 12.5 picks switch 1); 65 has no points.
  VxGameSyncEntry* pBound = g_pGameSyncMgr->GetEntry(VxGameSyncID(VxGameSyncType_Switch, 63));
  ASSERT_NE(pBound, nullptr);
  EXPECT_NE(pBound->m_pBinding, nullptr);
  EXPECT_EQ(g_pGameSyncMgr->GetEntry(VxGameSyncID(VxGameSyncType_Switch, 65)), nullptr);
  VxUInt32 uSwitch = 0;
  EXPECT_EQ(g_pGameSyncMgr->GetSwitch(63, VxRTPCKey(), uSwitch), VX_Success);
  EXPECT_EQ(uSwitch, 1u);
  VxReal32 v = 0;
  EXPECT_EQ(g_pGameSyncMgr->GetDefaultGameSyncValue(VxGameSyncID(VxGameSyncType_GameParameter, 64), v), VX_Success);
  EXPECT_FLOAT_EQ(v, 12.5f);
  CVxAcousticTexture* pTex = CVxVirtualAcousticsMgr::GetAcousticTexture(67);
  ASSERT_NE(pTex, nullptr);
  EXPECT_FLOAT_EQ(pTex->Get()->fScattering, 0.6f);
  pTex->Release();
}

// A texture loaded again keeps its first values; a texture of ID 0 fails the global settings
// with 52, and the loader stops there (the texture after it is not added).
TEST_F(BankTest, TexturesKeepTheirFirstLoadAndIDZeroFailsTheChunk) {
  ASSERT_EQ(Load(BankWriter(1).Settings(Settings()).Build()), VX_Success);
  vxbank::GlobalSettings again = Settings();
  again.textures[0].values[5] = 0.9f;
  ASSERT_EQ(Load(BankWriter(2).Settings(again).Build()), VX_Success);
  CVxAcousticTexture* pTex = CVxVirtualAcousticsMgr::GetAcousticTexture(67);
  ASSERT_NE(pTex, nullptr);
  EXPECT_FLOAT_EQ(pTex->Get()->fScattering, 0.6f);
  pTex->Release();

  vxbank::GlobalSettings zero = Settings();
  zero.textures = {{0, {1, 1, 1, 1, 1, 1}}, {68, {1, 1, 1, 1, 1, 1}}};
  EXPECT_EQ(Load(BankWriter(3).Settings(zero).Build()), VX_InsufficientMemory);
  EXPECT_EQ(CVxVirtualAcousticsMgr::GetAcousticTexture(68), nullptr);
}

TEST_F(BankTest, EngineLimitsOfABankYieldToTheGamesAndRefuseBadValues) {
  ASSERT_EQ(VX::SoundEngine::SetMaxNumVoicesLimit(20), VX_Success);
  ASSERT_EQ(Load(BankWriter(1).Settings(Settings()).Build()), VX_Success);
  EXPECT_EQ(VX::SoundEngine::GetMaxNumVoicesLimit(), 20);
  EXPECT_FLOAT_EQ(VX::SoundEngine::GetVolumeThreshold(), -50.f);

  struct Case {
    const char* name;
    float threshold;
    VxUInt16 voices;
  };
  for (const Case& c : {Case{"threshold above 0 dB", 5.f, 10}, Case{"threshold below -96.3 dB", -97.f, 10},
                        Case{"no voices", -10.f, 0}}) {
    SCOPED_TRACE(c.name);
    Reports().Clear();
    vxbank::GlobalSettings g = Settings();
    g.volumeThresholdDb = c.threshold;
    g.maxVoices = c.voices;
    EXPECT_EQ(Load(BankWriter(2).Settings(g).Build()), VX_InvalidParameter);
    EXPECT_EQ(Reports().CountOf(195), 1u);
    EXPECT_EQ(Reports().CountOf(50), 1u);
    EXPECT_EQ(NumBanks(), 1u);
  }
}

TEST_F(BankTest, EnvironmentCurves) {
  ASSERT_EQ(Load(BankWriter(1).RawChunk("ENVS", EnvBody({1, 0, 2, 0, 0, 1}, {2, 0, 3, 0, 0, 1})).Build()), VX_Success);
  using E = CVxEnvironmentsMgr;
  EXPECT_TRUE(g_pEnvironmentMgr->IsCurveEnabled(E::CurveObs, E::CurveVol));
  EXPECT_FALSE(g_pEnvironmentMgr->IsCurveEnabled(E::CurveObs, E::CurveLPF));
  EXPECT_TRUE(g_pEnvironmentMgr->IsCurveEnabled(E::CurveObs, E::CurveHPF));  // enabled byte 2
  EXPECT_TRUE(g_pEnvironmentMgr->IsCurveEnabled(E::CurveOcc, E::CurveHPF));
  EXPECT_EQ(g_pEnvironmentMgr->GetCurve(E::CurveObs, E::CurveHPF)->Size(), 3u);

  AssertRecorder asserts;
  Bytes lying = EnvBody({1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1});
  lying[2] = 0xFF;  // the first curve claims 255 points
  struct Case {
    const char* name;
    Bytes body;
  };
  const Bytes whole = EnvBody({1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1});
  for (const Case& c : {Case{"empty", Bytes()}, Case{"cut", Bytes(whole.begin(), whole.begin() + 20)},
                        Case{"point count beyond the chunk", lying}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Load(BankWriter(2).RawChunk("ENVS", c.body).Build()), VX_BankReadError);
  }
}

TEST_F(BankTest, CustomPlatformKeepsTheFirstName) {
  ASSERT_EQ(Load(BankWriter(1).Platform("Handheld").Build()), VX_Success);
  EXPECT_STREQ(VX::SoundEngine::GetCustomPlatformName(), "Handheld");
  EXPECT_EQ(Load(BankWriter(2).Platform("Handheld").Build()), VX_Success);
  EXPECT_EQ(Load(BankWriter(3).Platform("Console").Build()), VX_InvalidCustomPlatformName);
  EXPECT_EQ(Load(BankWriter(4).Platform("").Build()), VX_Success);
  EXPECT_STREQ(VX::SoundEngine::GetCustomPlatformName(), "Handheld");
}

TEST_F(BankTest, UnregisteredPluginsAreReportedAndTheBankLoads) {
  BankWriter w(1);
  w.Plugin(0x00990002, "LibOne").Plugin(0x00980003, "LibTwo");
  ASSERT_EQ(Load(w.Build()), VX_Success);
  EXPECT_TRUE(Reports().Saw(118, "LibOne"));
  EXPECT_TRUE(Reports().Saw(118, "LibTwo"));
  EXPECT_EQ(Reports().CountOf(118), 2u);
}
