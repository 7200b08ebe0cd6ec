// State groups: current states and the transition time each change gets, members told (or not)
// of each change, registered switches told before the external handler is asked, groups removed
// under their members, triggers by game object, and preparation records with their rollback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameobjects/VxRegisteredObj.h"
#include "gamesync/VxGameSyncMgr.h"
#include "gamesync/VxGameSyncTarget.h"
#include "gamesync/VxStateMgr.h"
#include "gamesync/VxTransitionManager.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/AssertRecorder.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {

// One notification with its arguments. The comparison lets a test check a whole sequence, order
// included, against a list; the external handler below records into the same type with a time of
// 0.
struct Told {
  VxUInt32 group, state;
  VxInt32 ms;
  bool operator==(const Told& o) const { return group == o.group && state == o.state && ms == o.ms; }
};

// A group member that records what it is told and does nothing else. It also notes whether it is
// still linked to a next member at that moment, which shows if a group is taken apart before its
// members are told.
class Member : public IVxStateMgrAware {
 public:
  void TransUpdateValue(VxInt64, VxReal32, bool) override {}
  void StateChanged(VxUInt32 in_group, VxUInt32 in_state, VxInt32 in_ms) override {
    told.push_back({in_group, in_state, in_ms});
    linkedWhenTold.push_back(pNextStateMgrAware != nullptr);
  }
  std::vector<Told> told;
  std::vector<bool> linkedWhenTold;
};

// A registered switch that records each change with the old and the new state. If pMgrToLeave is
// set, it unregisters itself from inside the notification, while the manager is still going
// through its list.
class SwitchTarget : public IVxGameSyncTarget {
 public:
  const VxRTPCKey& GetGameSyncTargetRtpcKey() override { return key; }
  void OnGameSyncValueChanged(VxGameSyncID in_id, const VxRTPCKey&, const VxGSValue& in_old, const VxGSValue& in_new) override {
    changes.push_back({in_id.id, in_old.toInt(), in_new.toInt()});
    if (pMgrToLeave) pMgrToLeave->UnregisterSwitch(this);
  }
  struct Change {
    VxUInt32 group, oldState, newState;
  };
  VxRTPCKey key;
  std::vector<Change> changes;
  CVxStateMgr* pMgrToLeave = nullptr;
};

class Sequencer : public IVxTriggerAware {
 public:
  void Trigger(VxUInt32 in_id) override { got.push_back(in_id); }
  std::vector<VxUInt32> got;
};

// Writes each request to a log shared by several containers, such as first+5 for activating 5 and
// first-5 for undoing it, so the order across containers can be checked. The log must outlive the
// containers.
class Container : public CVxPreparationAware {
 public:
  explicit Container(std::vector<std::string>* io_pLog, const char* in_name, bool in_bFails = false)
      : pLog(io_pLog), name(in_name), bFails(in_bFails) {}
  VXRESULT ModifyActiveState(VxUInt32 in_value, bool in_bActive) override {
    pLog->push_back(name + (in_bActive ? "+" : "-") + std::to_string(in_value));
    // Only an activation can fail, and it is logged before it does. Deactivation succeeds, so a
    // rollback can run through.
    return bFails && in_bActive ? VX_InsufficientMemory : VX_Success;
  }
  std::vector<std::string>* pLog;
  std::string name;
  bool bFails;
};

// The handler is a plain function without a context argument, so its answer and its record have to
// be globals. SetUp resets both for each test.
bool g_bHandlerAnswer = false;
std::vector<Told> g_handled;
bool Handler(VxUInt32 in_group, VxUInt32 in_state) {
  g_handled.push_back({in_group, in_state, 0});
  return g_bHandlerAnswer;
}

constexpr VxUInt32 kGroup = 61, kA = 100, kB = 200;

