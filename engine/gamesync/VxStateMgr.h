// CVxStateMgr: state groups and their current states, and triggers. Touched under the global lock.
#pragma once

#include "base/VxArray.h"
#include "base/VxResult.h"
#include "base/VxKeyArray.h"

class CVxRegisteredObj;
class IVxGameSyncTarget;

class CVxStateMgr {
 public:
  CVxStateMgr() : m_uTriggerCount(0) {}
  ~CVxStateMgr() { Term(); }
  VXRESULT Init() { return VX_Success; }
  void Term() {
    m_states.Term();
    m_switches.Term();
  }

  // Stores the group's new state (groups are created on first use until banks define them).
  // Allocates when the group is new.
  void SetStateInternal(VxUInt32 in_group, VxUInt32 in_state, bool /*in_bSkipTransition*/, bool /*in_bSkipSwitches*/) {
    m_states.Set(in_group, in_state);
  }
  // The group's current state, 0 when none.
  VxUInt32 GetState(VxUInt32 in_group) const {
    const VxUInt32* p = m_states.Exists(in_group);
    return p ? *p : 0;
  }
  // Objects that follow a state group as a switch. Registration may allocate.
  VXRESULT RegisterSwitch(IVxGameSyncTarget* in_pTarget, VxUInt32 in_group) {
    return m_switches.Set(in_pTarget, in_group) ? VX_Success : VX_InsufficientMemory;
  }
  VXRESULT UnregisterSwitch(IVxGameSyncTarget* in_pTarget) { return m_switches.Unset(in_pTarget) ? VX_Success : VX_Fail; }
  VxUInt32 NumRegisteredSwitches() const { return m_switches.Length(); }
  void Trigger(VxUInt32 /*in_triggerID*/, CVxRegisteredObj* /*in_pGameObj*/) { ++m_uTriggerCount; }
  VxUInt32 GetTriggerCount() const { return m_uTriggerCount; }

 private:
  CVxKeyArray<VxUInt32, VxUInt32> m_states;
  CVxKeyArray<IVxGameSyncTarget*, VxUInt32> m_switches;
  VxUInt32 m_uTriggerCount;
};
