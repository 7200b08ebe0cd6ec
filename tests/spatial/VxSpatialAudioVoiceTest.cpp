// Spatial-audio voice contexts: which context a behavioural context gets, how an emitter voice
// is counted on its object's spatial-audio component, the room and reflection sends it adds to
// the context's own, the ray categories it reads, and the distance it can be heard at.
#include <gtest/gtest.h>

#include <cmath>

#include "base/VxMath.h"

#include "lower/VxVolumeThreshold.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "support/MonitorTestSupport.h"
#include "tests/spatial/SpatialVoiceFixture.h"
#include "voice/VoiceTestSupport.h"

using namespace vxtest;

namespace {

class SpatialVoice : public SpatialVoiceFixture {};

enum class Kind { None, RoomBus, ReflectBus, Emitter };

Kind KindOf(const CVxBehavioralCtx& in_ctx) {
  const CVxSpatialAudioVoice* p = in_ctx.GetSpatialAudioVoice();
  if (!p) return Kind::None;
  if (p->IsRoomBus()) return Kind::RoomBus;
  if (p->IsReflectionsBus()) return Kind::ReflectBus;
  return dynamic_cast<const CVxSpatialAudioEmitterVoiceCtx*>(p) ? Kind::Emitter : Kind::None;
}

}  // namespace

// The room's own reverb bus played on the room's game object is a room bus even with
// listener-relative routing; a bus that carries the object's reflections is a reflections bus;
// an ordinary listener-relative sound is an emitter unless it sits on the listener (type 2).
TEST_F(SpatialVoice, EachContextGetsTheVoiceOfWhatItIs) {
  RoomComponent();
  Component(kEmitter)->SetImageSourceAuxBus(kReflectBus);
  const struct {
    const char* name;
    VxGameObjectID obj;
    VxUniqueID sound;
    bool bRelative;
    VxUInt16 positionType;
    Kind expected;
  } cases[] = {
      {"room's own aux on the room", kRoom, kRoomAux, true, 0, Kind::RoomBus},
      {"another sound on the room", kRoom, kSoundID, true, 0, Kind::Emitter},
      {"reflections bus on the emitter", kEmitter, kReflectBus, true, 0, Kind::ReflectBus},
      {"emitter", kEmitter, kSoundID, true, 0, Kind::Emitter},
      {"emitter with automation", kEmitter, kSoundID, true, 1, Kind::Emitter},
      {"listener with automation", kEmitter, kSoundID, true, 2, Kind::None},
      {"not listener-relative", kEmitter, kSoundID, false, 0, Kind::None},
  };
  for (const auto& c : cases) {
    CVxBehavioralCtx& ctx = Ctx(c.obj, c.sound);
    ctx.SetListenerRelativeRouting(c.bRelative);
    SetPositionType(ctx, c.positionType);
    ctx.InitSpatialAudioVoice();
    EXPECT_EQ(c.expected, KindOf(ctx)) << c.name;
  }
  // Without spatial audio nothing applies.
  g_bSpatialAudioInitialized = false;
  CVxBehavioralCtx& off = Ctx();
  off.InitSpatialAudioVoice();
  EXPECT_EQ(Kind::None, KindOf(off));
}

// A room bus counts itself on the room component while it runs; without a room component its
// Init fails and the context gets no voice.
TEST_F(SpatialVoice, ARoomBusCountsItselfOnItsRoom) {
  CVxSpatialAudioRoomComponent* pRoom = RoomComponent();
  CVxBehavioralCtx& a = Ctx(kRoom, kRoomAux);
  CVxBehavioralCtx& b = Ctx(kRoom, kRoomAux);
  a.InitSpatialAudioVoice();
  b.InitSpatialAudioVoice();
  EXPECT_TRUE(pRoom->IsAuxBusActive());
  EXPECT_TRUE(a.GetSpatialAudioVoice()->HasDiffraction());
  EXPECT_TRUE(a.GetSpatialAudioVoice()->HasTransmission());
  EXPECT_FALSE(a.GetSpatialAudioVoice()->HasReflections());
  a.Term(false);
  EXPECT_TRUE(pRoom->IsAuxBusActive());
  b.Term(false);
  EXPECT_FALSE(pRoom->IsAuxBusActive());
}

