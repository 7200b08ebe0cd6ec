// An emitter's volume rays from its paths: the category of each path's dry ray, its
// transmission loss, a fully diffracted path's dry ray left out while its room-send ray stays,
// the cases that build nothing, distinct ray IDs per position, and the cut of the room sends.
#include <gtest/gtest.h>

#include <vector>

#include "OneEmitterScene.h"
#include "gameobjects/VxVolumeRayComponent.h"
#include "lower/VxVolumeThreshold.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioComponents.h"

using namespace vxtest;
namespace SA = VX::SpatialAudio;

namespace {

struct BuiltRay {
  VxUInt8 category;
  VxReal32 diffraction, transmission;
  VxUInt32 id;
  VxGameObjectID listener;
};

class SpatialAudioEmitterRays : public OneEmitterScene {
 protected:
  // A path through the given nodes (listener side first); the ray building measures its
  // diffraction from them, with the listener at the origin and the emitter at (4, 0, 0).
  static VxDiffractionPath* AddPath(CVxDiffractionPaths& io_paths, std::vector<Vec3d> in_nodes, VxUInt32 in_id) {
    VxDiffractionPath* p = static_cast<VxDiffractionPath*>(io_paths.AddPath());
    p->nodeCount = (VxUInt32)in_nodes.size();
    for (size_t i = 0; i < in_nodes.size(); ++i) p->nodes[i] = in_nodes[i];
    p->pathID = in_id;
    return p;
  }
  // The spatial-audio rays (the engine's own per-position rays left out).
  std::vector<BuiltRay> Build() {
    CVxVolumeRayComponent* pRays = Obj(2)->GetComponent<CVxVolumeRayComponent>();
    EXPECT_NE(nullptr, pRays);
    std::vector<BuiltRay> out;
    if (!pRays) return out;
    pRays->BuildCachedVolumeRays();
    for (VxUInt32 i = 0; i < pRays->GetRays().Length(); ++i) {
      const VxUInt8 c = pRays->GetCategories()[i];
      if (c & (VxRayCategory_Api | VxRayCategory_ApiAlsoHooked)) continue;
      const VxRayVolumeData& r = pRays->GetRays()[i];
      out.push_back(BuiltRay{c, r.Diffraction(), r.TransmissionLoss(), r.ID(), r.ListenerID()});
    }
    return out;
  }
};

}  // namespace

TEST_F(SpatialAudioEmitterRays, EachPathGivesTheRayOfItsKind) {
  CVxSpatialAudioEmitter* pEmitter = MakeEmitter();
  ASSERT_NE(nullptr, pEmitter);
  ASSERT_EQ(1u, pEmitter->GetNumPositionRecords());
  CVxDiffractionPaths& paths = pEmitter->GetDiffractionPaths(0);
  struct Row {
    float directLoss;  // transmission loss on the direct path; < 0: no direct path
    std::vector<Vec3d> nodes;
    float diffraction;  // of the bends: a right angle is half of the whole
    VxUInt8 category;
    float transmission;  // percent on the ray
  } rows[] = {
      {0.0f, {}, 0.0f, 1, 0.0f},
      {0.5f, {}, 0.0f, 2, 50.0f},
      {-1.0f, {Vec3d(2, 2, 0)}, 0.5f, 4, 0.0f},
  };
  for (const Row& r : rows) {
    paths.Reset();
    paths.SetMaxAttenuationDistance(100.0f);
    AddPath(paths, r.nodes, 77);
    if (r.directLoss > 0.0f) paths.AccumulateTransmissionLoss(r.directLoss, VxTransmissionLossSource_DirectOcclusion);
    const std::vector<BuiltRay> rays = Build();
    ASSERT_EQ(1u, rays.size()) << (int)r.category;
    EXPECT_EQ(r.category, rays[0].category);
    EXPECT_FLOAT_EQ(r.transmission, rays[0].transmission);
    EXPECT_NEAR(100.0f * r.diffraction, rays[0].diffraction, 1e-3f);
    EXPECT_EQ(VxGameObjectID(1), rays[0].listener);
    EXPECT_EQ(CVxSpatialAudioEmitter::MakeRayID(0, 77), rays[0].id);
  }

  // Out of range (the emitter stands 4 from the listener): nothing.
  paths.Reset();
  paths.SetMaxAttenuationDistance(3.0f);
  AddPath(paths, {}, 1);
  EXPECT_TRUE(Build().empty());
  paths.Reset();
}

