// VxFifoQueue: a bounded lock-free queue of plain values for any number of producers and
// consumers at once (the job manager's job queues hold job handles in it). Each cell carries a
// sequence number that says whose turn it is, so a consumer never reads a value before its
// producer published it and a producer never overwrites a value its consumer has not copied.
#pragma once

#include "base/VxAssert.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "base/VxArray.h"

// T: a plain value type; T_EMPTY: the value of a cell that holds nothing; TAlloc: the storage
// policy (static Alloc and Free, such as VxArrayAllocatorNoAlign<category>), used once at Init
// and once at Term.
template <class T, T T_EMPTY, class TAlloc>
class VxFifoQueue {
 public:
  VxFifoQueue() : m_pCells(nullptr), m_uMask(0), m_read(), m_write(), m_trailing() {}
  ~VxFifoQueue() { Term(); }
  VxFifoQueue(const VxFifoQueue&) = delete;
  VxFifoQueue& operator=(const VxFifoQueue&) = delete;

  // Allocates the cells (the only allocation the queue ever makes). The capacity must be a
  // non-zero power of two; anything else is refused with VX_InvalidParameter. A queue that was
  // already initialised is terminated first. Not thread-safe.
  VXRESULT Init(VxUInt32 in_uMaxEntries) {
    VX_ASSERT((in_uMaxEntries & (in_uMaxEntries - 1)) == 0);
    if (in_uMaxEntries == 0 || (in_uMaxEntries & (in_uMaxEntries - 1)) != 0) return VX_InvalidParameter;
    Term();
    m_pCells = static_cast<Cell*>(TAlloc::Alloc(sizeof(Cell) * in_uMaxEntries));
    if (!m_pCells) return VX_InsufficientMemory;
    for (VxUInt32 i = 0; i < in_uMaxEntries; ++i) {
      m_pCells[i].value = T_EMPTY;
      m_pCells[i].iSequence = (VxInt64)i;
    }
    m_uMask = in_uMaxEntries - 1;
    Store(&m_read.value, 0);
    Store(&m_write.value, 0);
    return VX_Success;
  }

  // Frees the cells; the queue should be empty by then (values still queued are dropped, which
  // is harmless for plain values). Not thread-safe.
  void Term() {
    if (m_pCells) {
      if (m_read.value != m_write.value) VX_ASSERT_MSG("m_readPos == m_writePos");
      TAlloc::Free(m_pCells);
      m_pCells = nullptr;
    }
    m_uMask = 0;
    m_read.value = 0;
    m_write.value = 0;
  }

  // True when stored, false when the queue is full (or not initialised).
  // Any thread; lock-free, never allocates or blocks.
  bool Enqueue(const T& in_value) {
    if (!m_pCells) return false;
    VxInt64 pos = Load(&m_write.value);
    for (;;) {
      Cell& cell = m_pCells[(VxUInt64)pos & m_uMask];
      const VxInt64 seq = Load(&cell.iSequence);
      const VxInt64 diff = seq - pos;
      if (diff == 0) {
        if (Cas(&m_write.value, pos, pos + 1)) {
          cell.value = in_value;
          Publish(&cell.iSequence, pos + 1);
          return true;
        }
        // pos now holds the position another producer moved it to.
      } else if (diff < 0) {
        return false;  // the cell still holds a value from one lap ago: full
      } else {
        pos = Load(&m_write.value);  // another producer took this cell
      }
    }
  }

  // True when a value was taken, false when the queue is empty (or not initialised).
  // Any thread; lock-free, never allocates or blocks.
  bool Dequeue(T& out_value) {
    if (!m_pCells) return false;
    VxInt64 pos = Load(&m_read.value);
    for (;;) {
      Cell& cell = m_pCells[(VxUInt64)pos & m_uMask];
      const VxInt64 seq = Load(&cell.iSequence);
      const VxInt64 diff = seq - (pos + 1);
      if (diff == 0) {
        if (Cas(&m_read.value, pos, pos + 1)) {
          out_value = cell.value;
          Publish(&cell.iSequence, pos + (VxInt64)m_uMask + 1);
          return true;
        }
      } else if (diff < 0) {
        return false;  // no value published at the read position: empty
      } else {
        pos = Load(&m_read.value);  // another consumer took this cell
      }
    }
  }

