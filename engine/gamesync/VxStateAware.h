// CVxStateAware: an object whose properties states may drive. It keeps the list of state
// properties (key, accumulation, decibel flag) and one chunk per state group it follows, each
// holding the authored values of the group's states and the state followed now. Chunks are
// members of their group in the state manager. Global lock; reading allocates (categories 0, 2).
#pragma once

#include "bank/VxBankCursor.h"
#include "base/VxArray.h"
#include "base/VxResult.h"
#include "gamesync/VxStateMgr.h"

struct VxStatePropertyInfo {
  VxUInt16 propID = 0;  // property key
  VxUInt8 accumType = 0;
  bool inDb = false;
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

class VxStateGroupChunk : public IVxStateMgrAware {
 public:
  VxStateGroupChunk(CVxStateAware* in_pOwner, VxUInt32 in_group);
  ~VxStateGroupChunk() override;
  void TransUpdateValue(VxInt64, VxReal32, bool) override {}
  void StateChanged(VxUInt32 in_group, VxUInt32 in_state, VxInt32 in_iTransitionMs) override;

  VxUInt32 m_ulStateGroup;
  VxUInt32 m_ulActualState = VX_HASH_STATE_NONE;
  VxUInt8 m_eStateSyncType = 0;
  VxArray<VxStateValues*, VxStateValues*> m_states;  // increasing state IDs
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
  void UseState(bool in_b) { m_bUseState = in_b; }
  bool IsUsingState() const { return m_bUseState; }
  // Leaves every group and frees the chunks.
  void FlushStateData();

 private:
  VxStateGroupChunk* AddGroupChunkAtHead(VxUInt32 in_group);
  VxStateGroupChunk* m_pFirstChunk = nullptr;
  VxArray<VxStatePropertyInfo, const VxStatePropertyInfo&> m_props;
  bool m_bUseState = true;
};
