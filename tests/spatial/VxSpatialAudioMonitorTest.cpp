// The per-frame spatial-audio item the authoring tool draws from: the header's counts, the
// listeners' and emitters' object records, an emitter's block with its position and its
// listener's, blocks sent only when they changed (hashes kept per object) and all again after a
// recap, a room without portals giving one empty watch record, the listeners' rays, the
// emitters' own image sources, a full queue cancelling the frame's item without touching the
// hashes, and recaps on another thread while frames are monitored. Read back from a recording sink.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "OneEmitterScene.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorData.h"
#include "monitor/VxMonitorDataCreator.h"
#include "soundengine/VxAudioLibTimer.h"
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
  // One diffraction ray from the listener, bent once at (1, 3, 0) towards (-2, 3, 0); the
  // listener keeps such rays only while the tool watches rays.
  EXPECT_EQ(nullptr, pListener->GetDiffractionRays());
  VxMonitor::Get()->Register(&sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataReserved51));
  ASSERT_NE(nullptr, pListener->GetDiffractionRays());
  VxDiffractionRayCollection& bent = *pListener->GetDiffractionRays();
  bent.RemoveAll();
  VxDiffractionRay* pBent = bent.AddRay(Vec3d(1.0, 0.0, 0.0), Vec3f(0.0f, 1.0f, 0.0f), nullptr);
  ASSERT_NE(nullptr, pBent);
  ASSERT_TRUE(pBent->GetPositions().AddLast(Vec3d(1.0, 3.0, 0.0)));
  ASSERT_TRUE(pBent->GetPositions().AddLast(Vec3d(-2.0, 3.0, 0.0)));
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
    const size_t block = d.size() - 40 - (c.rays ? 16 + 2 * 12 + 16 + 3 * 12 : 0);
    EXPECT_EQ(1u, Get<VxUInt64>(d, block));
    EXPECT_EQ(1.0, Get<double>(d, block + 8));
    EXPECT_EQ(c.rays, Get<VxUInt32>(d, block + 32));
    EXPECT_EQ(c.rays, Get<VxUInt32>(d, block + 36));
    if (!c.rays) continue;
    const size_t r = block + 40;
    EXPECT_EQ(1.0f, Get<float>(d, r + 8));
    EXPECT_EQ(2u, d[r + 12]);
    // Points relative to the listener at (1, 0, 0).
    EXPECT_EQ(0.0f, Get<float>(d, r + 16));
    EXPECT_EQ(5.0f, Get<float>(d, r + 24));
    EXPECT_EQ(3.0f, Get<float>(d, r + 28));
    EXPECT_EQ(2.0f, Get<float>(d, r + 32));
    // Then the diffraction ray: its direction and its three positions, the first the listener's.
    const size_t b = r + 16 + 2 * 12;
    EXPECT_EQ(1.0f, Get<float>(d, b + 4));
    EXPECT_EQ(3u, d[b + 12]);
    const float expected[3][3] = {{0.0f, 0.0f, 0.0f}, {0.0f, 3.0f, 0.0f}, {-3.0f, 3.0f, 0.0f}};
    for (size_t k = 0; k < 3; ++k)
      for (size_t a = 0; a < 3; ++a) EXPECT_EQ(expected[k][a], Get<float>(d, b + 16 + 12 * k + 4 * a)) << k << " " << a;
  }
  bent.RemoveAll();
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
    if (id == 1) {
      EXPECT_EQ(0b111, flags);
    }
    if (flags & 1) off += 4;
    if (flags & 2) {
      if (id == 2) {
        EXPECT_EQ(1.0f, Get<float>(r, off));
      }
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

TEST_F(SpatialMonitor, AnEmitterWithoutAListenerSendsItsObjectRecordOnly) {
  CVxSpatialAudioEmitter* pEmitter = MakeEmitter();
  ASSERT_NE(nullptr, pEmitter);
  CVxSpatialAudioListener* pListener = pEmitter->GetListener();
  ASSERT_NE(nullptr, pListener);
  pEmitter->ClearListener();
  pListener->RemoveEmitter();
  Watch();
  std::vector<Frame0> f = Pass();
  ASSERT_EQ(1u, f.size());
  EXPECT_EQ(2u, f[0].Emitters());
  EXPECT_EQ(1u, f[0].Watch()) << "the listener object's own block only";
  const std::vector<VxUInt8>& d = f[0].data;
  EXPECT_EQ(2u, Get<VxUInt64>(d, 24 + 48));  // its object record stands
  for (size_t off = 24 + 3 * 24; off + 108 <= d.size(); ++off)
    EXPECT_FALSE(Get<VxUInt64>(d, off) == 2u && Get<VxUInt32>(d, off + 8) == 0u && Get<double>(d, off + 12) == 4.0)
        << "a watch record of the unbound emitter at " << off;
}

TEST_F(SpatialMonitor, EachEmittersOwnImageSourcesFollowTheGlobalOnesAndAreHashedApart) {
  CVxSpatialAudioEmitter* pEmitter = MakeEmitter();
  ASSERT_NE(nullptr, pEmitter);
  CVxSpatialAudioEmitter* pListenerObj = Obj(1)->GetComponent<CVxSpatialAudioEmitter>();
  ASSERT_NE(nullptr, pListenerObj);
  VxImageSourceSettings s;
  s.params.position = VxVector64{1.0, 0.0, 0.0};
  // The same ID everywhere: global, the listener object's and the emitter's voice-scope ones, and
  // the emitter's bus 7.
  ASSERT_EQ(VX_Success, CVxReflectInstanceCollection::SetGlobalCustomImageSource(3, s, nullptr));
  s.params.position = VxVector64{2.0, 0.0, 0.0};
  ASSERT_EQ(VX_Success, pListenerObj->GetReflectInstances().SetCustomImageSource(0, 3, s, nullptr));
  s.params.position = VxVector64{3.0, 0.0, 0.0};
  ASSERT_EQ(VX_Success, pEmitter->GetReflectInstances().SetCustomImageSource(0, 3, s, "v"));
  s.params.position = VxVector64{4.0, 0.0, 0.0};
  ASSERT_EQ(VX_Success, pEmitter->GetReflectInstances().SetCustomImageSource(7, 3, s, nullptr));
  Watch();
  std::vector<Frame0> f = Pass();
  ASSERT_EQ(1u, f.size());
  EXPECT_EQ(4u, Get<VxUInt32>(f[0].data, 16));
  // They close the item, in order: position, bus, emitter and name length of each.
  const std::vector<VxUInt8>& d = f[0].data;
  const size_t sizes[4] = {53, 53, 54, 53};
  ASSERT_GE(d.size(), 24u + 213u);
  struct Row {
    double x;
    VxUInt32 bus;
    VxUInt64 obj;
    VxUInt32 len;
  } rows[4] = {{1.0, 0, ~0ull, 1}, {2.0, 0, 1, 1}, {3.0, 0, 2, 2}, {4.0, 7, 2, 1}};
  size_t off = d.size() - 213;
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].x, Get<double>(d, off));
    EXPECT_EQ(rows[i].bus, Get<VxUInt32>(d, off + 24));
    EXPECT_EQ(rows[i].obj, Get<VxUInt64>(d, off + 28));
    EXPECT_EQ(3u, Get<VxUInt32>(d, off + 36));
    EXPECT_EQ(rows[i].len, Get<VxUInt32>(d, off + 44));
    off += sizes[i];
  }
  EXPECT_STREQ("v", reinterpret_cast<const char*>(d.data() + d.size() - 53 - 54 + 48));
  // Sharing an ID does not make them overwrite each other's hash: unchanged, none goes again.
  f = Pass();
  ASSERT_EQ(1u, f.size());
  EXPECT_EQ(0u, Get<VxUInt32>(f[0].data, 16));
  // The bus's source moves: it alone.
  s.params.position = VxVector64{5.0, 0.0, 0.0};
  ASSERT_EQ(VX_Success, pEmitter->GetReflectInstances().SetCustomImageSource(7, 3, s, nullptr));
  f = Pass();
  ASSERT_EQ(1u, f.size());
  EXPECT_EQ(1u, Get<VxUInt32>(f[0].data, 16));
  EXPECT_EQ(5.0, Get<double>(f[0].data, f[0].data.size() - 53));
}

