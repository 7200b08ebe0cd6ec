// The casting half of the stochastic ray engine: primary rays, reflections, diffraction
// continuations, the origin's visible edges and the edge graph's links.
#include "spatial/paths/VxStochasticReflectionEngine.h"

#include <cmath>

#include "base/VxPlatform.h"
#include "spatial/rooms/VxAcousticPortal.h"
#include "spatial/rooms/VxAcousticRoom.h"

using VX::SpatialAudio::ACos;
using VX::SpatialAudio::Length3;
using VX::SpatialAudio::Normalize3;

namespace {
// Turns an angle in radians into a share of a half turn: a right angle divided by it gives 0.5.
constexpr float kPi = 3.1415927f;
// How far a reflection point leaves its wall, on the side the reflected ray leaves.
constexpr float kPlaneOffset = 0.001f;

// Narrowing to float loses precision far from the world origin, so callers in this file subtract
// two double positions first and narrow the short difference, not a position.
Vec3f ToF(const Vec3d& in_v) { return Vec3f((float)in_v.x, (float)in_v.y, (float)in_v.z); }
Vec3d ToD(const Vec3f& in_v) { return Vec3d(in_v.x, in_v.y, in_v.z); }
Vec3f Neg(const Vec3f& in_v) { return Vec3f(-in_v.x, -in_v.y, -in_v.z); }

// The foot of the perpendicular from a local point to the edge's line (not clamped).
Vec3f ProjectOnEdgeLine(const CVxDiffractionEdge& in_edge, const Vec3f& in_p) {
  // This needs a unit edge direction, as the dot product is used directly as a distance along the
  // line. With start (0,0,0), direction (1,0,0) and point (3,2,0) the dot product is 3 and the
  // result is (3,0,0).
  return in_edge.start + in_edge.direction * (in_p - in_edge.start).Dot(in_edge.direction);
}
}  // namespace

Vec3f VX::SpatialAudio::RotateAboutAxis(const Vec3f& in_v, const Vec3f& in_axis, float in_angle) {
  // Rodrigues' rotation formula, which needs a unit axis. Turning (1,0,0) by a quarter turn about
  // (0,0,1) gives c = 0 and s = 1; only the cross product term remains, and the result is (0,1,0).
  const float c = std::cos(in_angle), s = std::sin(in_angle);
  return in_v * c + in_axis.Cross(in_v) * s + in_axis * (in_axis.Dot(in_v) * (1.0f - c));
}

// Both diffraction switches start off. Until one of the Enable methods is called,
// FastEdgeProcessing works with a depth limit of 0 and follows no ray past an edge, though the
// edges seen from the origin are still collected.
CVxStochasticReflectionEngine::CVxStochasticReflectionEngine(VxUInt32 in_numPrimaryRays, VxUInt32 in_maxReflectionOrder,
                                                             VxUInt32 in_maxDiffractionOrder, float in_maxPathLength,
                                                             float in_reflectionRayLength, float in_diffractionRayLength)
    : m_maxReflectionOrder(in_maxReflectionOrder < 4 ? in_maxReflectionOrder : 4),
      m_maxDiffractionOrder(in_maxDiffractionOrder < 8 ? in_maxDiffractionOrder : 8),
      m_maxPathLength(in_maxPathLength),
      m_numPrimaryRays(in_numPrimaryRays),
      m_reflectionRayLength(in_reflectionRayLength),
      m_diffractionRayLength(in_diffractionRayLength) {}

// Passes a null scene straight on to ComputeRays, which then drops rays kept from another scene
// and casts nothing. Rays kept from earlier frames are cleaned first, because a listener's
// position may have changed since they were cast.
float CVxStochasticReflectionEngine::Compute(const Vec3d& in_origin, VxScene* in_pScene, StochasticRayCollection& io_rays,
                                             VxDiffractionRayCollection* io_pDiffractionRays, RayGenerator& in_generator) {
  VxInt64 start = 0, end = 0;
  VXPLATFORM::PerformanceCounter(&start);
  m_pScene = in_pScene;
  ComputeRays(in_origin, io_rays, io_pDiffractionRays, m_numPrimaryRays, in_generator, true);
  io_rays.SetNbOfDiscoveredEdges(m_discoveredEdges);
  VXPLATFORM::PerformanceCounter(&end);
  return VXPLATFORM::Elapsed(end, start);
}

