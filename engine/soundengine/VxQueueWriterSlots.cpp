#include "soundengine/VxQueueWriterSlots.h"

#include "base/VxPlatform.h"

namespace {

// The calling thread's reservation depth, the slot its outermost reservation holds, and the slot
// it tries first (index + 1; 0 before its first reservation). Plain data (no thread-exit hook),
// in one record so that a call looks the thread's storage up once.
struct WriterState {
  VxUInt32 uDepth;
  VxUInt32 uSlot;
  VxUInt32 uPreferred;
};
thread_local WriterState t_writer = {0, 0, 0};

// First slots of new threads, handed out in turn so that threads start on different lines.
VxUInt32 s_uNextPreferred = 0;

constexpr size_t kLine = 64;

}  // namespace

VXRESULT VxQueueWriterSlots::Init(VxMemID in_memId) {
  // Over-allocated by a line and aligned by hand: the memory manager's alignment is not assumed.
  m_pAlloc = VxAlloc(in_memId, sizeof(Slot) * kNumSlots + kLine);
  if (!m_pAlloc) return VX_Fail;
  const VxUIntPtr u = ((VxUIntPtr)m_pAlloc + kLine - 1) & ~(VxUIntPtr)(kLine - 1);
  m_pSlots = reinterpret_cast<Slot*>(u);
  for (VxUInt32 i = 0; i < kNumSlots; ++i) VXPLATFORM::VxAtomicStore32(&m_pSlots[i].iSeq, 0);
  return VX_Success;
}

void VxQueueWriterSlots::Term(VxMemID in_memId) {
  if (m_pAlloc) VxFree(in_memId, m_pAlloc);
  m_pAlloc = nullptr;
  m_pSlots = nullptr;
}

void VxQueueWriterSlots::Enter() {
  WriterState& me = t_writer;
  if (me.uDepth++ > 0) return;
  VxUInt32 i = me.uPreferred ? me.uPreferred - 1 : __atomic_fetch_add(&s_uNextPreferred, 1u, __ATOMIC_RELAXED) % kNumSlots;
  for (VxUInt32 uTried = 0;; ++uTried) {
    volatile VxInt32* pSeq = &m_pSlots[i].iSeq;
    const VxInt32 iSeq = __atomic_load_n(pSeq, __ATOMIC_RELAXED);
    // Claimed before the reservation moves the write pointer: a reader that sees the reservation
    // (through the write pointer's release sequence) sees the claim too.
    if (!(iSeq & 1) && __atomic_compare_exchange_n(pSeq, const_cast<VxInt32*>(&iSeq), iSeq + 1, false,
                                                   __ATOMIC_ACQ_REL, __ATOMIC_RELAXED))
      break;
    i = (i + 1) % kNumSlots;
    if (uTried >= kNumSlots) VXPLATFORM::VxSpinHint();  // every slot taken: wait for one to be left
  }
  me.uSlot = i;
  me.uPreferred = i + 1;
}

void VxQueueWriterSlots::Leave() {
  WriterState& me = t_writer;
  if (--me.uDepth > 0) return;
  volatile VxInt32* pSeq = &m_pSlots[me.uSlot].iSeq;
  // Only this thread changes a claimed slot: a release store publishes the record.
  __atomic_store_n(pSeq, __atomic_load_n(pSeq, __ATOMIC_RELAXED) + 1, __ATOMIC_RELEASE);
}

void VxQueueWriterSlots::WaitForWritersInside() const {
  for (VxUInt32 i = 0; i < kNumSlots; ++i) {
    volatile VxInt32* pSeq = &m_pSlots[i].iSeq;
    const VxInt32 iSeq = __atomic_load_n(pSeq, __ATOMIC_ACQUIRE);
    if (iSeq & 1) VXPLATFORM::VxSpinWaitWhileEqual(pSeq, iSeq);
  }
  __atomic_thread_fence(__ATOMIC_SEQ_CST);
}
