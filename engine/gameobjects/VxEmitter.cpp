/*
 * Stores an emitter's positions and, for each listener, its per-ray obstruction, occlusion, spread
 * and aperture. VxPositionStore owns the data and applies one rule throughout: a ray beyond the
 * last given value takes that last value. The CVxEmitter setters pass their values to the store
 * and call NotifyPositionDirty. UpdateCachedPositions later has the volume rays built, unless the
 * position is still cached.
 */
#include "gameobjects/VxEmitter.h"

#include <cstring>

#include "gameobjects/VxListener.h"
#include "gameobjects/VxVolumeRayComponent.h"
#include "memory/VxMemoryMgr.h"

// Grows the array but never shrinks it. Added rays copy the last existing one, or the defaults if
// there is none: going from 1 ray to 3 gives rays 1 and 2 the values of ray 0.
bool VxPerLstnrObjData::Extend(VxUInt32 in_n) {
  const VxUInt32 uOld = m_rays.Length();
  if (in_n <= uOld) return true;
  // Taken by value, since Resize may move the storage.
  const VxGameRayParams last = uOld ? m_rays[uOld - 1] : VxGameRayParams();
  if (!m_rays.Resize(in_n)) return false;
  for (VxUInt32 i = uOld; i < in_n; ++i) m_rays[i] = last;
  return true;
}

const VxChannelEmitter& VxPositionStore::GetDefaultPosition() {
  static const VxChannelEmitter s_default = [] {
    VxChannelEmitter e;
    e.position.Set(VxVector64{0.0, 0.0, 0.0}, VxVector{0.0f, 0.0f, 1.0f}, VxVector{0.0f, 1.0f, 0.0f});
    e.uInputChannels = 0x3FF3F;
    return e;
  }();
  return s_default;
}

void VxPositionStore::Term() {
  if (m_pPositions) VxFree(VxMemID_Processing, m_pPositions);
  m_pPositions = nullptr;
  m_uNumPosition = 0;
  // Each item holds an array of its own, released before the array that contains the items.
  for (VxUInt32 i = 0; i < m_perListener.Length(); ++i) m_perListener[i].item.Term();
  m_perListener.Term();
}

VXRESULT VxPositionStore::SetPosition(const VxChannelEmitter* in_pPositions, VxUInt32 in_uCount) {
  // The count is stored in 16 bits; without the clamp, 65536 would be stored as 0.
  if (in_uCount > 0xFFFF) in_uCount = 0xFFFF;
  // The block is reallocated only when the count changes. The old one is freed first, so a failed
  // allocation leaves the store with no positions and a count of 0 that matches the null pointer.
  if (in_uCount != m_uNumPosition) {
    if (m_pPositions) VxFree(VxMemID_Processing, m_pPositions);
    m_pPositions = nullptr;
    m_uNumPosition = 0;
    if (in_uCount == 0) return VX_Success;
    m_pPositions = static_cast<VxChannelEmitter*>(VxAlloc(VxMemID_Processing, in_uCount * sizeof(VxChannelEmitter)));
    if (!m_pPositions) return VX_InsufficientMemory;
    // The copy below fills only position and uInputChannels, so the rest of each raw entry has to
    // be zeroed here.
    memset((void*)m_pPositions, 0, in_uCount * sizeof(VxChannelEmitter));
    m_uNumPosition = (VxUInt16)in_uCount;
  }
  // A null array skips the copy: a new block stays zeroed, and an existing one of the same count
  // keeps its positions.
  for (VxUInt32 i = 0; i < in_uCount && in_pPositions; ++i) {
    m_pPositions[i].position = in_pPositions[i].position;
    m_pPositions[i].uInputChannels = in_pPositions[i].uInputChannels;
  }
  return VX_Success;
}

// Finds the listener's entry or appends an empty one; null when there is no room. The result
// points into m_perListener, so it should not be held across another insertion or removal.
VxPerLstnrObjData* VxPositionStore::Entry(VxGameObjectID in_listener) {
  if (VxPerLstnrObjData* p = m_perListener.Exists(in_listener)) return p;
  auto* pPair = m_perListener.AddLast();
  if (!pPair) return nullptr;
  pPair->key = in_listener;
  return &pPair->item;
}

VXRESULT VxPositionStore::SetObstructionOcclusion(VxGameObjectID in_listener, const VxObstructionOcclusionValues* in_pValues,
                                                  VxUInt32 in_uCount) {
  VxPerLstnrObjData* p = Entry(in_listener);
  if (!p) return VX_Success;
  // Asks for the larger of the two lengths, so that rays already stored are kept when fewer values
  // arrive.
  if (!p->Extend(in_uCount > p->Length() ? in_uCount : p->Length())) return VX_Success;
  for (VxUInt32 i = 0; i < in_uCount && i < p->Length(); ++i) {
    (*p)[i].occlusion = in_pValues[i].occlusion;
    (*p)[i].obstruction = in_pValues[i].obstruction;
  }
  // Rays beyond the values given take the last one: two values a and b over four rays give a, b,
  // b, b. The test of in_uCount keeps a count of 0 from indexing before the array and leaves the
  // stored values as they are.
  for (VxUInt32 i = in_uCount; in_uCount && i < p->Length(); ++i) {
    (*p)[i].occlusion = in_pValues[in_uCount - 1].occlusion;
    (*p)[i].obstruction = in_pValues[in_uCount - 1].obstruction;
  }
  return VX_Success;
}

