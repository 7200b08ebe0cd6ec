// Game-object position monitoring: listeners, distance probes and the ray builder mark the game
// objects whose positions changed; the performance tick (or a recap) turns the marks into one
// item of type 11 listing every emitter position, ray, listener and probe position among them,
// a position that plays several roles being one record with its flags combined.
#include <cstring>

#include "base/VxArray.h"
#include "base/VxMath.h"
#include "base/VxSet.h"
#include "gameobjects/VxEmitter.h"
#include "gameobjects/VxListener.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gameobjects/VxVolumeRayComponent.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorDataCreator.h"

namespace {

// One record of type 11 (72 bytes): the object, a transform, its channel mask, 4 bytes that an
// emitter position carries after the mask, an index or pair ID, the flags and 2 unused bytes.
#pragma pack(push, 4)
struct GameObjPosition {
  VxGameObjectID gameObjID;
  VxUInt8 transform[48];
  VxUInt32 uChannelMask;
  VxUInt8 extra[4];
  VxUInt32 uIndex;
  VxUInt16 uFlags;
  VxUInt16 uUnused;
};
#pragma pack(pop)
static_assert(sizeof(GameObjPosition) == 72, "position record");
static_assert(sizeof(VxWorldTransform) == 48, "world transform");
static_assert(sizeof(VxChannelEmitter) == 56, "emitter position entry: transform, mask, 4 bytes");

enum : VxUInt16 {
  kFlagEmitter = 1,
  kFlagListener = 2,
  kFlagRay = 4,
  kFlagDistanceReference = 8,
};
constexpr VxUInt32 kAllOnes = 0xFFFFFFFFu;
constexpr VxUInt8 kRaySkipCategoryBit = 0x20;  // rays the registry reports twice (hook and API)

typedef VxSet<VxGameObjectID, VxArrayAllocatorNoAlign<VxMemID_Profiler>> GameObjectSet;
typedef VxArray<GameObjPosition, const GameObjPosition&, VxArrayAllocatorNoAlign<VxMemID_Profiler>> PositionArray;

// Marked since the last report; lives from load to the monitor's end.
GameObjectSet s_changed;

VxWorldTransform TransformOf(const GameObjPosition& in_rec) {
  VxWorldTransform t;
  std::memcpy(&t, in_rec.transform, sizeof(t));
  return t;
}

// The first record from in_uFirst of the object at that transform, or null.
GameObjPosition* Find(PositionArray& io_records, VxUInt32 in_uFirst, VxGameObjectID in_id, const VxWorldTransform& in_t) {
  for (VxUInt32 i = in_uFirst; i < io_records.Length(); ++i)
    if (io_records[i].gameObjID == in_id && VxMath::CompareVxWorldTransform(TransformOf(io_records[i]), in_t))
      return &io_records[i];
  return nullptr;
}

// Appends a record; one that cannot be had for lack of memory is left out.
void Append(PositionArray& io_records, VxGameObjectID in_id, const VxWorldTransform& in_t, VxUInt32 in_uMask,
            VxUInt32 in_uIndex, VxUInt16 in_uFlags, const VxUInt8* in_pExtra = nullptr) {
  GameObjPosition* p = io_records.AddLast();
  if (!p) return;
  std::memset(p, 0, sizeof(*p));
  p->gameObjID = in_id;
  std::memcpy(p->transform, &in_t, sizeof(in_t));
  p->uChannelMask = in_uMask;
  if (in_pExtra) std::memcpy(p->extra, in_pExtra, 4);
  p->uIndex = in_uIndex;
  p->uFlags = in_uFlags;
}

// The emitter positions of one object and its rays toward its connected listeners; adds those
// listeners to the set.
void AddEmitterRecords(CVxRegisteredObj* in_pObj, PositionArray& io_records, GameObjectSet& io_listeners) {
  const CVxEmitter* pEmitter = in_pObj->GetEmitter();
  if (!pEmitter) return;
  const VxGameObjectID id = in_pObj->ID();
  const VxUInt32 uFirst = io_records.Length();
  const VxPositionStore& store = pEmitter->GetPosition();
  for (VxUInt32 i = 0; i < store.GetNumPosition(); ++i) {
    const VxChannelEmitter& pos = store.GetPositions()[i];
    const VxUInt8* pExtra = reinterpret_cast<const VxUInt8*>(&pos) + offsetof(VxChannelEmitter, uInputChannels) + 4;
    Append(io_records, id, pos.position, pos.uInputChannels, i, kFlagEmitter, pExtra);
  }
  const CVxVolumeRayComponent* pRays = in_pObj->GetComponent<CVxVolumeRayComponent>();
  if (!pRays) return;
  const VxRayVolumeDataArray& rays = pRays->GetRays();
  const auto& cats = pRays->GetCategories();
  const VxListenerSet& connected = in_pObj->GetListeners();
  for (VxUInt32 j = 0; j < rays.Length(); ++j) {
    const VxRayVolumeData& ray = rays[j];
    if (j < cats.Length() && (cats[j] & kRaySkipCategoryBit)) continue;
    if (!connected.Exists(ray.ListenerID())) continue;
    if (GameObjPosition* pRec = Find(io_records, uFirst, id, ray.Emitter())) {
      if (pRec->uIndex == kAllOnes) pRec->uIndex = ray.ID();
      pRec->uFlags |= kFlagRay;
    } else {
      Append(io_records, id, ray.Emitter(), ray.ChannelMask(), ray.ID(), kFlagRay);
    }
    io_listeners.Set(ray.ListenerID());
  }
}

// A listener's record (flag 2, and 8 without a distance probe) and its probe's (flag 8).
void AddListenerRecords(VxGameObjectID in_id, PositionArray& io_records) {
  const CVxListener* pListener = CVxListener::GetListenerData(in_id);
  if (!pListener) return;
  const bool bProbe = pListener->DistanceProbeEnabled();
  const VxUInt16 uFlags = (VxUInt16)(kFlagListener | (bProbe ? 0 : kFlagDistanceReference));
  if (GameObjPosition* pRec = Find(io_records, 0, in_id, pListener->GetTransform()))
    pRec->uFlags |= uFlags;
  else
    Append(io_records, in_id, pListener->GetTransform(), kAllOnes, 0, uFlags);
  if (!bProbe || !g_pRegistryMgr) return;
  const VxGameObjectID probeID = pListener->GetDistanceProbeGameObject();
  const CVxRegisteredObj* pProbe = g_pRegistryMgr->GetObj(probeID);
  const CVxEmitter* pEmitter = pProbe ? pProbe->GetEmitter() : nullptr;
  if (!pEmitter || pEmitter->GetPosition().GetNumPosition() == 0) return;
  const VxWorldTransform& t = pEmitter->GetPosition().GetPositions()[0].position;
  if (GameObjPosition* pRec = Find(io_records, 0, probeID, t))
    pRec->uFlags |= kFlagDistanceReference;
  else
    Append(io_records, probeID, t, kAllOnes, 0, kFlagDistanceReference);
}

}  // namespace

