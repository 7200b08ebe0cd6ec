// Chained hash tables over a prime number of buckets: VxHashListBare links items that carry their
// own chain link (the owner keeps them), VxHashList allocates its items in the allocator's
// category. Keys are hashed with VxHash (record keys give their own overload).
#pragma once

#include "base/VxArray.h"
#include "base/VxHash.h"
#include "base/VxKeyArray.h"
#include "base/VxListBare.h"

// Bucket counts: the table grows to the first of these primes above its current count.
constexpr VxUInt32 kHashSizes[] = {29,       53,        97,        193,       389,       769,      1543,
                                   3079,     6151,      12289,     24593,     49157,     98317,    196613,
                                   393241,   786433,    1572869,   3145739,   6291469,   12582917, 25165843,
                                   50331653, 100663319, 201326611, 402653189, 805306457, 1610612741};
constexpr VxUInt32 kNumHashSizes = sizeof(kHashSizes) / sizeof(kHashSizes[0]);

// The smallest item count whose load (count / buckets, in single precision) exceeds 0.9: a table
// grows before it links an item while it holds at least this many (0 for no buckets).
inline VxUInt32 VxHashFirstSizeOverLoad(VxUInt32 in_uCount) {
  if (in_uCount == 0) return 0;
  VxUInt64 u = (VxUInt64)in_uCount * 9 / 10;
  while (u > 0 && (VxReal32)(u - 1) / (VxReal32)in_uCount > 0.9f) --u;
  while ((VxReal32)u / (VxReal32)in_uCount <= 0.9f) ++u;
  return (VxUInt32)u;
}

// Key of an item that has a member key.
template <class T_KEY, class T_ITEM>
struct VxHashListBareKeyPolicy {
  static const T_KEY& Key(const T_ITEM* in_pItem) { return in_pItem->key; }
};

// Not thread-safe. Set may grow the bucket array (memory-manager heap lock); lookups, Unset and
// iteration neither allocate nor lock. Items are never freed here.
template <class T_KEY, class T_ITEM, class TAlloc = VxArrayAllocatorNoAlign<VxMemID_Object>,
          class KEY_POLICY = VxHashListBareKeyPolicy<T_KEY, T_ITEM>, class TNextItem = VxListBareNextItem<T_ITEM>>
class VxHashListBare {
 public:
  typedef VxArray<T_ITEM*, T_ITEM*, TAlloc, VxGrowByPolicy_Proportional, VxAssignmentMovePolicy<T_ITEM*>> TableType;

  struct Iterator {
    T_ITEM* pItem;
    VxUInt32 uiTable;
    const TableType* pTable;
    Iterator& operator++() {
      pItem = TNextItem::Get(pItem);
      if (!pItem) NextBucket();
      return *this;
    }
    void NextBucket() {
      while (!pItem && ++uiTable < pTable->Length()) pItem = (*pTable)[uiTable];
    }
    T_ITEM* operator*() const { return pItem; }
    bool operator==(const Iterator& in_rOp) const { return pItem == in_rOp.pItem; }
    bool operator!=(const Iterator& in_rOp) const { return pItem != in_rOp.pItem; }
  };
  // Keeps the previous item of the chain, so that the current one can be erased.
  struct IteratorEx : public Iterator {
    T_ITEM* pPrevItem;
    IteratorEx& operator++() {
      pPrevItem = this->pItem;
      this->pItem = TNextItem::Get(this->pItem);
      if (!this->pItem) {
        pPrevItem = nullptr;
        this->NextBucket();
      }
      return *this;
    }
  };

  VxHashListBare() : m_uiSize(0), m_uGrowAt(0) {}

  // n empty buckets; false when memory fails.
  bool Init(VxUInt32 in_uNumBuckets) {
    if (!m_table.Resize(in_uNumBuckets)) {
      NoteBucketCount();
      return false;
    }
    for (VxUInt32 i = 0; i < in_uNumBuckets; ++i) m_table[i] = nullptr;
    NoteBucketCount();
    return true;
  }

  void Term() {
    VX_ASSERT(m_uiSize == 0);
    m_table.Term();
    m_uiSize = 0;
    NoteBucketCount();
  }

  VxUInt32 Length() const { return m_uiSize; }
  bool IsEmpty() const { return m_uiSize == 0; }
  VxUInt32 HashSize() const { return m_table.Length(); }

