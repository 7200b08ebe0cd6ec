// Spatial audio in a replayed session: its queued records as the monitor captures them (a geometry
// record with its arrays when full recaps are watched), those records made fit to queue again
// (names emptied, arrays rebuilt from the captured bytes, damaged records refused) and run through
// the replay's audio manager, and its captured state items turned back into rooms, portals,
// geometry, instances and game-object settings. Damaged items are refused without reading past
// their data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SpatialAudioEngineFixture.h"
#include "comm/VxReplayAudioMgr.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorData.h"
#include "soundengine/VxQueuedMsg.h"
#include "spatial/VxGeometrySet.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioComponents.h"
#include "spatial/VxSpatialAudioReplay.h"
#include "spatial/rooms/VxAcousticPortal.h"
#include "spatial/rooms/VxAcousticRoom.h"
#include "support/ByteBuilder.h"
#include "support/FailingMemHooks.h"
#include "support/MonitorTestSupport.h"

using namespace vxtest;

namespace {

constexpr VxUInt32 kKeyImageSource = 2, kKeyGeometry = 8, kKeyRoom = 12, kKeyPortal = 16;
// A captured item: header (8), record head (size, type, key: 8), payload.
constexpr size_t kPayload = 16;
// The geometry record's payload: set ID, then the parameters' three array pointers and counts.
constexpr size_t kTriPtr = kPayload + 8, kNumTris = kPayload + 16, kVertPtr = kPayload + 24, kNumVerts = kPayload + 32,
                 kSurfPtr = kPayload + 40, kNumSurfs = kPayload + 48;

template <class T>
T Get(const Bytes& in_b, size_t in_off) {
  T v;
  std::memcpy(&v, in_b.data() + in_off, sizeof v);
  return v;
}
template <class T>
void Put(Bytes& io_b, size_t in_off, T in_v) {
  std::memcpy(io_b.data() + in_off, &in_v, sizeof in_v);
}

VxQueuedMsg* Msg(Bytes& io_item) { return reinterpret_cast<VxQueuedMsg*>(io_item.data() + 8); }
VxUInt32 Extra(const Bytes& in_item) { return Get<VxUInt32>(in_item, 4) - Get<VxUInt16>(in_item, 8); }
VxMonitorData::MonitorDataItem* Item(Bytes& io_item) { return reinterpret_cast<VxMonitorData::MonitorDataItem*>(io_item.data()); }

// A quad of two triangles on one named surface.
const VxVertex kVerts[4] = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {2, 3, 0}};
const VxTriangle kTris[2] = {{0, 1, 2, 0}, {1, 3, 2, 0}};

class SpatialReplay : public SpatialAudioApi {
 protected:
  void SetUp() override {
    SpatialAudioApi::SetUp();
    audio.RegisterApiMsgExtension(VX::SpatialAudio::ReplayRestoreApiMsg);
  }
  void TearDown() override {
    Watch(0);
    SpatialAudioApi::TearDown();
  }
  void Watch(VxUInt64 in_uTypes) {
    if (bWatching) VxMonitor::Get()->Unregister(&sink);
    bWatching = in_uTypes != 0;
    if (bWatching) VxMonitor::Get()->Register(&sink, in_uTypes);
    sink.Clear();
  }
  // The spatial-audio records captured since the last call, of that key.
  std::vector<Bytes> Captured(VxUInt32 in_key) {
    Frame();
    VxMonitor::Get()->DispatchAll();
    std::vector<Bytes> out;
    for (const Bytes& item : sink.Items(VxMonitorData::MonitorDataApiFunctions)) {
      EXPECT_EQ(item.size(), 8u + Get<VxUInt32>(item, 4));
      if (Get<VxUInt16>(item, 10) == QueuedMsgType_ApiExtension && Get<VxUInt32>(item, 12) == in_key) out.push_back(item);
    }
    sink.Clear();
    return out;
  }
  Bytes CaptureGeometry(VxUInt64 in_uTypes) {
    Watch(in_uTypes);
    VxAcousticSurface surface;
    surface.textureID = 77;
    surface.transmissionLoss = 0.25f;
    surface.strName = "brick";
    VxGeometryParams p;
    p.Triangles = const_cast<VxTriangle*>(kTris);
    p.NumTriangles = 2;
    p.Vertices = const_cast<VxVertex*>(kVerts);
    p.NumVertices = 4;
    p.Surfaces = &surface;
    p.NumSurfaces = 1;
    EXPECT_EQ(VX_Success, VX::SpatialAudio::SetGeometry(VxSpatialAudioID(7), p));
    std::vector<Bytes> items = Captured(kKeyGeometry);
    EXPECT_EQ(1u, items.size());
    return items.empty() ? Bytes(32, 0) : items[0];
  }

