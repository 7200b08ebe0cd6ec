#include "base/VxAdjacencyMatrix.h"

#include <cstring>

#include "base/VxPlatform.h"
#include "memory/VxMemoryMgr.h"

VXRESULT CVxAdjacencyMatrix::Init(VxUInt32 in_uRows, VxUInt32 in_uCols) {
  if (in_uRows == 0 || in_uCols == 0) return VX_InvalidParameter;
  Term();
  const size_t uWords = ((size_t)in_uRows * in_uCols + 31) / 32;
  m_pData = static_cast<VxUInt32*>(VxAlloc(VxMemID_Processing, uWords * sizeof(VxUInt32)));
  if (!m_pData) return VX_InsufficientMemory;
  std::memset(m_pData, 0, uWords * sizeof(VxUInt32));
  m_uRows = in_uRows;
  m_uCols = in_uCols;
  return VX_Success;
}

VXRESULT CVxAdjacencyMatrix::Resize(VxUInt32 in_uRows, VxUInt32 in_uCols) {
  Term();
  const VXRESULT eRes = Init(in_uRows, in_uCols);
  return eRes == VX_Success ? VX_Success : VX_InsufficientMemory;
}

void CVxAdjacencyMatrix::Term() {
  if (m_pData) VxFree(VxMemID_Processing, m_pData);
  m_pData = nullptr;
  m_uRows = m_uCols = 0;
}

void CVxAdjacencyMatrix::ClearEntries() {
  if (m_pData) std::memset(m_pData, 0, NumWords() * sizeof(VxUInt32));
}

CVxAdjacencyMatrix::Iterator CVxAdjacencyMatrix::Begin() const {
  Iterator it;
  it.m_pData = m_pData;
  it.m_uRows = m_uRows;
  it.m_uCols = m_uCols;
  it.m_uNumWords = NumWords();
  it.m_uWord = 0;
  it.m_uBits = (m_pData && it.m_uNumWords) ? m_pData[0] : 0;
  ++it;
  return it;
}

CVxAdjacencyMatrix::Iterator CVxAdjacencyMatrix::End() const {
  Iterator it;
  it.m_pData = m_pData;
  it.m_uRows = m_uRows;
  it.m_uCols = m_uCols;
  it.m_uRow = m_uRows;
  it.m_uCol = m_uCols;
  return it;
}

CVxAdjacencyMatrix::Iterator& CVxAdjacencyMatrix::Iterator::operator++() {
  while (m_uBits == 0) {
    if (!m_pData || m_uWord + 1 >= m_uNumWords) {
      m_uRow = m_uRows;
      m_uCol = m_uCols;
      return *this;
    }
    m_uBits = m_pData[++m_uWord];
  }
  const VxUInt32 b = VXPLATFORM::VxBitScanForward(m_uBits);
  m_uBits &= m_uBits - 1;
  const VxUInt32 p = m_uWord * 32 + b;
  m_uRow = p / m_uCols;
  m_uCol = p % m_uCols;
  return *this;
}
