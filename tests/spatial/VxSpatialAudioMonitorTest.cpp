// The per-frame spatial-audio item the authoring tool draws from: the header's counts, the
// listeners' and emitters' object records, an emitter's block with its position and its
// listener's, blocks sent only when they changed (hashes kept per object) and all again after a
// recap, a room without portals giving one empty watch record, and a full queue cancelling the
// frame's item without touching the hashes. Read back from a recording sink.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "OneEmitterScene.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorData.h"
#include "spatial/VxReflectInstance.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioPrivate.h"
#include "spatial/paths/VxStochasticRay.h"
#include "support/MonitorTestSupport.h"

using namespace vxtest;

namespace {

template <class T>
T Get(const std::vector<VxUInt8>& in_b, size_t in_off) {
  T v;
  std::memcpy(&v, in_b.data() + in_off, sizeof v);
  return v;
}

struct Frame0 {
  std::vector<VxUInt8> data;  // from the header on
  VxUInt32 Listeners() const { return Get<VxUInt32>(data, 0); }
  VxUInt32 Emitters() const { return Get<VxUInt32>(data, 4); }
  VxUInt32 Watch() const { return Get<VxUInt32>(data, 8); }
  VxUInt32 ListenerBlocks() const { return Get<VxUInt32>(data, 12); }
};

class SpatialMonitor : public OneEmitterScene {
 protected:
  void TearDown() override {
    VxMonitor::Get()->Unregister(&sink);
    CVxReflectInstanceCollection::ClearGlobalCustomImageSources();
    OneEmitterScene::TearDown();
  }
  void Watch() {
    VxMonitor::Get()->Register(&sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataSpatialAudio));
    VxMonitor::Get()->DispatchAll();
    sink.Clear();
  }
  // One monitoring pass; its sub-kind-0 items.
  std::vector<Frame0> Pass() {
    VX::SpatialAudio::MonitorData(nullptr, VxGlobalCallbackLocation_Monitor, nullptr);
    VxMonitor::Get()->DispatchAll();
    std::vector<Frame0> out;
    for (const auto& item : sink.Items(VxMonitorData::MonitorDataSpatialAudio)) {
      if (item[1] != 0) continue;
      EXPECT_EQ(item.size(), 8u + Get<VxUInt32>(item, 4));
      out.push_back(Frame0{std::vector<VxUInt8>(item.begin() + 8, item.end())});
    }
    sink.Clear();
    return out;
  }
  RecordingSink sink;
};

