// CVxAudioDevice: an audio-device share set, the definition of an output's sink plug-in together
// with the chain of device effects the output runs. Indexed in the audio-device category and
// reference-counted; the bank creates it (object type 21): the definition record, then the
// effect-slot record of its device effects.
#pragma once

#include "bus/VxEffectSlots.h"
#include "bus/VxFXDesc.h"
#include "bus/VxFxBase.h"
#include "hierarchy/VxSIS.h"

class CVxAudioDevice : public CVxFxBase, public IVxEffectSlotsOwner {
 public:
  // A new, empty share set (memory category 2); null when memory fails.
  static CVxAudioDevice* Create(VxUniqueID in_uID);
  bool IsShareSet() const override { return true; }
  VxUInt32 IndexCategoryOf() const override { return INDEX_AUDIODEVICE; }

  // The definition record, then (when that succeeded) the slot record; bypass state is pushed in
  // every case.
  VXRESULT SetInitialValues(VX::VxBankCursor& io_cursor) override;
  using CVxFxBase::SetInitialValues;

  // ---- The slots in force: the global override set's when there is one, else the own ----
  const VxEffectSlots* GetEffectSlots() const { return m_sisOwner.GetOverridenFXInfos(nullptr); }
  bool GetBypassAll() const {
    const VxEffectSlots* p = GetEffectSlots();
    return p && p->GetBypassAll();
  }
  bool GetBypassEffect(VxUInt32 in_uSlot) const {
    const VxEffectSlots* p = GetEffectSlots();
    return in_uSlot < VX_MAX_EFFECTS_PER_NODE && p && p->GetBypassEffect((VxUInt8)in_uSlot);
  }
  // The effect in force in the slot (referenced; null without one), its ID (0 without one), and
  // its descriptor (empty without one). Take the category's read lock.
  CVxSmartPtr<CVxFxBase> GetAudioDeviceEffect(VxUInt32 in_uSlot) const;
  VxUInt32 GetEffectID(VxUInt32 in_uSlot) const;
  void GetFX(VxUInt32 in_uSlot, VxFXDesc& out_desc) const;

  // ---- Changes ----
  // At a level not below the own slots' override level the global override set (when there is
  // one) takes the effect too; the own slots' answer is returned.
  VXRESULT SetFX(VxUInt32 in_uSlot, VxUInt32 in_effectID, bool in_bShareSet, SharedSetOverride in_eLevel);
  using CVxFxBase::SetFX;
  VXRESULT SetBypassFX(VxUInt32 in_uSlot, bool in_bBypass);
  VXRESULT SetBypassAll(bool in_bBypass);
  // The whole chain (see VxOwnedEffectSlots::UpdateEffects); at a level not below the own slots'
  // one every update also reaches the override set, and a change there notifies in any case.
  VXRESULT UpdateEffects(VxUInt32 in_uCount, const VxEffectUpdate* in_pUpdates, SharedSetOverride in_eLevel);
  // A game override of one slot's effect for every output of this share set: the global
  // override set is created when missing (allocates); the slot is rebuilt when it changed.
  void OverrideFX(VxUInt32 in_uSlot, VxUInt32 in_effectID, bool in_bShareSet);
  // Back to the own slot's effect (none when it is empty); nothing without an override set.
  void ResetOverrideFX(VxUInt32 in_uSlot);
  // The global override set, created from the own slots when missing; null when memory fails.
  CVxSIS* GetOrCreateSIS() { return m_sisOwner.GetOrCreateGlobalSIS(nullptr, true); }
  const CVxSISOwner& SISOwner() const { return m_sisOwner; }

  // The running outputs of this share set (its sink plug-in and ID) rebuild the slot / take the
  // bypass-all and every slot's bypass of the slots in force. Counted for diagnostics.
  void UpdateFX(VxUInt32 in_uSlot, CVxRegisteredObj* in_pGameObj) override;
  void UpdateBypass();
  VxUInt32 NumFXUpdates() const { return m_uFXUpdates; }
  VxUInt32 NumBypassUpdates() const { return m_uBypassUpdates; }

 protected:
  explicit CVxAudioDevice(VxUniqueID in_uID) : CVxFxBase(in_uID), m_slots(this) {}
  ~CVxAudioDevice() override { m_slots.Term(); }
  void DestroyIndexable() override;

 private:
  VxOwnedEffectSlots m_slots;
  CVxSISOwner m_sisOwner{&m_slots};  // after the slots it copies; goes first
  VxUInt32 m_uFXUpdates = 0;
  VxUInt32 m_uBypassUpdates = 0;
};
