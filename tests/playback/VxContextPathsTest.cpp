// 3D automation on a node and its playing contexts: the node's path data (copied vertex and
// play-list arrays, transition time on every list's last vertex, the comparison that decides a
// replacement), each context's clone (its own position, mode and looping; the arrays shared), and
// the context's side of the path: set up, joined, adopted along a continuous walk or made anew
// for every sound, stepped by the manager, and the clone's position moving the context's rays.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "base/VxRandom.h"
#include "containers/VxSound.h"
#include "gameobjects/VxPathManager.h"
#include "hierarchy/VxPropBundle.h"
#include "playback/PositioningFixture.h"
#include "playback/Vx3DAutomationParams.h"

using namespace vxtest;
using namespace vxbank;

namespace {

constexpr VxGameObjectID kEmitterA = 1;  // the fixture's emitter
constexpr VxGameObjectID kEmitterB = 4;
constexpr VxGameObjectID kListener = 2;
constexpr VxUniqueID kSoundID = 300;

VxPathVertex V(VxReal32 x, VxReal32 y, VxReal32 z, VxInt32 ms) {
  VxPathVertex v;
  v.position = VxVector{x, y, z};
  v.iDuration = ms;
  return v;
}

VxPathListItemOffset L(VxUInt32 in_first, VxInt32 in_count) {
  VxPathListItemOffset l;
  l.ulVerticesOffset = in_first;
  l.iNumVertices = in_count;
  return l;
}

// The bank form the node reads: 16-byte vertices, 8-byte lists.
std::vector<VxUInt8> Bytes16(const std::vector<VxPathVertex>& in_v) {
  std::vector<VxUInt8> b(in_v.size() * 16);
  std::memcpy(b.data(), in_v.data(), b.size());
  return b;
}
std::vector<VxUInt8> Bytes8(const std::vector<VxPathListItemOffset>& in_l) {
  std::vector<VxUInt8> b(in_l.size() * 8);
  std::memcpy(b.data(), in_l.data(), b.size());
  return b;
}

class ContextPaths : public PositioningFixture {
 protected:
  void SetUp() override {
    PositioningFixture::SetUp();
    m_savedMsPerTick = VxAudioLibSettings::g_msPerBufferTick;
    VxAudioLibSettings::g_msPerBufferTick = 10;
    ASSERT_EQ(VX_Success, m_paths.Init(8));
    m_pSavedPaths = g_pPathManager;
    g_pPathManager = &m_paths;
    VXRANDOM::VxRandomInit(99);
    Obj(kEmitterB);
  }
  void DropContexts() override {
    m_ctxs.clear();
    if (m_pSound) m_pSound->Release();
    m_pSound = nullptr;
    m_paths.Term();
    g_pPathManager = m_pSavedPaths;
    VxAudioLibSettings::g_msPerBufferTick = m_savedMsPerTick;
  }
  // A sound positioned relative to its listeners with automation of the type, in the mode, on
  // the path given in bank form.
  CVxSound* Sound(VxUInt32 in_eType, VxPathMode in_eMode, bool in_bLooping, const std::vector<VxPathVertex>& in_v,
                  const std::vector<VxPathListItemOffset>& in_l, VxInt32 in_iTransition = 0) {
    m_pSound = CVxSound::Create(kSoundID);
    EXPECT_NE(nullptr, m_pSound);
    m_pSound->PosSetPositioningOverride(true);
    m_pSound->SetListenerRelativeRouting(true);
    m_pSound->PosSet3DPositionType(in_eType);
    EXPECT_EQ(VX_Success, m_pSound->PosSetPathMode(in_eMode));
    EXPECT_EQ(VX_Success, m_pSound->PosSetIsLooping(in_bLooping));
    EXPECT_EQ(VX_Success, m_pSound->PosSetTransition(in_iTransition));
    const std::vector<VxUInt8> v = Bytes16(in_v), l = Bytes8(in_l);
    EXPECT_EQ(VX_Success, m_pSound->PosSetPath(v.data(), (VxUInt32)in_v.size(), l.data(), (VxUInt32)in_l.size()));
    return m_pSound;
  }
  // A context of the sound on the game object that holds both, prepared as the renderer does.
  CVxBehavioralCtx* Ctx(VxGameObjectID in_obj, VxPathInfo* in_pHandedOn = nullptr, VXRESULT in_eExpected = VX_Success) {
    m_ctxs.emplace_back(new CVxBehavioralCtx(Obj(in_obj), m_pSound, false));
    VxUInt32 eReason = 0;
    bool bUnder = false;
    EXPECT_EQ(in_eExpected, m_ctxs.back()->PreInit(-1.0f, in_pHandedOn, true, eReason, nullptr, bUnder));
    return m_ctxs.back().get();
  }
  // A dry curve from 0 m to in_fMaxDistance.
  CVxAttenuation* DistanceAttenuation(VxReal32 in_fMaxDistance) {
    AttenuationRecipe att;
    att.slots[0] = 0;
    AttenuationCurveRecipe c;
    c.points = {{0, 0, 4}, {in_fMaxDistance, -20, 4}};
    att.curves.push_back(c);
    return Attenuation(att);
  }
  const Vx3DAutomationParams& NodeParams() const { return *m_pSound->Get3DAutomation()->GetParams(); }

