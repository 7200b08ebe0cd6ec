// VxAcousticRoom: one room of the geometry database: its parameters (reverb send, transmission
// loss, orientation, the geometry instance that describes its volume and its priority among
// overlapping rooms), the scene holding that instance, its place in the reverb-zone hierarchy
// and its links to portals. Built from the database's pool; audio thread only.
#pragma once

#include "base/VxSet.h"
#include "base/VxSpatialAudioTypes.h"
#include "spatial/VxRoomGameObjectAware.h"
#include "spatial/VxRoomRvbSend.h"
#include "spatial/paths/VxDiffractionPath.h"
#include "spatial/rooms/VxAcousticNode.h"
#include "spatial/rooms/VxPortalSpreadLanes.h"
#include "spatial/rooms/VxPortalToPortalMap.h"

class VxScene;
class VxAcousticRoom;
class VxGeometryInstance;
class VxGeometrySet;
class VxSoundGeometry;
class CVxSpatialAudioComponent;
namespace VX {
namespace SpatialAudio {
class Transform;
}
}  // namespace VX

class VxAcousticPortal;
class CVxSpatialAudioListener;
class CVxSpatialAudioEmitter;
struct VxDiffractionPath;
struct VxPropagationPath;
class VxPropagationPathArray;
struct VxSpatialAudioInitSettings;
class CVxGameObject;
class CVxListener;
class CVxEmitter;
class VxRayBuilder;
class CVxConnectedListeners;
class VxRayVolumeData;
class VxRoomGameObjectMgmt;
struct VxAuxSendValue;
struct VxGameRayParams;

// What every ray of one room game object's update reads: the object, the builder its rays go
// to, the spatial-audio listener with its listener and spatial-audio components, the object's
// emitter (for distances and angles) and the database.
struct VxRoomRayContext {
  CVxGameObject* pRoomGameObj;
  VxRayBuilder& builder;
  CVxSpatialAudioListener* pSAListener;
  CVxListener* pListener;
  CVxSpatialAudioComponent* pCmpt;
  const CVxEmitter* pEmitter;  // null: rays get no distance and angles
  const VxSoundGeometry& geo;
  // The room's shortest chains toward the listener, enabled ones [0] and all [1], found together
  // on first use and kept for the rest of the update (nothing in it changes the chains).
  mutable const VxPropagationPath* pShortest[2] = {nullptr, nullptr};
  mutable bool bShortestFound = false;
  // The object's connected listeners (the targets of its sends), looked up on first use.
  mutable const CVxConnectedListeners* pConnected = nullptr;
  mutable bool bConnectedFound = false;
  const CVxConnectedListeners* Connected() const;
  VxGameObjectID ListenerID() const;
  Vec3d ListenerPosition() const;
};

// A room's node in the reverb-zone hierarchy: a zone is a child of the room it lies in. The
// hierarchy's ID is its root room's ID; sound crosses between a zone and its parent without a
// portal, so only the root keeps the list of gateway portals (those that leave the hierarchy).
class VxRoomHierarchy {
 public:
  // The longest chain of rooms ResolveRoomChain writes (and the deepest nesting it follows).
  static constexpr VxUInt32 kMaxRoomChain = 8;
  typedef VxArray<VxAcousticPortal*, VxAcousticPortal*, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>> PortalArray;

  explicit VxRoomHierarchy(VxAcousticRoom* in_pOwner) : m_pOwner(in_pOwner) {}
  ~VxRoomHierarchy();
  VxRoomHierarchy(const VxRoomHierarchy&) = delete;
  VxRoomHierarchy& operator=(const VxRoomHierarchy&) = delete;