class States : public ::testing::Test {
 protected:
  // The managers are published through global pointers because objects such as the containers are
  // not handed a manager when they subscribe.
  void SetUp() override {
    g_pTransitionManager = &m_tm;
    ASSERT_EQ(VX_Success, m_mgr.Init());
    g_pStateMgr = &m_mgr;
    g_handled.clear();
    g_bHandlerAnswer = false;
  }
  void TearDown() override {
    // The handler is registered outside m_mgr and would stay for later tests. Removing it here
    // also covers a test that an ASSERT ended early.
    VX::SoundEngine::AddExternalStateHandler(nullptr);
    m_mgr.Term();
    g_pStateMgr = nullptr;
    m_tm.Term();
    g_pTransitionManager = nullptr;
  }
  // Uses hooks that can be told to refuse allocations, as the last test needs. Declared first, so
  // that it outlives both managers.
  ScopedMemoryMgr m_memory{ScopedMemoryMgr::Hooks_Failing};
  CVxTransitionManager m_tm;
  CVxStateMgr m_mgr;
};

}  // namespace

TEST_F(States, NoneIsTheHashOfItsNameAndNewGroupsStartThere) {
  EXPECT_EQ(0x2CA33BDBu, VX_HASH_STATE_NONE);
  EXPECT_EQ(VX_HASH_STATE_NONE, VX::SoundEngine::GetIDFromString("none"));
  // Starts at a value that is neither 0 nor None, so the check below shows that the call wrote to
  // it.
  VxUInt32 s = 1;
  // For an unknown group the result is false, yet the output is still set to None. The form that
  // returns the state gives 0 instead, which tells an unknown group from one that is in None.
  EXPECT_FALSE(m_mgr.GetState(kGroup, s));
  EXPECT_EQ(VX_HASH_STATE_NONE, s);
  EXPECT_EQ(0u, m_mgr.GetState(kGroup));
  ASSERT_EQ(VX_Success, m_mgr.AddStateGroup(kGroup));
  EXPECT_TRUE(m_mgr.GetState(kGroup, s));
  EXPECT_EQ(VX_HASH_STATE_NONE, s);
  EXPECT_EQ(VX_HASH_STATE_NONE, m_mgr.GetState(kGroup));
  // Adding it again keeps what it has.
  ASSERT_EQ(VX_Success, m_mgr.SetdefaultTransitionTime(kGroup, 300));
  ASSERT_EQ(VX_Success, m_mgr.AddStateGroup(kGroup));
  VxUInt32 t = 0;
  EXPECT_TRUE(m_mgr.GetDefaultTransitionTime(kGroup, t));
  // The 300 ms survive the second AddStateGroup: the call succeeds without resetting the group or
  // making another one.
  EXPECT_EQ(300u, t);
  EXPECT_EQ(1u, m_mgr.NumStateGroups());
}

TEST_F(States, UnknownGroupsAreRefusedAndNeverMade) {
  ReportRecorder reports;
  Member m;
  m_mgr.SetStateInternal(kGroup, kA, false, false);
  // The refused change shows up as a single report, number 46. The calls below return an error
  // code instead.
  EXPECT_EQ(1u, reports.CountOf(46));
  EXPECT_EQ(0u, m_mgr.NumStateGroups());
  EXPECT_EQ(VX_InvalidStateGroup, m_mgr.AddStateGroupMember(kGroup, &m));
  EXPECT_EQ(VX_InvalidStateGroup, m_mgr.RemoveStateGroupMember(kGroup, &m));
  EXPECT_EQ(VX_InvalidStateGroup, m_mgr.SetdefaultTransitionTime(kGroup, 1));
  EXPECT_EQ(VX_InvalidStateGroup, m_mgr.AddStateTransition(kGroup, kA, kB, 1, false));
  EXPECT_EQ(VX_InvalidStateGroup, m_mgr.RemoveStateTransition(kGroup, kA, kB, false));
  EXPECT_EQ(VX_InvalidStateGroup, m_mgr.ClearStateTransition(kGroup));
  EXPECT_EQ(VX_InvalidStateGroup, m_mgr.RemoveStateGroup(kGroup));
  EXPECT_EQ(0u, m_mgr.NumStateGroups());
}

