// Oriented boxes: local coordinates both ways on turned axes, distance and containment, the
// corners' order, the spread of a box seen from outside (checked against the corner angle worked
// out by hand) and from inside, and the boxes rooms build around their geometry or portals.
// Openings: parallelograms, and the plane a wall's edges give a portal's opening.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "GeometryFixtures.h"
#include "spatial/VxSoundGeometry.h"
#include "spatial/rooms/VxBoxCornersSimd.h"
#include "spatial/rooms/VxBoxGeometry.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;
using namespace VX::SpatialAudio;

namespace {

const float kPi = 3.14159265f;
const Vec3f kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);

VxExtent Extent(float w, float h, float d) {
  VxExtent e;
  e.halfWidth = w;
  e.halfHeight = h;
  e.halfDepth = d;
  return e;
}

void ExpectNear(const Vec3d& in_expected, const Vec3d& in_v, double in_tol, const char* in_what) {
  EXPECT_NEAR(in_expected.x, in_v.x, in_tol) << in_what;
  EXPECT_NEAR(in_expected.y, in_v.y, in_tol) << in_what;
  EXPECT_NEAR(in_expected.z, in_v.z, in_tol) << in_what;
}

TEST(VxBoxGeometry, LocalCoordinatesDistanceAndContainment) {
  // Turned axes: side along -z, up along y, front along x.
  const Vec3f side(0, 0, -1), up(0, 1, 0), front(1, 0, 0);
  const Vec3d centre(10, 20, 30);
  const Vec3f l = WorldToBoxLocal(Vec3d(12, 21, 27), centre, side, up, front);
  ExpectNear(Vec3d(3, 1, 2), Vec3d(l.x, l.y, l.z), 1e-6, "to local");
  ExpectNear(Vec3d(12, 21, 27), BoxLocalToWorld(Vec3d(3, 1, 2), centre, side, up, front), 1e-9, "to world");

  const VxExtent e = Extent(1, 2, 3);  // along side, up, front
  struct Case {
    Vec3d local;  // of the point, in the box's frame
    float distance;
    bool inside;
    float depth;
  } cases[] = {
      {{0, 0, 0}, 0.0f, true, 1.0f},       // the centre: nearest face pair is the side's
      {{0.5, 1.75, 0}, 0.0f, true, 0.25f},  // nearest the +up face
      {{1, 0, 0}, 0.0f, true, 0.0f},        // on a face
      {{4, 0, 0}, 3.0f, false, 0.0f},       // straight out of a face
      {{2, 3, 3}, std::sqrt(2.0f), false, 0.0f},  // past an edge
      {{-2, -3, -5}, std::sqrt(6.0f), false, 0.0f},  // past a corner: 1, 1 and 2 beyond
  };
  for (const Case& c : cases) {
    const Vec3d p = BoxLocalToWorld(c.local, centre, side, up, front);
    EXPECT_NEAR(c.distance, DistanceToBox(p, centre, e, side, up, front), 1e-5f) << c.local.x << "," << c.local.y;
    float depth = -1.0f;
    EXPECT_EQ(c.inside, BoxContainsPoint(p, centre, e, side, up, front, depth)) << c.local.x;
    EXPECT_NEAR(c.depth, depth, 1e-5f) << c.local.x << "," << c.local.y;
  }
}

TEST(VxBoxGeometry, CornersGoRoundTheLowerFaceThenTheUpperOne) {
  Vec3d corners[8];
  GetBoxCorners(kX, kY, kZ, Vec3d(10, 20, 30), Extent(1, 2, 3), corners);
  const int signs[8][3] = {{-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, -1, -1},
                           {-1, 1, -1},  {-1, 1, 1},  {1, 1, 1},  {1, 1, -1}};
  for (int k = 0; k < 8; ++k)
    ExpectNear(Vec3d(10 + signs[k][0], 20 + 2 * signs[k][1], 30 + 3 * signs[k][2]), corners[k], 0.0, "corner");
}