// Unlike the listener form, this one leaves the side's rays and edge count untouched when the room
// has no scene, and asks for no cleaning of the kept rays.
float CVxStochasticReflectionEngine::Compute(VxAcousticPortal& io_portal, VxAcousticRoom& in_room) {
  VxInt64 start = 0, end = 0;
  VXPLATFORM::PerformanceCounter(&start);
  m_pScene = in_room.GetScene();
  // The one side index picks the origin, the ray collection and the plane normal below; they must
  // agree, or rays would be stored with the wrong side of the portal.
  const VxUInt32 side = (VxUInt32)io_portal.IsRoomFrontOrBack(&in_room);
  const Vec3d origin = io_portal.GetRayTracePosition(side);
  StochasticRayCollection& rays = io_portal.GetStochasticRays(side);
  PortalRayGenerator generator(rays.GetRandomState(), io_portal.GetPortalPlaneNormal(side));
  if (m_pScene) {
    ComputeRays(origin, rays, nullptr, m_numPrimaryRays, generator, false);
    rays.SetNbOfDiscoveredEdges(m_discoveredEdges);
  }
  VXPLATFORM::PerformanceCounter(&end);
  return VXPLATFORM::Elapsed(end, start);
}

void CVxStochasticReflectionEngine::ComputeRays(const Vec3d& in_origin, StochasticRayCollection& io_rays,
                                                VxDiffractionRayCollection* io_pDiffractionRays, VxUInt32 in_numRays,
                                                RayGenerator& in_generator, bool in_bClean) {
  // Reset ahead of the early returns, so that a call that casts nothing reports zero discovered
  // edges instead of the count of the previous call.
  m_discoveredEdges = 0;
  // Done before the generator is initialized or asked for a direction, so the state is saved as it
  // stood before this cast.
  io_rays.SaveCurrentRandomState();
  // Stored rays point to planes, edges and instances of the scene they were cast in. They have to
  // go before CleanRays runs, since it follows those pointers.
  if (io_rays.GetScene() != m_pScene) io_rays.Clear(true);
  io_rays.SetScene(m_pScene);
  if (!m_pScene) return;
  if (!VxScene::IsFiniteSegment(in_origin, Vec3f(0.0f, 0.0f, 0.0f))) {
    // Nothing is seen from a position that is not finite (and the frame transforms refuse it):
    // the rays and edges seen from the last one go, nothing is cast.
    io_rays.Clear(true);
    if (io_pDiffractionRays) io_pDiffractionRays->RemoveAll();
    return;
  }
  // The loop below measures its progress from this count, so rays cast in earlier frames do not
  // use up this call's share. An in_numRays of 0 still casts one ray.
  const VxUInt32 castAtStart = io_rays.GetNbCastedRays();
  if (in_bClean) CleanRays(in_origin, io_rays);
  if (io_pDiffractionRays) io_pDiffractionRays->RemoveAll();

  VxEdgeInstanceSet previousEdges;
  // The casts below fill the collection's visible set afresh, while the former edges wait here to
  // be compared with it afterwards.
  previousEdges.Transfer(io_rays.GetVisibleEdges());

  in_generator.initialize();
  const VxStochasticRay noParent;
  const VxDiffractionRay noParentDiffraction;
  // The count is tested after each cast, so one ray more than asked is cast.
  do {
    io_rays.IncrementNbRays();
    const Vec3f direction = in_generator.NextPrimaryRay();
    RayTracingParameters parameters(in_generator);
    parameters.reflectionsAllowed = m_maxReflectionOrder != 0;
    parameters.diffractionAllowed = m_maxDiffractionOrder != 0 || m_diffractionOnReflectionsOrder != 0;
    // Orders and depths count from 1, so the limits are inclusive. With a maximum of 2, the first
    // hit is handled at order 1 and the second at order 2, and no third ray follows.
    parameters.reflectionOrder = 1;
    parameters.diffractionDepth = 1;
    parameters.remainingLength = m_maxPathLength;
    parameters.diffractionWeight = 1.0f;
    TraceRay(parameters, in_origin, direction, nullptr, nullptr, io_rays, io_pDiffractionRays, noParent,
             noParentDiffraction);
  } while (io_rays.GetNbCastedRays() - castAtStart <= in_numRays);

  // Edges seen last time and met again are kept; the others are kept while still in sight.
  VxEdgeInstanceSet& visible = io_rays.GetVisibleEdges();
  // Counts the former edges that end up in the new set, so that the rest of the set is what was
  // discovered. Say 5 edges were known and the casts meet 3 of them plus 1 new one, then 1 of the
  // other 2 proves still in sight: the set holds 5, kept is 4, and 1 edge is discovered.
  VxUInt32 kept = 0;
  for (VxEdgeInstanceSet::Iter it(&previousEdges); !it.Done(); it.Next()) {
    const VxEdgeInstance ei = it.GetEdgeInstance();
    if (visible.HasEdge(ei)) {
      ++kept;
      continue;
    }
    // Holds because TraceDiffractionRay does not add portal edges to the visible set.
    VX_ASSERT(!ei.edge->isPortalEdge);
    const Vec3f localOrigin = ei.geometry->WorldToLocalPosition(in_origin);
    // A zone ranked below ViewZone rules the edge out without the cost of an occlusion test; the
    // view zone and both shadow zones go on to that test.
    if (ei.edge->GetZone(localOrigin) < CVxDiffractionEdge::ViewZone) continue;
    float t = (localOrigin - ei.edge->start).Dot(ei.edge->direction);
    // The origin may stand beyond either end of the edge, so the nearest point is held on the edge
    // itself. For a length of 4, a t of -1 becomes 0 and a t of 6 becomes 4.
    t = t < 0.0f ? 0.0f : (t > ei.edge->length ? ei.edge->length : t);
    const Vec3d target =
        ei.geometry->LocalToWorldPosition(ei.edge->NudgeToViewZone(ei.edge->start + ei.edge->direction * t));
    if (!IsPathOccluded(in_origin, target, EdgeFilter<>(ei)) && visible.AddEdge(ei)) ++kept;
  }
  previousEdges.Term();
  m_discoveredEdges = visible.Length() - kept;
}

