// VxQueueWriterSlots: the command queue's writers between reservation and completion, so that a
// reader can wait for the records reserved before a given moment without waiting for writers that
// come after it (a single count of writers may never reach zero while threads keep posting).
// A writer claims one slot for the time of its reservation; the slot's sequence is odd while it is
// claimed. Each slot has its own cache line and a thread keeps to the slot it used last, so
// writers on different threads touch no common line here. Owned by the audio manager.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "memory/VxMemoryMgr.h"

class VxQueueWriterSlots {
 public:
  static constexpr VxUInt32 kNumSlots = 64;

  // Allocates the slots; VX_Fail when they cannot be had. Not for the audio thread.
  VXRESULT Init(VxMemID in_memId);
  void Term(VxMemID in_memId);

  // The calling thread starts a reservation: called before the write pointer moves. Nested calls
  // on one thread keep the slot of the outermost. Lock-free unless all the slots are claimed at
  // once (then it spins until one is left); no allocation.
  void Enter();
  // The calling thread's reservation is complete (or was given up): its writes are published.
  // Lock-free, no allocation.
  void Leave();
  // Spins until every writer that was inside a reservation when called has left, then a full
  // memory barrier. Writers entering afterwards are not waited for. No lock, no allocation.
  void WaitForWritersInside() const;

 private:
  struct Slot {
    volatile VxInt32 iSeq;
    VxUInt8 pad[64 - sizeof(VxInt32)];
  };
  Slot* m_pSlots = nullptr;
  void* m_pAlloc = nullptr;
};
