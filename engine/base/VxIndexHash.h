// VxIndexHash: an open-addressing table from a pointer key to an index into an array its owner
// keeps. The table stores only the indices; the key of a stored index is asked of the owner
// (in_keyOf(index)), so that the entries live once, in the owner's array, and the table costs four
// bytes a slot. Finding, adding and erasing take constant time on average whatever the count:
// the owner's arrays can hold tens of thousands of entries that come and go within one frame.
// Linear probing at a load of at most one half; an erased entry's followers shift back into the
// gap, so no tombstones build up. Growth allocates (VxMemID_Object) and may fail; nothing else
// allocates. Not thread-safe.
#pragma once

#include <cstdint>

#include "base/VxArray.h"
#include "base/VxAssert.h"
#include "base/VxTypes.h"

class VxIndexHash {
 public:
  static constexpr VxUInt32 kNone = 0xFFFFFFFFu;

  ~VxIndexHash() { m_slots.Term(); }
  void Term() {
    m_slots.Term();
    m_uCount = 0;
  }
  VxUInt32 Count() const { return m_uCount; }

  // The index stored under the key, or kNone.
  template <class KeyOf>
  VxUInt32 Find(const void* in_pKey, const KeyOf& in_keyOf) const {
    if (m_uCount == 0) return kNone;
    const VxUInt32 uMask = m_slots.Length() - 1;
    for (VxUInt32 s = Home(in_pKey, uMask);; s = (s + 1) & uMask) {
      const VxUInt32 v = m_slots[s];
      if (v == 0) return kNone;
      if (in_keyOf(v - 1) == in_pKey) return v - 1;
    }
  }

  // Room for in_uCount entries without growing; false when memory ran out (the table unchanged).
  template <class KeyOf>
  bool Reserve(VxUInt32 in_uCount, const KeyOf& in_keyOf) {
    VxUInt32 uSize = m_slots.Length() ? m_slots.Length() : 8u;
    while (uSize < 2u * in_uCount) uSize *= 2u;
    if (uSize == m_slots.Length()) return true;
    VxArray<VxUInt32, VxUInt32> grown;
    if (!grown.Resize(uSize)) {
      grown.Term();
      return false;
    }
    for (VxUInt32 i = 0; i < uSize; ++i) grown[i] = 0;
    const VxUInt32 uMask = uSize - 1;
    for (VxUInt32 i = 0; i < m_slots.Length(); ++i) {
      const VxUInt32 v = m_slots[i];
      if (v == 0) continue;
      VxUInt32 s = Home(in_keyOf(v - 1), uMask);
      while (grown[s] != 0) s = (s + 1) & uMask;
      grown[s] = v;
    }
    m_slots.Transfer(grown);
    return true;
  }

  // Stores the index under its key (absent until now); the table must have room (Reserve).
  void Add(const void* in_pKey, VxUInt32 in_uIndex) {
    VX_ASSERT(2u * (m_uCount + 1) <= m_slots.Length());
    const VxUInt32 uMask = m_slots.Length() - 1;
    VxUInt32 s = Home(in_pKey, uMask);
    while (m_slots[s] != 0) s = (s + 1) & uMask;
    m_slots[s] = in_uIndex + 1;
    ++m_uCount;
  }

  // The entry stored under the key with index in_uFrom now names in_uTo.
  void Rename(const void* in_pKey, VxUInt32 in_uFrom, VxUInt32 in_uTo) {
    const VxUInt32 s = SlotOf(in_pKey, in_uFrom);
    if (s != kNone) m_slots[s] = in_uTo + 1;
  }

  // Erases the entry stored under the key with that index. The keys of the other stored indices
  // are asked while their followers shift back.
  template <class KeyOf>
  void Erase(const void* in_pKey, VxUInt32 in_uIndex, const KeyOf& in_keyOf) {
    VxUInt32 hole = SlotOf(in_pKey, in_uIndex);
    if (hole == kNone) return;
    const VxUInt32 uMask = m_slots.Length() - 1;
    m_slots[hole] = 0;
    --m_uCount;
    for (VxUInt32 s = (hole + 1) & uMask; m_slots[s] != 0; s = (s + 1) & uMask) {
      const VxUInt32 home = Home(in_keyOf(m_slots[s] - 1), uMask);
      // The entry stays when its home lies cyclically in (hole, s].
      const bool bStays = hole <= s ? (home > hole && home <= s) : (home > hole || home <= s);
      if (bStays) continue;
      m_slots[hole] = m_slots[s];
      m_slots[s] = 0;
      hole = s;
    }
  }

 private:
  static VxUInt32 Home(const void* in_pKey, VxUInt32 in_uMask) {
    const std::uint64_t u = (std::uint64_t)(std::uintptr_t)in_pKey * 0x9E3779B97F4A7C15ull;
    return (VxUInt32)(u >> 32) & in_uMask;
  }
  VxUInt32 SlotOf(const void* in_pKey, VxUInt32 in_uIndex) const {
    if (m_uCount == 0) return kNone;
    const VxUInt32 uMask = m_slots.Length() - 1;
    for (VxUInt32 s = Home(in_pKey, uMask);; s = (s + 1) & uMask) {
      if (m_slots[s] == 0) return kNone;
      if (m_slots[s] == in_uIndex + 1) return s;
    }
  }

  VxArray<VxUInt32, VxUInt32> m_slots;  // index + 1; 0 is an empty slot
  VxUInt32 m_uCount = 0;
};
