// Effect slots: the short sorted chain of (slot index, effect, flags) entries that nodes, busses
// and audio-device share sets carry, with its bypass-all flag; the owned form that is created on
// demand, obeys override levels and reports changes to its owner; the bank's effect-slot record.
// No lock of its own: the engine's global lock serialises every change.
#pragma once

#include "base/VxResult.h"
#include "base/VxSortedKeyArray.h"
#include "base/VxTypes.h"

namespace VX {
class VxBankCursor;
}
class CVxRegisteredObj;
class CVxFxBase;

// Largest number of effect slots of one node: valid indexes are 0 to 254.
constexpr VxUInt32 VX_MAX_EFFECTS_PER_NODE = 255;

// Who may change a node's effects, weakest first: bank data, live edits of the authoring tool,
// the game's API.
enum SharedSetOverride : int {
  SharedSetOverride_Bank = 0,
  SharedSetOverride_Authoring = 1,
  SharedSetOverride_SDK = 2,
};

// The current override level; a lower level than the current one is refused.
class SharedSetOverrideBox {
 public:
  // True (and the level made current) when the level is not below the current one. Pure.
  bool AcquireOverride(SharedSetOverride in_eLevel) {
    if (in_eLevel < m_eLevel) return false;
    m_eLevel = in_eLevel;
    return true;
  }
  SharedSetOverride View() const { return m_eLevel; }

 private:
  SharedSetOverride m_eLevel = SharedSetOverride_Bank;
};

struct VxEffectStruct {
  VxUInt32 id = 0;  // effect object (share set or custom effect); 0 = none
  bool bRendered = false;
  bool bShareSet = false;
  bool IsEmpty() const { return id == 0 && !bRendered; }
  // The effect object with one reference added (the caller releases it): the share set, or the
  // custom effect when the flag is clear; null for ID 0 or an object not loaded. Takes the
  // category's read lock.
  CVxFxBase* ToFXPtr() const;
};

struct VxEffectSlot : public VxEffectStruct {
  VxUInt8 key = 255;  // slot index; the array stores the real one on insertion
  bool bPendingUpdate = false;
  bool bBypass = false;
  bool IsEmpty() const { return VxEffectStruct::IsEmpty() && !bBypass; }
  bool CanRemove() const { return IsEmpty(); }
  VxUInt8 Slot() const { return key; }
};

// One entry of a bulk update.
struct VxEffectUpdate {
  VxUInt32 fxID;
  VxUInt8 uiIndex;
  bool bShareSet;
};

// The slot list. Allocates (category "Object") when it grows.
class VxEffectSlots : public VxSortedKeyArray<VxUInt8, VxEffectSlot> {
 public:
  ~VxEffectSlots() { Term(); }
  VxEffectSlot* Get(VxUInt8 in_uIndex) const { return Exists(in_uIndex); }
  // The slot, inserted in order when in_bCreate; null when absent (or when memory fails).
  VxEffectSlot* GetOrSet(VxUInt8 in_uIndex, bool in_bCreate) { return in_bCreate ? Set(in_uIndex) : Get(in_uIndex); }
  VxEffectSlot* At(VxUInt32 in_uPos) const { return in_uPos < Length() ? Data() + in_uPos : nullptr; }
  bool GetBypassAll() const { return m_bBypassAll; }
  void SetBypassAllFlag(bool in_b) { m_bBypassAll = in_b; }
  bool GetBypassEffect(VxUInt8 in_uIndex) const {
    const VxEffectSlot* p = Get(in_uIndex);
    return p && p->bBypass;
  }
  // Replaces entries and bypass-all; false when memory ran short (fewer entries copied).
  bool Copy(const VxEffectSlots& in_other);
  // Takes the other's bypass flags (see the .cpp); true when anything changed. May allocate.
  bool CopyBypass(const VxEffectSlots& in_other);

 private:
  bool m_bBypassAll = false;
};

