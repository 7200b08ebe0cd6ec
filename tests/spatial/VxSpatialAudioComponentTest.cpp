// The spatial-audio component of a game object (rooms, positions, reflection busses, sends,
// tails, portal obstruction) and the room component of a room's game object.
#include <gtest/gtest.h>

#include <cstring>

#include "lower/VxVolumeThreshold.h"
#include "monitor/VxDeltaMonitor.h"
#include "support/DeltaLogCapture.h"
#include "spatial/VxRoomGameObjectAware.h"
#include "tests/spatial/SpatialVoiceFixture.h"

using namespace vxtest;

namespace {

class SpatialComponent : public SpatialVoiceFixture {
 protected:
  void Place(VxGameObjectID in_id, std::vector<VxVector64> in_at) {
    std::vector<VxChannelEmitter> pos(in_at.size());
    for (size_t i = 0; i < in_at.size(); ++i) {
      pos[i].position.Set(in_at[i], VxVector{0, 0, 1}, VxVector{0, 1, 0});
      pos[i].uInputChannels = 0x3;
    }
    ASSERT_EQ(VX_Success, m_scope.reg.SetPosition(in_id, pos.data(), (VxUInt32)pos.size(), 1, VxSetPositionFlags_Default));
    m_scope.reg.UpdateGameObjectPositions();
  }
  static std::vector<VxAuxSendValueEx> ReflectionSends(const CVxSpatialAudioComponent& in_c, VxUniqueID in_voiceBus) {
    VxAuxSendValueArray arr;
    in_c.GetEarlyReflectionsAuxSends(arr, in_voiceBus, 0.5f);
    std::vector<VxAuxSendValueEx> out(arr.Length());
    for (VxUInt32 i = 0; i < arr.Length(); ++i) out[i] = arr[i];
    arr.Term();
    return out;
  }
};

}  // namespace

// Positions: none to follow gives false and a clean component; a move beyond the threshold (or
// a change of count) marks it dirty, a move within does not.
TEST_F(SpatialComponent, UpdatePositionFollowsMovesBeyondTheThreshold) {
  CVxSpatialAudioComponent* p = Component();
  EXPECT_TRUE(p->IsPositionDirty());  // new
  // An object without emitter has no position to follow.
  Obj(kEmitter)->DeleteComponent<CVxEmitter>();
  EXPECT_FALSE(p->UpdatePosition(0.25f));
  EXPECT_FALSE(p->IsPositionDirty());

  ASSERT_NE(nullptr, Obj(kEmitter)->CreateComponent<CVxEmitter>());
  Place(kEmitter, {{0, 0, 0}});
  EXPECT_TRUE(p->UpdatePosition(0.25f));  // one position where there were none
  EXPECT_TRUE(p->IsPositionDirty());
  const struct {
    VxVector64 to;
    bool bDirty;
  } moves[] = {{{0.2, 0, 0}, false}, {{0.2, 0.1, 0.1}, false}, {{0.3, 0, 0}, true}, {{0.3, 0, -0.25}, false}};
  // Each report is compared with the last accepted position, not the last reported one; the
  // last is exactly at the threshold from (0.3, 0, 0).
  for (const auto& m : moves) {
    p->FinishUpdate();
    Place(kEmitter, {m.to});
    EXPECT_TRUE(p->UpdatePosition(0.25f));
    EXPECT_EQ(m.bDirty, p->IsPositionDirty()) << m.to.X << "," << m.to.Y << "," << m.to.Z;
  }
  p->FinishUpdate();
  Place(kEmitter, {{0, 0, 0}, {1, 0, 0}});
  EXPECT_TRUE(p->UpdatePosition(10.0f));
  EXPECT_TRUE(p->IsPositionDirty());
}

// A listener that measures distance from the object is marked moved with it.
TEST_F(SpatialComponent, AMovingDistanceProbeMarksItsListener) {
  Place(kListener, {{0, 0, 0}});
  Place(kEmitter, {{0, 0, 0}});
  ASSERT_EQ(VX_Success, m_scope.reg.SetDistanceProbe(kListener, kEmitter));
  CVxSpatialAudioComponent* pProbe = Component(kEmitter);
  CVxSpatialAudioComponent* pListener = Component(kListener);
  pProbe->UpdatePosition(0.25f);
  pProbe->FinishUpdate();
  pListener->FinishUpdate();
  Place(kEmitter, {{5, 0, 0}});
  EXPECT_TRUE(pProbe->UpdatePosition(0.25f));
  EXPECT_TRUE(pListener->IsPositionDirty());
}

