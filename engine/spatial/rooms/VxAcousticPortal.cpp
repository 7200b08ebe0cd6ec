/*
 * Answers geometric questions about the opening between two rooms: its nearest point, where a
 * segment crosses it, how wide it looks, and how a position in its depth is shared between the
 * rooms. SetParams and the edge geometry of the two sides feed InitPortalCenter, which settles
 * m_planeCenter, and most queries measure from that plane, so they are only as current as its last
 * run. Link order matters too: link 0 is taken as the front room. The spread ratios run four
 * portals at a time, and ray casting is queued per side.
 */
#include "spatial/rooms/VxAcousticPortal.h"
#include "spatial/rooms/VxAcousticRoom.h"

#include <cmath>

#include "dsp/VxSimdMath.h"
#include "spatial/VxGeometryInstance.h"

using VX::SpatialAudio::Length3;
using VX::SpatialAudio::Normalize3;

bool VxAcousticPortal::s_bObstructionOcclusionDirty = false;

namespace {
// World positions are subtracted in double before they are narrowed here. At 100000 units from the
// origin a float steps by about 0.008, which would swamp small offsets from a portal.
Vec3f ToF(const Vec3d& in_v) { return Vec3f((float)in_v.x, (float)in_v.y, (float)in_v.z); }
Vec3d ToD(const Vec3f& in_v) { return Vec3d(in_v.x, in_v.y, in_v.z); }
float Clamp(float in_f, float in_lim) { return in_f < -in_lim ? -in_lim : (in_f > in_lim ? in_lim : in_f); }
double ClampD(double in_f, double in_lim) { return in_f < -in_lim ? -in_lim : (in_f > in_lim ? in_lim : in_f); }
constexpr float kPi = 3.1415927f;
}  // namespace

void VxAcousticPortal::SetParams(const VxPortalParams& in_params) {
  // The rooms' tables of distances between their gateway portals hold this centre.
  for (VxUInt32 i = 0; i < NumLinks(); ++i)
    static_cast<VxAcousticRoom*>(Link(i))->Hierarchy().Root()->SetGatewayDistancesDirty();
  const VxVector64& p = in_params.Transform.Position();
  m_center = Vec3d(p.X, p.Y, p.Z);
  const VxVector& f = in_params.Transform.OrientationFront();
  const VxVector& u = in_params.Transform.OrientationTop();
  SetOrientation(Vec3f(f.X, f.Y, f.Z), Vec3f(u.X, u.Y, u.Z));
  m_extent = in_params.Extent;
  // Radius of the disc with the same area as the opening, 4 x halfWidth x halfHeight. Half sizes
  // of 1 and 1 give sqrt(4 / pi), about 1.128.
  m_fDiscRadius = std::sqrt(4.0f * m_extent.halfWidth * m_extent.halfHeight / kPi);
  m_bEnabled = in_params.bEnabled;
  m_frontRoom = in_params.FrontRoom;
  m_backRoom = in_params.BackRoom;
  SetDirty(true);
  // Has to come last: with no edge geometry built, the opening's plane is copied from the centre,
  // axes and extent set above.
  InitPortalCenter();
}

Vec3d VxAcousticPortal::LocalToWorld(const Vec3f& in_l) const {
  Vec3f w = m_side * in_l.x + m_up * in_l.y + m_front * in_l.z;
  return m_center + Vec3d(w.x, w.y, w.z);
}

Vec3f VxAcousticPortal::WorldToLocal(const Vec3d& in_w) const {
  Vec3d d = in_w - m_center;
  Vec3f df((float)d.x, (float)d.y, (float)d.z);
  return Vec3f(df.Dot(m_side), df.Dot(m_up), df.Dot(m_front));
}

VxAcousticPortal::~VxAcousticPortal() {
  // Goes before the arrays end, because it walks m_overlaps to have each geometry instance drop
  // its record of this portal.
  ClearGeometry(nullptr);
  m_portalObstructionPairs.Term();
  m_gameObjectObstructionPairs.Term();
  m_overlaps.Term();
}

// A portal also counts as dirty while a linked room is. The node's IsDirty is not virtual, so a
// call through a VxAcousticNode pointer sees the portal's own flag alone.
bool VxAcousticPortal::IsDirty() const {
  if (VxAcousticNode::IsDirty()) return true;
  for (VxUInt32 i = 0; i < NumLinks(); ++i)
    if (static_cast<const VxAcousticRoom*>(Link(i))->IsDirty()) return true;
  return false;
}

