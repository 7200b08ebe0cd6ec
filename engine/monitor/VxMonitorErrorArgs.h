// The byte form of an error message's arguments and of the error item's payload: one template
// grammar shared by the writer (posting, any thread) and the reader (the message translation on
// the monitor thread). Values are packed unaligned in native byte order.
#pragma once

#include <cstdarg>
#include <cstring>

#include "base/VxTypes.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "monitor/VxSerializer.h"

namespace VX {
namespace Monitor {

// ---- Template grammar ------------------------------------------------------------------------

// What one tag of a template takes. The percent tags are rendered from their value; the dollar
// tags carry IDs that translators turn into text.
enum ErrorTagKind {
  ErrorTag_None = 0,       // not a tag: the characters stay in the text, no argument
  ErrorTag_Float,          // "%f": f32 (the caller's double narrowed)
  ErrorTag_Int,            // "%i": i32
  ErrorTag_UInt,           // "%u": u32
  ErrorTag_UInt64,         // "%llu": u64
  ErrorTag_Text,           // "%s": i32 length including the terminating zero (0 for null), then the bytes
  ErrorTag_ID32,           // "$b" "$m" "$p" "$s" "$w": u32 ID
  ErrorTag_ID64,           // "$g": u64 game-object ID
  ErrorTag_Dollar          // "$$": a literal dollar sign, no argument
};

// Reads the tag whose marker ('%' or '$') is at in_pszMarker. Returns its kind and, in
// out_uTagChars, how many template characters follow the marker as part of it (1, 3 for "%llu",
// 0 when the marker ends the template); the scan resumes after those characters. A character
// that is not a tag gives ErrorTag_None with 1. No allocation, no lock.
ErrorTagKind ClassifyErrorTag(const char* in_pszMarker, VxUInt32& out_uTagChars);

inline bool IsErrorTagMarker(char in_c) { return in_c == '%' || in_c == '$'; }

// Moves io_p past the next tag of a template and gives its kind; false at the end of the template
// (a marker ending it is plain text, not a tag). No allocation, no lock.
inline bool NextErrorTag(const char*& io_p, ErrorTagKind& out_eKind) {
  while (*io_p && !IsErrorTagMarker(*io_p)) ++io_p;
  if (!*io_p) return false;
  VxUInt32 uTagChars = 0;
  out_eKind = ClassifyErrorTag(io_p, uTagChars);
  if (uTagChars == 0) return false;
  io_p += 1 + uTagChars;
  return true;
}

// Fixed argument bytes of a tag kind (4 or 8); 0 for the text form (variable) and for no-argument tags.
VxUInt32 ErrorTagFixedSize(ErrorTagKind in_eKind);

// ---- Error item payload ----------------------------------------------------------------------

// Payload of an error item (type 27), from offset 8 of the item: playing ID u32, game object u64,
// object ID u32, is bus u8, code u32, level u32, then the arguments in template order.
constexpr VxUInt32 VX_ERROR_PAYLOAD_FIXED_SIZE = 25;
constexpr VxUInt32 VX_ERROR_PAYLOAD_ARGS_OFFSET = 25;
constexpr VxUInt8 VX_ERROR_ITEM_TYPE = 27;

// Sub-kind byte of the error item: 2 for exactly ErrorLevel_Message, 3 for any other level.
inline VxUInt8 ErrorItemSubKind(VxUInt32 in_uLevel) { return in_uLevel == ErrorLevel_Message ? 2 : 3; }

// ---- Writers ---------------------------------------------------------------------------------
// Any writer with these Put overloads (each returning false when it refused) can take an error
// payload: the two below, and the monitor's serializers (byte counter and item writers).

// Counts the bytes a payload takes (the monitor's counting serializer); stores nothing, never
// fails. No allocation, no lock.
class ErrorArgCounter : public VxMonitorDataCounter {
 public:
  VxUInt32 Count() const { return (VxUInt32)VxMonitorDataCounter::Count(); }
};

// Writes into a caller's buffer (borrowed), never past its end: a value that does not fit is not
// written, and the writer refuses every later value. No allocation, no lock.
class ErrorArgBufferWriter {
 public:
  ErrorArgBufferWriter(VxUInt8* out_pBuffer, VxUInt32 in_uSize) : m_pBuffer(out_pBuffer), m_uSize(out_pBuffer ? in_uSize : 0) {}

