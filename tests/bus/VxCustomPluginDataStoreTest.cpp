// The store of game data sent to plug-ins: one block per bus, game object and merged plug-in ID,
// the block sent for every game object serving the objects without one of their own, owned blocks
// freed by the store and the sender's own blocks never.
#include <gtest/gtest.h>

#include <cstring>

#include "bus/VxCustomPluginDataStore.h"
#include "bus/VxEffectsMgr.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"

namespace vxtest {
namespace {

constexpr VxUniqueID kBus = 12;
constexpr VxUInt32 kCompany = 64, kPlugin = 7;
const VxUInt32 kEffect = CVxEffectsMgr::GetMergedID(VxPluginTypeEffect, kCompany, kPlugin);

// An owned copy, as the game's send makes one.
void* Owned(const char* in_text) {
  const size_t n = std::strlen(in_text) + 1;
  void* p = VxAlloc(VxMemID_Processing, n);
  std::memcpy(p, in_text, n);
  return p;
}
VXRESULT Send(VxGameObjectID in_obj, void* in_p, VxUInt32 in_uSize, bool in_bOwned = true,
              VxPluginType in_eType = VxPluginTypeEffect) {
  return VxCustomPluginDataStore::SetPluginCustomGameData(kBus, in_obj, in_eType, kCompany, kPlugin, in_p, in_uSize,
                                                          in_bOwned);
}
const char* Seen(VxGameObjectID in_obj, VxUInt32 in_merged = kEffect) {
  void* p = reinterpret_cast<void*>(1);
  VxUInt32 uSize = 99;
  VxCustomPluginDataStore::GetPluginCustomGameData(kBus, in_obj, in_merged, p, uSize);
  EXPECT_EQ(p == nullptr, uSize == 0u);
  return static_cast<const char*>(p);
}

// Bytes in use in the category the blocks live in.
VxUInt64 ProcessingBytes() {
  VX::MemoryMgr::CategoryStats stats;
  VX::MemoryMgr::GetCategoryStats(VxMemID_Processing, stats);
  return stats.uUsed;
}

class CustomPluginData : public ::testing::Test {
 protected:
  void SetUp() override { m_uBytesBefore = ProcessingBytes(); }
  void TearDown() override {
    VxCustomPluginDataStore::TermPluginCustomGameData();
    EXPECT_EQ(0u, VxCustomPluginDataStore::NumBlocks());
    EXPECT_EQ(m_uBytesBefore, ProcessingBytes()) << "an owned block was not freed";
  }
  // Failing hooks so that a case can take memory away.
  ScopedMemoryMgr m_mem{ScopedMemoryMgr::Hooks_Failing};
  VxUInt64 m_uBytesBefore = 0;
};

TEST_F(CustomPluginData, AnObjectsOwnBlockComesFirstAndTheAllObjectsBlockServesTheOthers) {
  ASSERT_EQ(VX_Success, Send(5, Owned("five"), 5));
  EXPECT_STREQ("five", Seen(5));
  EXPECT_EQ(nullptr, Seen(6));
  EXPECT_EQ(nullptr, Seen(VX_INVALID_GAME_OBJECT));  // data for one object is not for all
  ASSERT_EQ(VX_Success, Send(VX_INVALID_GAME_OBJECT, Owned("all"), 4));
  EXPECT_STREQ("five", Seen(5));
  EXPECT_STREQ("all", Seen(6));
  EXPECT_STREQ("all", Seen(VX_INVALID_GAME_OBJECT));
  // The type is part of the key: a source plug-in of the same company and ID is another plug-in.
  ASSERT_EQ(VX_Success, Send(7, Owned("source"), 7, true, VxPluginTypeSource));
  EXPECT_STREQ("all", Seen(7));
  EXPECT_STREQ("source", Seen(7, CVxEffectsMgr::GetMergedID(VxPluginTypeSource, kCompany, kPlugin)));
}

TEST_F(CustomPluginData, ANewBlockReplacesTheOldAndAnEmptyOneRemovesTheKey) {
  ASSERT_EQ(VX_Success, Send(5, Owned("first"), 6));
  const std::uint32_t uFreesBefore = FailingMemHooks::FreeCalls();
  ASSERT_EQ(VX_Success, Send(5, Owned("second"), 7));
  EXPECT_EQ(uFreesBefore + 1, FailingMemHooks::FreeCalls());  // the first block, at once
  EXPECT_STREQ("second", Seen(5));
  EXPECT_EQ(1u, VxCustomPluginDataStore::NumBlocks());
  ASSERT_EQ(VX_Success, Send(5, nullptr, 0));
  EXPECT_EQ(nullptr, Seen(5));
  EXPECT_EQ(0u, VxCustomPluginDataStore::NumBlocks());
  EXPECT_EQ(VX_Success, Send(9, nullptr, 0));  // removing what is not there
  EXPECT_EQ(0u, VxCustomPluginDataStore::NumBlocks());
}

TEST_F(CustomPluginData, TheSendersOwnBlocksAreNeverFreedNorCopied) {
  static char s_reflections[] = "kept by its sender";
  ASSERT_EQ(VX_Success, Send(3, s_reflections, sizeof(s_reflections), false));
  EXPECT_EQ(s_reflections, Seen(3));  // the same bytes, not a copy
  ASSERT_EQ(VX_Success, Send(3, Owned("owned"), 6));  // replacing it leaves it alone
  EXPECT_STREQ("kept by its sender", s_reflections);
  ASSERT_EQ(VX_Success, Send(4, s_reflections, sizeof(s_reflections), false));
  // Termination frees the owned block and leaves the sender's (freeing static memory would
  // crash).
}

TEST_F(CustomPluginData, AnEntryThatCannotBeMadeFreesTheOwnedBlock) {
  void* pBlock = Owned("lost");
  FailingMemHooks::FailFromCall(1);  // the next allocation: the entry
  EXPECT_EQ(VX_InsufficientMemory, Send(5, pBlock, 5));
  FailingMemHooks::Disarm();
  EXPECT_EQ(nullptr, Seen(5));
  // The byte count checked at the end shows the block was freed.
}

}  // namespace
}  // namespace vxtest