// Rooms: the in-transition-region flag, dirty flags and the interpolated losses.
TEST_F(SpatialComponent, SetRoomsMarksChangesAndTransitions) {
  CVxSpatialAudioComponent* p = Component();
  p->FinishUpdate();
  const VxVector64 hit{1, 2, 3};
  p->SetRooms(VxRoomID(kRoom), VxRoomID(kRoom + 1), 0.25f, VxSpatialAudioID(), 0.2f, 0.6f, 1.0f, 0.0f, 9, hit);
  EXPECT_TRUE(p->InTransitionRegion());
  EXPECT_TRUE(p->IsTransitioning());
  EXPECT_TRUE(p->IsRoomDirty());
  EXPECT_TRUE(p->IsPositionDirty());
  EXPECT_FLOAT_EQ(0.25f * 0.2f + 0.75f * 0.6f, p->GetInterpolatedRoomTransmissionLoss());
  EXPECT_FLOAT_EQ(0.25f, p->GetInterpolatedHierarchyTransmissionLoss());
  EXPECT_DOUBLE_EQ(2.0, p->GetTransitionRegionHitPoint().Y);
  EXPECT_EQ(9u, p->GetRoomHierarchy());
  // The same room again: nothing is dirty.
  p->FinishUpdate();
  p->SetRooms(VxRoomID(kRoom), VxRoomID(kRoom), 1.0f, VxSpatialAudioID(), 1, 1, 1, 1, 9, hit);
  EXPECT_FALSE(p->InTransitionRegion());
  EXPECT_FALSE(p->IsRoomDirty());
  EXPECT_FALSE(p->IsPositionDirty());
  // In a portal the object is never in a transition region, whatever the rooms.
  p->SetRooms(VxRoomID(kRoom), VxRoomID(kRoom + 1), 0.5f, VxSpatialAudioID(42), 1, 1, 1, 1, 9, hit);
  EXPECT_FALSE(p->InTransitionRegion());
  EXPECT_TRUE(p->IsInsidePortal());
  EXPECT_TRUE(p->IsTransitioning());
  EXPECT_TRUE(p->IsPositionDirty());  // the portal changed
  EXPECT_FALSE(p->IsRoomDirty());
  // The game's room waits for the next SetRooms to count as a change.
  p->FinishUpdate();
  p->SetCurrentRoom(VxRoomID(kRoom + 5));
  EXPECT_TRUE(p->IsRoomAssigned());
  EXPECT_FALSE(p->IsRoomDirty());
  p->UnassignRoom();
  EXPECT_FALSE(p->IsRoomAssigned());
  EXPECT_EQ(VxRoomID(kRoom + 5), p->GetAssignedRoom());
  // Containment: the outdoors, the active room, or a containing room.
  EXPECT_TRUE(p->IsContainedByRoom(VxRoomID()));
  EXPECT_TRUE(p->IsContainedByRoom(VxRoomID(kRoom)));
  EXPECT_FALSE(p->IsContainedByRoom(VxRoomID(kRoom + 7)));
  p->GetContainingRooms().Set(VxRoomID(kRoom + 7));
  EXPECT_TRUE(p->IsContainedByRoom(VxRoomID(kRoom + 7)));
}

