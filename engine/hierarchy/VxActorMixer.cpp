#include "hierarchy/VxActorMixer.h"

#include "bank/VxBankCursor.h"
#include "memory/VxMemoryMgr.h"

CVxActorMixer* CVxActorMixer::Create(VxUniqueID in_uID) { return VxNew(VxMemID_Structure, CVxActorMixer(in_uID)); }

void CVxActorMixer::DestroyIndexable() {
  this->~CVxActorMixer();
  VxFree(VxMemID_Structure, this);
}

VXRESULT CVxActorMixer::SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize) {
  VX::VxBankCursor c(in_pData, in_uSize);
  c.Read<VxUInt32>();
  return c.Result();
}
