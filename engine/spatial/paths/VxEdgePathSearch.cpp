/*
 * Searches for sound paths that bend round edges, taking the cheapest open node first. EvalEdge
 * places an edge after a predecessor and queues it, Pop hands back nodes by cost, VerifyVisibility
 * ray-tests a leg only once its node is popped, and Expand feeds linked edges back into EvalEdge.
 * When the destination is reached, AddResult follows the pPrev links back to the origin. The pool
 * owns the nodes and m_visited is the way to find them, while the heap holds bare pointers, so it
 * is emptied before the nodes are released. m_fMaxLength must be set before anything is queued.
 */
#include "spatial/paths/VxEdgePathSearch.h"

#include <cmath>

#include "spatial/VxOcclusionChecker.h"
#include "spatial/VxQueryFilters.h"

using VX::SpatialAudio::ACos;
using VX::SpatialAudio::Length3;
using VX::SpatialAudio::Normalize3;
using VX::SpatialAudio::VxDiffractionAccum;

namespace {
constexpr float kPi = 3.1415927f;

// Callers subtract in double and narrow only the difference, so large world coordinates cost
// little precision.
Vec3f ToF(const Vec3d& in_v) { return Vec3f((float)in_v.x, (float)in_v.y, (float)in_v.z); }

// in_segment is the offset from in_from to the far end, not a position.
template <class TFilter>
bool IsOccluded(const VxScene* in_pScene, const Vec3d& in_from, const Vec3f& in_segment, const TFilter& in_filter) {
  OcclusionChecker<TFilter> checker(in_from, in_segment, in_filter);
  in_pScene->SearchTriangles(in_from, in_segment, checker);
  return checker.IsOccluded();
}
}  // namespace

CVxEdgePathSearch::EdgeData::EdgeData(const VxEdgeInstance& in_edge, VxUInt8 in_startIndex)
    : edgeInstance(in_edge), key(MakeKey(in_edge, in_startIndex)), startIndex(in_startIndex) {}

float CVxEdgePathSearch::EdgeData::Cost(float in_maxLength) const {
  // Works on a copy: the stored diffraction covers only the bends before this edge. The bend at
  // this edge is an estimate that assumes the destination comes next, so it is added here and not
  // kept.
  float d = diffraction;
  VxDiffractionAccum(d, angle / kPi);
  return CostFcn(distanceToDest + pathLength, in_maxLength, d);
}

// Visibility rays start and end at these nudged points rather than on the edge itself, so the
// caller must pick the zone on the side where the leg runs.
Vec3d CVxEdgePathSearch::EdgeData::GetEdgePointWorldSpace(int in_zone) const {
  return edgeInstance.geometry->LocalToWorldPosition(edgeInstance.edge->NudgeToShadowZone(pointLocal, in_zone));
}

Vec3f CVxEdgePathSearch::EdgeData::GetEdgePointWithReferenceFrame(const VxGeometryInstance* in_pFrame) const {
  // A frame shared with the edge's own instance skips the round trip through world space.
  return in_pFrame == edgeInstance.geometry ? pointLocal : in_pFrame->WorldToLocalPosition(pointWorld);
}

Vec3f CVxEdgePathSearch::EdgeData::GetEdgePointWithReferenceFrame(const VxGeometryInstance* in_pFrame, int in_zone) const {
  if (in_pFrame == edgeInstance.geometry) return edgeInstance.edge->NudgeToShadowZone(pointLocal, in_zone);
  return in_pFrame->WorldToLocalPosition(GetEdgePointWorldSpace(in_zone));
}

CVxEdgePathSearch::~CVxEdgePathSearch() {
  // Must come first: it walks m_visited and returns blocks to m_pool, so both have to be alive
  // still.
  ReleaseNodes();
  m_visited.Term();
  m_openList.Term();
  m_found.Term();
  m_pool.Term();
}