  RecordingSink sink;
  bool bWatching = false;
  CVxReplayAudioMgr audio;
};

const VxUInt64 kApiCalls = VxMonitorData::TypeBit(VxMonitorData::MonitorDataApiFunctions);
const VxUInt64 kFullRecaps = VxMonitorData::TypeBit(VxMonitorData::MonitorDataReserved53);

TEST_F(SpatialReplay, AGeometryCapturedWithItsArraysComesBackWithoutSurfaceNamesAndWithoutThemFails) {
  Bytes item = CaptureGeometry(kApiCalls | kFullRecaps);
  ASSERT_EQ(8u * 2 + 12u * 4 + 16u * 1, Extra(item));  // the triangles, vertices and surface follow
  EXPECT_EQ(0, std::memcmp(item.data() + 8 + Get<VxUInt16>(item, 8), kTris, sizeof kTris));

  VX::SpatialAudio::RemoveGeometry(VxSpatialAudioID(7));
  Frame();
  ASSERT_EQ(nullptr, Geo().GetGeometrySet(VxSpatialAudioID(7)));
  ASSERT_TRUE(audio.DispatchMonitorData(Item(item)));
  Frame();
  const VxGeometrySet* pSet = Geo().GetGeometrySet(VxSpatialAudioID(7));
  ASSERT_NE(nullptr, pSet);
  ASSERT_EQ(2u, pSet->numTris);
  ASSERT_EQ(4u, pSet->numVerts);
  ASSERT_EQ(1u, pSet->numSurfs);
  EXPECT_EQ(0, std::memcmp(pSet->verts, kVerts, sizeof kVerts));
  EXPECT_EQ(0, std::memcmp(pSet->tris, kTris, sizeof kTris));
  EXPECT_EQ(77u, pSet->surfs[0].textureID);
  EXPECT_EQ(0.25f, pSet->surfs[0].transmissionLoss);
  EXPECT_EQ(nullptr, pSet->surfs[0].strName);

  // Without full recaps the record goes alone: its pointers cannot be rebuilt.
  Bytes bare = CaptureGeometry(kApiCalls);
  EXPECT_EQ(0u, Extra(bare));
  EXPECT_EQ(VX_Fail, VX::SpatialAudio::ReplayRestoreApiMsg(Msg(bare), 0));
  EXPECT_EQ(nullptr, Get<void*>(bare, kTriPtr));
  EXPECT_FALSE(audio.DispatchMonitorData(Item(bare)));
}

