// VxBlockRecycler: a free list of equal-size blocks in front of the memory manager, for objects
// the audio thread makes and ends by the hundred every second (pending-action entries, a
// continuous walk's hand-over actions, fades). A block given back while the recycler is open
// waits on the list for the next object of that size, so that once the list has grown to the
// most objects alive at once, making and ending them calls no allocator; closing frees the list.
//
// Any thread: a short spin lock guards the list, held for a pointer swap, never around a call.
// Take and Give never block beyond it; Take allocates (memory manager) only when the list is
// empty, Give frees only when the recycler is closed, and allocates only when more blocks are
// free at once than ever before (the list's own array doubles). The list is an array of the
// free blocks' addresses, the last given on top: giving a block back writes none of its lines
// (a block given back at a voice's end is mostly out of the cache, and a store into it would
// hold up the next locked instruction until its line came), and the next Take gets the block
// whose lines were touched last. Free blocks are closed to AddressSanitizer.
#pragma once

#include <atomic>
#include <cstddef>

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "memory/VxMemoryMgr.h"

class VxBlockRecycler {
 public:
  // Blocks of in_uBlockSize bytes (at least a pointer) in memory category in_memId, aligned to
  // in_uAlign bytes when it is not 0 (the memory manager's default alignment otherwise).
  constexpr VxBlockRecycler(size_t in_uBlockSize, VxMemID in_memId, VxUInt32 in_uAlign = 0)
      : m_uBlockSize(in_uBlockSize < sizeof(void*) ? sizeof(void*) : in_uBlockSize), m_memId(in_memId),
        m_uAlign(in_uAlign) {}
  VxBlockRecycler(const VxBlockRecycler&) = delete;
  VxBlockRecycler& operator=(const VxBlockRecycler&) = delete;

  // A block of the recycler's size (from the list, else the memory manager; null when memory is
  // short). A request of another size or category goes to the memory manager as it is.
  void* Take(size_t in_uSize, VxMemID in_memId, const char* in_pszFile, VxUInt32 in_uLine);
  void* Take(const char* in_pszFile, VxUInt32 in_uLine) { return Take(m_uBlockSize, m_memId, in_pszFile, in_uLine); }
  // Gives back a block Take returned for the recycler's own size: onto the list while open,
  // else to the memory manager.
  void Give(void* in_p);
  // The counterpart of Take(size, category, ...) where the size is the recycler's: a block of
  // another category was never recycled and goes back to the memory manager.
  void Give(void* in_p, VxMemID in_memId);

  // Opens the list (opens nest: the list lives while any opener has not closed), makes its first
  // room (kFirstRoom blocks) and reserves in_uReserve blocks; VX_InsufficientMemory when the
  // blocks cannot be had (what was reserved stays; room that cannot be had is made later).
  // Allocates.
  VXRESULT Open(VxUInt32 in_uReserve = 0);
  // The last close frees every free block; blocks given back afterwards are freed at once.
  void Close();
  VxUInt32 FreeBlocks() const;  // for diagnostics and tests

 private:
  class Guard;
  static constexpr VxUInt32 kFirstRoom = 64;  // free blocks the list holds before it first grows
  // True when the block went onto the list (open); false: the caller frees it (closed, or the
  // list's array could not grow).
  bool Push(void* in_p);
  // Gives the list room for in_uCap free blocks unless it has that much or is closed: the array
  // is allocated outside the lock. False when it cannot be had.
  bool Grow(VxUInt32 in_uCap);

  void* Allocate(size_t in_uSize, VxMemID in_memId, const char* in_pszFile, VxUInt32 in_uLine) const;

  const size_t m_uBlockSize;
  const VxMemID m_memId;
  const VxUInt32 m_uAlign;
  // Guarded by m_lock: the free blocks, m_ppFree[m_uFree - 1] on top, room for m_uCap (owned,
  // memory manager, category m_memId).
  void** m_ppFree = nullptr;
  VxUInt32 m_uFree = 0;
  VxUInt32 m_uCap = 0;
  VxInt32 m_iOpen = 0;
  mutable std::atomic_flag m_lock = ATOMIC_FLAG_INIT;
};