// Ends the geometry of each requested side, then builds one. When both sides are asked for, only
// the front is built, and GetEdgeGeometry lets it stand for the back as well. With no overlapping
// triangles nothing is built and the result is null, though the old edges are already gone.
VxPortalEdgeGeometry* VxAcousticPortal::InitPortalEdges(VxGeometryInstance* in_pInstance, VxImageSourcePlane* in_pPlane,
                                                        bool in_bFront, bool in_bBack) {
  if (in_bFront) m_edgeGeometry[Side_Front].Term(this);
  if (in_bBack) m_edgeGeometry[Side_Back].Term(this);
  if (m_overlaps.IsEmpty()) return nullptr;
  VxPortalEdgeGeometry& g = m_edgeGeometry[in_bFront ? Side_Front : Side_Back];
  g.Init(this, in_pInstance, in_pPlane);
  return &g;
}

void VxAcousticPortal::InitPortalCenter() {
  AdvanceGraphGeneration();  // the opening the sends read moves
  for (int s = 0; s < 2; ++s) {
    const VxPortalEdgeGeometry& g = m_edgeGeometry[s];
    if (!g.IsBuilt()) {
      m_sideCenter[s] = m_center;
      continue;
    }
    Vec3d sum(0, 0, 0);
    for (int i = 0; i < 4; ++i) {
      sum = sum + g.GetInstance()->LocalToWorldPosition(g.edges[i].start);
      sum = sum + g.GetInstance()->LocalToWorldPosition(g.edges[i].End());
    }
    // Four edges with two ends each make eight points, so an eighth of the sum is their mean.
    m_sideCenter[s] = sum * 0.125;
  }

  // The opening's plane: the mean of the sides' walls, or the portal's own mid-plane.
  VxCalculatedPlaneCenter& c = m_planeCenter;
  // Both sides add into the same result, so it has to start from its reset state.
  c.Reset();
  int nContributions = 0;
  for (int s = 0; s < 2; ++s) {
    if (!m_edgeGeometry[s].IsBuilt()) continue;
    m_edgeGeometry[s].CalculateCenter(c);
    ++nContributions;
  }
  // Two contributions are halved into a mean: half widths of 2 and 3 come out as 2.5. A single
  // side is used as it stands. The mean of two unit normals is shorter than one when they differ,
  // hence the normalising.
  if (nContributions == 2) {
    c.center = c.center * 0.5;
    c.right = c.right * 0.5f;
    c.up = c.up * 0.5f;
    c.normal = Normalize3(c.normal * 0.5f);
    c.halfWidth *= 0.5f;
    c.halfHeight *= 0.5f;
  }
  if (nContributions > 0) {
    const float hd = m_extent.halfDepth;
    // Where the plane sits between the portal's back face (0) and front face (1). With halfDepth 1
    // and the plane half a unit in front of the centre, the distance from the back face is 1.5 and
    // the ratio 1.5 / 2 = 0.75. A portal without depth skips the division.
    if (hd > 0.0f) {
      const Vec3d back = m_center - ToD(m_front * hd);
      c.depthRatio = (float)(Length3(c.center - back) / (2.0 * hd));
    }
    return;
  }
  c.center = m_center;
  c.right = m_side;
  c.up = m_up;
  c.normal = m_front;
  c.halfWidth = m_extent.halfWidth;
  c.halfHeight = m_extent.halfHeight;
}

// Drops the edges and triangle overlaps that came from one geometry instance, or from every
// instance when given null.
void VxAcousticPortal::ClearGeometry(VxGeometryInstance* in_pInstance) {
  for (int s = 0; s < 2; ++s) {
    VxPortalEdgeGeometry& g = m_edgeGeometry[s];
    if (g.IsBuilt() && (!in_pInstance || g.GetInstance() == in_pInstance)) g.Term(this);
  }
  for (VxUInt32 i = 0; i < m_overlaps.Length();) {
    Overlap o = m_overlaps[i];
    if (in_pInstance && o.pInstance != in_pInstance) {
      ++i;
      continue;
    }
    // The index stays put after an erase, since another entry may have been swapped into this
    // slot. That is also why the overlap was copied out first.
    m_overlaps.EraseSwap(i);
    o.pInstance->RemoveTrianglePortalOverlap(o.pTri, this);
  }
}

