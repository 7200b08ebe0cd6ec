// Packed byte serialisation: VX::Serializer adds typed Put operations to any byte writer (the
// monitor's item writers, a byte counter, the memory writers), VX::Deserializer reads the same
// encoding back. Values are appended unaligned in their natural width; a byte-order policy
// decides whether they are swapped (the monitor never swaps; the authoring connection's discovery
// messages may).
//
// Encoding: bool and 8-bit values 1 byte, 16-bit 2, 32-bit and f32 4, 64-bit 8; a text is an i32
// length (characters + 1, 0 for a null text) followed by that many bytes, its zero included;
// raw bytes are an i32 length followed by the bytes; PutFloat24 keeps the three high bytes of the
// float's bit pattern.
#pragma once

#include <cstring>

#include "base/VxAssert.h"
#include "base/VxTypes.h"

namespace VX {

// ---- Byte-order policies ---------------------------------------------------------------------

// Never swaps; constructing it with the swap flag set is a programming error.
class NoSwapPolicy {
 public:
  explicit NoSwapPolicy(bool in_bSwapEndian = false) { VX_ASSERT(!in_bSwapEndian); (void)in_bSwapEndian; }
  template <class T>
  static T Swap(T in_value) { return in_value; }
};

// Reverses the bytes of 16-, 32- and 64-bit values and floats when its flag is set.
class SwapPolicy {
 public:
  explicit SwapPolicy(bool in_bSwapEndian = false) : m_bSwapEndian(in_bSwapEndian) {}
  template <class T>
  T Swap(T in_value) const {
    if (!m_bSwapEndian || sizeof(T) == 1) return in_value;
    VxUInt8 aBytes[sizeof(T)];
    std::memcpy(aBytes, &in_value, sizeof(T));
    for (size_t i = 0; i < sizeof(T) / 2; ++i) {
      const VxUInt8 b = aBytes[i];
      aBytes[i] = aBytes[sizeof(T) - 1 - i];
      aBytes[sizeof(T) - 1 - i] = b;
    }
    T result;
    std::memcpy(&result, aBytes, sizeof(T));
    return result;
  }
  bool IsSwapping() const { return m_bSwapEndian; }

 private:
  bool m_bSwapEndian;
};

// ---- Serializer ------------------------------------------------------------------------------

// TWriter provides WriteBytes(data, length, out written) and Write(value) (both returning false
// when it refuses) and Clear(). The serializer adds no data and no locking of its own: whether a
// Put allocates or blocks is the writer's (the monitor writers never allocate; the growable
// memory writer may).
template <class TWriter, class TPolicy>
class Serializer : public TWriter, public TPolicy {
 public:
  explicit Serializer(bool in_bSwapEndian = false) : TWriter(), TPolicy(in_bSwapEndian) {}
  // Clears the writer: a monitor writer whose item was not published cancels its reservation.
  ~Serializer() { TWriter::Clear(); }
  Serializer(const Serializer&) = delete;
  Serializer& operator=(const Serializer&) = delete;

  bool Put(bool in_value) { return TWriter::Write((VxUInt8)(in_value ? 1 : 0)); }
  bool Put(VxInt8 in_value) { return TWriter::Write(in_value); }
  bool Put(VxUInt8 in_value) { return TWriter::Write(in_value); }
  bool Put(VxInt16 in_value) { return TWriter::Write(this->Swap(in_value)); }
  bool Put(VxUInt16 in_value) { return TWriter::Write(this->Swap(in_value)); }
  bool Put(VxInt32 in_value) { return TWriter::Write(this->Swap(in_value)); }
  bool Put(VxUInt32 in_value) { return TWriter::Write(this->Swap(in_value)); }
  bool Put(VxInt64 in_value) { return TWriter::Write(this->Swap(in_value)); }
  bool Put(VxUInt64 in_value) { return TWriter::Write(this->Swap(in_value)); }
  bool Put(VxReal32 in_value) { return TWriter::Write(this->Swap(in_value)); }