TEST(VxBoxGeometry, SpreadSeenFromInsideGrowsFromAFaceToTheWidth) {
  const Vec3d centre(0, 0, 0);
  const VxExtent cube = Extent(1, 1, 1);
  struct Case {
    Vec3d pos;
    float width;
    float spread;
    Vec3f direction;
  } cases[] = {
      {{0, 0, 0}, 0.5f, 2 * kPi, {0, 0, 0}},      // deeper than the width everywhere
      {{0.75, 0, 0}, 0.5f, 1.5f * kPi, {-1, 0, 0}},  // 0.25 inside the +side face
      {{0, -1, 0}, 0.5f, kPi, {0, 1, 0}},          // on the -up face
      {{0.75, 0, 0}, 0.0f, 2 * kPi, {0, 0, 0}},    // no width: surrounded at any depth
      {{0, -1, 0}, -1.0f, 2 * kPi, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    Vec3f dir(9, 9, 9);
    EXPECT_NEAR(c.spread, CalculateInnerBoxSpread(kX, kY, kZ, centre, cube, c.width, c.pos, dir), 1e-5f) << c.pos.x;
    ExpectNear(Vec3d(c.direction.x, c.direction.y, c.direction.z), Vec3d(dir.x, dir.y, dir.z), 1e-6, "direction");
    // The box spread takes the inner case on and inside the box, and pushes the position by 0.01.
    Vec3d virtualPos;
    EXPECT_NEAR(c.spread, CalculateBoxSpread(kX, kY, kZ, centre, cube, c.width, c.pos, virtualPos), 1e-5f);
    ExpectNear(c.pos + Vec3d(c.direction.x, c.direction.y, c.direction.z) * 0.01, virtualPos, 1e-6, "position");
  }
}

TEST(VxBoxGeometry, SpreadSeenFromOutsideIsTheWidestCornerAngle) {
  // From (4, 0, 0) the unit cube's corners lie along (-3, +-1, +-1) and (-5, +-1, +-1); the widest
  // pair is (-3, 1, 1) and (-3, -1, -1), whose cosine is 7 / 11; the mean points along -x.
  const Vec3d pos(4, 0, 0);
  Vec3f dir;
  const float spread = CalculateOuterBoxSpread(kX, kY, kZ, Vec3d(0, 0, 0), Extent(1, 1, 1), pos, dir);
  EXPECT_NEAR(std::acos(7.0f / 11.0f), spread, 1e-5f);
  ExpectNear(Vec3d(-1, 0, 0), Vec3d(dir.x, dir.y, dir.z), 1e-6, "mean direction");
  Vec3d virtualPos;
  EXPECT_NEAR(spread, CalculateBoxSpread(kX, kY, kZ, Vec3d(0, 0, 0), Extent(1, 1, 1), 0.5f, pos, virtualPos), 1e-6f);
  ExpectNear(Vec3d(1, 0, 0), virtualPos, 1e-5, "pushed by the distance");

  EXPECT_EQ(0.0f, ACos(1.0000001f));
  EXPECT_FLOAT_EQ(kPi, ACos(-2.0f));
}

// The plain loops the corner kernel replaces: each corner as GetBoxCorners places it, its
// normalised direction from the point, their sum in corner order and the least pair cosine.
double PlainCornerDirections(const Vec3f& in_side, const Vec3f& in_up, const Vec3f& in_front, const Vec3d& in_centre,
                             const VxExtent& in_e, const Vec3d& in_pos, Vec3d& out_sum) {
  Vec3d corners[8];
  GetBoxCorners(in_side, in_up, in_front, in_centre, in_e, corners);
  Vec3d dirs[8];
  out_sum = Vec3d(0, 0, 0);
  for (int k = 0; k < 8; ++k) {
    const Vec3d v = corners[k] - in_pos;
    const double len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    dirs[k] = len > 0.0 ? v * (1.0 / len) : Vec3d(0, 0, 0);
    out_sum = out_sum + dirs[k];
  }
  double least = 1.0;
  for (int k = 0; k < 8; ++k)
    for (int j = k + 1; j < 8; ++j) {
      const double d = dirs[k].x * dirs[j].x + dirs[k].y * dirs[j].y + dirs[k].z * dirs[j].z;
      if (d < least) least = d;
    }
  return least;
}

std::uint64_t Bits(double in_x) {
  std::uint64_t u;
  std::memcpy(&u, &in_x, sizeof(u));
  return u;
}
std::uint32_t Bits(float in_x) {
  std::uint32_t u;
  std::memcpy(&u, &in_x, sizeof(u));
  return u;
}

// Both builds of the corner kernel (the platform's vector one and the scalar reference) against
// the plain loops, bit for bit, and the outer spread built on it against the spread worked out
// from those loops: turned boxes seen from near and far, a point on a corner (a zero direction),
// on an edge's line, far from the origin, and a NaN point (every direction zero).
TEST(VxBoxGeometry, CornerDirectionsOnEveryBuildAreThePlainLoopsToTheBit) {
  struct Case {
    Vec3f side, up, front;
    Vec3d centre;
    VxExtent e;
    Vec3d pos;
  };
  std::vector<Case> cases;
  const float r = std::sqrt(0.5f);
  const Vec3f tx(r, 0, r), tz(-r, 0, r);
  cases.push_back({kX, kY, kZ, Vec3d(0, 0, 0), Extent(1, 1, 1), Vec3d(4, 0, 0)});
  cases.push_back({kX, kY, kZ, Vec3d(0, 0, 0), Extent(1, 2, 3), Vec3d(1, 2, 3)});      // on a corner
  cases.push_back({kX, kY, kZ, Vec3d(0, 0, 0), Extent(1, 2, 3), Vec3d(1, 2, 9)});      // on an edge's line
  cases.push_back({tx, kY, tz, Vec3d(1e5, -3e4, 2e5), Extent(10, 3, 0.5f), Vec3d(1e5 + 7, -3e4 + 1, 2e5 - 40)});
  cases.push_back({kX, kY, kZ, Vec3d(0, 0, 0), Extent(1, 1, 1), Vec3d(std::nan(""), 0, 0)});
  unsigned seed = 12345u;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return (double)(seed >> 8) / 16777216.0 * 2.0 - 1.0;  // [-1, 1)
  };
  for (int i = 0; i < 300; ++i) {
    // A turned frame from two random vectors, a box of random half sizes and a point around it.
    const Vec3f a = Normalize3(Vec3f((float)next(), (float)next(), (float)next() + 2.0f));
    const Vec3f b0((float)next(), (float)next() + 2.0f, (float)next());
    const Vec3f up = Normalize3(b0 - a * a.Dot(b0));
    const Vec3f side = Normalize3(Vec3f(up.y * a.z - up.z * a.y, up.z * a.x - up.x * a.z, up.x * a.y - up.y * a.x));
    const Vec3d centre(next() * 100.0, next() * 100.0, next() * 100.0);
    auto half = [&next] { return 0.1f + 5.0f * (float)(next() + 1.0); };
    const float hw = half(), hh = half(), hd = half();
    const VxExtent e = Extent(hw, hh, hd);
    const double reach = i % 3 == 0 ? 8.0 : (i % 3 == 1 ? 40.0 : 1000.0);
    cases.push_back({side, up, a, centre, e, centre + Vec3d(next() * reach, next() * reach, next() * reach)});
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    Vec3d plainSum;
    const double plainLeast = PlainCornerDirections(c.side, c.up, c.front, c.centre, c.e, c.pos, plainSum);
    const Vec3f s = c.side * c.e.halfWidth, u = c.up * c.e.halfHeight, f = c.front * c.e.halfDepth;
    const double c3[3] = {c.centre.x, c.centre.y, c.centre.z}, p3[3] = {c.pos.x, c.pos.y, c.pos.z};
    const double s3[3] = {s.x, s.y, s.z}, u3[3] = {u.x, u.y, u.z}, f3[3] = {f.x, f.y, f.z};
    double vecSum[3], refSum[3];
    const double vecLeast = VXSIMD::BoxCornerDirections(c3, s3, u3, f3, p3, vecSum);
    const double refLeast = VxSimdScalar::BoxCornerDirections(c3, s3, u3, f3, p3, refSum);
    const double plain3[3] = {plainSum.x, plainSum.y, plainSum.z};
    EXPECT_EQ(Bits(plainLeast), Bits(vecLeast)) << "case " << i << " " VXSIMD_BACKEND_NAME;
    EXPECT_EQ(Bits(plainLeast), Bits(refLeast)) << "case " << i << " scalar";
    for (int a = 0; a < 3; ++a) {
      EXPECT_EQ(Bits(plain3[a]), Bits(vecSum[a])) << "case " << i << " axis " << a << " " VXSIMD_BACKEND_NAME;
      EXPECT_EQ(Bits(plain3[a]), Bits(refSum[a])) << "case " << i << " axis " << a << " scalar";
    }
    // The spread and mean direction as the plain loops give them.
    const Vec3d mean = plainSum * (1.0 / 8.0);
    const Vec3f plainDir = Normalize3(Vec3f((float)mean.x, (float)mean.y, (float)mean.z));
    Vec3f dir;
    const float spread = CalculateOuterBoxSpread(c.side, c.up, c.front, c.centre, c.e, c.pos, dir);
    EXPECT_EQ(Bits(ACos((float)plainLeast)), Bits(spread)) << "case " << i;
    EXPECT_EQ(Bits(plainDir.x), Bits(dir.x)) << "case " << i;
    EXPECT_EQ(Bits(plainDir.y), Bits(dir.y)) << "case " << i;
    EXPECT_EQ(Bits(plainDir.z), Bits(dir.z)) << "case " << i;
  }
}

