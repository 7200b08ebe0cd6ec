// Dialogue events: the bank record (read whole or refused before anything is allocated), live
// edits, custom properties, argument names and the game's resolution calls with their reports.
// Records come from vxbank's dialogue writer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "events/VxDialogueEvent.h"
#include "memory/VxTempAlloc.h"
#include "playback/PlayTestSupport.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxDynamicDialogue.h"
#include "support/FailingMemHooks.h"
#include "vxbank/VxbDialogueWriter.h"

namespace vxtest {
namespace {

const VxUniqueID kDialogue = vxbank::IdOf("Footsteps");
namespace DD = VX::SoundEngine::DynamicDialogue;
constexpr VxUniqueID kLineA = 2001, kLineB = 2002, kLineC = 2003;

using vxbank::TreeBranch;
using vxbank::TreeLeaf;

// Ground × gait: (grass, run) → A; (grass, any) → B; (any, any) → C.
vxbank::DialogueEventRecipe GroundGait() {
  const VxUInt32 grass = vxbank::IdOf("grass"), run = vxbank::IdOf("run");
  vxbank::DialogueEventRecipe s;
  s.id = kDialogue;
  s.argumentGroups = {vxbank::IdOf("Ground"), vxbank::IdOf("Gait")};
  s.argumentTypes = {0, 1};
  s.tree = TreeBranch(0, {TreeBranch(0, {TreeLeaf(0, kLineC)}), TreeBranch(grass, {TreeLeaf(0, kLineB), TreeLeaf(run, kLineA)})});
  return s;
}

// An event read from a record outside the engine (no index).
class Owned {
 public:
  Owned() : m_p(CVxDialogueEvent::Create(kDialogue)) {}
  ~Owned() {
    if (m_p) m_p->Release();
  }
  CVxDialogueEvent* operator->() const { return m_p; }
  CVxDialogueEvent* Get() const { return m_p; }

