// String helpers of the platform layer: bounded copies and formatting, the string builder, and
// our own UTF-8 / UTF-16 / UTF-32 converter (the C library's wide conversions depend on the
// locale and fail on non-ASCII text in the "C" locale). None of these allocate or lock.
#include <algorithm>
#include <cstdio>
#include <cwchar>

#include "base/VxPlatform.h"

static_assert(sizeof(wchar_t) == 4, "wide characters are UTF-32 on this platform");

namespace {

constexpr VxUInt32 kReplacementChar = '?';  // what an invalid or unrepresentable character becomes

// ---- Decoders: read one code point at io_uIndex (< in_uLength) and advance past it ----

VxUInt32 DecodeAt(const char* in_pSrc, size_t in_uLength, size_t& io_uIndex) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(in_pSrc);
  const VxUInt32 b0 = p[io_uIndex];
  if (b0 < 0x80) {
    ++io_uIndex;
    return b0;
  }
  // Lead byte: sequence length, payload bits and the valid range of the second byte (which
  // rules out overlong forms, surrogates and code points above U+10FFFF).
  size_t uLen;
  VxUInt32 cp;
  VxUInt32 lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    uLen = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    uLen = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    uLen = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    ++io_uIndex;
    return kReplacementChar;
  }
  for (size_t k = 1; k < uLen; ++k) {
    const size_t i = io_uIndex + k;
    const VxUInt32 b = (i < in_uLength) ? p[i] : 0;
    if (b < lo || b > hi) {
      io_uIndex += k;  // the maximal valid prefix becomes one replacement
      return kReplacementChar;
    }
    cp = (cp << 6) | (b & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  io_uIndex += uLen;
  return cp;
}

VxUInt32 DecodeAt(const VxUtf16* in_pSrc, size_t in_uLength, size_t& io_uIndex) {
  const VxUInt32 u = in_pSrc[io_uIndex++];
  if (u >= 0xD800 && u <= 0xDBFF) {
    if (io_uIndex < in_uLength) {
      const VxUInt32 u2 = in_pSrc[io_uIndex];
      if (u2 >= 0xDC00 && u2 <= 0xDFFF) {
        ++io_uIndex;
        return 0x10000 + ((u - 0xD800) << 10) + (u2 - 0xDC00);
      }
    }
    return kReplacementChar;
  }
  if (u >= 0xDC00 && u <= 0xDFFF) return kReplacementChar;
  return u;
}

VxUInt32 DecodeAt(const wchar_t* in_pSrc, size_t /*in_uLength*/, size_t& io_uIndex) {
  const VxUInt32 w = static_cast<VxUInt32>(in_pSrc[io_uIndex++]);
  if (w > 0x10FFFF || (w >= 0xD800 && w <= 0xDFFF)) return kReplacementChar;
  return w;
}

// ---- Encoders: write one valid code point, return the number of units ----

size_t Encode(VxUInt32 in_cp, char* out_pUnits) {
  if (in_cp < 0x80) {
    out_pUnits[0] = static_cast<char>(in_cp);
    return 1;
  }
  if (in_cp < 0x800) {
    out_pUnits[0] = static_cast<char>(0xC0 | (in_cp >> 6));
    out_pUnits[1] = static_cast<char>(0x80 | (in_cp & 0x3F));
    return 2;
  }
  if (in_cp < 0x10000) {
    out_pUnits[0] = static_cast<char>(0xE0 | (in_cp >> 12));
    out_pUnits[1] = static_cast<char>(0x80 | ((in_cp >> 6) & 0x3F));
    out_pUnits[2] = static_cast<char>(0x80 | (in_cp & 0x3F));
    return 3;
  }
  out_pUnits[0] = static_cast<char>(0xF0 | (in_cp >> 18));
  out_pUnits[1] = static_cast<char>(0x80 | ((in_cp >> 12) & 0x3F));
  out_pUnits[2] = static_cast<char>(0x80 | ((in_cp >> 6) & 0x3F));
  out_pUnits[3] = static_cast<char>(0x80 | (in_cp & 0x3F));
  return 4;
}

size_t Encode(VxUInt32 in_cp, VxUtf16* out_pUnits) {
  if (in_cp < 0x10000) {
    out_pUnits[0] = static_cast<VxUtf16>(in_cp);
    return 1;
  }
  const VxUInt32 v = in_cp - 0x10000;
  out_pUnits[0] = static_cast<VxUtf16>(0xD800 + (v >> 10));
  out_pUnits[1] = static_cast<VxUtf16>(0xDC00 + (v & 0x3FF));
  return 2;
}

size_t Encode(VxUInt32 in_cp, wchar_t* out_pUnits) {
  out_pUnits[0] = static_cast<wchar_t>(in_cp);
  return 1;
}

size_t Length(const char* in_p) { return std::strlen(in_p); }
size_t Length(const VxUtf16* in_p) { return VXPLATFORM::VxUtf16StrLen(in_p); }
size_t Length(const wchar_t* in_p) { return std::wcslen(in_p); }

// Converts a terminated string into at most in_uMaxUnits destination units, the terminator
// included: a character that does not fit whole is dropped with everything after it, and the
// result is always terminated. Returns the units written with the terminator (0 when the
// destination has no room at all).
template <class TDest, class TSrc>
size_t ConvertString(TDest* out_pDest, size_t in_uMaxUnits, const TSrc* in_pSrc) {
  if (!out_pDest || in_uMaxUnits == 0) return 0;
  const size_t uSrcLen = in_pSrc ? Length(in_pSrc) : 0;
  size_t uOut = 0;
  size_t uIn = 0;
  while (uIn < uSrcLen) {
    TDest units[4];
    const size_t uUnits = Encode(DecodeAt(in_pSrc, uSrcLen, uIn), units);
    if (uOut + uUnits > in_uMaxUnits - 1) break;
    for (size_t k = 0; k < uUnits; ++k) out_pDest[uOut++] = units[k];
  }
  out_pDest[uOut] = 0;
  return uOut + 1;
}

size_t MaxUnits(VxInt32 in_maxChars) { return in_maxChars > 0 ? static_cast<size_t>(in_maxChars) : 0; }

}  // namespace

