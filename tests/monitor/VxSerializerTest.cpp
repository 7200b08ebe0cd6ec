// The packed encoding of the serializer over the byte writers, the byte-order policies, the
// counting writer, and the deserializer reading the same bytes back.
#include "monitor/VxSerializer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/VxBytesMem.h"
#include "support/AssertRecorder.h"
#include "support/ScopedMemoryMgr.h"

namespace {

// Both write into a plain array handed over with SetBuffer, so a test can look at the raw bytes.
// Only the swapping one is built with a flag here.
typedef VX::Serializer<VX::WriteBytesBuffer, VX::NoSwapPolicy> BufferSerializer;
typedef VX::Serializer<VX::WriteBytesBuffer, VX::SwapPolicy> SwapSerializer;

// A vector compare checks length and content together and prints both sides on a mismatch. The
// caller must own at least in_n readable bytes.
std::vector<VxUInt8> Bytes(const VxUInt8* in_p, size_t in_n) { return std::vector<VxUInt8>(in_p, in_p + in_n); }

}  // namespace

// A text is a 4-byte length, low byte first, then its characters and the terminator, which the
// length includes. A null text has length 0 and no bytes, while an empty one has length 1 and a
// lone zero, so a reader can tell them apart.
TEST(VxSerializer, TextsCarryTheirLengthWithTheTerminator) {
  VxUInt8 buf[32] = {};
  BufferSerializer s;
  s.SetBuffer(buf, sizeof(buf));
  ASSERT_TRUE(s.Put((const char*)nullptr));
  EXPECT_EQ(s.GetPos(), 4);
  EXPECT_EQ(Bytes(buf, 4), (std::vector<VxUInt8>{0, 0, 0, 0}));

  ASSERT_TRUE(s.Put(""));
  // 4 bytes from the null text, then 4 of length and 1 terminator: 9.
  EXPECT_EQ(s.GetPos(), 9);
  EXPECT_EQ(Bytes(buf + 4, 5), (std::vector<VxUInt8>{1, 0, 0, 0, 0}));

  ASSERT_TRUE(s.Put("abc"));
  EXPECT_EQ(Bytes(buf + 9, 8), (std::vector<VxUInt8>{4, 0, 0, 0, 'a', 'b', 'c', 0}));
}

// The dropped byte holds the lowest 8 of the 23 mantissa bits. 1.0 has zeros there and loses
// nothing; other values may lose precision.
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
    // Each value is reversed on its own, not the block as a whole: 4 + 2 + 4 = 10 bytes, in the
    // order of the calls.
    EXPECT_EQ(Bytes(buf, 10), (std::vector<VxUInt8>{1, 2, 3, 4, 0x0A, 0x0B, 0x3F, 0x80, 0, 0}));
  }
  {
    // The flag is a run-time choice of one type. This serializer starts again at the head of buf,
    // so it overwrites the first four bytes from above, and only those are compared.
    SwapSerializer s(false);
    s.SetBuffer(buf, sizeof(buf));
    ASSERT_TRUE(s.Put(value));
    EXPECT_EQ(Bytes(buf, 4), (std::vector<VxUInt8>{4, 3, 2, 1}));
  }
}

TEST(VxSerializer, NoSwapPolicyRefusesTheSwapFlag) {
  // The recorder must exist before the policy, whose constructor raises the assertion.
  vxtest::AssertRecorder rec;
  VX::NoSwapPolicy policy(true);
  (void)policy;
  // The match is on the text of the condition, so renaming the constructor's parameter breaks this
  // test.
  EXPECT_TRUE(rec.Saw("!in_bSwapEndian"));
}

// The counter takes the same calls as a serializer but is asked only for the total, so an item's
// size can be known without a buffer.
TEST(VxSerializer, CounterSizesTheFixedFieldsOfAnErrorItem) {
  VxMonitorDataCounter counter;
  EXPECT_TRUE(counter.Put((VxUInt32)1));
  EXPECT_TRUE(counter.Put((VxUInt64)2));
  EXPECT_TRUE(counter.Put((VxUInt32)3));
  EXPECT_TRUE(counter.Put((VxUInt8)4));
  EXPECT_TRUE(counter.Put((VxUInt32)5));
  EXPECT_TRUE(counter.Put((VxUInt32)6));
  // 4 + 8 + 4 + 1 + 4 + 4 = 25, with no padding between fields.
  EXPECT_EQ(counter.Count(), 25);
  EXPECT_TRUE(counter.Put("abc"));       // 4 + 4
  EXPECT_TRUE(counter.Put(nullptr, 0));  // 4
  EXPECT_TRUE(counter.PutFloat24(2.0f)); // 3
  EXPECT_EQ(counter.Count(), 25 + 8 + 4 + 3);
}