// Records the zones opened and closed on the test's thread (the hooks are process-wide: the
// monitor's thread may open zones of its own meanwhile, which are left out).
std::thread::id g_zoneThread;
std::vector<std::string> g_zones;
void* PushZone(VxUInt32, const char* in_pszName) {
  if (std::this_thread::get_id() == g_zoneThread) g_zones.push_back(in_pszName ? in_pszName : "");
  return nullptr;
}
void PopZone(void*) {
  if (std::this_thread::get_id() == g_zoneThread) g_zones.push_back("pop");
}

TEST_F(SpatialMonitor, ThePassRunsInsideItsProfilerZoneWhateverTheFilter) {
  ASSERT_NE(nullptr, MakeEmitter());
  const VX::Instrument::PushTimerFunc pfPush = __atomic_load_n(&VX::Instrument::g_fnPushTimer, __ATOMIC_ACQUIRE);
  const VX::Instrument::PopTimerFunc pfPop = __atomic_load_n(&VX::Instrument::g_fnPopTimer, __ATOMIC_ACQUIRE);
  for (bool bWatched : {false, true}) {
    SCOPED_TRACE(bWatched);
    if (bWatched) Watch();
    g_zones.clear();
    g_zoneThread = std::this_thread::get_id();
    // Stored as the engine stores them: other threads read the hooks at any time.
    __atomic_store_n(&VX::Instrument::g_fnPopTimer, &PopZone, __ATOMIC_RELEASE);
    __atomic_store_n(&VX::Instrument::g_fnPushTimer, &PushZone, __ATOMIC_RELEASE);
    const std::vector<Frame0> f = Pass();
    __atomic_store_n(&VX::Instrument::g_fnPushTimer, pfPush, __ATOMIC_RELEASE);
    __atomic_store_n(&VX::Instrument::g_fnPopTimer, pfPop, __ATOMIC_RELEASE);
    EXPECT_EQ(bWatched ? 1u : 0u, f.size());
    ASSERT_FALSE(g_zones.empty());
    EXPECT_EQ("VX Spatial Audio Monitoring", g_zones.front());
    EXPECT_EQ("pop", g_zones.back());
  }
}

