// The lower engine's voice containers against simple models under churn: the slotted array keeps
// its order and every item's slot through inserts anywhere, filtering and growth (and changes
// nothing when it cannot grow); the multimap finds every item of a key, duplicates included,
// through inserts, removals and rehashing.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "lower/VxLEngine.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {

// Carries the bookkeeping fields a voice carries, under the same names.
struct Item {
  VxUInt32 uLESlot = kVxNoSlot;
  VxUInt32 uLESequence = 0;
  Item* pNextSameSequence = nullptr;
  int id = 0;
};

typedef VxSlottedArray<Item, VxVoiceSlotPolicy, VxMemID_Processing> Array;
typedef VxIntrusiveMultiMap<Item, VxVoiceSequenceLink, VxMemID_Processing> Map;

// The array holds the model's items in its order, each knowing a slot that grows with the
// position; the items outside it know they are out.
void ExpectSame(const Array& in_a, const std::deque<Item*>& in_model, const std::vector<Item>& in_all) {
  ASSERT_EQ(in_model.size(), (size_t)in_a.Length());
  for (VxUInt32 i = 0; i < in_a.Length(); ++i) {
    ASSERT_EQ(in_model[i], in_a[i]) << "position " << i;
    ASSERT_EQ(in_a[i], in_a.Data()[i]);
    ASSERT_EQ(i, in_a.IndexOf(in_a[i]));
    if (i > 0) {
      ASSERT_LT(in_a[i - 1]->uLESlot, in_a[i]->uLESlot);
    }
  }
  for (const Item& it : in_all)
    ASSERT_EQ(std::find(in_model.begin(), in_model.end(), &it) != in_model.end(), in_a.Contains(&it)) << it.id;
}

TEST(VxSlottedArray, KeepsTheModelsOrderAndEverySlotUnderChurn) {
  ScopedMemoryMgr mem;
  std::vector<Item> all(3000);
  for (size_t i = 0; i < all.size(); ++i) all[i].id = (int)i;
  Array a;
  std::deque<Item*> model;
  std::vector<Item*> out;
  for (Item& it : all) out.push_back(&it);
  std::mt19937 rng(7);
  // Where an item goes: mostly in front (a voice starting first in its order), some at the end,
  // some anywhere; ends come in batches, as a frame's epilogue removes them.
  for (int step = 0; step < 4000; ++step) {
    const unsigned r = rng() % 100;
    if (r < 85 && !out.empty()) {
      const size_t k = rng() % out.size();
      Item* p = out[k];
      out.erase(out.begin() + (long)k);
      const unsigned where = rng() % 10;
      const VxUInt32 uIndex = where < 6 ? 0 : where < 8 ? a.Length() : (VxUInt32)(rng() % (a.Length() + 1));
      ASSERT_TRUE(a.Insert(uIndex, p));
      model.insert(model.begin() + uIndex, p);
    } else if (r < 95) {
      std::set<Item*> gone;
      for (Item* p : model)
        if (rng() % 3 == 0) gone.insert(p);
      std::vector<Item*> visited;
      a.Filter([&](Item* in_p) {
        visited.push_back(in_p);
        EXPECT_FALSE(a.Contains(in_p)) << "an item counts as out while it is asked";
        return gone.count(in_p) == 0;
      });
      ASSERT_EQ(std::vector<Item*>(model.begin(), model.end()), visited) << "visited in order";
      model.erase(std::remove_if(model.begin(), model.end(), [&](Item* p) { return gone.count(p) != 0; }), model.end());
      for (Item* p : gone) out.push_back(p);
    } else if (!model.empty()) {
      ASSERT_EQ(model.back(), a.RemoveLast());
      out.push_back(model.back());
      model.pop_back();
    }
    ExpectSame(a, model, all);
  }
  a.Term();
}

TEST(VxSlottedArray, AnInsertThatCannotGrowChangesNothing) {
  ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
  enum Where { Front, Middle, Back };
  for (Where where : {Front, Middle, Back}) {
    SCOPED_TRACE(where);
    std::vector<Item> all(100);
    Array a;
    std::deque<Item*> model;
    size_t k = 0;
    auto Index = [&]() { return where == Front ? 0u : where == Middle ? a.Length() / 2 : a.Length(); };
    // With every allocation failing, inserts go on while the storage has room, then one fails.
    FailingMemHooks::FailFromCall(1);
    while (k < all.size()) {
      const VxUInt32 uIndex = Index();
      if (!a.Insert(uIndex, &all[k])) break;
      model.insert(model.begin() + uIndex, &all[k++]);
    }
    FailingMemHooks::Disarm();
    ASSERT_LT(k, all.size()) << "an insert needed to grow";
    EXPECT_FALSE(a.Contains(&all[k]));
    ExpectSame(a, model, all);
    const VxUInt32 uIndex = Index();
    ASSERT_TRUE(a.Insert(uIndex, &all[k]));
    model.insert(model.begin() + uIndex, &all[k]);
    ExpectSame(a, model, all);
    a.Term();
  }
}

TEST(VxIntrusiveMultiMap, FindsEveryItemOfAKeyUnderChurn) {
  ScopedMemoryMgr mem;
  std::vector<Item> all(5000);
  for (size_t i = 0; i < all.size(); ++i) all[i].id = (int)i;
  Map m;
  std::multimap<VxUInt32, Item*> model;
  std::vector<Item*> out;
  for (Item& it : all) out.push_back(&it);
  std::vector<Item*> in;
  std::mt19937 rng(11);
  VxUInt32 uNextKey = 1;
  for (int step = 0; step < 20000; ++step) {
    if ((rng() % 100 < 60 || in.empty()) && !out.empty()) {
      Item* p = out.back();
      out.pop_back();
      // Mostly a fresh sequence number; sometimes one in use (a continuation shares it).
      VxUInt32 uKey = uNextKey++;
      if (!model.empty() && rng() % 4 == 0) uKey = std::next(model.begin(), (long)(rng() % model.size()))->first;
      ASSERT_TRUE(m.Insert(p, uKey));
      model.emplace(uKey, p);
      in.push_back(p);
    } else {
      const size_t k = rng() % in.size();
      Item* p = in[k];
      in.erase(in.begin() + (long)k);
      auto range = model.equal_range(p->uLESequence);
      for (auto it = range.first; it != range.second; ++it)
        if (it->second == p) {
          model.erase(it);
          break;
        }
      m.Remove(p);
      EXPECT_EQ(nullptr, p->pNextSameSequence);
      out.push_back(p);
    }
    ASSERT_EQ(model.size(), (size_t)m.Length());
    if (step % 97 == 0 || step > 19900) {
      // Every key in use, a key never used and one no longer in use give the model's items.
      std::vector<VxUInt32> keys;
      for (auto& kv : model) keys.push_back(kv.first);
      keys.push_back(uNextKey + 5);
      keys.push_back(0);
      for (VxUInt32 key : keys) {
        std::multiset<Item*> want, got;
        auto range = model.equal_range(key);
        for (auto it = range.first; it != range.second; ++it) want.insert(it->second);
        m.ForEach(key, [&](Item* in_p) { got.insert(in_p); });
        ASSERT_EQ(want, got) << "key " << key;
      }
    }
  }
  for (Item* p : in) m.Remove(p);
  EXPECT_EQ(0u, m.Length());
  m.Term();
}

}  // namespace
