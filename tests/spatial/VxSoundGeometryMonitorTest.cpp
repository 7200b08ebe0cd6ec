// The records the authoring tool receives about the acoustic scene, read back from a recording
// sink and compared byte for byte with tables the test writes out field by field: rooms and
// portals (with the edges of a door's wall), obstruction and occlusion, the obstruction table,
// which kinds a pass sends, and an item the queue cannot take being cancelled whole and sent on
// a later pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "GeometryFixtures.h"
#include "spatial/VxScene.h"
#include "spatial/VxSoundGeometry.h"
#include "spatial/rooms/VxAcousticPortal.h"
#include "support/ByteBuilder.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {

// Little-endian fields appended in order, with the vector and padding forms the records use.
struct Table : ByteBuilder {
  template <class T>
  Table& put(T in_v) {
    Raw(in_v);
    return *this;
  }
  Table& u8(VxUInt8 v) { return put(v); }
  Table& u16(VxUInt16 v) { return put(v); }
  Table& u32(VxUInt32 v) { return put(v); }
  Table& u64(VxUInt64 v) { return put(v); }
  Table& f32(float v) { return put(v); }
  Table& f32x3(float x, float y, float z) { return f32(x).f32(y).f32(z); }
  Table& f64x3(double x, double y, double z) { return put(x).put(y).put(z); }
  Table& pad(size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
  Table& str(const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
    return *this;
  }
};

constexpr VxUInt64 kInvalid = ~0ULL;

struct World {
  RecordingSink sink;  // outlives the monitor it is registered with
  ScopedMemoryMgr mem;
  MonitorScope monitor;
  VxSoundGeometry db;
  explicit World(VxUInt32 in_uQueue = 1 << 16, VxUInt64 in_uTypes = VxMonitorData::TypeBit(50)) : monitor(in_uQueue) {
    EXPECT_EQ(VX_Success, db.Init());
    monitor->Register(&sink, in_uTypes);
    VxAcousticPortal::SetObstructionOcclusionDirty(false);
    sink.Clear();
  }
  ~World() { monitor->Unregister(&sink); }
  // The payloads of the spatial-audio items of that kind sent since the last call.
  std::vector<Bytes> Sent(VxUInt8 in_kind) {
    monitor->DispatchNotification();
    std::vector<Bytes> out;
    for (const Bytes& item : sink.Items(50)) {
      if (item[1] != in_kind) continue;
      VxUInt32 size;
      std::memcpy(&size, item.data() + 4, 4);
      EXPECT_EQ(item.size(), 8u + size);
      out.emplace_back(item.begin() + 8, item.end());
    }
    return out;
  }
  void Forget() {
    monitor->DispatchNotification();
    sink.Clear();
  }
};

// A room without geometry or portals: unbounded, centred on the origin, axes from its parameters.
void RoomRecord(Table& t, VxUInt64 in_id, const VxRoomParams& p, const std::string& in_name) {
  const VxUInt64 gameObject = in_id == kInvalid ? 0xFFFFFFFFFFFFFFFCull : in_id;
  t.u64(in_id).u32(p.ReverbAuxBus).u64(p.GeometryInstanceID.id).u64(gameObject).u8(p.KeepRegistered ? 1 : 0).pad(3);
  t.f32(p.ReverbLevel).f32(p.SelfSendLevel).f32(p.TransmissionLoss);
  t.f64x3(0, 0, 0).f32x3(p.Front.X, p.Front.Y, p.Front.Z).f32x3(p.Up.X, p.Up.Y, p.Up.Z);
  t.f32x3(FLT_MAX, FLT_MAX, FLT_MAX).u32((VxUInt32)in_name.size()).str(in_name).pad(3);
}

// The outdoors, made with the first room.
Bytes Outdoors() {
  VxRoomParams o;
  o.TransmissionLoss = 0.0f;
  Table t;
  RoomRecord(t, kInvalid, o, "Outdoors");
  return t.b;
}

// The room records of a kind-1 payload, sorted (the database's order is its hash order); out_end
// is where the portals begin.
std::vector<Bytes> RoomRecords(const Bytes& in_payload, size_t& out_end) {
  VxUInt32 n;
  std::memcpy(&n, in_payload.data(), 4);
  std::vector<Bytes> out;
  size_t off = 8;
  for (VxUInt32 i = 0; i < n && off + 112 <= in_payload.size(); ++i) {
    VxUInt32 len;
    std::memcpy(&len, in_payload.data() + off + 104, 4);
    out.emplace_back(in_payload.begin() + off, in_payload.begin() + off + 112 + len);
    off += 112 + len;
  }
  std::sort(out.begin(), out.end());
  out_end = off;
  return out;
}

// Where two tables first differ, for the failure message.
std::string Diff(const std::vector<Bytes>& a, const std::vector<Bytes>& b) {
  for (size_t r = 0; r < a.size() && r < b.size(); ++r)
    for (size_t i = 0; i < a[r].size() || i < b[r].size(); ++i)
      if (i >= a[r].size() || i >= b[r].size() || a[r][i] != b[r][i])
        return "record " + std::to_string(r) + " byte " + std::to_string(i);
  return a.size() == b.size() ? "" : "record count";
}

std::vector<Bytes> Sorted(std::vector<Bytes> in_v) {
  std::sort(in_v.begin(), in_v.end());
  return in_v;
}

TEST(VxSoundGeometryMonitor, AnEmptyDatabaseSendsNoRoomsAndNoPortals) {
  World w;
  w.db.MonitorData(false);  // every flag is set after construction
  const std::vector<Bytes> sent = w.Sent(1);
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(Table().u32(0).u32(0).b, sent[0]);
  ASSERT_EQ(1u, w.Sent(3).size());
  EXPECT_TRUE(w.Sent(6).empty());  // no obstruction changed
  // Nothing changed since: nothing sent; a recap sends again.
  w.Forget();
  w.db.MonitorData(false);
  EXPECT_TRUE(w.Sent(1).empty());
  w.db.MonitorData(true);
  EXPECT_EQ(1u, w.Sent(1).size());
  EXPECT_EQ((std::vector<Bytes>{Table().u32(0).b}), w.Sent(6));  // no portal obstructed
}

TEST(VxSoundGeometryMonitor, RoomRecordsFieldByField) {
  World w;
  VxRoomParams a;
  a.ReverbAuxBus = 12;
  a.ReverbLevel = 0.5f;
  a.TransmissionLoss = 0.25f;
  a.SelfSendLevel = 0.125f;
  a.KeepRegistered = true;
  a.Front = VxVector{1, 0, 0};
  ASSERT_EQ(VX_Success, w.db.SetRoom(VxRoomID(7), a, ""));
  // Unbounded without geometry or portals, as the box rebuild leaves it.
  w.db.GetRoom(VxRoomID(7))->RebuildBoundingBox(nullptr);
  w.db.GetRoom(VxRoomID())->RebuildBoundingBox(nullptr);
  w.db.MonitorData(false);
  const std::vector<Bytes> sent = w.Sent(1);
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(Table().u32(2).u32(0).b, Bytes(sent[0].begin(), sent[0].begin() + 8));
  Table t;
  RoomRecord(t, 7, a, "");
  EXPECT_EQ(112u, t.b.size());
  size_t end = 0;
  EXPECT_EQ(Sorted({t.b, Outdoors()}), RoomRecords(sent[0], end)) << Diff(Sorted({t.b, Outdoors()}), RoomRecords(sent[0], end));
  EXPECT_EQ(sent[0].size(), end);

  VxRoomParams b;
  ASSERT_EQ(VX_Success, w.db.SetRoom(VxRoomID(7), b, "hall"));
  w.db.GetRoom(VxRoomID(7))->RebuildBoundingBox(nullptr);
  w.Forget();
  w.db.MonitorData(false);
  Table t2;
  RoomRecord(t2, 7, b, "hall");
  EXPECT_EQ(116u, t2.b.size());
  const std::vector<Bytes> again = w.Sent(1);
  ASSERT_EQ(1u, again.size());
  EXPECT_EQ(Sorted({t2.b, Outdoors()}), RoomRecords(again[0], end)) << Diff(Sorted({t2.b, Outdoors()}), RoomRecords(again[0], end));
}

// A door 2 wide, 3 high, 1 deep at (0, 1.5, 0) facing +z, from room 1 (front) to room 2; its wall
// at z = 0 is connected on the front side only, so its four edges are reported for both sides.
TEST(VxSoundGeometryMonitor, APortalWithItsWallOnOneSideReportsThatSideTwice) {
  World w;
  ASSERT_EQ(VX_Success, w.db.SetRoom(VxRoomID(1), VxRoomParams(), ""));
  ASSERT_EQ(VX_Success, w.db.SetRoom(VxRoomID(2), VxRoomParams(), ""));
  ASSERT_EQ(VX_Success, w.db.SetPortal(VxSpatialAudioID(3), DoorAt(0.0, 1.5, 1.0f, 1.5f), ""));
  VxAcousticPortal* d = w.db.GetPortal(VxSpatialAudioID(3));
  // Without a wall: no edge, no receptor, the record alone.
  w.db.MonitorData(false);
  std::vector<Bytes> sent = w.Sent(1);
  ASSERT_EQ(1u, sent.size());
  size_t rooms = 0;
  EXPECT_EQ(3u, RoomRecords(sent[0], rooms).size());  // with the outdoors
  ASSERT_EQ(rooms + 100, sent[0].size());
  // The portal record: written out by hand.
  Table p;
  p.u64(3).u64(1).u64(2).f64x3(0, 1.5, 0).f32x3(0, 0, 1).f32x3(0, 1, 0).f32x3(1.0f, 1.5f, 0.5f);
  p.f32(1.0f).u8(1).pad(3).f32(0.0f).u8(0).u8(0).u16(0);
  EXPECT_EQ(p.b, Bytes(sent[0].begin() + rooms, sent[0].end()));

  Mesh m;
  AddWall(m, 0.0f);
  VxGeometryParams gp = m.Params();
  ASSERT_EQ(VX_Success, w.db.SetGeometry(VxSpatialAudioID(1), gp));
  VxGeometryInstanceParams ip;
  ip.GeometrySetID = VxSpatialAudioID(1);
  ASSERT_EQ(VX_Success, w.db.SetGeometryInstance(VxSpatialAudioID(10), ip));
  w.db.GetGlobalScene()->ConnectPortal(d, true, true);
  ASSERT_TRUE(d->EdgeGeometryOf(VxAcousticPortal::Side_Front).IsBuilt());
  ASSERT_FALSE(d->EdgeGeometryOf(VxAcousticPortal::Side_Back).IsBuilt());
  w.Forget();
  w.db.m_bRoomsAndPortalsMonitorDirty = true;
  w.db.MonitorData(false);
  sent = w.Sent(1);
  ASSERT_EQ(1u, sent.size());
  const Bytes& item = sent[0];
  ASSERT_GE(item.size(), rooms + 100);
  const VxUInt8 edges = item[rooms + 96], receptors = item[rooms + 97];
  EXPECT_EQ(8, edges);
  VxUInt32 uFront = 0;
  for (const VxEdgeReceptor& r : d->EdgeGeometryOf(VxAcousticPortal::Side_Front).receptors) uFront += r.GetEdge() ? 1 : 0;
  EXPECT_EQ(2 * uFront, receptors);
  ASSERT_EQ(rooms + 100 + 28 * 8 + 36 * receptors, item.size());
  // The wall's edges around the opening, from the door's centre: left, right, top, bottom.
  Table e;
  e.f32x3(-1, -1.5f, 0).f32x3(0, 1, 0).f32(3);
  e.f32x3(1, -1.5f, 0).f32x3(0, 1, 0).f32(3);
  e.f32x3(-1, 1.5f, 0).f32x3(1, 0, 0).f32(2);
  e.f32x3(-1, -1.5f, 0).f32x3(1, 0, 0).f32(2);
  const Bytes front(item.begin() + rooms + 100, item.begin() + rooms + 100 + 4 * 28);
  const Bytes back(item.begin() + rooms + 100 + 4 * 28, item.begin() + rooms + 100 + 8 * 28);
  EXPECT_EQ(e.b, front);
  EXPECT_EQ(front, back);
}

TEST(VxSoundGeometryMonitor, ObstructedPortalsAndTheObstructionTable) {
  for (bool bTable : {false, true}) {
    World w(1 << 16, VxMonitorData::TypeBit(50) | (bTable ? VxMonitorData::TypeBit(53) : 0));
    ASSERT_EQ(VX_Success, w.db.SetRoom(VxRoomID(1), VxRoomParams(), ""));
    ASSERT_EQ(VX_Success, w.db.SetRoom(VxRoomID(2), VxRoomParams(), ""));
    for (VxUInt64 id : {4, 5, 6}) ASSERT_EQ(VX_Success, w.db.SetPortal(VxSpatialAudioID(id), DoorAt(3.0 * id, 1.5, 1, 1.5f), ""));
    w.db.GetPortal(VxSpatialAudioID(5))->SetObstructionAndOcclusion(0.0f, 0.5f);
    w.db.GetPortal(VxSpatialAudioID(6))->SetObstructionAndOcclusion(0.0f, 0.0f);
    w.db.SetPortalToPortalObstruction(VxSpatialAudioID(6), VxSpatialAudioID(4), 0.25f);
    w.Forget();
    w.db.MonitorData(false);
    EXPECT_EQ((std::vector<Bytes>{Table().u32(1).u64(5).f32(0.0f).f32(0.5f).b}), w.Sent(6));
    EXPECT_FALSE(VxAcousticPortal::IsObstructionOcclusionDirty());
    EXPECT_EQ(bTable, w.db.MonitorPortalToPortal());
    const std::vector<Bytes> table = w.Sent(5);
    if (!bTable) {
      EXPECT_TRUE(table.empty());
      continue;
    }
    EXPECT_EQ((std::vector<Bytes>{Table().u32(1).u64(4).u64(6).f32(0.25f).b}), table);
  }
}

// A wall placed at (1, 2, 3), turned to face +x, scaled (2, 1, 1), not used for reflection.
TEST(VxSoundGeometryMonitor, InstanceRecordsFieldByField) {
  World w;
  Mesh m;
  AddWall(m, 0.0f);
  VxGeometryParams gp = m.Params();
  ASSERT_EQ(VX_Success, w.db.SetGeometry(VxSpatialAudioID(1), gp));
  VxGeometryInstanceParams ip;
  ip.GeometrySetID = VxSpatialAudioID(1);
  ip.PositionAndOrientation.Set(VxVector64{1, 2, 3}, VxVector{1, 0, 0}, VxVector{0, 1, 0});
  ip.Scale = VxVector{2, 1, 1};
  ip.UseForReflectionAndDiffraction = false;
  ASSERT_EQ(VX_Success, w.db.SetGeometryInstance(VxSpatialAudioID(10), ip));
  w.Forget();
  w.db.m_bInstanceMonitorDirty = true;
  w.db.MonitorData(false);
  Table t;
  t.u32(1).u64(10).u64(1).f64x3(1, 2, 3).f32x3(1, 0, 0).f32x3(0, 1, 0).f32x3(2, 1, 1).u8(0).pad(3).f32(0.0f);
  const std::vector<Bytes> sent = w.Sent(3);
  ASSERT_EQ(1u, sent.size());
  ASSERT_EQ(t.b.size(), sent[0].size());
  // The turned axes come out of a quaternion: compared within rounding, the rest exactly.
  for (size_t i = 0; i < t.b.size(); i += 4) {
    const bool bAxis = i >= 4 + 40 && i < 4 + 64;
    if (!bAxis) {
      EXPECT_EQ(0, std::memcmp(t.b.data() + i, sent[0].data() + i, 4)) << "byte " << i;
      continue;
    }
    float a, b;
    std::memcpy(&a, t.b.data() + i, 4);
    std::memcpy(&b, sent[0].data() + i, 4);
    EXPECT_NEAR(a, b, 1e-6f) << "byte " << i;
  }
}

// A quad of two triangles on one surface, written out as the mesh gave it.
Bytes QuadSet(VxUInt64 in_id, const Mesh& in_m, VxUInt32 in_edges, VxUInt32 in_receptors) {
  Table t;
  t.u64(in_id).u8(in_m.diffraction ? 1 : 0).u8(in_m.boundaryDiffraction ? 1 : 0).pad(2).u32(4).u32(2).u32(1).u32(in_edges).u32(in_receptors);
  for (const VxVertex& v : in_m.verts) t.f32x3(v.X, v.Y, v.Z);
  for (const VxTriangle& tr : in_m.tris) t.u16(tr.point0).u16(tr.point1).u16(tr.point2).u16(tr.surface);
  t.u32(5).f32(0.25f);
  return t.b;
}

TEST(VxSoundGeometryMonitor, GeometrySetsAreSentWhenTheyChange) {
  for (bool bReceptorBit : {false, true}) {
    World w(1 << 16, VxMonitorData::TypeBit(50) | (bReceptorBit ? VxMonitorData::TypeBit(51) : 0));
    Mesh m;
    m.diffraction = m.boundaryDiffraction = bReceptorBit;  // the quad's border edges only on the second run
    const VxUInt16 surf = m.Surface(0.25f);
    m.surfs[surf].textureID = 5;
    m.Quad(m.V(0, 0, 0), m.V(2, 0, 0), m.V(2, 2, 0), m.V(0, 2, 0), surf);
    VxGeometryParams gp = m.Params();
    ASSERT_EQ(VX_Success, w.db.SetGeometry(VxSpatialAudioID(8), gp));
    const VxGeometrySet* set = w.db.GetGeometrySet(VxSpatialAudioID(8));
    const VxUInt32 edges = set->NumEdges(), receptors = bReceptorBit ? set->numEdgeReceptors : 0;
    EXPECT_EQ(bReceptorBit, edges > 0);
    w.Forget();
    w.db.MonitorData(false);
    const std::vector<Bytes> sent = w.Sent(2);
    ASSERT_EQ(1u, sent.size());
    const Bytes expect = Table().u32(1).b;
    const Bytes head = QuadSet(8, m, edges, receptors);
    ASSERT_EQ(4 + head.size() + 52 * edges + 36 * receptors, sent[0].size()) << bReceptorBit;
    EXPECT_EQ(expect, Bytes(sent[0].begin(), sent[0].begin() + 4));
    EXPECT_EQ(head, Bytes(sent[0].begin() + 4, sent[0].begin() + 4 + head.size()));
    // The border edges of the 2 x 2 square: each 2 long along a unit axis, in the set's frame.
    for (VxUInt32 e = 0; e < edges; ++e) {
      const size_t at = 4 + head.size() + 52 * e;
      float dir[3], len;
      std::memcpy(dir, sent[0].data() + at + 12, 12);
      std::memcpy(&len, sent[0].data() + at + 24, 4);
      EXPECT_FLOAT_EQ(2.0f, len) << e;
      EXPECT_FLOAT_EQ(1.0f, std::fabs(dir[0]) + std::fabs(dir[1]) + std::fabs(dir[2])) << e;
      EXPECT_EQ(0.0f, dir[2]) << e;
    }
    EXPECT_FALSE(set->IsMonitoringDirty());
    // The database's flag set again, no set changed: no kind 2 item.
    w.Forget();
    w.db.m_bGeometryMonitorDirty = true;
    w.db.MonitorData(false);
    EXPECT_TRUE(w.Sent(2).empty());
    EXPECT_FALSE(w.db.m_bGeometryMonitorDirty);
  }
}

// A set too large for a small queue's largest item: cancelled whole, the set keeps its flag.
TEST(VxSoundGeometryMonitor, AGeometryItemTheQueueCannotTakeLeavesTheSetPending) {
  World w(4096);
  Mesh m;
  m.diffraction = false;
  for (int i = 0; i < 100; ++i) m.Quad(m.V(0, 0, (float)i), m.V(2, 0, (float)i), m.V(2, 2, (float)i), m.V(0, 2, (float)i));
  VxGeometryParams gp = m.Params();
  ASSERT_EQ(VX_Success, w.db.SetGeometry(VxSpatialAudioID(8), gp));
  w.Forget();
  w.db.MonitorData(false);
  EXPECT_TRUE(w.Sent(2).empty());
  EXPECT_TRUE(w.db.GetGeometrySet(VxSpatialAudioID(8))->IsMonitoringDirty());
  EXPECT_TRUE(w.db.m_bGeometryMonitorDirty);
}

TEST(VxSoundGeometryMonitor, NothingIsSentWhileTheToolDoesNotWatch) {
  World w(1 << 16, VxMonitorData::TypeBit(VxMonitorData::MonitorDataMessage));
  w.db.MonitorData(true);
  EXPECT_TRUE(w.Sent(1).empty());
  EXPECT_TRUE(w.db.m_bRoomsAndPortalsMonitorDirty);
}

// Rooms with long names overflow the largest item a small queue takes: the item is cancelled
// whole and its flag stays set, so the next pass (the names shortened) sends it.
TEST(VxSoundGeometryMonitor, AnItemTheQueueCannotTakeIsSentOnALaterPass) {
  World w(4096);
  const std::string name(100, 'n');
  for (VxUInt64 id = 1; id <= 12; ++id) ASSERT_EQ(VX_Success, w.db.SetRoom(VxRoomID(id), VxRoomParams(), name.c_str()));
  w.Forget();
  w.db.MonitorData(false);
  EXPECT_TRUE(w.Sent(1).empty());
  EXPECT_TRUE(w.db.m_bRoomsAndPortalsMonitorDirty);
  EXPECT_EQ(1u, w.Sent(3).size());  // the other kinds went on
  EXPECT_FALSE(w.db.m_bInstanceMonitorDirty);

  for (VxUInt64 id = 1; id <= 12; ++id) ASSERT_EQ(VX_Success, w.db.SetRoom(VxRoomID(id), VxRoomParams(), "r"));
  w.Forget();
  w.db.MonitorData(false);
  const std::vector<Bytes> sent = w.Sent(1);
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(8u + 12u * 113u + 120u, sent[0].size());  // the outdoors: 112 + 8
  EXPECT_FALSE(w.db.m_bRoomsAndPortalsMonitorDirty);
}

}  // namespace