void VxPositionStore::SetSpreadAndApertureValues(VxGameObjectID in_listener, const VxReal32* in_pSpreads,
                                                 const VxReal32* in_pApertures, VxUInt32 in_uCount) {
  VxPerLstnrObjData* p = Entry(in_listener);
  if (!p || !p->Extend(in_uCount > p->Length() ? in_uCount : p->Length())) return;
  // Same rule in one loop: with 2 values and 4 rays, k runs 0, 1, 1, 1. A count of 0 changes no
  // ray.
  for (VxUInt32 i = 0; i < p->Length() && in_uCount; ++i) {
    const VxUInt32 k = i < in_uCount ? i : in_uCount - 1;
    (*p)[i].spread = in_pSpreads[k];
    (*p)[i].aperture = in_pApertures[k];
  }
}

// A ray index past the end is answered with the last stored ray; a listener without data gets
// default parameters.
void VxPositionStore::GetGameRayParams(VxGameObjectID in_listener, VxUInt32 in_uRay, VxGameRayParams& out_params) const {
  const VxPerLstnrObjData* p = m_perListener.Exists(in_listener);
  if (!p || p->Length() == 0) {
    out_params = VxGameRayParams();
    return;
  }
  out_params = (*p)[in_uRay < p->Length() ? in_uRay : p->Length() - 1];
}

void VxPositionStore::GetGameRayParams(VxGameObjectID in_listener, VxUInt32 in_uCount, VxGameRayParams* out_pParams) const {
  const VxPerLstnrObjData* p = m_perListener.Exists(in_listener);
  const VxUInt32 uLen = p ? p->Length() : 0;
  for (VxUInt32 i = 0; i < in_uCount; ++i) out_pParams[i] = uLen ? (*p)[i < uLen ? i : uLen - 1] : VxGameRayParams();
}

void VxPositionStore::ClearDataForListenersNotInSet(
    const VxSet<VxGameObjectID, VxArrayAllocatorNoAlign<VxMemID_GameObject>>& in_set) {
  // The index stays put after a removal, because another entry then occupies this slot and must be
  // tested as well.
  for (VxUInt32 i = 0; i < m_perListener.Length();) {
    if (in_set.Exists(m_perListener[i].key)) {
      ++i;
      continue;
    }
    m_perListener[i].item.Term();
    m_perListener.Unset(m_perListener[i].key);
  }
}

CVxEmitter::~CVxEmitter() {
  UnregisterGameObjectAsActive(GetOwner());  // never left in the active set
  m_store.Term();
  m_distanceProbeForListeners.Term();
}

void CVxEmitter::SetPosition(const VxChannelEmitter* in_pPositions, VxUInt32 in_uCount, VxUInt32 in_eMultiPositionType) {
  m_store.SetPosition(in_pPositions, in_uCount);  // without memory the emitter has no position
  m_store.SetMultiPositionType(in_eMultiPositionType);
  // Listeners measuring distances from this object moved with it.
  if (IsDistanceProbe()) CVxListener::SetListenersDirty(m_distanceProbeForListeners);
  NotifyPositionDirty();
}

// The pair is passed as a single value, which the store spreads over every ray it holds for this
// listener.
VXRESULT CVxEmitter::SetObjectObstructionAndOcclusion(VxGameObjectID in_listener, VxReal32 in_fObstruction,
                                                      VxReal32 in_fOcclusion) {
  VxObstructionOcclusionValues v;
  v.obstruction = in_fObstruction;
  v.occlusion = in_fOcclusion;
  const VXRESULT r = m_store.SetObstructionOcclusion(in_listener, &v, 1);
  NotifyPositionDirty();
  return r;
}

VXRESULT CVxEmitter::SetMultipleObstructionAndOcclusion(VxGameObjectID in_listener, const VxObstructionOcclusionValues* in_pValues,
                                                        VxUInt32 in_uCount) {
  NotifyPositionDirty();
  return m_store.SetObstructionOcclusion(in_listener, in_pValues, in_uCount);
}

void CVxEmitter::SetSpreadAndApertureValues(VxGameObjectID in_listener, const VxReal32* in_pSpreads, const VxReal32* in_pApertures,
                                            VxUInt32 in_uCount) {
  NotifyPositionDirty();
  m_store.SetSpreadAndApertureValues(in_listener, in_pSpreads, in_pApertures, in_uCount);
}

// Records a listener that measures distance from this object, so that SetPosition can mark it
// dirty when the object moves.
VXRESULT CVxEmitter::SetDistanceProbe(VxGameObjectID in_listener) {
  VX_ASSERT(in_listener != VX_INVALID_GAME_OBJECT);
  return m_distanceProbeForListeners.Set(in_listener) ? VX_Success : VX_Fail;
}

VXRESULT CVxEmitter::ClearDistanceProbe(VxGameObjectID in_listener) {
  return m_distanceProbeForListeners.Unset(in_listener) ? VX_Success : VX_Fail;
}

// Returns at once while the position is cached, so repeated calls between changes build the rays
// once. NotifyPositionUpdated comes after the build, when the rays reflect the stored positions.
void CVxEmitter::UpdateCachedPositions() {
  if (IsPositionCached()) return;
  CVxGameObject* pOwner = GetOwner();
  CVxVolumeRayComponent* pRays = pOwner ? pOwner->CreateComponent<CVxVolumeRayComponent>() : nullptr;
  if (pRays) pRays->BuildCachedVolumeRays();
  NotifyPositionUpdated();
}
