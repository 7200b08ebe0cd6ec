// The switch container as a node: its bank record (fields, refusals, every cut, counts that lie),
// the choice of a package for a value, its step play (first-only rule, sequence plays, what it
// reports), continuous validation (items, switch changes with their fades, pause, stop, the
// counts a failed play gives back) and game-sync preparation.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "containers/RanSeqTestSupport.h"
#include "containers/VxSwitchCntr.h"
#include "hierarchy/VxSoundGathering.h"
#include "events/VxURenderer.h"
#include "playback/VxPBIParams.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/SoundEngineFixture.h"
#include "soundengine/VxInitSettings.h"
#include "support/ObjectNotifRecorder.h"
#include "vxbank/VxbNodeWriter.h"
#include "vxbank/VxbSwitchWriter.h"

using namespace vxtest;

namespace {

typedef CVxSwitchCntr C;

// Make binds its containers to this group and SetSwitch writes to it, so a switch change in a test
// reaches the container without naming the group. The bank record tests use group 5 from
// FullRecord instead.
constexpr VxUInt32 kGroup = 77;

// One play or stop a child received, in the order all children received them.
struct Event {
  std::string what;  // "play", "stop", "end" (let play to its end)
  VxUniqueID node;
  VxInt32 fadeMs;
  VxUInt32 curve;
  VxUInt32 state;   // plays: the playback state asked for
  VxPlayingID playingID;
  // playingID is left out of the comparison, because the helpers Play, Stop and ToEnd build their
  // expected events with playing ID 0. A test that cares about the ID has to check it by itself,
  // as ASwitchChangeStopsStartsAndLeavesChildrenByTheirParameters does.
  bool operator==(const Event& o) const {
    return what == o.what && node == o.node && fadeMs == o.fadeMs && curve == o.curve && state == o.state;
  }
};
// gtest finds this operator by argument-dependent lookup and uses it to print the events of a
// failed comparison, so it has to stay in the namespace of Event.
std::ostream& operator<<(std::ostream& o, const Event& e) {
  return o << e.what << " " << e.node << " fade " << e.fadeMs << " curve " << e.curve << " state " << e.state;
}

// The children have no link to the fixture, so they log through this pointer. It is set from the
// end of SetUp to the start of TearDown; while it is null the children drop their events.
std::vector<Event>* g_pEvents = nullptr;

// A child that logs what reaches it and answers its plays as told.
class SwitchChild : public PlayNode {
 public:
  explicit SwitchChild(VxUniqueID in_id) : PlayNode(in_id) {}
  // Runs the base play first and drops its return value; the caller gets the preset result
  // instead. A play is logged even when it is about to answer VX_Fail, so the event list shows
  // attempts, not successes.
  VXRESULT PlayInternal(VxPBIParams& io_params) override {
    PlayNode::PlayInternal(io_params);
    // Kept for each play so that a test can tell whether the container gathered the sound
    // parameters beforehand: the pointer is the container when it did and null when it did not.
    fromNodes.push_back(io_params.initialSoundParams.pFromNode);
    if (g_pEvents)
      g_pEvents->push_back({"play", ID(), (VxInt32)io_params.transParams.TransitionTime,
                            (VxUInt32)io_params.transParams.eFadeCurve, io_params.ePlaybackState,
                            io_params.userParams.PlayingID()});
    return result;
  }
  // Logs action type 0, the stop. Pause (1) and resume (2) leave no event, so an expected list
  // never has to mention them.
  void ExecuteAction(ActionParams& in_rParams) override {
    if (g_pEvents && in_rParams.eType == 0)
      g_pEvents->push_back({"stop", ID(), (VxInt32)in_rParams.transParams.TransitionTime,
                            (VxUInt32)in_rParams.transParams.eFadeCurve, 0, in_rParams.playingID});
  }
  void PlayToEnd(CVxRegisteredObj*, CVxParameterNodeBase*, VxPlayingID) override {
    if (g_pEvents) g_pEvents->push_back({"end", ID(), 0, 0, 0, 0});
  }
  VXRESULT PrepareData() override {
    ++prepared;
    return VX_Success;
  }
  void UnPrepareData() override { ++unprepared; }
  // The method is const in the base class, which is why gathered is mutable. It records the active
  // flag of each call, so the length of gathered also tells how often the child was visited.
  void GatherSounds(VxSoundGathering&, bool in_bIsActive) const override {
    gathered.push_back(in_bIsActive);
  }

  VXRESULT result = VX_Success;
  mutable std::vector<bool> gathered;
  std::vector<CVxParameterNodeBase*> fromNodes;
  int prepared = 0;
  int unprepared = 0;
};

// Builds an expected play with a linear curve. Play(5, 200, 1) stands for child 5 started with a
// 200 ms fade-in and playback state 1, the state a paused item asks for.
Event Play(VxUniqueID in_node, VxInt32 in_fadeMs = 0, VxUInt32 in_state = 0) {
  return {"play", in_node, in_fadeMs, VxCurveInterpolation_Linear, in_state, 0};
}
Event Stop(VxUniqueID in_node, VxInt32 in_fadeMs) { return {"stop", in_node, in_fadeMs, VxCurveInterpolation_Linear, 0, 0}; }
Event ToEnd(VxUniqueID in_node) { return {"end", in_node, 0, 0, 0, 0}; }

// The random/sequence fixture's index, pending actions and registry, with a playing-ID manager
// and children 1 to 7 of their own.
class SwitchCntr : public RanSeqFixture {
 protected:
  // The base SetUp goes first because the index and the registry used below belong to it. The
  // playing manager is initialised before the global pointer exposes it.
  void SetUp() override {
    RanSeqFixture::SetUp();
    ASSERT_EQ(VX_Success, m_playing.Init());
    g_pPlayingMgr = &m_playing;
    // The IDs have to run from 1 upward without a gap, since Child() finds a child at position ID
    // minus 1.
    for (VxUniqueID id : {1u, 2u, 3u, 4u, 5u, 6u, 7u}) {
      m_switchChildren.emplace_back(new SwitchChild(id));
      ASSERT_TRUE(AddToIndex(m_index.GetAudioNode(), m_switchChildren.back().get()));
    }
    ASSERT_EQ(VX_Success, m_registry.RegisterObject(100, ""));
    ASSERT_EQ(VX_Success, m_registry.RegisterObject(200, ""));
    g_pEvents = &m_events;
  }
  // The order matters. Logging ends first, so that the stops caused by the cleanup reach no list,
  // and the allocation hooks are disarmed in case a fatal assertion left the test while they were
  // armed. The preparation flag is global and would otherwise carry over into the next test.
  void TearDown() override {
    g_pEvents = nullptr;
    FailingMemHooks::Disarm();
    g_settings.bEnableGameSyncPreparation = false;
    for (C* p : m_switches) {
      // A playback item holds a reference on its container and a count on its playing ID. The
      // items therefore go before the container is released and before the playing manager is
      // terminated.
      p->CleanSwitchContPlayback();
      while (p->Children()) p->RemoveChild(p->ChildAt(0));
      p->Release();
    }
    m_switches.clear();
    CVxURenderer::GarbageCollectActiveNodes();  // the items' container was listed as active
    for (auto& c : m_switchChildren) c->Release();
    m_switchChildren.clear();
    m_playing.Term();
    g_pPlayingMgr = nullptr;
    RanSeqFixture::TearDown();
  }

