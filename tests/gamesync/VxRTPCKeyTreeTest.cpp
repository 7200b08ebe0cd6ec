// Scope keys and the key tree: matching and narrowing of keys, exact and best-match lookups with
// the key rewritten to the value found, removal by key and by pattern, walks, and the index
// tree's slot reuse and its limit of 65,535 values.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gamesync/VxRTPCKeyTree.h"
#include "support/AssertRecorder.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {

// Turns a small number into a distinct non-null pointer value: Obj(1) is address 16, Obj(2) is 32.
// Nothing lives there, so these pointers may be compared and ordered but never dereferenced.
CVxRegisteredObj* Obj(VxUIntPtr in_u) { return reinterpret_cast<CVxRegisteredObj*>(in_u * 16); }
CVxPBI* Pbi(VxUIntPtr in_u) { return reinterpret_cast<CVxPBI*>(in_u * 16); }

CVxRegisteredObj* const A = Obj(1);
CVxRegisteredObj* const B = Obj(2);

class KeyTree : public ::testing::Test {
 protected:
  // The tree is emptied while m_mem still exists. m_mem is declared before m_tree for the same
  // reason: it is built first and destroyed last.
  void TearDown() override { m_tree.Term(); }
  // An ASSERT that fails in here leaves only Put, so the calling test goes on with the value
  // missing.
  void Put(const VxRTPCKey& in_key, int in_value) {
    bool bExisted = true;
    int* p = m_tree.Set(in_key, bExisted);
    ASSERT_NE(nullptr, p);
    *p = in_value;
  }
  ScopedMemoryMgr m_mem;
  VxRTPCKeyTree<int> m_tree;
};

}  // namespace

TEST(RTPCKey, FieldsMatchingAndNarrowing) {
  EXPECT_TRUE(VxRTPCKey().IsGlobal());
  // The result is a bit mask with one bit for each field that is set. The object alone gives 1, a
  // note with channel 0xFF gives only 0x10 because that channel counts as not set, and all six
  // fields give 0x3F.
  EXPECT_EQ(1u, VxRTPCKey(A).GetValidFields());
  EXPECT_EQ(0x10u, VxRTPCKey(nullptr, 0, 0, VxMidiNoteChannelPair(60, 0xFF)).GetValidFields());
  EXPECT_EQ(0x3Fu, VxRTPCKey(A, 5, 9, VxMidiNoteChannelPair(60, 2), Pbi(3)).GetValidFields());
  // A key matches when it agrees with every field the pattern sets. It is narrower when it sets a
  // field the pattern leaves open, whether or not the two match: (any,5) is narrower than (A) but
  // does not match it.
  struct Case {
    VxRTPCKey key, pattern;
    bool match, narrower;
  } cases[] = {
      {VxRTPCKey(A, 7), VxRTPCKey(A), true, true},
      {VxRTPCKey(A), VxRTPCKey(A, 7), false, false},
      {VxRTPCKey(A, 5, 0, VxMidiNoteChannelPair(), Pbi(1)), VxRTPCKey(A), true, true},
      {VxRTPCKey(nullptr, 5), VxRTPCKey(A), false, true},
      {VxRTPCKey(A), VxRTPCKey(nullptr, 5), false, true},  // each is narrower than the other
      {VxRTPCKey(B, 3), VxRTPCKey(), true, true},
      {VxRTPCKey(A, 5), VxRTPCKey(A, 5), true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.match, c.key.MatchValidFields(c.pattern));
    EXPECT_EQ(c.narrower, c.key.HasNarrowerScopeThan(c.pattern));
  }
}

TEST(GameSyncValue, BitsTravelUnchanged) {
  // A switch ID whose bits read as a float are a NaN comes back unchanged.
  const unsigned int uNaN = 0x7FC01234u;
  const VxGSValue v(uNaN);
  float f;
  // Copies the bits instead of converting the number. A conversion would yield a float near 2.14
  // billion, and the ID could not be recovered from it.
  v.SafeBinaryCopy(f);
  EXPECT_EQ(uNaN, VxGSValue::SafeFloatToUInt(f));
  EXPECT_EQ(uNaN, VxGSValue(f).toInt());
  // Values are compared by their bits: the two zeros differ in the sign bit, although a float
  // comparison would call them equal.
  EXPECT_TRUE(VxGSValue(0.0f) != VxGSValue(-0.0f));
  EXPECT_FALSE(VxGameSyncID().IsValid());
  EXPECT_FALSE(VxGameSyncID(VxGameSyncType_GameParameter, 0).IsValid());
  // The type decides the order before the ID does, so even the largest ID of a lower type stays
  // below.
  EXPECT_TRUE(VxGameSyncID(VxGameSyncType_Switch, 5) > VxGameSyncID(VxGameSyncType_MIDIParameter, 0xFFFFFFFFu));
}

