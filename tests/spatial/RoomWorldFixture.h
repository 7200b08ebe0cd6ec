// A small world for the room game-object tests: a registry, a geometry database, the
// spatial-audio listener's object (30) with its listener, spatial-audio listener and component,
// a management of room game objects; rooms, portals and box geometry made in code; and a
// recording of the rays a room game object's update builds.
#pragma once

#include <gtest/gtest.h>

#include <cfloat>
#include <initializer_list>
#include <vector>

#include "gameobjects/VxConnectedListeners.h"
#include "gameobjects/VxEmitter.h"
#include "gameobjects/VxListener.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxVolumeRayComponent.h"
#include "spatial/VxPathsToPortals.h"
#include "spatial/VxSATaskQueue.h"
#include "spatial/VxSoundGeometry.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioComponents.h"
#include "spatial/VxSpatialAudioPrivate.h"
#include "spatial/rooms/VxAcousticPortal.h"
#include "spatial/rooms/VxAcousticRoom.h"
#include "spatial/rooms/VxAcousticRoomGameObjects.h"
#include "support/FailingMemHooks.h"
#include "support/MonitorTestSupport.h"
#include "support/RegistryScope.h"
#include "support/ScopedMemoryMgr.h"
#include "spatial/GeometryFixtures.h"

namespace vxtest {

// One ray as the builder kept it.
struct RecordedRay {
  VxUInt8 category;
  VxUInt32 id;
  VxGameObjectID listener;
  Vec3d position;
  float spread, aperture, diffraction, transmissionLoss, gain, distance, obstruction, occlusion;
};

// The settings the tests change, put back at scope end.
struct SettingsScope {
  VxSpatialAudioInitSettings saved = g_SpatialAudioSettings;
  ~SettingsScope() { g_SpatialAudioSettings = saved; }
};

// A 2 x 2 portal (half depth 0.5) at the point, facing along the front vector (the front room on
// that side).
inline VxPortalParams Doorway(Vec3d in_pos, VxVector in_front, VxUInt64 in_frontRoom, VxUInt64 in_backRoom, bool in_bEnabled = true) {
  VxPortalParams p;
  p.Transform.SetPosition(in_pos.x, in_pos.y, in_pos.z);
  p.Transform.SetOrientation(in_front, VxVector{0, 1, 0});
  p.Extent.halfWidth = 1.0f;
  p.Extent.halfHeight = 1.0f;
  p.Extent.halfDepth = 0.5f;
  p.bEnabled = in_bEnabled;
  p.FrontRoom = in_frontRoom == ~0ULL ? VxRoomID() : VxRoomID(in_frontRoom);
  p.BackRoom = in_backRoom == ~0ULL ? VxRoomID() : VxRoomID(in_backRoom);
  return p;
}

struct RoomWorld {
  ScopedMemoryMgr mem;
  VxSATaskQueue q;  // outlives the listener's records, whose owners it holds tasks of
  RegistryScope registry;
  MonitorScope monitor{4096};
  SettingsScope settings;
  VxSoundGeometry db;
  VxRoomGameObjectMgmt mgmt;
  CVxRegisteredObj* pListenerObj = nullptr;
  CVxListener* pListener = nullptr;
  CVxSpatialAudioListener* pSAListener = nullptr;
  CVxSpatialAudioComponent* pCmpt = nullptr;
  VxUInt64 nextSet = 1;

  explicit RoomWorld(ScopedMemoryMgr::Hooks in_hooks = ScopedMemoryMgr::Hooks_Crt) : mem(in_hooks) {
    EXPECT_EQ(VX_Success, db.Init());
    EXPECT_EQ(VX_Success, registry.reg.RegisterObject(30, "listener"));
    pListenerObj = registry.reg.GetObj(30);
    pListener = pListenerObj->CreateComponent<CVxListener>();
    pSAListener = pListenerObj->CreateComponent<CVxSpatialAudioListener>();
    pCmpt = pListenerObj->CreateComponent<CVxSpatialAudioComponent>();
    pSAListener->SetVisibilityRadius(1000.0f);
  }
  ~RoomWorld() { mgmt.Term(); }

