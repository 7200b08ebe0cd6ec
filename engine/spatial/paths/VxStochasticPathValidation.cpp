// The validation of stored chains: the image-source method rebuilds a chain's points for an
// emitter and a listener, each point on a real triangle of its plane or on its edge, each leg
// tested for occluders; a reflection point that misses its polygon near one of the polygon's
// edges goes on as a view-zone diffraction there, with a level loss.
#include <cmath>

#include "spatial/paths/VxIntersectTriArray.h"
#include "spatial/paths/VxStochasticReflectionEngine.h"

using VX::SpatialAudio::ACos;
using VX::SpatialAudio::Length3;
using VX::SpatialAudio::Normalize3;
using VX::SpatialAudio::NudgeFromPlane;

namespace {
// Bends are stored as fractions of this half turn, so a right-angle turn counts as 0.5.
constexpr float kPi = 3.1415927f;
// World-space distance by which the end of a leg is moved off the plane or edge it stands on, so
// that the occlusion test starts clear of that geometry.
constexpr float kNudge = 1e-4f;

Vec3f ToF(const Vec3d& in_v) { return Vec3f((float)in_v.x, (float)in_v.y, (float)in_v.z); }
Vec3d ToD(const Vec3f& in_v) { return Vec3d(in_v.x, in_v.y, in_v.z); }

bool IsFinite(const Vec3f& in_v) { return std::isfinite(in_v.x) && std::isfinite(in_v.y) && std::isfinite(in_v.z); }

// Compares edges by pointer. A null plane holds no edge, which covers the first point of a path,
// where no plane comes before.
bool PlaneHasEdge(const VxImageSourcePlane* in_pPlane, const CVxDiffractionEdge* in_pEdge) {
  if (!in_pPlane) return false;
  for (VxUInt32 i = 0; i < in_pPlane->NumEdges(); ++i)
    if (in_pPlane->Edge(i) == in_pEdge) return true;
  return false;
}

// Where the segment point → image crosses the plane on one of its triangles (local frame).
const VxAcousticSurface* ValidateImageSource(const Vec3f& in_point, const Vec3f& in_image,
                                             const VxImageSourcePlane* in_pPlane, const VxGeometryInstance* in_pInstance,
                                             Vec3f& out_hit) {
  Vec3f hit;
  auto tri = [in_pPlane](VxUInt32 i) { return in_pPlane->Triangle(i); };
  // The direction is the whole vector to the image, not a unit vector. It is taken in the
  // instance's frame, so both points must already be local.
  const VxImageSourceTriangle* pTri =
      VX::SpatialAudio::IntersectTriArray(tri, in_pPlane->NumTriangles(), in_point, hit, in_image - in_point);
  if (!pTri) return nullptr;
  VX_ASSERT(IsFinite(hit));
  // A hit inside a portal counts as a miss. The caller then gets null, as for a ray that passes
  // beside the polygon, and goes on to look for a view-zone edge, which may be one of the portal's
  // own. out_hit stays unwritten in both cases.
  if (in_pInstance->TriangleIntersectsPortal(pTri, hit)) return nullptr;
  out_hit = hit;
  return &pTri->GetAcousticSurface();
}

// Scores a view-zone diffraction at one edge of the plane whose polygon the reflection missed:
// 1 when the path goes straight past the edge, falling with the bend relative to the grazing
// angle. Ties keep the edge scored first.
bool EvalViewZoneDiffractionEdge(const CVxDiffractionEdge* in_pEdge, const Vec3f& in_p, const Vec3f& in_q,
                                 const VxImageSourcePlane* in_pPlane, const VxImageSourcePlane* in_pPrevPlane,
                                 float& io_bestScore, float& io_bestBend, const VxGeometryInstance* in_pInstance,
                                 const CVxDiffractionEdge*& io_pBestEdge, Vec3f& out_hit,
                                 const VxAcousticSurface*& out_pSurface) {
  const CVxDiffractionEdge& edge = *in_pEdge;
  // An edge that also bounds the previous reflector is passed over: the path has just left that
  // plane, and the edge they share belongs to both.
  if (PlaneHasEdge(in_pPrevPlane, in_pEdge)) return false;
  const Vec3f& s = edge.start;
  const Vec3f& pn = in_pPlane->Normal();
  Vec3f n, u;
  const VxImageSourceTriangle* pFace = nullptr;
  // A face qualifies when both points are strictly in front of it and it is parallel to the
  // reflecting plane, facing either way: the cosine may differ from 1 by less than 0.001, about
  // 2.5 degrees. The second face is tried when the first does not qualify, with the cross product
  // reversed so that u mirrors the first case.
  if ((in_q - s).Dot(edge.normal0) > 0.0f && (in_p - s).Dot(edge.normal0) > 0.0f &&
      std::fabs(std::fabs(edge.normal0.Dot(pn)) - 1.0f) < 0.001f) {
    n = edge.normal0;
    u = edge.direction.Cross(edge.normal0);
    pFace = edge.surf0;
  } else if ((in_q - s).Dot(edge.normal1) > 0.0f && (in_p - s).Dot(edge.normal1) > 0.0f &&
             std::fabs(std::fabs(edge.normal1.Dot(pn)) - 1.0f) < 0.001f) {
    n = edge.normal1;
    u = edge.normal1.Cross(edge.direction);
    pFace = edge.surf1;
  } else {
    return false;
  }
  // Signed distances of the two points from the edge, measured along the face. Opposite signs mean
  // that the path crosses over the edge line; the same sign means that it turns back on one side.
  const float a = (in_q - s).Dot(u), b = (in_p - s).Dot(u);
  if (a < 0.0f && b < 0.0f) return false;
  Vec3f t;
  if (!edge.FindDiffractionPt(in_p, in_q, t)) return false;
  const Vec3f v1 = in_pInstance->LocalToWorldVector(in_p - t);
  const Vec3f v2 = in_pInstance->LocalToWorldVector(in_q - t);
  const float l1 = Length3(v1), l2 = Length3(v2);
  // Written as a negated test so that a NaN length is refused along with a point that nearly
  // touches the edge, before the divisions below.
  if (!(l1 > 0.001f && l2 > 0.001f)) return false;
  const Vec3f nw = Normalize3(in_pInstance->LocalToWorldVector(n));
  const float theta1 = ACos(nw.Dot(v1) / l1), theta2 = ACos(nw.Dot(v2) / l2);
  const float halfPi = kPi * 0.5f;
  float base, c;
  // The angles are measured from the face normal. On opposite sides they are subtracted: 60 and 30
  // degrees give c = 30 and base = 60, a ratio of 0.5 and a score of 0.75. On the same side they
  // add up: c = 90, base = 120, a ratio of 0.75 and a score of about 0.44. Equal angles on
  // opposite sides give c = 0 and the full score of 1.
  if (theta2 < theta1) {
    base = a * b < 0.0f ? halfPi - theta2 : halfPi + theta2;
    c = a * b < 0.0f ? theta1 - theta2 : theta1 + theta2;
  } else {
    base = a * b < 0.0f ? halfPi - theta1 : halfPi + theta1;
    c = a * b < 0.0f ? theta2 - theta1 : theta1 + theta2;
  }
  const float ratio = c / base;
  const float score = 1.0f - ratio * ratio;
  // The negated comparison also turns away a NaN score. The outputs below change together, so they
  // describe one and the same edge whichever candidate wins.
  if (!(score > io_bestScore)) return false;
  io_bestScore = score;
  // The bend as a fraction of a half turn: the 30 degrees of the example above become about 0.17.
  io_bestBend = c / kPi;
  out_hit = t;
  // The surface comes from the face that qualified, and stays null when the edge has no triangle
  // on that side.
  out_pSurface = pFace ? &pFace->GetAcousticSurface() : nullptr;
  io_pBestEdge = in_pEdge;
  return true;
}

// Tries the enabled edges of the plane, then those of the portals on it, and keeps the best score.
// in_p is the last path point and in_q the image that the reflected leg heads for, both in the
// instance's frame.
const CVxDiffractionEdge* FindViewZoneDiffractionEdge(const Vec3f& in_p, const Vec3f& in_q, const Vec3f& in_image,
                                                      const VxImageSourcePlane* in_pPlane,
                                                      const VxGeometryInstance* in_pInstance,
                                                      const VxImageSourcePlane* in_pPrevPlane, float& io_level,
                                                      Vec3f& out_hit, float& out_bend,
                                                      const VxAcousticSurface*& out_pSurface) {
  (void)in_image;
  // Starting at 0 means that an edge needs a score above 0 to be taken at all.
  float bestScore = 0.0f, bestBend = 1.0f;
  const CVxDiffractionEdge* pBest = nullptr;
  for (VxUInt32 i = 0; i < in_pPlane->NumEdges(); ++i) {
    const CVxDiffractionEdge* pEdge = in_pPlane->Edge(i);
    if (pEdge->IsEnabled())
      EvalViewZoneDiffractionEdge(pEdge, in_p, in_q, in_pPlane, in_pPrevPlane, bestScore, bestBend, in_pInstance, pBest,
                                  out_hit, out_pSurface);
  }
  // Portal edges come second and must score strictly higher, so on a tie the plane's own edge
  // stays.
  VxUInt32 numPortalEdges = 0;
  CVxDiffractionEdge* const* ppPortalEdges = in_pInstance->GetPortalEdges(in_pPlane, numPortalEdges);
  for (VxUInt32 i = 0; i < numPortalEdges; ++i) {
    if (ppPortalEdges[i]->IsEnabled())
      EvalViewZoneDiffractionEdge(ppPortalEdges[i], in_p, in_q, in_pPlane, in_pPrevPlane, bestScore, bestBend,
                                  in_pInstance, pBest, out_hit, out_pSurface);
  }
  // The score acts as a gain: 0.75 leaves three quarters of the level. With no edge found the
  // level becomes 0, so a null result has to end the path.
  io_level *= bestScore;
  out_bend = bestBend;
  return pBest;
}

// True only when d and b stand in opposite shadow zones and the segment between them passes
// round the edge.
bool InShadowZone(const CVxDiffractionEdge& in_edge, const Vec3f& in_d, const Vec3f& in_b) {
  // InShadowZoneQuick is given the point of zone 0 first, hence the swap in the second case. Two
  // points in one zone, or a point in another zone, give false.
  const int zd = in_edge.GetZone(in_d), zb = in_edge.GetZone(in_b);
  if (zd == 0 && zb == 1) return in_edge.InShadowZoneQuick(in_d, in_b);
  if (zd == 1 && zb == 0) return in_edge.InShadowZoneQuick(in_b, in_d);
  return false;
}

Vec3d NudgeFromEdge(const CVxDiffractionEdge* in_pEdge, const VxGeometryInstance* in_pInstance, const Vec3d& in_point) {
  if (!in_pEdge || !in_pInstance) return in_point;
  // Between two different surfaces, the sum of the normals leads away from both faces. Where both
  // sides share one surface, the point moves within the face's plane, at right angles to the edge.
  const Vec3f v = in_pEdge->surf0 == in_pEdge->surf1 ? in_pEdge->direction.Cross(in_pEdge->normal0)
                                                      : in_pEdge->normal0 + in_pEdge->normal1;
  return in_point + ToD(Normalize3(in_pInstance->LocalToWorldVector(v)) * kNudge);
}
}  // namespace

