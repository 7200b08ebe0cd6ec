#include "containers/VxSwitchCntr.h"

#include "bank/VxBankCursor.h"
#include "memory/VxMemoryMgr.h"

CVxSwitchCntr* CVxSwitchCntr::Create(VxUniqueID in_uID) { return VxNew(VxMemID_Structure, CVxSwitchCntr(in_uID)); }

void CVxSwitchCntr::DestroyIndexable() {
  this->~CVxSwitchCntr();
  VxFree(VxMemID_Structure, this);
}

VXRESULT CVxSwitchCntr::SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize) {
  VX::VxBankCursor c(in_pData, in_uSize);
  c.Read<VxUInt32>();
  return c.Result();
}