 private:
  CVxDialogueEvent* m_p;
};

VXRESULT Read(CVxDialogueEvent* in_p, const vxbank::Bytes& in_rec) {
  return in_p->SetInitialValues(in_rec.data(), (VxUInt32)in_rec.size());
}

TEST(DialogueEventRecord, ReadsTreeProbabilityModeAndBundles) {
  ScopedMemoryMgr mem;
  vxbank::DialogueEventRecipe s = GroundGait();
  s.probability = 80;
  s.mode = 1;
  s.props = {{89, 0x12345678u}, {7, 5}};
  s.rangedProps = {{2, 1, 9}};
  Owned ev;
  ASSERT_EQ(VX_Success, Read(ev.Get(), vxbank::DialogueEventRecord(s)));
  EXPECT_EQ(2u, ev->GetDecisionTree().Depth());
  EXPECT_EQ(80u, ev->GetDecisionTree().Probability());
  EXPECT_EQ(VxDecisionTree::Mode_Weighted, ev->GetDecisionTree().GetMode());
  // Custom IDs follow the 86 built-in ones: custom 3 is stored under 89.
  const VxPropValue* p = ev->FindCustomProp(3);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(0x12345678, p->iValue);
  EXPECT_EQ(nullptr, ev->FindCustomProp(4));
  EXPECT_EQ(nullptr, ev->FindCustomProp(1));  // 87: absent; 7 is a built-in ID, not custom 177
}

TEST(DialogueEventRecord, DepthZeroAnswersWithTheRoot) {
  ScopedMemoryMgr mem;
  vxbank::DialogueEventRecipe s;
  s.id = kDialogue;
  s.tree = TreeLeaf(0, kLineB);
  const vxbank::Bytes rec = vxbank::DialogueEventRecord(s);
  Owned ev;
  ASSERT_EQ(VX_Success, Read(ev.Get(), rec));
  EXPECT_EQ(1u, ev->GetDecisionTree().NumNodes());
  EXPECT_EQ(kLineB, ev->ResolvePath(nullptr, 0, 0));
}

TEST(DialogueEventRecord, LiveEditsChangeProbabilityModeAndTreeButKeepAGoodTreeOverABadOne) {
  ScopedMemoryMgr mem;
  Owned ev;
  ASSERT_EQ(VX_Success, Read(ev.Get(), vxbank::DialogueEventRecord(GroundGait())));
  ev->SetVxProp(CVxDialogueEvent::PropID_Probability, 0x10032, 0, 0);  // low 16 bits: 50
  ev->SetVxProp(CVxDialogueEvent::PropID_Mode, 0x101, 0, 0);           // low 8 bits: 1
  ev->SetVxProp(3, 7, 0, 0);                                           // ignored
  EXPECT_EQ(50u, ev->GetDecisionTree().Probability());
  EXPECT_EQ(VxDecisionTree::Mode_Weighted, ev->GetDecisionTree().GetMode());

  vxbank::ByteWriter bad;  // a root whose children run past the array
  bad.u32(0).u16(1).u16(9).u16(50).u16(100);
  EXPECT_EQ(VX_InvalidParameter, ev->SetDecisionTree(bad.bytes().data(), (VxUInt32)bad.size(), 1));
  EXPECT_EQ(2u, ev->GetDecisionTree().Depth());

  const vxbank::Bytes one = vxbank::DecisionTreeBytes(TreeBranch(0, {TreeLeaf(4, kLineC)}), 1);
  EXPECT_EQ(VX_Success, ev->SetDecisionTree(one.data(), (VxUInt32)one.size(), 1));
  ev->SetVxProp(CVxDialogueEvent::PropID_Probability, 100, 0, 0);
  const VxUInt32 path[1] = {4};
  EXPECT_EQ(kLineC, ev->ResolvePath(path, 1, 0));
}

// Every count is checked against what the record holds before its block is allocated, and the
// tree before it is copied: a broken record costs no allocation at all.
TEST(DialogueEventRecord, BrokenRecordsAreRefusedBeforeAnythingIsAllocated) {
  ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
  vxbank::ByteWriter outside;  // a depth-1 root claiming children past the array
  outside.u32(0).u16(1).u16(4).u16(50).u16(100).u32(1).u32(kLineA).u16(50).u16(100);
  struct Case {
    const char* name;
    vxbank::DialogueEventRecipe dialogue;
    size_t cut;  // 0: whole
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, auto edit, size_t cut = 0) {
    vxbank::DialogueEventRecipe s = GroundGait();
    s.props = {{89, 1}};
    s.rangedProps = {{2, 1, 9}};
    edit(s);
    cases.push_back({name, s, cut});
  };
  add("argument count beyond the record", [](vxbank::DialogueEventRecipe& s) { s.claimedArguments = 0x40000000; });
  add("tree size beyond the record", [](vxbank::DialogueEventRecipe& s) { s.claimedTreeSize = 0xFFFFFFF0u; });
  add("plain bundle count beyond the record", [](vxbank::DialogueEventRecipe& s) { s.claimedProps = 200; });
  add("ranged bundle count beyond the record", [](vxbank::DialogueEventRecipe& s) { s.claimedRangedProps = 9; });
  add("bytes after the ranged bundle", [](vxbank::DialogueEventRecipe& s) { s.claimedRangedProps = 0; });
  add("a tree whose child range leaves the array", [&](vxbank::DialogueEventRecipe& s) {
    s.argumentGroups = {1};
    s.rawTree = outside.bytes();
  });
  add("a tree of partial nodes", [](vxbank::DialogueEventRecipe& s) {
    s.rawTree = vxbank::DecisionTreeBytes(s.tree, 2);
    s.rawTree.resize(s.rawTree.size() - 3);
  });
  add("cut inside the tree", [](vxbank::DialogueEventRecipe&) {}, 30);
  add("cut inside the argument list", [](vxbank::DialogueEventRecipe&) {}, 12);
  add("cut before the mode", [](vxbank::DialogueEventRecipe&) {}, 4 + 1 + 4 + 10 + 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vxbank::Bytes rec = vxbank::DialogueEventRecord(c.dialogue);
    if (c.cut) rec.resize(c.cut);
    Owned ev;
    ASSERT_NE(nullptr, ev.Get());
    const std::uint32_t before = FailingMemHooks::AllocCalls();
    EXPECT_EQ(VX_BankReadError, Read(ev.Get(), rec));
    EXPECT_EQ(before, FailingMemHooks::AllocCalls());
    EXPECT_EQ(0u, ev->GetDecisionTree().NumNodes());
  }
}

TEST(DialogueEventRecord, AFailedCopyFailsTheReadWithoutLeaking) {
  ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
  vxbank::DialogueEventRecipe s = GroundGait();
  s.props = {{89, 1}};
  s.rangedProps = {{2, 1, 9}};
  const vxbank::Bytes rec = vxbank::DialogueEventRecord(s);
  for (std::uint32_t call = 1; call <= 3; ++call) {  // the tree, the plain bundle, the ranged one
    SCOPED_TRACE(call);
    Owned ev;
    FailingMemHooks::FailOnCall(call);
    EXPECT_EQ(VX_InsufficientMemory, Read(ev.Get(), rec));
    FailingMemHooks::Disarm();
  }
  // The memory manager's scope ends with nothing charged (its own leak check).
}

class DialogueEngineTest : public PlayEngineTest {
 protected:
  void LoadDialogue(const vxbank::DialogueEventRecipe& in_recipe) {
    vxbank::BankWriter w(m_uNextBank++);
    w.Record(vxbank::Hirc_DialogueEvent, vxbank::DialogueEventRecord(in_recipe));
    const Bytes bank = w.Build();
    VxUInt32 uID = 0;
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), uID));
  }
  std::uint32_t m_uNextBank = 31;
};

