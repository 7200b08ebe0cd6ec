// Records that travel down the node tree when a property changes or a mute ratio changes: the
// property notification (NotifParams) and the key of one mute source with its map of ratios
// (VxMutedMapItem, VxMutedMap). Plain values; the map allocates in the object category.
#pragma once

#include "base/VxArray.h"
#include "base/VxTypes.h"

class CVxRegisteredObj;

// A property change on its way down: the property, the game object it concerns (null: all), the
// new value and the change, and whether a bus forwarded it.
struct NotifParams {
  VxUInt32 eType = 0;                    // property ID
  CVxRegisteredObj* pGameObj = nullptr;  // borrowed
  VxReal32 fValue = 0.f;
  VxReal32 fDelta = 0.f;
  bool bIsFromBus = false;
};

// One source of a mute: who mutes (a node), and why.
struct VxMutedMapItem {
  const void* m_Identifier = nullptr;  // the muting node
  bool m_bIsGlobal = false;            // the first flag: the mute holds for every game object
  bool m_bIsPersistent = false;
  VxUInt8 m_eReason = 0;               // 6 bits
  // One entry per source: the identifier and the global flag; persistence and reason do not count.
  bool operator==(const VxMutedMapItem& o) const { return m_Identifier == o.m_Identifier && m_bIsGlobal == o.m_bIsGlobal; }
  static VxMutedMapItem Make(const void* in_pID, bool in_bGlobal, bool in_bPersistent, VxUInt8 in_eReason) {
    VxMutedMapItem i;
    i.m_Identifier = in_pID;
    i.m_bIsGlobal = in_bGlobal;
    i.m_bIsPersistent = in_bPersistent;
    i.m_eReason = in_eReason;
    return i;
  }
};

// Mute sources and their ratios (1 unmuted, 0 muted). Set allocates the first entry of a key.
class VxMutedMap {
 public:
  VxMutedMap() {}
  ~VxMutedMap() { m_items.Term(); }
  // A copy holds the same entries, or none when memory is short. Allocates.
  VxMutedMap(const VxMutedMap& in_other) { m_items.Copy(in_other.m_items); }
  VxMutedMap& operator=(const VxMutedMap& in_other) {
    if (this != &in_other && m_items.Copy(in_other.m_items) != VX_Success) m_items.RemoveAll();
    return *this;
  }
  bool Set(const VxMutedMapItem& in_key, VxReal32 in_fRatio) {
    for (VxUInt32 i = 0; i < m_items.Length(); ++i)
      if (m_items[i].key == in_key) {
        m_items[i].fRatio = in_fRatio;
        return true;
      }
    Entry* p = m_items.AddLast();
    if (!p) return false;
    p->key = in_key;
    p->fRatio = in_fRatio;
    return true;
  }
  // The ratio of the key; out_bFound false when the key is absent.
  VxReal32 Get(const VxMutedMapItem& in_key, bool& out_bFound) const {
    for (VxUInt32 i = 0; i < m_items.Length(); ++i)
      if (m_items[i].key == in_key) {
        out_bFound = true;
        return m_items[i].fRatio;
      }
    out_bFound = false;
    return 1.f;
  }
  VxUInt32 Length() const { return m_items.Length(); }
  const VxMutedMapItem& KeyAt(VxUInt32 i) const { return m_items[i].key; }
  VxReal32 RatioAt(VxUInt32 i) const { return m_items[i].fRatio; }
  // Removes the key's entry (the last entry takes its place); false when absent.
  bool Remove(const VxMutedMapItem& in_key) {
    for (VxUInt32 i = 0; i < m_items.Length(); ++i)
      if (m_items[i].key == in_key) {
        m_items.EraseSwap(i);
        return true;
      }
    return false;
  }
  // Drops every entry that is not persistent; order is not kept.
  void RemoveVolatile() {
    VxUInt32 i = 0;
    while (i < m_items.Length()) {
      if (!m_items[i].key.m_bIsPersistent)
        m_items.EraseSwap(i);
      else
        ++i;
    }
  }
  void RemoveAll() { m_items.RemoveAll(); }
  // A voice's update rule. Without in_bPrioritize: a ratio other than 1 stores the item's entry,
  // 1 removes it. With it (a volatile item): while the counterpart of the item (same source,
  // the other global flag) is held, a global item is ignored (false) and a per-object item
  // removes the counterpart; a per-object item is then stored even with ratio 1. True when the
  // map may have changed. May allocate an entry.
  bool MuteNotification(VxReal32 in_fRatio, const VxMutedMapItem& in_item, bool in_bPrioritize) {
    if (in_bPrioritize) {
      VxMutedMapItem other = in_item;
      other.m_bIsGlobal = !in_item.m_bIsGlobal;
      bool bFound = false;
      Get(other, bFound);
      if (bFound) {
        if (in_item.m_bIsGlobal) return false;
        Remove(other);
      }
      if (in_fRatio != 1.f || !in_item.m_bIsGlobal) return Set(in_item, in_fRatio);
      Remove(in_item);
      return true;
    }
    if (in_fRatio != 1.f) return Set(in_item, in_fRatio);
    Remove(in_item);
    return true;
  }
  // The voice's mute factor: the product of every ratio (1 without entries).
  VxReal32 Product() const {
    VxReal32 f = 1.f;
    for (VxUInt32 i = 0; i < m_items.Length(); ++i) f *= m_items[i].fRatio;
    return f;
  }

 private:
  struct Entry {
    VxMutedMapItem key;
    VxReal32 fRatio;
  };
  VxArray<Entry, const Entry&> m_items;
};
