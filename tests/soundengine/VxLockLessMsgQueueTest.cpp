#include "soundengine/VxLockLessMsgQueue.h"

#include <gtest/gtest.h>

#include "support/ScopedMemoryMgr.h"

namespace {

class VxLockLessMsgQueueTest : public ::testing::Test {
 protected:
  void Make(VxUInt32 in_uSize) { ASSERT_EQ(VX_Success, m_q.Init(VxMemID_SoundEngine, in_uSize)); }
  void TearDown() override { m_q.Term(VxMemID_SoundEngine); }
  VxQueuedMsg* Reserve(VxUInt32 in_uSize) {
    VxQueuedMsg* p = m_q.ReserveForWrite(in_uSize);
    if (p) {
      p->size = (VxUInt16)in_uSize;
      p->type = 1;
    }
    return p;
  }
  vxtest::ScopedMemoryMgr m_mem;
  VxLockLessMsgQueue m_q;
};

TEST_F(VxLockLessMsgQueueTest, FreeSpaceMinusFourIsRefusedMinusEightFits) {
  Make(256);
  EXPECT_EQ(nullptr, Reserve(256 - 4));
  VxUInt32 u = 256 - 8;
  EXPECT_NE(nullptr, m_q.ReserveForWrite(u));
  EXPECT_EQ(256u - 8u, m_q.GetUsageSize());
}

TEST_F(VxLockLessMsgQueueTest, SizeIsRoundedUpToFour) {
  Make(256);
  VxUInt32 u = 13;
  ASSERT_NE(nullptr, m_q.ReserveForWrite(u));
  EXPECT_EQ(16u, u);
}

// A record that does not fit before the end goes to the start; with 4 or more bytes left at the
// end a wrap record marks them, with fewer the reader wraps by itself.
TEST_F(VxLockLessMsgQueueTest, WrapRecordOrImplicitWrap) {
  // Wrap record: 200 used and read, 56 left at the end, a 100-byte record goes to the start.
  Make(256);
  VxQueuedMsg* p1 = Reserve(200);
  ASSERT_NE(nullptr, p1);
  ASSERT_EQ(p1, m_q.BeginRead());
  m_q.EndRead(200);
  VxQueuedMsg* p2 = Reserve(100);
  ASSERT_NE(nullptr, p2);
  EXPECT_EQ((void*)m_q.Begin(), (void*)p2);
  VxQueuedMsg* pWrap = m_q.BeginRead();
  ASSERT_NE(nullptr, pWrap);
  EXPECT_EQ(QueuedMsgType_QueueWrapAround, pWrap->type);
  EXPECT_EQ(56, pWrap->size);
  m_q.EndRead(pWrap->size);
  EXPECT_EQ(p2, m_q.BeginRead());
}

TEST_F(VxLockLessMsgQueueTest, TailShorterThanFourIsSkippedByTheReader) {
  Make(250);  // not a multiple of 4: the last 2 bytes are never used
  VxQueuedMsg* p1 = Reserve(240);
  ASSERT_NE(nullptr, p1);
  m_q.EndRead(240);
  VxQueuedMsg* p2 = Reserve(8);  // 10 bytes at the end are not enough (needs more than 12)
  ASSERT_NE(nullptr, p2);
  EXPECT_EQ((void*)m_q.Begin(), (void*)p2);
  // 240..244 holds a wrap record (size 10), after it the reader is back at the start.
  VxQueuedMsg* pWrap = m_q.BeginRead();
  EXPECT_EQ(QueuedMsgType_QueueWrapAround, pWrap->type);
  m_q.EndRead(pWrap->size);
  EXPECT_EQ(p2, m_q.BeginRead());
  m_q.EndRead(8);
  EXPECT_TRUE(m_q.IsEmpty());
  EXPECT_EQ(0u, m_q.GetUsageSize());
}

TEST_F(VxLockLessMsgQueueTest, InitFailureIsFail) {
  EXPECT_EQ(VX_Fail, m_q.Init(VxMemID_SoundEngine, 0));
}

}  // namespace
