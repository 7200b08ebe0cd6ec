// R-tree: the quadratic split, branch choice, removal with re-insertion and root collapse, the
// ray slab test, nearest-first pruning, allocation failures, and searches checked against a
// brute-force scan of the same boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "dsp/VxRaySlabsSimd.h"
#include "spatial/VxRTree.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {
typedef VxRTree<const int*, float> FloatTree;
typedef VxRTree<const int*, double> DoubleTree;
typedef RTRect<float> RectF;
typedef RTRay<float> RayF;

RectF Box(float x0, float y0, float z0, float x1, float y1, float z1) {
  return RectF(T3DVector<float>(x0, y0, z0), T3DVector<float>(x1, y1, z1));
}
RectF Cube(float cx, float cy, float cz, float half) {
  return Box(cx - half, cy - half, cz - half, cx + half, cy + half, cz + half);
}

struct Collector {
  std::vector<const int*> items;
  bool Add(const int* in_p) {
    items.push_back(in_p);
    return true;
  }
};

template <class TREE>
std::set<const int*> FoundBy(const TREE& in_tree, const typename TREE::Rect& in_rect) {
  Collector c;
  in_tree.Search(in_rect, c);
  return std::set<const int*>(c.items.begin(), c.items.end());
}

template <class TREE>
int CountLeafEntries(const typename TREE::Node* in_pNode) {
  if (in_pNode->m_level == 0) return in_pNode->m_count;
  int n = 0;
  for (int i = 0; i < in_pNode->m_count; ++i) n += CountLeafEntries<TREE>(in_pNode->m_slot[i].m_child);
  return n;
}

const RectF kEverything = Box(-1e6f, -1e6f, -1e6f, 1e6f, 1e6f, 1e6f);
}  // namespace

TEST(VxRTree, SeventeenInsertsSplitTheRootIntoTwoLeavesOfAtLeastFour) {
  ScopedMemoryMgr mem;
  FloatTree tree;
  ASSERT_EQ(VX_Success, tree.Init());
  int items[17];
  for (int i = 0; i < 17; ++i) {
    ASSERT_EQ(VX_Success, tree.Insert(Cube(float(i * 3), float(i % 4), 0.0f, 0.5f), &items[i]));
    EXPECT_EQ(i < 16 ? 0 : 1, tree.Root()->m_level) << i;
  }
  const FloatTree::Node* root = tree.Root();
  ASSERT_EQ(2, root->m_count);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(0, root->m_slot[i].m_child->m_level);
    EXPECT_GE(root->m_slot[i].m_child->m_count, 4);
  }
  EXPECT_EQ(17, root->m_slot[0].m_child->m_count + root->m_slot[1].m_child->m_count);
  EXPECT_EQ(17u, FoundBy(tree, kEverything).size());
  RectF aabb;
  tree.AABB(aabb);
  EXPECT_FLOAT_EQ(-0.5f, aabb.m_min.x);
  EXPECT_FLOAT_EQ(48.5f, aabb.m_max.x);
  EXPECT_FLOAT_EQ(3.5f, aabb.m_max.y);
}

TEST(VxRTree, InsertOnATreeWithoutRootFailsAndSearchFindsNothing) {
  ScopedMemoryMgr mem;
  FloatTree tree;
  int item = 0;
  EXPECT_TRUE(tree.IsEmpty());
  EXPECT_FALSE(tree.IsInitialized());
  EXPECT_EQ(VX_Fail, tree.Insert(Cube(0, 0, 0, 1), &item));
  EXPECT_EQ(VX_Fail, tree.Remove(Cube(0, 0, 0, 1), &item));
  EXPECT_TRUE(FoundBy(tree, kEverything).empty());
}

// Both leaves contain the new box, so both enlargements are 0: the smaller leaf takes it, and
// with equal volumes the earlier slot does.
TEST(VxRTree, PickBranchBreaksTiesBySmallerVolumeThenEarlierSlot) {
  // The right cluster reaches x = rightExtent; 5 mirrors the left one (equal volumes).
  for (float rightExtent : {5.0f, 3.0f, 8.0f}) {
    ScopedMemoryMgr mem;
    FloatTree tree;
    ASSERT_EQ(VX_Success, tree.Init());
    int items[18];
    // Left cluster spans x in [-5, 1], right cluster [-1, rightExtent]; both hold the origin.
    for (int i = 0; i < 8; ++i) {
      ASSERT_EQ(VX_Success, tree.Insert(Box(-5.0f + 0.5f * i, 0, 0, 1.0f, 1, 1), &items[i]));
      ASSERT_EQ(VX_Success, tree.Insert(Box(-1.0f, 0, 0, rightExtent - 0.5f * i, 1, 1), &items[8 + i]));
    }
    ASSERT_EQ(VX_Success, tree.Insert(Box(-1.0f, 0, 0, 1.0f, 1, 1), &items[16]));
    const FloatTree::Node* root = tree.Root();
    ASSERT_EQ(2, root->m_count);
    double vol[2];
    for (int i = 0; i < 2; ++i) {
      const RectF r = root->GetRect(i);
      double hx = 0.5 * (double(r.m_max.x) - r.m_min.x), hy = 0.5 * (double(r.m_max.y) - r.m_min.y),
             hz = 0.5 * (double(r.m_max.z) - r.m_min.z);
      double rad = std::sqrt(hx * hx + hy * hy + hz * hz);
      vol[i] = rad * rad * rad;
      ASSERT_LE(r.m_min.x, -0.1f);
      ASSERT_GE(r.m_max.x, 0.1f);
    }
    int expected = vol[1] < vol[0] ? 1 : 0;
    if (rightExtent == 5.0f) {
      ASSERT_EQ(vol[0], vol[1]);
    }
    int before = root->m_slot[expected].m_child->m_count;
    ASSERT_EQ(VX_Success, tree.Insert(Box(-0.1f, 0.4f, 0.4f, 0.1f, 0.6f, 0.6f), &items[17]));
    ASSERT_EQ(tree.Root(), root);
    EXPECT_EQ(before + 1, root->m_slot[expected].m_child->m_count) << rightExtent;
  }
}

