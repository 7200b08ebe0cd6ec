// VxCustomPluginDataStore: the custom game data that the game sends to plug-ins it cannot address
// directly (a bus effect, a source plug-in), the latest block per (bus, game object, merged
// plug-in ID). A plug-in instance reads the block of its key, or the block sent for every game
// object on its bus when its own object has none. Blocks handed over as owned are freed by the
// store (memory category VxMemID_Processing) when replaced, removed or at termination; unowned
// ones stay the sender's, who removes them before they go. Written while the engine processes its
// commands, read by plug-in contexts in the frame: no lock of its own.
#pragma once

#include "base/VxArray.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "bus/VxPluginTypes.h"

class VxCustomPluginDataStore {
 public:
  // Keeps the block under the key (bus, game object, type + company × 16 + plug-in ID × 65536),
  // replacing an older one (freed when owned); null data or size 0 removes the key. VX_Success, or
  // VX_InsufficientMemory when the entry cannot be made (an owned block is then freed, so that the
  // caller never keeps a dangling ownership).
  static VXRESULT SetPluginCustomGameData(VxUniqueID in_busID, VxGameObjectID in_gameObj, VxPluginType in_eType,
                                          VxUInt32 in_companyID, VxUInt32 in_pluginID, void* in_pData,
                                          VxUInt32 in_uSize, bool in_bOwned);
  // The block of the key (borrowed until the next change of that key); a game object without one
  // gets the block sent for every game object; null and 0 when there is none.
  static void GetPluginCustomGameData(VxUniqueID in_busID, VxGameObjectID in_gameObj, VxUInt32 in_mergedPluginID,
                                      void*& out_pData, VxUInt32& out_uSize);
  // Frees every owned block and empties the store.
  static void TermPluginCustomGameData();
  static VxUInt32 NumBlocks() { return s_blocks.Length(); }

 private:
  struct Block {
    VxUniqueID busID;
    VxGameObjectID gameObj;
    VxUInt32 mergedID;
    void* pData;
    VxUInt32 uSize;
    bool bOwned;
  };
  static Block* Find(VxUniqueID in_busID, VxGameObjectID in_gameObj, VxUInt32 in_mergedID);
  static void FreeBlock(Block& io_block);
  static VxArray<Block, const Block&, VxArrayAllocatorNoAlign<VxMemID_Object>> s_blocks;
};
