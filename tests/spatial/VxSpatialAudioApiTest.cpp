// Spatial audio at work in a running engine: its start-up and termination, the calls' checks on
// the caller's thread and what their queued records do on the audio thread.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gameobjects/VxListener.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxRegistryMgr.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "soundengine/VxSoundEngineListeners.h"
#include "spatial/VxSpatialAudio.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioComponents.h"
#include "spatial/VxSpatialAudioPrivate.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"
#include "tests/soundengine/SoundEngineFixture.h"
#include "tests/spatial/GeometryFixtures.h"
#include "tests/spatial/SpatialAudioEngineFixture.h"

using namespace vxtest;
namespace SA = VX::SpatialAudio;

namespace {

// Bit positions of the locations spatial audio registers at.
constexpr VxUInt32 kAfterMessages = 3, kTerm = 7, kMonitor = 8, kRecap = 9;

// A snapshot of how many callbacks sit at the four locations. The tests compare two snapshots
// instead of fixed numbers, so callbacks that others registered at the same locations do not
// matter as long as their number holds between the two calls to Now().
struct CallbackCounts {
  VxUInt32 async, term, monitor, recap;
  static CallbackCounts Now() {
    return {_NumGlobalExtensions(kAfterMessages, true), _NumGlobalExtensions(kTerm, false),
            _NumGlobalExtensions(kMonitor, false), _NumGlobalExtensions(kRecap, false)};
  }
  bool operator==(const CallbackCounts& o) const {
    return async == o.async && term == o.term && monitor == o.monitor && recap == o.recap;
  }
};

// Reads g_pAudioMgr without a check, so an engine must be running. Each comparison with nullptr
// adds 0 or 1; a result of 0 means that no message ID below kNumMessages has a handler left.
VxUInt32 NumHandlers() {
  VxUInt32 n = 0;
  for (VxUInt32 id = 0; id < SA::kNumMessages; ++id) n += g_pAudioMgr->FindMsgQueueHandler(id) != nullptr;
  return n;
}

// A closed box of twelve triangles with one named surface, as the game hands it over (the call
// copies the arrays; the test keeps its own).
struct BoxGeometry {
  Mesh mesh = BoxMesh(4, 3, 5);
  VxGeometryParams params;
  // The single surface has index 0 and every triangle points at it, so the geometry is valid as
  // built. Its name matters too: it is one of the four copies that the failed-copy test makes fail
  // in turn.
  BoxGeometry() {
    mesh.surfs.push_back(VxAcousticSurface{7, 0.5f, "brick"});
    for (auto& t : mesh.tris) t.surface = 0;
    Refresh();
  }
  // Call this after every change to mesh: a push_back or resize can alter the counts and move the
  // arrays that params was filled from. It overwrites params as a whole, so a field set by hand,
  // such as NumSurfaces = 0 or bEnableDiffraction = false, must be set after the last Refresh().
  void Refresh() { params = mesh.Borrowed(); }
};

}  // namespace

