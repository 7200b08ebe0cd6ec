// Game-object position reports (item 11): what marks an object, one record per position with the
// roles it plays combined (emitter 1, listener 2, ray 4, distance reference 8), probes, rays at
// an emitter's own position, and nothing for an empty set or one reported already.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gameobjects/VxListener.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxVolumeRayComponent.h"
#include "monitor/VxMonitor.h"
#include "support/MonitorTestSupport.h"
#include "support/RegistryScope.h"

namespace vxtest {
namespace {

using VxMonitorData::TypeBit;

struct PositionRecord {
  VxGameObjectID id;
  double x, y, z;
  VxUInt32 mask, index;
  VxUInt16 flags;
};

std::vector<PositionRecord> ReadPositions(const std::vector<VxUInt8>& in_item) {
  std::vector<PositionRecord> out;
  const VxUInt32 n = ReadU32(in_item, 4);
  EXPECT_EQ(8u + 72u * n, in_item.size());
  for (VxUInt32 i = 0; i < n && 8 + 72 * (i + 1) <= in_item.size(); ++i) {
    const VxUInt8* p = in_item.data() + 8 + 72 * i;
    PositionRecord r;
    std::memcpy(&r.id, p, 8);
    // The transform: front and top orientations (floats), then the position (doubles).
    std::memcpy(&r.x, p + 32, 8);
    std::memcpy(&r.y, p + 40, 8);
    std::memcpy(&r.z, p + 48, 8);
    std::memcpy(&r.mask, p + 56, 4);
    std::memcpy(&r.index, p + 64, 4);
    std::memcpy(&r.flags, p + 68, 2);
    out.push_back(r);
  }
  return out;
}

VxWorldTransform At(double in_x) {
  VxWorldTransform t;
  t.SetPosition(in_x, 2.0, 0.0);
  return t;
}

// A ray from object 1 at x = 4 (its emitter's own position) toward listener 2, pair 9.
void RayAtTheEmitter(CVxGameObject*, VxRayBuilder& io_builder) {
  VxRayVolumeData* pRay = io_builder.AddRay(VxRayCategory_Diffraction, true);
  ASSERT_NE(nullptr, pRay);
  pRay->UpdateSpatialAudioRay(At(4.0), VxGameRayParams(), 0.0f, 0.0f, 1.0f, 2, 0x3u, 9);
}

class MonitorPositions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VX_Success, monitor.Result());
    monitor->Register(&sink, TypeBit(VxMonitorData::MonitorDataGameObjPosition));
    for (VxGameObjectID id = 1; id <= 4; ++id) ASSERT_EQ(VX_Success, s.reg.RegisterObject(id, "obj"));
  }
  void TearDown() override {
    monitor->Unregister(&sink);
    VxMonitor::TermChangedGameObjects();
  }
  std::vector<std::vector<VxUInt8>> Post() {
    VxMonitor::PostChangedGameObjPositions();
    monitor->DispatchNotification();
    const auto out = sink.Items(VxMonitorData::MonitorDataGameObjPosition);
    sink.Clear();
    return out;
  }
  void SetListenerAt(VxGameObjectID in_id, double in_x) {
    s.reg.GetObj(in_id)->GetOrCreateListener();
    const VxWorldTransform t = At(in_x);
    ASSERT_EQ(VX_Success, s.reg.SetPosition(in_id, &t, 1, 0, VxSetPositionFlags_Default));
  }

  MonitorScope monitor;
  RegistryScope s;
  RecordingSink sink;
};

TEST_F(MonitorPositions, AListenerThatIsAlsoAnEmitterAtThePlaceIsOneRecord) {
  SetListenerAt(1, 3.0);  // moving the listener marks it
  auto items = Post();
  ASSERT_EQ(1u, items.size());
  const auto recs = ReadPositions(items[0]);
  ASSERT_EQ(1u, recs.size());
  EXPECT_EQ(1u, recs[0].id);
  EXPECT_EQ(3.0, recs[0].x);
  EXPECT_EQ(2.0, recs[0].y);
  EXPECT_EQ(1u | 2u | 8u, recs[0].flags) << "emitter, listener, its own distance reference";
  EXPECT_EQ(0u, recs[0].index) << "the first emitter position";

  // Reported once: nothing until something marks it again, and the same place is no move.
  EXPECT_TRUE(Post().empty());
  SetListenerAt(1, 3.0);
  EXPECT_TRUE(Post().empty());
}

