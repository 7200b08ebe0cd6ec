// CVxVolumeRayComponent (kind 2): the rays of an emitting game object toward its listeners,
// cached between rebuilds so that every voice of the object reads them: rays from an optional
// building hook (spatial audio, the attenuation preview) and the object's own rays, one per
// position and listener, each with a category byte telling where it came from. It also feeds
// the object's built-in game parameters (distance, angles, obstruction, ...) from the closest
// ray when something reads them. VxRayBuilder is the short-lived object of one rebuild.
//
// Audio thread only. Rebuilds allocate (rays in category 0, listener sets in category 4).
#pragma once

#include "base/VxArray.h"
#include "base/VxSet.h"
#include "base/VxTypes.h"
#include "gameobjects/VxEmitterListenerPair.h"
#include "gameobjects/VxGameObject.h"
#include "gamesync/VxGameSyncEntry.h"  // VxBuiltInParam

class CVxEmitter;
class CVxConnectedListeners;
class CVxListener;
class VxRayBuilder;

// Where a ray came from (a mask; producers add their own bits).
enum VxRayCategory : VxUInt8 {
  VxRayCategory_Diffraction = 0x01,
  VxRayCategory_Transmission = 0x02,
  VxRayCategory_Diffraction2 = 0x04,
  VxRayCategory_Api = 0x10,
  VxRayCategory_ApiAlsoHooked = 0x20,
};

typedef VxArray<VxRayVolumeData, const VxRayVolumeData&, VxArrayAllocatorNoAlign<VxMemID_Object>> VxRayVolumeDataArray;

class CVxVolumeRayComponent : public CVxTrackedGameObjComponent<VxGameObjComponentIdx_VolumeRays> {
 public:
  typedef void (*RayBuilderHook)(CVxGameObject* in_pOwner, VxRayBuilder& io_builder);

  CVxVolumeRayComponent() {}
  ~CVxVolumeRayComponent() override { ClearVolumeRays(); }

  // Rebuilds the rays: the hook's first, then (unless turned off) one per position and
  // listener; feeds the built-in parameters and marks the owner's emitter clean.
  void BuildCachedVolumeRays();
  void ClearVolumeRays() {
    m_rays.Term();
    m_categories.Term();
    m_hookListeners.Term();
  }
  const VxRayVolumeDataArray& GetRays() const { return m_rays; }
  const VxArray<VxUInt8, VxUInt8, VxArrayAllocatorNoAlign<VxMemID_Object>>& GetCategories() const { return m_categories; }

  // Another hook (null removes it) dirties the owner's emitter; the same one does nothing.
  void SetRayBuilderHook(RayBuilderHook in_pHook);
  RayBuilderHook GetRayBuilderHook() const { return m_pHook; }
  void SetApiRayBuilding(bool in_b) { m_bBuildApiRays = in_b; }
  bool BuildsApiRays() const { return m_bBuildApiRays; }

  // The categories voices keep by default (a ray needs an included bit and no excluded one).
  static void SetDefaults(VxUInt8 in_uIncluded, VxUInt8 in_uExcluded) {
    sDefaultIncludedCategories = in_uIncluded;
    sDefaultExcludedCategories = in_uExcluded;
  }
  static VxUInt8 sDefaultIncludedCategories;
  static VxUInt8 sDefaultExcludedCategories;

  // What a voice's spatial-audio context asks instead of the defaults.
  struct RayFilter {
    VxUInt8 uIncluded;
    VxUInt8 uExcluded;
    VxReal32 fTransmissionScale;
  };
  // Replaces out_rays with the kept cached rays (delta masks carried over from the previous
  // rays of the same ID and listener; transmission loss scaled); returns the smallest distance
  // (1e10 without rays). A ray that cannot be appended is skipped. The array keeps its storage
  // and grows only (category 0); the masks pass through the frame's memory.
  VxReal32 GetRayVolumeData(VxRayVolumeDataArray& io_rays, const RayFilter* in_pFilter = nullptr) const;

  // Built-in parameters 1 to 9: SetBuiltInUsage tells whether it was already in use.
  bool SetBuiltInUsage(VxBuiltInParam in_eParam);
  void ResetBuiltInUsage() { m_uBuiltInUsage = 0; }
  bool IsUsingBuiltIn(VxBuiltInParam in_eParam) const {
    return in_eParam >= BuiltInParam_Start && in_eParam < BuiltInParam_Max && (m_uBuiltInUsage >> (in_eParam - 1)) & 1u;
  }
  bool UsingAnyBuiltIn() const { return m_uBuiltInUsage != 0; }
  // Feeds the parameters in use from one ray toward its listener (angles in degrees).
  void UpdateBuiltInParamValues(const VxRayVolumeData& in_ray, const CVxListener& in_listener, VxReal32 in_fDiffraction,
                                VxReal32 in_fTransmissionLoss);

 private:
  friend class VxRayBuilder;
  void SetBuiltInValue(VxBuiltInParam in_eParam, VxReal32 in_fValue);

  VxRayVolumeDataArray m_rays;
  VxArray<VxUInt8, VxUInt8, VxArrayAllocatorNoAlign<VxMemID_Object>> m_categories;
  // The listeners the hook's rays reach, for the builder's own use during a build. Kept here,
  // emptied at each build, so that it keeps its storage: a build allocates only when it meets
  // more listeners than any build before.
  VxSet<VxGameObjectID, VxArrayAllocatorNoAlign<VxMemID_GameObject>> m_hookListeners;
  RayBuilderHook m_pHook = nullptr;
  VxUInt16 m_uBuiltInUsage = 0;
  bool m_bBuildApiRays = true;
};

class VxRayBuilder {
 public:
  // Empties the component's rays.
  explicit VxRayBuilder(CVxVolumeRayComponent* in_pComponent);
  // Finishes the build: the object's own rays, the built-in parameters, the emitter clean.
  ~VxRayBuilder();
  VxRayBuilder(const VxRayBuilder&) = delete;
  VxRayBuilder& operator=(const VxRayBuilder&) = delete;

  // A new default ray of that category for the caller to fill, or null when memory is short.
  // in_bInclude: whether the ray may feed the built-in parameters.
  VxRayVolumeData* AddRay(VxUInt8 in_uCategory, bool in_bInclude);
  // A copy of the last ray toward another listener, or null.
  VxRayVolumeData* AddDuplicateRay(VxUInt8 in_uCategory, VxGameObjectID in_listener, bool in_bInclude);
  void SubmitLast(bool in_bInclude);
  // Room for that many more rays, taken at once (a producer that knows its count asks before
  // adding them, so that the arrays grow once at most); what cannot be had is left to AddRay.
  void Reserve(VxUInt32 in_uMoreRays);
  // One ray per position toward each listener of the object (those with a listener component).
  void BuildApiRays(CVxEmitter& in_emitter, const CVxConnectedListeners* in_pConnected);

  VxInt32 ClosestRay() const { return m_iClosest; }

 private:
  CVxVolumeRayComponent* m_pComponent;
  VxInt32 m_iClosest = -1;
  VxReal32 m_fClosestDistance = 3.4028235e38f;
  VxUInt32 m_uSubmitted = 0;
  VxReal32 m_fSmallestDiffraction = 3.4028235e38f;
  VxReal32 m_fTransmissionLoss = 0.0f;
  // The listener last entered into the component's hook listeners: rays in a row mostly share
  // one, and the set needs no search for it again.
  VxGameObjectID m_lastHookListener = 0;
  bool m_bHookListenerSet = false;
  bool m_bLastInclude = false;
};