// Emitter voices are counted for reflections, diffraction and transmission; a change of the
// diffraction setting between two updates moves the count by exactly one, and the end of the
// voice takes its counts and its reflections-bus reference away.
TEST_F(SpatialVoice, EmitterCountsFollowTheVoicesAnswers) {
  CVxBehavioralCtx& a = Ctx();
  SetReflections(a, kReflectBus, 0.0f);
  SetPositionType(a, 0, true);
  a.InitSpatialAudioVoice();
  CVxBehavioralCtx& b = Ctx();
  b.InitSpatialAudioVoice();
  CVxSpatialAudioComponent* pCmpt = Obj(kEmitter)->GetComponent<CVxSpatialAudioComponent>();
  ASSERT_NE(nullptr, pCmpt);
  EXPECT_EQ(1, pCmpt->GetReflectionsVoiceCount());
  EXPECT_EQ(1, pCmpt->GetDiffractionVoiceCount());
  EXPECT_EQ(1, pCmpt->GetTransmissionVoiceCount());
  ASSERT_NE(nullptr, pCmpt->GetReflectionsAuxBusses().Exists(kReflectBus));
  EXPECT_TRUE(pCmpt->GetReflectionsAuxBusses().Exists(kReflectBus)->bComputedReflections);
  // The newest voice is first.
  EXPECT_EQ(b.GetSpatialAudioVoice(), pCmpt->FirstVoice());

  SetPositionType(b, 0, true);
  b.SpatialAudioParamsUpdated();
  EXPECT_EQ(2, pCmpt->GetDiffractionVoiceCount());
  b.SpatialAudioParamsUpdated();  // no change: no count
  EXPECT_EQ(2, pCmpt->GetDiffractionVoiceCount());
  SetPositionType(b, 1, true);  // automated: no diffraction whatever the flag
  b.SpatialAudioParamsUpdated();
  EXPECT_EQ(1, pCmpt->GetDiffractionVoiceCount());
  EXPECT_EQ(1, pCmpt->GetTransmissionVoiceCount());

  // A new reflections bus moves the voice's reference.
  SetReflections(a, kOtherBus, 0.0f);
  a.SpatialAudioParamsUpdated();
  EXPECT_EQ(nullptr, pCmpt->GetReflectionsAuxBusses().Exists(kReflectBus));
  EXPECT_NE(nullptr, pCmpt->GetReflectionsAuxBusses().Exists(kOtherBus));

  a.Term(false);
  b.Term(false);
  EXPECT_EQ(0, pCmpt->GetReflectionsVoiceCount());
  EXPECT_EQ(0, pCmpt->GetDiffractionVoiceCount());
  EXPECT_EQ(0, pCmpt->GetTransmissionVoiceCount());
  EXPECT_EQ(0u, pCmpt->GetReflectionsAuxBusses().Length());
  EXPECT_EQ(nullptr, pCmpt->FirstVoice());
}

// Reflections need a bus and a volume strictly above the threshold in dB.
TEST_F(SpatialVoice, ReflectionsNeedABusAboveTheThreshold) {
  const VxReal32 t = VxAudioLibSettings::g_fVolumeThresholdDB;
  const struct {
    VxUniqueID bus;
    VxReal32 fDB;
    bool expected;
  } cases[] = {{kReflectBus, t, false}, {kReflectBus, t + 0.01f, true}, {kReflectBus, -200.0f, false}, {0, 0.0f, false}};
  for (const auto& c : cases) {
    CVxBehavioralCtx& ctx = Ctx();
    SetReflections(ctx, c.bus, c.fDB);
    ctx.InitSpatialAudioVoice();
    ASSERT_NE(nullptr, ctx.GetSpatialAudioVoice());
    EXPECT_EQ(c.expected, ctx.GetSpatialAudioVoice()->HasReflections()) << c.bus << " at " << c.fDB;
    ctx.Term(false);
  }
  EXPECT_EQ(0, Component()->GetReflectionsVoiceCount());
}

