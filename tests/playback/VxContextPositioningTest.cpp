// A behavioural context's positioning: the positioning deltas it applies, the emitter-listener
// rays it builds each frame (from the object's shared rays, or from a held snapshot of its
// positions toward each listener), what it reports of its game object's listeners, the aux sends
// it collects, and its attenuation (cone values with their RTPC curves, the curves the ray
// kernels read, the distance handed to priority). A voice ends the file: its rays, their gains
// and filters from the attenuation reach the connection it mixes through.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cmath>
#include <memory>
#include <vector>

#include "gameobjects/VxAttenuation.h"
#include "gameobjects/VxListener.h"
#include "gameobjects/VxVolumeRayComponent.h"
#include "gamesync/VxGameSyncMgr.h"
#include "hierarchy/VxPropBundle.h"
#include "soundengine/VxAudioLibIndex.h"
#include "playback/PositioningFixture.h"
#include "voice/VoiceTestSupport.h"
#include "vxbank/VxbAttenuationWriter.h"

using namespace vxtest;
using namespace vxbank;

namespace {

constexpr VxGameObjectID kListenerA = 2;
constexpr VxGameObjectID kListenerB = 3;

VxChannelEmitter At(double x, double y, double z) {
  VxChannelEmitter e;
  e.position.Set(VxVector64{x, y, z}, VxVector{0, 0, 1}, VxVector{0, 1, 0});
  e.uInputChannels = 0x3;
  return e;
}

// An instance that records the distance its rays report to priority.
class RayCtxPBI : public VoicePBI {
 public:
  using VoicePBI::VoicePBI;
  void UpdatePriorityWithDistance(CVxAttenuation* in_pAtt, VxReal32 in_fDistance) override {
    distances.push_back(in_fDistance);
    CVxPBI::UpdatePriorityWithDistance(in_pAtt, in_fDistance);
  }
  std::vector<VxReal32> distances;
};

class ContextPositioning : public PositioningFixture {
 protected:
  void DropContexts() override { m_voicesBeforeIndex.clear(); }
  // The context names the share set and enables it (what a node's positioning would give).
  static void UseAttenuation(CVxBehavioralCtx& io_ctx, bool in_bEnabled = true) {
    io_ctx.PosParams().attenuationID = kAttenuationID;
    io_ctx.PosParams().settings.SetBit(VxPositioningSettings::kAttenuationEnabled, in_bEnabled);
  }

  std::vector<std::unique_ptr<RayCtxPBI>> m_voicesBeforeIndex;
};

}  // namespace

// Positioning properties and codes: pans accumulate, the others are set; the panner type is
// truncated toward zero (negative gives 0) and kept to 3 bits; an offset without automation is
// ignored.
TEST_F(ContextPositioning, PositioningChangesSetOrAccumulate) {
  RayCtxPBI pbi(Obj(kEmitter));
  pbi.PositioningChangeNotification(5.7f, 64);
  EXPECT_EQ(5u, pbi.BasePosParams().uPannerType);
  pbi.PositioningChangeNotification(-2.0f, 64);
  EXPECT_EQ(0u, pbi.BasePosParams().uPannerType);
  pbi.PositioningChangeNotification(9.0f, 64);
  EXPECT_EQ(1u, pbi.BasePosParams().uPannerType);
  pbi.PositioningChangeNotification(-1.0f, VxPropID_EnableAttenuation);
  EXPECT_TRUE(pbi.PosParams().settings.AttenuationEnabled());
  pbi.PositioningChangeNotification(0.0f, VxPropID_EnableAttenuation);
  EXPECT_FALSE(pbi.PosParams().settings.AttenuationEnabled());
  pbi.PositioningChangeNotification(1.0f, 69);
  EXPECT_TRUE(pbi.HasListenerRelativeRouting());
  pbi.PositioningChangeNotification(0.0f, 69);
  EXPECT_FALSE(pbi.HasListenerRelativeRouting());
  pbi.PositioningChangeNotification(10.0f, VxPropID_2DPanX);
  pbi.PositioningChangeNotification(5.0f, VxPropID_2DPanX);
  EXPECT_FLOAT_EQ(15.0f, pbi.BasePosParams().fPanX);
  pbi.PositioningChangeNotification(40.0f, VxPropID_CenterPercent);
  pbi.PositioningChangeNotification(60.0f, VxPropID_CenterPercent);
  EXPECT_FLOAT_EQ(60.0f, pbi.BasePosParams().fCenterPct);
  pbi.PositioningChangeNotification(30.0f, 46);
  EXPECT_FLOAT_EQ(30.0f, pbi.GetConeLPF());
  pbi.PositioningChangeNotification(1.0f, 65);
  EXPECT_TRUE(pbi.PosParams().settings.HoldsEmitter());
  const BaseGenParams before = pbi.BasePosParams();
  pbi.PositioningChangeNotification(3.0f, VxPropID_3DPanX);
  EXPECT_FALSE(before != pbi.BasePosParams());
  // A context that plays directly takes none of them.
  VoicePBI direct(Obj(kEmitter));
  CVxBehavioralCtx ctx(Obj(kEmitter), nullptr, true);
  ctx.PositioningChangeNotification(4.0f, 64);
  EXPECT_EQ(0u, ctx.BasePosParams().uPannerType);
}

