// The lower engine's bookkeeping of its voices, so that starting, finding and ending one costs the
// same with 64 voices or 50,000: VxSlottedArray keeps the voices in the order the frame walks them
// with room at both ends, and VxIntrusiveMultiMap (base/VxIntrusiveMultiMap.h) finds the voices
// of a key (their sequence) by hashing. Both store nothing per item outside the item: the item carries its slot, its key and
// its chain link, reached through a policy. Not thread-safe (audio thread, global lock).
#pragma once

#include <cstring>

#include "base/VxAssert.h"
#include "base/VxIntrusiveMultiMap.h"
#include "base/VxTypes.h"
#include "memory/VxMemoryMgr.h"

// A slot number for "not in the array".
constexpr VxUInt32 kVxNoSlot = 0xFFFFFFFFu;

// An array of item pointers in a fixed order, with free room before the first item and after the
// last: an item goes in front or at the end in O(1) (amortised over the moves and growths),
// elsewhere by moving the shorter side. Every item knows its slot (SLOT::Slot(item)), a number that grows with
// the position and is kept current through every move, so that two items compare their order and
// an item tells whether it is in without a scan (kVxNoSlot when not). Storage comes from the
// memory manager in category T_MEMID: Insert allocates only when the storage is more than half
// full (it doubles, so a count that stays below its highest allocates nothing); everything else
// neither allocates nor locks.
template <class T, class SLOT, VxMemID T_MEMID>
class VxSlottedArray {
 public:
  VxSlottedArray() = default;
  VxSlottedArray(const VxSlottedArray&) = delete;
  VxSlottedArray& operator=(const VxSlottedArray&) = delete;
  ~VxSlottedArray() { VX_ASSERT(!m_ppBuf); }

  VxUInt32 Length() const { return m_uEnd - m_uBegin; }
  bool IsEmpty() const { return m_uEnd == m_uBegin; }
  T* operator[](VxUInt32 in_i) const { return m_ppBuf[m_uBegin + in_i]; }
  // The items in order, contiguous (null when none was ever inserted).
  T* const* Data() const { return m_ppBuf ? m_ppBuf + m_uBegin : nullptr; }
  // The position of an item that is in (its slot minus the first item's slot).
  VxUInt32 IndexOf(const T* in_pItem) const { return SLOT::Slot(in_pItem) - m_uBegin; }
  bool Contains(const T* in_pItem) const { return SLOT::Slot(in_pItem) != kVxNoSlot; }

  // Puts the item at position in_uIndex (0..Length()); false (nothing changed) when the array
  // must grow and the memory manager has no room.
  bool Insert(VxUInt32 in_uIndex, T* in_pItem) {
    const VxUInt32 n = Length();
    VX_ASSERT(in_uIndex <= n && !Contains(in_pItem));
    // The shorter side moves, into the room on its side.
    const bool bFront = in_uIndex < n - in_uIndex;
    if (!MakeRoom(bFront)) return false;
    if (bFront) {
      --m_uBegin;
      for (VxUInt32 s = m_uBegin; s < m_uBegin + in_uIndex; ++s) Place(s, m_ppBuf[s + 1]);
    } else {
      for (VxUInt32 s = m_uEnd; s > m_uBegin + in_uIndex; --s) Place(s, m_ppBuf[s - 1]);
      ++m_uEnd;
    }
    Place(m_uBegin + in_uIndex, in_pItem);
    return true;
  }
  bool AddFirst(T* in_pItem) { return Insert(0, in_pItem); }
  bool AddLast(T* in_pItem) { return Insert(Length(), in_pItem); }
  // Takes the last item out (kVxNoSlot) and returns it; null when empty.
  T* RemoveLast() {
    if (IsEmpty()) return nullptr;
    T* p = m_ppBuf[--m_uEnd];
    SLOT::Slot(p) = kVxNoSlot;
    return p;
  }

  // Visits the items in order and keeps, in order, those for which in_fn(item) returns true; an
  // item it returns false for is out and is not touched again (in_fn may have freed it). While
  // in_fn runs its item counts as out. One pass, no allocation; in_fn must not insert or remove
  // items itself.
  template <class FN>
  void Filter(FN in_fn) {
    VxUInt32 w = m_uBegin;
    for (VxUInt32 r = m_uBegin; r < m_uEnd; ++r) {
      T* p = m_ppBuf[r];
      SLOT::Slot(p) = kVxNoSlot;
      if (in_fn(p)) Place(w++, p);
    }
    m_uEnd = w;
  }

  // Frees the storage; items still in are forgotten (not touched: they may be gone already).
  void Term() {
    if (m_ppBuf) VxFree(T_MEMID, m_ppBuf);
    m_ppBuf = nullptr;
    m_uBegin = m_uEnd = m_uCapacity = 0;
  }

 private:
  void Place(VxUInt32 in_uSlot, T* in_pItem) {
    m_ppBuf[in_uSlot] = in_pItem;
    SLOT::Slot(in_pItem) = in_uSlot;
  }
  // Room for one more on that side: with the storage at most half full the items move to its
  // middle in place, else it doubles with them in the middle of the new one (allocates). Either
  // way each side then has room for at least half as many items as there are, so the moves cost
  // O(1) an insertion over time.
  bool MakeRoom(bool in_bFront) {
    if (in_bFront ? m_uBegin > 0 : m_uEnd < m_uCapacity) return true;
    const VxUInt32 n = Length();
    if (m_ppBuf && 2 * n < m_uCapacity) {
      const VxUInt32 uBegin = (m_uCapacity - n) / 2;
      std::memmove(m_ppBuf + uBegin, m_ppBuf + m_uBegin, (size_t)n * sizeof(T*));
      m_uBegin = uBegin;
      m_uEnd = uBegin + n;
      for (VxUInt32 s = m_uBegin; s < m_uEnd; ++s) SLOT::Slot(m_ppBuf[s]) = s;
      return true;
    }
    const VxUInt32 uCap = m_uCapacity ? 2 * m_uCapacity : 16;
    T** ppNew = static_cast<T**>(VxAlloc(T_MEMID, (size_t)uCap * sizeof(T*)));
    if (!ppNew) return false;
    const VxUInt32 uBegin = (uCap - n) / 2;
    for (VxUInt32 i = 0; i < n; ++i) {
      ppNew[uBegin + i] = m_ppBuf[m_uBegin + i];
      SLOT::Slot(ppNew[uBegin + i]) = uBegin + i;
    }
    if (m_ppBuf) VxFree(T_MEMID, m_ppBuf);
    m_ppBuf = ppNew;
    m_uBegin = uBegin;
    m_uEnd = uBegin + n;
    m_uCapacity = uCap;
    return true;
  }

  T** m_ppBuf = nullptr;  // owned
  VxUInt32 m_uBegin = 0, m_uEnd = 0, m_uCapacity = 0;
};
