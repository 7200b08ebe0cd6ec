// VxExternalSourceArray: the external sources a post carries, copied into one reference-counted
// block (header and items) with private copies of the file names; in-memory media stay the
// caller's. VxCustomParamType: what a post hands to its event's execution beside the playing ID.
#pragma once

#include "base/VxExternalSourceInfo.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "monitor/VxMonitorErrorCodes.h"

class VxExternalSourceArray {
 public:
  // Copies the sources into a new array (memory ID 0; one allocation for the block, one per file
  // name). On failure every copy made is freed, out_ppArray is null and the result is
  // VX_InsufficientMemory, or VX_InvalidParameter with out_eCode 97 for in-memory data of size 0.
  // Allocates; not for the audio thread.
  static VXRESULT Create(VxUInt32 in_uCount, const VxExternalSourceInfo* in_pSources,
                         VxExternalSourceArray*& out_pArray, VX::Monitor::ErrorCode& out_eCode);
  void AddRef() { __atomic_add_fetch(&m_cRefCount, 1, __ATOMIC_SEQ_CST); }
  // Drops a reference; the last one frees the names and the block. Any thread.
  void Release();

  VxUInt32 Count() const { return m_uCount; }
  const VxExternalSourceInfo& Item(VxUInt32 in_u) const { return Items()[in_u]; }

 private:
  VxExternalSourceArray() : m_cRefCount(1), m_uCount(0) {}
  VxExternalSourceInfo* Items() const {
    return reinterpret_cast<VxExternalSourceInfo*>(const_cast<VxExternalSourceArray*>(this) + 1);
  }

  VxUInt32 m_cRefCount;
  VxUInt32 m_uCount;
  // the items follow the header in the same block
};

// The caller's custom parameter of a post. Borrowed pointers; the array reference is the poster's.
struct VxCustomParamType {
  VxCustomParamType() : pExternalSrcs(nullptr), customParam(0), ui32Reserved(0) {}
  VxExternalSourceArray* pExternalSrcs;
  VxUInt64 customParam;
  VxUInt32 ui32Reserved;
};
