// The path half of the stochastic ray engine: per target, the chains kept from earlier frames are
// revalidated and, when blocked, bent round an edge of the occluder; then the origin's new rays
// are tried; then the edge-path search adds pure diffraction paths.
#include "spatial/VxOcclusionChecker.h"
#include "spatial/paths/VxEdgePathSearch.h"
#include "spatial/paths/VxStochasticReflectionEngine.h"

#include "base/VxPlatform.h"

using VX::SpatialAudio::Length3;
using VX::SpatialAudio::Normalize3;

namespace {
// Narrows to single precision. Callers here pass differences of positions, so the loss scales with
// the length of the leg and not with the distance from the world origin.
Vec3f ToF(const Vec3d& in_v) { return Vec3f((float)in_v.x, (float)in_v.y, (float)in_v.z); }

// A repaired chain holds one source more, and an edge search may add more up to the record's
// eight points.
constexpr VxUInt32 kMaxRepairableSources = 7;
}  // namespace

// Runs the path work for one listener or portal origin against one emitter and returns the time it
// took. The scene is stored first because the validation and repair methods read m_pScene. A null
// scene or a non-finite end skips the work and leaves io_info untouched.
float CVxStochasticReflectionEngine::ComputePaths(const Vec3d& in_origin, const StochasticRayCollection& in_rays,
                                                  EmitterInfo& io_info, VxScene* in_pScene) {
  VxInt64 start = 0, end = 0;
  VXPLATFORM::PerformanceCounter(&start);
  m_pScene = in_pScene;
  // No path joins ends that are not finite positions; what is kept waits for a finite frame.
  const Vec3f zero(0.0f, 0.0f, 0.0f);
  if (m_pScene && VxScene::IsFiniteSegment(in_origin, zero) && VxScene::IsFiniteSegment(io_info.position, zero))
    ValidatePaths(in_origin, in_rays, io_info);
  VXPLATFORM::PerformanceCounter(&end);
  return VXPLATFORM::Elapsed(end, start);
}

// Order matters: the chains kept from earlier frames are settled first, so that AddValidPath can
// recognise a new ray that repeats one of them. The edge search runs last and does not depend on
// reflections being enabled.
void CVxStochasticReflectionEngine::ValidatePaths(const Vec3d& in_origin, const StochasticRayCollection& in_rays,
                                                  EmitterInfo& io_info) {
  VX_ASSERT(!io_info.diffractionPaths.IsOutOfRange());
  if (io_info.enableReflections) {
    ValidateExistingPaths(in_origin, io_info);
    for (VxUInt32 i = 0; i < in_rays.Length(); ++i) {
      const VxStochasticRay& ray = in_rays[i];
      // Pure diffraction chains are left out here because the kept collection must hold none;
      // ValidateExistingPaths asserts this on the next pass.
      if (ray.NumSources() > 0 && !ray.IsDirectDiffractionPath()) AddValidPath(in_origin, io_info, ray);
    }
  }
  if (m_bDirectPathDiffraction && io_info.enableDiffraction && m_maxDiffractionOrder != 0) {
    VxEdgeInstanceSet startEdges;
    VxEdgeInstanceSet& used = io_info.stochasticPaths.GetVisibleEdges();
    // The start set joins the edges seen by this frame's rays with those remembered from before.
    // It has to be a separate set, since the remembered one is emptied and then handed to the
    // search. If either union fails, the search is skipped and the remembered edges stay.
    if (startEdges.UnionSet(in_rays.GetVisibleEdges()) && startEdges.UnionSet(used)) {
      used.Term();
      CVxEdgePathSearch search(m_pScene);
      search.Search(in_origin, startEdges, used, io_info.position, io_info.diffractionPaths, m_maxDiffractionOrder, 8,
                    io_info.maxDistance);
    }
    startEdges.Term();
  }
}