// An engine whose monitor queue takes items of at most 2016 bytes: a hundred emitters' object
// records (24 bytes each) no longer fit one item.
class SpatialMonitorSmallQueue : public ::testing::Test {
 protected:
  static VxInitSettings SmallQueue() {
    VxInitSettings s = SyncSettings();
    s.uMonitorQueuePoolSize = 4096;
    return s;
  }
  void SetUp() override {
    ASSERT_EQ(VX_Success, engine.Result());
    ASSERT_EQ(2016u, VxDataCreatorBase::MaxSize());
    ASSERT_EQ(VX_Success, VX::SpatialAudio::Init(VxSpatialAudioInitSettings()));
  }
  void TearDown() override { VxMonitor::Get()->Unregister(&sink); }
  void Place(VxGameObjectID in_id, double in_x) {
    ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(in_id));
    VxWorldTransform t;
    t.SetPosition(in_x, 0.0, 0.0);
    ASSERT_EQ(VX_Success, VX::SoundEngine::SetPosition(in_id, t));
    ASSERT_EQ(VX_Success, VX::SpatialAudio::SetGameObjectRadius(in_id, 1.0f, 0.0f));
  }
  // One pass: the sub-kind-0 items' data.
  std::vector<std::vector<VxUInt8>> Pass() {
    VX::SpatialAudio::MonitorData(nullptr, VxGlobalCallbackLocation_Monitor, nullptr);
    VxMonitor::Get()->DispatchAll();
    std::vector<std::vector<VxUInt8>> out;
    for (const auto& item : sink.Items(VxMonitorData::MonitorDataSpatialAudio))
      if (item[1] == 0) out.emplace_back(item.begin() + 8, item.end());
    sink.Clear();
    return out;
  }
  static VxUInt32 NumEmitters() {
    VxUInt32 n = 0;
    for (auto* p = CVxTrackedGameObjComponent<VxGameObjComponentIdx_SpatialAudioEmitter>::Begin(); p; p = p->Next()) ++n;
    return n;
  }

  RecordingSink sink;  // outlives the engine, which may still hand it items
  ScopedMemoryMgr memory{ScopedMemoryMgr::Hooks_Failing};
  FakeStreamMgr stream;
  ScopedEngine engine{SmallQueue()};
};