// The start index is part of the key, so one edge reached from two start edges gets two nodes and
// neither chain overwrites the other. A null geometry or edge contributes zero.
VxUInt64 CVxEdgePathSearch::MakeKey(const VxEdgeInstance& in_edge, VxUInt8 in_startIndex) {
  VxUInt64 h = 0xcbf29ce484222325ull;
  auto fold = [&h](const void* in_p, size_t in_n) {
    const unsigned char* p = static_cast<const unsigned char*>(in_p);
    for (size_t i = 0; i < in_n; ++i) h = (h * 0x100000001b3ull) ^ p[i];
  };
  const VxUInt64 id = in_edge.geometry ? in_edge.geometry->ID().id : 0;
  const VxUInt32 pathID = in_edge.edge ? in_edge.edge->PathID() : 0;
  // 1 byte of start index, 8 of instance ID and 4 of path ID, laid out by shifts so that the key
  // doesn't depend on byte order or struct padding.
  unsigned char bytes[13];
  bytes[0] = in_startIndex;
  for (int i = 0; i < 8; ++i) bytes[1 + i] = (unsigned char)(id >> (8 * i));
  for (int i = 0; i < 4; ++i) bytes[9 + i] = (unsigned char)(pathID >> (8 * i));
  fold(bytes, sizeof(bytes));
  return h;
}

// Bending weighs twice as much as length. With length 50, maximum 100 and diffraction 0.3 the cost
// is (0.5 + 0.6) / 3, about 0.37; lengths past the maximum cost no more than the maximum itself.
float CVxEdgePathSearch::CostFcn(float in_length, float in_maxLength, float in_diffraction) {
  const float l = in_length < in_maxLength ? in_length : in_maxLength;
  return (l / in_maxLength * 1.0f + in_diffraction * 2.0f) / 3.0f;
}

bool CVxEdgePathSearch::InsertOpenEdge(EdgeData* in_pNode) {
  // The key is the cost at this moment. A later change to the node doesn't touch this entry;
  // EvalEdge queues another one instead.
  MapStruct* pSlot = m_openList.Insert(in_pNode->Cost(m_fMaxLength));
  if (!pSlot) return false;
  pSlot->pEdge = in_pNode;
  return true;
}

CVxEdgePathSearch::EdgeData* CVxEdgePathSearch::Pop() {
  EdgeData* pNode = nullptr;
  while (m_openList.Length() > 0) {
    // Copied by value, because RemoveRoot changes the root slot.
    const MapStruct top = m_openList.Root();
    m_openList.RemoveRoot();
    pNode = top.pEdge;
    // A node updated after this entry was queued has a newer entry: this one is stale.
    if (std::fabs(top.key - pNode->Cost(m_fMaxLength)) <= FLT_EPSILON) break;
  }
  return pNode;
}