// The API's early-reflections bus: setting it twice changes nothing; switching releases the
// old entry (erased at 0) and adds the new one with computed reflections; an entry another
// voice holds stays.
TEST_F(SpatialComponent, EarlyReflectionsBusMovesItsReference) {
  CVxSpatialAudioComponent* p = Component();
  p->SetEarlyReflectionsAuxSend(kReflectBus);
  p->SetEarlyReflectionsAuxSend(kReflectBus);
  ASSERT_EQ(1u, p->GetReflectionsAuxBusses().Length());
  EXPECT_EQ(1, p->GetReflectionsAuxBusses()[0].refCount);
  EXPECT_TRUE(p->GetReflectionsAuxBusses()[0].bComputedReflections);
  p->SetEarlyReflectionsAuxSend(kOtherBus);
  ASSERT_EQ(1u, p->GetReflectionsAuxBusses().Length());
  EXPECT_EQ(kOtherBus, p->GetReflectionsAuxBusses()[0].key);
  EXPECT_EQ(1, p->GetReflectionsAuxBusses()[0].refCount);
  EXPECT_TRUE(p->IsReflectionsAuxBus(kOtherBus));
  EXPECT_FALSE(p->IsReflectionsAuxBus(kReflectBus));

  // A voice on the same bus shares the entry.
  CVxBehavioralCtx& ctx = Ctx();
  SetReflections(ctx, kOtherBus, 0.0f);
  ctx.InitSpatialAudioVoice();
  EXPECT_EQ(2, p->GetReflectionsAuxBusses().Exists(kOtherBus)->refCount);
  p->SetEarlyReflectionsAuxSend(0);
  EXPECT_EQ(1, p->GetReflectionsAuxBusses().Exists(kOtherBus)->refCount);
  EXPECT_FALSE(p->HasEarlyReflectionsBusFromAPI());
  ctx.Term(false);
  EXPECT_EQ(0u, p->GetReflectionsAuxBusses().Length());
}

// Early-reflection sends: the voice's bus (or the API's), each image-source bus once, an
// image-source entry of 0 standing for the voice's own bus.
TEST_F(SpatialComponent, ImageSourcesOnTheReflectionsBusGiveOneSend) {
  CVxSpatialAudioComponent* p = Component();
  p->SetEarlyReflectionsVolume(0.5f);
  p->EnableReflectionsAuxSend(true);
  p->SetImageSourceAuxBus(kReflectBus);
  std::vector<VxAuxSendValueEx> s = ReflectionSends(*p, kReflectBus);
  ASSERT_EQ(1u, s.size());
  EXPECT_EQ(kReflectBus, s[0].auxBusID);
  EXPECT_EQ(kEmitter, s[0].listenerID);
  EXPECT_FLOAT_EQ(0.25f, s[0].fControlValue);
  EXPECT_EQ(3u, s[0].eConnectionType);

  const struct {
    const char* name;
    bool bEnabled;
    VxUniqueID voiceBus, apiBus;
    std::vector<VxUniqueID> images;
    std::vector<VxUniqueID> expected;
  } cases[] = {
      {"voice bus and another image bus", true, kReflectBus, 0, {kOtherBus}, {kReflectBus, kOtherBus}},
      {"API bus when the voice has none", true, 0, kOtherBus, {}, {kOtherBus}},
      {"voice bus wins over the API's", true, kReflectBus, kOtherBus, {}, {kReflectBus}},
      {"image entry 0 is the voice bus", false, kReflectBus, 0, {0}, {kReflectBus}},
      {"image entry 0 with no voice bus", false, 0, 0, {0}, {}},
      {"image entry 0 while enabled", true, kReflectBus, 0, {0, kOtherBus}, {kReflectBus, kOtherBus}},
      {"disabled: images only", false, kReflectBus, 0, {kOtherBus}, {kOtherBus}},
  };
  for (const auto& c : cases) {
    Obj(kEmitter)->DeleteComponent<CVxSpatialAudioComponent>();
    CVxSpatialAudioComponent* q = Component();
    q->EnableReflectionsAuxSend(c.bEnabled);
    q->SetEarlyReflectionsAuxSend(c.apiBus);
    for (VxUniqueID b : c.images) q->SetImageSourceAuxBus(b);
    std::vector<VxUniqueID> got;
    for (const VxAuxSendValueEx& send : ReflectionSends(*q, c.voiceBus)) got.push_back(send.auxBusID);
    EXPECT_EQ(c.expected, got) << c.name;
    q->SetEarlyReflectionsAuxSend(0);
  }
}

