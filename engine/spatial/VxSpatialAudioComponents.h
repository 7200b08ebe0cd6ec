// The spatial-audio components a game object can carry: its spatial-audio emitter (kind 7) and
// listener (kind 8). Both are tracked, so spatial audio enumerates them through their kind lists
// instead of scanning the registry. An emitter is bound to at most one listener, which counts the
// emitters bound to it; deleting either side leaves the other consistent.
//
// Audio thread (command-queue processing, the spatial-audio frame update) or the global lock, as
// every component; the kind lists take no lock.
#pragma once

#include "base/VxArray.h"
#include "base/VxCommonTypes.h"
#include "gameobjects/VxGameObject.h"
#include "spatial/VxPathsToPortals.h"
#include "spatial/VxReflectInstance.h"
#include "spatial/VxSpatialAudioComponent.h"
#include "spatial/VxSpatialAudioGeometryTypes.h"
#include "spatial/paths/VxReflectionPaths.h"
#include "spatial/paths/VxSoundPath.h"
#include "spatial/paths/VxStochasticRay.h"
#include "spatial/rooms/VxAcousticRoomGameObjects.h"
#include "spatial/rooms/VxRoomTraversal.h"

class CVxSpatialAudioComponent;
class CVxSpatialAudioListener;

// An emitter position's reflection paths, as the ray engine's validation writes them.
typedef CVxReflectionPaths VxReflectionPathArray;
class VxSoundGeometry;
class VxRayBuilder;
class VxRoomSendArray;

// Accessors to the owner's spatial-audio component (kind 6) shared by the emitter and listener.
template <VxUInt32 N>
class GetSpatialAudioBase : public CVxTrackedGameObjComponent<N> {
 public:
  // The owner's kind-6 component, or null.
  CVxSpatialAudioComponent* GetSpatialAudioComponent() const;
};

class CVxSpatialAudioEmitter : public GetSpatialAudioBase<VxGameObjComponentIdx_SpatialAudioEmitter> {
 public:
  CVxSpatialAudioEmitter() = default;
  // Unbinds from its listener and takes its ray-building hook off the owner's volume rays.
  ~CVxSpatialAudioEmitter() override;
  // Installs the emitter's ray building on the owner's volume-ray component (made when
  // missing); VX_Fail when that component cannot be made.
  VXRESULT Init(VxGameObjectID in_id) override;

  // The owner's volume rays from its paths (installed as the owner's ray-building hook): none
  // without a bound listener or while the geometry changed this frame; otherwise, per position,
  // a dry ray for each path in range that is not fully diffracted (category 1 for the direct
  // path, 2 when a transmission loss lies on it, 4 for a diffracted path) and a room-send ray
  // (category 9 or 12) per active room send; sends whose room got no ray go, and the sends are
  // cut to the set maximum.
  static void BuildCustomRays(CVxGameObject* in_pOwner, VxRayBuilder& io_builder);
  // Each position's paths through the portals of the emitter's room, assembled from the room
  // graph's chains and the listener's and this position's paths to portals (the paths in the
  // listener's room hierarchy stay); nothing outside rooms. A room hierarchy apart from the
  // listener's adds its rooms' transmission loss when the emitter has transmission.
  void BuildIndirectPaths();
  // Each position's paths measured for this frame: their diffraction and the virtual position
  // the listener hears them from, then narrowed by a portal either end stands in.
  void PlacePaths();
  // The image sources the reflection buses hear this frame: the custom ones and one per
  // reflection path of each position, packaged per bus for the plug-ins that read them.
  void PackageImageSources();
  CVxReflectInstanceCollection& GetReflectInstances() { return m_reflectInstances; }
  // The game's own image sources for a bus (0: every bus the voices send to); each change has
  // the paths recomputed.
  VXRESULT SetCustomImageSource(VxUInt32 in_auxBusID, VxUInt32 in_srcID, const VxImageSourceSettings& in_settings,
                                const char* in_pszName);
  VXRESULT RemoveCustomImageSource(VxUInt32 in_auxBusID, VxUInt32 in_srcID);
  void ClearCustomImageSources(VxUInt32 in_auxBusID);
  void _BuildCustomRays(VxRayBuilder& io_builder);
  // The ray ID of a position's path: the position in the low byte, the path ID's low 24 bits
  // above it, its high byte folded into the top.
  static VxUInt32 MakeRayID(VxUInt32 in_uPosition, VxUInt32 in_uPathID) {
    return ((in_uPathID & 0xFF000000u) ^ ((in_uPathID & 0x00FFFFFFu) << 8)) | (in_uPosition & 0xFFu);
  }
  // Keeps at most in_uMax sends (none cut below 2): the last kept send is lowered by
  // (1 - next / last)^2, so that the cut is not heard as a step.
  static void LimitRoomSends(VxRoomSendArray& io_sends, VxUInt32 in_uMax);

