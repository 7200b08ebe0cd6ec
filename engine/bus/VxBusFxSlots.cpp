// The effects a bus instance runs: the bus's slots as its per-object and global override records
// change them, read by the bus contexts and the lower engine's bus effect chains.
#include "bus/VxBus.h"
#include "bus/VxFXDesc.h"
#include "hierarchy/VxSIS.h"

void CVxBus::GetFX(VxUInt32 in_uSlot, VxFXDesc& out_desc, CVxRegisteredObj* in_pGameObj) const {
  out_desc.Clear();
  if (in_uSlot >= kNumFXSlots) return;
  VxGetFXDesc(*this, (VxUInt8)in_uSlot, in_pGameObj, out_desc);
}

void CVxBus::GetFXDataID(VxUInt32 in_uSlot, VxUInt32 in_uDataIndex, VxUInt32& out_id, CVxRegisteredObj* in_pGameObj) const {
  out_id = 0xFFFFFFFF;
  if (in_uSlot >= kNumFXSlots) return;
  const VxEffectSlot* pSlot = SISOwner().GetOverridenFXInfo((VxUInt8)in_uSlot, in_pGameObj);
  if (!pSlot || pSlot->id == 0) return;
  if (CVxFxBase* pFx = pSlot->ToFXPtr()) {
    out_id = pFx->GetMediaID(in_uDataIndex);
    pFx->Release();
  }
}
