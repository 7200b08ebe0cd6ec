#include "gameobjects/VxAttenuation.h"

#include "bank/VxBankCursor.h"
#include "memory/VxMemoryMgr.h"

CVxAttenuation* CVxAttenuation::Create(VxUniqueID in_uID) { return VxNew(VxMemID_Structure, CVxAttenuation(in_uID)); }

void CVxAttenuation::DestroyIndexable() {
  this->~CVxAttenuation();
  VxFree(VxMemID_Structure, this);
}

VXRESULT CVxAttenuation::SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize) {
  VX::VxBankCursor c(in_pData, in_uSize);
  c.Read<VxUInt32>();
  return c.Result();
}
