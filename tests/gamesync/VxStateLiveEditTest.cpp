// Live edits of a state follower (groups, states, values, properties, merges), the sync types it
// reports for music, the per-group values a plug-in subscription folds, pausing its fades by
// action, and the delta records a state change leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "events/VxURenderer.h"
#include "gamesync/VxStateAware.h"
#include "gamesync/VxStateMgr.h"
#include "gamesync/VxTransitionManager.h"
#include "lower/VxLEngine.h"
#include "monitor/VxDeltaMonitor.h"
#include "support/DeltaLogCapture.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/AssertRecorder.h"
#include "support/MonitorTestSupport.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {

// One recorded PushStateParamUpdate call. The tests look at how many there are, to show that an
// edit or a tick reached the follower or did not.
struct Push {
  VxUInt16 key;
  VxUInt32 group;
  VxReal32 previous, value;
};

// The smallest concrete follower. It owns the property and chunk lists that the base class reaches
// through the virtual getters, and it counts the base's callbacks so that a test can tell a real
// change from one that was ignored.
class Follower : public CVxStateAware {
 public:
  // The clean-up has to happen here: once the base destructor runs, this class's overrides can no
  // longer be reached and both lists are gone. TearDown has already called TermStateAware by then,
  // so that method must bear a second call.
  ~Follower() override {
    TermStateAware();
    m_props.Term();
  }
  // Until this has succeeded once, the four getters return null, which stands for an object
  // without any state data.
  bool EnsureStateData() override {
    ++ensured;
    if (!bCanHaveData) return false;
    bHaveData = true;
    return true;
  }
  bool HaveStateData() const override { return bHaveData; }
  const VxStatePropertyArray* GetStateProperties() const override { return bHaveData ? &m_props : nullptr; }
  VxStatePropertyArray* GetStateProperties() override { return bHaveData ? &m_props : nullptr; }
  const VxStateChunkList* GetStateChunks() const override { return bHaveData ? &m_chunks : nullptr; }
  VxStateChunkList* GetStateChunks() override { return bHaveData ? &m_chunks : nullptr; }
  void PushStateParamUpdate(VxUInt16 in_key, VxUInt8, VxUInt32 in_group, VxReal32 in_fPrevious, VxReal32 in_fValue,
                            bool) override {
    pushes.push_back({in_key, in_group, in_fPrevious, in_fValue});
  }
  void NotifyStateParamTargets() override { ++notified; }
  void StatePropertiesChanged() override { ++propsChanged; }
  // Counts the call and then forwards it, since the base does the actual work.
  void UpdateStateParamTargets() override {
    ++updated;
    CVxStateAware::UpdateStateParamTargets();
  }
  // Together with StateTransitionRemoved, lets a test check that each fade reported as added is
  // also reported as removed.
  bool StateTransitionAdded() override {
    ++fadesAdded;
    return true;
  }
  void StateTransitionRemoved() override { ++fadesRemoved; }
  std::vector<Push> pushes;
  int notified = 0, propsChanged = 0, updated = 0, fadesAdded = 0, fadesRemoved = 0, ensured = 0;
  bool bCanHaveData = true, bHaveData = false;

 private:
  VxStatePropertyArray m_props;
  VxStateChunkList m_chunks;
};

constexpr VxUInt16 kPitch = 2, kGain = 7;
// Groups and states have rising numbers, so a test can add them in another order and see that the
// lists come out sorted.
constexpr VxUInt32 kG1 = 10, kG2 = 20, kG3 = 30;
constexpr VxUInt32 kA = 100, kB = 200, kC = 300;