TEST_F(SpatialMonitor, BlocksGoOutWhenTheyChangeAndAllAgainAfterARecap) {
  ASSERT_NE(nullptr, MakeEmitter());
  Watch();
  std::vector<Frame0> f = Pass();
  ASSERT_EQ(1u, f.size());
  // The listener's object is an emitter too (every object with a spatial-audio component is while
  // a listener is registered): its block comes first.
  EXPECT_EQ(1u, f[0].Listeners());
  EXPECT_EQ(2u, f[0].Emitters());
  EXPECT_EQ(2u, f[0].Watch());
  EXPECT_EQ(1u, f[0].ListenerBlocks());
  // Header, the listener's and the emitters' object records, then the emitter blocks.
  const std::vector<VxUInt8>& d = f[0].data;
  const size_t objects = 24, blocks = objects + 3 * 24;
  ASSERT_GE(d.size(), blocks + 2 * 108u + 40u);
  EXPECT_EQ(1u, Get<VxUInt64>(d, objects));
  EXPECT_EQ(1u, Get<VxUInt64>(d, objects + 24));
  EXPECT_EQ(2u, Get<VxUInt64>(d, objects + 48));
  EXPECT_EQ(1.0f, Get<float>(d, objects + 48 + 16));  // outer radius
  // The emitter's block: its one position, then its paths (the direct one).
  size_t watch = blocks + 108;
  for (size_t off = blocks; off + 108 <= d.size(); ++off)
    if (Get<VxUInt64>(d, off) == 2u && Get<VxUInt32>(d, off + 8) == 0u && Get<double>(d, off + 12) == 4.0) {
      watch = off;
      break;
    }
  EXPECT_EQ(2u, Get<VxUInt64>(d, watch));
  EXPECT_EQ(4.0, Get<double>(d, watch + 12));  // the emitter's position
  EXPECT_EQ(0.0, Get<double>(d, watch + 36));  // the listener's
  CVxSpatialAudioEmitter* pEmitter = Obj(2)->GetComponent<CVxSpatialAudioEmitter>();
  EXPECT_EQ(pEmitter->GetDiffractionPaths(0).NumPaths(), Get<VxUInt32>(d, watch + 64));
  EXPECT_EQ(pEmitter->GetReflectionPaths(0).Length(), Get<VxUInt32>(d, watch + 104));
  EXPECT_EQ(pEmitter->GetDiffractionPaths(0).HasDirectPath() ? 1u : 0u, d[watch + 68] & 1u);
  // The listener block closes the item; no rays are counted.
  const size_t listener = d.size() - 40;
  EXPECT_EQ(1u, Get<VxUInt64>(d, listener));
  EXPECT_EQ(0u, Get<VxUInt32>(d, listener + 32));
  EXPECT_EQ(0u, Get<VxUInt32>(d, listener + 36));

  // Nothing changed: only the header and the object records.
  f = Pass();
  ASSERT_EQ(1u, f.size());
  EXPECT_EQ(0u, f[0].Watch());
  EXPECT_EQ(0u, f[0].ListenerBlocks());
  EXPECT_EQ(24u + 3 * 24u, f[0].data.size());

  // The emitter moves: its block goes again, the listener's does not.
  VxWorldTransform t;
  t.SetPosition(6.0, 0.0, 0.0);
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetPosition(2, t));
  SpatialAudioApi::Frame();
  f = Pass();
  ASSERT_EQ(1u, f.size());
  EXPECT_EQ(1u, f[0].Watch());
  EXPECT_EQ(0u, f[0].ListenerBlocks());
  EXPECT_EQ(2u, Get<VxUInt64>(f[0].data, blocks));
  EXPECT_EQ(6.0, Get<double>(f[0].data, blocks + 12));

  // A recap forgets what was sent.
  VX::SpatialAudio::MonitorRecap(nullptr, VxGlobalCallbackLocation_MonitorRecap, nullptr);
  VxMonitor::Get()->DispatchAll();
  sink.Clear();
  f = Pass();
  ASSERT_EQ(1u, f.size());
  EXPECT_EQ(2u, f[0].Watch());
  EXPECT_EQ(1u, f[0].ListenerBlocks());
}

TEST_F(SpatialMonitor, ARoomWithoutPortalsOrZonePathsSendsOneEmptyWatchRecord) {
  ASSERT_NE(nullptr, MakeEmitter());
  VxRoomParams room;
  ASSERT_EQ(VX_Success, VX::SpatialAudio::SetRoom(VxRoomID(5), room));
  ASSERT_EQ(VX_Success, VX::SpatialAudio::SetGameObjectInRoom(1, VxRoomID(5)));
  ASSERT_EQ(VX_Success, VX::SpatialAudio::SetGameObjectInRoom(2, VxRoomID(5)));
  SpatialAudioApi::Frame();
  SpatialAudioApi::Frame();
  ASSERT_NE(nullptr, Obj(5)) << "the room's own object is active";
  ASSERT_NE(nullptr, Obj(5)->GetComponent<CVxSpatialAudioRoomComponent>());
  Watch();
  std::vector<Frame0> f = Pass();
  ASSERT_EQ(1u, f.size());
  const std::vector<VxUInt8>& d = f[0].data;
  std::vector<size_t> records;
  // Past the object records (which name room 5 as the objects' active room).
  for (size_t off = 24 + 24 * (f[0].Listeners() + f[0].Emitters()); off + 108 <= d.size(); ++off)
    if (Get<VxUInt64>(d, off) == 5u) records.push_back(off);
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ(0u, Get<VxUInt32>(d, records[0] + 8));   // index 0
  EXPECT_EQ(0u, Get<VxUInt32>(d, records[0] + 64));  // no paths
  EXPECT_EQ(0u, d[records[0] + 68]);                 // no flags
  EXPECT_EQ(0u, Get<VxUInt32>(d, records[0] + 104));
  // The emitters' blocks and the room's record, all counted.
  EXPECT_EQ(f[0].Emitters() + 1u, f[0].Watch());
}