  // Detaches from a previous parent and joins the parent's children. VX_Fail, the node left a
  // root, when the parent is this node or lies below it (the tree would close a cycle) or when
  // the children cannot grow.
  VXRESULT AttachToParent(VxRoomHierarchy* in_pParent);
  void RemoveFromParent();
  VxRoomHierarchy* GetParent() const { return m_pParent; }
  bool IsLeaf() const { return m_children.IsEmpty(); }
  VxRoomHierarchy* Root() {
    VxRoomHierarchy* p = this;
    while (p->m_pParent) p = p->m_pParent;
    return p;
  }
  const VxRoomHierarchy* Root() const { return const_cast<VxRoomHierarchy*>(this)->Root(); }
  VxAcousticRoom* Owner() const { return m_pOwner; }
  // The root room's ID.
  VxRoomID GetID() const;
  // This room or a room below it has the ID.
  bool IsParentOf(VxRoomID in_id) const;
  // A room above this one (not this one) has the ID.
  bool IsChildOf(VxRoomID in_id) const;
  // Visits this node and every node below it, depth first, parents before children.
  template <class F>
  void ForEach(F in_f) const {
    in_f(m_pOwner);
    for (VxUInt32 i = 0; i < m_children.Length(); ++i) m_children[i]->ForEach(in_f);
  }

  // Asked of the root: the portals of the hierarchy's rooms that lead out of it, rebuilt when a
  // child came or went or a room of the hierarchy gained or lost a portal.
  const PortalArray& GetGatewayPortals();
  void SetGatewayPortalsDirty() { m_bGatewayPortalsDirty = true; }
  // Asked of the root: the gateway portals, and in out_pDistances the centre-to-centre distances
  // (double precision) from in_pFrom to each of them in the list's order; null when in_pFrom is
  // not one of them or the table could not be allocated. The table is rebuilt on first use after
  // the list was rebuilt or a gateway portal moved, so that the room-graph search takes no square
  // root per candidate.
  const PortalArray& GetGatewayPortals(const VxAcousticPortal* in_pFrom, const double*& out_pDistances) {
    if (m_bGatewayPortalsDirty || m_bGatewayDistancesDirty) BuildGatewayDistances();
    out_pDistances = nullptr;
    const VxUInt32 n = m_gatewayPortals.Length();
    if (!m_bGatewayDistancesDirty)
      for (VxUInt32 i = 0; i < n; ++i)
        if (m_gatewayPortals[i] == in_pFrom) out_pDistances = m_gatewayDistances.Data() + i * n;
    return m_gatewayPortals;
  }
  void SetGatewayDistancesDirty() { m_bGatewayDistancesDirty = true; }
  // The portal-to-portal results of the root room are dropped when the zones below it change.
  void SetZonesChanged() { m_bZonesChanged = true; }

  // The chain of rooms from this one to the room with that ID (or the room the portal opens
  // into), through the tree: rooms[0] is this room, rooms[count - 1] the match. False with count
  // 0 when no room of the hierarchy matches or the chain would exceed kMaxRoomChain rooms.
  bool ResolveRoomChain(VxRoomID in_target, VxAcousticRoom** out_rooms, VxUInt32& out_count) const;
  bool ResolveRoomChain(const VxAcousticPortal* in_pTarget, VxAcousticRoom** out_rooms, VxUInt32& out_count) const;

 private:
  void CollectGatewayPortals(VxRoomHierarchy& io_root) const;
  void BuildGatewayDistances();
  template <class MATCH>
  bool SearchChain(const MATCH& in_match, VxAcousticRoom** io_rooms, VxUInt32& io_count) const;

  VxAcousticRoom* m_pOwner;  // back-pointer
  VxRoomHierarchy* m_pParent = nullptr;
  VxSet<VxRoomHierarchy*> m_children;  // borrowed
  PortalArray m_gatewayPortals;        // borrowed; kept on the root
  // n x n for the n gateway portals, row i from portal i; kept on the root.
  VxArray<double, double, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>> m_gatewayDistances;
  bool m_bGatewayPortalsDirty = true;
  bool m_bGatewayDistancesDirty = true;
  bool m_bZonesChanged = false;
};