VXRESULT VxAcousticPortal::AddTrianglePortalOverlap(const VxImageSourceTriangle* in_pTri, VxGeometryInstance* in_pInstance) {
  // A pair already held counts as success and is not added twice, so a single erase in
  // ClearGeometry is enough to forget it.
  if (HasTrianglePortalOverlap(in_pTri, in_pInstance)) return VX_Success;
  return m_overlaps.AddLast(Overlap{in_pTri, in_pInstance}) ? VX_Success : VX_Fail;
}

bool VxAcousticPortal::HasTrianglePortalOverlap(const VxImageSourceTriangle* in_pTri,
                                                const VxGeometryInstance* in_pInstance) const {
  for (VxUInt32 i = 0; i < m_overlaps.Length(); ++i)
    if (m_overlaps[i].pTri == in_pTri && m_overlaps[i].pInstance == in_pInstance) return true;
  return false;
}

// True only with exactly two linked rooms that belong to different hierarchies.
bool VxAcousticPortal::IsGatewayPortal() const {
  if (NumLinks() != 2) return false;
  return static_cast<const VxAcousticRoom*>(Link(0))->GetHierarchyID() !=
         static_cast<const VxAcousticRoom*>(Link(1))->GetHierarchyID();
}

// Read from link 0, not from the m_frontRoom parameter, so the answer follows the order of the
// links. An unlinked portal gives a default id.
VxRoomID VxAcousticPortal::GetFrontRoom() const {
  return NumLinks() > 0 ? static_cast<VxAcousticRoom*>(Link(0))->GetID() : VxRoomID();
}

// Compares hierarchies, not rooms: any linked room in the same hierarchy as in_pRoom is enough.
bool VxAcousticPortal::IsGatewayTo(const VxAcousticRoom* in_pRoom) const {
  const VxRoomID h = in_pRoom->GetHierarchyID();
  for (VxUInt32 i = 0; i < NumLinks(); ++i)
    if (static_cast<const VxAcousticRoom*>(Link(i))->GetHierarchyID() == h) return true;
  return false;
}

VxAcousticRoom* VxAcousticPortal::GetConnectedRoom(VxRoomID in_id) const {
  for (VxUInt32 i = 0; i < NumLinks(); ++i) {
    VxAcousticRoom* p = static_cast<VxAcousticRoom*>(Link(i));
    if (p->GetID() == in_id) return p;
  }
  return nullptr;
}

// Projects the point on the opening's right and up axes and limits each to the half size. With
// half sizes 1 and 1, a point at 3 right, 0.2 up and 5 in front lands at 1 right, 0.2 up, on the
// plane.
Vec3d VxAcousticPortal::GetClosestPointInOpening(const Vec3d& in_p) const {
  const VxCalculatedPlaneCenter& c = m_planeCenter;
  // In doubles throughout: a point of the opening is its own closest point, exactly.
  const Vec3d d = in_p - c.center;
  const double x = ClampD(d.Dot(ToD(c.right)), c.halfWidth);
  const double y = ClampD(d.Dot(ToD(c.up)), c.halfHeight);
  return c.center + ToD(c.right) * x + ToD(c.up) * y;
}

float VxAcousticPortal::DistanceToPortal(const Vec3d& in_p) const {
  return (float)Length3(GetClosestPointInOpening(in_p) - in_p);
}

