// The free list of pending-action entries: blocks of the entry's size in category 0, recycled.
// Opened once per manager that called OpenPool, so the list lives while any manager does.
#include "soundengine/VxPendingAction.h"

void VxPendingAction::Destroy(VxPendingAction* in_pEntry) {
  if (!in_pEntry) return;
  in_pEntry->~VxPendingAction();
  Recycler().Give(in_pEntry);
}

VXRESULT VxPendingAction::OpenPool(VxUInt32 in_uReserve) { return Recycler().Open(in_uReserve); }

void VxPendingAction::ClosePool() { Recycler().Close(); }

VxUInt32 VxPendingAction::FreeBlocks() { return Recycler().FreeBlocks(); }
