/*
 * Creates share sets, storing the plug-in ID only if allocation succeeded, and frees them to the
 * same category.
 */
#include "bus/VxFxShareSet.h"

#include "memory/VxMemoryMgr.h"

CVxFxShareSet* CVxFxShareSet::Create(VxUniqueID in_id, VxUInt32 in_fxID) {
  CVxFxShareSet* p = VxNew(VxMemID_Structure, CVxFxShareSet(in_id));
  if (p) p->SetFXID(in_fxID);
  return p;
}

void CVxFxShareSet::DestroyIndexable() {
  this->~CVxFxShareSet();
  VxFree(VxMemID_Structure, this);
}
