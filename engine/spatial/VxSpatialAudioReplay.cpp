// Captured spatial-audio state items back into calls. Every field is read through a cursor bound
// to the item's data: a record, name or count that would reach past the item stops the restore of
// that item there (the records before it stand), so a damaged capture never reads beyond what it
// holds. Each restored value goes through the public call, which checks it and queues a message
// the next frames execute.
#include "spatial/VxSpatialAudioReplay.h"

#include <cstring>

#include "base/VxAssert.h"
#include "comm/VxReplay.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitorData.h"
#include "spatial/VxSpatialAudio.h"
#include "spatial/VxSpatialAudioPrivate.h"

namespace {

// These values are compared with the item's uSubKind and choose the layout its data is read with.
constexpr VxUInt8 kKindRooms = 1;
constexpr VxUInt8 kKindGeometry = 2;
constexpr VxUInt8 kKindInstances = 3;
constexpr VxUInt8 kKindGameObjects = 4;
constexpr VxUInt8 kKindPortalToPortal = 5;
constexpr VxUInt8 kKindPortalObstruction = 6;

// The sizes are those of the packed records, not of any struct here. The restore functions read
// fields at fixed offsets inside them, so a size and its offsets must change together: the room's
// name length sits at 104 and ends the record at 108.
constexpr VxUInt32 kRoomRecord = 108;   // then the name with its zero and 3 filler bytes
constexpr VxUInt32 kPortalRecord = 100;  // then the name with its zero (when named) and the edges
// Edges and receptors are only skipped. A portal with 2 edges and 3 receptors has 2 * 28 + 3 * 36
// = 164 bytes to pass over.
constexpr VxUInt32 kPortalEdge = 28;
constexpr VxUInt32 kEdgeReceptor = 36;
constexpr VxUInt32 kGeometryRecord = 32;
constexpr VxUInt32 kSetEdge = 52;
constexpr VxUInt32 kInstanceRecord = 84;
constexpr VxUInt32 kGameObjectHead = 12;
constexpr VxUInt32 kListenerRecord = 4;
constexpr VxUInt32 kEmitterRecord = 8;
constexpr VxUInt32 kComponentRecord = 16;
constexpr VxUInt32 kPortalToPortal = 20;
constexpr VxUInt32 kPortalObstruction = 16;

// A bounded read position in the item's data.
class Cursor {
 public:
  Cursor(const VxUInt8* in_p, VxUInt32 in_n) : m_p(in_p), m_n(in_n) {}
  // The next in_n bytes, or null (the cursor does not move) when fewer remain.
  const VxUInt8* Take(VxUInt64 in_n) {
    // m_pos never exceeds m_n, so the subtraction can't wrap. The request is 64-bit and is
    // compared before anything is added, so a huge size is refused instead of overflowing the
    // position.
    if (in_n > (VxUInt64)(m_n - m_pos)) return nullptr;
    const VxUInt8* p = m_p + m_pos;
    m_pos += (VxUInt32)in_n;
    return p;
  }
  bool Count(VxUInt32& out) {
    const VxUInt8* p = Take(4);
    // On failure the output keeps its old value, so callers must test the result before they use
    // the count.
    if (p) std::memcpy(&out, p, 4);
    return p != nullptr;
  }
  bool AtEnd() const { return m_pos == m_n; }

