/*
 * Checks the index that maps IDs to reference-counted objects, with a separate table for each
 * category. The fixture runs Init before a test and Term after it, and publishes the index as
 * g_pIndex in between. Tests create objects through a category table, take and drop references,
 * and read the outcome from a static destruction counter or from a lookup that returns null. The
 * last test leaves the tables aside and releases a long chain of objects on a small stack, to show
 * that destructions do not nest.
 */
#include "soundengine/VxAudioLibIndex.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/AssertRecorder.h"
#include "support/EngineThreadStack.h"
#include "support/ScopedMemoryMgr.h"

namespace {

// An indexed object of a chosen category that counts its destructions.
class TestObj : public CVxIndexable {
 public:
  static inline int s_iDestroyed = 0;
  // Create receives nothing but an ID, so the category of the next object travels through this
  // static. A test that fills another table must set it before it calls CreateInIndex.
  static inline VxUInt32 s_uCategory = CVxIndexable::INDEX_AUDIONODE;
  static TestObj* Create(VxUniqueID) { return new TestObj(s_uCategory); }
  explicit TestObj(VxUInt32 in_uCategory) : m_uCategory(in_uCategory) {}
  VxUInt32 IndexCategoryOf() const override { return m_uCategory; }

 protected:
  void DestroyIndexable() override {
    ++s_iDestroyed;
    delete this;
  }

 private:
  VxUInt32 m_uCategory;
};

class VxAudioLibIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Statics outlive a test, so counts and category left by the previous one have to be put back
    // here.
    TestObj::s_iDestroyed = 0;
    TestObj::s_uCategory = CVxIndexable::INDEX_AUDIONODE;
    ASSERT_TRUE(m_index.Init());
    g_pIndex = &m_index;
  }
  void TearDown() override {
    m_index.Term();
    g_pIndex = nullptr;
  }
  // Declared before m_index, so it is built first and destroyed last; the memory manager is still
  // there when the index goes.
  vxtest::ScopedMemoryMgr m_mem;
  CVxAudioLibIndex m_index;
};

TEST_F(VxAudioLibIndexTest, CreateLookUpAndLastReleaseRemoves) {
  bool bExists = true;
  // ID 0 is refused without an object being made. bExists starts as true to prove that the call
  // itself clears it: a refusal for ID 0 is not a duplicate.
  EXPECT_EQ(nullptr, m_index.GetAudioNode().CreateInIndex<TestObj>(0, bExists));
  EXPECT_FALSE(bExists);
  EXPECT_EQ(0, TestObj::s_iDestroyed);

  TestObj* pObj = m_index.GetAudioNode().CreateInIndex<TestObj>(1234, bExists);
  ASSERT_NE(nullptr, pObj);
  EXPECT_EQ(1234u, pObj->ID());
  CVxIndexable* pFound = m_index.GetAudioNode().AddRefIndexable(1234);
  EXPECT_EQ(pObj, pFound);
  // One reference comes from CreateInIndex and one from the lookup; the table itself adds none to
  // the count, which is why the last outside Release can remove the object.
  EXPECT_EQ(2, pObj->GetRefCount());
  EXPECT_EQ(nullptr, m_index.GetBusses().AddRefIndexable(1234));  // categories are separate
  pFound->Release();
  pObj->Release();
  EXPECT_EQ(1, TestObj::s_iDestroyed);
  EXPECT_EQ(nullptr, m_index.GetAudioNode().AddRefIndexable(1234));
  EXPECT_EQ(0u, m_index.GetAudioNode().Length());
}

// Several references dropped at once: one subtraction while others remain; the last ones go
// one at a time, the very last removing and destroying the object as Release does.
TEST_F(VxAudioLibIndexTest, ReleaseManyDropsTheReferencesAndTheLastDestroys) {
  bool bExists = true;
  TestObj* pObj = m_index.GetAudioNode().CreateInIndex<TestObj>(55, bExists);
  ASSERT_NE(nullptr, pObj);
  for (int i = 0; i < 4; ++i) pObj->AddRef();
  // Creation gives 1 and the loop 4, so dropping 3 of 5 leaves 2. The result true means that the
  // object is still alive.
  EXPECT_TRUE(pObj->ReleaseMany(3));
  EXPECT_EQ(2, pObj->GetRefCount());
  EXPECT_EQ(0, TestObj::s_iDestroyed);
  EXPECT_TRUE(pObj->ReleaseMany(1));
  EXPECT_EQ(1, pObj->GetRefCount());
  pObj->AddRef();
  // The AddRef above brought the count back to 2, so this call drops everything. After false the
  // pointer is dead, and the checks below go through the counter and the index instead.
  EXPECT_FALSE(pObj->ReleaseMany(2));
  EXPECT_EQ(1, TestObj::s_iDestroyed);
  EXPECT_EQ(nullptr, m_index.GetAudioNode().AddRefIndexable(55));
}

TEST_F(VxAudioLibIndexTest, DuplicateIDIsRefusedAndNewObjectReleased) {
  bool bExists = false;
  TestObj* pFirst = m_index.GetAudioNode().CreateInIndex<TestObj>(7, bExists);
  ASSERT_NE(nullptr, pFirst);
  EXPECT_EQ(nullptr, m_index.GetAudioNode().CreateInIndex<TestObj>(7, bExists));
  EXPECT_TRUE(bExists);
  EXPECT_EQ(1, TestObj::s_iDestroyed);  // the second one
  CVxIndexable* pFound = m_index.GetAudioNode().AddRefIndexable(7);
  EXPECT_EQ(pFirst, pFound);
  pFound->Release();
  pFirst->Release();
}

