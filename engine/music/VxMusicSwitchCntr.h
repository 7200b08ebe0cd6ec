// CVxMusicSwitchCntr: the music node whose playing child is chosen by game syncs. Its arguments
// (switch or state groups, one per tree level) give a path of values that its decision tree maps
// to a child music node; the transitions between children follow its rules. Created by the music
// bank reader (type 12) and held in the audio-node index; bank thread under the global lock, read
// by the audio thread.
#pragma once

#include "events/VxDecisionTree.h"
#include "gamesync/VxRTPCKey.h"
#include "gamesync/VxStateMgr.h"
#include "music/VxMusicTransAware.h"

class CVxMatrixAwareCtx;
class CVxMusicSwitchCtx;
class CVxRegisteredObj;
class UserParams;

class CVxMusicSwitchCntr : public CVxMusicTransAware, public CVxPreparationAware {
 public:
  // The integer property that sets the tree's resolution mode (its value's low byte).
  static constexpr VxUInt32 kPropTreeMode = 60;

  // An empty container (category Structure); null when memory fails.
  static CVxMusicSwitchCntr* Create(VxUniqueID in_uID = 0);
  VxUInt32 NodeCategory() const override { return VxNodeCategory_MusicSwitchCntr; }

  // Reads a bank record: the music node block and the rules, u8 continue-playback, u32 argument
  // count N, N × u32 group IDs, N × u8 group types (1 state, else switch), u32 tree size S, u8
  // tree mode, S tree bytes (a tree of depth N). A record cut short, a count or size it cannot
  // hold, or bytes left over: VX_BankReadError; a tree that cannot be walked safely:
  // VX_BankReadError; memory: VX_InsufficientMemory. On a failure the children attached by the
  // record are let go again. Allocates.
  VXRESULT SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize);

  // Stores the arguments unless they equal the stored ones over the tree's depth. Arguments
  // stored for another count, or for fewer levels than the tree has, are always replaced.
  // VX_InsufficientMemory leaves none stored.
  VXRESULT SetArguments(const VxUInt32* in_pGroupIDs, const VxUInt8* in_pGroupTypes, VxUInt32 in_uCount);
  // Replaces the tree's nodes (VX_InvalidParameter for bytes that cannot be walked; the tree
  // then stays as it was).
  VXRESULT SetDecisionTree(const void* in_pBytes, VxUInt32 in_uSize, VxUInt32 in_uDepth);
  VxUInt32 GetTreeDepth() const { return m_decisionTree.Depth(); }
  VxUInt32 NumArguments() const { return m_uNumArgs; }
  // The argument of that level; the invalid ID past the stored arguments.
  VxGameSyncID GetSwitchSyncID(VxUInt32 in_uIndex) const;
  // The child for one value per argument (0: none).
  VxUniqueID ResolvePath(const VxUInt32* in_pValues, VxUInt32 in_uCount, VxPlayingID in_playingID) const;
  const VxDecisionTree& DecisionTree() const { return m_decisionTree; }

  bool ContinuePlayback() const { return m_bContinuePlayback; }
  void ContinuePlayback(bool in_bContinue) { m_bContinuePlayback = in_bContinue; }

  // Property 60 sets the tree mode; every other property as any music node.
  VXRESULT SetVxPropInt(VxUInt32 in_ePropID, VxInt32 in_iValue, VxInt32 in_iMin, VxInt32 in_iMax) override;

  // Segments, playlist and switch containers only; below 65535 children (VX_MaxReached); not one
  // with a parent, not one already a child, not itself.
  VXRESULT CanAddChild(CVxParameterNodeBase* in_pChild) override;

  // With game-sync preparation on and a tree of one level, only the children of the values the
  // game prepared (and of the wildcard) are prepared, and the container follows the group's
  // preparation; otherwise as any music node (every child).
  VXRESULT PrepareData() override;
  void UnPrepareData() override;
  VXRESULT ModifyActiveState(VxUInt32 in_value, bool in_bActive) override;

  // A context under the parent (null: top level) that is listed live until it stops; null when
  // it cannot be made or initialised (it is then cancelled). Allocates (category Object).
  CVxMusicSwitchCtx* CreateContext(CVxMatrixAwareCtx* in_pParent, CVxRegisteredObj* in_pGameObj,
                                   UserParams& in_rUserParams, bool in_bPlayDirectly);
  // Takes the context out of the live list (and the list's reference); unlisted ones are ignored.
  void OnContextStopped(CVxMusicSwitchCtx* in_pCtx);
  CVxMusicSwitchCtx* LiveContexts() const { return m_pLiveContexts; }

  // A seek (action type 4) reaches the playing contexts through the renderer; every other action
  // as any music node.
  void ExecuteAction(ActionParams& in_rParams) override;

  // Sounds for the stream cache: the child the game object's values choose now gathers its own as
  // active (the arguments join the game syncs followed); every other child as inactive.
  void GatherSounds(VxSoundGathering& io_gathering, bool in_bIsActive) const override;

  // A top-level context, ended and started with the request's fade.
  VXRESULT PlayInternal(VxPBIParams& in_rParams) override;

 protected:
  explicit CVxMusicSwitchCntr(VxUniqueID in_uID) : CVxMusicTransAware(in_uID) {}
  ~CVxMusicSwitchCntr() override;
  void DestroyIndexable() override;

 private:
  bool UsesGameSyncPreparation() const;
  VxGroupType GroupTypeOf(VxUInt32 in_uLevel) const {
    return GetSwitchSyncID(in_uLevel).type == VxGameSyncType_Switch ? VxGroupType_Switch : VxGroupType_State;
  }
  void FreeArguments();
  // Prepares (or unprepares) the child of every value of the one-level tree that is the wildcard
  // or included in in_rContent; on a failure those prepared are unprepared again.
  VXRESULT PrepareIncluded(const CVxPreparedContent& in_rContent);
  void UnPrepareIncluded(const CVxPreparedContent& in_rContent);

  VxDecisionTree m_decisionTree;
  VxGameSyncID* m_pArguments = nullptr;  // owned (category Structure), m_uNumArgs entries
  VxUInt32 m_uNumArgs = 0;
  bool m_bContinuePlayback = true;
  CVxMusicSwitchCtx* m_pLiveContexts = nullptr;  // each holds one reference of the list
};