TEST(VxRTree, RemovingAnAbsentItemOrThroughADisjointRectIsNotFoundAndChangesNothing) {
  ScopedMemoryMgr mem;
  FloatTree tree;
  ASSERT_EQ(VX_Success, tree.Init());
  int items[20];
  for (int i = 0; i < 20; ++i) ASSERT_EQ(VX_Success, tree.Insert(Cube(float(i), 0, 0, 0.25f), &items[i]));
  int stranger = 0;
  EXPECT_EQ(VX_IDNotFound, tree.Remove(Cube(5, 0, 0, 0.25f), &stranger));
  EXPECT_EQ(VX_IDNotFound, tree.Remove(Cube(100, 0, 0, 0.25f), &items[5]));
  EXPECT_EQ(20u, FoundBy(tree, kEverything).size());
  EXPECT_EQ(VX_Success, tree.Remove(Cube(5, 0, 0, 0.25f), &items[5]));
  EXPECT_EQ(VX_IDNotFound, tree.Remove(Cube(5, 0, 0, 0.25f), &items[5]));
  EXPECT_EQ(19u, FoundBy(tree, kEverything).size());
  EXPECT_EQ(0u, FoundBy(tree, Cube(5, 0, 0, 0.1f)).size());
}

// Draining one leaf of a two-leaf tree to 3 entries re-inserts those into the other leaf; the
// root is then left with one child and hands over to it.
TEST(VxRTree, ALeafDownToThreeIsReinsertedAndTheOneChildRootCollapses) {
  ScopedMemoryMgr mem;
  FloatTree tree;
  ASSERT_EQ(VX_Success, tree.Init());
  int items[17];
  for (int i = 0; i < 17; ++i) ASSERT_EQ(VX_Success, tree.Insert(Cube(float(i * 3), 0, 0, 0.5f), &items[i]));
  const FloatTree::Node* root = tree.Root();
  ASSERT_EQ(1, root->m_level);
  const FloatTree::Node* leaf = root->m_slot[0].m_child;
  std::vector<const int*> inLeaf;
  for (int i = 0; i < leaf->m_count; ++i) inLeaf.push_back(leaf->m_slot[i].m_item);
  ASSERT_GE(inLeaf.size(), 4u);
  int removed = 0;
  for (size_t k = 0; k + 3 < inLeaf.size(); ++k) {
    int idx = int(inLeaf[k] - items);
    ASSERT_EQ(VX_Success, tree.Remove(Cube(float(idx * 3), 0, 0, 0.5f), inLeaf[k]));
    ++removed;
  }
  EXPECT_EQ(0, tree.Root()->m_level);
  EXPECT_EQ(17 - removed, tree.Root()->m_count);
  std::set<const int*> found = FoundBy(tree, kEverything);
  EXPECT_EQ(size_t(17 - removed), found.size());
  for (size_t k = inLeaf.size() - 3; k < inLeaf.size(); ++k) EXPECT_TRUE(found.count(inLeaf[k]));
}

TEST(VxRTree, RaySlabTestEntryDistances) {
  struct Case {
    RectF box;
    bool hit;
    float tNear;
  };
  // The segment runs from (0, 0, 0) to (10, 0, 0).
  const Case cases[] = {
      {Cube(0, 0, 0, 1), true, 0.0f},                // starts inside
      {Box(4, -1, -1, 6, 1, 1), true, 0.4f},         // crossed
      {Box(10, -1, -1, 12, 1, 1), true, 1.0f},       // touches the end point
      {Box(10.5f, -1, -1, 12, 1, 1), false, 1.05f},  // beyond the end
      {Box(4, 0.5f, -1, 6, 1, 1), false, 0.4f},      // beside the segment
      {Box(-3, -1, -1, -2, 1, 1), false, 0.0f},      // behind the origin
      {Box(4, 0, 0, 6, 0, 0), true, 0.4f},           // flat box on the ray's line
      // The segment runs along a face (a zero direction component, 0 x inf): in the max face's
      // plane it is met, in the min face's plane missed, also for a zero of negative sign.
      {Box(4, -1, -1, 6, 0, 1), true, 0.4f},
      {Box(4, -1, -1, 6, 1, 0), true, 0.4f},
      {Box(4, 0, -1, 6, 1, 1), false, 0.0f},
      {Box(4, -1, 0, 6, 1, 1), false, 0.0f},
  };
  const RayF ray(T3DVector<float>(0, 0, 0), T3DVector<float>(10, 0, 0));
  for (const Case& c : cases) {
    float t = 1.0f;
    EXPECT_EQ(c.hit, Overlap(ray, c.box, t)) << c.box.m_min.x;
    if (c.hit) {
      EXPECT_FLOAT_EQ(c.tNear, t) << c.box.m_min.x;
    }
  }
  // A negative zero: the same faces in and out.
  const RayF negZero(T3DVector<float>(0, 0, 0), T3DVector<float>(10, -0.0f, 0));
  EXPECT_TRUE(Overlap(negZero, Box(4, -1, -1, 6, 0, 1)));
  EXPECT_FALSE(Overlap(negZero, Box(4, 0, -1, 6, 1, 1)));
  // With the origin strictly inside the zero-direction slab the axis constrains nothing; outside
  // it, the box is missed.
  EXPECT_TRUE(Overlap(ray, Box(4, -0.5f, -0.5f, 6, 0.5f, 0.5f)));
  EXPECT_FALSE(Overlap(ray, Box(4, 0.1f, -0.5f, 6, 0.5f, 0.5f)));
  // A zero-length segment: inside or on a max face met, on a min face missed.
  const RayF point(T3DVector<float>(1, 1, 1), T3DVector<float>(0, 0, 0));
  EXPECT_TRUE(Overlap(point, Box(0, 0, 0, 2, 2, 2)));
  EXPECT_TRUE(Overlap(point, Box(0, 0, 0, 1, 1, 1)));
  EXPECT_FALSE(Overlap(point, Box(1, 0, 0, 2, 2, 2)));
  // t caps the entry distance, and the computed entry is written also on a miss.
  float t = 0.3f;
  EXPECT_FALSE(Overlap(ray, Box(4, -1, -1, 6, 1, 1), t));
  EXPECT_FLOAT_EQ(0.4f, t);
  t = 1.0f;
  EXPECT_FALSE(Overlap(ray, Box(10.5f, -1, -1, 12, 1, 1), t));
  EXPECT_FLOAT_EQ(1.05f, t);
  // Rect overlap: touching counts.
  EXPECT_TRUE(Overlap(Cube(0, 0, 0, 1), Cube(2, 0, 0, 1)));
  EXPECT_FALSE(Overlap(Cube(0, 0, 0, 1), Cube(2.01f, 0, 0, 1)));
}