class VxAcousticRoom : public VxAcousticNode, public VxRoomGameObjectAware {
 public:
  explicit VxAcousticRoom(VxRoomID in_id) : m_id(in_id), m_hierarchy(this) { SetLinkObserver(&m_hierarchy); }
  ~VxAcousticRoom();

  VxRoomID GetID() const { return m_id; }
  VxRoomID Key() const { return m_id; }

  // Copies the parameters (front and up normalised, side = up x front); sets the name when given.
  void SetParams(const VxRoomParams& in_params, VxGameObjectID in_listenerID, const char* in_pszName);
  const VxRoomParams& GetParams() const { return m_params; }
  VxSpatialAudioID GetAssociatedGeometryInstanceID() const { return m_params.GeometryInstanceID; }
  VxUInt32 GetRoomPriority() const { return m_params.RoomPriority; }
  VxReal32 GetTransmissionLoss() const { return m_params.TransmissionLoss; }
  VxGameObjectID GetListenerID() const { return m_listenerID; }

  VxScene* GetScene() const { return m_pScene; }
  // Dirty on its own or through a change of its scene: its portals must be reconnected.
  bool IsDirty() const;
  // When it changes, every room of the hierarchy (from its root) takes the scene, and the nodes
  // linked to them are marked dirty.
  void SetScene(VxScene* in_pScene);

  // The room's box, oriented by its own axes: around the instance's placed vertices when it has
  // any, else around its portals' openings; unbounded (largest half sizes, centred on the
  // origin) for the outdoors and for a room with neither.
  void RebuildBoundingBox(const VxGeometryInstance* in_pInstance);
  void ComputeExtentAndCenterFromGeometry(const VxGeometrySet* in_pSet, const VX::SpatialAudio::Transform& in_transform);
  void ComputeExtentAndCenterFromPortals();

  VxRoomHierarchy& Hierarchy() { return m_hierarchy; }
  const VxRoomHierarchy& Hierarchy() const { return m_hierarchy; }
  // The gateway portals of the room's whole hierarchy.
  const VxRoomHierarchy::PortalArray& GetGatewayPortals() { return m_hierarchy.Root()->GetGatewayPortals(); }
  // The root room's ID.
  VxRoomID GetHierarchyID() const { return m_hierarchy.GetID(); }
  // True when a room of the hierarchy (from its root) is that room, or is linked through a
  // portal to it.
  bool IsHierarchyConnectedTo(VxRoomID in_id) const;
  bool IsOrHasReverbZones() const { return m_hierarchy.GetParent() != nullptr || !m_hierarchy.IsLeaf(); }
  // Both rooms share a scene; VX_Fail when the parent is this room or lies below it. On success the width is kept as the transition-region width.
  VXRESULT AttachToParent(VxAcousticRoom& in_parent, VxReal32 in_width);
  void RemoveFromParent();
  VxReal32 GetTransitionWidth() const { return m_transitionWidth; }
  VxAcousticRoom* GetParentRoom() const {
    return m_hierarchy.GetParent() ? m_hierarchy.GetParent()->Owner() : nullptr;
  }

  // Transmission loss through nested rooms: each step between a zone and its parent crosses the
  // zone's walls, and crossings combine by maximum. 0 when the rooms are not of one hierarchy.
  VxReal32 ResolveHierarchyRTLToRoom(VxRoomID in_id) const;
  // To the listener's room, the last crossing faded in by the listener's transition ratio when
  // it stands in a transition region (toward its transition room, looked up in the database;
  // one the database does not know is left out).
  VxReal32 ResolveHierarchyRTLToListener(const CVxSpatialAudioComponent& in_listener, const VxSoundGeometry& in_geo) const;
  // The largest loss of this room and its ancestors.
  VxReal32 GetHierarchyTransmissionLoss() const;