class StateLiveEdits : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tick length is a global setting shared with other tests in the process, so it is saved
    // here and restored in TearDown.
    m_uSavedMs = VxAudioLibSettings::g_msPerBufferTick;
    // At 20 ms a tick, the 200 ms fades used below last ten ticks: three ticks stop in the middle,
    // twenty go well past the end.
    VxAudioLibSettings::g_msPerBufferTick = 20;
    g_pTransitionManager = &m_tm;
    ASSERT_EQ(VX_Success, m_states.Init());
    g_pStateMgr = &m_states;
    // The groups must exist in the manager first, because setting the state of an unknown group
    // does not create it.
    for (VxUInt32 g : {kG1, kG2, kG3}) ASSERT_EQ(VX_Success, m_states.AddStateGroup(g));
    const VxStatePropertyUpdate props[] = {{kPitch, 2, false}, {kGain, 3, true}};
    // This first list counts as one call of StatePropertiesChanged, so later tests start from a
    // count of 1.
    m_f.SetStateProperties(2, props);
  }
  // The follower leaves first, while the managers that hold its memberships and fades still work.
  // The global pointers are cleared only after both managers have ended.
  void TearDown() override {
    m_f.TermStateAware();
    m_tm.Term();
    m_states.Term();
    g_pStateMgr = nullptr;
    g_pTransitionManager = nullptr;
    VxAudioLibSettings::g_msPerBufferTick = m_uSavedMs;
  }
  // The tick number carries on from one call to the next, so time never goes back for fades
  // already running.
  void Tick(VxUInt32 n) {
    for (VxUInt32 i = 0; i < n; ++i) m_tm.ProcessTransitionsList(++m_uTick);
  }
  std::vector<VxUInt32> Groups() const {
    std::vector<VxUInt32> v;
    for (VxStateGroupChunk* p = m_f.FirstStateChunk(); p; p = p->pNextChunk) v.push_back(p->m_ulStateGroup);
    return v;
  }
  // The result is empty both for a group that is not followed and for a followed group without
  // states.
  std::vector<VxUInt32> States(VxUInt32 in_group) const {
    std::vector<VxUInt32> v;
    if (VxStateGroupChunk* c = m_f.FindChunk(in_group))
      for (VxUInt32 i = 0; i < c->m_states.Length(); ++i) v.push_back(c->m_states[i]->stateID);
    return v;
  }
  ScopedMemoryMgr m_mem;
  CVxTransitionManager m_tm;
  CVxStateMgr m_states;
  Follower m_f;
  VxUInt32 m_uTick = 0, m_uSavedMs = 0;
};

}  // namespace