  VxAcousticRoom* R(VxUInt64 in_id) { return db.GetRoom(in_id == ~0ULL ? VxRoomID() : VxRoomID(in_id)); }
  VxAcousticPortal* P(VxUInt64 in_id) { return db.GetPortal(VxSpatialAudioID(in_id)); }

  void Room(VxUInt64 in_id, VxUInt32 in_bus = 0, float in_reverb = 1.0f, float in_self = 0.0f) {
    VxRoomParams rp;
    rp.ReverbAuxBus = in_bus;
    rp.ReverbLevel = in_reverb;
    rp.SelfSendLevel = in_self;
    EXPECT_EQ(VX_Success, db.SetRoom(VxRoomID(in_id), rp, "room", 30));
  }
  // A room described by the box [lo, lo + size], as its own set and instance (both numbered
  // from 1 up, the instance 100 + set).
  // With in_bOpen its faces let sound through (transmission loss 0): the open boundary of a
  // zone, which the transition search measures to.
  void BoxRoom(VxUInt64 in_id, Vec3d in_lo, Vec3d in_size, VxUInt32 in_bus = 0, bool in_bOpen = false) {
    const VxUInt64 set = nextSet++;
    Mesh m = BoxMesh((float)in_size.x, (float)in_size.y, (float)in_size.z);
    if (in_bOpen) {
      const VxUInt16 clear = m.Surface(0.0f);
      for (VxTriangle& t : m.tris) t.surface = clear;
    }
    VxGeometryParams gp = m.Params();
    ASSERT_EQ(VX_Success, db.SetGeometry(VxSpatialAudioID(set), gp));
    VxGeometryInstanceParams ip = Placement(in_lo);
    ip.GeometrySetID = VxSpatialAudioID(set);
    ip.RoomID = VxRoomID(in_id);
    ASSERT_EQ(VX_Success, db.SetGeometryInstance(VxSpatialAudioID(100 + set), ip));
    VxRoomParams rp;
    rp.ReverbAuxBus = in_bus;
    rp.GeometryInstanceID = VxSpatialAudioID(100 + set);
    ASSERT_EQ(VX_Success, db.SetRoom(VxRoomID(in_id), rp, "box", 30));
  }
  void Portal(VxUInt64 in_id, const VxPortalParams& in_p) {
    ASSERT_EQ(VX_Success, db.SetPortal(VxSpatialAudioID(in_id), in_p, "door"));
  }
  void PlaceListener(Vec3d in_pos) {
    VxWorldTransform t;
    t.SetPosition(in_pos.x, in_pos.y, in_pos.z);
    pListener->SetPosition(t);
  }
  // The listener's rooms: active, transition, ratio and portal (the losses 0).
  void ListenerIn(VxUInt64 in_room, VxUInt64 in_transition = ~0ULL, float in_ratio = 1.0f, VxUInt64 in_portal = ~0ULL) {
    const VxRoomID room = in_room == ~0ULL ? VxRoomID() : VxRoomID(in_room);
    const VxRoomID trans = in_transition == ~0ULL ? room : VxRoomID(in_transition);
    const VxAcousticRoom* pRoom = db.GetRoom(room);
    pCmpt->SetRooms(room, trans, in_ratio, in_portal == ~0ULL ? VxSpatialAudioID() : VxSpatialAudioID(in_portal), 0, 0, 0, 0,
                    pRoom ? pRoom->GetHierarchyID().id : ~0ULL, VxVector64{0, 0, 0});
  }
  // What the listener's paths task would find toward that portal in open space: one straight
  // segment from the listener (at its present place) to the portal's centre.
  void ListenerSeesPortal(VxUInt64 in_portal) {
    VxPathsToPortals& paths = pSAListener->GetPathsToPortals();
    paths.AddOrValidatePath<VxSAListenerToPortalTask>(VxSpatialAudioID(in_portal), 1000.0f, q, nullptr, false, pSAListener);
    PortalPathsStruct* r = paths.Get(VxSpatialAudioID(in_portal));
    ASSERT_NE(nullptr, r);
    VxDiffractionPathSegment* s = r->segments.AddPath();
    ASSERT_NE(nullptr, s);
    const VxVector64& l = pListener->GetTransform().Position();
    s->listenerPos = Vec3d(l.X, l.Y, l.Z);
    s->emitterPos = P(in_portal)->GetCenter();
    s->CalcDiffraction();
  }
  // The room graph searched from the listener's room, as each frame does.
  void Propagate() {
    pCmpt->FinishUpdate();
    R(pCmpt->GetActiveRoom().id)->PropagateSound(pSAListener, 8, db);
  }
  CVxGameObject* Activate(VxUInt64 in_room) {
    R(in_room)->RegisterAndActivateGameObject(pSAListener, mgmt);
    return R(in_room)->pGameObj;
  }