TEST(VxSpatialAudioStartUp, RegistersEveryMessageAndCallbackAndEndsWithTheEngine) {
  ScopedMemoryMgr memory;
  FakeStreamMgr stream;
  // The two rounds end differently. Round 0 destroys spatial audio by hand and lets the engine end
  // without it. Round 1 does the same, then starts it once more and leaves it running, so that the
  // engine's destructor at the end of the loop body has to end it.
  for (int round = 0; round < 2; ++round) {  // a new start after a termination
    ScopedEngine engine;
    ASSERT_EQ(VX_Success, engine.Result());
    // Taken after the engine's start and before SA::Init, so the differences checked below are the
    // four callbacks spatial audio adds, one at each location.
    const CallbackCounts before = CallbackCounts::Now();
    ASSERT_EQ(VX_Success, SA::Init(VxSpatialAudioInitSettings()));
    ASSERT_NE(nullptr, SA::g_pInstance);
    for (VxUInt32 id = 0; id < SA::kNumMessages; ++id) {
      const CVxAudioMgr::VxMsgQueueHandlers* h = g_pAudioMgr->FindMsgQueueHandler(id);
      ASSERT_NE(nullptr, h) << id;
      EXPECT_NE(nullptr, h->fcnExecute) << id;
      // The check is an equality in both directions: these four IDs must have a clean-up and no
      // other ID may have one. A new message whose record owns copies has to be added here, and
      // renumbering the messages breaks this line and the one for ID 22 below.
      const bool bOwnsCopies = id == 2 || id == 8 || id == 12 || id == 16;
      EXPECT_EQ(bOwnsCopies, h->fcnCleanup != nullptr) << id;
      EXPECT_EQ(id != 22, h->fcnMonitor != nullptr) << id;
    }
    EXPECT_EQ(nullptr, g_pAudioMgr->FindMsgQueueHandler(SA::kNumMessages));
    const CallbackCounts after = CallbackCounts::Now();
    EXPECT_EQ(before.async + 1, after.async);
    EXPECT_EQ(before.term + 1, after.term);
    EXPECT_EQ(before.monitor + 1, after.monitor);
    EXPECT_EQ(before.recap + 1, after.recap);

    // Components of spatial audio on game objects go with it.
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(3));
    ASSERT_EQ(VX_Success, SA::RegisterListener(3));
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(4));
    ASSERT_EQ(VX_Success, SA::SetGameObjectRadius(4, 2.0f, 1.0f));
    // The registrations above are only queued. This frame runs them, so the component lists can be
    // counted only after it.
    VX::SoundEngine::RenderAudio();
    EXPECT_EQ(1u, CVxTrackedGameObjComponent<VxGameObjComponentIdx_SpatialAudioListener>::List().Length());
    // The frame makes an emitter of every object with a spatial-audio component and a position:
    // object 4 and the listener's own object.
    EXPECT_EQ(2u, CVxTrackedGameObjComponent<VxGameObjComponentIdx_SpatialAudioEmitter>::List().Length());
    EXPECT_TRUE(g_bSpatialAudioInitialized);
    // Called directly with the Term location, as the callback would be. Everything Init added must
    // be gone on return, with no further frame: the instance, the handlers, the callbacks and the
    // components on objects 3 and 4, which themselves stay registered.
    SA::DestroySpatialAudio(nullptr, VxGlobalCallbackLocation_Term, nullptr);
    EXPECT_FALSE(g_bSpatialAudioInitialized);
    EXPECT_EQ(nullptr, SA::g_pInstance);
    EXPECT_EQ(0u, NumHandlers());
    EXPECT_TRUE(before == CallbackCounts::Now());
    EXPECT_EQ(0u, CVxTrackedGameObjComponent<VxGameObjComponentIdx_SpatialAudioListener>::List().Length());
    EXPECT_EQ(0u, CVxTrackedGameObjComponent<VxGameObjComponentIdx_SpatialAudioEmitter>::List().Length());
    if (round == 0) continue;
    // The sound engine's termination ends a running instance the same way.
    ASSERT_EQ(VX_Success, SA::Init(VxSpatialAudioInitSettings()));
  }
  // Reached after round 1's engine is destroyed, so these two checks cover the instance that was
  // still running at that point. NumHandlers() cannot be used here, since it needs the audio
  // manager.
  EXPECT_FALSE(g_bSpatialAudioInitialized);
  EXPECT_EQ(nullptr, SA::g_pInstance);
}

// Records the game queued and the audio thread never ran still own their copies (names, geometry
// arrays) when the engine terminates: their clean-ups must run while spatial audio's handlers are
// still registered, or the copies are lost.
TEST(VxSpatialAudioStartUp, RecordsStillQueuedAtTerminationGiveBackTheirCopies) {
  ScopedMemoryMgr memory;
  FakeStreamMgr stream;
  // Measured before the engine exists and compared after the inner block has destroyed it, so a
  // copy lost by any of the three records shows as a difference. The memory and stream managers
  // are declared outside the block because they must outlive the engine.
  const VxUInt64 uBefore = BytesInUse();
  {
    ScopedEngine engine;
    ASSERT_EQ(VX_Success, engine.Result());
    ASSERT_EQ(VX_Success, SA::Init(VxSpatialAudioInitSettings()));
    BoxGeometry box;
    ASSERT_EQ(VX_Success, SA::SetGeometry(5, box.params));
    ASSERT_EQ(VX_Success, SA::SetRoom(1, VxRoomParams(), "hall"));
    ASSERT_EQ(VX_Success, SA::SetPortal(10, DoorAt(0, 0, 1, 1), "door"));
    // No frame: the engine terminates with the three records queued.
  }
  EXPECT_EQ(uBefore, BytesInUse());
}

