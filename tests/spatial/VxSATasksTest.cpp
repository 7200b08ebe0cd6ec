// The emitter's direct path toward the listener, as its validation task and that task's preview
// compute it: a reach that the distance probe must be strictly inside, the segment tested for
// occlusion (diffraction) or transmission, and the preview cancelling a task with nothing in
// range.
#include <gtest/gtest.h>

#include "FakeEmitterVoice.h"
#include "GeometryFixtures.h"
#include "SpatialAudioEngineFixture.h"
#include "spatial/VxSATasks.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioComponents.h"
#include "spatial/VxSpatialAudioVoice.h"

using namespace vxtest;
namespace SA = VX::SpatialAudio;

namespace {

// A voice of the emitter that asks for diffraction and/or transmission.
class PathVoice : public CVxSpatialAudioEmitterVoiceCtx {
 public:
  PathVoice(bool in_bDiffraction, bool in_bTransmission) : m_bD(in_bDiffraction), m_bT(in_bTransmission) {}
  bool HasReflections() const override { return false; }
  bool HasDiffraction() const override { return m_bD; }
  bool HasTransmission() const override { return m_bT; }

 private:
  bool m_bD, m_bT;
};

class SpatialAudioTasks : public SpatialAudioApi {
 protected:
  // Listener 1 at the origin; emitter 2 on the z axis; a wall of loss 0.4 across z = 2.
  CVxSpatialAudioEmitter* MakeScene() {
    Register(1);
    EXPECT_EQ(VX_Success, SA::RegisterListener(1));
    Register(2);
    EXPECT_EQ(VX_Success, SA::SetGameObjectRadius(2, 6.0f, 5.0f));
    Mesh m;
    m.diffraction = false;
    const VxUInt16 s = m.Surface(0.4f);
    m.Quad(m.V(-5, -5, 2), m.V(5, -5, 2), m.V(5, 5, 2), m.V(-5, 5, 2), s);
    EXPECT_EQ(VX_Success, SA::SetGeometry(1, m.Borrowed()));
    VxGeometryInstanceParams inst;
    inst.GeometrySetID = 1;
    EXPECT_EQ(VX_Success, SA::SetGeometryInstance(1, inst));
    Place(4.0);
    CVxSpatialAudioEmitter* p = Obj(2)->GetComponent<CVxSpatialAudioEmitter>();
    if (p) p->UpdatePortalProjectedPosition(Geo());
    return p;
  }
  void Place(double in_z) {
    VxWorldTransform t;
    t.SetPosition(0.0, 0.0, in_z);
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetPosition(2, t));
    Frame();
  }
};

}  // namespace

TEST_F(SpatialAudioTasks, TheDirectPathByReachAndWalls) {
  CVxSpatialAudioEmitter* pEmitter = MakeScene();
  ASSERT_NE(nullptr, pEmitter);
  CVxSpatialAudioListener* pListener = pEmitter->GetListener();
  ASSERT_NE(nullptr, pListener);
  pListener->UpdatePortalProjectedPosition(Geo());
  CVxSpatialAudioComponent* pCmpt = pEmitter->GetSpatialAudioComponent();
  const float fReach = pEmitter->GetMaxDistance();
  ASSERT_GT(fReach, 4.0f);
  ASSERT_LT(fReach, 100.0f);
  // The reach is strict: a probe exactly at it is out of range.
  Place((double)fReach);
  EXPECT_FALSE(ComputeDirectTransmissionPath(*pEmitter, 0, *pListener, Geo()));
  EXPECT_TRUE(pEmitter->GetDiffractionPaths(0).IsOutOfRange());
  EXPECT_FALSE(pEmitter->GetDiffractionPaths(0).HasDirectPath());
  Place((double)fReach - 0.01);
  EXPECT_TRUE(ComputeDirectTransmissionPath(*pEmitter, 0, *pListener, Geo()));
  EXPECT_FALSE(pEmitter->GetDiffractionPaths(0).IsOutOfRange());
  Place(4.0);

  struct Row {
    bool diffraction, transmission;
    bool inRange;
    float loss;
    VxTransmissionLossSource source;
    bool hitPoint;
  } rows[] = {
      {false, false, true, 0.0f, VxTransmissionLossSource_DirectOcclusion, false},   // the distance only
      {true, false, true, 1.0f, VxTransmissionLossSource_DirectOcclusion, true},     // blocked
      {true, true, true, 0.4f, VxTransmissionLossSource_TransmissionCheck, true},    // the wall's loss
      {false, true, true, 0.4f, VxTransmissionLossSource_TransmissionCheck, true},
  };
  // Tracked voices keep the reach they had for a while after they go: the walls come last.
  for (const Row& r : rows) {
    PathVoice voice(r.diffraction, r.transmission);
    pCmpt->TrackVoice(&voice);
    ASSERT_EQ(r.transmission, pCmpt->HasTransmission());
    EXPECT_EQ(r.inRange, ComputeDirectTransmissionPath(*pEmitter, 0, *pListener, Geo()));
    const CVxDiffractionPaths& paths = pEmitter->GetDiffractionPaths(0);
    EXPECT_TRUE(paths.HasDirectPath());
    EXPECT_FALSE(paths.IsOutOfRange());
    EXPECT_FLOAT_EQ(r.loss, paths.GetTransmissionLoss()) << r.diffraction << r.transmission;
    EXPECT_EQ(r.source, paths.GetTransmissionLossSource());
    EXPECT_EQ(r.hitPoint, paths.HasHitPoint());
    if (r.hitPoint) { EXPECT_NEAR(2.0, paths.GetHitPoint().z, 1e-5); }
    pCmpt->UntrackVoice(&voice);
  }

}

TEST_F(SpatialAudioTasks, ThePreviewCancelsATaskWithNothingToValidate) {
  CVxSpatialAudioEmitter* pEmitter = MakeScene();
  ASSERT_NE(nullptr, pEmitter);
  CVxSpatialAudioListener* pListener = pEmitter->GetListener();
  ASSERT_NE(nullptr, pListener);
  VxSoundGeometry& geo = SA::g_pInstance->m_geometry;
  struct Row {
    double z;
    bool reflectionsOrDiffraction;
    bool kept;
  } rows[] = {
      {4.0, true, true},     // in range, something to validate
      {4.0, false, false},   // in range, but only the direct path
      {2e10, true, false},   // out of range (the voice's sound carries 1e10 beyond the inner radius)
  };
  FakeEmitterVoice voice;
  for (const Row& r : rows) {
    Place(r.z);
    voice.Track(pEmitter->GetSpatialAudioComponent(), false, r.reflectionsOrDiffraction);
    VxSATaskQueue q;
    VxSATaskOwner& owner = pEmitter->GetPathValidationTaskOwner();
    ASSERT_TRUE(owner.Enqueue<VxSAEmitterToListenerTask>(q, nullptr, pEmitter, pListener)) << r.z;
    VxSATask* pTask = owner.GetTask();
    pTask->TaskDelayed(&geo);
    EXPECT_EQ(r.kept, owner.HasTask()) << r.z;
    EXPECT_EQ(r.kept ? VxSATask::State_Queued : VxSATask::State_Cancelled, pTask->GetState()) << r.z;
    // The preview computed the direct path already.
    EXPECT_EQ(r.z < 1e9, pEmitter->GetDiffractionPaths(0).HasDirectPath()) << r.z;
    q.Term();
    EXPECT_FALSE(owner.HasTask());
  }
  voice.Untrack();
}
