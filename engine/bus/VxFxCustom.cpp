#include "bus/VxFxCustom.h"

#include "bank/VxBankCursor.h"
#include "memory/VxMemoryMgr.h"

CVxFxCustom* CVxFxCustom::Create(VxUniqueID in_uID) { return VxNew(VxMemID_Structure, CVxFxCustom(in_uID)); }

void CVxFxCustom::DestroyIndexable() {
  this->~CVxFxCustom();
  VxFree(VxMemID_Structure, this);
}

VXRESULT CVxFxCustom::SetInitialValues(const VxUInt8*& io_pData, VxUInt32& io_uSize) {
  VX::VxBankCursor c(io_pData, io_uSize);
  c.Read<VxUInt32>();
  if (c.Failed()) return VX_BankReadError;
  io_pData = c.Data();
  io_uSize = c.Remaining();
  return VX_Success;
}
