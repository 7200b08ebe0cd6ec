// The records the authoring tool reads to show the acoustic scene: rooms and portals with the
// edges and receptors of their openings (kind 1), placed geometry instances (kind 3), the
// portal-to-portal obstruction table (kind 5) and the portals' obstruction and occlusion (kind
// 6), items of monitor type 50. Little-endian, unaligned, field by field at fixed offsets; an
// item that cannot be reserved whole is cancelled, never sent in part. Audio thread.
#include <cmath>
#include <cstring>

#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorDataCreator.h"
#include "spatial/VxGeometryInstance.h"
#include "spatial/VxGeometrySet.h"
#include "spatial/VxScene.h"
#include "spatial/VxSoundGeometry.h"
#include "spatial/rooms/VxAcousticPortal.h"
#include "spatial/rooms/VxAcousticRoom.h"

namespace {

// The kind goes to the creator next to the monitor type and tells the reader which record layout
// follows. Kind 2 carries the geometry sets themselves: vertices, triangles, surfaces, edges and,
// when they are watched, edge receptors.
constexpr VxUInt8 kKindRoomsAndPortals = 1;
constexpr VxUInt8 kKindGeometry = 2;
constexpr VxUInt8 kKindInstances = 3;
constexpr VxUInt8 kKindPortalToPortal = 5;
constexpr VxUInt8 kKindPortalObstruction = 6;
// Sizes in bytes of the fixed part of each record; the offsets written further down have to stay
// within them. Room and portal records grow past theirs with a name, and a portal also with its
// edges and receptors. An edge takes 28 bytes, two float vectors of 12 and a length of 4; a
// receptor takes 36, three float vectors.
constexpr VxInt32 kRoomRecord = 112;
constexpr VxInt32 kPortalRecord = 100;
constexpr VxInt32 kEdgeRecord = 28;
constexpr VxInt32 kReceptorRecord = 36;
constexpr VxInt32 kInstanceRecord = 84;
constexpr VxInt32 kGeometryRecord = 32;
constexpr VxInt32 kVertexRecord = 12;
constexpr VxInt32 kTriangleRecord = 8;
constexpr VxInt32 kSurfaceRecord = 8;
constexpr VxInt32 kSetEdgeRecord = 52;
constexpr VxInt32 kP2PRecord = 20;
constexpr VxInt32 kObstructionRecord = 16;

// Fields written at their offsets into a zeroed record.
struct Rec {
  VxUInt8* p;
  template <class T>
  void At(VxInt32 in_off, T in_v) {
    // The width written is that of T, so callers name T wherever the value has another type. The
    // flags at offsets 8 and 9 of a geometry record show why: an int deduced from the 1 or 0 would
    // fill bytes 8 to 11 and run over the second flag. Copying bytes also permits offsets not
    // aligned for T, such as the 64-bit ID at 12 in a room record.
    std::memcpy(p + in_off, &in_v, sizeof(T));
  }
  // Takes 12 bytes, against 24 for the double overload. The argument's type alone picks between
  // them, so a getter that changes from Vec3f to Vec3d changes the record too, and the offsets
  // after it must be moved by hand.
  void V3(VxInt32 in_off, const Vec3f& in_v) {
    At(in_off, in_v.x);
    At(in_off + 4, in_v.y);
    At(in_off + 8, in_v.z);
  }
  void V3(VxInt32 in_off, const Vec3d& in_v) {
    At(in_off, in_v.x);
    At(in_off + 8, in_v.y);
    At(in_off + 16, in_v.z);
  }
};

// Reserves a zeroed record of that size; null when the queue refuses it.
bool Reserve(VxDataCreatorBase& io_c, VxInt32 in_size, Rec& out) {
  out.p = io_c.GetWritePtr(in_size);
  if (!out.p) return false;
  // Offsets that no field covers, such as bytes 29 to 31 of a room record after its one-byte flag,
  // go out as zero instead of stale memory.
  std::memset(out.p, 0, (size_t)in_size);
  return true;
}

Vec3f ToF(const Vec3d& in_v) { return Vec3f((float)in_v.x, (float)in_v.y, (float)in_v.z); }
float Len(const Vec3f& in_v) { return std::sqrt(in_v.Dot(in_v)); }

// A complete item takes its counter and goes out; an incomplete one is cancelled whole.
bool Finish(VxDataCreatorBase& io_c, bool in_bOk, VxInt32 in_counter, VxUInt32 in_n) {
  if (!in_bOk) {
    io_c.Clear();
    return false;
  }
  // The counter is addressed by its offset in the item and not through a Rec, because the Rec has
  // moved on to later records by the time the total is known.
  io_c.UpdateCounter<VxUInt32>(in_counter, in_n);
  return true;
}

bool Watching(VxMonitorData::MonitorDataType in_type) {
  VxMonitor* pMonitor = VxMonitor::Get();
  return pMonitor && (pMonitor->GetNotifFilter() & VxMonitorData::TypeBit(in_type)) != 0;
}

// The edge geometry a side reports: the side's own, else the other side's (a wall on one side
// only is reported for both), when it stands on an instance.
const VxPortalEdgeGeometry* ReportedSide(const VxAcousticPortal& in_portal, VxUInt32 in_side) {
  const VxPortalEdgeGeometry* g = in_portal.GetEdgeGeometry(in_side);
  // Callers convert edges and receptors to world space through the instance, so a side without one
  // is reported as null and adds nothing to the portal's record.
  return g && g->GetInstance() ? g : nullptr;
}

}  // namespace