TEST_F(StateLiveEdits, EditsOfTheCurrentStateTakeEffectOthersAreOnlyStored) {
  // The third argument skips the transition, so the state is in force at once and no tick is
  // needed.
  m_states.SetStateInternal(kG1, kA, true, false);
  m_f.AddStateGroup(kG1);
  ASSERT_EQ(std::vector<VxUInt32>{kG1}, Groups());
  EXPECT_EQ(kA, m_f.FindChunk(kG1)->m_ulActualState);  // follows the group's current state
  // B goes in before A, yet the list below comes out sorted by state ID.
  m_f.AddState(kG1, kB);
  m_f.AddState(kG1, kA);
  m_f.AddState(kG1, kA);  // present already: nothing
  EXPECT_EQ((std::vector<VxUInt32>{kA, kB}), States(kG1));

  const int n0 = m_f.notified;
  // The value is stored for B while A is in force, so no target is told and the pitch stays at its
  // base of 0.
  m_f.SetStateValue(kG1, kB, kPitch, 40.0f, 0.0f);  // not the current state
  EXPECT_EQ(n0, m_f.notified);
  EXPECT_EQ(0.0f, m_f.GetStateParamValue(kPitch, false));
  m_f.SetStateValue(kG1, kA, kPitch, 25.0f, 0.0f);
  EXPECT_EQ(n0 + 1, m_f.notified);
  EXPECT_EQ(25.0f, m_f.GetStateParamValue(kPitch, false));
  m_f.SetStateValue(kG1, kA, kPitch, 25.0f, 0.0f);  // same value: nothing
  EXPECT_EQ(n0 + 1, m_f.notified);
  m_f.SetStateValue(kG1, kA, kGain, 0.5f, 1.0f);  // a second key, inserted after the first
  EXPECT_EQ(0.5f, m_f.GetStateParamValue(kGain, true));
  const VxStateValues* a = m_f.FindChunk(kG1)->FindState(kA);
  // Keys stay sorted within a state, pitch (2) before gain (7), and values[i] belongs to keys[i].
  ASSERT_EQ(2u, a->keys.Length());
  EXPECT_EQ(kPitch, a->keys[0]);
  EXPECT_EQ(kGain, a->keys[1]);

  // The other state's stored value comes in force when the group moves to it.
  m_states.SetStateInternal(kG1, kB, true, false);
  EXPECT_EQ(40.0f, m_f.GetStateParamValue(kPitch, false));
  // B stores no gain, so the gain returns to its base of 1 instead of keeping A's 0.5.
  EXPECT_EQ(1.0f, m_f.GetStateParamValue(kGain, true));
  // Removing the current state brings the values back to their bases.
  m_f.RemoveState(kG1, kB);
  EXPECT_EQ((std::vector<VxUInt32>{kA}), States(kG1));
  EXPECT_EQ(0.0f, m_f.GetStateParamValue(kPitch, false));

  // AddState on a group not followed yet creates its chunk in order.
  m_f.AddState(kG3, kC);
  // Group 20 is added after group 30 but must be linked in between 10 and 30.
  m_f.AddState(kG2, kC);
  EXPECT_EQ((std::vector<VxUInt32>{kG1, kG2, kG3}), Groups());
  m_f.RemoveStateGroup(kG2);
  EXPECT_EQ((std::vector<VxUInt32>{kG1, kG3}), Groups());
  // The removed chunk left its group: a change there reaches nobody.
  const size_t uPushes = m_f.pushes.size();
  // Group 3 is not in state C, so this value is only stored. Neither this call nor the state
  // change in the group that was left may add a push.
  m_f.SetStateValue(kG3, kC, kPitch, 9.0f, 0.0f);
  m_states.SetStateInternal(kG2, kC, true, false);
  EXPECT_EQ(uPushes, m_f.pushes.size());
}

TEST_F(StateLiveEdits, ReplacingValuesNeedsAWellFormedBlock) {
  m_states.SetStateInternal(kG1, kA, true, false);
  m_f.AddState(kG1, kA);
  // Builds the packed form: a 16-bit count, then all keys at 16 bits, then all values at 32 bits,
  // without padding. Two entries take 2 + 6 * 2 = 14 bytes, with keys at offsets 2 and 4 and
  // values at 6 and 10. The values are thus not aligned, hence memcpy.
  auto Block = [](std::vector<std::pair<VxUInt16, VxReal32>> in_v) {
    std::vector<VxUInt8> b(2 + 6 * in_v.size());
    const VxUInt16 n = (VxUInt16)in_v.size();
    std::memcpy(b.data(), &n, 2);
    for (size_t i = 0; i < in_v.size(); ++i) {
      std::memcpy(b.data() + 2 + 2 * i, &in_v[i].first, 2);
      std::memcpy(b.data() + 2 + 2 * n + 4 * i, &in_v[i].second, 4);
    }
    return b;
  };
  std::vector<VxUInt8> good = Block({{kPitch, 12.0f}, {kGain, 0.25f}});
  m_f.ReplaceStateValues(kG1, kA, (VxUInt32)good.size(), good.data());
  EXPECT_EQ(12.0f, m_f.GetStateParamValue(kPitch, false));
  EXPECT_EQ(0.25f, m_f.GetStateParamValue(kGain, true));
  const int n = m_f.notified;
  m_f.ReplaceStateValues(kG1, kA, (VxUInt32)good.size(), good.data());  // the same values: nothing
  EXPECT_EQ(n, m_f.notified);

  // Keys out of order, a size that does not match the count, and a block without a count:
  // nothing changes.
  std::vector<VxUInt8> dup = Block({{5, 1.0f}, {5, 2.0f}});
  // Equal keys count as out of order too: the keys must rise strictly, so that each has one value.
  m_f.ReplaceStateValues(kG1, kA, (VxUInt32)dup.size(), dup.data());
  {
    AssertRecorder rec;
    // The count says two entries, which need 14 bytes, but only 13 are announced. The mismatch
    // raises one assertion, caught by the recorder.
    m_f.ReplaceStateValues(kG1, kA, (VxUInt32)good.size() - 1, good.data());
    EXPECT_EQ(1u, rec.Count());
  }
  // With a size of 0 not even the count may be read, although the pointer itself is valid.
  m_f.ReplaceStateValues(kG1, kA, 0, good.data());
  EXPECT_EQ(12.0f, m_f.GetStateParamValue(kPitch, false));
  EXPECT_EQ(2u, m_f.FindChunk(kG1)->FindState(kA)->keys.Length());
  EXPECT_EQ(n, m_f.notified);
}

