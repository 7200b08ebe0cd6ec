#include "bus/VxFxShareSet.h"

#include "bank/VxBankCursor.h"
#include "memory/VxMemoryMgr.h"

CVxFxShareSet* CVxFxShareSet::Create(VxUniqueID in_id, VxUInt32 in_fxID) {
  return VxNew(VxMemID_Structure, CVxFxShareSet(in_id, in_fxID));
}

void CVxFxShareSet::DestroyIndexable() {
  this->~CVxFxShareSet();
  VxFree(VxMemID_Structure, this);
}

VXRESULT CVxFxShareSet::SetInitialValues(const VxUInt8*& io_pData, VxUInt32& io_uSize) {
  VX::VxBankCursor c(io_pData, io_uSize);
  c.Read<VxUInt32>();  // ID
  const VxUInt32 fxID = c.Read<VxUInt32>();
  if (c.Failed()) return VX_BankReadError;
  m_fxID = fxID;
  io_pData = c.Data();
  io_uSize = c.Remaining();
  return VX_Success;
}
