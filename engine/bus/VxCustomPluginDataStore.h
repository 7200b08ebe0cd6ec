// VxCustomPluginDataStore: the custom game data that the game sends to plug-ins, one block per
// (bus, game object, plug-in type, company, plug-in ID). A plug-in instance reads the block of its
// key. The store owns the blocks it keeps (memory category VxMemID_Processing). Audio thread or
// global lock; no lock of its own.
#pragma once

#include "base/VxArray.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"

class VxCustomPluginDataStore {
 public:
  // Keeps the data under the key, replacing (and freeing) an older block; size 0 or null data
  // removes the key. With in_bTakeOwnership the store frees the block later; otherwise it copies
  // it (allocates). VX_InsufficientMemory when it cannot keep it (an owned block is then freed).
  static VXRESULT SetPluginCustomGameData(VxUniqueID in_busID, VxGameObjectID in_gameObj, VxUInt32 in_eType,
                                          VxUInt32 in_companyID, VxUInt32 in_pluginID, void* in_pData,
                                          VxUInt32 in_uSize, bool in_bTakeOwnership);
  // The block of the key (borrowed until the next change of that key), or false.
  static bool GetPluginCustomGameData(VxUniqueID in_busID, VxGameObjectID in_gameObj, VxUInt32 in_eType,
                                      VxUInt32 in_companyID, VxUInt32 in_pluginID, const void*& out_pData,
                                      VxUInt32& out_uSize);
  // Frees every block.
  static void Term();
  static VxUInt32 NumBlocks() { return s_blocks.Length(); }

 private:
  struct Block {
    VxUniqueID busID;
    VxGameObjectID gameObj;
    VxUInt32 eType;
    VxUInt32 companyID;
    VxUInt32 pluginID;
    void* pData;
    VxUInt32 uSize;
  };
  static VxInt32 Find(VxUniqueID in_busID, VxGameObjectID in_gameObj, VxUInt32 in_eType, VxUInt32 in_companyID,
                      VxUInt32 in_pluginID);
  static VxArray<Block, const Block&, VxArrayAllocatorNoAlign<VxMemID_Processing>> s_blocks;
};
