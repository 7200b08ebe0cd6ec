// The records of the live edits of effect settings (share sets, custom effects, audio devices):
// the object-proxy header, then the fields in wire order.
#pragma once

#include <cstdint>
#include <cstring>

#include "memory/VxMemoryMgr.h"
#include "proxies/VxParameterableProxyRecords.h"

// A plug-in parameter block: u32 byte count, then the bytes. Read in place; a block at an
// address that is not a multiple of 4 is copied into an aligned block of its own (memory
// category 14), which it frees, so that a plug-in may read its block as 4-byte words.
struct VxFXParamBlob {
  VxFXParamBlob() {}
  ~VxFXParamBlob() { Clear(); }
  VxFXParamBlob(const VxFXParamBlob&) = delete;
  VxFXParamBlob& operator=(const VxFXParamBlob&) = delete;
  bool Serialize(CommandDataSerializer& io_s) const { return io_s.Put(m_pData, m_uSize); }
  // False for a count beyond the payload or a copy that cannot be allocated.
  bool Deserialize(CommandDataSerializer& io_s) {
    Clear();
    const void* pData = nullptr;
    VxUInt32 uSize = 0;
    if (!io_s.Get(pData, uSize)) return false;
    if (uSize && ((uintptr_t)pData & 3u) != 0) {
      void* pCopy = VxAllocAligned(VxMemID_Profiler, uSize, 4);
      if (!pCopy) return false;
      std::memcpy(pCopy, pData, uSize);
      pData = pCopy;
      m_bOwnsCopy = true;
    }
    m_pData = uSize ? pData : nullptr;
    m_uSize = uSize;
    return true;
  }
  void Clear() {
    if (m_bOwnsCopy) VxFree(VxMemID_Profiler, const_cast<void*>(m_pData));
    m_pData = nullptr;
    m_uSize = 0;
    m_bOwnsCopy = false;
  }
  const void* m_pData = nullptr;
  VxUInt32 m_uSize = 0;
  bool m_bOwnsCopy = false;
};

namespace FxBaseProxyCommandData {
using namespace ObjectProxyCommandData;
using ProxyCommandData::Array;
enum Method : VxUInt16 {
  MethodSetFX = 14,
  MethodSetNumParams = 15,
  MethodSetFXParam = 16,
  MethodSetMediaID = 17,
};
typedef CommandData1<MethodSetFX, VxUInt32> SetFX;
typedef CommandData1<MethodSetNumParams, VxUInt32> SetNumParams;
typedef CommandData3<MethodSetFXParam, VxFXParamBlob, VxInt16, bool> SetFXParam;  // block, parameter ID, is property
// Media IDs and their content hashes: the sender writes one count for both arrays.
struct SetMediaID : ProxyCommandData::NamedRecord<CommandData, MethodSetMediaID, SetMediaID> {
  Array<VxUInt32> m_mediaIDs;
  Array<VxUInt32> m_hashes;
  VX_RECORD_FIELDS(m_mediaIDs, m_hashes)
};
}  // namespace FxBaseProxyCommandData

namespace AudioDeviceProxyCommandData {
using namespace ObjectProxyCommandData;
enum Method : VxUInt16 {
  MethodSetFX = 18,
  MethodSetBypassAll = 19,
  MethodSetBypassFX = 20,
  MethodUpdateEffects = 21,
};
typedef CommandData3<MethodSetFX, VxUInt32, VxUInt32, bool> SetFX;  // slot, effect ID, is share set
typedef CommandData1<MethodSetBypassAll, bool> SetBypassAll;
typedef CommandData2<MethodSetBypassFX, VxUInt32, bool> SetBypassFX;
typedef CommandData1<MethodUpdateEffects, ProxyCommandData::ValueArray<VxEffectUpdate>> UpdateEffects;
}  // namespace AudioDeviceProxyCommandData