// Six bytes hold one 4-byte value and leave two, too few for the second. The refused call must not
// move the position or write part of the value; the 0xEE fill would show a stray byte.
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
  // Declared before the serializer, so it is destroyed after it and outlives the serializer's byte
  // store.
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
  // One term per call, in order; the final 8 is the text, 4 of length and 4 of characters with the
  // terminator. The total is 38.
  EXPECT_EQ(s.Count(), 1 + 1 + 2 + 2 + 4 + 8 + 8 + 4 + 8);

  // The bytes carry no type tags, so the reads must repeat the types and order of the writes.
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
  // Each read advances the position, and && guarantees left-to-right order, stopping at the first
  // failure.
  ASSERT_TRUE(d.Get(b) && d.Get(i8) && d.Get(i16) && d.Get(u16) && d.Get(i32) && d.Get(u64) && d.Get(i64) && d.Get(f));
  EXPECT_TRUE(b);
  EXPECT_EQ(i8, -3);
  EXPECT_EQ(i16, -300);
  EXPECT_EQ(u16, 60000);
  EXPECT_EQ(i32, -70000);
  EXPECT_EQ(u64, 0x1122334455667788ull);
  EXPECT_EQ(i64, -5);
  EXPECT_EQ(f, 0.25f);
  // A text is read in two steps: its length as an i32, then that many bytes. The length covers the
  // terminator, so the result can be used as a C string.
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
  // Refused reads leave the position at 38.
  EXPECT_EQ(d.GetReadSize(), s.Count());
}

// This shows only that both ends agree: it would also pass if neither swapped. The fixed bytes of
// SwappingDeserializerReadsBigEndianBytes settle the actual order.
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

