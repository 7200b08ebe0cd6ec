// CVxPlayingIDTable: the playing manager's records by playing ID. A chained hash index finds a
// record in constant time however many playing IDs live, and an intrusive list keeps the records
// in the order they were added (what walks and queries see). Records live in nodes that never
// move (pointers stay valid until the record is erased) and are kept for reuse, so that once the
// table has grown to the number of playing IDs at once, adding and erasing allocate nothing.
// Not thread-safe (the owner's lock guards it). Insert may allocate (category 0); the rest does
// not, Term frees everything.
#pragma once

#include <new>

#include "base/VxIntrusiveList.h"
#include "base/VxTypes.h"
#include "memory/VxMemoryMgr.h"

template <class TItem>
class CVxPlayingIDTable {
 public:
  struct Node {
    VxPlayingID key;
    TItem item;
    Node* pNextInBucket;
    Node* pPrev;  // insertion order
    Node* pNext;
  };

  CVxPlayingIDTable() = default;
  ~CVxPlayingIDTable() { Term(); }
  CVxPlayingIDTable(const CVxPlayingIDTable&) = delete;
  CVxPlayingIDTable& operator=(const CVxPlayingIDTable&) = delete;

  // The record of the key, or null. No allocation.
  TItem* Find(VxPlayingID in_key) const {
    if (!m_ppBuckets) return nullptr;
    for (Node* p = m_ppBuckets[Bucket(in_key)]; p; p = p->pNextInBucket)
      if (p->key == in_key) return &p->item;
    return nullptr;
  }

  // The record of the key; a new key gets a default-constructed record, last in order. Null when
  // memory is short (nothing changed). Allocates when no spare node is left, and when the index
  // grows (an index that cannot grow keeps working, only with longer chains).
  TItem* Insert(VxPlayingID in_key) {
    if (TItem* p = Find(in_key)) return p;
    if (m_uCount + 1 > m_uBuckets) Grow();
    if (!m_ppBuckets) return nullptr;
    Node* pNode = TakeNode();
    if (!pNode) return nullptr;
    pNode->key = in_key;
    new (&pNode->item) TItem();
    Node*& rHead = m_ppBuckets[Bucket(in_key)];
    pNode->pNextInBucket = rHead;
    rHead = pNode;
    OrderList::Append(pNode, m_pFirst, m_pLast);
    ++m_uCount;
    return &pNode->item;
  }

  // Destroys the key's record (the others keep their order); false when the key is not held.
  // No allocation.
  bool Erase(VxPlayingID in_key) {
    if (!m_ppBuckets) return false;
    for (Node** pp = &m_ppBuckets[Bucket(in_key)]; *pp; pp = &(*pp)->pNextInBucket) {
      Node* p = *pp;
      if (p->key != in_key) continue;
      *pp = p->pNextInBucket;
      OrderList::Unlink(p, m_pFirst, m_pLast);
      p->item.~TItem();
      p->pNext = m_pFree;
      m_pFree = p;
      --m_uCount;
      return true;
    }
    return false;
  }

  VxUInt32 Length() const { return m_uCount; }
  bool IsEmpty() const { return m_uCount == 0; }
  // The records in insertion order: for (Node* p = First(); p; p = p->pNext).
  Node* First() const { return m_pFirst; }

  // Destroys every record and frees the nodes and the index.
  void Term() {
    while (Node* p = m_pFirst) {
      m_pFirst = p->pNext;
      p->item.~TItem();
    }
    m_pLast = nullptr;
    m_pFree = nullptr;
    while (Block* b = m_pBlocks) {
      m_pBlocks = b->pNext;
      VxFree(VxMemID_Object, b);
    }
    if (m_ppBuckets) VxFree(VxMemID_Object, m_ppBuckets);
    m_ppBuckets = nullptr;
    m_uBuckets = 0;
    m_uShift = 32;
    m_uCount = 0;
  }

 private:
  // Nodes come in blocks, each freed only at Term.
  struct Block {
    Block* pNext;
  };
  typedef VxIntrusiveList<Node, &Node::pNext, &Node::pPrev> OrderList;
  static constexpr VxUInt32 kMinBuckets = 64;
  static constexpr VxUInt32 kNodesPerBlock = 128;

  // Fibonacci hashing: consecutive playing IDs spread over the buckets.
  VxUInt32 Bucket(VxPlayingID in_key) const { return (VxUInt32)((VxUInt32)in_key * 2654435769u) >> m_uShift; }

  Node* TakeNode() {
    if (!m_pFree) {
      const size_t uHead = (sizeof(Block) + alignof(Node) - 1) / alignof(Node) * alignof(Node);
      void* pMem = VxAlloc(VxMemID_Object, uHead + sizeof(Node) * kNodesPerBlock);
      if (!pMem) return nullptr;
      Block* b = static_cast<Block*>(pMem);
      b->pNext = m_pBlocks;
      m_pBlocks = b;
      Node* pNodes = reinterpret_cast<Node*>(static_cast<char*>(pMem) + uHead);
      for (VxUInt32 i = 0; i < kNodesPerBlock; ++i) {
        pNodes[i].pNext = m_pFree;
        m_pFree = &pNodes[i];
      }
    }
    Node* p = m_pFree;
    m_pFree = p->pNext;
    return p;
  }

  // Doubles the index (at least kMinBuckets) and rehashes; on failure the old index stays.
  void Grow() {
    const VxUInt32 uBuckets = m_uBuckets ? m_uBuckets * 2 : kMinBuckets;
    if (uBuckets < m_uBuckets) return;  // cannot grow further
    Node** ppNew = static_cast<Node**>(VxAlloc(VxMemID_Object, sizeof(Node*) * uBuckets));
    if (!ppNew) return;
    for (VxUInt32 i = 0; i < uBuckets; ++i) ppNew[i] = nullptr;
    if (m_ppBuckets) VxFree(VxMemID_Object, m_ppBuckets);
    m_ppBuckets = ppNew;
    m_uBuckets = uBuckets;
    VxUInt32 uBits = 0;
    while ((1u << uBits) < uBuckets) ++uBits;
    m_uShift = 32 - uBits;
    for (Node* p = m_pFirst; p; p = p->pNext) {
      Node*& rHead = m_ppBuckets[Bucket(p->key)];
      p->pNextInBucket = rHead;
      rHead = p;
    }
  }

  Node** m_ppBuckets = nullptr;
  VxUInt32 m_uBuckets = 0;
  VxUInt32 m_uShift = 32;
  VxUInt32 m_uCount = 0;
  Node* m_pFirst = nullptr;
  Node* m_pLast = nullptr;
  Node* m_pFree = nullptr;
  Block* m_pBlocks = nullptr;
};
