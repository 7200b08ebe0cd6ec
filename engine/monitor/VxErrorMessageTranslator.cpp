// Tag extraction and message assembly shared by every translator, and the default translator.
#include "monitor/VxErrorMessageTranslator.h"

#include <cstdio>
#include <cstring>

#include "base/VxAssert.h"
#include "monitor/VxMonitorErrorArgs.h"

using namespace VX::Monitor;

namespace {

// Copies characters from in_pSrc while there are some (before in_pSrcEnd, when given, and before
// a zero) and while io_uRemaining allows, advancing the output position.
void SafeCatAndAdvance(char*& io_pOut, VxUInt32& io_uRemaining, const char* in_pSrc, const char* in_pSrcEnd) {
  // Three limits stop the copy: the budget, the zero byte and the optional end. Because io_pOut
  // and io_uRemaining are references, consecutive calls append to one buffer under one budget, and
  // no terminator is written here, so the caller must add it.
  while (io_uRemaining > 0 && *in_pSrc != '\0' && (!in_pSrcEnd || in_pSrc < in_pSrcEnd)) {
    *io_pOut++ = *in_pSrc++;
    --io_uRemaining;
  }
}

// Leaves the record as valid empty text: uTextLen is 1 because it counts the terminating zero. A
// tag that nothing renders therefore still prints as an empty string.
void InitRecord(VxErrorMessageTranslator::TagInformation& out_tag, const char* in_pTag, const char* in_pLiteralStart,
                const VxUInt8* in_pArgs) {
  out_tag.pTag = in_pTag;
  out_tag.pLiteralStart = in_pLiteralStart;
  out_tag.pArgs = in_pArgs;
  out_tag.szTagText[0] = '\0';
  out_tag.uArgSize = 0;
  out_tag.uTextLen = 1;
  out_tag.bResolved = false;
}

void PrintTag(VxErrorMessageTranslator::TagInformation& io_tag, const char* in_pszFormat, ...)
    __attribute__((format(printf, 2, 3)));
void PrintTag(VxErrorMessageTranslator::TagInformation& io_tag, const char* in_pszFormat, ...) {
  va_list args;
  va_start(args, in_pszFormat);
  const int iLen = std::vsnprintf(io_tag.szTagText, sizeof(io_tag.szTagText), in_pszFormat, args);
  va_end(args);
  // vsnprintf returns the length the full text would have had, not what was stored, so it is
  // clamped: a result of 200 characters gives uLen 149 and uTextLen 150. A negative return means
  // failure and becomes empty text.
  const VxUInt32 uLen = iLen < 0 ? 0 : ((VxUInt32)iLen < sizeof(io_tag.szTagText) ? (VxUInt32)iLen : sizeof(io_tag.szTagText) - 1);
  if (iLen < 0) io_tag.szTagText[0] = '\0';
  io_tag.uTextLen = (VxUInt16)(uLen + 1);
}

}  // namespace

