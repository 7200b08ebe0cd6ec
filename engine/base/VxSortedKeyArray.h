// VxSortedKeyArray: an array kept sorted by a key that a key policy extracts from each item, with
// binary search; the compare policy gives the order (Lesser) and the identity (Equal) of keys.
#pragma once

#include "base/VxArray.h"
#include "base/VxKeyArray.h"

// Key of an item with a member key (a MapStruct, or any record that names its key so).
template <class T_KEY, class T_ITEM>
struct VxMapStructKeyPolicy {
  static T_KEY& Key(T_ITEM& in_item) { return in_item.key; }
  static const T_KEY& Key(const T_ITEM& in_item) { return in_item.key; }
};

// An item that is its own key (sets).
template <class T>
struct VxSetKeyPolicy {
  static T& Key(T& in_item) { return in_item; }
  static const T& Key(const T& in_item) { return in_item; }
};

template <class T_KEY>
struct VxDefaultCompareArrayPolicy {
  static bool Lesser(const T_KEY& a, const T_KEY& b) { return a < b; }
  static bool Equal(const T_KEY& a, const T_KEY& b) { return a == b; }
};

// Not thread-safe. Set, Add and AddNoSetKey may allocate (memory-manager heap lock); searches
// neither allocate nor lock.
template <class T_KEY, class T_ITEM, class TAlloc = VxArrayAllocatorNoAlign<VxMemID_Object>,
          class TKeyPolicy = VxMapStructKeyPolicy<T_KEY, T_ITEM>, class TGrowBy = VxGrowByPolicy_Proportional,
          class TMovePolicy = VxAssignmentMovePolicy<T_ITEM>, class TComparePolicy = VxDefaultCompareArrayPolicy<T_KEY>>
class VxSortedKeyArray : public VxArray<T_ITEM, const T_ITEM&, TAlloc, TGrowBy, TMovePolicy> {
 public:
  typedef VxArray<T_ITEM, const T_ITEM&, TAlloc, TGrowBy, TMovePolicy> Base;
  typedef typename Base::Iterator Iterator;
  typedef TComparePolicy ComparePolicy;
  typedef TKeyPolicy KeyPolicy;

  // Position of the key when found, else the position where it would be inserted.
  VxUInt32 BinarySearchIndex(const T_KEY& in_key, bool& out_bFound) const {
    VxUInt32 uLow = 0;
    VxUInt32 uCount = this->m_uLength;
    out_bFound = false;
    while (uCount > 0) {
      VxUInt32 uMid = uLow + uCount / 2;
      const T_KEY& midKey = TKeyPolicy::Key(this->m_pItems[uMid]);
      if (TComparePolicy::Equal(midKey, in_key)) {
        out_bFound = true;
        return uMid;
      }
      if (TComparePolicy::Lesser(midKey, in_key)) {
        uLow = uMid + 1;
        --uCount;
      }
      uCount /= 2;
    }
    return uLow;
  }

  // The item with the key when found, else the insertion position (possibly the end).
  T_ITEM* BinarySearch(const T_KEY& in_key, bool& out_bFound) const {
    VxUInt32 uIndex = BinarySearchIndex(in_key, out_bFound);
    return this->m_pItems ? this->m_pItems + uIndex : nullptr;
  }

  T_ITEM* Exists(const T_KEY& in_key) const {
    bool bFound;
    VxUInt32 uIndex = BinarySearchIndex(in_key, bFound);
    return bFound ? this->m_pItems + uIndex : nullptr;
  }

  // The existing item, or a new default item holding the key at its place; null when memory fails.
  T_ITEM* Set(const T_KEY& in_key) {
    bool bFound;
    return Set(in_key, bFound);
  }
  T_ITEM* Set(const T_KEY& in_key, bool& out_bFound) {
    VxUInt32 uIndex = BinarySearchIndex(in_key, out_bFound);
    if (out_bFound) return this->m_pItems + uIndex;
    T_ITEM* pItem = uIndex == this->m_uLength ? Base::AddLast() : Base::Insert(uIndex);
    if (pItem) TKeyPolicy::Key(*pItem) = in_key;
    return pItem;
  }

  // Inserts a default item at the key's place even when the key exists; the key is not stored.
  T_ITEM* AddNoSetKey(const T_KEY& in_key) {
    bool bFound;
    VxUInt32 uIndex = BinarySearchIndex(in_key, bFound);
    return uIndex == this->m_uLength ? Base::AddLast() : Base::Insert(uIndex);
  }
  T_ITEM* Add(const T_KEY& in_key) {
    T_ITEM* pItem = AddNoSetKey(in_key);
    if (pItem) TKeyPolicy::Key(*pItem) = in_key;
    return pItem;
  }

  // Erases the item (order kept); true when it existed.
  bool Unset(const T_KEY& in_key) {
    bool bFound;
    VxUInt32 uIndex = BinarySearchIndex(in_key, bFound);
    if (!bFound) return false;
    Base::Erase(uIndex);
    return true;
  }

  // First item whose key is not less than the key (End when none).
  Iterator LowerBounds(const T_KEY& in_key) const {
    VxUInt32 uLow = 0;
    VxUInt32 uCount = this->m_uLength;
    while (uCount > 0) {
      VxUInt32 uStep = uCount / 2;
      VxUInt32 uMid = uLow + uStep;
      if (TComparePolicy::Lesser(TKeyPolicy::Key(this->m_pItems[uMid]), in_key)) {
        uLow = uMid + 1;
        uCount -= uStep + 1;
      } else {
        uCount = uStep;
      }
    }
    Iterator it;
    it.pItem = this->m_pItems + uLow;
    return it;
  }

  // Re-sorts after keys were changed in place: the array is emptied and every item re-inserted
  // in turn at its insertion position. No allocation (the storage is already large enough).
  void ReSortArray() {
    VxUInt32 uCount = this->m_uLength;
    this->m_uLength = 0;
    for (VxUInt32 i = 0; i < uCount; ++i) {
      // The item at i lies just beyond the current length; take it out before the insertion
      // shifts items over its place.
      T_ITEM temp;
      TMovePolicy::Move(temp, this->m_pItems[i]);
      this->m_pItems[i].~T_ITEM();
      T_ITEM* pInsertionEmplacement = AddNoSetKey(TKeyPolicy::Key(temp));
      VX_ASSERT(pInsertionEmplacement);
      if (pInsertionEmplacement) TMovePolicy::Move(*pInsertionEmplacement, temp);
    }
  }
  void Reorder() { ReSortArray(); }

  void Swap(T_ITEM* io_pA, T_ITEM* io_pB) {
    if (io_pA == io_pB) return;
    T_ITEM temp;
    TMovePolicy::Move(temp, *io_pA);
    TMovePolicy::Move(*io_pA, *io_pB);
    TMovePolicy::Move(*io_pB, temp);
  }
};