  bool Put(VxUInt8 in_value) { return WriteRaw(&in_value, 1); }
  bool Put(VxInt32 in_value) { return WriteRaw(&in_value, 4); }
  bool Put(VxUInt32 in_value) { return WriteRaw(&in_value, 4); }
  bool Put(VxUInt64 in_value) { return WriteRaw(&in_value, 8); }
  bool Put(VxReal32 in_value) { return WriteRaw(&in_value, 4); }
  bool Put(const char* in_pszText);
  // A text argument from its bytes: the i32 length, then the in_iLength bytes (not read beyond).
  bool PutText(const char* in_pBytes, VxInt32 in_iLength);
  bool PutBytes(const void* in_pData, VxUInt32 in_uLength) { return WriteRaw(in_pData, in_uLength); }

  VxUInt32 Count() const { return m_uCount; }
  VxUInt32 Room() const { return m_bOverflow ? 0 : m_uSize - m_uCount; }
  bool Overflowed() const { return m_bOverflow; }

 private:
  bool WriteRaw(const void* in_pData, VxUInt32 in_uLength);

  VxUInt8* m_pBuffer;  // borrowed
  VxUInt32 m_uSize;
  VxUInt32 m_uCount = 0;
  bool m_bOverflow = false;
};

// Walks the template and puts one value per argument-taking tag, each taken in its form from
// io_source (ErrorArgsFromList or ErrorArgsFromParam below). A null template puts nothing.
// Returns false as soon as the writer refuses a value. Allocates only if the writer does.
template <class TWriter, class TSource>
bool SerializeErrorArgsFrom(TWriter& io_writer, const char* in_pszTemplate, TSource& io_source) {
  if (!in_pszTemplate) return true;
  bool bOk = true;
  const char* p = in_pszTemplate;
  ErrorTagKind eKind = ErrorTag_None;
  while (bOk && NextErrorTag(p, eKind)) {
    switch (eKind) {
      case ErrorTag_Float: bOk = io_writer.Put(io_source.Float()); break;
      case ErrorTag_Int: bOk = io_writer.Put(io_source.Int()); break;
      case ErrorTag_UInt:
      case ErrorTag_ID32: bOk = io_writer.Put(io_source.UInt()); break;
      case ErrorTag_UInt64:
      case ErrorTag_ID64: bOk = io_writer.Put(io_source.UInt64()); break;
      case ErrorTag_Text: bOk = io_writer.Put(io_source.Text()); break;
      case ErrorTag_None:
      case ErrorTag_Dollar: break;
    }
  }
  return bOk;
}

// The values of an argument list, in order. Reads its own copy of the list: the caller's list is
// untouched, so the same list serves a counting pass and a writing pass.
class ErrorArgsFromList {
 public:
  explicit ErrorArgsFromList(va_list in_args) { va_copy(m_args, in_args); }
  ~ErrorArgsFromList() { va_end(m_args); }
  ErrorArgsFromList(const ErrorArgsFromList&) = delete;
  ErrorArgsFromList& operator=(const ErrorArgsFromList&) = delete;

  VxReal32 Float() { return (VxReal32)va_arg(m_args, double); }
  VxInt32 Int() { return (VxInt32)va_arg(m_args, int); }
  VxUInt32 UInt() { return (VxUInt32)va_arg(m_args, unsigned int); }
  VxUInt64 UInt64() { return (VxUInt64)va_arg(m_args, unsigned long long); }
  const char* Text() { return va_arg(m_args, const char*); }

