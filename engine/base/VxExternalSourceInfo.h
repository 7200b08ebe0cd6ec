// VxExternalSourceInfo: what a game supplies, per placeholder, for the external sources of an
// event it posts: a file (by name or ID) or in-memory media, and its codec. Borrows everything.
#pragma once

#include "base/VxTypes.h"

struct VxExternalSourceInfo {
  VxUInt32 iExternalSrcCookie;  // which external-source placeholder of the event this fills
  VxUInt32 idCodec;
  const VxOSChar* szFile;       // borrowed; null when the media is in memory or named by ID
  void* pInMemory;              // borrowed; null when the media is a file
  VxUInt32 uiMemorySize;        // bytes at pInMemory
  VxFileID idFile;              // 0 when the file is named or the media is in memory

  VxExternalSourceInfo()
      : iExternalSrcCookie(0), idCodec(0), szFile(nullptr), pInMemory(nullptr), uiMemorySize(0), idFile(0) {}
};

#if defined(__LP64__) || defined(_LP64)
static_assert(sizeof(VxExternalSourceInfo) == 32, "external-source record layout");
static_assert(offsetof(VxExternalSourceInfo, szFile) == 8, "the file-name pointer is serialised at offset 8");
#endif
