/*
 * Keeps an output device's effect chain in two layers: the share set's own slots, and a global
 * override set that is the one read back once it exists. Changes go to the own slots, to the
 * override set, or to both, and the running outputs are then told through CVxLEngine, addressed by
 * plug-in ID and share-set ID. A bypass change pushes the complete bypass state again instead of
 * the one slot that changed.
 */
#include "bus/VxAudioDevice.h"

#include "bank/VxBankCursor.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"

CVxAudioDevice* CVxAudioDevice::Create(VxUniqueID in_uID) { return VxNew(VxMemID_Structure, CVxAudioDevice(in_uID)); }

// Create allocates from VxMemID_Structure, so the destructor is run by hand and the memory goes
// back to that same category.
void CVxAudioDevice::DestroyIndexable() {
  this->~CVxAudioDevice();
  VxFree(VxMemID_Structure, this);
}

VXRESULT CVxAudioDevice::SetInitialValues(VX::VxBankCursor& io_cursor) {
  VXRESULT eRes = ReadDefinition(io_cursor);
  if (eRes == VX_Success) eRes = m_slots.SetInitialValues(io_cursor);
  UpdateBypass();
  return eRes;
}

CVxSmartPtr<CVxFxBase> CVxAudioDevice::GetAudioDeviceEffect(VxUInt32 in_uSlot) const {
  CVxSmartPtr<CVxFxBase> p;
  if (in_uSlot >= VX_MAX_EFFECTS_PER_NODE) return p;
  if (const VxEffectSlot* s = m_sisOwner.GetOverridenFXInfo((VxUInt8)in_uSlot, nullptr)) p.Attach(s->ToFXPtr());
  return p;
}

VxUInt32 CVxAudioDevice::GetEffectID(VxUInt32 in_uSlot) const {
  if (in_uSlot >= VX_MAX_EFFECTS_PER_NODE) return 0;
  const VxEffectSlot* s = m_sisOwner.GetOverridenFXInfo((VxUInt8)in_uSlot, nullptr);
  return s ? s->id : 0;
}

void CVxAudioDevice::GetFX(VxUInt32 in_uSlot, VxFXDesc& out_desc) const {
  out_desc.Clear();
  if (in_uSlot >= VX_MAX_EFFECTS_PER_NODE) return;
  const VxEffectSlot* s = m_sisOwner.GetOverridenFXInfo((VxUInt8)in_uSlot, nullptr);
  if (!s) return;
  out_desc.pFx.Attach(s->ToFXPtr());
  out_desc.iBypassed = s->bBypass ? 1 : 0;
}

VXRESULT CVxAudioDevice::SetFX(VxUInt32 in_uSlot, VxUInt32 in_effectID, bool in_bShareSet, SharedSetOverride in_eLevel) {
  if (in_uSlot >= VX_MAX_EFFECTS_PER_NODE) return VX_InvalidParameter;
  // The level is tested against the one the own slots hold before this call, so the test has to
  // stay ahead of m_slots.SetFX.
  if (in_eLevel >= m_slots.ViewOverride()) m_sisOwner.OverrideFX((VxUInt8)in_uSlot, in_effectID, in_bShareSet);
  return m_slots.SetFX((VxUInt8)in_uSlot, in_effectID, in_bShareSet, in_eLevel);
}

VXRESULT CVxAudioDevice::UpdateEffects(VxUInt32 in_uCount, const VxEffectUpdate* in_pUpdates, SharedSetOverride in_eLevel) {
  bool bOverrideChanged = false;
  if (in_eLevel >= m_slots.ViewOverride() && in_pUpdates) {
    // The OverrideFX call stands left of the ||, so it runs for each update. With the operands
    // swapped, the first change would short-circuit the rest and later slots would miss their
    // effect.
    for (VxUInt32 i = 0; i < in_uCount; ++i)
      bOverrideChanged =
          m_sisOwner.OverrideFX(in_pUpdates[i].uiIndex, in_pUpdates[i].fxID, in_pUpdates[i].bShareSet) || bOverrideChanged;
  }
  return m_slots.UpdateEffects(in_uCount, in_pUpdates, in_eLevel, bOverrideChanged);
}