TEST_F(DialogueEngineTest, NamesAndValuesResolveThroughTheLoadedTree) {
  LoadDialogue(GroundGait());
  struct Case {
    const char* ground;
    const char* gait;
    VxUniqueID expected;
  };
  const Case cases[] = {
      {"grass", "run", kLineA},
      {"Grass", "RUN", kLineA},  // names are hashed lower-cased
      {"grass", "walk", kLineB},
      {"grass", "", kLineB},  // an empty name is any value: only wildcards match it
      {"stone", "run", kLineC},
      {"", "run", kLineC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ground << "/" << c.gait);
    const char* names[2] = {c.ground, c.gait};
    EXPECT_EQ(c.expected, DD::ResolveDialogueEvent("Footsteps", names, 2));
    const std::wstring wGround(c.ground, c.ground + std::strlen(c.ground)), wGait(c.gait, c.gait + std::strlen(c.gait));
    const wchar_t* wnames[2] = {wGround.c_str(), wGait.c_str()};
    EXPECT_EQ(c.expected, DD::ResolveDialogueEvent(L"FOOTSTEPS", wnames, 2));
    const VxUInt32 values[2] = {c.ground[0] ? VX::SoundEngine::GetIDFromString(c.ground) : 0,
                                c.gait[0] ? VX::SoundEngine::GetIDFromString(c.gait) : 0};
    EXPECT_EQ(c.expected, DD::ResolveDialogueEvent(kDialogue, values, 2));
  }
}

