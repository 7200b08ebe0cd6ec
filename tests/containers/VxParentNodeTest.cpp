// The parent layer of containers and actor-mixers: children kept in ID order whatever order
// they come in, actions that reach every child from the highest ID down but only while the parent
// plays, notifications that reach only the children playing under it (with the filters for
// output busses, overridden properties, positioning and effects), preparation of every child
// with its undo on failure, the depth-first object listing, and the array's allocation failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bank/BankTestSupport.h"
#include "containers/VxLayerCntr.h"
#include "containers/VxMultiPlayNode.h"
#include "containers/VxParentNode.h"
#include "containers/VxSwitchCntr.h"
#include "events/VxURenderer.h"
#include "hierarchy/PlayNode.h"
#include "hierarchy/VxActorMixer.h"
#include "soundengine/VxAudioLibIndex.h"
#include "support/FailingMemHooks.h"
#include "vxbank/VxbActorMixerWriter.h"

using namespace vxtest;

namespace {

// What reached which child, in order.
struct Call {
  std::string op;
  VxUniqueID id;
  // Both the operation and the child must match, so comparing two lists of calls checks what was
  // forwarded, to whom and in which order.
  bool operator==(const Call& o) const { return op == o.op && id == o.id; }
};
// Lets a failed comparison print readable entries such as "action:30".
std::ostream& operator<<(std::ostream& os, const Call& c) { return os << c.op << ":" << c.id; }
// The log is shared by every test and outlives each of them, so a test clears it before the step
// whose calls it checks. Entries stay in the order the children received them.
std::vector<Call> g_calls;

// A sound-kind node that records every forwarded call it receives.
class RecChild : public CVxParameterNode {
 public:
  explicit RecChild(VxUniqueID in_id) : CVxParameterNode(in_id) { Init(); }
  VxUInt32 NodeCategory() const override { return VxNodeCategory_Sound; }
  VXRESULT PlayInternal(VxPBIParams&) override { return VX_Success; }
  void ExecuteAction(ActionParams&) override { Log("action"); }
  void PlayToEnd(CVxRegisteredObj*, CVxParameterNodeBase*, VxPlayingID) override { Log("playToEnd"); }
  void ParamNotification(NotifParams&) override { Log("param"); }
  void MuteNotification(VxReal32, const VxMutedMapItem&, bool) override { Log("mute"); }
  void MuteNotification(VxReal32, CVxRegisteredObj*, const VxMutedMapItem&, bool) override { Log("muteObj"); }
  void PropagatePositioningNotification(VxReal32, VxUInt32, CVxRegisteredObj*) override { Log("positioning"); }
  void ClearLimiters() override { Log("clearLimiters"); }
  void UpdateRTPC() override { Log("updateRTPC"); }
  void ResetRTPC() override { Log("resetRTPC"); }
  void InvalidatePositioning() override { Log("invalidatePositioning"); }
  void ForAllPBI(void (*)(CVxPBI*, const VxRTPCKey&, void*), const VxRTPCKey&, void*) override { Log("forAllPBI"); }
  void RecalcNotification(bool, bool) override { Log("recalc"); }
  void UpdateFX(VxUInt32, CVxRegisteredObj*) override { Log("updateFX"); }
  void NotifyBypassAllFX(bool, CVxRegisteredObj*) override { Log("bypassAll"); }
  void NotifyBypassFX(VxUInt32, bool, CVxRegisteredObj*) override { Log("bypassSlot"); }
  void NotifyBypassFX(CVxRegisteredObj*) override { Log("bypassRead"); }
  // The call is logged before the result is returned, so a child that fails still appears in the
  // log as asked.
  VXRESULT PrepareData() override {
    Log("prepare");
    return prepareResult;
  }
  void UnPrepareData() override { Log("unprepare"); }
  // Set by a test to make this child's preparation fail with a chosen code.
  VXRESULT prepareResult = VX_Success;

 protected:
  // The recording children are fixture members or locals, so nothing may be freed here.
  void DestroyIndexable() override {}

 private:
  void Log(const char* in_op) { g_calls.push_back({in_op, ID()}); }
};

// The smallest concrete container: it supplies what is needed to create one and overrides none of
// the forwarding methods, so the tests below exercise the base layer itself.
class TestContainer : public CVxContainerBase {
 public:
  explicit TestContainer(VxUniqueID in_id) : CVxContainerBase(in_id) { Init(); }
  VxUInt32 NodeCategory() const override { return VxNodeCategory_RanSeqCntr; }
  VXRESULT PlayInternal(VxPBIParams&) override { return VX_Success; }

