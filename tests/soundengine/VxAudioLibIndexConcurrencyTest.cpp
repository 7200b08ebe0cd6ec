// The last release of an indexed object against a lookup of its ID on another thread: a lookup
// either gets the object before the last reference goes (and keeps it alive) or does not find
// it; it never gets an object that is destroyed behind its back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "soundengine/VxAudioLibIndex.h"
#include "support/IndexTestSupport.h"
#include "support/ScopedMemoryMgr.h"

namespace {

// An indexed object whose storage outlives its destruction (the test owns it), so that a lookup
// that went wrong is seen as a destroyed object in hand rather than as a use after free.
class ProbeObj : public CVxIndexable {
 public:
  ProbeObj() : CVxIndexable(0) {}
  VxUInt32 IndexCategoryOf() const override { return CVxIndexable::INDEX_EVENT; }
  bool IsDestroyed() const { return m_bDestroyed.load(); }
  // Makes the storage a live object with one reference again.
  void Revive(VxUniqueID in_uID) {
    m_bDestroyed = false;
    while (GetRefCount() < 1) AddRef();
    SetID(0);  // the storage is reused: a new object has no ID yet
    SetID(in_uID);
  }

 protected:
  void DestroyIndexable() override { m_bDestroyed = true; }

 private:
  std::atomic<bool> m_bDestroyed{false};
};

class VxAudioLibIndexConcurrency : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_index.Init());
    g_pIndex = &m_index;
  }
  void TearDown() override {
    m_index.Term();
    g_pIndex = nullptr;
  }
  CVxIndexBase& Events() { return m_index.GetEvents(); }

  vxtest::ScopedMemoryMgr m_mem;
  CVxAudioLibIndex m_index;
};

}  // namespace

// The lookup thread holds the category's read lock (as AddRefIndexable does) while another
// thread drops the object's only reference. The release must not decrement before it has the
// write lock: while the reader is inside, the count stays 1, and the object the reader then
// takes is still alive and stays alive until the reader lets it go.
TEST_F(VxAudioLibIndexConcurrency, LastReleaseWaitsForALookupInProgress) {
  ProbeObj obj;
  obj.SetID(7);
  ASSERT_TRUE(vxtest::AddToIndex(Events(), &obj));

  Events().Lock().ReadLock();
  std::atomic<bool> released{false};
  std::thread releaser([&] {
    obj.Release();
    released = true;
  });
  // Give the releaser every chance to run ahead; a release that decremented outside the lock
  // shows here as a count of 0 while the reader is still inside (bounded wait, no timing assert).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (obj.GetRefCount() == 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_EQ(1, obj.GetRefCount()) << "the last reference went while a lookup held the category";
  EXPECT_FALSE(released.load());
  CVxIndexable* pFound = Events().AddRefUnsafe(7);
  Events().Lock().ReadUnlock();
  releaser.join();

  ASSERT_EQ(static_cast<CVxIndexable*>(&obj), pFound);
  EXPECT_FALSE(obj.IsDestroyed()) << "the lookup got an object that was destroyed under it";
  EXPECT_EQ(1, obj.GetRefCount());
  EXPECT_EQ(pFound, Events().AddRefIndexable(7));  // still indexed while referenced
  pFound->Release();
  pFound->Release();
  EXPECT_TRUE(obj.IsDestroyed());
  EXPECT_EQ(nullptr, Events().AddRefIndexable(7));
  EXPECT_EQ(0u, Events().Length());
}

// Free-running races of a last release against lookups: every object a lookup returns is alive
// until the lookup's own release, and every object is destroyed exactly once.
TEST_F(VxAudioLibIndexConcurrency, LookupsRacingTheLastReleaseNeverHoldADestroyedObject) {
  constexpr int kRounds = 2000;
  ProbeObj obj;
  std::atomic<int> round{-1};
  std::atomic<int> lookupsDone{0};
  std::atomic<int> bad{0};
  std::atomic<bool> stop{false};
  std::thread looker([&] {
    int seen = -1;
    while (!stop) {
      const int r = round.load();
      if (r == seen) {
        std::this_thread::yield();
        continue;
      }
      seen = r;
      for (int i = 0; i < 4; ++i) {
        CVxIndexable* p = Events().AddRefIndexable(1000 + (VxUniqueID)r);
        if (!p) break;
        if (static_cast<ProbeObj*>(p)->IsDestroyed()) ++bad;
        std::this_thread::yield();
        if (static_cast<ProbeObj*>(p)->IsDestroyed()) ++bad;
        p->Release();
      }
      lookupsDone = r + 1;
    }
  });
  int notDestroyed = 0;
  for (int r = 0; r < kRounds; ++r) {
    obj.Revive(1000 + (VxUniqueID)r);
    if (!vxtest::AddToIndex(Events(), &obj)) {
      ADD_FAILURE() << "round " << r << " could not index the object";
      break;
    }
    round = r;
    obj.Release();  // the creator's reference: the last one unless a lookup holds one
    while (lookupsDone.load() <= r) std::this_thread::yield();
    // Every lookup has let go: the object is gone and out of the index.
    if (!obj.IsDestroyed() || Events().Length() != 0) ++notDestroyed;
  }
  stop = true;
  looker.join();
  EXPECT_EQ(0, bad.load());
  EXPECT_EQ(0, notDestroyed);
}