  // Binds the emitter to the listener game object in_listenerID (all ones: none) for this frame.
  // A bound listener that is another object or no longer registered is let go first. An unbound
  // emitter looks the listener up and gives it its listener, spatial-audio listener and
  // spatial-audio components; VX_Fail when the object is unknown or one of them cannot be made
  // (the spatial-audio listener is then taken off that object again). Allocates (category 4).
  VXRESULT BeginUpdate(VxGameObjectID in_listenerID);
  CVxSpatialAudioListener* GetListener() const { return m_pListener; }
  // Only drops the link; the listener keeps its count (its destruction uses this).
  void ClearListener() { m_pListener = nullptr; }

  // Positions of the owner's emitter component (none without it).
  VxUInt32 GetNumPositions() const;
  // Position i, which must be below GetNumPositions.
  const VxWorldTransform& GetTransform(VxUInt32 in_i) const;
  VxVector64 GetPosition(VxUInt32 in_i) const;
  // The mean of every position (the origin without positions).
  VxVector64 GetCentroid() const;

  // Beside each of the owner's positions the emitter keeps a record of its paths to the portals
  // it is heard through. The positions themselves stay the owner's (never copied, so never
  // stale); the records follow their number: UpdatePositionRecords, run by the frame's emitter
  // pass and before the room graph reads them, adds or drops records at the end, and those kept
  // keep their paths. False when a record cannot be made (the records then end short of the
  // positions: those beyond have no paths).
  bool UpdatePositionRecords();
  VxUInt32 GetNumPositionRecords() const { return m_positions.Length(); }
  // Record i, which must be below GetNumPositionRecords.
  VxPathsToPortals& GetPathsToPortals(VxUInt32 in_i) {
    VX_ASSERT(in_i < GetNumPositionRecords());
    return m_positions[in_i]->pathsToPortals;
  }
  // Every position's paths to portals: invalidated (kept until cleared unless asked again),
  // the invalidated ones cleared, or all of them cleared.
  void InvalidatePathsToPortals();
  void ClearInvalidPathsToPortals();
  void ClearAllPathsToPortals();
  // The paths to the listener go: the validation counts as never run, so the next one is
  // served first.
  void ClearAllPathsToListener() { m_pathValidationOwner.ResetLastExecutionFrame(); }
  VxSATaskOwner& GetPathValidationTaskOwner() { return m_pathValidationOwner; }
  // Record i's paths toward the listener: diffraction paths (the direct one first) and
  // reflection paths, as the tasks last left them. i must be below GetNumPositionRecords.
  CVxDiffractionPaths& GetDiffractionPaths(VxUInt32 in_i) {
    VX_ASSERT(in_i < GetNumPositionRecords());
    return m_positions[in_i]->diffractionPaths;
  }
  VxReflectionPathArray& GetReflectionPaths(VxUInt32 in_i) {
    VX_ASSERT(in_i < GetNumPositionRecords());
    return m_positions[in_i]->reflectionPaths;
  }
  // Record i's chains of planes and edges that last validated toward the listener: the next
  // validation revalidates and repairs them before it tries the listener's new rays.
  StochasticRayCollection& GetStochasticPaths(VxUInt32 in_i) {
    VX_ASSERT(in_i < GetNumPositionRecords());
    return m_positions[in_i]->stochasticPaths;
  }
  // What the owner's voices ask of spatial audio (all false without its component).
  bool HasReflections() const;
  bool HasDiffraction() const;
  bool HasReflectionsOrDiffraction() const { return HasReflections() || HasDiffraction(); }

