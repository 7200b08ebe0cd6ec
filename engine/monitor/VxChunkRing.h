// VxChunkRing: the byte ring that holds the monitor's queue of items. Writers on any thread
// reserve a contiguous chunk, fill it in place and publish it; one reader reads the chunks in
// place, in order, and releases them. A chunk never straddles the end of the buffer: one that
// does not fit before the end goes to the start, and the point where the data stopped becomes
// the virtual end at which the reader wraps. The ring does not know chunk sizes: the reader
// computes each from its content and tells it back when releasing.
//
// Every chunk position and size is a multiple of 4 bytes, and a reservation always leaves at
// least one free 4-byte word, so a full ring is never mistaken for an empty one.
#pragma once

#include "base/VxPlatform.h"
#include "memory/VxMemoryMgr.h"

class VxChunkRing {
 public:
  VxChunkRing();
  // The owner calls Term first.
  ~VxChunkRing();
  VxChunkRing(const VxChunkRing&) = delete;
  VxChunkRing& operator=(const VxChunkRing&) = delete;

  // Allocates the buffer (in_uSize rounded down to a multiple of 4, at least 8 bytes): VX_Fail
  // when memory is short, VX_InvalidParameter for a size below 8 or a ring already initialised.
  // A publication wakes the reader when more than in_uSignalThreshold bytes are filled.
  VXRESULT Init(VxMemID in_memId, VxUInt32 in_uSize, VxUInt32 in_uSignalThreshold);
  void Term(VxMemID in_memId);

  bool IsEmpty() const;  // lock-free
  VxUInt32 Size() const { return (VxUInt32)(m_pEnd - m_pStart); }
  void SignalOnWrite(bool in_bSignal) { __atomic_store_n(&m_bSignalOnWrite, in_bSignal, __ATOMIC_RELAXED); }

  // ---- Writers (any thread) ----
  // Reserves a chunk of in_lSize bytes. On success the caller holds the write lock (blocking
  // other writers) until EndWrite or CancelWrite; null when there is no room, with the lock
  // released. Blocks while another writer has a chunk open; never allocates.
  VxUInt8* BeginWrite(VxInt32 in_lSize);
  // Takes the write lock (kept in every case) and returns the write position with all the
  // contiguous free space after it (less the word that must stay free); null when that is 0,
  // and the caller still releases the lock (UnlockWrite, CancelWrite or EndWrite).
  VxUInt8* BeginWriteFull(VxInt32& out_lSize);
  // Publishes the chunk and releases the write lock; signals the event when signalling is on
  // and the fill exceeds the threshold or in_bForceSignal is set. Takes the read lock briefly.
  void EndWrite(VxUInt8* in_pWritePtr, VxInt32 in_lSize, const VxEvent& in_event, bool in_bForceSignal);
  // Releases the write lock without publishing anything.
  void CancelWrite() { m_writeLock.Unlock(); }
  // Freeze and release all writers (the lock is recursive: release as often as taken).
  void LockWrite() { m_writeLock.Lock(); }
  void UnlockWrite() { m_writeLock.Unlock(); }

  // ---- The one reader ----
  // The oldest unreleased chunk (the start when the reader must wrap); null when the ring is
  // empty. Takes the read lock briefly; moves nothing.
  VxUInt8* BeginRead();
  // Releases the chunk read at in_pRead, whose size the reader computed. Lock-free.
  void EndRead(VxUInt8* in_pRead, VxInt32 in_lSize);
  // Moves the read position back to a chunk still in the buffer, to replay it. Read lock.
  void ResetReadPtr(VxUInt8* in_pRead);
  // How far the write position has moved since Init, in bytes (a chunk moved to the start counts
  // the end it skipped). A chunk published when the count was c still holds its bytes while the
  // count has not passed c + Size() - 8 (its own size included). Under the write lock, or atomic.
  VxUInt64 WriteCount() const { return __atomic_load_n(&m_uWriteCount, __ATOMIC_ACQUIRE); }

 private:
  static VxUInt8* Load(VxUInt8* const* in_pp) { return __atomic_load_n(in_pp, __ATOMIC_ACQUIRE); }
  static void Store(VxUInt8** in_pp, VxUInt8* in_p) { __atomic_store_n(in_pp, in_p, __ATOMIC_RELEASE); }

  VxUInt8* m_pRead;        // start of the oldest unreleased chunk, or the virtual end
  VxUInt8* m_pWrite;       // where the next chunk is reserved
  VxUInt8* m_pStart;       // owned buffer; null when not initialised
  VxUInt8* m_pVirtualEnd;  // where the reader wraps to the start
  VxUInt8* m_pEnd;
  CVxLock m_readLock;      // read position and virtual end against a concurrent publication
  CVxLock m_writeLock;     // held by a writer from reservation to publication (recursive)
  VxUInt32 m_uSignalThreshold;
  bool m_bSignalOnWrite;
  VxUInt64 m_uWriteCount;  // bytes the write position moved (atomic; written under the write lock)
  VxMemID m_memId;         // the buffer's category, so that a ring never terminated still frees it
};