 private:
  const VxUInt8* m_p;
  VxUInt32 m_n;
  VxUInt32 m_pos = 0;
};

// Copies the bytes because the fields are packed and may be unaligned, such as the 8-byte ID at
// offset 12 of a room. It checks no bounds: the caller must already have taken a record that
// covers the offset and the size of T.
template <class T>
T At(const VxUInt8* in_p, VxUInt32 in_off) {
  T v;
  std::memcpy(&v, in_p + in_off, sizeof v);
  return v;
}
VxVector V3f(const VxUInt8* in_p, VxUInt32 in_off) {
  return VxVector{At<float>(in_p, in_off), At<float>(in_p, in_off + 4), At<float>(in_p, in_off + 8)};
}
VxVector64 V3d(const VxUInt8* in_p, VxUInt32 in_off) {
  return VxVector64{At<double>(in_p, in_off), At<double>(in_p, in_off + 8), At<double>(in_p, in_off + 16)};
}

// A name of L characters and its zero, taken whole; null when it does not end inside the item.
const char* TakeName(Cursor& io_c, VxUInt32 in_len) {
  // The length is widened before 1 is added. In 32 bits a length of 0xFFFFFFFF would wrap to 0,
  // Take would succeed, and the test below would read far outside the item.
  const VxUInt8* p = io_c.Take((VxUInt64)in_len + 1);
  return p && p[in_len] == 0 ? reinterpret_cast<const char*>(p) : nullptr;
}

bool RestoreRooms(Cursor& c) {
  VxUInt32 uRooms = 0, uPortals = 0;
  // Both counts stand at the front, followed by all the rooms and then all the portals, so the
  // rooms' calls are made before those of the portals that refer to them.
  if (!c.Count(uRooms) || !c.Count(uPortals)) return false;
  for (VxUInt32 i = 0; i < uRooms; ++i) {
    const VxUInt8* r = c.Take(kRoomRecord);
    if (!r) return false;
    const VxUInt32 uLen = At<VxUInt32>(r, 104);
    const char* pszName = TakeName(c, uLen);
    // An unnamed room still stores its zero, so a length of 0 takes 1 byte and then the 3 filler
    // bytes. The name pointer is then valid but empty, which is why SetRoom gets null for it.
    if (!pszName || !c.Take(3)) return false;
    VxRoomParams params;
    params.ReverbAuxBus = At<VxUInt32>(r, 8);
    params.GeometryInstanceID = VxSpatialAudioID(At<VxUInt64>(r, 12));
    params.KeepRegistered = At<VxUInt8>(r, 28) != 0;
    params.ReverbLevel = At<float>(r, 32);
    params.SelfSendLevel = At<float>(r, 36);
    params.TransmissionLoss = At<float>(r, 40);
    params.Front = V3f(r, 68);
    params.Up = V3f(r, 80);
    VX::SpatialAudio::SetRoom(VxRoomID(At<VxUInt64>(r, 0)), params, uLen ? pszName : nullptr);
  }
  for (VxUInt32 i = 0; i < uPortals; ++i) {
    const VxUInt8* r = c.Take(kPortalRecord);
    if (!r) return false;
    const VxUInt32 uLen = At<VxUInt16>(r, 98);
    const char* pszName = nullptr;
    // Unlike a room, an unnamed portal stores no zero byte, so nothing may be taken for it or
    // every later read would be shifted by one.
    if (uLen && !(pszName = TakeName(c, uLen))) return false;
    // The opening's edges are the geometry's to compute again.
    if (!c.Take((VxUInt64)kPortalEdge * At<VxUInt8>(r, 96) + (VxUInt64)kEdgeReceptor * At<VxUInt8>(r, 97))) return false;
    VxPortalParams params;
    // The position is three doubles from 24 to 48, followed by two float vectors at 48 and 60; the
    // extent starts where they end, at 72.
    params.Transform.Set(V3d(r, 24), V3f(r, 48), V3f(r, 60));
    params.Extent.halfWidth = At<float>(r, 72);
    params.Extent.halfHeight = At<float>(r, 76);
    params.Extent.halfDepth = At<float>(r, 80);
    params.bEnabled = At<VxUInt8>(r, 88) != 0;
    params.FrontRoom = VxRoomID(At<VxUInt64>(r, 8));
    params.BackRoom = VxRoomID(At<VxUInt64>(r, 16));
    VX::SpatialAudio::SetPortal(VxSpatialAudioID(At<VxUInt64>(r, 0)), params, pszName);
  }
  return true;
}

bool RestoreGeometry(Cursor& c) {
  VxUInt32 uSets = 0;
  if (!c.Count(uSets)) return false;
  bool bMemory = true;
  for (VxUInt32 i = 0; i < uSets; ++i) {
    const VxUInt8* r = c.Take(kGeometryRecord);
    if (!r) return false;
    const VxUInt32 V = At<VxUInt32>(r, 12), T = At<VxUInt32>(r, 16), S = At<VxUInt32>(r, 20);
    const VxUInt32 D = At<VxUInt32>(r, 24), C = At<VxUInt32>(r, 28);
    // The counts are 16-bit in the parameters, and 0xFFFF marks a missing index.
    if (V >= VX_SPATIAL_INVALID_INDEX || T >= VX_SPATIAL_INVALID_INDEX || S >= VX_SPATIAL_INVALID_INDEX) return false;
    // Each array is taken only if the one before it fitted. An empty array still gives a non-null
    // pointer, so null means only that the data ran out. With V = 8, T = 12 and S = 1 the three
    // take 96 + 96 + 8 = 200 bytes.
    const VxUInt8* pVerts = c.Take(12ull * V);
    const VxUInt8* pTris = pVerts ? c.Take(8ull * T) : nullptr;
    const VxUInt8* pSurfs = pTris ? c.Take(8ull * S) : nullptr;
    if (!pSurfs || !c.Take((VxUInt64)kSetEdge * D + (VxUInt64)kEdgeReceptor * C)) return false;
    // This test stands after the reads on purpose: the cursor has passed the whole set, so the
    // next one starts at the right byte and AtEnd still holds at the end.
    if (!bMemory) continue;  // short of memory: the following sets are read past, not restored

    VxGeometryParams params;
    params.bEnableDiffraction = At<VxUInt8>(r, 8) != 0;
    params.bEnableDiffractionOnBoundaryEdges = At<VxUInt8>(r, 9) != 0;
    // At least one element is requested, so a null result means a failed allocation and never an
    // empty array.
    params.Vertices = static_cast<VxVertex*>(VxAlloc(VxMemID_SpatialAudioGeometry, sizeof(VxVertex) * (V ? V : 1)));
    params.Triangles = static_cast<VxTriangle*>(VxAlloc(VxMemID_SpatialAudioGeometry, sizeof(VxTriangle) * (T ? T : 1)));
    params.Surfaces =
        static_cast<VxAcousticSurface*>(VxAlloc(VxMemID_SpatialAudioGeometry, sizeof(VxAcousticSurface) * (S ? S : 1)));
    if (params.Vertices && params.Triangles && params.Surfaces) {
      // The block copies need VxVertex and VxTriangle to have the captured layout, 12 and 8 bytes.
      // Surfaces are filled field by field because theirs also has a name pointer, which the 8
      // captured bytes don't hold.
      if (V) std::memcpy(static_cast<void*>(params.Vertices), pVerts, 12ull * V);
      if (T) std::memcpy(static_cast<void*>(params.Triangles), pTris, 8ull * T);
      for (VxUInt32 s = 0; s < S; ++s) {
        params.Surfaces[s].textureID = At<VxUInt32>(pSurfs, 8 * s);
        params.Surfaces[s].transmissionLoss = At<float>(pSurfs, 8 * s + 4);
        params.Surfaces[s].strName = nullptr;
      }
      // The casts lose nothing, since counts that don't fit in 16 bits were turned away above.
      params.NumVertices = (VxUInt16)V;
      params.NumTriangles = (VxUInt16)T;
      params.NumSurfaces = (VxUInt16)S;
      VX::SpatialAudio::SetGeometry(VxSpatialAudioID(At<VxUInt64>(r, 0)), params);  // copies what it keeps
    } else {
      bMemory = false;
    }
    // Reached whether or not the set was restored, so when only some of the allocations succeeded
    // those are released too.
    if (params.Vertices) VxFree(VxMemID_SpatialAudioGeometry, params.Vertices);
    if (params.Triangles) VxFree(VxMemID_SpatialAudioGeometry, params.Triangles);
    if (params.Surfaces) VxFree(VxMemID_SpatialAudioGeometry, params.Surfaces);
  }
  return true;
}

bool RestoreInstances(Cursor& c) {
  VxUInt32 n = 0;
  if (!c.Count(n)) return false;
  for (VxUInt32 i = 0; i < n; ++i) {
    const VxUInt8* r = c.Take(kInstanceRecord);
    if (!r) return false;
    VxGeometryInstanceParams params;
    params.GeometrySetID = VxSpatialAudioID(At<VxUInt64>(r, 8));
    params.PositionAndOrientation.Set(V3d(r, 16), V3f(r, 40), V3f(r, 52));
    params.Scale = V3f(r, 64);
    params.UseForReflectionAndDiffraction = At<VxUInt8>(r, 76) != 0;
    VX::SpatialAudio::SetGeometryInstance(VxSpatialAudioID(At<VxUInt64>(r, 0)), params);
  }
  return true;
}

bool RestoreGameObjects(Cursor& c) {
  VxUInt32 n = 0;
  if (!c.Count(n)) return false;
  for (VxUInt32 i = 0; i < n; ++i) {
    const VxUInt8* h = c.Take(kGameObjectHead);
    if (!h) return false;
    const VxGameObjectID id = At<VxUInt64>(h, 0);
    // Each bit announces an optional block, stored in the order 1, 2, 4. Flags of 6 mean no
    // listener block, then 8 emitter bytes and 16 component bytes, 36 with the head.
    const VxUInt8 flags = At<VxUInt8>(h, 8);
    // Nothing in the listener block is restored; it is taken only to reach the blocks behind it.
    if ((flags & 1) && !c.Take(kListenerRecord)) return false;
    if (flags & 2) {
      const VxUInt8* e = c.Take(kEmitterRecord);
      if (!e) return false;
      VX::SpatialAudio::SetGameObjectRadius(id, At<float>(e, 0), At<float>(e, 4));
    }
    if (flags & 4) {
      const VxUInt8* k = c.Take(kComponentRecord);
      if (!k) return false;
      // One component block feeds three separate calls: the room at 0, the reflections bus at 8
      // and its volume at 12.
      VX::SpatialAudio::SetGameObjectInRoom(id, VxRoomID(At<VxUInt64>(k, 0)));
      VX::SpatialAudio::SetEarlyReflectionsAuxSend(id, At<VxUInt32>(k, 8));
      VX::SpatialAudio::SetEarlyReflectionsVolume(id, At<float>(k, 12));
    }
  }
  return true;
}

bool RestorePortalToPortal(Cursor& c) {
  VxUInt32 n = 0;
  if (!c.Count(n)) return false;
  for (VxUInt32 i = 0; i < n; ++i) {
    const VxUInt8* r = c.Take(kPortalToPortal);
    if (!r) return false;
    // The two portal IDs fill the first 16 bytes and the obstruction value the last 4.
    VX::SpatialAudio::SetPortalToPortalObstruction(VxSpatialAudioID(At<VxUInt64>(r, 0)), VxSpatialAudioID(At<VxUInt64>(r, 8)),
                                                   At<float>(r, 16));
  }
  return true;
}

bool RestorePortalObstruction(Cursor& c) {
  VxUInt32 n = 0;
  if (!c.Count(n)) return false;
  for (VxUInt32 i = 0; i < n; ++i) {
    const VxUInt8* r = c.Take(kPortalObstruction);
    if (!r) return false;
    VX::SpatialAudio::SetPortalObstructionAndOcclusion(VxSpatialAudioID(At<VxUInt64>(r, 0)), At<float>(r, 8),
                                                       At<float>(r, 12));
  }
  return true;
}

}  // namespace

