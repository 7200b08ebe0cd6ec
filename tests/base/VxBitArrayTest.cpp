// CVxBitArray: bit operations checked against plain word arithmetic.
#include <gtest/gtest.h>

#include <random>

#include "base/VxBitArray.h"
#include "support/AssertRecorder.h"

namespace {

// Every operation is applied both to the array and to a plain 64-bit model. The seed is fixed, so
// a failure comes back at the same step. Indexes stay below 64, which keeps each shift of the
// model defined.
TEST(VxBitArrayTest, OperationsMatchWordArithmetic) {
  std::mt19937_64 rng(11);
  CVxBitArray<VxUInt64> bits;
  VxUInt64 model = 0;
  for (int step = 0; step < 2000; ++step) {
    VxUInt32 index = (VxUInt32)(rng() % 64);
    switch (rng() % 5) {
      case 0: bits.SetBit(index); model |= 1ull << index; break;
      case 1: bits.UnsetBit(index); model &= ~(1ull << index); break;
      case 2: {
        bool b = rng() % 2;
        bits.Set(index, b);
        model = b ? (model | (1ull << index)) : (model & ~(1ull << index));
        break;
      }
      case 3: {
        VxUInt64 mask = rng();
        bool b = rng() % 2;
        bits.Mask(mask, b);
        model = b ? (model | mask) : (model & ~mask);
        break;
      }
      default: {
        CVxBitArray<VxUInt64> other(rng());
        VxUInt64 o = other.Word();
        if (rng() % 2) { bits |= other; model |= o; } else { bits &= other; model &= o; }
      }
    }
    ASSERT_EQ(bits.Word(), model);
    ASSERT_EQ(bits.IsSet(index), ((model >> index) & 1) != 0);
    ASSERT_EQ(bits.IsEmpty(), model == 0);
  }
  CVxBitArray<VxUInt64> inv = ~bits;
  EXPECT_EQ(inv.Word(), ~model);
  // A word ORed with its complement has every bit set, whatever the random steps left in it.
  EXPECT_EQ((inv | bits).Word(), ~0ull);
  EXPECT_TRUE(inv != bits);
  CVxBitArray<VxUInt64> copy;
  copy = bits;
  EXPECT_TRUE(copy == bits);
  bits.ClearBits();
  EXPECT_TRUE(bits.IsEmpty());
}

TEST(VxBitArrayTest, OffsetAndOutOfWordIndexes) {
  CVxBitArray<VxUInt32, 4> bits;  // indexes 4..35
  bits.SetBit(4);
  bits.SetBit(35);
  // With an offset of 4, index 4 lands on bit 0 and index 35 on bit 31, giving 0x1 | 0x80000000.
  EXPECT_EQ(bits.Word(), 0x80000001u);
  bits.SetBit(36);  // beyond the word: nothing
  EXPECT_EQ(bits.Word(), 0x80000001u);
  vxtest::AssertRecorder rec;
  // Index 2 lies below the offset, so the query asserts and answers false, whereas index 36 above
  // was ignored.
  EXPECT_FALSE(bits.IsSet(2));
  EXPECT_TRUE(rec.Saw("((int)in_BitIndex) >= SHIFT"));
}

}  // namespace
