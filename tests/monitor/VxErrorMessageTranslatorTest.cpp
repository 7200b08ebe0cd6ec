// Message translation: templates and argument bytes built here, rendered by the default
// translator and by chains with a translator of the game in front.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "monitor/VxErrorMessageTranslator.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "support/AssertRecorder.h"
#include "support/ByteBuilder.h"

using namespace VX::Monitor;

namespace {

using vxtest::ByteBuilder;
using vxtest::Bytes;

std::string Translate(VxErrorMessageTranslator& in_translator, const char* in_pszTemplate, const Bytes& in_args,
                      VxUInt32 in_uOutSize = 1000) {
  std::vector<char> out(in_uOutSize + 16, '#');
  in_translator.Translate(in_pszTemplate, out.data(), in_uOutSize, in_args.empty() ? nullptr : in_args.data(),
                          (VxUInt32)in_args.size());
  for (size_t i = in_uOutSize; i < out.size(); ++i) EXPECT_EQ(out[i], '#') << "written past the output";
  return std::string(out.data());
}

// A game translator that knows names for authored objects only.
class NameTranslator : public VxErrorMessageTranslator {
 public:
  void Term() override {}
  int m_iCalls = 0;

 protected:
  bool GetInfo(TagInformation* io_pTags, VxUInt32 in_uTagCount, VxUInt32& io_uResolvedCount) override {
    ++m_iCalls;
    bool bAll = true;
    for (VxUInt32 i = 0; i < in_uTagCount; ++i) {
      TagInformation& tag = io_pTags[i];
      if (tag.bResolved) continue;
      if (*tag.pTag == 'w') {
        const std::string name = "obj" + std::to_string(TagArgU32(tag));
        CharPrintResult(tag.szTagText, sizeof(tag.szTagText), tag.uTextLen, name.c_str());
        tag.bResolved = true;
        ++io_uResolvedCount;
      } else {
        bAll = false;
      }
    }
    return bAll;
  }
};

// A translator that resolves nothing and gives up.
class MuteTranslator : public VxErrorMessageTranslator {
 public:
  void Term() override {}

 protected:
  bool GetInfo(TagInformation*, VxUInt32, VxUInt32&) override { return false; }
};

}  // namespace

TEST(VxErrorMessageTranslator, DefaultRendersEveryTagType) {
  struct Case {
    const char* pszTemplate;
    Bytes args;
    const char* pszExpected;
  };
  const Case cases[] = {
      {GetErrorTemplate(ErrorCode_MonitorQueueFull), ByteBuilder().U32(4096).b,
       "Monitor queue full. Increase the size of uMonitorQueuePoolSize. Message size 4096 bytes"},
      {GetErrorTemplate(ErrorCode_MediaNotLoaded), ByteBuilder().U32(77).b, "Media 77 was not loaded for this source"},
      {GetErrorTemplate(ErrorCode_TranslatorStandardTagTest),
       ByteBuilder().I32(-3).F32(2.5f).U32(7).Text("hi").U64(123456789012ull).b,
       "-3 2.500000 7 hi 123456789012 %l %le %lle %y"},
      {GetErrorTemplate(ErrorCode_TranslatorVexloTagTest),
       ByteBuilder().U32(1).U64(0xFFFFFFFFFFFFFFFEull).U32(3).U32(4).U32(5).U32(6).U32(7).U32(4294967295u).b,
       "$w $y 1 18446744073709551614 3 4 5 6 7 4294967295"},
      {GetErrorTemplate(ErrorCode_TranslatorStringSizeTest), ByteBuilder().Text("abc").Text("").b, "abc"},
      {GetErrorTemplate(ErrorCode_IncompatibleBankVersion), ByteBuilder().Text("an older").I32(140).I32(150).Text("2024.1").b,
       "Load bank failed : incompatible bank version. Bank was generated with an older version of Vexlo. The Bank "
       "version is 140 and the current runtime SDK version is 150 (2024.1)"},
      {GetErrorTemplate(ErrorCode_SetPortalNonDistinctRoom), ByteBuilder().Text("door").U64(77).b,
       "VX::SpatialAudio::SetPortal: Portal \"door\" (ID:77) must have a front room which is distinct from its back room."},
      {GetErrorTemplate(ErrorCode_PluginMsgWithShareSet), ByteBuilder().Text("boom").U32(0x10001).U32(9).b,
       "boom (Plugin: 65537 Shareset: 9)"},
      {GetErrorTemplate(ErrorCode_InsufficientSpaceToLoadBank), ByteBuilder().U32(2048).b,
       "Insufficient Space to Load Bank, requires 2048 bytes."},
      {"null text [%s]", ByteBuilder().I32(0).b, "null text []"},
      {"ends with $$", Bytes(), "ends with $"},
      {"rate %u% and 100%", ByteBuilder().U32(5).b, "rate 5% and 100%"},
      {"%%u stays", Bytes(), "%%u stays"},
  };
  VxDefaultErrorMessageTranslator translator;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszTemplate);
    EXPECT_EQ(Translate(translator, c.pszTemplate, c.args), c.pszExpected);
  }
}

