// VX::IVxPluginMemAlloc: the allocator interface the engine hands to plug-ins and to the services
// that allocate on a plug-in's behalf (hash tables, plug-in arrays). Implementations decide where
// the memory comes from; every call may take that source's lock.
#pragma once

#include <cstddef>

#include "base/VxTypes.h"

namespace VX {

class IVxPluginMemAlloc {
 public:
  virtual ~IVxPluginMemAlloc() {}
  // Null when the memory cannot be had.
  virtual void* Malloc(size_t in_uSize, const char* in_pszFile, VxUInt32 in_uLine) = 0;
  // Freeing null does nothing.
  virtual void Free(void* in_pMemAddress) = 0;
  virtual void* Malign(size_t in_uSize, VxUInt32 in_uAlignment, const char* in_pszFile, VxUInt32 in_uLine) = 0;
  virtual void* Realloc(void* in_pMemAddress, size_t in_uSize, const char* in_pszFile, VxUInt32 in_uLine) = 0;
  virtual void* ReallocAligned(void* in_pMemAddress, size_t in_uSize, VxUInt32 in_uAlignment, const char* in_pszFile,
                               VxUInt32 in_uLine) = 0;
};

}  // namespace VX
