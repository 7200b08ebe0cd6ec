/*
 * Pans a direction over a set of speakers by finding the speakers that surround it and sharing
 * power among them. Setup adds a pole straight down to the speakers, triangulates them twice on a
 * flat azimuth/elevation map, and stores an inverse matrix per triangle, or per speaker pair where
 * the third corner is the pole. At run time a direction above the horizon is tested against the
 * triangles, and one at or below it against the pairs, using x and y alone. Matches add up as
 * power; only the gain entry point normalizes them and takes the root. A map must be allocated and
 * given its points before use, and ended with the same allocator.
 */
#include "panning/VxVBAP.h"

#include <cmath>
#include <limits>
#include <new>

#include "base/VxAssert.h"
#include "base/VxMath.h"
#include "panning/VxPanSimd.h"
#include "panning/VxSpeakerVolumes.h"

namespace {
constexpr VxReal32 kPi = 3.14159265f;
constexpr VxReal32 kHalfPi = 1.57079633f;
constexpr VxReal32 kTiny = 1e-38f;
}  // namespace

// Azimuth 0 at elevation 0 is (1, 0, 0), azimuth pi/2 is (0, 1, 0), and elevation -pi/2 points
// down the z axis.
template <>
T3DVector<VxReal32> T3DVector<VxReal32>::SphericalToCartesian(VxReal32 in_az, VxReal32 in_el) {
  const VxReal32 ce = std::cos(in_el);
  return T3DVector<VxReal32>(std::cos(in_az) * ce, std::sin(in_az) * ce, std::sin(in_el));
}

T3DVector<VxReal32> FastSphericalToCartesian(VxReal32 in_az, VxReal32 in_el) {
  const VxReal32 ce = VxMath::FastCos(in_el);
  return T3DVector<VxReal32>(VxMath::FastCos(in_az) * ce, VxMath::FastSin(in_az) * ce, VxMath::FastSin(in_el));
}

void Vx2DVector::NormalizeSpherical() {
  // At most one turn is added or removed, so an azimuth has to lie within three pi of zero to end
  // up in range. An azimuth of 1.5 pi becomes -0.5 pi, and exactly pi stays as it is.
  if (x > kPi)
    x -= 2.0f * kPi;
  else if (x < -kPi)
    x += 2.0f * kPi;
  if (y > kHalfPi)
    y -= kPi;
  else if (y < -kHalfPi)
    y += kPi;
}

void Vx2DVector::CartesianToSpherical(const T3DVector<VxReal32>& in_v) {
  const VxReal32 r = std::sqrt(in_v.Dot(in_v));
  VX_ASSERT(r != 0);
  x = std::atan2(in_v.y, in_v.x);
  VxReal32 s = r != 0.0f ? in_v.z / r : 0.0f;
  // Rounding can push z / r just past 1, for which asin returns NaN.
  s = s > 1.0f ? 1.0f : (s < -1.0f ? -1.0f : s);
  y = std::asin(s);
  NormalizeSpherical();
}

VXRESULT VxVBAPMap::Allocate(VX::IVxPluginMemAlloc* in_pAlloc, VxUInt32 in_uNumSpeakers) {
  // One extra vertex is kept for the downward pole that PointsToVBAPMap puts last.
  m_VerticesCount = (VxInt32)in_uNumSpeakers + 1;
  VX_ASSERT(!m_VBAPSlicesHull.Reserved());
  VX_ASSERT(!m_VBAPSlicesHullBelow.Reserved());
  // A failed reservation is not reported: the lists then grow on demand.
  m_VBAPSlicesHull.Reserve(2 * m_VerticesCount);
  m_VBAPSlicesHullBelow.Reserve(2 * m_VerticesCount);
  m_pVertices = in_pAlloc ? static_cast<T3DVector<VxReal32>*>(
                                in_pAlloc->Malloc(sizeof(T3DVector<VxReal32>) * m_VerticesCount, __FILE__, __LINE__))
                          : nullptr;
  if (!m_pVertices) {
    // Term also gives back the lists reserved above, so the caller has only the map object itself
    // to destroy and free.
    Term(in_pAlloc);
    return VX_InsufficientMemory;
  }
  // Malloc returns raw memory, so each vertex has to be constructed in place before it is assigned
  // to.
  for (VxInt32 i = 0; i < m_VerticesCount; ++i) new (&m_pVertices[i]) T3DVector<VxReal32>();
  return VX_Success;
}

void VxVBAPMap::Term(VX::IVxPluginMemAlloc* in_pAlloc) {
  m_VBAPSlicesHull.Term();
  m_VBAPSlicesHullBelow.Term();
  m_hullLanes.Term();
  m_belowLanes.Term();
  m_bLanes = false;
  if (m_pVertices && in_pAlloc) in_pAlloc->Free(m_pVertices);
  // Clearing the pointer means a second call frees nothing, and PointsToVBAPMap refuses to run
  // until Allocate is called again.
  m_pVertices = nullptr;
}

// Takes the sign of the cross product of the edges from a. Points (0,0), (1,0), (0,1) give 1 and
// so true; points on one line give 0 and so false.
bool VxVBAPMap::ArePointsCCW(const Vx2DVector& a, const Vx2DVector& b, const Vx2DVector& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) > 0.0f;
}

