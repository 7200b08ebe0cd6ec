// CVxStateMgr: state groups (current state, default and custom transition times, the objects that
// follow each group), switches driven by a state group, triggers, and the records through which
// containers load the media of prepared switch and state values. Everything runs under the
// engine's global lock (audio thread, or bank thread holding it); the manager's own lock is taken
// only to find or create a preparation record.
#pragma once

#include "base/VxArray.h"
#include "base/VxKeyArray.h"
#include "base/VxPlatform.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "gamesync/VxTransition.h"

class CVxRegisteredObj;
class IVxGameSyncTarget;

// The state of a group never set: the name hash of "none".
constexpr VxUInt32 VX_HASH_STATE_NONE = 0x2CA33BDBu;

// Group kinds of preparation records.
enum VxGroupType : VxUInt32 { VxGroupType_Switch = 0, VxGroupType_State = 1 };

// A member of a state group: told of each state change of the group.
class IVxStateMgrAware : public ITransitionable {
 public:
  virtual void StateChanged(VxUInt32 in_groupID, VxUInt32 in_stateID, VxInt32 in_iTransitionMs) = 0;
  IVxStateMgrAware* pNextStateMgrAware = nullptr;  // link of the group's member list
};

// Receives triggers (the music sequencer).
class IVxTriggerAware {
 public:
  virtual void Trigger(VxUInt32 in_triggerID) = 0;
  virtual ~IVxTriggerAware() {}
};

// One custom transition; equal when both states are.
struct VxStateTransition {
  VxUInt32 from = 0;
  VxUInt32 to = 0;
  bool operator==(const VxStateTransition& o) const { return from == o.from && to == o.to; }
};

// The prepared values (switch or state IDs) of one group; insertion order, swap removal.
class CVxPreparedContent {
 public:
  ~CVxPreparedContent() { m_values.Term(); }
  bool IsIncluded(VxUInt32 in_value) const { return m_values.Exists(in_value) != nullptr; }
  bool AddValue(VxUInt32 in_value) { return m_values.AddLast(in_value) != nullptr; }
  void RemoveValue(VxUInt32 in_value) { m_values.RemoveSwap(in_value); }
  VxUInt32 Length() const { return m_values.Length(); }
  VxUInt32 operator[](VxUInt32 i) const { return m_values[i]; }

 private:
  VxArray<VxUInt32, VxUInt32> m_values;
};

// Base of containers that prepare the children of prepared switch or state values.
class CVxPreparationAware {
 public:
  virtual ~CVxPreparationAware() {}
  virtual VXRESULT ModifyActiveState(VxUInt32 in_value, bool in_bActive) = 0;
  // The group's prepared content (the record made when missing); null when it cannot be made.
  CVxPreparedContent* GetPreparedContent(VxUInt32 in_groupID, VxGroupType in_eType);
  // Joins the group's subscribers; monitor error 152 and VX_Fail when the record cannot be made.
  VXRESULT SubscribePrepare(VxUInt32 in_groupID, VxGroupType in_eType);
  void UnsubscribePrepare(VxUInt32 in_groupID, VxGroupType in_eType);

  CVxPreparationAware* pNextPreparationAware = nullptr;
  VxInt32 m_iPreparationCount = 0;
};

class CVxStateMgr {
 public:
  struct RegisteredSwitch {
    IVxGameSyncTarget* pTarget;  // null: cleared during a notification
    VxUInt32 groupID;
  };
  struct RegisteredTrigger {
    IVxTriggerAware* pTarget;
    VxUInt32 triggerID;  // 0: every trigger
    CVxRegisteredObj* pGameObj;  // null: any game object
  };
  struct VxStateGroupInfo {
    VxInt32 iDefaultTransitionTime = 0;
    VxUInt32 uCurrentState = VX_HASH_STATE_NONE;
    IVxStateMgrAware* pFirstMember = nullptr;
    CVxKeyArray<VxUInt64, VxInt32> transitions;  // key: from | to << 32
  };
  class PreparationStateItem {
   public:
    explicit PreparationStateItem(VxUInt32 in_groupID) : m_groupID(in_groupID) {}
    VxUInt32 GroupID() const { return m_groupID; }
    CVxPreparedContent* GetPreparedcontent() { return &m_content; }
    void Add(CVxPreparationAware* in_p);
    VXRESULT Remove(CVxPreparationAware* in_p);
    // Tells the subscribers from the head, stopping at the first failure; an activation that
    // fails is undone at the subscribers told before.
    VXRESULT Notify(VxUInt32 in_value, bool in_bActive);

