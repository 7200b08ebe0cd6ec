// CVxSpatialAudioComponent (game-object component kind 6): the record that spatial audio and the
// voices of one game object share: the rooms the object is in and the transition between them,
// the room reverb sends the rooms computed for it, the busses that carry its early reflections,
// its obstruction toward portals, and counts of its voices that need reflections, diffraction
// and transmission. CVxSpatialAudioRoomComponent (kind 9) sits on a room's own game object
// instead: it ties the object to its acoustic room and counts the room reverb busses running.
//
// Audio thread only (spatial-audio update, voice start and end, parameter updates); no lock of
// its own. Arrays grow on the engine's allocator; a failed insertion is skipped.
#pragma once

#include "base/VxArray.h"
#include "base/VxCommonTypes.h"
#include "base/VxSet.h"
#include "base/VxSortedKeyArray.h"
#include "base/VxSpatialAudioTypes.h"
#include "base/VxTypes.h"
#include "gameobjects/VxGameObject.h"
#include "spatial/VxRoomRvbSend.h"

class CVxSpatialAudioEmitterVoiceCtx;
class CVxSpatialAudioReflectBusCtx;
struct VxAuxSendValueEx;
struct VxRoomGameObjectAware;

typedef VxArray<VxAuxSendValueEx, const VxAuxSendValueEx&> VxAuxSendValueArray;

// One aux bus that receives reflections of the object, with the number of requests for it. The
// computed-reflections flag marks entries that an emitter voice or the API's early-reflections
// bus asked for (spatial audio computes reflections into those); reflection bus contexts alone
// leave it clear.
struct VxAuxBusRef {
  VxUniqueID key = 0;  // aux bus ID
  VxInt32 refCount = 0;
  bool bComputedReflections = false;
};

// Obstruction from the object toward one portal; only values above 0 are stored.
struct VxPortalObstructionStruct {
  VxSpatialAudioID key;  // portal
  VxReal32 fObstruction = 0.0f;
};

typedef VxSet<VxRoomID, VxArrayAllocatorNoAlign<VxMemID_Object>> VxRoomIDSet;

class CVxSpatialAudioComponent : public CVxTrackedGameObjComponent<VxGameObjComponentIdx_SpatialAudioObj> {
 public:
  // Tails: updates after the maximum distance dropped during which the old distance is kept.
  static constexpr VxUInt32 kTailUpdates = 100;
  // A voice that can be heard at any distance.
  static constexpr VxReal32 kUnboundedDistance = 1e10f;

  CVxSpatialAudioComponent() = default;
  // Voices must all be untracked; releases the API's early-reflections bus.
  ~CVxSpatialAudioComponent() override;

  // ---- Rooms and transition (spatial audio's update) ----
  void SetRooms(VxRoomID in_room, VxRoomID in_transitionRoom, VxReal32 in_fRatio, VxSpatialAudioID in_portal,
                VxReal32 in_fRoomTransmissionLoss, VxReal32 in_fTransitionRoomTransmissionLoss,
                VxReal32 in_fRoomHierarchyTransmissionLoss, VxReal32 in_fTransitionRoomHierarchyTransmissionLoss,
                VxUInt64 in_roomHierarchy, const VxVector64& in_hitPoint);
  // The room the game set; the room-dirty flag waits for SetRooms to see the change.
  void SetCurrentRoom(VxRoomID in_room) {
    m_assignedRoom = in_room;
    m_bRoomAssigned = true;
  }
  void UnassignRoom() { m_bRoomAssigned = false; }
  VxRoomID GetActiveRoom() const { return m_activeRoom; }
  VxRoomID GetTransitionRoom() const { return m_transitionRoom; }
  VxReal32 GetTransitionRatio() const { return m_fTransitionRatio; }
  VxSpatialAudioID GetPortal() const { return m_portal; }
  VxRoomID GetAssignedRoom() const { return m_assignedRoom; }
  bool IsRoomAssigned() const { return m_bRoomAssigned; }
  VxUInt64 GetRoomHierarchy() const { return m_roomHierarchy; }
  const VxVector64& GetTransitionRegionHitPoint() const { return m_hitPoint; }
  VxRoomIDSet& GetContainingRooms() { return m_containingRooms; }
  VxRoomSendArray& GetRoomSendsArray() { return m_roomSends; }
  const VxRoomSendArray& GetRoomSendsArray() const { return m_roomSends; }
  bool InTransitionRegion() const { return m_bInTransitionRegion; }
  bool IsInsidePortal() const { return m_portal.IsValid(); }
  bool IsTransitioning() const { return IsInsidePortal() || m_bInTransitionRegion; }
  VxInt32 GetSync() const { return m_iSync; }
  VxReal32 GetInterpolatedRoomTransmissionLoss() const {
    return m_fTransitionRatio * m_fRoomTL + (1.0f - m_fTransitionRatio) * m_fTransitionRoomTL;
  }
  VxReal32 GetInterpolatedHierarchyTransmissionLoss() const {
    return m_fTransitionRatio * m_fRoomHierarchyTL + (1.0f - m_fTransitionRatio) * m_fTransitionRoomHierarchyTL;
  }
  // The outdoors, the active room, or one of the rooms whose volume contains the object.
  bool IsContainedByRoom(VxRoomID in_room) const {
    return !in_room.IsValid() || in_room == m_activeRoom || m_containingRooms.Exists(in_room) != nullptr;
  }

