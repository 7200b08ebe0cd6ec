// VxRTree: the spatial index of the acoustic geometry, an in-memory R-tree with the quadratic split
// over 3-D axis-aligned boxes, each leaf entry holding one pointer-sized item. Queries take a
// caller's visitor, so one tree serves occlusion, nearest-hit, edge and room searches alike.
//
// No lock: the owner serialises Insert / Remove; read-only queries may run concurrently on a tree
// nobody changes. Insert / Remove / Init may allocate (pool chunks, memory-manager heap lock);
// Search, RaySearch and RayNearestSearch allocate nothing (the visitor may).
#pragma once

#include <type_traits>

#include "base/VxArray.h"
#include "base/VxAssert.h"
#include "base/VxDynaBlkPool.h"
#include "base/VxMath.h"
#include "base/VxResult.h"
#include "dsp/VxRaySlabsSimd.h"
#include "memory/VxMemoryMgr.h"
#include "memory/VxPrefetch.h"
#include "spatial/VxGeometryMath.h"

// A box: minimum and maximum corner. A default rect has both corners at the origin.
template <class T>
struct RTRect {
  T3DVector<T> m_min;
  T3DVector<T> m_max;

  RTRect() {}
  RTRect(const T3DVector<T>& in_min, const T3DVector<T>& in_max) : m_min(in_min), m_max(in_max) {}
  explicit RTRect(const TBoundingBox<T>& in_box) : m_min(in_box.m_Min), m_max(in_box.m_Max) {}

  bool IsValid() const { return m_min.x <= m_max.x && m_min.y <= m_max.y && m_min.z <= m_max.z; }

  static RTRect Combine(const RTRect& a, const RTRect& b) {
    return RTRect(VX::SpatialAudio::Min3(a.m_min, b.m_min), VX::SpatialAudio::Max3(a.m_max, b.m_max));
  }
};

// The segment from origin to origin + direction; t runs from 0 to 1. A zero direction component
// gives an infinite inverse, which the slab test handles.
template <class T>
struct RTRay {
  T3DVector<T> m_origin;
  T3DVector<T> m_direction;
  T3DVector<T> m_invDirection;

  RTRay() {}
  RTRay(const T3DVector<T>& in_origin, const T3DVector<T>& in_direction)
      : m_origin(in_origin),
        m_direction(in_direction),
        m_invDirection(T(1) / in_direction.x, T(1) / in_direction.y, T(1) / in_direction.z) {}
};

// Spherical volume of a rect: (4π/3) r³ with r half the diagonal, in the coordinate type.
template <class T>
inline T SphericalVolume(const RTRect<T>& in_rect) {
  const T kUnitSphereVolume = sizeof(T) == 4 ? T(4.1887903f) : T(4.188790204786391);
  T3DVector<T> half = (in_rect.m_max - in_rect.m_min) * T(0.5);
  T r = std::sqrt(half.Dot(half));
  return kUnitSphereVolume * r * r * r;
}

// Touching boxes overlap.
template <class T>
inline bool Overlap(const RTRect<T>& a, const RTRect<T>& b) {
  return !(a.m_min.x > b.m_max.x || b.m_min.x > a.m_max.x || a.m_min.y > b.m_max.y || b.m_min.y > a.m_max.y ||
           a.m_min.z > b.m_max.z || b.m_min.z > a.m_max.z);
}
template <class T>
inline bool Overlap(const RTRect<T>& a, const RTRect<T>& b, T& out_t) {
  out_t = T(1);
  return Overlap(a, b);
}

// Slab test of the segment against a rect. Meets when the entry parameter is within the exit and
// not beyond io_t; io_t becomes the entry parameter (0 when the origin is inside) in every case.
// VxMath's Min and Max are selects (a < b ? a : b): a NaN in the first place yields the second
// operand, a NaN in the second place is passed on; the test leans on exactly this.
// A zero direction component gives ±inf slab values, and 0 x inf (the origin on a face plane)
// NaN: the selects turn an origin on the max face into an unconstrained axis (the segment lies in
// the box's face: met) and one on the min face into an entry at infinity (missed), whatever the
// zero's sign.
template <class T>
inline bool Overlap(const RTRay<T>& in_ray, const RTRect<T>& in_rect, T& io_t) {
  const T* mn = &in_rect.m_min.x;
  const T* mx = &in_rect.m_max.x;
  const T* o = &in_ray.m_origin.x;
  const T* inv = &in_ray.m_invDirection.x;
  // Running entry and exit, each axis folded in by the same selects: a NaN bound never moves
  // them (as Max(NaN, 0) gives 0 and Min(NaN, 1) gives 1), which is what the per-axis form gives.
  T enter = T(0), exit = T(1);
  for (int a = 0; a < 3; ++a) {
    const T t1 = (mn[a] - o[a]) * inv[a];
    const T t2 = (mx[a] - o[a]) * inv[a];
    const T lo = VxMath::Min(t1, t2);
    const T hi = VxMath::Max(t1, t2);
    if (lo > enter) enter = lo;
    if (hi < exit) exit = hi;
  }
  const bool bHit = enter <= exit && enter <= io_t;
  io_t = enter;
  return bHit;
}
template <class T>
inline bool Overlap(const RTRay<T>& in_ray, const RTRect<T>& in_rect) {
  T t = T(1);
  return Overlap(in_ray, in_rect, t);
}

