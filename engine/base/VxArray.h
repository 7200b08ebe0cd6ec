// VxArray: the engine's growable contiguous array, with its allocator, growth and move policies.
// Every byte comes from the memory manager in the allocator's category; nothing throws (failure is
// a null pointer, false or a VXRESULT), and the owner calls Term before the array is destroyed.
#pragma once

#include <cstring>
#include <new>

#include "base/VxAssert.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "bus/IVxPluginMemAlloc.h"
#include "memory/VxMemoryMgr.h"

namespace VX {
// A zeroed stand-in returned by accessors that were asked for an item that does not exist (after
// their assertion has fired), so that the misuse cannot read or write outside any storage.
template <class T>
inline T& ContainerDummyItem() {
  alignas(T) static unsigned char s_dummy[sizeof(T)];
  std::memset(s_dummy, 0, sizeof(T));
  return *reinterpret_cast<T*>(s_dummy);
}
}  // namespace VX

// ---- Allocators -------------------------------------------------------------------------------
// Array storage: Alloc / ReAlloc / Free / TransferMem. AllocItem / FreeItem serve containers that
// keep separate nodes (hash-list items, pool chunks) in the same category: never inline storage.
// All of them may take the memory manager's heap lock; none waits on anything else.

template <VxMemID T_MEMID>
struct VxArrayAllocatorNoAlign {
  static constexpr VxMemID kMemID = T_MEMID;
  static void* Alloc(size_t in_uSize) { return VxAlloc(T_MEMID, in_uSize); }
  // Keeps the first in_uOldSize bytes; in place when the manager can.
  static void* ReAlloc(void* in_pCurrent, size_t /*in_uOldSize*/, size_t in_uNewSize) {
    return VxRealloc(T_MEMID, in_pCurrent, in_uNewSize);
  }
  static void Free(void* in_pAddress) { VxFree(T_MEMID, in_pAddress); }
  static void TransferMem(void*& io_pDest, VxArrayAllocatorNoAlign& /*in_srcAlloc*/, void* in_pSrc) {
    io_pDest = in_pSrc;
  }
  static void* AllocItem(size_t in_uSize, VxUInt32 in_uAlign = 8) {
    return in_uAlign <= 8 ? VxAlloc(T_MEMID, in_uSize) : VxAllocAligned(T_MEMID, in_uSize, in_uAlign);
  }
  static void FreeItem(void* in_pAddress) { VxFree(T_MEMID, in_pAddress); }
};

template <VxMemID T_MEMID>
struct VxArrayAllocatorAlignedSimd {
  static constexpr VxMemID kMemID = T_MEMID;
  static constexpr VxUInt32 kAlign = 16;
  static void* Alloc(size_t in_uSize) { return VxAllocAligned(T_MEMID, in_uSize, kAlign); }
  static void* ReAlloc(void* in_pCurrent, size_t /*in_uOldSize*/, size_t in_uNewSize) {
    return VxReallocAligned(T_MEMID, in_pCurrent, in_uNewSize, kAlign);
  }
  static void Free(void* in_pAddress) { VxFree(T_MEMID, in_pAddress); }
  static void TransferMem(void*& io_pDest, VxArrayAllocatorAlignedSimd& /*in_srcAlloc*/, void* in_pSrc) {
    io_pDest = in_pSrc;
  }
  static void* AllocItem(size_t in_uSize, VxUInt32 in_uAlign = kAlign) {
    return VxAllocAligned(T_MEMID, in_uSize, in_uAlign > kAlign ? in_uAlign : kAlign);
  }
  static void FreeItem(void* in_pAddress) { VxFree(T_MEMID, in_pAddress); }
};

// Keeps storage of up to uBufferSizeInBytes inside the owner (no allocation at all); larger storage
// is allocated with the alignment. Items kept inline must be trivially copyable: a Transfer copies
// the inline bytes into the receiving array's own buffer.
template <VxUInt32 uBufferSizeInBytes, VxUInt32 uAlignment = 8, VxMemID T_MEMID = VxMemID_Object>
struct VxHybridAllocator {
  static constexpr VxMemID kMemID = T_MEMID;
  static constexpr VxUInt32 kHeapAlign = uAlignment > 8 ? uAlignment : 8;