// Finds where the segment passes through the opening. The result is true when the point is not a
// plain crossing: it was limited to the opening's box, both ends lie on the same side, or the
// segment lies in the plane.
bool VxAcousticPortal::CalcIntersectPoint(const Vec3d& in_p0, const Vec3d& in_p1, Vec3d& out_point) const {
  const VxCalculatedPlaneCenter& c = m_planeCenter;
  const Vec3f& n = c.normal;
  Vec3f d0 = ToF(in_p0 - c.center);
  const Vec3f d1 = ToF(in_p1 - c.center);
  const float a0 = n.Dot(d0), a1 = n.Dot(d1);
  const bool bSameSide = a0 * a1 > 0.0f;
  Vec3d p0 = in_p0;
  if (bSameSide) {
    // Mirrored through the plane, the segment crosses it where a reflection off it would.
    p0 = in_p0 - ToD(n * (2.0f * a0));
    d0 = ToF(p0 - c.center);
  }
  const Vec3f dir = ToF(in_p1 - p0);
  const float nd = std::fabs(n.Dot(dir));
  // A segment lying in the plane has no single crossing: its start stands for it.
  const float t = nd > 0.0f ? std::fabs(a0 / nd) : 0.0f;
  const Vec3f h = d0 + dir * t;
  const float hw = c.halfWidth, hh = c.halfHeight, hd = m_extent.halfDepth;
  float x = h.Dot(c.right), y = h.Dot(c.up), z = h.Dot(n);
  const float cx = Clamp(x, hw), cy = Clamp(y, hh), cz = Clamp(z, hd);
  const bool bClamped = cx != x || cy != y || cz != z || nd == 0.0f;
  x = cx;
  y = cy;
  z = cz;
  if (bSameSide) {
    // With both ends on one side the path has to bend round the rim, so the point moves out to the
    // nearer edge. With half sizes 1 and 2, a point at (0.8, 0.5) has 0.2 and 1.5 left, and x goes
    // to 1. Equal margins leave it where it is.
    const float mx = hw - std::fabs(x), my = hh - std::fabs(y);
    if (mx < my)
      x = x >= 0.0f ? hw : -hw;
    else if (my < mx)
      y = y >= 0.0f ? hh : -hh;
  }
  out_point = c.center + ToD(c.right) * x + ToD(c.up) * y + ToD(n) * z;
  return bClamped || bSameSide;
}

// Removes only the part of the offset that leaves the plane, so the point may lie outside the
// opening. False when neither side has edge geometry, and out_point is then not written.
bool VxAcousticPortal::GetClosestPointInPlane(VxUInt32 in_side, const Vec3d& in_p, Vec3d& out_point) const {
  const VxPortalEdgeGeometry* g = GetEdgeGeometry(in_side);
  if (!g) return false;
  const Vec3d e = g->Center(), r = g->Right(), t = g->Top();
  const Vec3d d = in_p - e;
  out_point = e + r * d.Dot(r) + t * d.Dot(t);
  return true;
}

// Tests the portal's own box around m_center, faces included, and not the plane that the edge
// geometry may have shifted.
bool VxAcousticPortal::InExtents(const Vec3d& in_p) const {
  const Vec3f d = ToF(in_p - m_center);
  return std::fabs(d.Dot(m_side)) <= m_extent.halfWidth && std::fabs(d.Dot(m_up)) <= m_extent.halfHeight &&
         std::fabs(d.Dot(m_front)) <= m_extent.halfDepth;
}

float VxAcousticPortal::GetApparentSpreadAngle(const Vec3d& in_p) const {
  // The nearest point of the opening less the position, in float from the opening's centre (as
  // the four-portal spread computes it).
  const VxCalculatedPlaneCenter& c = m_planeCenter;
  const Vec3f e = ToF(in_p - c.center);
  const Vec3f d = c.right * Clamp(e.Dot(c.right), c.halfWidth) + c.up * Clamp(e.Dot(c.up), c.halfHeight) - e;
  const float L = Length3(d);
  // On the opening there is no view direction to divide by, and the opening fills half of the
  // surroundings.
  if (L == 0.0f) return kPi;
  // The opening as a disc of the same area, foreshortened by the view's angle to the axis.
  return std::fabs(d.Dot(m_front) / L) * 2.0f * VxSimdMathF32::Atan2(m_fDiscRadius, L);
}

// Goes through the four-lane version with a count of one, so a single portal and a batch share the
// same arithmetic.
float VxAcousticPortal::GetSphericalSpreadRatio(const Vec3d& in_p) const {
  const VxAcousticPortal* p = this;
  float r[4];
  GetSphericalSpreadRatios(&p, 1, in_p, r);
  return r[0];
}