  // Runs in_build with a builder over the room object's rays (the object's own rays off) and
  // returns what it kept.
  template <class F>
  std::vector<RecordedRay> Record(CVxGameObject* in_pObj, F in_build) {
    CVxVolumeRayComponent* pRays = in_pObj->GetComponent<CVxVolumeRayComponent>();
    EXPECT_NE(nullptr, pRays);
    std::vector<RecordedRay> out;
    if (!pRays) return out;
    pRays->SetApiRayBuilding(false);
    {
      VxRayBuilder b(pRays);
      in_build(b);
    }
    for (VxUInt32 i = 0; i < pRays->GetRays().Length(); ++i) {
      const VxRayVolumeData& r = pRays->GetRays()[i];
      const VxVector64& p = r.Position();
      out.push_back(RecordedRay{pRays->GetCategories()[i], r.ID(), r.ListenerID(), Vec3d(p.X, p.Y, p.Z), r.Spread(),
                                r.Aperture(), r.Diffraction(), r.TransmissionLoss(), r.PathGain(), r.Distance(),
                                r.Obstruction(), r.Occlusion()});
    }
    return out;
  }
  std::vector<RecordedRay> Update(VxUInt64 in_room) {
    CVxGameObject* pObj = R(in_room)->pGameObj;
    EXPECT_NE(nullptr, pObj);
    if (!pObj) return {};
    return Record(pObj, [&](VxRayBuilder& b) { R(in_room)->Update(pObj, b, pSAListener, db); });
  }
  VxRoomRayContext Context(CVxGameObject* in_pObj, VxRayBuilder& io_b) {
    return VxRoomRayContext{in_pObj, io_b, pSAListener, pListener, pCmpt, in_pObj->GetComponent<CVxEmitter>(), db};
  }
  // The game-defined send of the object toward that listener and bus (-1 when it has none).
  static float AuxGain(CVxGameObject* in_pObj, VxGameObjectID in_listener, VxUInt32 in_bus) {
    const CVxConnectedListeners* c = in_pObj->GetComponent<CVxConnectedListeners>();
    const CVxLstnrAssoc* a = c ? c->GetAuxAssocs().Get(CVxLstnrAssoc::Key(in_listener, in_bus)) : nullptr;
    return a ? a->fGain : -1.0f;
  }
};

inline void ExpectNearVec(const Vec3d& in_expected, const Vec3d& in_actual, double in_tol, const char* in_what) {
  EXPECT_NEAR(in_expected.x, in_actual.x, in_tol) << in_what;
  EXPECT_NEAR(in_expected.y, in_actual.y, in_tol) << in_what;
  EXPECT_NEAR(in_expected.z, in_actual.z, in_tol) << in_what;
}

}  // namespace vxtest
