/*
 * Blocks circulate between their users and an array of free addresses: Take pops the top, Give
 * pushes through Push, and whatever the array cannot serve or hold goes to the memory manager. The
 * open count decides whether Push accepts a block, so Open raises it before reserving, and the
 * last Close detaches the whole array. The size-class recycler picks one of its block recyclers by
 * the requested size and forwards to it.
 */
#include "memory/VxBlockRecycler.h"

#include <cstring>

#include "memory/VxAsanPoison.h"
#include "memory/VxPrefetch.h"

class VxBlockRecycler::Guard {
 public:
  explicit Guard(std::atomic_flag& io_lock) : m_lock(io_lock) {
    // The acquire here pairs with the destructor's release, so a holder sees the previous holder's
    // list changes. The lock is not recursive: a thread taking it twice spins forever.
    while (m_lock.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~Guard() { m_lock.clear(std::memory_order_release); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  std::atomic_flag& m_lock;
};

void* VxBlockRecycler::Take(size_t in_uSize, VxMemID in_memId, const char* in_pszFile, VxUInt32 in_uLine) {
  if (in_uSize == m_uBlockSize && in_memId == m_memId) {
    void* p = nullptr;
    {
      Guard g(m_lock);
      if (m_uFree) {
        p = m_ppFree[--m_uFree];
        // The next Take's caller writes the block below: objects made by the hundred a second
        // (a continuous item's voice, its nodes, fades) find its first line cached.
        if (m_uFree) __builtin_prefetch(m_ppFree[m_uFree - 1], 1);
      }
    }
    if (p) {
      // Safe after unlocking, since the popped block now belongs to this thread alone.
      VX::Asan::Unpoison(p, m_uBlockSize);
      return p;
    }
  }
  return Allocate(in_uSize, in_memId, in_pszFile, in_uLine);
}

void* VxBlockRecycler::Allocate(size_t in_uSize, VxMemID in_memId, const char* in_pszFile, VxUInt32 in_uLine) const {
  return m_uAlign ? VX::MemoryMgr::dMalign(in_memId, in_uSize, m_uAlign, in_pszFile, in_uLine)
                  : VX::MemoryMgr::dMalloc(in_memId, in_uSize, in_pszFile, in_uLine);
}

bool VxBlockRecycler::Push(void* in_p) {
  for (;;) {
    VxUInt32 uCap = 0;
    {
      Guard g(m_lock);
      if (m_iOpen <= 0) return false;
      if (m_uFree < m_uCap) {
        // Poisoned before the lock is released; later, another thread could already have taken the
        // block and would find it closed.
        VX::Asan::Poison(in_p, m_uBlockSize);
        m_ppFree[m_uFree++] = in_p;
        return true;
      }
      uCap = m_uCap ? m_uCap * 2 : kFirstRoom;
    }
    // More blocks free than ever before: a larger array; another thread may have grown it
    // meanwhile, or closed the list.
    if (uCap == 0 || !Grow(uCap)) return false;  // (0: the count would overflow)
  }
}

// True also when nothing was installed, so Push loops and checks again. If two threads both grow
// from 64 to 128, the second finds the room there and frees its own array.
bool VxBlockRecycler::Grow(VxUInt32 in_uCap) {
  void** ppNew = static_cast<void**>(VX::MemoryMgr::dMalloc(m_memId, (size_t)in_uCap * sizeof(void*), __FILE__, __LINE__));
  if (!ppNew) return false;
  void** ppUnused = ppNew;
  {
    Guard g(m_lock);
    if (m_iOpen > 0 && m_uCap < in_uCap) {
      if (m_uFree) std::memcpy(ppNew, m_ppFree, (size_t)m_uFree * sizeof(void*));
      ppUnused = m_ppFree;
      m_ppFree = ppNew;
      m_uCap = in_uCap;
    }
  }
  if (ppUnused) VX::MemoryMgr::Free(m_memId, ppUnused);
  return true;
}

void VxBlockRecycler::Give(void* in_p) {
  if (in_p && !Push(in_p)) VX::MemoryMgr::Free(m_memId, in_p);
}

void VxBlockRecycler::Give(void* in_p, VxMemID in_memId) {
  if (in_memId == m_memId)
    Give(in_p);
  else if (in_p)
    VX::MemoryMgr::Free(in_memId, in_p);
}

VXRESULT VxBlockRecycler::Open(VxUInt32 in_uReserve) {
  bool bNoRoom = false;
  {
    Guard g(m_lock);
    ++m_iOpen;
    bNoRoom = m_uCap == 0;
  }
  // The list's first room, so that the first blocks given back (a voice's end, on the audio
  // thread) allocate nothing; without it the list makes its room when a block comes.
  if (bNoRoom) Grow(kFirstRoom);
  for (VxUInt32 i = 0; i < in_uReserve; ++i) {
    // Allocate, not Take, which would pop the block just reserved. On failure the recycler stays
    // open, so a Close is still due.
    void* p = Allocate(m_uBlockSize, m_memId, __FILE__, __LINE__);
    if (!p) return VX_InsufficientMemory;
    Give(p);
  }
  return VX_Success;
}

void VxBlockRecycler::Close() {
  void** ppList = nullptr;
  VxUInt32 uCount = 0;
  {
    Guard g(m_lock);
    if (m_iOpen > 0) --m_iOpen;
    if (m_iOpen == 0) {
      ppList = m_ppFree;
      uCount = m_uFree;
      m_ppFree = nullptr;
      m_uFree = 0;
      // Zero room makes a later Open build the first array again.
      m_uCap = 0;
    }
  }
  for (VxUInt32 i = 0; i < uCount; ++i) {
    VX::Asan::Unpoison(ppList[i], m_uBlockSize);
    VX::MemoryMgr::Free(m_memId, ppList[i]);
  }
  if (ppList) VX::MemoryMgr::Free(m_memId, ppList);
}

VxUInt32 VxBlockRecycler::FreeBlocks() const {
  Guard g(m_lock);
  return m_uFree;
}

void* VxSizeClassRecycler::Take(size_t in_uSize, const char* in_pszFile, VxUInt32 in_uLine) {
  // For example, 100 bytes exceed 64 but fit 128, giving class 1; 513 bytes give kClasses and
  // bypass the lists.
  const VxUInt32 c = ClassOf(in_uSize);
  if (c < kClasses) return m_classes[c].Take(in_pszFile, in_uLine);
  return VX::MemoryMgr::dMalign(m_memId, in_uSize, 16, in_pszFile, in_uLine);
}

void VxSizeClassRecycler::Give(void* in_p, size_t in_uSize) {
  // The size alone selects the list: a 100-byte request given back as 200 would put a 128-byte
  // block among the 256-byte ones.
  const VxUInt32 c = ClassOf(in_uSize);
  if (c < kClasses)
    m_classes[c].Give(in_p);
  else if (in_p)
    VX::MemoryMgr::Free(m_memId, in_p);
}

VXRESULT VxSizeClassRecycler::Open() {
  // The result can be ignored: with no reserve, a class's Open returns success.
  for (VxBlockRecycler& r : m_classes) r.Open();
  return VX_Success;
}

void VxSizeClassRecycler::Close() {
  for (VxBlockRecycler& r : m_classes) r.Close();
}

VxUInt32 VxSizeClassRecycler::FreeBlocks() const {
  VxUInt32 u = 0;
  // Each class is locked in turn, so the sum is no snapshot while other threads run.
  for (const VxBlockRecycler& r : m_classes) u += r.FreeBlocks();
  return u;
}
