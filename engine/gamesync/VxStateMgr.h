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
    m_groupTransitionTimes.Term();
  }

  // State groups the Init bank defines, with their default transition time; the transitions
  // between two states are counted only so far. Global lock; AddStateGroup allocates.
  VXRESULT AddStateGroup(VxUInt32 in_group) {
    if (m_groupTransitionTimes.Exists(in_group)) return VX_Success;
    return m_groupTransitionTimes.Set(in_group, 0) ? VX_Success : VX_InsufficientMemory;
  }
  VXRESULT SetdefaultTransitionTime(VxUInt32 in_group, VxUInt32 in_timeMs) {
    VxUInt32* p = m_groupTransitionTimes.Exists(in_group);
    if (!p) return VX_IDNotFound;
    *p = in_timeMs;
    return VX_Success;
  }
  VXRESULT AddStateTransition(VxUInt32 in_group, VxUInt32 /*in_from*/, VxUInt32 /*in_to*/, VxUInt32 /*in_timeMs*/,
                              bool /*in_bIsShared*/) {
    if (!m_groupTransitionTimes.Exists(in_group)) return VX_IDNotFound;
    ++m_uTransitionCount;
    return VX_Success;
  }
  VxUInt32 NumStateGroups() const { return m_groupTransitionTimes.Length(); }
  // The group's default transition time; false for a group not defined.
  bool GetDefaultTransitionTime(VxUInt32 in_group, VxUInt32& out_timeMs) const {
    const VxUInt32* p = m_groupTransitionTimes.Exists(in_group);
    if (p) out_timeMs = *p;
    return p != nullptr;
  }
  VxUInt32 NumStateTransitions() const { return m_uTransitionCount; }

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
  CVxKeyArray<VxUInt32, VxUInt32> m_groupTransitionTimes;
  VxUInt32 m_uTriggerCount;
  VxUInt32 m_uTransitionCount = 0;
};