// Tries to place in_edge as the node after in_pPrev, or as a first node when that is null. The
// geometric tests all run before the node is looked up, so a candidate failing them changes
// nothing. in_fromLocal serves the zone test and point placement, in_fromWorld the lengths; Expand
// nudges only the former.
bool CVxEdgePathSearch::EvalEdge(const VxEdgeInstance& in_edge, EdgeData* in_pPrev, const Vec3f& in_fromLocal,
                                 const Vec3d& in_fromWorld, const Vec3f& in_srcLocal, const Vec3d& in_srcWorld,
                                 const Vec3f& in_dstLocal, const Vec3d& in_dstWorld, VxUInt8 in_startIndex,
                                 float in_maxLength) {
  (void)in_srcLocal;
  const CVxDiffractionEdge& edge = *in_edge.edge;
  const VxGeometryInstance* pInst = in_edge.geometry;
  const int zone = edge.GetZone(in_fromLocal);
  if (zone < 0) return false;
  Vec3f pt;
  // The point is placed as if the destination came straight after this edge. For recorded paths of
  // several edges, OptimizePath moves the points once the real neighbours are known.
  edge.FindDiffractionPt(in_fromLocal, in_dstLocal, pt);  // clamped on the edge either way
  const Vec3d ptWorld = pInst->LocalToWorldPosition(pt);
  if (in_pPrev) {
    // The reverse test: the new point, seen in the previous edge's frame, must lie in one of that
    // edge's shadow zones, or the path would have no reason to bend there.
    const Vec3f q = in_pPrev->GetGeometryInstance()->WorldToLocalPosition(pInst->LocalToWorldPosition(edge.NudgeToViewZone(pt)));
    if (in_pPrev->GetEdge()->GetZone(q) < 0) return false;
  }
  const Vec3f v = ToF(in_fromWorld - ptWorld);
  const float seg = Length3(v);
  // Written as a negated comparison so that NaN is rejected along with zero, before the division
  // below.
  if (!(seg > 0.0f)) return false;
  const Vec3f dir = v * (1.0f / seg);
  float pathLength = seg, acc = 0.0f;
  if (in_pPrev) {
    const VxGeometryInstance* pPrevInst = in_pPrev->GetGeometryInstance();
    // Both vectors point back towards the origin: the leg into the previous edge and the leg out
    // of it.
    const Vec3f a = Normalize3(pPrevInst->WorldToLocalVector(in_pPrev->dirToPrev));
    const Vec3f b = Normalize3(pPrevInst->WorldToLocalVector(dir));
    if (!in_pPrev->GetEdge()->InShadowZoneQuick_vec(a, b)) return false;
    // The previous edge's real bend, now that its outgoing leg is known, replaces the estimate its
    // own angle held. Going straight on gives 0, a right angle gives π/2 and so adds 0.5.
    const float bend = ACos(in_pPrev->dirToPrev.Dot(dir));
    acc = in_pPrev->diffraction;
    if (!VxDiffractionAccum(acc, bend / kPi)) return false;
    pathLength = seg + in_pPrev->pathLength;
  }
  Vec3f w = ToF(ptWorld - in_dstWorld);
  const float dd = Length3(w);
  // The straight line is the shortest way left, so a total already over the limit can't be
  // recovered by adding more edges.
  if (!(dd > 0.0f) || dd + pathLength > in_maxLength) return false;
  w = w * (1.0f / dd);
  const float angle = ACos(dir.Dot(w));
  float acc2 = acc;
  if (!VxDiffractionAccum(acc2, angle / kPi)) return false;

  const VxUInt64 key = MakeKey(in_edge, in_startIndex);
  EdgeData* pNode = m_visited.Exists(key);
  if (!pNode) {
    // The table gets its 31 buckets when the first node is needed, so a search that places nothing
    // never allocates it.
    if (m_visited.HashSize() == 0 && !m_visited.Init(31)) return false;
    void* pMem = m_pool.Alloc();
    if (!pMem) return false;
    pNode = VxPlacementNew(pMem) EdgeData(in_edge, in_startIndex);
    if (!m_visited.SetNew(pNode)) {
      // ReleaseNodes finds nodes only through m_visited, so a node that failed to enter the table
      // must go back to the pool here.
      m_pool.Delete(pNode);
      return false;
    }
  } else {
    const float c = CostFcn(dd + pathLength, in_maxLength, acc2);
    // The old route is kept only if it is cheaper and its leg is clear. An old cost of 0.30 beats
    // a new 0.35, yet is still replaced when its leg turns out blocked; the ray test runs only in
    // that case.
    if (c > pNode->Cost(in_maxLength) && VerifyVisibility(pNode, in_srcWorld)) return false;
  }
  // Every field that Cost reads must be written before InsertOpenEdge, which takes its key from
  // them.
  pNode->pointWorld = ptWorld;
  pNode->pointLocal = pt;
  pNode->dirToPrev = dir;
  pNode->pPrev = in_pPrev;
  pNode->segmentLength = seg;
  pNode->pathLength = pathLength;
  pNode->distanceToDest = dd;
  pNode->diffraction = acc;
  pNode->angle = angle;
  pNode->zone = (VxInt8)zone;
  pNode->startIndex = in_startIndex;
  pNode->nodeCount = (VxInt8)(in_pPrev ? in_pPrev->nodeCount + 1 : 1);
  // The verdict was about the leg from the old predecessor: the new leg must be tested again, or
  // a path through a wall would pass on the old one's word.
  pNode->visibility = 0;
  InsertOpenEdge(pNode);  // an entry that cannot be queued leaves the node unexpanded
  return true;
}

