/*
 * Checks the C heap hook functions by calling them directly, with 0 as the memory ID throughout.
 * Blocks are filled with a byte pattern, reallocated and compared, so lost contents show up as
 * well as a misaligned address. Other cases pin down refused alignments, zero sizes, null pointers
 * and the reserved-byte counter, and the last one checks which settings fields receive the hooks.
 * A successful reallocation takes over the old block, so just the newest pointer is freed.
 */
#include "memory/VxCrtMemHooks.h"

#include <malloc.h>

#include <cstring>

#include <gtest/gtest.h>

using namespace VX::MemoryMgr;

namespace {
// The mask works for powers of two: with a = 64 it keeps the low six address bits, which must be
// zero.
bool IsAligned(void* p, size_t a) { return (reinterpret_cast<VxUIntPtr>(p) & (a - 1)) == 0; }
// The bytes run 7, 38, 69 and so on, repeating after 256, so neighbouring bytes differ and a
// shifted copy is noticed.
void Fill(void* p, size_t n) {
  for (size_t i = 0; i < n; ++i) static_cast<unsigned char*>(p)[i] = (unsigned char)(i * 31 + 7);
}
bool Holds(const void* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (static_cast<const unsigned char*>(p)[i] != (unsigned char)(i * 31 + 7)) return false;
  return true;
}
}  // namespace

TEST(VxCrtMemHooks, AlignedAllocationAndReallocationKeepAlignmentAndContents) {
  const VxUInt32 alignments[] = {0, 1, 2, 8, 16, 32, 64, 256, 4096};
  const size_t sizes[] = {1, 100, 5000, 70000};
  for (VxUInt32 a : alignments) {
    // Requests below pointer size are held to pointer alignment: with 8-byte pointers, 0, 1 and 2
    // all count as 8.
    const size_t eff = a < sizeof(void*) ? sizeof(void*) : a;
    for (size_t n : sizes) {
      SCOPED_TRACE(testing::Message() << "align " << a << " size " << n);
      void* p = VxCrtMalign(0, n, a);
      ASSERT_NE(p, nullptr);
      EXPECT_TRUE(IsAligned(p, eff));
      EXPECT_GE(VxCrtSizeOfMemory(0, p), n);
      Fill(p, n);
      // Grow, then shrink: the common prefix survives and the alignment holds each time.
      void* q = VxCrtReallocAligned(0, p, n * 3 + 1, a);
      ASSERT_NE(q, nullptr);
      EXPECT_TRUE(IsAligned(q, eff));
      EXPECT_TRUE(Holds(q, n));
      void* r = VxCrtReallocAligned(0, q, n / 2 + 1, a);
      ASSERT_NE(r, nullptr);
      EXPECT_TRUE(IsAligned(r, eff));
      EXPECT_TRUE(Holds(r, n / 2 + 1));
      VxCrtFree(0, r);
    }
  }
}

TEST(VxCrtMemHooks, BadAlignmentFailsWithoutTouchingTheBlock) {
  // 24 is not a power of two, and neither is 48 below.
  EXPECT_EQ(VxCrtMalign(0, 64, 24), nullptr);
  void* p = VxCrtMalloc(0, 64);
  ASSERT_NE(p, nullptr);
  Fill(p, 64);
  EXPECT_EQ(VxCrtReallocAligned(0, p, 128, 48), nullptr);
  EXPECT_TRUE(Holds(p, 64));
  // The refused reallocation left p with the caller, so it is still freed here.
  VxCrtFree(0, p);
}

TEST(VxCrtMemHooks, ZeroSizesGiveValidBlocks) {
  void* p = VxCrtMalloc(0, 0);
  ASSERT_NE(p, nullptr);
  void* q = VxCrtRealloc(0, p, 0);  // must not free behind the caller's back
  ASSERT_NE(q, nullptr);
  VxCrtFree(0, q);
  void* r = VxCrtReallocAligned(0, nullptr, 0, 64);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(IsAligned(r, 64));
  VxCrtFree(0, r);
  VxCrtFree(0, nullptr);
  EXPECT_EQ(VxCrtSizeOfMemory(0, nullptr), 0u);
}

TEST(VxCrtMemHooks, ReservedBytesFollowLiveBlocks) {
  const size_t base = VxCrtTotalReservedMemorySize();
  void* a = VxCrtMalloc(0, 1000);
  void* b = VxCrtMalign(0, 3000, 512);
  ASSERT_TRUE(a && b);
  // The counter moves by what the heap really handed out, which can exceed the 1000 and 3000 bytes
  // requested.
  EXPECT_EQ(VxCrtTotalReservedMemorySize(), base + malloc_usable_size(a) + malloc_usable_size(b));
  a = VxCrtRealloc(0, a, 50000);
  b = VxCrtReallocAligned(0, b, 9000, 512);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(VxCrtTotalReservedMemorySize(), base + malloc_usable_size(a) + malloc_usable_size(b));
  VxCrtFree(0, a);
  VxCrtFree(0, b);
  EXPECT_EQ(VxCrtTotalReservedMemorySize(), base);
}

TEST(VxCrtMemHooks, GetCrtHooksFillsTheTenHookFieldsOnly) {
  VxMemSettings s;
  GetDefaultSettings(s);
  // A marker value: it must still be there after GetCrtHooks, showing that fields other than the
  // hooks are left alone.
  s.uMemoryLimit = 77;
  GetCrtHooks(s);
  EXPECT_EQ(s.pfMalloc, &VxCrtMalloc);
  EXPECT_EQ(s.pfMalign, &VxCrtMalign);
  EXPECT_EQ(s.pfRealloc, &VxCrtRealloc);
  EXPECT_EQ(s.pfReallocAligned, &VxCrtReallocAligned);
  EXPECT_EQ(s.pfFree, &VxCrtFree);
  EXPECT_EQ(s.pfTotalReservedMemorySize, &VxCrtTotalReservedMemorySize);
  EXPECT_EQ(s.pfSizeOfMemory, &VxCrtSizeOfMemory);
  EXPECT_EQ(s.pfInitForThread, nullptr);
  EXPECT_EQ(s.uMemoryLimit, 77u);
  EXPECT_EQ(s.pfAllocVM, &VXPLATFORM::AllocVM);
}