// Tests just the leg from the origin to the first source of a chain. The later legs run between
// stored hit points and do not change when the origin moves.
void CVxStochasticReflectionEngine::CleanRays(const Vec3d& in_origin, StochasticRayCollection& io_rays) {
  // The verdict per first source (its path ID), so that rays sharing a first plane or edge share
  // one occlusion test. First sources are few: a short list searched in order serves.
  struct Verdict {
    VxUInt32 key;
    bool bVisible;
  };
  VxArray<Verdict, const Verdict&, VxArrayAllocatorNoAlign<VxMemID_SpatialAudioPaths>> verdicts;
  StochasticRayCollection::Iterator it = io_rays.Begin();
  // End() is asked for again on each round because RemoveRaySwap shortens the collection during
  // the walk.
  while (it != io_rays.End()) {
    bool bVisible = false;
    // A ray without sources has nothing to be seen, keeps the false verdict and is removed.
    if (it->NumSources() > 0) {
      const StochasticSource& first = it->Source(0);
      // The first ray met with a given plane or edge has its hit point tested, and the result
      // stands for the later rays with the same key, even where their own hit points differ.
      const VxUInt32 key = first.isEdgeSource() ? first.getDiffractionEdge()->PathID() : first.getReflector()->PathID();
      const Verdict* pFound = nullptr;
      for (VxUInt32 i = 0; i < verdicts.Length(); ++i)
        if (verdicts[i].key == key) pFound = &verdicts[i];
      if (pFound) {
        bVisible = pFound->bVisible;
      } else {
        const VxGeometryInstance* pInst = first.getGeometryInstance();
        const Vec3d hit = pInst->LocalToWorldPosition(first.getHitPoint());
        if (first.isEdgeSource()) {
          // For an edge, the origin must also lie in one of the two shadow zones, numbered 0 and
          // 1. From any other zone the ray is dropped with no occlusion test.
          const int zone = first.getDiffractionEdge()->GetZone(pInst->WorldToLocalPosition(in_origin));
          if (zone >= 0) bVisible = !IsPathOccluded(in_origin, hit, EdgeFilter<>(first.getEdgeInstance()));
        } else {
          // The reflector itself is filtered out, since the leg ends right at its surface and
          // could otherwise be reported as blocked by it.
          bVisible = !IsPathOccluded(in_origin, hit, PlaneFilter<>(first.getReflector(), pInst));
        }
        verdicts.AddLast(Verdict{key, bVisible});  // unrecorded, the next ray tests again
      }
    }
    if (bVisible)
      ++it;
    else
      io_rays.RemoveRaySwap(it);  // the last ray moved here: examined next
  }
  verdicts.Term();
}