namespace {

// One value of every swappable type, with its bytes from most to least significant.
struct OrderCase {
  // Also a key: LittleEndian compares it with "text" and "bytes", so those two names must match
  // there.
  const char* what;
  // The lambda fixes the overload of Put, which lets values of different types share one table.
  std::function<bool(SwapSerializer&)> put;
  std::vector<VxUInt8> bigEndian;
};

// The bytes are written by hand, negatives in two's complement: -2 as i16 is FF FE, -256 as i32 is
// FF FF FF 00. An entry must fit the 16-byte buffer of the test that uses it.
std::vector<OrderCase> OrderCases() {
  return {
      {"u8", [](SwapSerializer& s) { return s.Put((VxUInt8)0xAB); }, {0xAB}},
      {"i8", [](SwapSerializer& s) { return s.Put((VxInt8)-2); }, {0xFE}},
      {"bool", [](SwapSerializer& s) { return s.Put(true); }, {0x01}},
      {"u16", [](SwapSerializer& s) { return s.Put((VxUInt16)0x1234); }, {0x12, 0x34}},
      {"i16", [](SwapSerializer& s) { return s.Put((VxInt16)-2); }, {0xFF, 0xFE}},
      {"u32", [](SwapSerializer& s) { return s.Put((VxUInt32)0x01020304u); }, {0x01, 0x02, 0x03, 0x04}},
      {"i32", [](SwapSerializer& s) { return s.Put((VxInt32)-256); }, {0xFF, 0xFF, 0xFF, 0x00}},
      {"u64", [](SwapSerializer& s) { return s.Put((VxUInt64)0x0102030405060708ull); },
       {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
      {"i64", [](SwapSerializer& s) { return s.Put((VxInt64)-2); },
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
      {"f32 -2.5", [](SwapSerializer& s) { return s.Put(-2.5f); }, {0xC0, 0x20, 0x00, 0x00}},
      // The length of a text and of raw bytes is an i32 like any other; the bytes stay as they are.
      {"text", [](SwapSerializer& s) { return s.Put("ab"); }, {0, 0, 0, 3, 'a', 'b', 0}},
      {"bytes", [](SwapSerializer& s) { return s.Put("\x01\x02", 2); }, {0, 0, 0, 2, 1, 2}},
  };
}

// The same value in the order of this little-endian machine (the monitor's order): numbers
// reversed, text and raw bytes after their length unchanged.
std::vector<VxUInt8> LittleEndian(const OrderCase& in_case) {
  std::vector<VxUInt8> v = in_case.bigEndian;
  // A std::string, because == on two char pointers would compare addresses.
  const std::string what = in_case.what;
  // Only the 4-byte length turns round: {0, 0, 0, 3, 'a', 'b', 0} becomes {3, 0, 0, 0, 'a', 'b',
  // 0}.
  if (what == "text" || what == "bytes")
    std::reverse(v.begin(), v.begin() + 4);
  else
    std::reverse(v.begin(), v.end());
  return v;
}

}  // namespace

TEST(VxSerializer, EveryTypeInEachByteOrder) {
  for (const OrderCase& c : OrderCases()) {
    SCOPED_TRACE(c.what);
    for (bool bSwap : {true, false}) {
      VxUInt8 buf[16] = {};
      SwapSerializer s(bSwap);
      s.SetBuffer(buf, sizeof(buf));
      ASSERT_TRUE(c.put(s));
      // Checked before the bytes, since the comparison below looks only at the expected length and
      // would miss extra output.
      ASSERT_EQ((size_t)s.GetPos(), c.bigEndian.size());
      EXPECT_EQ(Bytes(buf, c.bigEndian.size()), bSwap ? c.bigEndian : LittleEndian(c)) << "swap " << bSwap;
    }
  }
}

TEST(VxSerializer, MonitorOrderIsTheMachineOrder) {
  // The monitor's serializer never swaps: its bytes are those of the values in memory.
  vxtest::ScopedMemoryMgr mem;
  VX::Serializer<VX::ALWriteBytesMem, VX::NoSwapPolicy> s;
  const VxUInt16 u16 = 0x1234;
  const VxUInt32 u32 = 0x01020304u;
  const VxUInt64 u64 = 0x0102030405060708ull;
  const VxReal32 f = -2.5f;
  ASSERT_TRUE(s.Put(u16) && s.Put(u32) && s.Put(u64) && s.Put(f));
  std::vector<VxUInt8> expected;
  // Copies values from memory back to back, so the expected bytes have no padding and follow
  // whatever order the machine uses.
  auto append = [&](const void* p, size_t n) {
    expected.insert(expected.end(), (const VxUInt8*)p, (const VxUInt8*)p + n);
  };
  append(&u16, 2);
  append(&u32, 4);
  append(&u64, 8);
  append(&f, 4);
  EXPECT_EQ(Bytes(s.Bytes(), (size_t)s.Count()), expected);
}

TEST(VxSerializer, SwappingDeserializerReadsBigEndianBytes) {
  // Bytes as a big-endian peer sends them, not produced by our serializer.
  const VxUInt8 block[] = {0xA1, 0xB2, 0xC3, 0xD4, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                           0xFF, 0xFF, 0xFF, 0xFE, 0x12, 0x34};
  VX::Deserializer<VX::SwapPolicy> d(true);
  d.Deserializing(block, sizeof(block));
  VxUInt32 u32 = 0;
  VxUInt64 u64 = 0;
  VxInt32 i32 = 0;
  VxUInt16 u16 = 0;
  ASSERT_TRUE(d.Get(u32) && d.Get(u64) && d.Get(i32) && d.Get(u16));
  EXPECT_EQ(u32, 0xA1B2C3D4u);
  EXPECT_EQ(u64, 0x0102030405060708ull);
  EXPECT_EQ(i32, -2);
  EXPECT_EQ(u16, 0x1234);
  // 4 + 8 + 4 + 2 = 18, the whole block.
  EXPECT_EQ(d.GetReadSize(), (VxInt32)sizeof(block));

  // Unswapped, the same bytes read as this machine stores them.
  VX::Deserializer<VX::SwapPolicy> plain(false);
  plain.Deserializing(block, 4);
  ASSERT_TRUE(plain.Get(u32));
  EXPECT_EQ(u32, 0xD4C3B2A1u);
}

// PutFloat24 ignores the swap flag, unlike the 4-byte float, so a reader must take these three
// bytes low first even in a swapped stream.
TEST(VxSerializer, Float24IsTheSameUnderEitherPolicy) {
  // The three high bytes of the bit pattern, low first: 1.0 = 3F800000, -2.5 = C0200000.
  for (bool bSwap : {true, false}) {
    VxUInt8 buf[8] = {};
    SwapSerializer s(bSwap);
    s.SetBuffer(buf, sizeof(buf));
    ASSERT_TRUE(s.PutFloat24(1.0f) && s.PutFloat24(-2.5f));
    EXPECT_EQ(Bytes(buf, 6), (std::vector<VxUInt8>{0x00, 0x80, 0x3F, 0x00, 0x20, 0xC0})) << bSwap;
  }
}

TEST(VxSerializer, DeserializerReadsAnUnboundedBlockAndSkips) {
  const VxUInt8 block[] = {9, 9, 0x78, 0x56, 0x34, 0x12, 'h', 'i', 0};
  VX::Deserializer<VX::NoSwapPolicy> d;
  EXPECT_EQ(d.GetReadSize(), 0);
  // Without a size there is no bound to stop a read, so the caller must stay inside the block.
  d.Deserializing(block);
  d.Skip(2);
  VxUInt32 u = 0;
  ASSERT_TRUE(d.Get(u));
  EXPECT_EQ(u, 0x12345678u);
  // GetReadBytes points at the next unread byte without advancing; GetBytes returns that same
  // address, inside the caller's block, and then moves on.
  EXPECT_EQ(d.GetReadBytes(), block + 6);
  EXPECT_EQ(d.GetBytes(3), block + 6);
  // Skipped bytes count as read: 2 + 4 + 3 = 9.
  EXPECT_EQ(d.GetReadSize(), 9);
}