TEST_F(SpatialMonitor, AGlobalImageSourceWithoutANameTakes53BytesAndGoesOutOnlyWhenItChanges) {
  VxImageSourceSettings settings;
  settings.params.position = VxVector64{1.0, 2.0, 3.0};
  settings.params.fLevel = 0.5f;
  ASSERT_EQ(VX_Success, CVxReflectInstanceCollection::SetGlobalCustomImageSource(7, settings, nullptr));
  ASSERT_EQ(VX_Success, CVxReflectInstanceCollection::SetGlobalCustomImageSource(8, settings, "wall"));
  Watch();
  std::vector<Frame0> f = Pass();
  ASSERT_EQ(1u, f.size());
  EXPECT_EQ(2u, Get<VxUInt32>(f[0].data, 16));
  // No objects: the header, then the two records in ID order.
  const std::vector<VxUInt8>& d = f[0].data;
  ASSERT_EQ(24u + 53u + 57u, d.size());
  const size_t a = 24, b = 24 + 53;
  EXPECT_EQ(1.0, Get<double>(d, a));
  EXPECT_EQ(3.0, Get<double>(d, a + 16));
  EXPECT_EQ(0u, Get<VxUInt32>(d, a + 24));
  EXPECT_EQ(~0ull, Get<VxUInt64>(d, a + 28));
  EXPECT_EQ(7u, Get<VxUInt32>(d, a + 36));
  EXPECT_EQ(0.5f, Get<float>(d, a + 40));
  EXPECT_EQ(1u, Get<VxUInt32>(d, a + 44));
  EXPECT_EQ(0u, d[a + 48]);
  EXPECT_EQ(8u, Get<VxUInt32>(d, b + 36));
  EXPECT_EQ(5u, Get<VxUInt32>(d, b + 44));
  EXPECT_STREQ("wall", reinterpret_cast<const char*>(d.data() + b + 48));
  // Unchanged: not sent; one changed: only it.
  f = Pass();
  ASSERT_EQ(1u, f.size());
  EXPECT_EQ(24u, f[0].data.size());
  settings.params.fLevel = 0.25f;
  ASSERT_EQ(VX_Success, CVxReflectInstanceCollection::SetGlobalCustomImageSource(8, settings, "wall"));
  f = Pass();
  ASSERT_EQ(1u, f.size());
  EXPECT_EQ(1u, Get<VxUInt32>(f[0].data, 16));
  EXPECT_EQ(24u + 57u, f[0].data.size());
}

TEST_F(SpatialMonitor, RaysAreDescribedOnlyWhenTheToolAsksForThem) {
  ASSERT_NE(nullptr, MakeEmitter());
  VxWorldTransform at;
  at.SetPosition(1.0, 0.0, 0.0);
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetPosition(1, at));
  SpatialAudioApi::Frame();
  CVxSpatialAudioListener* pListener = Obj(1)->GetComponent<CVxSpatialAudioListener>();
  ASSERT_NE(nullptr, pListener);
  // One ray of two hit points, standing in world space (no instance), as the last cast left it.
  VxStochasticRay ray;
  ray.m_rayDirection = Vec3f(0.0f, 0.0f, 1.0f);
  ray.AddSource()->setReflector(nullptr, nullptr, Vec3f(1.0f, 0.0f, 5.0f));
  ray.AddSource()->setReflector(nullptr, nullptr, Vec3f(4.0f, 2.0f, 0.0f));
  struct Case {
    VxUInt64 types;
    VxUInt32 rays;
  } cases[] = {
      {VxMonitorData::TypeBit(VxMonitorData::MonitorDataSpatialAudio), 0},
      {VxMonitorData::TypeBit(VxMonitorData::MonitorDataSpatialAudio) | VxMonitorData::TypeBit(VxMonitorData::MonitorDataReserved51), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rays);
    pListener->GetStochasticRays().Clear(true);
    ASSERT_NE(nullptr, pListener->GetStochasticRays().AddRay(ray));
    VxMonitor::Get()->Unregister(&sink);
    VxMonitor::Get()->Register(&sink, c.types);  // the recap forgets what was sent
    VxMonitor::Get()->DispatchAll();
    sink.Clear();
    std::vector<Frame0> f = Pass();
    ASSERT_EQ(1u, f.size());
    ASSERT_EQ(1u, f[0].ListenerBlocks());
    const std::vector<VxUInt8>& d = f[0].data;
    const size_t block = d.size() - 40 - (c.rays ? 16 + 2 * 12 : 0);
    EXPECT_EQ(1u, Get<VxUInt64>(d, block));
    EXPECT_EQ(1.0, Get<double>(d, block + 8));
    EXPECT_EQ(c.rays, Get<VxUInt32>(d, block + 32));
    EXPECT_EQ(0u, Get<VxUInt32>(d, block + 36));
    if (!c.rays) continue;
    const size_t r = block + 40;
    EXPECT_EQ(1.0f, Get<float>(d, r + 8));
    EXPECT_EQ(2u, d[r + 12]);
    // Points relative to the listener at (1, 0, 0).
    EXPECT_EQ(0.0f, Get<float>(d, r + 16));
    EXPECT_EQ(5.0f, Get<float>(d, r + 24));
    EXPECT_EQ(3.0f, Get<float>(d, r + 28));
    EXPECT_EQ(2.0f, Get<float>(d, r + 32));
  }
}

