// VxListBare: an intrusive singly linked list; items carry their own link and the list never owns
// or allocates them. Count and last-item bookkeeping are optional policies.
// Nothing here allocates, blocks or locks; not thread-safe.
#pragma once

#include <type_traits>

#include "base/VxAssert.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"

namespace VX {
namespace ListDetail {
template <class T, class = void>
struct HasPNextItem : std::false_type {};
template <class T>
struct HasPNextItem<T, decltype((void)&T::pNextItem)> : std::true_type {};
}  // namespace ListDetail
}  // namespace VX

// The item's link is its member pNextItem (or, for items that call it so, next).
template <class T>
struct VxListBareNextItem {
  template <class U = T>
  static typename std::enable_if<VX::ListDetail::HasPNextItem<U>::value, T*&>::type Get(T* in_pItem) {
    return in_pItem->pNextItem;
  }
  template <class U = T>
  static typename std::enable_if<!VX::ListDetail::HasPNextItem<U>::value, T*&>::type Get(T* in_pItem) {
    return in_pItem->next;
  }
};

// The item's light link member pNextLightItem (items that sit in a light list and another one).
template <class T>
struct VxListBareLightNextItem {
  static T*& Get(T* in_pItem) { return in_pItem->pNextLightItem; }
};

struct VxCountPolicyNoCount {
  void ResetCount() {}
  void IncrementCount() {}
  void DecrementCount() {}
  void TransferCount(VxCountPolicyNoCount&) {}
};

struct VxCountPolicyWithCount {
  VxCountPolicyWithCount() : m_ulNumListItems(0) {}
  void ResetCount() { m_ulNumListItems = 0; }
  void IncrementCount() { ++m_ulNumListItems; }
  void DecrementCount() { --m_ulNumListItems; }
  void TransferCount(VxCountPolicyWithCount& io_rOther) {
    m_ulNumListItems = io_rOther.m_ulNumListItems;
    io_rOther.m_ulNumListItems = 0;
  }
  VxUInt32 Length() const { return m_ulNumListItems; }
  VxUInt32 m_ulNumListItems;
};

template <class T>
struct VxLastPolicyNoLast {
  static constexpr bool kHasLast = false;
  void SetLast(T*) {}
  void LastRemoved(T*, T*) {}
  void TransferLast(VxLastPolicyNoLast&) {}
};

template <class T>
struct VxLastPolicyWithLast {
  static constexpr bool kHasLast = true;
  VxLastPolicyWithLast() : m_pLast(nullptr) {}
  void SetLast(T* in_pItem) { m_pLast = in_pItem; }
  // The item was unlinked: when it was last, the previous item (or nothing) is last now.
  void LastRemoved(T* in_pItem, T* in_pPrevItem) {
    if (m_pLast == in_pItem) m_pLast = in_pPrevItem;
  }
  void TransferLast(VxLastPolicyWithLast& io_rOther) {
    m_pLast = io_rOther.m_pLast;
    io_rOther.m_pLast = nullptr;
  }
  T* Last() const { return m_pLast; }
  T* m_pLast;
};

template <class T, class TNextItem = VxListBareNextItem<T>, class TCountPolicy = VxCountPolicyNoCount,
          template <class> class TLastPolicy = VxLastPolicyWithLast>
class VxListBare : public TCountPolicy, public TLastPolicy<T> {
 public:
  typedef TLastPolicy<T> LastPolicy;

  struct Iterator {
    T* pItem;
    Iterator& operator++() {
      pItem = TNextItem::Get(pItem);
      return *this;
    }
    T* operator*() const { return pItem; }
    bool operator==(const Iterator& in_rOp) const { return pItem == in_rOp.pItem; }
    bool operator!=(const Iterator& in_rOp) const { return pItem != in_rOp.pItem; }
  };
  // Keeps the previous item, so that the current one can be erased.
  struct IteratorEx : public Iterator {
    T* pPrevItem;
    IteratorEx& operator++() {
      pPrevItem = this->pItem;
      this->pItem = TNextItem::Get(this->pItem);
      return *this;
    }
  };

  VxListBare() : m_pFirst(nullptr) {}