  void* Alloc(size_t in_uSize) {
    if (in_uSize <= uBufferSizeInBytes) return m_buffer;
    return AllocItem(in_uSize);
  }
  void* ReAlloc(void* in_pCurrent, size_t in_uOldSize, size_t in_uNewSize) {
    if (in_pCurrent == m_buffer) {
      if (in_uNewSize <= uBufferSizeInBytes) return m_buffer;
      void* pNew = AllocItem(in_uNewSize);
      if (pNew && in_uOldSize) std::memcpy(pNew, m_buffer, in_uOldSize < uBufferSizeInBytes ? in_uOldSize : uBufferSizeInBytes);
      return pNew;
    }
    if (!in_pCurrent) return Alloc(in_uNewSize);
    return uAlignment > 8 ? VxReallocAligned(T_MEMID, in_pCurrent, in_uNewSize, uAlignment)
                          : VxRealloc(T_MEMID, in_pCurrent, in_uNewSize);
  }
  void Free(void* in_pAddress) {
    if (in_pAddress != m_buffer) FreeItem(in_pAddress);
  }
  void TransferMem(void*& io_pDest, VxHybridAllocator& in_srcAlloc, void* in_pSrc) {
    if (in_pSrc == in_srcAlloc.m_buffer) {
      std::memcpy(m_buffer, in_srcAlloc.m_buffer, uBufferSizeInBytes);
      io_pDest = m_buffer;
    } else {
      io_pDest = in_pSrc;
    }
  }
  static void* AllocItem(size_t in_uSize, VxUInt32 in_uAlign = kHeapAlign) {
    VxUInt32 uAlign = in_uAlign > kHeapAlign ? in_uAlign : kHeapAlign;
    return uAlign <= 8 ? VxAlloc(T_MEMID, in_uSize) : VxAllocAligned(T_MEMID, in_uSize, uAlign);
  }
  static void FreeItem(void* in_pAddress) { VxFree(T_MEMID, in_pAddress); }

  alignas(uAlignment) unsigned char m_buffer[uBufferSizeInBytes];
};

// Allocates through the plug-in allocator given at Init (nothing before it: every allocation then
// fails). Whatever locking the plug-in allocator does applies.
class VxPluginArrayAllocator {
 public:
  VxPluginArrayAllocator() : m_pAllocator(nullptr) {}
  void Init(VX::IVxPluginMemAlloc* in_pAllocator) { m_pAllocator = in_pAllocator; }
  VX::IVxPluginMemAlloc* GetAllocator() const { return m_pAllocator; }

  void* Alloc(size_t in_uSize) { return m_pAllocator ? m_pAllocator->Malloc(in_uSize, __FILE__, __LINE__) : nullptr; }
  void* ReAlloc(void* in_pCurrent, size_t /*in_uOldSize*/, size_t in_uNewSize) {
    return m_pAllocator ? m_pAllocator->Realloc(in_pCurrent, in_uNewSize, __FILE__, __LINE__) : nullptr;
  }
  void Free(void* in_pAddress) {
    if (m_pAllocator) m_pAllocator->Free(in_pAddress);
  }
  // The storage stays with the allocator that made it, so the receiver adopts that allocator.
  void TransferMem(void*& io_pDest, VxPluginArrayAllocator& in_srcAlloc, void* in_pSrc) {
    io_pDest = in_pSrc;
    if (in_pSrc) m_pAllocator = in_srcAlloc.m_pAllocator;
  }
  void* AllocItem(size_t in_uSize, VxUInt32 in_uAlign = 16) {
    return m_pAllocator ? m_pAllocator->Malign(in_uSize, in_uAlign < 16 ? 16 : in_uAlign, __FILE__, __LINE__) : nullptr;
  }
  void FreeItem(void* in_pAddress) { Free(in_pAddress); }

 private:
  VX::IVxPluginMemAlloc* m_pAllocator;  // borrowed
};

// ---- Growth policies --------------------------------------------------------------------------

struct VxGrowByPolicy_Proportional {
  static constexpr bool kGrowAllowed = true;
  static VxUInt32 GrowBy(VxUInt32 in_uCurrentArraySize) {
    return in_uCurrentArraySize == 0 ? 1 : in_uCurrentArraySize + (in_uCurrentArraySize >> 1);
  }
};

// Never grows on its own: the capacity is set by an explicit Reserve (while it is 0) or Resize.
struct VxGrowByPolicy_NoGrow {
  static constexpr bool kGrowAllowed = false;
  static VxUInt32 GrowBy(VxUInt32 /*in_uCurrentArraySize*/) { return 0; }
};