  // The transmission loss of a diffraction path whose emitter side is this room: the path's own
  // loss, and the nested-room crossings at each of its ends.
  // A portal the caller holds (the one whose paths these are) is taken as it is where the path
  // names it, without asking the database.
  // A caller reading many paths in one go keeps what each end portal gives (ends): paths that
  // share an end portal share that part (the room on that side and the crossings from it), so
  // it is worked out once for them.
  // The listener's room and what the last room met on a listener-side portal gave are kept
  // too: the portals of one update mostly open from one room toward the listener.
  struct PathTLEnds {
    VxSpatialAudioID listenerSide, emitterSide;
    VxReal32 fListenerSide = 0.0f, fEmitterSide = 0.0f;  // -infinity: nothing from that end
    bool bListenerSide = false, bEmitterSide = false;
    const VxAcousticRoom* pListenerRoom = nullptr;
    const VxAcousticRoom* pListenerSideRoom = nullptr;
    VxReal32 fListenerSideRoom = 0.0f;
    bool bListenerRoom = false, bListenerSideRoom = false;
  };
  VxReal32 CalcDiffractionPathRoomTL(const CVxSpatialAudioComponent& in_listener, const VxDiffractionPath& in_path,
                                     const VxSoundGeometry& in_geo, const VxAcousticPortal* in_pHeld = nullptr,
                                     PathTLEnds* io_pEnds = nullptr) const;

  // ---- The room graph, searched from a listener's room ----
  // Searches every way out of this room (the listener's) through chains of at most maxDepth - 1
  // portals (at least one, at most 8), records them on the portals reached and stamps what it
  // reached with the listener's update counter.
  void PropagateSound(CVxSpatialAudioListener* in_pListener, VxUInt32 in_uMaxDepth, const VxSoundGeometry& in_geo);
  // Stamps every room of this room's reverb-zone tree.
  void UpdateSync(VxInt32 in_iSync);
  VxInt32 GetSync() const { return m_iSync; }

  // ---- Paths from this room to the listener through the portals the last search reached ----
  // Nothing unless this room and the portals used carry the listener's last search stamp.
  // An emitter position's candidates: each stored path of an enabled gateway portal, plus the
  // distance to its opening, under the max length; with the room's own tree excluded from the
  // paths' last rooms unless emitter and listener share a room.
  void GetPaths(CVxSpatialAudioEmitter* in_pEmitter, VxUInt32 in_uPosition, CVxSpatialAudioListener* in_pListener,
                float in_fMaxLength, VxPropagationPathArray& out_paths, bool in_bSameRoom) const;
  // The room tone's candidates: the stored paths themselves.
  void GetPaths(CVxSpatialAudioListener* in_pListener, float in_fMaxLength, VxPropagationPathArray& out_paths) const;
  // Prepares what refines an emitter's candidates: the portals' ray casting, the crossings, the
  // emitter's and the listener's paths to the portals at the ends.
  void InitContributingPortalPaths(CVxSpatialAudioEmitter* in_pEmitter, CVxSpatialAudioListener* in_pListener,
                                   float in_fMaxLength, VxSATaskQueue& in_queue, const VxSpatialAudioInitSettings& in_settings,
                                   bool in_bForceEmitterTasks, bool in_bForceListenerTasks);
  // The same for the room tone, which has no emitter-side task.
  void InitContributingPortalPaths_RoomTone(CVxSpatialAudioListener* in_pListener, float in_fMaxLength,
                                            VxSATaskQueue& in_queue, const VxSpatialAudioInitSettings& in_settings,
                                            bool in_bForceListenerTasks);
  // The gateway path with the shortest total to the listener (the last leg read from the
  // listener's paths to its portal); null when the listener is in this room's tree.
  const VxPropagationPath* GetShortestPath(CVxSpatialAudioListener* in_pListener, bool in_bIncludeDisabled);
  // Both in one pass over the gateways: out_pEnabled among the enabled chains, out_pAny among all.
  void GetShortestPaths(CVxSpatialAudioListener* in_pListener, const VxPropagationPath*& out_pEnabled,
                        const VxPropagationPath*& out_pAny);
  // GetShortestPath for the update's listener, through the context's copy.
  const VxPropagationPath* GetShortestPath(const VxRoomRayContext& in_ctx, bool in_bIncludeDisabled);
  VxAcousticPortal* GetConnectedPortal(VxSpatialAudioID in_portal) const;
  // The enabled gateway portal nearest the position under the squared threshold; ratio = 1 -
  // nearest / second nearest (squared distances), 1 when alone.
  VxAcousticPortal* GetClosestPortal(const Vec3d& in_pos, float in_fThreshold, float& out_ratio);
  VxAcousticPortal* GetClosestPortal(const Vec3d& in_pos, float& out_ratio) { return GetClosestPortal(in_pos, 3.4028235e38f, out_ratio); }
  bool IsConnectedTo(VxRoomID in_id) const;

