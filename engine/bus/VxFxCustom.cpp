/*
 * Creates and destroys custom effects, returning their memory to the category it came from.
 */
#include "bus/VxFxCustom.h"

#include "memory/VxMemoryMgr.h"

CVxFxCustom* CVxFxCustom::Create(VxUniqueID in_uID) { return VxNew(VxMemID_Structure, CVxFxCustom(in_uID)); }

void CVxFxCustom::DestroyIndexable() {
  this->~CVxFxCustom();
  VxFree(VxMemID_Structure, this);
}
