// The spatial-audio frame update: the ray-count controller against an independent evaluation
// of its formula, the count in force without a CPU limit, an unmoved listener casting the same
// directions again into changed geometry, and the no-op action that keeps frames coming while
// postponed tasks wait.
#include <gtest/gtest.h>

#include <cmath>

#include "GeometryFixtures.h"
#include "SpatialAudioEngineFixture.h"
#include "events/VxAction.h"
#include "lower/VxLEngine.h"
#include "soundengine/VxPendingAction.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioComponents.h"

using namespace vxtest;
namespace SA = VX::SpatialAudio;

namespace {

class SpatialAudioFrame : public SpatialAudioApi {
 protected:
  void SetUp() override {
    SpatialAudioApi::SetUp();
    m_uSavedRate = VxAudioLibSettings::g_pipelineCoreFrequency;
    m_uSavedSpf = VxAudioLibSettings::g_uNumSamplesPerFrame;
  }
  void TearDown() override {
    VxAudioLibSettings::g_pipelineCoreFrequency = m_uSavedRate;
    VxAudioLibSettings::g_uNumSamplesPerFrame = m_uSavedSpf;
    SpatialAudioApi::TearDown();
  }
  // A listener (object 1) and emitters 10.. with positions, held active as a playing sound
  // would hold them.
  void MakeScene(VxUInt32 in_uEmitters) {
    Register(99);
    Register(1);
    ASSERT_EQ(VX_Success, SA::RegisterListener(1));
    for (VxUInt32 i = 0; i < in_uEmitters; ++i) {
      const VxGameObjectID id = 10 + i;
      Register(id);
      VxWorldTransform t;
      t.SetPosition(2.0 + i, 0.0, 0.0);
      ASSERT_EQ(VX_Success, VX::SoundEngine::SetPosition(id, t));
      ASSERT_EQ(VX_Success, SA::SetGameObjectRadius(id, 2.0f, 1.0f));
    }
    Frame();
    for (VxUInt32 i = 0; i < in_uEmitters; ++i) {
      Obj(10 + i)->AddRef();
      m_held.push_back(10 + i);
    }
  }
  // The audio manager runs the spatial-audio update in frames where something happened: a
  // queued message (here a position for an object outside spatial audio) or a pending action.
  void Touch() {
    VxWorldTransform t;
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetPosition(99, t));
  }
  void TouchedFrame() {
    Touch();
    Frame();
  }
  void ReleaseScene() {
    for (VxGameObjectID id : m_held) Obj(id)->Release();
    m_held.clear();
  }
  static VxUInt32 PendingNoOps() {
    VxUInt32 n = 0;
    for (VxUInt32 i = 0; i < g_pPendingActionMgr->NumPending(); ++i)
      if (g_pPendingActionMgr->PendingAt(i)->pAction->ActionType() == VxActionType_NoOp) ++n;
    return n;
  }

  std::vector<VxGameObjectID> m_held;

 private:
  VxUInt32 m_uSavedRate = 0;
  VxUInt32 m_uSavedSpf = 0;
};

}  // namespace

TEST_F(SpatialAudioFrame, TheRayCountFollowsTheTimeSpentAgainstTheLimitsShareOfAFrame) {
  struct Row {
    float limit;
    VxUInt32 spf, rate;
    float lastMs, prevError;
    VxUInt32 inForce, prevActive, active;
    VxUInt32 expected;
  } rows[] = {
      // Over budget by 1.333 ms, the same error as before: 21.667 rays.
      {50.0f, 1024, 48000, 12.0f, -1.3333333f, 35, 0, 0, 21},
      // Ten emitters before, fifteen now: the measured time is predicted half as high again.
      {50.0f, 1024, 48000, 7.3f, 0.0f, 20, 10, 15, 26},
      // Far over or under budget: clamped to [0, the set count].
      {50.0f, 1024, 48000, 30.0f, 0.0f, 35, 0, 0, 0},
      {50.0f, 1024, 48000, 1.0f, 0.0f, 10, 0, 0, 35},
      // No limit: the set count, whatever was measured.
      {0.0f, 1024, 48000, 30.0f, -3.0f, 4, 10, 15, 35},
  };
  CVxSpatialAudioPrivate& sa = *SA::g_pInstance;
  for (const Row& r : rows) {
    g_SpatialAudioSettings.fCPULimitPercentage = r.limit;
    g_SpatialAudioSettings.uNumberOfPrimaryRays = 35;
    VxAudioLibSettings::g_uNumSamplesPerFrame = r.spf;
    VxAudioLibSettings::g_pipelineCoreFrequency = r.rate;
    sa.m_fLastUpdateMs = r.lastMs;
    sa.m_fPrevError = r.prevError;
    sa.m_fErrorIntegral = 0.0f;
    sa.m_uPrevActiveEmitters = r.prevActive;
    sa.m_uActiveEmitters = r.active;
    g_uSpatialAudioNumberOfPrimaryRays = r.inForce;
    sa.EstimateNumberOfPrimaryRays();
    EXPECT_EQ(r.expected, g_uSpatialAudioNumberOfPrimaryRays) << r.lastMs;
    EXPECT_EQ(r.active, sa.m_uPrevActiveEmitters);
    if (r.limit > 0.0f) {
      // The controller's own arithmetic, in doubles: P 10, D 5, prediction weight 0.8.
      const double frameMs = (double)r.spf / r.rate * 1000.0;
      double measured = r.lastMs;
      if (r.prevActive && r.active) {
        const double load = (double)r.active / (double)r.prevActive;
        measured = 0.8 * load * measured + 0.2 * measured;
      }
      const double error = r.limit / 100.0 * frameMs - measured;
      const double rays = 10.0 * error + 5.0 * (error - r.prevError) + r.inForce;
      const double clamped = rays < 0.0 ? 0.0 : (rays > 35.0 ? 35.0 : rays);
      EXPECT_EQ((VxUInt32)clamped, g_uSpatialAudioNumberOfPrimaryRays) << r.lastMs;
      EXPECT_NEAR(error, sa.m_fPrevError, 1e-4);
    } else {
      EXPECT_EQ(0.0f, sa.m_fPrevError);
      EXPECT_EQ(0.0f, sa.m_fErrorIntegral);
    }
  }
}