namespace {
// Accepts the hit of one chosen item, at its entry distance; records every item offered.
struct NearestProbe {
  const int* accept;
  float acceptDistance;
  float minDistance = 1.0f;
  std::vector<const int*> visited;
  bool Add(const int* in_p) {
    visited.push_back(in_p);
    if (in_p == accept) {
      minDistance = acceptDistance;
      return false;
    }
    return true;
  }
  float GetMinDistance() const { return minDistance; }
  bool FinalCheck() const { return true; }
};
}  // namespace

TEST(VxRTree, NearestSearchVisitsFrontToBackAndNeverBeyondTheNearestHit) {
  ScopedMemoryMgr mem;
  FloatTree tree;
  ASSERT_EQ(VX_Success, tree.Init());
  // 60 unit cubes along +x at x = 2i + 1, inserted in a shuffled order so that leaves mix.
  std::vector<int> order(60);
  for (int i = 0; i < 60; ++i) order[i] = i;
  std::mt19937 rng(7);
  std::shuffle(order.begin(), order.end(), rng);
  int items[60];
  for (int i : order) ASSERT_EQ(VX_Success, tree.Insert(Cube(float(2 * i + 1), 0, 0, 0.5f), &items[i]));
  const RayF ray(T3DVector<float>(0, 0, 0), T3DVector<float>(200, 0, 0));
  for (int target : {0, 7, 23, 59}) {
    NearestProbe probe;
    probe.accept = &items[target];
    probe.acceptDistance = (2.0f * target + 0.5f) / 200.0f;
    tree.RayNearestSearch(ray, probe);
    std::set<const int*> visited(probe.visited.begin(), probe.visited.end());
    for (int i = 0; i < 60; ++i) {
      float entry = (2.0f * i + 0.5f) / 200.0f;
      if (i <= target) {
        EXPECT_TRUE(visited.count(&items[i])) << target << " " << i;
      }
      if (entry >= probe.acceptDistance && i != target) {
        EXPECT_FALSE(visited.count(&items[i])) << target << " " << i;
      }
    }
  }
}

TEST(VxRTree, SearchesAgreeWithABruteForceScanThroughInsertsAndRemovals) {
  ScopedMemoryMgr mem;
  DoubleTree tree;
  ASSERT_EQ(VX_Success, tree.Init());
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> pos(-100.0, 100.0), size(0.1, 8.0);
  const int kN = 3000;
  std::vector<int> items(kN);
  std::vector<RTRect<double>> boxes(kN);
  std::vector<bool> present(kN, false);
  for (int i = 0; i < kN; ++i) {
    T3DVector<double> p(pos(rng), pos(rng), pos(rng));
    T3DVector<double> s(size(rng), size(rng), size(rng));
    boxes[i] = RTRect<double>(p, p + s);
    ASSERT_EQ(VX_Success, tree.Insert(boxes[i], &items[i]));
    present[i] = true;
  }
  for (int i = 0; i < kN; i += 2) {
    ASSERT_EQ(VX_Success, tree.Remove(boxes[i], &items[i]));
    present[i] = false;
  }
  EXPECT_EQ(kN / 2, CountLeafEntries<DoubleTree>(tree.Root()));
  int crossings = 0;
  for (int q = 0; q < 200; ++q) {
    T3DVector<double> p(pos(rng), pos(rng), pos(rng));
    T3DVector<double> s(size(rng) * 3, size(rng) * 3, size(rng) * 3);
    RTRect<double> query(p, p + s);
    std::set<const int*> expected;
    for (int i = 0; i < kN; ++i) {
      const RTRect<double>& b = boxes[i];
      bool disjoint = b.m_min.x > query.m_max.x || query.m_min.x > b.m_max.x || b.m_min.y > query.m_max.y ||
                      query.m_min.y > b.m_max.y || b.m_min.z > query.m_max.z || query.m_min.z > b.m_max.z;
      if (present[i] && !disjoint) expected.insert(&items[i]);
    }
    Collector c;
    tree.Search(query, c);
    EXPECT_EQ(expected, std::set<const int*>(c.items.begin(), c.items.end())) << q;
    EXPECT_EQ(expected.size(), c.items.size()) << q;  // no item twice
    // Ray search: a segment through random points, against a sampled-parameter reference where
    // the answer is clear (boxes the segment plainly misses or plainly crosses).
    T3DVector<double> a(pos(rng), pos(rng), pos(rng)), b(pos(rng), pos(rng), pos(rng));
    RTRay<double> ray(a, b - a);
    Collector rc;
    tree.RaySearch(ray, rc);
    std::set<const int*> rayFound(rc.items.begin(), rc.items.end());
    // Every sample lies within the segment's bounds (give or take rounding, hence the margin): a
    // box those bounds stay clear of holds none, and its samples need not be looked at.
    const double kMargin = 1e-6;
    const T3DVector<double> lo(std::min(a.x, b.x) - kMargin, std::min(a.y, b.y) - kMargin, std::min(a.z, b.z) - kMargin);
    const T3DVector<double> hi(std::max(a.x, b.x) + kMargin, std::max(a.y, b.y) + kMargin, std::max(a.z, b.z) + kMargin);
    for (int i = 1; i < kN; i += 2) {
      const RTRect<double>& box = boxes[i];
      if (hi.x <= box.m_min.x || lo.x >= box.m_max.x || hi.y <= box.m_min.y || lo.y >= box.m_max.y ||
          hi.z <= box.m_min.z || lo.z >= box.m_max.z)
        continue;
      bool crossed = false;
      for (int k = 0; k <= 4000 && !crossed; ++k) {
        T3DVector<double> pt = a + (b - a) * (k / 4000.0);
        const RTRect<double>& bx = boxes[i];
        crossed = pt.x > bx.m_min.x && pt.x < bx.m_max.x && pt.y > bx.m_min.y && pt.y < bx.m_max.y &&
                  pt.z > bx.m_min.z && pt.z < bx.m_max.z;
      }
      if (crossed) {
        ++crossings;
        EXPECT_TRUE(rayFound.count(&items[i])) << q << " " << i;
      }
    }
    for (const int* p : rayFound) EXPECT_TRUE(present[p - items.data()]);
  }
  EXPECT_GT(crossings, 50) << crossings;  // the sampled reference has crossings to check
}