// NEAREST_STACK: the branches a nearest-first search keeps pending on its own stack. The default
// covers every tree of up to 8 levels (a triangle set's 65,535 triangles never need more with 16
// branches a node and at least 4); deeper subtrees are walked by nested calls.
template <class ITEM, class ELEMTYPE, int TMAXNODES = 16, int TMINNODES = 4,
          class TAlloc = VxArrayAllocatorAlignedSimd<VxMemID_SpatialAudioGeometry>,
          VxUInt32 NODE_CHUNK = (sizeof(ELEMTYPE) == 4 ? 7 : 4), int NEAREST_STACK = 8 * (TMAXNODES - 1) + 1>
class VxRTree {
  static_assert(TMAXNODES > TMINNODES && TMINNODES > 0, "node fill bounds");
  static_assert(NEAREST_STACK >= TMAXNODES, "a nearest-first search can hold one node's branches");
  static_assert(TMAXNODES <= 32, "a node's ray tests are summed in a 32-bit mask");

 public:
  typedef RTRect<ELEMTYPE> Rect;
  typedef RTRay<ELEMTYPE> Ray;
  enum { MAXNODES = TMAXNODES, MINNODES = TMINNODES };
  // Float trees test a node's rects four at a time (nodes hold a multiple of four).
  static constexpr bool kFourWideSlabs = std::is_same<ELEMTYPE, float>::value && MAXNODES % 4 == 0;

  struct Node;
  union Slot {
    Node* m_child;  // internal node; owned
    ITEM m_item;    // leaf; borrowed
  };
  // Float trees keep the branches' rects in blocks of four branches, each block six rows of four
  // values (the four min x, then min y, ... max z): the form the four-wide slab test reads, one
  // load a row with no shuffling, while a node of few branches still touches few cache lines.
  // Double trees, tested one branch at a time, keep one record per branch.
  enum { kMinX, kMinY, kMinZ, kMaxX, kMaxY, kMaxZ };
  enum { kBlocks = (MAXNODES + 3) / 4 };
  template <bool ROWS, int UNUSED = 0>
  struct NodeBounds {
    Rect m_rect[MAXNODES];
    Rect Get(int i) const { return m_rect[i]; }
    void Set(int i, const Rect& in_rect) { m_rect[i] = in_rect; }
  };
  template <int UNUSED>
  struct NodeBounds<true, UNUSED> {
    alignas(16) ELEMTYPE m_rows[kBlocks][6][4];
    Rect Get(int i) const {
      const ELEMTYPE(&b)[6][4] = m_rows[i >> 2];
      const int l = i & 3;
      return Rect(T3DVector<ELEMTYPE>(b[kMinX][l], b[kMinY][l], b[kMinZ][l]), T3DVector<ELEMTYPE>(b[kMaxX][l], b[kMaxY][l], b[kMaxZ][l]));
    }
    void Set(int i, const Rect& in_rect) {
      ELEMTYPE(&b)[6][4] = m_rows[i >> 2];
      const int l = i & 3;
      b[kMinX][l] = in_rect.m_min.x;
      b[kMinY][l] = in_rect.m_min.y;
      b[kMinZ][l] = in_rect.m_min.z;
      b[kMaxX][l] = in_rect.m_max.x;
      b[kMaxY][l] = in_rect.m_max.y;
      b[kMaxZ][l] = in_rect.m_max.z;
    }
  };
  // The count comes first, in the line the bounds start in; the slots come after the bounds.
  struct Node {
    VxInt32 m_count = 0;   // branches in use
    VxInt32 m_level = -1;  // 0 for a leaf
    NodeBounds<kFourWideSlabs> m_bounds;
    Slot m_slot[MAXNODES];
    bool IsInternalNode() const { return m_level > 0; }
    bool IsLeaf() const { return m_level == 0; }
    Rect GetRect(int i) const { return m_bounds.Get(i); }
    void SetRect(int i, const Rect& in_rect) { m_bounds.Set(i, in_rect); }
  };

  VxRTree() {}
  virtual ~VxRTree() { Term(); }
  VxRTree(const VxRTree&) = delete;
  VxRTree& operator=(const VxRTree&) = delete;

  // Allocates the root, an empty leaf.
  VXRESULT Init() {
    if (m_root) return VX_Success;
    m_root = AllocNode();
    if (!m_root) return VX_InsufficientMemory;
    m_root->m_level = 0;
    return VX_Success;
  }
  // Frees every node; the tree has no root afterwards.
  void Term() { Reset(); }
  void Reset() {
    if (m_root) {
      RemoveAllRec(m_root);
      m_root = nullptr;
    }
  }

  bool IsInitialized() const { return m_root != nullptr; }
  bool IsEmpty() const { return !m_root || m_root->m_count == 0; }
  // The cover of the root's branches (undefined for an empty tree: test IsEmpty first).
  void AABB(Rect& out_rect) const {
    out_rect = Rect();
    if (m_root && m_root->m_count > 0) out_rect = NodeCover(m_root);
  }
  const Node* Root() const { return m_root; }

  // Allocates when a node splits. On VX_InsufficientMemory the entry is not stored and every
  // entry already in the tree stays reachable.
  VXRESULT Insert(const Rect& in_rect, ITEM in_item) {
    if (!m_root) return VX_Fail;
    VX_ASSERT(in_rect.IsValid());
    Branch branch;
    branch.m_rect = in_rect;
    branch.m_child = nullptr;
    branch.m_item = in_item;
    return InsertRect(branch, 0);
  }

