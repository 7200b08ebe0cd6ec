// The spatial-audio emitter and listener components at work: binding at each frame's start, what
// deleting either side leaves, projection out of a portal, and the room each object is put in.
#include <gtest/gtest.h>

#include <vector>

#include "gameobjects/VxListener.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioComponents.h"
#include "spatial/VxSpatialAudioRooms.h"
#include "tests/spatial/GeometryFixtures.h"
#include "tests/spatial/SpatialAudioEngineFixture.h"

using namespace vxtest;
namespace SA = VX::SpatialAudio;

namespace {

typedef CVxTrackedGameObjComponent<VxGameObjComponentIdx_SpatialAudioEmitter> EmitterKind;

class SpatialAudioComponents : public SpatialAudioApi {
 protected:
  // Objects 2 and 3 take part in spatial audio; 4 is also a room's own object.
  void MakeObjects() {
    for (VxGameObjectID id : {1, 2, 3, 4}) Register(id);
    ASSERT_EQ(VX_Success, SA::RegisterListener(1));
    Frame();
    for (VxGameObjectID id : {2, 3, 4}) ASSERT_NE(nullptr, Obj(id)->CreateComponent<CVxSpatialAudioComponent>());
    ASSERT_NE(nullptr, Obj(4)->CreateComponent<CVxSpatialAudioRoomComponent>());
  }
  CVxSpatialAudioEmitter* Emitter(VxGameObjectID in_id) { return Obj(in_id)->GetComponent<CVxSpatialAudioEmitter>(); }
  CVxSpatialAudioListener* Listener(VxGameObjectID in_id) { return Obj(in_id)->GetComponent<CVxSpatialAudioListener>(); }
  static void Update(VxGameObjectID in_listener) { VxUpdateSpatialAudioEmitters(in_listener, 0.25f); }
};

}  // namespace

TEST_F(SpatialAudioComponents, EmittersBindToTheListenerAndARoomsObjectNeverKeepsOne) {
  MakeObjects();
  Update(1);
  CVxSpatialAudioListener* pListener = Listener(1);
  ASSERT_NE(nullptr, pListener);
  for (VxGameObjectID id : {2, 3}) {
    ASSERT_NE(nullptr, Emitter(id)) << id;
    EXPECT_EQ(pListener, Emitter(id)->GetListener()) << id;
  }
  EXPECT_EQ(nullptr, Emitter(4));
  // Every emitter (the listener's own object has a position too) is counted by the listener.
  EXPECT_EQ(EmitterKind::List().Length(), pListener->GetEmitterCount());

  // Deleting the listener first leaves no emitter pointing at it; the next frame binds again.
  ASSERT_TRUE(Obj(1)->DeleteComponent<CVxSpatialAudioListener>());
  for (VxGameObjectID id : {2, 3}) EXPECT_EQ(nullptr, Emitter(id)->GetListener()) << id;
  Update(1);
  ASSERT_NE(nullptr, Listener(1));
  EXPECT_EQ(Listener(1), Emitter(2)->GetListener());
  EXPECT_EQ(EmitterKind::List().Length(), Listener(1)->GetEmitterCount());

  // Giving a room component to an object with an emitter takes the emitter away.
  ASSERT_NE(nullptr, Obj(3)->CreateComponent<CVxSpatialAudioRoomComponent>());
  Update(1);
  EXPECT_EQ(nullptr, Emitter(3));
  EXPECT_EQ(EmitterKind::List().Length(), Listener(1)->GetEmitterCount());

  // Without a listener no object keeps an emitter.
  Update(VX_INVALID_GAME_OBJECT);
  EXPECT_EQ(0u, EmitterKind::List().Length());
  EXPECT_EQ(0u, Listener(1)->GetEmitterCount());
}

TEST_F(SpatialAudioComponents, AnUnregisteredListenerObjectIsDroppedAtTheNextUpdate) {
  MakeObjects();
  Update(1);
  CVxRegisteredObj* pListenerObj = Obj(1);
  CVxSpatialAudioListener* pListener = Listener(1);
  ASSERT_NE(nullptr, Emitter(2));
  ASSERT_EQ(pListener, Emitter(2)->GetListener());
  pListenerObj->AddRef();  // something else still holds the object: its components live on
  ASSERT_EQ(VX_Success, VX::SoundEngine::UnregisterGameObj(1));
  Frame();
  ASSERT_EQ(nullptr, Obj(1));
  // The frame's own update finds no registered listener: every emitter goes.
  EXPECT_EQ(nullptr, Emitter(2));
  Update(1);
  EXPECT_EQ(nullptr, Emitter(2));
  EXPECT_EQ(nullptr, Emitter(3));
  EXPECT_EQ(0u, pListener->GetEmitterCount());
  pListenerObj->Release();
  EXPECT_EQ(0u, EmitterKind::List().Length());
}

