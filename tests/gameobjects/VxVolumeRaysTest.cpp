// Cached rays of an emitting game object: one per position and listener with distances and
// angles worked out here from the geometry, scaling and distance probes, the categories a hook
// and the voices' filters see, delta masks carried from frame to frame, the built-in game
// parameters fed from the closest direct ray, and the rebuild of a dirty emitter.
#include <gtest/gtest.h>

#include <cmath>

#include "gameobjects/VxRegistryMgr.h"
#include "gameobjects/VxVolumeRayComponent.h"
#include "gamesync/VxGameSyncMgr.h"
#include "gamesync/VxTransitionManager.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/RegistryScope.h"
#include "support/ScopedMemoryMgr.h"

namespace {

struct Registry : vxtest::RegistryScope {
  CVxRegisteredObj* Obj(VxGameObjectID id) { return reg.GetObj(id); }
  void Place(VxGameObjectID id, std::initializer_list<VxVector64> at, VxUInt32 uType = 0, VxUInt8 uFlags = 3) {
    std::vector<VxChannelEmitter> p;
    for (const VxVector64& v : at) {
      VxChannelEmitter e = VxPositionStore::GetDefaultPosition();
      e.position.SetPosition(v);
      e.uInputChannels = 0x3;
      p.push_back(e);
    }
    EXPECT_EQ(VX_Success, reg.SetPosition(id, p.data(), (VxUInt32)p.size(), uType, uFlags));
  }
  void Listen(VxGameObjectID id, std::initializer_list<VxGameObjectID> to) {
    VxListenerSet s;
    for (VxGameObjectID l : to) EXPECT_TRUE(s.Set(l));
    reg.UpdateListeners(id, s, VxListenerOp_Set);
    s.Term();
  }
};

// The engine's fast arc-cosine is within about 0.035 rad.
constexpr double kAngleTol = 0.04;

const VxRayVolumeData* Find(const VxRayVolumeDataArray& rays, VxGameObjectID listener, VxUInt32 id) {
  for (VxUInt32 i = 0; i < rays.Length(); ++i)
    if (rays[i].ListenerID() == listener && rays[i].ID() == id) return &rays[i];
  return nullptr;
}

void HookTowardListener1(CVxGameObject*, VxRayBuilder& b) {
  VxRayVolumeData* r = b.AddRay(0x01, true);
  ASSERT_NE(nullptr, r);
  VxGameRayParams p;
  VxWorldTransform t;
  t.SetPosition(0, 0, 1);
  r->UpdateSpatialAudioRay(t, p, 0.25f, 0.0f, 0.5f, 1, ~0u, 7);
  r->SetDistance(0.5f);
}
void OtherHook(CVxGameObject*, VxRayBuilder&) {}
// Rays in runs toward listeners 1, 1, 2, 1 (room for them asked first, and for more).
void HookInRuns(CVxGameObject*, VxRayBuilder& b) {
  b.Reserve(8);
  VxUInt32 id = 0;
  for (VxGameObjectID l : {1, 1, 2, 1}) {
    VxRayVolumeData* r = b.AddRay(0x01, true);
    ASSERT_NE(nullptr, r);
    VxWorldTransform t;
    t.SetPosition(0, 0, 1.0 + id);
    r->UpdateRay(t, VxGameRayParams(), l, ~0u, 100 + id++);
  }
}

}  // namespace