void CVxAudioDevice::OverrideFX(VxUInt32 in_uSlot, VxUInt32 in_effectID, bool in_bShareSet) {
  if (in_uSlot >= VX_MAX_EFFECTS_PER_NODE) return;
  CVxSIS* pSIS = GetOrCreateSIS();
  VX_ASSERT(!pSIS || pSIS == m_sisOwner.GetGlobalSIS());
  if (!pSIS) return;
  VxEffectSlot* pSlot = pSIS->EffectSlots().GetOrSet((VxUInt8)in_uSlot, true);
  if (!pSlot) return;
  VX_ASSERT(!pSlot->bRendered);
  // Asking for the effect already in force ends here, so the outputs do not rebuild a slot that
  // would come out the same.
  if (pSlot->id == in_effectID && pSlot->bShareSet == in_bShareSet) return;
  if (m_sisOwner.OverrideFX((VxUInt8)in_uSlot, in_effectID, in_bShareSet)) {
    BeforeEffectsUpdate();
    UpdateFX(in_uSlot, nullptr);
  }
}

void CVxAudioDevice::ResetOverrideFX(VxUInt32 in_uSlot) {
  VX_ASSERT(in_uSlot < VX_MAX_EFFECTS_PER_NODE);
  if (in_uSlot >= VX_MAX_EFFECTS_PER_NODE || !m_sisOwner.GetGlobalSIS()) return;
  const VxEffectSlots* pOwn = m_slots.Slots();
  const VxEffectSlot* s = pOwn ? pOwn->Get((VxUInt8)in_uSlot) : nullptr;
  // An empty own slot is passed on as effect ID 0, which clears the override.
  OverrideFX(in_uSlot, s ? s->id : 0, s ? s->bShareSet : false);
}

// The bypass also reaches the override set: the slots in force are its own once it exists, and a
// bypass answered with success must be heard.
VXRESULT CVxAudioDevice::SetBypassFX(VxUInt32 in_uSlot, bool in_bBypass) {
  if (in_uSlot >= VX_MAX_EFFECTS_PER_NODE) return VX_InvalidParameter;
  VXRESULT eRes = m_slots.SetBypass((VxUInt8)in_uSlot, in_bBypass);
  // The own slots decide: when they refuse, neither the override set nor the running outputs hear
  // of the bypass.
  if (eRes != VX_Success) return eRes;
  eRes = m_sisOwner.SetBypassFX((VxUInt8)in_uSlot, in_bBypass);
  if (eRes != VX_Success) return eRes;
  UpdateBypass();
  return VX_Success;
}

VXRESULT CVxAudioDevice::SetBypassAll(bool in_bBypass) {
  const VXRESULT eRes = m_slots.SetBypassAll(in_bBypass);
  if (eRes != VX_Success) return eRes;
  m_sisOwner.SetBypassAllFX(in_bBypass);
  UpdateBypass();
  return VX_Success;
}

void CVxAudioDevice::UpdateFX(VxUInt32 in_uSlot, CVxRegisteredObj* /*in_pGameObj*/) {
  ++m_uFXUpdates;
  CVxLEngine::UpdateDeviceFX(GetFXID(), (VxUInt32)ID(), in_uSlot);
}

void CVxAudioDevice::UpdateBypass() {
  ++m_uBypassUpdates;
  const VxEffectSlots* pSlots = GetEffectSlots();
  // Without slots nothing is pushed, although the diagnostic counter has already gone up.
  if (!pSlots) return;
  const VxUInt32 uShareSet = (VxUInt32)ID();
  CVxLEngine::UpdateDeviceBypassAll(GetFXID(), uShareSet, pSlots->GetBypassAll());
  for (VxUInt32 i = 0; i < pSlots->Length(); ++i) {
    const VxEffectSlot* pSlot = pSlots->At(i);
    // The loop index is only a position in the list; the outputs need the slot's own number, which
    // comes from Slot().
    CVxLEngine::UpdateDeviceBypassFX(GetFXID(), uShareSet, pSlot->Slot(), pSlot->bBypass);
  }
}