namespace {
namespace V = VXSIMD;
// The spherical spread of four openings, one a lane: the position less each opening's centre
// (E), the opening's axes (R, U) and half sizes, the portal's axis (F) and disc radius.
V::V4F32 SphericalSpreadLanes(V::V4F32 Ex, V::V4F32 Ey, V::V4F32 Ez, V::V4F32 Rx, V::V4F32 Ry, V::V4F32 Rz, V::V4F32 Ux,
                              V::V4F32 Uy, V::V4F32 Uz, V::V4F32 HW, V::V4F32 HH, V::V4F32 Fx, V::V4F32 Fy, V::V4F32 Fz,
                              V::V4F32 Rd) {
  auto dot = [](V::V4F32 ax, V::V4F32 ay, V::V4F32 az, V::V4F32 bx, V::V4F32 by, V::V4F32 bz) {
    return V::Add(V::Add(V::Mul(ax, bx), V::Mul(ay, by)), V::Mul(az, bz));
  };
  auto clamp = [](V::V4F32 v, V::V4F32 lim) { return V::Max(V::Min(v, lim), V::Sub(V::Zero(), lim)); };
  // The nearest point of the opening, less the position.
  const V::V4F32 x = clamp(dot(Ex, Ey, Ez, Rx, Ry, Rz), HW);
  const V::V4F32 y = clamp(dot(Ex, Ey, Ez, Ux, Uy, Uz), HH);
  const V::V4F32 dx = V::Sub(V::Add(V::Mul(Rx, x), V::Mul(Ux, y)), Ex);
  const V::V4F32 dy = V::Sub(V::Add(V::Mul(Ry, x), V::Mul(Uy, y)), Ey);
  const V::V4F32 dz = V::Sub(V::Add(V::Mul(Rz, x), V::Mul(Uz, y)), Ez);
  const V::V4F32 L = V::Sqrt(dot(dx, dy, dz, dx, dy, dz));
  const V::M4F32 onOpening = V::CmpEq(L, V::Zero());
  // Lanes on the opening divide by 1 instead of 0. Their result is meaningless and the last Select
  // replaces it with 0.5.
  const V::V4F32 safeL = V::Select(onOpening, V::Splat(1.0f), L);
  // Half the apparent angle, |cos| of the view to the axis times atan(radius / length); the
  // cap's solid angle, 2 pi (1 - cos(half)), as a share of the sphere's 4 pi. On the opening the
  // angle is pi: half the sphere.
  const V::V4F32 cosView = V::Abs(V::Div(dot(dx, dy, dz, Fx, Fy, Fz), safeL));
  const V::V4F32 half = V::Mul(cosView, V::Atan2(Rd, safeL));  // atan(radius / length), one division
  // The share reduces to (1 - cos(half)) / 2: a half angle of 60 degrees gives (1 - 0.5) / 2 =
  // 0.25.
  const V::V4F32 ratio = V::Mul(V::Sub(V::Splat(1.0f), V::Cos(half)), V::Splat(0.5f));
  return V::Select(onOpening, V::Splat(0.5f), ratio);
}
// Writes just in_uCount values, so the caller's array may be shorter than four.
void StoreRatios(V::V4F32 in_r, VxUInt32 in_uCount, float* out_pRatios) {
  float r[4];
  V::Store(r, in_r);
  for (VxUInt32 k = 0; k < in_uCount; ++k) out_pRatios[k] = r[k];
}
}  // namespace

void VxAcousticPortal::GetSphericalSpreadRatios(const VxAcousticPortal* const* in_pPortals, VxUInt32 in_uCount,
                                                const Vec3d& in_p, float* out_pRatios) {
  VX_ASSERT(in_uCount <= 4);
  // The portals side by side, one lane each (a missing lane repeats the first portal).
  // (Built in registers from the four portals: stores then a wide load of the same bytes would
  // stall on every field.)
  const VxAcousticPortal& P0 = *in_pPortals[0];
  const VxAcousticPortal& P1 = *in_pPortals[in_uCount > 1 ? 1 : 0];
  const VxAcousticPortal& P2 = *in_pPortals[in_uCount > 2 ? 2 : 0];
  const VxAcousticPortal& P3 = *in_pPortals[in_uCount > 3 ? 3 : 0];
  const VxCalculatedPlaneCenter &c0 = P0.m_planeCenter, &c1 = P1.m_planeCenter, &c2 = P2.m_planeCenter,
                                &c3 = P3.m_planeCenter;
  const Vec3f e0 = ToF(in_p - c0.center), e1 = ToF(in_p - c1.center), e2 = ToF(in_p - c2.center),
              e3 = ToF(in_p - c3.center);
#define VX_LANES_(a, b, c, d, f) V::Set(a.f, b.f, c.f, d.f)
  const V::V4F32 r = SphericalSpreadLanes(
      VX_LANES_(e0, e1, e2, e3, x), VX_LANES_(e0, e1, e2, e3, y), VX_LANES_(e0, e1, e2, e3, z),
      VX_LANES_(c0, c1, c2, c3, right.x), VX_LANES_(c0, c1, c2, c3, right.y), VX_LANES_(c0, c1, c2, c3, right.z),
      VX_LANES_(c0, c1, c2, c3, up.x), VX_LANES_(c0, c1, c2, c3, up.y), VX_LANES_(c0, c1, c2, c3, up.z),
      VX_LANES_(c0, c1, c2, c3, halfWidth), VX_LANES_(c0, c1, c2, c3, halfHeight), VX_LANES_(P0, P1, P2, P3, m_front.x),
      VX_LANES_(P0, P1, P2, P3, m_front.y), VX_LANES_(P0, P1, P2, P3, m_front.z), VX_LANES_(P0, P1, P2, P3, m_fDiscRadius));
#undef VX_LANES_
  StoreRatios(r, in_uCount, out_pRatios);
}