// The room sends come after the context's own sends, toward the room's game object, at the
// send's value times the game-defined level; with game-defined sends off there are none, but
// early reflections still reach the object itself.
TEST_F(SpatialVoice, RoomSendsFollowGameDefinedSendsAndReflectionsDoNot) {
  CVxSpatialAudioComponent* pCmpt = Component();
  AddRoomSend(*pCmpt, VxRoomID(kRoom), kRoomAux, 0.25f);
  AddRoomSend(*pCmpt, VxRoomID(), kOtherBus, 0.04f);  // the outdoors
  pCmpt->EnableReflectionsAuxSend(true);
  CVxBehavioralCtx& ctx = Ctx();
  SetReflections(ctx, kReflectBus, -6.0f);
  VxSoundParams p = ctx.GetEffectiveParams();
  p.values[10] = -3.0f;  // game-defined aux send volume, dB
  ctx.SetEffectiveParams(p);
  ctx.InitSpatialAudioVoice();

  // Levels in dB become linear through the engine's one conversion (an approximation of
  // 10^(dB/20) within 0.1 %); the sends' own factors are checked exactly against it.
  const VxReal32 fGameLevel = VxMath::dBToLin(-3.0f);
  EXPECT_NEAR(std::pow(10.0f, -3.0f / 20.0f), fGameLevel, 1e-3f);
  std::vector<VxAuxSendValueEx> sends = Sends(ctx);
  ASSERT_EQ(3u, sends.size());
  EXPECT_EQ(kRoom, sends[0].listenerID);
  EXPECT_EQ(kRoomAux, sends[0].auxBusID);
  EXPECT_NEAR(0.5f * fGameLevel, sends[0].fControlValue, 1e-6f);
  EXPECT_EQ(1u, sends[0].eConnectionType);
  EXPECT_EQ(VxRoomID::kInvalidRoomGameObjectID, sends[1].listenerID);
  EXPECT_NEAR(0.2f * fGameLevel, sends[1].fControlValue, 1e-6f);
  EXPECT_EQ(kEmitter, sends[2].listenerID);
  EXPECT_EQ(kReflectBus, sends[2].auxBusID);
  EXPECT_EQ(3u, sends[2].eConnectionType);
  EXPECT_NEAR(VxMath::dBToLin(-6.0f), sends[2].fControlValue, 1e-6f);
  EXPECT_TRUE(ctx.IsAuxRoutable());

  SetGameDefinedSends(ctx, false);
  sends = Sends(ctx);
  ASSERT_EQ(1u, sends.size());
  EXPECT_EQ(3u, sends[0].eConnectionType);
  EXPECT_EQ(kReflectBus, sends[0].auxBusID);
  // Still routable through its reflections.
  EXPECT_TRUE(ctx.IsAuxRoutable());
}

// A reflections bus context adds only the room sends.
TEST_F(SpatialVoice, AReflectionsBusAddsOnlyRoomSends) {
  CVxSpatialAudioComponent* pCmpt = Component();
  pCmpt->SetImageSourceAuxBus(kReflectBus);
  pCmpt->EnableReflectionsAuxSend(true);
  pCmpt->SetEarlyReflectionsAuxSend(kOtherBus);
  AddRoomSend(*pCmpt, VxRoomID(kRoom), kRoomAux, 1.0f);
  CVxBehavioralCtx& bus = Ctx(kEmitter, kReflectBus);
  bus.InitSpatialAudioVoice();
  ASSERT_EQ(Kind::ReflectBus, KindOf(bus));
  EXPECT_EQ(1, pCmpt->GetReflectionsVoiceCount());
  // Its entry does not ask for computed reflections.
  ASSERT_NE(nullptr, pCmpt->GetReflectionsAuxBusses().Exists(kReflectBus));
  EXPECT_FALSE(pCmpt->GetReflectionsAuxBusses().Exists(kReflectBus)->bComputedReflections);
  const std::vector<VxAuxSendValueEx> sends = Sends(bus);
  ASSERT_EQ(1u, sends.size());
  EXPECT_EQ(kRoomAux, sends[0].auxBusID);
  bus.Term(false);
  EXPECT_EQ(0, pCmpt->GetReflectionsVoiceCount());
  EXPECT_EQ(nullptr, pCmpt->GetReflectionsAuxBusses().Exists(kReflectBus));
}