TEST_F(StateLiveEdits, PropertyListChangesOnlyWhenKeysOrAccumulationsDo) {
  ASSERT_EQ(1, m_f.propsChanged);
  const VxStatePropertyUpdate dbOnly[] = {{kPitch, 2, true}, {kGain, 3, false}};
  m_f.SetStateProperties(2, dbOnly);
  EXPECT_EQ(1, m_f.propsChanged);
  // The new flag is stored all the same; only the callback is left out.
  EXPECT_TRUE(m_f.StatePropertyList()[1].bInDb);  // the decibel flag alone is not a change
  // 0x10002 is cut to key 2, so the pitch entry is unchanged. The gain's accumulation going from 3
  // to 5 is what makes this a change.
  const VxStatePropertyUpdate accum[] = {{kPitch | 0x10000u, 2, false}, {kGain, 5, false}};
  m_f.SetStateProperties(2, accum);
  EXPECT_EQ(2, m_f.propsChanged);
  EXPECT_EQ(kPitch, m_f.StatePropertyList()[0].key);  // the key is the low 16 bits
  EXPECT_EQ(5, m_f.StatePropertyList()[1].accum);
  // An empty list is a valid one: it removes every property and counts as a change.
  m_f.SetStateProperties(0, nullptr);
  EXPECT_EQ(3, m_f.propsChanged);
  EXPECT_FALSE(m_f.IsStateProperty(kPitch));
}

TEST_F(StateLiveEdits, GroupMergesKeepWhatRemains) {
  m_states.SetStateInternal(kG1, kB, true, false);
  m_f.AddState(kG1, kA);
  m_f.AddState(kG1, kC);
  m_f.AddState(kG3, kA);
  m_f.SetStateValue(kG1, kA, kPitch, 7.0f, 0.0f);
  ASSERT_EQ((std::vector<VxUInt32>{kG1, kG3}), Groups());

  // Group 1 keeps A (with its value), loses C and gains B (its current state); group 2 comes,
  // group 3 goes.
  const VxStateGroupUpdate groups[] = {{kG1, 2, 0}, {kG2, 1, 0}};
  // One flat list for all groups, dealt out in order by the counts above: group 1 takes the first
  // two, A and B, and group 2 takes the third, C.
  const VxStateUpdate states[] = {{kA}, {kB}, {kC}};
  const int u = m_f.updated;
  m_f.UpdateStateGroups(2, groups, 3, states);
  EXPECT_EQ((std::vector<VxUInt32>{kG1, kG2}), Groups());
  EXPECT_EQ((std::vector<VxUInt32>{kA, kB}), States(kG1));
  EXPECT_EQ((std::vector<VxUInt32>{kC}), States(kG2));
  // The merge keeps the entry of a state found in both lists, so a value set live survives it.
  EXPECT_EQ(7.0f, m_f.FindChunk(kG1)->FindState(kA)->values[0]);
  EXPECT_GT(m_f.updated, u);

  // The same lists again: nothing changed, nobody told.
  const int u2 = m_f.updated;
  // A repeated update must cost the targets nothing, so the lists are compared and not simply
  // rebuilt.
  m_f.UpdateStateGroups(2, groups, 3, states);
  EXPECT_EQ(u2, m_f.updated);

  // Invalid lists change nothing.
  struct Bad {
    std::vector<VxStateGroupUpdate> g;
    std::vector<VxStateUpdate> s;
  };
  // The counts must add up to exactly the number of states given, and both groups and states must
  // rise. The first list asks for 2 + 2 = 4 states but brings 3.
  const Bad bad[] = {
      {{{kG1, 2, 0}, {kG2, 2, 0}}, {{kA}, {kB}, {kC}}},  // counts add up to more than given
      {{{kG1, 1, 0}}, {{kA}, {kB}}},                     // fewer than given
      {{{kG2, 1, 0}, {kG1, 1, 0}}, {{kA}, {kB}}},        // groups out of order
      {{{kG1, 2, 0}}, {{kB}, {kA}}},                     // states out of order
  };
  for (const Bad& b : bad) {
    AssertRecorder rec;
    m_f.UpdateStateGroups((VxUInt32)b.g.size(), b.g.data(), (VxUInt32)b.s.size(), b.s.data());
    EXPECT_TRUE(rec.Saw("UpdateStateGroups"));
    // Nothing may be left half merged: a refused update keeps both the groups and their states as
    // they were.
    EXPECT_EQ((std::vector<VxUInt32>{kG1, kG2}), Groups());
    EXPECT_EQ((std::vector<VxUInt32>{kA, kB}), States(kG1));
  }
  // Empty lists are well formed, unlike those above, and mean that no group is followed any more.
  m_f.UpdateStateGroups(0, nullptr, 0, nullptr);
  EXPECT_TRUE(Groups().empty());
}

