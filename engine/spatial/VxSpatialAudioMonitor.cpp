// What spatial audio tells the authoring tool each frame: the listeners and emitters, each
// emitter's paths toward its listener, each room's paths through its portals and transition
// regions, each listener's position (and rays when asked), and the custom image sources, as one
// item of monitor type 50 (sub-kind 0). A block is written in place, hashed, and rewound when its
// bytes are those last sent for its object, so an unchanged scene costs one hash per object. A
// recap for a newly connected tool sends the whole geometry and the objects' spatial-audio
// settings, then forgets the hashes so that the next frame is complete.
//
// The per-frame pass runs on the audio thread inside the performance tick, which holds the global
// lock; the recap runs where a sink registers, also under the global lock. The hash maps are only
// touched from these two (and at spatial audio's end), so the lock keeps them apart.
#include <cstring>

#include "base/VxHash.h"
#include "base/VxHashList.h"
#include "comm/VxSettingsSnapshots.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxRegistryMgr.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorDataCreator.h"
#include "soundengine/VxAudioLibTimer.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioComponents.h"
#include "spatial/VxGeometryInstance.h"
#include "spatial/VxReflectInstance.h"
#include "spatial/VxSpatialAudioPrivate.h"
#include "spatial/paths/VxDiffractionPath.h"
#include "spatial/paths/VxSoundPath.h"
#include "spatial/paths/VxStochasticRay.h"
#include "spatial/rooms/VxAcousticPortal.h"
#include "spatial/rooms/VxAcousticRoom.h"