// Whether a context has an early-reflections send: the component's reflections aux send with
// the voice's reflections or the API's bus, or custom image sources.
TEST_F(SpatialVoice, EarlyReflectionsSendNeedsTheComponentAndAReason) {
  CVxBehavioralCtx& plain = Ctx();
  plain.InitSpatialAudioVoice();
  CVxBehavioralCtx& reflecting = Ctx();
  SetReflections(reflecting, kReflectBus, 0.0f);
  reflecting.InitSpatialAudioVoice();
  CVxSpatialAudioComponent* pCmpt = Component();
  EXPECT_FALSE(plain.HasEarlyReflectionsAuxSend());
  EXPECT_FALSE(reflecting.HasEarlyReflectionsAuxSend());  // not enabled
  pCmpt->EnableReflectionsAuxSend(true);
  EXPECT_FALSE(plain.HasEarlyReflectionsAuxSend());
  EXPECT_TRUE(reflecting.HasEarlyReflectionsAuxSend());
  pCmpt->SetEarlyReflectionsAuxSend(kOtherBus);
  EXPECT_TRUE(plain.HasEarlyReflectionsAuxSend());
  pCmpt->SetEarlyReflectionsVolume(0.0f);  // the API's bus at silence is not in force
  EXPECT_FALSE(plain.HasEarlyReflectionsAuxSend());
  pCmpt->EnableReflectionsAuxSend(false);
  pCmpt->SetImageSourceAuxBus(kOtherBus);
  EXPECT_TRUE(plain.HasEarlyReflectionsAuxSend());
  // No voice: none.
  CVxBehavioralCtx& none = Ctx();
  none.SetListenerRelativeRouting(false);
  none.InitSpatialAudioVoice();
  EXPECT_FALSE(none.HasEarlyReflectionsAuxSend());
}

// The ray categories a voice reads, from the defaults passed in.
TEST_F(SpatialVoice, RayCategoriesFollowDiffractionTransmissionAndGameSends) {
  const struct {
    const char* name;
    bool bDiffraction;  // emitter with the diffraction flag (diffraction and transmission)
    bool bRoomBus;      // diffraction and transmission, from a room bus
    bool bGameSends;
    VxUInt8 inIncluded, inExcluded;
    VxUInt8 outIncluded, outExcluded;
    VxReal32 fScale;
  } cases[] = {
      {"plain emitter", false, false, true, 0x10, 0x00, 0x11, 0x00, 0.0f},
      {"plain, defaults with transmission", false, false, true, 0x12, 0x00, 0x13, 0x00, 0.0f},
      {"diffracting emitter", true, false, true, 0x12, 0x00, 0x17, 0x00, 1.0f},
      {"room bus", false, true, true, 0x10, 0x00, 0x17, 0x00, 1.0f},
      {"no game-defined sends", false, false, false, 0x10, 0x20, 0x11, 0x28, 0.0f},
  };
  RoomComponent();
  for (const auto& c : cases) {
    CVxBehavioralCtx& ctx = c.bRoomBus ? Ctx(kRoom, kRoomAux) : Ctx();
    SetPositionType(ctx, 0, c.bDiffraction);
    SetGameDefinedSends(ctx, c.bGameSends);
    ctx.InitSpatialAudioVoice();
    ASSERT_NE(nullptr, ctx.GetSpatialAudioVoice()) << c.name;
    VxUInt8 inc = c.inIncluded, exc = c.inExcluded;
    VxReal32 fScale = -1.0f;
    ctx.GetSpatialAudioVoice()->GetVolumeRayCategories(inc, exc, fScale);
    EXPECT_EQ(c.outIncluded, inc) << c.name;
    EXPECT_EQ(c.outExcluded, exc) << c.name;
    EXPECT_EQ(c.fScale, fScale) << c.name;
  }
}