// A first, undisturbed start counts the allocations; then the start is repeated once per
// allocation with exactly that one failing. If the count were 12, the loop would run 12 starts,
// failing call 1, then call 2, up to call 12.
TEST(VxSpatialAudioStartUp, AFailureAtAnyStepLeavesNothingRegistered) {
  ScopedMemoryMgr memory(ScopedMemoryMgr::Hooks_Failing);
  FakeStreamMgr stream;
  ScopedEngine engine;
  ASSERT_EQ(VX_Success, engine.Result());
  const CallbackCounts before = CallbackCounts::Now();
  FailingMemHooks::Reset();
  ASSERT_EQ(VX_Success, SA::Init(VxSpatialAudioInitSettings()));
  // Read before the instance is destroyed, so that only the allocations of the start-up are
  // counted. The check for more than 3 below keeps the loop from passing with next to nothing to
  // try.
  const std::uint32_t uCalls = FailingMemHooks::AllocCalls();
  SA::DestroySpatialAudio(nullptr, VxGlobalCallbackLocation_Term, nullptr);
  ASSERT_GT(uCalls, 3u);
  std::uint32_t uFailures = 0;
  for (std::uint32_t call = 1; call <= uCalls; ++call) {
    FailingMemHooks::Reset();
    FailingMemHooks::FailOnCall(call);
    const VXRESULT res = SA::Init(VxSpatialAudioInitSettings());
    // Disarmed straight after Init, so neither the checks nor the destruction below can run into
    // the armed failure.
    FailingMemHooks::Disarm();
    // A start that succeeds must be undone before the next pass, because each pass has to begin
    // with no instance running for its call number to mean the same allocation.
    if (res == VX_Success) {  // an allocation the start-up can do without
      SA::DestroySpatialAudio(nullptr, VxGlobalCallbackLocation_Term, nullptr);
      continue;
    }
    ++uFailures;
    // Only a failure of the very first allocation is returned as VX_InsufficientMemory; a failure
    // at any later step comes back as VX_Fail.
    EXPECT_EQ(call == 1 ? VX_InsufficientMemory : VX_Fail, res) << call;
    EXPECT_EQ(nullptr, SA::g_pInstance) << call;
    EXPECT_FALSE(g_bSpatialAudioInitialized) << call;
    EXPECT_EQ(0u, NumHandlers()) << call;
    EXPECT_TRUE(before == CallbackCounts::Now()) << call;
  }
  // At most one of the failures can be call 1, so two or more prove that at least one later step
  // failed and was rolled back as well.
  EXPECT_GT(uFailures, 1u);
  // After all those failed starts a normal one must still work. This instance is left running for
  // the engine's destructor to end.
  EXPECT_EQ(VX_Success, SA::Init(VxSpatialAudioInitSettings()));
}

TEST_F(SpatialAudioApi, TheDefaultListenerServesUntilOneIsRegisteredAndNotAfterItsUnregistration) {
  Register(100);
  Register(200);
  const VxGameObjectID def = 100;
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetDefaultListeners(&def, 1));
  Frame();
  EXPECT_EQ(100u, SA::g_pInstance->GetListenerID());
  EXPECT_EQ(100u, SA::g_pInstance->GetRegisteredListenerID());

  ASSERT_EQ(VX_Success, SA::RegisterListener(200));
  Frame();
  EXPECT_EQ(200u, SA::g_pInstance->GetListenerID());
  ASSERT_NE(nullptr, SA::g_pInstance->GetListener());
  EXPECT_EQ(Obj(200), SA::g_pInstance->GetListener()->GetOwner());
  EXPECT_TRUE(Obj(200)->HasComponent<CVxListener>());
  EXPECT_TRUE(Obj(200)->HasComponent<CVxSpatialAudioComponent>());
  EXPECT_TRUE(SA::g_pInstance->GetFrameGeometryState() & VxGeometryState_TopologyChanged);

  // Unregistering another object changes nothing.
  ASSERT_EQ(VX_Success, SA::UnregisterListener(100));
  Frame();
  EXPECT_EQ(200u, SA::g_pInstance->GetListenerID());

  // Object 100 is still the default listener here, yet the ID becomes invalid instead of going
  // back to 100: once a listener has been registered, unregistering it leaves none.
  ASSERT_EQ(VX_Success, SA::UnregisterListener(200));
  Frame();
  EXPECT_EQ(VX_INVALID_GAME_OBJECT, SA::g_pInstance->GetListenerID());
  EXPECT_EQ(nullptr, SA::g_pInstance->GetListener());
  EXPECT_FALSE(Obj(200)->HasComponent<CVxSpatialAudioListener>());

  // An unregistered object still becomes the listener, though it has no component.
  ASSERT_EQ(VX_Success, SA::RegisterListener(300));
  // The two IDs part here: GetListenerID() gives the 300 that was asked for, while
  // GetRegisteredListenerID() gives the invalid ID because no such game object exists. Code that
  // needs a real object has to tell them apart.
  Frame();
  EXPECT_EQ(300u, SA::g_pInstance->GetListenerID());
  EXPECT_EQ(VX_INVALID_GAME_OBJECT, SA::g_pInstance->GetRegisteredListenerID());
}

