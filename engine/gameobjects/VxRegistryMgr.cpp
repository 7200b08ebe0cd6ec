/*
 * Holds registered objects in a chained hash table keyed by ID, and the emitters of active objects
 * in a second one keyed by address; both chain through links stored in the elements. The setters
 * look up the object, change its emitter, listener or connected-listeners component, then hand the
 * resulting listener set to the emitter. Changes that can alter the emitter-listener paths also
 * recompute the implicit solos. The registry owns one reference per object, so an object held
 * elsewhere can outlive its table entry, whereas the active table holds plain pointers and relies
 * on emitters being taken out in time.
 */
#include "gameobjects/VxRegistryMgr.h"
#include "gameobjects/VxVolumeRayComponent.h"

#include <cstdint>
#include <cstring>

#include "hierarchy/VxParameterNodeBase.h"
#include "lower/VxLEngine.h"  // g_pipelineCoreFrequency
#include "memory/VxMemoryMgr.h"
#include "monitor/VxDeltaMonitor.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorData.h"
#include "soundengine/VxSoundEngineReport.h"

CVxRegistryMgr* g_pRegistryMgr = nullptr;
VxUInt32 CVxRegistryMgr::g_uSoloGameObjCount = 0;
VxUInt32 CVxRegistryMgr::g_uMuteGameObjCount = 0;

// Touches the counts alone; the marks in the objects stay set. ClearMonitoringSoloMuteGameObj is
// the call that removes the marks.
void CVxRegistryMgr::ResetMonitoringMuteSolo() {
  g_uSoloGameObjCount = 0;
  g_uMuteGameObjCount = 0;
  CVxParameterNodeBase::SetMonitoringMuteSoloDirty();
}

// Going through the setters lowers the engine-wide counts and withdraws the implicit solos along
// the paths as well. Nothing is posted for the objects.
void CVxRegistryMgr::ClearMonitoringSoloMuteGameObj() {
  ForEach([](CVxRegisteredObj* in_p) {
    in_p->MuteGameObject(false, false);
    in_p->SoloGameObject(false, false);
  });
}

namespace {
const VxUInt32 kPrimes[] = {29, 53, 97, 193, 389, 769, 1543, 3079, 6151, 12289, 24593, 49157, 98317, 196613};
// Gives the first listed prime strictly above the input, so 29 leads to 53 and 128 to 193. From
// 196613 on it returns the input itself, which callers read as "no larger table".
VxUInt32 NextPrime(VxUInt32 in_u) {
  for (VxUInt32 p : kPrimes)
    if (p > in_u) return p;
  return in_u;
}
// Mixes the address bits so that a modulo spreads aligned pointers, whose low bits barely differ,
// over the buckets.
VxUInt32 Murmur32(std::uintptr_t in_u) {
  VxUInt32 h = (VxUInt32)(in_u ^ (in_u >> 32));
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}
void PostRegistration(CVxRegisteredObj* in_pObj, bool in_bRegistered, const char* in_pszName) {
  // A null name clears the name flag, while an empty string still sets it. The solo and mute marks
  // are reported only for a registration; an unregistration sends them all as false.
  const bool bName = in_pszName != nullptr;
  VxMonitor::Monitor_ObjectRegistration(
      VxMonitorData::MakeObjRegFlags(in_bRegistered, in_bRegistered && in_pObj->IsSoloExplicit(), in_bRegistered && in_pObj->IsSoloImplicit(),
                      in_bRegistered && in_pObj->IsMute(), bName),
      in_pObj->ID(), bName ? in_pszName : "");
}
}  // namespace

// Reports success even without a registry or an object; nothing is tracked then.
VXRESULT RegisterGameObjectAsActive(CVxGameObject* in_pObj) {
  if (g_pRegistryMgr && in_pObj) g_pRegistryMgr->RegisterObjectAsActive(in_pObj);
  return VX_Success;
}
void UnregisterGameObjectAsActive(CVxGameObject* in_pObj) {
  if (!in_pObj) return;
  // Built-in parameters nobody reads any more stop being fed.
  if (CVxVolumeRayComponent* pRays = in_pObj->GetComponent<CVxVolumeRayComponent>()) pRays->ResetBuiltInUsage();
  if (g_pRegistryMgr) g_pRegistryMgr->UnregisterObjectAsActive(in_pObj);
}

CVxRegistryMgr::AttenuationPreviewTransport CVxRegistryMgr::m_preview;

VXRESULT CVxRegistryMgr::Init() {
  // A repeated call ends here, which lets RegisterObjectAsActive call Init on demand when there
  // are no active buckets yet.
  if (m_ppActive) return VX_Success;
  const VXRESULT eList = m_modifiedNodes.Reserve(8);
  if (eList != VX_Success) return eList;
  m_ppActive = static_cast<CVxEmitter**>(VxAlloc(VxMemID_GameObject, 128 * sizeof(CVxEmitter*)));
  if (!m_ppActive) return VX_InsufficientMemory;
  for (VxUInt32 i = 0; i < 128; ++i) m_ppActive[i] = nullptr;
  m_uActiveBuckets = 128;
  // The default listener set, which every object without its own follows, exists from the start
  // so that reading it never allocates.
  if (!CVxConnectedListeners::GetDefault()) return VX_InsufficientMemory;
  return VX_Success;
}

