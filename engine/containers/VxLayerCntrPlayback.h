// The playback record of one play of a blend container, and its per-layer and per-child parts.
// The record remembers for whom the blend plays and, per layer and per covered child, which voices
// of that child play under it; each layer part follows its layer's crossfading game sync and pushes
// the child's fade ratio to those voices as the value moves, and in a continuous blend stops a
// child when the value leaves its ranges and starts it again when the value returns.
//
// Records come from the blend container's block pool and are owned by the container's list; a
// record holds a reference on its container and its game object, a layer part on its layer, a
// child part on its child node. Audio thread only (game-sync notifications arrive there); no lock.
#pragma once

#include "base/VxArray.h"
#include "gamesync/VxParamTarget.h"
#include "gamesync/VxRTPCKey.h"
#include "playback/VxUserParams.h"

class CVxLayer;
class CVxLayerChildAssociation;
class CVxLayerCntr;
class CVxLayerCntrPlayback;
class CVxParameterNodeBase;
class CVxPBI;
struct ActionParams;
struct VxPBIParams;

// One covered child in one layer part: the association, the voices of the child that play under
// the record (borrowed: each leaves through the play counts before it ends), the child node (one
// reference) and the slot of the child's exclusion count in the record.
class CVxLayerChildPlayback {
 public:
  CVxLayerChildAssociation* pAssoc = nullptr;
  CVxParameterNodeBase* pChild = nullptr;  // one reference, or null while the association has none
  VxUInt32 uCountSlot = 0;
  VxArray<CVxPBI*, CVxPBI*> pbis;

  // Swaps the last voice into its place; false when it is not there.
  bool RemovePBI(CVxPBI* in_pPBI);
  // Gives back the child reference and the voice list.
  void Term();
  // Takes the source's fields, child reference and voice list (the array's move).
  void Transfer(CVxLayerChildPlayback& io_src) {
    pAssoc = io_src.pAssoc;
    pChild = io_src.pChild;
    uCountSlot = io_src.uCountSlot;
    pbis.Transfer(io_src.pbis);
    io_src.pChild = nullptr;
  }
};

// One layer of the container in one record: a game-sync target on the record's key for the
// layer's crossfading game sync.
class CVxLayerPlayback : public CVxGameSyncTarget {
 public:
  // Registers on the layer's crossfading game sync when it is valid and makes a child part per
  // association of the layer (none when the room cannot be had). Allocates.
  CVxLayerPlayback(CVxLayerCntrPlayback* in_pRecord, CVxLayer* in_pLayer);
  // Leaves the game sync, takes the layer's curves back from every voice, gives back the child
  // and layer references.
  ~CVxLayerPlayback();

  CVxLayer* Layer() const { return m_pLayer; }
  // The voice joins the child part of its child (pointer comparison; none: nothing) and takes the
  // layer's curves on the parameters it uses. May allocate.
  void AddPBI(CVxPBI* in_pPBI, CVxParameterNodeBase* in_pChild);
  void RemovePBI(CVxPBI* in_pPBI, CVxParameterNodeBase* in_pChild);
  CVxLayerChildPlayback* FindChild(CVxParameterNodeBase* in_pChild);
  CVxLayerChildPlayback* FindChild(VxUniqueID in_childID);
  VxUInt32 NumChildren() const { return m_children.Length(); }
  CVxLayerChildPlayback& ChildAt(VxUInt32 i) { return m_children[i]; }
  // Leaves the registered game sync and registers on the layer's current one (live edits).
  void UpdateLayerGameSync();

  // The live crossfade: for each child part with a linked child, in a continuous record a child
  // whose ranges the value leaves is counted excluded once more (stopped when the count reaches
  // 1) and one whose ranges it re-enters once less (started when it reaches 0); then the child's
  // voices get the ratio at the new value, when it or the old one is not 1 or the child was
  // stopped or started. A child without fade curve gets nothing. Starting a child allocates.
  void OnGameSyncValueChanged(VxGameSyncID in_id, const VxRTPCKey& in_key, const VxGSValue& in_old,
                              const VxGSValue& in_new) override;