// Rebuilds the kept collection: each old chain is revalidated or repaired into a fresh collection,
// and its measured path goes to reflectionPaths. Chains that fail are dropped simply by not being
// copied across.
void CVxStochasticReflectionEngine::ValidateExistingPaths(const Vec3d& in_origin, EmitterInfo& io_info) {
  VX_ASSERT(io_info.enableReflections);
  StochasticRayCollection kept;
  const StochasticRayCollection& previous = io_info.stochasticPaths;
  for (VxUInt32 i = 0; i < previous.Length(); ++i) {
    const VxStochasticRay& ray = previous[i];
    if (ray.NumSources() == 0) continue;
    VX_ASSERT(!ray.IsDirectDiffractionPath());
    VxReflectionPath path;
    VxStochasticRay repaired;
    // Two old chains can become the same one after repair, so the duplicate test is made on the
    // repaired chain, not on the old one.
    if (!ValidateExistingPath(io_info, in_origin, ray, path, repaired) || kept.Exists(repaired)) continue;
    // Written as a negated less-than so that a NaN length is refused along with one that reaches
    // maxDistance.
    if (!(path.ComputePathLength(in_origin, io_info.position) < io_info.maxDistance)) continue;
    if (kept.AddRay(repaired)) io_info.reflectionPaths.Add(path);  // neither kept when memory fails
  }
  kept.SetScene(previous.GetScene());
  // The swap waits until the loop is over, because previous and ray refer into the collection
  // being replaced.
  io_info.stochasticPaths.Transfer(kept);
  kept.Term();
}

// Returns true with out_ray and out_path describing a valid chain, either the old one unchanged or
// an altered copy. Source 0 is the one nearest the listener and the last is nearest the emitter.
// On false both outputs may hold leftovers of a failed attempt and must not be used.
bool CVxStochasticReflectionEngine::ValidateExistingPath(EmitterInfo& io_info, const Vec3d& in_origin,
                                                         const VxStochasticRay& in_ray, VxReflectionPath& out_path,
                                                         VxStochasticRay& out_ray) {
  Vec3d x(0.0, 0.0, 0.0);
  const VxImageSourcePlane* pPlane = nullptr;
  const VxGeometryInstance* pInstance = nullptr;
  const ValidationStatus status = ValidatePath(io_info.position, in_origin, in_ray, out_path, &x, &pPlane, &pInstance);
  if (status == Status_Valid) return out_ray.Copy(in_ray);
  if (status == Status_ListenerBendRejected) {
    // Dropping the source next to the listener needs a second one to remain; a chain of one would
    // be left empty.
    if (in_ray.NumSources() <= 1 || !out_ray.Copy(in_ray)) return false;
    out_ray.RemoveSource(0);
    return ValidatePath(io_info.position, in_origin, out_ray, out_path) == Status_Valid;
  }
  if (status != Status_OccludedAtListener && status != Status_OccludedAtEmitter) return false;

  // Bend the path round an edge of whatever blocks the leg F → X.
  const Vec3d f = status == Status_OccludedAtListener ? in_origin : io_info.position;
  // F is the blocked end, listener or emitter, and X the point its leg should reach. The leg is
  // cast to a nudged X, and the filter is given the plane and instance that go with X.
  const Vec3d xn = VX::SpatialAudio::NudgeFromPlane(pPlane, pInstance, x, f);
  const Vec3d d = xn - f;
  OcclusionCheckerWithHitTriangle<true, PlaneFilter<>> checker(f, ToF(d), PlaneFilter<>(pPlane, pInstance));
  m_pScene->SearchNearestTriangles(f, ToF(d), checker);
  if (!checker.HasHit()) return false;
  for (VxUInt32 h = 0; h < checker.GetNumHitTriangles(); ++h) {
    const VxImageSourcePlane* r = checker.getReflector(h);
    const VxGeometryInstance* j = checker.GetHitGeometryInstance(h);
    if (!r || !j) continue;
    // Edge zones are tested in the instance's own space, so F is converted again for each hit
    // instance.
    const Vec3f fLocal = j->WorldToLocalPosition(f);
    for (VxUInt32 e = 0; e < r->NumEdges(); ++e) {
      const CVxDiffractionEdge* pEdge = r->Edge(e);
      if (!pEdge->IsEnabled()) continue;
      const int z = pEdge->GetZone(fLocal);
      // A zone of 0 or 1 puts F on one side of the edge, where a bend round it can be tried. The
      // first edge that yields a valid chain ends the whole search.
      if (z >= 0) {
        if (TryRepairAt(status, io_info, VxEdgeInstance{pEdge, j}, in_origin, d, x, fLocal, in_ray, out_path, out_ray))
          return true;
      } else if (z == CVxDiffractionEdge::ViewZone) {
        // F sees both faces: the edges of the neighbouring face's plane may still bend the path.
        const VxImageSourceTriangle* pOther = (pEdge->surf0 && pEdge->surf0->pPlane == r) ? pEdge->surf1 : pEdge->surf0;
        const VxImageSourcePlane* q = pOther ? pOther->pPlane : nullptr;
        for (VxUInt32 k = 0; q && k < q->NumEdges(); ++k) {
          const CVxDiffractionEdge* pNext = q->Edge(k);
          // The shared edge is skipped because F has just been found in its view zone.
          if (pNext == pEdge || !pNext->IsEnabled()) continue;
          const int zn = pNext->GetZone(fLocal);
          if ((zn == 0 || zn == 1) &&
              TryRepairAt(status, io_info, VxEdgeInstance{pNext, j}, in_origin, d, x, fLocal, in_ray, out_path, out_ray))
            return true;
        }
      }
    }
    // Portal edges come from the instance rather than from the plane's own edge list, and are
    // tried only after that list has given nothing.
    VxUInt32 numPortalEdges = 0;
    CVxDiffractionEdge* const* ppPortalEdges = j->GetPortalEdges(r, numPortalEdges);
    for (VxUInt32 e = 0; e < numPortalEdges; ++e) {
      const int z = ppPortalEdges[e]->GetZone(fLocal);
      if ((z == 0 || z == 1) && TryRepairAt(status, io_info, VxEdgeInstance{ppPortalEdges[e], j}, in_origin, d, x, fLocal,
                                            in_ray, out_path, out_ray))
        return true;
    }
  }
  return false;
}