namespace {

constexpr VxUInt8 kKindFrame = 0;
constexpr VxUInt8 kKindGameObjects = 4;
constexpr VxUInt8 kInitSubKind = 5;  // of the init items (type 55)
constexpr VxInt32 kHeader = 24;
constexpr VxInt32 kObject = 24;
constexpr VxInt32 kWatch = 108;
constexpr VxInt32 kDiffraction = 48;
constexpr VxInt32 kDiffractionNode = 44;
constexpr VxInt32 kReflection = 44;
constexpr VxInt32 kReflectionNode = 28;
constexpr VxInt32 kListenerWatch = 40;
constexpr VxInt32 kRay = 16;
constexpr VxInt32 kImageSource = 52;  // then the name with its zero; the filler is in the 52

// The hash of the bytes last sent for each object (game-object ID), one map per kind of block:
// a listener's object is also an emitter, and its two blocks must not overwrite each other's
// hash (both would then go out every frame).
typedef VxHashList<VxUInt64, VxUInt32, VxArrayAllocatorNoAlign<VxMemID_Profiler>> HashMap;
HashMap g_emitterHashes;
HashMap g_roomHashes;
HashMap g_listenerHashes;
HashMap g_imageSourceHashes;  // by image-source ID and owner (ImageSourceKey)

bool Filtered(VxUInt32 in_uBit) { return VxMonitor::IsMonitoring(VxMonitorData::TypeBit(in_uBit)); }

// A zeroed record reserved in the item, written field by field at its offsets.
struct Rec {
  VxUInt8* p = nullptr;
  bool Reserve(VxDataCreatorBase& io_c, VxInt32 in_size) {
    p = io_c.GetWritePtr(in_size);
    if (p) std::memset(p, 0, (size_t)in_size);
    return p != nullptr;
  }
  template <class T>
  void At(VxInt32 in_off, T in_v) {
    std::memcpy(p + in_off, &in_v, sizeof(T));
  }
  void V3(VxInt32 in_off, const T3DVector<double>& in_v) {
    At(in_off, in_v.x);
    At(in_off + 8, in_v.y);
    At(in_off + 16, in_v.z);
  }
};

T3DVector<double> D3(const VxVector64& in_v) { return T3DVector<double>(in_v.X, in_v.Y, in_v.Z); }

// True when the block written from in_start differs from what was last sent for the key (the new
// hash is kept); false when it is the same, or when the map cannot take a new key.
bool ComputeHash(HashMap& io_map, VxUInt64 in_key, VxDataCreatorBase& io_c, VxInt32 in_start) {
  VX_ASSERT(io_c.Count() > in_start);
  VxUInt32 h = 0;
  VxHashMurMur32(h, io_c.Bytes() + in_start, (size_t)(io_c.Count() - in_start));
  if (VxUInt32* pOld = io_map.Exists(in_key)) {
    const bool bChanged = *pOld != h;
    *pOld = h;
    return bChanged;
  }
  VxUInt32* pNew = io_map.CreateEntry(in_key);
  if (!pNew) return false;
  *pNew = h;
  return true;
}

// Offsets 60 to 103 of a watch record: the flags and values of a set of diffraction paths.
void FillWatchFromDiffraction(Rec& r, const CVxDiffractionPaths& in_paths) {
  const bool bHitPoint = in_paths.HasHitPoint() && in_paths.GetTransmissionLossSource() == 2;
  VxUInt8 flags = 0;
  if (in_paths.HasDirectPath()) flags |= 1;
  if (in_paths.IsOutOfRange()) flags |= 2;
  if (bHitPoint) flags |= 4;
  r.At<float>(60, in_paths.GetMaxAttenuationDistance());
  r.At<VxUInt8>(68, flags);
  const float fLoss = in_paths.GetTransmissionLoss();
  r.At<float>(72, fLoss);
  r.At<VxUInt8>(76, fLoss > 0.0f ? (VxUInt8)in_paths.GetTransmissionLossSource() : 0);
  if (bHitPoint) r.V3(80, in_paths.GetHitPoint());
}

bool SerializeDiffractionPath(VxDataCreatorBase& io_c, const VxDiffractionPath& in_path) {
  Rec r;
  if (!r.Reserve(io_c, kDiffraction)) return false;
  const VxUInt32 n = in_path.nodeCount < VxDiffractionPathSegment::kMaxLength ? in_path.nodeCount : VxDiffractionPathSegment::kMaxLength;
  r.At<float>(0, in_path.probeDistance);
  r.At<float>(4, in_path.diffraction);
  r.At<float>(8, in_path.obstruction);
  r.At<VxUInt32>(12, in_path.PathID());
  r.V3(16, in_path.emitterPos);
  r.At<VxUInt8>(40, 4);
  r.At<VxUInt32>(44, n);
  for (VxUInt32 i = 0; i < n; ++i) {
    if (!r.Reserve(io_c, kDiffractionNode)) return false;
    r.V3(0, in_path.nodes[i]);
    r.At<float>(24, in_path.angles[i]);
    r.At<VxUInt64>(28, (VxUInt64)in_path.rooms[i]);
    r.At<VxUInt64>(36, in_path.portals[i].id);
  }
  return true;
}

bool SerializeDiffractionPaths(VxDataCreatorBase& io_c, const CVxDiffractionPaths& in_paths) {
  for (VxUInt32 i = 0; i < in_paths.NumPaths(); ++i)
    if (!SerializeDiffractionPath(io_c, in_paths[i])) return false;
  return true;
}

bool SerializeReflectionPaths(VxDataCreatorBase& io_c, const VxReflectionPathArray& in_paths, const Vec3d& in_emitter,
                              const Vec3d& in_listener) {
  for (VxUInt32 i = 0; i < in_paths.Length(); ++i) {
    const VxReflectionPath& path = in_paths[i];
    const VxUInt32 n = path.numPathPoints < VX_MAX_REFLECTION_PATH_LENGTH ? path.numPathPoints : VX_MAX_REFLECTION_PATH_LENGTH;
    Rec r;
    if (!r.Reserve(io_c, kReflection)) return false;
    const Vec3d image = path.CalcImageSource(in_emitter, in_listener);
    r.V3(0, T3DVector<double>(image.x, image.y, image.z));
    r.At<VxUInt32>(24, path.PathID());
    r.At<VxUInt32>(28, path.GetNumReflections());
    r.At<float>(32, path.level);
    r.At<VxUInt8>(36, 4);
    r.At<VxUInt32>(40, n);
    for (VxUInt32 k = 0; k < n; ++k) {
      if (!r.Reserve(io_c, kReflectionNode)) return false;
      r.V3(0, T3DVector<double>(path.pathPoints[k].x, path.pathPoints[k].y, path.pathPoints[k].z));
      r.At<float>(24, path.pointDiffraction[k]);
    }
  }
  return true;
}

VxRoomID ActiveRoom(const CVxGameObject* in_pOwner) {
  const CVxSpatialAudioComponent* p = in_pOwner ? in_pOwner->GetComponent<CVxSpatialAudioComponent>() : nullptr;
  return p ? p->GetActiveRoom() : VxRoomID();
}

bool WriteObject(VxDataCreatorBase& io_c, const CVxGameObject* in_pOwner, float in_fOuter, float in_fInner) {
  Rec r;
  if (!r.Reserve(io_c, kObject)) return false;
  r.At<VxUInt64>(0, in_pOwner ? in_pOwner->ID() : VX_INVALID_GAME_OBJECT);
  r.At<VxUInt64>(8, ActiveRoom(in_pOwner).id);
  r.At<float>(16, in_fOuter);
  r.At<float>(20, in_fInner);
  return true;
}

// The hash key of an image source: its ID, and above it a hash of who holds it (emitter and bus;
// 0 for the global ones). Two emitters commonly number their sources alike; keyed by the ID
// alone their records would overwrite each other's hash and both go out every frame.
VxUInt64 ImageSourceKey(VxUInt32 in_uID, VxUInt32 in_uAuxBus, VxUInt64 in_gameObj) {
  if (in_gameObj == VX_INVALID_GAME_OBJECT && in_uAuxBus == 0) return in_uID;
  VxUInt8 owner[12];
  std::memcpy(owner, &in_gameObj, 8);
  std::memcpy(owner + 8, &in_uAuxBus, 4);
  VxUInt32 h = 0;
  VxHashMurMur32(h, owner, sizeof owner);
  return ((VxUInt64)h << 32) | in_uID;
}

// One custom image source: its fixed fields, its name with its zero (a lone 0 for none), 4 filler
// bytes. Kept when it changed.
bool ImageSourceSerialize(const VxImageSource& in_source, VxDataCreatorBase& io_c, VxUInt32 in_uAuxBus, VxUInt64 in_gameObj) {
  const VxInt32 start = io_c.Count();
  const VxUInt32 uLen = in_source.pszName ? (VxUInt32)std::strlen(in_source.pszName) + 1 : 1;
  Rec r;
  if (!r.Reserve(io_c, kImageSource + (VxInt32)uLen)) return false;
  const VxImageSourceParams& p = in_source.settings.params;
  r.V3(0, D3(p.position));
  r.At<VxUInt32>(24, in_uAuxBus);
  r.At<VxUInt64>(28, in_gameObj);
  r.At<VxUInt32>(36, in_source.uID);
  r.At<float>(40, p.fLevel);
  r.At<VxUInt32>(44, uLen);
  if (in_source.pszName) std::memcpy(r.p + 48, in_source.pszName, uLen);
  const bool bKept = ComputeHash(g_imageSourceHashes, ImageSourceKey(in_source.uID, in_uAuxBus, in_gameObj), io_c, start);
  if (!bKept) io_c.RewindTo(start);
  return bKept;
}

// Every source of a collection in ID order; the number kept.
VxUInt32 ImageSourcesSerialize(const VxImageSourceCollection& in_sources, VxDataCreatorBase& io_c, VxUInt32 in_uAuxBus,
                               VxUInt64 in_gameObj) {
  VxUInt32 uKept = 0;
  for (VxUInt32 i = 0; i < in_sources.Length(); ++i)
    if (ImageSourceSerialize(in_sources[i], io_c, in_uAuxBus, in_gameObj)) ++uKept;
  return uKept;
}

// The ray record (direction, point count) and one vector per point, relative to the origin;
// false when the item is full. A ray's count field is a byte: points past 255 are left out.
template <class GetPoint>
bool SerializeRay(VxDataCreatorBase& io_c, const Vec3f& in_direction, VxUInt32 in_uPoints, const VxVector64& in_origin,
                  GetPoint in_point) {
  const VxUInt32 n = in_uPoints < 255 ? in_uPoints : 255;
  Rec r;
  if (!r.Reserve(io_c, kRay)) return false;
  r.At<float>(0, in_direction.x);
  r.At<float>(4, in_direction.y);
  r.At<float>(8, in_direction.z);
  r.At<VxUInt8>(12, (VxUInt8)n);
  for (VxUInt32 k = 0; k < n; ++k) {
    const Vec3d p = in_point(k);
    if (!r.Reserve(io_c, 12)) return false;
    r.At<float>(0, (float)(p.x - in_origin.X));
    r.At<float>(4, (float)(p.y - in_origin.Y));
    r.At<float>(8, (float)(p.z - in_origin.Z));
  }
  return true;
}

// A stochastic ray's points are the hit points of its sources, which lie in the local space of
// their geometry instance.
bool SerializeRays(VxDataCreatorBase& io_c, const StochasticRayCollection& in_rays, const VxVector64& in_origin) {
  for (VxUInt32 i = 0; i < in_rays.Length(); ++i) {
    const VxStochasticRay& ray = in_rays[i];
    auto point = [&](VxUInt32 k) {
      const StochasticSource& src = ray.Source(k);
      const Vec3f& hit = src.getHitPoint();
      return src.getGeometryInstance() ? src.getGeometryInstance()->LocalToWorldPosition(hit) : Vec3d(hit.x, hit.y, hit.z);
    };
    if (!SerializeRay(io_c, ray.m_rayDirection, ray.NumSources(), in_origin, point)) return false;
  }
  return true;
}

// A diffraction ray's points are its positions (world space).
bool SerializeRays(VxDataCreatorBase& io_c, const VxDiffractionRayCollection& in_rays, const VxVector64& in_origin) {
  for (VxUInt32 i = 0; i < in_rays.Length(); ++i) {
    const VxDiffractionRay::PositionArray& pos = in_rays[i].GetPositions();
    if (!SerializeRay(io_c, in_rays[i].GetDirection(), pos.Length(), in_origin, [&](VxUInt32 k) { return pos[k]; }))
      return false;
  }
  return true;
}

}  // namespace

