// CVxSlabAllocator: lock-free bump allocation of the job manager's short-lived blocks (job bodies,
// dependency nodes, graph handle arrays). Each thread carves from its own active slab; any thread
// may free; a slab is recycled whole once it is retired and every block in it has been freed.
// Slabs go back to the memory manager only at Term. Owned by the job manager.
#pragma once

#include "base/VxListBareLight.h"
#include "base/VxPlatform.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"

class CVxSlabAllocator {
 public:
  // Header at the end of every slab; blocks are carved downward from it.
  struct SlabEntry {
    SlabEntry* pNextLightItem;  // link in the slab list (newest first)
    VxInt32 uOffset;            // where the next block ends; starts at the usable size
    VxInt32 uAllocCount;        // blocks carved since the last reset (written by the holder only)
    // Atomic. While the slab may still be carved: the frees since the last reset (0 or more).
    // Once retired: the frees still to come, negated (bit 31 set), so that the free that brings
    // it to 0 is the last one, told by its own increment alone.
    VxInt32 uFreeCount;
    VxInt32 uReserved;          // atomic: 1 while held (active, or retired and not fully freed)
  };
  static_assert(sizeof(SlabEntry) == 24, "slab header layout");
  static constexpr VxUInt32 kHeaderSize = sizeof(SlabEntry);
  static constexpr VxInt32 kRetiredBit = (VxInt32)0x80000000;

  // Usage figures; bytes count what was carved from slabs since their last reset.
  struct Usage {
    VxUInt64 uBytesInUse;
    VxUInt64 uPeakBytes;
    VxUInt32 uReservedSlabs;
    VxUInt32 uPeakReservedSlabs;
  };

  CVxSlabAllocator();
  ~CVxSlabAllocator();
  CVxSlabAllocator(const CVxSlabAllocator&) = delete;
  CVxSlabAllocator& operator=(const CVxSlabAllocator&) = delete;

  // VX_InvalidParameter for a slab size of 0, not a power of two or not above the header;
  // VX_MaxReached when no thread-local slot is free; VX_InsufficientMemory when the initial block
  // (one allocation of count x size bytes) fails. Allocates; not for the audio thread.
  VXRESULT Init(VxUInt32 in_uInitialSlabCount, VxUInt32 in_uSlabSize);
  // Frees every slab and the thread-local slot; reports a leak through the assert hook.
  void Term();

  // A block from the calling thread's active slab, or null when the size exceeds UsableSize()
  // or no slab can be had. No lock and no system allocation unless every slab is in use (then
  // one slab is allocated from the memory manager under the list lock).
  void* Alloc(size_t in_uSize, VxUInt32 in_uAlign);
  // Any thread; null is ignored. Lock-free, never allocates.
  void Free(void* in_pMemory);
  // The calling thread gives up its active slab (the next taker continues below its blocks).
  // Lock-free.
  void ReleaseActiveSlabForThread();

  // True when some slab holds a block that was not freed.
  bool CheckForLeaks() const;

  VxUInt32 SlabSize() const { return m_uSlabSize; }
  VxUInt32 UsableSize() const { return m_uUsableSize; }
  VxUInt32 NumInitialSlabs() const { return m_uNumInitialSlabs; }
  VxUInt32 NumAllocatedSlabs() const { return (VxUInt32)VXPLATFORM::VxAtomicLoad32((volatile VxInt32*)&m_uNumLaterSlabs); }
  bool IsInitialized() const { return m_bInitialized; }

  void GetUsage(Usage& out_usage) const;
  // Sets both peaks back to the current values' floor of 0 (the next allocations raise them).
  void ResetPeaks();

 private:
  SlabEntry* EntryOf(void* in_pSlabStart) const {
    return reinterpret_cast<SlabEntry*>(static_cast<char*>(in_pSlabStart) + m_uUsableSize);
  }
  char* StartOf(SlabEntry* in_pEntry) const { return reinterpret_cast<char*>(in_pEntry) - m_uUsableSize; }
  void InitHeader(SlabEntry* io_pEntry);
  void ResetSlab(SlabEntry* io_pEntry);  // by the party that recycles it
  SlabEntry* FindSlab();                 // reserved for the caller, or null
  void AddReserved();
  void SubReserved();
  void AddBytes(VxInt64 in_iBytes);

  VxListBareLight<SlabEntry> m_slabs;  // newest first; the initial block's slabs at the tail
  CVxLock m_listLock;                   // guards insertions and the head read
  VxUInt32 m_tlsSlot;                   // the thread's active SlabEntry*
  VxUInt32 m_uSlabSize;
  VxUIntPtr m_uAddressMask;  // ~(slab size - 1)
  VxUInt32 m_uUsableSize;
  VxUInt32 m_uNumInitialSlabs;
  VxUInt32 m_uNumLaterSlabs;  // atomic
  void* m_pInitialBlock;      // owned
  bool m_bInitialized;

  // Usage tracker, all atomic.
  VxInt64 m_iBytesInUse;
  VxInt64 m_iPeakBytes;
  VxInt32 m_iReservedSlabs;
  VxInt32 m_iPeakReservedSlabs;
};
