// CVxSwitchCntr: a switch container, which plays the children assigned to the current value of a
// switch group or a state group. Each value has a package (the child IDs to play); each child has
// switch parameters (play first only, continue to play across a change, stop or play to its end
// when its value goes, fade-out and fade-in times). In step mode a play picks the value once; with
// continuous validation each play also keeps a playback item (VxSwitchContPlaybackItem.h) that
// follows the value for the request's game object until it is stopped. Reference-counted through
// the audio-node index (each playback item holds one reference); allocated in category 2.
//
// Audio thread, or the bank thread while its bank loads, under the global lock. Plays and switch
// changes allocate what the children's plays allocate, a playback item from its pool, a
// continuation list per branch; settings and the bank record allocate list nodes and arrays.
#pragma once

#include "base/VxArray.h"
#include "base/VxKeyList.h"
#include "base/VxListBare.h"
#include "containers/VxMultiPlayNode.h"
#include "containers/VxSwitchContPlaybackItem.h"
#include "gamesync/VxStateMgr.h"

enum VxOnSwitchMode : VxUInt8 { VxOnSwitchMode_PlayToEnd = 0, VxOnSwitchMode_Stop = 1 };

// A child's switch behaviour; a child without parameters behaves as all zeros.
struct VxSwitchNodeParams {
  VxInt32 fadeOutTime = 0;  // ms, when a change stops the child (mode stop)
  VxInt32 fadeInTime = 0;   // ms, when a change starts the child
  VxUInt8 eOnSwitchMode = VxOnSwitchMode_PlayToEnd;  // 3 bits
  bool bIsFirstOnly = false;       // plays only on the first play of its value in a row
  bool bContinuePlayback = false;  // keeps playing when the new value's package holds it too
};

// The child IDs of one value, in bank order and without duplicates. The first ID is kept inside
// the package; more go to the heap (category 0), growing proportionally.
class CVxSwitchPackage {
 public:
  typedef VxArray<VxUInt32, VxUInt32, VxHybridAllocator<sizeof(VxUInt32)>> NodeArray;
  ~CVxSwitchPackage() { m_nodes.Term(); }
  VxUInt32 Length() const { return m_nodes.Length(); }
  VxUInt32 operator[](VxUInt32 i) const { return m_nodes[i]; }
  bool Holds(VxUInt32 in_nodeID) const { return m_nodes.Exists(in_nodeID) != nullptr; }
  NodeArray m_nodes;
};

class CVxSwitchCntr : public CVxMultiPlayNode, public CVxPreparationAware {
 public:
  typedef CVxKeyList<VxUInt32, CVxSwitchPackage, VxListAlloc_ExtraNodes, VxMemID_Structure> PackageList;
  typedef CVxKeyList<VxUInt32, VxSwitchNodeParams, VxListAlloc_ExtraNodes, VxMemID_Structure> NodeParamList;
  typedef VxListBare<SwitchContPlaybackItem, VxListBareNextItem<SwitchContPlaybackItem>, VxCountPolicyWithCount,
                     VxLastPolicyNoLast>
      ItemList;

  // A new node (memory category 2, structure); null when memory fails.
  static CVxSwitchCntr* Create(VxUniqueID in_uID);

  VxUInt32 NodeCategory() const override { return VxNodeCategory_SwitchCntr; }