void CVxRegistryMgr::Term() {
  UnregisterAll();
  // UnregisterAll passes over the transport object, so it is removed by ID here, while the table
  // still exists.
  UnregisterObject(kTransportGameObject);
  if (m_ppBuckets) VxFree(VxMemID_GameObject, m_ppBuckets);
  m_ppBuckets = nullptr;
  // With zero buckets GetObj finds nothing and a later Insert starts again from 29.
  m_uBuckets = m_uCount = 0;
  // Objects still held elsewhere leave the set when they go: they are told they left it.
  for (VxUInt32 b = 0; b < m_uActiveBuckets; ++b)
    for (CVxEmitter* p = m_ppActive[b]; p;) {
      // The successor is read first because the next line cuts the link.
      CVxEmitter* pNext = p->pNextItemActive;
      p->pNextItemActive = nullptr;
      // UnregisterObjectAsActive tests this flag, so a late call for such an emitter returns
      // before it looks for a chain.
      p->bInActiveSet = false;
      p = pNext;
    }
  if (m_ppActive) VxFree(VxMemID_GameObject, m_ppActive);
  m_ppActive = nullptr;
  m_uActiveBuckets = m_uNumActive = 0;
  CVxConnectedListeners::TermDefault();
  m_modifiedNodes.Term();
  m_preview = AttenuationPreviewTransport();
  CVxListener::ForgetMoved();
}

void CVxRegistryMgr::EnsureListenersExist(const VxListenerSet& in_listeners) {
  for (VxUInt32 i = 0; i < in_listeners.Length(); ++i) EnsureListenerExists(in_listeners[i], "");
}

// A linear search keeps a node from being listed twice; reporting a listed node again succeeds
// without adding anything.
VXRESULT CVxRegistryMgr::SetNodeIDAsModified(VxUniqueID in_nodeID, bool in_bIsBus) {
  const VexloObjectIDext node{in_nodeID, in_bIsBus};
  for (VxUInt32 i = 0; i < m_modifiedNodes.Length(); ++i)
    if (m_modifiedNodes[i] == node) return VX_Success;
  return m_modifiedNodes.AddLast(node) ? VX_Success : VX_Fail;
}

void CVxRegistryMgr::SetAttenuationPreview(VxReal32 in_fDistance, VxReal32 in_fEmitterAngle, VxReal32 in_fObstruction,
                                           VxReal32 in_fOcclusion, VxReal32 in_fDiffraction, VxReal32 in_fTransmissionLoss) {
  m_preview.fDistance = in_fDistance;
  m_preview.fEmitterAngle = in_fEmitterAngle;
  m_preview.fObstruction = in_fObstruction;
  m_preview.fOcclusion = in_fOcclusion;
  m_preview.fDiffraction = in_fDiffraction;
  m_preview.fTransmissionLoss = in_fTransmissionLoss;
  RefreshTransportRays(true);
}

void CVxRegistryMgr::ResetAttenuationPreview() {
  m_preview = AttenuationPreviewTransport();
  RefreshTransportRays(false);
}

// Switches the transport object between preview rays and API rays. Entering the preview creates
// the ray component if needed and installs the hook; leaving it only looks the component up, since
// without one there is no hook to remove.
void CVxRegistryMgr::RefreshTransportRays(bool in_bPreview) {
  CVxRegisteredObj* pObj = GetObj(kTransportGameObject);
  if (!pObj) return;
  CVxVolumeRayComponent* pRays =
      in_bPreview ? pObj->CreateComponent<CVxVolumeRayComponent>() : pObj->GetComponent<CVxVolumeRayComponent>();
  if (pRays) {
    pRays->SetRayBuilderHook(in_bPreview ? &CVxRegistryMgr::TransportBuildRaysHook : nullptr);
    pRays->SetApiRayBuilding(!in_bPreview);
  }
  if (CVxEmitter* pEmitter = pObj->GetComponent<CVxEmitter>()) {
    // The dirty mark comes first because a preview change moves no position that would set it.
    pEmitter->NotifyPositionDirty();
    pEmitter->UpdateCachedPositions();
  }
}

// Static, so it takes its values from the shared m_preview and ignores the object passed in. The
// ray lies straight ahead on the z axis: a preview distance of 25 places it at (0, 0, 25). When no
// ray can be added, the preview is simply left out.
void CVxRegistryMgr::TransportBuildRaysHook(CVxGameObject*, VxRayBuilder& io_builder) {
  VxRayVolumeData* pRay = io_builder.AddRay(0x10, true);
  if (!pRay) return;
  VxWorldTransform t;
  t.SetPosition(0.0, 0.0, (VxReal64)m_preview.fDistance);
  t.SetOrientation(VxVector{0.0f, 0.0f, 1.0f}, VxVector{0.0f, 1.0f, 0.0f});
  VxGameRayParams params;
  params.occlusion = m_preview.fOcclusion;
  params.obstruction = m_preview.fObstruction;
  pRay->UpdateSpatialAudioRay(t, params, m_preview.fDiffraction, m_preview.fTransmissionLoss, 1.0f, kTransportGameObject,
                              0xFFFFFFFFu, 0);
  // Written after UpdateSpatialAudioRay so that the preview's own distance and angle are the
  // values that remain.
  pRay->SetDistance(m_preview.fDistance);
  pRay->SetEmitterAngle(m_preview.fEmitterAngle);
}