// Walls x in [-5, 5], y in [-4, 4] at each given z, facing +z, for the door at the origin.
void SetWalls(const std::vector<float>& in_zs) {
  Mesh m;
  const VxUInt16 surf = m.Surface(0.5f);
  for (float z : in_zs) m.Quad(m.V(-5, -4, z), m.V(5, -4, z), m.V(5, 4, z), m.V(-5, 4, z), surf);
  ASSERT_EQ(VX_Success, SA::SetGeometry(1, m.Borrowed()));
  VxGeometryInstanceParams ip;
  ip.GeometrySetID = VxSpatialAudioID(1);
  ASSERT_EQ(VX_Success, SA::SetGeometryInstance(1, ip));
}

// A position inside the door's box but behind the wall on its room's side is put on that wall's
// plane, 0.01 toward the room. In a thick wall that plane is the wall's face, not the door's mid
// plane: a position between the two is inside the wall too. A door in no wall moves nothing.
TEST_F(SpatialAudioComponents, APositionBehindItsRoomsWallInThePortalIsMovedOutOfIt) {
  Register(2);
  VxRoomParams room;
  ASSERT_EQ(VX_Success, SA::SetRoom(1, room));
  ASSERT_EQ(VX_Success, SA::SetRoom(2, room));
  ASSERT_EQ(VX_Success, SA::SetPortal(10, DoorAt(0, 0, 1, 1)));  // faces +z, room 1 in front, half depth 0.5
  Frame();
  CVxSpatialAudioComponent* pCmpt = Obj(2)->CreateComponent<CVxSpatialAudioComponent>();
  ASSERT_NE(nullptr, pCmpt);
  const double step = (double)0.01f;
  const double face = (double)0.2f;  // the thick wall's faces, as the mesh's floats give them
  const VxVector64 zero{0, 0, 0};
  struct Row {
    VxUInt64 room;
    VxUInt64 portal;
    VxVector64 in, out;
  };
  const struct {
    const char* what;
    std::vector<float> walls;
    std::vector<Row> rows;
  } worlds[] = {
      {"thick wall",
       {0.2f, -0.2f},
       {
           {1, 10, {0.2, 0.3, 0.1}, {0.2, 0.3, face + step}},     // between the centre and the front face
           {1, 10, {0.2, 0.3, -0.3}, {0.2, 0.3, face + step}},    // behind the whole wall
           {1, 10, {0.2, 0.3, 0.3}, {0.2, 0.3, 0.3}},             // in front of the front face
           {1, 10, {0.2, 0.3, 0.6}, {0.2, 0.3, 0.6}},             // beyond the door's box
           {1, 10, {3.0, 0.3, 0.1}, {3.0, 0.3, 0.1}},             // beside the opening
           {2, 10, {-0.5, 0.9, -0.1}, {-0.5, 0.9, -face - step}}, // the back room's face, at -z
           {2, 10, {-0.5, 0.9, 0.4}, {-0.5, 0.9, -face - step}},
           {2, 10, {-0.5, 0.9, -0.3}, {-0.5, 0.9, -0.3}},
           {1, ~0ULL, {0.2, 0.3, 0.1}, {0.2, 0.3, 0.1}},          // in no portal
           {3, 10, {0.2, 0.3, 0.1}, {0.2, 0.3, 0.1}},             // an unknown room
       }},
      {"one wall",
       {0.0f},
       {
           {1, 10, {0.2, 0.3, -0.3}, {0.2, 0.3, step}},
           {1, 10, {0.2, 0.3, 0.1}, {0.2, 0.3, 0.1}},
           {2, 10, {-0.5, 0.9, 0.3}, {-0.5, 0.9, -step}},  // the one wall serves both sides
           {2, 10, {-0.5, 0.9, -0.2}, {-0.5, 0.9, -0.2}},
       }},
      {"no wall",
       {},
       {
           {1, 10, {0.2, 0.3, -0.3}, {0.2, 0.3, -0.3}},
           {2, 10, {-0.5, 0.9, 0.3}, {-0.5, 0.9, 0.3}},
       }},
  };
  for (const auto& w : worlds) {
    if (w.walls.empty()) {
      ASSERT_EQ(VX_Success, SA::RemoveGeometryInstance(1));
    } else {
      SetWalls(w.walls);
    }
    Frame();
    ASSERT_EQ(w.walls.empty(), Geo().GetPortal(VxSpatialAudioID(10))->GetEdgeGeometry(0) == nullptr) << w.what;
    for (const Row& r : w.rows) {
      pCmpt->SetRooms(r.room, r.room == 1 ? 2 : 1, 0.5f, r.portal, 1, 1, 1, 1, 0, zero);
      VxVector64 p = r.in;
      PortalProjectPosition(Geo(), *pCmpt, p);
      EXPECT_NEAR(r.out.X, p.X, 1e-9) << w.what << ": room " << r.room << " at " << r.in.Z;
      EXPECT_NEAR(r.out.Y, p.Y, 1e-9) << w.what << ": room " << r.room << " at " << r.in.Z;
      EXPECT_NEAR(r.out.Z, p.Z, 1e-7) << w.what << ": room " << r.room << " at " << r.in.Z;
    }
  }

  // The emitter projects each of its positions; beyond its array the live one is given.
  SetWalls({0.2f, -0.2f});
  VxWorldTransform t;
  t.SetPosition(0.2, 0.3, 0.1);
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetPosition(2, t));
  Frame();
  pCmpt->SetRooms(1, 2, 0.5f, 10, 1, 1, 1, 1, 0, zero);
  CVxSpatialAudioEmitter* pEmitter = Obj(2)->CreateComponent<CVxSpatialAudioEmitter>();
  ASSERT_NE(nullptr, pEmitter);
  EXPECT_DOUBLE_EQ(0.1, pEmitter->GetPortalProjectedPosition(0).Z);  // nothing projected yet
  pEmitter->UpdatePortalProjectedPosition(Geo());
  EXPECT_NEAR(face + step, pEmitter->GetPortalProjectedPosition(0).Z, 1e-7);
  EXPECT_DOUBLE_EQ(0.1, pEmitter->GetPosition(0).Z);
}