  CVxPathManager m_paths;
  CVxPathManager* m_pSavedPaths = nullptr;
  VxUInt32 m_savedMsPerTick = 0;
  CVxSound* m_pSound = nullptr;
  std::vector<std::unique_ptr<CVxBehavioralCtx>> m_ctxs;
};

}  // namespace

// The node's copy: lists of 3 and 0 vertices; only the non-empty one gets the transition as its
// last duration, and the same data compare equal whatever the last durations given.
TEST_F(ContextPaths, PathDataComparesWithoutLastDurations) {
  const std::vector<VxPathVertex> v = {V(1, 2, 3, 100), V(4, 5, 6, 200), V(7, 8, 9, 300)};
  const std::vector<VxPathListItemOffset> l = {L(0, 3), L(1, 0)};
  CVx3DAutomationParamsEx p;
  p.SetTransition(750);
  ASSERT_EQ(VX_Success, p.SetPath(v.data(), 3, l.data(), 2));
  const Vx3DAutomationParams& a = *p.GetParams();
  EXPECT_EQ(2u, a.m_ulNumPlaylistItem);
  EXPECT_EQ(100, a.m_pArrayVertex[0].iDuration);
  EXPECT_EQ(200, a.m_pArrayVertex[1].iDuration);  // the empty list starts here: untouched
  EXPECT_EQ(750, a.m_pArrayVertex[2].iDuration);
  for (VxInt32 last : {300, 750, 0, -5}) {
    std::vector<VxPathVertex> w = v;
    w[2].iDuration = last;
    EXPECT_FALSE(p.PathIsDifferent(w.data(), 3, l.data(), 2)) << last;
  }
  // Anything else that differs is seen.
  std::vector<VxPathVertex> moved = v;
  moved[2].position.Y = 8.5f;
  EXPECT_TRUE(p.PathIsDifferent(moved.data(), 3, l.data(), 2));
  std::vector<VxPathVertex> slower = v;
  slower[1].iDuration = 250;
  EXPECT_TRUE(p.PathIsDifferent(slower.data(), 3, l.data(), 2));
  const std::vector<VxPathListItemOffset> other = {L(0, 2), L(1, 1)};
  EXPECT_TRUE(p.PathIsDifferent(v.data(), 3, other.data(), 2));
  EXPECT_TRUE(p.PathIsDifferent(v.data(), 2, l.data(), 2));
  EXPECT_TRUE(p.PathIsDifferent(v.data(), 3, l.data(), 1));
}