  // Takes up to in_uMax values at once, in queue order: the run of published values at the read
  // position, cut at in_uMax or at the first value not yet published. Returns how many were
  // taken (0: empty). One read-position update for the whole run, so consumers that take several
  // values each pass that line back and forth less. Any thread; lock-free, never allocates.
  VxUInt32 DequeueUpTo(T* out_pValues, VxUInt32 in_uMax) {
    if (!m_pCells || in_uMax == 0) return 0;
    VxInt64 pos = Load(&m_read.value);
    for (;;) {
      VxUInt32 n = 0;
      // A cell whose sequence is its position + 1 holds a value published in this lap; nobody
      // takes it before the read position passes it, which would make the exchange below fail.
      while (n < in_uMax && Load(&m_pCells[(VxUInt64)(pos + n) & m_uMask].iSequence) == pos + (VxInt64)n + 1) ++n;
      if (n == 0) {
        if (Load(&m_pCells[(VxUInt64)pos & m_uMask].iSequence) - (pos + 1) < 0) return 0;  // empty
        pos = Load(&m_read.value);  // another consumer took this cell
        continue;
      }
      if (Cas(&m_read.value, pos, pos + (VxInt64)n)) {
        for (VxUInt32 i = 0; i < n; ++i) {
          Cell& cell = m_pCells[(VxUInt64)(pos + i) & m_uMask];
          out_pValues[i] = cell.value;
          Publish(&cell.iSequence, pos + (VxInt64)i + (VxInt64)m_uMask + 1);
        }
        return n;
      }
      // pos now holds the position another consumer moved it to.
    }
  }

  // Values published and not yet taken, as seen a moment ago (a hint: other threads move both
  // ends). It reads the positions, which only sequentially consistent exchanges move: 0 after a
  // producer's exchange is ordered after it, which Empty (the cell's hand-over) is not. Any thread;
  // lock-free.
  VxUInt32 ApproxSize() const {
    const VxInt64 iDiff = Load(&m_write.value) - Load(&m_read.value);
    return iDiff > 0 ? (VxUInt32)iDiff : 0;
  }

  // True when at least in_uCount values are ready from the read position on, as seen a moment ago
  // (a hint). It reads one cell and the read position, never the write position, which producers
  // then keep to themselves. Any thread; lock-free.
  bool HasAtLeast(VxUInt32 in_uCount) const {
    if (in_uCount == 0) return true;
    if (!m_pCells || in_uCount > m_uMask + 1) return false;
    const VxInt64 pos = Load(&m_read.value) + (VxInt64)in_uCount - 1;
    return Load(&m_pCells[(VxUInt64)pos & m_uMask].iSequence) == pos + 1;
  }

  // True when no value is ready at the read position. Any thread; lock-free.
  bool Empty() const {
    if (!m_pCells) return true;
    const VxInt64 pos = Load(&m_read.value);
    return Load(&m_pCells[(VxUInt64)pos & m_uMask].iSequence) <= pos;
  }

  VxUInt32 Capacity() const { return m_pCells ? (VxUInt32)(m_uMask + 1) : 0; }

 private:
  struct Cell {
    T value;
    VxInt64 iSequence;
  };

  static VxInt64 Load(const VxInt64* in_p) { return __atomic_load_n(in_p, __ATOMIC_SEQ_CST); }
  static void Store(VxInt64* in_p, VxInt64 in_v) { __atomic_store_n(in_p, in_v, __ATOMIC_SEQ_CST); }
  // A cell's sequence hands the cell over (the value to its consumer, the cell back to the
  // producers): a release store, read by an acquiring load, is all it needs, and costs no locked
  // operation. The positions alone change by sequentially consistent exchanges.
  static void Publish(VxInt64* in_p, VxInt64 in_v) { __atomic_store_n(in_p, in_v, __ATOMIC_RELEASE); }
  // On failure io_expected receives the current value.
  static bool Cas(VxInt64* in_p, VxInt64& io_expected, VxInt64 in_new) {
    return __atomic_compare_exchange_n(in_p, &io_expected, in_new, true, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  }

  Cell* m_pCells;  // owned
  VxUInt64 m_uMask;
  // Producers and consumers each hammer their own position: keep them on separate cache lines
  // (padding rather than alignas, so that the queue may live in memory with plain alignment).
  struct PaddedPos {
    char leading[64];
    VxInt64 value;
  };
  PaddedPos m_read;
  PaddedPos m_write;
  PaddedPos m_trailing;  // keeps whatever follows the queue off the write position's line
};