// (A,B) 500 ms one way, 200 ms by default; both directions when asked; the same state tells
// nobody and posts nothing; skip transition tells with 0 ms even for the same state.
TEST_F(States, TransitionTimesAndWhoIsTold) {
  ASSERT_EQ(VX_Success, m_mgr.AddStateGroup(kGroup));
  ASSERT_EQ(VX_Success, m_mgr.SetdefaultTransitionTime(kGroup, 200));
  ASSERT_EQ(VX_Success, m_mgr.AddStateTransition(kGroup, kA, kB, 500, false));
  Member first, second;
  ASSERT_EQ(VX_Success, m_mgr.AddStateGroupMember(kGroup, &first));
  ASSERT_EQ(VX_Success, m_mgr.AddStateGroupMember(kGroup, &second));

  // The group starts in None and no entry covers None to A, so the default of 200 ms applies.
  m_mgr.SetStateInternal(kGroup, kA, false, false);
  m_mgr.SetStateInternal(kGroup, kB, false, false);
  // The entry for (A,B) was added for one direction only, so the way back takes the default again.
  m_mgr.SetStateInternal(kGroup, kA, false, false);
  m_mgr.SetStateInternal(kGroup, kA, false, false);  // same state: nobody
  m_mgr.SetStateInternal(kGroup, kA, true, false);   // skip: told with 0 ms
  const std::vector<Told> expected = {{kGroup, kA, 200}, {kGroup, kB, 500}, {kGroup, kA, 200}, {kGroup, kA, 0}};
  EXPECT_EQ(expected, first.told);
  EXPECT_EQ(expected, second.told);
  EXPECT_EQ(kA, m_mgr.GetState(kGroup));

  ASSERT_EQ(VX_Success, m_mgr.AddStateTransition(kGroup, kA, kB, 700, true));  // replaces (A,B), adds (B,A)
  // Two and not three: the entry for (A,B) is replaced, and only the reverse one is new.
  EXPECT_EQ(2u, m_mgr.NumStateTransitions());
  first.told.clear();
  m_mgr.SetStateInternal(kGroup, kB, false, false);
  m_mgr.SetStateInternal(kGroup, kA, false, false);
  EXPECT_EQ((std::vector<Told>{{kGroup, kB, 700}, {kGroup, kA, 700}}), first.told);
  // With false only this direction goes, so (B,A) stays and the count is 1.
  ASSERT_EQ(VX_Success, m_mgr.RemoveStateTransition(kGroup, kA, kB, false));
  EXPECT_EQ(1u, m_mgr.NumStateTransitions());
  ASSERT_EQ(VX_Success, m_mgr.ClearStateTransition(kGroup));
  EXPECT_EQ(0u, m_mgr.NumStateTransitions());

  // A member that left is told nothing more.
  ASSERT_EQ(VX_Success, m_mgr.RemoveStateGroupMember(kGroup, &second));
  // Emptied only after the member has left, so anything recorded from here on would come from the
  // next change.
  second.told.clear();
  m_mgr.SetStateInternal(kGroup, kB, false, false);
  EXPECT_TRUE(second.told.empty());
}