 protected:
  // As with the children, the object belongs to the fixture or the test's stack.
  void DestroyIndexable() override {}
};

// Builds the expected log for one operation. The order of the IDs matters: {30, 20, 10} and {10,
// 20, 30} are different expectations.
std::vector<Call> Calls(const char* in_op, std::vector<VxUniqueID> in_ids) {
  std::vector<Call> out;
  for (VxUniqueID id : in_ids) out.push_back({in_op, id});
  return out;
}

// A container 1 with children 30, 10 and 20 added in that order; 10 and 20 play under it, 30
// does not. Child 20 has an output bus of its own, keeps its own positioning and its own effects.
class ParentLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    // The order of adding is neither ascending nor descending, so a list that only appended or
    // prepended would not pass the order checks.
    for (RecChild* p : {&m_c30, &m_c10, &m_c20}) ASSERT_EQ(VX_Success, m_cntr.AddChildInternal(p));
    // The bus of its own is what takes child 20 out of calls that come from the parent's bus and
    // out of output-bus property changes.
    m_c20.SetParentBus(&m_bus);
    m_c20.SetOverrideBits(CVxParameterNodeBase::kPositioningBits, true);
    // Bit 48 stands for the effects override here: with it set, the effect and bypass
    // notifications skip child 20.
    m_c20.SetOverrideBits(1ull << 48, true);
    // Cleared a second time so that whatever the set-up itself forwarded cannot count in a test.
    g_calls.clear();
  }
  // Undoes the play counts while the container and its children still exist, also when an
  // assertion ended the test early.
  void TearDown() override { Stop(); }
  // Counts one play under the container for child 10 and then one for child 20. That order is the
  // one in which notifications later visit them. Child 30 is never counted, so it stays inactive.
  void Play() {
    ASSERT_EQ(VX_Success, m_cntr.IncrementPlayCountValue(false, &m_c10));
    ASSERT_EQ(VX_Success, m_cntr.IncrementPlayCountValue(false, &m_c20));
    // Reached only when both counts succeeded, because a failed assertion returns from this helper
    // first.
    m_bPlaying = true;
  }
  // Takes back exactly what Play added. The flag makes a second call, or a call with no Play
  // before it, do nothing, so the counts cannot drop below where they began.
  void Stop() {
    if (!m_bPlaying) return;
    m_cntr.DecrementPlayCountValue(false, &m_c10);
    m_cntr.DecrementPlayCountValue(false, &m_c20);
    m_cntr.DisableActivityChunk();
    m_bPlaying = false;
  }

  // Declared first, so it is constructed before the nodes and destroyed after them. Moving it
  // below them would leave the nodes without it at both ends of their lives.
  ScopedMemoryMgr m_mem;
  PlayNode m_bus{900, VxNodeCategory_Bus};
  TestContainer m_cntr{1};
  RecChild m_c30{30}, m_c10{10}, m_c20{20};
  bool m_bPlaying = false;
};

// Checks the order, the parent pointers and the parent's reference count together, through an add,
// a refused add, a removal and a second add.
TEST_F(ParentLayer, ChildrenStayInIDOrderAndHoldOneReferenceEachOnTheirParent) {
  ASSERT_EQ(3u, m_cntr.Children());
  EXPECT_EQ(10u, m_cntr.ChildAt(0)->ID());
  EXPECT_EQ(20u, m_cntr.ChildAt(1)->ID());
  EXPECT_EQ(30u, m_cntr.ChildAt(2)->ID());
  for (RecChild* p : {&m_c10, &m_c20, &m_c30}) EXPECT_EQ(&m_cntr, p->Parent());
  EXPECT_EQ(4, m_cntr.GetRefCount());  // its own and one per child
  // A child that already has a parent is refused, even by that same parent. The count of 3 after
  // the next removal (4 less 1) shows that the refusal took no reference.
  EXPECT_EQ(VX_ChildAlreadyHasAParent, m_cntr.AddChildInternal(&m_c10));
  m_cntr.RemoveChild(20);
  EXPECT_EQ(nullptr, m_c20.Parent());
  EXPECT_FALSE(m_cntr.HasChildID(20));
  EXPECT_EQ(3, m_cntr.GetRefCount());
  // This overload takes the node rather than its ID, and must check that the node is still a child
  // before it drops a reference.
  m_cntr.RemoveChild(&m_c20);  // no longer its child: nothing
  EXPECT_EQ(3, m_cntr.GetRefCount());
  ASSERT_EQ(VX_Success, m_cntr.AddChildInternal(&m_c20));
  // The child added again returns to its place between 10 and 30 instead of going to the end.
  EXPECT_EQ(20u, m_cntr.ChildAt(1)->ID());
}

