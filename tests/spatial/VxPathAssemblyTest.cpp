// Whole diffraction paths joined from the listener's segment, the room graph's chains and the
// emitter's segment: how many paths the combinations give, the 8-node cut, portal nodes and
// their aperture, segments between two portals read in their stored direction, out of range;
// the chain R0..R3 heard end to end (the nodes relax onto the straight line through the
// openings), and the paths a door keeps for its emitter-side room.
#include <gtest/gtest.h>

#include <cmath>

#include <new>
#include <vector>

#include "PathFixtures.h"
#include "spatial/rooms/VxPortalToPortalMap.h"

using namespace vxtest;

namespace {

constexpr float kPi = 3.14159265f;

const VxPropagationPath* ChainOf(PathChain& c, VxUInt64 in_portal) {
  const VxPropagationPathArray& a = c.P(in_portal)->GetPropagationPaths();
  EXPECT_EQ(1u, a.Length());
  return a.Length() ? &a[0] : nullptr;
}

TEST(VxPathAssembly, CombinationsOfSegmentsAndChains) {
  struct Case {
    VxUInt64 portal;  // the chain the room graph found to it
    VxUInt32 paths;
  } cases[] = {{1, 6}, {3, 2}};
  for (const Case& k : cases) {
    PathChain c;
    c.Propagate();
    for (int i = 0; i < 2; ++i) c.AddLeg(c.pListener->GetPathsToPortals(), 1, {5, 0, 0}, {10, double(i) * 0.1, 0});
    const double x = 10.0 * k.portal;
    for (int i = 0; i < 3; ++i) c.AddLeg(c.emitterPaths, k.portal, {x, 0, 0}, {x + 5, double(i), 0});
    VxPropagationPathArray chains;
    ASSERT_EQ(VX_Success, chains.SetPath(*ChainOf(c, k.portal)));
    CVxDiffractionPaths out;
    chains.BuildDiffractionPaths({5, 0, 0}, c.pListener->GetPathsToPortals(), c.H(100), At(x + 5, 0, 0), c.emitterPaths,
                                 c.H(100 + k.portal), 50.0f, out);
    EXPECT_EQ(k.paths, out.NumPaths()) << k.portal;
    EXPECT_FALSE(out.IsOutOfRange());
    EXPECT_EQ(50.0f, out.GetMaxAttenuationDistance());
    for (VxUInt32 i = 0; i < out.NumPaths(); ++i) {
      EXPECT_EQ(k.portal, out[i].nodeCount) << k.portal;
      EXPECT_EQ(VxSpatialAudioID(1), out[i].GetListenerSidePortal());
      EXPECT_EQ(VxSpatialAudioID(k.portal), out[i].GetEmitterSidePortal());
      EXPECT_EQ(c.H(100), out[i].rooms[0]);
      EXPECT_EQ(x + 5, out[i].emitterPos.x);
    }
  }
}

TEST(VxPathAssembly, ChainsWithoutRecordsGiveNothingAndTheCollectionIsOutOfRange) {
  PathChain c;
  c.Propagate();
  c.AddLeg(c.pListener->GetPathsToPortals(), 1, {5, 0, 0}, {10, 0, 0});
  VxPropagationPathArray chains;
  ASSERT_EQ(VX_Success, chains.SetPath(*ChainOf(c, 3)));
  CVxDiffractionPaths out;
  chains.BuildDiffractionPaths({5, 0, 0}, c.pListener->GetPathsToPortals(), c.H(100), At(35, 0, 0), c.emitterPaths,
                               c.H(103), 50.0f, out);
  EXPECT_TRUE(out.IsOutOfRange());  // no emitter record for door 3

  // A record out of range counts as none.
  c.AddLeg(c.emitterPaths, 3, {30, 0, 0}, {35, 0, 0});
  c.emitterPaths.Get(VxSpatialAudioID(3))->segments.SetOutOfRange(true);
  c.AddLeg(c.emitterPaths, 3, {30, 0, 0}, {35, 0, 0});  // a segment, still out of range
  CVxDiffractionPaths out2;
  chains.BuildDiffractionPaths({5, 0, 0}, c.pListener->GetPathsToPortals(), c.H(100), At(35, 0, 0), c.emitterPaths,
                               c.H(103), 50.0f, out2);
  EXPECT_TRUE(out2.IsOutOfRange());

  // No chain at all: the single-room paths stay, not out of range.
  VxPropagationPathArray none;
  CVxDiffractionPaths kept;
  VxDiffractionPath inRoom = Polyline({5, 0, 0}, {{6, 1, 0}}, {7, 0, 0});
  ASSERT_NE(nullptr, kept.Paths().AddLast(inRoom));
  VxDiffractionPath through = inRoom;
  through.portals[0] = VxSpatialAudioID(1);
  ASSERT_NE(nullptr, kept.Paths().AddLast(through));
  none.BuildDiffractionPaths({5, 0, 0}, c.pListener->GetPathsToPortals(), c.H(100), At(7, 0, 0), c.emitterPaths, c.H(100),
                             50.0f, kept);
  EXPECT_FALSE(kept.IsOutOfRange());
  ASSERT_EQ(1u, kept.NumPaths());
  EXPECT_FALSE(kept[0].IsMultiRoomPath());
}

// 5 nodes from the listener's segment, 2 doors, 4 from the emitter's: 8 kept, the emitter
// segment's first node last; what the dropped nodes carry still merges.
TEST(VxPathAssembly, AppendsAreCutAtEightNodes) {
  PathChain c;
  c.Propagate();
  VxDiffractionPathSegment ls = Polyline({5, 0, 0}, {{6, 0.1, 0}, {7, 0.2, 0}, {8, 0.1, 0}, {9, 0.2, 0}, {9.5, 0.1, 0}}, {10, 0, 0});
  ls.pathID = 0x1234;
  VxDiffractionPathSegment es = Polyline({20, 0, 0}, {{21, 0.1, 0}, {22, 0.2, 0}, {23, 0.3, 0}, {24, 0.4, 0}}, {25, 0, 0});
  es.obstruction = 0.4f;
  es.occlusion = 0.3f;
  es.spread = 20.0f;
  es.aperture = 1.0f;  // below what the doors leave
  const VxPropagationPath* chain = ChainOf(c, 2);
  VxDiffractionPath p;
  p.Init({5, 0, 0});
  p.Append(ls, ls.emitterPos, c.H(100));
  EXPECT_EQ(5u, p.nodeCount);
  EXPECT_EQ(0x1234u, p.pathID);
  p.Append(*chain, 0, {21, 0.1, 0}, false);
  EXPECT_EQ(7u, p.nodeCount);
  EXPECT_NE(0x1234u, p.pathID);  // the doors folded in
  EXPECT_EQ(VxSpatialAudioID(1), p.portals[5]);
  EXPECT_EQ(VxSpatialAudioID(2), p.portals[6]);
  p.Append(es, {25, 0, 0}, c.H(102));
  EXPECT_EQ(8u, p.nodeCount);
  EXPECT_EQ(8u, p.roomCount);
  EXPECT_EQ(21.0, p.nodes[7].x);
  EXPECT_EQ(c.H(102), p.rooms[7]);
  EXPECT_FALSE(p.portals[7].IsValid());
  EXPECT_EQ(25.0, p.emitterPos.x);
  EXPECT_FLOAT_EQ(0.4f, p.obstruction);
  EXPECT_FLOAT_EQ(0.3f, p.occlusion);
  EXPECT_FLOAT_EQ(20.0f, p.spread);
  EXPECT_FLOAT_EQ(1.0f, p.aperture);
  // A door on a full path stores nothing and gives back where it came from.
  const Vec3d back = p.AppendPortalNode({24, 0, 0}, {35, 0, 0}, c.H(102), c.P(3));
  EXPECT_EQ(24.0, back.x);
  EXPECT_EQ(8u, p.nodeCount);
}

TEST(VxPathAssembly, PortalNodesAndTheirAperture) {
  PathChain c;
  // Door 1 seen from the listener: the aperture is its apparent size from there.
  VxDiffractionPath p;
  p.Init({5, 0, 0});
  const Vec3d X = p.AppendPortalNode({5, 0, 0}, {15, 0.5, 0}, c.H(100), c.P(1));
  EXPECT_NEAR(10.0, X.x, 1e-9);
  EXPECT_NEAR(0.25, X.y, 1e-6);
  EXPECT_NEAR(c.P(1)->GetApparentSpreadAngle({5, 0, 0}) * 50.0f / kPi, p.aperture, 1e-4f);
  EXPECT_LT(p.aperture, 100.0f);
  EXPECT_NEAR(std::sqrt(25.0 + 0.0625), p.totLength, 1e-5);
  // Door 2 from a node at the door itself: aperture 50.
  VxDiffractionPath q;
  q.Init({20, 0, 0});
  q.AppendPortalNode({20, 0, 0}, {25, 0, 0}, c.H(101), c.P(2));
  EXPECT_EQ(50.0f, q.aperture);
  EXPECT_EQ(1u, q.nodeCount);
}

// A segment stored between doors 1 and 2 runs from door 2 (the larger ID, node 0) to door 1.
TEST(VxPathAssembly, APortalPairIsReadBackwardFromTheSmallerID) {
  PathChain c;
  VxDiffractionPathSegment s = Polyline({20, 0, 0}, {{17, 0.5, 0}, {13, 0.5, 0}}, {10, 0, 0});
  struct Case {
    VxUInt64 a, b;
    double first, second;  // x of the nodes after the door's crossing
  } cases[] = {{1, 2, 13, 17}, {2, 1, 17, 13}};
  for (const Case& k : cases) {
    VxDiffractionPath p;
    p.Init({5, 0, 0});
    p.AppendP2PPath(s, c.P(k.a), c.P(k.b), c.H(100), c.H(101));
    ASSERT_EQ(3u, p.nodeCount) << k.a;
    EXPECT_EQ(VxSpatialAudioID(k.a), p.portals[0]);
    EXPECT_EQ(k.first, p.nodes[1].x) << k.a;
    EXPECT_EQ(k.second, p.nodes[2].x) << k.a;
    EXPECT_EQ(c.H(101), p.rooms[1]);
    // The path ends at the crossing of door a until a later append moves it.
    EXPECT_EQ(p.nodes[0].x, p.emitterPos.x);
  }
}

// Room 101 holds two crossings between doors 1 and 2, stored from door 2 (the larger ID) to door
// 1: a three-door chain gives one path per crossing, each entering door 1 and reading the
// crossing backward, then doors 2 and 3 toward the emitter.
TEST(VxPathAssembly, TheFirstPortalPairExpandsIntoItsCrossings) {
  PathChain c;
  c.Propagate();
  VxPortalToPortalMap& map = c.R(101)->GetP2PMap();
  const VxPortalPair pair(VxSpatialAudioID(1), VxSpatialAudioID(2));
  bool bFound = false;
  const VxUInt32 at = map.BinarySearchIndex(pair, bFound);
  ASSERT_FALSE(bFound);
  VxPortalToPortalInfo** slot = map.Insert(at);
  ASSERT_NE(nullptr, slot);
  *slot = ::new (VxAlloc(VxMemID_SpatialAudioPaths, sizeof(VxPortalToPortalInfo))) VxPortalToPortalInfo(pair);
  for (double y : {0.5, -0.5}) {
    VxDiffractionPathSegment* s = (*slot)->segments.AddPath();
    ASSERT_NE(nullptr, s);
    *s = Polyline({20, 0, 0}, {{18, y, 0}, {12, y, 0}}, {10, 0, 0});
    s->CalcDiffraction();
  }
  c.AddLeg(c.pListener->GetPathsToPortals(), 1, {5, 0, 0}, {10, 0, 0});
  c.AddLeg(c.emitterPaths, 3, {30, 0, 0}, {35, 0, 0});
  VxPropagationPathArray chains;
  ASSERT_EQ(VX_Success, chains.SetPath(*ChainOf(c, 3)));
  CVxDiffractionPaths out;
  chains.BuildDiffractionPaths({5, 0, 0}, c.pListener->GetPathsToPortals(), c.H(100), At(35, 0, 0), c.emitterPaths,
                               c.H(103), 100.0f, out);
  ASSERT_EQ(2u, out.NumPaths());
  for (VxUInt32 i = 0; i < 2; ++i) {
    const VxDiffractionPath& p = out[i];
    ASSERT_EQ(5u, p.nodeCount);
    EXPECT_EQ(VxSpatialAudioID(1), p.portals[0]);
    EXPECT_EQ(12.0, p.nodes[1].x);
    EXPECT_EQ(18.0, p.nodes[2].x);
    EXPECT_EQ(i == 0 ? 0.5 : -0.5, p.nodes[1].y);
    EXPECT_EQ(c.H(101), p.rooms[1]);
    EXPECT_FALSE(p.portals[1].IsValid());
    EXPECT_EQ(VxSpatialAudioID(2), p.portals[3]);
    EXPECT_EQ(VxSpatialAudioID(3), p.portals[4]);
    EXPECT_NEAR(20.0, p.nodes[3].x, 1e-9);
    EXPECT_NEAR(30.0, p.nodes[4].x, 1e-9);
    EXPECT_EQ(c.H(102), p.rooms[4]);
  }
}

// The chain R0..R3, listener (5, 0, 0): toward (35, 3, 0) the nodes relax to the straight line
// from the listener to the corner of door 3 at (30, 1, 0), so only that corner bends the path:
// by atan(2/5) - atan(1/25). Toward (35, 0.6, 0) the straight line passes every opening: the
// path is straight and folds into the direct path.
TEST(VxPathAssembly, TheChainIsHeardThroughTheRelaxedPath) {
  struct Case {
    double ey;
    bool folds;
  } cases[] = {{3.0, false}, {0.6, true}};
  for (const Case& k : cases) {
    for (bool bDirect : {false, true}) {
      PathChain c;
      c.Propagate();
      c.AddLeg(c.pListener->GetPathsToPortals(), 1, {5, 0, 0}, {10, 0, 0});
      c.AddLeg(c.emitterPaths, 3, {30, 0, 0}, {35, k.ey, 0});
      VxPropagationPathArray chains;
      ASSERT_EQ(VX_Success, chains.SetPath(*ChainOf(c, 3)));
      CVxDiffractionPaths out;
      if (bDirect) { ASSERT_TRUE(out.SetDirectPath({35, k.ey, 0}, {5, 0, 0})); }
      const VxWorldTransform e = At(35, k.ey, 0);
      chains.BuildDiffractionPaths({5, 0, 0}, c.pListener->GetPathsToPortals(), c.H(100), e, c.emitterPaths, c.H(103),
                                   100.0f, out);
      ASSERT_EQ(bDirect ? 2u : 1u, out.NumPaths());
      out.CalcDiffractionAndVirtualPos({5, 0, 0}, {5, 0, 0}, e, 0.0f, 0.0f, &c.db);
      if (bDirect && k.folds) {
        ASSERT_EQ(1u, out.NumPaths());
        EXPECT_EQ(0u, out[0].nodeCount);
        EXPECT_EQ(3u, out[0].roomCount);
        EXPECT_EQ(c.H(102), out[0].rooms[2]);
        continue;
      }
      const VxDiffractionPath& p = out[out.NumPaths() - 1];
      ASSERT_EQ(3u, p.nodeCount);
      // The straight line from the listener to the door-3 node, at slope y3 / 25.
      const double y3 = k.ey > 1.0 ? 1.0 : 0.5;
      for (VxUInt32 i = 0; i < 3; ++i) {
        EXPECT_NEAR(10.0 * (i + 1), p.nodes[i].x, 1e-9);
        EXPECT_NEAR(y3 * (5.0 + 10.0 * i) / 25.0, p.nodes[i].y, 2e-3) << k.ey << " node " << i;
      }
      const double len = std::hypot(25.0, y3) + std::hypot(5.0, k.ey - y3);
      const double bend = std::atan((k.ey - y3) / 5.0) - std::atan(y3 / 25.0);
      EXPECT_NEAR(len, p.totLength, 1e-3) << k.ey;
      EXPECT_NEAR(bend / kPi, p.diffraction, 1e-3) << k.ey;
      if (k.folds) {
        EXPECT_NEAR(30.006, p.totLength, 1e-3);
        EXPECT_LT(p.diffraction, 0.001f);
      } else {
        EXPECT_NEAR(30.405, p.totLength, 1e-3);
        EXPECT_NEAR(0.108, p.diffraction, 5e-4);
      }
    }
  }
}

// Door 3 keeps, for its front room (103, the emitter's), the paths from the listener through the
// chain to its position on that side: the opening's point nearest the listener pushed half a
// depth into room 103.
TEST(VxPathAssembly, ADoorBuildsThePathsOfItsEmitterSide) {
  PathChain c;
  c.Propagate();
  c.pListener->SetVisibilityRadius(80.0f);
  c.AddLeg(c.pListener->GetPathsToPortals(), 1, {5, 0, 0}, {10, 0, 0});
  VxAcousticPortal* d3 = c.P(3);
  d3->BuildDiffractionPaths(d3->GetPropagationPaths(), VxRoomID(103), c.pListener, {5, 0, 0}, &c.db);
  const CVxDiffractionPaths& dp = d3->GetDiffractionPaths(c.R(103));
  ASSERT_EQ(1u, dp.NumPaths());
  EXPECT_EQ(80.0f, dp.GetMaxAttenuationDistance());
  const VxDiffractionPath& p = dp[0];
  EXPECT_EQ(3u, p.nodeCount);
  EXPECT_NEAR(30.5, p.emitterPos.x, 1e-6);
  EXPECT_NEAR(25.5f, p.totLength, 1e-4f);
  EXPECT_NEAR(0.0f, p.diffraction, 1e-6f);
  EXPECT_NEAR(30.5, p.virtualPos.Position().X, 1e-4);
  // Room 102's side: the chains to door 3 come from room 102's own hierarchy: none kept.
  d3->BuildDiffractionPaths(d3->GetPropagationPaths(), VxRoomID(102), c.pListener, {5, 0, 0}, &c.db);
  EXPECT_EQ(0u, d3->GetDiffractionPaths(c.R(102)).NumPaths());
  EXPECT_TRUE(d3->GetDiffractionPaths(c.R(102)).IsOutOfRange());
}

// A door reached through one portal joins each of the listener's segments to it as it stands
// (nothing to relax): 0, 1 and 2 nodes of the segment, then the crossing of the opening on the
// line toward the door's point on the emitter's side, (10.5, 0, 0) half a depth behind the
// opening at x = 10. Lengths and bends are worked out here from the points.
TEST(VxPathAssembly, ADoorReachedThroughOnePortalTakesEachSegmentAsItStands) {
  PathChain c;
  c.Propagate();
  c.pListener->SetVisibilityRadius(80.0f);
  const Vec3d L(5, 0, 0), E(10.5, 0, 0);
  struct Case {
    std::vector<Vec3d> nodes;  // the segment's, listener side first
  } cases[] = {{{}}, {{Vec3d(7, 2, 0)}}, {{Vec3d(6, 2, 0), Vec3d(8, 2, 0)}}};
  for (const Case& k : cases) {
    VxDiffractionPathSegment& s = c.AddSegment(c.pListener->GetPathsToPortals(), 1);
    s.listenerPos = L;
    s.emitterPos = Vec3d(10, 0, 0);
    s.nodeCount = (VxUInt32)k.nodes.size();
    for (size_t n = 0; n < k.nodes.size(); ++n) s.nodes[n] = k.nodes[n];
    s.CalcDiffraction();
  }
  VxAcousticPortal* d1 = c.P(1);
  d1->BuildDiffractionPaths(d1->GetPropagationPaths(), VxRoomID(101), c.pListener, L, &c.db);
  const CVxDiffractionPaths& dp = d1->GetDiffractionPaths(c.R(101));
  ASSERT_EQ(3u, dp.NumPaths());
  auto len = [](const Vec3d& a, const Vec3d& b) { return std::sqrt((a - b).Dot(a - b)); };
  auto bend = [](const Vec3d& in, const Vec3d& out) { return std::acos(in.Dot(out) / std::sqrt(in.Dot(in) * out.Dot(out))); };
  for (VxUInt32 i = 0; i < 3; ++i) {
    const std::vector<Vec3d>& N = cases[i].nodes;
    const VxDiffractionPath& p = dp[i];
    ASSERT_EQ(N.size() + 1, p.nodeCount) << i;
    // The crossing: where the line from the last node (or the listener) to E meets x = 10.
    const Vec3d from = N.empty() ? L : N.back();
    const Vec3d X = from + (E - from) * ((10.0 - from.x) / (E.x - from.x));
    EXPECT_NEAR(X.x, p.nodes[N.size()].x, 1e-9) << i;
    EXPECT_NEAR(X.y, p.nodes[N.size()].y, 1e-6) << i;
    EXPECT_EQ(VxSpatialAudioID(1), p.portals[N.size()]) << i;
    for (size_t n = 0; n < N.size(); ++n) EXPECT_EQ(N[n].y, p.nodes[n].y) << i << " " << n;
    // Straight through the crossing; bent at each node of the segment.
    double length = len(E, from), angle = 0.0;
    Vec3d prev = L;
    for (size_t n = 0; n < N.size(); ++n) {
      const Vec3d next = n + 1 < N.size() ? N[n + 1] : E;
      length += len(N[n], prev);
      angle += bend(N[n] - prev, next - N[n]);
      prev = N[n];
    }
    EXPECT_NEAR(length, p.totLength, 1e-4) << i;
    EXPECT_NEAR(angle / M_PI, p.diffraction, 1e-5) << i;
    EXPECT_NEAR(E.x, p.emitterPos.x, 1e-9) << i;
    // The virtual source: the length along the last leg from the listener.
    const Vec3d first = N.empty() ? X : N.front();
    const Vec3d V = L + (first - L) * (length / len(first, L));
    EXPECT_NEAR(V.x, p.virtualPos.Position().X, 1e-4) << i;
    EXPECT_NEAR(V.y, p.virtualPos.Position().Y, 1e-4) << i;
  }
  EXPECT_NEAR(0.0, dp[0].diffraction, 1e-7);
  EXPECT_NEAR(5.5, dp[0].totLength, 1e-5);
}

}  // namespace
