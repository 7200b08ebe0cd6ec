// Diffraction edges: zones around wedges and plates, face ordering and the hash, the shadow-side
// angle test, the diffraction point and the nudges into each zone, against hand-worked geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "spatial/VxDiffractionEdge.h"

using VX::SpatialAudio::Length3;

namespace {
Vec3f V(float x, float y, float z) { return Vec3f(x, y, z); }

// FNV-1 32 written out from its definition, for the hash checks.
VxUInt32 Fnv1(const std::vector<unsigned char>& in_bytes) {
  VxUInt32 h = 0x811C9DC5u;
  for (unsigned char b : in_bytes) h = (h * 0x01000193u) ^ b;
  return h;
}
void Append(std::vector<unsigned char>& io_bytes, const float* in_p, int in_n) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(in_p);
  io_bytes.insert(io_bytes.end(), p, p + in_n * sizeof(float));
}

// The block x <= 0, y <= 0 around the z axis, z from 0 to 4: face x = 0 (outward +x) and face
// y = 0 (outward +y) meet at a 90 degree convex edge.
CVxDiffractionEdge Corner() {
  CVxDiffractionEdge e(nullptr);
  e.Init(V(0, 0, 0), V(0, 0, 4), V(0, -1, 2), nullptr, V(-1, 0, 2), nullptr);
  return e;
}
// The plate x = 0, y <= 0, bordered by the z axis (z from 0 to 4).
CVxDiffractionEdge Plate() {
  CVxDiffractionEdge e(nullptr);
  e.Init(V(0, 0, 0), V(0, 0, 4), V(0, -1, 2), nullptr);
  return e;
}
// A wedge about the z axis whose faces leave the edge at angles a0 and a1 (degrees, in the xy
// plane), translated by `offset` and tilted: the edge runs along (0.6, 0, 0.8).
CVxDiffractionEdge Wedge(float in_a0, float in_a1, const Vec3f& in_offset) {
  auto rot = [&](const Vec3f& p) {  // rotation about y taking z to (0.6, 0, 0.8)
    return V(0.8f * p.x + 0.6f * p.z, p.y, -0.6f * p.x + 0.8f * p.z) + in_offset;
  };
  const float d = 3.14159265f / 180.0f;
  CVxDiffractionEdge e(nullptr);
  e.Init(rot(V(0, 0, 0)), rot(V(0, 0, 5)), rot(V(std::cos(in_a0 * d), std::sin(in_a0 * d), 1)), nullptr,
         rot(V(std::cos(in_a1 * d), std::sin(in_a1 * d), 3)), nullptr);
  return e;
}
bool Near(const Vec3f& a, const Vec3f& b, float tol) {
  return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}
}  // namespace

