// A complete memory hook set over the C allocator (malloc, posix_memalign, realloc, free), for
// integrations that want the system heap behind VX::MemoryMgr. Every hook may be called from any
// thread; they allocate from the system heap, which may take its own lock.
#pragma once

#include "memory/VxMemoryMgr.h"

namespace VX {
namespace MemoryMgr {

// Fills the ten hook fields of the settings (thread hooks null: the C heap needs no per-thread
// set-up); leaves every other field as it is.
void GetCrtHooks(VxMemSettings& io_settings);

// The hooks themselves. Alignments are rounded up to at least the pointer size; an alignment
// that is not a power of two fails (null). Reallocation never frees on a size of 0 (the block
// shrinks to the smallest size instead), and an aligned reallocation that the C heap cannot do
// in place allocates a new aligned block, copies, then frees the old one, so that a failure
// always leaves the old block valid.
void* VxCrtMalloc(VxMemID in_memId, size_t in_uSize);
void* VxCrtMalign(VxMemID in_memId, size_t in_uSize, VxUInt32 in_uAlignment);
void* VxCrtRealloc(VxMemID in_memId, void* in_pMemAddress, size_t in_uSize);
void* VxCrtReallocAligned(VxMemID in_memId, void* in_pMemAddress, size_t in_uSize, VxUInt32 in_uAlignment);
void VxCrtFree(VxMemID in_memId, void* in_pMemAddress);
// Usable bytes of all blocks these hooks hold right now.
size_t VxCrtTotalReservedMemorySize();
// Usable size of a block (0 for null).
size_t VxCrtSizeOfMemory(VxMemID in_memId, void* in_pMemAddress);

}  // namespace MemoryMgr
}  // namespace VX