  // A container in the index over group kGroup, released at the end.
  C* Make(VxUniqueID in_id = 500) {
    // Hides the Make of the base fixture, which builds random/sequence containers. The container
    // starts without packages and without default switch. It is listed in m_switches, so a test
    // must not release it itself.
    C* p = C::Create(in_id);
    EXPECT_NE(nullptr, p);
    EXPECT_TRUE(AddToIndex(m_index.GetAudioNode(), p));
    p->SetSwitchGroup(VxGameSyncID(VxGameSyncType_Switch, kGroup));
    m_switches.push_back(p);
    return p;
  }
  // Nodes are entered by ID alone and are not attached as children of the container. A play looks
  // them up in the index, so a package can name a node that does not exist, such as 99. A failed
  // ASSERT here ends the helper, not the calling test.
  static void Package(C* io_p, VxUInt32 in_switch, const std::vector<VxUInt32>& in_nodes) {
    ASSERT_NE(nullptr, io_p->AddSwitch(in_switch));
    for (VxUInt32 n : in_nodes) ASSERT_EQ(VX_Success, io_p->AddNodeInSwitch(in_switch, n));
  }
  // Creates the container and lists it for release before reading, so a refused record is cleaned
  // up in TearDown as well. A cut at or beyond the record's size, such as the default ~0u, hands
  // over the whole record.
  VXRESULT Read(const vxbank::SwitchCntrRecipe& in_recipe, C*& out_p, VxUInt32 in_cut = ~0u) {
    const vxbank::Bytes r = vxbank::SwitchCntrRecordOf(in_recipe);
    out_p = C::Create(0);
    EXPECT_NE(nullptr, out_p);
    m_switches.push_back(out_p);
    return out_p->SetInitialValues(r.data(), in_cut < r.size() ? in_cut : (VxUInt32)r.size());
  }
  CVxRegisteredObj* Obj(VxGameObjectID in_id) { return m_registry.GetObj(in_id); }
  // With a null object the value is set for the whole group, and an object without a value of its
  // own then resolves to it. Items that follow the group are told before the call returns, which
  // is why tests can compare the events right after it.
  void SetSwitch(VxUInt32 in_switch, CVxRegisteredObj* in_pObj) {
    ASSERT_EQ(VX_Success, m_gs.SetSwitch(kGroup, VxRTPCKey(in_pObj), in_switch));
  }
  // Names the container itself as instigator, as a play posted directly on it. The playing ID
  // matters to tests that look at reports, notifications or the life of an event; the others leave
  // it 0.
  VXRESULT PlayOn(C* io_p, CVxRegisteredObj* in_pObj, VxPlayingID in_playingID = 0) {
    VxPBIParams req;
    req.pGameObj = in_pObj;
    req.pInstigator = io_p;
    req.userParams.Init(in_playingID, VxCustomParamType());
    return io_p->Play(req);
  }
  std::vector<VxUniqueID> Played() const {
    std::vector<VxUniqueID> out;
    for (const Event& e : m_events)
      if (e.what == "play") out.push_back(e.node);
    return out;
  }
  SwitchChild& Child(VxUniqueID in_id) { return *m_switchChildren[in_id - 1]; }