TEST(TransitionRamping, MinimumTimes) {
  const VxTransitionRamping slew(VxTransitionRampingType_SlewRate, 10.f, 5.f);
  // Rising uses the first rate and falling the second: 25 / 10 is 2.5 s, and 25 / 5 below is 5 s.
  EXPECT_EQ(2500, slew.GetMinTransitionTime(0.f, 25.f));
  EXPECT_EQ(5000, slew.GetMinTransitionTime(25.f, 0.f));
  const VxTransitionRamping filter(VxTransitionRampingType_FilteringOverTime, 0.25f, 0.f);
  // Here the number is a time, 0.25 s, not a rate. As a slew rate, the same move of 2 would take 8
  // s.
  EXPECT_EQ(250, filter.GetMinTransitionTime(1.f, 3.f));
  EXPECT_EQ(0, VxTransitionRamping().GetMinTransitionTime(0.f, 1.f));
}

// Values at G, (A), (A,5) and (any,7): the lookup descends one path and falls back upwards.
TEST_F(KeyTree, BestMatchFollowsOnePathAndRewritesTheKey) {
  Put(VxRTPCKey(), 100);
  Put(VxRTPCKey(A), 1);
  Put(VxRTPCKey(A, 5), 15);
  Put(VxRTPCKey(nullptr, 7), 7);
  struct Case {
    VxRTPCKey query;
    int value;
    // The key of the value found. For (A,6) the descent reaches the node of A, finds no child 6
    // and falls back to A's own value, so the 6 is dropped. For (B,7) there is no node for B, so
    // the any branch is taken and the object is dropped instead.
    VxRTPCKey keyAfter;
  } cases[] = {
      {VxRTPCKey(A, 5), 15, VxRTPCKey(A, 5)},
      {VxRTPCKey(A, 6), 1, VxRTPCKey(A)},
      {VxRTPCKey(B, 7), 7, VxRTPCKey(nullptr, 7)},
      {VxRTPCKey(A, 7), 1, VxRTPCKey(A)},  // a node for A exists: (any,7) is not considered
      {VxRTPCKey(B, 8), 100, VxRTPCKey()},
      {VxRTPCKey(A, 5, 0, VxMidiNoteChannelPair(), Pbi(9)), 15, VxRTPCKey(A, 5)},
      {VxRTPCKey(nullptr, 0, 0, VxMidiNoteChannelPair(), Pbi(9)), 100, VxRTPCKey()},
  };
  for (const Case& c : cases) {
    // The lookup writes to its argument, so it gets a copy and c.query keeps the original key.
    VxRTPCKey key = c.query;
    int* p = m_tree.FindBestMatch(key);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(c.value, *p);
    EXPECT_TRUE(key == c.keyAfter);
  }
  VxRTPCKeyTree<int> empty;
  VxRTPCKey key(A, 5);
  EXPECT_EQ(nullptr, empty.FindBestMatch(key));
  // A failed lookup clears the key as well, so a caller that still needs the original must keep
  // its own copy.
  EXPECT_TRUE(key.IsGlobal());
}

TEST_F(KeyTree, SetReportsTheBroaderValueOnItsOwnPath) {
  Put(VxRTPCKey(), 100);
  Put(VxRTPCKey(nullptr, 5), 50);
  int* pBroader = nullptr;
  bool bExisted = true;
  ASSERT_NE(nullptr, m_tree.Set(VxRTPCKey(A, 5), bExisted, &pBroader));
  EXPECT_FALSE(bExisted);
  ASSERT_NE(nullptr, pBroader);
  EXPECT_EQ(100, *pBroader);  // (any,5) is not on the path of (A,5)
  Put(VxRTPCKey(A), 1);
  pBroader = nullptr;
  // (A) now lies between the global value and (A,5), so the nearest broader value is 1 and no
  // longer 100.
  int* pSame = m_tree.Set(VxRTPCKey(A, 5), bExisted, &pBroader);
  EXPECT_TRUE(bExisted);
  EXPECT_EQ(1, *pBroader);
  ASSERT_NE(nullptr, pSame);
  // FindExact of an absent key reports the broader value and finds nothing.
  pBroader = nullptr;
  EXPECT_EQ(nullptr, m_tree.FindExact(VxRTPCKey(B, 5), &pBroader));
  EXPECT_EQ(100, *pBroader);
  bool bNarrower = false;
  // Nothing is broader than the global key, so null is passed for that result. The flag tells that
  // narrower values exist.
  EXPECT_EQ(100, *m_tree.FindExact(VxRTPCKey(), nullptr, &bNarrower));
  EXPECT_TRUE(bNarrower);
}