// Recycled blocks of several sizes for one kind of object whose size follows its channels (filter
// memories, mix matrices): a request goes to the smallest class that holds it (64, 128, 256 or
// 512 bytes, 16-byte aligned), larger ones to the memory manager. The caller gives a block back
// with the size it asked for. Open and Close act on every class. Same threading and costs as
// VxBlockRecycler.
class VxSizeClassRecycler {
 public:
  explicit constexpr VxSizeClassRecycler(VxMemID in_memId)
      : m_memId(in_memId),
        m_classes{{64, in_memId, 16}, {128, in_memId, 16}, {256, in_memId, 16}, {512, in_memId, 16}} {}
  void* Take(size_t in_uSize, const char* in_pszFile, VxUInt32 in_uLine);
  void Give(void* in_p, size_t in_uSize);
  VXRESULT Open();
  void Close();
  VxUInt32 FreeBlocks() const;

 private:
  static constexpr VxUInt32 kClasses = 4;
  // The class of the size, or kClasses when none holds it.
  static VxUInt32 ClassOf(size_t in_uSize) {
    VxUInt32 c = 0;
    for (size_t u = 64; c < kClasses && in_uSize > u; u <<= 1) ++c;
    return c;
  }
  const VxMemID m_memId;
  VxBlockRecycler m_classes[kClasses];
};

// A base for a family of classes that are made with VxNew in T_MEMID and ended with a delete
// expression through the family's virtual destructor (voices' sources, codecs), so that a member
// that recycles its blocks (VxRecycledNew, brought in with `using`) gives them back, and every
// other member's block goes to the memory manager. A plain `new` of a member does not compile,
// so no block of the C++ heap can reach the memory manager.
template <VxMemID T_MEMID>
struct VxMemMgrNew {
  static void* operator new(size_t in_uSize, VxMemID in_memId, VxPoolNewKey, const char* in_pszFile,
                            VxUInt32 in_uLine) noexcept {
    return VX::MemoryMgr::dMalloc(in_memId, in_uSize, in_pszFile, in_uLine);
  }
  static void operator delete(void* in_p, VxMemID in_memId, VxPoolNewKey, const char*, VxUInt32) noexcept {
    VX::MemoryMgr::Free(in_memId, in_p);
  }
  static void operator delete(void* in_p, size_t) noexcept {
    if (in_p) VX::MemoryMgr::Free(T_MEMID, in_p);
  }
};

// A base that makes T's VxNew(category, T(...)) take its block from a recycler of T's size in
// T_MEMID (requests of another size or category go to the memory manager), and gives its
// owner the recycler to open, close and give blocks back to (T's VxDelete overload or Destroy
// runs the destructor, then Recycler().Give). A delete expression gives the block back too, and
// through a virtual destructor it is told the dynamic type's size: a derived class of another
// size (a test's scripted voice) inherits the operators and its blocks go to the memory manager
// in T_MEMID, so a whole family can be made with VxNew and ended with delete. Objects of T are
// made in T_MEMID only. Same costs as VxBlockRecycler.
template <class T, VxMemID T_MEMID>
struct VxRecycledNew {
  static VxBlockRecycler& Recycler() {
    static VxBlockRecycler s_recycler(sizeof(T), T_MEMID, alignof(T) > alignof(std::max_align_t) ? alignof(T) : 0);
    return s_recycler;
  }
  static void* operator new(size_t in_uSize, VxMemID in_memId, VxPoolNewKey, const char* in_pszFile,
                            VxUInt32 in_uLine) noexcept {
    return Recycler().Take(in_uSize, in_memId, in_pszFile, in_uLine);
  }
  // Only reached when a constructor fails: the block is new or was free, either way it goes back.
  static void operator delete(void* in_p, VxMemID in_memId, VxPoolNewKey, const char*, VxUInt32) noexcept {
    Recycler().Give(in_p, in_memId);
  }
  // A delete expression's (through a virtual destructor, of the dynamic type's size).
  static void operator delete(void* in_p, size_t in_uSize) noexcept {
    if (in_uSize == sizeof(T))
      Recycler().Give(in_p);
    else if (in_p)
      VX::MemoryMgr::Free(T_MEMID, in_p);
  }
};