TEST_F(SpatialAudioApi, ArgumentErrorsAreRefusedOnTheCallersThread) {
  BoxGeometry noSurfaces;
  noSurfaces.params.NumSurfaces = 0;
  BoxGeometry noTriangles;
  noTriangles.params.NumTriangles = 0;
  VxPortalParams sameRooms = DoorAt(0, 0, 1, 1);
  sameRooms.BackRoom = sameRooms.FrontRoom;
  VxPortalParams negativeExtent = DoorAt(0, 0, 1, 1);
  negativeExtent.Extent.halfHeight = -0.5f;
  VxPortalParams zeroExtent = DoorAt(0, 0, 1, 1);
  // Zero is the boundary: the row for this portal expects success, while -0.5 above is refused. It
  // is also the call that creates portal 3, which is looked up after the frame.
  zeroExtent.Extent.halfDepth = 0.0f;
  VxRoomParams room;
  VxRoomParams noPriority;
  noPriority.RoomPriority = 0;
  VxRoomParams lowest;
  lowest.RoomPriority = 1;
  VxGeometryInstanceParams badTransform;
  badTransform.PositionAndOrientation.SetOrientation(VxVector{0, 0, 0}, VxVector{0, 1, 0});
  VxGeometryInstanceParams nanPosition;
  nanPosition.PositionAndOrientation.SetPosition(std::nan(""), 0.0, 0.0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // This is 2^64-1, the outdoors room, which is accepted. The rows test the edges of the refused
  // IDs just below it: kAllOnes - 1 and kAllOnes - 31 are refused, and kAllOnes - 32 is accepted
  // again.
  const VxUInt64 kAllOnes = ~0ULL;

  // The lambdas capture by reference, so the parameter objects above must stay alive and unchanged
  // until the loop has run. A null arg1 means the argument is not compared; code 0 means that no
  // report at all may appear.
  const struct Row {
    const char* what;
    std::function<VXRESULT()> call;
    VXRESULT result;
    VxUInt32 code;  // 0: none
    const char* arg1;
  } rows[] = {
      {"no surfaces", [&] { return SA::SetGeometry(1, noSurfaces.params); }, VX_InvalidParameter, 164, "1"},
      {"no triangles", [&] { return SA::SetGeometry(2, noTriangles.params); }, VX_InvalidParameter, 164, "2"},
      {"equal portal rooms", [&] { return SA::SetPortal(3, sameRooms, "door"); }, VX_InvalidParameter, 178, "door"},
      {"negative extent", [&] { return SA::SetPortal(3, negativeExtent); }, VX_InvalidParameter, 179, nullptr},
      {"zero extent", [&] { return SA::SetPortal(3, zeroExtent); }, VX_Success, 0, nullptr},
      {"priority 0", [&] { return SA::SetRoom(5, noPriority); }, VX_InvalidParameter, 195, "in_Params.RoomPriority"},
      {"priority 1", [&] { return SA::SetRoom(5, lowest); }, VX_Success, 0, nullptr},
      {"room 2^64-2", [&] { return SA::SetRoom(kAllOnes - 1, room); }, VX_InvalidParameter, 57, "VX::SpatialAudio::SetRoom"},
      {"room 2^64-32", [&] { return SA::SetRoom(kAllOnes - 31, room); }, VX_InvalidParameter, 57, "VX::SpatialAudio::SetRoom"},
      {"room 2^64-33", [&] { return SA::SetRoom(kAllOnes - 32, room); }, VX_Success, 0, nullptr},
      {"outdoors room", [&] { return SA::SetRoom(kAllOnes, room); }, VX_Success, 0, nullptr},
      {"zone own parent", [&] { return SA::SetReverbZone(6, 6, 1.0f); }, VX_InvalidParameter, 57,
       "VX::SpatialAudio::SetReverbZone"},
      {"zone parent outdoors object", [&] { return SA::SetReverbZone(6, kAllOnes - 3, 1.0f); }, VX_InvalidParameter, 57,
       "VX::SpatialAudio::SetReverbZone"},
      {"remove zone 2^64-2", [&] { return SA::RemoveReverbZone(kAllOnes - 1); }, VX_InvalidParameter, 57,
       "VX::SpatialAudio::RemoveReverbZone"},
      {"radii 5 inside 3", [&] { return SA::SetGameObjectRadius(9, 3.0f, 5.0f); }, VX_InvalidParameter, 177, nullptr},
      {"radii 3 and 3", [&] { return SA::SetGameObjectRadius(9, 3.0f, 3.0f); }, VX_Success, 0, nullptr},
      {"obstruction NaN", [&] { return SA::SetPortalObstructionAndOcclusion(3, nan, 0.0f); }, VX_InvalidParameter, 181,
       "in_fObstruction"},
      {"occlusion infinite", [&] { return SA::SetPortalObstructionAndOcclusion(3, 0.5f, inf); }, VX_InvalidParameter, 181,
       "in_fOcclusion"},
      {"instance front zero", [&] { return SA::SetGeometryInstance(4, badTransform); }, VX_InvalidParameter, 176, nullptr},
      {"instance position NaN", [&] { return SA::SetGeometryInstance(4, nanPosition); }, VX_InvalidParameter, 176, nullptr},
  };
  for (const Row& r : rows) {
    // Cleared for each row, so the single report expected below belongs to this call. No frame
    // runs inside the loop, which shows that the report comes from the call itself.
    reports->Clear();
    EXPECT_EQ(r.result, r.call()) << r.what;
    const std::vector<Report> all = reports->All();
    if (r.code == 0) {
      EXPECT_TRUE(all.empty()) << r.what;
      continue;
    }
    ASSERT_EQ(1u, all.size()) << r.what;
    EXPECT_EQ(r.code, all[0].code) << r.what;
    if (r.arg1) {
      EXPECT_EQ(r.arg1, all[0].arg1) << r.what;
    }
  }
  // A refused call queued nothing: only the accepted ones reach the database.
  reports->Clear();
  // One frame runs all the accepted records together. Room 5 exists through the priority 1 row,
  // since the priority 0 call for the same ID was refused.
  Frame();
  EXPECT_EQ(nullptr, Geo().GetGeometrySet(1));
  EXPECT_NE(nullptr, Geo().GetRoom(VxRoomID(5)));
  EXPECT_NE(nullptr, Geo().GetRoom(VxRoomID(kAllOnes - 32)));
  EXPECT_EQ(nullptr, Geo().GetRoom(VxRoomID(kAllOnes - 31)));
  EXPECT_NE(nullptr, Geo().GetPortal(3));
  EXPECT_EQ(nullptr, Geo().GetGeometryInstance(4));
}

TEST_F(SpatialAudioApi, InvalidTrianglesAreSkippedWithTheirIndex) {
  BoxGeometry box;
  // The box fills triangle indices 0 to 11, so the four bad triangles added below get 12 to 15,
  // the numbers expected in the reports.
  const VxUInt16 twin = box.mesh.V(0, 0, 0);  // the same position as vertex 0
  box.mesh.T(0, 0, 1, 0);                     // 12: a repeated index
  box.mesh.T(0, 1, 60000, 0);                 // 13: an index beyond the vertices, never read
  box.mesh.T(0, twin, 2, 0);                  // 14: two vertices at one position
  box.mesh.T(0, 1, (VxUInt16)box.mesh.verts.size(), 0);  // 15: the vertex count itself
  box.Refresh();
  EXPECT_EQ(VX_Success, SA::SetGeometry(1, box.params));
  // Read before any frame: the triangles are checked during the call, which still succeeds and
  // drops just the bad ones. The set therefore arrives with 16 - 4 = 12 triangles.
  const std::vector<Report> all = reports->All();
  ASSERT_EQ(4u, all.size());
  const char* expected[] = {"12", "13", "14", "15"};
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(175u, all[i].code);
    EXPECT_EQ(expected[i], all[i].arg1);
  }
  Frame();
  const VxGeometrySet* pSet = Geo().GetGeometrySet(1);
  ASSERT_NE(nullptr, pSet);
  EXPECT_EQ(12u, pSet->numTris);
  EXPECT_EQ(12u, g_spatialAudioNbTriangles);
  EXPECT_EQ(pSet->NumEdges(), g_spatialAudioNbDiffractionEdges);
  EXPECT_TRUE(SA::g_pInstance->GetFrameGeometryState() & VxGeometryState_TopologyChanged);

  // Replacing and removing the set keep the totals.
  BoxGeometry other;
  other.mesh.tris.resize(10);
  other.Refresh();
  // Must follow Refresh(), which would reset it. With diffraction off the new set contributes no
  // edges, so the edge total falls to 0, and the triangle total becomes 10 and not 12 + 10 = 22,
  // because the replaced set's share is taken off.
  other.params.bEnableDiffraction = false;
  ASSERT_EQ(VX_Success, SA::SetGeometry(1, other.params));
  Frame();
  EXPECT_EQ(10u, g_spatialAudioNbTriangles);
  EXPECT_EQ(0u, g_spatialAudioNbDiffractionEdges);
  ASSERT_EQ(VX_Success, SA::RemoveGeometry(1));
  Frame();
  EXPECT_EQ(nullptr, Geo().GetGeometrySet(1));
  EXPECT_EQ(0u, g_spatialAudioNbTriangles);
  reports->Clear();
  // Removing a set that is already gone is accepted by the call, which cannot know it; the audio
  // thread reports it as 165 during the frame.
  ASSERT_EQ(VX_Success, SA::RemoveGeometry(1));
  Frame();
  EXPECT_EQ(1u, reports->CountOf(165));
}