bool CVxRegistryMgr::Insert(CVxRegisteredObj* in_pObj) {
  // Grows at 90 percent load. With 29 buckets the limit is 26, so the 27th object moves the table
  // to 53. At the largest prime the size stays and the chains lengthen.
  if (!m_uBuckets || m_uCount + 1 > (VxUInt32)(0.9 * m_uBuckets)) {
    const VxUInt32 uNew = m_uBuckets ? NextPrime(m_uBuckets) : 29;
    if (uNew != m_uBuckets) {
      CVxRegisteredObj** pp = static_cast<CVxRegisteredObj**>(VxAlloc(VxMemID_GameObject, uNew * sizeof(CVxRegisteredObj*)));
      // A failed allocation is fatal only for the very first table; otherwise the object goes into
      // the old one, whose chains just get longer.
      if (pp) {
        for (VxUInt32 i = 0; i < uNew; ++i) pp[i] = nullptr;
        for (VxUInt32 b = 0; b < m_uBuckets; ++b)
          for (CVxRegisteredObj* p = m_ppBuckets[b]; p;) {
            // Relinking overwrites pNextInTable, so the old successor has to be saved before it.
            CVxRegisteredObj* pNext = p->pNextInTable;
            const VxUInt32 k = (VxUInt32)p->ID() % uNew;
            p->pNextInTable = pp[k];
            pp[k] = p;
            p = pNext;
          }
        if (m_ppBuckets) VxFree(VxMemID_GameObject, m_ppBuckets);
        m_ppBuckets = pp;
        m_uBuckets = uNew;
      } else if (!m_uBuckets) {
        return false;
      }
    }
  }
  // The bucket is the ID cast to VxUInt32, modulo the bucket count. The rehash above,
  // RemoveFromTable and GetObj use the same formula and must change with it, or objects can no
  // longer be found.
  const VxUInt32 k = (VxUInt32)in_pObj->ID() % m_uBuckets;
  in_pObj->pNextInTable = m_ppBuckets[k];
  m_ppBuckets[k] = in_pObj;
  ++m_uCount;
  return true;
}

void CVxRegistryMgr::RemoveFromTable(CVxRegisteredObj* in_pObj) {
  if (!m_uBuckets) return;
  // Walks the links rather than the objects, so the head of a chain and an inner element are
  // unlinked the same way. An object that is not in the chain leaves the count alone.
  CVxRegisteredObj** pp = &m_ppBuckets[(VxUInt32)in_pObj->ID() % m_uBuckets];
  for (; *pp; pp = &(*pp)->pNextInTable)
    if (*pp == in_pObj) {
      *pp = in_pObj->pNextInTable;
      in_pObj->pNextInTable = nullptr;
      --m_uCount;
      return;
    }
}

// The pointer comes without a reference, so it is good only while the registry, or someone else,
// keeps the object. Use GetObjAndAddref to hold it longer.
CVxRegisteredObj* CVxRegistryMgr::GetObj(VxGameObjectID in_id) const {
  if (!m_uBuckets) return nullptr;
  for (CVxRegisteredObj* p = m_ppBuckets[(VxUInt32)in_id % m_uBuckets]; p; p = p->pNextInTable)
    if (p->ID() == in_id) return p;
  return nullptr;
}

// The caller owns the added reference and has to release it. With it the object survives
// UnregisterObject, which gives up only the registry's own.
CVxRegisteredObj* CVxRegistryMgr::GetObjAndAddref(VxGameObjectID in_id) const {
  CVxRegisteredObj* p = GetObj(in_id);
  if (p) p->AddRef();
  return p;
}

// An invalid ID returns null silently and an unknown one returns null with an error. An object
// that is not an emitter is reported too but still returned, so a non-null result does not prove
// that GetEmitter will give one.
CVxRegisteredObj* CVxRegistryMgr::GetAndValidateGameObjEmitter(VxGameObjectID in_id, VxPlayingID in_playingID,
                                                               VxUniqueID in_eventID, const char* in_pszFunc) {
  if (in_id == VX_INVALID_GAME_OBJECT) return nullptr;
  CVxRegisteredObj* pObj = GetObj(in_id);
  const VX::Monitor::MsgContext ctx(in_playingID, in_id, in_eventID);
  if (!pObj) {
    VX::SoundEngine::Report::PostString(VX::Monitor::ErrorCode_UnknownGameObject, VX::Monitor::ErrorLevel_Error, in_pszFunc, ctx);
    return nullptr;
  }
  if (!pObj->HasEmitter())
    VX::SoundEngine::Report::PostString(VX::Monitor::ErrorCode_GameObjectIsNotEmitter, VX::Monitor::ErrorLevel_Error, in_pszFunc,
                                        ctx);
  return pObj;
}