TEST_F(SpatialAudioFrame, WithoutACpuLimitEveryFrameCastsTheSetCount) {
  MakeScene(2);
  g_SpatialAudioSettings.fCPULimitPercentage = 0.0f;
  ASSERT_EQ(VX_Success, SA::SetNumberOfPrimaryRays(48));
  const VxUInt32 uCastBefore = Obj(1)->GetComponent<CVxSpatialAudioListener>()->GetStochasticRays().GetNbCastedRays();
  for (int i = 0; i < 3; ++i) {
    g_uSpatialAudioNumberOfPrimaryRays = 7;
    TouchedFrame();
    EXPECT_EQ(48u, g_uSpatialAudioNumberOfPrimaryRays);
    EXPECT_EQ(48u, g_spatialAudioNumberOfPrimaryRays);
  }
  // The listener's cast drew that many directions each frame, and the ray engine casts one more.
  EXPECT_EQ(uCastBefore + 3u * (48u + 1u), Obj(1)->GetComponent<CVxSpatialAudioListener>()->GetStochasticRays().GetNbCastedRays());
  ReleaseScene();
}

TEST_F(SpatialAudioFrame, AnUnmovedListenerCastsTheSameDirectionsIntoChangedGeometry) {
  MakeScene(1);
  CVxSpatialAudioListener* pListener = Obj(1)->GetComponent<CVxSpatialAudioListener>();
  ASSERT_NE(nullptr, pListener);
  StochasticRayCollection& rays = pListener->GetStochasticRays();
  // A floor the rays keep finding: once it is found the collection no longer changes
  // (discovery ratio 0) and the listener settles. Its boundary does not diffract.
  Mesh floor;
  floor.diffraction = false;
  const VxUInt16 surface = floor.Surface(1.0f);
  floor.Quad(floor.V(-50, -1, -50), floor.V(-50, -1, 50), floor.V(50, -1, 50), floor.V(50, -1, -50), surface);
  ASSERT_EQ(VX_Success, SA::SetGeometry(1, floor.Borrowed()));
  VxGeometryInstanceParams inst;
  inst.GeometrySetID = 1;
  ASSERT_EQ(VX_Success, SA::SetGeometryInstance(1, inst));
  // The first frames still count as discovering edges, which marks the listener's own object.
  for (int i = 0; i < 4; ++i) TouchedFrame();
  ASSERT_NE(0u, rays.Length());
  ASSERT_FALSE(pListener->GetSpatialAudioComponent()->IsPositionDirty());
  const VxUInt64 uAfterCast = rays.GetRandomState().primarySeed0;

  // Geometry changes, the listener stays: the same state is drawn from again.
  VxRoomParams room;
  ASSERT_EQ(VX_Success, SA::SetRoom(5, room, "hall"));
  TouchedFrame();
  ASSERT_TRUE(SA::g_pInstance->GetFrameGeometryState() != 0);
  EXPECT_EQ(uAfterCast, rays.GetRandomState().primarySeed0);

  // Nothing changed: the cast goes on from where it stopped.
  TouchedFrame();
  EXPECT_NE(uAfterCast, rays.GetRandomState().primarySeed0);
  const VxUInt64 uMovedFrom = rays.GetRandomState().primarySeed0;

  // The listener moves while the geometry changes: new directions.
  VxWorldTransform t;
  t.SetPosition(0.0, 0.0, 9.0);
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetPosition(1, t));
  ASSERT_EQ(VX_Success, SA::SetRoom(6, room, "annex"));
  TouchedFrame();
  EXPECT_NE(uMovedFrom, rays.GetRandomState().primarySeed0);
  EXPECT_NE(uAfterCast, rays.GetRandomState().primarySeed0);
  ReleaseScene();
}

TEST_F(SpatialAudioFrame, ANoOpActionAFrameKeepsFramesComingWhileTasksWait) {
  // The audio manager runs the update only in frames where something happened: while tasks
  // wait, the no-op action posted a frame ahead is that something.
  MakeScene(10);
  ASSERT_EQ(VX_Success, SA::SetLoadBalancingSpread(8));
  VxSATaskQueue& q = SA::g_pInstance->GetTaskQueue();
  Touch();  // the first frame; from then on nothing else happens
  for (int i = 0; i < 4; ++i) {
    const VxUInt32 uBefore = q.GetFrameCount();
    Frame();
    EXPECT_EQ(uBefore + 1, q.GetFrameCount()) << i;
    EXPECT_TRUE(q.HasPendingTasks()) << i;
  }
  // Every task runs in its frame again: once the queue is empty no frame brings the update.
  ASSERT_EQ(VX_Success, SA::SetLoadBalancingSpread(1));
  Frame();
  EXPECT_FALSE(q.HasPendingTasks());
  Frame();  // the last action posted may still bring one
  const VxUInt32 uSettled = q.GetFrameCount();
  Frame();
  Frame();
  EXPECT_EQ(uSettled, q.GetFrameCount());
  EXPECT_EQ(0u, PendingNoOps());
  ReleaseScene();
  Touch();
  Frame();
}