  Iterator Begin() const {
    Iterator it;
    it.pItem = m_pFirst;
    return it;
  }
  IteratorEx BeginEx() const {
    IteratorEx it;
    it.pItem = m_pFirst;
    it.pPrevItem = nullptr;
    return it;
  }
  Iterator End() const {
    Iterator it;
    it.pItem = nullptr;
    return it;
  }

  T* First() const { return m_pFirst; }
  bool IsEmpty() const { return m_pFirst == nullptr; }

  void AddFirst(T* in_pItem) {
    TNextItem::Get(in_pItem) = m_pFirst;
    if (!m_pFirst) LastPolicy::SetLast(in_pItem);
    m_pFirst = in_pItem;
    TCountPolicy::IncrementCount();
  }

  void AddLast(T* in_pItem) {
    static_assert(LastPolicy::kHasLast, "AddLast needs a list that keeps its last item");
    TNextItem::Get(in_pItem) = nullptr;
    if (this->m_pLast)
      TNextItem::Get(this->m_pLast) = in_pItem;
    else
      m_pFirst = in_pItem;
    LastPolicy::SetLast(in_pItem);
    TCountPolicy::IncrementCount();
  }

  // Links the item between in_pPrevItem (the head when null) and in_pNextItem.
  void AddItem(T* in_pItem, T* in_pNextItem, T* in_pPrevItem) {
    TNextItem::Get(in_pItem) = in_pNextItem;
    if (in_pPrevItem)
      TNextItem::Get(in_pPrevItem) = in_pItem;
    else
      m_pFirst = in_pItem;
    if (!in_pNextItem) LastPolicy::SetLast(in_pItem);
    TCountPolicy::IncrementCount();
  }
  // Links the item before the iterator's current item; the iterator then points at it.
  void Insert(IteratorEx& io_rIter, T* in_pItem) {
    AddItem(in_pItem, io_rIter.pItem, io_rIter.pPrevItem);
    io_rIter.pItem = in_pItem;
  }

  VXRESULT RemoveFirst() {
    if (!m_pFirst) return VX_Fail;
    T* pItem = m_pFirst;
    m_pFirst = TNextItem::Get(pItem);
    LastPolicy::LastRemoved(pItem, nullptr);
    TCountPolicy::DecrementCount();
    return VX_Success;
  }

  // Unlinks the item whose predecessor is in_pPrevItem (null: the item is first).
  void RemoveItem(T* in_pItem, T* in_pPrevItem) {
    if (in_pPrevItem)
      TNextItem::Get(in_pPrevItem) = TNextItem::Get(in_pItem);
    else
      m_pFirst = TNextItem::Get(in_pItem);
    LastPolicy::LastRemoved(in_pItem, in_pPrevItem);
    TCountPolicy::DecrementCount();
  }

  VXRESULT Remove(T* in_pItem) {
    IteratorEx it = FindEx(in_pItem);
    if (it.pItem == nullptr) return VX_Fail;
    Erase(it);
    return VX_Success;
  }

  IteratorEx FindEx(T* in_pItem) const {
    IteratorEx it = BeginEx();
    for (; it.pItem != nullptr; ++it)
      if (it.pItem == in_pItem) break;
    return it;
  }

  // Unlinks the current item; the iterator returned is at the next one (same previous item).
  IteratorEx Erase(const IteratorEx& in_rIter) {
    IteratorEx itNext;
    itNext.pItem = TNextItem::Get(in_rIter.pItem);
    itNext.pPrevItem = in_rIter.pPrevItem;
    RemoveItem(in_rIter.pItem, in_rIter.pPrevItem);
    return itNext;
  }

  // Forgets every item (they are the owner's).
  void RemoveAll() {
    m_pFirst = nullptr;
    LastPolicy::SetLast(nullptr);
    TCountPolicy::ResetCount();
  }
  void Term() { RemoveAll(); }

  void Transfer(VxListBare& io_rSource) {
    if (&io_rSource == this) return;
    m_pFirst = io_rSource.m_pFirst;
    LastPolicy::TransferLast(io_rSource);
    TCountPolicy::TransferCount(io_rSource);
    io_rSource.m_pFirst = nullptr;
  }

 protected:
  T* m_pFirst;
};