  CVxPlayingMgr m_playing;
  std::vector<std::unique_ptr<SwitchChild>> m_switchChildren;
  std::vector<C*> m_switches;
  std::vector<Event> m_events;
};

// ---- Bank record -----------------------------------------------------------------------------

vxbank::SwitchCntrRecipe FullRecord() {
  // Switch 10 holds nodes 1 and 2 and switch 20 holds node 3. Tests edit a copy of this record, so
  // changing a value here shifts the expectations of several of them.
  vxbank::SwitchCntrRecipe s;
  s.id = 500;
  s.group = 5;
  s.defaultSwitch = 20;
  s.continuous = true;
  s.children = {1, 2, 3};
  s.packages = {{10, {1, 2}, -1}, {20, {3}, -1}};
  // Each entry gives the child, its flags, its on-switch mode, its fade-out and its fade-in. Child
  // 2 has no entry, which lets TheRecordGivesEveryField check what a child without parameters
  // reads back.
  s.childParams = {{1, 0x03, 0x0A, 500, 200}, {3, 0, 1, 40, 0}};
  return s;
}

TEST_F(SwitchCntr, TheRecordGivesEveryField) {
  C* p = nullptr;
  ASSERT_EQ(VX_Success, Read(FullRecord(), p));
  EXPECT_EQ(VxGameSyncID(VxGameSyncType_Switch, 5), p->SwitchGroup());
  EXPECT_EQ(20u, p->DefaultSwitch());
  EXPECT_TRUE(p->IsContinuousValidation());
  EXPECT_TRUE(p->IsContinuousPlayback());
  EXPECT_TRUE(p->IsInfiniteLooping(p));
  EXPECT_EQ(3u, p->Children());
  ASSERT_EQ(2u, p->NumPackages());
  ASSERT_NE(nullptr, p->Package(10));
  EXPECT_EQ(2u, p->Package(10)->Length());
  EXPECT_EQ(1u, (*p->Package(10))[0]);
  EXPECT_EQ(2u, (*p->Package(10))[1]);
  EXPECT_EQ(3u, (*p->Package(20))[0]);
  // Flags 0x03 and mode 0x0A: first only, continue, mode 2 (the low three bits).
  VxSwitchNodeParams params;
  p->GetAllParams(1, params);
  EXPECT_TRUE(params.bIsFirstOnly);
  EXPECT_TRUE(params.bContinuePlayback);
  EXPECT_EQ(2, params.eOnSwitchMode);
  EXPECT_EQ(500, params.fadeOutTime);
  EXPECT_EQ(200, params.fadeInTime);
  EXPECT_TRUE(p->HasFirstOnlyChild());
  // A child without parameters behaves as all zeros.
  p->GetAllParams(2, params);
  EXPECT_FALSE(params.bIsFirstOnly || params.bContinuePlayback);
  EXPECT_EQ(0, params.eOnSwitchMode + params.fadeOutTime + params.fadeInTime);
}

TEST_F(SwitchCntr, GroupTypeOneIsAStateGroupAnyOtherASwitchGroup) {
  // Type 2 shows the fallback: whatever is not 1 is taken as a switch group. The result is checked
  // in both enumerations, the one of game-sync IDs and the one of group types.
  const struct {
    VxUInt8 type;
    VxGameSyncType expected;
    VxGroupType groupType;
  } cases[] = {{0, VxGameSyncType_Switch, VxGroupType_Switch},
               {1, VxGameSyncType_State, VxGroupType_State},
               {2, VxGameSyncType_Switch, VxGroupType_Switch}};
  for (const auto& c : cases) {
    SCOPED_TRACE((int)c.type);
    vxbank::SwitchCntrRecipe s = FullRecord();
    s.groupType = c.type;
    s.children.clear();  // a child has one parent: each container of the table gets none
    C* p = nullptr;
    ASSERT_EQ(VX_Success, Read(s, p));
    EXPECT_EQ(VxGameSyncID(c.expected, 5), p->SwitchGroup());
    EXPECT_EQ(c.groupType, p->GroupType());
  }
}

TEST_F(SwitchCntr, RefusedRecords) {
  // The accepted row has to stay last, because the checks after the loop take the most recently
  // read container. In "bytes left over" three parameter entries are written but two are claimed,
  // so the reader ends with one entry's bytes unread.
  const struct {
    const char* name;
    void (*edit)(vxbank::SwitchCntrRecipe&);
    VXRESULT result;
  } cases[] = {
      {"node 7 twice in a package", [](vxbank::SwitchCntrRecipe& s) { s.packages[0].nodes = {7, 2, 7}; },
       VX_InvalidSwitchType},
      {"bytes left over", [](vxbank::SwitchCntrRecipe& s) { s.childParams.push_back({}); s.claimedChildParams = 2; },
       VX_BankReadError},
      {"the same switch twice", [](vxbank::SwitchCntrRecipe& s) { s.packages[1].switchID = 10; }, VX_Success},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vxbank::SwitchCntrRecipe s = FullRecord();
    c.edit(s);
    C* p = nullptr;
    EXPECT_EQ(c.result, Read(s, p));
    if (c.result != VX_Success) {
      // Every row reads children 1 to 3 again and a child has one parent, so a refused container
      // that kept them would spoil the next row.
      EXPECT_EQ(0u, p->Children());  // a refused record lets its children go
    }
  }
  // Two packages of one switch are one package: the second's node joins the first.
  C* p = m_switches.back();
  // Switch 10 appears with nodes 1 and 2 and again with node 3, which gives one package of three
  // nodes.
  EXPECT_EQ(1u, p->NumPackages());
  EXPECT_EQ(3u, p->Package(10)->Length());
}

TEST_F(SwitchCntr, ARecordCutAtAnyByteOrWithLyingCountsIsABankReadError) {
  const vxbank::SwitchCntrRecipe whole = FullRecord();
  const vxbank::Bytes r = vxbank::SwitchCntrRecordOf(whole);
  // The baseline is taken before any container exists, and each round has to come back to it. A
  // partly read record that leaks a package or a parameter entry shows up at the exact cut that
  // caused it.
  const VxInt64 blocks = BlocksInUse();
  // The loop stops one byte short of the full size, since the whole record is valid.
  for (VxUInt32 n = 0; n < r.size(); ++n) {
    SCOPED_TRACE(n);
    C* p = C::Create(0);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(VX_BankReadError, p->SetInitialValues(r.data(), n));
    EXPECT_EQ(0u, p->Children());
    p->Release();
    EXPECT_EQ(blocks, BlocksInUse());
  }
  // Counts beyond the record are refused before anything is reserved for them.
  const struct {
    const char* name;
    void (*edit)(vxbank::SwitchCntrRecipe&);
  } lies[] = {
      {"children", [](vxbank::SwitchCntrRecipe& s) { s.claimedChildren = 0x7FFFFFFF; }},
      {"packages", [](vxbank::SwitchCntrRecipe& s) { s.claimedPackages = 0x7FFFFFFF; }},
      {"nodes of a package", [](vxbank::SwitchCntrRecipe& s) { s.packages[1].claimedNodes = 0x40000000; }},
      {"child parameters", [](vxbank::SwitchCntrRecipe& s) { s.claimedChildParams = 0x7FFFFFFF; }},
  };
  for (const auto& l : lies) {
    SCOPED_TRACE(l.name);
    vxbank::SwitchCntrRecipe s = whole;
    l.edit(s);
    const vxbank::Bytes bad = vxbank::SwitchCntrRecordOf(s);
    C* p = C::Create(0);
    const VxUInt32 before = FailingMemHooks::AllocCalls();
    EXPECT_EQ(VX_BankReadError, p->SetInitialValues(bad.data(), (VxUInt32)bad.size()));
    // A reader that trusted the count would start allocating for millions of entries. A small
    // bound on the number of calls, rather than zero, leaves room for what is allocated for the
    // honest fields before the false count is reached.
    EXPECT_LT(FailingMemHooks::AllocCalls() - before, 8u);
    while (p->Children()) p->RemoveChild(p->ChildAt(0));
    // The children were let go first because each holds a reference on its parent. This Release is
    // then the last one, and the block count can return to the baseline.
    p->Release();
    EXPECT_EQ(blocks, BlocksInUse());
  }
}

// ---- Packages and parameters -----------------------------------------------------------------

TEST_F(SwitchCntr, ThePackageOfAValue) {
  ReportRecorder reports;
  C* p = Make();
  Package(p, 10, {1});
  Package(p, 20, {2});
  const struct {
    const char* name;
    VxUInt32 defaultSwitch;
    VxUInt32 asked;
    VxUInt32 expectedPackage;  // 0: none
    VxUInt32 switchAfter;
    VxUInt32 code;  // 0: none posted
    std::string arg1, arg2;
  } cases[] = {
      {"its own package", 20, 10, 10, 10, 0, "", ""},
      {"30 goes to the default silently", 20, 30, 20, 20, 0, "", ""},
      {"0 goes straight to the default", 20, 0, 20, 20, 0, "", ""},
      {"a default without package", 40, 30, 0, 0, 49, "40", std::to_string(kGroup)},
      {"no default", 0, 30, 0, 0, 206, std::to_string(kGroup), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder lives across all rows, so it is emptied here and the reports read below belong
    // to this row alone.
    reports.Clear();
    p->SetDefaultSwitch(c.defaultSwitch);
    VxUInt32 sw = c.asked;
    // The switch is passed by reference and comes back as the value whose package was returned.
    // Asked for 30 with default 20, the call returns package 20 and sets sw to 20; with default
    // 40, which has no package, it returns null and sets sw to 0. The 9 and 100 are the playing ID
    // and game object that reappear in the report.
    const CVxSwitchPackage* pPackage = p->GetSwitchPackage(sw, 9, 100);
    EXPECT_EQ(c.expectedPackage ? p->Package(c.expectedPackage) : nullptr, pPackage);
    EXPECT_EQ(c.switchAfter, sw);
    const std::vector<Report> all = reports.All();
    if (!c.code) {
      EXPECT_TRUE(all.empty());
      continue;
    }
    ASSERT_EQ(1u, all.size());
    EXPECT_EQ(c.code, all[0].code);
    EXPECT_EQ(c.arg1, all[0].arg1);
    if (!c.arg2.empty()) {
      EXPECT_EQ(c.arg2, all[0].arg2);
    }
    EXPECT_EQ(9u, all[0].playingID);
    EXPECT_EQ(100u, all[0].gameObj);
    EXPECT_EQ(500u, all[0].objectID);
    EXPECT_EQ((VxUInt32)VX::Monitor::ErrorLevel_Error, all[0].level);
  }
}

TEST_F(SwitchCntr, EditingPackagesAndParameters) {
  C* p = Make();
  EXPECT_EQ(VX_InvalidSwitchType, p->AddNodeInSwitch(10, 1));  // no package yet
  Package(p, 10, {1, 2, 3});
  EXPECT_EQ(VX_InvalidSwitchType, p->AddNodeInSwitch(10, 2));
  EXPECT_EQ(VX_InvalidParameter, p->AddNodeInSwitch(10, 0));
  EXPECT_EQ(VX_Success, p->RemoveNodeFromSwitch(10, 2));
  // Removing from a switch that has no package counts as success, because there is nothing to take
  // out. Node ID 0 is refused as a parameter all the same.
  EXPECT_EQ(VX_Success, p->RemoveNodeFromSwitch(99, 2));
  EXPECT_EQ(VX_InvalidParameter, p->RemoveNodeFromSwitch(10, 0));
  ASSERT_EQ(2u, p->Package(10)->Length());
  // Removal closes the gap and keeps the order: 1, 2, 3 without 2 leaves 3 at position 1. The
  // order counts, since children are played in package order.
  EXPECT_EQ(3u, (*p->Package(10))[1]);

  // A setter on a child without parameters makes them with only that field set.
  ASSERT_EQ(VX_Success, p->SetFadeInTime(4, 250));
  VxSwitchNodeParams params;
  p->GetAllParams(4, params);
  EXPECT_EQ(250, params.fadeInTime);
  EXPECT_EQ(0, params.fadeOutTime);
  EXPECT_EQ(0, params.eOnSwitchMode);
  EXPECT_FALSE(params.bIsFirstOnly || params.bContinuePlayback);
  EXPECT_EQ(250, p->GetFadeInTime(4));
  EXPECT_EQ(0, p->GetFadeInTime(5));
  // 0x0F is 1111 in binary. The setter keeps the low three bits, 111, which is 7, the same cut the
  // bank record gets.
  ASSERT_EQ(VX_Success, p->SetOnSwitchMode(4, 0x0F));
  p->GetAllParams(4, params);
  EXPECT_EQ(7, params.eOnSwitchMode);

  // A child that leaves the container takes its parameters along, not its place in the packages.
  ASSERT_EQ(VX_Success, p->AddChildInternal(&Child(1)));
  ASSERT_EQ(VX_Success, p->SetContinuePlayback(1, true));
  p->RemoveChild(&Child(1));
  // The entry that remains is child 4's, made by the setters above; child 1's went with the child.
  EXPECT_EQ(1u, p->NumNodeParams());
  EXPECT_TRUE(p->Package(10)->Holds(1));
  p->RemoveSwitch(10);
  EXPECT_EQ(0u, p->NumPackages());
}

// ---- Step play -------------------------------------------------------------------------------

TEST_F(SwitchCntr, NoGroupOrNoPackageFailsAndCreatesNothing) {
  ReportRecorder reports;
  ObjectNotifRecorder notifs;
  C* p = Make();
  p->SetContinuousValidation(true);
  // Group ID 0 means that no group is set. The package added next shows that having one does not
  // help: the play fails on the group before it looks for a package.
  p->SetSwitchGroup(VxGameSyncID(VxGameSyncType_Switch, 0));
  Package(p, 10, {1});
  EXPECT_EQ(VX_Fail, PlayOn(p, Obj(100), 3));
  EXPECT_EQ(1u, reports.CountOf(210));
  EXPECT_EQ(0u, p->NumPlaybackItems());

  C* empty = Make(501);
  empty->SetContinuousValidation(true);
  EXPECT_EQ(VX_Fail, PlayOn(empty, Obj(100), 3));
  ASSERT_EQ(1u, reports.CountOf(209));
  EXPECT_EQ(std::to_string(kGroup), reports.All().back().arg1);
  EXPECT_EQ(0u, empty->NumPlaybackItems());
  EXPECT_EQ(0u, notifs.CountOf(20));
  EXPECT_TRUE(m_events.empty());
  EXPECT_FALSE(p->IsActive() || empty->IsActive());
}

TEST_F(SwitchCntr, TwoSoundsBothPlayWithParametersComputedOnceAndTheSecondsResult) {
  C* p = Make();
  Package(p, 10, {1, 2});
  SetSwitch(10, Obj(100));
  // Child 1 answers VX_Success, so a partial success of the whole play can come only from the
  // second child.
  Child(2).result = VX_PartialSuccess;
  EXPECT_EQ(VX_PartialSuccess, PlayOn(p, Obj(100)));
  EXPECT_EQ((std::vector<VxUniqueID>{1, 2}), Played());
  // Both copies carry the parameters gathered once from the container.
  ASSERT_EQ(1u, Child(1).fromNodes.size());
  EXPECT_EQ(p, Child(1).fromNodes[0]);
  EXPECT_EQ(p, Child(2).fromNodes[0]);

  // One child alone: nothing is precomputed for it.
  C* one = Make(501);
  Package(one, 10, {3});
  EXPECT_EQ(VX_Success, PlayOn(one, Obj(100)));
  EXPECT_EQ(nullptr, Child(3).fromNodes[0]);
}

TEST_F(SwitchCntr, AFirstOnlyChildPlaysOnTheFirstPlayOfItsValueInARow) {
  ReportRecorder reports;  // runs the monitor
  ObjectNotifRecorder notifs;
  C* p = Make();
  Package(p, 10, {1, 2});
  Package(p, 20, {3});
  Package(p, 30, {4});
  ASSERT_EQ(VX_Success, p->SetIsFirstOnly(1, true));
  ASSERT_EQ(VX_Success, p->SetIsFirstOnly(4, true));
  // Child 1 is left out of the second play because value 10 was also the value of the play before.
  // The play of 20 ends that row, so the fourth step brings child 1 back.
  const struct {
    VxUInt32 value;
    std::vector<VxUniqueID> played;
    VXRESULT result;
  } steps[] = {
      {10, {1, 2}, VX_Success}, {10, {2}, VX_Success}, {20, {3}, VX_Success}, {10, {1, 2}, VX_Success},
      {30, {4}, VX_Success},  {30, {}, VX_Fail},      // only a first-only child: nothing attempted
  };
  int i = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(i++);
    m_events.clear();
    // Setting the same value again does not start a new row. The history follows the values of the
    // plays, not the calls that set them.
    SetSwitch(s.value, Obj(100));
    EXPECT_EQ(s.result, PlayOn(p, Obj(100)));
    EXPECT_EQ(s.played, Played());
  }
  // The count covers all six steps. Leaving child 1 out in the second step raises no such
  // notification, because child 2 still played there.
  EXPECT_EQ(1u, notifs.CountOf(25));
  // Another game object has a history of its own.
  m_events.clear();
  SetSwitch(10, Obj(200));
  PlayOn(p, Obj(200));
  EXPECT_EQ((std::vector<VxUniqueID>{1, 2}), Played());
}

TEST_F(SwitchCntr, ASequencePlayContinuesThroughTheFirstChildThatStarts) {
  C* p = Make();
  Package(p, 10, {1, 2, 3});
  // The requests below carry no game object, so the value is set for the whole group.
  SetSwitch(10, nullptr);
  Child(1).result = VX_Fail;
  VxPBIParams req;
  req.sequenceID = 42;
  EXPECT_EQ(VX_Success, p->Play(req));
  // Child 1 fails, child 2 starts and child 3 is not tried. The sequence play returns success
  // because one child took it over.
  EXPECT_EQ((std::vector<VxUniqueID>{1, 2}), Played());
  // Without a sequence every child plays.
  m_events.clear();
  VxPBIParams plain;
  p->Play(plain);
  EXPECT_EQ((std::vector<VxUniqueID>{1, 2, 3}), Played());
}

TEST_F(SwitchCntr, AMissingChildIsReportedAndSkipped) {
  ReportRecorder reports;
  C* p = Make();
  Package(p, 10, {1, 99, 2});
  SetSwitch(10, nullptr);
  // The missing node does not lower the result: nodes 1 and 2 on either side of it play, and the
  // play succeeds.
  EXPECT_EQ(VX_Success, PlayOn(p, Obj(100), 4));
  EXPECT_EQ((std::vector<VxUniqueID>{1, 2}), Played());
  ASSERT_EQ(1u, reports.CountOf(47));
  EXPECT_EQ("99", reports.All().back().arg1);
  EXPECT_EQ(500u, reports.All().back().objectID);
  EXPECT_EQ(4u, reports.All().back().playingID);
}

// ---- Continuous validation -------------------------------------------------------------------

// C (3) in both values with continue-to-play, D (4) only in 1 (stop, 500 ms), E (5) only in 2
// (fade-in 200 ms).
C* MakeContinuous(C* p, bool in_bContinue) {
  // Child 5 gets no on-switch mode and keeps 0, so it is played to its end when the value leaves
  // 2. Child 4 gets no fade-in, so it starts with 0 ms when the value returns to 1. Many expected
  // event lists below rest on these two omissions.
  p->SetContinuousValidation(true);
  p->AddSwitch(1);
  p->AddSwitch(2);
  p->AddNodeInSwitch(1, 3);
  p->AddNodeInSwitch(1, 4);
  p->AddNodeInSwitch(2, 3);
  p->AddNodeInSwitch(2, 5);
  p->SetContinuePlayback(3, in_bContinue);
  p->SetOnSwitchMode(3, VxOnSwitchMode_Stop);
  p->SetOnSwitchMode(4, VxOnSwitchMode_Stop);
  p->SetFadeOutTime(4, 500);
  p->SetFadeInTime(5, 200);
  return p;
}

TEST_F(SwitchCntr, ASwitchChangeStopsStartsAndLeavesChildrenByTheirParameters) {
  const struct {
    const char* name;
    bool bContinue;
    std::vector<Event> expected;
  } cases[] = {
      {"C continues", true, {Stop(4, 500), Play(5, 200)}},
      {"C does not continue", false, {Stop(3, 0), Stop(4, 500), Play(3, 0), Play(5, 200)}},
  };
  VxUniqueID id = 500;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    C* p = MakeContinuous(Make(id++), c.bContinue);
    SetSwitch(1, Obj(100));
    ASSERT_EQ(VX_Success, PlayOn(p, Obj(100), 7));
    EXPECT_EQ((std::vector<VxUniqueID>{3, 4}), Played());
    ASSERT_EQ(1u, p->NumPlaybackItems());
    m_events.clear();
    SetSwitch(2, Obj(100));
    // The change goes from children 3 and 4 to 3 and 5. Child 3 is in both, so with the continue
    // flag it is not touched; without it, it is stopped and started anew. All stops come before
    // the first play.
    EXPECT_EQ(c.expected, m_events);
    for (const Event& e : m_events) EXPECT_EQ(7u, e.playingID) << e;
    // Another game object's value does not reach the item.
    m_events.clear();
    SetSwitch(1, Obj(200));
    EXPECT_TRUE(m_events.empty());
    // Dropping the item and the object's value gives the next row a clean start. An item left here
    // would follow the next row's switch changes and add its events to that list.
    p->CleanSwitchContPlayback();
    m_gs.UnsetGameSyncValue(VxGameSyncID(VxGameSyncType_Switch, kGroup), VxRTPCKey(Obj(100)), nullptr);
  }
}