// The handler answering true keeps the state and the members as they were, after the switches
// were told; its own later change (from the handler) tells the members but not the switches again.
TEST_F(States, ExternalHandlerTakesTheChangeOver) {
  ASSERT_EQ(VX_Success, m_mgr.AddStateGroup(kGroup));
  Member m;
  SwitchTarget sw;
  ASSERT_EQ(VX_Success, m_mgr.AddStateGroupMember(kGroup, &m));
  ASSERT_EQ(VX_Success, m_mgr.RegisterSwitch(&sw, kGroup));
  VX::SoundEngine::AddExternalStateHandler(&Handler);
  g_bHandlerAnswer = true;
  // The switches hear of the change first, then the handler is asked. Since it answers true, the
  // manager stops before it stores the state or tells the members.
  m_mgr.SetStateInternal(kGroup, kA, false, false);
  EXPECT_EQ(1u, g_handled.size());
  EXPECT_EQ(VX_HASH_STATE_NONE, m_mgr.GetState(kGroup));
  EXPECT_TRUE(m.told.empty());
  ASSERT_EQ(1u, sw.changes.size());
  EXPECT_EQ(kGroup, sw.changes[0].group);
  EXPECT_EQ(VX_HASH_STATE_NONE, sw.changes[0].oldState);
  EXPECT_EQ(kA, sw.changes[0].newState);

  // The last argument marks the change as coming from the handler. It must not be asked again, or
  // it would be called for its own change, and the switches already know of it.
  m_mgr.SetStateInternal(kGroup, kA, false, true);
  EXPECT_EQ(1u, g_handled.size());
  EXPECT_EQ(1u, sw.changes.size());
  // The time is 0 because this group was given neither a default time nor an entry for this
  // change.
  EXPECT_EQ((std::vector<Told>{{kGroup, kA, 0}}), m.told);
  EXPECT_EQ(kA, m_mgr.GetState(kGroup));

  // A handler answering false lets the change through; skip transition never asks it.
  g_bHandlerAnswer = false;
  m_mgr.SetStateInternal(kGroup, kB, false, false);
  EXPECT_EQ(2u, g_handled.size());
  EXPECT_EQ(kB, m_mgr.GetState(kGroup));
  // A change that skips the transition goes through without the handler, so the count of questions
  // stays at 2.
  m_mgr.SetStateInternal(kGroup, kA, true, false);
  EXPECT_EQ(2u, g_handled.size());
  EXPECT_EQ(kA, m_mgr.GetState(kGroup));
}

TEST_F(States, RemovedGroupTellsItsMembersNoneAfterUnlinkingThem) {
  ASSERT_EQ(VX_Success, m_mgr.AddStateGroup(kGroup));
  // A second group shows that removal takes only the one named. It has no members, which matters
  // for RemoveAllStateGroups further down.
  ASSERT_EQ(VX_Success, m_mgr.AddStateGroup(kGroup + 1));
  Member a, b;
  ASSERT_EQ(VX_Success, m_mgr.AddStateGroupMember(kGroup, &a));
  ASSERT_EQ(VX_Success, m_mgr.AddStateGroupMember(kGroup, &b));
  m_mgr.SetStateInternal(kGroup, kA, true, false);
  a.told.clear();
  b.told.clear();
  b.linkedWhenTold.clear();
  ASSERT_EQ(VX_Success, m_mgr.RemoveStateGroup(kGroup));
  EXPECT_EQ((std::vector<Told>{{kGroup, VX_HASH_STATE_NONE, 0}}), a.told);
  EXPECT_EQ((std::vector<Told>{{kGroup, VX_HASH_STATE_NONE, 0}}), b.told);
  // Being linked to a, b shows whether the list was undone before the call. The last member, a,
  // has no next one in either case and would prove nothing.
  EXPECT_EQ(std::vector<bool>{false}, b.linkedWhenTold);  // b was the head, linked to a
  EXPECT_FALSE(m_mgr.HasStateGroup(kGroup));
  EXPECT_TRUE(m_mgr.HasStateGroup(kGroup + 1));

  // Only groups without members go when asked so.
  ASSERT_EQ(VX_Success, m_mgr.AddStateGroup(kGroup));
  ASSERT_EQ(VX_Success, m_mgr.AddStateGroupMember(kGroup, &a));
  // With true, a group that has members is kept: kGroup stays because of a, while the empty kGroup
  // + 1 goes.
  ASSERT_EQ(VX_Success, m_mgr.RemoveAllStateGroups(true));
  EXPECT_TRUE(m_mgr.HasStateGroup(kGroup));
  EXPECT_FALSE(m_mgr.HasStateGroup(kGroup + 1));
  a.told.clear();
  ASSERT_EQ(VX_Success, m_mgr.RemoveAllStateGroups(false));
  EXPECT_EQ(0u, m_mgr.NumStateGroups());
  // Unlike RemoveStateGroup, the removal of all groups does not tell the members, even where a
  // group still has one.
  EXPECT_TRUE(a.told.empty());
}