// Registering a known ID again keeps its object, adds the emitter if it is missing, and posts the
// registration once more. The call fails when the object ends up as neither emitter nor listener.
VXRESULT CVxRegistryMgr::RegisterObject(VxGameObjectID in_id, const char* in_pszName) {
  CVxRegisteredObj* pObj = GetObj(in_id);
  bool bNew = false;
  if (!pObj) {
    pObj = VxNew(VxMemID_GameObject, CVxRegisteredObj(in_id));
    if (!pObj) return VX_Fail;
    if (!Insert(pObj)) {
      VxDelete(VxMemID_GameObject, pObj);
      return VX_Fail;
    }
    bNew = true;
  }
  // Must precede the HasEmitter test: an unmanaged object counts as an emitter, so a new one would
  // skip the creation below.
  pObj->SetEmitterManaged();
  if (!pObj->HasEmitter()) {
    if (CVxEmitter* pEmitter = pObj->CreateComponent<CVxEmitter>()) {
      pEmitter->SetPosition(&VxPositionStore::GetDefaultPosition(), 1, 0);
      // An object that became active before it had an emitter was passed over by
      // RegisterObjectAsActive, so it joins the active set now.
      if (pObj->IsActive()) RegisterObjectAsActive(pObj);
    }
  }
  // A listener set that already names the ID makes it a listener.
  bool bListener = false;
  for (auto* p = CVxConnectedListeners::Begin(); p; p = p->Next())
    if (static_cast<CVxConnectedListeners*>(p)->GetListeners().Exists(in_id)) {
      bListener = pObj->GetOrCreateListener() != nullptr;
      break;
    }
  if (!pObj->HasEmitter() && !bListener) {
    // Only an object made by this call is taken back, and it leaves its chain before deletion so
    // that no link points to freed memory. An object known before stays registered although the
    // call fails.
    if (bNew) {
      RemoveFromTable(pObj);
      VxDelete(VxMemID_GameObject, pObj);
    }
    return VX_Fail;
  }
  // A new object on the paths of a soloed one is soloed implicitly at once.
  if (IsMonitoringSoloActive()) pObj->UpdateImplicitSolo(false);
  PostRegistration(pObj, true, in_pszName);
  return VX_Success;
}

// Clearing the solo while the object is still intact also takes back the implicit solos it gave to
// others on its paths. After RemoveFromTable a lookup of the ID fails, even if someone still holds
// the object.
VXRESULT CVxRegistryMgr::UnregisterObject(VxGameObjectID in_id) {
  CVxRegisteredObj* pObj = GetObj(in_id);
  if (!pObj) return VX_IDNotFound;
  // The engine-wide counts must not keep an object that is gone.
  pObj->SoloGameObject(false, true);
  pObj->MuteGameObject(false, true);
  RemoveFromTable(pObj);
  pObj->SetRegistered(false);
  PostRegistration(pObj, false, "");
  // Comes last because it may destroy the object, whose ID the post above still reads.
  pObj->Release();
  return VX_Success;
}

// Removes the objects except the transport one and those in in_pKeep, which may be null. The link
// pointer advances only past kept objects: in a chain A, B, C with B kept, the head first moves to
// B, then pp steps to B's link, and removing C ends the chain there.
void CVxRegistryMgr::UnregisterAll(const VxListenerSet* in_pKeep) {
  for (VxUInt32 b = 0; b < m_uBuckets; ++b) {
    CVxRegisteredObj** pp = &m_ppBuckets[b];
    while (*pp) {
      CVxRegisteredObj* pObj = *pp;
      if (pObj->ID() == kTransportGameObject || (in_pKeep && in_pKeep->Exists(pObj->ID()))) {
        pp = &pObj->pNextInTable;
        continue;
      }
      pObj->SoloGameObject(false, true);
      pObj->MuteGameObject(false, true);
      pObj->SetRegistered(false);
      PostRegistration(pObj, false, "");
      *pp = pObj->pNextInTable;
      pObj->pNextInTable = nullptr;
      --m_uCount;
      pObj->Release();
    }
  }
}

// Needs a non-zero bucket count, which IsEmitterActive checks first. The hash has to match the one
// RegisterObjectAsActive stores in uActiveHash.
VxUInt32 CVxRegistryMgr::ActiveBucket(const CVxEmitter* in_p) const {
  return Murmur32(reinterpret_cast<std::uintptr_t>(in_p)) % m_uActiveBuckets;
}

bool CVxRegistryMgr::IsEmitterActive(const CVxEmitter* in_pEmitter) const {
  if (!m_uActiveBuckets || !in_pEmitter) return false;
  for (CVxEmitter* p = m_ppActive[ActiveBucket(in_pEmitter)]; p; p = p->pNextItemActive)
    if (p == in_pEmitter) return true;
  return false;
}

// Returns false with the old table untouched when no larger prime is listed or memory is short.
// Emitters are relinked by their stored hash, so nothing is hashed again.
bool CVxRegistryMgr::GrowActive() {
  const VxUInt32 uNew = NextPrime(m_uActiveBuckets);
  if (uNew == m_uActiveBuckets) return false;
  CVxEmitter** pp = static_cast<CVxEmitter**>(VxAlloc(VxMemID_GameObject, uNew * sizeof(CVxEmitter*)));
  if (!pp) return false;
  for (VxUInt32 i = 0; i < uNew; ++i) pp[i] = nullptr;
  const VxUInt32 uOld = m_uActiveBuckets;
  CVxEmitter** ppOld = m_ppActive;
  m_ppActive = pp;
  m_uActiveBuckets = uNew;
  for (VxUInt32 b = 0; b < uOld; ++b)
    for (CVxEmitter* p = ppOld[b]; p;) {
      CVxEmitter* pNext = p->pNextItemActive;
      const VxUInt32 k = p->uActiveHash % m_uActiveBuckets;
      p->pNextItemActive = m_ppActive[k];
      m_ppActive[k] = p;
      p = pNext;
    }
  VxFree(VxMemID_GameObject, ppOld);
  return true;
}