template <VxUInt32 N>
struct VxGrowByPolicy_Hybrid {
  static constexpr bool kGrowAllowed = true;
  static VxUInt32 GrowBy(VxUInt32 in_uCurrentArraySize) {
    return in_uCurrentArraySize < N ? N - in_uCurrentArraySize : in_uCurrentArraySize + (in_uCurrentArraySize >> 1);
  }
};

// ---- Move policies ----------------------------------------------------------------------------

// Items are plain data: moved by assignment, shifted with one memory move, grown by reallocation.
template <class T>
struct VxAssignmentMovePolicy {
  static constexpr bool kIsTrivial = true;
  static void Move(T& out_dest, T& in_src) { out_dest = in_src; }
};

// Items own something: moved with their own Transfer (the source gives it up), one by one.
template <class T>
struct VxTransferMovePolicy {
  static constexpr bool kIsTrivial = false;
  static void Move(T& out_dest, T& in_src) { out_dest.Transfer(in_src); }
};

// ---- VxArray ----------------------------------------------------------------------------------

// Not thread-safe. Operations that may grow (AddLast, Insert, Reserve, Resize, Copy) allocate
// through the memory manager (its heap lock); all others neither allocate nor lock.
template <class T, class ARG_T = const T&, class TAlloc = VxArrayAllocatorNoAlign<VxMemID_Object>,
          class TGrowBy = VxGrowByPolicy_Proportional, class TMovePolicy = VxAssignmentMovePolicy<T>>
class VxArray : public TAlloc {
 public:
  typedef T ItemType;

  struct Iterator {
    T* pItem;
    Iterator& operator++() {
      ++pItem;
      return *this;
    }
    Iterator& operator--() {
      --pItem;
      return *this;
    }
    T& operator*() const { return *pItem; }
    T* operator->() const { return pItem; }
    bool operator==(const Iterator& in_rOp) const { return pItem == in_rOp.pItem; }
    bool operator!=(const Iterator& in_rOp) const { return pItem != in_rOp.pItem; }
  };

  VxArray() : m_pItems(nullptr), m_uLength(0), m_ulReserved(0) {}
  ~VxArray() {
    VX_ASSERT(m_pItems == 0);
    VX_ASSERT(m_uLength == 0);
    VX_ASSERT(m_ulReserved == 0);
  }
  // Copying would share the storage; use Copy or Transfer.
  VxArray(const VxArray&) = delete;
  VxArray& operator=(const VxArray&) = delete;

  Iterator Begin() const {
    Iterator it;
    it.pItem = m_pItems;
    return it;
  }
  Iterator End() const {
    Iterator it;
    it.pItem = m_pItems + m_uLength;
    return it;
  }

  VxUInt32 Reserved() const { return m_ulReserved; }
  VxUInt32 Length() const { return m_uLength; }
  bool IsEmpty() const { return m_uLength == 0; }
  T* Data() const { return m_pItems; }

  VXRESULT Reserve(VxUInt32 in_ulReserve) {
    if (m_ulReserved >= in_ulReserve) return VX_Success;
    if (TGrowBy::kGrowAllowed || m_ulReserved == 0)
      return GrowArray(in_ulReserve - m_ulReserved) ? VX_Success : VX_InsufficientMemory;
    VX_ASSERT_MSG("!\"VxArray calling Reserve() with VxGrowByPolicy_NoGrow is only allowed when reserved size is zero\"");
    return VX_InvalidParameter;
  }
  VXRESULT ReserveExtra(VxUInt32 in_ulReserve) {
    if (in_ulReserve > 0xFFFFFFFFu - m_uLength) return VX_InsufficientMemory;
    return Reserve(m_uLength + in_ulReserve);
  }

  // A default item at the end, or null when the array is full and cannot grow.
  T* AddLast() {
    if (!MakeRoomForOne()) return nullptr;
    T* pItem = m_pItems + m_uLength;
    VxPlacementNew(pItem) T;
    ++m_uLength;
    return pItem;
  }
  T* AddLast(ARG_T in_item) {
    T* pItem = AddLast();
    if (pItem) *pItem = in_item;
    return pItem;
  }

