// VxMutedMap: a voice's mute contributions, one ratio (1 = not muted) per source item. The voice's
// mute factor is the product of the entries. Value type; adding an entry may allocate (category 0).
#pragma once

#include "base/VxArray.h"
#include "base/VxAssert.h"
#include "base/VxTypes.h"

// The key of one mute contribution: who mutes (a node), whether it comes from the node's record
// for every game object, and why. Two items are the same entry when the identifier and the global
// bit agree; persistence and reason do not count.
struct VxMutedMapItem {
  VxMutedMapItem() : pIdentifier(nullptr), uFlags(0) {}
  VxMutedMapItem(const void* in_pID, bool in_bGlobal, bool in_bPersistent, VxUInt32 in_eReason)
      : pIdentifier(in_pID), uFlags((VxUInt8)((in_bGlobal ? 1 : 0) | (in_bPersistent ? 2 : 0) | ((in_eReason & 0x3F) << 2))) {
    VX_ASSERT(in_eReason != 0 && "in_rMutedItem.m_eReason != VxDelta_None");
  }
  bool IsGlobal() const { return (uFlags & 1) != 0; }
  bool IsPersistent() const { return (uFlags & 2) != 0; }
  VxUInt32 Reason() const { return uFlags >> 2; }
  bool operator==(const VxMutedMapItem& o) const { return pIdentifier == o.pIdentifier && IsGlobal() == o.IsGlobal(); }

  const void* pIdentifier;
  VxUInt8 uFlags;  // bit 0 global, bit 1 persistent, bits 2-7 reason
};

class VxMutedMap {
 public:
  VxMutedMap() {}
  ~VxMutedMap() { m_items.Term(); }
  VxMutedMap(const VxMutedMap&) = delete;
  VxMutedMap& operator=(const VxMutedMap&) = delete;

  // Sets the entry's ratio (adds it when absent). False when the entry cannot be added.
  bool Set(const VxMutedMapItem& in_item, VxReal32 in_fRatio) {
    if (Entry* p = Find(in_item)) {
      p->fRatio = in_fRatio;
      return true;
    }
    Entry* p = m_items.AddLast();
    if (!p) return false;
    p->item = in_item;
    p->fRatio = in_fRatio;
    return true;
  }
  void Unset(const VxMutedMapItem& in_item) {
    for (VxUInt32 i = 0; i < m_items.Length(); ++i)
      if (m_items[i].item == in_item) {
        m_items.Erase(i);
        return;
      }
  }
  const VxReal32* Get(const VxMutedMapItem& in_item) const {
    for (VxUInt32 i = 0; i < m_items.Length(); ++i)
      if (m_items[i].item == in_item) return &m_items[i].fRatio;
    return nullptr;
  }
  // The product of every entry (1 without entries).
  VxReal32 Product() const {
    VxReal32 f = 1.0f;
    for (VxUInt32 i = 0; i < m_items.Length(); ++i) f *= m_items[i].fRatio;
    return f;
  }
  VxUInt32 Length() const { return m_items.Length(); }
  void RemoveAll() { m_items.RemoveAll(); }

 private:
  struct Entry {
    VxMutedMapItem item;
    VxReal32 fRatio;
  };
  Entry* Find(const VxMutedMapItem& in_item) {
    for (VxUInt32 i = 0; i < m_items.Length(); ++i)
      if (m_items[i].item == in_item) return &m_items[i];
    return nullptr;
  }
  VxArray<Entry, const Entry&> m_items;
};