  // ---- Crossings between two of its portals ----
  // Both must be gateway portals of this room. True when a task was enqueued for the pair: a new
  // or re-traced pair gets one, tied to the first portal's ray casting on this room's side.
  bool EnqueueP2PTaskIfNeeded(VxSATaskQueue& in_queue, VxAcousticPortal* in_pA, VxAcousticPortal* in_pB);
  // Either order of the two portals.
  const CVxDiffractionPathSegments* GetP2PPaths(const VxAcousticPortal* in_pA, const VxAcousticPortal* in_pB) const;
  const VxDiffractionPathSegment* GetShortestP2PPath(const VxAcousticPortal* in_pA, const VxAcousticPortal* in_pB) const;
  // Every pair holding the portal must be computed again.
  void SetP2PPathsDirty(VxSpatialAudioID in_portal);
  void ClearP2PPaths() { m_p2pPaths.Clear(); }
  VxPortalToPortalMap& GetP2PMap() { return m_p2pPaths; }

  // ---- The room's game object and the room sends of emitters ----
  // Its ID: the room ID, or 2^64 - 4 for the outdoors.
  VxGameObjectID GetRoomGameObjectID() const { return m_id.AsGameObjectID(); }
  VxReal32 GetReverbLevel() const { return m_params.ReverbLevel; }
  VxReal32 GetSelfSendLevel() const { return m_params.SelfSendLevel; }
  VxUInt32 GetReverbAuxBus() const { return m_params.ReverbAuxBus; }
  // Keeping takes one reference on the room's game object (made when missing) and gives it its
  // send to itself; letting go releases it. Repeating either changes nothing.
  void KeepRoomGameObjRegistered(bool in_bKeep, VxGameObjectID in_listenerID);
  bool KeepsRoomGameObjRegistered() const { return m_bKeepRegistered; }
  // The mark of the occupied-room list this room was last entered into (0: none), kept for the
  // list (VxRoomGameObjectMgmt::MarkOccupied) so that a room marked again is not searched for.
  VxUInt64 GetOccupiedMark() const { return m_uOccupiedMark; }
  void SetOccupiedMark(VxUInt64 in_uMark) { m_uOccupiedMark = in_uMark; }
  // The listener's management lists the room's game object (made when missing) as active; false
  // when it was already listed or the object cannot be made (tried again next time).
  bool RegisterAndActivateGameObject(CVxSpatialAudioListener* in_pListener, VxRoomGameObjectMgmt& io_mgmt);
  // An occupied room activates its whole reverb-zone tree, and every tree on its shortest path
  // to the listener, unless it was active already.
  void ManageRoomGameObjects(CVxSpatialAudioListener* in_pListener, VxRoomGameObjectMgmt& io_mgmt);
  // The volume-ray hook of a room game object: the room's update toward the spatial-audio
  // listener (nothing without one).
  static void BuildCustomRays(CVxGameObject* in_pRoomGameObj, VxRayBuilder& io_builder);
  // The object's send into its own reverb (reverb level times the self send level): 1 when the
  // level is above 0, else 0 with out untouched.
  VxUInt32 GetSendToSelf(VxAuxSendValue* out_pSend) const;
  // Room, hierarchy, bus, reverb level and transmission loss; occlusion and weight untouched.
  void GetRoomRvbSend(VxRoomRvbSend& out_send) const;
  // The room sends of an emitter in this room: the rooms behind its nearby open portals in
  // proportion to the share of its surroundings each covers, the rest to this room (split with
  // the transition room in a transition region); sorted, largest first. VX_Fail when a send
  // cannot be added (the gathered ones are still averaged and sorted).
  VXRESULT GetRoomSendsAtPosition(const Vec3d& in_pos, CVxSpatialAudioComponent* in_pEmitter,
                                  VxAcousticRoom* in_pTransitionRoom, VxRoomGameObjectMgmt& io_mgmt);
  // The enabled portal whose transition region holds the position most closely (the first of
  // equal distances), with its rooms and ratio; the invalid ID, this room, null and 1 when none.
  VxSpatialAudioID GetTransitionRoom(const Vec3d& in_pos, VxAcousticRoom*& out_pRoom, VxAcousticRoom*& out_pTransitionRoom,
                                     float& out_ratio) const;

