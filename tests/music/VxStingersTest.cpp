#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "music/VxStingers.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {

CVxStinger Stinger(VxUniqueID in_trigger, VxUniqueID in_segment, VxInt32 in_dontRepeatMs = 0) {
  CVxStinger s;
  s.m_triggerID = in_trigger;
  s.m_segmentID = in_segment;
  s.m_iDontRepeatTime = in_dontRepeatMs;
  return s;
}

std::vector<std::pair<VxUniqueID, VxUniqueID>> Pairs(const CVxStingers& in_set) {
  std::vector<std::pair<VxUniqueID, VxUniqueID>> out;
  for (VxUInt32 i = 0; i < in_set.Length(); ++i) out.emplace_back(in_set[i].TriggerID(), in_set[i].SegmentID());
  return out;
}

TEST(VxStingers, ADeeperNodesStingerReplacesThoseOfItsTrigger) {
  ScopedMemoryMgr memory;
  const CVxStinger parent[] = {Stinger(1, 100), Stinger(2, 200)};
  const CVxStinger child[] = {Stinger(1, 300)};
  CVxStingers own, inForce;
  ASSERT_EQ(VX_Success, inForce.Set(parent, 2));
  ASSERT_EQ(VX_Success, own.Set(child, 1));
  ASSERT_EQ(VX_Success, inForce.AddOverriding(own));
  using P = std::pair<VxUniqueID, VxUniqueID>;
  EXPECT_EQ((std::vector<P>{P(2, 200), P(1, 300)}), Pairs(inForce));

  // Several stingers of one trigger above all go; a trigger the node does not name stays.
  const CVxStinger many[] = {Stinger(5, 1), Stinger(7, 2), Stinger(5, 3), Stinger(5, 4), Stinger(8, 5)};
  const CVxStinger deeper[] = {Stinger(5, 9), Stinger(6, 10)};
  ASSERT_EQ(VX_Success, inForce.Set(many, 5));
  ASSERT_EQ(VX_Success, own.Set(deeper, 2));
  ASSERT_EQ(VX_Success, inForce.AddOverriding(own));
  std::vector<P> got = Pairs(inForce);
  std::sort(got.begin(), got.end());
  EXPECT_EQ((std::vector<P>{P(5, 9), P(6, 10), P(7, 2), P(8, 5)}), got);

  // An empty set clears.
  ASSERT_EQ(VX_Success, inForce.Set(nullptr, 0));
  EXPECT_EQ(0u, inForce.Length());
}

TEST(VxStingers, DontRepeatTimeInSamples) {
  struct Case {
    VxInt32 ms;
    VxUInt32 rate;
    VxInt32 samples;
  } cases[] = {{0, 48000, 0}, {1000, 48000, 48000}, {250, 44100, 11025}, {-10, 48000, 0}, {0x7FFFFFFF, 48000, 0x7FFFFFFF}};
  for (const Case& c : cases) EXPECT_EQ(c.samples, Stinger(1, 1, c.ms).DontRepeatTime(c.rate)) << c.ms;
}

TEST(VxStingers, AllocationFailureGivesFail) {
  ScopedMemoryMgr memory(ScopedMemoryMgr::Hooks_Failing);
  const CVxStinger two[] = {Stinger(1, 100), Stinger(2, 200)};
  CVxStingers set;
  FailingMemHooks::Reset();
  FailingMemHooks::FailFromCall(1);
  EXPECT_EQ(VX_Fail, set.Set(two, 2));
  EXPECT_EQ(0u, set.Length());
  FailingMemHooks::Disarm();
  EXPECT_EQ(VX_Success, set.Set(two, 2));
  CVxStingers own;
  const CVxStinger three[] = {Stinger(3, 1)};
  ASSERT_EQ(VX_Success, own.Set(three, 1));
  FailingMemHooks::Reset();
  FailingMemHooks::FailFromCall(1);
  EXPECT_EQ(VX_Fail, set.AddOverriding(own));  // full at 2: the third needs room
  FailingMemHooks::Disarm();
  set.Term();
  own.Term();
}

}  // namespace
