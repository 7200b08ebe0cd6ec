// VX::HashTable: Robin Hood insertion, backward-shift removal and growth, checked by hand-worked
// layouts and against an std::unordered_map model under random operations.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <unordered_map>

#include "base/VxHashTable.h"
#include "support/AssertRecorder.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"

namespace {

using vxtest::FailingMemHooks;
namespace HT = VX::HashTable;

// A plug-in allocator over the memory manager, as the engine's own ones are.
class TestAlloc : public VX::IVxPluginMemAlloc {
 public:
  void* Malloc(size_t in_uSize, const char* in_pszFile, VxUInt32 in_uLine) override {
    return VX::MemoryMgr::dMalloc(VxMemID_Profiler, in_uSize, in_pszFile, in_uLine);
  }
  void Free(void* in_p) override { VX::MemoryMgr::Free(VxMemID_Profiler, in_p); }
  void* Malign(size_t in_uSize, VxUInt32 in_uAlign, const char* in_pszFile, VxUInt32 in_uLine) override {
    ++m_uMaligns;
    return VX::MemoryMgr::dMalign(VxMemID_Profiler, in_uSize, in_uAlign, in_pszFile, in_uLine);
  }
  void* Realloc(void* in_p, size_t in_uSize, const char* in_pszFile, VxUInt32 in_uLine) override {
    return VX::MemoryMgr::dRealloc(VxMemID_Profiler, in_p, in_uSize, in_pszFile, in_uLine);
  }
  void* ReallocAligned(void* in_p, size_t in_uSize, VxUInt32 in_uAlign, const char* in_pszFile,
                       VxUInt32 in_uLine) override {
    return VX::MemoryMgr::dReallocAligned(VxMemID_Profiler, in_p, in_uSize, in_uAlign, in_pszFile, in_uLine);
  }
  VxUInt32 m_uMaligns = 0;
};

// gtest makes a new fixture for each test. m_mem is declared before m_alloc, so the memory manager
// that m_alloc forwards to is built first and destroyed last.
class VxHashTableTest : public ::testing::Test {
 protected:
  template <class K>
  VxUInt64* Add(VxHashTableBase<K>& io_table, K in_key, VxUInt64 in_value) {
    // AddKey returns the address of the value slot, so the value is written through it. The slot
    // is treated as 64 bits wide, so tables used with this helper need 8-byte values. Null, as
    // after a failed growth, goes back to the caller.
    VxUInt64* p = static_cast<VxUInt64*>(HT::AddKey(&io_table, &m_alloc, in_key));
    if (p) *p = in_value;
    return p;
  }
  template <class K>
  bool Find(const VxHashTableBase<K>& in_table, K in_key, VxUInt64& out_value) {
    // A negative slot means the key is absent, and out_value is then left as it was.
    VxInt32 slot = HT::GetFirstSlotForKey(&in_table, in_key);
    if (slot < 0) return false;
    out_value = *static_cast<VxUInt64*>(HT::GetValueSlot(&in_table, slot));
    return true;
  }

