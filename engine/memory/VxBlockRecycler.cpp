#include "memory/VxBlockRecycler.h"

#include "memory/VxAsanPoison.h"
#include "memory/VxPrefetch.h"

class VxBlockRecycler::Guard {
 public:
  explicit Guard(std::atomic_flag& io_lock) : m_lock(io_lock) {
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
    FreeBlock* p = nullptr;
    {
      Guard g(m_lock);
      p = m_pFree;
      if (p) {
        m_pFree = p->pNext;
        --m_uFree;
        // The next Take reads the new head's link and its caller writes the block: objects made
        // by the hundred a second (a continuous item's voice, its nodes, fades) find it cached.
        if (m_pFree) __builtin_prefetch(m_pFree, 1);
      }
    }
    if (p) {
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
  Guard g(m_lock);
  if (m_iOpen <= 0) return false;
  FreeBlock* p = static_cast<FreeBlock*>(in_p);
  // A free block is closed but for its link. Each block is a system allocation of its own, and
  // the leak checker does not follow a pointer kept in closed memory: a closed link would hide
  // every block behind it, and a list that is still open would be reported as leaking them.
  VX::Asan::Poison(reinterpret_cast<char*>(p) + sizeof(FreeBlock), m_uBlockSize - sizeof(FreeBlock));
  p->pNext = m_pFree;
  m_pFree = p;
  ++m_uFree;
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
  {
    Guard g(m_lock);
    ++m_iOpen;
  }
  for (VxUInt32 i = 0; i < in_uReserve; ++i) {
    void* p = Allocate(m_uBlockSize, m_memId, __FILE__, __LINE__);
    if (!p) return VX_InsufficientMemory;
    Give(p);
  }
  return VX_Success;
}

void VxBlockRecycler::Close() {
  FreeBlock* pList = nullptr;
  {
    Guard g(m_lock);
    if (m_iOpen > 0) --m_iOpen;
    if (m_iOpen == 0) {
      pList = m_pFree;
      m_pFree = nullptr;
      m_uFree = 0;
    }
  }
  while (pList) {
    VX::Asan::Unpoison(pList, m_uBlockSize);
    FreeBlock* pNext = pList->pNext;
    VX::MemoryMgr::Free(m_memId, pList);
    pList = pNext;
  }
}

VxUInt32 VxBlockRecycler::FreeBlocks() const {
  Guard g(m_lock);
  return m_uFree;
}

void* VxSizeClassRecycler::Take(size_t in_uSize, const char* in_pszFile, VxUInt32 in_uLine) {
  const VxUInt32 c = ClassOf(in_uSize);
  if (c < kClasses) return m_classes[c].Take(in_pszFile, in_uLine);
  return VX::MemoryMgr::dMalign(m_memId, in_uSize, 16, in_pszFile, in_uLine);
}

void VxSizeClassRecycler::Give(void* in_p, size_t in_uSize) {
  const VxUInt32 c = ClassOf(in_uSize);
  if (c < kClasses)
    m_classes[c].Give(in_p);
  else if (in_p)
    VX::MemoryMgr::Free(m_memId, in_p);
}

VXRESULT VxSizeClassRecycler::Open() {
  for (VxBlockRecycler& r : m_classes) r.Open();
  return VX_Success;
}

void VxSizeClassRecycler::Close() {
  for (VxBlockRecycler& r : m_classes) r.Close();
}

VxUInt32 VxSizeClassRecycler::FreeBlocks() const {
  VxUInt32 u = 0;
  for (const VxBlockRecycler& r : m_classes) u += r.FreeBlocks();
  return u;
}