// Rays from the shared cache follow the emitter; a held snapshot does not move; without
// listeners there is no ray, and the attenuation hears of the far distance 1e10.
TEST_F(ContextPositioning, RaysFollowTheEmitterUnlessItsPositionIsHeld) {
  AttenuationRecipe recipe;
  recipe.curves.push_back({0, {{0, 0, 4}, {100, -40, 4}}});
  recipe.slots[0] = 0;
  Attenuation(recipe);
  Listen({kListenerA});
  Place(kListenerA, {At(0, 0, 0)});
  Place(kEmitter, {At(0, 0, 5)});
  const struct {
    bool bHold;
    float first, afterMove;
  } cases[] = {{false, 5.0f, 10.0f}, {true, 5.0f, 5.0f}};
  for (const auto& c : cases) {
    Place(kEmitter, {At(0, 0, 5)});
    RayCtxPBI pbi(Obj(kEmitter));
    UseAttenuation(pbi);
    pbi.PosParams().settings.SetBit(VxPositioningSettings::kHoldEmitter, c.bHold);
    ASSERT_EQ(1u, pbi.ComputeEmitterListenerPairs()) << c.bHold;
    VxUInt32 n = 0;
    const VxRayVolumeData* pFirst = pbi.GetRays(n);
    EXPECT_FLOAT_EQ(c.first, pFirst[0].Distance()) << c.bHold;
    Place(kEmitter, {At(0, 0, 10)});
    ASSERT_EQ(1u, pbi.ComputeEmitterListenerPairs());
    EXPECT_FLOAT_EQ(c.afterMove, pbi.GetRays(n)[0].Distance()) << c.bHold;
    // The rays are rebuilt in the same storage.
    EXPECT_EQ(pFirst, pbi.GetRays(n)) << c.bHold;
    EXPECT_EQ(1u, pbi.GetPrevVolumeDataCount());
    ASSERT_EQ(2u, pbi.distances.size());
    EXPECT_FLOAT_EQ(c.afterMove, pbi.distances[1]);
  }
  // No listener at all.
  Listen({});
  RayCtxPBI lonely(Obj(kEmitter));
  UseAttenuation(lonely);
  EXPECT_EQ(0u, lonely.ComputeEmitterListenerPairs());
  ASSERT_EQ(1u, lonely.distances.size());
  EXPECT_EQ(1e10f, lonely.distances[0]);
}