TEST_F(States, ASwitchLeavingDuringTheNotificationIsErasedAfterIt) {
  ASSERT_EQ(VX_Success, m_mgr.AddStateGroup(kGroup));
  SwitchTarget leaver, after, other;
  // This target unregisters itself from inside its own notification.
  leaver.pMgrToLeave = &m_mgr;
  ASSERT_EQ(VX_Success, m_mgr.RegisterSwitch(&leaver, kGroup));
  ASSERT_EQ(VX_Success, m_mgr.RegisterSwitch(&after, kGroup));
  ASSERT_EQ(VX_Success, m_mgr.RegisterSwitch(&other, kGroup + 1));
  // A null target is refused with an assertion as well as an error. The lambda keeps the recorder
  // alive for this one call only.
  EXPECT_EQ(VX_InvalidParameter, [&] {
    AssertRecorder asserts;
    return m_mgr.RegisterSwitch(nullptr, kGroup);
  }());
  m_mgr.SetStateInternal(kGroup, kA, false, false);
  EXPECT_EQ(1u, leaver.changes.size());
  // Erasing the leaver at once would shift the list under the running loop, and this target could
  // be missed. The entry is therefore dropped only when the loop is over.
  EXPECT_EQ(1u, after.changes.size());
  EXPECT_TRUE(other.changes.empty());
  // Left are after and other; the leaver's entry is gone once the change is complete.
  EXPECT_EQ(2u, m_mgr.NumRegisteredSwitches());
  m_mgr.SetStateInternal(kGroup, kB, false, false);
  EXPECT_EQ(1u, leaver.changes.size());
  EXPECT_EQ(2u, after.changes.size());
}

// A target that follows two groups and leaves one of them still hears the other (the game-sync
// manager unregisters a state target by group this way).
TEST_F(States, LeavingOneGroupKeepsTheTargetsOtherGroups) {
  ASSERT_EQ(VX_Success, m_mgr.AddStateGroup(kGroup));
  ASSERT_EQ(VX_Success, m_mgr.AddStateGroup(kGroup + 1));
  SwitchTarget both;
  // Through the game-sync manager, as any follower of state groups registers.
  CVxGameSyncMgr gameSyncs;
  ASSERT_EQ(VX_Success, gameSyncs.Init());
  ASSERT_EQ(VX_Success, gameSyncs.RegisterGameSyncTarget(VxGameSyncID(VxGameSyncType_State, kGroup), &both));
  ASSERT_EQ(VX_Success, gameSyncs.RegisterGameSyncTarget(VxGameSyncID(VxGameSyncType_State, kGroup + 1), &both));
  // Takes away the registration for this group only. Matching by target alone would silence the
  // second group too.
  ASSERT_EQ(VX_Success, gameSyncs.UnregisterGameSyncTarget(VxGameSyncID(VxGameSyncType_State, kGroup), &both));
  m_mgr.SetStateInternal(kGroup, kA, false, false);
  m_mgr.SetStateInternal(kGroup + 1, kA, false, false);
  ASSERT_EQ(1u, both.changes.size());
  EXPECT_EQ(kGroup + 1, both.changes[0].group);
  // Without a group, the call removes the target from all groups it still follows.
  ASSERT_EQ(VX_Success, m_mgr.UnregisterSwitch(&both));  // every group
  EXPECT_EQ(0u, m_mgr.NumRegisteredSwitches());
  gameSyncs.Term();
}