// Walks the template and the argument bytes in step, so the arguments must lie in tag order,
// packed without gaps. An integer followed by a text of length 5 takes 4 + (4 + 5) = 13 bytes. p
// is the scan position, while pLiteral marks where the plain text not yet assigned to a record
// begins and moves only once a tag is accepted.
bool VxErrorMessageTranslator::ExtractTags(const char* in_pszErrorMsg, const VxUInt8* in_pArgs, VxUInt32 in_uArgSize,
                                           TagInformation* out_pTags, VxUInt32& out_uTagCount,
                                           VxUInt32& out_uResolvedCount) {
  out_uTagCount = 0;
  out_uResolvedCount = 0;
  if (!out_pTags) return false;
  const char* pszTemplate = in_pszErrorMsg ? in_pszErrorMsg : "";
  ErrorArgReader reader(in_pArgs, in_uArgSize);
  const char* pLiteral = pszTemplate;
  const char* p = pszTemplate;
  bool bNeedsTranslator = false;
  bool bScannedToEnd = false;

  for (;;) {
    while (*p && !IsErrorTagMarker(*p)) ++p;
    if (*p == '\0') {
      bScannedToEnd = true;
      break;
    }
    VxUInt32 uTagChars = 0;
    const ErrorTagKind eKind = ClassifyErrorTag(p, uTagChars);
    if (uTagChars == 0) {
      // A marker ending the template is plain text.
      bScannedToEnd = true;
      break;
    }
    if (eKind == ErrorTag_None) {
      p += 1 + uTagChars;  // stays in the plain text
      continue;
    }
    // A tag whose argument bytes are missing ends the extraction: the rest is shown as written.
    const VxUInt32 uFixed = ErrorTagFixedSize(eKind);
    // Leaving before pLiteral moves is what makes the closing record start at the plain text ahead
    // of this tag, and so include the tag itself. A text tag needs at least 4 bytes, for its
    // length.
    if ((uFixed && reader.Remaining() < uFixed) || (eKind == ErrorTag_Text && reader.Remaining() < 4)) break;
    // Up to 12 tags fill indexes 0 to 11, so the closing record lands at index 12 at the latest,
    // inside the 14-record table.
    if (out_uTagCount == MAX_TAG_COUNT) {
      VX_ASSERT_MSG("Too many tags in message. Increase MAX_TAG_COUNT");
      break;
    }

    TagInformation& tag = out_pTags[out_uTagCount];
    // The argument position is taken before the reader moves on, since GetInfo later reads the ID
    // through pArgs. The record borrows both the template and the argument bytes, so they must
    // outlive it.
    InitRecord(tag, p + 1, pLiteral, reader.Current());
    bool bOk = true;
    switch (eKind) {
      case ErrorTag_Dollar:
        PrintTag(tag, "$");
        tag.bResolved = true;
        break;
      case ErrorTag_ID32:
      case ErrorTag_ID64:
        tag.uArgSize = uFixed;
        // The ID is not rendered here, but its bytes must still be skipped or every later tag
        // would read the wrong arguments.
        reader.Skip(uFixed);
        bNeedsTranslator = true;
        break;
      case ErrorTag_Float: {
        VxReal32 f = 0.f;
        reader.Get(f);
        PrintTag(tag, "%f", (double)f);
        break;
      }
      case ErrorTag_Int: {
        VxInt32 i = 0;
        reader.Get(i);
        PrintTag(tag, "%i", (int)i);
        break;
      }
      case ErrorTag_UInt: {
        VxUInt32 u = 0;
        reader.Get(u);
        PrintTag(tag, "%u", (unsigned)u);
        break;
      }
      case ErrorTag_UInt64: {
        VxUInt64 u = 0;
        reader.Get(u);
        PrintTag(tag, "%llu", (unsigned long long)u);
        break;
      }
      case ErrorTag_Text: {
        const char* pBytes = nullptr;
        VxInt32 iLength = 0;
        if (!reader.GetText(pBytes, iLength)) {
          // The break below leaves only the switch; bOk carries the failure out of the loop. The
          // half-filled record is not counted, so the closing record overwrites it.
          bOk = false;  // the length runs past the payload
          break;
        }
        // Up to its zero byte, within its own bytes, and at most MAX_TAG_TEXT - 1 characters.
        VxUInt32 uLen = 0;
        while (uLen < (VxUInt32)iLength && uLen < MAX_TAG_TEXT - 1 && pBytes[uLen] != '\0') ++uLen;
        if (uLen) std::memcpy(tag.szTagText, pBytes, uLen);
        tag.szTagText[uLen] = '\0';
        tag.uTextLen = (VxUInt16)(uLen + 1);
        // Counts the whole text as posted plus its 4 length bytes, even when the rendered text was
        // cut shorter.
        tag.uArgSize = (VxUInt32)iLength + 4;
        break;
      }
      case ErrorTag_None: break;
    }
    if (!bOk) break;
    if (eKind != ErrorTag_ID32 && eKind != ErrorTag_ID64) {
      tag.bResolved = true;
      ++out_uResolvedCount;
    }
    if (eKind == ErrorTag_Float || eKind == ErrorTag_Int || eKind == ErrorTag_UInt) tag.uArgSize = 4;
    if (eKind == ErrorTag_UInt64) tag.uArgSize = 8;
    ++out_uTagCount;
    p += 1 + uTagChars;
    pLiteral = p;
  }

  // The closing record: the plain text from the last literal start to the end of the template.
  TagInformation& last = out_pTags[out_uTagCount];
  // pTag points at the template's terminating zero, so no tag character is found there. The record
  // is resolved from the start, and translators skip it.
  InitRecord(last, pLiteral + std::strlen(pLiteral), pLiteral, reader.Current());
  last.bResolved = true;
  ++out_uTagCount;
  ++out_uResolvedCount;

  if (reader.Remaining() != 0 || !bScannedToEnd) {
    // The arguments do not match the template (a truncated or foreign payload).
    VX_ASSERT_MSG(pszTemplate);
  }
  return bNeedsTranslator;
}

