// VxLockLessMsgQueue: the command queue's ring. Any number of writers reserve records with a
// compare-and-swap on the write pointer; one reader at a time (holding the global lock) reads them
// in order. The reader walks the ring with a cursor of its own and publishes it to the writers as
// the read pointer: at once (EndRead) or every few records (EndReadBatched, then PublishRead), so
// that a drain does not take the writers' line of the read pointer away from them at every record.
// Owned by the audio manager.
#pragma once

#include "base/VxResult.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/VxQueuedMsg.h"

class VxLockLessMsgQueue {
 public:
  VxLockLessMsgQueue()
      : m_pRead(nullptr), m_padRead(), m_pWrite(nullptr), m_padWrite(), m_pCursor(nullptr), m_pKnownWrite(nullptr),
        m_pPublished(nullptr), m_pBegin(nullptr), m_pEnd(nullptr), m_uSize(0), m_uPublishStep(0) {}

  // Allocates the buffer; VX_Fail when it cannot be had.
  VXRESULT Init(VxMemID in_memId, VxUInt32 in_uSize);
  void Term(VxMemID in_memId);

  // Rounds io_uSize up to a multiple of 4 and reserves that many bytes; null when the ring has no
  // contiguous room (a reservation needs strictly more than its size plus 4 free bytes).
  // Lock-free, no allocation.
  VxQueuedMsg* ReserveForWrite(VxUInt32& io_uSize);

  // Reader side (one reader at a time, the global lock handing the cursor from one to the next).
  // Lock-free, no allocation.
  // The record at the cursor, or null when the reader has caught up with the writers (the write
  // pointer is loaded again only when the cursor reaches the position last seen).
  VxQueuedMsg* BeginRead();
  // Moves the cursor past a record and publishes it.
  void EndRead(VxUInt32 in_uSize);
  // Moves the cursor past a record; publishes it once a few hundred bytes or the end of the
  // buffer are passed. A reader that uses it calls PublishRead before it lets the queue go.
  void EndReadBatched(VxUInt32 in_uSize);
  // The writers see every record read so far as free room.
  void PublishRead();
  bool NeedWraparound() const { return (VxUIntPtr)(m_pEnd - m_pCursor) < 4; }
  // Any thread: no record between the published read pointer and the write pointer.
  bool IsEmpty() const { return LoadRead() == LoadWrite(); }
  // Positions of the reader's cursor and of the next reservation (for a reader that must stop
  // where the complete records end).
  const VxUInt8* ReadPosition() const { return m_pCursor; }
  const VxUInt8* WritePosition() const { return LoadWrite(); }
  // Reader: bytes between its cursor and the write pointer, across the wrap.
  VxUInt32 GetUsageSize() const;
  VxUInt32 GetMaxQueueSize() const { return m_uSize; }

  // Moves both pointers back to the start of an empty ring, so that a record of up to the whole
  // queue can be reserved. Called by the only reader, with no record in the ring; concurrent
  // writers stay correct (they see the reader ahead of them and reserve from the start).
  bool RewindIfEmpty();

  VxUInt8* Begin() const { return m_pBegin; }

 private:
  VxUInt8* LoadRead() const { return __atomic_load_n(&m_pRead, __ATOMIC_ACQUIRE); }
  VxUInt8* LoadWrite() const { return __atomic_load_n(&m_pWrite, __ATOMIC_ACQUIRE); }

  // The reader's pointer and the writers' pointer are kept a cache line apart (padding rather
  // than over-alignment: the owner is placed by the engine's allocator), so that the reader's
  // stores do not slow every writer's compare-and-swap, and the reverse.
  static constexpr size_t kCacheLine = 64;
  VxUInt8* m_pRead;
  VxUInt8 m_padRead[kCacheLine - sizeof(VxUInt8*)];
  VxUInt8* m_pWrite;
  VxUInt8 m_padWrite[kCacheLine - sizeof(VxUInt8*)];
  // The reader's own: its cursor, the write pointer it last loaded, the cursor last published.
  VxUInt8* m_pCursor;
  VxUInt8* m_pKnownWrite;
  VxUInt8* m_pPublished;
  VxUInt8* m_pBegin;
  VxUInt8* m_pEnd;
  VxUInt32 m_uSize;
  VxUInt32 m_uPublishStep;  // bytes a batched reader goes before it publishes
};