// Tells whether m lies inside the circle through a, b and c, which must be in counter-clockwise
// order or the sign flips. For (1,0), (0,1), (-1,0) and m = (0,0) the determinant is 2, so m is
// inside.
bool VxVBAPMap::IsPointInCircle(const Vx2DVector& a, const Vx2DVector& b, const Vx2DVector& c, const Vx2DVector& m) {
  const Vx2DVector* rows[3] = {&a, &b, &c};
  VxReal32 r[3][3];
  for (int i = 0; i < 3; ++i) {
    const Vx2DVector& p = *rows[i];
    r[i][0] = p.x - m.x;
    r[i][1] = p.y - m.y;
    // A difference of squared lengths replaces the squared distance to m. The two differ by a
    // multiple of the first two columns, which leaves the determinant unchanged.
    r[i][2] = p.x * p.x - m.x * m.x + p.y * p.y - m.y * m.y;
  }
  const VxReal32 det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                       r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
  // The margin keeps a fourth point on the same circle from counting as inside. Regular layouts
  // often have such points, and without the margin rounding could reject all the triangles around
  // them.
  return det > 0.01f;
}

// Uses barycentric weights: p is inside when l1, l2 and 1 - l1 - l2 are all non-negative, so
// points on an edge count as inside. A triangle without area contains nothing.
bool VxVBAPMap::IsPointInTriangle(const Vx2DVector& p, const Vx2DVector& a, const Vx2DVector& b, const Vx2DVector& c) {
  const VxReal32 d = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
  if (d == 0.0f) return false;
  const VxReal32 l1 = ((b.y - c.y) * (p.x - c.x) + (c.x - b.x) * (p.y - c.y)) / d;
  const VxReal32 l2 = ((c.y - a.y) * (p.x - c.x) + (a.x - c.x) * (p.y - c.y)) / d;
  return l1 >= 0.0f && l2 >= 0.0f && l1 + l2 <= 1.0f;
}

// True means the triangle must be rejected. The test is on its circumscribed circle, not on the
// triangle: a triangle is kept only if no other vertex, the pole included, lies inside that
// circle.
bool VxVBAPMap::FindPointInTriangle(const Vx2DVector* in_pProj, VxInt32 i, VxInt32 j, VxInt32 k) const {
  const Vx2DVector& pi = in_pProj[i];
  const VxReal32 o = (in_pProj[j].x - pi.x) * (in_pProj[k].y - pi.y) - (in_pProj[j].y - pi.y) * (in_pProj[k].x - pi.x);
  if (o == 0.0f) return true;  // degenerate: rejected
  // IsPointInCircle needs counter-clockwise corners, so a clockwise triangle has two of them
  // swapped. The indices are copies, and the caller's order is unaffected.
  if (o < 0.0f) {
    const VxInt32 t = j;
    j = k;
    k = t;
  }
  for (VxInt32 m = 0; m < m_VerticesCount; ++m) {
    if (m == i || m == j || m == k) continue;
    if (IsPointInCircle(pi, in_pProj[j], in_pProj[k], in_pProj[m])) return true;
  }
  return false;
}

// Comparing the indices in order is enough, because RunTriangulation always builds them rising.
bool VxVBAPMap::TriangleExistsInList(const TripletList& in_list, VxInt32 i, VxInt32 j, VxInt32 k) {
  for (VxUInt32 n = 0; n < in_list.Length(); ++n) {
    const VxVBAPTriplet& t = in_list[n];
    if (t.idx[0] == i && t.idx[1] == j && t.idx[2] == k) return true;
  }
  return false;
}