  // Removes the first entry holding in_item reached through rects that overlap in_rect.
  // VX_IDNotFound when there is none. A node left under-filled is taken out and its entries
  // re-inserted; the re-insertion list node and every node their splits can need are allocated
  // before it is taken out. Without them (VX_InsufficientMemory) the item is still removed and the
  // under-filled node stays connected: no other entry is ever lost.
  VXRESULT Remove(const Rect& in_rect, ITEM in_item) {
    if (!m_root) return VX_Fail;
    VX_ASSERT(in_rect.IsValid());
    return RemoveRect(in_rect, in_item);
  }

  // Visits (Add) every item whose rect overlaps in_rect; Add returning false stops the walk.
  template <class VISITOR>
  void Search(const Rect& in_rect, VISITOR& io_visitor) const {
    if (!m_root) return;
    VX_ASSERT(in_rect.IsValid());
    SearchRec(m_root, in_rect, io_visitor);
  }
  // Visits every item whose rect the ray segment meets.
  template <class VISITOR>
  void RaySearch(const Ray& in_ray, VISITOR& io_visitor) const {
    if (!m_root) return;
    SearchRec(m_root, in_ray, io_visitor);
  }
  // Visits items front to back along the ray and prunes what lies at or behind the nearest hit
  // the visitor reports (Add false → GetMinDistance; FinalCheck false → GetMinDistance after each
  // leaf). Sorts at most MAXNODES entries per node on the stack.
  template <class VISITOR>
  void RayNearestSearch(const Ray& in_ray, VISITOR& io_visitor) const {
    VX_ASSERT(m_root != NULL);
    if (!m_root) return;
    ELEMTYPE d = ELEMTYPE(1);
    NearestSearch(m_root, in_ray, io_visitor, d);
  }

 private:
  struct Branch {
    Rect m_rect;
    Node* m_child = nullptr;
    ITEM m_item = ITEM();
  };
  struct ListNode {
    ListNode* m_next;
    Node* m_node;
  };
  struct PartitionVars {
    enum { NOT_TAKEN = -1 };
    int m_partition[MAXNODES + 1];
    int m_total;
    int m_minFill;
    int m_count[2];
    Rect m_cover[2];
    ELEMTYPE m_area[2];
    Branch m_branchBuf[MAXNODES + 1];
    int m_branchCount;
    Rect m_coverSplit;
    ELEMTYPE m_coverSplitArea;
  };

  Node* AllocNode() {
    void* pMem = m_nodePool.Alloc();
    if (!pMem) return nullptr;
    Node* pNode = VxPlacementNew(pMem) Node;
    pNode->m_count = 0;
    pNode->m_level = -1;
    // The four-wide test reads the slots past the count too (and masks them off): they hold
    // zeros rather than whatever the pool's memory held, denormals included.
    if (kFourWideSlabs)
      for (int i = 0; i < MAXNODES; ++i) pNode->SetRect(i, Rect(T3DVector<ELEMTYPE>(0, 0, 0), T3DVector<ELEMTYPE>(0, 0, 0)));
    return pNode;
  }
  void FreeNode(Node* in_pNode) { m_nodePool.Delete(in_pNode); }

  void RemoveAllRec(Node* in_pNode) {
    if (in_pNode->IsInternalNode())
      for (int i = 0; i < in_pNode->m_count; ++i) RemoveAllRec(in_pNode->m_slot[i].m_child);
    FreeNode(in_pNode);
  }

  // The slab test of the segment against each of the node's rects: bit i set when rect i is met
  // with an entry parameter not beyond in_maxT (out_t[i] the entry, written for every rect in use).
  // Float trees test four rects at a time, with exactly the scalar test's rules.
  static VX_FORCEINLINE VxUInt32 RayMask(const Node* in_pNode, const Ray& in_ray, ELEMTYPE in_maxT, ELEMTYPE* out_t) {
    VxUInt32 mask = 0;
    const int count = in_pNode->m_count;
    if constexpr (kFourWideSlabs) {
      // Local copies: the entries written cannot alias them, so the ray stays in registers.
      const float origin[3] = {in_ray.m_origin.x, in_ray.m_origin.y, in_ray.m_origin.z};
      const float inv[3] = {in_ray.m_invDirection.x, in_ray.m_invDirection.y, in_ray.m_invDirection.z};
      // Lanes past the count read the node's unused (or stale) rects and are masked off.
      const VXSIMD::RaySlabs4Ray ray = VXSIMD::MakeRaySlabs4Ray(origin, inv, in_maxT);
      for (int b = 0; b < count; b += 4)
        mask |= VxUInt32(VXSIMD::RaySlabs4Rows(&in_pNode->m_bounds.m_rows[b >> 2][0][0], 4, ray, out_t + b)) << b;
      mask &= count == 32 ? ~VxUInt32(0) : (VxUInt32(1) << count) - 1;
    } else {
      for (int i = 0; i < count; ++i) {
        out_t[i] = in_maxT;
        if (Overlap(in_ray, in_pNode->GetRect(i), out_t[i])) mask |= VxUInt32(1) << i;
      }
    }
    return mask;
  }