struct Db {
  ScopedMemoryMgr mem;
  MonitorScope monitor{4096};
  VxSoundGeometry db;
  Db() { EXPECT_EQ(VX_Success, db.Init()); }
  // The mesh as set 1, placed unturned at (x, y, z) as instance 10.
  void Place(const Mesh& in_mesh, double x, double y, double z, VxRoomID in_room = VxRoomID()) {
    VxGeometryParams gp = in_mesh.Params();
    ASSERT_EQ(VX_Success, db.SetGeometry(VxSpatialAudioID(1), gp));
    VxGeometryInstanceParams ip;
    ip.GeometrySetID = VxSpatialAudioID(1);
    ip.PositionAndOrientation.SetPosition(x, y, z);
    ip.PositionAndOrientation.SetOrientation(VxVector{0, 0, 1}, VxVector{0, 1, 0});
    ip.RoomID = in_room;
    ASSERT_EQ(VX_Success, db.SetGeometryInstance(VxSpatialAudioID(10), ip));
  }
};

TEST(VxBoxGeometry, RoomsBoxTheirGeometryOrTheirPortals) {
  Db t;
  t.Place(BoxMesh(2, 2, 2), 9, -1, -1, VxRoomID(1));  // the cube of side 2 around (10, 0, 0)
  VxRoomParams rp;
  rp.GeometryInstanceID = VxSpatialAudioID(10);
  ASSERT_EQ(VX_Success, t.db.SetRoom(VxRoomID(1), rp, "cube"));
  ASSERT_EQ(VX_Success, t.db.SetRoom(VxRoomID(2), VxRoomParams(), "bare"));
  // A door from the bare room to the outdoors, 2 wide and 3 high, facing +z at (0, 1.5, 5).
  VxPortalParams door = DoorAt(0, 1.5, 1, 1.5f);
  door.Transform.SetPosition(0, 1.5, 5);
  door.FrontRoom = VxRoomID(2);
  door.BackRoom = VxRoomID();
  ASSERT_EQ(VX_Success, t.db.SetPortal(VxSpatialAudioID(7), door, "door"));
  ASSERT_EQ(VX_Success, t.db.SetRoom(VxRoomID(3), VxRoomParams(), "empty"));
  t.db.BuildVisibilityData();

  const VxAcousticRoom* cube = t.db.GetRoom(VxRoomID(1));
  ExpectNear(Vec3d(1, 0, 0), Vec3d(cube->GetSide().x, cube->GetSide().y, cube->GetSide().z), 0.0, "side");
  const VxExtent& e = cube->GetExtent();
  ExpectNear(Vec3d(1, 1, 1), Vec3d(e.halfWidth, e.halfHeight, e.halfDepth), 1e-6, "cube extent");
  ExpectNear(Vec3d(10, 0, 0), cube->GetCenter(), 1e-6, "cube centre");

  // Around the door's opening: 2 x 3, no depth.
  const VxAcousticRoom* bare = t.db.GetRoom(VxRoomID(2));
  ExpectNear(Vec3d(1, 1.5, 0), Vec3d(bare->GetExtent().halfWidth, bare->GetExtent().halfHeight, bare->GetExtent().halfDepth),
             1e-6, "door extent");
  ExpectNear(Vec3d(0, 1.5, 5), bare->GetCenter(), 1e-6, "door centre");

  // Neither geometry nor portals, and the outdoors even with a portal: unbounded.
  for (VxRoomID id : {VxRoomID(3), VxRoomID()}) {
    const VxAcousticRoom* r = t.db.GetRoom(id);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(FLT_MAX, r->GetExtent().halfWidth);
    EXPECT_EQ(FLT_MAX, r->GetExtent().halfHeight);
    EXPECT_EQ(FLT_MAX, r->GetExtent().halfDepth);
    ExpectNear(Vec3d(0, 0, 0), r->GetCenter(), 0.0, "unbounded centre");
  }
}

}  // namespace