// Tries every set of three vertices on one flat map and appends the accepted ones. It runs once
// per map; both runs fill the same two lists, and the matrices come from m_pVertices, so a
// triangle found on both maps is stored once.
void VxVBAPMap::RunTriangulation(const Vx2DVector* in_pProj) {
  const VxInt32 virt = m_VerticesCount - 1;
  for (VxInt32 i = 0; i < m_VerticesCount; ++i)
    for (VxInt32 j = i + 1; j < m_VerticesCount; ++j)
      for (VxInt32 k = j + 1; k < m_VerticesCount; ++k) {
        // The pole has the highest index, and since i < j < k only k can be the pole.
        const bool bPair = k == virt;
        TripletList& list = bPair ? m_VBAPSlicesHullBelow : m_VBAPSlicesHull;
        if (FindPointInTriangle(in_pProj, i, j, k)) continue;
        if (TriangleExistsInList(list, i, j, k)) continue;
        VxVBAPTriplet t = {};
        t.idx[0] = i;
        t.idx[1] = j;
        t.idx[2] = k;  // kept for the duplicate test; a pair reads only the first two
        if (!bPair) {
          const T3DVector<VxReal32>& a = m_pVertices[i];
          const T3DVector<VxReal32>& b = m_pVertices[j];
          const T3DVector<VxReal32>& c = m_pVertices[k];
          const VxReal32 d = T3DVector<VxReal32>::Determinant(a, b, c);
          // The three directions lie in one plane with the origin, so no inverse exists and they
          // cannot span a part of the sphere.
          if (std::fabs(d) < kTiny) continue;
          // These are the rows of the inverse of the matrix whose columns are a, b and c.
          // Multiplied by a direction they give the three gains g with g0 * a + g1 * b + g2 * c
          // equal to that direction.
          const T3DVector<VxReal32> rows[3] = {b.Cross(c) * (1.0f / d), c.Cross(a) * (1.0f / d), a.Cross(b) * (1.0f / d)};
          for (int r = 0; r < 3; ++r) {
            // Stored column by column, so the gain of the first corner uses elements 0, 3 and 6.
            // The scalar, four-direction and lane searches all depend on this layout.
            t.m[0 * 3 + r] = rows[r].x;
            t.m[1 * 3 + r] = rows[r].y;
            t.m[2 * 3 + r] = rows[r].z;
          }
          t.centroid = (a + b + c) * (1.0f / 3.0f);
          // The smallest dot product between the centroid and a corner bounds the triangle. A unit
          // direction inside it is a sum of corners whose gains add up to at least 1, so with a
          // non-negative minimum its own dot product cannot be lower. This lets a search skip most
          // of the matrix work.
          VxReal32 fMin = a.Dot(t.centroid);
          if (b.Dot(t.centroid) < fMin) fMin = b.Dot(t.centroid);
          if (c.Dot(t.centroid) < fMin) fMin = c.Dot(t.centroid);
          t.fMinDot = fMin;
        } else {
          const T3DVector<VxReal32>& p0 = m_pVertices[i];
          const T3DVector<VxReal32>& p1 = m_pVertices[j];
          const VxReal32 d = p0.x * p1.y - p0.y * p1.x;
          // Inverse of the 2 by 2 matrix of the horizontal parts. With p0 = (1, 0) and p1 = (0, 1)
          // the gains are simply x and y. For a pair on one line through the origin the matrix
          // stays zero; its gains are then zero and ComputeVBAP2D skips the entry.
          if (std::fabs(d) >= kTiny) {
            t.m[0] = p1.y / d;   // (0, 0)
            t.m[1] = -p1.x / d;  // (1, 0)
            t.m[3] = -p0.y / d;  // (0, 1)
            t.m[4] = p0.x / d;   // (1, 1)
          }
        }
        list.AddLast(t);  // a failed growth drops the entry: that part of the sphere stays silent
      }
}

void VxVBAPMap::PointsToVBAPMap(const VxSphericalCoord* in_pSpeakers, VxUInt32 in_NbPoints) {
  VX_ASSERT(in_NbPoints == (VxUInt32)(m_VerticesCount - 1));
  // The count must match the one given to Allocate, since it sized m_pVertices.
  if (!m_pVertices || in_NbPoints != (VxUInt32)(m_VerticesCount - 1)) return;
  // At most 18 speakers plus the pole; larger layouts are not panned.
  constexpr VxInt32 kMaxVertices = 32;
  if (m_VerticesCount > kMaxVertices) return;
  Vx2DVector upper[kMaxVertices];
  Vx2DVector lower[kMaxVertices];
  for (VxInt32 i = 0; i < m_VerticesCount; ++i) {
    // The last vertex is the pole at elevation -pi/2. It is no speaker, and no power is ever
    // written for its index.
    Vx2DVector s = i < (VxInt32)in_NbPoints ? Vx2DVector(in_pSpeakers[i].theta, in_pSpeakers[i].phi) : Vx2DVector(0.0f, -kHalfPi);
    s.NormalizeSpherical();
    m_pVertices[i] = T3DVector<VxReal32>::SphericalToCartesian(s.x, s.y);
    upper[i] = s;
    // A flat map cuts the sphere at azimuth plus and minus pi, so neighbours on either side of the
    // cut look far apart. The second map is made from turned vertices, which puts the cut
    // elsewhere.
    lower[i].CartesianToSpherical(m_pVertices[i].Rotate180X_90Y());
  }
  RunTriangulation(upper);
  RunTriangulation(lower);
  // The lanes copy the finished lists, so they can only be built after both runs. If either set
  // fails, both are dropped and the searches that want lanes fall back to the scalar code.
  m_bLanes = BuildLanes(m_VBAPSlicesHull, m_hullLanes) && BuildLanes(m_VBAPSlicesHullBelow, m_belowLanes);
  if (!m_bLanes) {
    m_hullLanes.Term();
    m_belowLanes.Term();
  }
}

// Regroups the triplets so that one register holds the same value from four of them. Ten triplets
// make three groups, the last with two lanes in use.
bool VxVBAPMap::BuildLanes(const TripletList& in_list, LanesList& out_lanes) {
  out_lanes.RemoveAll();
  const VxUInt32 n = in_list.Length();
  if (n == 0) return true;
  if (out_lanes.Reserve((n + 3) / 4) != VX_Success) return false;
  for (VxUInt32 g = 0; g < n; g += 4) {
    VxVBAPLanes* p = out_lanes.AddLast();
    if (!p) return false;
    *p = VxVBAPLanes{};
    p->uNumLanes = n - g < 4 ? n - g : 4;
    // A lane without a triangle fails the centroid test of every direction (no dot product is
    // at least +infinity), so a search of the hull needs no count of the lanes in use.
    for (VxUInt32 k = p->uNumLanes; k < 4; ++k) p->v[3][k] = std::numeric_limits<VxReal32>::infinity();
    for (VxUInt32 k = 0; k < p->uNumLanes; ++k) {
      const VxVBAPTriplet& t = in_list[g + k];
      // Rows 0 to 2 hold the centroid, row 3 the minimum dot product and rows 4 to 12 the matrix,
      // so element c of the matrix is row 4 + c.
      p->v[0][k] = t.centroid.x;
      p->v[1][k] = t.centroid.y;
      p->v[2][k] = t.centroid.z;
      p->v[3][k] = t.fMinDot;
      for (int c = 0; c < 9; ++c) p->v[4 + c][k] = t.m[c];
      for (int c = 0; c < 3; ++c) p->idx[c][k] = t.idx[c];
    }
  }
  return true;
}