 private:
  CVxLayerCntrPlayback* m_pRecord;  // back-pointer
  CVxLayer* m_pLayer;               // one reference
  VxGameSyncID m_registeredGameSync;
  VxArray<CVxLayerChildPlayback, const CVxLayerChildPlayback&, VxArrayAllocatorNoAlign<VxMemID_Object>,
          VxGrowByPolicy_Proportional, VxTransferMovePolicy<CVxLayerChildPlayback>>
      m_children;
};

class CVxLayerCntrPlayback {
 public:
  CVxLayerCntrPlayback() {}
  ~CVxLayerCntrPlayback() {}
  CVxLayerCntrPlayback(const CVxLayerCntrPlayback&) = delete;
  CVxLayerCntrPlayback& operator=(const CVxLayerCntrPlayback&) = delete;

  // Takes a reference on the container and the request's game object, copies the request's
  // user parameters, state, target and flags, holds the playing ID active when the container
  // validates continuously, and makes a layer part per layer (a part that cannot be made is left
  // out; the record goes on without it). Allocates.
  void Init(CVxLayerCntr* in_pCntr, const VxPBIParams& in_params);
  // Destroys the layer parts, gives the playing ID's activity back (which may end the event),
  // then the container and game-object references.
  void Term();

  bool IsContinuous() const { return m_bContinuous; }
  const VxRTPCKey& Key() const { return m_key; }
  CVxRegisteredObj* GameObj() const { return m_key.GameObj(); }
  VxPlayingID PlayingID() const { return m_userParams.PlayingID(); }
  VxUInt32 PlaybackState() const { return m_ePlaybackState; }
  void SetPlaybackState(VxUInt32 in_e) { m_ePlaybackState = in_e; }
  VxUInt32 PBIRefCount() const { return m_uPBIRefCount; }
  CVxLayerCntr* Container() const { return m_pCntr; }

  void AddPBI(CVxPBI* in_pPBI, CVxParameterNodeBase* in_pChild);
  void RemovePBI(CVxPBI* in_pPBI, CVxParameterNodeBase* in_pChild);
  CVxLayerPlayback* FindLayerPlayback(const CVxLayer* in_pLayer) const;
  VxUInt32 NumLayerPlaybacks() const { return m_layers.Length(); }
  CVxLayerPlayback* LayerPlaybackAt(VxUInt32 i) const { return m_layers[i]; }
  // The first child part, in layer order, whose linked child has that ID; null when none.
  CVxLayerChildPlayback* FindLayerChildPlayback(VxUniqueID in_childID) const;

  // A child covered by several layers of the record has one exclusion count, shared by their
  // child parts, so that it plays exactly while no covering layer excludes it.
  bool SetMuteCount(VxUniqueID in_childID, VxUInt32 in_uCount);
  VxUInt32 MuteCount(VxUniqueID in_childID) const;
  // The new count; a count at 0 stays there.
  VxUInt32 IncrementMuteCount(VxUInt32 in_uSlot);
  VxUInt32 DecrementMuteCount(VxUInt32 in_uSlot);
  // The count's slot of the child, made when missing (VX_InsufficientMemory).
  VXRESULT CountSlotOf(VxUniqueID in_childID, VxUInt32& out_uSlot);

  // The request that starts a child, and the action that stops one (0 ms, linear).
  VxPBIParams GetPBIParams(const TransParams& in_transition) const;
  ActionParams GetActionStopParams() const;

  CVxLayerCntrPlayback* pNextLightItem = nullptr;  // link of the container's list

 private:
  struct MuteCountEntry {
    VxUniqueID childID;
    VxUInt32 uCount;
  };

  CVxLayerCntr* m_pCntr = nullptr;  // one reference
  VxRTPCKey m_key;                  // its game object holds one reference
  UserParams m_userParams;
  VxUInt32 m_ePlaybackState = 0;
  VxUInt32 m_uPBIRefCount = 0;
  VxArray<CVxLayerPlayback*, CVxLayerPlayback*> m_layers;  // owned
  VxArray<MuteCountEntry, const MuteCountEntry&> m_muteCounts;
  VxUniqueID m_playTargetID = 0;
  bool m_bPlayDirectly = false;
  bool m_bContinuous = false;
};