bool CVxStochasticReflectionEngine::TryRepairAt(ValidationStatus in_status, EmitterInfo& io_info,
                                                const VxEdgeInstance& in_edge, const Vec3d& in_origin,
                                                const Vec3d& in_direction, const Vec3d& in_occlusionPoint,
                                                const Vec3f& in_fLocal, const VxStochasticRay& in_ray,
                                                VxReflectionPath& out_path, VxStochasticRay& out_ray) {
  // Each attempt starts from a new copy, because a failed one leaves its inserted sources in
  // out_ray.
  if (!out_ray.Copy(in_ray)) return false;
  return ExtendReflectionWithDiffraction(in_status, io_info, in_edge, in_edge.edge->GetZone(in_fLocal), in_origin,
                                         in_direction, in_occlusionPoint, out_path, out_ray);
}

// Inserts the edge at the blocked end of the chain and validates. If that fails, it searches for
// further edges between the new edge and the occlusion point and validates once more. io_ray is
// altered even when the result is false.
bool CVxStochasticReflectionEngine::ExtendReflectionWithDiffraction(ValidationStatus in_status, EmitterInfo& io_info,
                                                                    const VxEdgeInstance& in_edge, int in_zone,
                                                                    const Vec3d& in_origin, const Vec3d& in_direction,
                                                                    const Vec3d& in_occlusionPoint,
                                                                    VxReflectionPath& out_path, VxStochasticRay& io_ray) {
  if (io_ray.NumSources() >= kMaxRepairableSources) return false;
  const bool bAtListener = in_status == Status_OccludedAtListener;
  const Vec3d f = bAtListener ? in_origin : io_info.position;
  const VxGeometryInstance* pInst = in_edge.geometry;
  Vec3f t;
  // The leg is given to the edge as two local points, F and F plus the direction. The resulting
  // point t is local as well, which is why the hit point is taken back to world space below.
  if (!in_edge.edge->FindDiffractionPt(pInst->WorldToLocalPosition(f), pInst->WorldToLocalPosition(f + in_direction), t))
    return false;
  StochasticSource* pSource = io_ray.InsertSource(bAtListener ? 0 : io_ray.NumSources());
  if (!pSource) return false;
  pSource->setDiffractionEdge(in_edge.edge, pInst, in_zone, t);

  if (ValidatePath(io_info.position, in_origin, io_ray, out_path) != Status_Valid) {
    const VxUInt32 n = io_ray.NumSources();
    // The inserted edge already counts in n. A chain of 6 has become 7, leaving a budget of 1 and
    // a full record of 8.
    const VxUInt32 budget = n > 7 ? 0 : 8 - n;
    if (budget == 0) return false;
    VxStochasticRay found;
    CVxEdgePathSearch search(m_pScene);
    if (!search.Search(f, in_edge, in_occlusionPoint, found, budget, io_info.maxDistance)) return false;
    // Walking backwards puts found source 0 next to the new edge E at either end. With found A, B,
    // the listener end E, S becomes E, B, S and then E, A, B, S; the emitter end S, E becomes S,
    // B, E and then S, B, A, E.
    for (VxUInt32 i = found.NumSources(); i-- > 0;) {
      StochasticSource* pChain = io_ray.InsertSource(bAtListener ? 1 : io_ray.NumSources() - 1);
      if (!pChain) return false;
      *pChain = found.Source(i);
    }
    if (ValidatePath(io_info.position, in_origin, io_ray, out_path) != Status_Valid) return false;
  }
  // The ray must again leave from the last source towards the emitter, as the chain may now end
  // elsewhere. The direction is not normalised.
  const StochasticSource& last = io_ray.Source(io_ray.NumSources() - 1);
  io_ray.m_rayOrigin = last.getGeometryInstance()->LocalToWorldPosition(last.getHitPoint());
  io_ray.m_rayDirection = ToF(io_info.position - io_ray.m_rayOrigin);
  return true;
}

