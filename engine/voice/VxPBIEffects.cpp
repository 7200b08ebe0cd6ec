// The playback instance's view of its sound's effects, and the effect changes it forwards to its
// voice. Kept with the voice, which is their one reader.
#include "bus/VxFXDesc.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "hierarchy/VxSIS.h"
#include "playback/VxPBI.h"
#include "voice/VxVPLSrcCbxNode.h"

const VxEffectSlots* CVxPBI::GetFXs() const {
  const CVxParameterNodeBase* pOwner = VxFindEffectOwner(GetParameterNode());
  return pOwner ? pOwner->SISOwner().GetOverridenFXInfos(GetGameObjectPtr()) : nullptr;
}

void CVxPBI::GetFX(VxUInt32 in_uSlot, VxFXDesc& out_desc) const {
  out_desc.Clear();
  const CVxParameterNodeBase* pOwner = VxFindEffectOwner(GetParameterNode());
  if (!pOwner || in_uSlot >= VX_MAX_EFFECTS_PER_NODE) return;
  VxGetFXDesc(*pOwner, (VxUInt8)in_uSlot, GetGameObjectPtr(), out_desc);
}

void CVxPBI::UpdateFX(VxUInt32 in_uSlot) {
  if (m_pCbx) m_pCbx->UpdateFX(in_uSlot);
}

void CVxPBI::UpdateSource(const VxUInt8* in_pData, VxUInt32 in_mediaID) {
  if (m_pCbx) m_pCbx->UpdateSource(in_pData, in_mediaID);
}

void CVxPBI::NotifyBypassFX(VxUInt32 in_uSlot, bool in_bBypass) {
  if (m_pCbx) m_pCbx->SetFxBypass(in_uSlot, in_bBypass ? 1 : 0);
}

void CVxPBI::NotifyBypassFX() {
  if (m_pCbx) m_pCbx->RefreshBypassFx();
}
