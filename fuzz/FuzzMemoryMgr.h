// The memory manager of a fuzz target: started over the C allocator on the first input and kept
// for the whole run (ending it at exit returns its temporary blocks before their registry's
// destructor checks that it was emptied). Aborts when it cannot start.
#pragma once

#include <cstdlib>

#include "memory/VxCrtMemHooks.h"
#include "memory/VxMemoryMgr.h"

namespace vxfuzz {

inline void StartMemoryMgrOnce() {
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