TEST_F(SpatialMonitorSmallQueue, AFrameWhoseObjectRecordsDoNotFitSendsNothingAndKeepsTheHashes) {
  ASSERT_EQ(VX_Success, VX::SoundEngine::RegisterGameObj(1));
  ASSERT_EQ(VX_Success, VX::SpatialAudio::RegisterListener(1));
  Place(2, 4.0);
  VX::SoundEngine::RenderAudio();
  VX::SoundEngine::RenderAudio();
  VxMonitor::Get()->Register(&sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataSpatialAudio));
  VxMonitor::Get()->DispatchAll();
  sink.Clear();
  std::vector<std::vector<VxUInt8>> f = Pass();
  ASSERT_EQ(1u, f.size());
  ASSERT_EQ(2u, Get<VxUInt32>(f[0], 8));  // both emitters' blocks, now hashed

  // The emitter moves while a hundred more emitters fill the item past its largest size.
  VxWorldTransform t;
  t.SetPosition(6.0, 0.0, 0.0);
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetPosition(2, t));
  for (VxGameObjectID id = 100; id < 200; ++id) Place(id, 10.0 + (double)id);
  VX::SoundEngine::RenderAudio();
  VX::SoundEngine::RenderAudio();
  ASSERT_GT(24u * (1u + NumEmitters()) + 32u, VxDataCreatorBase::MaxSize());
  EXPECT_TRUE(Pass().empty());

  // Back to three objects: the moved emitter's block goes out, since the cancelled frame stored
  // no hash; the listener object's unchanged block does not.
  for (VxGameObjectID id = 100; id < 200; ++id) ASSERT_EQ(VX_Success, VX::SoundEngine::UnregisterGameObj(id));
  VX::SoundEngine::RenderAudio();
  VX::SoundEngine::RenderAudio();
  ASSERT_EQ(2u, NumEmitters());
  f = Pass();
  ASSERT_EQ(1u, f.size());
  EXPECT_EQ(1u, Get<VxUInt32>(f[0], 8));
  const size_t block = 24 + 3 * 24;
  ASSERT_GE(f[0].size(), block + 108u);
  EXPECT_EQ(2u, Get<VxUInt64>(f[0], block));
  EXPECT_EQ(6.0, Get<double>(f[0], block + 12));
}

// Frames monitor on one thread while another registers and unregisters a sink, whose recap
// forgets the hashes: the global lock keeps the two apart (run under TSan by its label).
class SpatialMonitorConcurrency : public OneEmitterScene {};

TEST_F(SpatialMonitorConcurrency, RecapsWhileFramesAreMonitoredLeaveEveryItemWhole) {
  ASSERT_NE(nullptr, MakeEmitter());
  // Offline, every frame runs the monitoring pass.
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetOfflineRendering(true));
  RecordingSink tool;
  const VxUInt64 uTypes = VxMonitorData::TypeBit(VxMonitorData::MonitorDataSpatialAudio);
  std::atomic<bool> bDone{false};
  std::thread frames([&] {
    for (int i = 0; i < 200; ++i) {
      VxWorldTransform t;
      t.SetPosition(4.0 + (i % 7), 0.0, 0.0);
      VX::SoundEngine::SetPosition(2, t);
      VX::SoundEngine::RenderAudio();
    }
    bDone = true;
  });
  int registrations = 0;
  while (!bDone || registrations < 20) {
    VxMonitor::Get()->Register(&tool, uTypes);
    VxMonitor::Get()->Unregister(&tool);
    ++registrations;
  }
  frames.join();
  VxMonitor::Get()->Register(&tool, uTypes);
  VX::SoundEngine::RenderAudio();
  VxMonitor::Get()->DispatchAll();
  VxMonitor::Get()->Unregister(&tool);
  VX::SoundEngine::SetOfflineRendering(false);
  const std::vector<std::vector<VxUInt8>> items = tool.Items(VxMonitorData::MonitorDataSpatialAudio);
  ASSERT_FALSE(items.empty());
  for (const auto& item : items) ASSERT_EQ(item.size(), 8u + Get<VxUInt32>(item, 4));
  // The last registration's recap was followed by a frame: that frame's item is complete.
  std::vector<VxUInt8> last;
  for (const auto& item : items)
    if (item[1] == 0) last = item;
  ASSERT_GE(last.size(), 8u + 24u);
  EXPECT_EQ(2u, Get<VxUInt32>(last, 8 + 8));
  EXPECT_EQ(1u, Get<VxUInt32>(last, 8 + 12));
}

}  // namespace