  // Float trees: bit i set when rect i overlaps in_rect (touching included), for the rects in
  // use, four at a time.
  static VX_FORCEINLINE VxUInt32 BoxMask(const Node* in_pNode, const Rect& in_rect) {
    VxUInt32 mask = 0;
    if constexpr (kFourWideSlabs) {
      const int count = in_pNode->m_count;
      const float mn[3] = {in_rect.m_min.x, in_rect.m_min.y, in_rect.m_min.z};
      const float mx[3] = {in_rect.m_max.x, in_rect.m_max.y, in_rect.m_max.z};
      for (int b = 0; b < count; b += 4)
        mask |= VxUInt32(VXSIMD::BoxOverlap4Rows(&in_pNode->m_bounds.m_rows[b >> 2][0][0], 4, mn, mx)) << b;
      mask &= count == 32 ? ~VxUInt32(0) : (VxUInt32(1) << count) - 1;
    }
    return mask;
  }

  static Rect NodeCover(const Node* in_pNode) {
    Rect rect = in_pNode->GetRect(0);
    for (int i = 1; i < in_pNode->m_count; ++i) rect = Rect::Combine(rect, in_pNode->GetRect(i));
    return rect;
  }

  // Every node a split may need is taken before anything moves, so that a failed allocation
  // leaves the tree exactly as it was: no half of a split is ever orphaned. The path chosen by
  // PickBranch is recorded on the way down and followed again by the insertion.
  enum { kMaxDepth = 64 };
  struct InsertContext {
    int m_path[kMaxDepth];
    Node* m_spare[kMaxDepth + 1];
    int m_numSpare = 0;
  };

  VXRESULT InsertRect(const Branch& in_branch, int in_level) {
    VX_ASSERT(in_level >= 0 && in_level <= m_root->m_level);
    if (in_level < 0 || in_level > m_root->m_level) return VX_Fail;
    InsertContext ctx;
    int numNeeded = m_root->m_count == MAXNODES ? 1 : 0;  // a new root
    Node* pNode = m_root;
    for (int depth = 0; pNode->m_level > in_level; ++depth) {
      VX_ASSERT(depth < kMaxDepth);
      if (pNode->m_count == MAXNODES) ++numNeeded;
      int index = PickBranch(in_branch.m_rect, pNode);
      ctx.m_path[depth] = index;
      pNode = pNode->m_slot[index].m_child;
    }
    if (pNode->m_count == MAXNODES) ++numNeeded;
    for (; ctx.m_numSpare < numNeeded; ++ctx.m_numSpare) {
      ctx.m_spare[ctx.m_numSpare] = TakeReserve();
      if (!ctx.m_spare[ctx.m_numSpare]) ctx.m_spare[ctx.m_numSpare] = AllocNode();
      if (!ctx.m_spare[ctx.m_numSpare]) {
        while (ctx.m_numSpare > 0) ReleaseSpare(ctx.m_spare[--ctx.m_numSpare]);
        return VX_InsufficientMemory;
      }
    }
    Node* pNewNode = nullptr;
    if (InsertRectRec(in_branch, m_root, &pNewNode, in_level, ctx, 0)) {
      Node* pNewRoot = TakeSpare(ctx);
      pNewRoot->m_level = m_root->m_level + 1;
      Branch b;
      b.m_rect = NodeCover(m_root);
      b.m_child = m_root;
      AddBranch(b, pNewRoot, nullptr, ctx);
      b.m_rect = NodeCover(pNewNode);
      b.m_child = pNewNode;
      AddBranch(b, pNewRoot, nullptr, ctx);
      m_root = pNewRoot;
    }
    while (ctx.m_numSpare > 0) ReleaseSpare(ctx.m_spare[--ctx.m_numSpare]);
    return VX_Success;
  }

  static Node* TakeSpare(InsertContext& io_ctx) {
    VX_ASSERT(io_ctx.m_numSpare > 0);
    return io_ctx.m_spare[--io_ctx.m_numSpare];
  }

  // True when in_pNode was split (the other half in *out_ppNewNode).
  bool InsertRectRec(const Branch& in_branch, Node* in_pNode, Node** out_ppNewNode, int in_level, InsertContext& io_ctx,
                     int in_depth) {
    VX_ASSERT(in_pNode->m_level >= in_level);
    if (in_pNode->m_level > in_level) {
      Node* pOther = nullptr;
      int index = io_ctx.m_path[in_depth];
      if (!InsertRectRec(in_branch, in_pNode->m_slot[index].m_child, &pOther, in_level, io_ctx, in_depth + 1)) {
        in_pNode->SetRect(index, Rect::Combine(in_branch.m_rect, in_pNode->GetRect(index)));
        return false;
      }
      in_pNode->SetRect(index, NodeCover(in_pNode->m_slot[index].m_child));
      Branch b;
      b.m_child = pOther;
      b.m_rect = NodeCover(pOther);
      return AddBranch(b, in_pNode, out_ppNewNode, io_ctx);
    }
    if (in_pNode->m_level == in_level) return AddBranch(in_branch, in_pNode, out_ppNewNode, io_ctx);
    return false;
  }

