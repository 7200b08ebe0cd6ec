// The stomp allocator: the memory manager's hook set for the memory debug levels that look for
// overruns and use after release. Every block gets a mapping of its own, with an inaccessible
// page on each side, a hashed header recording who allocated it and fill bytes around the block,
// which ends at (or at most 15 bytes before) the upper guard page.
#pragma once

#include <cstddef>

#include "base/VxPlatform.h"
#include "base/VxTypes.h"
#include "memory/VxMemoryMgr.h"

// Every byte of a mapping the block and its header do not use holds this value until release.
constexpr VxUInt8 VX_STOMP_ALLOCATOR_TOMBSTONE_ALLOC_BYTE = 0xFE;
constexpr size_t VX_STOMP_ALLOCATOR_HEADER_SIZE = 576;
// Room each mapping keeps beyond the block and its alignment: the header and a little more.
constexpr size_t VX_STOMP_ALLOCATOR_EXTRA_ROOM = 640;
// Blocks asked for without an alignment start on this boundary, as the C allocator's do; the up
// to 15 bytes between such a block's end and the guard page are checked at release.
constexpr size_t VX_STOMP_ALLOCATOR_DEFAULT_ALIGNMENT = 16;

// Bytes the allocator currently holds mapped (guard pages included).
extern volatile VxInt64 g_VxStompAllocatorTotalReserved;
// 1 (the default): a release unmaps the block. 0: a release only removes access, so any later use
// faults; nothing is given back.
extern volatile VxInt32 g_VxStompAllocatorReleaseOnFree;
// 1 (the default): each allocation records the allocating thread's call stack in its header.
extern volatile VxInt32 g_VxStompAllocatorCaptureStackTraces;

// The header at the start of a block's mapping (after the lower guard page).
struct VxStompAllocationHeader {
  char magic[4];        // "stmp"
  VxUInt32 uHash;       // MurmurHash of the header's bytes with this field 0
  VxUInt64 uTimeStamp;  // performance counter at the allocation
  VxUInt64 uSize;       // requested size
  VxUInt64 uAlignment;  // requested alignment (0: none asked)
  VxThreadID thread;    // allocating thread
  VxUInt64 uOffset;     // the block's offset from the header's start
  VxUInt8 unused0[8];   // left at the fill byte
  VxUInt32 uFrameCount;
  VxUInt8 unused1[4];   // left at the fill byte
  void* callStack[64];  // slots beyond uFrameCount keep the fill byte
};
static_assert(sizeof(VxStompAllocationHeader) == VX_STOMP_ALLOCATOR_HEADER_SIZE, "the header is 576 bytes");

// The ten hooks, in the memory settings' order. Each allocation maps at least three pages and each
// release unmaps them (system calls; never on the audio thread of a shipping configuration). No
// lock: every block is its own mapping. The memory ID is not used. Findings at release (a changed
// header or fill byte) print the allocation's call stack and raise the assert hook; the release
// then proceeds.
void VxStompAllocatorInitForThread();
void VxStompAllocatorTermForThread();
void VxStompAllocatorTrimForThread();
void* VxStompAllocatorMalloc(VxMemID in_memId, size_t in_uSize);  // null for 0 bytes
void* VxStompAllocatorMalign(VxMemID in_memId, size_t in_uSize, VxUInt32 in_uAlignment);  // null for 0 bytes
// A new block (the old one untouched when that fails), then min(old, new) bytes copied and the
// old block verified and released.
void* VxStompAllocatorRealloc(VxMemID in_memId, void* in_pAddress, size_t in_uSize);
void* VxStompAllocatorReallocAligned(VxMemID in_memId, void* in_pAddress, size_t in_uSize, VxUInt32 in_uAlignment);
void VxStompAllocatorFree(VxMemID in_memId, void* in_pAddress);  // null: nothing
size_t VxStompAllocatorTotalReservedMemorySize();
size_t VxStompAllocatorSizeOfMemory(VxMemID in_memId, void* in_pAddress);  // the requested size; 0 for null

// Writes the ten hooks into the settings' hook fields, replacing what was there.
void VxStompAllocatorFillHooks(VxMemSettings& io_settings);

// The header of a block the allocator handed out (null for null).
const VxStompAllocationHeader* VxStompAllocatorGetHeader(const void* in_pAddress);
