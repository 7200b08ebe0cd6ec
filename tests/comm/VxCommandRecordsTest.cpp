#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "comm/VxCommandRecords.h"
#include "gameobjects/VxPath.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"

using vxtest::FailingMemHooks;
using vxtest::ScopedMemoryMgr;

namespace {

std::vector<VxUInt8> Bytes(const CommandDataSerializer& in_s) {
  return std::vector<VxUInt8>(in_s.GetWrittenBytes(), in_s.GetWrittenBytes() + in_s.GetWrittenSize());
}

typedef ObjectProxyCommandData::CommandData2<7, VxUInt32, ProxyCommandData::Curve> CurveRecord;

}  // namespace

TEST(VxCommandRecords, WireBytesOfHeadersStringsAndArrays) {
  ScopedMemoryMgr mm;
  struct Case {
    const char* name;
    bool (*write)(CommandDataSerializer&);
    std::vector<VxUInt8> expected;
  } cases[] = {
      {"object header", [](CommandDataSerializer& s) { return s.Put(ObjectProxyCommandData::CommandData(24, 1000)); },
       {0x05, 0x00, 0x18, 0x00, 0xE8, 0x03, 0x00, 0x00}},
      {"renderer header", [](CommandDataSerializer& s) { return s.Put(RendererProxyCommandData::CommandData(3)); },
       {0x01, 0x00, 0x03, 0x00}},
      {"null string", [](CommandDataSerializer& s) { return s.Put(static_cast<const char*>(nullptr)); },
       {0, 0, 0, 0}},
      {"abc", [](CommandDataSerializer& s) { return s.Put("abc"); }, {4, 0, 0, 0, 0x61, 0x62, 0x63, 0}},
      {"null terminated string", [](CommandDataSerializer& s) { return s.PutCStr(nullptr); }, {0}},
      {"terminated string", [](CommandDataSerializer& s) { return s.PutCStr("hi"); }, {'h', 'i', 0}},
      {"null utf-16", [](CommandDataSerializer& s) { return s.Put(static_cast<const char16_t*>(nullptr)); }, {0, 0}},
      {"utf-16", [](CommandDataSerializer& s) { return s.Put(u"A\u00e9"); }, {0x41, 0, 0xE9, 0, 0, 0}},
      {"empty array", [](CommandDataSerializer& s) { return s.SerializeArray<VxUInt32>(nullptr, 0); }, {0, 0, 0, 0}},
      {"bool and channel config",
       [](CommandDataSerializer& s) { return s.Put(true) && s.Put(VxChannelConfig::Standard(0x3)); },
       {1, 0x02, 0x31, 0x00, 0x00}},  // 2 channels, standard type 1, mask 3: 2 | 1 << 8 | 3 << 12
  };
  for (const Case& c : cases) {
    CommandDataSerializer s;
    ASSERT_TRUE(c.write(s)) << c.name;
    EXPECT_EQ(c.expected, Bytes(s)) << c.name;
  }
}

TEST(VxCommandRecords, ACurveOfTwoPointsIsThirtyBytesAndReadsBack) {
  ScopedMemoryMgr mm;
  const VxRTPCGraphPoint points[2] = {{0.0f, -96.0f, 4}, {100.0f, 0.0f, 9}};
  VxVexloGraphCurve curve;
  curve.eScaling = VxCurveScaling_dB;
  curve.pArrayConversion = points;
  curve.ulConversionArraySize = 2;
  CommandDataSerializer w;
  ASSERT_TRUE(w.Put(curve));
  ASSERT_EQ(30u, w.GetWrittenSize());
  const std::vector<VxUInt8> curveBytes = Bytes(w);
  const std::vector<VxUInt8> head(curveBytes.begin(), curveBytes.begin() + 6);
  EXPECT_EQ((std::vector<VxUInt8>{2, 0, 2, 0, 0, 0}), head);

  // A whole record around it, read back from a payload of exactly its size.
  CurveRecord out;
  out.m_objectID = 77;
  out.m_param1 = 0xDEADBEEF;
  out.m_param2.m_curve.eScaling = VxCurveScaling_dB;
  out.m_param2.m_curve.pArrayConversion = points;
  out.m_param2.m_curve.ulConversionArraySize = 2;
  CommandDataSerializer w2;
  ASSERT_TRUE(w2.Put(out));

  const std::vector<VxUInt8> payload = Bytes(w2);
  ASSERT_EQ(8u + 4u + 30u, payload.size());

  CommandDataSerializer r;
  r.Deserializing(payload.data(), (VxUInt32)payload.size());
  CurveRecord in;
  ASSERT_TRUE(r.Get(in));
  EXPECT_EQ(0u, r.GetRemaining());
  EXPECT_TRUE(in.m_bDeserialized);
  EXPECT_EQ(5, in.m_commandType);
  EXPECT_EQ(7, in.m_methodID);
  EXPECT_EQ(77u, in.m_objectID);
  EXPECT_EQ(0xDEADBEEFu, in.m_param1);
  EXPECT_EQ(VxCurveScaling_dB, in.m_param2.m_curve.eScaling);
  ASSERT_EQ(2u, in.m_param2.m_curve.ulConversionArraySize);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(in.m_param2.m_curve.pArrayConversion) % 16);
  EXPECT_EQ(points[0], in.m_param2.m_curve.pArrayConversion[0]);
  EXPECT_EQ(points[1], in.m_param2.m_curve.pArrayConversion[1]);
  // Leaving scope frees the points read (the memory manager's term checks nothing is left).
}