  // True when the node had to split (the new node comes from the spare nodes).
  bool AddBranch(const Branch& in_branch, Node* in_pNode, Node** out_ppNewNode, InsertContext& io_ctx) {
    if (in_pNode->m_count < MAXNODES) {
      int i = in_pNode->m_count++;
      in_pNode->SetRect(i, in_branch.m_rect);
      if (in_pNode->IsInternalNode())
        in_pNode->m_slot[i].m_child = in_branch.m_child;
      else
        in_pNode->m_slot[i].m_item = in_branch.m_item;
      return false;
    }
    VX_ASSERT(in_pNode->m_count == MAXNODES);
    VX_ASSERT(out_ppNewNode != NULL);
    if (!out_ppNewNode) return false;
    SplitNode(in_pNode, in_branch, out_ppNewNode, io_ctx);
    return true;
  }

  int PickBranch(const Rect& in_rect, const Node* in_pNode) const {
    int best = 0;
    ELEMTYPE bestIncr = ELEMTYPE(0), bestVol = ELEMTYPE(0);
    for (int i = 0; i < in_pNode->m_count; ++i) {
      const Rect rect = in_pNode->GetRect(i);
      ELEMTYPE vol = SphericalVolume(rect);
      ELEMTYPE incr = SphericalVolume(Rect::Combine(in_rect, rect)) - vol;
      if (i == 0 || incr < bestIncr || (incr == bestIncr && vol < bestVol)) {
        best = i;
        bestIncr = incr;
        bestVol = vol;
      }
    }
    return best;
  }

  void SplitNode(Node* in_pNode, const Branch& in_branch, Node** out_ppNewNode, InsertContext& io_ctx) {
    Node* pNew = TakeSpare(io_ctx);
    PartitionVars parVars;
    GetBranches(in_pNode, in_branch, &parVars);
    ChoosePartition(&parVars, MINNODES);
    pNew->m_level = in_pNode->m_level;
    in_pNode->m_count = 0;
    LoadNodes(in_pNode, pNew, &parVars, io_ctx);
    VX_ASSERT((in_pNode->m_count + pNew->m_count) == parVars.m_total);
    *out_ppNewNode = pNew;
  }

  void GetBranches(const Node* in_pNode, const Branch& in_branch, PartitionVars* a_parVars) const {
    for (int i = 0; i < MAXNODES; ++i) {
      a_parVars->m_branchBuf[i].m_rect = in_pNode->GetRect(i);
      a_parVars->m_branchBuf[i].m_child = in_pNode->IsInternalNode() ? in_pNode->m_slot[i].m_child : nullptr;
      a_parVars->m_branchBuf[i].m_item = in_pNode->IsInternalNode() ? ITEM() : in_pNode->m_slot[i].m_item;
    }
    a_parVars->m_branchBuf[MAXNODES] = in_branch;
    a_parVars->m_branchCount = MAXNODES + 1;
    a_parVars->m_coverSplit = a_parVars->m_branchBuf[0].m_rect;
    for (int i = 1; i < MAXNODES + 1; ++i)
      a_parVars->m_coverSplit = Rect::Combine(a_parVars->m_coverSplit, a_parVars->m_branchBuf[i].m_rect);
    a_parVars->m_coverSplitArea = SphericalVolume(a_parVars->m_coverSplit);
  }

  void ChoosePartition(PartitionVars* a_parVars, int in_minFill) const {
    InitParVars(a_parVars, a_parVars->m_branchCount, in_minFill);
    PickSeeds(a_parVars);
    while ((a_parVars->m_count[0] + a_parVars->m_count[1]) < a_parVars->m_total &&
           a_parVars->m_count[0] < (a_parVars->m_total - a_parVars->m_minFill) &&
           a_parVars->m_count[1] < (a_parVars->m_total - a_parVars->m_minFill)) {
      ELEMTYPE biggestDiff = ELEMTYPE(-1);
      int chosen = 0, betterGroup = 0;
      for (int index = 0; index < a_parVars->m_total; ++index) {
        if (a_parVars->m_partition[index] != PartitionVars::NOT_TAKEN) continue;
        const Rect& cur = a_parVars->m_branchBuf[index].m_rect;
        ELEMTYPE growth0 = SphericalVolume(Rect::Combine(cur, a_parVars->m_cover[0])) - a_parVars->m_area[0];
        ELEMTYPE growth1 = SphericalVolume(Rect::Combine(cur, a_parVars->m_cover[1])) - a_parVars->m_area[1];
        ELEMTYPE diff = growth1 - growth0;
        VX_ASSERT(diff == diff);
        int group = 0;
        if (!(diff >= ELEMTYPE(0))) {
          group = 1;
          diff = -diff;
        }
        if (diff > biggestDiff) {
          biggestDiff = diff;
          chosen = index;
          betterGroup = group;
        } else if (diff == biggestDiff && a_parVars->m_count[group] < a_parVars->m_count[betterGroup]) {
          chosen = index;
          betterGroup = group;
        }
      }
      Classify(chosen, betterGroup, a_parVars);
    }
    if ((a_parVars->m_count[0] + a_parVars->m_count[1]) < a_parVars->m_total) {
      int group = a_parVars->m_count[0] >= a_parVars->m_total - a_parVars->m_minFill ? 1 : 0;
      for (int index = 0; index < a_parVars->m_total; ++index)
        if (a_parVars->m_partition[index] == PartitionVars::NOT_TAKEN) Classify(index, group, a_parVars);
    }
    VX_ASSERT((a_parVars->m_count[0] + a_parVars->m_count[1]) == a_parVars->m_total);
    VX_ASSERT((a_parVars->m_count[0] >= a_parVars->m_minFill) && (a_parVars->m_count[1] >= a_parVars->m_minFill));
  }