void CVxEdgePathSearch::Expand(EdgeData* in_pCur, const Vec3d& in_originWorld, const Vec3d& in_destWorld,
                               float in_maxLength) {
  VX_ASSERT(in_pCur != nullptr);
  // The path arrives in one shadow zone and leaves through the other, so only links on the leaving
  // side are followed.
  const int leave = CVxDiffractionEdge::OtherShadowZone(in_pCur->zone);
  VxEdgeInstanceSet::EdgeLinkIter it(in_pCur->edgeInstance, leave);
  while (!it.Done()) {
    // Links come grouped by instance, so these transforms are done once per group rather than per
    // edge.
    const VxGeometryInstance* g = it.GetGeometryInstance();
    const Vec3f originLocal = g->WorldToLocalPosition(in_originWorld);
    const Vec3f destLocal = g->WorldToLocalPosition(in_destWorld);
    const Vec3f fromLocal = in_pCur->GetEdgePointWithReferenceFrame(g, leave);
    for (; !it.DoneEdgesForInstance(); it.NextEdge())
      EvalEdge(it.GetEdgeInstance(), in_pCur, fromLocal, in_pCur->pointWorld, originLocal, in_originWorld, destLocal,
               in_destWorld, in_pCur->startIndex, in_maxLength);
    it.NextInstance();
  }
}

// Tests just the leg back to the predecessor, or to the origin for a first node, and caches the
// verdict: 1 means tested and blocked, 3 tested and clear. A disabled edge counts as blocked. Both
// searches call this before expanding a node.
bool CVxEdgePathSearch::VerifyVisibility(EdgeData* in_pNode, const Vec3d& in_originWorld) {
  if (in_pNode->visibility & 1) return (in_pNode->visibility & 2) != 0;
  bool bVisible = false;
  if (in_pNode->GetEdge()->IsEnabled()) {
    const Vec3d a = in_pNode->GetEdgePointWorldSpace(in_pNode->zone);
    if (EdgeData* pPrev = in_pNode->pPrev) {
      // The leg runs from the side where the path arrives at this edge to the side where it left
      // the previous one.
      const Vec3d b = pPrev->GetEdgePointWorldSpace(CVxDiffractionEdge::OtherShadowZone(pPrev->zone));
      bVisible = !IsOccluded(m_pScene, a, ToF(b - a), TwoEdgeFilter(in_pNode->edgeInstance, pPrev->edgeInstance));
    } else {
      bVisible = !IsOccluded(m_pScene, a, ToF(in_originWorld - a), EdgeFilter<>(in_pNode->edgeInstance));
    }
  }
  in_pNode->visibility = (VxUInt8)(1 | (bVisible ? 2 : 0));
  return bVisible;
}

bool CVxEdgePathSearch::SeesDestination(const EdgeData* in_pCur, const Vec3d& in_origin, const Vec3d& in_dest,
                                        const Vec3f& in_destLocal) {
  const Vec3d p = in_pCur->GetEdgePointWorldSpace(CVxDiffractionEdge::OtherShadowZone(in_pCur->zone));
  if (IsOccluded(m_pScene, p, ToF(in_dest - p), EdgeFilter<>(in_pCur->edgeInstance))) return false;
  const VxGeometryInstance* g = in_pCur->GetGeometryInstance();
  // A first node has no predecessor, so the origin serves as the point the path comes from.
  const Vec3f prevPt = in_pCur->pPrev ? in_pCur->pPrev->GetEdgePointWithReferenceFrame(g) : g->WorldToLocalPosition(in_origin);
  return in_pCur->GetEdge()->InShadowZoneQuick(prevPt, in_destLocal);
}

