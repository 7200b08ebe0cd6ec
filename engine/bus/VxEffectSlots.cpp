/*
 * Keeps an owner's sorted slot chain current and tells the owner which effects to rebuild. The
 * setters create the chunk on demand, or return early when there is nothing to store, so a missing
 * chunk or entry reads as no effect and no bypass. SetFX and UpdateEffects ask the override box
 * before they touch the chain, and report real changes through the owner's callbacks. Insertions,
 * removals and those callbacks can change the chain, so an entry pointer must not be kept across
 * them.
 */
#include "bus/VxEffectSlots.h"

#include <new>

#include "bank/VxBankCursor.h"
#include "base/VxAssert.h"
#include "bus/VxFxBase.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "soundengine/VxSoundEngineReport.h"

CVxFxBase* VxEffectStruct::ToFXPtr() const {
  if (id == 0 || !g_pIndex) return nullptr;
  const VxUInt32 uCategory = bShareSet ? CVxIndexable::INDEX_FXSHARESET : CVxIndexable::INDEX_FXCUSTOM;
  return static_cast<CVxFxBase*>(g_pIndex->GetIndex(uCategory).AddRefIndexable(id));
}

CVxFxBase* VxOwnedEffectSlots::GetFX(VxUInt8 in_uIndex) const {
  const VxEffectSlot* p = m_pChunk ? m_pChunk->slots.Get(in_uIndex) : nullptr;
  return p ? p->ToFXPtr() : nullptr;
}

bool VxEffectSlots::Copy(const VxEffectSlots& in_other) {
  // Clearing comes first, so the source must be another list: copying a list onto itself would
  // leave it empty. Appending in the source's order keeps the keys sorted without a search.
  RemoveAll();
  m_bBypassAll = in_other.m_bBypassAll;
  for (VxUInt32 i = 0; i < in_other.Length(); ++i) {
    VxEffectSlot* p = AddLast();
    if (!p) return false;
    *p = in_other[i];
  }
  return Length() == in_other.Length();
}

// Merges the two sorted chains by key and leaves effect IDs alone. With own slots 0 and 2 (2
// bypassed) and theirs 0 and 3 (both bypassed), slot 0 becomes bypassed, 2 loses its flag and 3 is
// inserted holding nothing but the flag.
bool VxEffectSlots::CopyBypass(const VxEffectSlots& in_other) {
  bool bChanged = m_bBypassAll != in_other.m_bBypassAll;
  m_bBypassAll = in_other.m_bBypassAll;
  VxUInt32 i = 0, j = 0;
  while (i < Length() || j < in_other.Length()) {
    VxEffectSlot* pMine = At(i);
    const VxEffectSlot* pTheirs = in_other.At(j);
    if (pMine && pTheirs && pMine->key == pTheirs->key) {
      bChanged |= pMine->bBypass != pTheirs->bBypass;
      pMine->bBypass = pTheirs->bBypass;
      ++i, ++j;
    } else if (pMine && (!pTheirs || pMine->key < pTheirs->key)) {
      bChanged |= pMine->bBypass;
      pMine->bBypass = false;
      ++i;
    } else {
      // An absent entry already reads as not bypassed, so one is inserted just for a set flag.
      if (pTheirs->bBypass) {
        VxEffectSlot* pNew = Insert(i);
        if (pNew) {
          pNew->key = pTheirs->key;
          pNew->bBypass = true;
          bChanged = true;
          // Steps over the new entry, so that i stands again on the first own slot not yet
          // compared.
          ++i;
        }
      }
      // Advances even when the insertion failed; otherwise the loop would not end.
      ++j;
    }
  }
  return bChanged;
}

bool VxOwnedEffectSlots::EnsureChunk() {
  if (m_pChunk) return true;
  m_pChunk = VxNew(VxMemID_Structure, EffectChunk);
  return m_pChunk != nullptr;
}

void VxOwnedEffectSlots::Term() {
  if (m_pChunk) {
    VxDelete(VxMemID_Structure, m_pChunk);
    m_pChunk = nullptr;
  }
}

