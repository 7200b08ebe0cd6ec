// CVxList2: a singly linked list of values whose nodes come from a block reserved up front and,
// when the list's allocation flag allows it, from single extra nodes allocated on demand.
#pragma once

#include "base/VxAssert.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "memory/VxMemoryMgr.h"

// ListAllocFlag values: nodes only from the reserved block, or single extra nodes beyond it.
enum : VxUInt32 {
  VxListAlloc_BlockOnly = 0,
  VxListAlloc_ExtraNodes = 1,
  VxListAlloc_ExtraNodesAlt = 2,  // behaves as VxListAlloc_ExtraNodes
  // Extra nodes as above, but a removed one is kept for the next addition and freed only at Term:
  // once the list has grown to its largest length, additions allocate nothing.
  VxListAlloc_KeepExtraNodes = 3,
};

template <class T>
struct VxList2Node {
  VxList2Node* pNextListItem;
  T Item;
};

// Not thread-safe. Additions allocate only when the block is exhausted and the flag allows extra
// nodes (memory-manager heap lock); removals free only such extra nodes, and none under
// VxListAlloc_KeepExtraNodes.
template <class T, class ARG_T = const T&, VxUInt32 ListAllocFlag = VxListAlloc_ExtraNodes, VxMemID T_MEMID = VxMemID_Object>
class CVxList2 {
 public:
  typedef VxList2Node<T> ListItem;

  struct Iterator {
    ListItem* pItem;
    Iterator& operator++() {
      pItem = pItem->pNextListItem;
      return *this;
    }
    T& operator*() const { return pItem->Item; }
    bool operator==(const Iterator& in_rOp) const { return pItem == in_rOp.pItem; }
    bool operator!=(const Iterator& in_rOp) const { return pItem != in_rOp.pItem; }
  };
  struct IteratorEx : public Iterator {
    ListItem* pPrevItem;
    IteratorEx& operator++() {
      pPrevItem = this->pItem;
      this->pItem = this->pItem->pNextListItem;
      return *this;
    }
  };

  CVxList2()
      : m_pFirst(nullptr),
        m_pLast(nullptr),
        m_pFree(nullptr),
        m_pvMemStart(nullptr),
        m_ulMinNumListItems(0),
        m_ulNumListItems(0) {}
  CVxList2(const CVxList2&) = delete;
  CVxList2& operator=(const CVxList2&) = delete;

  // Allocates in_ulNumItems nodes in one block and puts them on the free list.
  VXRESULT Reserve(VxUInt32 in_ulNumItems) {
    VX_ASSERT(m_ulMinNumListItems == 0);
    if (m_ulMinNumListItems != 0) return VX_Fail;
    if (in_ulNumItems == 0) return VX_Success;
    ListItem* pBlock = static_cast<ListItem*>(VxAlloc(T_MEMID, (size_t)in_ulNumItems * sizeof(ListItem)));
    if (!pBlock) return VX_InsufficientMemory;
    for (VxUInt32 i = 0; i < in_ulNumItems; ++i) {
      pBlock[i].pNextListItem = m_pFree;
      m_pFree = pBlock + i;
    }
    m_pvMemStart = pBlock;
    m_ulMinNumListItems = in_ulNumItems;
    return VX_Success;
  }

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

  ListItem* First() const { return m_pFirst; }
  ListItem* Last() const { return m_pLast; }
  bool IsEmpty() const { return m_pFirst == nullptr; }
  VxUInt32 Length() const { return m_ulNumListItems; }

  // True when one more value fits (may allocate a single extra node).
  bool CanAddOne() {
    if (m_pFree) return true;
    if (ListAllocFlag == VxListAlloc_BlockOnly) return false;
    ListItem* pNode = static_cast<ListItem*>(VxAlloc(T_MEMID, sizeof(ListItem)));
    if (!pNode) return false;
    pNode->pNextListItem = nullptr;
    m_pFree = pNode;
    return true;
  }

