// CVxStateAware: an object whose properties states may drive. Through its subclass's storage it
// has the list of state properties (key, accumulation, decibel flag) and one chunk per state group
// it follows, each holding the authored values of the group's states, the state followed now and
// the value in force per property with the fade that moves it (the transition manager steps the
// fades). Chunks are members of their group in the state manager. Global lock; reading and live
// edits allocate (categories 0, 2).
#pragma once

#include "bank/VxBankCursor.h"
#include "base/VxArray.h"
#include "base/VxResult.h"
#include "gamesync/VxStateMgr.h"
#include "gamesync/VxStatePropertyInfo.h"
#include "music/VxSyncType.h"

struct ActionParams;
class PluginRTPCSub;

// Live-edit records of the authoring connection.
struct VxStatePropertyUpdate {
  VxUInt32 propertyId;  // property key in the low 16 bits
  VxUInt8 accumType;
  bool inDb;
};
struct VxStateGroupUpdate {
  VxUInt32 groupID;
  VxUInt32 stateCount;  // its entries in the state array, after the previous group's
  VxSyncType syncType;
};
struct VxStateUpdate {
  VxUInt32 stateID;
};


// The values of one state: keys strictly increasing, f32 values.
struct VxStateValues {
  VxUInt32 stateID = 0;
  VxArray<VxUInt16, VxUInt16> keys;
  VxArray<VxReal32, VxReal32> values;
  void Term() {
    keys.Term();
    values.Term();
  }
};

class CVxStateAware;
class CVxTransition;

// The value in force of one property for one group, with its running fade.
struct VxStateGroupValue {
  VxUInt16 propID;
  VxReal32 fValue;
  CVxTransition* pTransition;
};

class VxStateGroupChunk : public IVxStateMgrAware {
 public:
  VxStateGroupChunk(CVxStateAware* in_pOwner, VxUInt32 in_group);
  ~VxStateGroupChunk() override;
  // A fade step (or a jump): stores the value and hands the change to the owner.
  void TransUpdateValue(VxInt64 in_eTarget, VxReal32 in_fValue, bool in_bIsTerminated) override;
  // Fades each state property to the new state's value (or back to its base) over the time.
  void StateChanged(VxUInt32 in_group, VxUInt32 in_state, VxInt32 in_iTransitionMs) override;
  // Puts the current state's values in force at once, without notification.
  void EvaluateValues();
  // Reserves the values in force that the group's states can create (bank load).
  void ReserveValues();
  // Detaches every running fade; values stay where they got.
  void FlushTransitions();
  // Pauses or resumes every running fade.
  void PauseTransitions(bool in_bPause);
  const VxStateValues* FindState(VxUInt32 in_state) const;
  VxStateValues* FindState(VxUInt32 in_state) {
    return const_cast<VxStateValues*>(static_cast<const VxStateGroupChunk*>(this)->FindState(in_state));
  }
  // The index of the first state whose ID is not below in_state (the insertion point).
  VxUInt32 StateIndex(VxUInt32 in_state) const;
  // An empty state at the index; null when memory is short.
  VxStateValues* AddState(VxUInt32 in_state, VxUInt32 in_uIndex);
  void RemoveState(VxUInt32 in_uIndex);
  VxStateGroupValue* GetGroupValue(VxUInt16 in_key);
  VxUInt32 NumValues() const { return m_values.Length(); }

  VxUInt32 m_ulStateGroup;
  VxUInt32 m_ulActualState = VX_HASH_STATE_NONE;
  VxUInt8 m_eStateSyncType = 0;
  VxArray<VxStateValues*, VxStateValues*> m_states;  // increasing state IDs
  VxArray<VxStateGroupValue, const VxStateGroupValue&> m_values;  // increasing keys
  VxStateGroupChunk* pNextChunk = nullptr;  // the owner's list, increasing group IDs
  CVxStateAware* m_pOwner;
  VxUInt32 m_uNotifications = 0;
};