bool CVxEdgePathSearch::Search(const Vec3d& in_origin, const VxEdgeInstanceSet& in_startEdges,
                               VxEdgeInstanceSet& io_usedEdges, const Vec3d& in_dest, IVxDiffractionPaths& io_paths,
                               VxUInt32 in_maxDegree, VxUInt32 in_maxNewPaths, float in_maxLength) {
  VX_ASSERT(in_maxDegree > 0);
  m_fMaxLength = in_maxLength;
  // A total, not a count of new paths: with 2 paths already held and 3 allowed, the search ends
  // once the collection holds 5.
  const VxUInt32 limit = in_maxNewPaths + io_paths.NumPaths();
  m_found.RemoveAll();
  if (m_found.Reserve(in_startEdges.Length()) != VX_Success) return false;

  VxUInt8 index = 0;
  for (VxEdgeInstanceSet::Iter it(&in_startEdges); !it.Done(); it.Next()) {
    const VxGeometryInstance* g = it.GetGeometryInstance();
    const Vec3f o = g->WorldToLocalPosition(in_origin), d = g->WorldToLocalPosition(in_dest);
    EvalEdge(it.GetEdgeInstance(), nullptr, o, in_origin, o, in_origin, d, in_dest, index, in_maxLength);
    ++index;  // wraps at 256: edges 256 apart share their one path
  }
  while (m_openList.Length() > 0) {
    EdgeData* pCur = Pop();
    if (!pCur) break;
    // Once a start edge has its path, its remaining queued nodes are dropped here.
    if (m_found.Exists(pCur->startIndex)) continue;
    if (!VerifyVisibility(pCur, in_origin)) continue;
    const Vec3f destLocal = pCur->GetGeometryInstance()->WorldToLocalPosition(in_dest);
    const int z = pCur->GetEdge()->GetZone(destLocal);
    // A node at the full degree is either recorded or dropped, never expanded. Bending of 0.6
    // before the edge and 0.45 at it makes 1.05, which is too much.
    if (pCur->nodeCount == (VxInt8)in_maxDegree) {
      if (z == CVxDiffractionEdge::ViewZone || z == pCur->zone || pCur->pathLength + pCur->distanceToDest >= in_maxLength ||
          pCur->diffraction + pCur->angle / kPi >= 1.0f)
        continue;
      if (!AddResult(pCur, in_origin, in_dest, io_paths, io_usedEdges, limit)) break;
      continue;
    }
    // The destination lies on the leaving side, so the chain ends here: the node isn't expanded
    // even when the destination proves hidden.
    if (z >= 0 && z != pCur->zone) {
      if (SeesDestination(pCur, in_origin, in_dest, destLocal) &&
          !AddResult(pCur, in_origin, in_dest, io_paths, io_usedEdges, limit))
        break;
      continue;
    }
    VX_ASSERT(pCur->nodeCount < (VxInt32)in_maxDegree);
    Expand(pCur, in_origin, in_dest, in_maxLength);
  }
  // Heap entries point into the nodes, so they go first. Nodes hold distances to this origin and
  // destination and must not survive into another search.
  ClearOpenList();
  ReleaseNodes();
  const bool bFound = m_found.Length() > 0;
  m_found.Term();
  return bFound;
}

bool CVxEdgePathSearch::Search(const Vec3d& in_origin, const VxEdgeInstance& in_startEdge, const Vec3d& in_dest,
                               VxStochasticRay& io_ray, VxUInt32 in_maxDegree, float in_maxLength) {
  VX_ASSERT(in_maxDegree > 0);
  m_fMaxLength = in_maxLength;
  const VxGeometryInstance* g = in_startEdge.geometry;
  const Vec3f o = g->WorldToLocalPosition(in_origin), d = g->WorldToLocalPosition(in_dest);
  EvalEdge(in_startEdge, nullptr, o, in_origin, o, in_origin, d, in_dest, 0, in_maxLength);
  bool bFound = false;
  while (m_openList.Length() > 0) {
    EdgeData* pCur = Pop();
    if (!pCur) break;
    if (!VerifyVisibility(pCur, in_origin)) continue;
    const Vec3f destLocal = pCur->GetGeometryInstance()->WorldToLocalPosition(in_dest);
    const int z = pCur->GetEdge()->GetZone(destLocal);
    if (z >= 0 && z != pCur->zone) {
      const Vec3d p = pCur->GetEdgePointWorldSpace(CVxDiffractionEdge::OtherShadowZone(pCur->zone));
      // Unlike the multi-start form, a blocked destination doesn't end the chain: control falls
      // through and the node is expanded, degree permitting.
      if (!IsOccluded(m_pScene, p, ToF(in_dest - p), EdgeFilter<>(pCur->edgeInstance))) {
        const VxGeometryInstance* gi = pCur->GetGeometryInstance();
        const Vec3f prevPt = pCur->pPrev ? pCur->pPrev->GetEdgePointWithReferenceFrame(gi) : gi->WorldToLocalPosition(in_origin);
        if (pCur->GetEdge()->InShadowZoneQuick(prevPt, destLocal)) {
          // Has to run before ReleaseNodes, since it follows the pPrev links.
          AddResult(pCur, io_ray);
          ClearOpenList();
          bFound = true;
          break;
        }
        continue;
      }
    }
    if (pCur->nodeCount >= (VxInt8)in_maxDegree) continue;
    Expand(pCur, in_origin, in_dest, in_maxLength);
  }
  ClearOpenList();
  ReleaseNodes();
  return bFound;
}

