// The effect slots a node owns (up to 255): per slot an effect ID (share set or custom effect),
// its bypass and rendered flags; the node's bypass-all flag and the override level of the last
// writer (bank data 0, live edits higher). Slots are kept in slot order and made on demand
// (allocation, category 0). Global lock; no lock of its own.
#pragma once

#include "base/VxArray.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"

struct VxEffectSlot {
  VxUInt8 uSlot = 0;
  VxUniqueID fxID = 0;
  bool bShareSet = false;
  bool bBypass = false;
  bool bRendered = false;
  VxUInt8 Slot() const { return uSlot; }
};

class VxOwnedEffectSlots {
 public:
  static constexpr VxUInt32 kMaxSlots = 255;
  ~VxOwnedEffectSlots() { Term(); }
  void Term() { m_slots.Term(); }

  VxEffectSlot* GetEffectSlot(VxUInt32 in_uSlot) const {
    for (VxUInt32 i = 0; i < m_slots.Length(); ++i)
      if (m_slots[i].uSlot == in_uSlot) return &m_slots[i];
    return nullptr;
  }
  // The slot, made in slot order when asked; null when out of memory or past the last slot.
  VxEffectSlot* GetOrSet(VxUInt32 in_uSlot, bool in_bCreate) {
    if (in_uSlot >= kMaxSlots) return nullptr;
    if (VxEffectSlot* p = GetEffectSlot(in_uSlot)) return p;
    if (!in_bCreate) return nullptr;
    VxUInt32 pos = 0;
    while (pos < m_slots.Length() && m_slots[pos].uSlot < in_uSlot) ++pos;
    VxEffectSlot* p = pos >= m_slots.Length() ? m_slots.AddLast() : m_slots.Insert(pos);
    if (!p) return nullptr;
    *p = VxEffectSlot();
    p->uSlot = (VxUInt8)in_uSlot;
    return p;
  }
  const VxEffectSlot* At(VxUInt32 in_uPos) const { return in_uPos < m_slots.Length() ? &m_slots[in_uPos] : nullptr; }
  VxUInt32 NumSlots() const { return m_slots.Length(); }

  // VX_Success when neither the slot nor a lower one holds a rendered effect.
  VXRESULT CheckForRendered(VxUInt32 in_uSlot) const {
    for (VxUInt32 i = 0; i < m_slots.Length() && m_slots[i].uSlot <= in_uSlot; ++i)
      if (m_slots[i].bRendered) return VX_RenderedFX;
    return VX_Success;
  }
  VXRESULT SetFX(VxUInt32 in_uSlot, VxUniqueID in_fxID, bool in_bShareSet, VxInt32 in_iLevel) {
    VxEffectSlot* p = GetOrSet(in_uSlot, in_fxID != 0);
    if (!p) return in_fxID != 0 ? VX_InsufficientMemory : VX_Success;
    p->fxID = in_fxID;
    p->bShareSet = in_bShareSet;
    m_iOverrideLevel = in_iLevel;
    return VX_Success;
  }
  VXRESULT SetBypass(VxUInt32 in_uSlot, bool in_bBypass) {
    VxEffectSlot* p = GetOrSet(in_uSlot, in_bBypass);
    if (!p) return in_bBypass ? VX_InsufficientMemory : VX_Success;
    p->bBypass = in_bBypass;
    return VX_Success;
  }
  VXRESULT SetAsRendered(VxUInt32 in_uSlot, bool in_bRendered) {
    VxEffectSlot* p = GetOrSet(in_uSlot, in_bRendered);
    if (!p) return in_bRendered ? VX_InsufficientMemory : VX_Success;
    p->bRendered = in_bRendered;
    return VX_Success;
  }
  void SetBypassAll(bool in_b) { m_bBypassAll = in_b; }
  bool GetBypassAll() const { return m_bBypassAll; }
  bool HasEffectInSlot(VxUInt32 in_uSlot) const {
    const VxEffectSlot* p = GetEffectSlot(in_uSlot);
    return p && p->fxID != 0;
  }
  VxInt32 ViewOverride() const { return m_iOverrideLevel; }

 private:
  VxArray<VxEffectSlot, const VxEffectSlot&> m_slots;
  VxInt32 m_iOverrideLevel = 0;
  bool m_bBypassAll = false;
};