// Held positions toward listeners of which one is not (or no longer) a listener: only the rays
// that were filled this frame are kept, none with last frame's content. With 3 positions and
// listeners {A, B}, A unknown: the 3 rays are B's. When B then goes too, nothing is left.
TEST_F(ContextPositioning, HeldRaysTowardAListenerThatIsGoneAreDropped) {
  Listen({kListenerA, kListenerB});
  Place(kListenerA, {At(0, 0, 0)});
  Place(kListenerB, {At(10, 0, 0)});
  Place(kEmitter, {At(0, 0, 1), At(0, 0, 2), At(0, 0, 3)});
  RayCtxPBI pbi(Obj(kEmitter));
  pbi.PosParams().settings.SetBit(VxPositioningSettings::kHoldEmitter, true);
  ASSERT_EQ(6u, pbi.ComputeEmitterListenerPairs());
  // A stops being a listener object (its component goes with its registration).
  ASSERT_EQ(VX_Success, m_registry.UnregisterObject(kListenerA));
  ASSERT_EQ(3u, pbi.ComputeEmitterListenerPairs());
  VxUInt32 n = 0;
  const VxRayVolumeData* pRays = pbi.GetRays(n);
  ASSERT_EQ(3u, n);
  for (VxUInt32 k = 0; k < n; ++k) {
    EXPECT_EQ(kListenerB, pRays[k].ListenerID()) << k;
    EXPECT_EQ(k, pRays[k].ID());
    EXPECT_NEAR(std::sqrt(100.0 + (k + 1.0) * (k + 1.0)), pRays[k].Distance(), 1e-4) << k;
  }
  ASSERT_EQ(VX_Success, m_registry.UnregisterObject(kListenerB));
  EXPECT_EQ(0u, pbi.ComputeEmitterListenerPairs());
}

// The ray parameters of many held positions do not live on the caller's stack: 60000 positions
// are computed on a thread with a 256 KB stack (the parameters alone are 960 KB).
TEST_F(ContextPositioning, ManyHeldPositionsNeedNoLargeStack) {
  Listen({kListenerA});
  Place(kListenerA, {At(0, 0, 0)});
  std::vector<VxChannelEmitter> many;
  for (int i = 0; i < 60000; ++i) many.push_back(At(0, 0, 1 + i % 7));
  Place(kEmitter, many);
  RayCtxPBI pbi(Obj(kEmitter));
  pbi.PosParams().settings.SetBit(VxPositioningSettings::kHoldEmitter, true);
  struct Job {
    RayCtxPBI* p;
    VxUInt32 n;
  } job{&pbi, 0};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t t;
  ASSERT_EQ(0, pthread_create(
                   &t, &attr,
                   [](void* in_p) -> void* {
                     Job* j = static_cast<Job*>(in_p);
                     j->n = j->p->ComputeEmitterListenerPairs();
                     VX::TempAlloc::ReleaseBlocksForThread(VX::TempAlloc::Type_AudioRender);
                     return nullptr;
                   },
                   &job));
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(60000u, job.n);
}

// Listener queries: the count with no array; a short array copies what fits and says so; a
// listener outside the set has no data; the shared rays by index and per listener.
TEST_F(ContextPositioning, ListenerQueriesOfTheGameObject) {
  Listen({kListenerA, kListenerB});
  Place(kListenerA, {At(0, 0, 0)});
  Place(kEmitter, {At(3, 0, 4), At(0, 0, 2)}, 2);
  RayCtxPBI pbi(Obj(kEmitter));
  VxUInt32 count = 0;
  EXPECT_TRUE(pbi.GetListeners(nullptr, count));
  EXPECT_EQ(2u, count);
  VxGameObjectID ids[2] = {0, 0};
  count = 1;
  EXPECT_FALSE(pbi.GetListeners(ids, count));
  EXPECT_EQ(1u, count);
  EXPECT_EQ(kListenerA, ids[0]);
  count = 2;
  EXPECT_TRUE(pbi.GetListeners(ids, count));
  VxWorldTransform t;
  VxReal32 fScale = 0;
  bool bSpat = false;
  EXPECT_EQ(VX_Success, pbi.GetListenerData(kListenerA, t, fScale, bSpat));
  EXPECT_EQ(1.0f, fScale);
  EXPECT_EQ(VX_Fail, pbi.GetListenerData(99, t, fScale, bSpat));
  EXPECT_EQ(2u, pbi.GetNumGameObjectPositions());
  EXPECT_EQ(VX_Success, pbi.GetGameObjectPosition(0, t));
  EXPECT_EQ(3.0, t.Position().X);
  EXPECT_EQ(VX_Fail, pbi.GetGameObjectPosition(2, t));
  EXPECT_EQ(2u, pbi.MultiPositionType());
  VxEmitterListenerPair pair;
  ASSERT_EQ(VX_Success, pbi.GetEmitterListenerPair(1, kListenerA, pair));
  EXPECT_FLOAT_EQ(2.0f, pair.Distance());
  EXPECT_EQ(VX_Fail, pbi.GetEmitterListenerPair(2, kListenerA, pair));
  // Two positions toward each of the two listeners.
  ASSERT_EQ(4u, pbi.ComputeEmitterListenerPairs());
  VxListenerSet onlyA;
  onlyA.Set(kListenerA);
  EXPECT_EQ(2u, pbi.GetNumRays(onlyA, 0));
  EXPECT_EQ(2u, pbi.GetNumRays(onlyA, 1));
  ASSERT_NE(nullptr, pbi.GetRay(onlyA, 1, 1));
  EXPECT_EQ(kListenerB, pbi.GetRay(onlyA, 1, 1)->ListenerID());
  EXPECT_EQ(nullptr, pbi.GetRay(onlyA, 0, 2));
  onlyA.Term();
}