  // ---- Dirty state ----
  bool IsPositionDirty() const { return m_bPositionDirty; }
  bool IsRoomDirty() const { return m_bRoomDirty; }
  bool HasBeenActivated() const { return m_bHasBeenActivated; }
  // Copies the emitter's positions as the last accepted ones and marks the positions dirty.
  // Allocates (the copy).
  void SetPositionDirty();
  // Whether the object moved farther than the threshold since the last accepted positions (or
  // changed its count); false when it has no position to follow or the copy cannot be made.
  // Marks listeners that use the object as their distance probe. Allocates (the copy).
  bool UpdatePosition(VxReal32 in_fMovementThreshold);
  // End of one spatial-audio update: flags cleared, sync and tail counter moved on.
  void FinishUpdate();

  // ---- Aux sends (the voices, while they gather theirs) ----
  // One game-defined send (type 1) per active room send toward the room's game object, at the
  // send's value times in_fVolume. Allocates only the array's growth.
  void GetRoomReverbAuxSends(VxAuxSendValueArray& io_sends, VxReal32 in_fVolume, VxReal32 in_fLPF,
                             VxReal32 in_fHPF) const;
  // The reflections sends (type 3) toward the object itself: the voice's bus (or the API's) and
  // each custom image-source bus, each bus once.
  void GetEarlyReflectionsAuxSends(VxAuxSendValueArray& io_sends, VxUniqueID in_reflectionsAuxBus, VxReal32 in_fVolume) const;
  // The API's early-reflections bus (0: none); takes a reference on its entry and releases the
  // old one's.
  void SetEarlyReflectionsAuxSend(VxUniqueID in_auxBusID);
  void SetEarlyReflectionsVolume(VxReal32 in_fVolume);
  VxUniqueID GetEarlyReflectionsBus() const { return m_earlyReflectionsAuxBus; }
  VxReal32 GetEarlyReflectionsVolume() const { return m_fEarlyReflectionsVolume; }
  VxReal32 GetEarlyReflectionsBusVolumeFromAPI() const { return m_fEarlyReflectionsVolume; }
  void EnableReflectionsAuxSend(bool in_b) { m_bReflectionsAuxSendEnabled = in_b; }
  void SetImageSourceAuxBus(VxUniqueID in_auxBusID) { m_imageSourceAuxBusses.Set(in_auxBusID); }
  bool UnsetImageSourceAuxBus(VxUniqueID in_auxBusID) { return m_imageSourceAuxBusses.Unset(in_auxBusID); }
  const VxSortedKeyArray<VxUniqueID, VxAuxBusRef>& GetReflectionsAuxBusses() const { return m_ReflectionsAuxBusses; }
  bool IsReflectionsAuxBus(VxUniqueID in_auxBusID) const {
    return m_imageSourceAuxBusses.Exists(in_auxBusID) != nullptr || m_ReflectionsAuxBusses.Exists(in_auxBusID) != nullptr;
  }
  bool HasReflectionsAuxSends() const { return m_bReflectionsAuxSendEnabled; }
  bool HasEarlyReflectionsBusFromAPI() const { return m_fEarlyReflectionsVolume > 0.0f && m_earlyReflectionsAuxBus != 0; }
  bool HasCustomImageSourceAuxSends() const { return m_imageSourceAuxBusses.Length() != 0; }

  // ---- Voices ----
  void TrackVoice(CVxSpatialAudioEmitterVoiceCtx* in_pVoice);
  void UntrackVoice(CVxSpatialAudioEmitterVoiceCtx* in_pVoice);
  // The voice's parameters changed: its counts and its reflections bus follow its new answers.
  void UpdateTracking(CVxSpatialAudioEmitterVoiceCtx* in_pVoice);
  void TrackReflectAuxBusCtx(CVxSpatialAudioEmitterVoiceCtx* in_pVoice);
  void UntrackReflectAuxBusCtx(CVxSpatialAudioEmitterVoiceCtx* in_pVoice);
  void TrackReflectAuxBusCtx(CVxSpatialAudioReflectBusCtx* in_pBusCtx);
  void UntrackReflectAuxBusCtx(CVxSpatialAudioReflectBusCtx* in_pBusCtx);
  bool HasReflections() const {
    return m_fEarlyReflectionsVolume > 0.0f && (m_ReflectionsVoiceCount > 0 || m_earlyReflectionsAuxBus != 0);
  }
  bool HasDiffraction() const { return m_DiffractionVoiceCount > 0; }
  bool HasTransmission() const { return m_TransmissionVoiceCount > 0; }
  VxInt32 GetReflectionsVoiceCount() const { return m_ReflectionsVoiceCount; }
  VxInt32 GetDiffractionVoiceCount() const { return m_DiffractionVoiceCount; }
  VxInt32 GetTransmissionVoiceCount() const { return m_TransmissionVoiceCount; }
  CVxSpatialAudioEmitterVoiceCtx* FirstVoice() const { return m_pFirstVoice; }