  // ---- Bank record ----
  // u32 ID, node base, u8 group type (1 state group, else switch group), u32 group, u32 default
  // switch, u8 continuous validation, children (u32 count, IDs), u32 package count and per
  // package (u32 switch, u32 node count, node IDs), u32 parameter count and per child 14 bytes
  // (u32 node, u8 flags: bit 0 first only, bit 1 continue; u8 on-switch mode, low 3 bits; s32
  // fade-out ms; s32 fade-in ms). VX_BankReadError for a record cut anywhere, a count running
  // past it (checked before anything is reserved for it) or bytes left over;
  // VX_InvalidSwitchType for a node twice in one package; VX_DuplicateUniqueID (reported) for a
  // node of another category under the ID. A refused record lets its children go. Allocates.
  VXRESULT SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize);

  // ---- Settings (bank record and live editing) ----
  // Moves the registration of the playback items (while continuous validation has them
  // registered) from the old group to the new one, then stores the group.
  void SetSwitchGroup(VxGameSyncID in_group);
  VxGameSyncID SwitchGroup() const { return m_group; }
  // 1 for a state group, 0 for a switch group.
  VxGroupType GroupType() const {
    return m_group.type == VxGameSyncType_State ? VxGroupType_State : VxGroupType_Switch;
  }
  void SetDefaultSwitch(VxUInt32 in_switch) { m_defaultSwitch = in_switch; }
  VxUInt32 DefaultSwitch() const { return m_defaultSwitch; }
  // Off → on clears this container's switch history on every game object (when it has a
  // first-only child); on → off unregisters the playback items from the group (they stay listed
  // until stopped). VX_Success.
  VXRESULT SetContinuousValidation(bool in_bOn);
  bool IsContinuousValidation() const { return m_bIsContinuousValidation; }
  bool IsContinuousPlayback() const override { return m_bIsContinuousValidation; }
  bool HasFirstOnlyChild() const { return m_bHasFirstOnly; }

  // The package of the switch, appended empty when absent; null when no list node can be had.
  CVxSwitchPackage* AddSwitch(VxUInt32 in_switchID);
  void RemoveSwitch(VxUInt32 in_switchID);
  void ClearSwitches();
  // VX_InvalidParameter for node 0, VX_InvalidSwitchType without a package for the switch or for
  // a node the package holds already, VX_Fail when the package cannot grow.
  VXRESULT AddNodeInSwitch(VxUInt32 in_switchID, VxUInt32 in_nodeID);
  VXRESULT AddNodeInSwitch(CVxSwitchPackage* io_pPackage, VxUInt32 in_nodeID);
  // VX_InvalidParameter for node 0; otherwise VX_Success, whether or not there was anything to
  // remove (the other IDs keep their order).
  VXRESULT RemoveNodeFromSwitch(VxUInt32 in_switchID, VxUInt32 in_nodeID);
  VxUInt32 NumPackages() const { return m_packages.Length(); }
  const CVxSwitchPackage* Package(VxUInt32 in_switchID) const { return m_packages.Exists(in_switchID); }

  // Each changes one field of the child's parameters, or appends parameters with only that field
  // set; VX_Fail when they cannot be appended. First-only also marks the container as having a
  // first-only child (for good, even when the append fails).
  VXRESULT SetContinuePlayback(VxUInt32 in_nodeID, bool in_b);
  VXRESULT SetFadeInTime(VxUInt32 in_nodeID, VxInt32 in_iMs);
  VXRESULT SetFadeOutTime(VxUInt32 in_nodeID, VxInt32 in_iMs);
  VXRESULT SetOnSwitchMode(VxUInt32 in_nodeID, VxUInt8 in_eMode);  // low 3 bits kept
  VXRESULT SetIsFirstOnly(VxUInt32 in_nodeID, bool in_b);
  void GetAllParams(VxUInt32 in_nodeID, VxSwitchNodeParams& out_params) const;
  VxInt32 GetFadeInTime(VxUInt32 in_nodeID) const;
  VxUInt32 NumNodeParams() const { return m_nodeParams.Length(); }
  // The child's parameters go; its ID stays in the packages (they name nodes by ID).
  void OnChildRemoved(CVxParameterNodeBase* in_pChild) override;

  // ---- Queries ----
  // The package to play for io_switch: its own; else the default switch's (io_switch becomes the
  // default; silently); a default without package posts code 49 and leaves io_switch 0; no
  // default posts code 206. Null for both errors. No allocation.
  CVxSwitchPackage* GetSwitchPackage(VxUInt32& io_switch, VxPlayingID in_playingID, VxGameObjectID in_gameObj) const;
  static bool IsAContinuousSwitch(const CVxSwitchPackage* in_pPackage, VxUInt32 in_nodeID) {
    return in_pPackage && in_pPackage->Holds(in_nodeID);
  }
  // A container in continuous validation never ends by itself.
  bool IsInfiniteLooping(const CVxParameterNodeBase* in_pInstigator) const override;

  // ---- Play ----
  // Plays the children of the group's value for the request (see the class comment): code 210
  // without a group and 209 without packages (VX_Fail, nothing created); in continuous
  // validation, and unless MIDI triggered the play, a playback item first (reason 20; the
  // playing ID stays active while it lives). Inside a continuous walk each child played is a
  // branch of the walk (CVxMultiPlayNode). The result is the last child's play, VX_Success for a
  // step play that had nothing to play, VX_Fail for one whose children were all skipped.
  VXRESULT PlayInternal(VxPBIParams& io_params) override;

  // ---- Actions ----
  // The container's own step (stop and break end the matching items, pause and resume pause and
  // resume them), then the children's (the active parent's). Holds a reference for the call.
  void ExecuteAction(ActionParams& in_rParams) override;
  void ExecuteActionNoPropagate(ActionParams& in_rParams) override;

  // ---- Playback items (a null game object or a playing ID of 0 matches every item) ----
  // Ends the matching items: each is unregistered, posts reason 24 when paused and then 21, and
  // gives back its counts (which may end its event). The container's switch history is cleared
  // for the game objects of the ended items (when it has a first-only child).
  void StopContSwitchInst(CVxRegisteredObj* in_pGameObj = nullptr, VxPlayingID in_playingID = 0);
  // Items not paused become paused (reason 22); resumed (reason 23).
  void PauseContSwitchInst(CVxRegisteredObj* in_pGameObj = nullptr, VxPlayingID in_playingID = 0);
  void ResumeContSwitchInst(CVxRegisteredObj* in_pGameObj = nullptr, VxPlayingID in_playingID = 0);
  // Ends every item, first to last.
  void CleanSwitchContPlayback();

  VxUInt32 NumPlaybackItems() const { return m_items.Length(); }
  const SwitchContPlaybackItem* FirstPlaybackItem() const { return m_items.First(); }

  // ---- Switch change (from a playback item) ----
  // Resets the item's game object's history to {0, 1} (or every game object's, for an item
  // without one), then switches inside a delta-monitor bracket.
  void OnItemValueChanged(SwitchContPlaybackItem& io_item, VxUInt32 in_previous, VxUInt32 in_current);
  // Stops (or lets finish) the previous value's children that do not carry on and starts the new
  // value's that were not already playing on.
  void PerformSwitch(SwitchContPlaybackItem& io_item, VxUInt32 in_previous, VxUInt32 in_current);

  // ---- Game-sync preparation ----
  // Without game-sync preparation (init setting), every child as the active parent does. With
  // it, only the packages of the group's prepared values: the first PrepareData prepares them
  // and subscribes to the group's preparation, later ones count; the last UnPrepareData undoes
  // both. A failure undoes what the call prepared.
  VXRESULT PrepareData() override;
  void UnPrepareData() override;
  // A value of the group became prepared (or not): its package's nodes follow, while the
  // container is prepared.
  VXRESULT ModifyActiveState(VxUInt32 in_switchID, bool in_bActive) override;
  // Each node in order; at the first failure those before it are unprepared again.
  static VXRESULT PrepareNodeList(const CVxSwitchPackage& in_package);
  static void UnPrepareNodeList(const CVxSwitchPackage& in_package);

  // Every loaded node of every package gathers its sources; for a state group only the nodes of
  // the state in force (or of the default state) with the is-active flag, the others without.
  void GatherSounds(VxSoundGathering& io_gathering, bool in_bIsActive) const override;

 protected:
  explicit CVxSwitchCntr(VxUniqueID in_uID) : CVxMultiPlayNode(in_uID, VxNodeCategory_SwitchCntr) {}
  ~CVxSwitchCntr() override;
  void DestroyIndexable() override;
  // Every item ends (the last bank that held the container let it go).
  void EndOwnPlayback() override { CleanSwitchContPlayback(); }

 private:
  // in_edit on the child's parameters, appended with zeros when absent; VX_Fail when no list
  // node can be had.
  template <class F>
  VXRESULT EditParams(VxUInt32 in_nodeID, F in_edit);
  // Reads the package and parameter sections of the record.
  VXRESULT ReadPackages(VX::VxBankCursor& io_cursor);
  VXRESULT ReadNodeParams(VX::VxBankCursor& io_cursor);
  // The playing item goes: unregistered, its end posted, its counts given back, destroyed, its
  // reference on the container released (the caller holds one of its own).
  void DestroyContSwitchInst(SwitchContPlaybackItem* in_pItem);
  void NotifyEndContinuous(SwitchContPlaybackItem& in_item);
  void PostItemNotif(const SwitchContPlaybackItem& in_item, VxUInt32 in_eReason) const;
  void PostNotif(const UserParams& in_user, const CVxRegisteredObj* in_pGameObj, const PlayHistory& in_history,
                 VxUInt32 in_eReason) const;
  // The play loop over one package's nodes.
  VXRESULT PlayPackage(VxPBIParams& io_params, const CVxSwitchPackage& in_package, VxUInt32 in_switch,
                       SafeContinuationList& io_guard, VxUInt32& out_uPlayed, VxUInt32& out_uAttempted,
                       VXRESULT in_eStatus);
  // A new playback item for the request, registered and listed; VX_Fail (every count given back)
  // when a step fails.
  VXRESULT StartPlaybackItem(const VxPBIParams& in_params);
  void StopOnSwitch(VxUInt32 in_nodeID, const VxSwitchNodeParams& in_params, CVxRegisteredObj* in_pGameObj,
                    VxPlayingID in_playingID);
  void PlayOnSwitch(VxUInt32 in_nodeID, SwitchContPlaybackItem& in_item);
  void PostNodeNotAvailable(VxUInt32 in_nodeID, VxPlayingID in_playingID, VxGameObjectID in_gameObj,
                            VxUniqueID in_contextID) const;
  bool RegistersItems() const { return m_bIsContinuousValidation && m_group.IsValid(); }
  template <class F>
  void ForMatchingItems(CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID, F in_fn);

  VxGameSyncID m_group{VxGameSyncType_Switch, 0};
  VxUInt32 m_defaultSwitch = 0;
  PackageList m_packages;
  NodeParamList m_nodeParams;
  ItemList m_items;  // owned; new items at the front
  bool m_bHasFirstOnly = false;
  bool m_bIsContinuousValidation = false;
  bool m_bReserved = false;  // the record's counts reserved the lists' blocks (once a container)
};