    PreparationStateItem* pNextItem = nullptr;

   private:
    CVxPreparedContent m_content;
    VxUInt32 m_groupID;
    CVxPreparationAware* m_pFirst = nullptr;
  };

  CVxStateMgr() {}
  ~CVxStateMgr() { Term(); }
  CVxStateMgr(const CVxStateMgr&) = delete;
  CVxStateMgr& operator=(const CVxStateMgr&) = delete;

  // Reserves room for 8 switch and 8 trigger registrations. Allocates.
  VXRESULT Init();
  void Term();

  // ---- Groups (global settings, state-aware objects, live editing). Allocate. ----
  VXRESULT AddStateGroup(VxUInt32 in_group);
  // Members are told the state "none"; VX_InvalidStateGroup for an unknown group.
  VXRESULT RemoveStateGroup(VxUInt32 in_group);
  VXRESULT RemoveAllStateGroups(bool in_bOnlyWithoutMembers);
  VXRESULT AddStateGroupMember(VxUInt32 in_group, IVxStateMgrAware* in_pMember);
  VXRESULT RemoveStateGroupMember(VxUInt32 in_group, IVxStateMgrAware* in_pMember);
  VXRESULT SetdefaultTransitionTime(VxUInt32 in_group, VxInt32 in_iTimeMs);
  VXRESULT AddStateTransition(VxUInt32 in_group, VxUInt32 in_from, VxUInt32 in_to, VxInt32 in_iTimeMs,
                              bool in_bBothDirections);
  VXRESULT RemoveStateTransition(VxUInt32 in_group, VxUInt32 in_from, VxUInt32 in_to, bool in_bBothDirections);
  VXRESULT ClearStateTransition(VxUInt32 in_group);

  VxUInt32 NumStateGroups() const { return m_groups.Length(); }
  bool GetDefaultTransitionTime(VxUInt32 in_group, VxUInt32& out_timeMs) const;
  // Custom transitions over all groups.
  VxUInt32 NumStateTransitions() const;
  bool HasStateGroup(VxUInt32 in_group) const { return FindGroup(in_group) != nullptr; }

  // ---- States ----
  // Applies a state change: an unknown group posts error 46. Registered switches are told and
  // the external handler consulted unless the change comes from that handler. No allocation.
  void SetStateInternal(VxUInt32 in_group, VxUInt32 in_state, bool in_bSkipTransition, bool in_bFromExternalHandler);
  bool GetState(VxUInt32 in_group, VxUInt32& out_state) const;
  // The current state, 0 for a group not registered.
  VxUInt32 GetState(VxUInt32 in_group) const;
  // Queues state 0 for every group (skip transition) and turns state use back on everywhere.
  VXRESULT ResetAllStates();

  // ---- Switches that follow a state group. Registration may allocate. ----
  VXRESULT RegisterSwitch(IVxGameSyncTarget* in_pTarget, VxUInt32 in_group);
  // Every registration of the target, of any group.
  VXRESULT UnregisterSwitch(IVxGameSyncTarget* in_pTarget);
  // Only its registration with the group: a target that follows several groups keeps the others.
  VXRESULT UnregisterSwitch(IVxGameSyncTarget* in_pTarget, VxUInt32 in_group);
  VxUInt32 NumRegisteredSwitches() const;

