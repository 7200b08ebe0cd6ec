#include "memory/VxBlockRecycler.h"

#include <cstring>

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

namespace {
constexpr std::memory_order kRelaxed = std::memory_order_relaxed;
std::atomic<VxUInt64> g_uNextThread{1};
thread_local VxUInt64 t_uThread = 0;

// This thread's number for stash ownership: never 0, never reused (a thread that ends leaves
// no number another thread could take for its own).
inline VxUInt64 ThisThread() {
  VxUInt64 u = t_uThread;
  if (!u) u = t_uThread = g_uNextThread.fetch_add(1, kRelaxed);
  return u;
}
}  // namespace

// The stashes a thread owns, handed back when it ends.
class VxBlockRecycler::Owned {
 public:
  static constexpr VxUInt32 kMax = 64;
  ~Owned() {
    while (m_uCount) m_pOwned[m_uCount - 1]->ReleaseOwnStash();
  }
  bool Add(VxBlockRecycler* in_p) {
    if (m_uCount == kMax) return false;
    m_pOwned[m_uCount++] = in_p;
    return true;
  }
  void Remove(VxBlockRecycler* in_p) {
    for (VxUInt32 i = 0; i < m_uCount; ++i)
      if (m_pOwned[i] == in_p) {
        m_pOwned[i] = m_pOwned[--m_uCount];
        return;
      }
  }

 private:
  VxBlockRecycler* m_pOwned[kMax] = {};
  VxUInt32 m_uCount = 0;
};

// This thread's list: made on first use, ended (its stashes handed back) when the thread ends.
VxBlockRecycler::Owned& VxBlockRecycler::ThisThreadsOwned() {
  static thread_local Owned s_owned;
  return s_owned;
}

VxBlockRecycler::~VxBlockRecycler() { ReleaseOwnStash(); }

void VxBlockRecycler::ReleaseOwnStash() {
  if (Stash* pStash = OwnStash(ThisThread())) ReleaseStash(*pStash);
}

void VxBlockRecycler::CountLockedCall(VxUInt64 in_uThread) {
  Stash* pFree = OwnStash(0);
  if (!pFree || m_iOpen.load(kRelaxed) <= 0) return;
  if (m_uLastThread != in_uThread) {
    m_uLastThread = in_uThread;
    m_uRun = 1;
    return;
  }
  if (++m_uRun < kClaimRun) return;
  m_uRun = 0;
  if (ThisThreadsOwned().Add(this)) OwnerOf(*pFree).store(in_uThread, kRelaxed);
}

void VxBlockRecycler::ReleaseStash(Stash& io_s) {
  void* pStash[kStash];
  const VxUInt32 uCount = CountOf(io_s).load(kRelaxed);
  for (VxUInt32 i = 0; i < uCount; ++i) pStash[i] = io_s.pBlocks[i];
  CountOf(io_s).store(0, kRelaxed);
  {
    Guard g(m_lock);
    OwnerOf(io_s).store(0, kRelaxed);
    m_uLastThread = 0;
    m_uRun = 0;
  }
  ThisThreadsOwned().Remove(this);
  // Oldest first, so that the list keeps the last given on top.
  for (VxUInt32 i = 0; i < uCount; ++i) {
    VX::Asan::Unpoison(pStash[i], m_uBlockSize);
    Give(pStash[i]);
  }
}

void* VxBlockRecycler::TakeStashed(Stash& io_s) {
  if (m_iOpen.load(kRelaxed) <= 0) {
    ReleaseStash(io_s);
    return nullptr;
  }
  VxUInt32 n = CountOf(io_s).load(kRelaxed);
  if (!n) {
    // Refill: the list's top kBatch blocks, its topmost on the stash's top.
    Guard g(m_lock);
    n = m_uFree < kBatch ? m_uFree : kBatch;
    m_uFree -= n;
    if (n) std::memcpy(io_s.pBlocks, m_ppFree + m_uFree, (size_t)n * sizeof(void*));
  }
  if (!n) return nullptr;
  void* p = io_s.pBlocks[--n];
  CountOf(io_s).store(n, kRelaxed);
  if (n) __builtin_prefetch(io_s.pBlocks[n - 1], 1);
  return p;
}

bool VxBlockRecycler::GiveStashed(Stash& io_s, void* in_p) {
  if (m_iOpen.load(kRelaxed) <= 0) {
    ReleaseStash(io_s);
    return false;
  }
  VxUInt32 n = CountOf(io_s).load(kRelaxed);
  if (n == kStash) {
    // Spill the oldest kBatch onto the list's top, in their order.
    for (;;) {
      VxUInt32 uCap = 0;
      {
        Guard g(m_lock);
        if (m_iOpen.load(kRelaxed) <= 0) break;
        if (m_uCap - m_uFree >= kBatch) {
          std::memcpy(m_ppFree + m_uFree, io_s.pBlocks, kBatch * sizeof(void*));
          m_uFree += kBatch;
          n -= kBatch;
          break;
        }
        uCap = m_uCap ? m_uCap * 2 : kFirstRoom;
      }
      if (uCap == 0 || !Grow(uCap)) return false;
    }
    if (n == kStash) {  // closed meanwhile
      ReleaseStash(io_s);
      return false;
    }
    std::memmove(io_s.pBlocks, io_s.pBlocks + kBatch, (size_t)n * sizeof(void*));
  }
  VX::Asan::Poison(in_p, m_uBlockSize);
  io_s.pBlocks[n] = in_p;
  CountOf(io_s).store(n + 1, kRelaxed);
  return true;
}