TEST_F(KeyTree, UnsetRemovesEmptiedNodesAndKeepsOthers) {
  Put(VxRTPCKey(A, 5, 3, VxMidiNoteChannelPair(60, 1)), 1);
  EXPECT_FALSE(m_tree.Unset(VxRTPCKey(A, 6)));
  EXPECT_FALSE(m_tree.IsEmpty());
  EXPECT_TRUE(m_tree.Unset(VxRTPCKey(A, 5, 3, VxMidiNoteChannelPair(60, 1))));
  EXPECT_TRUE(m_tree.IsEmpty());
  // Removing the one value must also remove the chain of nodes made for its five fields, up to the
  // root.
  EXPECT_EQ(0u, m_tree.Root().NumChildren());
  // The global key sets no field, so its value involves no descent. It needs its own check.
  Put(VxRTPCKey(), 2);
  EXPECT_TRUE(m_tree.Unset(VxRTPCKey()));
  EXPECT_TRUE(m_tree.IsEmpty());
}

TEST_F(KeyTree, RemovalByPatternOffersEveryMatchingValue) {
  const VxRTPCKey note(A, 5, 3, VxMidiNoteChannelPair(60, 1));
  const VxRTPCKey inst(A, 5, 3, VxMidiNoteChannelPair(60, 1), Pbi(4));
  const VxRTPCKey other(A, 5, 3, VxMidiNoteChannelPair(60, 1), Pbi(8));
  for (const VxRTPCKey& k : {VxRTPCKey(), VxRTPCKey(A), note, inst, other, VxRTPCKey(B, 5), VxRTPCKey(nullptr, 5)})
    Put(k, 1);
  std::vector<VxRTPCKey> offered;
  // The callback is offered each matching value with its exact key, and its answer decides: true
  // removes the value, false keeps it.
  m_tree.UnsetMatchingIf(
      [&](int&, const VxRTPCKey& k) {
        offered.push_back(k);
        return true;
      },
      inst);
  // The instance's value and the note-level value of its leaf; the other instance stays.
  ASSERT_EQ(2u, offered.size());
  EXPECT_TRUE(offered[0] == note);
  EXPECT_TRUE(offered[1] == inst);
  EXPECT_NE(nullptr, m_tree.FindExact(other));
  // Pattern (any,5): every (X,5,...) whatever X, and (any,5) itself.
  offered.clear();
  m_tree.UnsetMatchingIf(
      [&](int&, const VxRTPCKey& k) {
        offered.push_back(k);
        // Keeps (any,5) although it is offered, because its key has no game object.
        return k.GameObj() != nullptr;
      },
      VxRTPCKey(nullptr, 5));
  EXPECT_EQ(nullptr, m_tree.FindExact(VxRTPCKey(B, 5)));
  // This one survived the first removal. It goes now because its second field is 5, whatever its
  // other fields are.
  EXPECT_EQ(nullptr, m_tree.FindExact(other));
  EXPECT_NE(nullptr, m_tree.FindExact(VxRTPCKey(nullptr, 5)));
  // (A) and the global key leave the second field open, so a pattern that sets it does not match
  // them.
  EXPECT_NE(nullptr, m_tree.FindExact(VxRTPCKey(A)));
  EXPECT_NE(nullptr, m_tree.FindExact(VxRTPCKey()));
}