TEST_F(SwitchCntr, AStateGroupsContainerPlaysAndFollowsTheStateInForce) {
  C* p = MakeContinuous(Make(), true);
  p->SetSwitchGroup(VxGameSyncID(VxGameSyncType_State, kGroup));
  ASSERT_EQ(VX_Success, m_states.AddStateGroup(kGroup));
  m_states.SetStateInternal(kGroup, 2, true, false);
  ASSERT_EQ(VX_Success, PlayOn(p, Obj(100), 7));
  EXPECT_EQ((std::vector<VxUniqueID>{3, 5}), Played());
  m_events.clear();
  // A state has no game object, so the change reaches the item of object 100 without naming it.
  // Child 3 continues, child 5 plays to its end and child 4 starts.
  m_states.SetStateInternal(kGroup, 1, true, false);
  EXPECT_EQ((std::vector<Event>{ToEnd(5), Play(4, 0)}), m_events);
}

TEST_F(SwitchCntr, ToAValueWithoutPackageOrDefaultStopsTheOldChildrenAndStartsNone) {
  ReportRecorder reports;
  C* p = MakeContinuous(Make(), true);
  // Replaces the stop mode given by MakeContinuous, so that the two old children leave in
  // different ways.
  p->SetOnSwitchMode(3, VxOnSwitchMode_PlayToEnd);
  SetSwitch(1, Obj(100));
  ASSERT_EQ(VX_Success, PlayOn(p, Obj(100), 7));
  m_events.clear();
  SetSwitch(9, Obj(100));
  // Child 3 has the continue flag, but no new package holds it, so its on-switch mode decides and
  // it plays to its end.
  EXPECT_EQ((std::vector<Event>{ToEnd(3), Stop(4, 500)}), m_events);
  EXPECT_EQ(1u, reports.CountOf(206));
  EXPECT_EQ(1u, p->NumPlaybackItems());  // the item keeps following the value
  m_events.clear();
  SetSwitch(2, Obj(100));
  // From a value without package the previous package is that of the default: none here.
  EXPECT_EQ((std::vector<Event>{Play(3, 0), Play(5, 200)}), m_events);
}

