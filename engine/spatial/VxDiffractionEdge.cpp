#include "spatial/VxDiffractionEdge.h"

#include <cfloat>
#include <cmath>

#include "spatial/VxGeometrySet.h"

using namespace VX::SpatialAudio;

namespace {
constexpr float kZoneMargin = 1e-4f;
}

void CVxDiffractionEdge::InitLine(const Vec3f& in_start, const Vec3f& in_end) {
  start = in_start;
  Vec3f d = in_end - in_start;
  length = Length3(d);
  direction = Normalize3(d);
}

Vec3f CVxDiffractionEdge::PointToEdgeVec(const Vec3f& in_point) const {
  Vec3f v = in_point - start;
  return v - direction * v.Dot(direction);
}

void CVxDiffractionEdge::Init(const Vec3f& in_start, const Vec3f& in_end, const Vec3f& in_third,
                              const VxImageSourceTriangle* in_pTri) {
  VX_ASSERT(in_pTri == nullptr || in_pTri->pSet == m_pSet);
  InitLine(in_start, in_end);
  surf0 = surf1 = in_pTri;
  Vec3f u = Normalize3(PointToEdgeVec(in_third));
  normal0 = direction.Cross(u);
  normal1 = u.Cross(direction);
  ComputeHash();
}

void CVxDiffractionEdge::Init(const Vec3f& in_start, const Vec3f& in_end, const Vec3f& in_third0,
                              const VxImageSourceTriangle* in_pTri0, const Vec3f& in_third1,
                              const VxImageSourceTriangle* in_pTri1) {
  VX_ASSERT(in_pTri0 == nullptr || in_pTri0->pSet == m_pSet);
  VX_ASSERT(in_pTri1 == nullptr || in_pTri1->pSet == m_pSet);
  InitLine(in_start, in_end);
  Vec3f u0 = Normalize3(PointToEdgeVec(in_third0));
  Vec3f u1 = Normalize3(PointToEdgeVec(in_third1));
  surf0 = in_pTri0;
  surf1 = in_pTri1;
  bool bSame = u0.x == u1.x && u0.y == u1.y && u0.z == u1.z;
  if (!bSame && u1.Cross(u0).Dot(direction) < 0.0f) {
    Vec3f t = u0;
    u0 = u1;
    u1 = t;
    surf0 = in_pTri1;
    surf1 = in_pTri0;
  }
  normal0 = direction.Cross(u0);
  normal1 = u1.Cross(direction);
  ComputeHash();
}

bool CVxDiffractionEdge::IsValid() const {
  auto finite = [](const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
  return finite(start) && finite(direction) && std::fabs(Length3(normal0) - 1.0f) < 1e-5f &&
         std::fabs(Length3(normal1) - 1.0f) < 1e-5f;
}

void CVxDiffractionEdge::ComputeHash() {
  ResetHash();
  Hash(start);
  Hash(direction);
  Hash(length);
  Hash(normal0);
  Hash(normal1);
}

int CVxDiffractionEdge::GetZone(const Vec3f& in_localPoint) const {
  Vec3f v = in_localPoint - start;
  float d0 = v.Dot(normal0);
  float d1 = v.Dot(normal1);
  bool a = d0 > -kZoneMargin && d1 < kZoneMargin;
  bool b = d1 > -kZoneMargin && d0 < kZoneMargin;
  if (d0 > kZoneMargin && d1 > kZoneMargin) return ViewZone;
  if (a && b) return ViewZone;
  if (a) return 0;
  if (b) return 1;
  return InsideZone;
}

int CVxDiffractionEdge::OtherShadowZone(int in_shadowZone) {
  VX_ASSERT(in_shadowZone >= 0);
  return in_shadowZone == 0 ? 1 : 0;
}

bool CVxDiffractionEdge::InShadowZoneQuick(const Vec3f& in_a, const Vec3f& in_b) const {
  Vec3f t = normal0.Cross(direction);
  Vec3f va = PointToEdgeVec(in_a);
  Vec3f vb = PointToEdgeVec(in_b);
  float ca = va.Dot(t) / Length3(va);
  float cb = vb.Dot(t) / Length3(vb);
  // A point on the line gives NaN, and every comparison with NaN is false.
  return -ca <= cb + FLT_EPSILON;
}

bool CVxDiffractionEdge::InShadowZoneQuick_vec(const Vec3f& in_a, const Vec3f& in_b) const {
  Vec3f t = normal0.Cross(direction);
  Vec3f wa = in_a - direction * in_a.Dot(direction);
  Vec3f wb = direction * in_b.Dot(direction) - in_b;
  float ca = wa.Dot(t) / Length3(wa);
  float cb = wb.Dot(t) / Length3(wb);
  return -ca <= cb + FLT_EPSILON;
}

bool CVxDiffractionEdge::FindDiffractionPt(const Vec3f& in_a, const Vec3f& in_b, Vec3f& out_pt) const {
  float sa = (in_a - start).Dot(direction);
  float sb = (in_b - start).Dot(direction);
  float ra = Length3(in_a - (start + direction * sa));
  float rb = Length3(in_b - (start + direction * sb));
  float d = ra + rb;
  float s = d > 0.0f ? (sb * ra + sa * rb) / d : sa;
  bool bOnEdge = s >= 0.0f && s <= length;
  if (s < kZoneMargin)
    s = kZoneMargin;
  else if (s > length - kZoneMargin)
    s = length - kZoneMargin;
  out_pt = start + direction * s;
  return bOnEdge;
}

void CVxDiffractionEdge::FaceDirections(Vec3f& out_f0, Vec3f& out_f1, float& out_cos) const {
  out_f0 = direction.Cross(normal0);
  out_f1 = normal1.Cross(direction);
  out_cos = out_f0.Dot(out_f1);
}

Vec3f CVxDiffractionEdge::NudgeToShadowZone(const Vec3f& in_ptOnEdge, int in_zone) const {
  VX_ASSERT(in_zone >= 0);
  VX_ASSERT(GetZone(in_ptOnEdge) == ViewZone);
  Vec3f f0, f1;
  float c;
  FaceDirections(f0, f1, c);
  Vec3f result;
  if (c < 0.999f) {
    float k = kZoneMargin / std::sqrt(1.0f - c * c);
    result = in_zone == 0 ? in_ptOnEdge + (f1 - f0 * 2.0f) * k : in_ptOnEdge + (f0 - f1 * 2.0f) * k;
  } else {
    result = in_zone == 0 ? in_ptOnEdge + normal0 * 2e-4f : in_ptOnEdge + normal1 * 2e-4f;
  }
  VX_ASSERT(GetZone(result) == in_zone);
  return result;
}

Vec3f CVxDiffractionEdge::NudgeToViewZone(const Vec3f& in_ptOnEdge) const {
  Vec3f f0, f1;
  float c;
  FaceDirections(f0, f1, c);
  Vec3f result;
  if (c < 1.0f) {
    float k = kZoneMargin / std::sqrt(1.0f - c * c);
    result = in_ptOnEdge + (f0 + f1) * (2.0f * k);
  } else {
    result = in_ptOnEdge + f0 * 2e-4f;
  }
  VX_ASSERT(GetZone(result) == ViewZone);
  return result;
}