void VxSoundGeometry::MonitorData(bool in_bForce) {
  // Forcing sends items whose flags are clear, but it does not override the filter. The four items
  // are tried independently, so one that the queue refuses does not hold back the next.
  if (!Watching(VxMonitorData::MonitorDataSpatialAudio)) return;
  // A flag is cleared only when its item went out: a cancelled item (a full queue) is sent again
  // on the next pass rather than leaving the tool with stale rooms or geometry.
  if (m_bRoomsAndPortalsMonitorDirty || in_bForce) {
    if (MonitorRoomsAndPortals()) m_bRoomsAndPortalsMonitorDirty = false;
  }
  // This flag is reached through the class, not through a portal: one flag covers the obstruction
  // and occlusion of all portals.
  if (VxAcousticPortal::IsObstructionOcclusionDirty() || in_bForce) {
    if (MonitorPortalObstruction()) VxAcousticPortal::SetObstructionOcclusionDirty(false);
  }
  if (m_bGeometryMonitorDirty || in_bForce) {
    if (MonitorGeometry(in_bForce)) m_bGeometryMonitorDirty = false;
  }
  if (m_bInstanceMonitorDirty || in_bForce) {
    if (MonitorGeometryInstance()) m_bInstanceMonitorDirty = false;
  }
}