// Does nothing for an object without an emitter or with one already in the set; a second insertion
// would overwrite its link and break the chain. No reference is taken, so the emitter must be
// unregistered before it is destroyed.
void CVxRegistryMgr::RegisterObjectAsActive(CVxGameObject* in_pObj) {
  CVxEmitter* pEmitter = in_pObj->GetComponent<CVxEmitter>();
  if (!pEmitter || pEmitter->bInActiveSet) return;
  if (!m_uActiveBuckets && Init() != VX_Success) return;
  // With 128 buckets the limit is 115, so the 116th emitter moves the table to 193. Growth has to
  // come before the bucket is computed, since it changes the modulus.
  if (m_uNumActive + 1 > (VxUInt32)(0.9 * m_uActiveBuckets)) GrowActive();  // a failed growth keeps the chains longer
  pEmitter->uActiveHash = Murmur32(reinterpret_cast<std::uintptr_t>(pEmitter));
  const VxUInt32 k = pEmitter->uActiveHash % m_uActiveBuckets;
  pEmitter->pNextItemActive = m_ppActive[k];
  pEmitter->bInActiveSet = true;
  m_ppActive[k] = pEmitter;
  ++m_uNumActive;
}

void CVxRegistryMgr::UnregisterObjectAsActive(CVxGameObject* in_pObj) {
  CVxEmitter* pEmitter = in_pObj->GetComponent<CVxEmitter>();
  if (!pEmitter || !pEmitter->bInActiveSet || !m_uActiveBuckets) return;
  // Uses the hash stored at insertion, which leads to the right chain after any growth because
  // GrowActive relinks by the same value.
  for (CVxEmitter** pp = &m_ppActive[pEmitter->uActiveHash % m_uActiveBuckets]; *pp; pp = &(*pp)->pNextItemActive)
    if (*pp == pEmitter) {
      *pp = pEmitter->pNextItemActive;
      pEmitter->pNextItemActive = nullptr;
      pEmitter->bInActiveSet = false;
      --m_uNumActive;
      return;
    }
}

// Visits all tracked emitters, not just active ones, and marks those that send to at least one
// moved listener. Nothing is recomputed here; only the dirty mark is set.
void CVxRegistryMgr::NotifyListenerPosChanged(const VxListenerSet& in_moved) {
  if (in_moved.Length() == 0) return;
  for (auto* p = CVxEmitter::Begin(); p; p = p->Next()) {
    CVxEmitter* pEmitter = static_cast<CVxEmitter*>(p);
    const CVxRegisteredObj* pOwner = static_cast<const CVxRegisteredObj*>(pEmitter->GetOwner());
    VX_ASSERT(pOwner);
    if (!pOwner) continue;
    const VxListenerSet& set = pOwner->GetListeners();
    // Both sets are sorted: a merge walk finds a shared ID.
    VxUInt32 i = 0, j = 0;
    // With {2, 5, 9} against {4, 5}, 2 is below 4 and advances i, 5 is above 4 and advances j,
    // then 5 matches. One match is enough, hence the break. Unsorted sets could step past a shared
    // ID.
    while (i < set.Length() && j < in_moved.Length()) {
      if (set[i] == in_moved[j]) {
        pEmitter->NotifyPositionDirty();
        break;
      }
      if (set[i] < in_moved[j])
        ++i;
      else
        ++j;
    }
  }
}

// The first pass reaches emitters whose owner is a listener even when they are not active; one
// that is also active is met again in the second pass.
void CVxRegistryMgr::UpdateGameObjectPositions() {
  ++m_uPositionUpdates;
  for (auto* p = CVxListener::Begin(); p; p = p->Next()) {
    CVxGameObject* pOwner = static_cast<CVxListener*>(p)->GetOwner();
    if (CVxEmitter* pEmitter = pOwner ? pOwner->GetComponent<CVxEmitter>() : nullptr) pEmitter->UpdateCachedPositions();
  }
  for (VxUInt32 b = 0; b < m_uActiveBuckets; ++b)
    for (CVxEmitter* p = m_ppActive[b]; p; p = p->pNextItemActive) p->UpdateCachedPositions();
}

// Returns a copy, or a default item when the object, its history or the node entry is missing.
// Reading does not create the history component, whereas SetSwitchHistItem does.
VxSwitchHistItem CVxRegistryMgr::GetSwitchHistItem(CVxRegisteredObj* in_pObj, VxUInt32 in_nodeID) {
  const CVxSwitchHistory* p = in_pObj ? in_pObj->GetComponent<CVxSwitchHistory>() : nullptr;
  const VxSwitchHistItem* pItem = p ? p->History.Exists(in_nodeID) : nullptr;
  return pItem ? *pItem : VxSwitchHistItem();
}

VXRESULT CVxRegistryMgr::SetSwitchHistItem(CVxRegisteredObj* in_pObj, VxUInt32 in_nodeID, const VxSwitchHistItem& in_item) {
  CVxSwitchHistory* p = in_pObj ? in_pObj->CreateComponent<CVxSwitchHistory>() : nullptr;
  return p && p->History.Set(in_nodeID, in_item) ? VX_Success : VX_Fail;
}

