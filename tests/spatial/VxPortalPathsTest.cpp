// From the room-graph search's results to the work that refines them: an emitter's candidate
// paths (with the distance to the first opening, under a strict maximum), the tasks asked of
// portals, emitter and listener for them, the records that keep those tasks from repeating, the
// room tone's share; and the room's portal picks (closest portal, shortest path).
#include <gtest/gtest.h>

#include "FakeEmitterVoice.h"
#include "RecordingTaskQueue.h"
#include "gameobjects/VxRegisteredObj.h"
#include "spatial/VxSoundGeometry.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioComponents.h"
#include "spatial/VxSpatialAudioInitSettings.h"
#include "spatial/rooms/VxAcousticPortal.h"
#include "spatial/rooms/VxAcousticRoom.h"
#include "support/MonitorTestSupport.h"
#include "support/FailingMemHooks.h"
#include "support/RegistryScope.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {

// Rooms 100, 101, 102 along x; portal 1 at x = 10 (front room 101), portal 2 at x = 20 (front
// room 102). Listener (object 30) at (5, 0, 0) in room 100, searched; emitter (object 31) at
// (25, 0, 0) in room 102: 5 from portal 2's opening, whose path from the listener is 10 long.
struct Chain {
  ScopedMemoryMgr mem;
  RegistryScope registry;
  MonitorScope monitor{4096};
  VxSoundGeometry db;
  CVxSpatialAudioComponent* pListenerCmpt = nullptr;
  CVxSpatialAudioListener* pListener = nullptr;
  CVxSpatialAudioComponent* pEmitterCmpt = nullptr;
  CVxSpatialAudioEmitter* pEmitter = nullptr;
  RecordingTaskQueue q;
  VxSpatialAudioInitSettings settings;
  FakeEmitterVoice voice;  // gives the emitter diffraction; untracked before the registry goes

  explicit Chain(ScopedMemoryMgr::Hooks in_hooks = ScopedMemoryMgr::Hooks_Crt) : mem(in_hooks) {
    EXPECT_EQ(VX_Success, db.Init());
    for (VxUInt64 id : {100, 101, 102}) EXPECT_EQ(VX_Success, db.SetRoom(VxRoomID(id), VxRoomParams(), "room"));
    for (int i = 1; i <= 2; ++i) {
      VxPortalParams p;
      p.Transform.SetPosition(10.0 * i, 0, 0);
      p.Transform.SetOrientation(VxVector{1, 0, 0}, VxVector{0, 1, 0});
      p.Extent.halfWidth = p.Extent.halfHeight = 1.0f;
      p.Extent.halfDepth = 0.5f;
      p.bEnabled = true;
      p.FrontRoom = VxRoomID(100 + i);
      p.BackRoom = VxRoomID(100 + i - 1);
      EXPECT_EQ(VX_Success, db.SetPortal(VxSpatialAudioID(i), p, "door"));
    }
    EXPECT_EQ(VX_Success, registry.reg.RegisterObject(30, nullptr));
    EXPECT_EQ(VX_Success, registry.reg.RegisterObject(31, nullptr));
    pListenerCmpt = registry.reg.GetObj(30)->CreateComponent<CVxSpatialAudioComponent>();
    pListener = registry.reg.GetObj(30)->CreateComponent<CVxSpatialAudioListener>();
    pEmitterCmpt = registry.reg.GetObj(31)->CreateComponent<CVxSpatialAudioComponent>();
    pEmitter = registry.reg.GetObj(31)->CreateComponent<CVxSpatialAudioEmitter>();
    pListenerCmpt->SetRooms(VxRoomID(100), VxRoomID(), 1.0f, VxSpatialAudioID(), 0, 0, 0, 0, 1, VxVector64());
    pEmitterCmpt->SetRooms(VxRoomID(102), VxRoomID(), 1.0f, VxSpatialAudioID(), 0, 0, 0, 0, 1, VxVector64());
    // The components read their owners' positions: the listener's (its own distance probe) and
    // the emitter's one position.
    EXPECT_NE(nullptr, registry.reg.GetObj(30)->GetOrCreateListener());
    VxWorldTransform t;
    t.SetPosition(5, 0, 0);
    EXPECT_EQ(VX_Success, registry.reg.SetPosition(30, &t, 1, 0, 2));
    t.SetPosition(25, 0, 0);
    EXPECT_EQ(VX_Success, registry.reg.SetPosition(31, &t, 1, 0, 1));
    EXPECT_EQ(1u, pEmitter->GetNumPositions());
    EXPECT_TRUE(pEmitter->UpdatePositionRecords());
    voice.Track(pEmitterCmpt, false, true);
    R(100)->PropagateSound(pListener, 8, db);
  }
  ~Chain() {
    // The tasks borrow the components' records: the queue lets them go first.
    q.ExecuteAll();
  }
  VxAcousticRoom* R(VxUInt64 in_id) { return db.GetRoom(VxRoomID(in_id)); }
  VxAcousticPortal* P(VxUInt64 in_id) { return db.GetPortal(VxSpatialAudioID(in_id)); }
  size_t Count(VxSATaskKind in_kind) const {
    size_t n = 0;
    for (const auto& e : q.log) n += e.kind == in_kind;
    return n;
  }
};