namespace VXPLATFORM {

size_t OsStrLen(const VxOSChar* in_pszString) { return in_pszString ? std::strlen(in_pszString) : 0; }

VxInt32 OsStrCmp(const VxOSChar* in_pszString1, const VxOSChar* in_pszString2) {
  return std::strcmp(in_pszString1 ? in_pszString1 : "", in_pszString2 ? in_pszString2 : "");
}

VxInt32 OsStrNCmp(const VxOSChar* in_pszString1, const VxOSChar* in_pszString2, size_t in_MaxCountSize) {
  return std::strncmp(in_pszString1 ? in_pszString1 : "", in_pszString2 ? in_pszString2 : "", in_MaxCountSize);
}

void SafeStrCpy(VxOSChar* in_pDest, const VxOSChar* in_pSrc, size_t in_uDestMaxNumChars) {
  if (!in_pDest || in_uDestMaxNumChars == 0) return;
  if (!in_pSrc) in_pSrc = "";
  // n <= capacity - 1: copies the terminator too when it fits, and index n is always inside.
  const size_t n = std::min(in_uDestMaxNumChars - 1, std::strlen(in_pSrc) + 1);
  std::memmove(in_pDest, in_pSrc, n);
  in_pDest[n] = 0;
}

void SafeStrCat(VxOSChar* in_pDest, const VxOSChar* in_pSrc, size_t in_uDestMaxNumChars) {
  if (!in_pDest || in_uDestMaxNumChars == 0) return;
  const size_t uDestLen = strnlen(in_pDest, in_uDestMaxNumChars);
  if (uDestLen >= in_uDestMaxNumChars) {  // not terminated within the buffer: terminate it
    in_pDest[in_uDestMaxNumChars - 1] = 0;
    return;
  }
  if (!in_pSrc) return;
  const size_t n = std::min(in_uDestMaxNumChars - uDestLen - 1, std::strlen(in_pSrc));
  std::memmove(in_pDest + uDestLen, in_pSrc, n);
  in_pDest[uDestLen + n] = 0;
}

VxUInt32 SafeStrFormat(VxOSChar* in_pDest, size_t in_uDestMaxNumChars, const VxOSChar* in_pszFmt, ...) {
  if (!in_pDest || !in_pszFmt) return 0;
  va_list args;
  va_start(args, in_pszFmt);
  const int count = std::vsnprintf(in_pDest, in_uDestMaxNumChars, in_pszFmt, args);
  va_end(args);
  return static_cast<VxUInt32>(count);
}

bool IsAbsolutePath(const VxOSChar* in_pszPath, size_t in_pathLen) {
  return in_pathLen != 0 && in_pszPath && in_pszPath[0] == '/';
}

size_t VxUtf16StrLen(const VxUtf16* in_pStr) {
  if (!in_pStr) return 0;
  size_t n = 0;
  while (in_pStr[n]) ++n;
  return n;
}

VxInt32 VxWideCharToChar(const wchar_t* in_pszUnicodeString, VxUInt32 in_uiOutBufferSize, char* io_pszAnsiString) {
  VX_ASSERT(io_pszAnsiString != NULL);
  if (!io_pszAnsiString || in_uiOutBufferSize == 0) return 0;
  io_pszAnsiString[0] = 0;
  const size_t uWritten = ConvertString(io_pszAnsiString, in_uiOutBufferSize, in_pszUnicodeString);
  return static_cast<VxInt32>(uWritten - 1);
}

VxInt32 VxCharToWideChar(const char* in_pszAnsiString, VxUInt32 in_uiOutBufferSize, wchar_t* io_pvUnicodeStringBuffer) {
  VX_ASSERT(io_pvUnicodeStringBuffer != NULL);
  if (!io_pvUnicodeStringBuffer || in_uiOutBufferSize == 0) return 0;
  io_pvUnicodeStringBuffer[0] = 0;
  const size_t uWritten = ConvertString(io_pvUnicodeStringBuffer, in_uiOutBufferSize, in_pszAnsiString);
  return static_cast<VxInt32>(uWritten - 1);
}

VxInt32 VxConvertString(VxUtf16* out_pDest, const char* in_pSrc, VxInt32 in_maxChars) {
  return static_cast<VxInt32>(ConvertString(out_pDest, MaxUnits(in_maxChars), in_pSrc));
}
VxInt32 VxConvertString(char* out_pDest, const VxUtf16* in_pSrc, VxInt32 in_maxChars) {
  return static_cast<VxInt32>(ConvertString(out_pDest, MaxUnits(in_maxChars), in_pSrc));
}
VxInt32 VxConvertString(char* out_pDest, const char* in_pSrc, VxInt32 in_maxChars) {
  return static_cast<VxInt32>(ConvertString(out_pDest, MaxUnits(in_maxChars), in_pSrc));
}
VxInt32 VxConvertString(VxUtf16* out_pDest, const wchar_t* in_pSrc, VxInt32 in_maxChars) {
  return static_cast<VxInt32>(ConvertString(out_pDest, MaxUnits(in_maxChars), in_pSrc));
}

}  // namespace VXPLATFORM

namespace VX {

StringBuilder::StringBuilder(char* in_pBuffer, size_t in_uBufferSize)
    : m_pData(in_pBuffer), m_uBufferSize(in_pBuffer ? in_uBufferSize : 0), m_uDataLength(0) {
  VX_ASSERT(in_uBufferSize > 0);
  if (m_uBufferSize > 0) m_pData[0] = 0;
}

bool StringBuilder::Append(const char* in_pText, size_t in_uLength) {
  if (in_uLength + m_uDataLength >= m_uBufferSize) return false;
  if (!in_pText) return in_uLength == 0;
  std::memcpy(m_pData + m_uDataLength, in_pText, in_uLength);
  m_pData[m_uDataLength + in_uLength] = 0;
  m_uDataLength += strnlen(in_pText, in_uLength);
  return true;
}

void StringBuilder::Truncate(size_t in_uLength) {
  const size_t uLength = in_uLength;
  VX_ASSERT(uLength <= m_uDataLength);
  if (uLength > m_uDataLength) return;
  m_uDataLength = uLength;
  m_pData[m_uDataLength] = 0;
}

}  // namespace VX
