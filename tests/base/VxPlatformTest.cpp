// Bits, memory helpers, time, spinning and atomics of the platform layer.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/VxPlatform.h"

namespace {
VxUInt32 ReferencePopCount(VxUInt32 v) {
  VxUInt32 n = 0;
  for (int i = 0; i < 32; ++i) n += (v >> i) & 1u;
  return n;
}
VxUInt32 ReferenceLowestBit(VxUInt32 v) {
  for (VxUInt32 i = 0; i < 32; ++i)
    if (v & (1u << i)) return i;
  return 64;
}
double SteadyMs(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
}  // namespace

TEST(VxPlatformBits, PopCountAndBitScanForward) {
  const VxUInt32 values[] = {0u, 1u, 2u, 0x50u, 0x80000000u, 0xFFFFFFFFu, 0x12345678u, 0x00F00000u, 0xDEADBEEFu};
  for (VxUInt32 v : values) {
    EXPECT_EQ(ReferencePopCount(v), VXPLATFORM::VxPopCount(v)) << std::hex << v;
    EXPECT_EQ(ReferenceLowestBit(v), VXPLATFORM::VxBitScanForward(v)) << std::hex << v;
  }
  EXPECT_EQ(64u, VXPLATFORM::VxBitScanForward(0));
  EXPECT_EQ(31u, VXPLATFORM::VxBitScanForward(0x80000000u));
}

TEST(VxPlatformBits, MemoryHelpersAndMax) {
  char buf[16] = "abcdefghij";
  VXPLATFORM::VxMemMove(buf + 2, buf, 5);  // overlapping
  EXPECT_STREQ("ababcdehij", buf);
  VXPLATFORM::VxMemSet(buf, 'x', 3);
  EXPECT_STREQ("xxxbcdehij", buf);
  char dst[4] = {};
  VXPLATFORM::VxMemCpy(dst, "xyz", 4);
  EXPECT_STREQ("xyz", dst);

  // On a tie the second argument is the answer.
  struct Keyed {
    int key;
    int tag;
    bool operator>(const Keyed& o) const { return key > o.key; }
  };
  const Keyed a{1, 1}, b{1, 2}, c{3, 3};
  EXPECT_EQ(2, VxTemplMax(a, b).tag);
  EXPECT_EQ(3, VxTemplMax(c, a).tag);
  EXPECT_EQ(3, VxTemplMax(a, c).tag);
}

// The C heap's block size as the memory statistics charge it: at least what was asked, and the
// same block's size however often it is asked; none for no block.
TEST(VxPlatformBits, MallocUsableSizeCoversTheRequest) {
  EXPECT_EQ(0u, VXPLATFORM::VxMallocUsableSize(nullptr));
  for (size_t uSize : {size_t(1), size_t(24), size_t(1000), size_t(1) << 20}) {
    void* p = std::malloc(uSize);
    ASSERT_NE(nullptr, p);
    const size_t uUsable = VXPLATFORM::VxMallocUsableSize(p);
    EXPECT_GE(uUsable, uSize);
    EXPECT_EQ(uUsable, VXPLATFORM::VxMallocUsableSize(p));
    std::memset(p, 0xA5, uUsable);  // all of it is the block's (ASan would say otherwise)
    std::free(p);
  }
}

TEST(VxPlatformTime, FrequencyIsNanosecondTickAndRatioIsUsableBeforeUpdate) {
  // Before any update the ratio already holds the 1 ns tick: 1e6 ticks per millisecond.
  EXPECT_FLOAT_EQ(1.0e6f, VXPLATFORM::g_fFreqRatio);
  VxInt64 iFreq = 0;
  VXPLATFORM::PerformanceFrequency(&iFreq);
  EXPECT_EQ(1000000000LL, iFreq);
  VXPLATFORM::UpdatePerformanceFrequency();
  EXPECT_FLOAT_EQ(1.0e6f, VXPLATFORM::g_fFreqRatio);
}

TEST(VxPlatformTime, ElapsedMatchesSteadyClock) {
  VxInt64 iStart, iEnd;
  const auto t0 = std::chrono::steady_clock::now();
  VXPLATFORM::PerformanceCounter(&iStart);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  VXPLATFORM::PerformanceCounter(&iEnd);
  const double dReference = SteadyMs(std::chrono::steady_clock::now() - t0);
  const VxReal32 fElapsed = VXPLATFORM::Elapsed(iEnd, iStart);
  EXPECT_GE(fElapsed, 20.0f);
  EXPECT_LE(fElapsed, dReference + 0.5);
  EXPECT_FLOAT_EQ(1.5f, VXPLATFORM::Elapsed(2500000, 1000000));
}

TEST(VxPlatformSpin, LimitedSpinGivesUpAfterAboutTenMicroseconds) {
  volatile VxInt32 cell = 1;
  const auto t0 = std::chrono::steady_clock::now();
  VXPLATFORM::VxLimitedSpinForZero(&cell);
  const double dMs = SteadyMs(std::chrono::steady_clock::now() - t0);
  EXPECT_GE(dMs, 0.01);
  EXPECT_LT(dMs, 50.0);  // bounded (generous for loaded machines)

  cell = 0;
  VXPLATFORM::VxLimitedSpinForZero(&cell);  // returns at once
  VXPLATFORM::VxSpinWaitForZero(&cell);
}

TEST(VxPlatformSpin, LimitedSpinToAcquire) {
  volatile VxInt32 cell = -1;
  EXPECT_TRUE(VXPLATFORM::VxLimitedSpinToAcquire(&cell, 0, -1));
  EXPECT_EQ(0, cell);

  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(VXPLATFORM::VxLimitedSpinToAcquire(&cell, 0, -1));  // held: gives up
  EXPECT_GE(SteadyMs(std::chrono::steady_clock::now() - t0), 0.01);
  EXPECT_EQ(0, cell);
}

TEST(VxPlatformSpinConcurrency, SpinWaitReturnsWhenAnotherThreadClearsTheCell) {
  volatile VxInt32 cell = 1;
  // The clock starts before the clearer exists, so it cannot have slept part of its 5 ms first.
  const auto t0 = std::chrono::steady_clock::now();
  std::thread clearer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    VXPLATFORM::VxAtomicStore32(&cell, 0);
  });
  VXPLATFORM::VxSpinWaitForZero(&cell);
  EXPECT_EQ(0, VXPLATFORM::VxAtomicLoad32(&cell));
  EXPECT_GE(SteadyMs(std::chrono::steady_clock::now() - t0), 4.0);
  clearer.join();
}