TEST(VxPortalPaths, AnEmittersCandidatesAddTheDistanceToTheOpeningUnderAStrictMaximum) {
  Chain c;
  struct Case {
    float maxLength;
    VxUInt32 count;
  } cases[] = {{15.0f, 0}, {15.001f, 1}, {100.0f, 1}};
  for (const Case& k : cases) {
    VxPropagationPathArray paths;
    c.R(102)->GetPaths(c.pEmitter, 0, c.pListener, k.maxLength, paths, false);
    ASSERT_EQ(k.count, paths.Length()) << k.maxLength;
    if (!k.count) continue;
    EXPECT_FLOAT_EQ(15.0f, paths[0].length);
    EXPECT_EQ(2u, paths[0].nodeCount);
  }
  // The emitter's obstruction toward its portal raises the path's.
  c.pEmitterCmpt->SetObstructionToPortal(VxSpatialAudioID(2), 0.4f);
  VxPropagationPathArray paths;
  c.R(102)->GetPaths(c.pEmitter, 0, c.pListener, 100.0f, paths, false);
  ASSERT_EQ(1u, paths.Length());
  EXPECT_FLOAT_EQ(0.4f, paths[0].obstruction);

  // A later search by another listener state leaves this room's stamp behind: nothing offered.
  c.pListenerCmpt->FinishUpdate();
  c.pListener->FinishSoundPropagation();
  VxPropagationPathArray none;
  c.R(102)->GetPaths(c.pEmitter, 0, c.pListener, 100.0f, none, false);
  EXPECT_EQ(0u, none.Length());
}

TEST(VxPortalPaths, AnEmittersPathAsksForRaysCrossingsAndBothEnds) {
  Chain c;
  c.R(102)->InitContributingPortalPaths(c.pEmitter, c.pListener, 30.0f, c.q, c.settings, false, false);
  EXPECT_EQ(1u, c.Count(VxSATaskKind_EmitterToPortal));
  EXPECT_EQ(1u, c.Count(VxSATaskKind_ListenerToPortal));
  for (const auto& e : c.q.log) {
    if (e.kind == VxSATaskKind_EmitterToPortal) {
      // After portal 2's rays cast from its side facing the emitter's room (its front).
      EXPECT_EQ(&c.P(2)->GetRaycastingTaskOwner(VxAcousticPortal::Side_Front), e.antecedent);
      EXPECT_EQ(VxSpatialAudioID(2), static_cast<VxSAEmitterToPortalTask*>(e.task)->Record()->portalID);
    }
    if (e.kind == VxSATaskKind_ListenerToPortal) {
      EXPECT_EQ(&c.pListener->GetListenerRaycastingTaskOwner(), e.antecedent);
      const PortalPathsStruct* r = static_cast<VxSAListenerToPortalTask*>(e.task)->Record();
      EXPECT_EQ(VxSpatialAudioID(1), r->portalID);
      EXPECT_FLOAT_EQ(30.0f - 15.0f, r->GetMaxPathLength());  // what is left after the shortest path
    }
  }
  // Same length, nothing forced: the records are reused.
  c.q.ExecuteAll();
  const size_t n = c.q.log.size();
  c.R(102)->InitContributingPortalPaths(c.pEmitter, c.pListener, 30.0f, c.q, c.settings, false, false);
  EXPECT_EQ(1u, c.Count(VxSATaskKind_EmitterToPortal));
  // Forced (the emitter moved): asked again.
  c.R(102)->InitContributingPortalPaths(c.pEmitter, c.pListener, 30.0f, c.q, c.settings, true, false);
  EXPECT_EQ(2u, c.Count(VxSATaskKind_EmitterToPortal));
  EXPECT_LT(n, c.q.log.size());
}

