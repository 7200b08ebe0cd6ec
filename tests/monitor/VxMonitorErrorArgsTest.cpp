// Encoding of error arguments and payloads, checked against bytes built here value by value, and
// the bounded reading of argument blocks and error items.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "monitor/VxMonitorErrorArgs.h"
#include "support/ByteBuilder.h"

using namespace VX::Monitor;

namespace {

using vxtest::ByteBuilder;
using vxtest::Bytes;

// Two passes over the same list: the size, then the bytes into a buffer of exactly that size.
Bytes EncodeArgs(const char* in_pszTemplate, ...) {
  va_list args;
  va_start(args, in_pszTemplate);
  const VxUInt32 uSize = ComputeErrorArgsSize(in_pszTemplate, args);
  Bytes out(uSize + 1, 0xCD);
  VxUInt32 uWritten = 0;
  const bool bOk = EncodeErrorArgs(in_pszTemplate, args, out.data(), uSize, uWritten);
  va_end(args);
  EXPECT_TRUE(bOk);
  EXPECT_EQ(uWritten, uSize);
  EXPECT_EQ(out[uSize], 0xCD);  // nothing past the counted size
  out.resize(uWritten);
  return out;
}

Bytes EncodePayload(VxUInt32 in_uCode, VxUInt32 in_uLevel, const MsgContext& in_context, ...) {
  va_list args;
  va_start(args, in_context);
  const VxUInt32 uSize = ComputeErrorPayloadSize(in_uCode, in_uLevel, in_context, args);
  Bytes out(uSize);
  VxUInt32 uWritten = 0;
  EXPECT_TRUE(EncodeErrorPayload(in_uCode, in_uLevel, in_context, args, out.data(), uSize, uWritten));
  va_end(args);
  EXPECT_EQ(uWritten, uSize);
  return out;
}

bool EncodeInto(VxUInt8* out_pBuffer, VxUInt32 in_uSize, VxUInt32& out_uWritten, const char* in_pszTemplate, ...) {
  va_list args;
  va_start(args, in_pszTemplate);
  const bool bOk = EncodeErrorArgs(in_pszTemplate, args, out_pBuffer, in_uSize, out_uWritten);
  va_end(args);
  return bOk;
}

}  // namespace

