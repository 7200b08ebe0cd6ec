#include <gtest/gtest.h>

#include <vector>

#include "bank/VxBankCursor.h"
#include "vxbank/VxbBytes.h"

using VX::VxBankCursor;

TEST(VxBankCursorTest, ReadsLittleEndianFieldsAndStopsAtTheRecordEnd) {
  vxbank::ByteWriter w;
  w.u8(0x7F).u16(0x1234).u32(0xA1B2C3D4).i32(-5).f32(1.5f).cstr("bus").varint(128);
  VxBankCursor c(w.bytes().data(), (VxUInt32)w.size());
  EXPECT_EQ(c.Read<VxUInt8>(), 0x7F);
  EXPECT_EQ(c.Read<VxUInt16>(), 0x1234);
  EXPECT_EQ(c.Read<VxUInt32>(), 0xA1B2C3D4u);
  EXPECT_EQ(c.Read<VxInt32>(), -5);
  EXPECT_EQ(c.Read<VxReal32>(), 1.5f);
  const char* s = nullptr;
  VxUInt32 n = 0;
  ASSERT_TRUE(c.ReadStringUtf8(s, n));
  EXPECT_EQ(std::string(s, n), "bus");
  EXPECT_EQ(c.ReadVariableSize(), 128u);
  EXPECT_TRUE(c.AtEnd());
  EXPECT_EQ(c.Result(), VX_Success);
  // One more byte is past the end: nothing read, zero, and the cursor stays failed.
  EXPECT_EQ(c.Read<VxUInt8>(), 0);
  EXPECT_EQ(c.Result(), VX_BankReadError);
}

TEST(VxBankCursorTest, EveryTruncationFailsWithoutReadingPastTheEnd) {
  vxbank::ByteWriter w;
  w.u32(7).cstr("name").varint(300).u16(2);
  for (size_t cut = 0; cut < w.size(); ++cut) {
    // The record lives in an exactly sized heap block, so ASan sees any over-read.
    std::vector<VxUInt8> rec(w.bytes().begin(), w.bytes().begin() + cut);
    VxBankCursor c(rec.data(), (VxUInt32)rec.size());
    const char* s;
    VxUInt32 n;
    c.Read<VxUInt32>();
    c.ReadStringUtf8(s, n);
    c.ReadVariableSize();
    c.Read<VxUInt16>();
    EXPECT_EQ(c.Result(), VX_BankReadError) << "cut at " << cut;
  }
}

TEST(VxBankCursorTest, CountsAndSubRecordsAreBounded) {
  std::vector<VxUInt8> rec(10, 0);
  VxBankCursor c(rec.data(), 10);
  EXPECT_TRUE(c.Fits(5, 2));
  EXPECT_FALSE(c.Fits(6, 2));
  EXPECT_FALSE(c.Fits(0x80000001u, 2));  // no wrap in count x size
  EXPECT_FALSE(c.Failed());
  VxBankCursor sub = c.Sub(4);
  EXPECT_EQ(sub.Remaining(), 4u);
  EXPECT_EQ(c.Remaining(), 6u);
  sub.Read<VxUInt64>();
  EXPECT_TRUE(sub.Failed());
  EXPECT_FALSE(c.Failed());
  EXPECT_FALSE(c.Sub(7).Remaining());
  EXPECT_TRUE(c.Failed());
}

TEST(VxBankCursorTest, VariableSizeIntegersOfMoreThanFiveBytesFail) {
  const VxUInt8 ok[] = {0x8F, 0xFF, 0xFF, 0xFF, 0x7F};
  VxBankCursor a(ok, sizeof ok);
  EXPECT_EQ(a.ReadVariableSize(), 0xFFFFFFFFu);
  const VxUInt8 bad[] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x01};
  VxBankCursor b(bad, sizeof bad);
  b.ReadVariableSize();
  EXPECT_TRUE(b.Failed());
}