TEST(VxPortalPaths, ARecordIsComputedOnceUntilItsLengthGrowsOrItIsForced) {
  Chain c;
  // A portal of the listener's room the search has not reached: a task computes its record only
  // while the room and the portal exist.
  VxPortalParams door;
  door.Transform.SetPosition(-10, 0, 0);
  door.Transform.SetOrientation(VxVector{1, 0, 0}, VxVector{0, 1, 0});
  door.Extent.halfWidth = door.Extent.halfHeight = 1.0f;
  door.Extent.halfDepth = 0.5f;
  door.bEnabled = true;
  door.FrontRoom = VxRoomID(100);
  door.BackRoom = VxRoomID(102);
  ASSERT_EQ(VX_Success, c.db.SetPortal(VxSpatialAudioID(7), door, "door"));
  VxPathsToPortals& paths = c.pListener->GetPathsToPortals();
  auto ask = [&](float in_len, bool in_bForce) {
    paths.AddOrValidatePath<VxSAListenerToPortalTask>(VxSpatialAudioID(7), in_len, c.q, nullptr, in_bForce, c.pListener);
  };
  ask(10.0f, false);
  ask(10.0f, false);
  EXPECT_EQ(1u, c.q.log.size());
  ask(20.0f, false);  // longer, but the first computation is still pending: no second task
  EXPECT_EQ(1u, c.q.log.size());
  c.q.ExecuteAll(&c.db);   // computed at 20
  ask(20.0f, false);
  EXPECT_EQ(1u, c.q.log.size());
  ask(30.0f, false);
  EXPECT_EQ(2u, c.q.log.size());
  c.q.ExecuteAll(&c.db);
  ask(30.0f, true);
  EXPECT_EQ(3u, c.q.log.size());
  c.q.ExecuteAll(&c.db);

  // Invalidated (the listener moved), asked again: validated, and the length counts from 0.
  paths.Invalidate();
  EXPECT_FALSE(paths.Get(VxSpatialAudioID(7))->IsValid());
  ask(30.0f, false);
  EXPECT_TRUE(paths.Get(VxSpatialAudioID(7))->IsValid());
  EXPECT_EQ(3u, c.q.log.size());  // 30 was computed already
  paths.Invalidate();
  paths.ClearInvalid();
  EXPECT_EQ(nullptr, paths.Get(VxSpatialAudioID(7)));
}

TEST(VxPortalPaths, ARecordLookedUpThroughAKeptIndexIsThePortalsOwnAfterRecordsMove) {
  Chain c;
  VxPathsToPortals& paths = c.pListener->GetPathsToPortals();
  auto ask = [&](VxUInt64 in_id) {
    paths.AddOrValidatePath<VxSAListenerToPortalTask>(VxSpatialAudioID(in_id), 10.0f, c.q, nullptr, false, c.pListener);
  };
  for (VxUInt64 id : {5u, 7u, 9u}) ask(id);
  VxUInt32 hint = ~0u;
  PortalPathsStruct* p7 = paths.Get(VxSpatialAudioID(7), hint);
  ASSERT_NE(nullptr, p7);
  EXPECT_EQ(VxSpatialAudioID(7), p7->portalID);
  EXPECT_EQ(1u, hint);
  // A record before it moves it up one place: the kept index now names portal 5's record.
  ask(3);
  EXPECT_EQ(p7, paths.Get(VxSpatialAudioID(7), hint));
  EXPECT_EQ(2u, hint);
  // Records before it removed: it moves down, and the kept index points past it or at another.
  paths.Invalidate();
  for (VxUInt64 id : {7u, 9u}) ask(id);
  paths.ClearInvalid();
  ASSERT_EQ(2u, paths.Length());
  EXPECT_EQ(p7, paths.Get(VxSpatialAudioID(7), hint));
  EXPECT_EQ(0u, hint);
  VxUInt32 past = 5u;
  EXPECT_EQ(VxSpatialAudioID(9), paths.Get(VxSpatialAudioID(9), past)->portalID);
  EXPECT_EQ(1u, past);
  // A portal without a record: none, whatever the index says, and the index stays.
  VxUInt32 other = 1u;
  EXPECT_EQ(nullptr, paths.Get(VxSpatialAudioID(5), other));
  EXPECT_EQ(1u, other);
}