  // ---- Triggers ----
  VXRESULT RegisterTrigger(IVxTriggerAware* in_pTarget, CVxRegisteredObj* in_pGameObj) {
    return RegisterTrigger(in_pTarget, 0, in_pGameObj);
  }
  VXRESULT RegisterTrigger(IVxTriggerAware* in_pTarget, VxUInt32 in_trigger, CVxRegisteredObj* in_pGameObj);
  VXRESULT UnregisterTrigger(IVxTriggerAware* in_pTarget);
  VXRESULT UnregisterTrigger(IVxTriggerAware* in_pTarget, VxUInt32 in_trigger);
  // Null game object: every matching registration; otherwise only those made on that object.
  void Trigger(VxUInt32 in_triggerID, CVxRegisteredObj* in_pGameObj);
  // Triggers dispatched since start-up.
  VxUInt32 GetTriggerCount() const { return m_uTriggerCount; }

  // ---- Preparation ----
  // The group's record, made when missing (under the manager's lock); null when memory fails.
  PreparationStateItem* GetPreparationItem(VxUInt32 in_group, VxGroupType in_eType);
  VXRESULT PrepareGameSync(VxGroupType in_eType, VxUInt32 in_group, VxUInt32 in_value, bool in_bActive);

  static VxUInt32 HashName(const char* in_pszName, VxUInt32 in_uLen);

  // ---- Walks for the profiler's recaps (under the global lock; the visitor changes nothing) ----
  // in_f(group ID, current state) for every state group, in the manager's order.
  template <class F>
  void ForEachStateGroup(F in_f) const {
    for (auto it = m_groups.Begin(); it != m_groups.End(); ++it)
      if ((*it).item) in_f((*it).key, (*it).item->uCurrentState);
  }
  // in_f(group ID, value, group type) for every prepared value: state groups, then switch groups.
  // Takes the manager's lock.
  template <class F>
  void ForEachPreparedValue(F in_f) {
    VxAutoLock<CVxLock> lock(m_lock);
    const struct {
      PreparationStateItem* pFirst;
      VxGroupType eType;
    } aLists[] = {{m_pStatePreparation, VxGroupType_State}, {m_pSwitchPreparation, VxGroupType_Switch}};
    for (const auto& list : aLists)
      for (PreparationStateItem* p = list.pFirst; p; p = p->pNextItem) {
        CVxPreparedContent* pContent = p->GetPreparedcontent();
        for (VxUInt32 i = 0; i < pContent->Length(); ++i) in_f(p->GroupID(), (*pContent)[i], list.eType);
      }
  }

 private:
  VxStateGroupInfo* FindGroup(VxUInt32 in_group) const {
    VxStateGroupInfo* const* pp = m_groups.Exists(in_group);
    return pp ? *pp : nullptr;
  }
  void UpdateSwitches(VxUInt32 in_group, VxUInt32 in_old, VxUInt32 in_new);
  VXRESULT UnregisterSwitches(IVxGameSyncTarget* in_pTarget, bool in_bOneGroup, VxUInt32 in_group);
  static void FreeGroup(VxStateGroupInfo* in_p);
  static void TermPreparationList(PreparationStateItem*& io_pFirst);

  CVxKeyArray<VxUInt32, VxStateGroupInfo*> m_groups;
  VxArray<RegisteredSwitch, const RegisteredSwitch&> m_switches;
  bool m_bNotifyingSwitches = false;
  bool m_bRemovalPending = false;
  VxArray<RegisteredTrigger, const RegisteredTrigger&> m_triggers;
  CVxLock m_lock;
  PreparationStateItem* m_pStatePreparation = nullptr;
  PreparationStateItem* m_pSwitchPreparation = nullptr;
  VxUInt32 m_uTriggerCount = 0;
};

// Process-wide hook of the music engine: takes a state change over when it answers true.
typedef bool (*VxExternalStateHandlerCallback)(VxUInt32 in_groupID, VxUInt32 in_stateID);
extern VxExternalStateHandlerCallback g_pExternalStateHandler;

namespace VX {
namespace SoundEngine {
// Replaces the external state handler (null: none). Any thread; takes effect at the next change.
void AddExternalStateHandler(VxExternalStateHandlerCallback in_pCallback);
}  // namespace SoundEngine
}  // namespace VX
