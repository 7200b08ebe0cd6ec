// Adjacency bit matrix: bits across word boundaries, iteration in row-major order, resizing.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "base/VxAdjacencyMatrix.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {
// Collects (row, column) pairs in the order of the iterator, so a comparison checks the order as
// well as the bits.
std::vector<std::pair<VxUInt32, VxUInt32>> SetBits(const CVxAdjacencyMatrix& in_m) {
  std::vector<std::pair<VxUInt32, VxUInt32>> out;
  for (CVxAdjacencyMatrix::Iterator it = in_m.Begin(); it != in_m.End(); ++it) out.emplace_back(it.X(), it.Y());
  return out;
}
}  // namespace

TEST(VxAdjacencyMatrix, IteratesSetBitsInRowMajorOrderAcrossWords) {
  // Declared before the matrix so that it is destroyed after it.
  ScopedMemoryMgr mem;
  CVxAdjacencyMatrix m;
  EXPECT_EQ(VX_InvalidParameter, m.Init(0, 5));
  ASSERT_EQ(VX_Success, m.Init(7, 9));  // 63 bits: two words
  EXPECT_TRUE(SetBits(m).empty());
  EXPECT_FALSE(m.Begin() != m.End());
  // Bits are set out of order on purpose. With 9 columns a bit's index is row * 9 + column, so (6,
  // 8) is bit 62, the last one.
  m.Set(6, 8);
  m.Set(0, 0);
  m.Set(3, 5);  // bit 32: first bit of the second word
  m.Set(3, 4);  // bit 31: last bit of the first word
  const std::vector<std::pair<VxUInt32, VxUInt32>> expected = {{0, 0}, {3, 4}, {3, 5}, {6, 8}};
  EXPECT_EQ(expected, SetBits(m));
  EXPECT_TRUE(m.Get(3, 5));
  // The matrix is directed: setting (3, 5) says nothing about (5, 3).
  EXPECT_FALSE(m.Get(5, 3));
  m.ClearEntries();
  EXPECT_TRUE(SetBits(m).empty());
}

TEST(VxAdjacencyMatrix, ResizeKeepsNoBitAndAFailureLeavesAnEmptyMatrix) {
  ScopedMemoryMgr mem(ScopedMemoryMgr::Hooks_Failing);
  CVxAdjacencyMatrix m;
  ASSERT_EQ(VX_Success, m.Init(4, 4));
  m.Set(1, 2);
  ASSERT_EQ(VX_Success, m.Resize(40, 40));
  EXPECT_EQ(40u, m.Rows());
  EXPECT_TRUE(SetBits(m).empty());
  // The next allocation fails. The old 40 by 40 content is not kept then: both dimensions drop to
  // 0 and iteration finds nothing.
  FailingMemHooks::FailOnCall(1);
  EXPECT_EQ(VX_InsufficientMemory, m.Resize(100, 100));
  EXPECT_EQ(0u, m.Rows());
  EXPECT_EQ(0u, m.Cols());
  EXPECT_TRUE(SetBits(m).empty());
  FailingMemHooks::Disarm();
}