TEST_F(SpatialAudioApi, AFailedCopyWithdrawsTheRecordAndTheSetInForceStays) {
  BoxGeometry box;
  ASSERT_EQ(VX_Success, SA::SetGeometry(1, box.params));
  Frame();
  ASSERT_NE(nullptr, Geo().GetGeometrySet(1));
  ASSERT_EQ(12u, Geo().GetGeometrySet(1)->numTris);

  BoxGeometry smaller;
  smaller.mesh.tris.resize(2);
  smaller.Refresh();
  // The copies are the triangles, the vertices, the surfaces and the surface's name.
  for (std::uint32_t call = 1; call <= 4; ++call) {
    FailingMemHooks::Reset();
    FailingMemHooks::FailOnCall(call);
    const VXRESULT res = SA::SetGeometry(1, smaller.params);
    // Disarmed before the frame, so the audio thread allocates normally and the failure is
    // confined to the copying. If the record had stayed in the queue, the frame would have changed
    // the set, and the count of 12 would not hold.
    FailingMemHooks::Disarm();
    EXPECT_EQ(VX_InsufficientMemory, res) << call;
    Frame();
    const VxGeometrySet* pSet = Geo().GetGeometrySet(1);
    ASSERT_NE(nullptr, pSet) << call;
    EXPECT_EQ(12u, pSet->numTris) << call;
    EXPECT_EQ(12u, g_spatialAudioNbTriangles) << call;
  }
  EXPECT_EQ(0u, reports->CountOf(164));
  // With memory back the smaller set replaces the box.
  ASSERT_EQ(VX_Success, SA::SetGeometry(1, smaller.params));
  Frame();
  EXPECT_EQ(2u, Geo().GetGeometrySet(1)->numTris);
}