// Expects a unit vector, because the centroid bound is only meaningful at that length. Power is
// added to io_pPower, which the caller clears.
void VxVBAPMap::ComputeVBAP3D(const T3DVector<VxReal32>& in_v, VxReal32* io_pPower) const {
  for (VxUInt32 n = 0; n < m_VBAPSlicesHull.Length(); ++n) {
    const VxVBAPTriplet& t = m_VBAPSlicesHull[n];
    if (t.centroid.Dot(in_v) < t.fMinDot) continue;
    T3DVector<VxReal32> g(t.m[0] * in_v.x + t.m[3] * in_v.y + t.m[6] * in_v.z,
                          t.m[1] * in_v.x + t.m[4] * in_v.y + t.m[7] * in_v.z,
                          t.m[2] * in_v.x + t.m[5] * in_v.y + t.m[8] * in_v.z);
    if (!g.IsAllPositive()) continue;
    // Squared gains are scaled to add up to about 1, so gains of 1, 1 and 0 become powers of 0.5,
    // 0.5 and 0. The search does not stop at the first match: a direction on a shared edge adds
    // power from each triangle there, and the total may exceed 1.
    g = T3DVector<VxReal32>(g.x * g.x, g.y * g.y, g.z * g.z);
    const VxReal32 s = g.x + g.y + g.z;
    if (s < kTiny) continue;
    const VxReal32 r = VxMath::FastRcp(s);
    io_pPower[t.idx[0]] += g.x * r;
    io_pPower[t.idx[1]] += g.y * r;
    io_pPower[t.idx[2]] += g.z * r;
  }
}

void VxVBAPMap::ComputeVBAP2D(VxReal32 in_x, VxReal32 in_y, VxReal32* io_pPower) const {
  // Straight down has no horizontal direction and would match no pair, so it is treated as
  // straight ahead. The limit squared is about 1.19e-7, the same cut-off as the one on the sum
  // below.
  if (std::fabs(in_x) < 0.000345267f && std::fabs(in_y) < 0.000345267f) {
    in_x = 1.0f;
    in_y = 0.0f;
  }
  for (VxUInt32 n = 0; n < m_VBAPSlicesHullBelow.Length(); ++n) {
    const VxVBAPTriplet& t = m_VBAPSlicesHullBelow[n];
    VxReal32 g0 = in_x * t.m[0] + in_y * t.m[1];
    VxReal32 g1 = in_x * t.m[3] + in_y * t.m[4];
    // The small negative tolerance keeps a direction that sits on a speaker from slipping between
    // its two pairs through rounding.
    if (g0 < -0.00001f || g1 < -0.00001f) continue;
    g0 *= g0;
    g1 *= g1;
    const VxReal32 s = g0 + g1;
    if (s < 1.1920929e-07f) continue;
    // Dividing by the sum also removes the length of (x, y), so the input need not be normalized.
    const VxReal32 r = VxMath::FastRcp(s);
    io_pPower[t.idx[0]] += g0 * r;
    io_pPower[t.idx[1]] += g1 * r;
  }
}

void VxVBAPMap::ComputeVBAPSquared(VxReal32 in_fAzimuth, VxReal32 in_fElevation, VxUInt32 in_uNumChannels,
                                   VxReal32* out_pPower) const {
  // Clearing comes before the size check, so a channel count that is too small yields silence
  // rather than stale values. Channels beyond the speakers stay at zero.
  for (VxUInt32 i = 0; i < in_uNumChannels; ++i) out_pPower[i] = 0.0f;
  if ((VxInt32)in_uNumChannels < m_VerticesCount - 1) return;  // outputs must cover every speaker
  const T3DVector<VxReal32> v = FastSphericalToCartesian(in_fAzimuth, in_fElevation);
  // The horizon itself belongs to the pairs.
  if (in_fElevation <= 0.0f)
    ComputeVBAP2D(v.x, v.y, out_pPower);
  else
    ComputeVBAP3D(v, out_pPower);
}

// Same as the angle version but for a vector of any length. The result is power and is not
// normalized: the sum can differ from 1.
void VxVBAPMap::ComputeVBAPSquared(VxReal32 in_x, VxReal32 in_y, VxReal32 in_z, VxUInt32 in_uNumChannels,
                                   VxReal32* out_pPower) const {
  for (VxUInt32 i = 0; i < in_uNumChannels; ++i) out_pPower[i] = 0.0f;
  if ((VxInt32)in_uNumChannels < m_VerticesCount - 1) return;
  if (in_z <= 0.0f) {
    ComputeVBAP2D(in_x, in_y, out_pPower);
  } else {
    // In this branch z is above zero, so the length cannot be zero.
    const VxReal32 l = std::sqrt(in_x * in_x + in_y * in_y + in_z * in_z);
    ComputeVBAP3D(T3DVector<VxReal32>(in_x / l, in_y / l, in_z / l), out_pPower);
  }
}

