// CVxEmitter: the component (kind 0) that makes a game object a sound source: its positions with
// their input-channel masks and multi-position type, its attenuation scaling factor, the ray
// parameters the game set toward each listener (one set per position), the listeners that use the
// object as distance probe, and the dirty mark of its cached rays. Also CVxSwitchHistory (kind 5):
// the last switch each switch container played on the object.
//
// Audio thread only. The setters allocate (positions in category 5, the rest in category 4).
#pragma once

#include "base/VxArray.h"
#include "base/VxCommonTypes.h"
#include "base/VxKeyArray.h"
#include "base/VxSet.h"
#include "soundengine/VxQueuedMsg.h"  // VxObstructionOcclusionValues
#include "gameobjects/VxGameObject.h"

struct VxChannelEmitter {
  VxWorldTransform position;
  VxUInt32 uInputChannels;
};

// Occlusion and obstruction 0 to 1, spread and aperture in percent.
struct VxGameRayParams {
  VxReal32 occlusion = 0.0f;
  VxReal32 obstruction = 0.0f;
  VxReal32 spread = 0.0f;
  VxReal32 aperture = 100.0f;
};

// One ray-parameter set per emitter position.
class VxPerLstnrObjData {
 public:
  VxPerLstnrObjData() {}
  ~VxPerLstnrObjData() { m_rays.Term(); }
  void Term() { m_rays.Term(); }
  void Transfer(VxPerLstnrObjData& io_src) { m_rays.Transfer(io_src.m_rays); }
  // Grows to in_n (never shrinks): new elements copy the last one, or take the defaults when the
  // array was empty. False when memory is short.
  bool Extend(VxUInt32 in_n);
  VxUInt32 Length() const { return m_rays.Length(); }
  VxGameRayParams& operator[](VxUInt32 i) const { return m_rays[i]; }

 private:
  VxArray<VxGameRayParams, const VxGameRayParams&, VxArrayAllocatorNoAlign<VxMemID_GameObject>> m_rays;
};

struct VxPerLstnrMovePolicy {
  static constexpr bool kIsTrivial = false;
  static void Move(MapStruct<VxGameObjectID, VxPerLstnrObjData>& io_dst, MapStruct<VxGameObjectID, VxPerLstnrObjData>& io_src) {
    io_dst.key = io_src.key;
    io_dst.item.Transfer(io_src.item);
  }
};

// The positions and per-listener data, owned.
class VxPositionStore {
 public:
  VxPositionStore() {}
  ~VxPositionStore() { Term(); }
  void Term();
  // Reuses the array for the same count, frees it for 0; VX_InsufficientMemory leaves none.
  VXRESULT SetPosition(const VxChannelEmitter* in_pPositions, VxUInt32 in_uCount);
  void SetMultiPositionType(VxUInt32 in_eType) { m_uFlags = (VxUInt8)((m_uFlags & ~7u) | (in_eType & 7u)); }
  VxUInt32 GetMultiPositionType() const { return m_uFlags & 7u; }
  const VxChannelEmitter* GetPositions() const { return m_pPositions; }
  VxUInt32 GetNumPosition() const { return m_uNumPosition; }
  // The first position, or the shared default one.
  const VxChannelEmitter& GetFirstPositionFixme() const { return m_uNumPosition ? m_pPositions[0] : GetDefaultPosition(); }
  // Origin, front (0, 0, 1), top (0, 1, 0), channel mask 0x3FF3F.
  static const VxChannelEmitter& GetDefaultPosition();

  VXRESULT SetObstructionOcclusion(VxGameObjectID in_listener, const VxObstructionOcclusionValues* in_pValues, VxUInt32 in_uCount);
  void SetSpreadAndApertureValues(VxGameObjectID in_listener, const VxReal32* in_pSpreads, const VxReal32* in_pApertures,
                                  VxUInt32 in_uCount);
  // The parameters of one ray (the last set past the end; defaults without any).
  void GetGameRayParams(VxGameObjectID in_listener, VxUInt32 in_uRay, VxGameRayParams& out_params) const;
  // Rays 0 to in_uCount - 1 by the same rule.
  void GetGameRayParams(VxGameObjectID in_listener, VxUInt32 in_uCount, VxGameRayParams* out_pParams) const;
  // Frees the values toward every listener not in the set (the others keep their order).
  void ClearDataForListenersNotInSet(const VxSet<VxGameObjectID, VxArrayAllocatorNoAlign<VxMemID_GameObject>>& in_set);
  VxUInt32 NumListenerEntries() const { return m_perListener.Length(); }
  // Ray-parameter sets stored toward the listener (0 when none).
  VxUInt32 NumRays(VxGameObjectID in_listener) const {
    const VxPerLstnrObjData* p = m_perListener.Exists(in_listener);
    return p ? p->Length() : 0;
  }

