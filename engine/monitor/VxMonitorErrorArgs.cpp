// Template grammar, buffer writers and the bounded reader of error-message arguments.
#include "monitor/VxMonitorErrorArgs.h"

namespace VX {
namespace Monitor {

// Takes one marker and the characters after it. The writers, through NextErrorTag, and
// CopyErrorArgsForDisplay both depend on this answer, so a new tag has to be added here and in
// ErrorTagFixedSize and SerializeErrorArgsFrom together, or the two sides would step through the
// argument bytes differently. For "$$w" it returns ErrorTag_Dollar with 1, so the scan resumes at
// 'w', which stays plain text and takes no argument.
ErrorTagKind ClassifyErrorTag(const char* in_pszMarker, VxUInt32& out_uTagChars) {
  out_uTagChars = 0;
  // A count of 0 is what NextErrorTag takes as the end of the template, so a lone marker as the
  // last character stops the scan instead of moving it past the terminating zero.
  if (!in_pszMarker || in_pszMarker[1] == '\0') return ErrorTag_None;
  // Set before the kind is known, so an unknown tag also consumes its character. In "%%s" the
  // second '%' is consumed with the first, and the 's' is then plain text that takes no argument.
  out_uTagChars = 1;
  const char c = in_pszMarker[1];
  if (in_pszMarker[0] == '%') {
    switch (c) {
      case 'f': return ErrorTag_Float;
      case 'i': return ErrorTag_Int;
      case 'u': return ErrorTag_UInt;
      case 's': return ErrorTag_Text;
      case 'l':
        // Only the full "llu" is the 64-bit form; "%l" followed by anything else is plain text.
        if (in_pszMarker[2] == 'l' && in_pszMarker[3] == 'u') {
          // The three characters are "llu"; with the marker, NextErrorTag moves on by 4. The tests
          // before this stop at the first mismatch, so a template ending in "%l" or "%ll" is not
          // read past its terminating zero.
          out_uTagChars = 3;
          return ErrorTag_UInt64;
        }
        // The count is still 1 here, so only the first 'l' is consumed: "%lle" takes no argument
        // and leaves "le" as plain text.
        return ErrorTag_None;
      default: return ErrorTag_None;
    }
  }
  if (in_pszMarker[0] == '$') {
    switch (c) {
      case 'b':
      case 'm':
      case 'p':
      case 's':
      case 'w': return ErrorTag_ID32;
      case 'g': return ErrorTag_ID64;
      case '$': return ErrorTag_Dollar;
      default: return ErrorTag_None;
    }
  }
  out_uTagChars = 0;
  return ErrorTag_None;
}

// These sizes have to equal what the Put overload chosen in SerializeErrorArgsFrom writes for the
// same kind, because CopyErrorArgsForDisplay steps through a block with them. The template "$$w $y
// $b $g $m $p $w $s $s $w" has seven 4-byte IDs and one 8-byte ID, so its arguments take 36 bytes.
VxUInt32 ErrorTagFixedSize(ErrorTagKind in_eKind) {
  switch (in_eKind) {
    case ErrorTag_Float:
    case ErrorTag_Int:
    case ErrorTag_UInt:
    case ErrorTag_ID32: return 4;
    case ErrorTag_UInt64:
    case ErrorTag_ID64: return 8;
    // Text also lands here, so 0 alone does not mean that the tag has no argument; callers have to
    // test for ErrorTag_Text separately.
    default: return 0;
  }
}

// ---- Writers ---------------------------------------------------------------------------------

bool ErrorArgBufferWriter::WriteRaw(const void* in_pData, VxUInt32 in_uLength) {
  // The length is compared with the room left, not added to the count, so a huge length cannot
  // wrap around. The overflow flag stays set: with 6 bytes left, an 8-byte value is refused, and
  // so is a 4-byte value after it, which would otherwise sit where the reader expects the first
  // one.
  if (m_bOverflow || in_uLength > m_uSize - m_uCount) {
    m_bOverflow = true;
    return false;
  }
  // A null text arrives here as a null pointer with length 0, and memcpy must not be given a null
  // pointer even for zero bytes.
  if (in_uLength) std::memcpy(m_pBuffer + m_uCount, in_pData, in_uLength);
  m_uCount += in_uLength;
  return true;
}

// Stores the terminating zero and counts it in the length, which keeps a null text apart from an
// empty one. "ab" takes 7 bytes (length 3, two characters, zero), an empty text takes 5 (length 1,
// zero), and null takes 4 (length 0).
bool ErrorArgBufferWriter::Put(const char* in_pszText) {
  const size_t uLen = in_pszText ? std::strlen(in_pszText) + 1 : 0;
  // The length and the bytes go in together or not at all.
  if (m_bOverflow || uLen > 0x7FFFFFFFu || 4 + uLen > (size_t)(m_uSize - m_uCount)) {
    m_bOverflow = true;
    return false;
  }
  // The cast keeps the value because lengths above 0x7FFFFFFF were refused above; a negative
  // length would make GetText reject the block.
  const VxInt32 iLen = (VxInt32)uLen;
  return WriteRaw(&iLen, 4) && WriteRaw(in_pszText, (VxUInt32)uLen);
}

// Takes the length from the caller and does not look for a terminating zero, so it can pass on
// bytes from GetText, which need not hold one. Null is accepted with length 0, the pair GetText
// gives for a null text.
bool ErrorArgBufferWriter::PutText(const char* in_pBytes, VxInt32 in_iLength) {
  // The negative test comes first, since the later cast to unsigned would turn a negative length
  // into a huge one. The sum is made in 64 bits so that it cannot wrap: a text of 20 bytes needs
  // 24, and is refused whole when 22 are left.
  if (in_iLength < 0 || (in_iLength > 0 && !in_pBytes) || m_bOverflow || 4 + (VxUInt64)in_iLength > (VxUInt64)(m_uSize - m_uCount)) {
    // A bad length closes the writer just as a lack of room does, so Count() stays at the end of
    // the last complete value.
    m_bOverflow = true;
    return false;
  }
  return WriteRaw(&in_iLength, 4) && WriteRaw(in_pBytes, (VxUInt32)in_iLength);
}

// Runs the same template walk as EncodeErrorArgs, only with a counting writer, so for the same
// template and list the two agree on the size. "%s returned %u" with "read" and 5 gives 4 + 5 + 4
// = 13 bytes. The texts are measured on each pass, so they must not change between counting and
// writing.
VxUInt32 ComputeErrorArgsSize(const char* in_pszTemplate, va_list in_args) {
  ErrorArgCounter counter;
  // The result can be dropped because the counter has no limit at which it would refuse a value.
  SerializeErrorArgs(counter, in_pszTemplate, in_args);
  return counter.Count();
}

// A null buffer is treated as one of size 0, so a template that takes arguments then fails, while
// one without arguments still succeeds with 0 bytes written.
bool EncodeErrorArgs(const char* in_pszTemplate, va_list in_args, VxUInt8* out_pBuffer, VxUInt32 in_uSize,
                     VxUInt32& out_uWritten) {
  ErrorArgBufferWriter writer(out_pBuffer, in_uSize);
  const bool bOk = SerializeErrorArgs(writer, in_pszTemplate, in_args);
  // Set on failure too. Since values go in whole or not at all, the count then marks the end of
  // the last complete argument and never falls inside one.
  out_uWritten = writer.Count();
  return bOk;
}

// The result is the 25 fixed bytes plus the arguments of the code's template. Code 52 has a single
// "%u", so its payload takes 29 bytes; a code outside the table has no template and takes 25. The
// 8 bytes that precede the payload in an item are not counted, so a caller sizing a whole item has
// to add them.
VxUInt32 ComputeErrorPayloadSize(VxUInt32 in_uCode, VxUInt32 in_uLevel, const MsgContext& in_context, va_list in_args) {
  ErrorArgCounter counter;
  SerializeErrorPayload(counter, in_uCode, in_uLevel, in_context, in_args);
  return counter.Count();
}

// Writes the payload alone, which ReadErrorPayload can take apart; the type byte, sub-kind and
// size that ReadErrorItem expects in front are left to the caller. The list has to match the
// code's template in number, order and type, because the values are fetched with va_arg and
// nothing in the list can be checked.
bool EncodeErrorPayload(VxUInt32 in_uCode, VxUInt32 in_uLevel, const MsgContext& in_context, va_list in_args,
                        VxUInt8* out_pBuffer, VxUInt32 in_uSize, VxUInt32& out_uWritten) {
  ErrorArgBufferWriter writer(out_pBuffer, in_uSize);
  const bool bOk = SerializeErrorPayload(writer, in_uCode, in_uLevel, in_context, in_args);
  // After a failure this may be less than the 25 fixed bytes, so the return value decides whether
  // the buffer holds a usable payload, not the count.
  out_uWritten = writer.Count();
  return bOk;
}

// ---- Reader ----------------------------------------------------------------------------------

bool ErrorArgReader::ReadRaw(void* out_pData, VxUInt32 in_uLength) {
  // Remaining() cannot wrap, because the position only moves after a check like this one. Nothing
  // has been changed when the read fails, so the caller can still take the rest from Current().
  if (in_uLength > Remaining()) return false;
  // Copied bytewise because values have no alignment: the arguments start 25 bytes into the
  // payload, and a text of odd length shifts everything after it.
  std::memcpy(out_pData, m_pData + m_uPos, in_uLength);
  m_uPos += in_uLength;
  return true;
}

// Looks at the length without moving, and moves only once the length and all its bytes are known
// to fit. CopyErrorArgsForDisplay relies on this: after a failure the position is still at the
// length field, so the copied tail includes it.
bool ErrorArgReader::GetText(const char*& out_pBytes, VxInt32& out_iLength) {
  VxInt32 iLength = 0;
  if (Remaining() < 4) return false;
  std::memcpy(&iLength, m_pData + m_uPos, 4);
  // The subtraction cannot wrap, as at least 4 bytes were found above. With 10 bytes remaining, a
  // length of 6 is accepted and 7 is refused.
  if (iLength < 0 || (VxUInt32)iLength > Remaining() - 4) return false;
  m_uPos += 4;
  // Null marks a text that was posted as null. An empty text has length 1 and gives a pointer to
  // its zero.
  out_pBytes = iLength ? (const char*)(m_pData + m_uPos) : nullptr;
  out_iLength = iLength;
  m_uPos += (VxUInt32)iLength;
  return true;
}

// Moves by the whole amount or not at all, so a failed skip leaves Current() and Remaining() as
// they were.
bool ErrorArgReader::Skip(VxUInt32 in_uBytes) {
  if (in_uBytes > Remaining()) return false;
  m_uPos += in_uBytes;
  return true;
}

// Walks the template and the block side by side and rebuilds the block with long texts shortened.
// The result keeps the encoded form, with each cut text's length field rewritten, so it can be
// read with the same template. Two separate flags end the walk because they lead to different
// endings: after a mismatch the rest is still copied raw, but once a value found no room nothing
// more is added.
VxUInt32 CopyErrorArgsForDisplay(const char* in_pszTemplate, const VxUInt8* in_pArgs, VxUInt32 in_uArgSize,
                                 VxUInt8* out_pBuffer, VxUInt32 in_uSize, VxUInt32 in_uMaxTextBytes) {
  ErrorArgReader reader(in_pArgs, in_uArgSize);
  ErrorArgBufferWriter writer(out_pBuffer, in_uSize);
  // With a null template the loop finds no tag, and the whole block goes through the tail copy
  // below, uncut.
  const char* p = in_pszTemplate ? in_pszTemplate : "";
  bool bBlockMatches = true;  // false once the block no longer fits the template
  bool bRoomLeft = true;
  ErrorTagKind eKind = ErrorTag_None;
  // The flags are tested before NextErrorTag, so the walk stops at the tag that failed and does
  // not consume another one.
  while (bBlockMatches && bRoomLeft && NextErrorTag(p, eKind)) {
    const VxUInt32 uFixed = ErrorTagFixedSize(eKind);
    if (uFixed) {
      if (reader.Remaining() < uFixed) {
        // The reader has not moved, so the bytes too few for this value become the start of the
        // raw tail.
        bBlockMatches = false;
      } else {
        // The bytes are copied without being interpreted, so the same line serves floats, integers
        // and IDs.
        bRoomLeft = writer.PutBytes(reader.Current(), uFixed);
        // Fits for certain after the check above. It also runs when the writer refused the value,
        // which does no harm, since nothing is read from the block after that.
        reader.Skip(uFixed);
      }
    } else if (eKind == ErrorTag_Text) {
      const char* pBytes = nullptr;
      VxInt32 iLength = 0;
      if (!reader.GetText(pBytes, iLength)) {
        // A negative length, or one longer than the block, ends the matching. The length field
        // itself has not been consumed and goes out with the tail.
        bBlockMatches = false;
      } else if (in_uMaxTextBytes > 0 && (VxUInt32)iLength > in_uMaxTextBytes) {
        // The cut text goes in whole or not at all.
        const VxInt32 iCut = (VxInt32)in_uMaxTextBytes;
        // Replaces the last byte that is kept, so the cut text ends in a zero as an uncut one
        // does. With a limit of 8, "hello world" (length 12) becomes length 8, "hello w" and a
        // zero, taking 12 bytes in the copy instead of 16.
        const VxUInt8 zero = 0;
        // The room for all three parts is checked first, because each Put only protects itself:
        // without this test the length could be written with no text behind it. The length goes in
        // as a signed 32-bit value, the form GetText reads.
        bRoomLeft = writer.Room() >= 4 + in_uMaxTextBytes && writer.Put(iCut) &&
                    writer.PutBytes(pBytes, in_uMaxTextBytes - 1) && writer.PutBytes(&zero, 1);
      } else {
        // Reached when the text is within the limit, or when the limit is 0, which turns cutting
        // off. A text of exactly in_uMaxTextBytes bytes is kept as it is, since that length
        // already includes its zero.
        bRoomLeft = writer.PutText(pBytes, iLength);
      }
    }
  }
  // Bytes the template does not account for go along unchanged, as far as they fit.
  if (bRoomLeft) {
    // Trimmed to the room beforehand because PutBytes refuses a piece that does not fit as a
    // whole. With 30 bytes remaining and room for 20, the first 20 are copied; asking for 30 would
    // copy none.
    const VxUInt32 uTail = reader.Remaining() < writer.Room() ? reader.Remaining() : writer.Room();
    if (uTail) writer.PutBytes(reader.Current(), uTail);
  }
  return writer.Count();
}

// Takes the fixed fields by value and leaves the arguments encoded, to be read later with the
// template of uCode. pArgs points into the payload, so the view is valid only as long as those
// bytes are. A payload of exactly 25 bytes is accepted and gives an uArgSize of 0.
bool ReadErrorPayload(const VxUInt8* in_pPayload, VxUInt32 in_uPayloadSize, ErrorPayloadView& out_view) {
  // The upper limit is there because the size is handed to the deserializer as a signed 32-bit
  // value; a larger one would turn negative in the cast.
  if (!in_pPayload || in_uPayloadSize < VX_ERROR_PAYLOAD_FIXED_SIZE || in_uPayloadSize > 0x7FFFFFFFu) return false;
  VX::Deserializer<VX::NoSwapPolicy> reader;
  reader.Deserializing(in_pPayload, (VxInt32)in_uPayloadSize);
  ErrorPayloadView view;
  // The order and widths of these reads have to mirror SerializeErrorPayloadHeader: 4 + 8 + 4 + 1
  // + 4 + 4 = 25 bytes. A field added on one side only would shift each field after it and the
  // start of the arguments.
  reader.Get(view.playingID);
  reader.Get(view.gameObjID);
  reader.Get(view.objectID);
  reader.Get(view.bIsBus);
  reader.Get(view.uCode);
  reader.Get(view.uLevel);
  // Has to follow the last fixed field, since both the pointer and the size below are taken from
  // how far the reader has come. A 37-byte payload leaves 12 bytes of arguments.
  view.pArgs = reader.GetReadBytes();
  view.uArgSize = in_uPayloadSize - (VxUInt32)reader.GetReadSize();
  // Filled in a local first, so the caller's view changes only when the call succeeds.
  out_view = view;
  return true;
}

// Checks the 8 bytes in front of the payload, then leaves the payload's own minimum to
// ReadErrorPayload: an item declaring 10 payload bytes passes the checks here and is refused
// there.
bool ReadErrorItem(const VxUInt8* in_pItem, VxUInt32 in_uItemSize, ErrorPayloadView& out_view) {
  if (!in_pItem || in_uItemSize < 8) return false;
  // The two sub-kinds are the values ErrorItemSubKind gives, 2 for ErrorLevel_Message and 3 for
  // other levels. The level inside the payload is not compared with the sub-kind.
  if (in_pItem[0] != VX_ERROR_ITEM_TYPE || (in_pItem[1] != 2 && in_pItem[1] != 3)) return false;
  VxUInt32 uPayloadSize = 0;
  std::memcpy(&uPayloadSize, in_pItem + 4, 4);
  // The subtraction cannot wrap, because items under 8 bytes were refused above. In a 40-byte item
  // a payload size of up to 32 passes. A smaller size is accepted as well, and the bytes after the
  // declared payload are then ignored.
  if (uPayloadSize > in_uItemSize - 8) return false;
  return ReadErrorPayload(in_pItem + 8, uPayloadSize, out_view);
}

}  // namespace Monitor
}  // namespace VX
