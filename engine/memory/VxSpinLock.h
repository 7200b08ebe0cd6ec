// VX::MemoryMgr::CVxSpinLock: the recursive lock guarding the shared heap. A contended Lock spins
// for about 10 microseconds, then sleeps on a semaphore until Unlock hands the lock over.
#pragma once

#include "base/VxPlatform.h"

namespace VX {
namespace MemoryMgr {

class CVxSpinLock {
 public:
  // Creates the semaphore (allocates an OS object once).
  CVxSpinLock();
  ~CVxSpinLock();
  CVxSpinLock(const CVxSpinLock&) = delete;
  CVxSpinLock& operator=(const CVxSpinLock&) = delete;

  // Never blocks: true when the lock is now held by the caller (free, or already the caller's).
  bool TryLock();
  // Blocks: spins briefly, then waits on the semaphore. Recursive.
  void Lock();
  // Releases one level; at the last level hands the lock to one waiter, if any.
  void Unlock();

 private:
  void MarkAcquisition();
  VxThreadID LockedThread() const { return __atomic_load_n(&m_lockedThread, __ATOMIC_ACQUIRE); }

  // -1 free, 0 held; each further holding level or waiter adds 1.
  volatile VxInt32 m_lockCount;
  VxInt32 m_lockDepth;  // recursion depth, touched only by the owner
  VxSemaphore m_semaphore;  // owned; waiters sleep on it
  VxThreadID m_lockedThread;  // the owner, or VX_NULL_THREAD
};

}  // namespace MemoryMgr
}  // namespace VX