  // ---- The room game object's rays, once per frame ----
  static constexpr VxUInt32 kMaxSends = 2;
  // The frame's entry, from the volume-ray hook: sends and rays for the listener inside, outside
  // or transitioning.
  void Update(CVxGameObject* in_pRoomGameObj, VxRayBuilder& io_builder, CVxSpatialAudioListener* in_pListener,
              const VxSoundGeometry& in_geo);
  void SetOutOfRange(const VxRoomRayContext& in_ctx);
  void UpdateListenerRoomGameObj(const VxRoomRayContext& in_ctx);
  void UpdateAdjacentRoomGameObj(const VxRoomRayContext& in_ctx, const VxAcousticRoom* in_pAdjacent);
  void UpdateTransitionRoomGameObj(const VxRoomRayContext& in_ctx, bool in_bListenerInThisRoom);
  void UpdateRoomListener(const VxRoomRayContext& in_ctx) const;
  // Duplicates of the ray just added toward the object's other aux-send targets (loss x 100)
  // and, with a self send, toward the object itself.
  void AddRoomSendRays(const VxRoomRayContext& in_ctx, VxUInt8 in_uCategory, float in_fTransmissionLoss) const;
  // At most how many rays AddRoomSendRays adds after each ray.
  VxUInt32 NumRoomSendRays(const VxRoomRayContext& in_ctx) const;

  // ---- Transmission through the walls ----
  void AddTransmissionRay(const VxRoomRayContext& in_ctx);
  void UpdateTransmissionRayGateway(const CVxSpatialAudioComponent& in_cmpt, const Vec3d& in_listenerPos, bool in_bContained,
                                    Vec3d& io_pos, VxGameRayParams& io_params);
  float ApproximateTransmissionDistance(const VxRoomRayContext& in_ctx);
  // The nearest boundary point of the first room with geometry on the chain from this room to
  // the nested one (this room excluded); false when none gives one.
  bool FindClosestPointFromNestedRoom(const Vec3d& in_pos, VxRoomID in_nested, const VxSoundGeometry& in_geo, Vec3d& out_point,
                                      float& out_distance) const;

  // ---- Reverb zones and transition regions ----
  void BuildTransitionRegionPaths(VxPropagationPathArray& io_paths, CVxSpatialAudioListener* in_pListener,
                                  const Vec3d& in_listenerPos, const VxSoundGeometry& in_geo);
  void UpdateReverbZone(const VxRoomRayContext& in_ctx, VxUInt8 in_uFirstIndex);
  float GetTransitionRegionWidth() const { return m_transitionWidth; }
  // The largest width of the parent, this room and every room below it.
  float GetMaxTransitionRegionWidth() const;
  // The length bounded by half the diagonal of the box around every room of the hierarchy;
  // unchanged when a room of it has no instance or no finite extent.
  float ClampRayLengthToRoom(float in_fLength, const VxSoundGeometry* in_pGeo) const;
  CVxDiffractionPaths& GetTransitionRegionPaths() { return m_transitionRegionPaths; }