// A voice that diffracts but takes no transmission drops the transmission rays the defaults
// would read: only the room bus answers both, so an emitter with only diffraction is made by a
// voice whose answers differ (the base form answers neither).
TEST_F(SpatialVoice, DiffractionWithoutTransmissionExcludesTransmissionRays) {
  struct DiffractOnly : CVxSpatialAudioVoice {
    bool HasDiffraction() const override { return true; }
  };
  CVxBehavioralCtx& ctx = Ctx();
  DiffractOnly v;
  ASSERT_EQ(VX_Success, v.Init(&ctx));
  VxUInt8 inc = 0x12, exc = 0;
  VxReal32 fScale = -1.0f;
  v.GetVolumeRayCategories(inc, exc, fScale);
  EXPECT_EQ(0x17, inc);
  EXPECT_EQ(0x02, exc);
  EXPECT_EQ(0.0f, fScale);
  v.Term();
}

// The distance a voice reaches: the end of the dry curve when the curve (and the game-defined
// send curve, if any) ends at or below the threshold, else 1e10.
TEST_F(SpatialVoice, MaxDistanceIsTheEndOfAnInaudibleDryCurve) {
  const struct {
    const char* name;
    float dryEndDB;
    bool bGameCurve;
    float gameEndDB;
    float expected;
  } cases[] = {
      {"dry ends in silence", -200.0f, false, 0.0f, 150.0f},
      {"dry ends above threshold", -40.0f, false, 0.0f, 1e10f},
      {"game-defined curve ends above threshold", -200.0f, true, -40.0f, 1e10f},
      {"both end in silence", -200.0f, true, -200.0f, 150.0f},
  };
  for (const auto& c : cases) {
    vxbank::AttenuationRecipe recipe;
    recipe.curves.push_back({0, {{0, 0, 4}, {150, c.dryEndDB, 4}}});  // dB points
    recipe.slots[0] = 0;
    if (c.bGameCurve) {
      recipe.curves.push_back({0, {{0, 0, 4}, {300, c.gameEndDB, 4}}});
      recipe.slots[1] = 1;
    }
    CVxBehavioralCtx& ctx = Ctx();
    UseAttenuation(ctx, recipe);
    ctx.InitSpatialAudioVoice();
    auto* pVoice = static_cast<CVxSpatialAudioEmitterVoiceCtx*>(ctx.GetSpatialAudioVoice());
    ASSERT_NE(nullptr, pVoice);
    EXPECT_EQ(c.expected, pVoice->GetMaxDistance()) << c.name;
    ctx.Term(false);
    ctx.Reset3DParams();
    DropAttenuation();
  }
  // Without attenuation: unbounded.
  CVxBehavioralCtx& ctx = Ctx();
  ctx.InitSpatialAudioVoice();
  EXPECT_EQ(1e10f, static_cast<CVxSpatialAudioEmitterVoiceCtx*>(ctx.GetSpatialAudioVoice())->GetMaxDistance());
}

// A sound on the listener with automation that names an early-reflections bus is told once
// that spatial audio ignores the bus; nothing is said on a room's game object, without a bus,
// or without spatial audio.
TEST_F(SpatialVoice, ListenerAutomationWithReflectionsPostsError80) {
  MonitorScope monitor;
  ASSERT_EQ(VX_Success, monitor.Result());
  LocalOutputCapture capture;
  RoomComponent();
  const struct {
    const char* name;
    VxGameObjectID obj;
    VxUInt16 positionType;
    VxUniqueID bus;
    bool bSpatial;
    bool expected;
  } cases[] = {
      {"listener automation with a bus", kEmitter, 2, kReflectBus, true, true},
      {"emitter with a bus", kEmitter, 0, kReflectBus, true, false},
      {"no bus", kEmitter, 2, 0, true, false},
      {"on a room", kRoom, 2, kReflectBus, true, false},
      {"spatial audio off", kEmitter, 2, kReflectBus, false, false},
  };
  for (const auto& c : cases) {
    g_bSpatialAudioInitialized = c.bSpatial;
    VoicePBI pbi(Obj(c.obj), 4321);
    pbi.SetListenerRelativeRouting(true);
    SetPositionType(pbi, c.positionType);
    SetReflections(pbi, c.bus, 0.0f);
    const size_t before = capture.Outputs().size();
    pbi.InitSpatialAudioVoice();
    monitor->DispatchNotification();
    const std::vector<LocalOutput> outs = capture.Outputs();
    size_t n80 = 0;
    for (size_t i = before; i < outs.size(); ++i) {
      if (outs[i].eCode != VX::Monitor::ErrorCode_SpatialAudio_ListenerAutomationNotSupported) continue;
      ++n80;
      EXPECT_EQ(VX::Monitor::ErrorLevel_Error, outs[i].eLevel);
      EXPECT_EQ(4321u, outs[i].playingID);
      EXPECT_EQ(c.obj, outs[i].gameObjID);
    }
    EXPECT_EQ(c.expected ? 1u : 0u, n80) << c.name;
    pbi.Term(false);
  }
}

