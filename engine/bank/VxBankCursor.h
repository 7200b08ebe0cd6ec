// VxBankCursor: the bounded reader every bank record goes through. It knows where its record
// ends: a read past the end reads nothing, yields zero and marks the cursor failed, so a record
// shorter than its fields (or a count larger than what remains) can never read out of bounds.
// Values are little-endian and unaligned, whatever the host's byte order.
// Refers to the caller's bytes; allocates nothing, takes no lock.
#pragma once

#include <cstring>
#include <type_traits>

#include "base/VxResult.h"
#include "base/VxTypes.h"

namespace VX {

// Refuses a bank's content that the engine cannot take: posts the reason to the monitor as an
// error and gives VX_BankReadError, which fails the load. Every check of what a bank's bytes say
// goes through here (or fails its cursor), never through an assertion: the bytes are input.
VXRESULT RefuseBankContent(const char* in_pszWhy);

class VxBankCursor {
 public:
  VxBankCursor() {}
  VxBankCursor(const void* in_pData, VxUInt32 in_uSize)
      : m_pData(static_cast<const VxUInt8*>(in_pData)), m_uRemaining(in_pData ? in_uSize : 0) {}

  // Reads one little-endian value of an integer or float type; past the end: 0 and failed.
  template <typename T>
  T Read() {
    static_assert(std::is_arithmetic<T>::value, "bank fields are integers or floats");
    T value{};
    if (!Has(sizeof(T))) return value;
    VxUInt8 bytes[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = m_pData[i];
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    for (size_t i = 0; i < sizeof(T) / 2; ++i) {
      VxUInt8 t = bytes[i];
      bytes[i] = bytes[sizeof(T) - 1 - i];
      bytes[sizeof(T) - 1 - i] = t;
    }
#endif
    std::memcpy(&value, bytes, sizeof(T));
    Advance(sizeof(T));
    return value;
  }
  // The same, as an out parameter; true when it was read.
  template <typename T>
  bool Read(T& out_value) {
    out_value = Read<T>();
    return !m_bFailed;
  }

  // The variable-size integer of hierarchy records: 7 bits a byte, most significant first,
  // bit 7 set when another byte follows (0x81 0x00 is 128). More than 5 bytes, or a value
  // that does not fit 32 bits, fails the cursor.
  VxUInt32 ReadVariableSize() {
    VxUInt32 value = 0;
    for (int i = 0; i < 5; ++i) {
      const VxUInt8 b = Read<VxUInt8>();
      if (m_bFailed) return 0;
      if (value > (0xFFFFFFFFu >> 7)) break;
      value = (value << 7) | (b & 0x7F);
      if (!(b & 0x80)) return value;
    }
    Fail();
    return 0;
  }

  // A zero-terminated UTF-8 string: out_pStr points at its first byte inside the record and
  // out_uLength counts the bytes before the terminator, which is consumed. No terminator
  // before the record's end fails the cursor.
  bool ReadStringUtf8(const char*& out_pStr, VxUInt32& out_uLength) {
    out_pStr = nullptr;
    out_uLength = 0;
    if (m_bFailed) return false;
    const void* end = m_pData ? std::memchr(m_pData, 0, m_uRemaining) : nullptr;
    if (!end) {
      Fail();
      return false;
    }
    out_pStr = reinterpret_cast<const char*>(m_pData);
    out_uLength = (VxUInt32)(static_cast<const VxUInt8*>(end) - m_pData);
    Advance(out_uLength + 1);
    return true;
  }

  // Hands out in_uSize bytes in place (null and failed when fewer remain).
  const VxUInt8* ReadBytes(VxUInt32 in_uSize) {
    if (!Has(in_uSize)) return nullptr;
    const VxUInt8* p = m_pData;
    Advance(in_uSize);
    return p;
  }
  bool Skip(VxUInt32 in_uSize) { return ReadBytes(in_uSize) != nullptr || in_uSize == 0; }

  // True when in_uCount items of in_uItemSize bytes each still fit (no overflow); false
  // without failing the cursor, so that a caller can refuse a lying count before allocating.
  bool Fits(VxUInt32 in_uCount, VxUInt32 in_uItemSize) const {
    return !m_bFailed && (in_uItemSize == 0 || in_uCount <= m_uRemaining / in_uItemSize);
  }
  // The same, failing the cursor when they do not fit.
  bool Expect(VxUInt32 in_uCount, VxUInt32 in_uItemSize) {
    if (Fits(in_uCount, in_uItemSize)) return true;
    Fail();
    return false;
  }

  // A cursor over the next in_uSize bytes, which this one skips (failed when they are not all
  // there): a sub-record read by size, whose own reads cannot run into what follows it.
  VxBankCursor Sub(VxUInt32 in_uSize) {
    const VxUInt8* p = ReadBytes(in_uSize);
    VxBankCursor sub(p, p ? in_uSize : 0);
    if (!p) sub.Fail();
    return sub;
  }

  void Fail() { m_bFailed = true; }
  bool Failed() const { return m_bFailed; }
  bool AtEnd() const { return m_uRemaining == 0; }
  const VxUInt8* Data() const { return m_pData; }
  VxUInt32 Remaining() const { return m_uRemaining; }
  // VX_Success, or VX_BankReadError once any read went past the end.
  VXRESULT Result() const { return m_bFailed ? VX_BankReadError : VX_Success; }

 private:
  bool Has(size_t in_uSize) {
    if (m_bFailed || in_uSize > m_uRemaining) {
      Fail();
      return false;
    }
    return true;
  }
  void Advance(size_t in_uSize) {
    m_pData += in_uSize;
    m_uRemaining -= (VxUInt32)in_uSize;
  }

  const VxUInt8* m_pData = nullptr;  // borrowed
  VxUInt32 m_uRemaining = 0;
  bool m_bFailed = false;
};

// The byte readers the records are written against, over the cursor.
template <typename T>
inline T ReadBankData(VxBankCursor& io_cursor) {
  return io_cursor.Read<T>();
}
inline VxUInt32 ReadVariableSizeBankData(VxBankCursor& io_cursor) { return io_cursor.ReadVariableSize(); }
inline bool ReadBankStringUtf8(VxBankCursor& io_cursor, const char*& out_pStr, VxUInt32& out_uLength) {
  return io_cursor.ReadStringUtf8(out_pStr, out_uLength);
}

}  // namespace VX
