// The direct path's segment query: the largest wall loss along the segment (not the sum) with
// that wall's world point for the transmission checker, loss 1 at the first wall for the
// occlusion checker, transparent walls never blocking, a second scene raising only the loss, and
// nothing tested without geometric transmission.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "GeometryFixtures.h"
#include "spatial/VxSATransmission.h"

using namespace vxtest;

namespace {

// Walls across the z axis (x in [-5, 5], y in [0, 4]), each with its loss.
Mesh Walls(const std::vector<std::pair<float, float>>& in_zLoss) {
  Mesh m;
  m.diffraction = false;
  for (const auto& w : in_zLoss) {
    const VxUInt16 s = m.Surface(w.second);
    const float z = w.first;
    m.Quad(m.V(-5, 0, z), m.V(5, 0, z), m.V(5, 4, z), m.V(-5, 4, z), s);
  }
  return m;
}

}  // namespace

TEST(VxSATransmission, TheLargestLossAlongTheSegmentWithItsWallsPoint) {
  struct Row {
    std::vector<std::pair<float, float>> walls;
    bool transmission;  // the checker kind
    bool clear;
    float loss;
    VxTransmissionLossSource source;
    float hitZ;  // -1: no hit point; -2: a hit point on whichever wall is offered first
  } rows[] = {
      {{{2.0f, 0.3f}, {4.0f, 0.6f}}, true, false, 0.6f, VxTransmissionLossSource_TransmissionCheck, 4.0f},
      {{{2.0f, 0.6f}, {4.0f, 0.3f}}, true, false, 0.6f, VxTransmissionLossSource_TransmissionCheck, 2.0f},
      {{{2.0f, 0.3f}, {4.0f, 0.6f}}, false, false, 1.0f, VxTransmissionLossSource_DirectOcclusion, -2.0f},
      {{{3.0f, 0.0f}}, true, true, 0.0f, VxTransmissionLossSource_DirectOcclusion, -1.0f},
      {{{3.0f, 0.0f}}, false, true, 0.0f, VxTransmissionLossSource_DirectOcclusion, -1.0f},
  };
  for (const Row& r : rows) {
    World w;
    w.Place(1, w.AddSet(Walls(r.walls)), Placement(Vec3d(0, 0, 0)));
    CVxDiffractionPaths paths;
    const Vec3d from(0.5, 2.0, 0.0), to(0.5, 2.0, 6.0);
    const bool bClear = r.transmission
                            ? GetPointSourceTransmissionLoss<TransmissionOcclusionChecker<>>(from, to, w.scene, nullptr, paths)
                            : GetPointSourceTransmissionLoss<OcclusionChecker<>>(from, to, w.scene, nullptr, paths);
    EXPECT_EQ(r.clear, bClear);
    EXPECT_FLOAT_EQ(r.loss, paths.GetTransmissionLoss());
    EXPECT_EQ(r.source, paths.GetTransmissionLossSource());
    EXPECT_EQ(r.hitZ != -1.0f, paths.HasHitPoint());
    if (r.hitZ > 0.0f) {
      EXPECT_NEAR(r.hitZ, paths.GetHitPoint().z, 1e-5);
      EXPECT_NEAR(0.5, paths.GetHitPoint().x, 1e-5);
    }
  }
}

TEST(VxSATransmission, ASecondSceneRaisesTheLossButNotTheAnswer) {
  World first;
  World second;
  first.Place(1, first.AddSet(Walls({{2.0f, 0.25f}})), Placement(Vec3d(0, 0, 0)));
  second.Place(2, second.AddSet(Walls({{4.0f, 0.75f}})), Placement(Vec3d(0, 0, 0)));
  CVxDiffractionPaths paths;
  const Vec3d from(0.0, 1.0, 0.0), to(0.0, 1.0, 6.0);
  EXPECT_FALSE(GetPointSourceTransmissionLoss<TransmissionOcclusionChecker<>>(from, to, first.scene, &second.scene, paths));
  EXPECT_FLOAT_EQ(0.75f, paths.GetTransmissionLoss());
  EXPECT_NEAR(4.0, paths.GetHitPoint().z, 1e-5);

  // Blocked only in the second scene: still clear.
  CVxDiffractionPaths clear;
  EXPECT_TRUE(GetPointSourceTransmissionLoss<TransmissionOcclusionChecker<>>(from, Vec3d(0.0, 1.0, 1.0), second.scene,
                                                                           &second.scene, clear));
  World empty;
  CVxDiffractionPaths raised;
  EXPECT_TRUE(GetPointSourceTransmissionLoss<TransmissionOcclusionChecker<>>(from, to, empty.scene, &second.scene, raised));
  EXPECT_FLOAT_EQ(0.75f, raised.GetTransmissionLoss());
  EXPECT_TRUE(raised.HasHitPoint());

  // Without geometric transmission nothing is tested.
  g_SpatialAudioSettings.bEnableGeometricDiffractionAndTransmission = false;
  CVxDiffractionPaths off;
  EXPECT_TRUE(GetPointSourceTransmissionLoss<OcclusionChecker<>>(from, to, first.scene, nullptr, off));
  EXPECT_FLOAT_EQ(0.0f, off.GetTransmissionLoss());
  g_SpatialAudioSettings.bEnableGeometricDiffractionAndTransmission = true;
}