  // ---- Distance and tails ----
  // The largest maximum distance of the tracked voices (0 without voices); a drop starts a tail.
  void EvalMaxDistance();
  // max(current, retained) times the emitter's scaling factor.
  VxReal32 GetMaxAttenuation();
  // A tail is pending and a room bus of one of the active room sends still runs.
  bool IsTailProcessing();
  bool IsActiveOrTailProcessing();
  VxUInt32 GetTailCounter() const { return m_uTailCounter; }

  // ---- Portal obstruction ----
  // Stores values above 0, removes the entry otherwise.
  void SetObstructionToPortal(VxSpatialAudioID in_portal, VxReal32 in_fObstruction);
  VxReal32 GetObstructionToPortal(VxSpatialAudioID in_portal) const {
    const VxPortalObstructionStruct* p = m_portalObstruction.Exists(in_portal);
    return p ? p->fObstruction : 0.0f;
  }
  void RemoveObstructionToPortal(VxSpatialAudioID in_portal) { m_portalObstruction.Unset(in_portal); }
  bool HasObstructionToAnyPortal() const { return m_portalObstruction.Length() != 0; }

 private:
  // One more request for the bus (inserted at 0 when absent); null when memory is short.
  VxAuxBusRef* AddBusRef(VxUniqueID in_auxBusID);
  // One request less; the entry goes at 0.
  void ReleaseBusRef(VxUniqueID in_auxBusID);
  // Asserts the three counts are not negative.
  void CheckCounts() const;

  VxSortedKeyArray<VxUniqueID, VxAuxBusRef> m_ReflectionsAuxBusses;
  VxSet<VxUniqueID, VxArrayAllocatorNoAlign<VxMemID_Object>> m_imageSourceAuxBusses;
  VxArray<VxWorldTransform, const VxWorldTransform&> m_lastUpdatePos;
  VxRoomID m_assignedRoom;
  VxSpatialAudioID m_portal;
  VxUniqueID m_earlyReflectionsAuxBus = 0;
  VxReal32 m_fEarlyReflectionsVolume = 1.0f;  // linear
  VxRoomSendArray m_roomSends;
  VxRoomID m_activeRoom;
  VxRoomID m_transitionRoom;
  VxReal32 m_fTransitionRatio = 0.0f;
  VxReal32 m_fRoomTL = 0.0f;
  VxReal32 m_fTransitionRoomTL = 0.0f;
  VxReal32 m_fRoomHierarchyTL = 0.0f;
  VxReal32 m_fTransitionRoomHierarchyTL = 0.0f;
  VxVector64 m_hitPoint{0.0, 0.0, 0.0};
  VxRoomIDSet m_containingRooms;
  VxUInt64 m_roomHierarchy = ~0ULL;
  CVxSpatialAudioEmitterVoiceCtx* m_pFirstVoice = nullptr;  // borrowed: the tracked voices, newest first
  VxInt32 m_ReflectionsVoiceCount = 0;
  VxInt32 m_DiffractionVoiceCount = 0;
  VxInt32 m_TransmissionVoiceCount = 0;
  VxReal32 m_fCurrentMaxDistance = 0.0f;
  VxReal32 m_fRetainedMaxDistance = 0.0f;
  VxInt32 m_iSync = 0;
  VxUInt32 m_uTailCounter = 0;
  bool m_bPositionDirty = true;
  bool m_bRoomDirty = true;
  bool m_bReflectionsAuxSendEnabled = false;
  bool m_bHasBeenActivated = false;
  bool m_bMaxDistanceDirty = false;
  bool m_bRoomAssigned = false;
  bool m_bInTransitionRegion = false;
  VxSortedKeyArray<VxSpatialAudioID, VxPortalObstructionStruct, VxArrayAllocatorNoAlign<VxMemID_SpatialAudio>>
      m_portalObstruction;
};

class CVxSpatialAudioRoomComponent : public CVxTrackedGameObjComponent<VxGameObjComponentIdx_SpatialAudioRoom> {
 public:
  CVxSpatialAudioRoomComponent() = default;
  // Unbinds the room.
  ~CVxSpatialAudioRoomComponent() override { SetSpatialAudioRoom(nullptr); }

  void SetAuxID(VxUniqueID in_auxID) { m_auxID = in_auxID; }
  VxUniqueID GetAuxID() const { return m_auxID; }
  // Binds the room (borrowed) to this component's game object, unbinding the old one.
  void SetSpatialAudioRoom(VxRoomGameObjectAware* in_pRoom);
  VxRoomGameObjectAware* GetSpatialAudioRoom() const { return m_pRoom; }
  void IncrementActiveBusCount();
  void DecrementActiveBusCount();
  bool IsAuxBusActive() const { return m_bAuxBusActiveCount > 0; }

 private:
  VxRoomGameObjectAware* m_pRoom = nullptr;  // borrowed; the room's own part that points back
  VxUniqueID m_auxID = 0;
  VxInt32 m_bAuxBusActiveCount = 0;
};
