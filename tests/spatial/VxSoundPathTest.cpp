// Path IDs and reflection paths: ID folding against FNV-1 written out here, combination,
// bending accumulation, path lengths and image sources of hand-worked paths, record reuse.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "spatial/VxImageSourcePlane.h"
#include "spatial/paths/VxSoundPath.h"

using namespace VX::SpatialAudio;

namespace {
VxUInt32 Fnv1(VxUInt32 in_seed, const std::vector<unsigned char>& in_bytes) {
  VxUInt32 h = in_seed;
  for (unsigned char b : in_bytes) h = (h * 0x01000193u) ^ b;
  return h;
}
double Dist(const Vec3d& a, const Vec3d& b) {
  const Vec3d d = a - b;
  return std::sqrt(d.Dot(d));
}
}  // namespace

TEST(VxSoundPath, PathIDsFoldAndCombine) {
  VxSoundPath p;
  EXPECT_EQ(0u, p.PathID());
  p.AugmentPathID(VxUInt32(0));
  const VxUInt32 zeros = Fnv1(0x811C9DC5u, {0, 0, 0, 0});
  EXPECT_EQ(zeros, p.PathID());
  // Then 8 bytes of an ID, little-endian, from the current state.
  p.AugmentPathID(VxSpatialAudioID(0x0102030405060708ull));
  EXPECT_EQ(Fnv1(zeros, {8, 7, 6, 5, 4, 3, 2, 1}), p.PathID());
  // A node and its instance: the node's ID (4 bytes), then the instance's (8).
  VxPathNode node;
  node.Hash(1.5f);
  VxSoundPath q;
  q.AugmentPathID(node, VxSpatialAudioID(9));
  VxSoundPath r;
  r.AugmentPathID(node.PathID());
  r.AugmentPathID(VxUInt64(9));
  EXPECT_EQ(r.PathID(), q.PathID());
  EXPECT_NE(0u, q.PathID());

  VxSoundPath none, copy, both;
  both.SetPathID(p.PathID());
  both.CombinePathID(none);  // other's ID 0: nothing
  EXPECT_EQ(p.PathID(), both.PathID());
  copy.CombinePathID(q);  // own ID 0: copied
  EXPECT_EQ(q.PathID(), copy.PathID());
  both.CombinePathID(q);  // else the other's ID folded in
  VxSoundPath expected;
  expected.SetPathID(p.PathID());
  expected.AugmentPathID(q.PathID());
  EXPECT_EQ(expected.PathID(), both.PathID());
}