// Moves a point off its plane towards the other end of its leg. Without a plane or an instance the
// point comes back unchanged, which is how the emitter and the listener go through it.
Vec3d VX::SpatialAudio::NudgeFromPlane(const VxImageSourcePlane* in_pPlane, const VxGeometryInstance* in_pInstance, const Vec3d& in_point,
                     const Vec3d& in_towards) {
  if (!in_pPlane || !in_pInstance) return in_point;
  const Vec3f n = Normalize3(in_pInstance->LocalToWorldVector(in_pPlane->Normal()));
  // The difference is taken in double before it is narrowed, so the side stays right far from the
  // world origin. A target exactly in the plane counts as the negative side.
  const float side = ToF(in_towards - in_point).Dot(n) > 0.0f ? kNudge : -kNudge;
  // Added in double: near a coordinate of 10000, neighbouring floats are about 0.001 apart and
  // would swallow the nudge.
  return in_point + ToD(n * side);
}

// Gives the bend at in_a on the way from in_d to in_b, as a fraction of a half turn. When the
// shadow-zone test fails, out_value keeps its old content.
bool VX::SpatialAudio::CalcShadowZoneDiffraction(const VxEdgeInstance& in_edge, const Vec3d& in_d, const Vec3d& in_b,
                                                 const Vec3d& in_a, float& out_value) {
  const VxGeometryInstance* pInst = in_edge.geometry;
  if (!InShadowZone(*in_edge.edge, pInst->WorldToLocalPosition(in_d), pInst->WorldToLocalPosition(in_b))) return false;
  // Both vectors point back along the path, so a straight path gives an angle of 0. With in_d at
  // (-1,0,0), in_a at the origin and in_b at (0,1,0), the dot product is 0 and the value 0.5.
  const Vec3f x = ToF(in_d - in_a), y = ToF(in_a - in_b);
  const float lengths = Length3(x) * Length3(y);
  if (lengths == 0.0f) {
    out_value = 0.0f;
    return false;
  }
  // Clamped: the cosine of a straight continuation rounds past 1, where the plain arc cosine
  // gives NaN and NaN would pass the bend accumulation.
  out_value = ACos(x.Dot(y) / lengths) / 3.1415927f;
  return true;
}

