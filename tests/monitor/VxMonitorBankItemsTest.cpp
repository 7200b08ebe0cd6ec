// The bank manager's two items: a usage slot (type 29) and a media entry with its copies (type 31).
#include <gtest/gtest.h>

#include <cstring>

#include "bank/VxMediaTable.h"
#include "bank/VxUsageSlot.h"
#include "monitor/VxMonitor.h"
#include "support/MonitorTestSupport.h"
#include "vxbank/VxmWriter.h"

using namespace VxMonitorData;
using vxtest::ReadU32;
using vxtest::RecordingSink;

namespace {

vxbank::Bytes PcmWithTag(std::uint16_t in_uTag, std::uint32_t in_uFrames) {
  vxbank::VxmPcm m;
  m.formatTag = in_uTag;
  m.channels = 1;
  m.data = vxbank::PcmSamples(std::vector<std::int16_t>(in_uFrames, 100));
  return vxbank::WritePcmVxm(m);
}

}  // namespace

TEST(VxMonitorBankItems, AMediaItemListsEveryCopyNewestFirstWithItsHolderSizeAndTag) {
  vxtest::MonitorScope monitor;
  ASSERT_EQ(monitor.Result(), VX_Success);
  RecordingSink sink;
  monitor->Register(&sink, TypeBit(MonitorDataMedia));
  monitor->DispatchAll();
  sink.Clear();

  VxMediaEntry entry;
  entry.SetSourceID(900);
  VxMonitor::Monitor_MediaPrepared(entry);  // no copies: the 12-byte head alone

  CVxUsageSlot* pSlot = CVxUsageSlot::Create(VxBankKey{33, 0, nullptr}, 1);
  ASSERT_TRUE(pSlot);
  vxbank::Bytes bankCopy = PcmWithTag(0xFFFE, 64);
  const vxbank::Bytes prepared = PcmWithTag(0x0001, 32);
  VxUInt8* pPrepared = static_cast<VxUInt8*>(VxAlloc(kVxMemID_BankData, (VxUInt32)prepared.size()));
  ASSERT_TRUE(pPrepared);
  std::memcpy(pPrepared, prepared.data(), prepared.size());
  VxUInt8* pAuthoring = static_cast<VxUInt8*>(VxAlloc(kVxMemID_BankData, 40));
  ASSERT_TRUE(pAuthoring);
  std::memset(pAuthoring, 0x5A, 40);  // no header to parse: tag 0
  VxUInt8 aUser[16] = {'R', 'I', 'F', 'F'};

  // Each change reports the entry as it now is.
  ASSERT_EQ(entry.AddMedia(bankCopy.data(), (VxUInt32)bankCopy.size(), pSlot), VX_Success);
  ASSERT_EQ(entry.AddMedia(pPrepared, (VxUInt32)prepared.size(), kVxMemID_BankData, VxMediaInfo::Prepared), VX_Success);
  ASSERT_EQ(entry.AddMedia(pAuthoring, 40, kVxMemID_BankData, VxMediaInfo::Authoring), VX_Success);
  ASSERT_EQ(entry.AddMedia(aUser, sizeof aUser, nullptr), VX_Success);
  monitor->DispatchAll();

  const auto items = sink.Items();
  ASSERT_EQ(items.size(), 5u);
  for (VxUInt32 i = 0; i < 5; ++i) {
    ASSERT_EQ(items[i].size(), 12u + 12u * i);
    EXPECT_EQ(items[i][0], MonitorDataMedia);
    EXPECT_EQ(ReadU32(items[i], 4), 900u);
    EXPECT_EQ(ReadU32(items[i], 8), i);
  }
  struct Copy {
    VxUInt32 holder, size;
    VxUInt16 tag;
  };
  const Copy aExpected[] = {{0, 16, 0},
                            {0xFFFFFFFFu, 40, 0},
                            {0, (VxUInt32)prepared.size(), 0x0001},
                            {33, (VxUInt32)bankCopy.size(), 0xFFFE}};
  const auto& last = items[4];
  for (VxUInt32 i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const size_t at = 12 + 12 * i;
    EXPECT_EQ(ReadU32(last, at), aExpected[i].holder);
    EXPECT_EQ(ReadU32(last, at + 4), aExpected[i].size);
    VxUInt16 tag = 0;
    std::memcpy(&tag, last.data() + at + 8, 2);
    EXPECT_EQ(tag, aExpected[i].tag);
  }

  // Removals report too: the bank's copy leaves, then the two copies in engine memory.
  sink.Clear();
  entry.RemoveBankMedia(pSlot);
  EXPECT_TRUE(entry.FreePreparedMedia());
  monitor->DispatchAll();
  const auto removals = sink.Items();
  ASSERT_EQ(removals.size(), 3u);
  for (VxUInt32 i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(removals[i].size(), 12u + 12u * (3 - i));
    EXPECT_EQ(ReadU32(removals[i], 4), 900u);
    EXPECT_EQ(ReadU32(removals[i], 8), 3 - i);
    for (VxUInt32 c = 0; c < 3 - i; ++c) EXPECT_NE(ReadU32(removals[i], 12 + 12 * c), 33u);
  }
  EXPECT_EQ(ReadU32(removals[2], 16), 16u);  // the game's own copy stays
  pSlot->Release(true);
  monitor->Unregister(&sink);
}
