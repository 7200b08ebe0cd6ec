#include "memory/VxSpinLock.h"

namespace VX {
namespace MemoryMgr {

CVxSpinLock::CVxSpinLock() : m_lockCount(-1), m_lockDepth(0), m_semaphore(nullptr), m_lockedThread(VX_NULL_THREAD) {
  VXPLATFORM::VxCreateSemaphore(&m_semaphore, 0);
}

CVxSpinLock::~CVxSpinLock() {
  if (m_semaphore) VXPLATFORM::VxDestroySemaphore(m_semaphore);
}

void CVxSpinLock::MarkAcquisition() {
  const VxThreadID self = VXPLATFORM::CurrentThread();
  const VxThreadID owner = LockedThread();
  VX_ASSERT(owner == VX_NULL_THREAD || owner == self);
  __atomic_store_n(&m_lockedThread, self, __ATOMIC_RELEASE);
  ++m_lockDepth;
}

bool CVxSpinLock::TryLock() {
  if (VXPLATFORM::VxAtomicCas32(&m_lockCount, 0, -1)) {
    MarkAcquisition();
    return true;
  }
  // Only the owner itself can find its own ID here, so this test needs no lock.
  if (LockedThread() == VXPLATFORM::CurrentThread()) {
    MarkAcquisition();
    VXPLATFORM::VxAtomicInc32(&m_lockCount);
    return true;
  }
  return false;
}

void CVxSpinLock::Lock() {
  if (TryLock()) return;
  if (!m_semaphore) {
    // No semaphore could be created: nobody ever queues, so the lock is taken by spinning only.
    while (!VXPLATFORM::VxLimitedSpinToAcquire(&m_lockCount, 0, -1)) {
    }
  } else if (!VXPLATFORM::VxLimitedSpinToAcquire(&m_lockCount, 0, -1)) {
    // Queue as a waiter. A result of 0 means the lock was freed in between and is now ours;
    // otherwise the owner's last Unlock releases the semaphore once for us.
    if (VXPLATFORM::VxAtomicInc32(&m_lockCount) != 0) VXPLATFORM::VxWaitForSemaphore(m_semaphore);
  }
  MarkAcquisition();
}

void CVxSpinLock::Unlock() {
  if (LockedThread() != VXPLATFORM::CurrentThread()) {
    VX_ASSERT_MSG("m_lockedThread == VXPLATFORM::CurrentThread()");
    return;  // not ours: changing anything would corrupt the owner's state
  }
  --m_lockDepth;
  if (m_lockDepth < 0) {
    VX_ASSERT_MSG("Unlock was called without matching Lock");
    m_lockDepth = 0;
    return;
  }
  if (m_lockDepth > 0) {
    VXPLATFORM::VxAtomicDec32(&m_lockCount);
    return;
  }
  __atomic_store_n(&m_lockedThread, VX_NULL_THREAD, __ATOMIC_RELEASE);
  if (VXPLATFORM::VxAtomicDec32(&m_lockCount) >= 0) VXPLATFORM::VxReleaseSemaphore(m_semaphore, 1);
}

}  // namespace MemoryMgr
}  // namespace VX