// Leaves io_results as it was when nothing is hit, so the distance the caller put there beforehand
// still holds as the length of the free ray.
template <class TFilter>
bool CVxStochasticReflectionEngine::FindNearestHit(const Vec3d& in_origin, const Vec3f& in_segment,
                                                   const TFilter& in_filter, RayHitResults& io_results) const {
  OcclusionCheckerWithHitTriangle<true, TFilter> checker(in_origin, in_segment, in_filter);
  m_pScene->SearchNearestTriangles(in_origin, in_segment, checker);
  if (!checker.HasHit() || checker.GetNumHitTriangles() == 0) return false;
  const VxGeometryInstance* pInst = checker.GetHitGeometryInstance(0);
  // The hit point from the shared segment parameter, in the first hit instance's frame (a tie in
  // another instance leaves the checker's last point in that other frame).
  const float t = checker.GetMinDistance();
  // Here t is a fraction of the segment and not a length: on a segment of (10,0,0), a t of 0.25
  // puts the hit 2.5 units from the origin.
  const Vec3d world = in_origin + ToD(in_segment) * (double)t;
  io_results.hit = true;
  io_results.hitPoint = pInst->WorldToLocalPosition(world);
  io_results.pInstance = pInst;
  io_results.pReflector = checker.getReflector(0);
  // Measured to the stored local point brought back to world space, so the distance is a true
  // length and agrees with the point that later steps use.
  io_results.distance = Length3(ToF(pInst->LocalToWorldPosition(io_results.hitPoint) - in_origin));
  return true;
}

// Makes one nearest-hit search that serves both the reflection and the diffraction step. Those
// steps call back here for the next leg, so a chain grows by recursion until an order, length or
// weight limit ends it.
void CVxStochasticReflectionEngine::TraceRay(RayTracingParameters in_parameters, const Vec3d& in_origin,
                                             const Vec3f& in_direction, const VxEdgeInstance* in_pPrevEdge,
                                             const Vec3f* in_pPrevDirection, StochasticRayCollection& io_rays,
                                             VxDiffractionRayCollection* io_pDiffractionRays,
                                             const VxStochasticRay& in_parentRay,
                                             const VxDiffractionRay& in_parentDiffractionRay) {
  float length = in_parameters.remainingLength;
  // With both kinds allowed, the search takes the longer of the two ray lengths, each capped by
  // what remains. For a remaining length of 50, a reflection length of 20 and a diffraction length
  // of 30, it searches 30 units; with only 10 remaining, it searches 10.
  if (in_parameters.reflectionsAllowed) length = m_reflectionRayLength < length ? m_reflectionRayLength : length;
  if (in_parameters.diffractionAllowed) {
    const float d = m_diffractionRayLength < in_parameters.remainingLength ? m_diffractionRayLength
                                                                           : in_parameters.remainingLength;
    length = d > length ? d : length;
  }
  RayHitResults results;
  // Preset for a miss: TraceDiffractionRay reads this distance whether or not a surface was hit.
  results.distance = length;
  // A ray that leaves an edge starts right beside it, so that edge is filtered out of the search.
  if (in_pPrevEdge)
    FindNearestHit(in_origin, in_direction * length, EdgeFilter<>(*in_pPrevEdge), results);
  else
    FindNearestHit(in_origin, in_direction * length, NoFilter(), results);

  if (in_parameters.reflectionsAllowed)
    TraceReflectionRay(in_parameters, results, in_origin, in_direction, in_pPrevEdge, in_pPrevDirection, io_rays,
                       io_pDiffractionRays, in_parentRay, in_parentDiffractionRay);
  // The parameters go by value, so the length and order spent in the reflection step above do not
  // reduce what the diffraction step starts with.
  if (in_parameters.diffractionAllowed)
    TraceDiffractionRay(in_parameters, results, in_origin, in_direction, in_pPrevEdge, in_pPrevDirection, io_rays,
                        io_pDiffractionRays, in_parentRay, in_parentDiffractionRay);
}