// The join's wait: whether the clear comes during the spin phase or after it (no spins at all),
// the waiter returns and sees what the clearing thread wrote before its clear (a plain payload,
// which a wait without acquire ordering would race on).
TEST(VxPlatformSpinConcurrency, SpinYieldWaitReturnsAndSeesWritesBeforeTheClear) {
  for (VxUInt32 uSpins : {0u, 1u, 4096u, 1000000000u}) {
    SCOPED_TRACE(uSpins);
    volatile VxInt32 cell = 1;
    VxUInt32 payload = 0;
    const auto t0 = std::chrono::steady_clock::now();
    std::thread clearer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      payload = 0xC0FFEEu;
      VXPLATFORM::VxAtomicStore32(&cell, 0);
    });
    VXPLATFORM::VxSpinYieldWaitForZero(&cell, uSpins);
    EXPECT_EQ(0xC0FFEEu, payload);
    EXPECT_GE(SteadyMs(std::chrono::steady_clock::now() - t0), 2.0);
    clearer.join();
    VXPLATFORM::VxSpinYieldWaitForZero(&cell, uSpins);  // already zero: returns at once
  }
}

TEST(VxPlatformSpinConcurrency, LimitedSpinToAcquireSucceedsWhenReleasedInTime) {
  volatile VxInt32 cell = 0;
  std::thread releaser([&] { VXPLATFORM::VxAtomicStore32(&cell, -1); });
  releaser.join();
  EXPECT_TRUE(VXPLATFORM::VxLimitedSpinToAcquire(&cell, 0, -1));
}