 private:
  VxPerLstnrObjData* Entry(VxGameObjectID in_listener);
  VxChannelEmitter* m_pPositions = nullptr;  // owns, category 5
  CVxKeyArray<VxGameObjectID, VxPerLstnrObjData, VxArrayAllocatorNoAlign<VxMemID_GameObject>, VxGrowByPolicy_Proportional,
              VxPerLstnrMovePolicy>
      m_perListener;
  VxUInt16 m_uNumPosition = 0;
  VxUInt8 m_uFlags = 0;
};
// The read view voices, rays and queries take of an emitter's positions.
typedef VxPositionStore VxSoundPositionRef;

class CVxEmitter : public CVxTrackedGameObjComponent<VxGameObjComponentIdx_Emitter> {
 public:
  CVxEmitter() {}
  ~CVxEmitter() override;
  // Stores the positions and type and marks the emitter dirty; listeners using it as their
  // distance probe are marked moved (allocates, category 4).
  void SetPosition(const VxChannelEmitter* in_pPositions, VxUInt32 in_uCount, VxUInt32 in_eMultiPositionType);
  const VxPositionStore& GetPosition() const { return m_store; }
  VxPositionStore& Store() { return m_store; }
  void SetScalingFactor(VxReal32 in_f) {
    m_fScalingFactor = in_f;
    NotifyPositionDirty();
  }
  VxReal32 GetScalingFactor() const { return m_fScalingFactor; }
  VXRESULT SetObjectObstructionAndOcclusion(VxGameObjectID in_listener, VxReal32 in_fObstruction, VxReal32 in_fOcclusion);
  VXRESULT SetMultipleObstructionAndOcclusion(VxGameObjectID in_listener, const VxObstructionOcclusionValues* in_pValues,
                                              VxUInt32 in_uCount);
  void SetSpreadAndApertureValues(VxGameObjectID in_listener, const VxReal32* in_pSpreads, const VxReal32* in_pApertures,
                                  VxUInt32 in_uCount);
  VXRESULT SetDistanceProbe(VxGameObjectID in_listener);
  VXRESULT ClearDistanceProbe(VxGameObjectID in_listener);
  bool IsDistanceProbe() const { return m_distanceProbeForListeners.Length() != 0; }
  const VxSet<VxGameObjectID, VxArrayAllocatorNoAlign<VxMemID_GameObject>>& GetDistanceProbeListeners() const {
    return m_distanceProbeForListeners;
  }
  // Marks the emitter dirty and drops its values toward listeners outside the set.
  void ListenersChanged(const VxSet<VxGameObjectID, VxArrayAllocatorNoAlign<VxMemID_GameObject>>& in_listeners) {
    NotifyPositionDirty();
    m_store.ClearDataForListenersNotInSet(in_listeners);
  }

  void NotifyPositionDirty() { m_uFlags |= 1u; }
  void NotifyPositionUpdated() { m_uFlags &= ~1u; }
  bool IsPositionCached() const { return (m_uFlags & 1u) == 0; }
  // A dirty emitter rebuilds the owner's cached rays (the volume-ray component, made when
  // missing) and becomes clean, also when the component cannot be made. Allocates.
  void UpdateCachedPositions();

  // Link of the registry's active-emitter set, whether the emitter is in it, and its hash there
  // (kept from its entry, so that leaving and rehashing do not compute it again).
  CVxEmitter* pNextItemActive = nullptr;
  bool bInActiveSet = false;
  VxUInt32 uActiveHash = 0;

 private:
  VxPositionStore m_store;
  VxSet<VxGameObjectID, VxArrayAllocatorNoAlign<VxMemID_GameObject>> m_distanceProbeForListeners;
  VxReal32 m_fScalingFactor = 1.0f;
  VxUInt8 m_uFlags = 1;  // bit 0: dirty
};

struct VxSwitchHistItem {
  VxUInt32 LastSwitch = 0;
  VxUInt32 NumPlayBack = 0;
  void IncrementPlayback(VxUInt32 in_switch) {
    if (in_switch == LastSwitch) {
      ++NumPlayBack;
    } else {
      LastSwitch = in_switch;
      NumPlayBack = 1;
    }
  }
};

class CVxSwitchHistory : public CVxTrackedGameObjComponent<VxGameObjComponentIdx_SwitchHistory> {
 public:
  ~CVxSwitchHistory() override { History.Term(); }
  CVxKeyArray<VxUInt32, VxSwitchHistItem, VxArrayAllocatorNoAlign<VxMemID_GameObject>> History;
};
