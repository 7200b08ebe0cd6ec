// Test hooks for the span allocator: mmap-backed map/unmap hooks that count calls and bytes, and
// an error callback that records messages.
#pragma once

#include <sys/mman.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "memory/VxSpanAlloc.h"

namespace vxtest {

struct SpanHookCounters {
  std::atomic<size_t> maps{0};
  std::atomic<size_t> unmapsReleasing{0};
  std::atomic<size_t> bytesMapped{0};
  std::atomic<size_t> bytesReleased{0};
  std::atomic<size_t> mapSizeNotPageMultiple{0};
  size_t pageSize = 0;  // sizes handed to the map hook are checked against it when set
  std::mutex mutex;
  std::vector<std::string> errors;

  void Reset(size_t in_pageSize) {
    maps = 0;
    unmapsReleasing = 0;
    bytesMapped = 0;
    bytesReleased = 0;
    mapSizeNotPageMultiple = 0;
    pageSize = in_pageSize;
    std::lock_guard<std::mutex> lock(mutex);
    errors.clear();
  }
  size_t ErrorCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return errors.size();
  }
};

inline SpanHookCounters& Hooks() {
  static SpanHookCounters s_counters;
  return s_counters;
}

inline void* CountingMap(size_t in_size, size_t* out_word) {
  SpanHookCounters& h = Hooks();
  void* p = mmap(nullptr, in_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  ++h.maps;
  h.bytesMapped += in_size;
  *out_word = in_size;  // the word comes back to the unmap hook
  return p;
}

inline void CountingUnmap(void* in_address, size_t /*in_size*/, size_t /*in_word*/, size_t in_release) {
  if (!in_release) return;
  SpanHookCounters& h = Hooks();
  ++h.unmapsReleasing;
  h.bytesReleased += in_release;
  munmap(in_address, in_release);
}

inline void RecordError(const char* in_message) {
  SpanHookCounters& h = Hooks();
  std::lock_guard<std::mutex> lock(h.mutex);
  h.errors.emplace_back(in_message);
}

inline vx_rpmalloc_config_t CountingConfig() {
  vx_rpmalloc_config_t cfg{};
  cfg.memory_map = CountingMap;
  cfg.memory_unmap = CountingUnmap;
  cfg.error_callback = RecordError;
  return cfg;
}

}  // namespace vxtest