// A null object means the node is dropped from all tracked histories. Having nothing to remove is
// still a success.
VXRESULT CVxRegistryMgr::ClearSwitchHist(VxUInt32 in_nodeID, CVxRegisteredObj* in_pObj) {
  if (in_pObj) {
    if (CVxSwitchHistory* p = in_pObj->GetComponent<CVxSwitchHistory>()) p->History.Unset(in_nodeID);
  } else {
    for (auto* p = CVxSwitchHistory::Begin(); p; p = p->Next()) static_cast<CVxSwitchHistory*>(p)->History.Unset(in_nodeID);
  }
  return VX_Success;
}

VXRESULT CVxRegistryMgr::SetSwitchDormant(CVxRegisteredObj* in_pObj, VxUInt32 in_nodeID, VxUInt32 in_switch) {
  CVxSwitchHistory* p = in_pObj ? in_pObj->CreateComponent<CVxSwitchHistory>() : nullptr;
  if (!p) return VX_Fail;
  // An existing entry is advanced in place through the pointer; a node seen for the first time
  // gets a fresh item that holds just the switch.
  if (VxSwitchHistItem* pItem = p->History.Exists(in_nodeID)) {
    pItem->IncrementPlayback(in_switch);
    return VX_Success;
  }
  VxSwitchHistItem item;
  item.LastSwitch = in_switch;
  return p->History.Set(in_nodeID, item) ? VX_Success : VX_Fail;
}

VXRESULT CVxRegistryMgr::SetPosition(VxGameObjectID in_id, const VxWorldTransform* in_pPositions, VxUInt32 in_uCount,
                                     VxUInt32 in_eType, VxUInt8 in_uFlags) {
  // Checked before any allocation, so an unknown ID fails at once and costs no memory.
  if (!GetObj(in_id)) return VX_Fail;
  VxChannelEmitter aLocal[8];
  VxChannelEmitter* p = aLocal;
  // Up to eight positions fit in the stack array; a ninth sends the whole list to the heap.
  if (in_uCount > 8) {
    p = static_cast<VxChannelEmitter*>(VxAlloc(VxMemID_Processing, in_uCount * sizeof(VxChannelEmitter)));
    if (!p) return VX_Success;  // the positions are not stored, as when the store cannot grow
  }
  for (VxUInt32 i = 0; i < in_uCount; ++i) {
    p[i].position = in_pPositions[i];
    // Plain transforms carry no channel information, so the entries all get the same mask.
    p[i].uInputChannels = 0x3FF3F;
  }
  const VXRESULT r = SetPosition(in_id, p, in_uCount, in_eType, in_uFlags);
  if (p != aLocal) VxFree(VxMemID_Processing, p);
  return r;
}

// Unpacks raw records of 56 bytes, each a transform followed directly by a 32-bit channel mask;
// record 2 starts at byte 112. The stride is fixed and does not follow sizeof(VxChannelEmitter).
// Copying with memcpy puts no alignment demand on the caller's buffer.
VXRESULT CVxRegistryMgr::SetPositionItems(VxGameObjectID in_id, const void* in_pItems, VxUInt32 in_uCount, VxUInt32 in_eType,
                                          VxUInt8 in_uFlags) {
  if (!GetObj(in_id)) return VX_Fail;
  VxChannelEmitter* p = in_uCount ? static_cast<VxChannelEmitter*>(VxAlloc(VxMemID_Processing, in_uCount * sizeof(VxChannelEmitter)))
                                  : nullptr;
  // Zero items are valid and pass on a null array; only a failed allocation for a non-zero count
  // stops here.
  if (in_uCount && !p) return VX_Success;
  const VxUInt8* pBytes = static_cast<const VxUInt8*>(in_pItems);
  for (VxUInt32 i = 0; i < in_uCount; ++i) {
    memcpy(&p[i].position, pBytes + 56 * i, sizeof(VxWorldTransform));
    memcpy(&p[i].uInputChannels, pBytes + 56 * i + sizeof(VxWorldTransform), sizeof(VxUInt32));
  }
  const VXRESULT r = SetPosition(in_id, p, in_uCount, in_eType, in_uFlags);
  if (p) VxFree(VxMemID_Processing, p);
  return r;
}

// Bit 0 of the flags addresses the emitter and bit 1 the listener, so 3 moves both. A missing
// component is skipped and the call still succeeds; only an unknown ID fails.
VXRESULT CVxRegistryMgr::SetPosition(VxGameObjectID in_id, const VxChannelEmitter* in_pPositions, VxUInt32 in_uCount,
                                     VxUInt32 in_eType, VxUInt8 in_uFlags) {
  CVxRegisteredObj* pObj = GetObj(in_id);
  if (!pObj) return VX_Fail;
  if ((in_uFlags & 1) && pObj->GetEmitter()) pObj->GetEmitter()->SetPosition(in_pPositions, in_uCount, in_eType);
  // With the listener bit, the object's listener (when it is one) takes the first transform.
  if ((in_uFlags & 2) && in_uCount > 0 && pObj->GetListener()) pObj->GetListener()->SetPosition(in_pPositions[0].position);
  return VX_Success;
}

VXRESULT CVxRegistryMgr::SetGameObjectScalingFactor(VxGameObjectID in_id, VxReal32 in_fFactor) {
  CVxRegisteredObj* pObj = GetObj(in_id);
  if (!pObj) return VX_IDNotFound;
  if (pObj->GetEmitter()) pObj->GetEmitter()->SetScalingFactor(in_fFactor);
  if (pObj->GetListener()) pObj->GetListener()->SetScalingFactor(in_fFactor);
  return VX_Success;
}

