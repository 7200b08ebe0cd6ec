// A memory hook set over the C allocator that fails on demand: the N-th allocation call (Malloc,
// Malign, Realloc or ReallocAligned, counted from 1 since the last Reset) returns null, or every
// call from the N-th on. Counts calls of every kind. Process-wide state; thread-safe counters.
#pragma once

#include <cstdint>

#include "memory/VxMemoryMgr.h"

namespace vxtest {

class FailingMemHooks {
 public:
  // Fills the ten hook fields of the settings with this set.
  static void Fill(VxMemSettings& io_settings);

  // Forgets counters and failure plans.
  static void Reset();
  // Only allocation call number in_uCall (1-based, counted from now) fails.
  static void FailOnCall(std::uint32_t in_uCall);
  // Allocation call number in_uCall and every later one fail.
  static void FailFromCall(std::uint32_t in_uCall);
  // No failures from now on (counters kept).
  static void Disarm();

  static std::uint32_t AllocCalls();  // Malloc + Malign + Realloc + ReallocAligned calls
  static std::uint32_t MallocCalls();
  static std::uint32_t MalignCalls();
  static std::uint32_t ReallocCalls();  // Realloc + ReallocAligned
  static std::uint32_t FreeCalls();      // null frees included
  static std::uint32_t NullFreeCalls();
  static std::uint32_t FailedCalls();
};

}  // namespace vxtest