TEST_F(SwitchCntr, APausedItemStartsItsNewChildrenPaused) {
  ReportRecorder reports;  // runs the monitor
  ObjectNotifRecorder notifs;
  C* p = MakeContinuous(Make(), true);
  SetSwitch(1, Obj(100));
  ASSERT_EQ(VX_Success, PlayOn(p, Obj(100), 7));
  ActionParams pause;
  pause.eType = 1;
  // The action names no game object, so it reaches every item of the container.
  p->ExecuteAction(pause);
  p->ExecuteAction(pause);  // already paused: told once
  EXPECT_EQ(1u, notifs.CountOf(22));
  m_events.clear();
  SetSwitch(2, Obj(100));
  // Child 4 is stopped with its fade even though the item is paused. Child 5 is asked for in state
  // 1, so it does not sound until the resume.
  EXPECT_EQ((std::vector<Event>{Stop(4, 500), Play(5, 200, 1)}), m_events);
  ActionParams resume;
  resume.eType = 2;
  p->ExecuteAction(resume);
  EXPECT_EQ(1u, notifs.CountOf(23));
  m_events.clear();
  SetSwitch(1, Obj(100));
  EXPECT_EQ((std::vector<Event>{ToEnd(5), Play(4, 0, 0)}), m_events);
}

