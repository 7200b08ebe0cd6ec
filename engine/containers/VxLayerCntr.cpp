#include "containers/VxLayerCntr.h"

#include "bank/VxBankCursor.h"
#include "memory/VxMemoryMgr.h"

CVxLayerCntr* CVxLayerCntr::Create(VxUniqueID in_uID) { return VxNew(VxMemID_Structure, CVxLayerCntr(in_uID)); }

void CVxLayerCntr::DestroyIndexable() {
  this->~CVxLayerCntr();
  VxFree(VxMemID_Structure, this);
}

VXRESULT CVxLayerCntr::SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize) {
  VX::VxBankCursor c(in_pData, in_uSize);
  c.Read<VxUInt32>();
  return c.Result();
}