// The chunk list of an object: its followed groups in increasing ID, linked through pNextChunk.
struct VxStateChunkList {
  VxStateGroupChunk* pFirst = nullptr;
  bool IsEmpty() const { return pFirst == nullptr; }
  VxUInt32 Length() const {
    VxUInt32 n = 0;
    for (const VxStateGroupChunk* p = pFirst; p; p = p->pNextChunk) ++n;
    return n;
  }
};

// The base holds the algorithms; the subclass holds the storage (the property list and the chunk
// list, created on demand by EnsureStateData) and decides what a change reaches. A subclass's
// destructor calls TermStateAware before it frees its storage.
class CVxStateAware {
 public:
  CVxStateAware() {}
  virtual ~CVxStateAware() {}
  CVxStateAware(const CVxStateAware&) = delete;
  CVxStateAware& operator=(const CVxStateAware&) = delete;

  // ---- What the subclass provides ----
  // A state fade starts on the object: false refuses it (the value then jumps to its target).
  virtual bool StateTransitionAdded() = 0;
  virtual void StateTransitionRemoved() = 0;
  virtual bool IsStateProperty(VxUInt32 in_key) const;
  // The property list and the chunk list, null until the storage exists.
  virtual const VxStatePropertyArray* GetStateProperties() const = 0;
  virtual VxStatePropertyArray* GetStateProperties() = 0;
  virtual const VxStateChunkList* GetStateChunks() const = 0;
  virtual VxStateChunkList* GetStateChunks() = 0;
  // Creates the storage when absent; false when it cannot be had.
  virtual bool EnsureStateData() = 0;
  virtual bool HaveStateData() const = 0;
  // One property's change from one group (previous and new value in force); fade ended on the
  // last step of a fade.
  virtual void PushStateParamUpdate(VxUInt16 in_key, VxUInt8 in_accum, VxUInt32 in_group, VxReal32 in_fPrevious,
                                    VxReal32 in_fValue, bool in_bFadeEnded) = 0;
  virtual void NotifyStateParamTargets() = 0;
  // The property list changed; the set of values changed (default: the targets re-read them).
  virtual void StatePropertiesChanged() {}
  virtual void UpdateStateParamTargets() { NotifyStateParamTargets(); }

  // The state chunk of a bank record: state properties, then groups in decreasing ID with their
  // states in increasing ID (u16 value count, u16 keys, f32 values). Every count is checked
  // against the record before it is used. Nothing is allocated for an empty chunk.
  virtual VXRESULT ReadStateChunk(VX::VxBankCursor& io_cursor);

  // The first chunk (null without storage or groups).
  VxStateGroupChunk* FirstStateChunk() const {
    const VxStateChunkList* l = GetStateChunks();
    return l ? l->pFirst : nullptr;
  }
  VxStateGroupChunk* FindChunk(VxUInt32 in_group) const;
  // The property list, empty without storage.
  const VxStatePropertyArray& StatePropertyList() const {
    const VxStatePropertyArray* p = GetStateProperties();
    return p ? *p : EmptyStateProperties();
  }
  // Some group is followed and states may drive the property.
  bool HasStateOn(VxUInt32 in_key) const { return FirstStateChunk() && IsStateProperty(in_key); }
  // Turns state use on or off; the targets hear the values again either way.
  void UseState(bool in_b) {
    m_bUseState = in_b;
    NotifyStateParamTargets();
  }
  // The sum (or product, for multiplicative properties) of the values in force over the groups.
  VxReal32 GetStateParamValue(VxUInt16 in_key, bool in_bMultiply) const;
  bool IsUsingState() const { return m_bUseState; }
  // Folds each group's value in force for the property into io_fValue (3 multiply, 4 sum,
  // 5 maximum, any other sum), telling the subscription each group's contribution. With state use
  // off a group contributes the base. False without any group. No allocation beyond the
  // subscription's own per-group records.
  bool GetStateParamValues(PluginRTPCSub* in_pSub, VxUInt16 in_key, VxUInt8 in_accum, VxReal32& io_fValue) const;

