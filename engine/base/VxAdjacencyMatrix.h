// CVxAdjacencyMatrix: a dense rows x columns matrix of bits (bit (x, y): x relates to y, e.g. the
// job of x waits for the job of y) with an iterator over the set bits in row-major order.
// Storage in memory category 5; not thread-safe.
#pragma once

#include "base/VxAssert.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"

class CVxAdjacencyMatrix {
 public:
  CVxAdjacencyMatrix() {}
  ~CVxAdjacencyMatrix() { Term(); }
  CVxAdjacencyMatrix(const CVxAdjacencyMatrix&) = delete;
  CVxAdjacencyMatrix& operator=(const CVxAdjacencyMatrix&) = delete;

  // Zeroed storage for rows x columns bits: VX_InvalidParameter when either is 0,
  // VX_InsufficientMemory when it cannot be had. Allocates.
  VXRESULT Init(VxUInt32 in_uRows, VxUInt32 in_uCols);
  // The new size with every bit clear; on failure the matrix is freed (0 x 0) and
  // VX_InsufficientMemory returned. Allocates.
  VXRESULT Resize(VxUInt32 in_uRows, VxUInt32 in_uCols);
  void Term();
  void ClearEntries();

  void Set(VxUInt32 in_x, VxUInt32 in_y) {
    VX_ASSERT(in_x < Rows() && "x < Rows()");
    VX_ASSERT(in_y < Cols() && "y < Cols()");
    const VxUInt32 p = in_x * m_uCols + in_y;
    m_pData[p >> 5] |= 1u << (p & 31);
  }
  bool Get(VxUInt32 in_x, VxUInt32 in_y) const {
    if (in_x >= m_uRows || in_y >= m_uCols) return false;
    const VxUInt32 p = in_x * m_uCols + in_y;
    return (m_pData[p >> 5] >> (p & 31)) & 1u;
  }
  VxUInt32 Rows() const { return m_uRows; }
  VxUInt32 Cols() const { return m_uCols; }

  class Iterator {
   public:
    Iterator& operator++();
    bool operator!=(const Iterator& in_other) const {
      return m_pData != in_other.m_pData || m_uRow != in_other.m_uRow || m_uCol != in_other.m_uCol;
    }
    bool operator==(const Iterator& in_other) const { return !(*this != in_other); }
    VxUInt32 X() const { return m_uRow; }
    VxUInt32 Y() const { return m_uCol; }

   private:
    friend class CVxAdjacencyMatrix;
    const VxUInt32* m_pData = nullptr;
    VxUInt32 m_uRow = 0, m_uCol = 0;
    VxUInt32 m_uRows = 0, m_uCols = 0;
    VxUInt32 m_uWord = 0, m_uNumWords = 0;
    VxUInt32 m_uBits = 0;
  };
  Iterator Begin() const;
  Iterator End() const;

 private:
  VxUInt32 NumWords() const { return (m_uRows * m_uCols + 31) / 32; }
  VxUInt32* m_pData = nullptr;  // owns
  VxUInt32 m_uRows = 0;
  VxUInt32 m_uCols = 0;
};