VXRESULT VxOwnedEffectSlots::SetInitialValues(VX::VxBankCursor& io_cursor) {
  const VxUInt8 uCount = io_cursor.Read<VxUInt8>();
  if (io_cursor.Failed()) return VX_BankReadError;
  if (uCount == 0) return VX_Success;
  if (!EnsureChunk()) return VX_InsufficientMemory;
  const VxUInt8 uBypassBits = io_cursor.Read<VxUInt8>();
  if (io_cursor.Failed()) return VX_BankReadError;
  VXRESULT eRes = VX_Success;
  for (VxUInt32 i = 0; i < uCount; ++i) {
    const VxUInt8 uIndex = io_cursor.Read<VxUInt8>();
    const VxUInt32 fxID = io_cursor.Read<VxUInt32>();
    const VxUInt8 uFlags = io_cursor.Read<VxUInt8>();
    if (io_cursor.Failed()) {
      eRes = VX_BankReadError;
      break;
    }
    // ID 0 marks an entry that carries flags alone, so SetFX is skipped and the bypass flag still
    // stored. With a real ID, flags of 3 give a bypassed share set and 1 a bypassed custom effect.
    if (fxID != 0) {
      // When authoring or the API already holds the override, SetFX answers VX_Success without a
      // change, and the bypass flag of the record is still applied.
      eRes = SetFX(uIndex, fxID, (uFlags & 2) != 0, SharedSetOverride_Bank);
      if (eRes != VX_Success) break;
    }
    eRes = SetBypass(uIndex, (uFlags & 1) != 0);
    if (eRes != VX_Success) break;
  }
  const VXRESULT eAll = SetBypassAll(uBypassBits != 0);
  return eRes != VX_Success ? eRes : eAll;
}

VXRESULT VxOwnedEffectSlots::SetFX(VxUInt8 in_uIndex, VxUInt32 in_fxID, bool in_bShareSet,
                                   SharedSetOverride in_eLevel) {
  if (!m_pChunk) {
    // Clearing at bank level needs no chunk. A stronger level creates one even to store nothing,
    // because the box must remember that level to refuse later bank data.
    if (in_fxID == 0 && in_eLevel < SharedSetOverride_Authoring) return VX_Success;
    if (!EnsureChunk()) return VX_InsufficientMemory;
  }
  if (!m_pChunk->box.AcquireOverride(in_eLevel)) return VX_Success;  // a weaker source: refused quietly
  VxEffectSlots& slots = m_pChunk->slots;
  VxEffectSlot* pSlot = slots.GetOrSet(in_uIndex, in_fxID != 0);
  if (!pSlot) return in_fxID != 0 ? VX_InsufficientMemory : VX_Success;
  // The refusal covers this slot and the entry right after it in the chain, whatever the gap
  // between their indexes; rendered entries further on are not looked at.
  const VxEffectSlot* pNext = GetNextSlot(pSlot);
  if (pSlot->bRendered || (pNext && pNext->bRendered)) return VX_RenderedFX;
  // Setting the same effect again causes no notification, hence no needless rebuild.
  if (pSlot->bShareSet != in_bShareSet || pSlot->id != in_fxID) {
    pSlot->bShareSet = in_bShareSet;
    pSlot->id = in_fxID;
    Notify(in_uIndex);
  }
  // The owner may have changed the slots while notified: look the slot up again.
  pSlot = slots.Get(in_uIndex);
  // A cleared slot that is still bypassed keeps its entry, so the flag outlives the effect.
  if (pSlot && pSlot->CanRemove()) slots.Unset(in_uIndex);
  return VX_Success;
}

