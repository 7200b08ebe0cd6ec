// 3D automation paths and their manager: how a path walks its vertices tick by tick (segment
// timing, interpolation, random offsets, lists in sequence or continuously, pauses) and moves its
// users, and how the manager counts users and potential users, keeps its capacity and hands the
// next list of a stepped sound to its next play.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "base/VxRandom.h"
#include "gameobjects/VxPathManager.h"
#include "lower/VxLEngine.h"
#include "playback/Vx3DAutomationParams.h"
#include "playback/VxBehavioralCtx.h"
#include "support/AssertRecorder.h"
#include "support/ScopedMemoryMgr.h"

namespace {

constexpr VxUInt32 kMsPerTick = 10;

// A context that follows a path: its clone's position is what the path moved it to.
class PathUser : public CVxBehavioralCtx {
 public:
  PathUser() : CVxBehavioralCtx(nullptr, nullptr) { m_p3DAutomation = VxNew(VxMemID_Processing, CVx3DAutomationParams)(); }
  VxVector Pos() const { return m_p3DAutomation->GetPosition(); }
};

VxPathVertex V(VxReal32 x, VxReal32 y, VxReal32 z, VxInt32 ms) {
  VxPathVertex v;
  v.position = VxVector{x, y, z};
  v.iDuration = ms;
  return v;
}

// Play lists over one vertex array, each given by its first vertex and count.
struct Lists {
  std::vector<VxPathVertex> vertices;
  std::vector<VxPathListItem> items;
  Lists(std::vector<VxPathVertex> in_v, std::vector<std::pair<int, int>> in_lists) : vertices(std::move(in_v)) {
    for (auto l : in_lists) {
      VxPathListItem it;
      it.pVertices = vertices.data() + l.first;
      it.iNumVertices = l.second;
      items.push_back(it);
    }
  }
};

class Paths : public ::testing::Test {
 protected:
  void SetUp() override {
    m_savedMsPerTick = VxAudioLibSettings::g_msPerBufferTick;
    VxAudioLibSettings::g_msPerBufferTick = kMsPerTick;
    VXRANDOM::VxRandomInit(1234);
    ASSERT_EQ(VX_Success, m_mgr.Init(8));
    m_pSaved = g_pPathManager;
    g_pPathManager = &m_mgr;
  }
  void TearDown() override {
    m_users.clear();
    m_mgr.Term();
    g_pPathManager = m_pSaved;
    VxAudioLibSettings::g_msPerBufferTick = m_savedMsPerTick;
  }
  // A path of the lists with one user, started at tick 0.
  CVxPath* Walk(Lists& io_lists, VxPathMode in_eMode, bool in_bLooping, VxPathState* io_pState = nullptr) {
    CVxPath* p = m_mgr.AddPathToList();
    EXPECT_NE(nullptr, p);
    EXPECT_EQ(VX_Success, p->SetPathsList(io_lists.items.data(), (VxUInt32)io_lists.items.size(), in_eMode, in_bLooping,
                                          io_pState));
    EXPECT_EQ(VX_Success, m_mgr.AddPathUser(p, User()));
    EXPECT_EQ(VX_Success, p->Start(0));
    return p;
  }
  PathUser* User() {
    m_users.emplace_back(new PathUser());
    return m_users.back().get();
  }
  // Steps the path from tick in_uFrom to in_uTo (inclusive) and returns the first user's X at each.
  std::vector<VxReal32> StepX(CVxPath* in_p, VxUInt32 in_uFrom, VxUInt32 in_uTo) {
    std::vector<VxReal32> xs;
    for (VxUInt32 t = in_uFrom; t <= in_uTo; ++t) {
      if (in_p->IsRunning()) in_p->UpdatePosition(t);
      xs.push_back(m_users[0]->Pos().X);
    }
    return xs;
  }

  vxtest::ScopedMemoryMgr m_memory;
  CVxPathManager m_mgr;
  CVxPathManager* m_pSaved = nullptr;
  VxUInt32 m_savedMsPerTick = 0;
  std::vector<std::unique_ptr<PathUser>> m_users;
};

}  // namespace

TEST_F(Paths, DurationsBecomeWholeTicksOfAtLeastOne) {
  const struct {
    VxInt32 ms;
    VxUInt32 ticks;
  } cases[] = {{0, 1}, {5, 1}, {10, 1}, {11, 2}, {1000, 100}, {-40, 1}, {0x7FFFFFFF, 214748365}};
  for (const auto& c : cases) EXPECT_EQ(c.ticks, CVxPath::Convert(c.ms)) << c.ms;
  VxAudioLibSettings::g_msPerBufferTick = 0;
  EXPECT_EQ(1u, CVxPath::Convert(500));
}