  vxtest::ScopedMemoryMgr m_mem{vxtest::ScopedMemoryMgr::Hooks_Failing};
  TestAlloc m_alloc;
};

TEST_F(VxHashTableTest, NextPowerOfTwo) {
  // Powers of two map to themselves and other values round up; 0x80000000 is the largest power a
  // 32-bit result can hold.
  const VxUInt32 cases[][2] = {{1, 1}, {2, 2}, {3, 4}, {5, 8}, {100, 128}, {128, 128}, {129, 256}, {0x80000000u, 0x80000000u}};
  for (auto& c : cases) EXPECT_EQ(HT::GetNextPowerOfTwo(c[0]), c[1]) << c[0];
}

TEST_F(VxHashTableTest, LayoutOfTheThreeAreas) {
  struct Case {
    VxUInt32 capacity, valueSize, valueAlign;
    bool wide;
    size_t occupiedOffset, valuesOffset;
  } cases[] = {
      {2, 8, 8, false, 8, 16},     // keys 8 bytes, 2 occupancy bytes, values at the next 8
      {4, 4, 8, false, 16, 24},    // 16 key bytes, then 4 bytes, values at 24
      {8, 16, 32, false, 32, 64},  // values at the next multiple of 32 after 40
      {4, 8, 8, true, 32, 40},     // 64-bit keys: occupancy at capacity x 8
  };
  for (const Case& c : cases) {
    // The key type is a template argument, so the 64-bit case needs its own table type. There 4
    // keys take 32 bytes, the 4 occupancy bytes end at 36, and the values start at 40.
    if (c.wide) {
      VxHashTableBase<VxUInt64> t;
      ASSERT_EQ(HT::InitBase(&t, &m_alloc, c.capacity, c.valueSize, c.valueAlign), VX_Success);
      EXPECT_EQ((size_t)((VxUInt8*)t.pOccupied - (VxUInt8*)t.pKeys), c.occupiedOffset);
      EXPECT_EQ((size_t)((VxUInt8*)t.pValues - (VxUInt8*)t.pKeys), c.valuesOffset);
      HT::Term(&t, &m_alloc);
    } else {
      VxHashTableBase<VxUInt32> t;
      ASSERT_EQ(HT::InitBase(&t, &m_alloc, c.capacity, c.valueSize, c.valueAlign), VX_Success);
      EXPECT_EQ((size_t)((VxUInt8*)t.pOccupied - (VxUInt8*)t.pKeys), c.occupiedOffset);
      EXPECT_EQ((size_t)((VxUInt8*)t.pValues - (VxUInt8*)t.pKeys), c.valuesOffset);
      EXPECT_EQ((VxUIntPtr)t.pValues % c.valueAlign, 0u);
      // The limit is counted in 32nds: 28 / 32 = 0.875 of the slots.
      EXPECT_EQ(t.uMaxLoadFactor, 28u);
      HT::Term(&t, &m_alloc);
    }
  }
  VxHashTableBase<VxUInt32> t;
  ASSERT_EQ(HT::InitBase(&t, &m_alloc, 4, 8, 2), VX_Success);
  EXPECT_EQ(t.uValueAlign, 8u) << "alignment is at least 8";
  HT::Term(&t, &m_alloc);
}

TEST_F(VxHashTableTest, GrowsWhenTheLoadReaches28Of32) {
  VxHashTableBase<VxUInt32> t;
  // 100 rounds up to 128 slots, and 128 x 28 / 32 = 112. The check counts the key about to be
  // added, so 111 keys fit and the 112th doubles the table.
  ASSERT_EQ(HT::InitBase(&t, &m_alloc, 100, 8, 8), VX_Success);
  EXPECT_EQ(t.uNumReservedEntries, 128u);
  // The multiplier is odd, so the products stay distinct when they wrap at 32 bits.
  for (VxUInt32 i = 0; i < 111; ++i) ASSERT_NE(Add(t, i * 2654435761u, i), nullptr);
  EXPECT_EQ(t.uNumReservedEntries, 128u);
  ASSERT_NE(Add(t, 111u * 2654435761u, 111), nullptr);  // used + 1 = 112 >= 112
  EXPECT_EQ(t.uNumReservedEntries, 256u);
  EXPECT_EQ(t.uNumUsedEntries, 112u);
  for (VxUInt32 i = 0; i < 112; ++i) {
    VxUInt64 v = 0;
    ASSERT_TRUE(Find(t, i * 2654435761u, v)) << i;
    EXPECT_EQ(v, i) << "values follow their keys through the growth";
  }
  HT::Term(&t, &m_alloc);
  EXPECT_EQ(t.pKeys, nullptr);
  EXPECT_EQ(t.uNumReservedEntries, 0u);
}

TEST_F(VxHashTableTest, EmptyTableLookupsTouchNothing) {
  VxHashTableBase<VxUInt32> t;
  ASSERT_EQ(HT::InitBase(&t, &m_alloc, 0, 8, 8), VX_Success);
  EXPECT_EQ(t.pKeys, nullptr);
  EXPECT_EQ(t.pOccupied, nullptr);
  EXPECT_EQ(HT::GetFirstSlotForKey(&t, 5u), -1);
  HT::RemoveKey(&t, 5u);
  HT::RemoveSlot(&t, 0);
  ASSERT_NE(Add(t, 5u, 50), nullptr);  // the first key allocates
  EXPECT_GE(t.uNumReservedEntries, 2u);
  HT::RemoveSlot(&t, 1000);  // out of range: nothing
  HT::RemoveSlot(&t, -3);
  EXPECT_EQ(t.uNumUsedEntries, 1u);
  HT::Term(&t, &m_alloc);
}

TEST_F(VxHashTableTest, RemovalShiftsDisplacedEntriesBack) {
  VxHashTableBase<VxUInt32> t;
  ASSERT_EQ(HT::InitBase(&t, &m_alloc, 16, 8, 8), VX_Success);
  // Keys 1, 17, 33 want slot 1; key 2 wants slot 2 and is pushed to slot 4 by the run.
  Add(t, 1u, 10);
  Add(t, 2u, 20);
  // Key 17 arrives at slot 2 one step from home, where key 2 sits at distance 0, so 17 takes the
  // slot and 2 moves to 3. Key 33 repeats this at slot 3, two steps from home against one, and
  // sends 2 on to slot 4.
  Add(t, 17u, 170);
  Add(t, 33u, 330);
  EXPECT_EQ(HT::GetFirstSlotForKey(&t, 1u), 1);
  EXPECT_EQ(HT::GetFirstSlotForKey(&t, 17u), 2);
  EXPECT_EQ(HT::GetFirstSlotForKey(&t, 33u), 3);
  EXPECT_EQ(HT::GetFirstSlotForKey(&t, 2u), 4);
  VxUInt32 sum, max;
  HT::GetStats(&t, sum, max);
  EXPECT_EQ(sum, 0u + 1 + 2 + 2);
  EXPECT_EQ(max, 2u);

  // Removing key 1 frees slot 1, and the three followers move back one slot: their distances
  // become 0, 1 and 1, with no gap that would end a search early.
  HT::RemoveKey(&t, 1u);
  EXPECT_EQ(HT::GetFirstSlotForKey(&t, 17u), 1);
  EXPECT_EQ(HT::GetFirstSlotForKey(&t, 33u), 2);
  EXPECT_EQ(HT::GetFirstSlotForKey(&t, 2u), 3);
  EXPECT_EQ(HT::GetFirstSlotForKey(&t, 1u), -1);
  VxUInt64 v;
  ASSERT_TRUE(Find(t, 2u, v));
  EXPECT_EQ(v, 20u) << "values move back with their keys";
  HT::GetStats(&t, sum, max);
  EXPECT_EQ(sum, 0u + 1 + 1);
  // Slot 4 is emptied by the shift and is the slot key 4 wants next. AddKey is then called
  // directly because the Add helper would overwrite the bytes under test.
  EXPECT_FALSE(HT::IsSlotUsed(&t, 4));

  // A fresh entry gets zeroed value bytes even where a removed entry's value lay.
  VxUInt64* p = static_cast<VxUInt64*>(HT::AddKey(&t, &m_alloc, 4u));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(*p, 0u);

  HT::Reset(&t);
  EXPECT_EQ(t.uNumUsedEntries, 0u);
  EXPECT_EQ(HT::GetFirstSlotForKey(&t, 17u), -1);
  HT::Term(&t, &m_alloc);
}

TEST_F(VxHashTableTest, WrapAroundTheLastSlot) {
  VxHashTableBase<VxUInt32> t;
  ASSERT_EQ(HT::InitBase(&t, &m_alloc, 8, 8, 8), VX_Success);
  Add(t, 7u, 70);   // slot 7
  Add(t, 15u, 150);  // wraps to slot 0
  // Distances are measured around the end: key 15 wants slot 7 and sits in slot 0 at distance 1,
  // so key 0, at distance 0 there, does not displace it.
  Add(t, 0u, 1);     // wants 0: pushed to 1
  EXPECT_EQ(HT::GetFirstSlotForKey(&t, 15u), 0);
  EXPECT_EQ(HT::GetFirstSlotForKey(&t, 0u), 1);
  HT::RemoveKey(&t, 7u);  // 15 moves back across the wrap, 0 back to its ideal slot
  EXPECT_EQ(HT::GetFirstSlotForKey(&t, 15u), 7);
  EXPECT_EQ(HT::GetFirstSlotForKey(&t, 0u), 0);
  VxUInt64 v;
  ASSERT_TRUE(Find(t, 15u, v));
  EXPECT_EQ(v, 150u);
  HT::Term(&t, &m_alloc);
}

TEST_F(VxHashTableTest, RandomOperationsMatchUnorderedMap) {
  std::mt19937_64 rng(31337);
  for (int round = 0; round < 2; ++round) {
    VxHashTableBase<VxUInt64> t;
    // The second round starts with capacity 0, so its first Add also makes the first allocation.
    ASSERT_EQ(HT::InitBase(&t, &m_alloc, round ? 0 : 4, 8, 8), VX_Success);
    std::unordered_map<VxUInt64, VxUInt64> model;
    for (int step = 0; step < 20000; ++step) {
      // Clustered keys (many share their low bits) exercise long runs and wrap-around.
      VxUInt64 key = ((rng() % 40) * 64 + (rng() % 3)) | ((rng() % 2) << 40);
      if (rng() % 3) {
        if (!model.count(key)) {
          // The value derives from the key, so an entry whose value did not move with it shows up
          // in the periodic sweep below.
          ASSERT_NE(Add(t, key, key ^ 0xABCDu), nullptr);
          model[key] = key ^ 0xABCDu;
        }
      } else {
        // The key may be absent; the count check below then shows that nothing was removed.
        HT::RemoveKey(&t, key);
        model.erase(key);
      }
      ASSERT_EQ(t.uNumUsedEntries, model.size());
      if (step % 97 == 0) {
        for (auto& kv : model) {
          VxUInt64 v = 0;
          ASSERT_TRUE(Find(t, kv.first, v)) << "step " << step;
          ASSERT_EQ(v, kv.second);
        }
        // Every used slot is reachable from its key, and no key is found that the model lacks.
        for (VxUInt32 s = 0; s < t.uNumReservedEntries; ++s) {
          if (HT::IsSlotUsed(&t, s)) {
            ASSERT_EQ(model.count(t.pKeys[s]), 1u);
          }
        }
        for (int probe = 0; probe < 20; ++probe) {
          // Multipliers 40 to 44 and the low value 3 are outside what was inserted, so some probes
          // are certain misses.
          VxUInt64 k = ((rng() % 45) * 64 + (rng() % 4)) | ((rng() % 2) << 40);
          VxUInt64 v;
          ASSERT_EQ(Find(t, k, v), model.count(k) == 1);
        }
      }
    }
    HT::Term(&t, &m_alloc);
  }
}

TEST_F(VxHashTableTest, GrowthFailureLeavesTheTableIntact) {
  VxHashTableBase<VxUInt32> t;
  ASSERT_EQ(HT::InitBase(&t, &m_alloc, 8, 8, 8), VX_Success);
  // These keys, 1 to 41 in steps of 8, all want slot 1 of 8 and so form one run.
  for (VxUInt32 k = 0; k < 6; ++k) Add(t, k * 8 + 1, k);  // 6 keys: the 7th reaches 7 >= 7
  void* pKeys = t.pKeys;
  FailingMemHooks::FailFromCall(1);
  EXPECT_EQ(HT::AddKey(&t, &m_alloc, 99u), nullptr);
  FailingMemHooks::Disarm();
  // The unchanged key array, with its entries still found below, shows that a failed growth does
  // not give up the old block.
  EXPECT_EQ(t.pKeys, pKeys);
  EXPECT_EQ(t.uNumReservedEntries, 8u);
  EXPECT_EQ(t.uNumUsedEntries, 6u);
  for (VxUInt32 k = 0; k < 6; ++k) {
    VxUInt64 v;
    ASSERT_TRUE(Find(t, k * 8 + 1, v));
    EXPECT_EQ(v, k);
  }
  HT::Term(&t, &m_alloc);

  FailingMemHooks::FailFromCall(1);
  // t is used again after its Term. A failed InitBase leaves 0 reserved entries, and no Term
  // follows it.
  EXPECT_EQ(HT::InitBase(&t, &m_alloc, 8, 8, 8), VX_InsufficientMemory);
  FailingMemHooks::Disarm();
  EXPECT_EQ(t.uNumReservedEntries, 0u);
  {
    vxtest::AssertRecorder rec;
    // The key type is spelled out because it can't be deduced from nullptr.
    EXPECT_EQ(HT::InitBase<VxUInt32>(nullptr, &m_alloc, 8, 8, 8), VX_InvalidParameter);
    EXPECT_TRUE(rec.Saw("io_pHashTable"));
  }
}

}  // namespace