TEST(VxRTree, AFailedSplitStoresNothingAndLosesNothing) {
  ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
  FloatTree tree;
  ASSERT_EQ(VX_Success, tree.Init());
  int items[200];
  int stored = 0;
  // Fail every pool chunk allocation after the first: splits beyond the first chunk's 7 nodes fail.
  FailingMemHooks::FailFromCall(1);
  std::set<const int*> expected;
  for (int i = 0; i < 200; ++i) {
    VXRESULT res = tree.Insert(Cube(float(i % 20) * 2, float(i / 20) * 2, 0, 0.5f), &items[i]);
    ASSERT_TRUE(res == VX_Success || res == VX_InsufficientMemory);
    if (res == VX_Success) {
      expected.insert(&items[i]);
      ++stored;
    }
  }
  FailingMemHooks::Disarm();
  EXPECT_GT(stored, 16);
  EXPECT_LT(stored, 200);
  EXPECT_EQ(expected, FoundBy(tree, kEverything));
  EXPECT_EQ(stored, CountLeafEntries<FloatTree>(tree.Root()));
}

// With no memory for the re-insertion list, the under-filled leaf stays connected: every entry
// that was not removed is still found.
TEST(VxRTree, ARemovalWithoutMemoryForTheReinsertionListKeepsEveryOtherEntry) {
  ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
  FloatTree tree;
  ASSERT_EQ(VX_Success, tree.Init());
  int items[17];
  for (int i = 0; i < 17; ++i) ASSERT_EQ(VX_Success, tree.Insert(Cube(float(i * 3), 0, 0, 0.5f), &items[i]));
  const FloatTree::Node* leaf = tree.Root()->m_slot[0].m_child;
  std::vector<const int*> inLeaf;
  for (int i = 0; i < leaf->m_count; ++i) inLeaf.push_back(leaf->m_slot[i].m_item);
  FailingMemHooks::FailFromCall(1);
  std::set<const int*> expected;
  for (int i = 0; i < 17; ++i) expected.insert(&items[i]);
  VXRESULT last = VX_Success;
  for (size_t k = 0; k + 3 < inLeaf.size(); ++k) {
    int idx = int(inLeaf[k] - items);
    last = tree.Remove(Cube(float(idx * 3), 0, 0, 0.5f), inLeaf[k]);
    expected.erase(inLeaf[k]);
  }
  EXPECT_EQ(VX_InsufficientMemory, last);
  FailingMemHooks::Disarm();
  EXPECT_EQ(expected, FoundBy(tree, kEverything));
  for (const int* p : expected) {
    int idx = int(p - items);
    EXPECT_EQ(1u, FoundBy(tree, Cube(float(idx * 3), 0, 0, 0.1f)).size()) << idx;
  }
}

// A re-insertion that needs a split when no node can be had: the entry goes into another node of
// its level that has room. The layout: leaves {16 entries near x = 100}, {113, 114, 115, 300},
// {13 entries near x = 1000}, all four nodes in one pool chunk of four. Removing 300 re-inserts
// 113..115 towards the full leaf; its split fails, and they land in the third leaf, still found.
TEST(VxRTree, AReinsertionWhoseSplitGetsNoNodeKeepsItsEntries) {
  ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
  typedef VxRTree<const int*, float, 16, 4, VxArrayAllocatorAlignedSimd<VxMemID_SpatialAudioGeometry>, 4> FourPerChunk;
  FourPerChunk tree;
  ASSERT_EQ(VX_Success, tree.Init());
  std::vector<float> xs;
  for (int i = 0; i < 16; ++i) xs.push_back(100.0f + i);
  xs.push_back(300.0f);
  for (float x : {100.5f, 101.5f, 102.5f}) xs.push_back(x);
  for (int i = 0; i < 13; ++i) xs.push_back(1000.0f + i);
  std::vector<int> items(xs.size());
  for (size_t i = 0; i < xs.size(); ++i) ASSERT_EQ(VX_Success, tree.Insert(Cube(xs[i], 0, 0, 0.25f), &items[i]));
  const FourPerChunk::Node* root = tree.Root();
  ASSERT_EQ(1, root->m_level);
  std::multiset<int> counts;
  for (int i = 0; i < root->m_count; ++i) counts.insert(root->m_slot[i].m_child->m_count);
  ASSERT_EQ((std::multiset<int>{4, 13, 16}), counts);

  FailingMemHooks::Reset();
  FailingMemHooks::FailFromCall(2);  // the re-insertion list's chunk comes, no node chunk after it
  EXPECT_EQ(VX_InsufficientMemory, tree.Remove(Cube(300.0f, 0, 0, 0.25f), &items[16]));
  EXPECT_GT(FailingMemHooks::FailedCalls(), 0u);
  FailingMemHooks::Disarm();
  std::set<const int*> expected;
  for (size_t i = 0; i < xs.size(); ++i) {
    if (i != 16) expected.insert(&items[i]);
  }
  EXPECT_EQ(expected, FoundBy(tree, kEverything));
  for (size_t i = 0; i < xs.size(); ++i) {
    if (i == 16) continue;
    EXPECT_EQ(1u, FoundBy(tree, Cube(xs[i], 0, 0, 0.1f)).count(&items[i])) << xs[i];
  }
  EXPECT_EQ(int(xs.size()) - 1, CountLeafEntries<FourPerChunk>(tree.Root()));
}