void VxVBAPMap::ComputeVBAPSquaredSIMD(VxReal32 in_x, VxReal32 in_y, VxReal32 in_z, VxUInt32 in_uNumChannels,
                                       VxReal32* out_pPower) const {
  if (!m_bLanes) {
    ComputeVBAPSquared(in_x, in_y, in_z, in_uNumChannels, out_pPower);
    return;
  }
  for (VxUInt32 i = 0; i < in_uNumChannels; ++i) out_pPower[i] = 0.0f;
  const VxReal32 l2 = in_x * in_x + in_y * in_y + in_z * in_z;
  // A zero vector gets an inverse length of 0. It has z = 0 and takes the pair branch, which does
  // not read that value.
  AccumulateVBAPSquaredSIMD(in_x, in_y, in_z, l2 > 0.0f ? 1.0f / std::sqrt(l2) : 0.0f, in_uNumChannels, 1.0f, nullptr,
                            out_pPower);
}

// Adds the weighted power of one direction, testing it against four triplets at a time. It never
// clears io_pPower, so several directions can be summed into one buffer. in_fInvLength must be one
// over the length of the vector.
void VxVBAPMap::AccumulateVBAPSquaredSIMD(VxReal32 in_x, VxReal32 in_y, VxReal32 in_z, VxReal32 in_fInvLength,
                                          VxUInt32 in_uNumChannels, VxReal32 in_fWeight, const VxUInt8* in_pRemap,
                                          VxReal32* io_pPower) const {
  namespace S = VXSIMD;
  if ((VxInt32)in_uNumChannels < m_VerticesCount - 1) return;
  if (!m_bLanes) {
    VxReal32 r[32];
    if (in_uNumChannels > 32) return;
    ComputeVBAPSquared(in_x, in_y, in_z, in_uNumChannels, r);
    // The remap is read for every channel here, so the table needs in_uNumChannels entries and not
    // just one per speaker.
    for (VxUInt32 i = 0; i < in_uNumChannels; ++i) io_pPower[in_pRemap ? in_pRemap[i] : i] += in_fWeight * r[i];
    return;
  }
  alignas(16) VxReal32 pa[4], pb[4], pc[4];
  const S::M4F32 all = S::AllLanes();
  const S::V4F32 negTol = S::Splat(-0.00001f), w = S::Splat(in_fWeight);
  auto out = [&](VxInt32 in_idx) -> VxReal32& { return io_pPower[in_pRemap ? in_pRemap[in_idx] : in_idx]; };
  if (in_z <= 0.0f) {
    VxReal32 x = in_x, y = in_y;
    if (std::fabs(x) < 0.000345267f && std::fabs(y) < 0.000345267f) {
      x = 1.0f;
      y = 0.0f;
    }
    const S::V4F32 vx = S::Splat(x), vy = S::Splat(y), eps = S::Splat(1.1920929e-07f);
    for (VxUInt32 g = 0; g < m_belowLanes.Length(); ++g) {
      const VxVBAPLanes& L = m_belowLanes[g];
      // Unused lanes are all zero and would pass the tolerance test, and the pairs do not look at
      // the minimum dot product. The mask removes them: two lanes in use give binary 0011.
      const int used = (1 << L.uNumLanes) - 1;
      S::V4F32 g0 = S::Add(S::Mul(vx, S::Load(L.v[4])), S::Mul(vy, S::Load(L.v[5])));
      S::V4F32 g1 = S::Add(S::Mul(vx, S::Load(L.v[7])), S::Mul(vy, S::Load(L.v[8])));
      S::M4F32 ok = S::AndNot(all, S::Or(S::CmpLt(g0, negTol), S::CmpLt(g1, negTol)));
      if (!(S::Bits(ok) & used)) continue;
      g0 = S::Mul(g0, g0);
      g1 = S::Mul(g1, g1);
      const S::V4F32 sum = S::Add(g0, g1);
      ok = S::AndNot(ok, S::CmpLt(sum, eps));
      int bits = S::Bits(ok) & used;
      if (!bits) continue;
      const S::V4F32 r = S::Mul(w, S::RcpEst(sum));
      S::Store(pa, S::Mul(g0, r));
      S::Store(pb, S::Mul(g1, r));
      // The lanes feed different speakers, so each result is added on its own. Each round handles
      // the lowest set bit and then clears it: 0101 visits lane 0, then lane 2.
      for (; bits; bits &= bits - 1) {
        const int k = __builtin_ctz((unsigned)bits);
        out(L.idx[0][k]) += pa[k];
        out(L.idx[1][k]) += pb[k];
      }
    }
    return;
  }
  const S::V4F32 f = S::Splat(in_fInvLength);
  const S::V4F32 vx = S::Mul(S::Splat(in_x), f), vy = S::Mul(S::Splat(in_y), f), vz = S::Mul(S::Splat(in_z), f);
  const S::V4F32 tiny = S::Splat(kTiny);
  const VxVBAPLanes* pLanes = m_hullLanes.Length() ? &m_hullLanes[0] : nullptr;
  for (VxUInt32 g = 0, uGroups = m_hullLanes.Length(); g < uGroups; ++g) {
    const VxVBAPLanes& L = pLanes[g];
    const S::V4F32 dot = S::Add(S::Add(S::Mul(S::Load(L.v[0]), vx), S::Mul(S::Load(L.v[1]), vy)), S::Mul(S::Load(L.v[2]), vz));
    // Unused lanes never pass this test (their minimum dot is +infinity).
    S::M4F32 ok = S::AndNot(all, S::CmpLt(dot, S::Load(L.v[3])));
    if (!S::Bits(ok)) continue;
    S::V4F32 a = S::Add(S::Add(S::Mul(S::Load(L.v[4]), vx), S::Mul(S::Load(L.v[7]), vy)), S::Mul(S::Load(L.v[10]), vz));
    S::V4F32 b = S::Add(S::Add(S::Mul(S::Load(L.v[5]), vx), S::Mul(S::Load(L.v[8]), vy)), S::Mul(S::Load(L.v[11]), vz));
    S::V4F32 c = S::Add(S::Add(S::Mul(S::Load(L.v[6]), vx), S::Mul(S::Load(L.v[9]), vy)), S::Mul(S::Load(L.v[12]), vz));
    ok = S::And(ok, S::And(S::CmpGe(a, negTol), S::And(S::CmpGe(b, negTol), S::CmpGe(c, negTol))));
    if (!S::Bits(ok)) continue;
    a = S::Mul(a, a);
    b = S::Mul(b, b);
    c = S::Mul(c, c);
    const S::V4F32 sum = S::Add(S::Add(a, b), c);
    ok = S::AndNot(ok, S::CmpLt(sum, tiny));
    int bits = S::Bits(ok);
    if (!bits) continue;
    const S::V4F32 r = S::Mul(w, S::RcpEst(sum));
    S::Store(pa, S::Mul(a, r));
    S::Store(pb, S::Mul(b, r));
    S::Store(pc, S::Mul(c, r));
    for (; bits; bits &= bits - 1) {
      const int k = __builtin_ctz((unsigned)bits);
      out(L.idx[0][k]) += pa[k];
      out(L.idx[1][k]) += pb[k];
      out(L.idx[2][k]) += pc[k];
    }
  }
}

