#include "spatial/VxDiffractionEdge.h"

#include <cmath>

#include "base/VxHash.h"
#include "spatial/VxGeometrySet.h"

using namespace VX::SpatialAudio;

void CVxDiffractionEdge::InitLine(const Vec3f& in_start, const Vec3f& in_end) {
  start = in_start;
  Vec3f d = in_end - in_start;
  length = Length3(d);
  direction = Normalize3(d);
}

Vec3f CVxDiffractionEdge::PerpendicularTo(const Vec3f& in_point) const {
  Vec3f v = in_point - start;
  return Normalize3(v - direction * v.Dot(direction));
}

void CVxDiffractionEdge::Init(const Vec3f& in_start, const Vec3f& in_end, const Vec3f& in_third,
                              const VxImageSourceTriangle* in_pTri) {
  VX_ASSERT(!in_pTri || in_pTri->pSet == m_pSet);
  InitLine(in_start, in_end);
  Vec3f q = PerpendicularTo(in_third);
  normal0 = direction.Cross(q);
  normal1 = q.Cross(direction);
  m_pTri0 = m_pTri1 = in_pTri;
  ComputeHash();
}

void CVxDiffractionEdge::Init(const Vec3f& in_start, const Vec3f& in_end, const Vec3f& in_third0,
                              const VxImageSourceTriangle* in_pTri0, const Vec3f& in_third1,
                              const VxImageSourceTriangle* in_pTri1) {
  InitLine(in_start, in_end);
  Vec3f q0 = PerpendicularTo(in_third0);
  Vec3f q1 = PerpendicularTo(in_third1);
  m_pTri0 = in_pTri0;
  m_pTri1 = in_pTri1;
  bool bSame = q0.x == q1.x && q0.y == q1.y && q0.z == q1.z;
  if (!bSame && q1.Cross(q0).Dot(direction) < 0.0f) {
    Vec3f t = q0;
    q0 = q1;
    q1 = t;
    m_pTri0 = in_pTri1;
    m_pTri1 = in_pTri0;
  }
  normal0 = direction.Cross(q0);
  normal1 = q1.Cross(direction);
  ComputeHash();
}

bool CVxDiffractionEdge::IsValid() const {
  auto finite = [](const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
  return finite(start) && finite(direction) && std::fabs(Length3(normal0) - 1.0f) <= 1e-5f &&
         std::fabs(Length3(normal1) - 1.0f) <= 1e-5f;
}

void CVxDiffractionEdge::ComputeHash() {
  VX::FNVHash<VX::Hash32> h;
  const float values[13] = {start.x,   start.y,   start.z,   direction.x, direction.y, direction.z, length,
                            normal0.x, normal0.y, normal0.z, normal1.x,   normal1.y,   normal1.z};
  m_pathID = h.Compute(values, sizeof(values));
}

int CVxDiffractionEdge::GetZone(const Vec3f& in_localPoint) const {
  Vec3f v = in_localPoint - start;
  float a = v.Dot(normal0);
  float b = v.Dot(normal1);
  if (a > 1e-4f && b > 1e-4f) return -1;
  bool f0 = !(a > -1e-4f && b < 1e-4f);
  bool f1 = !(b > -1e-4f && a < 1e-4f);
  if (!f0 && !f1) return -1;
  if (f0 && f1) return -2;
  return f0 ? 1 : 0;
}