TEST_F(StateLiveEdits, SyncTypesForMusic) {
  // Neither group is followed yet, so setting its sync type also starts following it.
  m_f.SetStateSyncType(kG1, 3);
  m_f.SetStateSyncType(kG2, SyncTypeImmediate);
  CVxStateAware::CVxStateSyncArray a;
  EXPECT_FALSE(m_f.CheckSyncTypes(kG3, a));  // not followed: nothing
  EXPECT_EQ(0u, a.Length());
  EXPECT_FALSE(m_f.CheckSyncTypes(kG1, a));
  // The array gathers types over several calls, so asking again for the same group must not add
  // its 3 a second time.
  EXPECT_FALSE(m_f.CheckSyncTypes(kG1, a));
  ASSERT_EQ(1u, a.Length());  // once only
  EXPECT_EQ(3u, a[0]);
  // The result is true only for the immediate type. It overrides the others, so the 3 collected so
  // far is dropped and a single 0 remains.
  EXPECT_TRUE(m_f.CheckSyncTypes(kG2, a));
  ASSERT_EQ(1u, a.Length());  // immediate empties what was collected
  EXPECT_EQ(0u, a[0]);
  a.Term();
}

TEST_F(StateLiveEdits, PluginValuesFoldEachGroup) {
  VxReal32 v = 1.0f;
  // No group is followed yet, so there is nothing to fold, which the result reports as false.
  EXPECT_FALSE(m_f.GetStateParamValues(nullptr, kGain, 3, v));  // no group
  m_states.SetStateInternal(kG1, kA, true, false);
  m_states.SetStateInternal(kG2, kA, true, false);
  m_f.AddState(kG1, kA);
  m_f.AddState(kG2, kA);
  m_f.SetStateValue(kG1, kA, kGain, 2.0f, 0.0f);
  m_f.SetStateValue(kG2, kA, kGain, 3.0f, 0.0f);
  struct Case {
    VxUInt8 accum;
    VxReal32 start, expected;
  };
  // The start value takes part in the fold with the 2 and 3 of the two groups. Type 3 multiplies,
  // 1 * 2 * 3 = 6; type 2 adds, 1 + 2 + 3 = 6; type 5 keeps the largest of 2.5, 2 and 3. Types 4
  // and 1 start from 0 and come to 5.
  const Case cases[] = {{3, 1.0f, 6.0f}, {2, 1.0f, 6.0f}, {4, 0.0f, 5.0f}, {5, 2.5f, 3.0f}, {1, 0.0f, 5.0f}};
  for (const Case& c : cases) {
    v = c.start;
    EXPECT_TRUE(m_f.GetStateParamValues(nullptr, kGain, c.accum, v));
    EXPECT_EQ(c.expected, v) << "accumulation " << (int)c.accum;
  }
  m_f.UseState(false);  // every group contributes its base
  v = 4.0f;
  EXPECT_TRUE(m_f.GetStateParamValues(nullptr, kGain, 3, v));
  // The base of the gain is 1, so the product is 4 * 1 * 1. The result is still true because
  // groups are followed.
  EXPECT_EQ(4.0f, v);
}

