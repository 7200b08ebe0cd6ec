// VxFXMemAlloc: the allocator object handed to plug-ins and to the services that allocate on a
// plug-in's behalf (open-addressing hash tables, plug-in arrays). It is bound to one memory ID
// and forwards every call to the memory manager in that ID; plain allocations and reallocations
// are aligned to 16 bytes. With a memory debug level above 0 the caller's file and line reach the
// manager's debug hooks.
#pragma once

#include <cstddef>

#include "base/VxTypes.h"
#include "bus/IVxPluginMemAlloc.h"
#include "memory/VxMemoryMgr.h"

// Every call may take the memory manager's heap lock (it never waits on anything else); safe
// from any thread. The object itself holds only its memory ID.
class VxFXMemAlloc : public VX::IVxPluginMemAlloc {
 public:
  // constexpr: static instances are ready before any other static constructor runs.
  explicit constexpr VxFXMemAlloc(VxMemID in_memId) : m_poolId(in_memId) {}
  ~VxFXMemAlloc() override {}

  void* Malloc(size_t in_uSize, const char* in_pszFile, VxUInt32 in_uLine) override;
  void Free(void* in_pMemAddress) override;
  void* Malign(size_t in_uSize, VxUInt32 in_uAlignment, const char* in_pszFile, VxUInt32 in_uLine) override;
  void* Realloc(void* in_pMemAddress, size_t in_uSize, const char* in_pszFile, VxUInt32 in_uLine) override;
  void* ReallocAligned(void* in_pMemAddress, size_t in_uSize, VxUInt32 in_uAlignment, const char* in_pszFile,
                       VxUInt32 in_uLine) override;

  VxMemID GetMemID() const { return m_poolId; }

  // The upper engine's instance (category "Structure"): definitions' parameter objects and what
  // plug-ins allocate through the global plug-in context.
  static VxFXMemAlloc* GetUpper() { return &m_instanceUpper; }
  // The lower engine's instance (category "Processing (Plug-in)"): plug-in instances.
  static VxFXMemAlloc* GetLower() { return &m_instanceLower; }

 private:
  static constexpr VxUInt32 kDefaultAlign = 16;

  VxMemID m_poolId;

  static VxFXMemAlloc m_instanceUpper;
  static VxFXMemAlloc m_instanceLower;
};