// A segment goes in a straight line from its start to its target over its duration, and every
// user gets the movement: (0,0,0) to (10,0,0) over 10 ticks, then to (10,0,20) over 5.
TEST_F(Paths, SegmentsInterpolateBetweenVertices) {
  Lists l({V(0, 0, 0, 100), V(10, 0, 0, 50), V(10, 0, 20, 0)}, {{0, 3}});
  CVxPath* p = Walk(l, 0, false);
  PathUser* pSecond = User();
  ASSERT_EQ(VX_Success, m_mgr.AddPathUser(p, pSecond));
  for (VxUInt32 t = 1; t <= 10; ++t) {
    p->UpdatePosition(t);
    EXPECT_NEAR((VxReal32)t, m_users[0]->Pos().X, 1e-5f) << t;
    EXPECT_NEAR((VxReal32)t, pSecond->Pos().X, 1e-5f) << t;  // joined at 0: it moves the same
  }
  for (VxUInt32 t = 11; t <= 15; ++t) {
    p->UpdatePosition(t);
    EXPECT_NEAR(10.0f, m_users[0]->Pos().X, 1e-5f);
    EXPECT_NEAR(4.0f * (VxReal32)(t - 10), m_users[0]->Pos().Z, 1e-4f) << t;
  }
  // The last vertex reached: a step path ends there.
  EXPECT_TRUE(p->IsIdle());
}

// One vertex: the sound stays on it for the vertex's duration; then a step path ends and a
// continuous one goes on toward the next list.
TEST_F(Paths, OneVertexHoldsForItsDuration) {
  for (VxPathMode mode : {(VxPathMode)0, VxPathContinuous}) {
    SCOPED_TRACE(mode);
    m_users.clear();
    Lists l({V(5, 0, 0, 100), V(25, 0, 0, 100), V(30, 0, 0, 100)}, {{0, 1}, {1, 2}});
    CVxPath* p = Walk(l, mode, false);
    const std::vector<VxReal32> held = StepX(p, 1, 9);
    for (VxReal32 x : held) EXPECT_EQ(5.0f, x);
    EXPECT_TRUE(p->IsRunning());
    p->UpdatePosition(10);
    if (mode == 0) {
      EXPECT_TRUE(p->IsIdle());
      EXPECT_EQ(5.0f, m_users[0]->Pos().X);
    } else {
      // Toward the second list's first vertex, 20 m in 10 ticks.
      ASSERT_TRUE(p->IsRunning());
      EXPECT_EQ(1u, p->CurrentListIndex());
      p->UpdatePosition(15);
      EXPECT_NEAR(15.0f, m_users[0]->Pos().X, 1e-4f);
    }
  }
}

// Two identical vertices with a range: one random point for the whole first segment, inside
// the ranges, not the vertex itself.
TEST_F(Paths, IdenticalVerticesStandOnOneRandomPoint) {
  Lists l({V(1, 2, 3, 200), V(1, 2, 3, 0)}, {{0, 2}});
  l.items[0].fRangeX = 4.0f;
  l.items[0].fRangeY = 0.5f;
  l.items[0].fRangeZ = 2.0f;
  CVxPath* p = Walk(l, 0, false);
  const VxVector start = m_users[0]->Pos();
  EXPECT_LE(std::fabs(start.X - 1.0f), 4.0f);
  EXPECT_LE(std::fabs(start.Y - 2.0f), 0.5f);
  EXPECT_LE(std::fabs(start.Z - 3.0f), 2.0f);
  EXPECT_FALSE(start.X == 1.0f && start.Y == 2.0f && start.Z == 3.0f);
  for (VxUInt32 t = 1; t < 20; ++t) {
    p->UpdatePosition(t);
    const VxVector now = m_users[0]->Pos();
    EXPECT_EQ(start.X, now.X) << t;
    EXPECT_EQ(start.Y, now.Y) << t;
    EXPECT_EQ(start.Z, now.Z) << t;
  }
}