// Three runs of the same action: with nothing playing, with 10 and 20 playing, and then marked as
// coming from a bus.
TEST_F(ParentLayer, AnActionReachesEveryChildFromTheHighestIDDownOnlyWhileTheParentPlays) {
  ActionParams stop;
  m_cntr.ExecuteAction(stop);
  EXPECT_TRUE(g_calls.empty());  // nothing plays under it
  Play();
  m_cntr.ExecuteAction(stop);
  // Child 30 is not playing but still gets the action: the parent's activity decides whether to
  // forward at all, not which children are reached.
  EXPECT_EQ(Calls("action", {30, 20, 10}), g_calls);  // not only the playing ones
  g_calls.clear();
  stop.bIsFromBus = true;  // child 20 is reached through its own bus
  m_cntr.ExecuteAction(stop);
  EXPECT_EQ(Calls("action", {30, 10}), g_calls);
}

// Runs one table of notifications twice, before and after the children start playing. Child 30
// must never appear. Child 20 must be missing wherever its own bus or an override cuts it off from
// the parent.
TEST_F(ParentLayer, NotificationsReachThePlayingChildrenThroughTheirFilters) {
  struct Case {
    const char* op;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*call)(TestContainer&);
    std::vector<VxUniqueID> reached;  // of 10 and 20, which play; 30 does not
  };
  // Static storage is what lets the lambdas below use these two objects without capturing them.
  static const VxMutedMapItem kItem;
  static const VxRTPCKey kKey;
  const Case cases[] = {
      {"param", [](TestContainer& c) { NotifParams n; n.eType = VxPropID_Volume; c.ParamNotification(n); }, {10, 20}},
      {"param", [](TestContainer& c) { NotifParams n; n.eType = VxPropID_Volume; n.bIsFromBus = true; c.ParamNotification(n); }, {10}},
      // 20 keeps its own output-bus volume (it has its own bus).
      {"param", [](TestContainer& c) { NotifParams n; n.eType = VxPropID_OutputBusVolume; c.ParamNotification(n); }, {10}},
      {"mute", [](TestContainer& c) { c.MuteNotification(0.5f, kItem, false); }, {10, 20}},
      {"mute", [](TestContainer& c) { c.MuteNotification(0.5f, kItem, true); }, {10}},
      {"muteObj", [](TestContainer& c) { c.MuteNotification(0.5f, nullptr, kItem, false); }, {10, 20}},
      {"positioning", [](TestContainer& c) { c.PropagatePositioningNotification(1.f, 35, nullptr); }, {10}},
      {"clearLimiters", [](TestContainer& c) { c.ClearLimiters(); }, {10, 20}},
      {"updateRTPC", [](TestContainer& c) { c.UpdateRTPC(); }, {10, 20}},
      {"resetRTPC", [](TestContainer& c) { c.ResetRTPC(); }, {10, 20}},
      {"invalidatePositioning", [](TestContainer& c) { c.InvalidatePositioning(); }, {10, 20}},
      {"forAllPBI", [](TestContainer& c) { c.ForAllPBI(nullptr, kKey, nullptr); }, {10, 20}},
      {"recalc", [](TestContainer& c) { c.RecalcNotification(false, false); }, {10, 20}},
      {"updateFX", [](TestContainer& c) { c.UpdateFX(0, nullptr); }, {10}},
      {"bypassAll", [](TestContainer& c) { c.NotifyBypassAllFX(true, nullptr); }, {10}},
      {"bypassSlot", [](TestContainer& c) { c.NotifyBypassFX(0, true, nullptr); }, {10}},
      {"bypassRead", [](TestContainer& c) { c.NotifyBypassFX(nullptr); }, {10}},
  };
  // With no play counted, even the calls that no filter would stop must reach nobody.
  for (const Case& c : cases) {
    g_calls.clear();
    c.call(m_cntr);
    EXPECT_TRUE(g_calls.empty()) << c.op << ": nothing plays under the parent yet";
  }
  Play();
  for (const Case& c : cases) {
    g_calls.clear();
    c.call(m_cntr);
    // The playing children are visited in the order they started playing (10, then 20).
    EXPECT_EQ(Calls(c.op, c.reached), g_calls) << c.op;
  }
}