void* VxBlockRecycler::Take(size_t in_uSize, VxMemID in_memId, const char* in_pszFile, VxUInt32 in_uLine) {
  if (in_uSize == m_uBlockSize && in_memId == m_memId) {
    const VxUInt64 uThread = ThisThread();
    void* p = nullptr;
    if (Stash* pStash = OwnStash(uThread)) {
      p = TakeStashed(*pStash);
    } else {
      Guard g(m_lock);
      CountLockedCall(uThread);
      if (m_uFree) {
        p = m_ppFree[--m_uFree];
        // The next Take's caller writes the block below: objects made by the hundred a second
        // (a continuous item's voice, its nodes, fades) find its first line cached.
        if (m_uFree) __builtin_prefetch(m_ppFree[m_uFree - 1], 1);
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
  const VxUInt64 uThread = ThisThread();
  if (Stash* pStash = OwnStash(uThread)) return GiveStashed(*pStash, in_p);
  for (;;) {
    VxUInt32 uCap = 0;
    {
      Guard g(m_lock);
      if (m_iOpen.load(kRelaxed) <= 0) return false;
      if (m_uFree < m_uCap) {
        CountLockedCall(uThread);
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

bool VxBlockRecycler::Grow(VxUInt32 in_uCap) {
  void** ppNew = static_cast<void**>(VX::MemoryMgr::dMalloc(m_memId, (size_t)in_uCap * sizeof(void*), __FILE__, __LINE__));
  if (!ppNew) return false;
  void** ppUnused = ppNew;
  {
    Guard g(m_lock);
    if (m_iOpen.load(kRelaxed) > 0 && m_uCap < in_uCap) {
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
    m_iOpen.store(m_iOpen.load(kRelaxed) + 1, kRelaxed);
    bNoRoom = m_uCap == 0;
  }
  // The list's first room, so that the first blocks given back (a voice's end, on the audio
  // thread) allocate nothing; without it the list makes its room when a block comes.
  if (bNoRoom) Grow(kFirstRoom);
  for (VxUInt32 i = 0; i < in_uReserve; ++i) {
    void* p = Allocate(m_uBlockSize, m_memId, __FILE__, __LINE__);
    if (!p) return VX_InsufficientMemory;
    Give(p);
  }
  return VX_Success;
}

void VxBlockRecycler::Close() {
  void** ppList = nullptr;
  VxUInt32 uCount = 0;
  bool bLast = false;
  {
    Guard g(m_lock);
    const VxInt32 iOpen = m_iOpen.load(kRelaxed);
    if (iOpen > 0) m_iOpen.store(iOpen - 1, kRelaxed);
    if (iOpen <= 1) {
      bLast = true;
      ppList = m_ppFree;
      uCount = m_uFree;
      m_ppFree = nullptr;
      m_uFree = 0;
      m_uCap = 0;
    }
  }
  // This thread's stash goes with the list (closed now: its blocks are freed); another thread's
  // is handed back by that thread (its next call, or its end).
  if (bLast) ReleaseOwnStash();
  for (VxUInt32 i = 0; i < uCount; ++i) {
    VX::Asan::Unpoison(ppList[i], m_uBlockSize);
    VX::MemoryMgr::Free(m_memId, ppList[i]);
  }
  if (ppList) VX::MemoryMgr::Free(m_memId, ppList);
}

VxUInt32 VxBlockRecycler::FreeBlocks() const {
  Guard g(m_lock);
  return m_uFree + StashedBlocks();
}

VxUInt32 VxBlockRecycler::StashedBlocks() const {
  VxUInt32 u = 0;
  for (const std::atomic<VxUInt32>& uCount : m_uCounts) u += uCount.load(kRelaxed);
  return u;
}

void* VxSizeClassRecycler::Take(size_t in_uSize, const char* in_pszFile, VxUInt32 in_uLine) {
  const VxUInt32 c = ClassOf(in_uSize);
  if (c < kClasses) return Class(c).Take(in_pszFile, in_uLine);
  return VX::MemoryMgr::dMalign(m_memId, in_uSize, 16, in_pszFile, in_uLine);
}

void VxSizeClassRecycler::Give(void* in_p, size_t in_uSize) {
  const VxUInt32 c = ClassOf(in_uSize);
  if (c < kClasses)
    Class(c).Give(in_p);
  else if (in_p)
    VX::MemoryMgr::Free(m_memId, in_p);
}

VXRESULT VxSizeClassRecycler::Open() {
  for (VxUInt32 c = 0; c < kClasses; ++c) Class(c).Open();
  return VX_Success;
}

void VxSizeClassRecycler::Close() {
  for (VxUInt32 c = 0; c < kClasses; ++c) Class(c).Close();
}

VxUInt32 VxSizeClassRecycler::FreeBlocks() const {
  VxUInt32 u = 0;
  for (VxUInt32 c = 0; c < kClasses; ++c) u += Class(c).FreeBlocks();
  return u;
}