TEST_F(StateLiveEdits, PauseAndResumeActionsHoldTheFades) {
  ASSERT_EQ(VX_Success, m_states.SetdefaultTransitionTime(kG1, 200));
  m_f.AddState(kG1, kA);
  m_f.SetStateValue(kG1, kA, kPitch, 100.0f, 0.0f);
  // Without the skip flag the change takes the group's default time, so a 200 ms fade starts.
  m_states.SetStateInternal(kG1, kA, false, false);
  Tick(3);
  const VxReal32 f = m_f.GetStateParamValue(kPitch, false);
  // The fade must be under way here; if it had not begun or had already ended, the pause below
  // would prove nothing.
  ASSERT_GT(f, 0.0f);
  ASSERT_LT(f, 100.0f);
  ActionParams pause;
  pause.eType = 1;
  m_f.ApplyActionToStateTransitions(pause);
  // Twice the length of the whole fade: unless it is held, the value would reach 100 in this time.
  Tick(20);
  EXPECT_EQ(f, m_f.GetStateParamValue(kPitch, false));
  ActionParams resume;
  resume.eType = 2;
  m_f.ApplyActionToStateTransitions(resume);
  Tick(20);
  EXPECT_EQ(100.0f, m_f.GetStateParamValue(kPitch, false));
  {
    AssertRecorder rec;
    // Left at its default type, which is neither pause (1) nor resume (2), so it is refused with
    // an assertion.
    ActionParams stop;
    m_f.ApplyActionToStateTransitions(stop);
    EXPECT_TRUE(rec.Saw("Invalid action type"));
  }

  struct Case {
    VxUInt32 type;
    bool bAllObjects, bFlag, expected;
  };
  // An action applies only if it is a pause or a resume, has no game object and carries the flag.
  // Each row that expects false breaks exactly one of these conditions.
  const Case cases[] = {{1, true, true, true}, {2, true, true, true}, {0, true, true, false},
                        {1, false, true, false}, {1, true, false, false}};
  for (const Case& c : cases) {
    ActionParams p;
    p.eType = c.type;
    // Any non-null pointer will do, since the check only asks whether an object is given. The
    // address of p is at hand.
    p.pGameObj = c.bAllObjects ? nullptr : reinterpret_cast<CVxRegisteredObj*>(&p);
    p.bApplyToStateTransitions = c.bFlag;
    EXPECT_EQ(c.expected, CVxStateAware::IsActionApplicableToStateTransitions(p)) << c.type << c.bAllObjects << c.bFlag;
  }
}

TEST_F(StateLiveEdits, RemovingAGroupDetachesItsFades) {
  ASSERT_EQ(VX_Success, m_states.SetdefaultTransitionTime(kG1, 200));
  m_f.AddState(kG1, kA);
  m_f.SetStateValue(kG1, kA, kPitch, 100.0f, 0.0f);
  m_f.SetStateValue(kG1, kA, kGain, 0.5f, 1.0f);
  m_states.SetStateInternal(kG1, kA, false, false);
  // One fade for each property that has a value in the new state: pitch and gain.
  ASSERT_EQ(2, m_f.fadesAdded);
  Tick(2);
  m_f.RemoveStateGroup(kG1);
  // Both fades are only two ticks into their ten. They must be detached with the chunk, or the
  // next tick would step fades whose group data is gone.
  EXPECT_EQ(2, m_f.fadesRemoved);
  const size_t n = m_f.pushes.size();
  Tick(20);  // the fades are gone: no more steps
  EXPECT_EQ(n, m_f.pushes.size());
}

