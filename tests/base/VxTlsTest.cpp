// Thread-local storage slots: handles, generations and per-thread values. The slot table is
// process-wide with 4 slots, so every test frees what it allocates.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/VxPlatform.h"
#include "base/VxTls.h"
#include "support/AssertRecorder.h"

using VXPLATFORM::VxTlsSlot;

namespace {
constexpr VxUInt32 kBit31 = 0x80000000u;

// Exits 0 when the first handles of a fresh process follow the generation rule, else 1.
void CheckFirstHandlesOfFreshProcess() {
  VxTlsSlot h0 = 0, h1 = 0, h0b = 0;
  bool bOk = VXPLATFORM::VxTlsAllocateSlot(&h0) == 0 && VXPLATFORM::VxTlsAllocateSlot(&h1) == 0;
  bOk = bOk && h0 == (kBit31 | 256u) && h1 == (kBit31 | 128u | 1u);
  int value = 0;
  VXPLATFORM::VxTlsSetValue(h0, &value);
  VXPLATFORM::VxTlsFreeSlot(h0);
  bOk = bOk && VXPLATFORM::VxTlsAllocateSlot(&h0b) == 0 && h0b == (kBit31 | 384u);
  bOk = bOk && VXPLATFORM::VxTlsGetValue(h0) == nullptr && VXPLATFORM::VxTlsGetValue(h0b) == nullptr;
  VXPLATFORM::VxTlsFreeSlot(h0b);
  VXPLATFORM::VxTlsFreeSlot(h1);
  if (!bOk) std::fprintf(stderr, "handles %x %x %x\n", h0, h1, h0b);
  std::exit(bOk ? 0 : 1);
}
}  // namespace

TEST(VxTls, FirstHandlesOfAProcessCarryTheInitialGenerations) {
  // A fresh process (the death-test child re-runs this binary) sees the table's initial state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CheckFirstHandlesOfFreshProcess(), ::testing::ExitedWithCode(0), "");
}

TEST(VxTls, ReallocatedSlotGetsNextGenerationAndStaleHandleIsDead) {
  VxTlsSlot h = 0, h2 = 0;
  ASSERT_EQ(0, VXPLATFORM::VxTlsAllocateSlot(&h));
  EXPECT_NE(0u, h & kBit31);
  int a = 1, b = 2;
  EXPECT_EQ(nullptr, VXPLATFORM::VxTlsGetValue(h));  // nothing set yet in this thread
  VXPLATFORM::VxTlsSetValue(h, &a);
  EXPECT_EQ(&a, VXPLATFORM::VxTlsGetValue(h));
  VXPLATFORM::VxTlsFreeSlot(h);
  EXPECT_EQ(nullptr, VXPLATFORM::VxTlsGetValue(h));

  // Allocation takes the lowest free slot: the same one, one generation (128) up.
  ASSERT_EQ(0, VXPLATFORM::VxTlsAllocateSlot(&h2));
  EXPECT_EQ(h & 0x7Fu, h2 & 0x7Fu);
  EXPECT_EQ(((h & 0x7FFFFF80u) + 128u) | (h & 0x7Fu) | kBit31, h2);
  // The value set under the old generation is not seen through the new handle, and the stale
  // handle neither reads nor writes.
  EXPECT_EQ(nullptr, VXPLATFORM::VxTlsGetValue(h2));
  VXPLATFORM::VxTlsSetValue(h, &b);
  EXPECT_EQ(nullptr, VXPLATFORM::VxTlsGetValue(h));
  EXPECT_EQ(nullptr, VXPLATFORM::VxTlsGetValue(h2));
  // Freeing a stale handle leaves the new owner alone.
  {
    vxtest::AssertRecorder rec;
    VXPLATFORM::VxTlsFreeSlot(h);
    EXPECT_EQ(0u, rec.Count());
  }
  VXPLATFORM::VxTlsSetValue(h2, &b);
  EXPECT_EQ(&b, VXPLATFORM::VxTlsGetValue(h2));
  VXPLATFORM::VxTlsFreeSlot(h2);
}

TEST(VxTls, ExhaustionReturnsMinusOneAndBadHandlesAreHarmless) {
  std::vector<VxTlsSlot> handles;
  {
    vxtest::AssertRecorder rec;
    VxTlsSlot h = 0;
    while (VXPLATFORM::VxTlsAllocateSlot(&h) == 0) {
      handles.push_back(h);
      ASSERT_LE(handles.size(), VxTls::kMaxTlsSlots);
    }
    EXPECT_TRUE(rec.Saw("!\"System ran out of tls slots! VxTls::kMaxTlsSlots should be increased.\""));
    EXPECT_EQ(1u, rec.Count());
  }
  EXPECT_FALSE(handles.empty());
  {
    vxtest::AssertRecorder rec;
    int v = 0;
    for (VxTlsSlot bad : {0u, 0x7Fu, kBit31 | 0x7Fu, kBit31 | 4u}) {
      VXPLATFORM::VxTlsSetValue(bad, &v);
      EXPECT_EQ(nullptr, VXPLATFORM::VxTlsGetValue(bad));
      VXPLATFORM::VxTlsFreeSlot(bad);
    }
    EXPECT_EQ(4u, rec.Count());
  }
  for (VxTlsSlot h : handles) VXPLATFORM::VxTlsFreeSlot(h);
  VxTlsSlot h = 0;
  ASSERT_EQ(0, VXPLATFORM::VxTlsAllocateSlot(&h));
  VXPLATFORM::VxTlsFreeSlot(h);
}

TEST(VxTlsConcurrency, EachThreadSeesOnlyItsOwnValue) {
  VxTlsSlot h = 0;
  ASSERT_EQ(0, VXPLATFORM::VxTlsAllocateSlot(&h));
  int mine = 0;
  VXPLATFORM::VxTlsSetValue(h, &mine);
  std::vector<std::thread> threads;
  std::vector<int> values(4);
  std::vector<int> ok(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      bool bOk = VXPLATFORM::VxTlsGetValue(h) == nullptr;  // a new thread starts empty
      for (int i = 0; i < 1000; ++i) {
        VXPLATFORM::VxTlsSetValue(h, &values[t]);
        bOk = bOk && VXPLATFORM::VxTlsGetValue(h) == &values[t];
      }
      ok[t] = bOk ? 1 : 0;
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(std::vector<int>(4, 1), ok);
  EXPECT_EQ(&mine, VXPLATFORM::VxTlsGetValue(h));
  VXPLATFORM::VxTlsFreeSlot(h);
}

TEST(VxTlsConcurrency, ConcurrentAllocationsNeverShareASlot) {
  for (int round = 0; round < 20; ++round) {
    VxTlsSlot handles[2] = {0, 0};
    VxInt32 results[2] = {-1, -1};
    std::thread a([&] { results[0] = VXPLATFORM::VxTlsAllocateSlot(&handles[0]); });
    std::thread b([&] { results[1] = VXPLATFORM::VxTlsAllocateSlot(&handles[1]); });
    a.join();
    b.join();
    ASSERT_EQ(0, results[0]);
    ASSERT_EQ(0, results[1]);
    EXPECT_NE(handles[0] & 0x7Fu, handles[1] & 0x7Fu);
    VXPLATFORM::VxTlsFreeSlot(handles[0]);
    VXPLATFORM::VxTlsFreeSlot(handles[1]);
  }
}