TEST(VxReflectionPath, BendingLengthsAndImageSources) {
  VxReflectionPath path(1);
  path.diffraction = 0.5f;
  EXPECT_TRUE(path.AccumulateDiffraction(0.25f));
  EXPECT_FALSE(path.AccumulateDiffraction(0.6f));
  EXPECT_EQ(1.0f, path.diffraction);
  EXPECT_FALSE(path.AccumulateDiffraction(0.0f));  // stays at 1
  float acc = 0.0f;
  EXPECT_FALSE(VxDiffractionAccum(acc, std::nanf("")));

  // The shoebox floor z = 0: listener (2, 3, 1.2), emitter (7, 2, 1.5); the reflection point is
  // where the line from the listener to the image (7, 2, -1.5) crosses z = 0, at 1.2 / 2.7 of it.
  const Vec3d listener(2, 3, 1.2), emitter(7, 2, 1.5), image(7, 2, -1.5);
  const double f = 1.2 / 2.7;
  VxReflectionPath floor(1);
  floor.pathPoints[0] = listener + (image - listener) * f;
  VxAcousticSurface surf;
  floor.surfaces[0] = &surf;
  EXPECT_NEAR(5.7697, floor.ComputePathLength(listener, emitter), 1e-4);
  EXPECT_NEAR(Dist(image, listener), floor.ComputePathLength(listener, emitter), 1e-5);
  const Vec3d src = floor.CalcImageSource(emitter, listener);
  EXPECT_NEAR(image.x, src.x, 1e-9);
  EXPECT_NEAR(image.y, src.y, 1e-9);
  EXPECT_NEAR(image.z, src.z, 1e-9);
  EXPECT_EQ(1u, floor.GetNumReflections());

  // The last point at the listener: the image source is the listener.
  VxReflectionPath atListener(2);
  atListener.pathPoints[0] = Vec3d(5, 0, 0);
  atListener.pathPoints[1] = listener;
  const Vec3d s2 = atListener.CalcImageSource(emitter, listener);
  EXPECT_EQ(listener.x, s2.x);
  EXPECT_EQ(listener.z, s2.z);

  // No points: length 0 whatever the ends. Eight points are legal: the full chain is measured.
  EXPECT_EQ(0.0f, VxReflectionPath().ComputePathLength(listener, emitter));
  VxReflectionPath full(VX_MAX_REFLECTION_PATH_LENGTH);
  double expected = 0.0;
  Vec3d prev = emitter;
  for (VxUInt32 i = 0; i < VX_MAX_REFLECTION_PATH_LENGTH; ++i) {
    full.pathPoints[i] = Vec3d(i, (i % 2) * 2.0, 1.0);
    expected += Dist(full.pathPoints[i], prev);
    prev = full.pathPoints[i];
    if (i % 3 == 0) full.surfaces[i] = &surf;
  }
  expected += Dist(listener, prev);
  EXPECT_NEAR(expected, full.ComputePathLength(listener, emitter), 1e-4);
  EXPECT_EQ(3u, full.GetNumReflections());  // points 0, 3, 6

  // Init on a reused record keeps its points and clears the rest.
  full.level = 0.25f;
  full.pointDiffraction[2] = 0.3f;
  full.Init(2);
  EXPECT_EQ(2u, full.numPathPoints);
  EXPECT_EQ(1.0f, full.level);
  EXPECT_EQ(0.0f, full.pointDiffraction[2]);
  EXPECT_EQ(nullptr, full.surfaces[0]);
  EXPECT_EQ(1.0, full.pathPoints[1].x);

  EXPECT_EQ(0.0f, ACos(1.0000001f));
  EXPECT_NEAR(3.14159265f, ACos(-1.0000001f), 1e-6f);
}

// Planes: one plane built in two sets gets two IDs (the set's ID is folded first); its position is
// the plane's point nearest the set's origin. A triangle without a set has surface index 0xFFFF.
TEST(VxImageSourcePlane, IDsDifferBetweenSetsAndThePositionIsOnThePlane) {
  const Vec3f a(0, 0, 2), b(1, 0, 2), c(0, 1, 2);
  VxImageSourcePlane p1(VxSpatialAudioID(1), a, b, c), p2(VxSpatialAudioID(2), a, b, c), again(VxSpatialAudioID(1), a, b, c);
  EXPECT_NE(p1.PathID(), p2.PathID());
  EXPECT_EQ(p1.PathID(), again.PathID());
  // The hash, written out: the ID's 8 bytes, then normal x, y, z and the offset.
  std::vector<unsigned char> bytes;
  const VxUInt64 id = 1;
  const float values[4] = {p1.Normal().x, p1.Normal().y, p1.Normal().z, p1.Offset()};
  const unsigned char* pi = reinterpret_cast<const unsigned char*>(&id);
  bytes.insert(bytes.end(), pi, pi + 8);
  const unsigned char* pv = reinterpret_cast<const unsigned char*>(values);
  bytes.insert(bytes.end(), pv, pv + 16);
  EXPECT_EQ(Fnv1(0x811C9DC5u, bytes), p1.PathID());
  EXPECT_EQ(2.0f, p1.Offset());
  EXPECT_EQ(2.0f, p1.Position().z);
  EXPECT_EQ(0.0f, p1.Position().x);
  VxImageSourceTriangle t;
  t.Init(nullptr, a, b, c);
  EXPECT_EQ(0xFFFF, t.GetSurfIdx());
}
