// The memory manager of a fuzz target, over the C allocator, started on the first input and
// ended at exit (its temporary blocks go back before their registry's destructor checks that it
// was emptied). Aborts when it cannot start.
#pragma once

#include <cstdlib>

#include "memory/VxCrtMemHooks.h"
#include "memory/VxMemoryMgr.h"

namespace vxfuzz {

inline void EnsureFuzzMemoryMgr() {
  static const bool s_bMemory = [] {
    VxMemSettings mem;
    VX::MemoryMgr::GetDefaultSettings(mem);
    VX::MemoryMgr::GetCrtHooks(mem);
    if (VX::MemoryMgr::Init(&mem) != VX_Success) return false;
    std::atexit([] { VX::MemoryMgr::Term(); });
    return true;
  }();
  if (!s_bMemory) std::abort();
}

}  // namespace vxfuzz