TEST_F(DialogueEngineTest, WrongCountsUnknownNamesAndMissingEventsAreReported) {
  LoadDialogue(GroundGait());
  ReportRecorder reports;
  // Two names for a tree of three arguments.
  vxbank::DialogueEventRecipe three = GroundGait();
  three.id = VX::SoundEngine::GetIDFromString("Three");
  three.argumentGroups.push_back(9);
  three.tree = TreeBranch(0, {TreeBranch(0, {TreeBranch(0, {TreeLeaf(0, kLineC)})})});
  LoadDialogue(three);
  const char* two[2] = {"grass", "run"};
  EXPECT_EQ(0u, DD::ResolveDialogueEvent("Three", two, 2));
  bool sawCount = false;
  for (const Report& r : reports.All())
    if (r.code == VX::Monitor::ErrorCode_WrongNumberOfArguments) {
      sawCount = true;
      ASSERT_EQ(3u, r.args.size());
      EXPECT_EQ("VX::DynamicDialogue::ResolveDialogueEvent", r.args[0]);
      EXPECT_EQ("3", r.args[1]);  // expected
      EXPECT_EQ("2", r.args[2]);  // got
    }
  EXPECT_TRUE(sawCount);

  // A name whose hash is 0 gives the value 0 (any) and code 119 with the name.
  ASSERT_EQ(0u, VX::SoundEngine::GetIDFromString("y293aa24"));
  const char* zero[2] = {"grass", "y293aa24"};
  EXPECT_EQ(kLineB, DD::ResolveDialogueEvent("Footsteps", zero, 2));
  EXPECT_TRUE(reports.Saw(VX::Monitor::ErrorCode_UnknownArgument, "y293aa24"));

  // Not loaded: 45 by ID (with the ID as object), 110 by name (with the name).
  reports.Clear();
  const VxUInt32 values[2] = {1, 2};
  EXPECT_EQ(0u, DD::ResolveDialogueEvent(0xBADu, values, 2));
  EXPECT_EQ(0u, DD::ResolveDialogueEvent("Nowhere", two, 2, 77));
  EXPECT_EQ(0u, DD::ResolveDialogueEvent(L"Nowhere", nullptr, 0));
  VxInt32 iValue = -1;
  EXPECT_EQ(VX_IDNotFound, DD::GetDialogueEventCustomPropertyValue(0xBADu, 3, iValue));
  size_t n45 = 0, n110 = 0;
  for (const Report& r : reports.All()) {
    if (r.code == VX::Monitor::ErrorCode_EventIDNotFound) {
      ++n45;
      EXPECT_EQ(0xBADu, r.objectID);
    }
    if (r.code == VX::Monitor::ErrorCode_UnknownDialogueEvent) {
      ++n110;
      EXPECT_EQ("Nowhere", r.arg1);
    }
  }
  EXPECT_EQ(2u, n45);
  EXPECT_EQ(2u, n110);
}

// The name forms make room for the argument values only up to the event's own argument count:
// a longer list (the game's count) is refused (code 202, result 0) before any room is made on the
// heap or in the temporary allocator, and a long valid one takes its room from the temporary allocator, not the engine's heap.
TEST_F(DialogueEngineTest, NameListsTakeNoHeapAndNeverMoreRoomThanTheEventHasArguments) {
  LoadDialogue(GroundGait());
  // A tree of 20 arguments whose one path is all wildcards.
  vxbank::DialogueEventRecipe deep = GroundGait();
  deep.id = VX::SoundEngine::GetIDFromString("Deep");
  deep.argumentGroups.assign(20, 9);
  deep.argumentTypes.assign(20, 0);
  vxbank::TreeNodeRecipe leaf = TreeLeaf(0, kLineC);
  for (int i = 0; i < 20; ++i) leaf = TreeBranch(0, {leaf});
  deep.tree = leaf;
  LoadDialogue(deep);
  // A tree without wildcards: a value name it does not know leads nowhere.
  vxbank::DialogueEventRecipe strict = GroundGait();
  strict.id = VX::SoundEngine::GetIDFromString("Strict");
  strict.tree = TreeBranch(0, {TreeBranch(vxbank::IdOf("grass"), {TreeLeaf(vxbank::IdOf("run"), kLineA)})});
  LoadDialogue(strict);
  const char* known[2] = {"grass", "run"};
  const char* unknown[2] = {"lava", "run"};
  EXPECT_EQ(kLineA, DD::ResolveDialogueEvent("Strict", known, 2));
  EXPECT_EQ(0u, DD::ResolveDialogueEvent("Strict", unknown, 2));
  auto heapAllocs = [] {
    VX::MemoryMgr::CategoryStats st;
    VX::MemoryMgr::GetCategoryStats(VxMemID_Object, st);
    return st.uAllocs;
  };
  // The temporary allocator's figures count a block once its thread has given it back, at the
  // next tick start: the peak after a call shows what the call took there.
  auto tempPeak = [] {
    VX::TempAlloc::BeginTick(VX::TempAlloc::Type_AudioRender);
    return VX::TempAlloc::GetStats(VX::TempAlloc::Type_AudioRender).uPeakMemUsed;
  };
  ReportRecorder reports;
  struct Case {
    const char* what;
    const char* event;
    VxUInt32 count;
    VxUniqueID expected;
    bool countReported;
  };
  const Case cases[] = {
      {"a huge count for two arguments", "Footsteps", 1u << 20, 0, true},
      {"one name too many", "Footsteps", 3, 0, true},
      {"twenty names for twenty arguments", "Deep", 20, kLineC, false},
      {"twenty-one names for twenty arguments", "Deep", 21, 0, true},
  };
  std::vector<const char*> names(1u << 20, "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reports.Clear();
    const VxUInt32 before = heapAllocs();
    const VxUInt32 peakBefore = tempPeak();
    EXPECT_EQ(c.expected, DD::ResolveDialogueEvent(c.event, names.data(), c.count));
    EXPECT_EQ(before, heapAllocs());
    // A refused count makes no room anywhere, the temporary allocator included.
    if (c.countReported) { EXPECT_EQ(peakBefore, tempPeak()); }
    EXPECT_EQ(c.countReported ? 1u : 0u, reports.CountOf(VX::Monitor::ErrorCode_WrongNumberOfArguments));
  }
}

