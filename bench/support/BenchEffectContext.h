// What the built-in effect benchmarks need to run a plug-in outside the engine: an allocator over
// the C heap that counts its calls (so a run can show that Execute allocates nothing), and the
// tests' effect context that answers with the engine's global plug-in context.
#pragma once

#include <cstdlib>

#include "bus/IVxPluginMemAlloc.h"
#include "tests/support/NullEffectContext.h"

namespace vxbench {

class CountingPluginAlloc : public VX::IVxPluginMemAlloc {
 public:
  void* Malloc(size_t in_uSize, const char*, VxUInt32) override { return Malign(in_uSize, 16, nullptr, 0); }
  void Free(void* in_p) override { std::free(in_p); }
  void* Malign(size_t in_uSize, VxUInt32 in_uAlign, const char*, VxUInt32) override {
    ++m_uAllocations;
    return std::aligned_alloc(in_uAlign, (in_uSize + in_uAlign - 1) / in_uAlign * in_uAlign);
  }
  void* Realloc(void*, size_t, const char*, VxUInt32) override { return nullptr; }
  void* ReallocAligned(void*, size_t, VxUInt32, const char*, VxUInt32) override { return nullptr; }
  unsigned long Allocations() const { return m_uAllocations; }

 private:
  unsigned long m_uAllocations = 0;
};

}  // namespace vxbench