TEST_F(SwitchCntr, AStopWithAGameObjectEndsThatObjectsItemsAndLetsTheEventEnd) {
  ReportRecorder reports;  // runs the monitor
  ObjectNotifRecorder notifs;
  C* p = MakeContinuous(Make(), true);
  // Set without an object, so both objects play the package of value 1.
  SetSwitch(1, nullptr);
  ASSERT_EQ(VX_Success, m_playing.AddPlayingID(7, 100, 900));
  ASSERT_EQ(VX_Success, m_playing.AddPlayingID(8, 200, 900));
  ASSERT_EQ(VX_Success, PlayOn(p, Obj(100), 7));
  ASSERT_EQ(VX_Success, PlayOn(p, Obj(200), 8));
  ASSERT_EQ(2u, p->NumPlaybackItems());
  EXPECT_EQ(2u, notifs.CountOf(20));
  // The posts' own holds go (their actions ran): the items keep the events alive.
  m_playing.RemoveItemActiveCount(7);
  m_playing.RemoveItemActiveCount(8);
  EXPECT_TRUE(m_playing.IsActive(7));
  EXPECT_TRUE(m_playing.IsActive(8));
  ActionParams pause;
  pause.eType = 1;
  // Pausing this item first makes its stop report twice below: reason 24 for the pause that ends
  // without a resume, then 21 for the end of the item. The order of the two is checked.
  pause.pGameObj = Obj(100);
  p->ExecuteAction(pause);

  ActionParams stop;
  stop.eType = 0;
  stop.pGameObj = Obj(100);
  p->ExecuteAction(stop);
  ASSERT_EQ(1u, p->NumPlaybackItems());
  EXPECT_EQ(Obj(200), p->FirstPlaybackItem()->GameObject());
  std::vector<VxUInt32> ends;
  for (const ObjectNotif& n : notifs.All())
    if (n.reason == 24 || n.reason == 21) {
      ends.push_back(n.reason);
      EXPECT_EQ(100u, n.gameObj);
      EXPECT_EQ(7u, n.playingID);
      EXPECT_EQ(500u, n.target);
    }
  EXPECT_EQ((std::vector<VxUInt32>{24, 21}), ends);
  // The item held the last count on playing ID 7, so the event ends with it. ID 8 is held by the
  // other object's item and goes on.
  EXPECT_FALSE(m_playing.IsActive(7));
  EXPECT_TRUE(m_playing.IsActive(8));
  EXPECT_TRUE(p->IsActive());
  // The last item gone, the container is idle.
  stop.pGameObj = nullptr;
  p->ExecuteAction(stop);
  EXPECT_EQ(0u, p->NumPlaybackItems());
  EXPECT_FALSE(m_playing.IsActive(8));
  EXPECT_FALSE(p->IsActive());
  EXPECT_EQ(2u, notifs.CountOf(21));
}