// Continuous sequence of three lists: 0, 1, 2 and then idle; looping, back to 0 for ever.
TEST_F(Paths, ContinuousSequenceEndsUnlessItLoops) {
  for (bool bLoop : {false, true}) {
    SCOPED_TRACE(bLoop);
    m_users.clear();
    Lists l({V(0, 0, 0, 50), V(1, 0, 0, 50), V(2, 0, 0, 50), V(3, 0, 0, 50), V(4, 0, 0, 50), V(5, 0, 0, 50)},
            {{0, 2}, {2, 2}, {4, 2}});
    CVxPath* p = Walk(l, VxPathContinuous, bLoop);
    std::vector<VxUInt32> lists = {p->CurrentListIndex()};
    VxUInt32 t = 0;
    while (p->IsRunning() && t < 200) {
      p->UpdatePosition(++t);
      if (p->IsRunning() && p->CurrentListIndex() != lists.back()) lists.push_back(p->CurrentListIndex());
    }
    if (!bLoop) {
      EXPECT_EQ((std::vector<VxUInt32>{0, 1, 2}), lists);
      EXPECT_TRUE(p->IsIdle());
      // Five 5-tick segments: across each list and from it to the next; the last list's last
      // vertex ends the path.
      EXPECT_EQ(25u, t);
    } else {
      EXPECT_TRUE(p->IsRunning());
      ASSERT_GE(lists.size(), 7u);
      EXPECT_EQ((std::vector<VxUInt32>{0, 1, 2, 0, 1, 2, 0}), std::vector<VxUInt32>(lists.begin(), lists.begin() + 7));
    }
  }
}

// A continuous path whose next list has no vertex ends there: it does not walk toward memory
// the list does not own (here a far vertex just past it).
TEST_F(Paths, ContinuousPathEndsAtAnEmptyList) {
  Lists l({V(0, 0, 0, 50), V(1, 0, 0, 50), V(1000, 0, 0, 50)}, {{0, 2}, {2, 0}});
  CVxPath* p = Walk(l, VxPathContinuous, true);
  VxUInt32 t = 0;
  while (p->IsRunning() && t < 40) {
    p->UpdatePosition(++t);
    EXPECT_LE(m_users[0]->Pos().X, 1.0f) << t;
  }
  EXPECT_TRUE(p->IsIdle());
  EXPECT_EQ(5u, t);  // at the first list's last vertex
  // Started on it, the empty list is refused.
  CVxPath* q = m_mgr.AddPathToList();
  ASSERT_NE(nullptr, q);
  VxPathListItem empty = l.items[1];
  ASSERT_EQ(VX_Success, q->SetPathsList(&empty, 1, VxPathContinuous, false, nullptr));
  EXPECT_EQ(VX_PathNoVertices, q->Start(0));
}

// A pause of 10 ticks moves every later vertex by 10 ticks, and the position does not jump.
TEST_F(Paths, PausingDelaysLaterVertices) {
  Lists l({V(0, 0, 0, 100), V(10, 0, 0, 100), V(20, 0, 0, 0)}, {{0, 3}});
  CVxPath* p = Walk(l, 0, false);
  StepX(p, 1, 4);
  p->Pause(4);
  EXPECT_EQ(10u, p->SegmentEndTick());
  p->Resume(14);
  EXPECT_EQ(20u, p->SegmentEndTick());
  const std::vector<VxReal32> xs = StepX(p, 15, 24);
  EXPECT_NEAR(5.0f, xs[0], 1e-4f);   // tick 15 is the old tick 5
  EXPECT_NEAR(10.0f, xs[5], 1e-4f);  // the first segment ends at 20 instead of 10
  EXPECT_NEAR(14.0f, xs[9], 1e-4f);
  EXPECT_EQ(30u, p->SegmentEndTick());
}

// A user that joins a running path starts where the path stands and moves with it from there.
// The join steps the path to the tick after the current one (0 here): the path started 3 ticks
// before it, across the counter's wrap.
TEST_F(Paths, ALateUserStartsFromTheCurrentPosition) {
  Lists l({V(0, 0, 0, 100), V(10, 0, 0, 100), V(10, 0, 0, 0)}, {{0, 3}});
  CVxPath* p = m_mgr.AddPathToList();
  ASSERT_EQ(VX_Success, p->SetPathsList(l.items.data(), 1, 0, false, nullptr));
  PathUser* pFirst = User();
  ASSERT_EQ(VX_Success, m_mgr.AddPathUser(p, pFirst));
  ASSERT_EQ(VX_Success, p->Start(0xFFFFFFFDu));
  for (VxUInt32 t : {0xFFFFFFFEu, 0xFFFFFFFFu, 0u}) p->UpdatePosition(t);
  EXPECT_NEAR(3.0f, pFirst->Pos().X, 1e-5f);
  PathUser* pLate = User();
  ASSERT_EQ(VX_Success, m_mgr.AddPathUser(p, pLate));
  EXPECT_NEAR(4.0f, pFirst->Pos().X, 1e-5f);
  EXPECT_NEAR(4.0f, pLate->Pos().X, 1e-5f);
  p->UpdatePosition(4);
  EXPECT_NEAR(7.0f, pLate->Pos().X, 1e-5f);
  EXPECT_NEAR(7.0f, pFirst->Pos().X, 1e-5f);
}