void CVxStochasticReflectionEngine::TraceReflectionRay(RayTracingParameters in_parameters,
                                                       const RayHitResults& in_results, const Vec3d& in_origin,
                                                       const Vec3f& in_direction, const VxEdgeInstance* in_pPrevEdge,
                                                       const Vec3f* in_pPrevDirection, StochasticRayCollection& io_rays,
                                                       VxDiffractionRayCollection* io_pDiffractionRays,
                                                       const VxStochasticRay& in_parentRay,
                                                       const VxDiffractionRay& in_parentDiffractionRay) {
  const float incomingLength = in_results.distance < m_reflectionRayLength ? in_results.distance : m_reflectionRayLength;
  if (!in_results.hit || in_parameters.reflectionOrder > m_maxReflectionOrder) return;
  const VxGeometryInstance* pInst = in_results.pInstance;
  const VxImageSourcePlane* pPlane = in_results.pReflector;
  if (!pPlane) return;
  const Vec3f& n = pPlane->Normal();
  const Vec3f incoming = pInst->WorldToLocalVector(in_direction * incomingLength);
  // Mirrors the vector about the plane: with normal (0,1,0), an incoming (1,-1,0) has a dot
  // product of -1 and leaves as (1,1,0).
  const Vec3f reflected = incoming - n * (2.0f * incoming.Dot(n));
  // The next search does not filter out this plane, so starting exactly on it could hit the same
  // wall again at once. The sign follows the reflected vector, which makes planes struck from
  // behind work too: a ray leaving against the normal starts on that side.
  const Vec3f adjusted = in_results.hitPoint + n * (reflected.Dot(n) > 0.0f ? kPlaneOffset : -kPlaneOffset);
  const Vec3d worldHit = pInst->LocalToWorldPosition(adjusted);
  // Normalized after the transform because the vector still carries the incoming length, and the
  // lengths below are applied to a unit direction.
  const Vec3f worldDirection = Normalize3(pInst->LocalToWorldVector(reflected));

  in_parameters.remainingLength -= Length3(ToF(worldHit - in_origin));
  const float segmentLength =
      in_parameters.remainingLength < m_reflectionRayLength ? in_parameters.remainingLength : m_reflectionRayLength;

  VxStochasticRay child;
  if (!io_rays.ComputeRay(in_parentRay, worldHit, worldDirection * segmentLength, pPlane, pInst, adjusted, child)) return;
  // A chain that is already stored is not added twice but is still followed, as its next leg may
  // find something new. Only a failure to store a new chain ends the branch.
  if (!io_rays.Exists(child) && !io_rays.AddRay(child)) return;

  if (in_parameters.reflectionOrder < m_maxReflectionOrder && in_parameters.remainingLength > 0.0f) {
    ++in_parameters.reflectionOrder;
    // Once a ray has reflected, it goes on by reflection alone. Diffraction followed by
    // reflections can be traced this way, but an edge is not searched for after a wall.
    in_parameters.diffractionAllowed = false;
    TraceRay(in_parameters, worldHit, worldDirection, in_pPrevEdge, in_pPrevDirection, io_rays, io_pDiffractionRays,
             child, in_parentDiffractionRay);
  }
}