TEST(VxVolumeRays, OneRayPerPositionAndListenerWithItsDistanceAndAngles) {
  Registry r;
  for (VxGameObjectID id : {1, 2, 10}) ASSERT_EQ(VX_Success, r.reg.RegisterObject(id, nullptr));
  r.Listen(10, {2, 1});  // made listeners, kept sorted
  r.Place(1, {{0, 0, 0}});
  VxWorldTransform l2;
  l2.Set(VxVector64{10, 0, 0}, VxVector{-1, 0, 0}, VxVector{0, 1, 0});  // facing the emitter's side
  r.Obj(2)->GetListener()->SetPosition(l2);
  r.Place(10, {{0, 0, 3}, {4, 0, 0}}, 1, 1);
  CVxEmitter* pEmitter = r.Obj(10)->GetEmitter();
  ASSERT_FALSE(pEmitter->IsPositionCached());
  pEmitter->UpdateCachedPositions();
  EXPECT_TRUE(pEmitter->IsPositionCached());
  CVxVolumeRayComponent* pRays = r.Obj(10)->GetComponent<CVxVolumeRayComponent>();
  ASSERT_NE(nullptr, pRays);
  const VxRayVolumeDataArray& rays = pRays->GetRays();
  ASSERT_EQ(4u, rays.Length());
  const VxGameObjectID order[4] = {1, 1, 2, 2};
  for (VxUInt32 i = 0; i < 4; ++i) {
    EXPECT_EQ(order[i], rays[i].ListenerID()) << i;
    EXPECT_EQ(i % 2, rays[i].ID()) << i;
    EXPECT_EQ(VxRayCategory_Api, pRays->GetCategories()[i]);
    EXPECT_EQ(0x3u, rays[i].ChannelMask());
  }
  // Listener 1 at the origin facing +z; the emitters face +z too.
  EXPECT_FLOAT_EQ(3.0f, rays[0].Distance());
  EXPECT_NEAR(M_PI, rays[0].EmitterAngle(), kAngleTol);  // the listener is behind the emitter
  EXPECT_NEAR(0.0, rays[0].ListenerAngle(), kAngleTol);
  EXPECT_FLOAT_EQ(4.0f, rays[1].Distance());
  EXPECT_NEAR(M_PI / 2, rays[1].EmitterAngle(), kAngleTol);
  EXPECT_NEAR(M_PI / 2, rays[1].ListenerAngle(), kAngleTol);
  // Listener 2 at (10, 0, 0) facing -x: position 1 is 6 ahead of it.
  EXPECT_NEAR(std::sqrt(109.0), rays[2].Distance(), 1e-4);
  EXPECT_FLOAT_EQ(6.0f, rays[3].Distance());
  EXPECT_NEAR(0.0, rays[3].ListenerAngle(), kAngleTol);

  // Scaling: listener 2 and emitter 3 multiply (different objects).
  ASSERT_EQ(VX_Success, r.reg.SetGameObjectScalingFactor(2, 2.0f));
  ASSERT_EQ(VX_Success, r.reg.SetGameObjectScalingFactor(10, 3.0f));
  pEmitter->UpdateCachedPositions();
  EXPECT_FLOAT_EQ(1.0f, pRays->GetRays()[3].Distance());
  EXPECT_FLOAT_EQ(6.0f, pRays->GetRays()[3].ScalingFactor());
  // A listener's own emitter is not scaled twice.
  CVxListener* pL2 = r.Obj(2)->GetListener();
  VxRayVolumeData self;
  VxWorldTransform t;
  t.SetPosition(10, 0, 12);
  self.SetEmitter(t);
  pL2->ComputeRayDistanceAndAngles(*r.Obj(2)->GetEmitter(), self);
  EXPECT_FLOAT_EQ(6.0f, self.Distance());
  EXPECT_FLOAT_EQ(2.0f, self.ScalingFactor());
  // With a probe, the distance is from the probe, the angles from the listener.
  r.Place(1, {{0, 0, 0}}, 0, 1);  // object 1's emitter at the origin
  ASSERT_EQ(VX_Success, r.reg.SetDistanceProbe(2, 1));
  pL2->ComputeRayDistanceAndAngles(*r.Obj(2)->GetEmitter(), self);
  EXPECT_NEAR(std::sqrt(244.0) / 2, self.Distance(), 1e-5);  // from the origin, over 2
  EXPECT_NEAR(M_PI / 2, self.ListenerAngle(), kAngleTol);
}

TEST(VxVolumeRays, CategoriesFromAHookAndWhatVoicesKeep) {
  Registry r;
  for (VxGameObjectID id : {1, 2, 10}) ASSERT_EQ(VX_Success, r.reg.RegisterObject(id, nullptr));
  r.Listen(10, {1, 2});
  r.Place(10, {{0, 0, 3}});
  CVxVolumeRayComponent* pRays = r.Obj(10)->CreateComponent<CVxVolumeRayComponent>();
  ASSERT_NE(nullptr, pRays);
  CVxEmitter* pEmitter = r.Obj(10)->GetEmitter();
  pEmitter->UpdateCachedPositions();
  pRays->SetRayBuilderHook(&HookTowardListener1);
  EXPECT_FALSE(pEmitter->IsPositionCached());
  pEmitter->UpdateCachedPositions();
  pRays->SetRayBuilderHook(&HookTowardListener1);  // the same: stays clean
  EXPECT_TRUE(pEmitter->IsPositionCached());
  ASSERT_EQ(3u, pRays->GetRays().Length());
  EXPECT_EQ(0x01, pRays->GetCategories()[0]);
  EXPECT_EQ(0x30, pRays->GetCategories()[1]);  // toward listener 1, which the hook reached
  EXPECT_EQ(0x10, pRays->GetCategories()[2]);
  EXPECT_FLOAT_EQ(25.0f, pRays->GetRays()[0].Diffraction());
  EXPECT_FLOAT_EQ(0.5f, pRays->GetRays()[0].PathGain());

  VxRayVolumeDataArray voice;
  EXPECT_FLOAT_EQ(3.0f, pRays->GetRayVolumeData(voice));  // the API rays only
  ASSERT_EQ(2u, voice.Length());
  EXPECT_EQ(1u, voice[0].ListenerID());
  EXPECT_EQ(2u, voice[1].ListenerID());
  const CVxVolumeRayComponent::RayFilter noHooked = {0x10, 0x20, 1.0f};
  EXPECT_FLOAT_EQ(3.0f, pRays->GetRayVolumeData(voice, &noHooked));
  ASSERT_EQ(1u, voice.Length());
  EXPECT_EQ(2u, voice[0].ListenerID());
  const CVxVolumeRayComponent::RayFilter hookOnly = {0x01, 0, 0.5f};
  EXPECT_FLOAT_EQ(0.5f, pRays->GetRayVolumeData(voice, &hookOnly));
  ASSERT_EQ(1u, voice.Length());
  EXPECT_EQ(7u, voice[0].ID());
  pRays->SetRayBuilderHook(&OtherHook);
  EXPECT_FALSE(pEmitter->IsPositionCached());
  voice.Term();
}