  // A zero-terminated text (null: length 0 and no bytes).
  bool Put(const char* in_pszText) {
    if (!in_pszText) return Put((VxInt32)0);
    const size_t uLen = std::strlen(in_pszText) + 1;
    if (uLen > 0x7FFFFFFFu) return false;
    return Put(in_pszText, (VxInt32)uLen);
  }
  // Raw bytes behind their i32 length.
  bool Put(const void* in_pData, VxInt32 in_length) {
    if (in_length < 0 || (in_length > 0 && !in_pData)) return false;
    if (!Put(in_length)) return false;
    VxInt32 written = 0;
    return in_length == 0 || TWriter::WriteBytes(in_pData, in_length, written);
  }
  // Bits 8 to 31 of the float's pattern, low byte first (the 8 low mantissa bits are dropped).
  // The three bytes are fixed by the bit pattern itself, so the byte-order policy does not apply:
  // swapping the pattern first would keep the wrong three bytes.
  bool PutFloat24(VxReal32 in_value) {
    VxUInt32 uBits = 0;
    std::memcpy(&uBits, &in_value, 4);
    const VxUInt8 aBytes[3] = {(VxUInt8)(uBits >> 8), (VxUInt8)(uBits >> 16), (VxUInt8)(uBits >> 24)};
    VxInt32 written = 0;
    return TWriter::WriteBytes(aBytes, 3, written);
  }
};

// ---- Deserializer ----------------------------------------------------------------------------

// Reads the serializer's encoding from a memory block (borrowed). Deserializing(data) reads
// without a bound, for callers that know the layout and the block's size; Deserializing(data,
// size) refuses every read that would pass the block's end (Get returns false, GetBytes null,
// nothing moves). No allocation, no lock.
template <class TPolicy>
class Deserializer : public TPolicy {
 public:
  explicit Deserializer(bool in_bSwapEndian = false) : TPolicy(in_bSwapEndian) {}

  void Deserializing(const VxUInt8* in_pData) {
    m_pData = in_pData;
    m_readSize = 0;
    m_limit = -1;
  }
  void Deserializing(const VxUInt8* in_pData, VxInt32 in_size) {
    m_pData = in_pData;
    m_readSize = 0;
    m_limit = in_pData && in_size > 0 ? in_size : 0;
  }

  template <class T>
  bool Get(T& out_value) {
    if (!Fits(sizeof(T))) return false;
    T value;
    std::memcpy(&value, m_pData + m_readSize, sizeof(T));
    out_value = this->Swap(value);
    m_readSize += (VxInt32)sizeof(T);
    return true;
  }
  bool Get(bool& out_value) {
    VxUInt8 u = 0;
    if (!Get(u)) return false;
    out_value = u != 0;
    return true;
  }
  // The current position, then skips in_size bytes; null when they are not in the block.
  const VxUInt8* GetBytes(VxInt32 in_size) {
    if (in_size < 0 || !Fits((size_t)in_size)) return nullptr;
    const VxUInt8* p = m_pData + m_readSize;
    m_readSize += in_size;
    return p;
  }
  bool Skip(VxInt32 in_size) { return GetBytes(in_size) != nullptr; }

  VxInt32 GetReadSize() const { return m_readSize; }
  const VxUInt8* GetReadBytes() const { return m_pData + m_readSize; }

 private:
  bool Fits(size_t in_size) const {
    if (!m_pData) return false;
    return m_limit < 0 || in_size <= (size_t)(m_limit - m_readSize);
  }

  const VxUInt8* m_pData = nullptr;  // borrowed
  VxInt32 m_readSize = 0;
  VxInt32 m_limit = -1;  // bytes in the block; -1 = unbounded
};

}  // namespace VX

// ---- Byte counter ----------------------------------------------------------------------------

// A writer that stores nothing and counts: sizes a payload before it is reserved. Every write
// succeeds. No allocation, no lock.
class VxMonitorCounterBase {
 public:
  bool WriteBytes(const void*, VxInt32 in_length, VxInt32& out_written) {
    out_written = in_length > 0 ? in_length : 0;
    m_count += out_written;
    return true;
  }
  template <class T>
  bool Write(const T&) {
    m_count += (VxInt32)sizeof(T);
    return true;
  }
  VxInt32 Count() const { return m_count; }
  void Clear() {}  // the count stays readable until the counter is gone

 private:
  VxInt32 m_count = 0;
};

typedef VX::Serializer<VxMonitorCounterBase, VX::NoSwapPolicy> VxMonitorDataCounter;