// Handles four directions at once, comparing each triangle with all of them, and so reads the
// triplet lists instead of the lanes. Direction k writes at k * in_uStride, so the stride must be
// at least the channel count or the results overlap.
void VxVBAPMap::ComputeVBAPSquared4(const VxReal32* in_xs, const VxReal32* in_ys, const VxReal32* in_zs,
                                    VxUInt32 in_uNumChannels, VxReal32* out_pPower, VxUInt32 in_uStride) const {
  namespace S = VXSIMD;
  using V4 = VxPanSimd::V4;
  bool bUpper[4];
  bool bAny = false;
  for (int k = 0; k < 4; ++k) {
    VxReal32* out = out_pPower + k * in_uStride;
    for (VxUInt32 i = 0; i < in_uNumChannels; ++i) out[i] = 0.0f;
    bUpper[k] = in_zs[k] > 0.0f;
    bAny = bAny || bUpper[k];
  }
  if ((VxInt32)in_uNumChannels < m_VerticesCount - 1) return;
  for (int k = 0; k < 4; ++k)
    if (!bUpper[k]) ComputeVBAP2D(in_xs[k], in_ys[k], out_pPower + k * in_uStride);
  if (!bAny) return;
  V4 x = S::Load(in_xs), y = S::Load(in_ys), z = S::Load(in_zs);
  const V4 l = VxPanSimd::Sqrt(S::MAdd(z, z, S::MAdd(y, y, S::Mul(x, x))));
  // Lanes of the pairs get a harmless direction; their results are not used.
  const V4 one = S::Splat(1.0f);
  const V4 safe = VxPanSimd::SelectLt(S::Zero(), z, l, one);
  x = VxPanSimd::Div(x, safe);
  y = VxPanSimd::Div(y, safe);
  z = VxPanSimd::Div(z, safe);
  alignas(16) VxReal32 dot[4], a[4], b[4], c[4];
  for (VxUInt32 n = 0; n < m_VBAPSlicesHull.Length(); ++n) {
    const VxVBAPTriplet& t = m_VBAPSlicesHull[n];
    S::Store(dot, S::Add(S::Add(S::Mul(S::Splat(t.centroid.x), x), S::Mul(S::Splat(t.centroid.y), y)),
                         S::Mul(S::Splat(t.centroid.z), z)));
    // Directions below the horizon take part in this test too. They can only keep a triangle from
    // being skipped; the bUpper check below discards their results.
    if (dot[0] < t.fMinDot && dot[1] < t.fMinDot && dot[2] < t.fMinDot && dot[3] < t.fMinDot) continue;
    S::Store(a, S::Add(S::Add(S::Mul(S::Splat(t.m[0]), x), S::Mul(S::Splat(t.m[3]), y)), S::Mul(S::Splat(t.m[6]), z)));
    S::Store(b, S::Add(S::Add(S::Mul(S::Splat(t.m[1]), x), S::Mul(S::Splat(t.m[4]), y)), S::Mul(S::Splat(t.m[7]), z)));
    S::Store(c, S::Add(S::Add(S::Mul(S::Splat(t.m[2]), x), S::Mul(S::Splat(t.m[5]), y)), S::Mul(S::Splat(t.m[8]), z)));
    for (int k = 0; k < 4; ++k) {
      if (!bUpper[k] || dot[k] < t.fMinDot) continue;
      if (a[k] < -0.00001f || b[k] < -0.00001f || c[k] < -0.00001f) continue;
      const VxReal32 pa = a[k] * a[k], pb = b[k] * b[k], pc = c[k] * c[k];
      const VxReal32 sum = pa + pb + pc;
      if (sum < kTiny) continue;
      const VxReal32 r = VxMath::FastRcp(sum);
      VxReal32* out = out_pPower + k * in_uStride;
      out[t.idx[0]] += pa * r;
      out[t.idx[1]] += pb * r;
      out[t.idx[2]] += pc * r;
    }
  }
}