bool VxSoundGeometry::MonitorRoomsAndPortals() {
  VxVarLenDataCreator creator(VxMonitorData::MonitorDataSpatialAudio, kKindRoomsAndPortals, false);
  // The room count and the portal count sit side by side at the start, 4 bytes each, and are
  // filled in once the records are written. The map lengths can serve as counts because neither
  // loop skips an entry: it writes them all or ends with bOk false.
  const VxInt32 counters = creator.Count();
  Rec r;
  bool bOk = Reserve(creator, 8, r);
  for (RoomMap::Iterator it = m_Rooms.Begin(); bOk && it != m_Rooms.End(); ++it) {
    const VxAcousticRoom& room = **it;
    const char* pszName = room.GetName();
    const VxUInt32 uLen = (VxUInt32)std::strlen(pszName);
    // The name starts at 108, inside the fixed 112 bytes, and is written with its terminator. A
    // name of 4 characters reserves 116 bytes and fills 108 to 112, which leaves three zero bytes
    // at the end.
    if (!(bOk = Reserve(creator, kRoomRecord + (VxInt32)uLen, r))) break;
    const VxRoomParams& params = room.GetParams();
    r.At<VxUInt64>(0, room.GetID().id);
    r.At<VxUInt32>(8, params.ReverbAuxBus);
    r.At<VxUInt64>(12, params.GeometryInstanceID.id);
    r.At<VxUInt64>(20, room.GetID().AsGameObjectID());
    r.At<VxUInt8>(28, params.KeepRegistered ? 1 : 0);
    r.At<float>(32, params.ReverbLevel);
    r.At<float>(36, params.SelfSendLevel);
    r.At<float>(40, params.TransmissionLoss);
    r.V3(44, room.GetCenter());
    r.V3(68, room.GetFront());
    r.V3(80, room.GetUp());
    r.At<float>(92, room.GetExtent().halfWidth);
    r.At<float>(96, room.GetExtent().halfHeight);
    r.At<float>(100, room.GetExtent().halfDepth);
    r.At<VxUInt32>(104, uLen);
    std::memcpy(r.p + 108, pszName, uLen + 1);
  }
  for (PortalMap::Iterator it = m_Portals.Begin(); bOk && it != m_Portals.End(); ++it) {
    const VxAcousticPortal& portal = **it;
    const char* pszName = portal.GetName();
    const VxUInt32 uLen = (VxUInt32)std::strlen(pszName);
    // An empty portal name takes no bytes at all, not even a terminator, unlike an empty room
    // name.
    const VxInt32 nameBytes = uLen ? (VxInt32)uLen + 1 : 0;
    const VxPortalEdgeGeometry* sides[2] = {ReportedSide(portal, 0), ReportedSide(portal, 1)};
    VxInt32 edges = 0, receptors = 0;
    for (const VxPortalEdgeGeometry* g : sides) {
      if (!g) continue;
      edges += 4;
      for (const VxEdgeReceptor& rc : g->receptors)
        if (rc.GetEdge()) ++receptors;
    }
    // The whole portal is reserved at once, so its edges and receptors are counted before anything
    // is written. A 3-letter name, two sides and 2 receptors give 100 + 4 + 28 * 8 + 36 * 2 = 400
    // bytes.
    const VxInt32 size = kPortalRecord + nameBytes + kEdgeRecord * edges + kReceptorRecord * receptors;
    if (!(bOk = Reserve(creator, size, r))) break;
    VxAcousticRoom *pFront = nullptr, *pBack = nullptr;
    portal.GetRooms(pFront, pBack);
    const Vec3d& c = portal.GetCenter();
    r.At<VxUInt64>(0, portal.GetID().id);
    r.At<VxUInt64>(8, pFront ? pFront->GetID().id : VxRoomID().id);
    r.At<VxUInt64>(16, pBack ? pBack->GetID().id : VxRoomID().id);
    r.V3(24, c);
    r.V3(48, portal.GetFront());
    r.V3(60, portal.GetUp());
    r.At<float>(72, portal.GetExtent().halfWidth);
    r.At<float>(76, portal.GetExtent().halfHeight);
    r.At<float>(80, portal.GetExtent().halfDepth);
    r.At<float>(84, portal.GetGain());
    r.At<VxUInt8>(88, portal.IsEnabled() ? 1 : 0);
    r.At<float>(92, portal.GetWetDiffraction());
    r.At<VxUInt8>(96, (VxUInt8)edges);
    r.At<VxUInt8>(97, (VxUInt8)receptors);
    r.At<VxUInt16>(98, (VxUInt16)uLen);
    VxInt32 off = kPortalRecord;
    if (nameBytes) std::memcpy(r.p + off, pszName, (size_t)nameBytes);
    off += nameBytes;
    for (const VxPortalEdgeGeometry* g : sides) {
      if (!g) continue;
      const VxGeometryInstance* inst = g->GetInstance();
      for (const CVxDiffractionEdge& e : g->edges) {
        // The portal's centre is subtracted in double precision and only the small difference is
        // narrowed to float, so edges far from the world origin keep their detail.
        const Vec3f start = ToF(inst->LocalToWorldPosition(e.start) - c);
        // The full edge vector is transformed and then measured, so scaling by the instance
        // reaches the reported length. An edge flattened to length 0 keeps its zero vector instead
        // of being divided by 0.
        const Vec3f v = inst->LocalToWorldVector(e.direction * e.length);
        const float len = Len(v);
        r.V3(off, start);
        r.V3(off + 12, len > 0.0f ? v * (1.0f / len) : v);
        r.At<float>(off + 24, len);
        off += kEdgeRecord;
      }
    }
    // A second pass, because the edges of both sides come before the receptors of either. The
    // reader can then step through them with the two counts at offsets 96 and 97.
    for (const VxPortalEdgeGeometry* g : sides) {
      if (!g) continue;
      const VxGeometryInstance* inst = g->GetInstance();
      for (const VxEdgeReceptor& rc : g->receptors) {
        if (!rc.GetEdge()) continue;
        const Vx3DParallelogram& s = rc.GetShape();
        r.V3(off, ToF(inst->LocalToWorldPosition(s.GetOrigin()) - c));
        r.V3(off + 12, inst->LocalToWorldVector(s.Side1()));
        r.V3(off + 24, inst->LocalToWorldVector(s.Side2()));
        off += kReceptorRecord;
      }
    }
    // The size was computed from four edges a side, while the writing loops walk the containers
    // themselves; both have to arrive at the same end.
    VX_ASSERT(off == size);
  }
  if (!Finish(creator, bOk, counters, m_Rooms.Length())) return false;
  creator.UpdateCounter<VxUInt32>(counters + 4, m_Portals.Length());
  return true;
}