// Removals with each allocation failing in turn (one failure per run, on a tree built afresh):
// every entry not removed is found exactly once afterwards, the removed ones never, and the
// leaves hold exactly the survivors. Two layouts: leaves {16 near x = 100}, {3 near 100 and 300},
// {16 near x = 1000}, where re-inserting the three after removing 300 needs a split and no other
// leaf has room; and a 20 x 20 grid thinned out in a scattered order, which under-fills leaves
// and internal nodes and re-inserts whole subtrees.
TEST(VxRTree, RemovalsWithEachAllocationFailingInTurnLoseNoEntry) {
  typedef VxRTree<const int*, float, 16, 4, VxArrayAllocatorAlignedSimd<VxMemID_SpatialAudioGeometry>, 4> FourPerChunk;
  struct Layout {
    const char* name;
    std::vector<T3DVector<float>> centres;
    std::vector<int> removals;  // indices into centres, in order
  };
  std::vector<Layout> layouts(2);
  layouts[0].name = "no leaf with room";
  for (int i = 0; i < 16; ++i) layouts[0].centres.push_back(T3DVector<float>(100.0f + i, 0, 0));
  layouts[0].centres.push_back(T3DVector<float>(300.0f, 0, 0));
  for (float x : {100.5f, 101.5f, 102.5f}) layouts[0].centres.push_back(T3DVector<float>(x, 0, 0));
  for (int i = 0; i < 16; ++i) layouts[0].centres.push_back(T3DVector<float>(1000.0f + i, 0, 0));
  layouts[0].removals = {16};
  layouts[1].name = "thinned grid";
  for (int i = 0; i < 400; ++i) layouts[1].centres.push_back(T3DVector<float>(float(i % 20) * 2, float(i / 20) * 2, 0));
  for (int k = 0; k < 300; ++k) layouts[1].removals.push_back((k * 137) % 400);

  for (const Layout& layout : layouts) {
    const size_t n = layout.centres.size();
    std::vector<int> items(n);
    bool anyFailed = false;
    for (std::uint32_t call = 1;; ++call) {
      ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
      FourPerChunk tree;
      ASSERT_EQ(VX_Success, tree.Init());
      for (size_t i = 0; i < n; ++i) {
        const T3DVector<float>& c = layout.centres[i];
        ASSERT_EQ(VX_Success, tree.Insert(Cube(c.x, c.y, c.z, 0.25f), &items[i]));
      }
      if (call == 1 && layout.removals.size() == 1) {
        // The first layout is what it says: three leaves of 16, 4 and 16 entries.
        std::multiset<int> counts;
        for (int i = 0; i < tree.Root()->m_count; ++i) counts.insert(tree.Root()->m_slot[i].m_child->m_count);
        ASSERT_EQ((std::multiset<int>{4, 16, 16}), counts);
      }
      FailingMemHooks::Reset();
      FailingMemHooks::FailOnCall(call);
      std::vector<bool> present(n, true);
      for (int idx : layout.removals) {
        const T3DVector<float>& c = layout.centres[idx];
        VXRESULT res = tree.Remove(Cube(c.x, c.y, c.z, 0.25f), &items[idx]);
        ASSERT_TRUE(res == VX_Success || res == VX_InsufficientMemory) << layout.name << " call " << call;
        present[idx] = false;
      }
      const bool failed = FailingMemHooks::FailedCalls() > 0;
      FailingMemHooks::Disarm();
      int survivors = 0;
      for (size_t i = 0; i < n; ++i) {
        const T3DVector<float>& c = layout.centres[i];
        std::set<const int*> found = FoundBy(tree, Cube(c.x, c.y, c.z, 0.1f));
        EXPECT_EQ(present[i] ? 1u : 0u, found.count(&items[i])) << layout.name << " call " << call << " entry " << i;
        survivors += present[i] ? 1 : 0;
      }
      EXPECT_EQ(survivors, CountLeafEntries<FourPerChunk>(tree.Root())) << layout.name << " call " << call;
      if (!failed) break;
      anyFailed = true;
    }
    EXPECT_TRUE(anyFailed) << layout.name;
  }
}