TEST(VxMonitorErrorArgs, EachTagWritesItsForm) {
  EXPECT_EQ(EncodeArgs("%f", 1.5), ByteBuilder().F32(1.5f).b);
  EXPECT_EQ(EncodeArgs("%f", 0.1), ByteBuilder().F32((float)0.1).b);  // narrowed to 32 bits
  EXPECT_EQ(EncodeArgs("%i", -7), ByteBuilder().I32(-7).b);
  EXPECT_EQ(EncodeArgs("%u", 4096u), ByteBuilder().U32(4096).b);
  EXPECT_EQ(EncodeArgs("%llu", 0x123456789ABCDEF0ull), ByteBuilder().U64(0x123456789ABCDEF0ull).b);
  EXPECT_EQ(EncodeArgs("%s", "abc"), (Bytes{4, 0, 0, 0, 'a', 'b', 'c', 0}));
  EXPECT_EQ(EncodeArgs("%s", (const char*)nullptr), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(EncodeArgs("%s", ""), (Bytes{1, 0, 0, 0, 0}));
  EXPECT_EQ(EncodeArgs("$b $m $p $s $w $g", 1u, 2u, 3u, 4u, 5u, 0xFFFFFFFF00000006ull),
            ByteBuilder().U32(1).U32(2).U32(3).U32(4).U32(5).U64(0xFFFFFFFF00000006ull).b);
}

TEST(VxMonitorErrorArgs, NoArgumentTagsWriteNothing) {
  EXPECT_TRUE(EncodeArgs("$$ %l %le %lle %y $y %% 100%").empty());
  // "%lu" is "%l" then the letter u: the argument after it goes to the next real tag.
  EXPECT_EQ(EncodeArgs("%lu %u", 9u), ByteBuilder().U32(9).b);
  // "$$w" is a dollar sign and the letter w, not an object tag.
  EXPECT_EQ(EncodeArgs("$$w $w", 3u), ByteBuilder().U32(3).b);
  EXPECT_TRUE(EncodeArgs(nullptr).empty());
}

TEST(VxMonitorErrorArgs, TableTemplatesEncodeInOrder) {
  EXPECT_EQ(EncodeArgs(GetErrorTemplate(ErrorCode_TranslatorStandardTagTest), -3, 2.5, 7u, "hi", 123456789012ull),
            ByteBuilder().I32(-3).F32(2.5f).U32(7).Text("hi").U64(123456789012ull).b);
  EXPECT_EQ(EncodeArgs(GetErrorTemplate(ErrorCode_MemoryAllocationFailed), 64u, "Object", "no", "yes", 10u, 20u),
            ByteBuilder().U32(64).Text("Object").Text("no").Text("yes").U32(10).U32(20).b);
  EXPECT_EQ(EncodeArgs(GetErrorTemplate(ErrorCode_SetPortalNonDistinctRoom), "door", 77ull),
            ByteBuilder().Text("door").U64(77).b);
}

TEST(VxMonitorErrorArgs, PayloadCarriesContextCodeLevelAndArguments) {
  const Bytes queueFull = EncodePayload(ErrorCode_MonitorQueueFull, ErrorLevel_Error, MsgContext(), 4096u);
  EXPECT_EQ(queueFull.size(), 29u);
  EXPECT_EQ(queueFull,
            ByteBuilder().U32(0).U64(~0ull).U32(0).U8(0).U32(98).U32(2).U32(4096).b);

  const Bytes media = EncodePayload(ErrorCode_MediaNotLoaded, ErrorLevel_Message, MsgContext(9, 5, 12, true), 77u);
  EXPECT_EQ(media, ByteBuilder().U32(9).U64(5).U32(12).U8(1).U32(36).U32(1).U32(77).b);

  // A code without a template takes no argument, whatever the caller passed.
  const Bytes unknown = EncodePayload(228, ErrorLevel_Error, MsgContext(), 1u, 2u);
  EXPECT_EQ(unknown.size(), (size_t)VX_ERROR_PAYLOAD_FIXED_SIZE);

  EXPECT_EQ(ErrorItemSubKind(ErrorLevel_Message), 2);
  EXPECT_EQ(ErrorItemSubKind(ErrorLevel_Error), 3);
  EXPECT_EQ(ErrorItemSubKind(ErrorLevel_All), 3);
}

TEST(VxMonitorErrorArgs, TooSmallBufferIsNeverOverrun) {
  struct Case {
    VxUInt32 uSize;
    VxUInt32 uExpectedWritten;  // the values that fit whole
  };
  // "%u %s" with 5 and "abcdef": 4 bytes, then 4 + 7 bytes.
  const Case cases[] = {{0, 0}, {3, 0}, {4, 4}, {10, 4}, {14, 4}, {15, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uSize);
    VxUInt8 buffer[32];
    std::memset(buffer, 0xCD, sizeof(buffer));
    VxUInt32 uWritten = 99;
    const bool bOk = EncodeInto(buffer, c.uSize, uWritten, "%u %s", 5u, "abcdef");
    EXPECT_EQ(bOk, c.uSize >= 15);
    EXPECT_EQ(uWritten, c.uExpectedWritten);
    for (VxUInt32 i = c.uSize; i < sizeof(buffer); ++i) ASSERT_EQ(buffer[i], 0xCD) << i;
  }
  VxUInt32 uWritten = 99;
  EXPECT_FALSE(EncodeInto(nullptr, 100, uWritten, "%u", 1u));
  EXPECT_EQ(uWritten, 0u);
}

TEST(VxMonitorErrorArgs, ReaderStopsAtTheEndOfTheBlock) {
  const Bytes block = ByteBuilder().U32(7).I32(100).U8('x').b;  // a text claiming 100 bytes, 1 present
  ErrorArgReader reader(block.data(), (VxUInt32)block.size());
  VxUInt32 u = 0;
  ASSERT_TRUE(reader.Get(u));
  EXPECT_EQ(u, 7u);
  const char* pText = nullptr;
  VxInt32 iLength = 0;
  EXPECT_FALSE(reader.GetText(pText, iLength));
  EXPECT_EQ(reader.Position(), 4u);  // a failed read moves nothing
  VxUInt64 u64 = 0;
  EXPECT_FALSE(reader.Get(u64));
  EXPECT_TRUE(reader.Skip(5));
  EXPECT_FALSE(reader.Get(u));
  EXPECT_FALSE(reader.Skip(1));

  const Bytes negative = ByteBuilder().I32(-1).b;
  ErrorArgReader negReader(negative.data(), (VxUInt32)negative.size());
  EXPECT_FALSE(negReader.GetText(pText, iLength));
}

TEST(VxMonitorErrorArgs, ErrorItemIsTakenApart) {
  const Bytes payload = EncodePayload(ErrorCode_PluginMsgWithShareSet, ErrorLevel_Error, MsgContext(3, 44, 5, false),
                                      "boom", 0x10001u, 0x20002u);
  ByteBuilder item;
  item.U8(27).U8(3).U8(0).U8(0).U32((VxUInt32)payload.size());
  item.b.insert(item.b.end(), payload.begin(), payload.end());

  ErrorPayloadView view;
  ASSERT_TRUE(ReadErrorItem(item.b.data(), (VxUInt32)item.b.size(), view));
  EXPECT_EQ(view.playingID, 3u);
  EXPECT_EQ(view.gameObjID, 44u);
  EXPECT_EQ(view.objectID, 5u);
  EXPECT_FALSE(view.bIsBus);
  EXPECT_EQ(view.uCode, 204u);
  EXPECT_EQ(view.uLevel, 2u);
  EXPECT_EQ(Bytes(view.pArgs, view.pArgs + view.uArgSize), ByteBuilder().Text("boom").U32(0x10001).U32(0x20002).b);

  // Wrong type, a sub-kind that error posting never writes, a payload size past the item, and a
  // payload shorter than its fixed fields are refused.
  Bytes bad = item.b;
  bad[0] = 26;
  EXPECT_FALSE(ReadErrorItem(bad.data(), (VxUInt32)bad.size(), view));
  bad = item.b;
  bad[1] = 6;
  EXPECT_FALSE(ReadErrorItem(bad.data(), (VxUInt32)bad.size(), view));
  EXPECT_FALSE(ReadErrorItem(item.b.data(), (VxUInt32)item.b.size() - 1, view));
  const Bytes shortItem = ByteBuilder().U8(27).U8(2).U8(0).U8(0).U32(24).b;
  Bytes shortFull = shortItem;
  shortFull.resize(8 + 24, 0);
  EXPECT_FALSE(ReadErrorItem(shortFull.data(), (VxUInt32)shortFull.size(), view));
  EXPECT_FALSE(ReadErrorItem(nullptr, 40, view));
}

TEST(VxMonitorErrorArgs, DisplayCopyCutsLongTexts) {
  const std::string longText(5000, 'x');
  const Bytes args = ByteBuilder().U32(1).Text(longText.c_str()).U32(2).b;
  Bytes out(400, 0xCD);
  const VxUInt32 uWritten =
      CopyErrorArgsForDisplay("%u %s %u", args.data(), (VxUInt32)args.size(), out.data(), 300, 150);
  const std::string cut(149, 'x');
  const Bytes expected = ByteBuilder().U32(1).Text(cut.c_str()).U32(2).b;
  ASSERT_EQ(uWritten, expected.size());
  EXPECT_EQ(Bytes(out.begin(), out.begin() + uWritten), expected);

  // A block that does not fit stops at a value boundary and never writes past the room given.
  const VxUInt32 uSmall = CopyErrorArgsForDisplay("%u %s %u", args.data(), (VxUInt32)args.size(), out.data(), 100, 150);
  EXPECT_EQ(uSmall, 4u);
  for (size_t i = 300; i < out.size(); ++i) ASSERT_EQ(out[i], 0xCD);

  // Bytes the template does not account for follow unchanged.
  const Bytes extra = ByteBuilder().U32(1).U32(99).b;
  EXPECT_EQ(CopyErrorArgsForDisplay("%u", extra.data(), (VxUInt32)extra.size(), out.data(), 300, 150), 8u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), extra);
}

