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
  ~VxMutedMap() { m_items.Term(); }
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