// Siblings with equal entry parameters are visited later branch first, and a box whose entry
// parameter equals the bound the checker set is not visited.
TEST(VxRTree, NearestSearchOrderOfEqualEntriesAndTheBound) {
  ScopedMemoryMgr mem;
  FloatTree tree;
  ASSERT_EQ(VX_Success, tree.Init());
  int items[3];
  ASSERT_EQ(VX_Success, tree.Insert(Box(2, -1, -1, 3, 1, 1), &items[0]));
  ASSERT_EQ(VX_Success, tree.Insert(Box(2, -2, -2, 4, 2, 2), &items[1]));  // same entry, x = 2
  ASSERT_EQ(VX_Success, tree.Insert(Box(5, -1, -1, 6, 1, 1), &items[2]));  // entry at x = 5
  const RayF ray(T3DVector<float>(0, 0, 0), T3DVector<float>(10, 0, 0));
  NearestProbe all;
  all.accept = nullptr;
  all.acceptDistance = 1.0f;
  tree.RayNearestSearch(ray, all);
  EXPECT_EQ((std::vector<const int*>{&items[1], &items[0], &items[2]}), all.visited);
  // Accepting the first box at t = 0.5, the entry of the third: the third is not visited.
  NearestProbe stop;
  stop.accept = &items[1];
  stop.acceptDistance = 0.5f;
  tree.RayNearestSearch(ray, stop);
  EXPECT_EQ((std::vector<const int*>{&items[1], &items[0]}), stop.visited);
}

namespace {
// The per-box slab test as the scalar rule states it, lane by lane, for the four-wide kernel to
// match bit for bit (hit and entry parameter).
// Four boxes as the rows of bounds the kernels read, at a stride wider than four.
const int kStride = 8;
void ToRows(const RectF (&in_boxes)[4], float (&out_rows)[6 * kStride]) {
  for (int lane = 0; lane < 4; ++lane) {
    const float* mn = &in_boxes[lane].m_min.x;
    const float* mx = &in_boxes[lane].m_max.x;
    for (int a = 0; a < 3; ++a) {
      out_rows[a * kStride + lane] = mn[a];
      out_rows[(a + 3) * kStride + lane] = mx[a];
    }
  }
}

// The four-wide box overlap against the scalar Overlap, lane by lane, both back-ends.
void ExpectFourWideOverlapMatchesScalar(const RectF& in_query, const RectF (&in_boxes)[4], const char* in_pszWhat) {
  float rows[6 * kStride];
  ToRows(in_boxes, rows);
  const float mn[3] = {in_query.m_min.x, in_query.m_min.y, in_query.m_min.z};
  const float mx[3] = {in_query.m_max.x, in_query.m_max.y, in_query.m_max.z};
  const int vecBits = VXSIMD::BoxOverlap4Rows(rows, kStride, mn, mx);
  const int refBits = VxSimdScalar::BoxOverlap4Rows(rows, kStride, mn, mx);
  for (int lane = 0; lane < 4; ++lane) {
    const bool bOverlap = Overlap(in_query, in_boxes[lane]);
    EXPECT_EQ(bOverlap, ((refBits >> lane) & 1) != 0) << in_pszWhat << " lane " << lane;
    EXPECT_EQ(bOverlap, ((vecBits >> lane) & 1) != 0) << in_pszWhat << " lane " << lane;
  }
  EXPECT_EQ(0, vecBits & ~0xF) << in_pszWhat;
}

void ExpectFourWideMatchesScalar(const RayF& in_ray, const RectF (&in_boxes)[4], float in_maxT, const char* in_pszWhat) {
  float rows[6 * kStride];
  ToRows(in_boxes, rows);
  const float origin[3] = {in_ray.m_origin.x, in_ray.m_origin.y, in_ray.m_origin.z};
  const float inv[3] = {in_ray.m_invDirection.x, in_ray.m_invDirection.y, in_ray.m_invDirection.z};
  float vecEnter[4], refEnter[4];
  const int vecBits = VXSIMD::RaySlabs4Rows(rows, kStride, origin, inv, in_maxT, vecEnter);
  const int refBits = VxSimdScalar::RaySlabs4Rows(rows, kStride, origin, inv, in_maxT, refEnter);
  for (int lane = 0; lane < 4; ++lane) {
    float t = in_maxT;
    const bool bHit = Overlap(in_ray, in_boxes[lane], t);
    EXPECT_EQ(bHit, ((refBits >> lane) & 1) != 0) << in_pszWhat << " lane " << lane;
    EXPECT_EQ(bHit, ((vecBits >> lane) & 1) != 0) << in_pszWhat << " lane " << lane;
    std::uint32_t want, ref, vec;
    std::memcpy(&want, &t, 4);
    std::memcpy(&ref, &refEnter[lane], 4);
    std::memcpy(&vec, &vecEnter[lane], 4);
    EXPECT_EQ(want, ref) << in_pszWhat << " lane " << lane << ": " << t << " vs " << refEnter[lane];
    EXPECT_EQ(want, vec) << in_pszWhat << " lane " << lane << ": " << t << " vs " << vecEnter[lane];
  }
}

// The searches as they were written one child at a time, the reference for the four-wide ones.
template <class TREE>
bool ScalarRayWalk(const typename TREE::Node* in_pNode, const typename TREE::Ray& in_ray, std::vector<const int*>& io_out) {
  for (int i = 0; i < in_pNode->m_count; ++i) {
    if (!Overlap(in_ray, in_pNode->GetRect(i))) continue;
    if (in_pNode->IsInternalNode())
      ScalarRayWalk<TREE>(in_pNode->m_slot[i].m_child, in_ray, io_out);
    else
      io_out.push_back(in_pNode->m_slot[i].m_item);
  }
  return true;
}
template <class TREE, class VISITOR, class T>
void ScalarNearestWalk(const typename TREE::Node* in_pNode, const typename TREE::Ray& in_ray, VISITOR& io_visitor, T& io_d) {
  std::vector<std::pair<T, int>> met;
  for (int i = 0; i < in_pNode->m_count; ++i) {
    T t = io_d;
    if (Overlap(in_ray, in_pNode->GetRect(i), t)) met.push_back(std::make_pair(t, i));
  }
  // Equal distances: the later slot first, as the search's insertion places a new entry.
  std::stable_sort(met.begin(), met.end(), [](const std::pair<T, int>& a, const std::pair<T, int>& b) {
    return a.first < b.first || (a.first == b.first && a.second > b.second);
  });
  for (const auto& m : met) {
    if (!(m.first < io_d)) break;
    if (in_pNode->IsInternalNode()) {
      ScalarNearestWalk<TREE>(in_pNode->m_slot[m.second].m_child, in_ray, io_visitor, io_d);
    } else if (!io_visitor.Add(in_pNode->m_slot[m.second].m_item)) {
      io_d = std::min(io_d, io_visitor.GetMinDistance());
    }
  }
  if (in_pNode->m_level == 0 && !io_visitor.FinalCheck()) io_d = std::min(io_d, io_visitor.GetMinDistance());
}

// Accepts every third item it is offered, at the entry distance of its box.
template <class T = float>
struct EveryThirdHit {
  const std::vector<RTRect<T>>* boxes;
  const int* base;
  RTRay<T> ray;
  T minDistance = T(1);
  std::vector<const int*> visited;
  bool Add(const int* in_p) {
    visited.push_back(in_p);
    if ((in_p - base) % 3 != 0) return true;
    T t = T(1);
    Overlap(ray, (*boxes)[in_p - base], t);
    minDistance = std::min(minDistance, std::max(t, T(1e-6)));
    return false;
  }
  T GetMinDistance() const { return minDistance; }
  bool FinalCheck() const { return true; }
};
}  // namespace

