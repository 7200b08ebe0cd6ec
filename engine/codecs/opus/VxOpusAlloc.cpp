/*
 * Forwards C-style allocation calls to the memory manager under a single category, the one VX_free
 * gives blocks back to.
 */
#include "codecs/opus/VxOpusAlloc.h"

#include <cstring>

#include "memory/VxMemoryMgr.h"

extern "C" {

void* VX_malloc(size_t in_uSize) { return VxAlloc(VxMemID_Processing, in_uSize); }

void* VX_calloc(size_t in_uCount, size_t in_uSize) {
  // Tested by division because the product itself could wrap: with a 64-bit size_t, 2^63 items of
  // 2 bytes would multiply to 0.
  if (in_uSize != 0 && in_uCount > (size_t)-1 / in_uSize) return nullptr;
  const size_t uBytes = in_uCount * in_uSize;
  void* p = VxAlloc(VxMemID_Processing, uBytes);
  if (p) std::memset(p, 0, uBytes);
  return p;
}

void* VX_realloc(void* in_p, size_t in_uSize) { return VxRealloc(VxMemID_Processing, in_p, in_uSize); }

void VX_free(void* in_p) {
  if (in_p) VxFree(VxMemID_Processing, in_p);
}

}  // extern "C"
