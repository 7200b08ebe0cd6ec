// CVxStateAware: an object whose properties states may drive. It keeps the list of state
// properties (key, accumulation, decibel flag) and one chunk per state group it follows, each
// holding the authored values of the group's states and the state followed now. Chunks are
// members of their group in the state manager. Global lock; reading allocates (categories 0, 2).
#pragma once

#include "bank/VxBankCursor.h"
#include "base/VxArray.h"
#include "base/VxResult.h"
#include "gamesync/VxStateMgr.h"
#include "gamesync/VxStatePropertyInfo.h"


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
  // Detaches every running fade; values stay where they got.
  void FlushTransitions();
  const VxStateValues* FindState(VxUInt32 in_state) const;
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

class CVxStateAware {
 public:
  CVxStateAware() {}
  virtual ~CVxStateAware() { FlushStateData(); }

  // The state chunk of a bank record: state properties, then groups in decreasing ID with their
  // states in increasing ID. Every count is checked against the record before it is used.
  VXRESULT ReadStateChunk(VX::VxBankCursor& io_cursor);
  VxStateGroupChunk* GetStateChunks() const { return m_pFirstChunk; }
  VxStateGroupChunk* FindChunk(VxUInt32 in_group) const;
  const VxArray<VxStatePropertyInfo, const VxStatePropertyInfo&>& GetStateProperties() const { return m_props; }
  bool IsStateProperty(VxUInt32 in_key) const;
  // Turns state use on or off; the targets hear the values again either way.
  void UseState(bool in_b) {
    m_bUseState = in_b;
    NotifyStateParamTargets();
  }
  // One property's change from one group (previous and new value in force).
  virtual void PushStateParamUpdate(VxUInt16 /*in_key*/, VxUInt8 /*in_accum*/, VxUInt32 /*in_group*/, VxReal32 /*in_fPrevious*/,
                                    VxReal32 /*in_fValue*/, bool /*in_bFadeEnded*/) {}
  virtual void NotifyStateParamTargets() {}
  virtual bool StateTransitionAdded() { return true; }
  virtual void StateTransitionRemoved() {}
  // The sum (or product, for multiplicative properties) of the values in force over the groups.
  VxReal32 GetStateParamValue(VxUInt16 in_key, bool in_bMultiply) const;
  bool IsUsingState() const { return m_bUseState; }
  // Leaves every group and frees the chunks.
  void FlushStateData();

 private:
  VxStateGroupChunk* AddGroupChunkAtHead(VxUInt32 in_group);
  VxStateGroupChunk* m_pFirstChunk = nullptr;
  VxArray<VxStatePropertyInfo, const VxStatePropertyInfo&> m_props;
  bool m_bUseState = true;
};