// Unlike the notifications, these calls do not depend on activity: Play is not called in this
// test, and all three children are still reached, in ascending ID order.
TEST_F(ParentLayer, PlayToEndAndPreparationReachEveryChildEvenWithNoneActive) {
  m_cntr.PlayToEnd(nullptr, &m_cntr, 0);
  EXPECT_EQ(Calls("playToEnd", {10, 20, 30}), g_calls);
  struct Case {
    int failing;  // index in ID order of the child that fails, -1: none
    VXRESULT result;
    std::vector<Call> calls;
  };
  // On a failure the parent stops asking and undoes only the children that had succeeded, lowest
  // ID first. With index 1 failing, 10 is prepared, 20 fails, 10 is undone, and 30 is never asked.
  // The failing child itself gets no undo, so with index 0 there is none at all. The child's own
  // code is returned unchanged.
  const Case cases[] = {
      {-1, VX_Success, Calls("prepare", {10, 20, 30})},
      {0, VX_InsufficientMemory, Calls("prepare", {10})},
      {1, VX_Fail, {{"prepare", 10}, {"prepare", 20}, {"unprepare", 10}}},
      {2, VX_IDNotFound, {{"prepare", 10}, {"prepare", 20}, {"prepare", 30}, {"unprepare", 10}, {"unprepare", 20}}},
  };
  RecChild* byID[] = {&m_c10, &m_c20, &m_c30};
  for (const Case& c : cases) {
    // All three results are set for each case, so a failure from the case before does not linger.
    for (int i = 0; i < 3; ++i) byID[i]->prepareResult = i == c.failing ? c.result : VX_Success;
    g_calls.clear();
    EXPECT_EQ(c.result, m_cntr.PrepareData()) << c.failing;
    EXPECT_EQ(c.calls, g_calls) << c.failing;
  }
  g_calls.clear();
  // The last case ended with its preparation undone, yet every child is called again: the parent
  // does not track which children are prepared.
  m_cntr.UnPrepareData();
  EXPECT_EQ(Calls("unprepare", {10, 20, 30}), g_calls);
}

// Repeats the action check on the real node kinds, to show that each one forwards like the bare
// container above.
TEST(ParentLayerKinds, EveryContainerKindAndTheActorMixerPassActionsToTheirChildren) {
  ScopedMemoryMgr mem;
  struct Case {
    const char* kind;
    CVxParameterNodeBase* (*make)();
  };
  const Case cases[] = {
      {"switch", []() -> CVxParameterNodeBase* { return CVxSwitchCntr::Create(1); }},
      {"blend", []() -> CVxParameterNodeBase* { return CVxLayerCntr::Create(1); }},
      {"multi-play", []() -> CVxParameterNodeBase* { return CVxMultiPlayNode::Create(1); }},
      {"actor-mixer", []() -> CVxParameterNodeBase* { return CVxActorMixer::Create(1); }},
  };
  for (const Case& c : cases) {
    CVxParameterNodeBase* pNode = c.make();
    ASSERT_NE(nullptr, pNode) << c.kind;
    // The children are locals of the loop body, so they must be detached from the node before the
    // body ends.
    RecChild a(10), b(20);
    ASSERT_EQ(VX_Success, pNode->AddChildInternal(&b)) << c.kind;
    ASSERT_EQ(VX_Success, pNode->AddChildInternal(&a)) << c.kind;
    // Only child 10 is counted as playing, which is enough for the action to reach 20 as well.
    ASSERT_EQ(VX_Success, pNode->IncrementPlayCountValue(false, &a));
    g_calls.clear();
    ActionParams stop;
    pNode->ExecuteAction(stop);
    EXPECT_EQ(Calls("action", {20, 10}), g_calls) << c.kind;
    // The play count is taken back first, then the children leave, and only then is the reference
    // from creation released.
    pNode->DecrementPlayCountValue(false, &a);
    pNode->DisableActivityChunk();
    pNode->RemoveChild(&a);
    pNode->RemoveChild(&b);
    pNode->Release();
  }
}