// Variant of ComputeVBAPSquared4 for vectors already in registers. io_pAcc has one register per
// channel, with one direction in each lane, and is added to without being cleared. All four lanes
// share the speaker indices, so no lane-by-lane writing is needed.
void VxVBAPMap::AccumulateVBAPSquared4(VxPanSimd::V4 x, VxPanSimd::V4 y, VxPanSimd::V4 z, VxUInt32 in_uNumChannels,
                                       VxPanSimd::V4* io_pAcc) const {
  namespace S = VXSIMD;
  namespace P = VxPanSimd;
  if ((VxInt32)in_uNumChannels < m_VerticesCount - 1) return;
  const P::V4 zero = S::Zero(), one = S::Splat(1.0f), negTol = S::Splat(-0.00001f);
  const P::M4 upper = P::CmpGt(z, zero);
  const P::M4 lower = P::AndNot(P::CmpGe(zero, zero), upper);
  const int uLower = P::Bits(lower);
  if (uLower) {
    // At or below the horizon: the planar pairs of the lower hull, on the raw x and y (a
    // direction straight down counts as straight ahead).
    const P::V4 tiny = S::Splat(0.000345267f);
    const P::M4 bAhead = P::And(P::CmpLt(S::Abs(x), tiny), P::CmpLt(S::Abs(y), tiny));
    // The replaced values go into copies, because the hull search below still needs the original x
    // and y for the other lanes.
    const P::V4 x2 = P::Select(bAhead, one, x), y2 = P::Select(bAhead, zero, y);
    const P::V4 eps = S::Splat(1.1920929e-07f);
    for (VxUInt32 n = 0; n < m_VBAPSlicesHullBelow.Length(); ++n) {
      const VxVBAPTriplet& t = m_VBAPSlicesHullBelow[n];
      P::V4 g0 = S::MAdd(y2, S::Splat(t.m[1]), S::Mul(x2, S::Splat(t.m[0])));
      P::V4 g1 = S::MAdd(y2, S::Splat(t.m[4]), S::Mul(x2, S::Splat(t.m[3])));
      P::M4 ok = P::And(lower, P::And(P::CmpGe(g0, negTol), P::CmpGe(g1, negTol)));
      if (!P::Bits(ok)) continue;
      g0 = S::Mul(g0, g0);
      g1 = S::Mul(g1, g1);
      const P::V4 sum = S::Add(g0, g1);
      ok = P::And(ok, P::CmpGe(sum, eps));
      const P::V4 r = P::RcpEst(sum);
      // Lanes with a sum near zero can hold a meaningless quotient; the mask turns them into zero
      // before the addition.
      io_pAcc[t.idx[0]] = S::Add(io_pAcc[t.idx[0]], P::Masked(ok, S::Mul(g0, r)));
      io_pAcc[t.idx[1]] = S::Add(io_pAcc[t.idx[1]], P::Masked(ok, S::Mul(g1, r)));
    }
  }
  // All four directions were at or below the horizon, so the triangles have nothing to add.
  if (uLower == 0xF) return;
  const P::V4 l = P::Sqrt(S::MAdd(z, z, S::MAdd(y, y, S::Mul(x, x))));
  const P::V4 safe = P::Select(upper, l, one);  // lower lanes get a harmless direction
  x = P::Div(x, safe);
  y = P::Div(y, safe);
  z = P::Div(z, safe);
  const P::V4 tiny = S::Splat(kTiny);
  for (VxUInt32 n = 0; n < m_VBAPSlicesHull.Length(); ++n) {
    const VxVBAPTriplet& t = m_VBAPSlicesHull[n];
    const P::V4 dot = S::Add(S::Add(S::Mul(S::Splat(t.centroid.x), x), S::Mul(S::Splat(t.centroid.y), y)),
                             S::Mul(S::Splat(t.centroid.z), z));
    P::M4 ok = P::And(upper, P::CmpGe(dot, S::Splat(t.fMinDot)));
    if (!P::Bits(ok)) continue;
    P::V4 a = S::Add(S::Add(S::Mul(S::Splat(t.m[0]), x), S::Mul(S::Splat(t.m[3]), y)), S::Mul(S::Splat(t.m[6]), z));
    P::V4 b = S::Add(S::Add(S::Mul(S::Splat(t.m[1]), x), S::Mul(S::Splat(t.m[4]), y)), S::Mul(S::Splat(t.m[7]), z));
    P::V4 c = S::Add(S::Add(S::Mul(S::Splat(t.m[2]), x), S::Mul(S::Splat(t.m[5]), y)), S::Mul(S::Splat(t.m[8]), z));
    ok = P::And(ok, P::And(P::CmpGe(a, negTol), P::And(P::CmpGe(b, negTol), P::CmpGe(c, negTol))));
    if (!P::Bits(ok)) continue;
    a = S::Mul(a, a);
    b = S::Mul(b, b);
    c = S::Mul(c, c);
    const P::V4 sum = S::Add(S::Add(a, b), c);
    ok = P::And(ok, P::CmpGe(sum, tiny));
    const P::V4 r = P::RcpEst(sum);
    io_pAcc[t.idx[0]] = S::Add(io_pAcc[t.idx[0]], P::Masked(ok, S::Mul(a, r)));
    io_pAcc[t.idx[1]] = S::Add(io_pAcc[t.idx[1]], P::Masked(ok, S::Mul(b, r)));
    io_pAcc[t.idx[2]] = S::Add(io_pAcc[t.idx[2]], P::Masked(ok, S::Mul(c, r)));
  }
}