TEST(VxMonitorErrorArgs, OneParameterFormsMatchTheirTemplates) {
  // The one-parameter form writes the same bytes as the list form for a one-"%u" template.
  ErrorArgCounter counter;
  ASSERT_TRUE(SerializeErrorPayloadWithParam(counter, ErrorCode_MonitorQueueFull, ErrorLevel_Error, MsgContext(), 4096u));
  EXPECT_EQ(counter.Count(), 29u);
  Bytes out(counter.Count());
  ErrorArgBufferWriter writer(out.data(), (VxUInt32)out.size());
  ASSERT_TRUE(SerializeErrorPayloadWithParam(writer, ErrorCode_MonitorQueueFull, ErrorLevel_Error, MsgContext(), 4096u));
  EXPECT_EQ(out, EncodePayload(ErrorCode_MonitorQueueFull, ErrorLevel_Error, MsgContext(), 4096u));

  struct Case {
    const char* pszTemplate;
    Bytes expected;
  };
  const Case cases[] = {
      {"no tag", Bytes()},
      {"$$ then $g", ByteBuilder().U64(7).b},
      {"%s then %u and %f", ByteBuilder().I32(0).U32(0).F32(0.f).b},  // a text tag takes the null text
      {"%u of %llu %i", ByteBuilder().U32(7).U64(0).I32(0).b},
      {"trailing %", Bytes()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszTemplate);
    Bytes buf(64);
    ErrorArgBufferWriter w(buf.data(), (VxUInt32)buf.size());
    ASSERT_TRUE(SerializeErrorArgsWithParam(w, c.pszTemplate, 7u));
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + w.Count()), c.expected);
  }
}
