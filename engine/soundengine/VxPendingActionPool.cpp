// The free list of pending-action entries. Blocks are plain memory of the entry's size in
// category 0; a free block holds the link to the next one. Opened once per manager that called
// OpenPool, so the list lives while any manager does.
#include <atomic>

#include "memory/VxAsanPoison.h"
#include "soundengine/VxPendingAction.h"

namespace {

struct FreeBlock {
  FreeBlock* pNext;
};
static_assert(sizeof(VxPendingAction) >= sizeof(FreeBlock), "a free block holds its link");

// Guarded by s_lock (held for a few instructions, never around a call).
FreeBlock* s_pFree = nullptr;
VxUInt32 s_uFree = 0;
VxInt32 s_iOpen = 0;
std::atomic_flag s_lock = ATOMIC_FLAG_INIT;

struct SpinGuard {
  SpinGuard() {
    while (s_lock.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~SpinGuard() { s_lock.clear(std::memory_order_release); }
};

void* TakeBlock() {
  SpinGuard g;
  FreeBlock* p = s_pFree;
  if (p) {
    s_pFree = p->pNext;
    --s_uFree;
    VX::Asan::Unpoison(p, sizeof(VxPendingAction));
  }
  return p;
}

// True when the block went back to the list (open); false: the caller frees it.
bool GiveBlock(void* in_p) {
  SpinGuard g;
  if (s_iOpen <= 0) return false;
  FreeBlock* p = static_cast<FreeBlock*>(in_p);
  // A free entry is closed but for its link. Each entry is a system allocation of its own, and
  // the leak checker does not follow a pointer kept in closed memory: a closed link would hide
  // every entry behind it, and a pool that is still open would be reported as leaking them.
  VX::Asan::Poison(reinterpret_cast<char*>(p) + sizeof(FreeBlock), sizeof(VxPendingAction) - sizeof(FreeBlock));
  p->pNext = s_pFree;
  s_pFree = p;
  ++s_uFree;
  return true;
}

}  // namespace

void* VxPendingAction::operator new(size_t in_uSize, VxMemID in_memId, VxPoolNewKey, const char* in_pszFile,
                                    VxUInt32 in_uLine) noexcept {
  if (in_uSize == sizeof(VxPendingAction) && in_memId == VxMemID_Object) {
    if (void* p = TakeBlock()) return p;
  }
  return VX::MemoryMgr::dMalloc(in_memId, in_uSize, in_pszFile, in_uLine);
}

void VxPendingAction::operator delete(void* in_p, VxMemID in_memId, VxPoolNewKey, const char*, VxUInt32) noexcept {
  // Only reached when a constructor fails: the block is new or was free, either way it goes back.
  if (in_p && (in_memId != VxMemID_Object || !GiveBlock(in_p))) VX::MemoryMgr::Free(in_memId, in_p);
}

void VxPendingAction::operator delete(void* in_p) noexcept {
  if (in_p && !GiveBlock(in_p)) VX::MemoryMgr::Free(VxMemID_Object, in_p);
}

void VxPendingAction::Destroy(VxPendingAction* in_pEntry) {
  if (!in_pEntry) return;
  in_pEntry->~VxPendingAction();
  if (!GiveBlock(in_pEntry)) VX::MemoryMgr::Free(VxMemID_Object, in_pEntry);
}

VXRESULT VxPendingAction::OpenPool(VxUInt32 in_uReserve) {
  {
    SpinGuard g;
    ++s_iOpen;
  }
  for (VxUInt32 i = 0; i < in_uReserve; ++i) {
    void* p = VxAlloc(VxMemID_Object, sizeof(VxPendingAction));
    if (!p) return VX_InsufficientMemory;
    if (!GiveBlock(p)) VX::MemoryMgr::Free(VxMemID_Object, p);
  }
  return VX_Success;
}

void VxPendingAction::ClosePool() {
  FreeBlock* pList = nullptr;
  {
    SpinGuard g;
    if (s_iOpen > 0) --s_iOpen;
    if (s_iOpen == 0) {
      pList = s_pFree;
      s_pFree = nullptr;
      s_uFree = 0;
    }
  }
  while (pList) {
    FreeBlock* pNext = pList->pNext;
    VX::Asan::Unpoison(pList, sizeof(VxPendingAction));
    VX::MemoryMgr::Free(VxMemID_Object, pList);
    pList = pNext;
  }
}

VxUInt32 VxPendingAction::FreeBlocks() {
  SpinGuard g;
  return s_uFree;
}