TEST_F(SpatialAudioApi, APortalsObstructionAndOcclusionReachThePortal) {
  ASSERT_EQ(VX_Success, SA::SetRoom(1, VxRoomParams(), "hall"));
  ASSERT_EQ(VX_Success, SA::SetPortal(10, DoorAt(0, 0, 1, 1), "door"));
  Frame();
  ASSERT_NE(nullptr, Geo().GetPortal(10));
  EXPECT_FLOAT_EQ(0.0f, Geo().GetPortal(10)->GetObstruction());
  // The flag is static, shared by all portals, so it is cleared first to show that this one call
  // raises it. It is cleared again below so that it does not carry over into later tests.
  VxAcousticPortal::SetObstructionOcclusionDirty(false);
  ASSERT_EQ(VX_Success, SA::SetPortalObstructionAndOcclusion(10, 0.3f, 0.6f));
  Frame();
  EXPECT_FLOAT_EQ(0.3f, Geo().GetPortal(10)->GetObstruction());
  EXPECT_FLOAT_EQ(0.6f, Geo().GetPortal(10)->GetOcclusion());
  EXPECT_TRUE(VxAcousticPortal::IsObstructionOcclusionDirty());
  VxAcousticPortal::SetObstructionOcclusionDirty(false);
  EXPECT_EQ(0u, reports->All().size());
}