TEST(VxDiffractionEdge, CornerAndPlateZones) {
  CVxDiffractionEdge corner = Corner();
  EXPECT_TRUE(Near(corner.normal0, V(1, 0, 0), 1e-6f));
  EXPECT_TRUE(Near(corner.normal1, V(0, 1, 0), 1e-6f));
  EXPECT_TRUE(Near(corner.direction, V(0, 0, 1), 1e-6f));
  EXPECT_EQ(4.0f, corner.length);
  CVxDiffractionEdge plate = Plate();
  EXPECT_TRUE(Near(plate.normal0, V(1, 0, 0), 1e-6f));
  EXPECT_TRUE(Near(plate.normal1, V(-1, 0, 0), 1e-6f));
  struct Case {
    const CVxDiffractionEdge* edge;
    Vec3f p;
    int zone;
  };
  const Case cases[] = {
      {&corner, V(1, 1, 1), CVxDiffractionEdge::ViewZone},
      {&corner, V(1, -1, 1), 0},
      {&corner, V(-1, 1, 3), 1},
      {&corner, V(-1, -1, 2), CVxDiffractionEdge::InsideZone},
      {&corner, V(0, 0, 2), CVxDiffractionEdge::ViewZone},          // on the edge line
      {&corner, V(5e-5f, -5e-5f, 9), CVxDiffractionEdge::ViewZone},  // within 1e-4 of both planes
      {&corner, V(-5e-5f, -5e-5f, 2), CVxDiffractionEdge::ViewZone},
      {&corner, V(2e-4f, -1, 2), 0},
      {&corner, V(-2e-4f, -1, 2), CVxDiffractionEdge::InsideZone},
      {&plate, V(2e-4f, -1, 2), 0},
      {&plate, V(-2e-4f, -1, 2), 1},
      {&plate, V(5e-5f, -1, 2), CVxDiffractionEdge::ViewZone},
      {&plate, V(0, 3, 2), CVxDiffractionEdge::ViewZone},  // in the plate's plane, beyond its border
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.zone, c.edge->GetZone(c.p)) << c.p.x << " " << c.p.y << " " << c.p.z;
  // A plate has no inside: no point around it is behind both of its faces.
  for (int i = -20; i <= 20; ++i)
    for (int j = -20; j <= 20; ++j)
      EXPECT_NE(CVxDiffractionEdge::InsideZone, plate.GetZone(V(i * 1e-5f, j * 0.1f, 1.0f)));
  EXPECT_EQ(1, CVxDiffractionEdge::OtherShadowZone(0));
  EXPECT_EQ(0, CVxDiffractionEdge::OtherShadowZone(1));
}

TEST(VxDiffractionEdge, FacesInEitherOrderGiveTheSameEdgeAndHash) {
  VxImageSourceTriangle triA, triB;
  const Vec3f p0 = V(1, 2, 3), p1 = V(1, 2, 7), qa = V(3, 2, 5), qb = V(1, 5, 4);
  CVxDiffractionEdge e1(nullptr), e2(nullptr);
  e1.Init(p0, p1, qa, &triA, qb, &triB);
  e2.Init(p0, p1, qb, &triB, qa, &triA);
  EXPECT_EQ(e1.normal0.x, e2.normal0.x);
  EXPECT_EQ(e1.normal0.y, e2.normal0.y);
  EXPECT_EQ(e1.normal1.x, e2.normal1.x);
  EXPECT_EQ(e1.normal1.y, e2.normal1.y);
  EXPECT_EQ(e1.surf0, e2.surf0);
  EXPECT_EQ(e1.surf1, e2.surf1);
  EXPECT_EQ(e1.PathID(), e2.PathID());
  // Face 0 is the one reached from face 1 counter-clockwise about +z: from +x (qa's face) to +y
  // (qb's face), so face 0 is qb's, in the plane x = 1 with outward normal -x, and face 1 qa's,
  // in y = 2 with outward normal -y: the block x >= 1, y >= 2.
  EXPECT_EQ(&triB, e1.surf0);
  EXPECT_TRUE(Near(e1.normal0, V(-1, 0, 0), 1e-6f));
  EXPECT_TRUE(Near(e1.normal1, V(0, -1, 0), 1e-6f));

  // The hash is FNV-1 over start, direction, length, normal0, normal1, in that order.
  std::vector<unsigned char> bytes;
  Append(bytes, &e1.start.x, 3);
  Append(bytes, &e1.direction.x, 3);
  Append(bytes, &e1.length, 1);
  Append(bytes, &e1.normal0.x, 3);
  Append(bytes, &e1.normal1.x, 3);
  EXPECT_EQ(Fnv1(bytes), e1.PathID());
  EXPECT_EQ(0x050C5D7Eu, Fnv1({'a'}));  // the published FNV-1 value of "a"
  VxPathNode node;
  EXPECT_EQ(0x811C9DC5u, node.PathID());
  // The set is not part of the hash: equal geometry in another set, one ID.
  CVxDiffractionEdge other(reinterpret_cast<const VxGeometrySet*>(&bytes));
  other.Init(p0, p1, qa, nullptr, qb, nullptr);
  EXPECT_EQ(e1.PathID(), other.PathID());
}