TEST(VxAtomic, ResultsOfEachOperation) {
  volatile VxInt32 i32 = 5;
  volatile VxInt64 i64 = 1LL << 40;
  void* volatile ptr = nullptr;
  int a = 0, b = 0;

  EXPECT_EQ(6, VXPLATFORM::VxAtomicInc32(&i32));
  EXPECT_EQ(5, VXPLATFORM::VxAtomicDec32(&i32));
  EXPECT_EQ(15, VXPLATFORM::VxAtomicAdd32(&i32, 10));
  EXPECT_EQ(12, VXPLATFORM::VxAtomicSub32(&i32, 3));
  EXPECT_EQ(12 & 6, VXPLATFORM::VxAtomicAnd32(&i32, 6));
  EXPECT_EQ(4 | 9, VXPLATFORM::VxAtomicOr32(&i32, 9));
  EXPECT_EQ(13, VXPLATFORM::VxAtomicExchange32(&i32, 7));
  EXPECT_EQ(7, VXPLATFORM::VxAtomicLoad32(&i32));
  EXPECT_FALSE(VXPLATFORM::VxAtomicCas32(&i32, 1, 8));  // not the expected value: unchanged
  EXPECT_EQ(7, i32);
  EXPECT_TRUE(VXPLATFORM::VxAtomicCas32(&i32, 1, 7));
  EXPECT_EQ(1, i32);
  VXPLATFORM::VxAtomicStore32(&i32, -3);
  EXPECT_EQ(-3, VXPLATFORM::VxAtomicLoad32(&i32));

  EXPECT_EQ((1LL << 40) + 1, VXPLATFORM::VxAtomicInc64(&i64));
  EXPECT_EQ((1LL << 40) + 11, VXPLATFORM::VxAtomicAdd64(&i64, 10));
  EXPECT_EQ(11, VXPLATFORM::VxAtomicSub64(&i64, 1LL << 40));
  EXPECT_FALSE(VXPLATFORM::VxAtomicCas64(&i64, 0, 12));
  EXPECT_TRUE(VXPLATFORM::VxAtomicCas64(&i64, 1LL << 50, 11));
  EXPECT_EQ(1LL << 50, VXPLATFORM::VxAtomicLoad64(&i64));
  VXPLATFORM::VxAtomicStore64(&i64, -1);
  EXPECT_EQ(-1, i64);

  EXPECT_EQ(nullptr, VXPLATFORM::VxAtomicExchangePtr(&ptr, &a));
  EXPECT_FALSE(VXPLATFORM::VxAtomicCasPtr(&ptr, &b, nullptr));
  EXPECT_TRUE(VXPLATFORM::VxAtomicCasPtr(&ptr, &b, &a));
  EXPECT_EQ(&b, VXPLATFORM::VxAtomicLoadPtr(&ptr));
  VXPLATFORM::VxAtomicStorePtr(&ptr, nullptr);
  EXPECT_EQ(nullptr, ptr);
}

TEST(VxAtomicConcurrency, ConcurrentIncrementsAndCasLoopsLoseNothing) {
  volatile VxInt32 counter = 0;
  volatile VxInt64 total = 0;
  volatile VxInt32 bits = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10000; ++i) {
        VXPLATFORM::VxAtomicInc32(&counter);
        VXPLATFORM::VxAtomicAdd64(&total, i);
        // A hand-written CAS loop, as callers build on VxAtomicCas32.
        VxInt32 old;
        do {
          old = VXPLATFORM::VxAtomicLoad32(&bits);
        } while (!VXPLATFORM::VxAtomicCas32(&bits, old | (1 << t), old));
      }
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(40000, counter);
  EXPECT_EQ(4LL * (9999LL * 10000LL / 2), total);
  EXPECT_EQ(0xF, bits);
}
