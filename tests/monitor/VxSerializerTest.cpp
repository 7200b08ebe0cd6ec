// The packed encoding of the serializer over the byte writers, the byte-order policies, the
// counting writer, and the deserializer reading the same bytes back.
#include "monitor/VxSerializer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/VxBytesMem.h"
#include "support/AssertRecorder.h"
#include "support/ScopedMemoryMgr.h"

namespace {

typedef VX::Serializer<VX::WriteBytesBuffer, VX::NoSwapPolicy> BufferSerializer;
typedef VX::Serializer<VX::WriteBytesBuffer, VX::SwapPolicy> SwapSerializer;

std::vector<VxUInt8> Bytes(const VxUInt8* in_p, size_t in_n) { return std::vector<VxUInt8>(in_p, in_p + in_n); }

}  // namespace

TEST(VxSerializer, TextsCarryTheirLengthWithTheTerminator) {
  VxUInt8 buf[32] = {};
  BufferSerializer s;
  s.SetBuffer(buf, sizeof(buf));
  ASSERT_TRUE(s.Put((const char*)nullptr));
  EXPECT_EQ(s.GetPos(), 4);
  EXPECT_EQ(Bytes(buf, 4), (std::vector<VxUInt8>{0, 0, 0, 0}));

  ASSERT_TRUE(s.Put(""));
  EXPECT_EQ(s.GetPos(), 9);
  EXPECT_EQ(Bytes(buf + 4, 5), (std::vector<VxUInt8>{1, 0, 0, 0, 0}));

  ASSERT_TRUE(s.Put("abc"));
  EXPECT_EQ(Bytes(buf + 9, 8), (std::vector<VxUInt8>{4, 0, 0, 0, 'a', 'b', 'c', 0}));
}

TEST(VxSerializer, Float24DropsTheLowByte) {
  VxUInt8 buf[8] = {};
  BufferSerializer s;
  s.SetBuffer(buf, sizeof(buf));
  ASSERT_TRUE(s.PutFloat24(1.0f));
  EXPECT_EQ(s.GetPos(), 3);
  EXPECT_EQ(Bytes(buf, 3), (std::vector<VxUInt8>{0x00, 0x80, 0x3F}));
}

TEST(VxSerializer, SwapPolicyWritesBigEndianWhenAsked) {
  const VxUInt32 value = 0x01020304u;
  VxUInt8 buf[16] = {};
  {
    SwapSerializer s(true);
    s.SetBuffer(buf, sizeof(buf));
    ASSERT_TRUE(s.Put(value));
    ASSERT_TRUE(s.Put((VxUInt16)0x0A0B));
    ASSERT_TRUE(s.Put(1.0f));  // bit pattern 3F800000
    EXPECT_EQ(Bytes(buf, 10), (std::vector<VxUInt8>{1, 2, 3, 4, 0x0A, 0x0B, 0x3F, 0x80, 0, 0}));
  }
  {
    SwapSerializer s(false);
    s.SetBuffer(buf, sizeof(buf));
    ASSERT_TRUE(s.Put(value));
    EXPECT_EQ(Bytes(buf, 4), (std::vector<VxUInt8>{4, 3, 2, 1}));
  }
}

TEST(VxSerializer, NoSwapPolicyRefusesTheSwapFlag) {
  vxtest::AssertRecorder rec;
  VX::NoSwapPolicy policy(true);
  (void)policy;
  EXPECT_TRUE(rec.Saw("!in_bSwapEndian"));
}

TEST(VxSerializer, CounterSizesTheFixedFieldsOfAnErrorItem) {
  VxMonitorDataCounter counter;
  EXPECT_TRUE(counter.Put((VxUInt32)1));
  EXPECT_TRUE(counter.Put((VxUInt64)2));
  EXPECT_TRUE(counter.Put((VxUInt32)3));
  EXPECT_TRUE(counter.Put((VxUInt8)4));
  EXPECT_TRUE(counter.Put((VxUInt32)5));
  EXPECT_TRUE(counter.Put((VxUInt32)6));
  EXPECT_EQ(counter.Count(), 25);
  EXPECT_TRUE(counter.Put("abc"));       // 4 + 4
  EXPECT_TRUE(counter.Put(nullptr, 0));  // 4
  EXPECT_TRUE(counter.PutFloat24(2.0f)); // 3
  EXPECT_EQ(counter.Count(), 25 + 8 + 4 + 3);
}