  VxReal32 GetOuterRadius() const { return m_fOuterRadius; }
  VxReal32 GetInnerRadius() const { return m_fInnerRadius; }
  void SetRadius(VxReal32 in_fOuter, VxReal32 in_fInner) {
    m_fOuterRadius = in_fOuter;
    m_fInnerRadius = in_fInner;
  }
  // The farthest a listener hears the object from, measured from the inner radius.
  VxReal32 GetMaxDistance() const;

  // Each position moved out of the portal the object stands in (see PortalProjectPosition);
  // nothing changes when the array cannot grow.
  void UpdatePortalProjectedPosition(const VxSoundGeometry& in_geometry);
  // The projected position i, or the live one beyond the projected array.
  VxVector64 GetPortalProjectedPosition(VxUInt32 in_i) const;

 private:
  // What the emitter keeps for one of its owner's positions. Each record has its own block, as
  // the tasks queued for it point into it while the array grows.
  struct Position {
    VxPathsToPortals pathsToPortals;
    CVxDiffractionPaths diffractionPaths;
    VxReflectionPathArray reflectionPaths;
    StochasticRayCollection stochasticPaths;
    ~Position() { reflectionPaths.Term(); }
  };
  bool SetNumPositionRecords(VxUInt32 in_uCount);
  void MarkPositionDirty();

  CVxSpatialAudioListener* m_pListener = nullptr;  // borrowed; counts this emitter
  VxSATaskOwner m_pathValidationOwner;
  VxReal32 m_fOuterRadius = 0.0f;
  VxReal32 m_fInnerRadius = 0.0f;
  VxArray<VxVector64, const VxVector64&, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>> m_portalProjected;
  VxArray<Position*, Position*, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>> m_positions;  // owned
  CVxReflectInstanceCollection m_reflectInstances;
  // What PackageImageSources hands the instances, kept so that a frame allocates nothing.
  VxArray<VxReflectionPathSet, const VxReflectionPathSet&, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>> m_pathSets;
};

class CVxSpatialAudioListener : public GetSpatialAudioBase<VxGameObjComponentIdx_SpatialAudioListener> {
 public:
  CVxSpatialAudioListener() = default;
  // Every emitter still bound to it is left unbound, so none points at a dead listener.
  ~CVxSpatialAudioListener() override;

  void AddEmitter() { ++m_uEmitterCount; }
  void RemoveEmitter() {
    VX_ASSERT(m_uEmitterCount > 0);
    --m_uEmitterCount;
  }
  VxUInt32 GetEmitterCount() const { return m_uEmitterCount; }

  // The owner's listener transform (the default transform without a listener component).
  const VxWorldTransform& GetTransform() const;
  VxVector64 GetPosition() const;
  // Where distances to emitters are measured from (the owner listener's distance probe, its own
  // position without one or without a listener), and how far that stands from the listener.
  VxVector64 GetDistanceProbe() const;
  VxReal32 GetDistanceProbeDistance() const;

  VxReal32 GetVisibilityRadius() const { return m_fVisibilityRadius; }
  void SetVisibilityRadius(VxReal32 in_r) { m_fVisibilityRadius = in_r; }
  void UpdateVisibilityRadius(VxReal32 in_r) {
    if (in_r > m_fVisibilityRadius) m_fVisibilityRadius = in_r;
  }
  void ResetVisibilityRadius() { m_fVisibilityRadius = 0.0f; }

