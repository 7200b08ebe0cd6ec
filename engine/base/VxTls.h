// Thread-local storage slots: a process-wide table of kMaxTlsSlots slots whose handles carry a
// generation, so that a value set under a freed slot is never seen through a later owner's
// handle. Allocation and freeing are lock-free; get and set touch only the calling thread's copy.
#pragma once

#include "base/VxTypes.h"

class VxTls {
 public:
  static constexpr VxUInt32 kMaxTlsSlots = 4;

  // State word of a slot: bits 0..6 the slot index, bits 7..30 a generation that grows by
  // kGenerationStep at every allocation, bit 31 "in use". A handle is the state word its
  // allocation wrote, so it is never 0.
  static constexpr VxUInt32 kIndexMask = 0x7F;
  static constexpr VxUInt32 kGenerationStep = 0x80;
  static constexpr VxUInt32 kGenerationMask = 0x7FFFFF80;
  static constexpr VxUInt32 kInUse = 0x80000000;

  // 0 and the handle, or -1 (and an assertion) when every slot is in use. Lock-free.
  static VxInt32 AllocateSlot(VxUInt32* out_pHandle);
  // Frees the slot; a handle that no longer owns its slot does nothing. Lock-free.
  static void FreeSlot(VxUInt32 in_handle);
  // The calling thread's value, or null for a stale handle. No lock, no allocation.
  static void* GetValue(VxUInt32 in_handle);
  // Sets the calling thread's value; a stale handle writes nothing. No lock, no allocation.
  static void SetValue(VxUInt32 in_handle, void* in_pValue);
};