// Same result from lanes laid out beforehand. All four lanes are loaded whatever the count, so the
// unused ones must hold values too, which RepeatFirst provides.
void VxAcousticPortal::GetSphericalSpreadRatios(const VxPortalSpreadLanes& in_l, VxUInt32 in_uCount, const Vec3d& in_p,
                                                float* out_pRatios) {
  VX_ASSERT(in_uCount <= 4);
  // The position less each centre in double, then narrowed, as from the portals.
  float ex[4], ey[4], ez[4];
  for (int k = 0; k < 4; ++k) {
    ex[k] = (float)(in_p.x - in_l.cx[k]);
    ey[k] = (float)(in_p.y - in_l.cy[k]);
    ez[k] = (float)(in_p.z - in_l.cz[k]);
  }
  const V::V4F32 r = SphericalSpreadLanes(V::Load(ex), V::Load(ey), V::Load(ez), V::Load(in_l.rx), V::Load(in_l.ry),
                                          V::Load(in_l.rz), V::Load(in_l.ux), V::Load(in_l.uy), V::Load(in_l.uz),
                                          V::Load(in_l.hw), V::Load(in_l.hh), V::Load(in_l.fx), V::Load(in_l.fy),
                                          V::Load(in_l.fz), V::Load(in_l.rd));
  StoreRatios(r, in_uCount, out_pRatios);
}

// Copies the portal's plane, axis and radius as they are now. The copy does not follow later
// changes; InitPortalCenter advances the graph generation so that holders can tell theirs is old.
void VxPortalSpreadLanes::Set(VxUInt32 in_k, const VxAcousticPortal& in_p) {
  VX_ASSERT(in_k < 4);
  const VxCalculatedPlaneCenter& c = in_p.m_planeCenter;
  cx[in_k] = c.center.x;
  cy[in_k] = c.center.y;
  cz[in_k] = c.center.z;
  rx[in_k] = c.right.x;
  ry[in_k] = c.right.y;
  rz[in_k] = c.right.z;
  ux[in_k] = c.up.x;
  uy[in_k] = c.up.y;
  uz[in_k] = c.up.z;
  hw[in_k] = c.halfWidth;
  hh[in_k] = c.halfHeight;
  fx[in_k] = in_p.m_front.x;
  fy[in_k] = in_p.m_front.y;
  fz[in_k] = in_p.m_front.z;
  rd[in_k] = in_p.m_fDiscRadius;
}

// Lane 0 must be set first. With three portals, RepeatFirst(3) fills lane 3 only.
void VxPortalSpreadLanes::RepeatFirst(VxUInt32 in_uFrom) {
  for (VxUInt32 k = in_uFrom; k < 4; ++k) {
    double* d[] = {cx, cy, cz};
    for (double* a : d) a[k] = a[0];
    float* f[] = {rx, ry, rz, ux, uy, uz, hw, hh, fx, fy, fz, rd};
    for (float* a : f) a[k] = a[0];
  }
}

// The angle between the way from the position to the opening and the portal's axis, taken as
// leaving in_pRoom: 0 when heading straight through, pi / 2 when skimming along the plane. A
// position on the opening gives 0.
float VxAcousticPortal::GetWetDiffractionAngle(const Vec3d& in_p, const VxAcousticRoom* in_pRoom) const {
  const Vec3f d = ToF(GetClosestPointInOpening(in_p) - in_p);
  const float L = Length3(d);
  if (L <= 0.0f) return 0.0f;
  const float s = IsRoomFrontOrBack(in_pRoom) == Side_Back ? 1.0f : -1.0f;
  float c = d.Dot(m_front * s) / L;
  // Rounding can push the cosine just past 1, where acos would return NaN.
  c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
  return std::acos(c);
}

