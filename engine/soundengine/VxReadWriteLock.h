// VxReadWriteLock: the lock of one object-index category. Readers pass with one compare-and-swap
// while no writer is inside; a writer excludes other writers with a recursive mutex, waits for the
// readers already inside, and may read- and write-lock again on its own thread.
#pragma once

#include "base/VxPlatform.h"
#include "base/VxTypes.h"

class VxReadWriteLock {
 public:
  VxReadWriteLock();
  ~VxReadWriteLock();
  VxReadWriteLock(const VxReadWriteLock&) = delete;
  VxReadWriteLock& operator=(const VxReadWriteLock&) = delete;

  // Lock-free while no writer holds the lock; blocks on the mutex while one does.
  void ReadLock();
  // Lock-free; signals a waiting writer when this was the last reader.
  void ReadUnlock();
  // Blocks until other writers and the readers inside have left (spins, then waits).
  void WriteLock();
  void WriteUnlock();
  // True on the thread that holds the write lock. Lock-free.
  bool IsWriteLocked() const;

  // Above 0: readers inside; 0: free; below 0: write nesting depth (negated). For diagnostics.
  VxInt32 GetState() const { return __atomic_load_n(&m_iState, __ATOMIC_SEQ_CST); }

  class AutoReadLock {
   public:
    explicit AutoReadLock(VxReadWriteLock& in_lock) : m_lock(in_lock) { m_lock.ReadLock(); }
    ~AutoReadLock() { m_lock.ReadUnlock(); }
    AutoReadLock(const AutoReadLock&) = delete;
    AutoReadLock& operator=(const AutoReadLock&) = delete;

   private:
    VxReadWriteLock& m_lock;
  };
  class AutoWriteLock {
   public:
    explicit AutoWriteLock(VxReadWriteLock& in_lock) : m_lock(in_lock) { m_lock.WriteLock(); }
    ~AutoWriteLock() { m_lock.WriteUnlock(); }
    AutoWriteLock(const AutoWriteLock&) = delete;
    AutoWriteLock& operator=(const AutoWriteLock&) = delete;

   private:
    VxReadWriteLock& m_lock;
  };

 private:
  volatile VxInt32 m_iState;
  VxThread m_ownerThread;  // written by the writer under the mutex; read lock-free by IsWriteLocked
  CVxLock m_mutex;         // recursive
  volatile VxInt32 m_iWaitingWriters;
  VxEvent m_readersGone;
};