TEST(VxPortalPaths, ARecordThatCannotBeMadeQueuesNothing) {
  for (std::uint32_t call : {1u, 2u}) {  // the record's slot, the record
    Chain c(ScopedMemoryMgr::Hooks_Failing);
    VxPathsToPortals& paths = c.pListener->GetPathsToPortals();
    FailingMemHooks::Reset();
    FailingMemHooks::FailOnCall(call);
    paths.AddOrValidatePath<VxSAListenerToPortalTask>(VxSpatialAudioID(7), 10.0f, c.q, nullptr, true, c.pListener);
    FailingMemHooks::Disarm();
    EXPECT_EQ(1u, FailingMemHooks::FailedCalls()) << call;
    EXPECT_EQ(0u, paths.Length()) << call;
    EXPECT_TRUE(c.q.log.empty()) << call;
  }
}

TEST(VxPortalPaths, ARoomToneNeverAsksForAnEmitterTask) {
  Chain c;
  c.R(102)->InitContributingPortalPaths_RoomTone(c.pListener, 30.0f, c.q, c.settings, false);
  EXPECT_EQ(0u, c.Count(VxSATaskKind_EmitterToPortal));
  EXPECT_EQ(1u, c.Count(VxSATaskKind_ListenerToPortal));
}

TEST(VxPortalPaths, TheClosestPortalAndItsShareAgainstTheSecond) {
  Chain c;
  float ratio = 0.0f;
  // 2 from portal 2's opening: squared 4.
  EXPECT_EQ(c.P(2), c.R(102)->GetClosestPortal(Vec3d(22, 0, 0), 16.0f, ratio));
  EXPECT_FLOAT_EQ(0.75f, ratio);
  EXPECT_EQ(c.P(2), c.R(102)->GetClosestPortal(Vec3d(22, 0, 0), ratio));
  EXPECT_FLOAT_EQ(1.0f, ratio);
  EXPECT_EQ(nullptr, c.R(102)->GetClosestPortal(Vec3d(22, 0, 0), 4.0f, ratio));  // not under the threshold
  // Room 101 between the two: 1 from portal 1, 9 from portal 2 (squared 1 and 81).
  EXPECT_EQ(c.P(1), c.R(101)->GetClosestPortal(Vec3d(11, 0, 0), ratio));
  EXPECT_FLOAT_EQ(1.0f - 1.0f / 81.0f, ratio);
  EXPECT_EQ(c.P(2), c.R(101)->GetConnectedPortal(VxSpatialAudioID(2)));
  EXPECT_EQ(nullptr, c.R(100)->GetConnectedPortal(VxSpatialAudioID(2)));
  EXPECT_TRUE(c.R(101)->IsConnectedTo(VxRoomID(102)));
  EXPECT_FALSE(c.R(100)->IsConnectedTo(VxRoomID(102)));

  // The shortest path toward the listener: none from its own room.
  EXPECT_EQ(nullptr, c.R(100)->GetShortestPath(c.pListener, false));
  c.pListener->SetVisibilityRadius(3.0f);
  const VxPropagationPath* s = c.R(102)->GetShortestPath(c.pListener, false);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(2u, s->nodeCount);
}

}  // namespace