// An emitter's block: for each position, its watch record, diffraction paths and reflection
// paths. Kept when it changed.
bool CVxSpatialAudioPrivate::GameObjectEmitterSerialize(CVxSpatialAudioEmitter* in_pEmitter, VxDataCreatorBase& io_c) {
  if (!in_pEmitter || !in_pEmitter->GetListener() || !in_pEmitter->GetOwner()) return false;
  const VxGameObjectID id = in_pEmitter->GetOwner()->ID();
  const VxVector64 listener = in_pEmitter->GetListener()->GetPosition();
  const VxInt32 start = io_c.Count();
  bool bOk = true;
  const VxUInt32 n = in_pEmitter->GetNumPositionRecords() < in_pEmitter->GetNumPositions() ? in_pEmitter->GetNumPositionRecords()
                                                                                          : in_pEmitter->GetNumPositions();
  for (VxUInt32 i = 0; i < n && bOk; ++i) {
    const CVxDiffractionPaths& diffraction = in_pEmitter->GetDiffractionPaths(i);
    const VxReflectionPathArray& reflections = in_pEmitter->GetReflectionPaths(i);
    const VxVector64 pos = in_pEmitter->GetPosition(i);
    Rec r;
    if (!(bOk = r.Reserve(io_c, kWatch))) break;
    r.At<VxUInt64>(0, id);
    r.At<VxUInt32>(8, i);
    r.V3(12, D3(pos));
    r.V3(36, D3(listener));
    r.At<VxUInt32>(64, diffraction.NumPaths());
    r.At<VxUInt32>(104, reflections.Length());
    FillWatchFromDiffraction(r, diffraction);
    bOk = SerializeDiffractionPaths(io_c, diffraction) &&
          SerializeReflectionPaths(io_c, reflections, Vec3d(pos.X, pos.Y, pos.Z), Vec3d(listener.X, listener.Y, listener.Z));
  }
  const bool bKept = bOk && io_c.Count() > start && ComputeHash(g_emitterHashes, id, io_c, start);
  if (!bKept) io_c.RewindTo(start);
  return bKept;
}