TEST(VxErrorMessageTranslator, LongTextIsCutAtWhatATagShows) {
  VxDefaultErrorMessageTranslator translator;
  const std::string longText(5000, 'x');
  EXPECT_EQ(Translate(translator, "%s (Game Message)", ByteBuilder().Text(longText).b),
            std::string(149, 'x') + " (Game Message)");
  // A text without a zero within its bytes is read with its length only.
  Bytes noZero = ByteBuilder().I32(3).b;
  noZero.insert(noZero.end(), {'a', 'b', 'c'});
  EXPECT_EQ(Translate(translator, "[%s]", noZero), "[abc]");
}

TEST(VxErrorMessageTranslator, OutputIsBoundedBySize) {
  VxDefaultErrorMessageTranslator translator;
  const Bytes args = ByteBuilder().Text("abcdefghij").U32(12345).b;
  struct Case {
    VxUInt32 uSize;
    const char* pszExpected;
  };
  // At most size - 2 characters: the plain text before a tag, then as much of the tag as remains.
  const Case cases[] = {{2, ""}, {5, "Goa"}, {8, "Go: ab"}, {18, "Go: abcdefghij 1"}, {40, "Go: abcdefghij 12345 end"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uSize);
    EXPECT_EQ(Translate(translator, "Go: %s $w end", args, c.uSize), c.pszExpected);
  }
}

TEST(VxErrorMessageTranslator, TruncatedPayloadStopsSafely) {
  VxDefaultErrorMessageTranslator translator;
  struct Case {
    const char* pszTemplate;
    Bytes args;
    const char* pszExpected;
  };
  // A text length past the end of the block, a fixed value cut short, a game object with 4 of its
  // 8 bytes: the rest of the template is shown as written.
  Bytes cutText = ByteBuilder().U32(5).I32(10).b;
  cutText.insert(cutText.end(), {'a', 'b', 'c'});
  const Case cases[] = {
      {"%u and %s then $w", cutText, "5 and %s then $w"},
      {"id $w", Bytes{1, 2}, "id $w"},
      {"go $g", ByteBuilder().U32(1).b, "go $g"},
      {"%u %u", ByteBuilder().U32(8).b, "8 %u"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszTemplate);
    vxtest::AssertRecorder rec;
    EXPECT_EQ(Translate(translator, c.pszTemplate, c.args), c.pszExpected);
    EXPECT_TRUE(rec.Saw(c.pszTemplate));
  }
  // Bytes left over after the template are reported too.
  vxtest::AssertRecorder rec;
  EXPECT_EQ(Translate(translator, "%u", ByteBuilder().U32(1).U32(2).b), "1");
  EXPECT_TRUE(rec.Saw("%u"));
}

TEST(VxErrorMessageTranslator, TagLimit) {
  VxDefaultErrorMessageTranslator translator;
  ByteBuilder twelve;
  std::string tmpl12, expected12;
  for (VxUInt32 i = 1; i <= 12; ++i) {
    twelve.U32(i);
    tmpl12 += "%u,";
    expected12 += std::to_string(i) + ",";
  }
  EXPECT_EQ(Translate(translator, tmpl12.c_str(), twelve.b), expected12);  // twelve fit, no assertion

  vxtest::AssertRecorder rec;
  ByteBuilder thirteen = twelve;
  thirteen.U32(13);
  EXPECT_EQ(Translate(translator, (tmpl12 + "%u").c_str(), thirteen.b), expected12 + "%u");
  EXPECT_TRUE(rec.Saw("Too many tags in message. Increase MAX_TAG_COUNT"));
}

TEST(VxErrorMessageTranslator, ChainFallsBackForUnresolvedTags) {
  VxDefaultErrorMessageTranslator defaultTranslator;
  NameTranslator names;
  names.SetFallBackTranslator(&defaultTranslator);
  const Bytes args = ByteBuilder().U32(12).U64(5).U32(3).b;
  EXPECT_EQ(Translate(names, "Object $w on $g in bank $b", args), "Object obj12 on 5 in bank 3");
  EXPECT_EQ(names.m_iCalls, 1);

  // Only the names it knows: the default translator is not needed.
  EXPECT_EQ(Translate(names, "Object $w", ByteBuilder().U32(4).b), "Object obj4");

  // No dollar tag: no translator of the chain is asked.
  EXPECT_EQ(Translate(names, "%u only", ByteBuilder().U32(4).b), "4 only");
  EXPECT_EQ(names.m_iCalls, 2);

  // A chain that resolves nothing leaves the tags empty.
  MuteTranslator mute;
  EXPECT_EQ(Translate(mute, "Object [$w] on [$g]", ByteBuilder().U32(1).U64(2).b),
            "Object [] on []");
}

TEST(VxErrorMessageTranslator, CharPrintResultTruncates) {
  char buffer[8];
  VxUInt16 uLen = 0;
  VxErrorMessageTranslator::CharPrintResult(buffer, sizeof(buffer), uLen, "abcdefghijk");
  EXPECT_STREQ(buffer, "abcdefg");
  EXPECT_EQ(uLen, 8);
  VxErrorMessageTranslator::CharPrintResult(buffer, sizeof(buffer), uLen, nullptr);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(uLen, 1);
}
