// Indexed objects: the last release takes the object out of its category and destroys it, an
// object without an ID is destroyed without an index, a reference taken by a lookup just before
// the removal keeps it alive, and an ID is given once or cleared.
#include <gtest/gtest.h>

#include "hierarchy/VxIndexable.h"
#include "soundengine/VxAudioLibIndex.h"
#include "support/AssertRecorder.h"
#include "support/IndexTestSupport.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {

// An object whose storage the test owns, so that its destruction is seen rather than freed.
class Probe : public CVxIndexableObj<CVxIndexable::INDEX_ATTENUATION> {
 public:
  int destroyed = 0;
  bool bLookupBeforeRemoval = false;
  CVxIndexBase* pIndexDuringDestroy = nullptr;
  bool bFoundDuringDestroy = true;

 protected:
  void DestroyIndexable() override {
    ++destroyed;
    if (pIndexDuringDestroy) {
      CVxIndexable* p = pIndexDuringDestroy->AddRefIndexable(ID());
      bFoundDuringDestroy = p != nullptr;
    }
  }
  bool RemoveFromIndex() override {
    // Another thread's lookup that got in between the last decrement and the removal.
    if (bLookupBeforeRemoval) {
      bLookupBeforeRemoval = false;
      AddRef();
    }
    return CVxIndexableObj<CVxIndexable::INDEX_ATTENUATION>::RemoveFromIndex();
  }
};

class Sound : public Probe {
 public:
  VxUInt32 Category() const override { return ObjCategory_Sound; }
};

class Indexables : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_index.Init());
    g_pIndex = &m_index;
  }
  void TearDown() override {
    m_index.Term();
    g_pIndex = nullptr;
  }
  ScopedMemoryMgr m_mem;
  CVxAudioLibIndex m_index;
};

}  // namespace

TEST_F(Indexables, LastReleaseRemovesAndDestroys) {
  Probe p;
  p.SetID(42);
  ASSERT_TRUE(AddToIndex(m_index.GetAttenuations(), &p));
  CVxIndexable* pFound = m_index.GetAttenuations().AddRefIndexable(42);
  ASSERT_EQ(&p, pFound);
  EXPECT_EQ(2, p.GetRefCount());
  EXPECT_EQ(3, p.AddRef());
  EXPECT_TRUE(p.Release());
  EXPECT_TRUE(p.Release());
  EXPECT_EQ(0, p.destroyed);
  p.pIndexDuringDestroy = &m_index.GetAttenuations();
  EXPECT_FALSE(p.Release());
  EXPECT_EQ(1, p.destroyed);
  EXPECT_FALSE(p.bFoundDuringDestroy) << "the object is out of the index before it is destroyed";
  EXPECT_EQ(0u, m_index.GetAttenuations().Length());
}

TEST_F(Indexables, WithoutAnIdItIsDestroyedWithoutTheIndex) {
  Probe other, p;
  other.SetID(7);
  ASSERT_TRUE(AddToIndex(m_index.GetAttenuations(), &other));
  EXPECT_FALSE(p.Release());
  EXPECT_EQ(1, p.destroyed);
  EXPECT_EQ(1u, m_index.GetAttenuations().Length());
  EXPECT_EQ(&other, m_index.GetAttenuations().AddRefIndexable(7));
  other.Release();
  EXPECT_FALSE(other.Release());
  // No index at all: the same.
  g_pIndex = nullptr;
  Probe alone;
  EXPECT_FALSE(alone.Release());
  EXPECT_EQ(1, alone.destroyed);
  g_pIndex = &m_index;
}

TEST_F(Indexables, ALookupBeforeTheRemovalKeepsItAlive) {
  Probe p;
  p.SetID(9);
  ASSERT_TRUE(AddToIndex(m_index.GetAttenuations(), &p));
  p.bLookupBeforeRemoval = true;
  EXPECT_TRUE(p.Release());
  EXPECT_EQ(0, p.destroyed);
  EXPECT_EQ(1, p.GetRefCount());
  EXPECT_EQ(&p, m_index.GetAttenuations().AddRefIndexable(9));
  p.Release();
  // That reference's own release removes and destroys it.
  EXPECT_FALSE(p.Release());
  EXPECT_EQ(1, p.destroyed);
  EXPECT_EQ(nullptr, m_index.GetAttenuations().AddRefIndexable(9));
}

TEST_F(Indexables, AnIdIsGivenOnceOrCleared) {
  Sound s;
  EXPECT_EQ(CVxIndexable::ObjCategory_Sound, s.Category());
  EXPECT_EQ(CVxIndexable::INDEX_ATTENUATION, s.IndexCategoryOf());
  s.SetID(5);
  EXPECT_EQ(5u, s.ID());
  {
    AssertRecorder asserts;
    s.SetID(6);
    EXPECT_TRUE(asserts.Saw("m_uID == VX_INVALID_UNIQUE_ID"));
  }
  s.SetID(0);
  EXPECT_EQ(0u, s.ID());
  s.SetID(8);
  EXPECT_EQ(8u, s.IDRef());
  s.SetID(0);
  Probe base;
  EXPECT_EQ(CVxIndexable::ObjCategory_Default, base.Category());
  EXPECT_FALSE(s.Release());
  EXPECT_FALSE(base.Release());
}
