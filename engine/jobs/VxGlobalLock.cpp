/*
 * Implements a two-level lock: the frame holder keeps the outer lock, while each global-lock job
 * takes the job lock and records its thread. A critical scope compares that record with its own
 * thread to decide whether it needs the outer lock.
 */
#include "jobs/VxGlobalLock.h"

CVxGlobalLock::CVxGlobalLock() : m_owningThread(VX_NULL_THREAD), m_globalLockEngaged(false) {}

CVxGlobalLock::~CVxGlobalLock() {}

CVxGlobalLock& CVxGlobalLock::Instance() {
  // A function-local instance is constructed before its first use, even by code that runs
  // during static initialisation.
  static CVxGlobalLock s_lock;
  return s_lock;
}

bool CVxGlobalLock::CallerIsOwner() const {
  return __atomic_load_n(&m_owningThread, __ATOMIC_RELAXED) == VXPLATFORM::CurrentThread();
}

void CVxGlobalLock::Acquire() {
  m_outerLock.Lock();
  __atomic_store_n(&m_globalLockEngaged, true, __ATOMIC_RELAXED);
  // An owner still recorded at this point would be a job that outlived its frame.
  if (__atomic_load_n(&m_owningThread, __ATOMIC_RELAXED) != VX_NULL_THREAD)
    VX_ASSERT_MSG("m_owningThread == VX_NULL_THREAD");
}

void CVxGlobalLock::Release() {
  // Jobs have to end before the frame lets go, or a critical scope on another thread could run
  // beside one.
  if (__atomic_load_n(&m_owningThread, __ATOMIC_RELAXED) != VX_NULL_THREAD)
    VX_ASSERT_MSG("m_owningThread == VX_NULL_THREAD");
  __atomic_store_n(&m_globalLockEngaged, false, __ATOMIC_RELAXED);
  m_outerLock.Unlock();
}

void CVxGlobalLock::StartJob() {
  if (!IsEngaged()) VX_ASSERT_MSG("m_globalLockEngaged == true");
  m_jobLock.Lock();
  // Recorded only once the job lock is held, so it cannot overwrite the owner of a job still
  // running.
  __atomic_store_n(&m_owningThread, VXPLATFORM::CurrentThread(), __ATOMIC_RELAXED);
}

void CVxGlobalLock::EndJob() {
  // Cleared before the unlock: afterwards the next job may have recorded its thread, and this
  // store would wipe it.
  __atomic_store_n(&m_owningThread, VX_NULL_THREAD, __ATOMIC_RELAXED);
  m_jobLock.Unlock();
}

namespace VX {
namespace JobMgr {

void AcquireGlobalLock() { CVxGlobalLock::Instance().Acquire(); }
void ReleaseGlobalLock() { CVxGlobalLock::Instance().Release(); }

namespace Internal {
void StartJobWithGlobalLock() { CVxGlobalLock::Instance().StartJob(); }
void EndJobWithGlobalLock() { CVxGlobalLock::Instance().EndJob(); }
}  // namespace Internal

}  // namespace JobMgr
}  // namespace VX

CVxFunctionCritical::CVxFunctionCritical() : m_bLocked(false) {
  CVxGlobalLock& lock = CVxGlobalLock::Instance();
  // Waiting for the outer lock inside a job would deadlock if the frame that holds it is waiting
  // for that job.
  if (!lock.CallerIsOwner()) {
    lock.LockOuter();
    m_bLocked = true;
  }
}

CVxFunctionCritical::~CVxFunctionCritical() {
  if (m_bLocked) CVxGlobalLock::Instance().UnlockOuter();
}