 private:
  va_list m_args;
};

// For the posting forms that carry one u32 parameter instead of a list: the first argument-taking
// tag gets the parameter in its form (a text tag gets the null text), every later one a zero of
// its form, so the payload always matches its template and no list is read past what was passed.
class ErrorArgsFromParam {
 public:
  explicit ErrorArgsFromParam(VxUInt32 in_uParam) : m_uNext(in_uParam) {}

  VxReal32 Float() { return (VxReal32)Take(); }
  VxInt32 Int() { return (VxInt32)Take(); }
  VxUInt32 UInt() { return Take(); }
  VxUInt64 UInt64() { return (VxUInt64)Take(); }
  const char* Text() {
    Take();
    return nullptr;
  }

 private:
  VxUInt32 Take() {
    const VxUInt32 u = m_uNext;
    m_uNext = 0;
    return u;
  }
  VxUInt32 m_uNext;
};

// The template's values from the argument list (see ErrorArgsFromList).
template <class TWriter>
bool SerializeErrorArgs(TWriter& io_writer, const char* in_pszTemplate, va_list in_args) {
  ErrorArgsFromList source(in_args);
  return SerializeErrorArgsFrom(io_writer, in_pszTemplate, source);
}

// The template's values from one u32 parameter (see ErrorArgsFromParam).
template <class TWriter>
bool SerializeErrorArgsWithParam(TWriter& io_writer, const char* in_pszTemplate, VxUInt32 in_uParam) {
  ErrorArgsFromParam source(in_uParam);
  return SerializeErrorArgsFrom(io_writer, in_pszTemplate, source);
}

// The fixed fields of the payload: context, code, level.
template <class TWriter>
bool SerializeErrorPayloadHeader(TWriter& io_writer, VxUInt32 in_uCode, VxUInt32 in_uLevel, const MsgContext& in_context) {
  return io_writer.Put((VxUInt32)in_context.playingID) && io_writer.Put((VxUInt64)in_context.gameObjID) &&
         io_writer.Put((VxUInt32)in_context.objectID) && io_writer.Put((VxUInt8)(in_context.bIsBus ? 1 : 0)) &&
         io_writer.Put(in_uCode) && io_writer.Put(in_uLevel);
}

// Puts the whole payload of an error item: context, code, level, then the arguments that the
// code's template asks for (none for a code of Num_ErrorCodes or more). Same list rules as above.
template <class TWriter>
bool SerializeErrorPayload(TWriter& io_writer, VxUInt32 in_uCode, VxUInt32 in_uLevel, const MsgContext& in_context,
                           va_list in_args) {
  return SerializeErrorPayloadHeader(io_writer, in_uCode, in_uLevel, in_context) &&
         SerializeErrorArgs(io_writer, GetErrorTemplate(in_uCode), in_args);
}

// The payload of the one-parameter posting forms (the code alone posts the parameter 0).
template <class TWriter>
bool SerializeErrorPayloadWithParam(TWriter& io_writer, VxUInt32 in_uCode, VxUInt32 in_uLevel,
                                    const MsgContext& in_context, VxUInt32 in_uParam) {
  return SerializeErrorPayloadHeader(io_writer, in_uCode, in_uLevel, in_context) &&
         SerializeErrorArgsWithParam(io_writer, GetErrorTemplate(in_uCode), in_uParam);
}

// Buffer forms of the two passes. The size pass returns the bytes the encoding takes; the writing
// pass writes into out_pBuffer and returns false, writing nothing beyond in_uSize, when the
// encoding does not fit (out_uWritten then holds what was written). No allocation, no lock.
VxUInt32 ComputeErrorArgsSize(const char* in_pszTemplate, va_list in_args);
bool EncodeErrorArgs(const char* in_pszTemplate, va_list in_args, VxUInt8* out_pBuffer, VxUInt32 in_uSize,
                     VxUInt32& out_uWritten);
VxUInt32 ComputeErrorPayloadSize(VxUInt32 in_uCode, VxUInt32 in_uLevel, const MsgContext& in_context, va_list in_args);
bool EncodeErrorPayload(VxUInt32 in_uCode, VxUInt32 in_uLevel, const MsgContext& in_context, va_list in_args,
                        VxUInt8* out_pBuffer, VxUInt32 in_uSize, VxUInt32& out_uWritten);

// ---- Reader ----------------------------------------------------------------------------------

// Reads argument bytes back, never past the end of the block it was given (borrowed): a read that
// does not fit fails, leaves the position alone, and reads nothing. No allocation, no lock.
class ErrorArgReader {
 public:
  ErrorArgReader(const VxUInt8* in_pData, VxUInt32 in_uSize) : m_pData(in_pData), m_uSize(in_pData ? in_uSize : 0) {}

