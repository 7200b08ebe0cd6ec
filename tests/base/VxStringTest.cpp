// String helpers, the string builder and the UTF conversions of the platform layer. Expected
// encodings are written out by hand from the Unicode tables.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "base/VxPlatform.h"
#include "support/AssertRecorder.h"

TEST(VxString, SafeStrCpyCutsAndAlwaysTerminates) {
  struct Case {
    size_t capacity;
    const char* src;
    const char* expected;
  } const cases[] = {
      {1, "abc", ""}, {4, "abcdef", "abc"}, {4, "abc", "abc"}, {8, "abc", "abc"}, {8, "", ""},
  };
  for (const Case& c : cases) {
    char buf[16];
    std::memset(buf, 'Z', sizeof(buf));
    VXPLATFORM::SafeStrCpy(buf, c.src, c.capacity);
    EXPECT_STREQ(c.expected, buf) << c.capacity << " " << c.src;
    for (size_t i = c.capacity; i < sizeof(buf); ++i) EXPECT_EQ('Z', buf[i]) << "wrote past capacity " << c.capacity;
  }
  char untouched[2] = {'Q', 'Q'};
  VXPLATFORM::SafeStrCpy(untouched, "abc", 0);
  EXPECT_EQ('Q', untouched[0]);
}

TEST(VxString, SafeStrCatAppendsWhatFits) {
  struct Case {
    const char* dest;
    size_t capacity;
    const char* src;
    const char* expected;
  } const cases[] = {
      {"abc", 4, "de", "abc"},                // full buffer: nothing appended, still terminated
      {"ab", 8, "cdefghij", "abcdefg"},       // cut to what fits
      {"ab", 8, "cd", "abcd"},
      {"", 1, "x", ""},
  };
  for (const Case& c : cases) {
    char buf[16];
    std::memset(buf, 'Z', sizeof(buf));
    std::memcpy(buf, c.dest, std::strlen(c.dest) + 1);
    VXPLATFORM::SafeStrCat(buf, c.src, c.capacity);
    EXPECT_STREQ(c.expected, buf) << c.dest << "+" << c.src;
    for (size_t i = c.capacity; i < sizeof(buf); ++i) EXPECT_EQ('Z', buf[i]);
  }
  // A destination not terminated within its capacity is terminated, never read past.
  char raw[4] = {'a', 'b', 'c', 'd'};
  VXPLATFORM::SafeStrCat(raw, "e", sizeof(raw));
  EXPECT_STREQ("abc", raw);
}

TEST(VxString, FormatPathsAndComparisons) {
  char buf[8];
  EXPECT_EQ(9u, VXPLATFORM::SafeStrFormat(buf, sizeof(buf), "%d-%s", 12, "abcdef"));
  EXPECT_STREQ("12-abcd", buf);
  EXPECT_EQ(3u, VXPLATFORM::SafeStrFormat(buf, sizeof(buf), "%s", "xyz"));
  EXPECT_STREQ("xyz", buf);

  EXPECT_TRUE(VXPLATFORM::IsAbsolutePath("/a/b", 4));
  EXPECT_FALSE(VXPLATFORM::IsAbsolutePath("/a/b", 0));
  EXPECT_FALSE(VXPLATFORM::IsAbsolutePath("a/b", 3));

  EXPECT_EQ(5u, VXPLATFORM::OsStrLen("hello"));
  EXPECT_EQ(0, VXPLATFORM::OsStrCmp("abc", "abc"));
  EXPECT_LT(VXPLATFORM::OsStrCmp("abc", "abd"), 0);
  EXPECT_EQ(0, VXPLATFORM::OsStrNCmp("abcX", "abcY", 3));
  EXPECT_NE(0, VXPLATFORM::OsStrNCmp("abcX", "abcY", 4));
  EXPECT_EQ(3u, VXPLATFORM::VxUtf16StrLen(u"abc"));
  EXPECT_EQ(0u, VXPLATFORM::VxUtf16StrLen(u""));
}

