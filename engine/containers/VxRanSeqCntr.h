// CVxRanSeqCntr: a random/sequence container. Each play chooses one child of its playlist (at
// random, standard or shuffle, optionally weighted, with an avoid-repeat window; or in sequence,
// optionally bouncing back at the end) and hands the request down to it; in continuous mode one
// play walks the playlist child after child. What it has chosen is kept in selection states
// (VxContainerInfo.h): one for every game object (global) or one per game object, made on first
// need; a continuous walk keeps its own in its continuation-list item. Reference-counted through
// the audio-node index; allocated in category 2.
//
// Audio thread, or the bank thread while its bank loads, under the global lock: plays, live
// edits, actions and game-object unregistration. Plays allocate selection states on first need
// (category 0); the choice itself allocates nothing once a state exists.
#pragma once

#include "base/VxArray.h"
#include "base/VxBytes.h"
#include "base/VxSortedKeyArray.h"
#include "containers/VxParentNode.h"

class CVxContainerBaseInfo;
class CVxRandomInfo;
class CVxSequenceInfo;
class CVxPlayList;
class CVxRegisteredObj;
class CVxContinuationList;
class CVxContinueListItem;
struct VxLoop;

class CVxRanSeqCntr : public CVxContainerBase {
 public:
  enum VxContainerMode : VxUInt32 { ContainerMode_Random = 0, ContainerMode_Sequence = 1 };
  enum VxRandomMode : VxUInt32 { RandomMode_Normal = 0, RandomMode_Shuffle = 1 };
  // How one item of a continuous walk follows the previous one.
  enum VxTransitionMode : VxUInt32 {
    Transition_Disabled = 0,
    Transition_CrossFadeAmp = 1,
    Transition_CrossFadePower = 2,
    Transition_Delay = 3,
    Transition_SampleAccurate = 4,
    Transition_TriggerRate = 5
  };
  typedef VxTransitionMode TransitionModeType;

  // One per-game-object selection state; the array is sorted by the game object's address.
  struct CntrInfoEntry {
    CVxRegisteredObj* key;         // borrowed: the game object tells the container when it goes
    CVxContainerBaseInfo* pInfo;   // owned
  };

  // An empty container in that mode with its empty playlist (category 2); null when memory fails.
  static CVxRanSeqCntr* Create(VxUniqueID in_uID, VxContainerMode in_eMode = ContainerMode_Sequence);

  VxUInt32 NodeCategory() const override { return VxNodeCategory_RanSeqCntr; }
  // The play entry. Step mode: the next child (GetNextToPlay) plays the request, its position
  // added to the play history; with none, code 47 names the last child tried and the play fails
  // (reason 30, VX_Fail), or, inside a walk, the walk goes on (PlayAndContinueAlternate).
  // Continuous mode: the play starts a walk (a plain request becomes a continuous one with a new
  // continuation list, owned by this call) or joins the walk it belongs to; in trigger-rate mode
  // each child plays as a one-shot and the container comes back after the transition time.
  // Audio thread; allocates the selection state on first need, a walk's list, level and re-entry.
  VXRESULT PlayInternal(VxPBIParams& io_params) override;
  // A continuous request that carries its walk makes a continuous instance (which continues the
  // walk when it ends); any other a plain one; both in blocks of the renderer's instance pool.
  // Null when memory fails. Allocates a block when none is free (category 0).
  CVxPBI* CreatePBI(CVxSoundBase* in_pSound, CVxSource* in_pSource, VxPBIParams& in_params,
                    const PriorityInfoCurrent& in_priority) override;
  // The game object goes: its selection state with it.
  void Unregister(CVxRegisteredObj* in_pGameObj) override;
  // Every selection state is dropped; a container played once is also stopped at once on every
  // game object and its pending actions removed. No allocation.
  void ResetSpecificInfo() override;
  // The reset-playlist action: a continuous container posts code 173 and resets nothing; without
  // a game object every state goes; a per-game-object container drops that object's state; a
  // global one posts code 172 and resets nothing.
  void SafeResetSpecificInfo(CVxRegisteredObj* in_pGameObj);
  // Continuous with a base loop count of 0 (the walk never ends, whoever started it); otherwise
  // the parents' answer. A step container plays one child per play: its loop count is no loop.
  bool IsInfiniteLooping(const CVxParameterNodeBase* in_pInstigator) const override {
    if (m_bIsContinuous && m_loop.base == 0) return true;
    return CVxParameterNodeBase::IsInfiniteLooping(in_pInstigator);
  }