// Tries a new ray as it stands, then, if it was not added and ends at an edge, tries to carry it
// on to the emitter through more edges. Either way a chain is stored only once its path has
// validated and is shorter than maxDistance.
void CVxStochasticReflectionEngine::AddValidPath(const Vec3d& in_origin, EmitterInfo& io_info,
                                                 const VxStochasticRay& in_ray) {
  VX_ASSERT(io_info.enableReflections);
  VX_ASSERT(!in_ray.IsDirectDiffractionPath());
  StochasticRayCollection& kept = io_info.stochasticPaths;
  bool bAdded = false;
  const StochasticSource& last = in_ray.Source(in_ray.NumSources() - 1);
  const VxGeometryInstance* pInst = last.getGeometryInstance();
  if (!kept.Exists(in_ray)) {
    bool bFaces = false;
    if (last.isEdgeSource()) {
      const int z = last.getDiffractionEdge()->GetZone(pInst->WorldToLocalPosition(io_info.position));
      // For an edge, the emitter must lie in the zone opposite the recorded one: with zone 0
      // stored, only zone 1 passes.
      bFaces = last.getDiffractionEdge()->IsEnabled() && (z == 0 || z == 1) && z != last.getDiffractionZone();
    } else {
      const VxImageSourcePlane* p = last.getReflector();
      const Vec3f nw = pInst->LocalToWorldVector(p->Normal());
      const Vec3d q = pInst->LocalToWorldPosition(p->Position());
      const float side = nw.Dot(Normalize3(ToF(io_info.position - q)));
      // For a reflector, the emitter must be on the side the ray leaves towards. With normal (0,
      // 0, 1), a plane at z = 0 and a ray going up, an emitter at z = 2 passes and one at z = -1
      // does not. This spares a full validation.
      bFaces = nw.Dot(in_ray.m_rayDirection) > 0.0f ? side > 0.0f : side < 0.0f;
    }
    VxReflectionPath path;
    // AddRay stands last because it changes the collection; the tests before it must all have
    // passed.
    if (bFaces && ValidatePath(io_info.position, in_origin, in_ray, path) == Status_Valid &&
        path.ComputePathLength(in_origin, io_info.position) < io_info.maxDistance && kept.AddRay(in_ray)) {
      io_info.reflectionPaths.Add(path);
      bAdded = true;
    }
  }
  if (bAdded || m_diffractionOnReflectionsOrder == 0) return;
  if (!last.isEdgeSource() || !last.getDiffractionEdge()->IsEnabled()) return;
  VxStochasticRay extended;
  if (!extended.Copy(in_ray)) return;
  const VxUInt32 n = extended.NumSources();
  // The test on n keeps the unsigned subtraction from wrapping. Five sources leave a budget of 3.
  const VxUInt32 budget = n > 7 ? 0 : 8 - n;
  if (budget == 0) return;
  CVxEdgePathSearch search(m_pScene);
  // The new edges go straight into the copy, since they belong at its emitter end; a repair needs
  // a separate chain because its edges go inside.
  if (!search.Search(extended.m_rayOrigin, last.getEdgeInstance(), io_info.position, extended, budget,
                     io_info.maxDistance))
    return;
  // The extended chain differs from in_ray, so the earlier duplicate test does not cover it.
  if (SearchStochasticPath(kept, extended)) return;
  VxReflectionPath path;
  if (ValidatePath(io_info.position, in_origin, extended, path) == Status_Valid &&
      path.ComputePathLength(in_origin, io_info.position) < io_info.maxDistance && kept.AddRay(extended))
    io_info.reflectionPaths.Add(path);
}