TEST_F(DialogueEngineTest, ABankWithABrokenDialogueRecordFailsToLoadAndKeepsNothing) {
  vxbank::DialogueEventRecipe s = GroundGait();
  s.claimedTreeSize = 0x7FFFFFFF;
  vxbank::BankWriter w(m_uNextBank++);
  w.Record(vxbank::Hirc_DialogueEvent, vxbank::DialogueEventRecord(s));
  const Bytes bank = w.Build();
  VxUInt32 uID = 0;
  EXPECT_NE(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), uID));
  EXPECT_EQ(nullptr, g_pIndex->GetDialogueEvents().AddRefIndexable(kDialogue));
  const VxUInt32 values[2] = {1, 2};
  EXPECT_EQ(0u, DD::ResolveDialogueEvent(kDialogue, values, 2));
}

TEST_F(DialogueEngineTest, CustomPropertiesReadTheStoredWordInEitherForm) {
  vxbank::DialogueEventRecipe s = GroundGait();
  float f = 0.25f;
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  s.props = {{89, bits}};
  LoadDialogue(s);
  VxReal32 fValue = 0;
  VxInt32 iValue = 0;
  EXPECT_EQ(VX_Success, DD::GetDialogueEventCustomPropertyValue(kDialogue, 3, fValue));
  EXPECT_EQ(0.25f, fValue);
  EXPECT_EQ(VX_Success, DD::GetDialogueEventCustomPropertyValue(kDialogue, 3, iValue));
  EXPECT_EQ((VxInt32)bits, iValue);
  iValue = 12;
  EXPECT_EQ(VX_PartialSuccess, DD::GetDialogueEventCustomPropertyValue(kDialogue, 4, iValue));
  EXPECT_EQ(12, iValue);
}

TEST(DialogueNotInitialised, EveryCallPostsCode205AndAnswersNothing) {
  ScopedMemoryMgr mem;
  ASSERT_FALSE(VX::SoundEngine::IsInitialized());
  ReportRecorder reports;
  const VxUInt32 values[1] = {1};
  const char* names[1] = {"a"};
  VxInt32 iValue = 0;
  EXPECT_EQ(0u, DD::ResolveDialogueEvent(kDialogue, values, 1));
  EXPECT_EQ(0u, DD::ResolveDialogueEvent("Footsteps", names, 1));
  EXPECT_EQ(VX_NotInitialized, DD::GetDialogueEventCustomPropertyValue(kDialogue, 3, iValue));
  EXPECT_TRUE(reports.Saw(VX::Monitor::ErrorCode_SoundEngineNotInit, "ResolveDialogueEvent"));
  EXPECT_TRUE(reports.Saw(VX::Monitor::ErrorCode_SoundEngineNotInit, "GetDialogueEventCustomPropertyValue"));
  EXPECT_EQ(3u, reports.CountOf(VX::Monitor::ErrorCode_SoundEngineNotInit));
}

}  // namespace
}  // namespace vxtest
