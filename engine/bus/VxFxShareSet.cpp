#include "bus/VxFxShareSet.h"

#include "memory/VxMemoryMgr.h"

CVxFxShareSet* CVxFxShareSet::Create(VxUniqueID in_id, VxUInt32 in_fxID) {
  return VxNew(VxMemID_Structure, CVxFxShareSet(in_id, in_fxID));
}

void CVxFxShareSet::DestroyIndexable() {
  this->~CVxFxShareSet();
  VxFree(VxMemID_Structure, this);
}