  // ---- Bank record ----
  // u32 ID, node base, loop count and its two offsets (u16 each, the offsets signed), transition
  // time and its two offsets (f32 ms), u16 avoid-repeat count, u8 transition mode, u8 random
  // mode, u8 mode, u8 flags (bit 1 reset at each play, 2 restart backward, 3 continuous, 4
  // global), u32 child count and IDs, u16 playlist count and (u32 child, u32 weight) items.
  // VX_BankReadError for a cut record (nothing past the cut is applied); VX_ElementAlreadyInList
  // for a random playlist naming a child twice. Bank thread under the global lock; allocates.
  VXRESULT SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize);

  // ---- Settings (those that reset do so only when the value changes) ----
  // Not enabled: one pass (base 1, no offsets); infinite: base 0; otherwise base in_count with
  // the random offsets in_min..in_max added per walk.
  void Loop(bool in_bEnabled, bool in_bInfinite, VxInt16 in_count, VxInt16 in_min, VxInt16 in_max);
  VxInt16 LoopCount() const { return m_loop.base; }
  // A new mode replaces the playlist by an empty one of its kind and resets. VX_Fail without
  // memory (the container then has no playlist and chooses nothing).
  VXRESULT Mode(VxContainerMode in_eMode);
  VxContainerMode Mode() const { return (VxContainerMode)m_eMode; }
  void TransitionTime(VxReal32 in_fBaseMs, VxReal32 in_fMinMs, VxReal32 in_fMaxMs);
  // The stored transition time and the bounds of its random offset (ms).
  VxReal32 TransitionTimeBase() const { return m_transitionTime.base; }
  VxReal32 TransitionTimeMin() const { return m_transitionTime.min; }
  VxReal32 TransitionTimeMax() const { return m_transitionTime.max; }
  void SetTransitionTime(VxReal32 in_fMs) { TransitionTime(in_fMs, 0.f, 0.f); }
  // The authored transition time with its random offset, plus what RTPCs and states add on
  // property 55 (seconds there), never below 0; milliseconds.
  VxReal32 TransitionTime(const VxRTPCKey& in_key) const;
  void AvoidRepeatingCount(VxUInt16 in_uCount);                              // resets
  VxUInt16 AvoidRepeatingCount() const { return m_wAvoidRepeatCount; }
  void SetTransitionMode(VxUInt32 in_eMode);                                 // resets
  VxUInt32 TransitionMode() const { return m_eTransitionMode; }
  // Modes 2 and 3 are not defined: they are kept, and chosen by as shuffle.
  void RandomMode(VxRandomMode in_eMode);                                    // resets
  VxRandomMode RandomMode() const { return (VxRandomMode)m_eRandomMode; }
  bool IsShuffle() const { return m_eRandomMode != RandomMode_Normal; }
  void ResetPlayListAtEachPlay(bool in_b);                                   // resets
  bool ResetPlayListAtEachPlay() const { return m_bResetPlayListAtEachPlay; }
  void SetRestartBackward(bool in_b) { m_bIsRestartBackward = in_b; }
  bool RestartBackward() const { return m_bIsRestartBackward; }
  void SetContinuous(bool in_b);                                             // resets
  bool IsContinuous() const { return m_bIsContinuous; }
  void IsGlobal(bool in_b);                                                  // resets
  bool IsGlobal() const { return m_bIsGlobal; }
  bool IsWeighted() const { return m_bIsUsingWeight; }
  bool HasBeenPlayedOnce() const { return m_bHasBeenPlayedOnce; }

  // ---- Playlist ----
  VxUInt16 GetPlaylistLength() const;
  VxUInt16 PlaylistLength() const { return GetPlaylistLength(); }
  // The playlist, or null when none could be made.
  const CVxPlayList* PlayList() const { return m_pPlayList; }
  // Appends an item: a weight other than 50000 makes the container weighted (even when the item
  // is then refused); a random playlist refuses a child it holds (VX_ElementAlreadyInList).
  // Resets on success. VX_Fail without memory or without a playlist. Allocates.
  VXRESULT AddPlaylistItem(VxUniqueID in_childID, VxUInt32 in_uWeight);
  VXRESULT AddToPlaylist(VxUniqueID in_childID);
  // A playlist section (u16 count, then count × (u32 child, u32 weight)): unchanged when it equals
  // the playlist; otherwise it replaces it, weighted flag cleared, and resets. VX_BankReadError
  // for a cut section. Allocates.
  VXRESULT SetPlaylist(const VxUInt8* in_pData, VxUInt32 in_uSize);
  // Random mode only: the first position holding the child gets the weight.
  void _SetItemWeight(VxUniqueID in_childID, VxUInt32 in_uWeight);
  // Random mode only; a weight of 0 or the current one changes nothing. Otherwise the weight is
  // stored, the container weighted and reset.
  void SetItemWeight(VxUInt16 in_uPosition, VxUInt32 in_uWeight);

  // ---- Choosing the next child ----
  // Step choice: the child to play for the game object, with one reference, or null (no
  // playlist, no state, nothing playable: out_nodeID then names the last child tried).
  // Allocates the game object's (or the global) state on first need.
  CVxParameterNodeBase* GetNextToPlay(CVxRegisteredObj* in_pGameObj, VxUInt16& out_uPosition, VxUniqueID& out_nodeID);
  // The next child of a continuous walk, with one reference, or null when the walk is over.
  // io_pInfo is the walk's selection state (null before its first step: one is created here and
  // handed back, owned by the caller); io_loop the walk's loop record. Allocates the first state.
  CVxParameterNodeBase* GetNextToPlayContinuous(CVxRegisteredObj* in_pGameObj, VxUInt16& out_uPosition,
                                                VxUniqueID& out_nodeID, CVxContainerBaseInfo*& io_pInfo,
                                                VxLoop& io_loop);
  // Makes the position the next one a sequence container chooses (random containers, positions
  // past the playlist: nothing). Allocates the state when missing.
  void ForceNextToPlay(VxInt16 in_iPosition, CVxRegisteredObj* in_pGameObj, VxPlayingID in_playingID);
  // The position a sequence container would choose next, without changing anything; 0 when it
  // cannot tell.
  VxInt16 NextToPlay(CVxRegisteredObj* in_pGameObj) const;
  // Whether a walk that ran past the end of the playlist may start another pass; uses one pass.
  static bool CanContinueAfterCompleteLoop(VxLoop* io_pLoop);

  // ---- Selection states ----
  // The state a choice works on (created when missing): the global one, or the game object's.
  // Null when memory fails. Allocates (the state, the modified-nodes record, the array).
  CVxRandomInfo* GetExistingRandomInfo(VxUInt16 in_uLength, CVxRegisteredObj* in_pGameObj);
  CVxSequenceInfo* GetExistingSequenceInfo(CVxRegisteredObj* in_pGameObj);
  // A fresh random state for the playlist, with the container's window and weights. Allocates.
  CVxRandomInfo* CreateRandomInfo(VxUInt16 in_uLength) const;
  // Every state destroyed, global included.
  void DestroySpecificInfo();
  // The game object's state, or null (not created).
  CVxContainerBaseInfo* FindInfo(const CVxRegisteredObj* in_pGameObj) const;
  const CVxContainerBaseInfo* GlobalInfo() const { return m_pGlobalContainerInfo; }
  VxUInt32 NumGameObjectInfos() const { return m_CntrInfo.Length(); }

  // ---- History ----
  // u8 mode, u32 entry count, then per state u64 game-object ID (all bits set for the global
  // state) and the state's record. VX_Fail at the first failed write.
  VXRESULT SerializeHistory(VX::IWriteBytes& io_writer) const;
  // Reads such a record: another mode is refused (VX_Fail); each entry's state is made or found
  // and read, an entry for a game object not registered is read into a scratch state and
  // dropped. Stops at the first failure and answers it. Allocates states.
  VXRESULT DeserializeHistory(VX::IReadBytes& io_reader);

  // The internal rules, open to the tests that check them one by one.
  VxUInt16 SelectRandomly(CVxRandomInfo& io_info, bool& out_bValid, VxLoop* io_pLoop);
  VxUInt16 SelectSequentially(CVxSequenceInfo& io_info, bool& out_bValid, VxLoop* io_pLoop);
  bool CanPlayPosition(const CVxRandomInfo& in_info, VxUInt16 in_uPosition) const;
  VXRESULT UpdateNormalAvoidRepeat(CVxRandomInfo& io_info, VxUInt16 in_uPosition);

 protected:
  CVxRanSeqCntr(VxUniqueID in_uID, VxContainerMode in_eMode);
  ~CVxRanSeqCntr() override;
  void DestroyIndexable() override;
  VXRESULT Init();

 private:
  // A playlist of the kind the mode needs, initialised; null when memory fails.
  CVxPlayList* NewPlayList() const;
  // A walk's loop state drawn from the loop setting.
  VxLoop NewLoop() const;
  VXRESULT PlayStep(VxPBIParams& io_params);
  // The container's level of a walk whose request carries a continuation list.
  VXRESULT PlayContinuous(VxPBIParams& io_params);
  VXRESULT PlayTriggerRate(VxPBIParams& io_params);
  // Code 47 for the request, naming the child that could not be played (0: none was chosen).
  void PostSelectedNodeNotAvailable(const VxPBIParams& in_params, VxUniqueID in_childID) const;
  // The shared sequence state after a walk's step (reset at each play clear).
  void UpdateResetPlayListSetup(const CVxSequenceInfo& in_walk, CVxRegisteredObj* in_pGameObj);
  // This container's level appended to a walk's list, with a loop record drawn for it; null
  // when the list cannot grow. Allocates.
  CVxContinueListItem* AddWalkItem(CVxContinuationList* io_pList) const;
  // Stores a new state for the game object (its modified-nodes record told); false (nothing
  // kept, the state destroyed) when memory fails.
  bool InsertInfo(CVxRegisteredObj* in_pGameObj, CVxContainerBaseInfo* in_pInfo);
  // The game object's state goes.
  void RemoveInfo(const CVxRegisteredObj* in_pGameObj);

  struct LoopSetting {
    VxInt16 base = 1;  // 0 infinite, 1 once, n passes
    VxInt16 min = 0;
    VxInt16 max = 0;
  };
  struct RangedTime {
    VxReal32 base = 0.f, min = 0.f, max = 0.f;
  };
  typedef VxSortedKeyArray<CVxRegisteredObj*, CntrInfoEntry> CntrInfoArray;

  CVxPlayList* m_pPlayList = nullptr;  // owned (category 2)
  CntrInfoArray m_CntrInfo;
  CVxContainerBaseInfo* m_pGlobalContainerInfo = nullptr;  // owned
  RangedTime m_transitionTime;
  LoopSetting m_loop;
  VxUInt16 m_wAvoidRepeatCount = 0;
  VxUInt8 m_eTransitionMode = Transition_Disabled;  // 4 bits
  VxUInt8 m_eRandomMode = RandomMode_Normal;        // 2 bits
  VxUInt8 m_eMode;
  bool m_bIsUsingWeight = false;
  bool m_bResetPlayListAtEachPlay = true;
  bool m_bIsRestartBackward = false;
  bool m_bIsContinuous = false;
  bool m_bIsGlobal = true;
  bool m_bHasBeenPlayedOnce = false;
};