// A room's block: a watch record and the room-side paths of each portal, then each
// transition-region path, or one empty record when it has neither.
bool CVxSpatialAudioPrivate::RoomSerialize(VxGameObjectID in_roomObj, VxDataCreatorBase& io_c, VxUInt32& io_uCounter) {
  const VxInt32 start = io_c.Count();
  VxAcousticRoom* pRoom = m_geometry.GetRoom(VxRoomID::FromGameObjectID(in_roomObj));
  if (!pRoom) return false;
  const VxUInt32 uCounterIn = io_uCounter;
  bool bOk = true;
  VxUInt8 index = 0;
  auto watch = [&](const CVxDiffractionPaths& in_paths, VxUInt32 in_uCount) {
    Rec r;
    if (!r.Reserve(io_c, kWatch)) return false;
    ++io_uCounter;
    r.At<VxUInt64>(0, in_roomObj);
    r.At<VxUInt32>(8, index++);
    if (in_paths.NumPaths() != 0) {
      r.V3(12, in_paths[0].emitterPos);
      r.V3(36, in_paths[0].listenerPos);
      r.At<VxUInt32>(64, in_uCount);
      FillWatchFromDiffraction(r, in_paths);
    }
    return true;
  };
  for (VxUInt32 i = 0; i < pRoom->NumLinks() && bOk; ++i) {
    CVxDiffractionPaths& paths = static_cast<VxAcousticPortal*>(pRoom->Link(i))->GetDiffractionPaths(pRoom);
    bOk = watch(paths, paths.NumPaths()) && SerializeDiffractionPaths(io_c, paths);
  }
  CVxDiffractionPaths& zone = pRoom->GetTransitionRegionPaths();
  for (VxUInt32 i = 0; i < zone.NumPaths() && bOk; ++i) bOk = watch(zone, 1) && SerializeDiffractionPath(io_c, zone[i]);
  if (bOk && pRoom->NumLinks() == 0 && zone.NumPaths() == 0) {
    CVxDiffractionPaths none;
    bOk = watch(none, 0);
  }
  const bool bKept = bOk && ComputeHash(g_roomHashes, in_roomObj, io_c, start);
  if (!bKept) {
    io_c.RewindTo(start);
    io_uCounter = uCounterIn;
  }
  return bKept;
}