  // A default item at the index (following items shift up), or null.
  T* Insert(VxUInt32 in_uIndex) {
    VX_ASSERT(in_uIndex <= Length());
    if (in_uIndex > m_uLength) return nullptr;
    if (!MakeRoomForOne()) return nullptr;
    if (TMovePolicy::kIsTrivial) {
      if (in_uIndex < m_uLength)
        std::memmove((void*)(m_pItems + in_uIndex + 1), (const void*)(m_pItems + in_uIndex), (m_uLength - in_uIndex) * sizeof(T));
    } else if (in_uIndex < m_uLength) {
      VxPlacementNew(m_pItems + m_uLength) T;
      for (VxUInt32 i = m_uLength; i > in_uIndex; --i) TMovePolicy::Move(m_pItems[i], m_pItems[i - 1]);
      m_pItems[in_uIndex].~T();
    }
    VxPlacementNew(m_pItems + in_uIndex) T;
    ++m_uLength;
    return m_pItems + in_uIndex;
  }

  void RemoveLast() {
    VX_ASSERT(m_uLength);
    if (!m_uLength) return;
    --m_uLength;
    m_pItems[m_uLength].~T();
  }

  // Removes the item, keeping the order; the iterator returned is at the same position.
  Iterator Erase(VxUInt32 in_uIndex) {
    VX_ASSERT(m_pItems != 0);
    if (in_uIndex >= m_uLength) return End();
    if (TMovePolicy::kIsTrivial) {
      m_pItems[in_uIndex].~T();
      if (in_uIndex + 1 < m_uLength)
        std::memmove((void*)(m_pItems + in_uIndex), (const void*)(m_pItems + in_uIndex + 1), (m_uLength - in_uIndex - 1) * sizeof(T));
    } else {
      for (VxUInt32 i = in_uIndex; i + 1 < m_uLength; ++i) TMovePolicy::Move(m_pItems[i], m_pItems[i + 1]);
      m_pItems[m_uLength - 1].~T();
    }
    --m_uLength;
    Iterator it;
    it.pItem = m_pItems + in_uIndex;
    return it;
  }
  Iterator Erase(const Iterator& in_rIter) { return Erase(IndexOf(in_rIter.pItem)); }

  // Removes the item by moving the last one into its place; order is not kept.
  Iterator EraseSwap(VxUInt32 in_uIndex) {
    VX_ASSERT(m_pItems != 0 && Length() > 0);
    if (in_uIndex >= m_uLength) return End();
    VxUInt32 uLast = m_uLength - 1;
    if (in_uIndex < uLast) {
      if (TMovePolicy::kIsTrivial) {
        m_pItems[in_uIndex].~T();
        std::memcpy((void*)(m_pItems + in_uIndex), (const void*)(m_pItems + uLast), sizeof(T));
      } else {
        TMovePolicy::Move(m_pItems[in_uIndex], m_pItems[uLast]);
        m_pItems[uLast].~T();
      }
    } else {
      m_pItems[uLast].~T();
    }
    m_uLength = uLast;
    Iterator it;
    it.pItem = m_pItems + in_uIndex;
    return it;
  }
  Iterator EraseSwap(const Iterator& in_rIter) { return EraseSwap(IndexOf(in_rIter.pItem)); }

  VXRESULT Remove(ARG_T in_item) {
    Iterator it = FindEx(in_item);
    if (it == End()) return VX_Fail;
    Erase(it);
    return VX_Success;
  }
  VXRESULT RemoveSwap(ARG_T in_item) {
    Iterator it = FindEx(in_item);
    if (it == End()) return VX_Fail;
    EraseSwap(it);
    return VX_Success;
  }

  Iterator FindEx(ARG_T in_item) const {
    Iterator it = Begin();
    for (Iterator itEnd = End(); it != itEnd; ++it)
      if (*it == in_item) break;
    return it;
  }
  T* Exists(ARG_T in_item) const {
    Iterator it = FindEx(in_item);
    return it != End() ? it.pItem : nullptr;
  }

  T& Last() {
    VX_ASSERT(m_uLength);
    if (!m_uLength) return VX::ContainerDummyItem<T>();
    return m_pItems[m_uLength - 1];
  }

  // Out of range: asserts, then gives the last item (or a zeroed stand-in when empty).
  T& operator[](VxUInt32 uiIndex) const {
    VX_ASSERT(m_pItems);
    VX_ASSERT(uiIndex < Length());
    if (uiIndex >= m_uLength) return m_uLength ? m_pItems[m_uLength - 1] : VX::ContainerDummyItem<T>();
    return m_pItems[uiIndex];
  }