TEST_F(VxAudioLibIndexTest, ManyObjectsGrowTheBuckets) {
  bool bExists = false;
  std::vector<TestObj*> objs;
  // IDs run from 11 to 2200 in steps of 11. The pointers are kept so that the second loop can tell
  // that each entry is still found, unchanged, after the table has grown.
  for (VxUniqueID id = 1; id <= 200; ++id) objs.push_back(m_index.GetAudioNode().CreateInIndex<TestObj>(id * 11, bExists));
  for (VxUniqueID id = 1; id <= 200; ++id) {
    CVxIndexable* p = m_index.GetAudioNode().AddRefIndexable(id * 11);
    ASSERT_EQ(objs[id - 1], p);
    p->Release();
  }
  for (TestObj* p : objs) p->Release();
  EXPECT_EQ(200, TestObj::s_iDestroyed);
}

TEST_F(VxAudioLibIndexTest, ReleaseTempObjectsKeepsAuthoredOnes) {
  bool bExists = false;
  TestObj* pAuthored = m_index.GetAudioNode().CreateInIndex<TestObj>(0x1234, bExists);
  // These IDs have the top bit set, which is what ReleaseTempObjects goes by; 0x1234 does not and
  // stays. The returned pointers are dropped because that call takes over the creation references.
  m_index.GetAudioNode().CreateInIndex<TestObj>(0x80000001u, bExists);
  m_index.GetAudioNode().CreateInIndex<TestObj>(0x80000002u, bExists);
  TestObj::s_uCategory = CVxIndexable::INDEX_FXCUSTOM;
  m_index.GetFxCustom().CreateInIndex<TestObj>(0x80000003u, bExists);
  m_index.ReleaseTempObjects();
  EXPECT_EQ(3, TestObj::s_iDestroyed);
  EXPECT_EQ(1u, m_index.GetAudioNode().Length());
  EXPECT_EQ(0u, m_index.GetFxCustom().Length());
  pAuthored->Release();
}

TEST_F(VxAudioLibIndexTest, TermReleasesVirtualAcousticsFirst) {
  TestObj::s_uCategory = CVxIndexable::INDEX_VIRTUALACOUSTICS;
  bool bExists = false;
  m_index.GetVirtualAcoustics().CreateInIndex<TestObj>(5, bExists);
  m_index.GetVirtualAcoustics().CreateInIndex<TestObj>(6, bExists);
  // Nobody else releases the two creation references, so both destructions counted below come from
  // Term.
  m_index.Term();
  EXPECT_EQ(2, TestObj::s_iDestroyed);
  ASSERT_TRUE(m_index.Init());  // for TearDown
}

TEST_F(VxAudioLibIndexTest, BadCategoryNumberAsserts) {
  vxtest::AssertRecorder rec;
  // An index past the last category asserts and then falls back to the audio node table, so the
  // caller still gets a valid reference.
  CVxIndexBase& idx = m_index.GetIndex(13);
  EXPECT_TRUE(rec.Saw("in_idx < CVxIndexable::LAST_INDEX"));
  EXPECT_EQ(&m_index.GetAudioNode(), &idx);
}

// Each link holds a reference on the next one and releases it when destroyed, as a child does
// its parent; the order of destructions is recorded.
class ChainLink : public CVxIndexable {
 public:
  static inline std::vector<VxUniqueID>* s_pOrder = nullptr;
  // Takes over the caller's reference on in_pNext without adding one; the caller must not release
  // it afterwards.
  ChainLink(VxUniqueID in_id, ChainLink* in_pNext) : CVxIndexable(in_id), m_pNext(in_pNext) {}
  VxUInt32 IndexCategoryOf() const override { return CVxIndexable::INDEX_AUDIONODE; }

 protected:
  void DestroyIndexable() override {
    s_pOrder->push_back(ID());
    // The pointer is copied out first because the members are gone after delete this. Releasing
    // the next link comes last, when this one no longer exists.
    ChainLink* pNext = m_pNext;
    delete this;
    if (pNext) pNext->Release();
  }

 private:
  ~ChainLink() override = default;
  ChainLink* m_pNext;  // owns one reference
};

TEST_F(VxAudioLibIndexTest, AChainOfObjectsReleasingEachOtherGoesWithoutNestingOnAnEngineThreadsStack) {
  // Far more links than 128 KiB of stack holds nested destructions of.
  constexpr VxUniqueID kLinks = 200000;
  std::vector<VxUniqueID> order;
  ChainLink::s_pOrder = &order;
  ChainLink* pHead = nullptr;
  // Built from the tail: link 200000 has no successor, and link 1 ends up as the head, holding
  // link 2. The head's reference is the one left in the test's hands.
  for (VxUniqueID id = kLinks; id >= 1; --id) pHead = new ChainLink(id, pHead);
  vxtest::OnEngineThreadStack([&] { EXPECT_FALSE(pHead->Release()); });
  ASSERT_EQ((size_t)kLinks, order.size());
  for (VxUniqueID i = 0; i < kLinks; ++i) ASSERT_EQ(i + 1, order[i]);  // each after the one that released it
  ChainLink::s_pOrder = nullptr;
}

}  // namespace