// Without a previous edge the ray comes from the origin, and this step also records the visible
// edges. With one, it looks for a second edge that the path can bend round after the first.
void CVxStochasticReflectionEngine::TraceDiffractionRay(RayTracingParameters in_parameters,
                                                        const RayHitResults& in_results, const Vec3d& in_origin,
                                                        const Vec3f& in_direction, const VxEdgeInstance* in_pPrevEdge,
                                                        const Vec3f* in_pPrevDirection, StochasticRayCollection& io_rays,
                                                        VxDiffractionRayCollection* io_pDiffractionRays,
                                                        const VxStochasticRay& in_parentRay,
                                                        const VxDiffractionRay& in_parentDiffractionRay) {
  // Cleared in this copy alone; FastEdgeProcessing decides again, from the depth reached, whether
  // reflections may follow the edge.
  in_parameters.reflectionsAllowed = false;
  // Stops the edge search at the wall the ray hit, so edges behind it are not collected.
  const float searchLength = in_results.distance < m_diffractionRayLength ? in_results.distance : m_diffractionRayLength;
  const Vec3f segment = in_direction * searchLength;
  EdgeCollectorSIMD<CollectorEdgeFilter> collector(
      in_origin, segment, in_pPrevEdge ? CollectorEdgeFilter(*in_pPrevEdge) : CollectorEdgeFilter());
  m_pScene->SearchEdges(in_origin, segment, collector);
  const auto& edges = collector.GetEdges();

  if (!in_pPrevEdge) {
    VX_ASSERT(in_parameters.diffractionDepth == 1);
    for (VxUInt32 i = 0; i < edges.Length(); ++i) {
      const VxEdgeInstance& ei = edges[i].edgeInstance;
      const CVxDiffractionEdge& edge = *ei.edge;
      const int zone = edge.GetZone(ei.geometry->WorldToLocalPosition(in_origin));
      // Edges are recorded from the view zone as well as from the shadow zones, but further down
      // the ray is bent round an edge only when the origin is in a shadow zone.
      if (zone == CVxDiffractionEdge::InsideZone) continue;
      const Vec3f p = ProjectOnEdgeLine(edge, edges[i].point);
      const Vec3d pWorld = ei.geometry->LocalToWorldPosition(p);
      if (IsPathOccluded(in_origin, pWorld, EdgeFilter<>(ei))) continue;
      if (!edge.isPortalEdge) io_rays.GetVisibleEdges().AddEdge(ei);  // a failure only forgets it
      if (zone >= 0)
        FastEdgeProcessing(in_parameters, in_origin, ToF(pWorld - in_origin), ei, zone, p, nullptr, nullptr, io_rays,
                           io_pDiffractionRays, in_parentRay, in_parentDiffractionRay);
    }
    return;
  }

  VX_ASSERT(in_parameters.diffractionDepth > 1);
  const VxEdgeInstance& e0 = *in_pPrevEdge;
  for (VxUInt32 i = 0; i < edges.Length(); ++i) {
    const VxEdgeInstance& ei = edges[i].edgeInstance;
    const CVxDiffractionEdge& edge = *ei.edge;
    // Past the first edge, portal edges are used only while reflections are enabled and the depth
    // is within the order allowed for diffraction on reflections.
    if (edge.isPortalEdge &&
        !(m_maxReflectionOrder != 0 && in_parameters.diffractionDepth <= m_diffractionOnReflectionsOrder))
      continue;
    const int zone = edge.GetZone(ei.geometry->WorldToLocalPosition(in_origin));
    if (zone < 0) continue;
    const Vec3f p = ProjectOnEdgeLine(edge, edges[i].point);
    // Moves the end point to the origin's side of the edge, so that the zone and occlusion tests
    // below do not work with a point lying exactly on the geometry.
    const Vec3f pn = edge.NudgeToShadowZone(p, zone);
    const Vec3d pnWorld = ei.geometry->LocalToWorldPosition(pn);
    const int z0 = e0.edge->GetZone(e0.geometry->WorldToLocalPosition(pnWorld));
    // The new point must lie in a shadow zone of the previous edge, otherwise the path would have
    // no need to bend there.
    if (z0 < 0) continue;
    const Vec3f w = ToF(pnWorld - in_origin);
    if (in_pPrevDirection) {
      // The first vector is the direction leaving the previous edge and the second the direction
      // that arrived at it. Both are taken in that edge's frame, and their order in the test
      // depends on the shadow zone the path leaves into.
      const Vec3f a = Normalize3(e0.geometry->WorldToLocalVector(w));
      const Vec3f b = Normalize3(e0.geometry->WorldToLocalVector(*in_pPrevDirection));
      const bool bShadow = z0 == 0 ? e0.edge->InShadowZoneQuick_vec(a, b) : e0.edge->InShadowZoneQuick_vec(b, a);
      in_parameters.diffractionAllowed = in_parameters.diffractionAllowed && bShadow;
    }
    // Both edges are filtered out, since the segment starts beside one and ends beside the other.
    if (!IsSegmentOccluded(in_origin, w, TwoEdgeFilter(ei, e0)))
      FastEdgeProcessing(in_parameters, in_origin, w, ei, zone, p, &e0, in_pPrevDirection, io_rays,
                         io_pDiffractionRays, in_parentRay, in_parentDiffractionRay);
  }
}

