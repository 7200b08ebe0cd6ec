// CVxBitArray: a set of bits held in one machine word (32 or 64 bits); bit indexes start at SHIFT.
// Plain value type: nothing allocates or locks.
#pragma once

#include "base/VxAssert.h"
#include "base/VxTypes.h"

template <class T_WORD, int SHIFT = 0>
class CVxBitArray {
 public:
  static constexpr VxUInt32 kNumBits = sizeof(T_WORD) * 8;

  CVxBitArray() : m_iBitArray(0) {}
  explicit CVxBitArray(T_WORD in_word) : m_iBitArray(in_word) {}

  // An index outside the word is never set (and setting it does nothing).
  bool IsSet(VxUInt32 in_BitIndex) const {
    VX_ASSERT(((int)in_BitIndex) >= SHIFT);
    T_WORD mask = Bit(in_BitIndex);
    return (m_iBitArray & mask) != 0;
  }
  void SetBit(VxUInt32 in_BitIndex) { m_iBitArray |= Bit(in_BitIndex); }
  void UnsetBit(VxUInt32 in_BitIndex) { m_iBitArray &= ~Bit(in_BitIndex); }
  void Set(VxUInt32 in_BitIndex, bool in_bValue) {
    if (in_bValue)
      SetBit(in_BitIndex);
    else
      UnsetBit(in_BitIndex);
  }
  // ORs the mask in, or clears its bits.
  void Mask(T_WORD in_mask, bool in_bValue) {
    if (in_bValue)
      m_iBitArray |= in_mask;
    else
      m_iBitArray &= ~in_mask;
  }
  bool IsEmpty() const { return m_iBitArray == 0; }
  void ClearBits() { m_iBitArray = 0; }
  T_WORD Word() const { return m_iBitArray; }

  CVxBitArray operator~() const { return CVxBitArray((T_WORD)~m_iBitArray); }
  CVxBitArray operator|(const CVxBitArray& in_rOp) const { return CVxBitArray(m_iBitArray | in_rOp.m_iBitArray); }
  CVxBitArray operator&(const CVxBitArray& in_rOp) const { return CVxBitArray(m_iBitArray & in_rOp.m_iBitArray); }
  CVxBitArray& operator|=(const CVxBitArray& in_rOp) {
    m_iBitArray |= in_rOp.m_iBitArray;
    return *this;
  }
  CVxBitArray& operator&=(const CVxBitArray& in_rOp) {
    m_iBitArray &= in_rOp.m_iBitArray;
    return *this;
  }
  bool operator==(const CVxBitArray& in_rOp) const { return m_iBitArray == in_rOp.m_iBitArray; }
  bool operator!=(const CVxBitArray& in_rOp) const { return m_iBitArray != in_rOp.m_iBitArray; }
  CVxBitArray& operator=(const CVxBitArray& in_rOp) = default;
  CVxBitArray(const CVxBitArray&) = default;

 private:
  // The word's bit for the index, or 0 for an index outside the word.
  static T_WORD Bit(VxUInt32 in_BitIndex) {
    VxInt64 iBit = (VxInt64)in_BitIndex - SHIFT;
    return (iBit >= 0 && iBit < (VxInt64)kNumBits) ? (T_WORD)((T_WORD)1 << iBit) : (T_WORD)0;
  }

  T_WORD m_iBitArray;
};