  bool Get(VxUInt8& out_value) { return ReadRaw(&out_value, 1); }
  bool Get(VxInt32& out_value) { return ReadRaw(&out_value, 4); }
  bool Get(VxUInt32& out_value) { return ReadRaw(&out_value, 4); }
  bool Get(VxUInt64& out_value) { return ReadRaw(&out_value, 8); }
  bool Get(VxReal32& out_value) { return ReadRaw(&out_value, 4); }
  // A text argument: out_pBytes points at its in_iLength bytes inside the block (null for length
  // 0). Fails on a negative length or one longer than what remains. The bytes need not hold a
  // zero: read them with the length.
  bool GetText(const char*& out_pBytes, VxInt32& out_iLength);
  bool Skip(VxUInt32 in_uBytes);

  VxUInt32 Position() const { return m_uPos; }
  VxUInt32 Remaining() const { return m_uSize - m_uPos; }
  const VxUInt8* Current() const { return m_pData + m_uPos; }

 private:
  bool ReadRaw(void* out_pData, VxUInt32 in_uLength);

  const VxUInt8* m_pData;  // borrowed
  VxUInt32 m_uSize;
  VxUInt32 m_uPos = 0;
};

// Copies an argument block of the template for display into out_pBuffer (in_uSize bytes): every
// text argument longer than in_uMaxTextBytes (terminator included) is cut to in_uMaxTextBytes - 1
// characters and a zero, so the copy of any block stays small; bytes the template does not
// account for (a foreign or truncated block) are copied as they are while room remains. Never
// writes past in_uSize nor reads past in_uArgSize. Returns the bytes written. No allocation.
VxUInt32 CopyErrorArgsForDisplay(const char* in_pszTemplate, const VxUInt8* in_pArgs, VxUInt32 in_uArgSize,
                                 VxUInt8* out_pBuffer, VxUInt32 in_uSize, VxUInt32 in_uMaxTextBytes);

// The fields of an error item's payload, pointing into the item (borrowed).
struct ErrorPayloadView {
  VxPlayingID playingID = 0;
  VxGameObjectID gameObjID = VX_INVALID_GAME_OBJECT;
  VxUniqueID objectID = 0;
  bool bIsBus = false;
  VxUInt32 uCode = 0;
  VxUInt32 uLevel = 0;
  const VxUInt8* pArgs = nullptr;  // the remaining payload bytes: the arguments
  VxUInt32 uArgSize = 0;
};

// Takes apart a payload of in_uPayloadSize bytes; false, with the view untouched, when it is
// shorter than the fixed fields. No allocation, no lock.
bool ReadErrorPayload(const VxUInt8* in_pPayload, VxUInt32 in_uPayloadSize, ErrorPayloadView& out_view);

// The same from a whole error item (type byte, sub-kind, payload size at offset 4, payload from
// offset 8) of in_uItemSize bytes: false when the item is not an error item of sub-kind 2 or 3 or
// its payload size does not match the item.
bool ReadErrorItem(const VxUInt8* in_pItem, VxUInt32 in_uItemSize, ErrorPayloadView& out_view);

}  // namespace Monitor
}  // namespace VX