TEST(VxSerializer, FullBufferRefusesAndWritesNothing) {
  VxUInt8 buf[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  BufferSerializer s;
  s.SetBuffer(buf, sizeof(buf));
  ASSERT_TRUE(s.Put((VxUInt32)7));
  EXPECT_FALSE(s.Put((VxUInt32)8));
  EXPECT_EQ(s.GetPos(), 4);
  EXPECT_EQ(buf[4], 0xEE);
}

TEST(VxSerializer, DeserializerReadsEveryFormBack) {
  vxtest::ScopedMemoryMgr mem;
  VX::Serializer<VX::ALWriteBytesMem, VX::NoSwapPolicy> s;
  ASSERT_TRUE(s.Put(true));
  ASSERT_TRUE(s.Put((VxInt8)-3));
  ASSERT_TRUE(s.Put((VxInt16)-300));
  ASSERT_TRUE(s.Put((VxUInt16)60000));
  ASSERT_TRUE(s.Put((VxInt32)-70000));
  ASSERT_TRUE(s.Put((VxUInt64)0x1122334455667788ull));
  ASSERT_TRUE(s.Put((VxInt64)-5));
  ASSERT_TRUE(s.Put(0.25f));
  ASSERT_TRUE(s.Put("xyz"));
  EXPECT_EQ(s.Count(), 1 + 1 + 2 + 2 + 4 + 8 + 8 + 4 + 8);

  VX::Deserializer<VX::NoSwapPolicy> d;
  d.Deserializing(s.Bytes(), s.Count());
  bool b = false;
  VxInt8 i8 = 0;
  VxInt16 i16 = 0;
  VxUInt16 u16 = 0;
  VxInt32 i32 = 0;
  VxUInt64 u64 = 0;
  VxInt64 i64 = 0;
  VxReal32 f = 0;
  VxInt32 len = 0;
  ASSERT_TRUE(d.Get(b) && d.Get(i8) && d.Get(i16) && d.Get(u16) && d.Get(i32) && d.Get(u64) && d.Get(i64) && d.Get(f));
  EXPECT_TRUE(b);
  EXPECT_EQ(i8, -3);
  EXPECT_EQ(i16, -300);
  EXPECT_EQ(u16, 60000);
  EXPECT_EQ(i32, -70000);
  EXPECT_EQ(u64, 0x1122334455667788ull);
  EXPECT_EQ(i64, -5);
  EXPECT_EQ(f, 0.25f);
  ASSERT_TRUE(d.Get(len));
  EXPECT_EQ(len, 4);
  const VxUInt8* pText = d.GetBytes(len);
  ASSERT_NE(pText, nullptr);
  EXPECT_STREQ((const char*)pText, "xyz");
  EXPECT_EQ(d.GetReadSize(), s.Count());

  // Bounded: nothing past the block.
  VxUInt32 more = 0;
  EXPECT_FALSE(d.Get(more));
  EXPECT_EQ(d.GetBytes(1), nullptr);
  EXPECT_EQ(d.GetReadSize(), s.Count());
}

TEST(VxSerializer, SwappingDeserializerUndoesTheSwap) {
  VxUInt8 buf[16] = {};
  SwapSerializer s(true);
  s.SetBuffer(buf, sizeof(buf));
  ASSERT_TRUE(s.Put((VxUInt32)0xA1B2C3D4u));
  ASSERT_TRUE(s.Put((VxUInt64)0x0102030405060708ull));
  VX::Deserializer<VX::SwapPolicy> d(true);
  d.Deserializing(buf, 12);
  VxUInt32 u32 = 0;
  VxUInt64 u64 = 0;
  ASSERT_TRUE(d.Get(u32) && d.Get(u64));
  EXPECT_EQ(u32, 0xA1B2C3D4u);
  EXPECT_EQ(u64, 0x0102030405060708ull);
}