bool VxSoundGeometry::MonitorPortalObstruction() {
  VxVarLenDataCreator creator(VxMonitorData::MonitorDataSpatialAudio, kKindPortalObstruction, false);
  const VxInt32 counter = creator.Count();
  Rec r;
  bool bOk = Reserve(creator, 4, r);
  VxUInt32 n = 0;
  for (PortalMap::Iterator it = m_Portals.Begin(); bOk && it != m_Portals.End(); ++it) {
    const VxAcousticPortal& portal = **it;
    // Portals with neither value above zero are left out, so the records are counted as they are
    // written. With none left the item still goes out with a count of 0, which tells the tool that
    // earlier obstruction is gone.
    if (!(portal.GetObstruction() > 0.0f || portal.GetOcclusion() > 0.0f)) continue;
    if (!(bOk = Reserve(creator, kObstructionRecord, r))) break;
    r.At<VxUInt64>(0, portal.GetID().id);
    r.At<float>(8, portal.GetObstruction());
    r.At<float>(12, portal.GetOcclusion());
    ++n;
  }
  return Finish(creator, bOk, counter, n);
}

bool VxSoundGeometry::MonitorGeometry(bool in_bForce) {
  VxVarLenDataCreator creator(VxMonitorData::MonitorDataSpatialAudio, kKindGeometry, false);
  const VxInt32 counter = creator.Count();
  // Edge receptors are sent only while this second type is watched as well; otherwise their count
  // in the record is 0 and none follow.
  const bool bReceptors = Watching(VxMonitorData::MonitorDataReserved51);
  Rec r;
  bool bOk = Reserve(creator, 4, r);
  VxUInt32 n = 0;
  for (GeometrySetMap::Iterator it = m_GeometrySets.Begin(); bOk && it != m_GeometrySets.End(); ++it) {
    const VxGeometrySet& set = **it;
    // Unforced, only changed sets are sent, so the item updates what the reader already has and is
    // not a full list.
    if (!in_bForce && !set.IsMonitoringDirty()) continue;
    const VxUInt32 uReceptors = bReceptors ? set.numEdgeReceptors : 0;
    if (!(bOk = Reserve(creator, kGeometryRecord, r))) break;
    r.At<VxUInt64>(0, set.Key().id);
    r.At<VxUInt8>(8, set.bEnableDiffraction ? 1 : 0);
    r.At<VxUInt8>(9, set.bEnableDiffractionOnBoundaryEdges ? 1 : 0);
    r.At<VxUInt32>(12, set.numVerts);
    r.At<VxUInt32>(16, set.numTris);
    r.At<VxUInt32>(20, set.numSurfs);
    r.At<VxUInt32>(24, set.NumEdges());
    r.At<VxUInt32>(28, uReceptors);
    // Each element is reserved on its own, in the order of the counts in the set's record. After a
    // refusal the bOk tests skip the remaining arrays and sets, and Finish cancels the item.
    for (VxUInt32 i = 0; bOk && i < set.numVerts; ++i) {
      if (!(bOk = Reserve(creator, kVertexRecord, r))) break;
      r.V3(0, set.GetVert(i));
    }
    for (VxUInt32 i = 0; bOk && i < set.numTris; ++i) {
      if (!(bOk = Reserve(creator, kTriangleRecord, r))) break;
      const VxTriangle& t = set.tris[i];
      r.At<VxUInt16>(0, t.point0);
      r.At<VxUInt16>(2, t.point1);
      r.At<VxUInt16>(4, t.point2);
      r.At<VxUInt16>(6, t.surface);
    }
    for (VxUInt32 i = 0; bOk && i < set.numSurfs; ++i) {
      if (!(bOk = Reserve(creator, kSurfaceRecord, r))) break;
      r.At<VxUInt32>(0, set.surfs[i].textureID);
      r.At<float>(4, set.surfs[i].transmissionLoss);
    }
    for (VxUInt32 i = 0; bOk && i < set.NumEdges(); ++i) {
      if (!(bOk = Reserve(creator, kSetEdgeRecord, r))) break;
      const CVxDiffractionEdge& e = *set.Edge(i);
      r.V3(0, e.start);
      r.V3(12, e.direction);
      r.At<float>(24, e.length);
      r.V3(28, e.normal0);
      r.V3(40, e.normal1);
    }
    for (VxUInt32 i = 0; bOk && i < uReceptors; ++i) {
      if (!(bOk = Reserve(creator, kReceptorRecord, r))) break;
      const Vx3DParallelogram& s = set.edgeReceptors[i].GetShape();
      r.V3(0, s.GetOrigin());
      r.V3(12, s.Side1());
      r.V3(24, s.Side2());
    }
    ++n;
  }
  if (n == 0) {
    creator.Clear();  // nothing changed: nothing to send
    // False here means that the queue refused the counter or the first set's record, so the caller
    // keeps its flag. True means that no set had anything to send, and the caller may clear it.
    return bOk;
  }
  if (!Finish(creator, bOk, counter, n)) return false;
  // Only now are the sets sent: a cancelled item leaves every set's flag for the next pass.
  for (GeometrySetMap::Iterator it = m_GeometrySets.Begin(); it != m_GeometrySets.End(); ++it) (*it)->ClearMonitoringDirty();
  return true;
}

