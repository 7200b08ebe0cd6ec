// A node's depth below the top of its tree, which node limiters sort by: it is kept between the
// questions of one play and must follow every change of parent, also of an ancestor's.
#include <gtest/gtest.h>

#include "hierarchy/TestNode.h"

using namespace vxtest;

namespace {

TEST(NodeDepth, FollowsEveryChangeOfParentAlongTheChain) {
  TestNode top(1), mid(2), leaf(3), other(4);
  mid.SetParent(&top);
  leaf.SetParent(&mid);
  EXPECT_EQ(2u, leaf.GetDepth());
  EXPECT_EQ(1u, mid.GetDepth());  // known from the leaf's question
  EXPECT_EQ(0u, top.GetDepth());
  // An ancestor moves: the leaf's kept answer is stale.
  top.SetParent(&other);
  EXPECT_EQ(3u, leaf.GetDepth());
  EXPECT_EQ(1u, top.GetDepth());
  mid.SetParent(nullptr);
  EXPECT_EQ(1u, leaf.GetDepth());
  EXPECT_EQ(0u, mid.GetDepth());
  EXPECT_EQ(1u, top.GetDepth());  // still under the other node
  leaf.SetParent(&top);
  EXPECT_EQ(2u, leaf.GetDepth());
  leaf.SetParent(nullptr);
  mid.SetParent(nullptr);
  top.SetParent(nullptr);
  EXPECT_EQ(0u, leaf.GetDepth());
}

}  // namespace