VXRESULT VxOwnedEffectSlots::SetBypass(VxUInt8 in_uIndex, bool in_bBypass) {
  if (!m_pChunk) {
    if (!in_bBypass) return VX_Success;
    if (!EnsureChunk()) return VX_InsufficientMemory;
  }
  // With the flag false nothing is inserted, so null then means there was nothing to clear. This
  // path consults no override level and sends no notification.
  VxEffectSlot* pSlot = m_pChunk->slots.GetOrSet(in_uIndex, in_bBypass);
  if (!pSlot) return in_bBypass ? VX_InsufficientMemory : VX_Success;
  if (pSlot->bRendered) return VX_RenderedFX;
  pSlot->bBypass = in_bBypass;
  return VX_Success;
}

VXRESULT VxOwnedEffectSlots::SetBypassAll(bool in_bBypass) {
  if (!m_pChunk) {
    if (!in_bBypass) return VX_Success;
    if (!EnsureChunk()) return VX_InsufficientMemory;
  }
  m_pChunk->slots.SetBypassAllFlag(in_bBypass);
  return VX_Success;
}

VXRESULT VxOwnedEffectSlots::SetAsRendered(VxUInt8 in_uIndex, bool in_bRendered) {
  if (!m_pChunk) {
    if (!in_bRendered) return VX_Success;
    if (!EnsureChunk()) return VX_InsufficientMemory;
  }
  VxEffectSlot* pSlot = m_pChunk->slots.GetOrSet(in_uIndex, in_bRendered);
  if (!pSlot) return in_bRendered ? VX_InsufficientMemory : VX_Success;
  pSlot->bRendered = in_bRendered;
  if (in_bRendered && pSlot->id != 0) {
    // Posted before the ID is cleared, since the message carries it.
    VX::SoundEngine::Report::Post(VX::Monitor::ErrorCode_BankContainUneditableEffect, VX::Monitor::ErrorLevel_Message,
                                  VX::Monitor::MsgContext(0, VX_INVALID_GAME_OBJECT, pSlot->id, false));
    pSlot->id = 0;
    pSlot->bShareSet = false;
    // Comes after the ID is cleared, so an owner that reads the slot back during UpdateFX finds no
    // effect.
    Notify(in_uIndex);
  }
  return VX_Success;
}

VXRESULT VxOwnedEffectSlots::CheckForRendered(VxUInt8 in_uIndex) const {
  if (!m_pChunk) return VX_Success;
  const VxEffectSlots& slots = m_pChunk->slots;
  // With entries 1 and 3 and only 3 rendered, index 2 lands on 3 and is refused, while index 0
  // lands on 1 and passes.
  const VxEffectSlots::Iterator it = slots.LowerBounds(in_uIndex);
  if (it != slots.End() && (*it).bRendered) return VX_RenderedFX;
  return VX_Success;
}