void VxVBAPMap::NormalizePreSquaredGain(VxUInt32 in_uNumChannels, VxReal32* io_pGains) {
  const VxReal32 s = VX::SpeakerVolumes::Vector::L1Norm(io_pGains, in_uNumChannels);
  // An empty sum, or NaN, leaves the values as they are instead of dividing by it.
  if (!(s > 0.0f)) return;
  VX::SpeakerVolumes::Vector::Mul(io_pGains, 1.0f / s, in_uNumChannels);
  for (VxUInt32 i = 0; i < in_uNumChannels; ++i) io_pGains[i] = io_pGains[i] > 0.0f ? VxMath::FastSqrtLarge(io_pGains[i]) : 0.0f;
}

void VxVBAPMap::ComputeVBAP(VxReal32 in_fAzimuth, VxReal32 in_fElevation, VxUInt32 in_uNumChannels,
                            VxReal32* out_pGains) const {
  ComputeVBAPSquared(in_fAzimuth, in_fElevation, in_uNumChannels, out_pGains);
  NormalizePreSquaredGain(in_uNumChannels, out_pGains);
}

VxVBAPMap* VxVBAP::AllocateVBAPMap(VX::IVxPluginMemAlloc* in_pAlloc, VxUInt32 in_uNumSpeakers) {
  if (!in_pAlloc) return nullptr;
  void* p = in_pAlloc->Malloc(sizeof(VxVBAPMap), __FILE__, __LINE__);
  if (!p) return nullptr;
  VxVBAPMap* pMap = new (p) VxVBAPMap();
  if (pMap->Allocate(in_pAlloc, in_uNumSpeakers) != VX_Success) {
    // Allocate has already released its own memory, so only the object is left. It was built by
    // placement new, which calls for an explicit destructor before Free.
    pMap->~VxVBAPMap();
    in_pAlloc->Free(p);
    return nullptr;
  }
  return pMap;
}

void VxVBAP::PushVertices(VX::IVxPluginMemAlloc* in_pAlloc, const VxSphericalCoord* in_pSpeakers,
                          VxUInt32 in_uNumSpeakers, void*& out_map) {
  VxVBAPMap* pMap = AllocateVBAPMap(in_pAlloc, in_uNumSpeakers);
  if (pMap) pMap->PointsToVBAPMap(in_pSpeakers, in_uNumSpeakers);
  // Stays null when allocation fails, which the compute functions accept. A map that could not be
  // triangulated is still returned, and gives silence.
  out_map = pMap;
}

void VxVBAP::Term(VX::IVxPluginMemAlloc* in_pAlloc, void* in_pPannerData) {
  VX_ASSERT(in_pPannerData);
  if (!in_pPannerData) return;
  VxVBAPMap* pMap = static_cast<VxVBAPMap*>(in_pPannerData);
  // Must run before the destructor, which has no access to the allocator that owns the vertices.
  pMap->Term(in_pAlloc);
  pMap->~VxVBAPMap();
  in_pAlloc->Free(pMap);
}

void VxVBAP::ComputeVBAP(void* in_pMap, VxReal32 in_fAzimuth, VxReal32 in_fElevation, VxUInt32 in_uNumChannels,
                         VxReal32* out_pGains) {
  VX_ASSERT(in_pMap);
  // With a null map the output is not written at all, not even cleared.
  if (in_pMap) static_cast<const VxVBAPMap*>(in_pMap)->ComputeVBAP(in_fAzimuth, in_fElevation, in_uNumChannels, out_pGains);
}

void VxVBAP::ComputeVBAPSquared(void* in_pMap, VxReal32 in_x, VxReal32 in_y, VxReal32 in_z, VxUInt32 in_uNumChannels,
                                VxReal32* out_pPowers) {
  VX_ASSERT(in_pMap);
  if (in_pMap) static_cast<const VxVBAPMap*>(in_pMap)->ComputeVBAPSquared(in_x, in_y, in_z, in_uNumChannels, out_pPowers);
}