namespace {

TEST(VxPortalOpening, ParallelogramsKeepUnitSidesTheirLengthsAndNormal) {
  TBoundingBox<float> box;
  Vx3DParallelogram().GetAABB(box);
  ExpectNear(Vec3d(0, 0, 0), Vec3d(box.m_Min.x, box.m_Min.y, box.m_Min.z), 0.0, "default min");
  ExpectNear(Vec3d(1, 1, 0), Vec3d(box.m_Max.x, box.m_Max.y, box.m_Max.z), 0.0, "default max");
  EXPECT_EQ(-1.0f, Vx3DParallelogram().GetNormal().z);

  // Sides at 60 degrees: the normal is still of unit length.
  struct Case {
    Vec3f s1, s2;
    float l1, l2;
    Vec3f normal;
  } cases[] = {
      {{2, 0, 0}, {0, 3, 0}, 2, 3, {0, 0, 1}},
      {{0, 0, 4}, {0, 1, 1.7320508f}, 4, 2, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    const Vx3DParallelogram p(Vec3f(1, 1, 1), c.s1, c.s2);
    EXPECT_FLOAT_EQ(c.l1, p.GetS1Length());
    EXPECT_FLOAT_EQ(c.l2, p.GetS2Length());
    EXPECT_NEAR(1.0f, Length3(p.GetS1()), 1e-6f);
    ExpectNear(Vec3d(c.normal.x, c.normal.y, c.normal.z), Vec3d(p.GetNormal().x, p.GetNormal().y, p.GetNormal().z),
               1e-6, "normal");
  }
}

TEST(VxPortalOpening, AWallGivesTheOpeningsPlane) {
  Db t;
  VxSoundGeometry& db = t.db;
  // A wall at z = 0 with a 2 x 2 door centred on (0, 1, 0).
  Mesh wall;
  AddWall(wall, 0.0f);
  t.Place(wall, 0, 0, 0);
  ASSERT_EQ(VX_Success, db.SetPortal(VxSpatialAudioID(3), DoorAt(0, 1, 1, 1), "door"));
  db.BuildVisibilityData();
  const VxPortalEdgeGeometry& g = db.GetPortal(VxSpatialAudioID(3))->EdgeGeometryOf(VxAcousticPortal::Side_Front);
  ASSERT_TRUE(g.IsBuilt());

  ExpectNear(Vec3d(0, 1, 0), g.Center(), 1e-5, "centre");
  ExpectNear(g.Right().Cross(g.Top()), g.Front(), 1e-9, "front");
  VxCalculatedPlaneCenter sum;
  EXPECT_EQ(0.5f, sum.depthRatio);
  g.CalculateCenter(sum);
  g.CalculateCenter(sum);  // sums: a second side adds the same again
  ExpectNear(Vec3d(0, 2, 0), sum.center, 1e-5, "summed centre");
  EXPECT_NEAR(2.0f, sum.halfWidth, 1e-5f);
  EXPECT_NEAR(2.0f, sum.halfHeight, 1e-5f);
  const Vec3f n = sum.right.Cross(sum.up) * 0.25f;  // right x top, from sums of two
  ExpectNear(Vec3d(n.x, n.y, n.z), Vec3d(sum.normal.x * 0.5, sum.normal.y * 0.5, sum.normal.z * 0.5), 1e-5, "normal");
  EXPECT_NEAR(1.0f, std::fabs(sum.normal.z) * 0.5f, 1e-5f);
  sum.Reset();
  EXPECT_EQ(0.0f, sum.halfWidth);
  EXPECT_EQ(0.5f, sum.depthRatio);
}

}  // namespace