// ---- The manager ----

TEST_F(Paths, CapacityFreesWithTheLastUser) {
  CVxPathManager mgr;
  ASSERT_EQ(VX_Success, mgr.Init(2));
  CVxPath* a = mgr.AddPathToList();
  CVxPath* b = mgr.AddPathToList();
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, b);
  EXPECT_EQ(nullptr, mgr.AddPathToList());
  PathUser* u = User();
  ASSERT_EQ(VX_Success, mgr.AddPathUser(a, u));
  // A potential user (a continuation still to play) keeps the path when its last user leaves.
  ASSERT_EQ(VX_Success, mgr.AddPotentialUser(a));
  EXPECT_EQ(VX_Success, mgr.RemovePathUser(a, u));
  EXPECT_TRUE(mgr.Exists(a));
  EXPECT_EQ(nullptr, mgr.AddPathToList());
  EXPECT_EQ(VX_Success, mgr.RemovePotentialUser(a));
  EXPECT_FALSE(mgr.Exists(a));
  EXPECT_NE(nullptr, mgr.AddPathToList());
  mgr.Term();

  CVxPathManager byDefault;
  ASSERT_EQ(VX_Success, byDefault.Init(0));
  EXPECT_EQ(255u, byDefault.MaxPaths());
  byDefault.Term();
}

TEST_F(Paths, UsersAreCountedOnce) {
  CVxPath* p = m_mgr.AddPathToList();
  PathUser* u = User();
  EXPECT_EQ(VX_Success, m_mgr.AddPathUser(p, u));
  EXPECT_EQ(VX_PathNodeAlreadyInList, m_mgr.AddPathUser(p, u));
  EXPECT_EQ(1u, p->m_uNumUsers);
  EXPECT_EQ(1u, p->m_PathUsers.Length());
  PathUser* stranger = User();
  EXPECT_EQ(VX_PathNodeNotInList, m_mgr.RemovePathUser(p, stranger));
  EXPECT_EQ(VX_Success, m_mgr.RemovePathUser(p, u));  // the last: deleted
  EXPECT_FALSE(m_mgr.Exists(p));
  // Paths that are not the manager's.
  CVxPath foreign;
  EXPECT_EQ(VX_Fail, m_mgr.AddPathUser(&foreign, u));
  EXPECT_EQ(VX_Success, m_mgr.RemovePathUser(&foreign, u));
  EXPECT_EQ(VX_Fail, m_mgr.AddPotentialUser(&foreign));
  EXPECT_EQ(VX_PathNotFound, m_mgr.RemovePathFromList(&foreign));
}

TEST_F(Paths, PauseAndResumeAnswerTheRunState) {
  Lists l({V(0, 0, 0, 100), V(1, 0, 0, 100)}, {{0, 2}});
  CVxPath* p = m_mgr.AddPathToList();
  ASSERT_EQ(VX_Success, m_mgr.SetPathsList(p, l.items.data(), 1, 0, false, nullptr));
  EXPECT_EQ(VX_PathNotRunning, m_mgr.Pause(p));  // idle
  EXPECT_EQ(VX_PathNotRunning, m_mgr.Stop(p));
  EXPECT_EQ(VX_PathNotPaused, m_mgr.Resume(p));
  ASSERT_EQ(VX_Success, m_mgr.Start(p, nullptr));
  EXPECT_EQ(VX_Fail, m_mgr.Start(p, nullptr));  // running
  EXPECT_EQ(VX_PathNotPaused, m_mgr.Resume(p));
  EXPECT_EQ(VX_Success, m_mgr.Pause(p));
  EXPECT_EQ(VX_PathNotRunning, m_mgr.Pause(p));
  EXPECT_EQ(VX_Success, m_mgr.Resume(p));
  EXPECT_EQ(VX_Success, m_mgr.Stop(p));
  EXPECT_TRUE(p->IsIdle());
  // Only an idle path takes lists.
  ASSERT_EQ(VX_Success, m_mgr.Start(p, nullptr));
  EXPECT_EQ(VX_Fail, p->SetPathsList(l.items.data(), 1, 0, false, nullptr));
}

