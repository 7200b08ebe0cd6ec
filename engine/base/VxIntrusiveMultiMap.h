// VxIntrusiveMultiMap: a chained hash index of items by a 32-bit key that stores nothing outside
// the items: each item carries its key and its chain link, reached through a policy. The lower
// engine finds its voices by sequence with it, the playing manager its records by playing ID.
// Not thread-safe (the owner guards it).
#pragma once

#include <cstring>

#include "base/VxAssert.h"
#include "base/VxTypes.h"
#include "memory/VxMemoryMgr.h"

// LINK::Key(item) holds the key the item was linked under and LINK::Next(item) its chain link.
// Several items may share a key (ForEach visits them all); a map of unique keys uses FindFirst
// and RemoveFirst. The buckets (a power of two, at least one per item, 64 at first) come from the
// memory manager in category T_MEMID and double when the item count outgrows them, so a steady
// count allocates nothing; nothing else allocates, and nothing locks.
// T_bKeysInOrder: the keys are handed out by a counter (playing IDs), so a key's low bits choose
// its bucket. The keys alive at once then fill consecutive buckets, about one each, and keys
// used one after another share their buckets' cache lines (eight to a line) where a spreading
// hash costs a line each. Other keys keep the multiplicative hash, which spreads keys that
// differ only in their high bits.
template <class T, class LINK, VxMemID T_MEMID, bool T_bKeysInOrder = false>
class VxIntrusiveMultiMap {
 public:
  VxIntrusiveMultiMap() = default;
  VxIntrusiveMultiMap(const VxIntrusiveMultiMap&) = delete;
  VxIntrusiveMultiMap& operator=(const VxIntrusiveMultiMap&) = delete;
  ~VxIntrusiveMultiMap() { VX_ASSERT(!m_ppBuckets); }

  VxUInt32 Length() const { return m_uCount; }

  // Links the item under the key; false (nothing changed) when the buckets must grow and cannot.
  bool Insert(T* in_pItem, VxUInt32 in_uKey) {
    if (MustGrow() && !Rehash(NextBucketCount())) return false;
    Link(in_pItem, in_uKey);
    return true;
  }
  // Grows the buckets when one more item would outgrow them; buckets that cannot grow stay as
  // they are (longer chains). False only when there are no buckets at all. May allocate.
  bool GrowForOneMore() {
    if (MustGrow()) Rehash(NextBucketCount());
    return m_ppBuckets != nullptr;
  }
  // Links the item under the key without growing: the buckets must exist (GrowForOneMore).
  void Link(T* in_pItem, VxUInt32 in_uKey) {
    VX_ASSERT(m_ppBuckets);
    LINK::Key(in_pItem) = in_uKey;
    T*& head = m_ppBuckets[Bucket(in_uKey)];
    LINK::Next(in_pItem) = head;
    head = in_pItem;
    ++m_uCount;
  }
  // Unlinks the item (it must be in, under the key it holds); its link is cleared. Walks the
  // item's bucket only.
  void Remove(T* in_pItem) {
    if (!m_ppBuckets) return;
    for (T** pp = &m_ppBuckets[Bucket(LINK::Key(in_pItem))]; *pp; pp = &LINK::Next(*pp)) {
      if (*pp != in_pItem) continue;
      Unlink(pp);
      return;
    }
    VX_ASSERT(!"The item is not in the map");
  }
  // Unlinks and returns an item under the key (its link cleared), or null when none is.
  T* RemoveFirst(VxUInt32 in_uKey) {
    if (!m_ppBuckets) return nullptr;
    for (T** pp = &m_ppBuckets[Bucket(in_uKey)]; *pp; pp = &LINK::Next(*pp)) {
      if (LINK::Key(*pp) != in_uKey) continue;
      T* p = *pp;
      Unlink(pp);
      return p;
    }
    return nullptr;
  }
  // An item under the key, or null.
  T* FindFirst(VxUInt32 in_uKey) const {
    if (!m_ppBuckets) return nullptr;
    for (T* p = m_ppBuckets[Bucket(in_uKey)]; p; p = LINK::Next(p))
      if (LINK::Key(p) == in_uKey) return p;
    return nullptr;
  }
  // Calls in_fn(item) for every item under the key (in no particular order).
  template <class FN>
  void ForEach(VxUInt32 in_uKey, FN in_fn) const {
    if (!m_ppBuckets) return;
    for (T* p = m_ppBuckets[Bucket(in_uKey)]; p; p = LINK::Next(p))
      if (LINK::Key(p) == in_uKey) in_fn(p);
  }
  // Calls in_fn(item) for every item (in no particular order); in_fn must not change the map.
  template <class FN>
  void ForAll(FN in_fn) const {
    for (VxUInt32 b = 0; m_ppBuckets && b <= m_uMask; ++b)
      for (T* p = m_ppBuckets[b]; p; p = LINK::Next(p)) in_fn(p);
  }
  // Frees the buckets; the items still in are forgotten (their links left as they are).
  void Term() {
    if (m_ppBuckets) VxFree(T_MEMID, m_ppBuckets);
    m_ppBuckets = nullptr;
    m_uMask = 0;
    m_uShift = 32;
    m_uCount = 0;
  }

 private:
  static constexpr VxUInt32 kMinBuckets = 64;
  bool MustGrow() const { return !m_ppBuckets || m_uCount + 1 > m_uMask + 1; }
  // Twice the buckets (kMinBuckets at first); 0 once doubling would overflow.
  VxUInt32 NextBucketCount() const { return m_ppBuckets ? (m_uMask + 1) << 1 : kMinBuckets; }
  void Unlink(T** io_pp) {
    T* p = *io_pp;
    *io_pp = LINK::Next(p);
    LINK::Next(p) = nullptr;
    --m_uCount;
  }
  // Fibonacci hashing: consecutive keys (sequence numbers) spread over the buckets; keys in order
  // take their low bits (see T_bKeysInOrder).
  VxUInt32 Bucket(VxUInt32 in_uKey) const {
    if (T_bKeysInOrder) return in_uKey & m_uMask;
    return (in_uKey * 2654435769u) >> m_uShift;
  }
  bool Rehash(VxUInt32 in_uBuckets) {
    if (in_uBuckets == 0) return false;
    T** ppNew = static_cast<T**>(VxAlloc(T_MEMID, (size_t)in_uBuckets * sizeof(T*)));
    if (!ppNew) return false;
    std::memset(ppNew, 0, (size_t)in_uBuckets * sizeof(T*));
    T** ppOld = m_ppBuckets;
    const VxUInt32 uOld = ppOld ? m_uMask + 1 : 0;
    m_ppBuckets = ppNew;
    m_uMask = in_uBuckets - 1;
    m_uShift = 32;
    for (VxUInt32 b = in_uBuckets; b > 1; b >>= 1) --m_uShift;
    for (VxUInt32 b = 0; b < uOld; ++b) {
      for (T* p = ppOld[b]; p;) {
        T* pNext = LINK::Next(p);
        T*& head = m_ppBuckets[Bucket(LINK::Key(p))];
        LINK::Next(p) = head;
        head = p;
        p = pNext;
      }
    }
    if (ppOld) VxFree(T_MEMID, ppOld);
    return true;
  }

  T** m_ppBuckets = nullptr;  // owned
  VxUInt32 m_uMask = 0;   // buckets - 1 (a power of two)
  VxUInt32 m_uShift = 32;  // 32 - log2(buckets): the product's top bits choose the bucket
  VxUInt32 m_uCount = 0;
};