  // The spatial-audio component's update counter: what a room-graph search stamps the rooms and
  // portals it reaches with (0 without the component).
  VxInt32 GetSync() const;
  // The counter as the last room-graph search left it: rooms and portals stamped with it were
  // reached by that search. -1 before any search, so nothing counts as reached.
  VxInt32 GetSoundPropSync() const { return m_iSoundPropSync; }
  // Ends a search: takes the component's counter (unchanged without the component).
  void FinishSoundPropagation();

  VxPathsToPortals& GetPathsToPortals() { return m_pathsToPortals; }
  VxSATaskOwner& GetListenerRaycastingTaskOwner() { return m_rayTaskOwner; }
  // The rays cast from the listener (their random state is what an unmoved listener casts again).
  StochasticRayCollection& GetStochasticRays() { return m_rays; }
  const StochasticRayCollection& GetStochasticRays() const { return m_rays; }
  // The diffraction rays of the last cast, kept only while the authoring tool monitors rays
  // (notification bit 51), else null: ray casting stores them through this pointer, so nobody
  // pays for them unwatched. The non-const form empties what an earlier watched cast left.
  VxDiffractionRayCollection* GetDiffractionRays();
  const VxDiffractionRayCollection* GetDiffractionRays() const;
  void ClearRays() {
    m_rays.Clear(true);
    m_diffractionRays.RemoveAll();
  }
  // The rays, and the paths to portals when asked.
  void ClearRaysAndPaths(bool in_bPathsToPortals) {
    ClearRays();
    if (in_bPathsToPortals) m_pathsToPortals.Clear();
  }
  // The room-graph search's working storage, kept from one search to the next.
  CVxRoomTraversal& GetRoomTraversal() { return m_traversal; }

  void UpdatePortalProjectedPosition(const VxSoundGeometry& in_geometry);
  const VxVector64& GetPortalProjectedPosition() const { return m_portalProjected; }
  // At the end of a frame: the listener moved or its rays still find new paths, so its
  // emitters are recomputed next frame.
  void SetEmittersNeedUpdate(bool in_b) { m_bEmittersNeedUpdate = in_b; }
  bool EmittersNeedUpdate() const { return m_bEmittersNeedUpdate; }
  // The rooms this listener's emitters occupy this frame and the room game objects kept active
  // for it (one reference each).
  VxRoomGameObjectMgmt& GetRoomGameObjects() { return m_roomGameObjects; }

 private:
  VxUInt32 m_uEmitterCount = 0;
  VxInt32 m_iSoundPropSync = -1;
  VxReal32 m_fVisibilityRadius = 0.0f;
  bool m_bEmittersNeedUpdate = false;
  VxVector64 m_portalProjected{0.0, 0.0, 0.0};
  VxPathsToPortals m_pathsToPortals;
  StochasticRayCollection m_rays;
  VxDiffractionRayCollection m_diffractionRays;
  VxSATaskOwner m_rayTaskOwner;
  CVxRoomTraversal m_traversal;
  VxRoomGameObjectMgmt m_roomGameObjects;
};

// Moves a position that stands inside the box of the component's portal out to the room's side
// of the wall the portal is cut into on the active room's side (onto that wall's plane, then 0.01
// along the portal's front toward the room). Unchanged when the component is in no portal, the
// room or portal is unknown, the position lies outside the portal's extents, the portal has no
// wall on that side (no edge geometry), or the position is already on the room's side of it.
void PortalProjectPosition(const VxSoundGeometry& in_geometry, const CVxSpatialAudioComponent& in_component,
                           VxVector64& io_position);

// The start of each spatial-audio frame: every object with a spatial-audio component keeps an
// emitter component exactly while a listener is registered (in_listenerID not all ones), it is
// not a room's own object and it has a position; each kept emitter is bound to that listener, and
// one that cannot be bound is deleted again. Allocates (category 4).
void VxUpdateSpatialAudioEmitters(VxGameObjectID in_listenerID, VxReal32 in_fMovementThreshold);

// True from a successful VX::SpatialAudio::Init until the sound engine's Term ends the instance.
extern bool g_bSpatialAudioInitialized;
