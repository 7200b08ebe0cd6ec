// VxArray and its policies, the key arrays and the sorted sets, checked against std containers.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "base/VxArray.h"
#include "base/VxKeyArray.h"
#include "base/VxSet.h"
#include "base/VxSortedKeyArray.h"
#include "support/AssertRecorder.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"

namespace {

using vxtest::FailingMemHooks;

class VxArrayTest : public ::testing::Test {
 protected:
  // A memory manager for each test, alive before its arrays are made and until they are gone. Its
  // failing hooks let a test count allocations or make them fail.
  vxtest::ScopedMemoryMgr m_mem{vxtest::ScopedMemoryMgr::Hooks_Failing};
};

typedef VxArray<VxUInt32, VxUInt32> UIntArray;
typedef VxArray<VxUInt32, VxUInt32, VxArrayAllocatorNoAlign<VxMemID_Object>, VxGrowByPolicy_NoGrow> NoGrowArray;
// The two sizes belong together: 32 bytes hold 8 items of 4 bytes, the same 8 with which the
// growth policy starts.
typedef VxArray<VxUInt32, VxUInt32, VxHybridAllocator<32, 4, VxMemID_Object>, VxGrowByPolicy_Hybrid<8>> HybridArray;

// An item that owns heap memory, so that a wrong move (copying instead of transferring, or
// skipping a destruction) shows up as a leak, a double free or a wrong value.
struct Owned {
  // Null stands for an item without a value, which Get reports as -1. The random test uses that to
  // recognise a fresh slot.
  VxInt32* pValue = nullptr;
  Owned() {}
  ~Owned() { Clear(); }
  // With copying deleted, an array operation that copied an item would not compile.
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  void Clear() {
    if (pValue) VxFree(VxMemID_Object, pValue);
    pValue = nullptr;
  }
  // Frees its own value first, then takes the other's and leaves null there, so a value has one
  // owner at a time. io_rOther must be another object, or its value would be freed before it is
  // taken.
  void Transfer(Owned& io_rOther) {
    Clear();
    pValue = io_rOther.pValue;
    io_rOther.pValue = nullptr;
  }
  void Set(VxInt32 in_v) {
    // Allocates on the first call only; later calls overwrite the value in place.
    if (!pValue) pValue = static_cast<VxInt32*>(VxAlloc(VxMemID_Object, sizeof(VxInt32)));
    *pValue = in_v;
  }
  VxInt32 Get() const { return pValue ? *pValue : -1; }
  bool operator==(const Owned& in_rOther) const { return Get() == in_rOther.Get(); }
};
// These items cannot be assigned, so the array has to shift them and move them to new storage
// through Transfer.
typedef VxArray<Owned, const Owned&, VxArrayAllocatorNoAlign<VxMemID_Object>, VxGrowByPolicy_Proportional,
                VxTransferMovePolicy<Owned>>
    OwnedArray;

template <class TArray>
std::vector<VxUInt32> Contents(const TArray& in_rArray) {
  std::vector<VxUInt32> v;
  for (auto it = in_rArray.Begin(); it != in_rArray.End(); ++it) v.push_back(*it);
  return v;
}

// A full array of r items grows to r + r + r / 2 in whole numbers: 2 gives 2 + 2 + 1 = 5, 5 gives
// 12, 12 gives 30 and 30 gives 75. The hybrid array follows the same rule from 8: 8 + 8 + 4 = 20.
TEST_F(VxArrayTest, GrowthSequences) {
  // Proportional: 1, then the reserve plus the reserve and its half.
  {
    UIntArray a;
    std::vector<VxUInt32> seen;
    for (VxUInt32 i = 0; i < 75; ++i) {
      ASSERT_NE(a.AddLast(i), nullptr);
      // Records the capacity only when it changes, so the list holds the growth steps.
      if (seen.empty() || seen.back() != a.Reserved()) seen.push_back(a.Reserved());
    }
    EXPECT_EQ(seen, (std::vector<VxUInt32>{1, 2, 5, 12, 30, 75}));
    EXPECT_EQ(Contents(a).size(), 75u);
    a.Term();
  }
  // Hybrid, N = 8: 8 on the first addition, then 20.
  {
    HybridArray a;
    std::vector<VxUInt32> seen;
    for (VxUInt32 i = 0; i < 20; ++i) {
      ASSERT_NE(a.AddLast(i), nullptr);
      if (seen.empty() || seen.back() != a.Reserved()) seen.push_back(a.Reserved());
    }
    EXPECT_EQ(seen, (std::vector<VxUInt32>{8, 20}));
    a.Term();
  }
}

TEST_F(VxArrayTest, HybridAllocatorKeepsSmallArraysInline) {
  // The counter keeps running, so the checks below use differences from this value.
  const std::uint32_t uCallsBefore = FailingMemHooks::AllocCalls();
  HybridArray a;
  for (VxUInt32 i = 0; i < 8; ++i) a.AddLast(i * 3);
  EXPECT_EQ(FailingMemHooks::AllocCalls() - uCallsBefore, 0u) << "8 items of 4 bytes fit the 32-byte buffer";
  EXPECT_EQ(static_cast<void*>(a.Data()), static_cast<void*>(&a)) << "storage lies inside the array object";

  // Transfer of inline items copies them into the receiver's own buffer.
  HybridArray b;
  // Inline storage cannot be handed over by pointer, as it lies inside a and would go away with
  // it.
  b.Transfer(a);
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(a.Data(), nullptr);
  EXPECT_EQ(static_cast<void*>(b.Data()), static_cast<void*>(&b));
  EXPECT_EQ(Contents(b), (std::vector<VxUInt32>{0, 3, 6, 9, 12, 15, 18, 21}));

  // The ninth item moves the storage out to the heap, keeping the items.
  b.AddLast(24);
  EXPECT_EQ(FailingMemHooks::AllocCalls() - uCallsBefore, 1u);
  EXPECT_NE(static_cast<void*>(b.Data()), static_cast<void*>(&b));
  EXPECT_EQ(Contents(b), (std::vector<VxUInt32>{0, 3, 6, 9, 12, 15, 18, 21, 24}));

  // A heap-backed array transfers by handing its storage over.
  VxUInt32* pHeap = b.Data();
  // The same address afterwards shows that the items were not copied.
  a.Transfer(b);
  EXPECT_EQ(a.Data(), pHeap);
  EXPECT_EQ(a.Length(), 9u);
  a.Term();
  b.Term();
}

// A plug-in allocator that counts its calls, over the memory manager.
class CountingPluginAlloc : public VX::IVxPluginMemAlloc {
 public:
  // The calls that hand out storage raise the counter and Free does not, so m_uCalls shows whether
  // the array went through this allocator. The memory itself comes from one pool, the one Free
  // returns it to.
  void* Malloc(size_t in_uSize, const char*, VxUInt32) override {
    ++m_uCalls;
    return VxAlloc(VxMemID_ProcessingPlugin, in_uSize);
  }
  void Free(void* in_p) override { VxFree(VxMemID_ProcessingPlugin, in_p); }
  void* Malign(size_t in_uSize, VxUInt32 in_uAlign, const char*, VxUInt32) override {
    ++m_uCalls;
    return VxAllocAligned(VxMemID_ProcessingPlugin, in_uSize, in_uAlign);
  }
  void* Realloc(void* in_p, size_t in_uSize, const char*, VxUInt32) override {
    ++m_uCalls;
    return VxRealloc(VxMemID_ProcessingPlugin, in_p, in_uSize);
  }
  void* ReallocAligned(void* in_p, size_t in_uSize, VxUInt32 in_uAlign, const char*, VxUInt32) override {
    ++m_uCalls;
    return VxReallocAligned(VxMemID_ProcessingPlugin, in_p, in_uSize, in_uAlign);
  }
  VxUInt32 m_uCalls = 0;
};

TEST_F(VxArrayTest, AlignedAndPluginAllocators) {
  VxArray<float, float, VxArrayAllocatorAlignedSimd<VxMemID_Processing>> simd;
  for (int i = 0; i < 40; ++i) {
    simd.AddLast((float)i);
    // Checked after every addition, because growth moves the storage and each new block must be
    // aligned again.
    ASSERT_EQ((VxUIntPtr)simd.Data() % 16, 0u);
  }
  EXPECT_EQ(simd[39], 39.0f);
  simd.Term();

  CountingPluginAlloc plugin;
  VxArray<VxUInt32, VxUInt32, VxPluginArrayAllocator> a;
  // The failed addition leaves the array usable: after Init it fills from the start.
  EXPECT_EQ(a.AddLast(1), nullptr) << "no plug-in allocator yet";
  a.Init(&plugin);
  for (VxUInt32 i = 0; i < 10; ++i) a.AddLast(i);
  EXPECT_GE(plugin.m_uCalls, 1u);
  EXPECT_EQ(Contents(a).back(), 9u);
  VxArray<VxUInt32, VxUInt32, VxPluginArrayAllocator> b;
  // The allocator must travel with the storage, since b frees in its Term what a's allocator
  // handed out.
  b.Transfer(a);
  EXPECT_EQ(b.GetAllocator(), &plugin) << "the storage keeps the allocator that made it";
  b.Term();
  a.Term();
}

TEST_F(VxArrayTest, NoGrowRefusesAdditionsAndLateReserve) {
  NoGrowArray a;
  EXPECT_EQ(a.AddLast(1), nullptr) << "nothing reserved: no growth on its own";
  // Reserving is allowed here because the capacity is still zero. It then stays at 4 until an
  // explicit Resize.
  ASSERT_EQ(a.Reserve(4), VX_Success);
  for (VxUInt32 i = 0; i < 4; ++i) EXPECT_NE(a.AddLast(i), nullptr);
  EXPECT_EQ(a.AddLast(4), nullptr);
  EXPECT_EQ(a.Reserve(4), VX_Success) << "already large enough";
  {
    // The recorder catches the asserts raised during its lifetime, so the test can go on and look
    // at them.
    vxtest::AssertRecorder rec;
    EXPECT_EQ(a.Reserve(8), VX_InvalidParameter);
    EXPECT_TRUE(rec.Saw("VxArray calling Reserve() with VxGrowByPolicy_NoGrow is only allowed when reserved size is zero"));
  }
  EXPECT_EQ(a.Reserved(), 4u);
  EXPECT_EQ(Contents(a), (std::vector<VxUInt32>{0, 1, 2, 3}));
  EXPECT_TRUE(a.Resize(6)) << "an explicit resize may set the capacity";
  EXPECT_EQ(a.Reserved(), 6u);
  a.Term();
}

// Random edits against std::vector; the owning item type checks the item-by-item moves.
TEST_F(VxArrayTest, RandomEditsMatchVectorModel) {
  // The fixed seed makes each run repeat the same edits, so a reported step number can be reached
  // again.
  std::mt19937 rng(1234);
  UIntArray plain;
  OwnedArray owned;
  std::vector<VxUInt32> model;
  for (int step = 0; step < 3000; ++step) {
    // 0 and 1 append, 2 inserts, 3 erases, 4 erases by swapping, 5 removes the last item and 6
    // removes by value. Two appends in seven help the arrays grow, and 3 to 5 do nothing while the
    // model is empty.
    VxUInt32 op = rng() % 7;
    // With only 50 values duplicates are common, which tests that Remove takes the first match and
    // no other.
    VxUInt32 value = rng() % 50;
    VxUInt32 len = (VxUInt32)model.size();
    if (op <= 1) {
      ASSERT_NE(plain.AddLast(value), nullptr);
      Owned* p = owned.AddLast();
      ASSERT_NE(p, nullptr);
      p->Set((VxInt32)value);
      model.push_back(value);
    } else if (op == 2) {
      // The range includes len itself, so inserting at the end is covered too.
      VxUInt32 idx = rng() % (len + 1);
      VxUInt32* p = plain.Insert(idx);
      ASSERT_NE(p, nullptr);
      *p = value;
      Owned* po = owned.Insert(idx);
      ASSERT_NE(po, nullptr);
      EXPECT_EQ(po->Get(), -1) << "the inserted slot is a fresh default item";
      po->Set((VxInt32)value);
      model.insert(model.begin() + idx, value);
    } else if (op == 3 && len) {
      VxUInt32 idx = rng() % len;
      plain.Erase(idx);
      owned.Erase(idx);
      model.erase(model.begin() + idx);
    } else if (op == 4 && len) {
      VxUInt32 idx = rng() % len;
      plain.EraseSwap(idx);
      owned.EraseSwap(idx);
      // The last item takes the place of the erased one. This also holds when idx is the last
      // index, where the item is copied onto itself and then dropped.
      model[idx] = model.back();
      model.pop_back();
    } else if (op == 5 && len) {
      plain.RemoveLast();
      owned.RemoveLast();
      model.pop_back();
    } else if (op == 6) {
      auto it = std::find(model.begin(), model.end(), value);
      EXPECT_EQ(plain.Remove(value), it != model.end() ? VX_Success : VX_Fail);
      if (it != model.end()) model.erase(it);
    }
    ASSERT_EQ(Contents(plain), model) << "step " << step;
    // After a removal by value the owned array still holds the removed item, so it cannot be
    // compared yet. The other branch finds the same first match and erases it by index.
    if (op != 6) {
      ASSERT_EQ(owned.Length(), model.size());
      for (VxUInt32 i = 0; i < owned.Length(); ++i) ASSERT_EQ(owned[i].Get(), (VxInt32)model[i]) << "step " << step;
    } else {
      // Keep the owned array in step with the model.
      std::vector<VxUInt32> ownedValues;
      for (VxUInt32 i = 0; i < owned.Length(); ++i) ownedValues.push_back((VxUInt32)owned[i].Get());
      auto it = std::find(ownedValues.begin(), ownedValues.end(), value);
      if (it != ownedValues.end()) owned.Erase((VxUInt32)(it - ownedValues.begin()));
    }
  }
  plain.Term();
  owned.Term();  // leaks of owned items would make the memory manager's Term assert
}

TEST_F(VxArrayTest, EdgeIndexesOfInsertAndEraseSwap) {
  UIntArray a;
  for (VxUInt32 v : {10u, 20u, 30u}) a.AddLast(v);
  *a.Insert(3) = 40;  // index = length appends
  EXPECT_EQ(Contents(a), (std::vector<VxUInt32>{10, 20, 30, 40}));
  {
    vxtest::AssertRecorder rec;
    // The array has 4 items, so 4 would be the last valid index. Index 5 asserts and returns null
    // without changing anything.
    EXPECT_EQ(a.Insert(5), nullptr);
    EXPECT_TRUE(rec.Saw("in_uIndex <= Length()"));
  }
  a.EraseSwap(3);  // the last item only shortens
  EXPECT_EQ(Contents(a), (std::vector<VxUInt32>{10, 20, 30}));
  // The last item, 30, moves into slot 0, so the order is not kept.
  a.EraseSwap(0);
  EXPECT_EQ(Contents(a), (std::vector<VxUInt32>{30, 20}));
  EXPECT_EQ(a.RemoveSwap(99), VX_Fail);
  EXPECT_EQ(*a.Exists(20), 20u);
  EXPECT_EQ(a.Exists(10), nullptr);
  a.Term();
}

TEST_F(VxArrayTest, MisuseAssertsWithoutTouchingForeignMemory) {
  UIntArray a;
  {
    vxtest::AssertRecorder rec;
    // Without items there is nothing to refer to, and the operator still returns a reference, to a
    // zero value.
    VxUInt32& dummy = a[0];
    EXPECT_EQ(dummy, 0u);
    EXPECT_TRUE(rec.Saw("m_pItems"));
    EXPECT_TRUE(rec.Saw("uiIndex < Length()"));
    // Cleared before each misuse, so that the assert seen next belongs to that call.
    rec.Clear();
    a.RemoveLast();
    EXPECT_TRUE(rec.Saw("m_uLength"));
    rec.Clear();
    a.Last();
    EXPECT_TRUE(rec.Saw("m_uLength"));
    rec.Clear();
    a.EraseSwap(0);
    EXPECT_TRUE(rec.Saw("m_pItems != 0 && Length() > 0"));
  }
  a.AddLast(7);
  a.AddLast(8);
  {
    vxtest::AssertRecorder rec;
    EXPECT_EQ(a[5], 8u) << "out of range gives the last item";
    EXPECT_TRUE(rec.Saw("uiIndex < Length()"));
  }
  a.Term();

  // The destructor reports an array that was not terminated (and does not free it).
  alignas(UIntArray) unsigned char storage[sizeof(UIntArray)];
  // Built in raw storage so that the destructor can be called by hand below and does not run again
  // at the end of the scope.
  UIntArray* pArray = new (storage) UIntArray;
  pArray->AddLast(1);
  // Saved now because the destructor leaves the storage allocated, and it has to be freed by hand
  // at the end.
  VxUInt32* pItems = pArray->Data();
  {
    vxtest::AssertRecorder rec;
    pArray->~UIntArray();
    EXPECT_TRUE(rec.Saw("m_pItems == 0"));
    EXPECT_TRUE(rec.Saw("m_uLength == 0"));
    EXPECT_TRUE(rec.Saw("m_ulReserved == 0"));
  }
  VxFree(VxMemID_Object, pItems);
}

TEST_F(VxArrayTest, AllocationFailureLeavesArrayIntact) {
  UIntArray a;
  for (VxUInt32 i = 0; i < 5; ++i) a.AddLast(i);  // reserve 5, full
  const VxUInt32* pBefore = a.Data();

  // From the next allocation on, every one fails until Disarm, so all five calls below meet the
  // failure.
  FailingMemHooks::FailFromCall(1);
  EXPECT_EQ(a.AddLast(5), nullptr);
  EXPECT_EQ(a.Insert(0), nullptr);
  EXPECT_EQ(a.Reserve(100), VX_InsufficientMemory);
  EXPECT_EQ(a.ReserveExtra(1), VX_InsufficientMemory);
  EXPECT_FALSE(a.Resize(10));
  FailingMemHooks::Disarm();
  // The same address, capacity and items show that the old storage is given up only once the new
  // one exists.
  EXPECT_EQ(a.Data(), pBefore);
  EXPECT_EQ(a.Reserved(), 5u);
  EXPECT_EQ(Contents(a), (std::vector<VxUInt32>{0, 1, 2, 3, 4}));

  // Copy into an array that cannot grow reports VX_Fail.
  UIntArray src;
  for (VxUInt32 i = 0; i < 20; ++i) src.AddLast(i);
  FailingMemHooks::FailFromCall(1);
  // 20 items do not fit the capacity of 5, so Copy has to allocate. It reports the general
  // failure, not the lack of memory, and succeeds when repeated with memory available.
  EXPECT_EQ(a.Copy(src), VX_Fail);
  FailingMemHooks::Disarm();
  EXPECT_EQ(a.Copy(src), VX_Success);
  EXPECT_EQ(Contents(a), Contents(src));

  // Growth failure with the item-by-item policy keeps the owned items.
  OwnedArray owned;
  // The capacity goes 1, 2, so after two items the array is full and the third addition must
  // allocate.
  for (VxInt32 i = 0; i < 2; ++i) owned.AddLast()->Set(i);
  FailingMemHooks::FailFromCall(1);
  EXPECT_EQ(owned.AddLast(), nullptr);
  FailingMemHooks::Disarm();
  EXPECT_EQ(owned[0].Get(), 0);
  EXPECT_EQ(owned[1].Get(), 1);

  owned.Term();
  src.Term();
  a.Term();
}

TEST_F(VxArrayTest, TransferAndCopy) {
  UIntArray a, b;
  for (VxUInt32 i = 0; i < 4; ++i) a.AddLast(i);
  b.AddLast(99);
  b.Transfer(a);  // b's own storage is freed first
  EXPECT_EQ(Contents(b), (std::vector<VxUInt32>{0, 1, 2, 3}));
  EXPECT_EQ(a.Length(), 0u);
  EXPECT_EQ(a.Reserved(), 0u);
  EXPECT_EQ(a.Data(), nullptr);
  EXPECT_EQ(a.Copy(b), VX_Success);
  b[0] = 50;
  EXPECT_EQ(Contents(a), (std::vector<VxUInt32>{0, 1, 2, 3})) << "a copy is independent";
  // Shortening drops items from the end and keeps the first ones.
  a.Resize(2);
  EXPECT_EQ(Contents(a), (std::vector<VxUInt32>{0, 1}));
  a.RemoveAll();
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_GE(a.Reserved(), 2u) << "RemoveAll keeps the storage";
  a.Term();
  b.Term();
}

TEST_F(VxArrayTest, KeyArraySetReplacesOrAppends) {
  CVxKeyArray<VxUInt32, VxInt32> ka;
  *ka.Set(5) = 50;
  ka.Set(7, 70);
  ka.Set(5, 55);
  ka.Set(9, 90);
  EXPECT_EQ(ka.Length(), 3u);
  EXPECT_EQ(*ka.Exists(5), 55);
  EXPECT_EQ(ka.Exists(6), nullptr);
  EXPECT_TRUE(ka.Unset(5));
  EXPECT_FALSE(ka.Unset(5));
  ASSERT_EQ(ka.Length(), 2u);
  EXPECT_EQ(ka[0].key, 7u) << "order kept";
  EXPECT_EQ(ka[1].key, 9u);
  FailingMemHooks::FailFromCall(1);
  // New keys need no memory while there is spare capacity. Filling it up first makes sure that key
  // 200 has to allocate and meets the failure.
  for (VxUInt32 k = 100; k < 110 && ka.Length() < ka.Reserved(); ++k) ka.Set(k, 0);
  EXPECT_EQ(ka.Set(200, 1), nullptr);
  FailingMemHooks::Disarm();
  ka.Term();
}

typedef VxSortedKeyArray<VxInt32, MapStruct<VxInt32, VxInt32>> SortedMap;

template <class TSorted>
bool IsSorted(const TSorted& in_r) {
  // Equal neighbours count as sorted, as Add may store a key twice. Empty and one-item arrays pass
  // without a comparison.
  for (VxUInt32 i = 1; i < in_r.Length(); ++i)
    if (in_r[i].key < in_r[i - 1].key) return false;
  return true;
}

TEST_F(VxArrayTest, SortedKeyArrayMatchesMapModel) {
  SortedMap sa;
  // Starts as true so that the check below proves the search wrote false.
  bool bFound = true;
  EXPECT_EQ(sa.BinarySearch(3, bFound), nullptr);
  EXPECT_FALSE(bFound);
  // With nothing stored the index is 0, the place where the key would go.
  EXPECT_EQ(sa.BinarySearchIndex(3, bFound), 0u);
  sa.Set(3)->item = 30;  // appended to the empty array
  EXPECT_EQ(sa.Length(), 1u);

  std::mt19937 rng(99);
  std::map<VxInt32, VxInt32> model{{3, 30}};
  for (int step = 0; step < 4000; ++step) {
    // Keys run from -100 to 99. The cast comes before the subtraction, which would wrap around in
    // unsigned numbers.
    VxInt32 key = (VxInt32)(rng() % 200) - 100;
    if (rng() % 3) {
      bool bExisted;
      MapStruct<VxInt32, VxInt32>* p = sa.Set(key, bExisted);
      ASSERT_NE(p, nullptr);
      // Compared before the model takes the key, or the model would report each key as present.
      EXPECT_EQ(bExisted, model.count(key) == 1);
      p->item = step;
      model[key] = step;
    } else {
      EXPECT_EQ(sa.Unset(key), model.erase(key) == 1);
    }
    // Probes run from -110 to 109, past both ends of the keys, so LowerBounds must also give the
    // first item and End.
    VxInt32 probe = (VxInt32)(rng() % 220) - 110;
    auto* pItem = sa.Exists(probe);
    auto it = model.find(probe);
    ASSERT_EQ(pItem != nullptr, it != model.end());
    if (pItem) {
      EXPECT_EQ(pItem->item, it->second);
    }
    // LowerBounds agrees with std::lower_bound.
    auto lb = model.lower_bound(probe);
    // The first item whose key is not less than the probe, or End when all keys are smaller.
    auto itLb = sa.LowerBounds(probe);
    if (lb == model.end()) {
      EXPECT_EQ(itLb, sa.End());
    } else {
      EXPECT_EQ(itLb->key, lb->first);
    }
  }
  ASSERT_EQ(sa.Length(), model.size());
  EXPECT_TRUE(IsSorted(sa));
  VxUInt32 i = 0;
  for (auto& kv : model) {
    EXPECT_EQ(sa[i].key, kv.first);
    EXPECT_EQ(sa[i].item, kv.second);
    ++i;
  }
  sa.Term();
}

TEST_F(VxArrayTest, SortedKeyArrayAddKeepsDuplicatesAndReSorts) {
  SortedMap sa;
  for (VxInt32 k : {5, 1, 5, 3, 5}) sa.Add(k)->item = k * 10;
  EXPECT_EQ(sa.Length(), 5u);
  EXPECT_TRUE(IsSorted(sa));

  // Change keys in place, then re-sort; compare with std::sort of the same keys.
  std::mt19937 rng(5);
  // These keys lie above those already stored, so they go to the end and make 45 items in all.
  for (VxInt32 k = 0; k < 40; ++k) sa.Set(100 + k)->item = k;
  std::vector<std::pair<VxInt32, VxInt32>> expected;
  for (VxUInt32 j = 0; j < sa.Length(); ++j) {
    // Writing keys directly breaks the order the searches rely on, so nothing may look up a key
    // before the re-sort.
    sa[j].key = (VxInt32)(rng() % 30);
    expected.push_back({sa[j].key, sa[j].item});
  }
  sa.ReSortArray();
  EXPECT_TRUE(IsSorted(sa));
  std::vector<std::pair<VxInt32, VxInt32>> got;
  for (VxUInt32 j = 0; j < sa.Length(); ++j) got.push_back({sa[j].key, sa[j].item});
  // 45 items share 30 possible keys, and items of equal keys may come out in any order. Sorting
  // both lists by key and item makes them comparable.
  std::sort(expected.begin(), expected.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected) << "every item survives the re-sort";

  sa.Swap(&sa[0], &sa[1]);
  sa.Term();
}

// A priority order: larger keys first.
struct Descending {
  // Reversing this comparison alone turns the order round. Equal must agree with it, as it decides
  // which keys count as duplicates.
  static bool Lesser(const VxInt32& a, const VxInt32& b) { return a > b; }
  static bool Equal(const VxInt32& a, const VxInt32& b) { return a == b; }
};

TEST_F(VxArrayTest, ComparePolicyGivesTheOrder) {
  VxSet<VxInt32, VxArrayAllocatorNoAlign<VxMemID_Object>, VxGrowByPolicy_Proportional, VxAssignmentMovePolicy<VxInt32>,
        Descending>
      s;
  for (VxInt32 v : {4, 9, 1, 9, 6}) s.Set(v);
  std::vector<VxInt32> got(s.Data(), s.Data() + s.Length());
  // The second 9 is not stored again, so five calls leave four items.
  EXPECT_EQ(got, (std::vector<VxInt32>{9, 6, 4, 1}));
  s.Term();
}

// The 16 bytes hold two 64-bit values inline, so a third one moves the set to the heap.
typedef VxSet<VxUInt64, VxHybridAllocator<16, 8, VxMemID_GameObject>> IDSet;

template <class TSet>
void Fill(TSet& io_set, std::initializer_list<VxUInt64> in_values) {
  // Goes through Set, so the set is ordered and without duplicates whatever order the values come
  // in.
  for (VxUInt64 v : in_values) io_set.Set(v);
}
template <class TSet>
std::vector<VxUInt64> SetContents(const TSet& in_set) {
  return std::vector<VxUInt64>(in_set.Data(), in_set.Data() + in_set.Length());
}

TEST_F(VxArrayTest, SetUnionAndIntersectionCases) {
  struct Case {
    // The inputs of a case, then the expected results. The cases cover sets that overlap, are
    // equal, have nothing in common or are empty on either side.
    std::initializer_list<VxUInt64> a, b;
    std::vector<VxUInt64> unionAB, interAB;
  } cases[] = {
      {{1, 3}, {2, 3}, {1, 2, 3}, {3}},
      {{1, 2, 3}, {2, 3, 4}, {1, 2, 3, 4}, {2, 3}},
      {{}, {5}, {5}, {}},
      {{5}, {}, {5}, {}},
      {{1, 2}, {1, 2}, {1, 2}, {1, 2}},
      {{1, 4, 7}, {2, 5, 8}, {1, 2, 4, 5, 7, 8}, {}},
  };
  for (const Case& c : cases) {
    IDSet a, b, a2;
    Fill(a, c.a);
    // A second copy of the first set, because both operations write their result into their first
    // argument.
    Fill(a2, c.a);
    Fill(b, c.b);
    EXPECT_TRUE(VxUnion(a, b));
    EXPECT_EQ(SetContents(a), c.unionAB);
    VxIntersection(a2, b);
    EXPECT_EQ(SetContents(a2), c.interAB);
    a.Term();
    a2.Term();
    b.Term();
  }
}

TEST_F(VxArrayTest, SetOperationsMatchStdAlgorithms) {
  std::mt19937 rng(77);
  for (int round = 0; round < 200; ++round) {
    IDSet a, b;
    std::vector<VxUInt64> va, vb;
    // Up to 11 draws from 30 values: repeated draws make a set shorter than n, and the sizes fall
    // on both sides of the two inline items.
    for (VxUInt32 n = rng() % 12; n > 0; --n) a.Set(rng() % 30);
    for (VxUInt32 n = rng() % 12; n > 0; --n) b.Set(rng() % 30);
    // Taken before the union overwrites a. The standard algorithms need sorted input, which the
    // sets provide.
    va = SetContents(a);
    vb = SetContents(b);
    std::vector<VxUInt64> u, in;
    std::set_union(va.begin(), va.end(), vb.begin(), vb.end(), std::back_inserter(u));
    std::set_intersection(va.begin(), va.end(), vb.begin(), vb.end(), std::back_inserter(in));
    IDSet i;
    // The intersection needs the first set as it was, so it is rebuilt from the saved values.
    for (VxUInt64 v : va) i.Set(v);
    ASSERT_TRUE(VxUnion(a, b));
    EXPECT_EQ(SetContents(a), u);
    VxIntersection(i, b);
    EXPECT_EQ(SetContents(i), in);
    a.Term();
    b.Term();
    i.Term();
  }
}

TEST_F(VxArrayTest, UnionFailureLeavesFirstSetUnchanged) {
  IDSet a, b;
  Fill(a, {1, 5});
  Fill(b, {2, 3, 4});  // the union needs 5 items: beyond the 2 inline ones
  FailingMemHooks::FailFromCall(1);
  // The failure is reported by the return value, and it must come before any item of a has been
  // moved or overwritten.
  EXPECT_FALSE(VxUnion(a, b));
  FailingMemHooks::Disarm();
  EXPECT_EQ(SetContents(a), (std::vector<VxUInt64>{1, 5}));
  a.Term();
  b.Term();
}

}  // namespace