TEST_F(SpatialAudioEmitterRays, AFullyDiffractedPathKeepsOnlyItsRoomRay) {
  CVxSpatialAudioEmitter* pEmitter = MakeEmitter();
  ASSERT_NE(nullptr, pEmitter);
  CVxDiffractionPaths& paths = pEmitter->GetDiffractionPaths(0);
  paths.SetMaxAttenuationDistance(100.0f);
  AddPath(paths, {Vec3d(0, 2, 0), Vec3d(4, 2, 0)}, 5);  // two right angles: fully diffracted
  VxRoomSendArray& sends = pEmitter->GetSpatialAudioComponent()->GetRoomSendsArray();
  VxRoomRvbSend* pSend = sends.GetOrAddSend(VxRoomID(40));
  ASSERT_NE(nullptr, pSend);
  pSend->reverbAuxBus = 900;
  pSend->fReverbLevel = 1.0f;
  pSend->fWeight = 1.0f;
  // A second send, of another hierarchy, silent: its room gets no ray and it goes.
  VxRoomRvbSend* pSilent = sends.GetOrAddSend(VxRoomID(41));
  ASSERT_NE(nullptr, pSilent);
  pSilent->reverbAuxBus = 901;
  pSilent->roomHierarchy = 123;

  // No dry ray; the send to the emitter's own hierarchy is not diffracted and stays.
  std::vector<BuiltRay> wet = Build();
  ASSERT_EQ(1u, wet.size());
  EXPECT_EQ(12, wet[0].category);
  EXPECT_FLOAT_EQ(0.0f, wet[0].diffraction);
  EXPECT_EQ(VxGameObjectID(40), wet[0].listener);
  ASSERT_EQ(1u, sends.Length());
  EXPECT_EQ(VxRoomID(40), sends[0].room);

  // A room of another hierarchy is reached along the fully diffracted path: nothing.
  sends[0].roomHierarchy = 123;
  EXPECT_TRUE(Build().empty());
  EXPECT_EQ(0u, sends.Length());

  paths.Reset();
  paths.SetMaxAttenuationDistance(100.0f);
  AddPath(paths, {}, 6);
  pSend = sends.GetOrAddSend(VxRoomID(40));
  pSend->reverbAuxBus = 900;
  pSend->fReverbLevel = 1.0f;
  pSend->fWeight = 1.0f;
  const std::vector<BuiltRay> rays = Build();
  ASSERT_EQ(2u, rays.size());
  EXPECT_EQ(1, rays[0].category);
  EXPECT_EQ(9, rays[1].category);
  EXPECT_EQ(VxGameObjectID(40), rays[1].listener);
  EXPECT_EQ(1u, sends.Length());
  paths.Reset();
  sends.RemoveAll();
}

TEST_F(SpatialAudioEmitterRays, NoListenerOrChangedGeometryBuildsNothing) {
  CVxSpatialAudioEmitter* pEmitter = MakeEmitter();
  ASSERT_NE(nullptr, pEmitter);
  CVxDiffractionPaths& paths = pEmitter->GetDiffractionPaths(0);
  paths.SetMaxAttenuationDistance(100.0f);
  AddPath(paths, {}, 1);
  ASSERT_EQ(1u, Build().size());
  SA::g_pInstance->SetGeometryState(VxGeometryState_InstanceChanged);
  EXPECT_TRUE(Build().empty());
  SA::g_pInstance->ResetGeometryState();
  CVxSpatialAudioListener* pListener = pEmitter->GetListener();
  pEmitter->ClearListener();
  pListener->RemoveEmitter();
  EXPECT_TRUE(Build().empty());
  paths.Reset();
}

TEST(VxSpatialAudioEmitterRayIDs, PositionsOfOnePathGetDistinctIDs) {
  EXPECT_NE(CVxSpatialAudioEmitter::MakeRayID(0, 0x12345678u), CVxSpatialAudioEmitter::MakeRayID(1, 0x12345678u));
  // Low byte the position, then the path ID's low 24 bits, its top byte folded in.
  EXPECT_EQ(0x12u ^ 0x34u, CVxSpatialAudioEmitter::MakeRayID(3, 0x12345678u) >> 24);
  EXPECT_EQ(0x567803u, CVxSpatialAudioEmitter::MakeRayID(3, 0x12345678u) & 0xFFFFFFu);
}

TEST(VxSpatialAudioRoomSends, TheLastKeptSendIsLoweredAndTheRestCut) {
  struct Row {
    VxUInt32 max;
    std::vector<float> expected;
  } rows[] = {
      {3, {0.8f, 0.6f, 0.1f}},            // 0.4 x (1 - 0.2 / 0.4)^2
      {2, {0.8f, 0.6f * (1.0f - 0.4f / 0.6f) * (1.0f - 0.4f / 0.6f)}},
      {4, {0.8f, 0.6f, 0.4f, 0.2f}},
      {1, {0.8f, 0.6f, 0.4f, 0.2f}},      // below 2: no limit
      {0, {0.8f, 0.6f, 0.4f, 0.2f}},
  };
  for (const Row& r : rows) {
    vxtest::ScopedMemoryMgr mem;
    VxRoomSendArray sends;
    for (float w : {0.8f, 0.6f, 0.4f, 0.2f}) {
      VxRoomRvbSend* p = sends.AddLast();
      ASSERT_NE(nullptr, p);
      p->fWeight = w;
    }
    CVxSpatialAudioEmitter::LimitRoomSends(sends, r.max);
    ASSERT_EQ(r.expected.size(), sends.Length()) << r.max;
    for (size_t i = 0; i < r.expected.size(); ++i) EXPECT_NEAR(r.expected[i], sends[(VxUInt32)i].fWeight, 1e-6f) << r.max;
    sends.Term();
  }
}
