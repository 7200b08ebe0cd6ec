// VxRingBuffer: a fixed-size ring of items for one producer thread and one consumer thread; only
// the readable count is shared, and it changes atomically.
#pragma once

#include <atomic>

#include "base/VxArray.h"

// Init, Grow and Term allocate or free (memory-manager heap lock) and must not run while the other
// side is using the ring. The pointer and index operations never allocate, block or lock, and are
// safe for the audio thread.
template <class T, class TAlloc = VxArrayAllocatorNoAlign<VxMemID_Object>>
class VxRingBuffer : public TAlloc {
 public:
  VxRingBuffer() : m_pItems(nullptr), m_uSize(0), m_uReadIndex(0), m_uWriteIndex(0), m_nbReadableItems(0) {}
  VxRingBuffer(const VxRingBuffer&) = delete;
  VxRingBuffer& operator=(const VxRingBuffer&) = delete;

  VXRESULT Init(VxUInt32 in_uSize) {
    Term();
    if (in_uSize == 0) return VX_Success;
    T* pItems = static_cast<T*>(TAlloc::Alloc((size_t)in_uSize * sizeof(T)));
    if (!pItems) return VX_InsufficientMemory;
    for (VxUInt32 i = 0; i < in_uSize; ++i) VxPlacementNew(pItems + i) T;
    m_pItems = pItems;
    m_uSize = in_uSize;
    return VX_Success;
  }

  void Term() {
    if (m_pItems) {
      for (VxUInt32 i = 0; i < m_uSize; ++i) m_pItems[i].~T();
      TAlloc::Free(m_pItems);
      m_pItems = nullptr;
    }
    m_uSize = 0;
    Reset();
  }

  void Reset() {
    m_uReadIndex = 0;
    m_uWriteIndex = 0;
    m_nbReadableItems = 0;
  }

  // Producer side.
  T* GetWritePtr() const { return m_pItems ? m_pItems + m_uWriteIndex : nullptr; }
  void IncrementWriteIndex(VxUInt32 nbItems) {
    VX_ASSERT(GetNbWritableItems() >= nbItems);
    if (GetNbWritableItems() < nbItems || m_uSize == 0) return;
    m_uWriteIndex = (m_uWriteIndex + nbItems) % m_uSize;
    m_nbReadableItems += (VxInt32)nbItems;
  }

  // Consumer side.
  T* GetReadPtr() const { return m_pItems ? m_pItems + m_uReadIndex : nullptr; }
  void IncrementReadIndex(VxUInt32 nbItems) {
    VX_ASSERT((VxUInt32)m_nbReadableItems >= nbItems);
    if ((VxUInt32)m_nbReadableItems < nbItems || m_uSize == 0) return;
    m_uReadIndex = (m_uReadIndex + nbItems) % m_uSize;
    m_nbReadableItems -= (VxInt32)nbItems;
  }
  // The readable item at the offset from the read index; beyond the readable items: asserts and
  // gives a zeroed stand-in.
  T& Peek(VxUInt32 uOffset) const {
    VX_ASSERT((VxUInt32)m_nbReadableItems > uOffset);
    if ((VxUInt32)m_nbReadableItems <= uOffset) return VX::ContainerDummyItem<T>();
    return m_pItems[(m_uReadIndex + uOffset) % m_uSize];
  }

  VxUInt32 GetNbReadableItems() const { return (VxUInt32)m_nbReadableItems; }
  VxUInt32 GetNbWritableItems() const { return m_uSize - (VxUInt32)m_nbReadableItems; }
  VxUInt32 Size() const { return m_uSize; }
  VxUInt32 GetReadIndex() const { return m_uReadIndex; }
  VxUInt32 GetWriteIndex() const { return m_uWriteIndex; }

  // Adds in_uGrowBy items of room, keeping the readable items in order: when they wrap (or end
  // exactly at the old end), the part from the read index to the old end moves up by in_uGrowBy
  // and the read index with it, so the free room stays contiguous after the write index.
  bool Grow(VxUInt32 in_uGrowBy) {
    if (in_uGrowBy == 0) return true;
    if (in_uGrowBy > 0xFFFFFFFFu - m_uSize) return false;
    VxUInt32 uNewSize = m_uSize + in_uGrowBy;
    T* pNew = static_cast<T*>(TAlloc::Alloc((size_t)uNewSize * sizeof(T)));
    if (!pNew) return false;
    for (VxUInt32 i = 0; i < uNewSize; ++i) VxPlacementNew(pNew + i) T;
    VxUInt32 uCount = (VxUInt32)m_nbReadableItems;
    VxUInt32 uNewRead = m_uReadIndex;
    if (uCount > 0) {
      if (m_uReadIndex + uCount >= m_uSize) {
        uNewRead = m_uReadIndex + in_uGrowBy;
        for (VxUInt32 i = m_uReadIndex; i < m_uSize; ++i) pNew[i + in_uGrowBy] = m_pItems[i];
        for (VxUInt32 i = 0; i < m_uWriteIndex; ++i) pNew[i] = m_pItems[i];
      } else {
        for (VxUInt32 i = m_uReadIndex; i < m_uReadIndex + uCount; ++i) pNew[i] = m_pItems[i];
      }
    }
    if (m_pItems) {
      for (VxUInt32 i = 0; i < m_uSize; ++i) m_pItems[i].~T();
      TAlloc::Free(m_pItems);
    }
    m_pItems = pNew;
    m_uSize = uNewSize;
    m_uReadIndex = uNewRead;
    if (uCount == 0) m_uWriteIndex = m_uReadIndex;
    return true;
  }

 private:
  T* m_pItems;
  VxUInt32 m_uSize;
  VxUInt32 m_uReadIndex;   // consumer's
  VxUInt32 m_uWriteIndex;  // producer's
  std::atomic<VxInt32> m_nbReadableItems;
};