  Iterator Begin() const {
    Iterator it;
    it.pItem = nullptr;
    it.uiTable = 0;
    it.pTable = &m_table;
    if (m_table.Length()) {
      it.pItem = m_table[0];
      if (!it.pItem) it.NextBucket();
    }
    return it;
  }
  IteratorEx BeginEx() const {
    IteratorEx it;
    static_cast<Iterator&>(it) = Begin();
    it.pPrevItem = nullptr;
    return it;
  }
  Iterator End() const {
    Iterator it;
    it.pItem = nullptr;
    it.uiTable = 0;
    it.pTable = &m_table;
    return it;
  }

  T_ITEM* Exists(T_KEY in_key) const {
    if (m_table.Length() == 0) return nullptr;
    T_ITEM* pItem = m_table[BucketOf(in_key)];
    while (pItem && !(KEY_POLICY::Key(pItem) == in_key)) pItem = TNextItem::Get(pItem);
    return pItem;
  }

  // Links the item first in its bucket, growing the buckets first when the load exceeds 0.9.
  // Null when there are still no buckets. Setting a key that exists is a caller error.
  T_ITEM* Set(T_ITEM* in_pItem) {
    if (!PrepareForOneMore()) return nullptr;
    VxUInt32 uiTable = BucketOf(KEY_POLICY::Key(in_pItem));
    VX_ASSERT(!ExistsInList(KEY_POLICY::Key(in_pItem), uiTable));
    LinkFirst(in_pItem, uiTable);
    return in_pItem;
  }

  // The same for an item whose key the caller has just looked up in this table and not found
  // (nothing changed the table in between): no walk of the chain for the duplicate check.
  T_ITEM* SetNew(T_ITEM* in_pItem) {
    if (!PrepareForOneMore()) return nullptr;
    LinkFirst(in_pItem, BucketOf(KEY_POLICY::Key(in_pItem)));
    return in_pItem;
  }

  // Unlinks and returns the item of the key, or null.
  T_ITEM* Unset(T_KEY in_key) {
    if (m_table.Length() == 0) return nullptr;
    VxUInt32 uiTable = BucketOf(in_key);
    T_ITEM* pPrev = nullptr;
    for (T_ITEM* pItem = m_table[uiTable]; pItem; pPrev = pItem, pItem = TNextItem::Get(pItem)) {
      if (KEY_POLICY::Key(pItem) == in_key) {
        Unlink(pItem, pPrev, uiTable);
        return pItem;
      }
    }
    return nullptr;
  }

  // Unlinks the current item; the iterator returned is at the next item (in this or a later
  // bucket).
  IteratorEx Erase(const IteratorEx& in_rIter) {
    IteratorEx itNext = in_rIter;
    ++itNext;
    if (itNext.pPrevItem == in_rIter.pItem) itNext.pPrevItem = in_rIter.pPrevItem;
    Unlink(in_rIter.pItem, in_rIter.pPrevItem, in_rIter.uiTable);
    return itNext;
  }

  // Grows to the next prime of kHashSizes and re-links every item. VX_Fail when there is no
  // larger size or the new buckets cannot be had (the old ones are kept then).
  VXRESULT Resize() {
    VxUInt32 uCurrent = m_table.Length();
    VxUInt32 uNew = 0;
    for (VxUInt32 i = 0; i < kNumHashSizes; ++i) {
      if (kHashSizes[i] > uCurrent) {
        uNew = kHashSizes[i];
        break;
      }
    }
    if (!uNew) return VX_Fail;
    TableType oldTable;
    oldTable.Transfer(m_table);
    if (!m_table.Resize(uNew)) {
      m_table.Term();
      m_table.Transfer(oldTable);
      return VX_Fail;
    }
    NoteBucketCount();
    for (VxUInt32 i = 0; i < uNew; ++i) m_table[i] = nullptr;
    for (VxUInt32 i = 0; i < oldTable.Length(); ++i) {
      T_ITEM* pItem = oldTable[i];
      while (pItem) {
        T_ITEM* pNext = TNextItem::Get(pItem);
        VxUInt32 uiTable = BucketOf(KEY_POLICY::Key(pItem));
        TNextItem::Get(pItem) = m_table[uiTable];
        m_table[uiTable] = pItem;
        pItem = pNext;
      }
    }
    oldTable.Term();
    return VX_Success;
  }

 protected:
  VxUInt32 BucketOf(const T_KEY& in_key) const {
    return VxHash(in_key) % m_table.Length();
  }

  // Keeps the growth threshold in step with the bucket array's length.
  void NoteBucketCount() { m_uGrowAt = VxHashFirstSizeOverLoad(m_table.Length()); }

  bool ExistsInList(const T_KEY& in_key, VxUInt32 in_uiTable) const {
    for (T_ITEM* pItem = m_table[in_uiTable]; pItem; pItem = TNextItem::Get(pItem))
      if (KEY_POLICY::Key(pItem) == in_key) return true;
    return false;
  }