void VxMonitor::AddChangedGameObject(VxGameObjectID in_id) {
  if (!IsMonitoring(VxMonitorData::MonitorDataGameObjPosition)) return;
  s_changed.Set(in_id);
}

VxUInt32 VxMonitor::NumChangedGameObjects() { return s_changed.Length(); }

void VxMonitor::RecapRegisteredObjectPositions() {
  if (g_pRegistryMgr) g_pRegistryMgr->ForEach([](CVxRegisteredObj* in_p) { s_changed.Set(in_p->ID()); });
  PostChangedGameObjPositions();
}

void VxMonitor::TermChangedGameObjects() { s_changed.Term(); }

void VxMonitor::PostChangedGameObjPositions() {
  PositionArray records;
  GameObjectSet listeners;
  if (g_pRegistryMgr) {
    // The listeners of the marked objects, and the objects that are listeners themselves.
    for (VxUInt32 i = 0; i < s_changed.Length(); ++i) {
      CVxRegisteredObj* pObj = g_pRegistryMgr->GetObj(s_changed[i]);
      if (!pObj) continue;
      if (pObj->GetListener()) listeners.Set(pObj->ID());
      const VxListenerSet& associated = pObj->GetListeners();
      for (VxUInt32 j = 0; j < associated.Length(); ++j) listeners.Set(associated[j]);
    }
    for (VxUInt32 i = 0; i < listeners.Length(); ++i) s_changed.Set(listeners[i]);
    records.Reserve(4 * s_changed.Length());
    for (VxUInt32 i = 0; i < s_changed.Length(); ++i) {
      if (s_changed[i] == VX_INVALID_GAME_OBJECT) continue;
      if (CVxRegisteredObj* pObj = g_pRegistryMgr->GetObj(s_changed[i])) AddEmitterRecords(pObj, records, listeners);
    }
    for (VxUInt32 i = 0; i < listeners.Length(); ++i) AddListenerRecords(listeners[i], records);
  }
  if (records.Length() != 0) {
    const VxUInt32 uCount = records.Length();
    VxProfileDataCreator creator(VxMonitorData::MonitorDataGameObjPosition, 8 + (VxUInt32)sizeof(GameObjPosition) * uCount);
    if (VxUInt8* p = creator.Bytes()) {
      std::memcpy(p + 4, &uCount, 4);
      std::memcpy(p + 8, &records[0], sizeof(GameObjPosition) * uCount);
    }
  }
  records.Term();
  listeners.Term();
  s_changed.RemoveAll();
}
