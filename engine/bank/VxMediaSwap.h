// One pending live media swap: the authoring tool announced new content for a source, and the
// engine reads the new media file and installs it as an authoring copy once nothing plays the
// old bytes. The records belong to CVxBankMgr (m_SwappingMedia, under its media lock).
#pragma once

#include "base/VxTypes.h"
#include "memory/VxMemoryMgr.h"

namespace VX {
class IVxStdStream;
}
class VxMediaEntry;

// Swap records and the bytes they read are charged to the profiler's category, as the tool's
// traffic is.
constexpr VxMemID kVxMemID_SwapRecord = (VxMemID)VxMemID_Profiler;
// Media sent by the authoring tool: the plain media category.
constexpr VxMemID kVxMemID_AuthoringMedia = (VxMemID)VxMemID_Media;

struct VxSwappingMediaInfo {
  // The new media as read (the record owns it until it is installed).
  VxUInt8* pInMemoryData = nullptr;
  VxUInt32 uSize = 0;
  VxInt32 memID = kVxMemID_AuthoringMedia;
  VxUInt32 uRequestedHash = 0xFFFFFFFFu;
  VX::IVxStdStream* pStream = nullptr;  // reads the new media file; null when none
  VxMediaEntry* pEntry = nullptr;       // one entry reference
  bool bReevaluate = false;             // the lower engine's graph is rebuilt after the swap
  bool bNotStarted = true;              // no read under way; the poll skips the record
};