  static void InitParVars(PartitionVars* a_parVars, int in_maxRects, int in_minFill) {
    a_parVars->m_count[0] = a_parVars->m_count[1] = 0;
    a_parVars->m_area[0] = a_parVars->m_area[1] = ELEMTYPE(0);
    a_parVars->m_total = in_maxRects;
    a_parVars->m_minFill = in_minFill;
    for (int i = 0; i < in_maxRects; ++i) a_parVars->m_partition[i] = PartitionVars::NOT_TAKEN;
  }

  void PickSeeds(PartitionVars* a_parVars) const {
    ELEMTYPE area[MAXNODES + 1];
    for (int i = 0; i < a_parVars->m_total; ++i) area[i] = SphericalVolume(a_parVars->m_branchBuf[i].m_rect);
    int seed0 = 0, seed1 = 1;
    ELEMTYPE worst = ELEMTYPE(-3.4028235e38f);
    for (int a = 0; a < a_parVars->m_total - 1; ++a) {
      for (int b = a + 1; b < a_parVars->m_total; ++b) {
        Rect one = Rect::Combine(a_parVars->m_branchBuf[a].m_rect, a_parVars->m_branchBuf[b].m_rect);
        ELEMTYPE waste = SphericalVolume(one) - area[a] - area[b];
        if (waste > worst) {
          worst = waste;
          seed0 = a;
          seed1 = b;
        }
      }
    }
    Classify(seed0, 0, a_parVars);
    Classify(seed1, 1, a_parVars);
  }

  static void Classify(int a_index, int a_group, PartitionVars* a_parVars) {
    VX_ASSERT(PartitionVars::NOT_TAKEN == a_parVars->m_partition[a_index]);
    a_parVars->m_partition[a_index] = a_group;
    if (a_parVars->m_count[a_group] == 0)
      a_parVars->m_cover[a_group] = a_parVars->m_branchBuf[a_index].m_rect;
    else
      a_parVars->m_cover[a_group] = Rect::Combine(a_parVars->m_branchBuf[a_index].m_rect, a_parVars->m_cover[a_group]);
    a_parVars->m_area[a_group] = SphericalVolume(a_parVars->m_cover[a_group]);
    ++a_parVars->m_count[a_group];
  }

  void LoadNodes(Node* a_nodeA, Node* a_nodeB, const PartitionVars* a_parVars, InsertContext& io_ctx) {
    for (int index = 0; index < a_parVars->m_total; ++index) {
      VX_ASSERT(a_parVars->m_partition[index] == 0 || a_parVars->m_partition[index] == 1);
      Node* pTarget = a_parVars->m_partition[index] == 0 ? a_nodeA : a_nodeB;
      AddBranch(a_parVars->m_branchBuf[index], pTarget, nullptr, io_ctx);
    }
  }

  // What a removal has taken out for re-insertion so far: per disconnected node its level and
  // entry count. The root level is the one the removal started with.
  struct RemoveContext {
    int m_rootLevel = 0;
    int m_numPending = 0;
    int m_pendingLevel[kMaxDepth];
    int m_pendingCount[kMaxDepth];
    int m_totalEntries = 0;
  };

  // Nodes the re-insertions may need when in_extraCount entries of level in_extraLevel join those
  // already pending. One insertion at level L splits at most the nodes from L up to the root and
  // adds a new root: root level - L + 2 nodes. The root rises at most once per insertion that
  // splits a full root, and a new root holds 2 branches, so between two rises come at least
  // MAXNODES - 2 insertions.
  static int ReinsertionNeed(const RemoveContext& in_ctx, int in_extraLevel, int in_extraCount) {
    int total = in_ctx.m_totalEntries + in_extraCount;
    int rises = total > 0 ? 1 + (total - 1) / (MAXNODES - 2) : 0;
    int topLevel = in_ctx.m_rootLevel + rises;
    int need = in_extraCount * (topLevel - in_extraLevel + 2);
    for (int i = 0; i < in_ctx.m_numPending; ++i)
      need += in_ctx.m_pendingCount[i] * (topLevel - in_ctx.m_pendingLevel[i] + 2);
    return need;
  }

  // The reserve: nodes taken from the pool before anything is disconnected, so that the
  // re-insertions that follow never lack a node for a split. Chained through their first slot.
  bool FillReserve(int in_count) {
    while (m_numReserve < in_count) {
      Node* pNode = AllocNode();
      if (!pNode) return false;
      pNode->m_slot[0].m_child = m_pReserve;
      m_pReserve = pNode;
      ++m_numReserve;
    }
    return true;
  }
  // An unused spare goes back to the reserve during a removal, to the pool otherwise.
  void ReleaseSpare(Node* in_pNode) {
    if (m_bRemoving) {
      in_pNode->m_slot[0].m_child = m_pReserve;
      m_pReserve = in_pNode;
      ++m_numReserve;
    } else {
      FreeNode(in_pNode);
    }
  }
  Node* TakeReserve() {
    Node* pNode = m_pReserve;
    if (!pNode) return nullptr;
    m_pReserve = pNode->m_slot[0].m_child;
    --m_numReserve;
    pNode->m_count = 0;
    pNode->m_level = -1;
    return pNode;
  }
  void FreeReserve() {
    while (Node* pNode = TakeReserve()) FreeNode(pNode);
  }

