// Instance limiters: priority order with the kill-newest tie-break, following priority changes,
// sending away the instances over the maximum once a frame, and the kick decision for a
// newcomer; the maximum driven by an RTPC.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "events/VxURenderer.h"
#include "hierarchy/PlayNode.h"
#include "hierarchy/VxLimiter.h"
#include "playback/VxPBI.h"
#include "soundengine/SoundEngineFixture.h"

using namespace vxtest;

namespace {

// An instance with a chosen key; Kick and ForceVirtualize are the real ones (flags only).
struct Inst {
  Inst(PlayNode* in_pNode, VxReal32 in_fPriority, VxUInt32 in_seq, VxUInt32 in_pipe = 0) : pbi(in_pNode, nullptr) {
    pbi.GetPriorityKey().priority = in_fPriority;
    pbi.GetPriorityKey().sequenceID = in_seq;
    if (in_pipe) pbi.GetPriorityKey().pipelineID = in_pipe;
  }
  CVxPBI pbi;
};

class Limiters : public HierarchyFixture {
 protected:
  CVxPBI* Make(VxReal32 in_fPriority, VxUInt32 in_seq, VxUInt32 in_pipe = 0) {
    m_insts.emplace_back(new Inst(&m_node, in_fPriority, in_seq, in_pipe));
    return &m_insts.back()->pbi;
  }
  static std::vector<VxUInt32> Seqs(const CVxLimiter& in_l) {
    std::vector<VxUInt32> v;
    for (VxUInt32 i = 0; i < in_l.Length(); ++i) v.push_back(in_l.At(i)->GetPriorityKey().sequenceID);
    return v;
  }
  void TearDown() override {
    for (auto& p : m_insts) p->pbi.SetCbx(nullptr);
    m_insts.clear();
    HierarchyFixture::TearDown();
  }
  PlayNode m_node{7, VxNodeCategory_ActorMixer};  // not a sound: the instances read no behaviour from it
  std::vector<std::unique_ptr<Inst>> m_insts;
};

TEST_F(Limiters, EqualPrioritiesAreOrderedByAgeAndTheTieBreakSwaps) {
  CVxLimiter l(0, true, false);  // kill newest: the newest is the weakest, last
  for (VxUInt32 seq : {2u, 3u, 1u}) ASSERT_EQ(VX_Success, l.Add(Make(50.0f, seq)));
  EXPECT_EQ((std::vector<VxUInt32>{1, 2, 3}), Seqs(l));
  EXPECT_EQ(1u, CVxURenderer::NumLimiters());  // registered with its first instance
  l.SwapOrdering();
  EXPECT_FALSE(l.DoesKillNewest());
  EXPECT_EQ((std::vector<VxUInt32>{3, 2, 1}), Seqs(l));
  // One play request (same sequence ID): by pipeline ID the same way.
  CVxLimiter m(0, true, false);
  ASSERT_EQ(VX_Success, m.Add(Make(50.0f, 9, 502)));
  ASSERT_EQ(VX_Success, m.Add(Make(50.0f, 9, 501)));
  EXPECT_EQ(501u, m.At(0)->GetPriorityKey().pipelineID);
  // Higher priority first whatever the age.
  ASSERT_EQ(VX_Success, l.Add(Make(80.0f, 100)));
  EXPECT_EQ(100u, Seqs(l)[0]);
  while (l.Length()) l.Remove(l.At(0));
  while (m.Length()) m.Remove(m.At(0));
  EXPECT_EQ(0u, CVxURenderer::NumLimiters());
  EXPECT_EQ(0u, l.GetCurrentCount());
}

TEST_F(Limiters, AnEmptiedLimiterFillsAgainInOrderAndIgnoresInstancesNotListed) {
  CVxLimiter l(0, false, false);
  CVxPBI* a = Make(50.0f, 1);
  CVxPBI* stranger = Make(50.0f, 1);  // the same key as a, not listed
  ASSERT_EQ(VX_Success, l.Add(a));
  l.Remove(stranger);
  ASSERT_EQ(1u, l.Length());
  EXPECT_EQ(1u, l.GetCurrentCount());
  EXPECT_EQ(a, l.At(0));
  l.Remove(a);
  EXPECT_EQ(0u, l.Length());
  EXPECT_EQ(0u, l.GetCurrentCount());
  EXPECT_EQ(0u, CVxURenderer::NumLimiters());  // the last one out takes it off the renderer's list
  // Refilled in its old storage, in priority order; the instance not listed changes nothing.
  CVxPBI* c = Make(40.0f, 2);
  CVxPBI* d = Make(60.0f, 3);
  CVxPBI* e = Make(50.0f, 4);
  for (CVxPBI* p : {c, d, e}) ASSERT_EQ(VX_Success, l.Add(p));
  EXPECT_EQ(1u, CVxURenderer::NumLimiters());
  EXPECT_EQ((std::vector<VxUInt32>{3, 4, 2}), Seqs(l));
  l.Remove(stranger);
  EXPECT_EQ((std::vector<VxUInt32>{3, 4, 2}), Seqs(l));
  l.Remove(e);
  EXPECT_EQ((std::vector<VxUInt32>{3, 2}), Seqs(l));
  l.Remove(d);
  l.Remove(c);
  EXPECT_EQ(0u, l.Length());
  ASSERT_EQ(VX_Success, l.Add(e));
  EXPECT_EQ(e, l.At(0));
  l.Remove(e);
  l.Term();
}

// The road a crowd of one priority takes: instances join in age order (past an end of the
// array, a play request's several instances beside one another by pipeline ID) and leave from
// either end or from the middle, a stronger or a weaker one now and then; after every step the
// order equals a sort of the listed instances' keys and the count follows.
TEST_F(Limiters, ACrowdJoiningInAgeOrderAndLeavingFromTheEndsKeepsItsOrder) {
  for (bool bKillNewest : {false, true}) {
    SCOPED_TRACE(bKillNewest ? "kill newest" : "kill oldest");
    CVxLimiter l(0, bKillNewest, false);
    std::vector<CVxPBI*> listed;
    auto expectSorted = [&](int in_iStep) {
      std::vector<CVxPBI*> expected = listed;
      std::sort(expected.begin(), expected.end(), [bKillNewest](const CVxPBI* a, const CVxPBI* b) {
        const VxPriorityStruct &x = a->GetPriorityKey(), &y = b->GetPriorityKey();
        if (x.priority != y.priority) return x.priority > y.priority;
        if (x.sequenceID != y.sequenceID) return bKillNewest ? x.sequenceID < y.sequenceID : x.sequenceID > y.sequenceID;
        return bKillNewest ? x.pipelineID < y.pipelineID : x.pipelineID > y.pipelineID;
      });
      ASSERT_EQ(expected.size(), (size_t)l.Length()) << "step " << in_iStep;
      for (VxUInt32 i = 0; i < l.Length(); ++i) ASSERT_EQ(expected[i], l.At(i)) << "step " << in_iStep << " at " << i;
      ASSERT_EQ(expected.size(), (size_t)l.GetCurrentCount());
    };
    VxUInt32 seq = 1, pipe = 5000;
    for (int step = 0; step < 1500; ++step) {
      const int op = step % 7;
      if (op < 4 || listed.size() < 3) {
        // One play request: one or two instances of the common priority (a few stronger or weaker).
        const VxReal32 f = step % 53 == 0 ? 90.0f : step % 41 == 0 ? 10.0f : 50.0f;
        const int n = step % 5 == 0 ? 2 : 1;
        for (int k = 0; k < n; ++k) {
          CVxPBI* p = Make(f, seq, pipe -= 3);
          ASSERT_EQ(VX_Success, l.Add(p));
          listed.push_back(p);
        }
        ++seq;
      } else {
        // The strongest, the weakest, or one from the middle leaves.
        CVxPBI* p = op == 4 ? l.At(0) : op == 5 ? l.At(l.Length() - 1) : l.At(l.Length() / 2);
        l.Remove(p);
        listed.erase(std::find(listed.begin(), listed.end(), p));
      }
      expectSorted(step);
    }
    while (l.Length()) l.Remove(l.At(l.Length() - 1));
    EXPECT_EQ(0u, l.GetCurrentCount());
    EXPECT_EQ(0u, CVxURenderer::NumLimiters());
  }
}

TEST_F(Limiters, APriorityChangeMovesTheInstanceToItsPlace) {
  CVxLimiter l(0, true, false);
  CVxPBI* p[5];
  const VxReal32 prios[5] = {90, 80, 70, 60, 50};
  for (int i = 0; i < 5; ++i) ASSERT_EQ(VX_Success, l.Add(p[i] = Make(prios[i], (VxUInt32)i + 1)));
  struct Case {
    int who;
    VxReal32 to;
    std::vector<VxUInt32> order;
  };
  const Case cases[] = {
      {3, 75.0f, {1, 2, 4, 3, 5}},   // one place up: a swap
      {4, 95.0f, {5, 1, 2, 4, 3}},   // to the front: the others shift
      {4, 10.0f, {1, 2, 4, 3, 5}},   // to the back
      {0, 85.0f, {1, 2, 4, 3, 5}},   // stays
  };
  for (const Case& c : cases) {
    l.Update(c.to, p[c.who]);
    p[c.who]->GetPriorityKey().SetPriority(c.to);
    EXPECT_EQ(c.order, Seqs(l)) << "instance " << c.who << " to " << c.to;
  }
  while (l.Length()) l.Remove(l.At(0));
}

// A move between any two places, in arrays of a few lengths: the entries between the places
// shift, or, when fewer entries lie outside them, both ends shift the other way through the room
// at the far end; every entry then sits where a sort puts it. Then the strongest goes to the back
// and the weakest to the front, over and over, until the room at that end runs out and the moves
// fall back to shifting the entries between: the order stays right all along.
TEST_F(Limiters, AMoveBetweenAnyTwoPlacesKeepsTheOrderWhateverRoomIsLeft) {
  auto order = [](const CVxLimiter& in_l) {
    std::vector<CVxPBI*> v;
    for (VxUInt32 i = 0; i < in_l.Length(); ++i) v.push_back(in_l.At(i));
    return v;
  };
  auto move = [](CVxLimiter& io_l, CVxPBI* in_p, VxReal32 in_f) {
    io_l.Update(in_f, in_p);
    in_p->GetPriorityKey().SetPriority(in_f);
  };
  for (VxUInt32 n : {3u, 8u, 9u, 33u}) {
    std::vector<CVxPBI*> insts;
    for (VxUInt32 k = 0; k < n; ++k) insts.push_back(Make(0.0f, k + 1));
    for (VxUInt32 from = 0; from < n; ++from) {
      for (VxUInt32 to = 0; to < n; ++to) {
        SCOPED_TRACE(testing::Message() << n << " entries, from " << from << " to " << to);
        CVxLimiter l(0, true, false);
        for (VxUInt32 k = 0; k < n; ++k) {
          insts[k]->GetPriorityKey().SetPriority(10.0f * (VxReal32)(n - k));
          ASSERT_EQ(VX_Success, l.Add(insts[k]));
        }
        std::vector<CVxPBI*> expected = order(l);
        CVxPBI* p = expected[from];
        expected.erase(expected.begin() + from);
        // A priority between the neighbours it gets at its new place.
        const VxReal32 hi = to == 0 ? expected.front()->GetPriorityKey().priority + 10.0f
                                    : expected[to - 1]->GetPriorityKey().priority;
        const VxReal32 lo = to == expected.size() ? expected.back()->GetPriorityKey().priority - 10.0f
                                                  : expected[to]->GetPriorityKey().priority;
        expected.insert(expected.begin() + to, p);
        move(l, p, (hi + lo) / 2);
        ASSERT_EQ(expected, order(l));
        while (l.Length()) l.Remove(l.At(l.Length() / 2));
        EXPECT_EQ(0u, l.GetCurrentCount());
      }
    }
  }
  CVxLimiter l(0, true, false);
  const VxUInt32 n = 20;
  for (VxUInt32 k = 0; k < n; ++k) ASSERT_EQ(VX_Success, l.Add(Make((VxReal32)(n - k), k + 1)));
  VxReal32 fLow = 1.0f, fHigh = (VxReal32)n;
  for (bool bToBack : {true, false}) {
    for (int step = 0; step < 100; ++step) {
      std::vector<CVxPBI*> expected = order(l);
      if (bToBack) {
        CVxPBI* p = expected.front();
        expected.erase(expected.begin());
        expected.push_back(p);
        move(l, p, fLow -= 1.0f);
      } else {
        CVxPBI* p = expected.back();
        expected.pop_back();
        expected.insert(expected.begin(), p);
        move(l, p, fHigh += 1.0f);
      }
      ASSERT_EQ(expected, order(l)) << (bToBack ? "to the back" : "to the front") << ", step " << step;
    }
  }
  // Still searchable: each instance is found and removed by its key.
  for (CVxPBI* p : order(l)) l.Remove(p);
  EXPECT_EQ(0u, l.Length());
  EXPECT_EQ(0u, l.GetCurrentCount());
}

// An instance whose priority was changed without telling the limiter is not where its key says:
// a move finds it by itself and takes it to the new key's place (far enough that the ends shift),
// and a removal finds it and leaves the others in order.
TEST_F(Limiters, AnInstanceWhoseKeyChangedBehindTheLimiterIsStillMovedAndRemoved) {
  CVxLimiter l(0, true, false);
  std::vector<CVxPBI*> p;
  for (VxUInt32 k = 0; k < 12; ++k) {
    p.push_back(Make(10.0f * (VxReal32)(12 - k), k + 1));
    ASSERT_EQ(VX_Success, l.Add(p.back()));
  }
  p[1]->GetPriorityKey().SetPriority(1000.0f);  // behind the limiter's back
  l.Update(3.0f, p[1]);
  p[1]->GetPriorityKey().SetPriority(3.0f);
  EXPECT_EQ((std::vector<VxUInt32>{1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 2}), Seqs(l));
  p[6]->GetPriorityKey().SetPriority(-50.0f);  // behind its back again
  l.Remove(p[6]);
  EXPECT_EQ((std::vector<VxUInt32>{1, 3, 4, 5, 6, 8, 9, 10, 11, 12, 2}), Seqs(l));
  EXPECT_EQ(11u, l.GetCurrentCount());
  while (l.Length()) l.Remove(l.At(0));
}

TEST_F(Limiters, ANonFinitePriorityLeavesTheEntryWhereItIs) {
  CVxLimiter l(0, true, false);
  CVxPBI* a = Make(90, 1);
  CVxPBI* b = Make(30, 2);  // a priority of 50 would sort C before B
  CVxPBI* c = Make(10, 3);
  for (CVxPBI* x : {a, b, c}) ASSERT_EQ(VX_Success, l.Add(x));
  for (VxReal32 bad : {std::numeric_limits<VxReal32>::quiet_NaN(), std::numeric_limits<VxReal32>::infinity()}) {
    l.Update(bad, c);
    c->GetPriorityKey().SetPriority(bad);  // the instance keeps 10
    EXPECT_EQ(10.0f, c->GetPriorityKey().priority);
    EXPECT_EQ((std::vector<VxUInt32>{1, 2, 3}), Seqs(l));
  }
  // The array stays searchable: every instance can be removed.
  l.Remove(b);
  l.Remove(c);
  l.Remove(a);
  EXPECT_EQ(0u, l.Length());
  EXPECT_EQ(0u, l.GetCurrentCount());
}

TEST_F(Limiters, TheInstancesOverTheMaximumAreSentAway) {
  CVxLimiter l(2, true, false);
  CVxPBI* a = Make(90, 1);
  CVxPBI* b = Make(80, 2);
  CVxPBI* c = Make(70, 3);
  CVxPBI* d = Make(60, 4);
  int cbx = 0;
  for (CVxPBI* x : {a, b, c, d}) {
    x->SetCbx(reinterpret_cast<CVxVPLSrcCbxNode*>(&cbx));
    ASSERT_EQ(VX_Success, l.Add(x));
  }
  b->SetAudible(false);
  b->SetVirtualBehavior(VxBelowThresholdBehavior_KillVoice);
  for (CVxPBI* x : {a, c, d}) x->SetVirtualBehavior(VxBelowThresholdBehavior_KillVoice);
  l.UpdateFlags();
  EXPECT_FALSE(a->WasKicked());
  EXPECT_FALSE(b->WasKicked());  // before the point where the count reached 2
  EXPECT_FALSE(c->WasKicked());
  EXPECT_TRUE(d->WasKicked());
  EXPECT_EQ((VxUInt32)KickFrom_OverNodeLimit, d->KickedFrom());
  EXPECT_TRUE(d->WasStopped());

  // With the virtual behaviour, D goes to its below-threshold behaviour instead.
  CVxLimiter v(2, true, true);
  CVxPBI* e = Make(90, 11);
  CVxPBI* f = Make(80, 12);
  CVxPBI* g = Make(70, 13);
  for (CVxPBI* x : {e, f, g}) {
    x->SetCbx(reinterpret_cast<CVxVPLSrcCbxNode*>(&cbx));
    ASSERT_EQ(VX_Success, v.Add(x));
  }
  g->SetVirtualBehavior(VxBelowThresholdBehavior_SetAsVirtualVoice);
  v.UpdateFlags();
  EXPECT_FALSE(g->WasKicked());
  EXPECT_TRUE(g->IsForcedVirtualized());

  // Maximum 0, or no more entries than the maximum: nothing.
  CVxLimiter z(0, true, false), w(5, true, false);
  CVxPBI* h = Make(10, 21);
  ASSERT_EQ(VX_Success, z.Add(h));
  ASSERT_EQ(VX_Success, w.Add(h));
  z.UpdateFlags();
  w.UpdateFlags();
  EXPECT_FALSE(h->WasKicked());
  for (CVxLimiter* x : {&l, &v, &z, &w})
    while (x->Length()) x->Remove(x->At(0));
}

TEST_F(Limiters, TheGlobalLimiterKicksWithItsOwnOrigin) {
  CVxLimiter* pGlobal = CVxURenderer::GetGlobalLimiter();
  EXPECT_EQ(0u, pGlobal->GetLimiterKey().key >> 61);
  pGlobal->UpdateMax(1);
  CVxPBI* a = Make(90, 1);
  CVxPBI* b = Make(50, 2);
  b->SetVirtualBehavior(VxBelowThresholdBehavior_KillVoice);  // the global limiter uses the virtual behaviour
  ASSERT_EQ(VX_Success, pGlobal->Add(a));
  ASSERT_EQ(VX_Success, pGlobal->Add(b));
  CVxURenderer::ProcessLimiters();
  EXPECT_TRUE(b->WasKicked());
  EXPECT_EQ((VxUInt32)KickFrom_OverGlobalLimit, b->KickedFrom());
  pGlobal->Remove(a);
  pGlobal->Remove(b);
  pGlobal->UpdateMax(CVxURenderer::kGlobalLimitDefault);
  pGlobal->Term();  // its storage goes with the renderer
}

TEST_F(Limiters, TheKickDecisionTakesTheWeakestItMayDisplace) {
  CVxLimiter l(2, true, false);
  CVxPBI* a = Make(90, 1);
  CVxPBI* b = Make(40, 2);
  for (CVxPBI* x : {a, b}) ASSERT_EQ(VX_Success, l.Add(x));
  CVxParameterNodeBase* pKicked = nullptr;
  struct Case {
    const char* name;
    VxReal32 newcomer;
    bool killNewest, useVirtual;
    VXRESULT result;
    bool bKicked;
  };
  const Case cases[] = {
      {"weaker newcomer, kill", 30.0f, true, false, VX_Fail, false},
      {"weaker newcomer, virtual", 30.0f, true, true, VX_MustBeVirtualized, false},
      {"equal with kill newest", 40.0f, true, false, VX_Fail, false},
      {"stronger newcomer", 60.0f, true, false, VX_Success, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result, CVxURenderer::Kick(&l, 2, c.newcomer, nullptr, c.killNewest, c.useVirtual, pKicked, KickFrom_OverNodeLimit));
    EXPECT_EQ(c.bKicked, b->WasKicked());
  }
  EXPECT_EQ(&m_node, pKicked);
  EXPECT_FALSE(a->WasKicked());
  // Room left: the newcomer plays, nothing touched.
  CVxLimiter r(3, true, false);
  ASSERT_EQ(VX_Success, r.Add(a));
  EXPECT_EQ(VX_Success, CVxURenderer::Kick(&r, 3, 0.0f, nullptr, true, false, pKicked, KickFrom_OverNodeLimit));
  for (CVxLimiter* x : {&l, &r})
    while (x->Length()) x->Remove(x->At(0));
}

TEST_F(Limiters, AnRtpcMaximumIsClampedToSixteenBits) {
  struct Case {
    VxReal32 in;
    VxUInt16 out;
  };
  const Case cases[] = {{3.7f, 3},       {0.0f, 0},         {-2.0f, 0},
                        {65535.0f, 65535}, {65536.0f, 65535}, {1e9f, 65535},
                        {std::numeric_limits<VxReal32>::quiet_NaN(), 0}, {std::numeric_limits<VxReal32>::infinity(), 65535}};
  for (const Case& c : cases) EXPECT_EQ(c.out, CVxLimiter::MaxFromRtpc(c.in)) << c.in;
  // Through a node's curve on property 53, per game object; an authored 0 stays "no limit".
  PlayNode n(70);
  CVxRegisteredObj g(1);
  const VxRTPCGraphPoint wide[] = {{-1e6f, -1e6f, VxCurveInterpolation_Linear}, {1e6f, 1e6f, VxCurveInterpolation_Linear}};
  ASSERT_EQ(VX_Success, n.AddRtpcCurve(CurveOn(1, VxPropID_MaxNumInstances, 41), wide));
  EXPECT_EQ(0u, n.GetMaxNumInstances(&g));
  n.SetStoredMaxNumInstances(5);
  for (const Case& c : {Case{3.7f, 3}, Case{-4.0f, 0}, Case{70000.0f, 65535}}) {
    SetParam(41, c.in, &g);
    EXPECT_EQ(c.out, n.GetMaxNumInstances(&g)) << c.in;
  }
  // A per-object limiter follows the RTPC while it lives.
  StructMaxInst e;
  SetParam(41, 2.0f, &g);
  ASSERT_TRUE(e.Init(&n, &g, n.GetMaxNumInstances(&g), true, false));
  EXPECT_EQ(2u, e.GetMax());
  SetParam(41, 3.7f, &g);
  EXPECT_EQ(3u, e.GetMax());
  SetParam(41, -1.0f, &g);
  EXPECT_EQ(0u, e.GetMax());
  e.DisableLimiter();
}

TEST_F(Limiters, NonFinitePrioritiesAreReportedAndKeepTheOldValue) {
  ReportRecorder reports;
  PriorityInfo p;
  EXPECT_FALSE(p.SetPriority(70.0f));
  EXPECT_TRUE(p.SetPriority(std::numeric_limits<VxReal32>::quiet_NaN()));
  EXPECT_TRUE(p.SetDistanceOffset(-std::numeric_limits<VxReal32>::infinity()));
  EXPECT_EQ(70.0f, p.GetPriority());
  EXPECT_EQ(0.0f, p.GetDistanceOffset());
  EXPECT_EQ(2u, reports.CountOf(VX::Monitor::ErrorCode_InvalidFloatPriority));
}

}  // namespace