// User-defined sends: at most +12 dB (4.0) in level, only above the volume threshold, toward the
// emitter itself or, routed relative to listeners, toward each user listener.
TEST_F(ContextPositioning, UserSendsByLevelAndListener) {
  Listen({kListenerA, kListenerB});
  const struct {
    float fDB;
    bool bRelative;
    size_t expected;
    float fLevel;
  } cases[] = {
      {-96.3f, false, 0, 0.0f},
      {-96.2f, false, 1, 1.5488e-5f},
      {20.0f, false, 1, 4.0f},
      {0.0f, true, 2, 1.0f},
  };
  for (const auto& c : cases) {
    RayCtxPBI pbi(Obj(kEmitter));
    pbi.SetListenerRelativeRouting(c.bRelative);
    VxSoundParams p = pbi.GetEffectiveParams();
    p.userAuxBusIDs[1] = 500;
    p.values[6 + 1] = c.fDB;
    p.values[14 + 1] = 20.0f;
    pbi.SetEffectiveParams(p);
    VxArray<VxAuxSendValueEx, const VxAuxSendValueEx&> sends;
    pbi.GetAuxSendsValues(sends);
    ASSERT_EQ(c.expected, sends.Length()) << c.fDB;
    for (VxUInt32 i = 0; i < sends.Length(); ++i) {
      EXPECT_EQ(500u, sends[i].auxBusID);
      EXPECT_EQ(2u, sends[i].eConnectionType);
      EXPECT_NEAR(c.fLevel, sends[i].fControlValue, c.fLevel * 2e-3) << c.fDB;
      EXPECT_EQ(20.0f, sends[i].fLPFValue);
      EXPECT_EQ(c.bRelative ? (i == 0 ? kListenerA : kListenerB) : kEmitter, sends[i].listenerID);
    }
    sends.Term();
  }
}

// The share set's cone values reach the context; RTPC curves on a cone property replace its
// static value by the sum of their values (two on the LPF), the other two keep theirs; the
// attenuation lists the context once and forgets it when the positioning is reset.
TEST_F(ContextPositioning, ConeValuesFromTheShareSetAndItsCurves) {
  AttenuationRecipe recipe;
  recipe.coneEnabled = true;
  recipe.insideAngle = 90;
  recipe.outsideAngle = 180;
  recipe.outsideVolume = -12;
  recipe.coneLPF = 30;
  recipe.coneHPF = 5;
  recipe.curves.push_back({0, {{0, 0, 4}, {100, -40, 4}}});
  recipe.slots[0] = 0;
  RtpcCurveRecipe a, b;
  a.syncID = 900;
  a.paramID = 46;
  a.curveID = 1;
  a.points = {{0, 10, 4}, {100, 10, 4}};
  b = a;
  b.curveID = 2;
  b.points = {{0, 7, 4}, {100, 7, 4}};
  recipe.rtpcCurves = {a, b};
  CVxAttenuation* pAtt = Attenuation(recipe);
  RayCtxPBI pbi(Obj(kEmitter));
  UseAttenuation(pbi);
  ASSERT_EQ(pAtt, pbi.PosParams().GetRawAttenuation());
  ASSERT_EQ(VX_Success, pbi.UpdateAttenuation(pAtt));
  EXPECT_EQ(-12.0f, pbi.GetOutsideConeVolume());
  EXPECT_EQ(5.0f, pbi.GetConeHPF());
  EXPECT_EQ(17.0f, pbi.GetConeLPF());
  EXPECT_EQ(2u, pbi.CurveRefs().Length());
  EXPECT_EQ(1u, pAtt->NumPBIs());
  ASSERT_EQ(VX_Success, pbi.UpdateAttenuation(pAtt));
  EXPECT_EQ(1u, pAtt->NumPBIs());
  EXPECT_EQ(2u, pbi.CurveRefs().Length());
  EXPECT_EQ(kAttenuationID, pbi.GetAttenuationID());
  // Disabled: no active attenuation, no ID reported.
  pbi.PosParams().settings.SetBit(VxPositioningSettings::kAttenuationEnabled, false);
  EXPECT_EQ(0u, pbi.GetAttenuationID());
  pbi.Reset3DParams();
  EXPECT_EQ(0u, pAtt->NumPBIs());
  EXPECT_EQ(0u, pbi.CurveRefs().Length());
  // A set that is named but not loaded: the context goes on without it.
  RayCtxPBI other(Obj(kEmitter));
  other.PosParams().attenuationID = 12345;
  EXPECT_EQ(VX_Fail, other.UpdateAttenuation(other.PosParams().GetRawAttenuation()));
}