// The listing starts below the node it is called on and lists each child's subtree before the next
// sibling.
TEST(ParentLayerListing, TheSubtreeIsListedDepthFirstUpToTheCount) {
  ScopedMemoryMgr mem;
  // 1 { 10 { 11, 12 }, 20, 30 }: five nodes below 1.
  TestContainer top(1), mid(10);
  PlayNode s11(11), s12(12), s20(20), s30(30);
  // The casts give the list one element type, since containers and play nodes are different
  // classes. The children are again added out of order.
  for (CVxParameterNodeBase* p : {(CVxParameterNodeBase*)&s30, (CVxParameterNodeBase*)&mid, (CVxParameterNodeBase*)&s20})
    ASSERT_EQ(VX_Success, top.AddChildInternal(p));
  ASSERT_EQ(VX_Success, mid.AddChildInternal(&s12));
  ASSERT_EQ(VX_Success, mid.AddChildInternal(&s11));
  // Each entry holds the object, its parent and its depth. The call passes depth 3 for the direct
  // children, so 11 and 12, one level further down, get 4.
  const VxObjectInfo all[] = {{10, 1, 3}, {11, 10, 4}, {12, 10, 4}, {20, 1, 3}, {30, 1, 3}};
  struct Case {
    VxUInt32 count, index;  // index: where the listing ends
  };
  // A count of 0 writes nothing and only counts the nodes, so the index ends at 5. A count of 2
  // stops inside the subtree of 10, after 11. A count of 8 has room to spare and ends at the five
  // nodes there are.
  for (const Case& c : {Case{0, 5}, Case{2, 2}, Case{4, 4}, Case{5, 5}, Case{8, 5}}) {
    // Every slot starts with values no listing produces, and there are always eight slots, so a
    // write past the requested count shows up.
    std::vector<VxObjectInfo> out(8, VxObjectInfo{0xFFFF, 0xFFFF, -1});
    VxUInt32 index = 0;
    top.GetChildren(c.count, out.data(), index, 3);
    EXPECT_EQ(c.index, index) << c.count;
    for (VxUInt32 i = 0; i < 8; ++i) {
      // With a count of 4, slots 0 to 3 must match and slots 4 to 7 must keep their filling. The
      // test against 5 also keeps the reads of the expected table within its bounds.
      const bool bWritten = i < c.count && i < 5;
      EXPECT_EQ(bWritten ? all[i].objID : 0xFFFFu, out[i].objID) << c.count << " " << i;
      EXPECT_EQ(bWritten ? all[i].parentID : 0xFFFFu, out[i].parentID) << c.count << " " << i;
      EXPECT_EQ(bWritten ? all[i].iDepth : -1, out[i].iDepth) << c.count << " " << i;
    }
  }
}

// Shows that a failed add leaves both sides unchanged, so the same child can be added later.
TEST(ParentLayerMemory, AChildThatFindsNoRoomStaysOutAndTheFirstNeedsNoAllocation) {
  ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
  ASSERT_TRUE(mem.Owns());
  TestContainer cntr(1);
  PlayNode a(10), b(20);
  // The counter is compared with this value rather than with zero, because creating the nodes may
  // already have allocated.
  const std::uint32_t uBefore = FailingMemHooks::AllocCalls();
  ASSERT_EQ(VX_Success, cntr.AddChildInternal(&a));
  EXPECT_EQ(uBefore, FailingMemHooks::AllocCalls());  // the first child is kept inline
  FailingMemHooks::FailFromCall(1);  // the next allocation on
  EXPECT_EQ(VX_Fail, cntr.AddChildInternal(&b));
  FailingMemHooks::Disarm();
  EXPECT_EQ(nullptr, b.Parent());
  EXPECT_EQ(1u, cntr.Children());
  // One reference of its own and one for child 10: the failed add left none behind.
  EXPECT_EQ(2, cntr.GetRefCount());
  EXPECT_EQ(VX_Success, cntr.AddChildInternal(&b));
  EXPECT_EQ(2u, cntr.Children());
  // A children section reserves room for all its children before it looks any up.
  TestContainer other(2);
  // A little-endian count of 2, followed by the IDs 10 and 20 in four bytes each.
  const VxUInt8 section[] = {2, 0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0};
  VX::VxBankCursor cursor(section, sizeof(section));
  FailingMemHooks::FailFromCall(1);
  // The code is that of the failed reservation, not that of a lookup or a refused child, which
  // shows that the reservation comes first.
  EXPECT_EQ(VX_InsufficientMemory, other.SetChildren(cursor));
  FailingMemHooks::Disarm();
  EXPECT_EQ(0u, other.Children());
}