// Tests one leg after moving each end off what it stands on, and passes a filter built from those
// same planes or edges. An end with neither, the emitter or the listener, is tested where it is.
bool CVxStochasticReflectionEngine::IsPathOccluded(const Vec3d& in_a, const Vec3d& in_b,
                                                   const VxGeometryInstance* in_pInstanceA,
                                                   const VxGeometryInstance* in_pInstanceB,
                                                   const CVxDiffractionEdge* in_pEdgeA,
                                                   const VxImageSourcePlane* in_pPlaneA,
                                                   const CVxDiffractionEdge* in_pViewZoneEdgeA,
                                                   const CVxDiffractionEdge* in_pEdgeB,
                                                   const VxImageSourcePlane* in_pPlaneB,
                                                   const CVxDiffractionEdge* in_pViewZoneEdgeB) const {
  // An end passing through a view-zone edge is treated as on that edge.
  const CVxDiffractionEdge* pEdgeA = in_pEdgeA ? in_pEdgeA : in_pViewZoneEdgeA;
  const CVxDiffractionEdge* pEdgeB = in_pEdgeB ? in_pEdgeB : in_pViewZoneEdgeB;
  const VxEdgeInstance edgeA{pEdgeA, in_pInstanceA}, edgeB{pEdgeB, in_pInstanceB};
  // An edge takes precedence over a plane at the same end: a view-zone point has both, and is
  // nudged and filtered by its edge.
  if (pEdgeA && pEdgeB)
    return IsPathOccluded(NudgeFromEdge(pEdgeA, in_pInstanceA, in_a), NudgeFromEdge(pEdgeB, in_pInstanceB, in_b),
                          TwoEdgeFilter(edgeA, edgeB));
  if (pEdgeA)
    return IsPathOccluded(NudgeFromEdge(pEdgeA, in_pInstanceA, in_a), NudgeFromPlane(in_pPlaneB, in_pInstanceB, in_b, in_a),
                          PlaneEdgeFilter(in_pPlaneB, in_pInstanceB, edgeA));
  if (pEdgeB)
    return IsPathOccluded(NudgeFromPlane(in_pPlaneA, in_pInstanceA, in_a, in_b), NudgeFromEdge(pEdgeB, in_pInstanceB, in_b),
                          PlaneEdgeFilter(in_pPlaneA, in_pInstanceA, edgeB));
  return IsPathOccluded(NudgeFromPlane(in_pPlaneA, in_pInstanceA, in_a, in_b),
                        NudgeFromPlane(in_pPlaneB, in_pInstanceB, in_b, in_a),
                        TwoPlaneFilter(in_pPlaneA, in_pInstanceA, in_pPlaneB, in_pInstanceB));
}