namespace {

// A looping 1 kHz voice of the emitter, mixed on the listener's bus entry.
class HeardVoice : public ContextPositioning {
 protected:
  CVxVPLSrcCbxNode* PlayingVoice(VoicePBI& io_pbi, VxVPL* in_pEntry) {
    VxmPcm m;
    m.channels = 1;
    m.data = PcmSamples(Sine16(48000, 1000.0, 48000));
    m_media.push_back(WritePcmVxm(m));
    InMemory(io_pbi, m_media.back(), 0x00010001, 0);
    CVxVPLSrcCbxNode* v = NewVoice();
    EXPECT_EQ(VX_Success, v->AddSrc(&io_pbi, true));
    EXPECT_EQ(VX_Success, v->AddPipeline());
    EXPECT_EQ(VX_Success, v->AddOutputBus(in_pEntry, ConnectionType_Direct));
    v->Start();
    return v;
  }
  // The recipe of the sound designer's share set: dry 0 m 0 dB, 10 m -6 dB, 50 m -40 dB; cone
  // 90/180 degrees with -12 dB and LPF 30 outside; occlusion to -20 dB with a low-pass to 60.
  static AttenuationRecipe DesignerRecipe() {
    AttenuationRecipe s;
    s.coneEnabled = true;
    s.insideAngle = 90;
    s.outsideAngle = 180;
    s.outsideVolume = -12;
    s.coneLPF = 30;
    s.curves.push_back({0, {{0, 0, 4}, {10, -6, 4}, {50, -40, 4}}});
    s.curves.push_back({0, {{0, 0, 4}, {100, -20, 4}}});
    s.curves.push_back({0, {{0, 0, 4}, {100, 60, 4}}});
    s.slots[0] = 0;
    s.slots[10] = 1;
    s.slots[11] = 2;
    return s;
  }
  // The emitter at distance d on +z, its front turned by in_fTurn radians away from the listener.
  void Stand(double in_d, double in_fTurn) {
    VxChannelEmitter e;
    const VxReal32 s = (VxReal32)std::sin(in_fTurn), c = (VxReal32)std::cos(in_fTurn);
    e.position.Set(VxVector64{0, 0, in_d}, VxVector{s, 0, -c}, VxVector{0, 1, 0});
    e.uInputChannels = 0x4;
    Place(kEmitter, {e}, 0);
  }
  // One frame as the lower engine runs it: rays and their gains, then the voice.
  void Run(CVxVPLSrcCbxNode* in_pVoice) {
    in_pVoice->ComputeVolumeRays();
    Frame({in_pVoice});
  }
  std::vector<Bytes> m_media;
};

double dB(double in_f) { return 20.0 * std::log10(in_f); }

}  // namespace