bool VxErrorMessageTranslator::Translate(const char* in_pszErrorMsg, char* out_pszTranslatedMsg,
                                         VxUInt32 in_uMaxPrintSize, const VxUInt8* in_pArgs, VxUInt32 in_uArgSize) {
  if (!out_pszTranslatedMsg || in_uMaxPrintSize == 0) return true;
  // With a size of 1, the unsigned subtraction of 2 below would wrap to a huge budget.
  if (in_uMaxPrintSize < 2) {
    out_pszTranslatedMsg[0] = '\0';
    return true;
  }
  TagInformation aTags[TAG_TABLE_SIZE];
  VxUInt32 uTagCount = 0;
  VxUInt32 uResolved = 0;
  if (ExtractTags(in_pszErrorMsg, in_pArgs, in_uArgSize, aTags, uTagCount, uResolved)) {
    // Starts with this translator and follows the fallbacks until one reports that nothing is
    // left. Each works on the same records, so a tag rendered early is kept by later translators
    // that skip resolved ones.
    for (VxErrorMessageTranslator* pTranslator = this; pTranslator; pTranslator = pTranslator->m_pFallBackTranslator) {
      if (pTranslator->GetInfo(aTags, uTagCount, uResolved)) break;
    }
  }

  char* pOut = out_pszTranslatedMsg;
  VxUInt32 uRemaining = in_uMaxPrintSize - 2;
  // Stops one short of uTagCount because the closing record has no tag text and is appended after
  // the loop.
  for (VxUInt32 i = 0; i + 1 < uTagCount && uRemaining > 0; ++i) {
    const TagInformation& tag = aTags[i];
    // The plain text and the marker; the marker itself is never copied.
    const VxUInt32 uSpan = (VxUInt32)(tag.pTag - tag.pLiteralStart);
    const VxUInt32 n = uSpan < uRemaining ? uSpan : uRemaining;
    // The span includes the marker, hence the minus one. For "Bad $w", pTag is 5 characters past
    // the literal start, so with enough room n is 5 and the 4 characters of "Bad " are copied.
    VxUInt32 uPlain = n - 1;
    // Charged up front because SafeCatAndAdvance counts down uPlain here, not uRemaining.
    uRemaining -= uPlain;
    SafeCatAndAdvance(pOut, uPlain, tag.pLiteralStart, tag.pLiteralStart + (n - 1));
    const char* pszText = tag.bResolved ? tag.szTagText : "";
    SafeCatAndAdvance(pOut, uRemaining, pszText, nullptr);
  }
  if (uTagCount > 0) {
    const TagInformation& last = aTags[uTagCount - 1];
    SafeCatAndAdvance(pOut, uRemaining, last.pLiteralStart, nullptr);
  }
  *pOut = '\0';
  return true;
}

// One byte is kept for the zero: "Play" into 3 bytes stores "Pl" and reports length 3. Null text
// gives an empty string of length 1, while a missing buffer reports 0.
void VxErrorMessageTranslator::CharPrintResult(char* out_pszBuffer, VxUInt32 in_uBufferSize, VxUInt16& out_uTextLength,
                                               const char* in_pszText) {
  out_uTextLength = 0;
  if (!out_pszBuffer || in_uBufferSize == 0) return;
  VxUInt32 uLen = 0;
  if (in_pszText) {
    while (uLen + 1 < in_uBufferSize && in_pszText[uLen] != '\0') {
      out_pszBuffer[uLen] = in_pszText[uLen];
      ++uLen;
    }
  }
  out_pszBuffer[uLen] = '\0';
  out_uTextLength = (VxUInt16)(uLen + 1);
}

VxUInt32 VxErrorMessageTranslator::TagArgU32(const TagInformation& in_tag) {
  VxUInt32 u = 0;
  // The bytes are copied rather than read through a cast pointer because packed arguments may
  // start at any address.
  if (in_tag.pArgs && in_tag.uArgSize >= 4) std::memcpy(&u, in_tag.pArgs, 4);
  return u;
}

VxUInt64 VxErrorMessageTranslator::TagArgU64(const TagInformation& in_tag) {
  VxUInt64 u = 0;
  if (in_tag.pArgs && in_tag.uArgSize >= 8) std::memcpy(&u, in_tag.pArgs, 8);
  return u;
}

bool VxDefaultErrorMessageTranslator::GetInfo(TagInformation* io_pTags, VxUInt32 in_uTagCount,
                                              VxUInt32& io_uResolvedCount) {
  bool bAll = true;
  for (VxUInt32 i = 0; i < in_uTagCount; ++i) {
    TagInformation& tag = io_pTags[i];
    if (tag.bResolved) continue;
    switch (tag.pTag ? *tag.pTag : '\0') {
      case 'b':
      case 'm':
      case 'p':
      case 's':
      case 'w':
        if (tag.uArgSize >= 4) {
          PrintTag(tag, "%u", (unsigned)TagArgU32(tag));
        } else {
          bAll = false;
        }
        break;
      case 'g':
        if (tag.uArgSize >= 8) {
          PrintTag(tag, "%llu", (unsigned long long)TagArgU64(tag));
        } else {
          bAll = false;
        }
        break;
      default: bAll = false; break;
    }
    // Reached for unknown characters and short arguments too: their text stays empty, and only the
    // false result tells that they were not rendered.
    tag.bResolved = true;
    ++io_uResolvedCount;
  }
  return bAll;
}
