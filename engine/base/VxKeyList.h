// CVxKeyList: a CVxList2 of key-value pairs with linear lookup by key, for short keyed lists whose
// nodes come from a reserved block.
#pragma once

#include "base/VxKeyArray.h"
#include "base/VxList2.h"

// Not thread-safe. Set may allocate a node (see CVxList2); lookups neither allocate nor lock.
template <class T_KEY, class T_ITEM, VxUInt32 ListAllocFlag = VxListAlloc_ExtraNodes, VxMemID T_MEMID = VxMemID_Object>
class CVxKeyList : public CVxList2<MapStruct<T_KEY, T_ITEM>, const MapStruct<T_KEY, T_ITEM>&, ListAllocFlag, T_MEMID> {
 public:
  typedef MapStruct<T_KEY, T_ITEM> PairType;
  typedef CVxList2<PairType, const PairType&, ListAllocFlag, T_MEMID> Base;
  typedef typename Base::IteratorEx IteratorEx;

  IteratorEx FindEx(T_KEY in_key) const {
    IteratorEx it = this->BeginEx();
    for (; it.pItem; ++it)
      if (it.pItem->Item.key == in_key) break;
    return it;
  }
  T_ITEM* Exists(T_KEY in_key) const {
    IteratorEx it = FindEx(in_key);
    return it.pItem ? &it.pItem->Item.item : nullptr;
  }
  // The value of the key, appending a default one when the key is new; null when no node.
  T_ITEM* Set(T_KEY in_key) {
    T_ITEM* pItem = Exists(in_key);
    if (pItem) return pItem;
    PairType* pPair = Base::AddLast();
    if (!pPair) return nullptr;
    pPair->key = in_key;
    return &pPair->item;
  }
  T_ITEM* Set(T_KEY in_key, const T_ITEM& in_item) {
    T_ITEM* pItem = Set(in_key);
    if (pItem) *pItem = in_item;
    return pItem;
  }
  // Removes the pair; true when it existed.
  bool Unset(T_KEY in_key) {
    IteratorEx it = FindEx(in_key);
    if (!it.pItem) return false;
    Base::Erase(it);
    return true;
  }
};