TEST(VxStringBuilder, AppendFitsWithTerminatorOrChangesNothing) {
  char buf[8];
  VX::StringBuilder sb(buf, sizeof(buf));
  EXPECT_STREQ("", sb.c_str());
  EXPECT_TRUE(sb.Append("abc"));
  EXPECT_TRUE(sb.Append("defg", 4));  // 7 characters + terminator = 8: fits exactly
  EXPECT_STREQ("abcdefg", sb.c_str());
  EXPECT_EQ(7u, sb.Length());
  EXPECT_FALSE(sb.Append("h"));
  EXPECT_STREQ("abcdefg", sb.c_str());
  EXPECT_TRUE(sb.Append("", 0));

  sb.Truncate(2);
  EXPECT_STREQ("ab", sb.c_str());
  EXPECT_EQ(2u, sb.Length());
  // Bytes past an embedded 0 are copied but do not count.
  EXPECT_TRUE(sb.Append("x\0yz", 4));
  EXPECT_EQ(3u, sb.Length());
  EXPECT_STREQ("abx", sb.c_str());
  EXPECT_TRUE(sb.Append("q"));
  EXPECT_STREQ("abxq", sb.c_str());
}

TEST(VxStringBuilder, BadSizesAreReported) {
  {
    vxtest::AssertRecorder rec;
    char buf[4];
    VX::StringBuilder sb(buf, 4);
    sb.Append("ab");
    sb.Truncate(3);
    EXPECT_TRUE(rec.Saw("uLength <= m_uDataLength"));
    EXPECT_STREQ("ab", sb.c_str());
    EXPECT_EQ(2u, sb.Length());
  }
  {
    vxtest::AssertRecorder rec;
    char sentinel = 'S';
    VX::StringBuilder sb(&sentinel, 0);
    EXPECT_TRUE(rec.Saw("in_uBufferSize > 0"));
    EXPECT_EQ('S', sentinel);  // nothing written into a zero-sized buffer
    EXPECT_FALSE(sb.Append("a"));
    EXPECT_EQ('S', sentinel);
  }
}

// ---- UTF conversions --------------------------------------------------------------------------

TEST(VxUtfConvert, Utf8ToUtf16) {
  struct Case {
    const char* name;
    const char* src;
    VxInt32 max;
    std::u16string expected;
    VxInt32 result;  // units written, terminator included
  } const cases[] = {
      {"ascii", "abc", 16, u"abc", 4},
      {"2-byte", "h\xC3\xA9", 16, u"h\u00E9", 3},
      {"3-byte", "\xE2\x82\xAC", 16, u"\u20AC", 2},
      {"4-byte to surrogate pair", "\xF0\x9F\x8E\xB5", 16, u"\xD83C\xDFB5", 3},
      {"invalid byte", "a\xFF" "b", 16, u"a?b", 4},
      {"truncated sequence", "x\xE2\x82", 16, u"x?", 3},
      {"overlong", "\xC0\xAF", 16, u"??", 3},
      {"encoded surrogate", "\xED\xA0\x80", 16, u"???", 4},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 16, u"????", 5},
      {"cut by maximum", "abcdef", 4, u"abc", 4},
      {"pair not split", "a\xF0\x9F\x8E\xB5", 3, u"a", 2},
      {"room for terminator only", "abc", 1, u"", 1},
  };
  for (const Case& c : cases) {
    VxUtf16 buf[16];
    std::fill(std::begin(buf), std::end(buf), VxUtf16(0x5A5A));
    EXPECT_EQ(c.result, VXPLATFORM::VxConvertString(buf, c.src, c.max)) << c.name;
    EXPECT_EQ(c.expected, std::u16string(buf)) << c.name;
    for (VxInt32 i = c.max; i < 16; ++i) EXPECT_EQ(VxUtf16(0x5A5A), buf[i]) << c.name;
  }
  VxUtf16 untouched[1] = {0x5A5A};
  EXPECT_EQ(0, VXPLATFORM::VxConvertString(untouched, "abc", 0));
  EXPECT_EQ(VxUtf16(0x5A5A), untouched[0]);
}