// A listener's block: its position, then, when the tool asks for rays (bit 51), its stochastic
// rays and the diffraction rays of its last cast, each with its points relative to the listener.
bool CVxSpatialAudioPrivate::GameObjectListenerSerialize(CVxSpatialAudioListener* in_pListener, VxDataCreatorBase& io_c) {
  if (!in_pListener || !in_pListener->GetOwner()) return false;
  const VxInt32 start = io_c.Count();
  const bool bRays = Filtered(VxMonitorData::MonitorDataReserved51);
  const StochasticRayCollection& rays = in_pListener->GetStochasticRays();
  const CVxSpatialAudioListener* pConstListener = in_pListener;
  const VxDiffractionRayCollection* pDiffractionRays = bRays ? pConstListener->GetDiffractionRays() : nullptr;
  const VxVector64 origin = in_pListener->GetPosition();
  Rec r;
  if (!r.Reserve(io_c, kListenerWatch)) return false;
  r.At<VxUInt64>(0, in_pListener->GetOwner()->ID());
  r.V3(8, D3(origin));
  r.At<VxUInt32>(32, bRays ? rays.Length() : 0u);
  r.At<VxUInt32>(36, pDiffractionRays ? pDiffractionRays->Length() : 0u);
  const bool bOk = !bRays || (SerializeRays(io_c, rays, origin) &&
                              (!pDiffractionRays || SerializeRays(io_c, *pDiffractionRays, origin)));
  const bool bKept = bOk && ComputeHash(g_listenerHashes, in_pListener->GetOwner()->ID(), io_c, start);
  if (!bKept) io_c.RewindTo(start);
  return bKept;
}

