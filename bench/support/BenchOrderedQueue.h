// A bounded multi-writer, single-reader queue in Dmitry Vyukov's style, kept as the benchmarks'
// reference for a queue that keeps ONE order across its writers (as the engine's command queue
// does): a writer takes the next ticket with one compare-and-swap on the shared write position,
// fills the cell the ticket names and publishes it through the cell's own sequence number; the
// reader takes the cells in ticket order. ConcurrentQueue, the other reference, keeps an order per
// writer only, which is cheaper and not what the engine promises.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace vxbench {

template <typename T>
class OrderedBoundedQueue {
 public:
  // in_capacity is rounded up to a power of two.
  explicit OrderedBoundedQueue(size_t in_capacity) {
    size_t cap = 2;
    while (cap < in_capacity) cap <<= 1;
    m_mask = cap - 1;
    m_cells.reset(new Cell[cap]);
    for (size_t i = 0; i < cap; ++i) m_cells[i].seq.store(i, std::memory_order_relaxed);
  }

  // false when the queue is full (the caller backs off and tries again).
  bool TryPush(const T& in_value) {
    size_t pos = m_write.load(std::memory_order_relaxed);
    for (;;) {
      Cell& c = m_cells[pos & m_mask];
      const size_t seq = c.seq.load(std::memory_order_acquire);
      const intptr_t diff = (intptr_t)seq - (intptr_t)pos;
      if (diff == 0) {
        if (m_write.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
          std::memcpy(&c.value, &in_value, sizeof(T));
          c.seq.store(pos + 1, std::memory_order_release);
          return true;
        }
      } else if (diff < 0) {
        return false;  // the reader has not freed this cell yet
      } else {
        pos = m_write.load(std::memory_order_relaxed);
      }
    }
  }

  // The single reader: copies up to in_max values in ticket order; returns how many.
  size_t TryPopBulk(T* out_values, size_t in_max) {
    size_t n = 0;
    while (n < in_max) {
      Cell& c = m_cells[m_read & m_mask];
      if (c.seq.load(std::memory_order_acquire) != m_read + 1) break;  // not published yet
      std::memcpy(&out_values[n++], &c.value, sizeof(T));
      c.seq.store(m_read + m_mask + 1, std::memory_order_release);
      ++m_read;
    }
    return n;
  }

 private:
  struct Cell {
    std::atomic<size_t> seq{0};
    T value;
  };

  alignas(64) std::atomic<size_t> m_write{0};
  alignas(64) size_t m_read = 0;
  alignas(64) size_t m_mask = 0;
  std::unique_ptr<Cell[]> m_cells;
};

}  // namespace vxbench