VXRESULT CVxRegistryMgr::SetDistanceProbe(VxGameObjectID in_listener, VxGameObjectID in_probe) {
  CVxRegisteredObj* pObj = GetObj(in_listener);
  if (!pObj) return VX_IDNotFound;
  // The invalid ID is passed through as the probe without a lookup; any other probe has to be
  // registered.
  if (in_probe != VX_INVALID_GAME_OBJECT && !GetObj(in_probe)) return VX_IDNotFound;
  if (CVxListener* pListener = pObj->GetOrCreateListener()) pListener->SetDistanceProbe(in_probe);
  return VX_Success;
}

namespace {
// The user gains just set, each written (forced) into the profiler's delta log.
void LogOutputBusVolume(VxGameObjectID in_emitter, const CVxConnectedListeners& in_c, VxGameObjectID in_listener,
                        VxReal32 in_fGain) {
  if (!VxDeltaMonitorEnabled::Enabled()) return;
  // Every path from here must reach the closing call at the end; a return in between would leave
  // the brace open.
  VxDeltaMonitorEnabled::OpenEmitterListenerBrace(in_emitter, VxDeltaType_ListenerOutputBusVolume, VxDeltaProp_OutputBusVolume);
  if (in_listener != VX_INVALID_GAME_OBJECT) {
    VxDeltaMonitorEnabled::LogListenerDelta(in_listener, true, in_fGain, 1.0f);
  } else {
    // A gain toward all listeners is logged per stored association, with the gain read back from
    // the component. The all-ones entry names no single listener and is left out.
    const CVxLstnrAssocs::Assocs& user = in_c.GetUserAssocs().GetAssocs();
    for (VxUInt32 i = 0; i < user.Length(); ++i)
      if (user[i].key.listenerID != VX_INVALID_GAME_OBJECT)
        VxDeltaMonitorEnabled::LogListenerDelta(user[i].key.listenerID, true, user[i].fGain, 1.0f);
  }
  VxDeltaMonitorEnabled::CloseEmitterListenerBrace();
}
void PostUnknown(VxGameObjectID in_id, const char* in_pszFunc) {
  VX::SoundEngine::Report::PostString(VX::Monitor::ErrorCode_UnknownGameObject, VX::Monitor::ErrorLevel_Error, in_pszFunc,
                                      VX::Monitor::MsgContext(0, in_id));
}
}  // namespace

// Adds a listener component to a registered object but does not register one. An unknown ID is
// only reported, and callers carry on with their own work.
void CVxRegistryMgr::EnsureListenerExists(VxGameObjectID in_listener, const char* in_pszFunc) {
  CVxRegisteredObj* pObj = GetObj(in_listener);
  if (!pObj)
    PostUnknown(in_listener, in_pszFunc);
  else
    pObj->GetOrCreateListener();  // a failure only leaves it without listener data
}

void CVxRegistryMgr::UpdateListeners(VxGameObjectID in_id, const VxListenerSet& in_set, VxUInt32 in_eOperation) {
  CVxRegisteredObj* pObj = GetObj(in_id);
  if (!pObj) {
    PostUnknown(in_id, "");  // the active-listeners record has no API text
    return;
  }
  CVxConnectedListeners* pConnected = pObj->GetOrCreateConnectedListeners();
  if (!pConnected) return;
  // Removal needs no listener component on the other side, so it skips this and reports no unknown
  // IDs.
  if (in_eOperation == VxListenerOp_Set || in_eOperation == VxListenerOp_Add)
    for (VxUInt32 i = 0; i < in_set.Length(); ++i) EnsureListenerExists(in_set[i], "");
  pConnected->Update(in_set, in_eOperation);
  // The set must be updated before the emitter is told, because the emitter receives the result of
  // GetListeners. The solos follow last, since they are counted along the new paths.
  ListenersChanged(pObj);
  RefreshImplicitSolos(true);
}

void CVxRegistryMgr::UpdateDefaultListeners(const VxListenerSet& in_set, VxUInt32 in_eOperation) {
  if (in_eOperation != VxListenerOp_Remove)
    for (VxUInt32 i = 0; i < in_set.Length(); ++i) EnsureListenerExists(in_set[i], "");
  CVxConnectedListeners* pDefault = CVxConnectedListeners::GetDefault();
  if (!pDefault) return;
  pDefault->Update(in_set, in_eOperation);
  // Every emitter that follows one of the default's sets (its listener set was rebuilt).
  for (auto* p = CVxTrackedGameObjComponent<VxGameObjComponentIdx_Emitter>::Begin(); p; p = p->Next()) {
    CVxEmitter* pEmitter = static_cast<CVxEmitter*>(p);
    CVxGameObject* pOwner = pEmitter->GetOwner();
    const CVxConnectedListeners* pOwn = pOwner ? pOwner->GetComponent<CVxConnectedListeners>() : nullptr;
    // Without its own component an emitter takes the default set. With one, it is notified as long
    // as its user or its aux side still follows the default, and it gets its own merged set;
    // overriding both leaves it out.
    if (!pOwn) pEmitter->ListenersChanged(pDefault->GetListeners());
    else if (!pOwn->OverrideUserDefault() || !pOwn->OverrideAuxDefault()) pEmitter->ListenersChanged(pOwn->GetListeners());
  }
  RefreshImplicitSolos(true);
}