  // ---- Rays through the portals ----
  // An update reading several portals in turn passes one ends record for all of them.
  void GetPortalPositionDataEx(const VxRoomRayContext& in_ctx, VxAcousticPortal* in_pPortal, VxUInt8 in_uIndex,
                               const Vec3d& in_listenerPos, float in_fBlend, float in_fGain,
                               PathTLEnds* io_pEnds = nullptr);
  void AddListenerRoomTransitionRay(const VxRoomRayContext& in_ctx, const VxAcousticPortal* in_pPortal,
                                    const Vec3d& in_listenerPos, VxUInt32 in_uIndex, float in_fTransmissionLoss,
                                    VxUInt8 in_uCategory);
  float PortalDistanceToProbe(const VxAcousticPortal* in_pPortal, const Vec3d& in_probe, VxRoomID in_probeRoom) const;

  VxAcousticRoom* pNextItem = nullptr;  // the database's room list

 private:
  // A ray of that category from the builder, counted in its statistics; null when none.
  static VxRayVolumeData* AddRay(const VxRoomRayContext& in_ctx, VxUInt8 in_uCategory);
  // The listener's distance and angles toward the ray (nothing without an emitter).
  static void ComputeDistanceAndAngles(const VxRoomRayContext& in_ctx, VxRayVolumeData& io_ray);
  static void SetRayDistance(const VxRoomRayContext& in_ctx, VxRayVolumeData& io_ray, float in_fDistance);
  // A path's ray transform: its virtual source, or its emitter end with the room's orientation.
  VxWorldTransform PathTransform(const VxDiffractionPath& in_path) const;
  VxWorldTransform RoomTransform(const Vec3d& in_pos) const;
  void SetAuxSends(const VxAuxSendValue* in_pSends, VxUInt32 in_uCount) const;
  void DetachGameObject();

  VxRoomID m_id;
  VxRoomParams m_params;
  VxGameObjectID m_listenerID = VX_INVALID_GAME_OBJECT;
  VxScene* m_pScene = nullptr;  // borrowed
  VxRoomHierarchy m_hierarchy;
  VxReal32 m_transitionWidth = 0.0f;
  VxInt32 m_iSync = -1;
  VxPortalToPortalMap m_p2pPaths;
  CVxDiffractionPaths m_transitionRegionPaths;
  VxPropagationPathArray m_framePaths;  // the update's paths toward the listener, storage kept
  // The portals an emitter's sends in this room read (its own pass): the enabled ones with a
  // room other than this one on their far side, in link order, four to a block with those rooms
  // and their openings side by side. What depends on the room graph alone, laid out at the
  // graph's generation m_uSendPortalsGeneration (0: not laid out) and read by every emitter of
  // the room until the graph changes; each emitter computes only its position's share.
  struct SendPortalBlock {
    VxPortalSpreadLanes lanes;
    const VxAcousticPortal* portals[4];  // borrowed, as the links
    VxAcousticRoom* rooms[4];            // borrowed
    VxUInt32 uCount;
  };
  // The blocks for the current generation, laid out again when it moved on (none: count 0);
  // false when they cannot be (storage refused: the pass then reads the portals themselves).
  // Allocates (category 9) only when a layout needs more blocks than the storage kept holds;
  // takes no lock.
  bool GetSendPortalBlocks(const SendPortalBlock*& out_pBlocks, VxUInt32& out_uCount);
  VxArray<SendPortalBlock, const SendPortalBlock&, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>> m_sendPortals;
  VxUInt64 m_uSendPortalsGeneration = 0;
  VxUInt64 m_uOccupiedMark = 0;
  bool m_bKeepRegistered = false;
};

// Read for every room a path or a send passes: inline, the hierarchy walked only to its root.
inline VxRoomID VxRoomHierarchy::GetID() const { return Root()->m_pOwner->GetID(); }
