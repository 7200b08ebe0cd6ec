// Error-message translators: turn a code's message template and the posted argument bytes into
// the text the game reads. A chain of translators renders the ID tags ("$w", "$g", ...); the
// default one, at the end of every chain, prints IDs as decimal numbers.
#pragma once

#include "base/VxTypes.h"

// Abstract translator. The integration may derive its own (to print names for IDs) and add it in
// front of the chain; it keeps ownership of it. Translation runs on the monitor thread.
class VxErrorMessageTranslator {
 public:
  static constexpr VxUInt32 MAX_TAG_COUNT = 12;     // tags rendered per message
  static constexpr VxUInt32 TAG_TABLE_SIZE = 14;    // records kept: the tags, the closing record, one spare
  static constexpr VxUInt32 MAX_TAG_TEXT = 150;     // rendered tag text, terminator included

  // One tag found in a template (and the closing record that holds the trailing plain text).
  struct TagInformation {
    const char* pTag;           // the tag character, just after its marker (the template's end for the closing record)
    const char* pLiteralStart;  // where the plain text preceding this tag begins
    const VxUInt8* pArgs;       // where this tag's argument bytes begin (inside the argument block)
    char szTagText[MAX_TAG_TEXT];  // the tag rendered as text, zero-terminated
    VxUInt32 uArgSize;          // argument bytes the tag consumes (0 when it takes none)
    VxUInt16 uTextLen;          // length of szTagText including its terminating zero
    bool bResolved;             // szTagText is final
  };

  VxErrorMessageTranslator() : m_pFallBackTranslator(nullptr) {}
  virtual ~VxErrorMessageTranslator() {}

  virtual void Term() = 0;

  // Builds the message into out_pszTranslatedMsg (in_uMaxPrintSize bytes, at least 2): at most
  // in_uMaxPrintSize - 2 characters and a terminating zero. Never reads outside the in_uArgSize
  // argument bytes: where they run out, the rest of the template is output as written. Returns
  // true. No allocation, no lock (a translator of the chain may do more).
  virtual bool Translate(const char* in_pszErrorMsg, char* out_pszTranslatedMsg, VxUInt32 in_uMaxPrintSize,
                         const VxUInt8* in_pArgs, VxUInt32 in_uArgSize);

  // Splits the template into tag records (out_pTags must hold TAG_TABLE_SIZE records), renders
  // the percent tags and "$$", and closes the table with the trailing plain text. Returns true
  // when some dollar tag still needs a translator. No allocation, no lock.
  static bool ExtractTags(const char* in_pszErrorMsg, const VxUInt8* in_pArgs, VxUInt32 in_uArgSize,
                          TagInformation* out_pTags, VxUInt32& out_uTagCount, VxUInt32& out_uResolvedCount);

  void SetFallBackTranslator(VxErrorMessageTranslator* in_pFallBack) { m_pFallBackTranslator = in_pFallBack; }
  VxErrorMessageTranslator* GetFallBackTranslator() const { return m_pFallBackTranslator; }

  // Copies the text into the buffer: at most in_uBufferSize - 1 characters and a terminating
  // zero; out_uTextLength = characters copied + 1.
  static void CharPrintResult(char* out_pszBuffer, VxUInt32 in_uBufferSize, VxUInt16& out_uTextLength,
                              const char* in_pszText);

  // The ID a dollar tag carries, read unaligned from its argument bytes (0 when it has too few).
  static VxUInt32 TagArgU32(const TagInformation& in_tag);
  static VxUInt64 TagArgU64(const TagInformation& in_tag);

 protected:
  // Renders the unresolved records among the in_uTagCount of io_pTags, marking the ones it
  // rendered resolved and counting them in io_uResolvedCount. Returns true when nothing is left
  // for the translators after it.
  virtual bool GetInfo(TagInformation* io_pTags, VxUInt32 in_uTagCount, VxUInt32& io_uResolvedCount) = 0;

 private:
  VxErrorMessageTranslator* m_pFallBackTranslator;  // borrowed: the next translator of the chain, or null
};

// The translator at the end of every chain: prints each ID tag as its decimal number.
class VxDefaultErrorMessageTranslator : public VxErrorMessageTranslator {
 public:
  void Term() override {}

 protected:
  // "$b" "$m" "$p" "$s" "$w": the u32 printed in decimal; "$g": the u64 in decimal. Any other tag
  // character makes the result false (its text stays empty). Marks every record resolved.
  bool GetInfo(TagInformation* io_pTags, VxUInt32 in_uTagCount, VxUInt32& io_uResolvedCount) override;
};
