// VxIDStringHash: names kept per 64-bit ID, updated in place when they fit.
#include <gtest/gtest.h>

#include <string>

#include "base/VxIDStringMap.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"

namespace {

using vxtest::FailingMemHooks;

class VxIDStringMapTest : public ::testing::Test {
 protected:
  vxtest::ScopedMemoryMgr m_mem{vxtest::ScopedMemoryMgr::Hooks_Failing};
};

TEST_F(VxIDStringMapTest, SetGetUnset) {
  VxIDStringHash map;
  EXPECT_EQ(map.GetStr(1), nullptr) << "no buckets yet";
  EXPECT_EQ(map.Set(1, "Player"), VX_Success);
  EXPECT_EQ(map.Set(0x100000001ull, ""), VX_Success);  // same bucket hash as ID 1
  EXPECT_EQ(map.Set(2, nullptr), VX_Fail);
  EXPECT_STREQ(map.GetStr(1), "Player");
  EXPECT_STREQ(map.GetStr(0x100000001ull), "");
  EXPECT_EQ(map.GetStr(2), nullptr);
  const std::string longName(300, 'x');
  EXPECT_EQ(map.Set(3, longName.c_str()), VX_Success);
  EXPECT_EQ(map.GetStr(3), longName);
  map.Unset(1);
  EXPECT_EQ(map.GetStr(1), nullptr);
  EXPECT_STREQ(map.GetStr(0x100000001ull), "");
  map.Unset(1);  // absent: nothing
  map.Term();    // frees the remaining names: the memory manager's Term checks for leaks
  EXPECT_EQ(map.GetStr(3), nullptr);
}

TEST_F(VxIDStringMapTest, SetOrUpdateReusesOrReplaces) {
  VxIDStringHash map;
  ASSERT_EQ(map.SetOrUpdate(7, "Enemy_Long"), VX_Success);  // creates
  const char* pBefore = map.GetStr(7);
  std::uint32_t uCalls = FailingMemHooks::AllocCalls();
  ASSERT_EQ(map.SetOrUpdate(7, "Enemy"), VX_Success);
  EXPECT_EQ(map.GetStr(7), pBefore) << "a shorter name is written in place";
  EXPECT_STREQ(map.GetStr(7), "Enemy");
  EXPECT_EQ(FailingMemHooks::AllocCalls(), uCalls);
  ASSERT_EQ(map.SetOrUpdate(7, "Enemy_Longer_Still"), VX_Success);
  EXPECT_STREQ(map.GetStr(7), "Enemy_Longer_Still");
  EXPECT_EQ(FailingMemHooks::AllocCalls() - uCalls, 1u) << "a longer name gets a new item";
  EXPECT_EQ(map.Length(), 1u);
  map.Term();
}

TEST_F(VxIDStringMapTest, AllocationFailureKeepsNothing) {
  VxIDStringHash map;
  FailingMemHooks::FailFromCall(1);
  EXPECT_EQ(map.Set(1, "a"), VX_Fail);  // the item could not be had
  FailingMemHooks::Disarm();
  FailingMemHooks::FailOnCall(2);  // the item succeeds, the first buckets fail
  EXPECT_EQ(map.Set(1, "a"), VX_Fail);
  FailingMemHooks::Disarm();
  EXPECT_EQ(map.GetStr(1), nullptr);
  EXPECT_EQ(map.Length(), 0u);
  map.Term();  // a leaked item would make the memory manager's Term assert
}

}  // namespace