// False tells the caller to stop, not that the path was lost: it is returned both when no record
// could be had and when the path just stored reached the limit.
bool CVxEdgePathSearch::AddResult(EdgeData* in_pCur, const Vec3d& in_origin, const Vec3d& in_dest,
                                  IVxDiffractionPaths& io_paths, VxEdgeInstanceSet& io_usedEdges, VxUInt32 in_limit) {
  VxDiffractionPathSegment* pSeg = io_paths.AddPath();
  if (!pSeg) return false;
  pSeg->listenerPos = in_origin;
  pSeg->emitterPos = in_dest;
  pSeg->nodeCount = (VxUInt32)in_pCur->nodeCount;
  VxSoundPath id;
  id.SetPathID(pSeg->pathID);
  VxInt32 i = 0;
  for (EdgeData* n = in_pCur; n; n = n->pPrev, ++i) {
    // The chain is walked from the destination end but stored from the listener's: with 3 nodes
    // the indices run 2, 1, 0. Nodes beyond kMaxLength are left out of both the points and the ID.
    const VxInt32 idx = in_pCur->nodeCount - 1 - i;
    if (idx >= 0 && idx < (VxInt32)VxDiffractionPathSegment::kMaxLength) {
      pSeg->nodes[idx] = n->GetGeometryInstance()->LocalToWorldPosition(n->GetEdge()->NudgeToViewZone(n->pointLocal));
      id.AugmentPathID(*n->GetEdge(), n->GetGeometryInstance()->ID());
    }
    // This value excludes the edge's own bend, so a first node holds 0 and its edge is always
    // added.
    if (n->diffraction < 0.15f) io_usedEdges.AddEdge(n->edgeInstance);  // a failure only forgets the edge
  }
  pSeg->pathID = id.PathID();
  OptimizePath(in_pCur, *pSeg);
  m_found.AddLast(in_pCur->startIndex);  // reserved for every start edge
  return io_paths.NumPaths() != in_limit;
}

void CVxEdgePathSearch::AddResult(EdgeData* in_pCur, VxStochasticRay& io_ray) {
  const VxUInt32 m = io_ray.NumSources();
  // Stops before the start edge. Each source goes in at the same index m, so for a chain S, A, B
  // first B is inserted and then A ahead of it, leaving them in travel order.
  for (EdgeData* n = in_pCur; n && n->pPrev; n = n->pPrev) {
    StochasticSource* pSource = io_ray.InsertSource(m);
    if (pSource)
      pSource->setDiffractionEdge(n->GetEdge(), n->GetGeometryInstance(), n->zone,
                                  n->GetEdge()->NudgeToViewZone(n->pointLocal));
  }
}