TEST(VxDiffractionEdge, ValidityAndEnabled) {
  CVxDiffractionEdge good = Corner();
  EXPECT_TRUE(good.IsValid());
  EXPECT_FALSE(good.IsEnabled());
  CVxDiffractionEdge nanStart = good;
  nanStart.start.y = std::nanf("");
  EXPECT_FALSE(nanStart.IsValid());
  CVxDiffractionEdge infDir = good;
  infDir.direction.z = INFINITY;
  EXPECT_FALSE(infDir.IsValid());
  CVxDiffractionEdge longNormal = good;
  longNormal.normal1 = V(0, 1.00002f, 0);
  EXPECT_FALSE(longNormal.IsValid());
  CVxDiffractionEdge nearUnit = good;
  nearUnit.normal0 = V(1.000005f, 0, 0);
  EXPECT_TRUE(nearUnit.IsValid());
  CVxDiffractionEdge owned(reinterpret_cast<const VxGeometrySet*>(&good));
  EXPECT_TRUE(owned.IsEnabled());
  EXPECT_TRUE(Near(good.Center(), V(0, 0, 2), 0));
  EXPECT_TRUE(Near(good.PointToEdgeVec(V(3, -4, 9)), V(3, -4, 0), 0));
}

// Two points mirrored about face 0's plane at angle theta from the face: the segment between them
// passes on the face's side exactly when theta <= 90 degrees. The direction form agrees.
TEST(VxDiffractionEdge, ShadowSideAngleTest) {
  CVxDiffractionEdge plate = Plate();  // face 0 leaves the edge along -y
  const float d = 3.14159265f / 180.0f;
  struct Case {
    float theta;
    bool expected;
  };
  const Case cases[] = {{10, true}, {45, true}, {89, true}, {90, true}, {91, false}, {135, false}, {179, false}};
  for (const Case& c : cases) {
    float s = std::sin(c.theta * d), co = std::cos(c.theta * d);
    Vec3f a = V(2 * s, -2 * co, 1), b = V(-2 * s, -2 * co, 3);
    EXPECT_EQ(c.expected, plate.InShadowZoneQuick(a, b)) << c.theta;
    // Leaving the edge towards a, arriving at it from b.
    EXPECT_EQ(c.expected, plate.InShadowZoneQuick_vec(V(s, -co, 0.3f), V(s, co, -0.5f))) << c.theta;
  }
  EXPECT_FALSE(plate.InShadowZoneQuick(V(0, 0, 1), V(-1, -1, 2)));  // a point on the edge line
}

TEST(VxDiffractionEdge, DiffractionPointOnAndPastTheEnds) {
  CVxDiffractionEdge e = Corner();  // z from 0 to 4
  struct Case {
    Vec3f a, b;
    bool onEdge;
    Vec3f pt;
  };
  const Case cases[] = {
      {V(1, -1, 1), V(-1, 1, 3), true, V(0, 0, 2)},      // equal distances: halfway
      {V(2, -2, 0), V(-1, 1, 3), true, V(0, 0, 2)},      // distances 2√2 and √2: s = 2
      {V(1, -1, 5), V(-1, 1, 7), false, V(0, 0, 3.9999f)},  // past the far end
      {V(1, -1, -2), V(-1, 1, -1), false, V(0, 0, 1e-4f)},  // before the start
      {V(0, 0, 1.5f), V(0, 0, 3), true, V(0, 0, 1.5f)},     // both on the line: the first's projection
      {V(1, -1, 0), V(-1, 1, 0), true, V(0, 0, 1e-4f)},     // at the end, ends included
  };
  for (const Case& c : cases) {
    Vec3f pt;
    EXPECT_EQ(c.onEdge, e.FindDiffractionPt(c.a, c.b, pt)) << c.a.z << " " << c.b.z;
    EXPECT_TRUE(Near(pt, c.pt, 2e-6f)) << pt.x << " " << pt.y << " " << pt.z;
  }
  // The point found minimises |a - p| + |p - b| along the edge.
  Vec3f a = V(3, -0.5f, 0.7f), b = V(-0.2f, 2, 3.1f), pt;
  ASSERT_TRUE(e.FindDiffractionPt(a, b, pt));
  auto dist = [](const Vec3f& u) { return std::sqrt(double(u.x) * u.x + double(u.y) * u.y + double(u.z) * u.z); };
  auto len = [&](float z) { return dist(a - V(0, 0, z)) + dist(V(0, 0, z) - b); };
  for (float dz : {-0.01f, 0.01f}) EXPECT_LT(len(pt.z), len(pt.z + dz));
}