// Implemented by whatever carries effect slots.
class IVxEffectSlotsOwner {
 public:
  virtual ~IVxEffectSlotsOwner() {}
  // Rebuild the effect of that slot in every running pipeline.
  virtual void UpdateFX(VxUInt32 in_uSlot, CVxRegisteredObj* in_pGameObj) = 0;
  // Called once before a series of UpdateFX.
  virtual void BeforeEffectsUpdate() {}
};

// Slots embedded in an owner; the chunk (category "Structure") exists only once something must be
// stored. Every call that may create the chunk or a slot allocates.
class VxOwnedEffectSlots {
 public:
  explicit VxOwnedEffectSlots(IVxEffectSlotsOwner* in_pOwner) : m_pOwner(in_pOwner) {}
  ~VxOwnedEffectSlots() { Term(); }
  VxOwnedEffectSlots(const VxOwnedEffectSlots&) = delete;
  VxOwnedEffectSlots& operator=(const VxOwnedEffectSlots&) = delete;

  // The bank's effect-slot record: u8 count (0 ends it), u8 bypass bits, then count × (u8 slot,
  // u32 effect ID, u8 flags: bit 0 bypass, bit 1 share set). Stops at the first failure (the
  // cursor's VX_BankReadError or SetFX's); bypass-all is applied in every case once read.
  VXRESULT SetInitialValues(VX::VxBankCursor& io_cursor);

  VXRESULT SetFX(VxUInt8 in_uIndex, VxUInt32 in_fxID, bool in_bShareSet, SharedSetOverride in_eLevel);
  VXRESULT SetBypass(VxUInt8 in_uIndex, bool in_bBypass);
  VXRESULT SetBypassAll(bool in_bBypass);
  // Setting the flag on a slot with an effect posts code 149 and clears the effect.
  VXRESULT SetAsRendered(VxUInt8 in_uIndex, bool in_bRendered);
  // VX_RenderedFX when the first slot at or after the index is rendered. Pure.
  VXRESULT CheckForRendered(VxUInt8 in_uIndex) const;
  // Replaces the chain: updates strictly ascending by slot (VX_InvalidParameter otherwise).
  VXRESULT UpdateEffects(VxUInt32 in_uCount, const VxEffectUpdate* in_pUpdates, SharedSetOverride in_eLevel,
                         bool in_bForceNotify);

  VxUInt32 GetFXID(VxUInt8 in_uIndex) const;
  // The slot's effect object, referenced (see VxEffectStruct::ToFXPtr); null without one.
  CVxFxBase* GetFX(VxUInt8 in_uIndex) const;
  bool GetBypassAll() const { return m_pChunk && m_pChunk->slots.GetBypassAll(); }
  bool GetBypassEffect(VxUInt8 in_uIndex) const { return m_pChunk && m_pChunk->slots.GetBypassEffect(in_uIndex); }
  bool HasEffectInSlot(VxUInt8 in_uIndex) const { return GetFXID(in_uIndex) != 0; }
  bool HasAnyEffect() const;
  bool IsAnyEffectRendered() const;
  // The entry after the given one in index order, or null.
  const VxEffectSlot* GetNextSlot(const VxEffectSlot* in_pSlot) const;
  SharedSetOverride ViewOverride() const { return m_pChunk ? m_pChunk->box.View() : SharedSetOverride_Bank; }
  const VxEffectSlots* Slots() const { return m_pChunk ? &m_pChunk->slots : nullptr; }
  bool HasChunk() const { return m_pChunk != nullptr; }
  void Term();

  struct EffectChunk {
    SharedSetOverrideBox box;
    VxEffectSlots slots;
  };

 private:
  bool EnsureChunk();
  void Notify(VxUInt8 in_uIndex) {
    if (!m_pOwner) return;
    m_pOwner->BeforeEffectsUpdate();
    m_pOwner->UpdateFX(in_uIndex, nullptr);
  }

  IVxEffectSlotsOwner* m_pOwner;
  EffectChunk* m_pChunk = nullptr;
};