namespace {
// Two rays of spatial audio's own: a diffraction ray (ID 0) and a transmission ray (ID 1) with
// a transmission loss of 0.5, both toward the listener.
void TwoSpatialRays(CVxGameObject*, VxRayBuilder& io_builder) {
  const VxUInt8 cats[] = {VxRayCategory_Diffraction, VxRayCategory_Transmission};
  for (VxUInt32 i = 0; i < 2; ++i) {
    VxRayVolumeData* p = io_builder.AddRay(cats[i], true);
    if (!p) continue;
    p->SetListenerID(30);
    p->SetID(i);
    p->SetTransmissionLoss(0.5f);
  }
}
}  // namespace

// A context reads its object's shared rays through its voice's categories: without a voice the
// defaults keep only the transmission ray they name; an emitter voice adds the diffraction
// rays, and keeps the rays' transmission loss only when it takes transmission itself.
TEST_F(SpatialVoice, ContextsReadTheSharedRaysTheirVoiceIncludes) {
  CVxVolumeRayComponent* pRays = Obj(kEmitter)->CreateComponent<CVxVolumeRayComponent>();
  ASSERT_NE(nullptr, pRays);
  pRays->SetApiRayBuilding(false);
  pRays->SetRayBuilderHook(&TwoSpatialRays);
  pRays->BuildCachedVolumeRays();
  ASSERT_EQ(2u, pRays->GetRays().Length());
  const VxUInt8 savedInc = CVxVolumeRayComponent::sDefaultIncludedCategories;
  const VxUInt8 savedExc = CVxVolumeRayComponent::sDefaultExcludedCategories;
  CVxVolumeRayComponent::SetDefaults(VxRayCategory_Api | VxRayCategory_Transmission, 0);
  const struct {
    const char* name;
    bool bSpatial;
    bool bDiffraction;
    std::vector<VxUInt32> ids;
    std::vector<VxReal32> losses;
  } cases[] = {
      {"no voice: the defaults", false, false, {1}, {0.5f}},
      {"emitter voice", true, false, {0, 1}, {0.0f, 0.0f}},
      {"diffracting emitter voice", true, true, {0, 1}, {0.5f, 0.5f}},
  };
  for (const auto& c : cases) {
    g_bSpatialAudioInitialized = c.bSpatial;
    CVxBehavioralCtx& ctx = Ctx();
    SetPositionType(ctx, 0, c.bDiffraction);
    ctx.InitSpatialAudioVoice();
    EXPECT_EQ(c.ids.size(), ctx.ComputeEmitterListenerPairs()) << c.name;
    VxUInt32 n = 0;
    const VxRayVolumeData* p = ctx.GetRays(n);
    ASSERT_EQ(c.ids.size(), n) << c.name;
    for (VxUInt32 i = 0; i < n; ++i) {
      EXPECT_EQ(c.ids[i], p[i].ID()) << c.name;
      EXPECT_EQ(c.losses[i], p[i].TransmissionLoss()) << c.name << " ray " << i;
    }
    ctx.Term(false);
  }
  CVxVolumeRayComponent::SetDefaults(savedInc, savedExc);
  pRays->SetRayBuilderHook(nullptr);
}