// Nudging points of the edge into each zone lands in that zone: plates, the corner and wedges of
// acute, right and obtuse angles, tilted and away from the origin. The corner's nudges are
// worked by hand: zone 0 = p + (1, -2, 0) 1e-4, view = p + (2, 2, 0) 1e-4.
TEST(VxDiffractionEdge, NudgesLandInTheirZones) {
  CVxDiffractionEdge corner = Corner();
  EXPECT_TRUE(Near(corner.NudgeToShadowZone(V(0, 0, 2), 0), V(1e-4f, -2e-4f, 2), 1e-9f));
  EXPECT_TRUE(Near(corner.NudgeToShadowZone(V(0, 0, 2), 1), V(-2e-4f, 1e-4f, 2), 1e-9f));
  EXPECT_TRUE(Near(corner.NudgeToViewZone(V(0, 0, 2)), V(2e-4f, 2e-4f, 2), 1e-9f));
  CVxDiffractionEdge plate = Plate();
  EXPECT_TRUE(Near(plate.NudgeToShadowZone(V(0, 0, 1), 0), V(2e-4f, 0, 1), 1e-9f));
  EXPECT_TRUE(Near(plate.NudgeToShadowZone(V(0, 0, 1), 1), V(-2e-4f, 0, 1), 1e-9f));
  EXPECT_TRUE(Near(plate.NudgeToViewZone(V(0, 0, 1)), V(0, 2e-4f, 1), 1e-9f));

  std::vector<CVxDiffractionEdge> edges = {corner, plate, Wedge(0, 30, V(0, 0, 0)), Wedge(0, 90, V(3, -2, 5)),
                                           Wedge(10, 170, V(-4, 1, 2)), Wedge(200, 300, V(1, 1, 1))};
  CVxDiffractionEdge tiltedPlate(nullptr);
  tiltedPlate.Init(V(2, 1, 3), V(4, 2, 1), V(0, 5, 0), nullptr);
  edges.push_back(tiltedPlate);
  for (size_t k = 0; k < edges.size(); ++k) {
    const CVxDiffractionEdge& e = edges[k];
    ASSERT_TRUE(e.IsValid()) << k;
    for (float s : {0.1f, 0.5f, 0.9f}) {
      Vec3f p = e.start + e.direction * (e.length * s);
      ASSERT_EQ(CVxDiffractionEdge::ViewZone, e.GetZone(p)) << k;
      EXPECT_EQ(0, e.GetZone(e.NudgeToShadowZone(p, 0))) << k << " " << s;
      EXPECT_EQ(1, e.GetZone(e.NudgeToShadowZone(p, 1))) << k << " " << s;
      EXPECT_EQ(CVxDiffractionEdge::ViewZone, e.GetZone(e.NudgeToViewZone(p))) << k << " " << s;
      // Just off the edge: within a millimetre.
      EXPECT_LT(Length3(e.NudgeToShadowZone(p, 0) - p), 1e-3f) << k;
    }
  }
}