TEST(VxUtfConvert, Utf16ToUtf8AndUtf8ToUtf8) {
  struct Case {
    const char* name;
    std::u16string src;
    VxInt32 max;
    std::string expected;
    VxInt32 result;
  } const cases[] = {
      {"ascii", u"abc", 16, "abc", 4},
      {"2-byte", u"h\u00E9", 16, "h\xC3\xA9", 4},
      {"3-byte", u"\u20AC", 16, "\xE2\x82\xAC", 4},
      {"surrogate pair", u"\xD83C\xDFB5", 16, "\xF0\x9F\x8E\xB5", 5},
      {"lone high surrogate", u"\xD800x", 16, "?x", 3},
      {"lone low surrogate", u"\xDC00", 16, "?", 2},
      {"reversed pair", u"\xDFB5\xD83C", 16, "??", 3},
      {"character not split", u"\u20AC\u20AC", 5, "\xE2\x82\xAC", 4},
  };
  for (const Case& c : cases) {
    char buf[16];
    EXPECT_EQ(c.result, VXPLATFORM::VxConvertString(buf, c.src.c_str(), c.max)) << c.name;
    EXPECT_EQ(c.expected, std::string(buf)) << c.name;
  }
  char buf[16];
  EXPECT_EQ(6, VXPLATFORM::VxConvertString(buf, "a\xFF\xC3\xA9\xE2\x82", 16));
  EXPECT_STREQ("a?\xC3\xA9?", buf);
}

TEST(VxUtfConvert, Utf32ToUtf16) {
  VxUtf16 buf[8];
  const wchar_t src[] = {L'A', 0x1F3B5, 0x110000, 0xD800, 0xE9, 0};
  EXPECT_EQ(7, VXPLATFORM::VxConvertString(buf, src, 8));
  EXPECT_EQ(std::u16string(u"A\xD83C\xDFB5??\u00E9"), std::u16string(buf));
}

TEST(VxUtfConvert, WideAndNarrowDoNotDependOnTheLocale) {
  // The process runs in the "C" locale, where the C library's wide conversions fail on these.
  char narrow[16];
  EXPECT_EQ(5, VXPLATFORM::VxWideCharToChar(L"\u00E9t\u00E9", sizeof(narrow), narrow));
  EXPECT_STREQ("\xC3\xA9t\xC3\xA9", narrow);
  EXPECT_EQ(3, VXPLATFORM::VxWideCharToChar(L"\u00E9t\u00E9", 4, narrow));  // cut, terminated
  EXPECT_STREQ("\xC3\xA9t", narrow);

  wchar_t wide[8];
  EXPECT_EQ(3, VXPLATFORM::VxCharToWideChar("\xE2\x82\xAC" "a\xF0\x9F\x8E\xB5", 8, wide));
  EXPECT_EQ(std::wstring(L"\u20ACa\U0001F3B5"), std::wstring(wide));

  vxtest::AssertRecorder rec;
  EXPECT_EQ(0, VXPLATFORM::VxWideCharToChar(L"x", 4, nullptr));
  EXPECT_EQ(0, VXPLATFORM::VxCharToWideChar("x", 4, nullptr));
  EXPECT_TRUE(rec.Saw("io_pszAnsiString != NULL"));
  EXPECT_TRUE(rec.Saw("io_pvUnicodeStringBuffer != NULL"));
}

// The unit-type-named forms: unsigned short stands for UTF-16, as the integration passes it.
TEST(VxUtfConvert, UnitTypeNamedFormsReachTheSameConversions) {
  unsigned short u16[8];
  std::fill(std::begin(u16), std::end(u16), 0x5A5A);
  EXPECT_EQ(3, (VXPLATFORM::VxMacConvertString<unsigned short, char>(u16, "\xC3\xA9x", 8)));
  const unsigned short expected16[] = {0x00E9, 'x', 0, 0x5A5A};
  EXPECT_TRUE(std::equal(std::begin(expected16), std::end(expected16), u16));

  char narrow[8];
  const unsigned short pair[] = {0xD83C, 0xDFB5, 0};
  EXPECT_EQ(5, VXPLATFORM::VxMacConvertString(narrow, pair, 8, &VXPLATFORM::OsStrLen,
                                              [](const unsigned short*) { return (size_t)2; }));
  EXPECT_STREQ("\xF0\x9F\x8E\xB5", narrow);

  const wchar_t wide[] = {0x1F3B5, 0};
  VxUtf16 out[4];
  EXPECT_EQ(3, VXPLATFORM::VxMacConvertString(out, wide, 2 + 2));
  EXPECT_EQ(std::u16string(u"\xD83C\xDFB5"), std::u16string(out));
}