// Lists must lie inside the vertices they name: the first one refused ends the copy with
// VX_Fail and only the lists before it count.
TEST_F(ContextPaths, ListsOutsideTheVerticesAreRefused) {
  const std::vector<VxPathVertex> v = {V(0, 0, 0, 10), V(1, 0, 0, 10), V(2, 0, 0, 10), V(3, 0, 0, 10)};
  const struct {
    const char* name;
    std::vector<VxPathListItemOffset> lists;
    VXRESULT expected;
    VxUInt32 stored;
  } cases[] = {
      {"all inside", {L(0, 2), L(2, 2)}, VX_Success, 2},
      {"first vertex at the count", {L(0, 2), L(4, 0)}, VX_Fail, 1},
      {"first vertex past the count", {L(9, 1)}, VX_Fail, 0},
      {"count past the last vertex", {L(0, 1), L(2, 3), L(0, 1)}, VX_Fail, 1},
      {"negative count", {L(1, -2)}, VX_Fail, 0},
      {"empty list inside", {L(3, 0), L(3, 1)}, VX_Success, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CVx3DAutomationParamsEx p;
    EXPECT_EQ(c.expected, p.SetPath(v.data(), 4, c.lists.data(), (VxUInt32)c.lists.size()));
    EXPECT_EQ(c.stored, p.NumPlayListItems());
    for (VxUInt32 i = 0; i < p.NumPlayListItems(); ++i) {
      const VxPathListItem& it = p.GetParams()->m_pArrayPlaylist[i];
      EXPECT_LE(it.pVertices + it.iNumVertices, p.GetParams()->m_pArrayVertex + 4);
    }
  }
  CVx3DAutomationParamsEx p;
  EXPECT_EQ(VX_InvalidParameter, p.SetPath(v.data(), 0, nullptr, 0));
  EXPECT_FALSE(p.HasPathPlayList());
}

// Property 67 on one instance sets the transition in the arrays every instance shares.
TEST_F(ContextPaths, TransitionOnOneInstanceReachesEveryInstance) {
  Sound(1, VxPathContinuous, false, {V(0, 0, 0, 100), V(1, 0, 0, 100), V(2, 0, 0, 100), V(3, 0, 0, 100)},
        {L(0, 2), L(2, 2)}, 40);
  CVxBehavioralCtx* a = Ctx(kEmitterA);
  CVxBehavioralCtx* b = Ctx(kEmitterB);
  ASSERT_NE(nullptr, a->Get3DAutomation());
  ASSERT_NE(a->Get3DAutomation(), b->Get3DAutomation());
  EXPECT_EQ(40, NodeParams().m_pArrayVertex[1].iDuration);
  a->PositioningChangeNotification(900.0f, VxPositioningPropID_PathTransition);
  EXPECT_EQ(900, a->Get3DAutomation()->GetTransitiontime());
  EXPECT_EQ(40, b->Get3DAutomation()->GetTransitiontime());  // its own value
  for (VxUInt32 i : {1u, 3u}) {
    EXPECT_EQ(900, NodeParams().m_pArrayVertex[i].iDuration) << i;
    EXPECT_EQ(900, b->Get3DAutomation()->GetParams()->m_pArrayVertex[i].iDuration) << i;
  }
  EXPECT_EQ(100, NodeParams().m_pArrayVertex[0].iDuration);
}

// Property 66 at 0 clears the clone's looping; the path playing follows it at the next ray
// computation and then ends with its lists.
TEST_F(ContextPaths, LoopingFollowsTheCloneAtTheNextRays) {
  Sound(1, VxPathContinuous, true, {V(0, 0, 0, 30), V(1, 0, 0, 30)}, {L(0, 2)});
  CVxBehavioralCtx* a = Ctx(kEmitterA);
  CVxPath* p = a->GetPath();
  ASSERT_NE(nullptr, p);
  a->StartPath();
  EXPECT_TRUE(p->IsLooping());
  a->PositioningChangeNotification(0.0f, VxPositioningPropID_PathLooping);
  EXPECT_FALSE(a->Get3DAutomation()->IsLooping());
  EXPECT_TRUE(p->IsLooping());  // not before the rays
  a->ComputeEmitterListenerPairs();
  EXPECT_FALSE(p->IsLooping());
  for (VxUInt32 t = 1; t < 100 && p->IsRunning(); ++t) m_paths.ProcessPathsList(t);
  EXPECT_TRUE(p->IsIdle());
}

// Along a continuous walk the next item adopts the path the previous one handed on; with a new
// path for every sound it gets one of its own. Another node's path is never adopted.
TEST_F(ContextPaths, HandedOnPathsAreAdoptedUnlessEverySoundGetsItsOwn) {
  const struct {
    VxPathMode mode;
    bool bSamePath;
  } cases[] = {{VxPathContinuous, true}, {VxPathStepNewSound, false}, {0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    m_ctxs.clear();
    if (m_pSound) m_pSound->Release();
    Sound(1, c.mode, false, {V(0, 0, 0, 30), V(1, 0, 0, 30)}, {L(0, 2)});
    CVxBehavioralCtx* first = Ctx(kEmitterA);
    ASSERT_NE(nullptr, first->GetPath());
    VxPathInfo handed = *first->GetPathInfo();
    CVxBehavioralCtx* second = Ctx(kEmitterA, &handed);
    ASSERT_NE(nullptr, second->GetPath());
    EXPECT_EQ(c.bSamePath, second->GetPath() == first->GetPath());
    EXPECT_EQ(c.bSamePath ? 1u : 2u, m_paths.NumPaths());
    VxPathInfo foreign = handed;
    foreign.PathOwnerID = kSoundID + 1;
    CVxBehavioralCtx* third = Ctx(kEmitterB, &foreign);
    EXPECT_NE(first->GetPath(), third->GetPath());
  }
}

// A full manager leaves the sound without path movement and the play goes on.
TEST_F(ContextPaths, AFullManagerMeansNoAutomation) {
  m_paths.Term();
  ASSERT_EQ(VX_Success, m_paths.Init(1));
  ASSERT_NE(nullptr, m_paths.AddPathToList());
  Sound(1, 0, false, {V(0, 0, 0, 30), V(1, 0, 0, 30)}, {L(0, 2)});
  CVxBehavioralCtx* a = Ctx(kEmitterA, nullptr, VX_Success);
  EXPECT_EQ(nullptr, a->GetPath());
  a->StartPath();
  m_paths.ProcessPathsList(5);
  EXPECT_EQ(0.0f, a->Get3DAutomation()->GetPosition().X);
}

// Property 38 moves the clone of one game object only, by a percentage of the maximum distance
// (the last input of the attenuation's curve 0: 50 m).
TEST_F(ContextPaths, OffsetPropertiesMoveOneGameObjectAsAPercentage) {
  DistanceAttenuation(50.0f);
  Sound(1, 0, false, {V(0, 0, 0, 30), V(1, 0, 0, 30)}, {L(0, 2)});
  m_pSound->PosEnableAttenuation(true);
  m_pSound->PosSetAttenuationID(kAttenuationID);
  CVxBehavioralCtx* a = Ctx(kEmitterA);
  CVxBehavioralCtx* b = Ctx(kEmitterB);
  ASSERT_NE(nullptr, a->GetActiveAttenuation());
  EXPECT_FLOAT_EQ(5.0f, a->Scale3DUserDefRTPCValue(10.0f));
  a->PositioningChangeNotification(10.0f, VxPropID_3DPanX);
  a->PositioningChangeNotification(-20.0f, VxPropID_3DPanZ);
  a->PositioningChangeNotification(4.0f, VxPropID_3DPanY);
  EXPECT_FLOAT_EQ(5.0f, a->Get3DAutomation()->GetPosition().X);
  EXPECT_FLOAT_EQ(-10.0f, a->Get3DAutomation()->GetPosition().Z);
  EXPECT_FLOAT_EQ(2.0f, a->Get3DAutomation()->GetPosition().Y);
  EXPECT_EQ(0.0f, b->Get3DAutomation()->GetPosition().X);
  EXPECT_EQ(0.0f, b->Get3DAutomation()->GetPosition().Z);
}

// The clone's position moves the rays: an emitter's rays in the emitter's own frame, a sound on
// the listener in the listener's frame (the one it had when the path was set up, when the
// listener orientation is held).
TEST_F(ContextPaths, TheCloneMovesTheRays) {
  Listen({kListener});
  auto place = [&](VxGameObjectID in_id, VxVector64 in_pos, VxVector in_front) {
    VxChannelEmitter e;
    e.position.Set(in_pos, in_front, VxVector{0, 1, 0});
    e.uInputChannels = 1;
    Place(in_id, {e}, 0);
  };
  place(kListener, VxVector64{0, 0, 0}, VxVector{1, 0, 0});  // facing +x: its right is -z
  place(kEmitterA, VxVector64{0, 0, 10}, VxVector{0, 0, -1});  // facing the listener
  const struct {
    const char* name;
    VxUInt32 eType;
    bool bHold;
    VxVector64 expected;      // the ray's position with the clone 3 m right and 4 m ahead
    VxVector64 afterTurning;  // the same once the listener faces +z
    VxReal32 fDistance;
  } cases[] = {
      // The emitter faces -z: its right is -x, so 3 m right and 4 m ahead is 3 m toward -x and
      // 4 m nearer the listener.
      {"emitter", 1, false, {-3, 0, 6}, {-3, 0, 6}, std::sqrt(45.0f)},
      {"listener", 2, false, {4, 0, -3}, {3, 0, 4}, 5.0f},
      {"listener, orientation held", 2, true, {4, 0, -3}, {4, 0, -3}, 5.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_ctxs.clear();
    if (m_pSound) m_pSound->Release();
    place(kListener, VxVector64{0, 0, 0}, VxVector{1, 0, 0});
    // One vertex 3 m right and 4 m ahead, held for ever.
    Sound(c.eType, 0, false, {V(3, 0, 4, 100000)}, {L(0, 1)});
    m_pSound->PosSetHoldListenerOrient(c.bHold);
    CVxBehavioralCtx* a = Ctx(kEmitterA);
    a->StartPath();
    ASSERT_EQ(1u, a->ComputeEmitterListenerPairs());
    VxUInt32 n = 0;
    const VxVector64 got = a->GetRays(n)[0].Emitter().Position();
    EXPECT_NEAR(c.expected.X, got.X, 1e-5);
    EXPECT_NEAR(c.expected.Y, got.Y, 1e-5);
    EXPECT_NEAR(c.expected.Z, got.Z, 1e-5);
    EXPECT_NEAR(c.fDistance, a->GetRays(n)[0].Distance(), 1e-4f);
    place(kListener, VxVector64{0, 0, 0}, VxVector{0, 0, 1});
    ASSERT_EQ(1u, a->ComputeEmitterListenerPairs());
    const VxVector64 turned = a->GetRays(n)[0].Emitter().Position();
    EXPECT_NEAR(c.afterTurning.X, turned.X, 1e-5);
    EXPECT_NEAR(c.afterTurning.Z, turned.Z, 1e-5);
  }
}

// Leaving: the last context of a path deletes it; a continuous one resets the node's state.
TEST_F(ContextPaths, LeavingAPathReleasesIt) {
  Sound(1, VxPathContinuous, false, {V(0, 0, 0, 30), V(1, 0, 0, 30)}, {L(0, 2)});
  CVxBehavioralCtx* a = Ctx(kEmitterA);
  CVxBehavioralCtx* b = Ctx(kEmitterB, a->GetPathInfo());
  ASSERT_EQ(a->GetPath(), b->GetPath());
  EXPECT_EQ(2u, a->GetPath()->m_uNumUsers);
  VxPathState* pState = m_pSound->GetPathState();
  ASSERT_NE(nullptr, pState);
  pState->ulCurrentListIndex = 1;
  pState->pbPlayed = VxSharedPathState::Create(2);
  a->InvalidatePaths();
  EXPECT_EQ(0u, pState->ulCurrentListIndex);
  EXPECT_EQ(nullptr, a->GetPath());
  EXPECT_FALSE(a->Get3DAutomation()->HasPathPlayList());  // no longer points into the node's
  EXPECT_FALSE((bool)pState->pbPlayed);
  EXPECT_EQ(1u, m_paths.NumPaths());
  b->Term(false);
  EXPECT_EQ(0u, m_paths.NumPaths());
}
