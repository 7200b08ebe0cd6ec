// CVxPlayingIDTable: the playing manager's records by playing ID. A chained hash index
// (VxIntrusiveMultiMap, keys unique here) finds a record in constant time however many playing
// IDs live, and an intrusive list keeps the records
// in the order they were added (what walks and queries see). Records live in nodes that never
// move (pointers stay valid until the record is erased) and are kept for reuse, so that once the
// table has grown to the number of playing IDs at once, adding and erasing allocate nothing.
// Not thread-safe (the owner's lock guards it). Insert may allocate (category 0); the rest does
// not, Term frees everything.
#pragma once

#include <new>

#include "base/VxIntrusiveList.h"
#include "base/VxIntrusiveMultiMap.h"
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
    Node* p = m_index.FindFirst(in_key);
    return p ? &p->item : nullptr;
  }

  // The record of the key; a new key gets a default-constructed record, last in order. Null when
  // memory is short (nothing changed). Allocates when no spare node is left, and when the index
  // grows (an index that cannot grow keeps working, only with longer chains).
  TItem* Insert(VxPlayingID in_key) {
    if (TItem* p = Find(in_key)) return p;
    if (!m_index.GrowForOneMore()) return nullptr;
    Node* pNode = TakeNode();
    if (!pNode) return nullptr;
    new (&pNode->item) TItem();
    m_index.Link(pNode, in_key);
    OrderList::Append(pNode, m_pFirst, m_pLast);
    return &pNode->item;
  }

  // Destroys the key's record (the others keep their order); false when the key is not held.
  // No allocation.
  bool Erase(VxPlayingID in_key) {
    Node* p = m_index.RemoveFirst(in_key);
    if (!p) return false;
    OrderList::Unlink(p, m_pFirst, m_pLast);
    p->item.~TItem();
    p->pNext = m_pFree;
    m_pFree = p;
    ++m_uFree;
    return true;
  }

  // The nodes kept for reuse: that many Inserts allocate no node.
  VxUInt32 Spare() const { return m_uFree; }

  VxUInt32 Length() const { return m_index.Length(); }
  bool IsEmpty() const { return m_index.Length() == 0; }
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
    m_uFree = 0;
    while (Block* b = m_pBlocks) {
      m_pBlocks = b->pNext;
      VxFree(VxMemID_Object, b);
    }
    m_index.Term();
  }

 private:
  // Nodes come in blocks, each freed only at Term.
  struct Block {
    Block* pNext;
  };
  typedef VxIntrusiveList<Node, &Node::pNext, &Node::pPrev> OrderList;
  struct BucketLink {
    static VxUInt32& Key(Node* in_p) { return in_p->key; }
    static Node*& Next(Node* in_p) { return in_p->pNextInBucket; }
  };
  static constexpr VxUInt32 kNodesPerBlock = 128;

  bool AddBlock() {
    const size_t uHead = (sizeof(Block) + alignof(Node) - 1) / alignof(Node) * alignof(Node);
    void* pMem = VxAlloc(VxMemID_Object, uHead + sizeof(Node) * kNodesPerBlock);
    if (!pMem) return false;
    Block* b = static_cast<Block*>(pMem);
    b->pNext = m_pBlocks;
    m_pBlocks = b;
    Node* pNodes = reinterpret_cast<Node*>(static_cast<char*>(pMem) + uHead);
    for (VxUInt32 i = 0; i < kNodesPerBlock; ++i) {
      pNodes[i].pNext = m_pFree;
      m_pFree = &pNodes[i];
    }
    m_uFree += kNodesPerBlock;
    return true;
  }

  Node* TakeNode() {
    if (!m_pFree && !AddBlock()) return nullptr;
    Node* p = m_pFree;
    m_pFree = p->pNext;
    --m_uFree;
    return p;
  }

  // The index's buckets double at one record per bucket; an index that cannot grow keeps
  // working, only with longer chains. Playing IDs come from one counter: a key's low bits choose
  // its bucket, so the records a frame's drain registers, finds and ends one after another share
  // their buckets' lines.
  VxIntrusiveMultiMap<Node, BucketLink, VxMemID_Object, true> m_index;
  Node* m_pFirst = nullptr;
  Node* m_pLast = nullptr;
  Node* m_pFree = nullptr;
  VxUInt32 m_uFree = 0;  // nodes on m_pFree
  Block* m_pBlocks = nullptr;
};