TEST(VxVolumeRays, EveryListenerAHooksRunsOfRaysReachTagsItsApiRays) {
  Registry r;
  for (VxGameObjectID id : {1, 2, 3, 10}) ASSERT_EQ(VX_Success, r.reg.RegisterObject(id, nullptr));
  r.Listen(10, {1, 2, 3});
  r.Place(10, {{0, 0, 3}});
  CVxVolumeRayComponent* pRays = r.Obj(10)->CreateComponent<CVxVolumeRayComponent>();
  ASSERT_NE(nullptr, pRays);
  pRays->SetRayBuilderHook(&HookInRuns);
  for (int build = 0; build < 2; ++build) {  // a second build starts its listeners afresh
    r.Obj(10)->GetEmitter()->UpdateCachedPositions();
    const VxRayVolumeDataArray& rays = pRays->GetRays();
    ASSERT_EQ(7u, rays.Length()) << build;
    for (VxUInt32 i = 0; i < 4; ++i) {
      EXPECT_EQ(0x01, pRays->GetCategories()[i]) << build << " " << i;
      EXPECT_EQ(100 + i, rays[i].ID()) << build << " " << i;
    }
    const VxGameObjectID api[3] = {1, 2, 3};
    const VxUInt8 cats[3] = {0x30, 0x30, 0x10};  // 3 is reached by no hook ray
    for (VxUInt32 i = 0; i < 3; ++i) {
      EXPECT_EQ(api[i], rays[4 + i].ListenerID()) << build << " " << i;
      EXPECT_EQ(cats[i], pRays->GetCategories()[4 + i]) << build << " " << i;
    }
  }
  pRays->SetRayBuilderHook(&HookTowardListener1);  // listener 1 only now
  r.Obj(10)->GetEmitter()->UpdateCachedPositions();
  ASSERT_EQ(4u, pRays->GetRays().Length());
  EXPECT_EQ(0x30, pRays->GetCategories()[1]);
  EXPECT_EQ(0x10, pRays->GetCategories()[2]);
  EXPECT_EQ(0x10, pRays->GetCategories()[3]);
}

TEST(VxVolumeRays, DeltaMasksFollowTheSameRayAndNoRaysMeansFar) {
  Registry r;
  for (VxGameObjectID id : {1, 2, 10}) ASSERT_EQ(VX_Success, r.reg.RegisterObject(id, nullptr));
  CVxVolumeRayComponent* pRays = r.Obj(10)->CreateComponent<CVxVolumeRayComponent>();
  VxRayVolumeDataArray voice;
  EXPECT_EQ(1e10f, pRays->GetRayVolumeData(voice));
  EXPECT_EQ(0u, voice.Length());
  r.Listen(10, {1});
  r.Place(10, {{0, 0, 3}, {0, 0, 5}}, 1, 1);
  r.Obj(10)->GetEmitter()->UpdateCachedPositions();
  pRays->GetRayVolumeData(voice);
  ASSERT_EQ(2u, voice.Length());
  voice[0].uVolumeDeltaMask = 0x5;
  voice[1].uFilterDeltaMask = 0x9;
  // Next frame the same rays come back with their masks; a ray toward a new listener starts at 0.
  r.Listen(10, {1, 2});
  r.Obj(10)->GetEmitter()->UpdateCachedPositions();
  pRays->GetRayVolumeData(voice);
  ASSERT_EQ(4u, voice.Length());
  EXPECT_EQ(0x5, Find(voice, 1, 0)->uVolumeDeltaMask);
  EXPECT_EQ(0x9, Find(voice, 1, 1)->uFilterDeltaMask);
  EXPECT_EQ(0, Find(voice, 2, 0)->uVolumeDeltaMask);
  EXPECT_EQ(0, Find(voice, 2, 1)->uFilterDeltaMask);
  voice.Term();
}

