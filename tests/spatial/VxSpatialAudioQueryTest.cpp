// Reading back what spatial audio computed for an emitter position: its reflection and
// diffraction paths with the listener's and emitter's positions, the count rules, a full path of
// eight nodes and the direct path; a portal's wet diffraction; the restart of the random rays.
#include <gtest/gtest.h>

#include "GeometryFixtures.h"
#include "OneEmitterScene.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioComponents.h"

using namespace vxtest;
namespace SA = VX::SpatialAudio;

namespace {

class SpatialAudioQueries : public OneEmitterScene {};

}  // namespace

TEST_F(SpatialAudioQueries, CountsAndIndicesAreChecked) {
  CVxSpatialAudioEmitter* pEmitter = MakeEmitter();
  ASSERT_NE(nullptr, pEmitter);
  VxReflectionPath path(1);
  path.pathPoints[0] = Vec3d(2.0, 3.0, 0.0);
  ASSERT_TRUE(pEmitter->GetReflectionPaths(0).Add(path));

  VxVector64 listener{9, 9, 9}, emitter{9, 9, 9};
  VxReflectionPathInfo infos[2];
  VxUInt32 count = 0;
  EXPECT_EQ(VX_Success, SA::QueryReflectionPaths(2, 0, listener, emitter, infos, count));
  EXPECT_EQ(0u, count);
  EXPECT_DOUBLE_EQ(0.0, listener.X);
  EXPECT_DOUBLE_EQ(4.0, emitter.X);

  count = 2;
  EXPECT_EQ(VX_Success, SA::QueryReflectionPaths(2, 0, listener, emitter, infos, count));
  ASSERT_EQ(1u, count);
  EXPECT_EQ(1u, infos[0].numPathPoints);
  EXPECT_EQ(0u, infos[0].numReflections);  // a point without surface
  EXPECT_FLOAT_EQ(1.0f, infos[0].surfaces[0].transmissionLoss);
  // The image source lies on the ray from the listener through the point, at the path's length:
  // |(4,0)-(2,3)| + |(2,3)| = 2·√13, along (2,3)/√13.
  EXPECT_NEAR(4.0, infos[0].imageSource.X, 1e-12);
  EXPECT_NEAR(6.0, infos[0].imageSource.Y, 1e-12);

  struct Bad {
    VxGameObjectID obj;
    VxUInt32 index;
  } bad[] = {{2, 1}, {77, 0}};  // the index equal to the number of positions; an unknown object
  for (const Bad& b : bad) {
    count = 5;
    VxDiffractionPathInfo d[1];
    EXPECT_EQ(VX_Fail, SA::QueryDiffractionPaths(b.obj, b.index, listener, emitter, d, count)) << b.obj;
    EXPECT_EQ(0u, count);
    count = 5;
    EXPECT_EQ(VX_Fail, SA::QueryReflectionPaths(b.obj, b.index, listener, emitter, infos, count)) << b.obj;
    EXPECT_EQ(0u, count);
  }
  pEmitter->GetReflectionPaths(0).RemoveAll();
}

TEST_F(SpatialAudioQueries, AFullPathGivesEightNodesAndTheActiveRoomNinth) {
  VxRoomParams room;
  ASSERT_EQ(VX_Success, SA::SetRoom(5, room));
  CVxSpatialAudioEmitter* pEmitter = MakeEmitter();
  ASSERT_NE(nullptr, pEmitter);
  ASSERT_EQ(VX_Success, SA::SetGameObjectInRoom(2, 5));
  Frame();
  ASSERT_EQ(VxRoomID(5), pEmitter->GetSpatialAudioComponent()->GetActiveRoom());

  CVxDiffractionPaths& paths = pEmitter->GetDiffractionPaths(0);
  VxDiffractionPathSegment* pDirect = paths.AddPath();  // the direct path: no node
  ASSERT_NE(nullptr, pDirect);
  paths.AccumulateTransmissionLoss(0.4f, VxTransmissionLossSource_DirectOcclusion);
  VxDiffractionPath* pFull = static_cast<VxDiffractionPath*>(paths.AddPath());
  ASSERT_NE(nullptr, pFull);
  pFull->nodeCount = 8;
  for (VxUInt32 i = 0; i < 8; ++i) {
    pFull->nodes[i] = Vec3d(i, 1.0, 0.0);
    pFull->angles[i] = 0.1f * i;
    pFull->portals[i] = VxSpatialAudioID(100 + i);
    pFull->rooms[i] = VxRoomHierarchyID(200 + i);
  }
  pFull->diffraction = 0.7f;
  pFull->totLength = 12.5f;
  pFull->obstruction = 0.3f;

  VxVector64 listener, emitter;
  VxDiffractionPathInfo infos[3];
  VxUInt32 count = 3;
  ASSERT_EQ(VX_Success, SA::QueryDiffractionPaths(2, 0, listener, emitter, infos, count));
  ASSERT_EQ(2u, count);
  EXPECT_EQ(0u, infos[0].nodeCount);
  EXPECT_EQ(VxRoomID(5), infos[0].rooms[0]);
  EXPECT_FLOAT_EQ(0.4f, infos[0].transmissionLoss);
  EXPECT_EQ(8u, infos[1].nodeCount);
  for (VxUInt32 i = 0; i < 8; ++i) {
    EXPECT_DOUBLE_EQ((double)i, infos[1].nodes[i].X);
    EXPECT_FLOAT_EQ(0.1f * i, infos[1].angles[i]);
    EXPECT_EQ(VxSpatialAudioID(100 + i), infos[1].portals[i]);
    EXPECT_EQ(VxRoomID(200 + i), infos[1].rooms[i]);
  }
  EXPECT_EQ(VxRoomID(5), infos[1].rooms[8]);
  EXPECT_FLOAT_EQ(0.0f, infos[1].transmissionLoss);
  EXPECT_FLOAT_EQ(0.7f, infos[1].diffraction);
  EXPECT_FLOAT_EQ(12.5f, infos[1].totLength);
  EXPECT_FLOAT_EQ(0.3f, infos[1].obstructionValue);
  EXPECT_DOUBLE_EQ(4.0, infos[1].virtualPos.Position().X);
  paths.Reset();
}

