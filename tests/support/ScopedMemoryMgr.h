// vxtest::ScopedMemoryMgr: initialises VX::MemoryMgr for a test's scope and terminates it at the
// end (Term asserts when bytes are still charged, which the strict assert hook turns into a test
// failure: a leak check for free). Nested scopes reuse the manager already running.
#pragma once

#include "memory/VxMemoryMgr.h"
#include "support/FailingMemHooks.h"  // Hooks_Failing is driven through it

namespace vxtest {

class ScopedMemoryMgr {
 public:
  enum Hooks {
    Hooks_Crt,      // the C-allocator hook set
    Hooks_Failing,  // vxtest::FailingMemHooks (counters reset; no failure planned)
  };
  explicit ScopedMemoryMgr(Hooks in_hooks = Hooks_Crt);
  // Initialises with the caller's settings as given.
  explicit ScopedMemoryMgr(VxMemSettings& io_settings);
  ~ScopedMemoryMgr();
  ScopedMemoryMgr(const ScopedMemoryMgr&) = delete;
  ScopedMemoryMgr& operator=(const ScopedMemoryMgr&) = delete;

  // The result of Init (VX_Success when the manager was already running).
  VXRESULT Result() const { return m_result; }
  // True when this scope initialised the manager and will terminate it.
  bool Owns() const { return m_bOwns; }

 private:
  void Start(VxMemSettings& io_settings);
  VXRESULT m_result;
  bool m_bOwns;
};

// The sum of one figure over every memory category's stats.
template <class T, class FIGURE>
T SumOverCategories(FIGURE in_figure) {
  T total = 0;
  for (VxUInt32 id = 0; id < VxMemID_NUM; ++id) {
    VX::MemoryMgr::CategoryStats s;
    VX::MemoryMgr::GetCategoryStats((VxMemID)id, s);
    total += in_figure(s);
  }
  return total;
}

// Blocks held in every memory category together: unlike the bytes, which count each block's
// usable size (where the heap placed a reallocated block moves it), a count no layout changes.
inline VxInt64 BlocksInUse() {
  return SumOverCategories<VxInt64>(
      [](const VX::MemoryMgr::CategoryStats& s) { return (VxInt64)s.uAllocs - (VxInt64)s.uFrees; });
}

// Bytes charged to every memory category together.
inline VxUInt64 BytesInUse() {
  return SumOverCategories<VxUInt64>([](const VX::MemoryMgr::CategoryStats& s) { return (VxUInt64)s.uUsed; });
}

}  // namespace vxtest