// Step sequence mode: each play of the sound gets a path of its own, and the node's state hands
// the next list on: plays walk lists 0, 1, 2, then 0 again.
TEST_F(Paths, StepSequencePlaysTakeTheNextList) {
  Lists l({V(0, 0, 0, 10), V(1, 0, 0, 10), V(2, 0, 0, 10)}, {{0, 1}, {1, 1}, {2, 1}});
  VxPathState state;
  std::vector<VxReal32> played;
  for (int play = 0; play < 4; ++play) {
    CVxPath* p = m_mgr.AddPathToList();
    ASSERT_NE(nullptr, p);
    ASSERT_EQ(VX_Success, m_mgr.SetPathsList(p, l.items.data(), 3, 0, false, &state));
    PathUser* u = User();
    ASSERT_EQ(VX_Success, m_mgr.AddPathUser(p, u));
    ASSERT_EQ(VX_Success, m_mgr.Start(p, &state));
    played.push_back(u->Pos().X);
    EXPECT_EQ(VX_Success, m_mgr.RemovePathUser(p, u));
  }
  EXPECT_EQ((std::vector<VxReal32>{0, 1, 2, 0}), played);
  EXPECT_EQ(0u, m_mgr.NumPaths());
}

// Random continuous mode: a pick that finds every list played starts a new cycle; looping, the
// path never ends; without looping it ends at the first completed cycle.
TEST_F(Paths, RandomListsMarkTheirCycle) {
  Lists l({V(0, 0, 0, 10), V(1, 0, 0, 10), V(2, 0, 0, 10)}, {{0, 1}, {1, 1}, {2, 1}});
  VxPathState state;
  CVxPath* p = Walk(l, VxPathRandom | VxPathContinuous, true, &state);
  for (VxUInt32 t = 1; t < 300; ++t) p->UpdatePosition(t);
  EXPECT_TRUE(p->IsRunning());
  // Without looping a random continuous path ends when its cycle completes.
  m_users.clear();
  CVxPath* q = Walk(l, VxPathRandom | VxPathContinuous, false);
  VxUInt32 t = 0;
  while (q->IsRunning() && t < 1000) q->UpdatePosition(++t);
  EXPECT_TRUE(q->IsIdle());
}

// A shared state outlives the path that made it while a node keeps it, and goes with the last.
TEST_F(Paths, SharedStateIsCounted) {
  VxSharedPathState* s = VxSharedPathState::Create(3);
  ASSERT_NE(nullptr, s);
  {
    VxSafePathStatePtr a;
    a = s;
    VxSafePathStatePtr b(a);
    EXPECT_EQ(2u, s->uRefCount);
    b = nullptr;
    EXPECT_EQ(1u, s->uRefCount);
    EXPECT_FALSE(s->AllPlayed());
    for (VxUInt32 i = 0; i < 3; ++i) s->pbPlayed[i] = true;
    EXPECT_TRUE(s->AllPlayed());
  }  // the last reference: freed (the memory scope reports a leak otherwise)
}

// A continuous path that ran out of lists and loops again starts over from its first list: its
// users go back to the start instead of adding the start to where the path left them.
TEST_F(Paths, ARestartedPathTakesItsUsersBackToTheStart) {
  Lists l({V(2, 0, 0, 50), V(12, 0, 0, 50)}, {{0, 2}});
  CVxPath* p = Walk(l, VxPathContinuous, false);
  for (VxUInt32 t = 1; t <= 5; ++t) p->UpdatePosition(t);
  ASSERT_TRUE(p->IsIdle());
  EXPECT_NEAR(12.0f, m_users[0]->Pos().X, 1e-5f);
  p->SetIsLooping(true);
  for (int again = 0; again < 3; ++again) {
    ASSERT_EQ(VX_Success, m_mgr.Start(p, nullptr));
    EXPECT_NEAR(2.0f, m_users[0]->Pos().X, 1e-5f) << again;
    ASSERT_EQ(VX_Fail, m_mgr.Start(p, nullptr));  // running: refused, nothing moves
    EXPECT_NEAR(2.0f, m_users[0]->Pos().X, 1e-5f);
    m_mgr.Stop(p);
  }
}