TEST(VxVolumeRays, BuiltInParametersComeFromTheClosestDirectRay) {
  Registry r;
  CVxGameSyncMgr gs;
  CVxTransitionManager tm;
  ASSERT_EQ(VX_Success, gs.Init());
  CVxGameSyncMgr* pPrevGs = g_pGameSyncMgr;
  CVxTransitionManager* pPrevTm = g_pTransitionManager;
  g_pGameSyncMgr = &gs;
  g_pTransitionManager = &tm;
  const VxGameSyncID kDistance(VxGameSyncType_GameParameter, 501), kAzimuth(VxGameSyncType_GameParameter, 502),
      kDiffraction(VxGameSyncType_GameParameter, 503);
  gs.BindGameParameterToBuiltIn(501, BuiltInParam_Distance);
  gs.BindGameParameterToBuiltIn(502, BuiltInParam_Azimuth);
  gs.BindGameParameterToBuiltIn(503, BuiltInParam_Diffraction);
  {
    for (VxGameObjectID id : {1, 2, 10}) ASSERT_EQ(VX_Success, r.reg.RegisterObject(id, nullptr));
    r.Listen(10, {1});
    // Listener 2 is reached by an aux send only: it gets rays, never the parameters.
    const VxAuxSendValue send = {2, 77, 1.0f};
    r.reg.SetGameObjectAuxSendValues(10, &send, 1);
    VxWorldTransform l2;
    l2.SetPosition(0, 0, 4.5);
    r.Obj(2)->GetListener()->SetPosition(l2);
    r.Place(10, {{3, 0, 0}, {0, 0, 5}}, 1, 1);
    CVxRegisteredObj* pObj = r.Obj(10);
    const VxRTPCKey key(pObj);
    VxReal32 f = -1;
    gs.GetGameSyncValue(kDistance, key, f, nullptr);  // the first read: rays built now
    EXPECT_TRUE(pObj->GetEmitter()->IsPositionCached());
    ASSERT_EQ(4u, pObj->GetComponent<CVxVolumeRayComponent>()->GetRays().Length());
    ASSERT_EQ(VX_Success, gs.GetGameSyncValue(kDistance, key, f, nullptr));
    EXPECT_FLOAT_EQ(3.0f, f);  // not the 0.5 toward listener 2
    // Azimuth read for the first time: rebuilt, the ray at +x is 90 degrees to the right.
    ASSERT_EQ(VX_Success, gs.GetGameSyncValue(kAzimuth, key, f, nullptr));
    EXPECT_NEAR(90.0, f, 2.5);
    // No diffraction ray: the parameter gets 0.
    ASSERT_EQ(VX_Success, gs.GetGameSyncValue(kDiffraction, key, f, nullptr));
    EXPECT_EQ(0.0f, f);
    // Moving the emitter and refreshing feeds the new distance.
    r.Place(10, {{0, 0, 2}, {0, 0, 5}}, 1, 1);
    pObj->GetEmitter()->UpdateCachedPositions();
    ASSERT_EQ(VX_Success, gs.GetGameSyncValue(kDistance, key, f, nullptr));
    EXPECT_FLOAT_EQ(2.0f, f);
    r.reg.UnregisterAll();
  }
  tm.Term();
  gs.Term();
  g_pGameSyncMgr = pPrevGs;
  g_pTransitionManager = pPrevTm;
}

TEST(VxVolumeRays, ANewListenerStartsWhereItsObjectIs) {
  Registry r;
  ASSERT_EQ(VX_Success, r.reg.RegisterObject(3, nullptr));
  r.Place(3, {{5, 0, 1}}, 0, 1);
  ASSERT_EQ(VX_Success, r.reg.SetGameObjectScalingFactor(3, 4.0f));
  CVxListener* pL = r.Obj(3)->GetOrCreateListener();
  ASSERT_NE(nullptr, pL);
  EXPECT_EQ(5.0, pL->GetTransform().Position().X);
  EXPECT_EQ(4.0f, pL->ScalingFactor());
  EXPECT_TRUE(CVxListener::IsDirty(3));
}