// Slides each point along its edge to shorten the path, in at most 4 sweeps from the destination
// end. Within a sweep, a point sees its destination-side neighbour already moved and its
// listener-side one not yet. A single node needs none of this, as its real neighbours were known
// when it was placed.
bool CVxEdgePathSearch::OptimizePath(EdgeData* in_pCur, VxDiffractionPathSegment& io_path) {
  VX_ASSERT(in_pCur->nodeCount == (VxInt8)io_path.nodeCount);
  if (in_pCur->nodeCount <= 1) return true;
  float prevErr = 1.0f;
  for (int pass = 0; pass < 4; ++pass) {
    bool bClamped = false;
    Vec3d next = io_path.emitterPos;
    for (EdgeData* n = in_pCur; n; n = n->pPrev) {
      const VxInt32 k = n->nodeCount - 1;
      // Skipped nodes leave next at the emitter, so the last stored point is aimed straight at it.
      if (k >= (VxInt32)VxDiffractionPathSegment::kMaxLength) continue;
      const CVxDiffractionEdge& e = *n->GetEdge();
      const VxGeometryInstance* g = n->GetGeometryInstance();
      const Vec3d prevPt = k > 0 ? io_path.nodes[k - 1] : io_path.listenerPos;
      const Vec3f a = g->WorldToLocalPosition(prevPt), b = g->WorldToLocalPosition(next);
      const float sa = (a - e.start).Dot(e.direction), sb = (b - e.start).Dot(e.direction);
      const float ra = Length3(a - (e.start + e.direction * sa)), rb = Length3(b - (e.start + e.direction * sb));
      const float f = ra + rb;
      // Both neighbours lie on the edge's line, so no weighting exists; points moved so far stay
      // as they are.
      if (f == 0.0f) return false;
      // Weights by distance from the edge line, as if the two sides were unfolded flat. With sa 0,
      // sb 10, ra 1 and rb 3, s is 10 / 4 = 2.5, closer to the nearer neighbour.
      float s = (sa * rb + sb * ra) / f;
      if (s < 0.0f || s > e.length) {
        s = s < 0.0f ? 0.0f : e.length;
        bClamped = true;
      }
      const Vec3f ptLocal = e.start + e.direction * s;
      VX_ASSERT(std::isfinite(ptLocal.x) && std::isfinite(ptLocal.y) && std::isfinite(ptLocal.z));
      io_path.nodes[k] = g->LocalToWorldPosition(ptLocal);
      next = io_path.nodes[k];
    }
    // A point held at an edge's end can't balance its angles, so the error below would not be a
    // fair measure; the sweep's result is kept.
    if (bClamped) break;
    // Measured after the whole sweep, because moving one point changes the angles at its
    // neighbours.
    float err = 0.0f;
    next = io_path.emitterPos;
    for (EdgeData* n = in_pCur; n; n = n->pPrev) {
      const VxInt32 k = n->nodeCount - 1;
      if (k >= (VxInt32)VxDiffractionPathSegment::kMaxLength) continue;
      const CVxDiffractionEdge& e = *n->GetEdge();
      const VxGeometryInstance* g = n->GetGeometryInstance();
      const Vec3d prevPt = k > 0 ? io_path.nodes[k - 1] : io_path.listenerPos;
      const Vec3f a = g->WorldToLocalPosition(prevPt), b = g->WorldToLocalPosition(next),
                  c = g->WorldToLocalPosition(io_path.nodes[k]);
      const Vec3f u = Normalize3(a - c), w = Normalize3(c - b);
      // On a shortest path the legs into and out of an edge make the same angle with it, so this
      // difference is zero there.
      const float diff = e.direction.Dot(u) - e.direction.Dot(w);
      err += diff * diff;
      next = io_path.nodes[k];
    }
    // Stops when the error is small, grows, or shrinks by less than a tenth: from 0.50 to 0.46 is
    // 8 percent and ends it, to 0.40 is 20 percent and goes on.
    if (err < 0.02f || err >= prevErr || (prevErr - err) / prevErr < 0.1f) break;
    prevErr = err;
  }
  return true;
}

void CVxEdgePathSearch::ReleaseNodes() {
  while (!m_visited.IsEmpty()) {
    EdgeData* p = *m_visited.Begin();
    // Unset before Delete: the bucket link and the key live inside the node. Begin is fetched anew
    // each round since the removal changes the table.
    m_visited.Unset(p->key);
    m_pool.Delete(p);
  }
}