void CVxSpatialAudioPrivate::MonitorData() {
  VX::Instrument::Scope scope(0, "VX Spatial Audio Monitoring");
  if (Filtered(VxMonitorData::MonitorDataSpatialAudio)) {
    VxVarLenDataCreator creator(VxMonitorData::MonitorDataSpatialAudio, kKindFrame);
    const VxInt32 header = creator.Count();
    bool bOk = creator.GetWritePtr(kHeader) != nullptr;
    VxUInt32 uListeners = 0, uEmitters = 0, uWatch = 0, uListenerBlocks = 0;
    typedef CVxTrackedGameObjComponent<VxGameObjComponentIdx_SpatialAudioListener> Listeners;
    typedef CVxTrackedGameObjComponent<VxGameObjComponentIdx_SpatialAudioEmitter> Emitters;
    typedef CVxTrackedGameObjComponent<VxGameObjComponentIdx_SpatialAudioRoom> Rooms;
    for (auto* p = Listeners::Begin(); p && bOk; p = p->Next(), ++uListeners) bOk = WriteObject(creator, p->GetOwner(), 0.0f, 0.0f);
    for (auto* p = Emitters::Begin(); p && bOk; p = p->Next(), ++uEmitters) {
      const CVxSpatialAudioEmitter* e = static_cast<const CVxSpatialAudioEmitter*>(p);
      bOk = WriteObject(creator, p->GetOwner(), e->GetOuterRadius(), e->GetInnerRadius());
    }
    // A block that does not fit is rewound and the next object tried.
    for (auto* p = Emitters::Begin(); p && bOk; p = p->Next()) {
      CVxSpatialAudioEmitter* e = static_cast<CVxSpatialAudioEmitter*>(p);
      if (GameObjectEmitterSerialize(e, creator))
        uWatch += e->GetNumPositionRecords() < e->GetNumPositions() ? e->GetNumPositionRecords() : e->GetNumPositions();
    }
    for (auto* p = Rooms::Begin(); p && bOk; p = p->Next()) {
      VxUInt32 uCounter = 0;
      if (p->GetOwner() && RoomSerialize(p->GetOwner()->ID(), creator, uCounter)) uWatch += uCounter;
    }
    for (auto* p = Listeners::Begin(); p && bOk; p = p->Next())
      if (GameObjectListenerSerialize(static_cast<CVxSpatialAudioListener*>(p), creator)) ++uListenerBlocks;
    // The custom image sources: the global ones, then each emitter's for its voices' buses and
    // those of each of its reflect instances (ascending bus).
    VxUInt32 uImageSources = 0;
    if (bOk) {
      uImageSources += ImageSourcesSerialize(CVxReflectInstanceCollection::GetGlobalCustomImageSources(), creator, 0,
                                             VX_INVALID_GAME_OBJECT);
      for (auto* p = Emitters::Begin(); p; p = p->Next()) {
        const CVxReflectInstanceCollection& instances = static_cast<CVxSpatialAudioEmitter*>(p)->GetReflectInstances();
        const VxGameObjectID id = p->GetOwner() ? p->GetOwner()->ID() : VX_INVALID_GAME_OBJECT;
        uImageSources += ImageSourcesSerialize(instances.GetVoiceScopeCustomImageSources(), creator, 0, id);
        for (VxUInt32 i = 0; i < instances.NumInstances(); ++i)
          uImageSources += ImageSourcesSerialize(instances.Instance(i).GetCustomImageSources(), creator,
                                                 instances.Instance(i).Key(), id);
      }
    }
    if (bOk) {
      creator.UpdateCounter<VxUInt32>(header, uListeners);
      creator.UpdateCounter<VxUInt32>(header + 4, uEmitters);
      creator.UpdateCounter<VxUInt32>(header + 8, uWatch);
      creator.UpdateCounter<VxUInt32>(header + 12, uListenerBlocks);
      creator.UpdateCounter<VxUInt32>(header + 16, uImageSources);
      VxUInt8 zero[4] = {0, 0, 0, 0};
      std::memcpy(creator.Bytes() + header + 20, zero, 4);
    } else {
      creator.Clear();
    }
  }
  m_geometry.MonitorData(false);
}