// Moves the nearest point of the opening half the depth away from the given room. For the front
// room with halfDepth 0.5 that is 0.5 towards the back.
Vec3d VxAcousticPortal::AdjacentRoomPortalPosition(VxRoomID in_room, const Vec3d& in_p) const {
  const float s = in_room == GetFrontRoom() ? -1.0f : 1.0f;
  return GetClosestPointInOpening(in_p) + ToD(m_front * (s * m_extent.halfDepth));
}

// Steps the position 0.01 further away from the nearest point of the opening, along the line that
// joins them.
Vec3d VxAcousticPortal::ListenerRoomPortalPosition(const Vec3d& in_p) const {
  return in_p + Normalize3(in_p - GetClosestPointInOpening(in_p)) * 0.01;
}

// Blends between in_other (ratio 1) and a point set out from the opening towards in_p (ratio 0).
Vec3d VxAcousticPortal::TransitionPortalPosition(const Vec3d& in_p, const Vec3d& in_other, float in_ratio,
                                                 const VxAcousticRoom* in_pRoom) const {
  const Vec3d q = GetClosestPointInOpening(in_p);
  const bool bBack = IsRoomFrontOrBack(in_pRoom) == Side_Back;
  Vec3f v = ToF(in_p - q);
  const float L = Length3(v);
  // On the opening itself there is no direction to follow, so the portal's axis towards the given
  // room is used.
  v = L > 0.0f ? v * (1.0f / L) : (bBack ? m_front * -1.0f : m_front);
  // Each room's share of the depth: with halfDepth 1 and depthRatio 0.25 the point is 0.5 out on
  // the back side and 1.5 on the front.
  const float f = bBack ? m_planeCenter.depthRatio : 1.0f - m_planeCenter.depthRatio;
  const Vec3d m = q + ToD(v * (m_extent.halfDepth * 2.0f * f));
  return in_other * in_ratio + m * (1.0 - in_ratio);
}

// Decides whether a position is shared by the portal's two rooms. The ratio is io_pRoom's share,
// from 0.5 at the opening to 1 at the outer limit. Within the opening's outline io_pRoom is
// replaced by the room on that side of the plane; beside it, io_pRoom is kept and must already be
// set. When the result is false, no argument has been written.
bool VxAcousticPortal::GetTransitionRoom(const Vec3d& in_p, VxAcousticRoom*& io_pRoom, VxAcousticRoom*& out_pOther,
                                         float& out_ratio, float& out_distance) const {
  if (NumLinks() < 2) return false;
  VxAcousticRoom *pFront, *pBack;
  GetRooms(pFront, pBack);
  const float hw = m_extent.halfWidth, hh = m_extent.halfHeight, hd = m_extent.halfDepth;
  // Without depth the portal has no region to share.
  if (!(hd > 0.0f)) return false;
  const Vec3f d = ToF(in_p - m_center);
  const float x = d.Dot(m_side), y = d.Dot(m_up), z = d.Dot(m_front);
  if (std::fabs(x) > hw + 2.0f * hd || std::fabs(y) > hh + 2.0f * hd || std::fabs(z) > hd) return false;
  const VxCalculatedPlaneCenter& c = m_planeCenter;
  // Depth through the portal, 0 on the back face and 1 on the front face. With hd = 1, r = 0.5 and
  // z = -0.5, t is 0.25 and the back room's share is 1 - (0.25 / 0.5) x 0.5 = 0.75.
  const float t = (hd + z) / (2.0f * hd);
  const float zc = (float)(in_p - c.center).Dot(ToD(c.normal));
  const float cx = Clamp(x, hw), cy = Clamp(y, hh);
  const float r = c.depthRatio;
  if (cx == x && cy == y) {
    out_distance = std::fabs(z);
    if (zc <= 0.0f) {
      io_pRoom = pBack;
      out_pOther = pFront;
      // A plane on the back face leaves the back side no depth: the back room holds it all.
      out_ratio = r > 0.0f ? 1.0f - (t / r) * 0.5f : 1.0f;
    } else {
      io_pRoom = pFront;
      out_pOther = pBack;
      out_ratio = r < 1.0f ? 1.0f - ((1.0f - t) / (1.0f - r)) * 0.5f : 1.0f;
    }
    return true;
  }
  // Beside the outline, the share grows with distance from the opening's rim, up to the depth on
  // the room's own side. With hd = 1 and r = 0.5 the limit is 1, so a distance of 0.5 gives 0.75.
  // Any room other than the front one is treated as the back.
  const bool bOwnFront = io_pRoom == pFront;
  const Vec3d q = c.center + ToD(c.right) * cx + ToD(c.up) * cy;
  const float dist = (float)Length3(in_p - q);
  const float limit = hd * 2.0f * (bOwnFront ? 1.0f - r : r);
  if (dist >= limit) return false;
  out_pOther = bOwnFront ? pBack : pFront;
  out_distance = dist;
  out_ratio = 0.5f + (dist / limit) * 0.5f;
  return true;
}