TEST(VxRTree, FourWideBoxOverlapMatchesTheScalarTestLaneForLane) {
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Group {
    const char* pszWhat;
    RectF query;
    RectF boxes[4];
  };
  const Group groups[] = {
      {"inside, containing, touching a face, touching a corner", Box(0, 0, 0, 2, 2, 2),
       {Cube(1, 1, 1, 0.5f), Box(-1, -1, -1, 3, 3, 3), Box(2, 0, 0, 3, 2, 2), Box(2, 2, 2, 3, 3, 3)}},
      {"apart on x, y, z by a little", Box(0, 0, 0, 2, 2, 2),
       {Box(2.0001f, 0, 0, 3, 2, 2), Box(0, -1, 0, 2, -0.0001f, 2), Box(0, 0, 2.5f, 2, 2, 3), Box(-3, -3, -3, -2, -2, -2)}},
      {"flat boxes and a point query", Box(1, 1, 1, 1, 1, 1),
       {Box(0, 1, 0, 2, 1, 2), Box(1, 0, 0, 1, 2, 2), Box(0, 0, 1.5f, 2, 2, 1.5f), Box(1, 1, 1, 1, 1, 1)}},
      // A NaN bound never separates (its comparisons are false), as in the scalar test.
      {"NaN bounds", Box(0, 0, 0, 1, 1, 1),
       {Box(kNaN, 0, 0, 2, 1, 1), Box(5, kNaN, 0, 6, 1, 1), Box(0, 0, 0, kNaN, kNaN, kNaN), Box(kNaN, kNaN, kNaN, kNaN, kNaN, kNaN)}},
  };
  for (const Group& g : groups) ExpectFourWideOverlapMatchesScalar(g.query, g.boxes, g.pszWhat);
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> grid(-4, 4), size(0, 4);
  for (int k = 0; k < 4000; ++k) {
    RectF boxes[4], query;
    for (RectF* b : {&boxes[0], &boxes[1], &boxes[2], &boxes[3], &query}) {
      T3DVector<float> p(float(grid(rng)), float(grid(rng)), float(grid(rng)));
      T3DVector<float> s(float(size(rng)) * 0.5f, float(size(rng)) * 0.5f, float(size(rng)) * 0.5f);
      *b = RectF(p, p + s);
    }
    ExpectFourWideOverlapMatchesScalar(query, boxes, "random");
    if (HasFailure()) break;
  }
}

TEST(VxRTree, FourWideSlabTestMatchesTheScalarTestLaneForLane) {
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  struct Group {
    const char* pszWhat;
    RayF ray;
    RectF boxes[4];
    float maxT;
  };
  const T3DVector<float> o(0, 0, 0);
  const Group groups[] = {
      {"crossed, inside, beyond, beside", RayF(o, T3DVector<float>(10, 0, 0)),
       {Box(4, -1, -1, 6, 1, 1), Cube(0, 0, 0, 1), Box(10.5f, -1, -1, 12, 1, 1), Box(4, 0.5f, -1, 6, 1, 1)}, 1.0f},
      {"end point, behind, flat, capped", RayF(o, T3DVector<float>(10, 0, 0)),
       {Box(10, -1, -1, 12, 1, 1), Box(-3, -1, -1, -2, 1, 1), Box(4, 0, 0, 6, 0, 0), Box(2, -1, -1, 3, 1, 1)}, 0.25f},
      // In a max face's plane met, in a min face's plane missed (0 x inf gives NaN).
      {"faces", RayF(o, T3DVector<float>(10, 0, 0)),
       {Box(4, -1, -1, 6, 0, 1), Box(4, -1, -1, 6, 1, 0), Box(4, 0, -1, 6, 1, 1), Box(4, -1, 0, 6, 1, 1)}, 1.0f},
      {"faces, negative zero", RayF(o, T3DVector<float>(10, -0.0f, -0.0f)),
       {Box(4, -1, -1, 6, 0, 1), Box(4, -1, -1, 6, 1, 0), Box(4, 0, -1, 6, 1, 1), Box(4, -1, 0, 6, 1, 1)}, 1.0f},
      {"zero-length segment", RayF(T3DVector<float>(1, 1, 1), T3DVector<float>(0, 0, 0)),
       {Box(0, 0, 0, 2, 2, 2), Box(0, 0, 0, 1, 1, 1), Box(1, 0, 0, 2, 2, 2), Box(1.5f, 0, 0, 2, 2, 2)}, 1.0f},
      // NaN and infinite bounds never move the entry or the exit.
      {"NaN and infinite bounds", RayF(T3DVector<float>(-1, 0.5f, 0.5f), T3DVector<float>(5, 0.5f, -0.25f)),
       {Box(kNaN, 0, 0, 2, 1, 1), Box(0, kNaN, 0, 2, 1, 1), Box(-kInf, -kInf, -kInf, kInf, kInf, kInf),
        Box(0, 0, 0, kNaN, kNaN, kNaN)},
       0.7f},
      {"diagonal, negative direction", RayF(T3DVector<float>(5, 5, 5), T3DVector<float>(-10, -9, -8)),
       {Cube(0, 0, 0, 1), Cube(3, 3, 3, 0.5f), Cube(-4, -3, -2, 0.1f), Box(-6, -5, -4, 6, 5, 4)}, 0.5f},
  };
  for (const Group& g : groups) ExpectFourWideMatchesScalar(g.ray, g.boxes, g.maxT, g.pszWhat);
  // Random segments and boxes on a coarse grid, so that faces coincide with origins often.
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> grid(-4, 4), axis(0, 5);
  for (int k = 0; k < 4000; ++k) {
    T3DVector<float> a(float(grid(rng)), float(grid(rng)), float(grid(rng)));
    T3DVector<float> d(float(grid(rng)), float(grid(rng)), float(grid(rng)));
    if (axis(rng) == 0) d.y = 0.0f;  // along a plane: the NaN slabs
    if (axis(rng) == 0) d.z = -0.0f;
    RectF boxes[4];
    for (RectF& b : boxes) {
      T3DVector<float> p(float(grid(rng)), float(grid(rng)), float(grid(rng)));
      T3DVector<float> s(float(axis(rng)) * 0.5f, float(axis(rng)) * 0.5f, float(axis(rng)) * 0.5f);
      b = RectF(p, p + s);
    }
    ExpectFourWideMatchesScalar(RayF(a, d), boxes, k % 2 ? 1.0f : 0.5f, "random");
    if (HasFailure()) break;
  }
}