TEST_F(StateLiveEdits, AStateJumpIsLoggedWithItsDriver) {
  m_f.AddState(kG1, kA);
  m_f.SetStateValue(kG1, kA, kPitch, 30.0f, 0.0f);
  std::vector<vxtest::objitems::Bytes> recs;
  {
    vxtest::DeltaLogCapture log;
    // The jump's own brace joins one already open; a target's record makes it worth posting.
    {
      // While this brace is open the jump's own brace posts nothing by itself, so the driver and
      // the pipeline ID end up in one record.
      VxDeltaMonitorUpdateBrace outer(VxDeltaType_State, 0);
      m_states.SetStateInternal(kG1, kA, true, false);
      // Stands in for a target that logs itself as changed by the state.
      VxDeltaMonitorEnabled::LogPipelineID(0x55);
    }
    // Read only after the outer brace has closed, since that is when the record is posted.
    recs = log.Records();
    // The driver alone is no delta: nothing posted.
    m_states.SetStateInternal(kG1, kB, true, false);
    // Empty also because the earlier call to Records took the first record out of the log.
    EXPECT_TRUE(log.Records().empty());
  }
  ASSERT_EQ(1u, recs.size());
  // Header (kind 3, reason 12), then the group and the state that drove the change.
  ASSERT_EQ(2u + 8u + 4u, recs[0].size());
  // The 14 bytes are two header bytes, the group at offset 2, the state at offset 6 and four more
  // for the target. The 32-bit fields are not aligned, so they are copied out.
  const VxUInt8* r = recs[0].data();
  EXPECT_EQ(3, r[0]);
  EXPECT_EQ(12, r[1]);
  VxUInt32 group = 0, state = 0;
  std::memcpy(&group, r + 2, 4);
  std::memcpy(&state, r + 6, 4);
  EXPECT_EQ(kG1, group);
  EXPECT_EQ(kA, state);
}

TEST_F(StateLiveEdits, ManyStatesAndPropertiesAreFoundByHalves) {
  std::vector<VxStatePropertyUpdate> props;
  for (VxUInt16 k = 1; k <= 9; ++k) props.push_back({k, 2, false});
  // Replaces the two properties from SetUp by nine, enough for the search to take several steps to
  // either side.
  m_f.SetStateProperties((VxUInt32)props.size(), props.data());
  for (VxUInt32 s = 1; s <= 7; ++s) m_f.AddState(kG1, s * 10);
  // Of the seven states 10 to 70, 40 is the middle one and 70 the last. Their values differ in
  // sign and size, so a wrong state or a wrong key shows in the result.
  for (VxUInt16 k = 1; k <= 9; ++k) {
    m_f.SetStateValue(kG1, 40, k, k * 10.0f, 0.0f);
    m_f.SetStateValue(kG1, 70, k, -k * 1.0f, 0.0f);
  }
  // State 10, the first, has no values of its own, so each property must fall back to its base of
  // 0 and not keep what state 70 set.
  for (VxUInt32 state : {40u, 70u, 10u}) {
    SCOPED_TRACE(state);
    m_states.SetStateInternal(kG1, state, true, false);
    for (VxUInt16 k = 1; k <= 9; ++k) {
      const VxReal32 expected = state == 40 ? k * 10.0f : state == 70 ? -k * 1.0f : 0.0f;
      EXPECT_EQ(expected, m_f.GetStateParamValue(k, false)) << k;
    }
  }
  // 45 lies between two states that exist, so the search must end without settling for a
  // neighbour.
  EXPECT_EQ(nullptr, m_f.FindChunk(kG1)->FindState(45));
  EXPECT_EQ(nullptr, m_f.FindChunk(kG1)->GetGroupValue(10));
}
