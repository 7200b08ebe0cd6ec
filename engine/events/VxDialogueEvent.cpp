#include "events/VxDialogueEvent.h"

#include "bank/VxBankCursor.h"
#include "memory/VxMemoryMgr.h"

CVxDialogueEvent* CVxDialogueEvent::Create(VxUniqueID in_uID) { return VxNew(VxMemID_Event, CVxDialogueEvent(in_uID)); }

void CVxDialogueEvent::DestroyIndexable() {
  this->~CVxDialogueEvent();
  VxFree(VxMemID_Event, this);
}

VXRESULT CVxDialogueEvent::SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize) {
  VX::VxBankCursor c(in_pData, in_uSize);
  c.Read<VxUInt32>();
  return c.Result();
}