  VXRESULT RemoveRect(const Rect& in_rect, ITEM in_item) {
    ListNode* pReInsert = nullptr;
    VXRESULT res = VX_Success;
    RemoveContext rctx;
    rctx.m_rootLevel = m_root->m_level;
    if (!RemoveRectRec(in_rect, in_item, m_root, &pReInsert, rctx, res)) {
      FreeReserve();
      return VX_IDNotFound;
    }
    m_bRemoving = true;
    // Re-insert the entries of the under-filled nodes taken out, most recently pushed first. The
    // reserve holds every node their splits can need, so none of them can fail.
    while (pReInsert) {
      Node* pTempNode = pReInsert->m_node;
      for (int i = 0; i < pTempNode->m_count; ++i) {
        Branch b;
        b.m_rect = pTempNode->GetRect(i);
        b.m_child = pTempNode->IsInternalNode() ? pTempNode->m_slot[i].m_child : nullptr;
        b.m_item = pTempNode->IsInternalNode() ? ITEM() : pTempNode->m_slot[i].m_item;
        VXRESULT insRes = InsertRect(b, pTempNode->m_level);
        VX_ASSERT(insRes == VX_Success);
        if (insRes != VX_Success) res = insRes;
      }
      ListNode* pRemLNode = pReInsert;
      pReInsert = pReInsert->m_next;
      FreeNode(pRemLNode->m_node);
      m_listNodePool.Delete(pRemLNode);
    }
    m_bRemoving = false;
    FreeReserve();
    // A root with a single child hands over to it (one level per removal).
    if (m_root->m_count == 1 && m_root->IsInternalNode()) {
      Node* pTempNode = m_root->m_slot[0].m_child;
      FreeNode(m_root);
      m_root = pTempNode;
    }
    return res;
  }

  // True when the item was found and removed below in_pNode.
  bool RemoveRectRec(const Rect& in_rect, ITEM in_item, Node* in_pNode, ListNode** io_ppList, RemoveContext& io_ctx,
                     VXRESULT& io_res) {
    if (in_pNode->IsInternalNode()) {
      // Float trees test the rects four at a time first: nothing changes in this node before the
      // return that follows a removal below it.
      const VxUInt32 mask = kFourWideSlabs ? BoxMask(in_pNode, in_rect) : 0;
      for (int i = 0; i < in_pNode->m_count; ++i) {
        if (kFourWideSlabs ? !((mask >> i) & 1) : !Overlap(in_rect, in_pNode->GetRect(i))) continue;
        Node* pChild = in_pNode->m_slot[i].m_child;
        if (!RemoveRectRec(in_rect, in_item, pChild, io_ppList, io_ctx, io_res)) continue;
        if (pChild->m_count >= MINNODES) {
          in_pNode->SetRect(i, NodeCover(pChild));
        } else if (pChild->m_count == 0) {
          FreeNode(pChild);
          DisconnectBranch(in_pNode, i);
        } else {
          // The list node and every node the re-insertions may need come first; only then is the
          // child taken out. Without them it stays where it is, under-filled: none of its entries
          // is lost and the tree stays correct, only less tightly packed.
          ListNode* pListNode = m_listNodePool.New();
          if (pListNode && FillReserve(ReinsertionNeed(io_ctx, pChild->m_level, pChild->m_count))) {
            VX_ASSERT(io_ctx.m_numPending < kMaxDepth);
            io_ctx.m_pendingLevel[io_ctx.m_numPending] = pChild->m_level;
            io_ctx.m_pendingCount[io_ctx.m_numPending] = pChild->m_count;
            ++io_ctx.m_numPending;
            io_ctx.m_totalEntries += pChild->m_count;
            pListNode->m_node = pChild;
            pListNode->m_next = *io_ppList;
            *io_ppList = pListNode;
            DisconnectBranch(in_pNode, i);
          } else {
            if (pListNode) m_listNodePool.Delete(pListNode);
            in_pNode->SetRect(i, NodeCover(pChild));
            io_res = VX_InsufficientMemory;
          }
        }
        return true;
      }
      return false;
    }
    for (int i = 0; i < in_pNode->m_count; ++i) {
      if (in_pNode->m_slot[i].m_item == in_item) {
        DisconnectBranch(in_pNode, i);
        return true;
      }
    }
    return false;
  }

  static void DisconnectBranch(Node* in_pNode, int in_index) {
    VX_ASSERT(in_index >= 0 && in_index < MAXNODES);
    VX_ASSERT(in_pNode->m_count > 0);
    in_pNode->SetRect(in_index, in_pNode->GetRect(in_pNode->m_count - 1));
    in_pNode->m_slot[in_index] = in_pNode->m_slot[in_pNode->m_count - 1];
    --in_pNode->m_count;
  }