TEST_F(SpatialMonitor, TheRecapDescribesEachObjectsSpatialAudioSettings) {
  ASSERT_NE(nullptr, MakeEmitter());
  ASSERT_EQ(VX_Success, VX::SpatialAudio::SetEarlyReflectionsAuxSend(2, 44));
  ASSERT_EQ(VX_Success, VX::SpatialAudio::SetEarlyReflectionsVolume(2, 0.5f));
  ASSERT_EQ(VX_Success, VX::SpatialAudio::SetNumberOfPrimaryRays(77));
  SpatialAudioApi::Frame();
  VxMonitor::Get()->Register(&sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataSpatialAudio) |
                                        VxMonitorData::TypeBit(VxMonitorData::MonitorDataInit) |
                                        VxMonitorData::TypeBit(VxMonitorData::MonitorDataReserved53));
  VxMonitor::Get()->DispatchAll();
  sink.Clear();
  VX::SpatialAudio::MonitorRecap(nullptr, VxGlobalCallbackLocation_MonitorRecap, nullptr);
  VxMonitor::Get()->DispatchAll();
  // The settings in force, as the replay reads them back to start spatial audio.
  std::vector<std::vector<VxUInt8>> inits;
  for (const auto& item : sink.Items(VxMonitorData::MonitorDataInit))
    if (item[1] == 5) inits.push_back(item);
  ASSERT_EQ(1u, inits.size());
  ASSERT_EQ((size_t)VxMonitorData::kInitItemSize, inits[0].size());
  EXPECT_EQ(77u, Get<VxUInt32>(inits[0], 4 + 8));
  EXPECT_EQ(g_SpatialAudioSettings.uMaxReflectionOrder, Get<VxUInt32>(inits[0], 4 + 12));
  EXPECT_EQ(g_SpatialAudioSettings.fMovementThreshold, Get<float>(inits[0], 4 + 4));
  std::vector<std::vector<VxUInt8>> recaps;
  for (const auto& item : sink.Items(VxMonitorData::MonitorDataSpatialAudio))
    if (item[1] == 4) recaps.push_back(item);
  ASSERT_EQ(1u, recaps.size());
  const std::vector<VxUInt8>& r = recaps[0];
  ASSERT_EQ(2u, Get<VxUInt32>(r, 8));  // the listener's object and the emitter
  // Each object: 12 bytes of ID and flags, then its listener, emitter and component records.
  size_t off = 12;
  bool sawEmitter = false;
  for (int i = 0; i < 2; ++i) {
    const VxUInt64 id = Get<VxUInt64>(r, off);
    const VxUInt8 flags = r[off + 8];
    off += 12;
    if (id == 1) EXPECT_EQ(0b111, flags);
    if (flags & 1) off += 4;
    if (flags & 2) {
      if (id == 2) EXPECT_EQ(1.0f, Get<float>(r, off));
      off += 8;
    }
    if (flags & 4) {
      if (id == 2) {
        sawEmitter = true;
        EXPECT_EQ(~0ull, Get<VxUInt64>(r, off));
        EXPECT_EQ(44u, Get<VxUInt32>(r, off + 8));
        EXPECT_EQ(0.5f, Get<float>(r, off + 12));
      }
      off += 16;
    }
  }
  EXPECT_TRUE(sawEmitter);
  EXPECT_EQ(r.size(), off);
}

}  // namespace