TEST_F(SpatialAudioComponents, RoomsComeFromTheAssignmentOrTheOutdoors) {
  Register(2);
  CVxSpatialAudioComponent* pCmpt = Obj(2)->CreateComponent<CVxSpatialAudioComponent>();
  ASSERT_NE(nullptr, pCmpt);
  const VxVector64 pos{1.0, 2.0, 3.0};
  VxAcousticRoom* pA = nullptr;
  VxAcousticRoom* pB = nullptr;

  // No room holds the position and there is no outdoors room yet: nothing at all.
  UpdateComponentRooms(Geo(), *pCmpt, pos, pA, pB);
  EXPECT_EQ(nullptr, pA);
  EXPECT_FALSE(pCmpt->GetActiveRoom().IsValid());
  EXPECT_FALSE(pCmpt->GetTransitionRoom().IsValid());
  EXPECT_FLOAT_EQ(1.0f, pCmpt->GetTransitionRatio());
  EXPECT_FALSE(pCmpt->GetPortal().IsValid());
  EXPECT_FLOAT_EQ(1.0f, pCmpt->GetInterpolatedRoomTransmissionLoss());
  EXPECT_FLOAT_EQ(1.0f, pCmpt->GetInterpolatedHierarchyTransmissionLoss());

  // The first room brings the outdoors room with it.
  VxRoomParams room;
  room.TransmissionLoss = 0.25f;
  ASSERT_EQ(VX_Success, SA::SetRoom(5, room, "hall"));
  Frame();
  UpdateComponentRooms(Geo(), *pCmpt, pos, pA, pB);
  EXPECT_EQ(Geo().GetRoom(VxRoomID()), pA);
  EXPECT_FALSE(pCmpt->GetActiveRoom().IsValid());

  // The game's assignment wins over the geometry.
  pCmpt->SetCurrentRoom(5);
  UpdateComponentRooms(Geo(), *pCmpt, pos, pA, pB);
  ASSERT_NE(nullptr, pA);
  EXPECT_EQ(VxRoomID(5), pCmpt->GetActiveRoom());
  EXPECT_EQ(VxRoomID(5), pCmpt->GetTransitionRoom());  // no room B: room A stands for it
  EXPECT_FLOAT_EQ(0.25f, pCmpt->GetInterpolatedRoomTransmissionLoss());
  EXPECT_TRUE(pCmpt->IsRoomDirty());

  // An assigned room that does not exist puts the object outdoors.
  pCmpt->SetCurrentRoom(77);
  UpdateComponentRooms(Geo(), *pCmpt, pos, pA, pB);
  ASSERT_NE(nullptr, pA);
  EXPECT_FALSE(pCmpt->GetActiveRoom().IsValid());
  EXPECT_EQ(Geo().GetRoom(VxRoomID()), pA);
  EXPECT_EQ(nullptr, pB);
}