  // The stored value's address, or null when no node can be had.
  T* AddFirst() {
    ListItem* pNode = TakeFreeNode();
    if (!pNode) return nullptr;
    pNode->pNextListItem = m_pFirst;
    if (!m_pFirst) m_pLast = pNode;
    m_pFirst = pNode;
    ++m_ulNumListItems;
    return &pNode->Item;
  }
  T* AddFirst(ARG_T in_item) {
    T* pItem = AddFirst();
    if (pItem) *pItem = in_item;
    return pItem;
  }
  T* AddLast() {
    ListItem* pNode = TakeFreeNode();
    if (!pNode) return nullptr;
    pNode->pNextListItem = nullptr;
    if (m_pLast)
      m_pLast->pNextListItem = pNode;
    else
      m_pFirst = pNode;
    m_pLast = pNode;
    ++m_ulNumListItems;
    return &pNode->Item;
  }
  T* AddLast(ARG_T in_item) {
    T* pItem = AddLast();
    if (pItem) *pItem = in_item;
    return pItem;
  }

  VXRESULT RemoveFirst() {
    if (!m_pFirst) return VX_Fail;
    RemoveItem(m_pFirst, nullptr);
    return VX_Success;
  }

  // Unlinks the node whose predecessor is in_pPrevItem (null: the node is first).
  void RemoveItem(ListItem* in_pItem, ListItem* in_pPrevItem) {
    if (in_pPrevItem)
      in_pPrevItem->pNextListItem = in_pItem->pNextListItem;
    else
      m_pFirst = in_pItem->pNextListItem;
    if (m_pLast == in_pItem) m_pLast = in_pPrevItem;
    --m_ulNumListItems;
    ReleaseNode(in_pItem);
  }

  IteratorEx Erase(const IteratorEx& in_rIter) {
    IteratorEx itNext;
    itNext.pItem = in_rIter.pItem->pNextListItem;
    itNext.pPrevItem = in_rIter.pPrevItem;
    RemoveItem(in_rIter.pItem, in_rIter.pPrevItem);
    return itNext;
  }

  IteratorEx FindEx(ARG_T in_item) const {
    IteratorEx it = BeginEx();
    for (; it.pItem; ++it)
      if (it.pItem->Item == in_item) break;
    return it;
  }
  T* Exists(ARG_T in_item) const {
    IteratorEx it = FindEx(in_item);
    return it.pItem ? &it.pItem->Item : nullptr;
  }
  VXRESULT Remove(ARG_T in_item) {
    IteratorEx it = FindEx(in_item);
    if (!it.pItem) return VX_Fail;
    Erase(it);
    return VX_Success;
  }

  void RemoveAll() {
    while (m_pFirst) RemoveItem(m_pFirst, nullptr);
  }

  // Removes all values, frees the extra nodes and the block.
  void Term() {
    RemoveAll();
    while (m_pFree) {
      ListItem* pNode = m_pFree;
      m_pFree = pNode->pNextListItem;
      if (!IsBlockNode(pNode)) VxFree(T_MEMID, pNode);
    }
    if (m_pvMemStart) {
      VxFree(T_MEMID, m_pvMemStart);
      m_pvMemStart = nullptr;
    }
    m_ulMinNumListItems = 0;
  }

 protected:
  bool IsBlockNode(const ListItem* in_pNode) const {
    const ListItem* pBlock = static_cast<const ListItem*>(m_pvMemStart);
    return pBlock && in_pNode >= pBlock && in_pNode < pBlock + m_ulMinNumListItems;
  }
  ListItem* TakeFreeNode() {
    if (!CanAddOne()) return nullptr;
    ListItem* pNode = m_pFree;
    m_pFree = pNode->pNextListItem;
    VxPlacementNew(&pNode->Item) T;
    return pNode;
  }
  void ReleaseNode(ListItem* in_pNode) {
    in_pNode->Item.~T();
    if (ListAllocFlag == VxListAlloc_KeepExtraNodes || IsBlockNode(in_pNode)) {
      in_pNode->pNextListItem = m_pFree;
      m_pFree = in_pNode;
    } else {
      VxFree(T_MEMID, in_pNode);
    }
  }

  ListItem* m_pFirst;
  ListItem* m_pLast;
  ListItem* m_pFree;
  void* m_pvMemStart;  // the reserved block (owned)
  VxUInt32 m_ulMinNumListItems;
  VxUInt32 m_ulNumListItems;
};
