// CVxAudioDevice: an audio-device share set, the definition of an output's sink plug-in together
// with the chain of device effects the output runs. Indexed in the audio-device category and
// reference-counted; the bank creates it (object type 21): the definition record, then the
// effect-slot record of its device effects.
#pragma once

#include "bus/VxEffectSlots.h"
#include "bus/VxFxBase.h"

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

  const VxEffectSlots* GetEffectSlots() const { return m_slots.Slots(); }
  VxUInt32 GetEffectID(VxUInt32 in_uSlot) const { return m_slots.GetFXID((VxUInt8)in_uSlot); }
  bool GetBypassAll() const { return m_slots.GetBypassAll(); }
  bool GetBypassEffect(VxUInt32 in_uSlot) const { return m_slots.GetBypassEffect((VxUInt8)in_uSlot); }
  VXRESULT SetFX(VxUInt32 in_uSlot, VxUInt32 in_effectID, bool in_bShareSet, SharedSetOverride in_eLevel) {
    return m_slots.SetFX((VxUInt8)in_uSlot, in_effectID, in_bShareSet, in_eLevel);
  }
  using CVxFxBase::SetFX;
  VXRESULT SetBypassFX(VxUInt32 in_uSlot, bool in_bBypass);
  VXRESULT SetBypassAll(bool in_bBypass);
  VXRESULT UpdateEffects(VxUInt32 in_uCount, const VxEffectUpdate* in_pUpdates, SharedSetOverride in_eLevel) {
    return m_slots.UpdateEffects(in_uCount, in_pUpdates, in_eLevel, false);
  }

  // The running outputs of this share set rebuild the slot / take the bypass state. No output
  // device reads them yet: counted, so that what reaches the devices can be seen.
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
  VxUInt32 m_uFXUpdates = 0;
  VxUInt32 m_uBypassUpdates = 0;
};
