// CVxFxBaseStateAware: the state part of an effect definition. It keeps the state data only when
// an effect has any (state properties, state groups with one value bundle per state), tells the
// definition which properties states drive, and forwards each state value change to every running
// instance of the effect. The state data and its groups are allocated in category "Structure" while
// the state chunk is read (bank thread, global lock); state changes arrive on the audio thread.
//
// This holds the effect's own state groups; each follows its group in the engine's state manager
// (when there is one) and keeps the group's current state.
#pragma once

#include "base/VxArray.h"
#include "base/VxResult.h"
#include "base/VxSortedKeyArray.h"
#include "base/VxTypes.h"
#include "gamesync/VxStateMgr.h"
#include "gamesync/VxStatePropertyInfo.h"

namespace VX {
class VxBankCursor;
}
class PluginRTPCSub;


// One state of a group: its ID and the values it gives properties.
struct VxFxStateValues {
  struct Value {
    VxUInt16 propertyID;
    VxReal32 value;
  };
  VxUInt32 stateID = 0;
  VxArray<Value, const Value&> values;
  ~VxFxStateValues() { values.Term(); }
  // The state's value for the property, when it has one.
  bool Find(VxUInt16 in_propertyID, VxReal32& out_fValue) const;
};

class CVxFxBaseStateAware;

// One state group of an effect. It follows the group's state in the engine's state manager once
// registered there (Register), and hands every change to its effect at once: an effect's
// properties take the new state's values without the group's transition time.
struct VxFxStateGroup : public IVxStateMgrAware {
  explicit VxFxStateGroup(CVxFxBaseStateAware* in_pOwner) : pOwner(in_pOwner) {}
  ~VxFxStateGroup() override;
  VxFxStateGroup(const VxFxStateGroup&) = delete;
  VxFxStateGroup& operator=(const VxFxStateGroup&) = delete;
  // Joins the group's members in the state manager (the group is created there when unknown)
  // and takes its current state. Success without a state manager. May allocate.
  VXRESULT Register();
  void StateChanged(VxUInt32 in_groupID, VxUInt32 in_stateID, VxInt32 in_iTransitionMs) override;
  void TransUpdateValue(VxInt64, VxReal32, bool) override {}

  CVxFxBaseStateAware* pOwner;
  VxUInt32 groupID = 0;
  VxUInt8 syncType = 0;
  bool bRegistered = false;
  VxUInt32 currentState = 0;  // 0: no state set (the group contributes the accumulation base)
  VxArray<VxFxStateValues*, VxFxStateValues*> states;
  const VxFxStateValues* Current() const;
};

class CVxFxBaseStateAware {
 public:
  CVxFxBaseStateAware() {}
  virtual ~CVxFxBaseStateAware() { TermStateAware(); }
  CVxFxBaseStateAware(const CVxFxBaseStateAware&) = delete;
  CVxFxBaseStateAware& operator=(const CVxFxBaseStateAware&) = delete;

  typedef VxSortedKeyArray<VxUInt16, VxStatePropertyInfo> StateProperties;
  typedef VxArray<VxFxStateGroup*, VxFxStateGroup*> StateChunks;

  // The state chunk of a record: varint count of state properties (varint property ID, u8
  // accumulation, u8 decibel flag), varint count of groups (u32 group ID, u8 sync type, varint
  // count of states, per state u32 state ID then a bundle: u8 count N, N u8 property IDs, N f32).
  // An empty chunk allocates nothing. VX_BankReadError when short (counts are checked against
  // what remains before anything is reserved), VX_InsufficientMemory. Allocates.
  VXRESULT ReadStateChunk(VX::VxBankCursor& io_cursor);

  bool EnsureStateData();
  bool HaveStateData() const { return m_pData != nullptr; }
  const StateProperties* GetStateProperties() const { return m_pData ? &m_pData->props : nullptr; }
  const StateChunks* GetStateChunks() const { return m_pData ? &m_pData->groups : nullptr; }

  // A group takes a new current state: every property the change touches is pushed to the running
  // instances as that group's contribution (old value to new value). False for an unknown group.
  // Audio thread; allocates nothing.
  bool SetGroupState(VxUInt32 in_groupID, VxUInt32 in_stateID);

  // Folds every group's current value for the property into io_fValue with the accumulation rule
  // (exclusive folds as additive), telling the instance of each multiplicative or maximum share.
  // True when the property is a state property and groups exist.
  bool GetStateParamValues(PluginRTPCSub* in_pTarget, VxUInt16 in_propertyID, VxUInt8& out_accum,
                           VxReal32& io_fValue) const;

  // The state-aware hooks of the definition.
  virtual void StatePropertiesChanged() = 0;
  virtual void PushStateParamUpdate(VxUInt16 in_propertyID, VxUInt8 in_accum, VxUInt32 in_stateGroupID,
                                    VxReal32 in_fOld, VxReal32 in_fNew) = 0;
  void UpdateStateParamTargets() { NotifyStateParamTargets(); }
  virtual void NotifyStateParamTargets() = 0;

 protected:
  void TermStateAware();

 private:
  struct FxBaseStateAwareData {
    StateChunks groups;
    StateProperties props;
  };
  FxBaseStateAwareData* m_pData = nullptr;
};
