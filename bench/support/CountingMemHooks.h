// Shared by benchmarks that assert "no allocation": starts the memory manager over the C
// allocator with hooks that count every malloc and realloc the engine makes.
#pragma once

#include <atomic>

#include "memory/VxCrtMemHooks.h"
#include "memory/VxMemoryMgr.h"

namespace vxbench {

// Every allocation the engine asked for since InitCountingMemoryMgr.
inline std::atomic<VxUInt64> g_uAllocs{0};

namespace detail {
inline VxMemMalloc s_pfMalloc;
inline VxMemRealloc s_pfRealloc;
inline void* CountingMalloc(VxMemID in_id, size_t in_size) {
  ++g_uAllocs;
  return s_pfMalloc(in_id, in_size);
}
inline void* CountingRealloc(VxMemID in_id, void* in_p, size_t in_size) {
  ++g_uAllocs;
  return s_pfRealloc(in_id, in_p, in_size);
}
}  // namespace detail

// The memory manager's Init over the counting hooks, the rest of io_settings as the caller set
// it; VX_Success or its failure.
inline VXRESULT InitCountingMemoryMgr(VxMemSettings& io_settings) {
  VxMemSettings& settings = io_settings;
  VX::MemoryMgr::GetCrtHooks(settings);
  detail::s_pfMalloc = settings.pfMalloc;
  detail::s_pfRealloc = settings.pfRealloc;
  settings.pfMalloc = detail::CountingMalloc;
  settings.pfRealloc = detail::CountingRealloc;
  return VX::MemoryMgr::Init(&settings);
}
// The same over the default settings.
inline VXRESULT InitCountingMemoryMgr() {
  VxMemSettings settings;
  VX::MemoryMgr::GetDefaultSettings(settings);
  return InitCountingMemoryMgr(settings);
}

}  // namespace vxbench