// One built side stands in for the other. Null means that neither is built or the side is out of
// range, and callers then fall back on the portal's own centre and axis.
const VxPortalEdgeGeometry* VxAcousticPortal::GetEdgeGeometry(VxUInt32 in_side) const {
  if (in_side > 1) return nullptr;
  if (m_edgeGeometry[in_side].IsBuilt()) return &m_edgeGeometry[in_side];
  if (m_edgeGeometry[1 - in_side].IsBuilt()) return &m_edgeGeometry[1 - in_side];
  return nullptr;
}

Vec3d VxAcousticPortal::GetRayTracePosition(VxUInt32 in_side) const {
  const float s = in_side == 0 ? 1.0f : -1.0f;
  const VxPortalEdgeGeometry* g = GetEdgeGeometry(in_side);
  const Vec3d base = g ? g->Center() : m_center;
  // A small step off the plane towards the requested side, so that rays do not start on the plane
  // itself.
  return base + ToD(m_front * (0.001f * s));
}

// Points away from the portal on the requested side: along the front for side 0, reversed for side
// 1.
Vec3f VxAcousticPortal::GetPortalPlaneNormal(VxUInt32 in_side) const {
  const float s = in_side == 0 ? 1.0f : -1.0f;
  const VxPortalEdgeGeometry* g = GetEdgeGeometry(in_side);
  if (!g) return m_front * s;
  return Normalize3(ToF(g->Front()) * s);
}

// Without edge geometry there is no wall plane to test against, so every position passes. A
// position exactly on the plane passes as well.
bool VxAcousticPortal::InFrontOfPortalPlane(VxUInt32 in_side, const Vec3d& in_p) const {
  const VxPortalEdgeGeometry* g = GetEdgeGeometry(in_side);
  if (!g) return true;
  return ToF(in_p - g->Center()).Dot(GetPortalPlaneNormal(in_side)) >= 0.0f;
}

void VxAcousticPortal::ClearPaths() {
  m_propagationPaths.RemoveAll();
  m_diffractionPaths[0].Reset();
  m_diffractionPaths[1].Reset();
}

// True when a ray casting task for this side is now waiting, either newly queued or already there
// and updated. The side doubles as the link index, so side 0 belongs to link 0, the front room.
bool VxAcousticPortal::EnqueueTaskIfNeeded(VxUInt32 in_side, VxUInt32 in_uRays, VxUInt32 in_uOrder, VxSATaskQueue& in_queue) {
  if (!m_rays[in_side].DecrementEdgeDiscoveryFames()) return false;
  // The room on that side gets its crossings through this portal traced again.
  if (in_side < NumLinks()) static_cast<VxAcousticRoom*>(Link(in_side))->SetP2PPathsDirty(m_id);
  VxSATaskOwner& owner = m_rayTaskOwners[in_side];
  // Enqueue can fail because this side already has a task or because none could be made, and
  // HasTask tells the two apart. A waiting task takes the new ray count and order, so no second
  // one is queued.
  if (owner.Enqueue<VxSAPortalRayCastingTask>(in_queue, nullptr, this, in_side, in_uRays, in_uOrder)) return true;
  if (!owner.HasTask()) return false;  // no task could be made: nothing will cast these rays
  owner.Update<VxSAPortalRayCastingTask>(in_uRays, in_uOrder);
  return true;
}