  // ---- Live edits (audio thread, global lock; allocate in categories 0 and 2) ----
  // Each edit of the current state of a group re-evaluates the values and tells the targets;
  // edits of other states only change what is stored. Memory short: nothing is added.
  void AddStateGroup(VxUInt32 in_group);
  void RemoveStateGroup(VxUInt32 in_group);
  void AddState(VxUInt32 in_group, VxUInt32 in_state);
  void RemoveState(VxUInt32 in_group, VxUInt32 in_state);
  void SetStateValue(VxUInt32 in_group, VxUInt32 in_state, VxUInt16 in_key, VxReal32 in_fValue, VxReal32 in_fDefault);
  // The values of a state in the bank form (u16 count, keys, f32 values); a size that does not
  // match the count, or keys that do not increase, change nothing.
  void ReplaceStateValues(VxUInt32 in_group, VxUInt32 in_state, VxUInt32 in_uSize, const VxUInt8* in_pData);
  // A new property list (unchanged when only decibel flags differ).
  virtual void SetStateProperties(VxUInt32 in_uCount, const VxStatePropertyUpdate* in_pUpdates);
  void SetStateSyncType(VxUInt32 in_group, VxSyncType in_eSyncType);
  // Replaces the groups and their states with the given ones (each increasing), keeping the
  // values of those that remain; invalid lists change nothing.
  void UpdateStateGroups(VxUInt32 in_uGroups, const VxStateGroupUpdate* in_pGroups, VxUInt32 in_uStates,
                         const VxStateUpdate* in_pStates);

  // ---- Music sync points ----
  typedef VxArray<VxSyncType, VxSyncType> CVxStateSyncArray;
  // Without a chunk for the group: false. An immediate group leaves only 0 in the array and
  // answers true; any other sync type is added once and the answer is false.
  bool CheckSyncTypes(VxUInt32 in_group, CVxStateSyncArray& io_array) const;

  // ---- Fades and actions ----
  void FlushStateTransitions();
  void PauseTransitions(bool in_bPause);
  // Pause (1) pauses the fades, resume (2) resumes them.
  virtual void ApplyActionToStateTransitions(const ActionParams& in_params);
  // A pause or resume for every game object that asks for state transitions too.
  static bool IsActionApplicableToStateTransitions(const ActionParams& in_params);

  // ---- Teardown ----
  // Fades flushed, groups left without notification; the storage stays the subclass's.
  void TermStateAware();
  // Leaves every group; with notify the targets hear each removal.
  void RemoveStateGroups(bool in_bNotify);
  // Same as TermStateAware.
  void FlushStateData() { TermStateAware(); }

  // All chunks re-evaluated, then UpdateStateParamTargets (nothing without a chunk list).
  void NotifyStateParametersModified();
  void EvaluateGroupValues();

 private:
  static const VxStatePropertyArray& EmptyStateProperties();
  // Creates, registers and links a chunk before *io_ppLink; null when it cannot be had.
  VxStateGroupChunk* AddGroupChunk(VxUInt32 in_group, VxStateGroupChunk** io_ppLink);
  // Finds or creates the chunk of the group in its place in the list.
  VxStateGroupChunk* AddGroupChunk(VxUInt32 in_group);
  // Unlinks the chunk at *io_ppLink, leaves its group and destroys it.
  void RemoveGroupChunk(VxStateGroupChunk** io_ppLink);
  void EvaluateAndNotify() {
    EvaluateGroupValues();
    NotifyStateParamTargets();
  }
  // Merges a chunk's states with the given IDs; true when the current state was added or removed.
  bool UpdateStates(VxStateGroupChunk* in_pChunk, VxUInt32 in_uCount, const VxStateUpdate* in_pStates, bool& out_bFailed);
  bool m_bUseState = true;
};