void CVxSpatialAudioPrivate::MonitorRecapGameObjects() {
  if (!Filtered(VxMonitorData::MonitorDataSpatialAudio) || !g_pRegistryMgr) return;
  VxVarLenDataCreator creator(VxMonitorData::MonitorDataSpatialAudio, kKindGameObjects);
  const VxInt32 counter = creator.Count();
  bool bOk = creator.GetWritePtr(4) != nullptr;
  VxUInt32 uCount = 0;
  g_pRegistryMgr->ForEach([&](CVxRegisteredObj* in_pObj) {
    if (!bOk) return;
    const CVxSpatialAudioListener* pListener = in_pObj->GetComponent<CVxSpatialAudioListener>();
    const CVxSpatialAudioEmitter* pEmitter = in_pObj->GetComponent<CVxSpatialAudioEmitter>();
    const CVxSpatialAudioComponent* pCmpt = in_pObj->GetComponent<CVxSpatialAudioComponent>();
    if (!pListener && !pEmitter && !pCmpt) return;
    ++uCount;
    Rec r;
    if (!(bOk = r.Reserve(creator, 12))) return;
    r.At<VxUInt64>(0, in_pObj->ID());
    r.At<VxUInt8>(8, (VxUInt8)((pListener ? 1 : 0) | (pEmitter ? 2 : 0) | (pCmpt ? 4 : 0)));
    if (pListener && !(bOk = r.Reserve(creator, 4))) return;
    if (pEmitter) {
      if (!(bOk = r.Reserve(creator, 8))) return;
      r.At<float>(0, pEmitter->GetOuterRadius());
      r.At<float>(4, pEmitter->GetInnerRadius());
    }
    if (pCmpt) {
      if (!(bOk = r.Reserve(creator, 16))) return;
      r.At<VxUInt64>(0, pCmpt->GetAssignedRoom().id);
      r.At<VxUInt32>(8, (VxUInt32)pCmpt->GetEarlyReflectionsBus());
      r.At<float>(12, pCmpt->GetEarlyReflectionsVolume());
    }
  });
  if (bOk)
    creator.UpdateCounter<VxUInt32>(counter, uCount);
  else
    creator.Clear();
}

void CVxSpatialAudioPrivate::MonitorRecap() {
  m_geometry.MonitorData(true);
  // The settings spatial audio runs with, which a replay starts it with again.
  if (Filtered(VxMonitorData::MonitorDataInit) && Filtered(VxMonitorData::MonitorDataReserved53)) {
    VxMonitorData::SpatialAudioInitSettingsData snapshot;
    snapshot.Update(g_SpatialAudioSettings);
    VxMonitorDataCreator creator(VxMonitorData::MonitorDataInit, VxMonitorData::kInitItemSize, kInitSubKind);
    VxUInt8* p = creator.Bytes();
    if (!p) return;
    std::memset(p + 4, 0, VxMonitorData::kInitItemSize - 4);
    std::memcpy(p + 4, &snapshot, sizeof snapshot);
  }
  MonitorRecapGameObjects();
  m_geometry.MonitorPortalToPortal();
}

namespace VX {
namespace SpatialAudio {

void MonitorData(IVxGlobalPluginContext*, VxGlobalCallbackLocation, void*) {
  VX_ASSERT(g_pInstance);
  if (g_pInstance) g_pInstance->MonitorData();
}

void MonitorRecap(IVxGlobalPluginContext*, VxGlobalCallbackLocation, void*) {
  VX_ASSERT(g_pInstance);
  if (!g_pInstance) return;
  g_pInstance->MonitorRecap();
  ClearHash();
}

void ClearHash() {
  g_emitterHashes.Term();
  g_roomHashes.Term();
  g_listenerHashes.Term();
  g_imageSourceHashes.Term();
}

}  // namespace SpatialAudio
}  // namespace VX
