/*
 * Keeps the owned heap copy of a stream's display name, replaced on each set and freed with its
 * open request.
 */
#include "stream/VxStreamTypes.h"

#include <cstring>

#include "memory/VxMemoryMgr.h"

VxAsyncFileOpenData::~VxAsyncFileOpenData() {
  if (pszStreamName) VxFree(VxMemID_Streaming, pszStreamName);
}

VXRESULT VX::ReplaceStreamingString(char*& io_pszCopy, const char* in_pszName) {
  if (io_pszCopy) {
    VxFree(VxMemID_Streaming, io_pszCopy);
    // Cleared before the early returns, so a null name or failed allocation leaves no dangling
    // pointer to free twice.
    io_pszCopy = nullptr;
  }
  if (!in_pszName) return VX_Success;
  size_t uLen = std::strlen(in_pszName);
  io_pszCopy = static_cast<char*>(VxAlloc(VxMemID_Streaming, uLen + 1));
  if (!io_pszCopy) return VX_InsufficientMemory;
  std::memcpy(io_pszCopy, in_pszName, uLen + 1);
  return VX_Success;
}

VXRESULT VxAsyncFileOpenData::SetStreamName(const char* in_pszName) {
  return VX::ReplaceStreamingString(pszStreamName, in_pszName);
}