// The level of the direct path follows the dry curve by distance (clamped past its last point),
// the cone by the emitter's turn, occlusion by its curve with its low-pass on the connection, and
// a listener scaling of 2 halves the distances.
TEST_F(HeardVoice, DistanceConeOcclusionAndScalingReachTheConnection) {
  Attenuation(DesignerRecipe());
  Listen({kListenerA});
  Place(kListenerA, {At(0, 0, 0)});
  ASSERT_EQ(VX_Success, CVxListener::SetListenerSpatialization(kListenerA, true, VxChannelConfig(), nullptr));
  RayCtxPBI pbi(Obj(kEmitter));
  pbi.SetListenerRelativeRouting(true);
  pbi.PosParams().settings.uBits = (VxUInt16)(Vx3DSpatialization_Position << 3);
  UseAttenuation(pbi);
  VxVPL* pEntry = Entry(40, kListenerA);
  Stand(1, 0);
  CVxVPLSrcCbxNode* v = PlayingVoice(pbi, pEntry);
  VxMixConnection* pConn = v->FindConnectionTo(pEntry);
  ASSERT_NE(nullptr, pConn);
  const double kPi = 3.14159265358979;
  const struct {
    double d, turn;
    float fOcclusion, fListenerScale;
    double levelDB, lpf;
    double tolDB, tolLPF;
  } cases[] = {
      {0, 0, 0, 1, 0, 0, 0.1, 0.01},
      {10, 0, 0, 1, -6, 0, 0.1, 0.01},
      {50, 0, 0, 1, -40, 0, 0.1, 0.01},
      {80, 0, 0, 1, -40, 0, 0.1, 0.01},
      // On the inner edge, half-way between the edges, behind.
      {10, kPi / 4, 0, 1, -6, 0, 0.1, 0.01},
      // Half-way: the engine's emitter angle comes from its fast arccos estimate (about 0.7
      // degrees off here), which moves the cone factor by about 1.5 % of the edge-to-edge span.
      {10, 3 * kPi / 8, 0, 1, -12, 15, 0.25, 0.5},
      {10, kPi, 0, 1, -18, 30, 0.1, 0.01},
      {20, 0, 0, 2, -6, 0, 0.1, 0.01},
      // Occlusion 0.5: the curve's value at 50 % (-10 dB: a decibel curve interpolates in
      // decibels), and its low-pass, 30, on the connection.
      {10, 0, 0.5f, 1, -16, 30, 0.1, 0.01},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(VX_Success, m_registry.SetGameObjectScalingFactor(kListenerA, c.fListenerScale));
    ASSERT_EQ(VX_Success, m_registry.SetObjectObstructionAndOcclusion(kEmitter, kListenerA, 0.0f, c.fOcclusion));
    Stand(c.d, c.turn);
    Run(v);
    EXPECT_NEAR(c.levelDB, dB(pConn->RayVolume().fNext), c.tolDB) << c.d << " m, turn " << c.turn;
    EXPECT_NEAR(c.lpf, pConn->GetPositionDependentLPF(), c.tolLPF) << c.d << " m, turn " << c.turn;
  }
  v->Stop();
}

// Without listener-relative routing the context's 2D positioning pans the voice: balance-fade
// with the pan fully right puts a mono sound on the right speaker alone; centred, on both at the
// pan law's 0.70710677.
TEST_F(HeardVoice, TheContextsTwoDimensionalPanReachesTheMatrix) {
  const struct {
    float panX;
    float left, right;
  } cases[] = {{100.0f, 0.0f, 1.0f}, {0.0f, 0.70710677f, 0.70710677f}};
  for (const auto& c : cases) {
    RayCtxPBI pbi(Obj(kEmitter));
    pbi.PositioningChangeNotification(1.0f, VxPositioningPropID_PanningType);
    pbi.PositioningChangeNotification(c.panX, VxPropID_2DPanX);
    VxVPL* pEntry = Entry(60 + (VxUniqueID)(&c - cases), kEmitter);
    CVxVPLSrcCbxNode* v = PlayingVoice(pbi, pEntry);
    Run(v);
    Run(v);
    VxMixConnection* pConn = v->FindConnectionTo(pEntry);
    ASSERT_NE(nullptr, pConn);
    ASSERT_EQ(1u, pConn->Objects().Length());
    const VxConnectedObject& o = pConn->Objects()[0];
    ASSERT_TRUE(o.Mix().IsAllocated());
    EXPECT_NEAR(c.left, o.Mix().Next()[0], 1e-3) << c.panX;
    EXPECT_NEAR(c.right, o.Mix().Next()[1], 1e-3) << c.panX;
    v->Stop();
  }
}