TEST_F(KeyTree, WalksVisitInKeyOrderWithExactKeys) {
  // Each value is the position at which the walk should reach it, and the insertion order differs
  // on purpose. Pbi(2) goes in after Pbi(9) but must come before it.
  Put(VxRTPCKey(A, 5), 3);
  Put(VxRTPCKey(), 1);
  Put(VxRTPCKey(A), 2);
  Put(VxRTPCKey(A, 5, 0, VxMidiNoteChannelPair(), Pbi(9)), 5);
  Put(VxRTPCKey(A, 5, 0, VxMidiNoteChannelPair(), Pbi(2)), 4);
  std::vector<int> order;
  m_tree.ForEach([&](int& v, const VxRTPCKey& k) {
    order.push_back(v);
    EXPECT_EQ(v, *m_tree.FindExact(k));
  });
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5}), order);
  order.clear();
  m_tree.ForEachMatching([&](int& v, const VxRTPCKey&) { order.push_back(v); }, VxRTPCKey(A, 5));
  EXPECT_EQ((std::vector<int>{3, 4, 5}), order);
}

namespace {
// The smallest element the array and the index tree accept here. The link to the next free slot
// shares the low bits of the value, so a value does not outlive the freeing of its slot.
struct Slot {
  VxGSValue value;
  int terms = 0;
  VxUInt16& GetNextFree() { return value.LowBits(); }
  void Term() { ++terms; }
};
}  // namespace

TEST(SparseIndexArray, FreedSlotsComeBackLastInFirstOut) {
  ScopedMemoryMgr mem;
  VxSparseIndexArray<Slot> a;
  for (int i = 0; i < 9; ++i) EXPECT_EQ(i, a.Create());
  a.Destroy(3);
  a.Destroy(7);
  // Slot 7 was freed last and comes back first, then 3. With no free slot left, the array grows to
  // index 9.
  EXPECT_EQ(7, a.Create());
  EXPECT_EQ(3, a.Create());
  EXPECT_EQ(9, a.Create());
  a.Term();
}

// One index tree holds at most 65,535 values: the next one is refused and its key left absent.
TEST(IndexTree, The65536thValueIsRefused) {
  ScopedMemoryMgr mem;
  VxRTPCKeyIndexTree<Slot> tree;
  Slot* pBroader = nullptr;
  bool bExisted;
  // Counting starts at 1 because 0 means the field is not set: (A,0) would be the key (A).
  for (VxUInt32 i = 1; i <= 65535; ++i) ASSERT_NE(nullptr, tree.Set(VxRTPCKey(A, i), bExisted, &pBroader)) << i;
  EXPECT_EQ(nullptr, tree.Set(VxRTPCKey(A, 65536), bExisted, &pBroader));
  EXPECT_EQ(nullptr, tree.FindExact(VxRTPCKey(A, 65536), nullptr));
  // An existing key is still found; a freed slot makes room again.
  EXPECT_NE(nullptr, tree.Set(VxRTPCKey(A, 17), bExisted, &pBroader));
  EXPECT_TRUE(bExisted);
  EXPECT_TRUE(tree.Unset(VxRTPCKey(A, 17)));
  EXPECT_NE(nullptr, tree.Set(VxRTPCKey(A, 65536), bExisted, &pBroader));
  tree.Term();
}

TEST(IndexTree, UnsetMatchingIfNotGlobalKeepsValuesWithoutGameObject) {
  ScopedMemoryMgr mem;
  VxRTPCKeyIndexTree<Slot> tree;
  bool bExisted;
  for (const VxRTPCKey& k : {VxRTPCKey(), VxRTPCKey(A), VxRTPCKey(A, 5), VxRTPCKey(nullptr, 5), VxRTPCKey(B)})
    ASSERT_NE(nullptr, tree.Set(k, bExisted, nullptr));
  tree.UnsetMatchingIfNotGlobal(VxRTPCKey(A));
  EXPECT_EQ(nullptr, tree.FindExact(VxRTPCKey(A), nullptr));
  EXPECT_EQ(nullptr, tree.FindExact(VxRTPCKey(A, 5), nullptr));
  EXPECT_NE(nullptr, tree.FindExact(VxRTPCKey(B), nullptr));
  // The global pattern matches every key, yet only values with a game object are removed: (B)
  // goes, while the global value and (any,5) stay.
  tree.UnsetMatchingIfNotGlobal(VxRTPCKey());
  EXPECT_EQ(nullptr, tree.FindExact(VxRTPCKey(B), nullptr));
  EXPECT_NE(nullptr, tree.FindExact(VxRTPCKey(), nullptr));
  EXPECT_NE(nullptr, tree.FindExact(VxRTPCKey(nullptr, 5), nullptr));
  tree.Term();
}
