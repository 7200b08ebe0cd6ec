// MapStruct, the key-value pair of the engine's keyed containers, and CVxKeyArray, an unsorted
// array of pairs searched linearly (the right choice for the handful of entries it usually holds).
#pragma once

#include "base/VxArray.h"

template <class T_KEY, class T_ITEM>
struct MapStruct {
  T_KEY key;
  T_ITEM item;
  bool operator==(const MapStruct& in_rOp) const { return key == in_rOp.key; }
};

// Not thread-safe. Set may allocate (memory-manager heap lock); lookups neither allocate nor lock.
template <class T_KEY, class T_ITEM, class TAlloc = VxArrayAllocatorNoAlign<VxMemID_Object>,
          class TGrowBy = VxGrowByPolicy_Proportional,
          class TMovePolicy = VxAssignmentMovePolicy<MapStruct<T_KEY, T_ITEM>>>
class CVxKeyArray : public VxArray<MapStruct<T_KEY, T_ITEM>, const MapStruct<T_KEY, T_ITEM>&, TAlloc, TGrowBy, TMovePolicy> {
 public:
  typedef MapStruct<T_KEY, T_ITEM> PairType;
  typedef VxArray<PairType, const PairType&, TAlloc, TGrowBy, TMovePolicy> Base;
  typedef typename Base::Iterator Iterator;

  Iterator FindEx(T_KEY in_key) const {
    Iterator it = this->Begin();
    for (Iterator itEnd = this->End(); it != itEnd; ++it)
      if ((*it).key == in_key) break;
    return it;
  }

  // The value of the key, or null.
  T_ITEM* Exists(T_KEY in_key) const {
    Iterator it = FindEx(in_key);
    return it != this->End() ? &(*it).item : nullptr;
  }

  // The value of the key, appending a default one when the key is new; null when memory fails.
  T_ITEM* Set(T_KEY in_key) {
    T_ITEM* pItem = Exists(in_key);
    if (pItem) return pItem;
    PairType* pPair = Base::AddLast();
    if (!pPair) return nullptr;
    pPair->key = in_key;
    return &pPair->item;
  }

  // Replaces the value of an existing key, else appends the pair; null when memory fails.
  T_ITEM* Set(T_KEY in_key, const T_ITEM& in_item) {
    T_ITEM* pItem = Set(in_key);
    if (pItem) *pItem = in_item;
    return pItem;
  }

  // Erases the pair (order kept); true when it existed.
  bool Unset(T_KEY in_key) {
    Iterator it = FindEx(in_key);
    if (it == this->End()) return false;
    Base::Erase(it);
    return true;
  }
};