namespace VX {
namespace SpatialAudio {

VXRESULT ReplayRestoreMonitorDataState(VxMonitorData::MonitorDataItem* in_pItem) {
  VX_ASSERT(g_pInstance);
  // A null item or one of another data type is refused before any of its data is read.
  if (!in_pItem || in_pItem->eDataType != VxMonitorData::MonitorDataSpatialAudio) return VX_Fail;
  const VxUInt8* pItem = reinterpret_cast<const VxUInt8*>(in_pItem);
  // The data's length is read from byte 4 of the item and becomes the limit for every Take that
  // follows.
  Cursor c(pItem + VxMonitorData::kVarLenDataPos, At<VxUInt32>(pItem, 4));
  bool bOk = true;
  switch (in_pItem->uSubKind) {
    case kKindRooms: bOk = RestoreRooms(c); break;
    case kKindGeometry: bOk = RestoreGeometry(c); break;
    case kKindInstances: bOk = RestoreInstances(c); break;
    case kKindGameObjects: bOk = RestoreGameObjects(c); break;
    case kKindPortalToPortal: bOk = RestorePortalToPortal(c); break;
    case kKindPortalObstruction: bOk = RestorePortalObstruction(c); break;
    default: return VX_Success;  // the per-frame drawing data restores nothing
  }
  // Bytes left over mean the item is not what its counts say.
  return bOk && c.AtEnd() ? VX_Success : VX_Fail;
}

void RegisterReplayExtensions() {
  VX::Replay::RegisterApiExtension(ReplayRestoreApiMsg);
  VX::Replay::RegisterMonitorDataExtension(VxMonitorData::TypeBit(VxMonitorData::MonitorDataSpatialAudio),
                                           ReplayRestoreMonitorDataState);
}

// Passes the same handlers and the same type bit as the registration; a change to one function has
// to be made in the other.
void UnregisterReplayExtensions() {
  VX::Replay::UnregisterApiExtension(ReplayRestoreApiMsg);
  VX::Replay::UnregisterMonitorDataExtension(VxMonitorData::TypeBit(VxMonitorData::MonitorDataSpatialAudio),
                                             ReplayRestoreMonitorDataState);
}

}  // namespace SpatialAudio
}  // namespace VX