TEST_F(MonitorPositions, AProbeOnAnotherObjectIsItsOwnRecord) {
  const VxWorldTransform probeAt = At(7.0);
  ASSERT_EQ(VX_Success, s.reg.SetPosition(3, &probeAt, 1, 0, VxSetPositionFlags_Emitter));
  s.reg.GetObj(2)->GetOrCreateListener();
  ASSERT_EQ(VX_Success, s.reg.SetDistanceProbe(2, 3));  // marks listener 2
  auto items = Post();
  ASSERT_EQ(1u, items.size());
  const auto recs = ReadPositions(items[0]);
  // Object 2's own emitter position with the listener at the same place, then the probe.
  ASSERT_EQ(2u, recs.size());
  EXPECT_EQ(2u, recs[0].id);
  EXPECT_EQ(1u | 2u, recs[0].flags) << "a listener with a probe is not its own distance reference";
  EXPECT_EQ(3u, recs[1].id);
  EXPECT_EQ(8u, recs[1].flags);
  EXPECT_EQ(7.0, recs[1].x) << "the probe's first position";
  EXPECT_EQ(0xFFFFFFFFu, recs[1].mask);
  EXPECT_EQ(0u, recs[1].index);
}

TEST_F(MonitorPositions, ARayAtAnEmittersPositionAddsItsFlagToThatRecord) {
  const VxWorldTransform emitterAt = At(4.0);
  ASSERT_EQ(VX_Success, s.reg.SetPosition(1, &emitterAt, 1, 0, VxSetPositionFlags_Emitter));
  SetListenerAt(2, 9.0);
  VxListenerSet set;
  ASSERT_TRUE(set.Set(2));
  s.reg.UpdateListeners(1, set, VxListenerOp_Set);
  set.Term();
  Post();  // listener 2's own move
  CVxVolumeRayComponent* pRays = s.reg.GetObj(1)->CreateComponent<CVxVolumeRayComponent>();
  ASSERT_NE(nullptr, pRays);
  pRays->SetRayBuilderHook(&RayAtTheEmitter);
  pRays->BuildCachedVolumeRays();  // marks object 1
  auto items = Post();
  ASSERT_EQ(1u, items.size());
  const auto recs = ReadPositions(items[0]);
  ASSERT_EQ(2u, recs.size());
  EXPECT_EQ(1u, recs[0].id);
  EXPECT_EQ(4.0, recs[0].x);
  EXPECT_EQ(1u | 4u, recs[0].flags) << "the ray's emitter is the emitter position: no record of its own";
  EXPECT_EQ(0u, recs[0].index) << "an emitter position keeps its index";
  EXPECT_EQ(2u, recs[1].id) << "the ray's listener, also an emitter at its place";
  EXPECT_EQ(1u | 2u | 8u, recs[1].flags);
  EXPECT_EQ(9.0, recs[1].x);
}

TEST_F(MonitorPositions, NothingMarkedOrOnlyUnregisteredObjectsQueueNothing) {
  EXPECT_TRUE(Post().empty());
  SetListenerAt(4, 1.0);
  ASSERT_EQ(VX_Success, s.reg.UnregisterObject(4));
  EXPECT_TRUE(Post().empty());
  EXPECT_EQ(0u, VxMonitor::NumChangedGameObjects());
  // Not watched: nothing is marked.
  monitor->Unregister(&sink);
  SetListenerAt(1, 5.0);
  EXPECT_EQ(0u, VxMonitor::NumChangedGameObjects());
  monitor->Register(&sink, TypeBit(VxMonitorData::MonitorDataGameObjPosition));
}

}  // namespace
}  // namespace vxtest