TEST_F(SwitchCntr, AMidiPlayCreatesNoItem) {
  C* p = MakeContinuous(Make(), true);
  SetSwitch(1, nullptr);
  VxPBIParams req;
  req.pInstigator = p;
  // 0x90 is the note-on status of the MIDI standard. The container follows switch values
  // continuously here, yet such a play behaves as a step play: its children start and nothing is
  // left to follow the value.
  req.midiEvent.byType = 0x90;
  req.midiEvent.abyData[0] = 60;
  EXPECT_EQ(VX_Success, p->Play(req));
  EXPECT_EQ(0u, p->NumPlaybackItems());
  EXPECT_EQ((std::vector<VxUniqueID>{3, 4}), Played());
}

TEST_F(SwitchCntr, EveryFailureOfAContinuousPlayGivesEachCountBackOnce) {
  ReportRecorder reports;  // runs the monitor
  ObjectNotifRecorder notifs;
  C* p = MakeContinuous(Make(), true);
  SetSwitch(1, Obj(100));
  ASSERT_EQ(VX_Success, m_playing.AddPlayingID(7, 100, 900));
  // Both counts are taken before the first attempt and compared after each failure, so one
  // reference lost or kept twice is pinned to the allocation that failed.
  const VxInt32 refs = p->GetRefCount();
  const VxInt32 objRefs = Obj(100)->RefCount();
  // The play's allocations fail one after the other, first to last, until one play succeeds.
  bool bSucceeded = false;
  for (VxUInt32 n = 1; n < 64 && !bSucceeded; ++n) {
    SCOPED_TRACE(n);
    m_events.clear();
    // AllocCalls() counts from the start, so the sum makes the n-th allocation from here fail,
    // along with those after it. With n = 3 the play gets two blocks and is refused the third. The
    // loop moves this point on until a play needs fewer than n.
    FailingMemHooks::FailFromCall(FailingMemHooks::AllocCalls() + 1 + (n - 1));
    const VXRESULT eRes = PlayOn(p, Obj(100), 7);
    FailingMemHooks::Disarm();
    // Success is recognised by the item that exists afterwards. The limit of 64 ends the loop if
    // no play ever succeeds, and the assertion after it then fails.
    if (p->NumPlaybackItems() == 1) {
      bSucceeded = true;
      break;
    }
    EXPECT_EQ(VX_Fail, eRes);
    EXPECT_TRUE(m_events.empty());
    EXPECT_FALSE(p->IsActive());
    EXPECT_EQ(refs, p->GetRefCount());
    EXPECT_EQ(objRefs, Obj(100)->RefCount());
    EXPECT_EQ(0u, notifs.CountOf(20));
  }
  ASSERT_TRUE(bSucceeded);
  // The one added reference is the item's own hold on the container; CleanSwitchContPlayback gives
  // it back.
  EXPECT_EQ(refs + 1, p->GetRefCount());
  p->CleanSwitchContPlayback();
  // This drops the count that AddPlayingID gave the event. A count left behind by one of the
  // failed plays would keep ID 7 active.
  m_playing.RemoveItemActiveCount(7);
  EXPECT_FALSE(m_playing.IsActive(7));  // counted once up and once down
  EXPECT_EQ(refs, p->GetRefCount());
  EXPECT_EQ(objRefs, Obj(100)->RefCount());
}

TEST_F(SwitchCntr, TurningContinuousValidationOffLetsItemsStopFollowing) {
  C* p = MakeContinuous(Make(), true);
  SetSwitch(1, Obj(100));
  ASSERT_EQ(VX_Success, PlayOn(p, Obj(100), 7));
  p->SetContinuousValidation(false);
  m_events.clear();
  SetSwitch(2, Obj(100));
  EXPECT_TRUE(m_events.empty());
  EXPECT_EQ(1u, p->NumPlaybackItems());
  // A group change while they do not follow leaves them unregistered.
  p->SetSwitchGroup(VxGameSyncID(VxGameSyncType_Switch, kGroup + 1));
  ASSERT_EQ(VX_Success, m_gs.SetSwitch(kGroup + 1, VxRTPCKey(Obj(100)), 1));
  EXPECT_TRUE(m_events.empty());
}

TEST_F(SwitchCntr, ItemsFollowANewGroup) {
  C* p = MakeContinuous(Make(), true);
  SetSwitch(1, Obj(100));
  ASSERT_EQ(VX_Success, PlayOn(p, Obj(100), 7));
  // The new group gets value 1 for the object before the container moves to it, the value the item
  // already plays. The later change to 2 is then a change from 1 to 2 in the new group.
  ASSERT_EQ(VX_Success, m_gs.SetSwitch(kGroup + 1, VxRTPCKey(Obj(100)), 1));
  p->SetSwitchGroup(VxGameSyncID(VxGameSyncType_Switch, kGroup + 1));
  m_events.clear();
  SetSwitch(2, Obj(100));  // the old group
  EXPECT_TRUE(m_events.empty());
  ASSERT_EQ(VX_Success, m_gs.SetSwitch(kGroup + 1, VxRTPCKey(Obj(100)), 2));
  EXPECT_EQ((std::vector<Event>{Stop(4, 500), Play(5, 200)}), m_events);
}

