/*
 * Keeps a whole reader-writer lock in one signed counter: readers raise it by compare-and-swap,
 * and a writer takes it below zero while holding a recursive mutex. A reader that meets a negative
 * count falls back to the mutex. Each unlock must come from the thread that took the lock, since a
 * nested read owns a mutex level and not a count.
 */
#include "soundengine/VxReadWriteLock.h"

VxReadWriteLock::VxReadWriteLock() : m_iState(0), m_ownerThread(VX_NULL_THREAD), m_iWaitingWriters(0), m_readersGone(nullptr) {
  VXPLATFORM::VxCreateEvent(m_readersGone);
}

VxReadWriteLock::~VxReadWriteLock() { VXPLATFORM::VxDestroyEvent(m_readersGone); }

void VxReadWriteLock::ReadLock() {
  for (;;) {
    VxInt32 iState = VXPLATFORM::VxAtomicLoad32(&m_iState);
    if (iState >= 0) {
      if (VXPLATFORM::VxAtomicCas32(&m_iState, iState + 1, iState)) return;
      continue;
    }
    // A writer is inside: queue behind it on the mutex. The writer itself gets in at once
    // (recursive mutex) and keeps the mutex until its matching ReadUnlock.
    m_mutex.Lock();
    // Still negative with the mutex in hand means that this thread is the writer. Otherwise the
    // writer left while we waited, and the loop tries the counter again.
    if (VXPLATFORM::VxAtomicLoad32(&m_iState) < 0) return;
    m_mutex.Unlock();
  }
}

void VxReadWriteLock::ReadUnlock() {
  for (;;) {
    VxInt32 iState = VXPLATFORM::VxAtomicLoad32(&m_iState);
    if (iState >= 0) {
      VX_ASSERT(iState > 0);
      if (iState <= 0) return;  // unbalanced unlock: leave the state alone
      if (VXPLATFORM::VxAtomicCas32(&m_iState, iState - 1, iState)) {
        if (iState == 1 && VXPLATFORM::VxAtomicLoad32(&m_iWaitingWriters) > 0) VXPLATFORM::VxSignalEvent(m_readersGone);
        return;
      }
      continue;
    }
    // A read nested in this thread's own write section.
    m_mutex.Unlock();
    return;
  }
}

void VxReadWriteLock::WriteLock() {
  m_mutex.Lock();
  for (;;) {
    VxInt32 iState = VXPLATFORM::VxAtomicLoad32(&m_iState);
    if (iState <= 0) {
      if (VXPLATFORM::VxAtomicCas32(&m_iState, iState - 1, iState)) break;
      continue;
    }
    VXPLATFORM::VxLimitedSpinForZero(&m_iState);
    VXPLATFORM::VxAtomicInc32(&m_iWaitingWriters);
    // The waiter is announced before the state is read again: a last reader leaving meanwhile
    // either sees the waiter and signals, or has already brought the state to 0.
    if (VXPLATFORM::VxAtomicLoad32(&m_iState) != 0) VXPLATFORM::VxWaitForEvent(m_readersGone);
    VXPLATFORM::VxAtomicDec32(&m_iWaitingWriters);
  }
  __atomic_store_n(&m_ownerThread, pthread_self(), __ATOMIC_RELAXED);
}

void VxReadWriteLock::WriteUnlock() {
  // Depth -2 becomes -1 and keeps the owner; -1 becomes 0 and clears it, still under the mutex.
  const VxInt32 newLockState = VXPLATFORM::VxAtomicInc32(&m_iState);
  if (newLockState == 0) __atomic_store_n(&m_ownerThread, VX_NULL_THREAD, __ATOMIC_RELAXED);
  VX_ASSERT(newLockState <= 0);
  m_mutex.Unlock();
}

bool VxReadWriteLock::IsWriteLocked() const {
  const VxThread owner = __atomic_load_n(&m_ownerThread, __ATOMIC_RELAXED);
  return owner != VX_NULL_THREAD && pthread_equal(owner, pthread_self()) && __atomic_load_n(&m_iState, __ATOMIC_SEQ_CST) < 0;
}