TEST(VxCommandRecords, CompositesReadBackInWireOrder) {
  ScopedMemoryMgr mm;
  VxWorldTransform t;
  t.Set(1.5, -2.25, 1e10, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f);
  VxOutputSettings os;
  os.audioDeviceShareset = 0x11223344;
  os.idDevice = 5;
  os.ePanningRule = VxPanningRule_Headphones;
  os.channelConfig = VxChannelConfig::Standard(0x3F);
  VxPathVertex v;
  v.position = VxVector{1.0f, 2.0f, 3.0f};
  v.iDuration = 250;

  CommandDataSerializer w;
  ASSERT_TRUE(w.Put(t) && w.Put(os) && w.Put(v) && w.Put("name") && w.PutCStr("x") && w.Put(u"ok"));
  const std::vector<VxUInt8> payload = Bytes(w);
  ASSERT_EQ(48u + 16u + 16u + 9u + 2u + 6u, payload.size());
  // The position (f64) comes first on the wire.
  VxReal64 x0;
  std::memcpy(&x0, payload.data(), 8);
  EXPECT_EQ(1.5, x0);

  CommandDataSerializer r;
  r.Deserializing(payload.data(), (VxUInt32)payload.size());
  VxWorldTransform t2;
  VxOutputSettings os2;
  VxPathVertex v2;
  const char* name = nullptr;
  const char* cstr = nullptr;
  const char16_t* wide = nullptr;
  VxUInt32 nameLen = 0, cstrLen = 0, wideLen = 0;
  ASSERT_TRUE(r.Get(t2) && r.Get(os2) && r.Get(v2) && r.Get(name, nameLen) && r.GetCStr(cstr, cstrLen) &&
              r.Get(wide, wideLen));
  EXPECT_EQ(1e10, t2.Position().Z);
  EXPECT_EQ(1.0f, t2.OrientationTop().Y);
  EXPECT_EQ(0x11223344u, os2.audioDeviceShareset);
  EXPECT_EQ(VxPanningRule_Headphones, os2.ePanningRule);
  EXPECT_EQ(os.channelConfig, os2.channelConfig);
  EXPECT_EQ(250, v2.iDuration);
  EXPECT_EQ(3.0f, v2.position.Z);
  EXPECT_STREQ("name", name);
  EXPECT_EQ(5u, nameLen);
  EXPECT_STREQ("x", cstr);
  EXPECT_EQ(2u, cstrLen);
  EXPECT_EQ(3u, wideLen);
  EXPECT_EQ(0u, r.GetRemaining());

  // A null string reads back as null, 0; a null terminated string as "" of length 1.
  CommandDataSerializer w3;
  ASSERT_TRUE(w3.Put(static_cast<const char*>(nullptr)) && w3.PutCStr(nullptr));
  const std::vector<VxUInt8> p3 = Bytes(w3);
  r.Deserializing(p3.data(), (VxUInt32)p3.size());
  ASSERT_TRUE(r.Get(name, nameLen) && r.GetCStr(cstr, cstrLen));
  EXPECT_EQ(nullptr, name);
  EXPECT_EQ(0u, nameLen);
  EXPECT_STREQ("", cstr);
  EXPECT_EQ(1u, cstrLen);
}