TEST_F(SwitchCntr, GatheringMarksOnlyTheStateInForceActive) {
  C* p = Make();
  Package(p, 1, {1});
  Package(p, 2, {2});
  Package(p, 3, {3});
  p->SetDefaultSwitch(3);
  const struct {
    const char* name;
    VxGameSyncType type;
    VxUInt32 state;    // in force (0: none set)
    VxUInt32 updated;  // the group read at this value instead (0: as it stands)
    bool bActive;      // the flag the container is asked with
    std::vector<bool> expected;  // children 1, 2, 3
    bool bGroupListed;           // the group lands in the game-sync set
  } cases[] = {
      {"a switch group: every child as asked", VxGameSyncType_Switch, 2, 0, true, {true, true, true}, false},
      {"the state in force", VxGameSyncType_State, 2, 0, true, {false, true, false}, true},
      {"a state without package: the default's", VxGameSyncType_State, 9, 0, true, {false, false, true}, true},
      {"the changing group at its new value", VxGameSyncType_State, 2, 1, true, {true, false, false}, true},
      {"below an inactive path nothing is active", VxGameSyncType_State, 2, 0, false, {false, false, false}, false},
  };
  ASSERT_EQ(VX_Success, m_states.AddStateGroup(kGroup));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    p->SetSwitchGroup(VxGameSyncID(c.type, kGroup));
    m_states.SetStateInternal(kGroup, c.state, true, false);
    for (VxUniqueID id : {1u, 2u, 3u}) Child(id).gathered.clear();
    // The second and third arguments let the gathering read one group at a value that is not in
    // force yet. In the row with state 2 and updated value 1, child 1 is the active one.
    VxSoundGathering gathering(nullptr, c.updated ? VxGameSyncID(VxGameSyncType_State, kGroup) : VxGameSyncID(),
                               c.updated);
    p->GatherSounds(gathering, c.bActive);
    std::vector<bool> got;
    for (VxUniqueID id : {1u, 2u, 3u}) {
      // Every child is visited exactly once, the inactive ones too; they are handed false instead
      // of being skipped.
      ASSERT_EQ(1u, Child(id).gathered.size());
      got.push_back(Child(id).gathered[0]);
    }
    EXPECT_EQ(c.expected, got);
    EXPECT_EQ(c.bGroupListed, gathering.gameSyncs.Exists(VxGameSyncID(VxGameSyncType_State, kGroup)) != nullptr);
    // The group is listed when the outcome depended on its state. A switch group, or a container
    // below an inactive path, adds nothing to the set.
    EXPECT_EQ(c.bGroupListed ? 1u : 0u, gathering.gameSyncs.Length());
  }
}

// ---- Preparation -----------------------------------------------------------------------------

TEST_F(SwitchCntr, PreparationPreparesThePackagesOfPreparedValuesOnly) {
  g_settings.bEnableGameSyncPreparation = true;
  C* p = Make();
  p->SetSwitchGroup(VxGameSyncID(VxGameSyncType_State, kGroup));
  Package(p, 1, {1, 2});
  Package(p, 2, {2, 3});
  Package(p, 3, {4});
  CVxPreparedContent* pContent = p->GetPreparedContent(kGroup, VxGroupType_State);
  ASSERT_NE(nullptr, pContent);
  // Values 1 and 2 are marked before the preparation, so their packages are prepared and package 3
  // is not. The content belongs to the group rather than to this container: the second container
  // below finds the same two values.
  pContent->AddValue(1);
  pContent->AddValue(2);
  ASSERT_EQ(VX_Success, p->PrepareData());
  EXPECT_EQ(1, Child(1).prepared);
  EXPECT_EQ(2, Child(2).prepared);  // two prepared states share it
  EXPECT_EQ(1, Child(3).prepared);
  EXPECT_EQ(0, Child(4).prepared);
  // A second preparation only counts; the state manager's activation of value 3 reaches it.
  ASSERT_EQ(VX_Success, p->PrepareData());
  EXPECT_EQ(2, Child(2).prepared);
  EXPECT_EQ(VX_Success, p->ModifyActiveState(3, true));
  EXPECT_EQ(1, Child(4).prepared);
  EXPECT_EQ(VX_Success, p->ModifyActiveState(3, false));
  EXPECT_EQ(1, Child(4).unprepared);
  p->UnPrepareData();
  // The container counts its preparations. The first call just lowers the count from 2 to 1, and
  // the second releases the children, child 2 twice because two packages prepared it.
  EXPECT_EQ(0, Child(2).unprepared);
  p->UnPrepareData();
  EXPECT_EQ(2, Child(2).unprepared);
  EXPECT_EQ(1, Child(1).unprepared);
  EXPECT_EQ(1, Child(3).unprepared);
  // Unprepared, the activation does nothing.
  EXPECT_EQ(VX_Success, p->ModifyActiveState(3, true));
  EXPECT_EQ(1, Child(4).prepared);

  // A child that is not loaded fails the preparation, and what was prepared is undone.
  C* q = Make(501);
  q->SetSwitchGroup(VxGameSyncID(VxGameSyncType_State, kGroup));
  Package(q, 1, {5});
  Package(q, 2, {6, 99});
  // Package 1 prepares child 5 and package 2 prepares child 6 before node 99 is not found. Both
  // children are then released again, so a failed preparation leaves nothing to undo and the
  // UnPrepareData below changes no count.
  EXPECT_EQ(VX_Fail, q->PrepareData());
  EXPECT_EQ(1, Child(5).prepared);
  EXPECT_EQ(1, Child(5).unprepared);
  EXPECT_EQ(1, Child(6).unprepared);
  q->UnPrepareData();
  EXPECT_EQ(1, Child(5).unprepared);
}

}  // namespace
