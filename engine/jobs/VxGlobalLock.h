// The engine's global lock: serialises engine state between the audio thread's frame, the bank
// thread and callers that need a synchronous answer.
//
// The frame holder takes the outer lock for the whole frame (AcquireGlobalLock). Jobs of that
// frame that touch engine state run between StartJobWithGlobalLock and EndJobWithGlobalLock,
// which take an inner job lock and mark the running thread as the owner; a CVxFunctionCritical
// scope on the owner thread then takes nothing, while on any other thread it takes the outer
// lock and so waits for the frame to end. Lock order: outer lock, then job lock.
#pragma once

#include "base/VxPlatform.h"

class CVxGlobalLock {
 public:
  CVxGlobalLock();
  ~CVxGlobalLock();
  CVxGlobalLock(const CVxGlobalLock&) = delete;
  CVxGlobalLock& operator=(const CVxGlobalLock&) = delete;

  // The one instance of the process (created on first use, destroyed at exit).
  static CVxGlobalLock& Instance();

  void Acquire();   // blocks until every other holder has left
  void Release();
  void StartJob();  // blocks until the previous global-lock job has ended
  void EndJob();

  // True when the calling thread is running a global-lock job. Lock-free.
  bool CallerIsOwner() const;

  void LockOuter() { m_outerLock.Lock(); }
  void UnlockOuter() { m_outerLock.Unlock(); }
  bool IsEngaged() const { return __atomic_load_n(&m_globalLockEngaged, __ATOMIC_RELAXED); }

 private:
  CVxLock m_outerLock;  // recursive
  CVxLock m_jobLock;    // recursive
  // Written only under the job lock; read by any thread without it. A thread can only find its
  // own handle here while it is itself the owner, so a relaxed atomic read is enough.
  VxThread m_owningThread;
  bool m_globalLockEngaged;  // written under the outer lock; atomic for the assertion's read
};

namespace VX {
namespace JobMgr {

// Taken by the frame holder (the audio manager) around a whole frame: locks the outer lock,
// waiting for any thread inside a CVxFunctionCritical scope to leave it. Blocks.
void AcquireGlobalLock();
// Ends the frame's hold on the outer lock. Called on the thread that acquired it.
void ReleaseGlobalLock();

namespace Internal {
// The job manager runs the callable of every job built with ThenWithGlobalLock between these
// two calls, on whatever thread runs the job: the job lock makes such jobs run one at a time,
// and while the callable runs the thread is the lock's owner, so engine code under
// CVxFunctionCritical takes nothing. Start blocks while another global-lock job runs.
void StartJobWithGlobalLock();
void EndJobWithGlobalLock();
}  // namespace Internal

}  // namespace JobMgr
}  // namespace VX

// Scope that holds the global lock: takes the outer lock unless the calling thread runs the
// current global-lock job. Blocks while a frame (or another thread's scope) holds the lock;
// nested scopes on one thread are allowed (the outer lock is recursive).
class CVxFunctionCritical {
 public:
  CVxFunctionCritical();
  ~CVxFunctionCritical();
  CVxFunctionCritical(const CVxFunctionCritical&) = delete;
  CVxFunctionCritical& operator=(const CVxFunctionCritical&) = delete;

 private:
  // Whether the constructor took the outer lock, so that the destructor releases exactly that,
  // even if the thread's ownership changed in between.
  bool m_bLocked;
};
