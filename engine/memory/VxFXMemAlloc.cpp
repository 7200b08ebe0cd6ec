/*
 * Routes each plug-in call to the memory manager under the object's own memory ID. Malloc and
 * Realloc go through the aligned forms with the default alignment, so the choice between debug and
 * plain calls is made just in Malign and ReallocAligned.
 */
#include "memory/VxFXMemAlloc.h"

#include "memory/VxMemoryMgr.h"

VxFXMemAlloc VxFXMemAlloc::m_instanceUpper(VxMemID_Structure);
VxFXMemAlloc VxFXMemAlloc::m_instanceLower(VxMemID_ProcessingPlugin);

namespace {

// The debug forms cost a file and line per call; they are only worth it when a debug tool or
// debug hooks are there to read them.
inline bool DebugInfoWanted() { return VX::MemoryMgr::GetMemoryDebugLevel() != VxMemoryDebugLevel_Disabled; }

}  // namespace

void* VxFXMemAlloc::Malloc(size_t in_uSize, const char* in_pszFile, VxUInt32 in_uLine) {
  return Malign(in_uSize, kDefaultAlign, in_pszFile, in_uLine);
}

// The ID must be the one the block was allocated with: the manager takes the size off that ID's
// statistics row, and the debug tool asserts that the recorded ID matches.
void VxFXMemAlloc::Free(void* in_pMemAddress) { VX::MemoryMgr::Free(m_poolId, in_pMemAddress); }

void* VxFXMemAlloc::Malign(size_t in_uSize, VxUInt32 in_uAlignment, const char* in_pszFile, VxUInt32 in_uLine) {
  if (DebugInfoWanted()) return VX::MemoryMgr::dMalign(m_poolId, in_uSize, in_uAlignment, in_pszFile, in_uLine);
  return VX::MemoryMgr::Malign(m_poolId, in_uSize, in_uAlignment);
}

void* VxFXMemAlloc::Realloc(void* in_pMemAddress, size_t in_uSize, const char* in_pszFile, VxUInt32 in_uLine) {
  return ReallocAligned(in_pMemAddress, in_uSize, kDefaultAlign, in_pszFile, in_uLine);
}

void* VxFXMemAlloc::ReallocAligned(void* in_pMemAddress, size_t in_uSize, VxUInt32 in_uAlignment,
                                   const char* in_pszFile, VxUInt32 in_uLine) {
  if (DebugInfoWanted())
    return VX::MemoryMgr::dReallocAligned(m_poolId, in_pMemAddress, in_uSize, in_uAlignment, in_pszFile, in_uLine);
  return VX::MemoryMgr::ReallocAligned(m_poolId, in_pMemAddress, in_uSize, in_uAlignment);
}
