// Shared by the path tests: polylines written out by hand and the chain of rooms R0..R3 along x
// (rooms 100..103, 2 x 2 doors P1, P2, P3 at x = 10, 20, 30, each door's front room the one
// beyond it), with the listener (object 30) and an emitter (object 31) and their components.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "RecordingTaskQueue.h"
#include "gameobjects/VxRegisteredObj.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "spatial/VxPathsToPortals.h"
#include "spatial/VxSoundGeometry.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioComponents.h"
#include "spatial/paths/VxDiffractionPath.h"
#include "spatial/rooms/VxAcousticPortal.h"
#include "spatial/rooms/VxAcousticRoom.h"
#include "support/MonitorTestSupport.h"
#include "support/RegistryScope.h"
#include "support/ScopedMemoryMgr.h"

namespace vxtest {

inline VxPortalParams PathDoor(double x, double y, double z, VxVector in_front, VxUInt64 in_frontRoom, VxUInt64 in_backRoom) {
  VxPortalParams p;
  p.Transform.SetPosition(x, y, z);
  p.Transform.SetOrientation(in_front, VxVector{0, 1, 0});
  p.Extent.halfWidth = 1.0f;
  p.Extent.halfHeight = 1.0f;
  p.Extent.halfDepth = 0.5f;
  p.bEnabled = true;
  p.FrontRoom = VxRoomID(in_frontRoom);
  p.BackRoom = VxRoomID(in_backRoom);
  return p;
}

inline VxWorldTransform At(double x, double y, double z, VxVector in_front = VxVector{0, 0, 1},
                           VxVector in_top = VxVector{0, 1, 0}) {
  VxWorldTransform t;
  t.Set(VxVector64{x, y, z}, in_front, in_top);
  return t;
}

// A path listener first: the listener, the nodes, the emitter.
inline VxDiffractionPath Polyline(const Vec3d& in_listener, std::initializer_list<Vec3d> in_nodes, const Vec3d& in_emitter) {
  VxDiffractionPath p;
  p.listenerPos = in_listener;
  for (const Vec3d& n : in_nodes) p.nodes[p.nodeCount++] = n;
  p.emitterPos = in_emitter;
  return p;
}

// The game-units setting the path relaxation reads, 1 for the test's life.
struct GameUnitsScope {
  VxReal32 saved = g_settings.fGameUnitsToMeters;
  explicit GameUnitsScope(VxReal32 in_f = 1.0f) { g_settings.fGameUnitsToMeters = in_f; }
  ~GameUnitsScope() { g_settings.fGameUnitsToMeters = saved; }
};

struct PathChain {
  GameUnitsScope units;
  ScopedMemoryMgr mem;
  RecordingTaskQueue q;  // outlives the records whose owners it holds tasks of
  RegistryScope registry;
  MonitorScope monitor{4096};
  VxSoundGeometry db;
  CVxSpatialAudioComponent* pListenerCmpt = nullptr;
  CVxSpatialAudioListener* pListener = nullptr;
  CVxSpatialAudioComponent* pEmitterCmpt = nullptr;
  CVxSpatialAudioEmitter* pEmitter = nullptr;
  VxPathsToPortals emitterPaths;

  PathChain() {
    EXPECT_EQ(VX_Success, db.Init());
    for (VxUInt64 id : {100, 101, 102, 103}) EXPECT_EQ(VX_Success, db.SetRoom(VxRoomID(id), VxRoomParams(), "room"));
    for (int i = 1; i <= 3; ++i)
      EXPECT_EQ(VX_Success, db.SetPortal(VxSpatialAudioID(i), PathDoor(10.0 * i, 0, 0, VxVector{1, 0, 0}, 100 + i, 100 + i - 1),
                                         "door"));
    EXPECT_EQ(VX_Success, registry.reg.RegisterObject(30, nullptr));
    EXPECT_EQ(VX_Success, registry.reg.RegisterObject(31, nullptr));
    pListenerCmpt = registry.reg.GetObj(30)->CreateComponent<CVxSpatialAudioComponent>();
    pListener = registry.reg.GetObj(30)->CreateComponent<CVxSpatialAudioListener>();
    pEmitterCmpt = registry.reg.GetObj(31)->CreateComponent<CVxSpatialAudioComponent>();
    pEmitter = registry.reg.GetObj(31)->CreateComponent<CVxSpatialAudioEmitter>();
    for (int i = 0; i < 3; ++i) pListenerCmpt->FinishUpdate();
  }
  ~PathChain() { emitterPaths.Clear(); }
  VxAcousticRoom* R(VxUInt64 in_id) { return db.GetRoom(VxRoomID(in_id)); }
  VxAcousticPortal* P(VxUInt64 in_id) { return db.GetPortal(VxSpatialAudioID(in_id)); }
  VxRoomID H(VxUInt64 in_room) { return R(in_room)->GetHierarchyID(); }
  void Propagate() { R(100)->PropagateSound(pListener, 8, db); }

  // The record of paths to that portal in the table, made when missing, with one more segment.
  VxDiffractionPathSegment& AddSegment(VxPathsToPortals& io_paths, VxUInt64 in_portal) {
    io_paths.AddOrValidatePath<VxSAListenerToPortalTask>(VxSpatialAudioID(in_portal), 100.0f, q, nullptr, false, pListener);
    PortalPathsStruct* r = io_paths.Get(VxSpatialAudioID(in_portal));
    EXPECT_NE(nullptr, r);
    return *static_cast<VxDiffractionPathSegment*>(r->segments.AddPath());
  }
  // A segment without node from a to b.
  VxDiffractionPathSegment& AddLeg(VxPathsToPortals& io_paths, VxUInt64 in_portal, const Vec3d& a, const Vec3d& b) {
    VxDiffractionPathSegment& s = AddSegment(io_paths, in_portal);
    s.listenerPos = a;
    s.emitterPos = b;
    s.CalcDiffraction();
    return s;
  }
};

}  // namespace vxtest