  // The branches of in_mask in slot order: searched below, or offered to the visitor.
  template <class SHAPE, class VISITOR>
  static bool SearchMask(const Node* in_pNode, VxUInt32 in_mask, const SHAPE& in_shape, VISITOR& io_visitor) {
    for (VxUInt32 mask = in_mask; mask; mask &= mask - 1) {
      const int i = __builtin_ctz(mask);
      if (in_pNode->IsInternalNode()) {
        if (!SearchRec(in_pNode->m_slot[i].m_child, in_shape, io_visitor)) return false;
      } else if (!io_visitor.Add(in_pNode->m_slot[i].m_item)) {
        return false;
      }
    }
    return true;
  }

  // Box searches visit the overlapping branches in slot order.
  template <class SHAPE, class VISITOR>
  static bool SearchRec(const Node* in_pNode, const SHAPE& in_shape, VISITOR& io_visitor) {
    if constexpr (kFourWideSlabs && std::is_same<SHAPE, Rect>::value) return SearchMask(in_pNode, BoxMask(in_pNode, in_shape), in_shape, io_visitor);
    if (in_pNode->IsInternalNode()) {
      for (int i = 0; i < in_pNode->m_count; ++i)
        if (Overlap(in_shape, in_pNode->GetRect(i)))
          if (!SearchRec(in_pNode->m_slot[i].m_child, in_shape, io_visitor)) return false;
    } else {
      for (int i = 0; i < in_pNode->m_count; ++i)
        if (Overlap(in_shape, in_pNode->GetRect(i)))
          if (!io_visitor.Add(in_pNode->m_slot[i].m_item)) return false;
    }
    return true;
  }

  // A ray visits the met branches in slot order, as the generic search does.
  template <class VISITOR>
  static bool SearchRec(const Node* in_pNode, const Ray& in_ray, VISITOR& io_visitor) {
    if constexpr (!kFourWideSlabs) {
      for (int i = 0; i < in_pNode->m_count; ++i) {
        if (!Overlap(in_ray, in_pNode->GetRect(i))) continue;
        if (in_pNode->IsInternalNode()) {
          if (!SearchRec(in_pNode->m_slot[i].m_child, in_ray, io_visitor)) return false;
        } else if (!io_visitor.Add(in_pNode->m_slot[i].m_item)) {
          return false;
        }
      }
      return true;
    }
    ELEMTYPE entry[MAXNODES];
    return SearchMask(in_pNode, RayMask(in_pNode, in_ray, ELEMTYPE(1), entry), in_ray, io_visitor);
  }

  // Depth first, each node's met branches nearest first: the branches still to visit wait on a
  // stack (nearest on top) rather than in one frame per level. A branch is taken only while its
  // entry is before the bound, checked when its turn comes, exactly as a recursive walk checks it.
  // A subtree whose branches would overflow the stack (NEAREST_STACK) is walked by a nested call
  // with a stack of its own.
  enum { kNearestStack = NEAREST_STACK };
  template <class VISITOR>
  static void NearestSearch(const Node* in_pNode, const Ray& in_ray, VISITOR& io_visitor, ELEMTYPE& io_d) {
    struct Pending {
      const Node* m_pNode;
      ELEMTYPE m_entry;
    };
    Pending stack[kNearestStack];
    int top = 0;
    const Node* pNode = in_pNode;
    for (;;) {
      ELEMTYPE dist[MAXNODES];
      int order[MAXNODES];
      ELEMTYPE entry[MAXNODES];
      int n = 0;
      for (VxUInt32 mask = RayMask(pNode, in_ray, io_d, entry); mask; mask &= mask - 1) {
        const int i = __builtin_ctz(mask);
        const ELEMTYPE t = entry[i];
        // A new entry goes before those of equal distance.
        int pos = n;
        while (pos > 0 && dist[pos - 1] >= t) {
          dist[pos] = dist[pos - 1];
          order[pos] = order[pos - 1];
          --pos;
        }
        dist[pos] = t;
        order[pos] = i;
        ++n;
      }
      if (pNode->IsInternalNode()) {
        if (top + n <= kNearestStack) {
          for (int k = n; k-- > 0;) {
            const Node* pChild = pNode->m_slot[order[k]].m_child;
            VX::PrefetchRead(pChild);
            stack[top].m_pNode = pChild;
            stack[top].m_entry = dist[k];
            ++top;
          }
        } else {
          for (int k = 0; k < n && dist[k] < io_d; ++k) NearestSearch(pNode->m_slot[order[k]].m_child, in_ray, io_visitor, io_d);
        }
      } else {
        for (int k = 0; k < n && dist[k] < io_d; ++k) {
          if (!io_visitor.Add(pNode->m_slot[order[k]].m_item)) {
            ELEMTYPE m = io_visitor.GetMinDistance();
            if (m < io_d) io_d = m;
          }
        }
        if (!io_visitor.FinalCheck()) {
          ELEMTYPE m = io_visitor.GetMinDistance();
          if (m < io_d) io_d = m;
        }
      }
      do {
        if (top == 0) return;
        --top;
      } while (!(stack[top].m_entry < io_d));
      pNode = stack[top].m_pNode;
    }
  }

  Node* m_root = nullptr;  // owned, with every node below it
  Node* m_pReserve = nullptr;  // nodes set aside during a removal; empty outside Remove
  int m_numReserve = 0;
  bool m_bRemoving = false;  // re-inserting: unused spares return to the reserve
  VxDynaBlkPool<Node, NODE_CHUNK, TAlloc> m_nodePool;
  VxDynaBlkPool<ListNode, 64, TAlloc> m_listNodePool;
};