void CVxRegistryMgr::ResetListenersToDefault(VxGameObjectID in_id) {
  CVxRegisteredObj* pObj = GetObj(in_id);
  if (!pObj) {
    PostUnknown(in_id, "ResetListenersToDefault");
    return;
  }
  CVxConnectedListeners* pConnected = pObj->GetConnectedListeners();
  // An object without its own component already uses the default set, so there is nothing to reset
  // and none is created.
  if (!pConnected) return;
  pConnected->ResetListenersToDefault();
  ListenersChanged(pObj);
  RefreshImplicitSolos(true);
}

void CVxRegistryMgr::SetGameObjectAuxSendValues(VxGameObjectID in_id, const VxAuxSendValue* in_pValues,
                                                VxUInt32 in_uCount) {
  CVxRegisteredObj* pObj = GetObj(in_id);
  if (!pObj) {
    PostUnknown(in_id, "SetGameObjectAuxSend");
    return;
  }
  CVxConnectedListeners* pConnected = pObj->GetOrCreateConnectedListeners();
  if (!pConnected) return;
  for (VxUInt32 i = 0; i < in_uCount; ++i) {
    VxAuxSendValue v;
    // Works on a local copy, so the caller's array needs no particular alignment.
    memcpy(&v, &in_pValues[i], sizeof(v));
    if (v.listenerID != VX_INVALID_GAME_OBJECT) EnsureListenerExists(v.listenerID, "SetGameObjectAuxSendValues");
  }
  // Gains can change while the set of listeners stays the same, so the emitter is told in both
  // cases and only the solo refresh depends on the result.
  const bool bSetChanged = pConnected->SetAuxGains(in_pValues, in_uCount);
  ListenersChanged(pObj);
  // Sends toward other listeners change the paths a solo follows.
  if (bSetChanged) RefreshImplicitSolos(true);
}

void CVxRegistryMgr::SetGameObjectOutputBusVolume(VxGameObjectID in_emitter, VxGameObjectID in_listener,
                                                  VxReal32 in_fGain) {
  CVxRegisteredObj* pObj = GetObj(in_emitter);
  if (!pObj) {
    PostUnknown(in_emitter, "SetGameObjectOutputBusVolume");
    return;
  }
  CVxConnectedListeners* pConnected = pObj->GetOrCreateConnectedListeners();
  if (!pConnected) return;
  if (in_listener != VX_INVALID_GAME_OBJECT) EnsureListenerExists(in_listener, "SetGameObjectOutputBusVolume");
  // Toward every listener (all ones), or one, stored even when it is not registered.
  if (in_listener == VX_INVALID_GAME_OBJECT)
    pConnected->SetAllUserGains(in_fGain);
  else
    pConnected->SetUserGain(in_listener, in_fGain);
  ListenersChanged(pObj);
  // Logged after the gains are stored, because the all-listeners case reads them back from the
  // component.
  LogOutputBusVolume(in_emitter, *pConnected, in_listener, in_fGain);
}

// An unknown emitter fails, but an unknown listener is only reported and the values still go to
// the emitter. The emitter component is created if the object has none, for instance when it was
// only a listener.
VXRESULT CVxRegistryMgr::SetObjectObstructionAndOcclusion(VxGameObjectID in_emitter, VxGameObjectID in_listener,
                                                          VxReal32 in_fObstruction, VxReal32 in_fOcclusion) {
  CVxRegisteredObj* pObj = GetObj(in_emitter);
  if (!pObj) {
    PostUnknown(in_emitter, "SetObjectObstructionAndOcclusion");
    return VX_Fail;
  }
  EnsureListenerExists(in_listener, "SetObjectObstructionAndOcclusion");
  CVxEmitter* pEmitter = pObj->CreateComponent<CVxEmitter>();
  return pEmitter ? pEmitter->SetObjectObstructionAndOcclusion(in_listener, in_fObstruction, in_fOcclusion) : VX_Fail;
}

VXRESULT CVxRegistryMgr::SetMultipleObstructionAndOcclusion(VxGameObjectID in_emitter, VxGameObjectID in_listener,
                                                            const VxObstructionOcclusionValues* in_pValues,
                                                            VxUInt32 in_uCount) {
  CVxRegisteredObj* pObj = GetObj(in_emitter);
  if (!pObj) {
    PostUnknown(in_emitter, "SetMultipleObstructionAndOcclusion");
    return VX_Fail;
  }
  // Same handling as the single-value call: an unregistered listener is reported and does not stop
  // the values from being set.
  EnsureListenerExists(in_listener, "SetMultipleObstructionAndOcclusion");
  CVxEmitter* pEmitter = pObj->CreateComponent<CVxEmitter>();
  return pEmitter ? pEmitter->SetMultipleObstructionAndOcclusion(in_listener, in_pValues, in_uCount) : VX_Fail;
}

// Hands over the effective set, which is the default one when the object has no component of its
// own. Objects that are not emitters need no notice.
void CVxRegistryMgr::ListenersChanged(CVxRegisteredObj* in_pObj) {
  if (CVxEmitter* pEmitter = in_pObj->GetEmitter()) pEmitter->ListenersChanged(in_pObj->GetListeners());
}