// Records the link between two successive edges, charges the leg against the ray's budgets, then
// picks a random direction round the edge and hands the new ray to TraceRay.
void CVxStochasticReflectionEngine::FastEdgeProcessing(RayTracingParameters in_parameters, const Vec3d& in_origin,
                                                       const Vec3f& in_v, const VxEdgeInstance& in_edge,
                                                       int in_originZone, const Vec3f& in_point,
                                                       const VxEdgeInstance* in_pPrevEdge,
                                                       const Vec3f* in_pPrevDirection, StochasticRayCollection& io_rays,
                                                       VxDiffractionRayCollection* io_pDiffractionRays,
                                                       const VxStochasticRay& in_parentRay,
                                                       const VxDiffractionRay& in_parentDiffractionRay) {
  VX_ASSERT(in_originZone >= 0);
  (void)in_origin;  // the ray leaves from the nudged point on the edge
  const CVxDiffractionEdge& edge = *in_edge.edge;
  const VxGeometryInstance* pInst = in_edge.geometry;
  // Comes before the depth, length and weight limits, so the edge graph gains the link even when
  // the ray itself stops here. The two zones tell where the ends of this edge lie as seen from the
  // previous one.
  if (in_pPrevEdge) {
    const VxGeometryInstance* pInst0 = in_pPrevEdge->geometry;
    const int zoneStart = in_pPrevEdge->edge->GetZone(pInst0->WorldToLocalPosition(pInst->LocalToWorldPosition(edge.start)));
    const int zoneEnd = in_pPrevEdge->edge->GetZone(pInst0->WorldToLocalPosition(pInst->LocalToWorldPosition(edge.End())));
    CVxEdgeGraph::AddLink(*in_pPrevEdge, in_edge, zoneStart, zoneEnd);
  }
  const VxUInt32 direct = m_bDirectPathDiffraction ? m_maxDiffractionOrder : 0;
  // The larger order sets the limit. With a diffraction order of 4 and an order on reflections of
  // 2, the limit is 4 when direct path diffraction is on and 2 when it is off.
  const VxUInt32 maxDepth = direct > m_diffractionOnReflectionsOrder ? direct : m_diffractionOnReflectionsOrder;
  if (in_parameters.diffractionDepth > maxDepth) return;

  const float l = Length3(in_v);
  in_parameters.remainingLength -= l;
  // Written as a negated test so that a NaN length also ends the ray. A zero leg must stop here
  // because the next line divides by it.
  if (!(in_parameters.remainingLength > 0.0f && l > 0.0f)) return;
  const Vec3f d = in_v * (1.0f / l);
  if (in_pPrevDirection) {
    // The turn taken at the previous edge spends weight; a rounded cosine past ±1 must not
    // give NaN here, which would pass the test below as a full weight.
    in_parameters.diffractionWeight -= ACos(in_pPrevDirection->Dot(d)) / kPi;
    // The weight starts at 1 and a right-angle turn costs 0.5, so a second one brings it to 0 and
    // ends the ray. The turn at an edge is charged when the following edge is reached, so the
    // first edge costs nothing yet.
    if (!(in_parameters.diffractionWeight > 0.0f)) return;
  }
  // The new ray starts in the shadow zone opposite the one it came from, which is the side it is
  // about to travel into.
  const Vec3f nudged = edge.NudgeToShadowZone(in_point, CVxDiffractionEdge::OtherShadowZone(in_originZone));
  const Vec3d newOrigin = pInst->LocalToWorldPosition(nudged);

  const Vec3f e = Normalize3(pInst->LocalToWorldVector(edge.direction));
  Vec3f n = Normalize3(e.Cross(in_v));
  // The cross product is perpendicular to both the edge and the ray, and its sign depends on the
  // side the ray comes from. Flipping it for zone 0 makes it comparable with the normal of the far
  // face chosen below.
  if (in_originZone == 0) n = Neg(n);
  const Vec3f f = Normalize3(pInst->LocalToWorldVector(in_originZone == 0 ? edge.normal1 : edge.normal0));
  const float opening = ACos(n.Dot(f));
  // The opening is the largest turn, and the drawn weight takes a share of it: an opening of 90
  // degrees and a weight of 0.5 give a turn of 45 degrees, or -45 when coming from zone 1. A
  // weight of 0 goes straight on.
  float angle = opening * in_parameters.generator.NextDiffractionWeight();
  if (in_originZone == 1) angle = -angle;
  // Rotating about the edge keeps the angle between ray and edge unchanged, as diffraction at a
  // straight edge requires.
  const Vec3f newDirection = Normalize3(VX::SpatialAudio::RotateAboutAxis(in_v, e, angle));
  const float segLength =
      m_diffractionRayLength < in_parameters.remainingLength ? m_diffractionRayLength : in_parameters.remainingLength;
  const Vec3f segment = newDirection * segLength;

  // Read before the depth goes up, so an order of 2 lets reflections follow the first and second
  // edges but not the third.
  in_parameters.reflectionsAllowed = m_diffractionOnReflectionsOrder >= in_parameters.diffractionDepth;
  ++in_parameters.diffractionDepth;

  VxStochasticRay child;
  // When reflections may not follow, this edge is not added to the chain and the parent's chain is
  // passed on unchanged.
  const VxStochasticRay* pChild = &in_parentRay;
  if (in_parameters.reflectionsAllowed) {
    if (!io_rays.ComputeRay(in_parentRay, newOrigin, segment, &edge, pInst, in_originZone, nudged, child)) return;
    if (!io_rays.Exists(child) && !io_rays.AddRay(child)) return;
    pChild = &child;
  }
  VxDiffractionRay childDiffraction;
  const VxDiffractionRay* pChildDiffraction = &in_parentDiffractionRay;
  // Diffraction rays are recorded only when the caller supplied a collection; without one the
  // tracing goes on with the parent record.
  if (in_parameters.diffractionAllowed && io_pDiffractionRays) {
    VxDiffractionRay* pAdded = io_pDiffractionRays->AddRay(newOrigin, segment, &in_parentDiffractionRay);
    if (!pAdded) return;
    childDiffraction = *pAdded;  // the collection may move its rays as it grows
    pChildDiffraction = &childDiffraction;
  }
  // Passes the addresses of the caller's edge and of the local d. They stay valid because the
  // recursion returns before either goes out of scope, so nothing below may keep them.
  TraceRay(in_parameters, newOrigin, newDirection, &in_edge, &d, io_rays, io_pDiffractionRays, *pChild,
           *pChildDiffraction);
}
