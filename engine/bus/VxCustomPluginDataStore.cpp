#include "bus/VxCustomPluginDataStore.h"

#include <cstring>

#include "memory/VxMemoryMgr.h"

VxArray<VxCustomPluginDataStore::Block, const VxCustomPluginDataStore::Block&, VxArrayAllocatorNoAlign<VxMemID_Processing>>
    VxCustomPluginDataStore::s_blocks;

VxInt32 VxCustomPluginDataStore::Find(VxUniqueID in_busID, VxGameObjectID in_gameObj, VxUInt32 in_eType,
                                      VxUInt32 in_companyID, VxUInt32 in_pluginID) {
  for (VxUInt32 i = 0; i < s_blocks.Length(); ++i) {
    const Block& b = s_blocks.Data()[i];
    if (b.busID == in_busID && b.gameObj == in_gameObj && b.eType == in_eType && b.companyID == in_companyID &&
        b.pluginID == in_pluginID)
      return (VxInt32)i;
  }
  return -1;
}

VXRESULT VxCustomPluginDataStore::SetPluginCustomGameData(VxUniqueID in_busID, VxGameObjectID in_gameObj,
                                                          VxUInt32 in_eType, VxUInt32 in_companyID,
                                                          VxUInt32 in_pluginID, void* in_pData, VxUInt32 in_uSize,
                                                          bool in_bTakeOwnership) {
  const VxInt32 iOld = Find(in_busID, in_gameObj, in_eType, in_companyID, in_pluginID);
  if (iOld >= 0) {
    VxFree(VxMemID_Processing, s_blocks.Data()[iOld].pData);
    s_blocks.Erase((VxUInt32)iOld);
  }
  if (!in_pData || !in_uSize) {
    if (in_bTakeOwnership && in_pData) VxFree(VxMemID_Processing, in_pData);
    return VX_Success;
  }
  void* pData = in_pData;
  if (!in_bTakeOwnership) {
    pData = VxAlloc(VxMemID_Processing, in_uSize);
    if (!pData) return VX_InsufficientMemory;
    memcpy(pData, in_pData, in_uSize);
  }
  Block* pBlock = s_blocks.AddLast();
  if (!pBlock) {
    VxFree(VxMemID_Processing, pData);
    return VX_InsufficientMemory;
  }
  *pBlock = Block{in_busID, in_gameObj, in_eType, in_companyID, in_pluginID, pData, in_uSize};
  return VX_Success;
}

bool VxCustomPluginDataStore::GetPluginCustomGameData(VxUniqueID in_busID, VxGameObjectID in_gameObj, VxUInt32 in_eType,
                                                      VxUInt32 in_companyID, VxUInt32 in_pluginID,
                                                      const void*& out_pData, VxUInt32& out_uSize) {
  const VxInt32 i = Find(in_busID, in_gameObj, in_eType, in_companyID, in_pluginID);
  if (i < 0) return false;
  out_pData = s_blocks.Data()[i].pData;
  out_uSize = s_blocks.Data()[i].uSize;
  return true;
}

void VxCustomPluginDataStore::Term() {
  for (VxUInt32 i = 0; i < s_blocks.Length(); ++i) VxFree(VxMemID_Processing, s_blocks.Data()[i].pData);
  s_blocks.RemoveAll();
  s_blocks.Term();
}