// Children lists read from bank records.
class ParentLayerBank : public BankTest {
 protected:
  static vxbank::Bytes Sound(VxUniqueID in_id) {
    vxbank::SourceRecord src;
    src.sourceID = 3;
    return vxbank::SoundRecord(in_id, src);
  }
  // The lookup adds a reference, so the caller must release the node. The cast is unchecked: the
  // ID must be that of an actor-mixer.
  CVxActorMixer* Mixer(VxUniqueID in_id) {
    return static_cast<CVxActorMixer*>(CVxParameterNodeBase::GetNodePtrAndAddRef(in_id, CVxParameterNodeBase::NodeType_Audio));
  }
};

TEST_F(ParentLayerBank, ARecordListingChildren30_10_20KeepsThemIn10_20_30) {
  vxbank::BankWriter w(1);
  // The sounds are written before the mixer that lists them, because a child that is not loaded
  // when the list is read is skipped.
  for (VxUniqueID id : {10u, 20u, 30u}) w.Record(vxbank::Hirc_Sound, Sound(id));
  vxbank::ActorMixerRecipe m;
  m.id = 600;
  m.children = {30, 10, 20};
  w.Record(vxbank::Hirc_ActorMixer, vxbank::ActorMixerRecord(m));
  ASSERT_EQ(VX_Success, Load(w.Build()));
  CVxActorMixer* p = Mixer(600);
  ASSERT_NE(nullptr, p);
  ASSERT_EQ(3u, p->Children());
  EXPECT_EQ(10u, p->ChildAt(0)->ID());
  EXPECT_EQ(20u, p->ChildAt(1)->ID());
  EXPECT_EQ(30u, p->ChildAt(2)->ID());
  p->Release();
}

// Feeds hand-made sections straight to a new mixer. Sounds 10 and 20 are loaded for all the cases,
// while 99 never is.
TEST_F(ParentLayerBank, AChildrenSectionReturnsItsLastChildsResultAndRefusesACountPastTheRecord) {
  vxbank::BankWriter w(1);
  for (VxUniqueID id : {10u, 20u}) w.Record(vxbank::Hirc_Sound, Sound(id));
  ASSERT_EQ(VX_Success, Load(w.Build()));
  struct Case {
    std::vector<VxUInt32> words;  // count, then IDs
    VXRESULT result;
    VxUInt32 children;
  };
  // A count of 3 needs 12 bytes of IDs where only 8 follow, so it is refused before any child is
  // added. The count 0x40000000 times four bytes is 2 to the 32, which is 0 in 32 bits, so a
  // bounds check by 32-bit multiplication would let it through. An ID of 0 ends the list at once,
  // and the 10 after it is not added.
  const Case cases[] = {
      {{0}, VX_Success, 0},
      {{2, 20, 10}, VX_Success, 2},
      {{2, 99, 10}, VX_Success, 1},      // a child not loaded is skipped
      {{2, 10, 99}, VX_IDNotFound, 1},   // the last child's result stands
      {{2, 0, 10}, VX_InvalidID, 0},     // any other failure ends the list
      {{3, 10, 20}, VX_BankReadError, 0},  // the count runs past the record
      {{0x40000000, 10}, VX_BankReadError, 0},
  };
  for (const Case& c : cases) {
    // Each word is written low byte first, the order in which the section is read.
    std::vector<VxUInt8> bytes;
    for (VxUInt32 v : c.words)
      for (int i = 0; i < 4; ++i) bytes.push_back((VxUInt8)(v >> (8 * i)));
    CVxActorMixer* p = CVxActorMixer::Create(700);
    ASSERT_NE(nullptr, p);
    VX::VxBankCursor cursor(bytes.data(), (VxUInt32)bytes.size());
    EXPECT_EQ(c.result, p->SetChildren(cursor)) << c.words[0] << " " << (c.words.size() > 1 ? c.words[1] : 0);
    EXPECT_EQ(c.children, p->Children()) << c.words[0];
    while (p->Children()) p->RemoveChild(p->ChildAt(0));
    // The children were removed above because the next case attaches the same sounds, and a child
    // that still has a parent is refused.
    p->Release();
  }
}

}  // namespace