VXRESULT VxOwnedEffectSlots::UpdateEffects(VxUInt32 in_uCount, const VxEffectUpdate* in_pUpdates,
                                           SharedSetOverride in_eLevel, bool in_bForceNotify) {
  if (in_uCount && !in_pUpdates) return VX_InvalidParameter;
  // Checked before anything changes, because the merge below relies on both sides ascending; a
  // duplicate index is refused too.
  for (VxUInt32 i = 1; i < in_uCount; ++i) {
    if (in_pUpdates[i].uiIndex <= in_pUpdates[i - 1].uiIndex) {
      VX_ASSERT_MSG("in_pUpdates[i].uiIndex > index && \"Effect update array isn't sorted!\"");
      return VX_InvalidParameter;
    }
  }
  if (m_pChunk) {
    if (!m_pChunk->box.AcquireOverride(in_eLevel)) return VX_Success;
  } else {
    if (!EnsureChunk()) return VX_InsufficientMemory;
    // A new box starts at bank level, so this cannot be refused.
    m_pChunk->box.AcquireOverride(in_eLevel);
  }
  VxEffectSlots& slots = m_pChunk->slots;
  bool bChanged = in_bForceNotify;
  VXRESULT eRes = VX_Success;
  // Merges chain and updates by key, marking what changed; the owner hears of it afterwards. With
  // slots 0 and 2 in use and updates for 0 (another effect) and 1, slot 0 is changed, 1 inserted
  // and 2 cleared, which makes three UpdateFX calls.
  VxUInt32 s = 0, u = 0;
  while (s < slots.Length() || u < in_uCount) {
    VxEffectSlot* pSlot = slots.At(s);
    const VxEffectUpdate* pUpd = u < in_uCount ? &in_pUpdates[u] : nullptr;
    if (pSlot && pUpd && pSlot->key == pUpd->uiIndex) {
      pSlot->bPendingUpdate = false;
      if (!pSlot->bRendered && (pSlot->bShareSet != pUpd->bShareSet || pSlot->id != pUpd->fxID)) {
        pSlot->bPendingUpdate = true;
        pSlot->bShareSet = pUpd->bShareSet;
        pSlot->id = pUpd->fxID;
        bChanged = true;
      }
      ++s, ++u;
    } else if (pSlot && (!pUpd || pSlot->key < pUpd->uiIndex)) {
      if (!pSlot->bRendered) {
        // A slot the updates leave out loses its effect, but is pending only if it had one. The
        // entry stays until the second pass, which needs its key for UpdateFX.
        pSlot->bPendingUpdate = pSlot->id != 0;
        bChanged |= pSlot->id != 0;
        pSlot->id = 0;
        pSlot->bShareSet = false;
      }
      ++s;
    } else {
      if (pUpd->fxID != 0) {
        VxEffectSlot* pNew = slots.Insert(s);
        if (pNew) {
          pNew->key = pUpd->uiIndex;
          pNew->id = pUpd->fxID;
          pNew->bShareSet = pUpd->bShareSet;
          pNew->bPendingUpdate = true;
          bChanged = true;
          ++s;
        } else {
          // The failure is remembered and the merge goes on, so the remaining updates still apply
          // and the owner is still told of them.
          eRes = VX_InsufficientMemory;
        }
      }
      ++u;
    }
  }
  // A forced call without real changes still runs BeforeEffectsUpdate and the removal of empty
  // entries, but no UpdateFX, as no entry is pending.
  if (bChanged) {
    if (m_pOwner) m_pOwner->BeforeEffectsUpdate();
    VxUInt32 i = 0;
    while (i < slots.Length()) {
      VxEffectSlot& slot = slots[i];
      if (slot.bPendingUpdate) {
        slot.bPendingUpdate = false;
        if (m_pOwner) m_pOwner->UpdateFX(slot.key, nullptr);
      }
      // Erasing moves the next entry to position i, so i advances only when the entry stays.
      if (slots[i].CanRemove())
        slots.Erase(i);
      else
        ++i;
    }
  }
  return eRes;
}

VxUInt32 VxOwnedEffectSlots::GetFXID(VxUInt8 in_uIndex) const {
  const VxEffectSlot* p = m_pChunk ? m_pChunk->slots.Get(in_uIndex) : nullptr;
  return p ? p->id : 0;
}

bool VxOwnedEffectSlots::HasAnyEffect() const {
  if (!m_pChunk) return false;
  // Entries can exist for a bypass or rendered flag alone, so the length of the chain does not
  // answer this.
  for (VxUInt32 i = 0; i < m_pChunk->slots.Length(); ++i)
    if (m_pChunk->slots[i].id != 0) return true;
  return false;
}

bool VxOwnedEffectSlots::IsAnyEffectRendered() const {
  if (!m_pChunk) return false;
  for (VxUInt32 i = 0; i < m_pChunk->slots.Length(); ++i)
    if (m_pChunk->slots[i].bRendered) return true;
  return false;
}

const VxEffectSlot* VxOwnedEffectSlots::GetNextSlot(const VxEffectSlot* in_pSlot) const {
  if (!m_pChunk || !in_pSlot) return nullptr;
  const VxEffectSlots& slots = m_pChunk->slots;
  // The position comes from pointer arithmetic, so the entry must belong to this very chain. For
  // the last entry, At gets a position equal to the length and returns null.
  const VxUInt32 uPos = (VxUInt32)(in_pSlot - slots.Data());
  return slots.At(uPos + 1);
}
