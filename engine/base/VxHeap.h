// CVxHeap: a binary min-heap by key over a VxArray (parent of i is (i - 1) / 2, children 2i + 1
// and 2i + 2); the root is the item with the smallest key.
#pragma once

#include "base/VxArray.h"
#include "base/VxSortedKeyArray.h"

// Not thread-safe. Insert may grow the array (memory-manager heap lock); RemoveRoot neither
// allocates nor locks.
template <class T_KEY, class T_ITEM, class TAlloc = VxArrayAllocatorNoAlign<VxMemID_Object>,
          class TKeyPolicy = VxSetKeyPolicy<T_ITEM>, class TGrowBy = VxGrowByPolicy_Proportional,
          class TMovePolicy = VxAssignmentMovePolicy<T_ITEM>>
class CVxHeap : public VxArray<T_ITEM, const T_ITEM&, TAlloc, TGrowBy, TMovePolicy> {
 public:
  typedef VxArray<T_ITEM, const T_ITEM&, TAlloc, TGrowBy, TMovePolicy> Base;

  // Makes a slot for the key at its heap position and stores the key in it; the caller fills the
  // rest of the item. Null when memory fails.
  T_ITEM* Insert(T_KEY in_key) {
    if (!Base::AddLast()) return nullptr;
    VxUInt32 i = this->m_uLength - 1;
    while (i > 0) {
      VxUInt32 uParent = Parent(i);
      if (!(in_key < TKeyPolicy::Key(this->m_pItems[uParent]))) break;
      TMovePolicy::Move(this->m_pItems[i], this->m_pItems[uParent]);
      i = uParent;
    }
    TKeyPolicy::Key(this->m_pItems[i]) = in_key;
    return this->m_pItems + i;
  }

  // The item with the smallest key (the heap must not be empty).
  T_ITEM& Root() { return (*this)[0]; }

  void RemoveRoot() {
    if (this->m_uLength < 2) {
      Base::RemoveAll();
      return;
    }
    TMovePolicy::Move(this->m_pItems[0], this->m_pItems[this->m_uLength - 1]);
    Base::RemoveLast();
    Heapify(0);
  }

  // Sifts the item at the index down: swaps it with its smaller child while that child is less.
  void Heapify(VxUInt32 in_uIndex) {
    VxUInt32 i = in_uIndex;
    for (;;) {
      VxUInt32 uSmallest = i;
      VxUInt32 uLeft = LeftChild(i);
      VxUInt32 uRight = RightChild(i);
      if (uLeft < this->m_uLength && TKeyPolicy::Key(this->m_pItems[uLeft]) < TKeyPolicy::Key(this->m_pItems[uSmallest]))
        uSmallest = uLeft;
      if (uRight < this->m_uLength && TKeyPolicy::Key(this->m_pItems[uRight]) < TKeyPolicy::Key(this->m_pItems[uSmallest]))
        uSmallest = uRight;
      if (uSmallest == i) break;
      Swap(i, uSmallest);
      i = uSmallest;
    }
  }

  static VxUInt32 Parent(VxUInt32 i) { return (i - 1) / 2; }
  static VxUInt32 LeftChild(VxUInt32 i) { return 2 * i + 1; }
  static VxUInt32 RightChild(VxUInt32 i) { return 2 * i + 2; }

  void Swap(VxUInt32 a, VxUInt32 b) {
    T_ITEM temp;
    TMovePolicy::Move(temp, this->m_pItems[a]);
    TMovePolicy::Move(this->m_pItems[a], this->m_pItems[b]);
    TMovePolicy::Move(this->m_pItems[b], temp);
  }
};