TEST_F(SpatialAudioApi, RoomsPortalsAndZonesReachTheDatabase) {
  Register(7);
  VxRoomParams room;
  ASSERT_EQ(VX_Success, SA::SetRoom(1, room, "hall"));
  ASSERT_EQ(VX_Success, SA::SetRoom(2, room, nullptr));
  ASSERT_EQ(VX_Success, SA::SetPortal(10, DoorAt(0, 0, 1, 1), "door"));
  ASSERT_EQ(VX_Success, SA::SetPortal(11, DoorAt(3, 0, 1, 1), nullptr));
  ASSERT_EQ(VX_Success, SA::SetGameObjectInRoom(7, 2));
  Frame();
  ASSERT_NE(nullptr, Geo().GetRoom(VxRoomID(1)));
  EXPECT_STREQ("hall", Geo().GetRoom(VxRoomID(1))->GetName());
  ASSERT_NE(nullptr, Geo().GetPortal(10));
  EXPECT_STREQ("door", Geo().GetPortal(10)->GetName());
  EXPECT_TRUE(SA::g_pInstance->GetFrameGeometryState() & VxGeometryState_PortalChanged);
  CVxSpatialAudioComponent* pCmpt = Obj(7)->GetComponent<CVxSpatialAudioComponent>();
  ASSERT_NE(nullptr, pCmpt);
  EXPECT_TRUE(pCmpt->IsRoomAssigned());
  EXPECT_EQ(VxRoomID(2), pCmpt->GetAssignedRoom());

  // Clears the flags left by the rooms and portals above. That allows the exact comparison after
  // the next frame: the two obstruction calls may raise ObstructionChanged and nothing else.
  SA::g_pInstance->ResetGeometryState();
  ASSERT_EQ(VX_Success, SA::SetPortalToPortalObstruction(10, 11, 0.25f));
  ASSERT_EQ(VX_Success, SA::SetGameObjectToPortalObstruction(7, 10, 0.5f));
  Frame();
  // Set as (10, 11) and read as (11, 10): the value belongs to the pair, whichever portal is named
  // first.
  EXPECT_FLOAT_EQ(0.25f, Geo().GetPortalToPortalObstruction(11, 10));
  EXPECT_FLOAT_EQ(0.5f, pCmpt->GetObstructionToPortal(10));
  EXPECT_EQ(VxGeometryState_ObstructionChanged, SA::g_pInstance->GetFrameGeometryState());

  ASSERT_EQ(VX_Success, SA::SetRoom(3, room, "alcove"));
  ASSERT_EQ(VX_Success, SA::SetReverbZone(3, 1, 2.0f));
  ASSERT_EQ(VX_Success, SA::UnsetGameObjectInRoom(7));
  ASSERT_EQ(VX_Success, SA::RemovePortal(10));
  Frame();
  EXPECT_FALSE(pCmpt->IsRoomAssigned());
  EXPECT_EQ(nullptr, Geo().GetPortal(10));
  // The portal's obstruction entries went with it.
  EXPECT_FLOAT_EQ(0.0f, pCmpt->GetObstructionToPortal(10));
  EXPECT_EQ(0u, Geo().NumPortalToPortalObstructions());
  ASSERT_NE(nullptr, Geo().GetRoom(VxRoomID(3)));
  EXPECT_EQ(VxRoomID(1), Geo().GetRoom(VxRoomID(3))->GetHierarchyID());
  // The zone is dissolved before its parent, room 1, is removed, and the whole sequence must end
  // without a single report.
  ASSERT_EQ(VX_Success, SA::RemoveReverbZone(3));
  ASSERT_EQ(VX_Success, SA::RemoveRoom(1));
  Frame();
  EXPECT_EQ(nullptr, Geo().GetRoom(VxRoomID(1)));
  EXPECT_EQ(0u, reports->All().size());
}

TEST_F(SpatialAudioApi, UnknownObjectsAndPortalsOnTheAudioThreadAreOnlyReported) {
  Register(7);
  const struct Row {
    const char* what;
    std::function<VXRESULT()> call;
    VxUInt32 code;
    const char* arg;  // the function named (for 180, its second argument)
  } rows[] = {
      {"room of unknown", [] { return SA::SetGameObjectInRoom(99, 1); }, 57, "VX::SpatialAudio::SetGameObjectInRoom"},
      {"unset unknown", [] { return SA::UnsetGameObjectInRoom(99); }, 57, "VX::SpatialAudio::UnsetGameObjectInRoom"},
      {"aux of unknown", [] { return SA::SetEarlyReflectionsAuxSend(99, 4); }, 57,
       "VX::SpatialAudio::SetEarlyReflectionsAuxSend"},
      {"volume of unknown", [] { return SA::SetEarlyReflectionsVolume(99, 0.5f); }, 57,
       "VX::SpatialAudio::SetEarlyReflectionsVolume"},
      {"radius of unknown", [] { return SA::SetGameObjectRadius(99, 2.0f, 1.0f); }, 57,
       "VX::SpatialAudio::SetGameObjectRadius"},
      {"obstruction of unknown", [] { return SA::SetGameObjectToPortalObstruction(99, 10, 0.5f); }, 57,
       "VX::SpatialAudio::SetGameObjectToPortalObstruction"},
      {"image source of unknown", [] { return SA::RemoveImageSource(1, 4, 99); }, 57,
       "VX::SpatialAudio::RemoveImageSource"},
      {"image sources of unknown", [] { return SA::ClearImageSources(4, 99); }, 57,
       "VX::SpatialAudio::ClearImageSources"},
      {"missing portal", [] { return SA::SetGameObjectToPortalObstruction(7, 10, 0.5f); }, 180,
       "VX::SoundEngine::SetGameObjectToPortalObstruction"},
      {"missing portal's values", [] { return SA::SetPortalObstructionAndOcclusion(10, 0.5f, 0.5f); }, 180,
       "VX::SoundEngine::SetPortalObstructionAndOcclusion"},
  };
  for (const Row& r : rows) {
    reports->Clear();
    EXPECT_EQ(VX_Success, r.call()) << r.what;
    EXPECT_TRUE(reports->All().empty()) << r.what;  // nothing is known on the caller's thread
    Frame();
    const std::vector<Report> all = reports->All();
    ASSERT_EQ(1u, all.size()) << r.what;
    EXPECT_EQ(r.code, all[0].code) << r.what;
    // The two codes carry the unknown ID in different places: 57 names the function in arg1 and
    // has object 99 as its game object, while 180 has the portal ID as text in arg1 and the
    // function in arg2.
    if (r.code == 57) {
      EXPECT_EQ(r.arg, all[0].arg1) << r.what;
      EXPECT_EQ(99u, all[0].gameObj) << r.what;
    } else {
      EXPECT_EQ("10", all[0].arg1) << r.what;
      EXPECT_EQ(r.arg, all[0].arg2) << r.what;
    }
  }
  // Object 7 exists, but the portal it was given a value for does not. The refused value must not
  // leave a new component behind on the object.
  EXPECT_EQ(nullptr, Obj(7)->GetComponent<CVxSpatialAudioComponent>());
}