// Every read knows the payload's end: each malformed payload is refused and nothing past its last
// byte is read (the payloads live in heap blocks of exactly their size, so a sanitizer tree sees
// any overread).
TEST(VxCommandRecords, MalformedPayloadsAreRefusedWithinTheirBounds) {
  ScopedMemoryMgr mm;
  struct Case {
    const char* name;
    std::vector<VxUInt8> payload;
    bool (*read)(CommandDataSerializer&);
  } cases[] = {
      {"string without its zero", {4, 0, 0, 0, 'a', 'b', 'c', 'd'},
       [](CommandDataSerializer& s) { const char* p; VxUInt32 n; return s.Get(p, n); }},
      {"string longer than the payload", {9, 0, 0, 0, 'a', 0},
       [](CommandDataSerializer& s) { const char* p; VxUInt32 n; return s.Get(p, n); }},
      {"string length near 2^32", {0xFF, 0xFF, 0xFF, 0xFF, 'a', 0},
       [](CommandDataSerializer& s) { const char* p; VxUInt32 n; return s.Get(p, n); }},
      {"blob past the end", {3, 0, 0, 0, 1, 2},
       [](CommandDataSerializer& s) { const void* p; VxUInt32 n; return s.Get(p, n); }},
      {"terminated string without a zero", {'a', 'b'},
       [](CommandDataSerializer& s) { const char* p; VxUInt32 n; return s.GetCStr(p, n); }},
      {"utf-16 without a zero unit", {'a', 0, 'b'},
       [](CommandDataSerializer& s) { const char16_t* p; VxUInt32 n; return s.Get(p, n); }},
      {"array count beyond the rest", {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4},
       [](CommandDataSerializer& s) { ProxyCommandData::Array<VxUInt32> a; return a.Deserialize(s); }},
      {"array item cut short", {2, 0, 0, 0, 1, 0, 0, 0, 2, 0},
       [](CommandDataSerializer& s) { ProxyCommandData::Array<VxUInt32> a; return a.Deserialize(s); }},
      {"header cut short", {5, 0, 0x18},
       [](CommandDataSerializer& s) { ObjectProxyCommandData::CommandData h; return h.Deserialize(s); }},
      {"empty payload", {},
       [](CommandDataSerializer& s) { VxUInt8 u; return s.Get(u); }},
  };
  for (const Case& c : cases) {
    std::vector<VxUInt8>* heap = new std::vector<VxUInt8>(c.payload);
    CommandDataSerializer r;
    r.Deserializing(heap->empty() ? nullptr : heap->data(), (VxUInt32)heap->size());
    EXPECT_FALSE(c.read(r)) << c.name;
    EXPECT_LE(r.GetReadPosition(), heap->size()) << c.name;
    delete heap;
  }

  // A curve record cut at every length short of its whole: each refused, the points it read freed.
  const VxRTPCGraphPoint points[2] = {{0.0f, 1.0f, 4}, {1.0f, 2.0f, 4}};
  CurveRecord rec;
  rec.m_param2.m_curve.pArrayConversion = points;
  rec.m_param2.m_curve.ulConversionArraySize = 2;
  CommandDataSerializer w;
  ASSERT_TRUE(w.Put(rec));
  const std::vector<VxUInt8> whole = Bytes(w);
  for (size_t len = 0; len < whole.size(); ++len) {
    std::vector<VxUInt8> cut(whole.begin(), whole.begin() + len);
    CommandDataSerializer r;
    r.Deserializing(cut.empty() ? nullptr : cut.data(), (VxUInt32)len);
    CurveRecord in;
    EXPECT_FALSE(r.Get(in)) << len;
    EXPECT_LE(r.GetReadPosition(), len);
  }
}

TEST(VxCommandRecords, AnArrayThatCannotBeAllocatedFailsTheRecordWithCountZero) {
  ScopedMemoryMgr mm(ScopedMemoryMgr::Hooks_Failing);
  const VxUInt32 items[3] = {10, 20, 30};
  CommandDataSerializer w;
  ASSERT_TRUE(w.SerializeArray(items, 3));
  const std::vector<VxUInt8> payload = Bytes(w);

  FailingMemHooks::Reset();
  FailingMemHooks::FailOnCall(1);
  CommandDataSerializer r;
  r.Deserializing(payload.data(), (VxUInt32)payload.size());
  ProxyCommandData::Array<VxUInt32> a;
  EXPECT_FALSE(a.Deserialize(r));
  EXPECT_EQ(nullptr, a.m_pItems);
  EXPECT_EQ(0u, a.m_uCount);
  FailingMemHooks::Disarm();

  r.Deserializing(payload.data(), (VxUInt32)payload.size());
  ASSERT_TRUE(a.Deserialize(r));
  ASSERT_EQ(3u, a.m_uCount);
  EXPECT_EQ(30u, a.m_pItems[2]);
  a.Clear();

  // A count beyond the bytes left is refused before any memory is asked for it.
  const VxUInt8 huge[] = {0xFF, 0xFF, 0xFF, 0x00, 1, 2, 3, 4};
  const std::uint32_t before = FailingMemHooks::MalignCalls();
  r.Deserializing(huge, sizeof huge);
  EXPECT_FALSE(a.Deserialize(r));
  EXPECT_EQ(0u, a.m_uCount);
  EXPECT_EQ(before, FailingMemHooks::MalignCalls());
}