namespace {
// Ray searches of a tree built by inserts, removals and re-inserts, against the one-child-at-a-
// time walks: the same items in the same order, the same nearest distance.
template <class TREE>
void ExpectRaySearchesMatchTheScalarWalks(unsigned in_seed, int in_n) {
  typedef typename TREE::Rect Rect;
  typedef typename TREE::Ray Ray;
  typedef decltype(Rect().m_min.x) T;
  TREE tree;
  ASSERT_EQ(VX_Success, tree.Init());
  std::mt19937 rng(in_seed);
  std::uniform_int_distribution<int> grid(-40, 40), size(0, 6);
  std::vector<int> items(in_n);
  std::vector<Rect> boxes(in_n);
  for (int i = 0; i < in_n; ++i) {
    T3DVector<T> p(T(grid(rng)), T(grid(rng)), T(grid(rng)));
    T3DVector<T> s(T(size(rng)), T(size(rng)), T(size(rng)));
    boxes[i] = Rect(p, p + s);
    ASSERT_EQ(VX_Success, tree.Insert(boxes[i], &items[i]));
  }
  // Removals rewrite slots (the last moves into the gap) and re-insert under-filled nodes.
  for (int i = 0; i < in_n; i += 3) ASSERT_EQ(VX_Success, tree.Remove(boxes[i], &items[i]));
  for (int i = 0; i < in_n; i += 6) ASSERT_EQ(VX_Success, tree.Insert(boxes[i], &items[i]));
  for (int q = 0; q < 300; ++q) {
    T3DVector<T> a(T(grid(rng)), T(grid(rng)), T(grid(rng)));
    T3DVector<T> b(T(grid(rng)), T(grid(rng)), T(grid(rng)));
    if (q % 4 == 0) b.y = a.y;  // along a grid plane, where faces lie
    const Ray ray(a, b - a);
    Collector c;
    tree.RaySearch(ray, c);
    std::vector<const int*> expected;
    ScalarRayWalk<TREE>(tree.Root(), ray, expected);
    EXPECT_EQ(expected, c.items) << q;

    EveryThirdHit<T> fast, ref;
    fast.boxes = ref.boxes = &boxes;
    fast.base = ref.base = items.data();
    fast.ray = ref.ray = ray;
    tree.RayNearestSearch(ray, fast);
    T d = T(1);
    ScalarNearestWalk<TREE>(tree.Root(), ray, ref, d);
    EXPECT_EQ(ref.visited, fast.visited) << q;
    EXPECT_EQ(ref.minDistance, fast.minDistance) << q;
    if (::testing::Test::HasFailure()) break;
  }
}
}  // namespace

// Float trees test four children at a time; double trees one at a time. The narrow trees (four
// children at most) grow several levels deep; one of them keeps room for only six pending
// branches, so that its nearest-first walks keep handing subtrees to nested walks.
TEST(VxRTree, RaySearchesMatchTheOneChildAtATimeWalkThroughInsertsAndRemovals) {
  ScopedMemoryMgr mem;
  {
    SCOPED_TRACE("float, 16 children");
    ExpectRaySearchesMatchTheScalarWalks<FloatTree>(1, 2000);
  }
  {
    SCOPED_TRACE("double, 16 children");
    ExpectRaySearchesMatchTheScalarWalks<DoubleTree>(2, 2000);
  }
  {
    SCOPED_TRACE("float, 4 children");
    ExpectRaySearchesMatchTheScalarWalks<VxRTree<const int*, float, 4, 2>>(3, 6000);
  }
  {
    SCOPED_TRACE("float, 4 children, 6 pending");
    typedef VxRTree<const int*, float, 4, 2, VxArrayAllocatorAlignedSimd<VxMemID_SpatialAudioGeometry>, 7, 6> ShortStack;
    ExpectRaySearchesMatchTheScalarWalks<ShortStack>(4, 6000);
  }
}