TEST_F(SpatialReplay, ADamagedGeometryRecordIsRefusedWithItsCapturedPointersNulled) {
  const Bytes good = CaptureGeometry(kApiCalls | kFullRecaps);
  struct Case {
    const char* what;
    void (*damage)(Bytes&);
  } cases[] = {
      {"one byte fewer than its counts need", [](Bytes& b) { Put<VxUInt32>(b, 4, Get<VxUInt32>(b, 4) - 1); b.pop_back(); }},
      {"no surface bytes at all", [](Bytes& b) { Put<VxUInt32>(b, 4, Get<VxUInt32>(b, 4) - 16); b.resize(b.size() - 16); }},
      {"a triangle count of 0xFFFF", [](Bytes& b) { Put<VxUInt16>(b, kNumTris, 0xFFFF); }},
      {"a vertex count of 0xFFFF", [](Bytes& b) { Put<VxUInt16>(b, kNumVerts, 0xFFFF); }},
      {"a record shorter than its payload", [](Bytes& b) { Put<VxUInt16>(b, 8, (VxUInt16)(kNumSurfs - 8)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = good;
    c.damage(b);
    const VxUInt32 extra = Get<VxUInt32>(b, 4) - Get<VxUInt16>(b, 8);
    Bytes again = b;
    EXPECT_EQ(VX_Fail, VX::SpatialAudio::ReplayRestoreApiMsg(Msg(b), extra));
    if (Get<VxUInt16>(b, 8) > kNumSurfs) {
      EXPECT_EQ(nullptr, Get<void*>(b, kTriPtr));
      EXPECT_EQ(nullptr, Get<void*>(b, kVertPtr));
      EXPECT_EQ(nullptr, Get<void*>(b, kSurfPtr));
    }
    EXPECT_FALSE(audio.DispatchMonitorData(Item(again)));
  }

  // Out of memory for the vertices: the triangles made for the record are freed with it, and no
  // captured pointer is left in it.
  for (VxUInt32 call = 1; call <= 3; ++call) {
    SCOPED_TRACE(call);
    Bytes b = good;
    FailingMemHooks::Reset();
    FailingMemHooks::FailOnCall(call);
    EXPECT_EQ(VX_InsufficientMemory, VX::SpatialAudio::ReplayRestoreApiMsg(Msg(b), Extra(b)));
    FailingMemHooks::Disarm();
    EXPECT_EQ(call, FailingMemHooks::AllocCalls());
    EXPECT_EQ(call - 1, FailingMemHooks::FreeCalls() - FailingMemHooks::NullFreeCalls());
    EXPECT_EQ(nullptr, Get<void*>(b, kTriPtr));
    EXPECT_EQ(nullptr, Get<void*>(b, kVertPtr));
    EXPECT_EQ(nullptr, Get<void*>(b, kSurfPtr));
  }
}

TEST_F(SpatialReplay, ReplayedRoomsPortalsAndImageSourcesHaveEmptyNamesAndOtherRecordsPassOn) {
  Watch(kApiCalls | kFullRecaps);
  VxRoomParams room;
  room.ReverbAuxBus = 31;
  room.ReverbLevel = 0.5f;
  ASSERT_EQ(VX_Success, VX::SpatialAudio::SetRoom(VxRoomID(5), room, "hall"));
  std::vector<Bytes> rooms = Captured(kKeyRoom);
  VxPortalParams portal;
  portal.Extent.halfWidth = portal.Extent.halfHeight = portal.Extent.halfDepth = 1.0f;
  portal.FrontRoom = VxRoomID(5);
  portal.bEnabled = true;
  ASSERT_EQ(VX_Success, VX::SpatialAudio::SetPortal(VxSpatialAudioID(9), portal, "door"));
  std::vector<Bytes> portals = Captured(kKeyPortal);
  ASSERT_EQ(VX_Success, VX::SpatialAudio::SetImageSource(3, VxImageSourceSettings(), "mirror", 0, VX_INVALID_GAME_OBJECT));
  std::vector<Bytes> sources = Captured(kKeyImageSource);
  ASSERT_EQ(1u, rooms.size());
  ASSERT_EQ(1u, portals.size());
  ASSERT_EQ(1u, sources.size());
  ASSERT_STREQ("hall", Geo().GetRoom(VxRoomID(5))->GetName());

  VX::SpatialAudio::RemovePortal(VxSpatialAudioID(9));
  VX::SpatialAudio::RemoveRoom(VxRoomID(5));
  Frame();
  ASSERT_EQ(nullptr, Geo().GetRoom(VxRoomID(5)));
  // The captured name pointers were freed with the capture's messages: queued again as they
  // stand, the handlers would free them a second time.
  ASSERT_TRUE(audio.DispatchMonitorData(Item(rooms[0])));
  ASSERT_TRUE(audio.DispatchMonitorData(Item(portals[0])));
  ASSERT_TRUE(audio.DispatchMonitorData(Item(sources[0])));
  Frame();
  const VxAcousticRoom* pRoom = Geo().GetRoom(VxRoomID(5));
  const VxAcousticPortal* pPortal = Geo().GetPortal(VxSpatialAudioID(9));
  ASSERT_NE(nullptr, pRoom);
  ASSERT_NE(nullptr, pPortal);
  EXPECT_STREQ("", pRoom->GetName());
  EXPECT_EQ(31u, pRoom->GetParams().ReverbAuxBus);
  EXPECT_STREQ("", pPortal->GetName());
  EXPECT_TRUE(pPortal->IsEnabled());
  for (const Bytes* b : {&rooms[0], &portals[0], &sources[0]}) {
    // The name pointer is the payload's last field.
    EXPECT_EQ(nullptr, Get<void*>(*b, 8 + Get<VxUInt16>(*b, 8) - sizeof(void*)));
  }

  // Only spatial-audio records of known IDs are taken; an ID the handlers lack passes on.
  struct Case {
    VxUInt16 type;
    VxUInt32 key;
    VXRESULT expected;
  } cases[] = {
      {QueuedMsgType_ApiExtension, 25, VX_NotImplemented},
      {QueuedMsgType_ApiExtension, 0x10000, VX_NotImplemented},
      {QueuedMsgType_ApiExtension, 21, VX_Success},
      {QueuedMsgType_ApiExtension, 0, VX_Success},
      {QueuedMsgType_Event, 8, VX_NotImplemented},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Bytes rec(24, 0);
    Put<VxUInt16>(rec, 0, (VxUInt16)rec.size());
    Put<VxUInt16>(rec, 2, c.type);
    Put<VxUInt32>(rec, 4, c.key);
    EXPECT_EQ(c.expected, VX::SpatialAudio::ReplayRestoreApiMsg(reinterpret_cast<VxQueuedMsg*>(rec.data()), 0));
  }
  // A room record cut before its name pointer is refused, not written past.
  Bytes cut = rooms[0];
  Put<VxUInt16>(cut, 8, (VxUInt16)(Get<VxUInt16>(cut, 8) - 4));
  EXPECT_EQ(VX_Fail, VX::SpatialAudio::ReplayRestoreApiMsg(Msg(cut), 0));
}

// ---- State items ----

struct StateItem {
  Bytes b;
  explicit StateItem(VxUInt8 in_uKind) { U8(VxMonitorData::MonitorDataSpatialAudio).U8(in_uKind).U8(0).U8(0).U32(0); }
  template <class T>
  StateItem& Raw(T in_v) {
    const VxUInt8* p = reinterpret_cast<const VxUInt8*>(&in_v);
    b.insert(b.end(), p, p + sizeof(T));
    return *this;
  }
  StateItem& U8(VxUInt8 v) { return Raw(v); }
  StateItem& U32(VxUInt32 v) { return Raw(v); }
  StateItem& U64(VxUInt64 v) { return Raw(v); }
  StateItem& F32(float v) { return Raw(v); }
  StateItem& F64x3(double x, double y, double z) {
    Raw(x).Raw(y).Raw(z);
    return *this;
  }
  StateItem& F32x3(float x, float y, float z) {
    F32(x).F32(y).F32(z);
    return *this;
  }
  StateItem& Pad(size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
  Bytes Done() {
    Bytes out = b;
    const VxUInt32 n = (VxUInt32)(out.size() - 8);
    std::memcpy(out.data() + 4, &n, 4);
    return out;
  }
};

void PortalRecord(StateItem& t, VxUInt64 in_id, float in_x, VxUInt8 in_edges, VxUInt8 in_receptors, const std::string& in_name) {
  t.U64(in_id).U64(5).U64(~0ULL).F64x3(in_x, 0, 0).F32x3(0, 0, 1).F32x3(0, 1, 0).F32x3(1.5f, 2.0f, 0.5f);
  t.F32(1.0f).U8(1).Pad(3).F32(0.0f).U8(in_edges).U8(in_receptors).Raw((VxUInt16)in_name.size());
  if (!in_name.empty()) {
    t.b.insert(t.b.end(), in_name.begin(), in_name.end());
    t.U8(0);
  }
  t.Pad(28u * in_edges + 36u * in_receptors);
}

Bytes RoomsAndPortals() {
  StateItem t(1);
  t.U32(1).U32(2);
  t.U64(5).U32(31).U64(~0ULL).U64(5).U8(1).Pad(3).F32(0.5f).F32(0.25f).F32(0.75f);
  t.F64x3(0, 0, 0).F32x3(1, 0, 0).F32x3(0, 0, 1).F32x3(4, 4, 4).U32(4);
  t.b.insert(t.b.end(), {'h', 'a', 'l', 'l', 0});
  t.Pad(3);
  PortalRecord(t, 9, 10.0f, 2, 1, "door");  // its opening's edges are skipped
  PortalRecord(t, 10, 20.0f, 0, 0, "");
  return t.Done();
}

Bytes GeometrySets() {
  StateItem t(2);
  t.U32(1).U64(7).U8(1).U8(0).Pad(2).U32(4).U32(2).U32(1).U32(1).U32(1);
  for (const VxVertex& v : kVerts) t.F32x3(v.X, v.Y, v.Z);
  for (const VxTriangle& tr : kTris) t.Raw(tr.point0).Raw(tr.point1).Raw(tr.point2).Raw(tr.surface);
  t.U32(77).F32(0.25f).Pad(52 + 36);
  return t.Done();
}

Bytes Instances() {
  StateItem t(3);
  t.U32(1).U64(70).U64(7).F64x3(1, 2, 3).F32x3(0, 0, 1).F32x3(0, 1, 0).F32x3(2, 2, 2).U8(1).Pad(3).F32(0);
  return t.Done();
}

Bytes GameObjects() {
  StateItem t(4);
  t.U32(2);
  t.U64(100).U8(0b001).Pad(3).U32(0);                                           // a listener: 4 bytes
  t.U64(101).U8(0b110).Pad(3).F32(8.0f).F32(2.0f).U64(5).U32(44).F32(0.5f);  // emitter and component
  return t.Done();
}

Bytes PortalToPortal() {
  StateItem t(5);
  t.U32(1).U64(9).U64(10).F32(0.5f);
  return t.Done();
}

Bytes PortalObstruction() {
  StateItem t(6);
  t.U32(1).U64(9).F32(0.25f).F32(0.125f);
  return t.Done();
}

TEST_F(SpatialReplay, CapturedStateItemsBringBackRoomsPortalsGeometryInstancesAndObjectSettings) {
  Register(100);
  ASSERT_EQ(VX_Success, VX::SpatialAudio::RegisterListener(100));
  Register(101);
  VxWorldTransform at;
  at.SetPosition(4.0, 0.0, 0.0);
  ASSERT_EQ(VX_Success, VX::SoundEngine::SetPosition(101, at));
  for (Bytes item : {RoomsAndPortals(), GeometrySets(), Instances(), GameObjects(), PortalToPortal(), PortalObstruction()}) {
    SCOPED_TRACE((int)item[1]);
    EXPECT_EQ(VX_Success, VX::SpatialAudio::ReplayRestoreMonitorDataState(Item(item)));
  }
  Frame();
  const VxAcousticRoom* pRoom = Geo().GetRoom(VxRoomID(5));
  ASSERT_NE(nullptr, pRoom);
  EXPECT_STREQ("hall", pRoom->GetName());
  EXPECT_EQ(31u, pRoom->GetParams().ReverbAuxBus);
  EXPECT_TRUE(pRoom->GetParams().KeepRegistered);
  EXPECT_EQ(0.5f, pRoom->GetParams().ReverbLevel);
  EXPECT_EQ(0.25f, pRoom->GetParams().SelfSendLevel);
  EXPECT_EQ(0.75f, pRoom->GetParams().TransmissionLoss);
  EXPECT_EQ(1.0f, pRoom->GetParams().Front.X);
  EXPECT_EQ(1.0f, pRoom->GetParams().Up.Z);
  // The portal after one with edge data is read from where that data ends.
  for (VxUInt64 id : {9ull, 10ull}) {
    const VxAcousticPortal* pPortal = Geo().GetPortal(VxSpatialAudioID(id));
    ASSERT_NE(nullptr, pPortal) << id;
    EXPECT_STREQ(id == 9 ? "door" : "", pPortal->GetName());
    EXPECT_EQ(id == 9 ? 10.0 : 20.0, pPortal->GetCenter().x);
    EXPECT_EQ(1.5f, pPortal->GetExtent().halfWidth);
    EXPECT_EQ(2.0f, pPortal->GetExtent().halfHeight);
    EXPECT_TRUE(pPortal->IsEnabled());
    EXPECT_EQ(5u, pPortal->GetFrontRoomID().id);
  }
  const VxGeometrySet* pSet = Geo().GetGeometrySet(VxSpatialAudioID(7));
  ASSERT_NE(nullptr, pSet);
  EXPECT_EQ(0, std::memcmp(pSet->verts, kVerts, sizeof kVerts));
  EXPECT_EQ(0, std::memcmp(pSet->tris, kTris, sizeof kTris));
  EXPECT_EQ(77u, pSet->surfs[0].textureID);
  EXPECT_EQ(nullptr, pSet->surfs[0].strName);
  EXPECT_NE(nullptr, Geo().GetGeometryInstance(VxSpatialAudioID(70)));

  // 0b001 consumed only its 4 bytes; 0b110 set the radius, the room, the aux bus and the volume.
  const CVxSpatialAudioEmitter* pEmitter = Obj(101)->GetComponent<CVxSpatialAudioEmitter>();
  const CVxSpatialAudioComponent* pCmpt = Obj(101)->GetComponent<CVxSpatialAudioComponent>();
  ASSERT_NE(nullptr, pEmitter);
  ASSERT_NE(nullptr, pCmpt);
  EXPECT_EQ(8.0f, pEmitter->GetOuterRadius());
  EXPECT_EQ(2.0f, pEmitter->GetInnerRadius());
  EXPECT_EQ(5u, pCmpt->GetAssignedRoom().id);
  EXPECT_EQ(44u, pCmpt->GetEarlyReflectionsBus());
  EXPECT_EQ(0.5f, pCmpt->GetEarlyReflectionsVolume());

  // The per-frame drawing data restores nothing.
  Bytes frame = StateItem(0).U32(0).Done();
  EXPECT_EQ(VX_Success, VX::SpatialAudio::ReplayRestoreMonitorDataState(Item(frame)));
}

TEST_F(SpatialReplay, AStateItemCutAnywhereOrLongerThanItsCountsIsRefused) {
  Register(101);
  for (const Bytes& good : {RoomsAndPortals(), GeometrySets(), Instances(), GameObjects(), PortalToPortal(), PortalObstruction()}) {
    SCOPED_TRACE((int)good[1]);
    const VxUInt32 n = Get<VxUInt32>(good, 4);
    for (VxUInt32 cut = 0; cut < n; ++cut) {
      // The data ends at the cut, and the bytes after it would make the records whole: a reader
      // that looked past its data would accept them.
      Bytes b = good;
      Put<VxUInt32>(b, 4, cut);
      ASSERT_EQ(VX_Fail, VX::SpatialAudio::ReplayRestoreMonitorDataState(Item(b))) << "cut at " << cut;
    }
    if (good[1] == 2) {  // no cut reached the set's SetGeometry
      Frame();
      EXPECT_EQ(nullptr, Geo().GetGeometrySet(VxSpatialAudioID(7)));
    }
    Bytes longer = good;
    longer.push_back(0);
    Put<VxUInt32>(longer, 4, n + 1);
    EXPECT_EQ(VX_Fail, VX::SpatialAudio::ReplayRestoreMonitorDataState(Item(longer)));
  }
  // Counts a 16-bit parameter cannot hold.
  for (size_t off : {8u + 4 + 12, 8u + 4 + 16, 8u + 4 + 20}) {
    Bytes b = GeometrySets();
    Put<VxUInt32>(b, off, 0xFFFF);
    EXPECT_EQ(VX_Fail, VX::SpatialAudio::ReplayRestoreMonitorDataState(Item(b))) << off;
  }
  // A room's name without its terminating zero inside the record.
  Bytes unterminated = RoomsAndPortals();
  unterminated[8 + 8 + 108 + 4] = 'x';
  EXPECT_EQ(VX_Fail, VX::SpatialAudio::ReplayRestoreMonitorDataState(Item(unterminated)));
}

}  // namespace