TEST_F(States, TriggersReachOnlyTheirRegistrations) {
  CVxRegisteredObj objA(1), objB(2);
  Sequencer onA, anyObj, allTriggers;
  ASSERT_EQ(VX_Success, m_mgr.RegisterTrigger(&onA, 7, &objA));
  ASSERT_EQ(VX_Success, m_mgr.RegisterTrigger(&anyObj, 7, nullptr));
  ASSERT_EQ(VX_Success, m_mgr.RegisterTrigger(&allTriggers, nullptr));
  // Reaches onA only. A registration without an object is not reached by a trigger sent on an
  // object, so the other two stay silent.
  m_mgr.Trigger(7, &objA);
  // Nobody is registered for object B, so this trigger reaches no one.
  m_mgr.Trigger(7, &objB);
  // Only the registration without a trigger ID takes an ID that nobody asked for.
  m_mgr.Trigger(8, nullptr);
  // A trigger without an object reaches every registration for its ID, onA with its object
  // included, as well as the one for all triggers.
  m_mgr.Trigger(7, nullptr);
  EXPECT_EQ((std::vector<VxUInt32>{7, 7}), onA.got);
  EXPECT_EQ((std::vector<VxUInt32>{7}), anyObj.got);
  EXPECT_EQ((std::vector<VxUInt32>{8, 7}), allTriggers.got);
  ASSERT_EQ(VX_Success, m_mgr.UnregisterTrigger(&onA, 7));
  ASSERT_EQ(VX_Success, m_mgr.UnregisterTrigger(&allTriggers));
  m_mgr.Trigger(7, nullptr);
  EXPECT_EQ(2u, onA.got.size());
  EXPECT_EQ(2u, allTriggers.got.size());
  // The one registration left for trigger 7 still hears it, while the two that were removed stay
  // at 2.
  EXPECT_EQ(2u, anyObj.got.size());
}

TEST_F(States, PreparedValuesAreNotCountedAndAFailureRollsBack) {
  std::vector<std::string> log;
  Container third(&log, "third"), second(&log, "second", true), first(&log, "first");
  // Subscribers are told from the head: the last to subscribe first.
  ASSERT_EQ(VX_Success, third.SubscribePrepare(kGroup, VxGroupType_Switch));
  ASSERT_EQ(VX_Success, second.SubscribePrepare(kGroup, VxGroupType_Switch));
  ASSERT_EQ(VX_Success, first.SubscribePrepare(kGroup, VxGroupType_Switch));
  // The first container accepts, the second fails, and so the first is undone. The second is not
  // undone because its activation never held, and the third is never asked.
  EXPECT_EQ(VX_InsufficientMemory, m_mgr.PrepareGameSync(VxGroupType_Switch, kGroup, 5, true));
  EXPECT_EQ((std::vector<std::string>{"first+5", "second+5", "first-5"}), log);
  CVxPreparedContent* pContent = first.GetPreparedContent(kGroup, VxGroupType_Switch);
  ASSERT_NE(nullptr, pContent);
  // The rollback must clear the record too, or a later attempt would take the value for prepared
  // and skip it.
  EXPECT_FALSE(pContent->IsIncluded(5));

  // With the failing container gone, the same request can succeed for the two that remain.
  second.UnsubscribePrepare(kGroup, VxGroupType_Switch);
  log.clear();
  EXPECT_EQ(VX_Success, m_mgr.PrepareGameSync(VxGroupType_Switch, kGroup, 5, true));
  // The value is already included, so nobody is told again and no count is kept: a single call
  // with false below undoes both.
  EXPECT_EQ(VX_Success, m_mgr.PrepareGameSync(VxGroupType_Switch, kGroup, 5, true));
  EXPECT_TRUE(pContent->IsIncluded(5));
  EXPECT_EQ(VX_Success, m_mgr.PrepareGameSync(VxGroupType_Switch, kGroup, 5, false));
  EXPECT_FALSE(pContent->IsIncluded(5));
  EXPECT_EQ(VX_Success, m_mgr.PrepareGameSync(VxGroupType_Switch, kGroup, 9, false));  // never prepared
  EXPECT_EQ((std::vector<std::string>{"first+5", "third+5", "first-5", "third-5"}), log);
  // A state group of the same ID has a record of its own.
  EXPECT_NE(pContent, first.GetPreparedContent(kGroup, VxGroupType_State));
}

TEST_F(States, GroupsThatCannotBeAllocatedAreNotAdded) {
  // From here on the very first allocation fails.
  FailingMemHooks::FailFromCall(1);
  EXPECT_EQ(VX_Fail, m_mgr.AddStateGroup(kGroup));
  // Allocations work again before the checks and TearDown run.
  FailingMemHooks::Disarm();
  // The failed group must leave no half-made entry behind.
  EXPECT_EQ(0u, m_mgr.NumStateGroups());
}
