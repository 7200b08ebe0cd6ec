#include "stream/VxStreamTypes.h"

#include <cstring>

#include "memory/VxMemoryMgr.h"

VxAsyncFileOpenData::~VxAsyncFileOpenData() {
  if (pszStreamName) VxFree(VxMemID_Streaming, pszStreamName);
}

VXRESULT VxAsyncFileOpenData::SetStreamName(const char* in_pszName) {
  if (pszStreamName) {
    VxFree(VxMemID_Streaming, pszStreamName);
    pszStreamName = nullptr;
  }
  if (!in_pszName) return VX_Success;
  size_t uLen = std::strlen(in_pszName);
  pszStreamName = static_cast<char*>(VxAlloc(VxMemID_Streaming, uLen + 1));
  if (!pszStreamName) return VX_InsufficientMemory;
  std::memcpy(pszStreamName, in_pszName, uLen + 1);
  return VX_Success;
}