TEST_F(SpatialAudioApi, RadiiReachTheEmitterAndRepeatedOnesLeaveItClean) {
  // The frame update consumes the position flags it is given: the handler of the queued record
  // runs here on its own, as the command queue runs it before the frame update.
  Register(7);
  // Handed to the handler as raw bytes with its size, so the order and types of these fields must
  // match the queued radius message, ID 22.
  struct RadiusRecord {
    VxUInt64 gameObjectID;
    VxReal32 fOuter;
    VxReal32 fInner;
  };
  auto handle = [](VxReal32 in_fOuter, VxReal32 in_fInner) {
    RadiusRecord r{7, in_fOuter, in_fInner};
    SA::g_msgHandlers[22].fcnExecute(&r, sizeof(r));
  };
  handle(3.0f, 1.0f);
  CVxSpatialAudioEmitter* pEmitter = Obj(7)->GetComponent<CVxSpatialAudioEmitter>();
  CVxSpatialAudioComponent* pCmpt = Obj(7)->GetComponent<CVxSpatialAudioComponent>();
  ASSERT_NE(nullptr, pEmitter);
  ASSERT_NE(nullptr, pCmpt);
  EXPECT_FLOAT_EQ(3.0f, pEmitter->GetOuterRadius());
  EXPECT_FLOAT_EQ(1.0f, pEmitter->GetInnerRadius());
  EXPECT_TRUE(pCmpt->IsPositionDirty());
  // The distance reach grows by the inner radius only.
  EXPECT_FLOAT_EQ(pCmpt->GetMaxAttenuation() + 1.0f, pEmitter->GetMaxDistance());

  // Clears the dirty flag by hand, as no frame runs in this test. The same radii again must then
  // leave it clear, while changing the inner radius alone, from 1 to 3, must set it.
  pCmpt->FinishUpdate();
  ASSERT_FALSE(pCmpt->IsPositionDirty());
  handle(3.0f, 1.0f);
  EXPECT_FALSE(pCmpt->IsPositionDirty());
  handle(3.0f, 3.0f);
  EXPECT_TRUE(pCmpt->IsPositionDirty());
  EXPECT_FLOAT_EQ(3.0f, pEmitter->GetInnerRadius());
}

TEST_F(SpatialAudioApi, OrdersAreClampedAndTuningWritesTheLiveSettings) {
  const struct {
    VxUInt32 reflections, diffraction;
    VxUInt32 expectReflections, expectDiffraction;
  } rows[] = {{9, 20, 4, 8}, {1, 3, 1, 3}, {4, 8, 4, 8}, {0, 0, 0, 0}};
  // The first row exceeds both limits: 9 reflections become 4 and a diffraction order of 20
  // becomes 8. The third row sits exactly on the limits, and the last shows that 0 is kept and not
  // raised.
  for (const auto& r : rows) {
    ASSERT_EQ(VX_Success, SA::SetReflectionsOrder(r.reflections, true));
    ASSERT_EQ(VX_Success, SA::SetDiffractionOrder(r.diffraction, false));
    Frame();
    EXPECT_EQ(r.expectReflections, g_SpatialAudioSettings.uMaxReflectionOrder) << r.reflections;
    EXPECT_EQ(r.expectDiffraction, g_SpatialAudioSettings.uMaxDiffractionOrder) << r.diffraction;
  }
  // Unlike the two orders above, which are checked after a frame, these three values are read back
  // at once: the calls write the live settings directly.
  EXPECT_EQ(VX_Success, SA::SetNumberOfPrimaryRays(70));
  EXPECT_EQ(VX_Success, SA::SetMaxEmitterRoomAuxSends(1));
  EXPECT_EQ(VX_Success, SA::SetLoadBalancingSpread(4));
  EXPECT_EQ(70u, SA::GetSettings()->uNumberOfPrimaryRays);
  EXPECT_EQ(1u, SA::GetSettings()->uMaxEmitterRoomAuxSends);
  EXPECT_EQ(4u, SA::GetSettings()->uLoadBalancingSpread);
}