bool VxSoundGeometry::MonitorGeometryInstance() {
  VxVarLenDataCreator creator(VxMonitorData::MonitorDataSpatialAudio, kKindInstances, false);
  const VxInt32 counter = creator.Count();
  Rec r;
  bool bOk = Reserve(creator, 4, r);
  VxUInt32 n = 0;
  for (VxScene* pScene = m_pScenes; bOk && pScene; pScene = pScene->pNextItem) {
    const VxScene::InstanceMap& map = pScene->GetGeometryInstances();
    for (VxScene::InstanceMap::Iterator it = map.Begin(); it != map.End(); ++it) {
      const VxGeometryInstance& inst = **it;
      // The break leaves only this scene's loop; the bOk test in the outer loop then stops the
      // walk over the scenes.
      if (!(bOk = Reserve(creator, kInstanceRecord, r))) break;
      const VX::SpatialAudio::Transform& t = inst.GetReferential();
      const VxAcousticRoom* pRoom = GetRoom(inst.GetDescribedRoomID());
      r.At<VxUInt64>(0, inst.ID().id);
      r.At<VxUInt64>(8, inst.GetGeometrySet() ? inst.GetGeometrySet()->Key().id : VxSpatialAudioID().id);
      r.V3(16, t.position);
      // The front (0, 0, 1) and up (0, 1, 0) axes are sent as unit vectors, since the scale
      // travels in a field of its own.
      r.V3(40, VX::SpatialAudio::Normalize3(t.TransformVector(Vec3f(0.0f, 0.0f, 1.0f))));
      r.V3(52, VX::SpatialAudio::Normalize3(t.TransformVector(Vec3f(0.0f, 1.0f, 0.0f))));
      r.V3(64, t.scale);
      r.At<VxUInt8>(76, inst.IsUsedForReflectionAndDiffraction() ? 1 : 0);
      r.At<float>(80, pRoom ? pRoom->GetTransitionWidth() : 0.0f);
      ++n;
    }
  }
  return Finish(creator, bOk, counter, n);
}

bool VxSoundGeometry::MonitorPortalToPortal() {
  // Needs both types to be watched, and false also stands for nobody watching. MonitorData does
  // not send this table, so it has no dirty flag there.
  if (!Watching(VxMonitorData::MonitorDataSpatialAudio) || !Watching(VxMonitorData::MonitorDataReserved53)) return false;
  VxVarLenDataCreator creator(VxMonitorData::MonitorDataSpatialAudio, kKindPortalToPortal, false);
  const VxInt32 counter = creator.Count();
  Rec r;
  bool bOk = Reserve(creator, 4, r);
  for (VxUInt32 i = 0; bOk && i < m_PortalToPortalObstruction.Length(); ++i) {
    const VxPortalToPortalObstructionStruct& e = m_PortalToPortalObstruction[i];
    if (!(bOk = Reserve(creator, kP2PRecord, r))) break;
    r.At<VxUInt64>(0, e.key.first.id);
    r.At<VxUInt64>(8, e.key.second.id);
    r.At<float>(16, e.obstruction);
  }
  return Finish(creator, bOk, counter, m_PortalToPortalObstruction.Length());
}