  // Shrinking destroys the items beyond the new length; growing reserves exactly what is needed
  // (whatever the growth policy) and constructs default items. False when memory fails.
  bool Resize(VxUInt32 in_uiSize) {
    if (in_uiSize < m_uLength) {
      for (VxUInt32 i = in_uiSize; i < m_uLength; ++i) m_pItems[i].~T();
      m_uLength = in_uiSize;
      return true;
    }
    if (in_uiSize > m_ulReserved && !GrowArray(in_uiSize - m_ulReserved)) return false;
    for (VxUInt32 i = m_uLength; i < in_uiSize; ++i) VxPlacementNew(m_pItems + i) T;
    m_uLength = in_uiSize;
    return true;
  }

  // Destroys every item; the storage stays.
  void RemoveAll() {
    for (VxUInt32 i = 0; i < m_uLength; ++i) m_pItems[i].~T();
    m_uLength = 0;
  }

  void Term() {
    RemoveAll();
    if (m_pItems) {
      TAlloc::Free(m_pItems);
      m_pItems = nullptr;
    }
    m_ulReserved = 0;
  }

  // Takes the other array's storage, length and reserve; the other becomes empty.
  void Transfer(VxArray& io_rSource) {
    if (&io_rSource == this) return;
    Term();
    void* pDest = nullptr;
    TAlloc::TransferMem(pDest, static_cast<TAlloc&>(io_rSource), io_rSource.m_pItems);
    m_pItems = static_cast<T*>(pDest);
    m_uLength = io_rSource.m_uLength;
    m_ulReserved = io_rSource.m_ulReserved;
    io_rSource.m_pItems = nullptr;
    io_rSource.m_uLength = 0;
    io_rSource.m_ulReserved = 0;
  }

  VXRESULT Copy(const VxArray& in_rSource) {
    if (&in_rSource == this) return VX_Success;
    RemoveAll();
    if (!Resize(in_rSource.Length())) return VX_Fail;
    for (VxUInt32 i = 0; i < in_rSource.Length(); ++i) m_pItems[i] = in_rSource.m_pItems[i];
    return VX_Success;
  }

  // Adds in_uGrowBy items of reserve. With a trivial move policy the storage is reallocated;
  // otherwise items are moved one by one into new storage. On failure nothing changes.
  bool GrowArray(VxUInt32 in_uGrowBy) {
    VX_ASSERT(in_uGrowBy);
    if (!in_uGrowBy) return false;
    if (in_uGrowBy > 0xFFFFFFFFu - m_ulReserved) return false;
    VxUInt32 ulNewReserve = m_ulReserved + in_uGrowBy;
    if ((size_t)ulNewReserve > ((size_t)-1) / sizeof(T)) return false;
    T* pNewItems;
    if (TMovePolicy::kIsTrivial && m_pItems) {
      pNewItems = static_cast<T*>(TAlloc::ReAlloc(m_pItems, (size_t)m_uLength * sizeof(T), (size_t)ulNewReserve * sizeof(T)));
      if (!pNewItems) return false;
    } else {
      pNewItems = static_cast<T*>(TAlloc::Alloc((size_t)ulNewReserve * sizeof(T)));
      if (!pNewItems) return false;
      if (m_pItems) {
        for (VxUInt32 i = 0; i < m_uLength; ++i) {
          VxPlacementNew(pNewItems + i) T;
          TMovePolicy::Move(pNewItems[i], m_pItems[i]);
          m_pItems[i].~T();
        }
        TAlloc::Free(m_pItems);
      }
    }
    m_pItems = pNewItems;
    m_ulReserved = ulNewReserve;
    return true;
  }

 protected:
  VxUInt32 IndexOf(const T* in_pItem) const {
    return in_pItem >= m_pItems && in_pItem < m_pItems + m_uLength ? (VxUInt32)(in_pItem - m_pItems) : m_uLength;
  }
  bool MakeRoomForOne() {
    if (m_uLength < m_ulReserved) return true;
    if (!TGrowBy::kGrowAllowed) return false;
    return GrowArray(TGrowBy::GrowBy(m_ulReserved));
  }

  T* m_pItems;
  VxUInt32 m_uLength;
  VxUInt32 m_ulReserved;
};