// Room sends whose value does not exceed the threshold give no send; the array sorts by weight,
// largest first, keeping equal weights in order, and drops rooms without paths.
TEST_F(SpatialComponent, RoomSendsBelowThresholdAndTheirOrder) {
  CVxSpatialAudioComponent* p = Component();
  const VxReal32 t = VxAudioLibSettings::g_fVolumeThreshold;
  AddRoomSend(*p, VxRoomID(1), kRoomAux, t * t);         // sqrt(w) == threshold: not above
  AddRoomSend(*p, VxRoomID(2), 0, 1.0f);                 // no bus
  AddRoomSend(*p, VxRoomID(3), kRoomAux, t * t * 1.1f);  // just above
  VxAuxSendValueArray arr;
  p->GetRoomReverbAuxSends(arr, 1.0f, 10.0f, 20.0f);
  ASSERT_EQ(1u, arr.Length());
  EXPECT_EQ(3u, arr[0].listenerID);
  EXPECT_FLOAT_EQ(10.0f, arr[0].fLPFValue);
  EXPECT_FLOAT_EQ(20.0f, arr[0].fHPFValue);
  arr.Term();

  VxRoomSendArray& sends = p->GetRoomSendsArray();
  sends.RemoveAll();
  const VxReal32 weights[] = {0.1f, 0.5f, 0.3f, 0.5f, 0.2f};
  for (VxUInt32 i = 0; i < 5; ++i) AddRoomSend(*p, VxRoomID(i + 1), kRoomAux, weights[i]);
  EXPECT_EQ(&sends[2], sends.GetOrAddSend(VxRoomID(3)));  // found, not added
  sends.Sort();
  const VxUInt64 order[] = {2, 4, 3, 5, 1};
  ASSERT_EQ(5u, sends.Length());
  for (VxUInt32 i = 0; i < 5; ++i) EXPECT_EQ(order[i], sends[i].room.id) << i;
  VxRoomIDSet keep;
  keep.Set(VxRoomID(4));
  keep.Set(VxRoomID(1));
  sends.RemoveRoomsWithoutPaths(keep);
  ASSERT_EQ(2u, sends.Length());
  EXPECT_EQ(4u, sends[0].room.id);
  EXPECT_EQ(1u, sends[1].room.id);
  keep.Term();
}

// After the last voice stops, the old distance is kept for tails until the counter reaches
// 100; the object counts as tail processing only while a room bus of an active room send runs.
TEST_F(SpatialComponent, TailsKeepTheDistanceForAHundredUpdates) {
  CVxSpatialAudioRoomComponent* pRoom = RoomComponent();
  CVxSpatialAudioComponent* p = Component();
  AddRoomSend(*p, VxRoomID(kRoom), kRoomAux, 1.0f);
  vxbank::AttenuationRecipe recipe;
  recipe.curves.push_back({0, {{0, 0, 4}, {80, -200, 4}}});
  recipe.slots[0] = 0;
  CVxBehavioralCtx& ctx = Ctx();
  UseAttenuation(ctx, recipe);
  ctx.InitSpatialAudioVoice();
  m_scope.reg.GetObj(kEmitter)->CreateComponent<CVxEmitter>()->SetScalingFactor(2.0f);
  EXPECT_FLOAT_EQ(160.0f, p->GetMaxAttenuation());
  EXPECT_FALSE(p->IsTailProcessing());
  ctx.Term(false);
  EXPECT_FLOAT_EQ(160.0f, p->GetMaxAttenuation());
  EXPECT_EQ(1u, p->GetTailCounter());
  EXPECT_FALSE(p->IsTailProcessing());  // no room bus runs
  CVxBehavioralCtx& roomBus = Ctx(kRoom, kRoomAux);
  roomBus.InitSpatialAudioVoice();
  ASSERT_TRUE(pRoom->IsAuxBusActive());
  EXPECT_TRUE(p->IsTailProcessing());
  EXPECT_TRUE(p->IsActiveOrTailProcessing());
  for (VxUInt32 i = 1; i < 99; ++i) p->FinishUpdate();
  EXPECT_EQ(99u, p->GetTailCounter());
  EXPECT_FLOAT_EQ(160.0f, p->GetMaxAttenuation());
  EXPECT_TRUE(p->IsTailProcessing());
  p->FinishUpdate();
  EXPECT_EQ(0u, p->GetTailCounter());
  EXPECT_FLOAT_EQ(0.0f, p->GetMaxAttenuation());
  EXPECT_FALSE(p->IsTailProcessing());
  roomBus.Term(false);
}