TEST_F(SpatialAudioQueries, WetDiffractionNeedsAListenerAndThePortal) {
  VxRoomParams room;
  ASSERT_EQ(VX_Success, SA::SetRoom(1, room));
  ASSERT_EQ(VX_Success, SA::SetRoom(2, room));
  ASSERT_EQ(VX_Success, SA::SetPortal(10, DoorAt(0, 0, 1, 1)));
  Frame();
  VxReal32 wet = -1.0f;
  EXPECT_EQ(VX_Fail, SA::QueryWetDiffraction(10, wet));  // no spatial-audio listener yet
  EXPECT_EQ(-1.0f, wet);
  MakeEmitter();
  EXPECT_EQ(VX_Fail, SA::QueryWetDiffraction(11, wet));
  EXPECT_EQ(-1.0f, wet);
  EXPECT_EQ(VX_Success, SA::QueryWetDiffraction(10, wet));
  EXPECT_EQ(Geo().GetPortal(10)->GetWetDiffraction(), wet);
}

TEST_F(SpatialAudioQueries, ResettingTheStochasticEngineRestartsTheListenersRays) {
  MakeEmitter();
  StochasticRayCollection& rays = Obj(1)->GetComponent<CVxSpatialAudioListener>()->GetStochasticRays();
  Frame();
  ASSERT_NE(1u, rays.GetRandomState().primarySeed0);  // the casts moved it on
  EXPECT_EQ(VX_Success, SA::ResetStochasticEngine());
  EXPECT_EQ(1u, rays.GetRandomState().primarySeed0);
  EXPECT_EQ(3u, rays.GetRandomState().primarySeed1);
  EXPECT_EQ(7u, rays.GetRandomState().secondarySeed);
  EXPECT_TRUE(SA::g_pInstance->IsGeometryStateSet(VxGeometryState_TopologyChanged));
}

TEST_F(SpatialAudioQueries, ImageSourceRecordsCarryTheirSettingsAndGiveBackTheirNames) {
  VxImageSourceSettings settings;
  EXPECT_FLOAT_EQ(1.0f, settings.params.fDistanceScale);
  EXPECT_FLOAT_EQ(1.0f, settings.params.fLevel);
  EXPECT_EQ(1u, settings.texture.uNumTexture);
  settings.params.position = VxVector64{1.0, 2.0, 3.0};
  settings.texture.textureID[0] = 55;
  // Global, and for an object nobody registered (code 57 on the audio thread); both names are
  // copies the handlers free (the memory manager's leak check ends the test).
  ASSERT_EQ(VX_Success, SA::SetImageSource(1, settings, "wall", 0, VX_INVALID_GAME_OBJECT));
  ASSERT_EQ(VX_Success, SA::SetImageSource(2, settings, "floor", 900, 4242));
  reports->Clear();
  Frame();
  const std::vector<Report> all = reports->All();
  ASSERT_EQ(1u, all.size());
  EXPECT_EQ(57u, all[0].code);
  // Still queued when the engine ends: the clean-up frees the copy.
  ASSERT_EQ(VX_Success, SA::SetImageSource(3, settings, "ceiling", 0, VX_INVALID_GAME_OBJECT));
}