  // Makes sure there is a bucket array fit for one more item.
  bool PrepareForOneMore() {
    if (m_table.Length() == 0 || m_uiSize >= m_uGrowAt) Resize();
    return m_table.Length() != 0;
  }

  void LinkFirst(T_ITEM* in_pItem, VxUInt32 in_uiTable) {
    TNextItem::Get(in_pItem) = m_table[in_uiTable];
    m_table[in_uiTable] = in_pItem;
    ++m_uiSize;
  }

  void Unlink(T_ITEM* in_pItem, T_ITEM* in_pPrevItem, VxUInt32 in_uiTable) {
    if (in_pPrevItem)
      TNextItem::Get(in_pPrevItem) = TNextItem::Get(in_pItem);
    else
      m_table[in_uiTable] = TNextItem::Get(in_pItem);
    --m_uiSize;
  }

  TableType m_table;
  VxUInt32 m_uiSize;
  VxUInt32 m_uGrowAt;  // see VxHashFirstSizeOverLoad
};

// Item of a VxHashList: the chain link and the key-value pair.
template <class T_KEY, class T_ITEM>
struct VxHashListItem {
  VxHashListItem* pNextItem;
  MapStruct<T_KEY, T_ITEM> Assoc;
};

template <class T_KEY, class T_ITEM>
struct VxHashListItemKeyPolicy {
  static const T_KEY& Key(const VxHashListItem<T_KEY, T_ITEM>* in_pItem) { return in_pItem->Assoc.key; }
};

// Not thread-safe. Set / CreateEntry allocate an item (and may grow the buckets) through the
// memory manager (heap lock); Unset and RemoveAll free items; lookups neither allocate nor lock.
template <class T_KEY, class T_ITEM, class TAlloc = VxArrayAllocatorNoAlign<VxMemID_Object>>
class VxHashList
    : public VxHashListBare<T_KEY, VxHashListItem<T_KEY, T_ITEM>, TAlloc, VxHashListItemKeyPolicy<T_KEY, T_ITEM>> {
 public:
  typedef VxHashListItem<T_KEY, T_ITEM> Item;
  typedef VxHashListBare<T_KEY, Item, TAlloc, VxHashListItemKeyPolicy<T_KEY, T_ITEM>> Base;
  typedef typename Base::IteratorEx IteratorEx;

  T_ITEM* Exists(T_KEY in_key) const {
    Item* pItem = Base::Exists(in_key);
    return pItem ? &pItem->Assoc.item : nullptr;
  }

  // The value of the key, creating a default one when the key is new; null when memory fails.
  T_ITEM* Set(T_KEY in_key) {
    T_ITEM* pValue = Exists(in_key);
    return pValue ? pValue : CreateEntry(in_key);
  }
  T_ITEM* Set(T_KEY in_key, const T_ITEM& in_item) {
    T_ITEM* pValue = Set(in_key);
    if (pValue) *pValue = in_item;
    return pValue;
  }

  // A new default value for the key, linked first in its bucket (the key must be new).
  T_ITEM* CreateEntry(T_KEY in_key) {
    if (!this->PrepareForOneMore()) return nullptr;
    void* pMem = this->m_table.AllocItem(sizeof(Item), alignof(Item));
    if (!pMem) return nullptr;
    Item* pItem = VxPlacementNew(pMem) Item;
    pItem->Assoc.key = in_key;
    VxUInt32 uiTable = this->BucketOf(in_key);
    this->LinkFirst(pItem, uiTable);
    return &pItem->Assoc.item;
  }

  // Removes and frees the item of the key; true when it existed.
  bool Unset(T_KEY in_key) {
    Item* pItem = Base::Unset(in_key);
    if (!pItem) return false;
    FreeItem(pItem);
    return true;
  }

  // Removes and frees the current item; the iterator returned is at the next one.
  IteratorEx Erase(const IteratorEx& in_rIter) {
    Item* pItem = in_rIter.pItem;
    IteratorEx itNext = Base::Erase(in_rIter);
    FreeItem(pItem);
    return itNext;
  }

  void RemoveAll() {
    for (VxUInt32 i = 0; i < this->m_table.Length(); ++i) {
      Item* pItem = this->m_table[i];
      while (pItem) {
        Item* pNext = pItem->pNextItem;
        FreeItem(pItem);
        pItem = pNext;
      }
      this->m_table[i] = nullptr;
    }
    this->m_uiSize = 0;
  }

  void Term() {
    RemoveAll();
    Base::Term();
  }

 private:
  void FreeItem(Item* in_pItem) {
    in_pItem->~Item();
    this->m_table.FreeItem(in_pItem);
  }
};