// Portal obstruction: only values above 0 are kept.
TEST_F(SpatialComponent, PortalObstructionKeepsOnlyPositiveValues) {
  CVxSpatialAudioComponent* p = Component();
  EXPECT_EQ(0.0f, p->GetObstructionToPortal(VxSpatialAudioID(5)));
  p->SetObstructionToPortal(VxSpatialAudioID(5), 0.4f);
  p->SetObstructionToPortal(VxSpatialAudioID(6), 0.0f);
  p->SetObstructionToPortal(VxSpatialAudioID(7), -0.5f);
  EXPECT_FLOAT_EQ(0.4f, p->GetObstructionToPortal(VxSpatialAudioID(5)));
  EXPECT_EQ(0.0f, p->GetObstructionToPortal(VxSpatialAudioID(6)));
  EXPECT_EQ(0.0f, p->GetObstructionToPortal(VxSpatialAudioID(7)));
  EXPECT_TRUE(p->HasObstructionToAnyPortal());
  p->SetObstructionToPortal(VxSpatialAudioID(5), 0.0f);  // a 0 removes it
  EXPECT_FALSE(p->HasObstructionToAnyPortal());
  p->SetObstructionToPortal(VxSpatialAudioID(8), 0.9f);
  p->RemoveObstructionToPortal(VxSpatialAudioID(8));
  EXPECT_EQ(0.0f, p->GetObstructionToPortal(VxSpatialAudioID(8)));
}

// The room component binds the room to its game object and unbinds it when it goes; a room it
// lets go of for another forgets the object too (it would point at it after the object died).
TEST_F(SpatialComponent, RoomComponentBindsItsRoom) {
  VxRoomGameObjectAware room, other;
  CVxSpatialAudioRoomComponent* pRoom = RoomComponent();
  EXPECT_EQ(kRoomAux, pRoom->GetAuxID());
  pRoom->SetSpatialAudioRoom(&room);
  EXPECT_EQ(Obj(kRoom), room.pGameObj);
  pRoom->SetSpatialAudioRoom(&other);
  EXPECT_EQ(Obj(kRoom), other.pGameObj);
  EXPECT_EQ(nullptr, room.pGameObj);
  EXPECT_TRUE(Obj(kRoom)->DeleteComponent<CVxSpatialAudioRoomComponent>());
  EXPECT_EQ(nullptr, other.pGameObj);
}

// With the profiler's delta log on, the room sends of a voice are logged with their own values
// (bus, room game object, value), those of exactly 1 left out.
TEST_F(SpatialComponent, RoomSendVolumesReachTheDeltaLog) {
  CVxSpatialAudioComponent* p = Component();
  AddRoomSend(*p, VxRoomID(kRoom), kRoomAux, 0.25f);
  AddRoomSend(*p, VxRoomID(kRoom + 1), kOtherBus, 1.0f);
  std::vector<vxtest::objitems::Bytes> recs;
  VxAuxSendValueArray arr;
  {
    vxtest::DeltaLogCapture log;
    p->GetRoomReverbAuxSends(arr, 0.5f, 0.0f, 0.0f);
    recs = log.Records();
  }
  ASSERT_EQ(2u, arr.Length());
  arr.Term();
  ASSERT_EQ(1u, recs.size());
  // Kind 36 and reason, then bus, room and the value as a 24-bit float.
  ASSERT_EQ(2u + 15u, recs[0].size());
  const VxUInt8* r = recs[0].data();
  EXPECT_EQ(36u, r[0]);
  VxUInt32 bus = 0;
  VxUInt64 obj = 0;
  std::memcpy(&bus, r + 2, 4);
  std::memcpy(&obj, r + 6, 8);
  EXPECT_EQ(kRoomAux, bus);
  EXPECT_EQ(kRoom, obj);
  EXPECT_FLOAT_EQ(0.5f, vxtest::objitems::Float24(recs[0], 14));
}