// Works in two passes: images are built from the listener out to the last source, then the path is
// traced from the emitter back through the sources. out_path is written when the chain is valid.
// The optional outputs are written when a leg is occluded, including a middle leg that returns
// Status_Invalid, so the caller must go by the status.
CVxStochasticReflectionEngine::ValidationStatus CVxStochasticReflectionEngine::ValidatePath(
    const Vec3d& in_emitter, const Vec3d& in_listener, const VxStochasticRay& in_ray, VxReflectionPath& out_path,
    Vec3d* out_pPoint, const VxImageSourcePlane** out_ppPlane, const VxGeometryInstance** out_ppInstance) const {
  const VxUInt32 n = in_ray.NumSources();
  // A chain longer than a path record holds cannot be written: refused, not overrun.
  if (n == 0 || n > VX_MAX_REFLECTION_PATH_LENGTH) return Status_Invalid;
  const Vec3f zero(0.0f, 0.0f, 0.0f);
  // A zero direction turns the segment test into a test of the point alone.
  if (!VxScene::IsFiniteSegment(in_emitter, zero) || !VxScene::IsFiniteSegment(in_listener, zero)) return Status_Invalid;

  // Images from the listener outwards, each in its source's frame; the previous image as that
  // frame saw it is kept for the view-zone diffraction.
  Vec3f imageLocal[VX_MAX_REFLECTION_PATH_LENGTH];
  Vec3f previousLocal[VX_MAX_REFLECTION_PATH_LENGTH];
  Vec3d previousImage = in_listener;
  // Each image is the mirror of the one before, so the order of the sources matters. The image
  // passes through world space between steps because neighbouring sources may sit on different
  // instances.
  for (VxUInt32 i = 0; i < n; ++i) {
    const StochasticSource& src = in_ray.Source(i);
    const VxGeometryInstance* pInst = src.getGeometryInstance();
    const Vec3f l = pInst->WorldToLocalPosition(in_listener);
    const Vec3f e = pInst->WorldToLocalPosition(in_emitter);
    previousLocal[i] = pInst->WorldToLocalPosition(previousImage);
    if (!src.ComputeImage(l, e, previousLocal[i], imageLocal[i])) return Status_Invalid;
    previousImage = pInst->LocalToWorldPosition(imageLocal[i]);
  }

  // The path from the emitter inwards: point 0 is nearest to the emitter.
  VxReflectionPath path(n);
  // s is the last accepted point and d the one before it. Both start at the emitter; d is read
  // once an edge has been passed, and by then it holds a real predecessor.
  Vec3d s = in_emitter, d = in_emitter;
  const VxImageSourcePlane* pPrevPlane = nullptr;
  const CVxDiffractionEdge* pPrevEdge = nullptr;
  const CVxDiffractionEdge* pPrevViewZoneEdge = nullptr;
  const VxGeometryInstance* pPrevInst = nullptr;
  // The leg from the last point s to point j, which stands on an edge or a plane: occluded, the
  // failure (out_status); after an edge, that edge's bend; then point j becomes the last.
  auto StepTo = [&](VxUInt32 j, const VxGeometryInstance* pInst, const CVxDiffractionEdge* pEdge,
                    const VxImageSourcePlane* pPlane, const CVxDiffractionEdge* pViewZoneEdge, ValidationStatus& out_status) {
    // Occlusion is tested before the bend, so a blocked leg reports its point and plane even if
    // the bend would have failed as well.
    if (IsPathOccluded(path.pathPoints[j], s, pInst, pPrevInst, pEdge, pPlane, pViewZoneEdge, pPrevEdge, pPrevPlane,
                       pPrevViewZoneEdge)) {
      if (out_pPoint) *out_pPoint = path.pathPoints[j];
      if (out_ppPlane) *out_ppPlane = pPlane;
      if (out_ppInstance) *out_ppInstance = pPlane ? pInst : nullptr;
      // Only the leg that starts at the emitter gets a status of its own; a later blocked leg
      // makes the whole chain invalid.
      out_status = j == 0 ? Status_OccludedAtEmitter : Status_Invalid;
      return false;
    }
    // The bend at an edge needs the point after it, so it is worked out one step late and stored
    // at j - 1. pPrevEdge is null at j = 0, which keeps that index in range. A view-zone edge is
    // not in pPrevEdge: its bend was already added when it was found.
    if (pPrevEdge &&
        (!VX::SpatialAudio::CalcShadowZoneDiffraction(VxEdgeInstance{pPrevEdge, pPrevInst}, d, path.pathPoints[j],
                                                      path.pathPoints[j - 1], path.pointDiffraction[j - 1]) ||
         !path.AccumulateDiffraction(path.pointDiffraction[j - 1]))) {
      out_status = Status_Invalid;
      return false;
    }
    // d must take the old s before s moves on, or the next bend would be measured from the wrong
    // point.
    d = s;
    s = path.pathPoints[j];
    pPrevEdge = pEdge;
    pPrevPlane = pPlane;
    pPrevViewZoneEdge = pViewZoneEdge;
    pPrevInst = pInst;
    return true;
  };
  ValidationStatus eStatus = Status_Invalid;
  // Sources are stored from the listener outwards and points from the emitter inwards. With three
  // sources, k = 2, 1, 0 fills points 0, 1, 2.
  for (VxInt32 k = (VxInt32)n - 1; k >= 0; --k) {
    const VxUInt32 j = n - 1 - (VxUInt32)k;
    const StochasticSource& src = in_ray.Source((VxUInt32)k);
    const VxGeometryInstance* pInst = src.getGeometryInstance();
    if (src.isEdgeSource()) {
      const CVxDiffractionEdge* pEdge = src.getDiffractionEdge();
      // An order of 0 refuses any chain that holds an edge source.
      if (!(m_diffractionOnReflectionsOrder != 0 && pEdge->IsEnabled())) return Status_Invalid;
      Vec3f pt;
      // The point depends on the emitter and the listener alone, not on the neighbouring points of
      // the chain.
      if (!pEdge->FindDiffractionPt(pInst->WorldToLocalPosition(in_listener), pInst->WorldToLocalPosition(in_emitter), pt))
        return Status_Invalid;
      path.pathPoints[j] = pInst->LocalToWorldPosition(pt);
      if (!StepTo(j, pInst, pEdge, nullptr, nullptr, eStatus)) return eStatus;
    } else {
      const VxImageSourcePlane* pPlane = src.getReflector();
      Vec3f hit;
      const Vec3f sLocal = pInst->WorldToLocalPosition(s);
      // Aims at the image made by this same source. The crossing with the plane is the reflection
      // point, and the next leg then heads for the image before it.
      const VxAcousticSurface* pSurface = ValidateImageSource(sLocal, imageLocal[k], pPlane, pInst, hit);
      path.surfaces[j] = pSurface;
      const CVxDiffractionEdge* pViewZoneEdge = nullptr;
      if (!pSurface) {
        pViewZoneEdge = FindViewZoneDiffractionEdge(sLocal, previousLocal[k], imageLocal[k], pPlane, pInst, pPrevPlane,
                                                    path.level, hit, path.pointDiffraction[j], path.surfaces[j]);
        // The level carries over from one view-zone point to the next: two scores of 0.03 multiply
        // the level by 0.0009. The null test comes first because the bend is not meaningful
        // without an edge.
        if (!pViewZoneEdge || !path.AccumulateDiffraction(path.pointDiffraction[j]) || path.level <= 0.001f)
          return Status_Invalid;
      }
      path.pathPoints[j] = pInst->LocalToWorldPosition(hit);
      if (!StepTo(j, pInst, nullptr, pPlane, pViewZoneEdge, eStatus)) return eStatus;
    }
  }
  // The leg to the listener is outside the loop. The listener stands on no plane or edge, so the
  // arguments for its end are null.
  if (IsPathOccluded(in_listener, path.pathPoints[n - 1], nullptr, pPrevInst, nullptr, nullptr, nullptr, pPrevEdge,
                     pPrevPlane, pPrevViewZoneEdge)) {
    if (out_pPoint) *out_pPoint = path.pathPoints[n - 1];
    if (out_ppPlane) *out_ppPlane = pPrevPlane;
    if (out_ppInstance) *out_ppInstance = pPrevInst;
    return Status_OccludedAtListener;
  }
  // When the point nearest the listener is on an edge, its bend can be measured only now. This
  // failure has its own status, as it hangs on the listener's position.
  if (pPrevEdge) {
    if (!VX::SpatialAudio::CalcShadowZoneDiffraction(VxEdgeInstance{pPrevEdge, pPrevInst}, d, in_listener,
                                                     path.pathPoints[n - 1], path.pointDiffraction[n - 1]) ||
        !path.AccumulateDiffraction(path.pointDiffraction[n - 1]))
      return Status_ListenerBendRejected;
  }
  // The ID comes from the chain and not from the positions, so the same chain keeps its ID while
  // the emitter or the listener moves.
  path.SetPathID(in_ray.ComputeHash());
  out_path = path;
  return Status_Valid;
}
