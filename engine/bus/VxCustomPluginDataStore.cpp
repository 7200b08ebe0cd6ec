/*
 * Keeps a flat array of blocks, at most one per key, and searches it linearly for both writing and
 * reading. The setter merges the plug-in's type, company and ID into one number, while the getter
 * expects that merged number ready-made. The bOwned flag of each block decides whether its memory
 * is freed here, and each path that drops a block goes through FreeBlock.
 */
#include "bus/VxCustomPluginDataStore.h"

#include "bus/VxEffectsMgr.h"
#include "memory/VxMemoryMgr.h"

VxArray<VxCustomPluginDataStore::Block, const VxCustomPluginDataStore::Block&, VxArrayAllocatorNoAlign<VxMemID_Object>>
    VxCustomPluginDataStore::s_blocks;

// Matches the three key parts exactly; the fallback to the block for every game object is left to
// the getter. The pointer leads into the array, so it is good only until an entry is added or
// erased.
VxCustomPluginDataStore::Block* VxCustomPluginDataStore::Find(VxUniqueID in_busID, VxGameObjectID in_gameObj,
                                                              VxUInt32 in_mergedID) {
  for (VxUInt32 i = 0; i < s_blocks.Length(); ++i) {
    Block& b = s_blocks.Data()[i];
    if (b.busID == in_busID && b.gameObj == in_gameObj && b.mergedID == in_mergedID) return &b;
  }
  return nullptr;
}

void VxCustomPluginDataStore::FreeBlock(Block& io_block) {
  if (io_block.bOwned && io_block.pData) VxFree(VxMemID_Processing, io_block.pData);
  // Clearing the pointer keeps a second call on the same entry from freeing the memory twice.
  io_block.pData = nullptr;
}

VXRESULT VxCustomPluginDataStore::SetPluginCustomGameData(VxUniqueID in_busID, VxGameObjectID in_gameObj,
                                                          VxPluginType in_eType, VxUInt32 in_companyID,
                                                          VxUInt32 in_pluginID, void* in_pData, VxUInt32 in_uSize,
                                                          bool in_bOwned) {
  // By the formula in the header, type 3, company 2 and plug-in 5 give 3 + 32 + 327680 = 327715.
  const VxUInt32 mergedID = CVxEffectsMgr::GetMergedID(in_eType, in_companyID, in_pluginID);
  const bool bRemove = !in_pData || in_uSize == 0;
  // An owned block of no size is still the store's to free.
  if (bRemove && in_bOwned && in_pData) VxFree(VxMemID_Processing, in_pData);
  Block* pBlock = Find(in_busID, in_gameObj, mergedID);
  if (pBlock) {
    FreeBlock(*pBlock);
    if (bRemove) {
      // Erase takes an index, which is the distance of the found entry from the start of the
      // array. The data was released just above, as erasing the entry does not do it.
      s_blocks.Erase((VxUInt32)(pBlock - s_blocks.Data()));
      return VX_Success;
    }
  } else {
    // Removing a key that is not stored counts as success.
    if (bRemove) return VX_Success;
    pBlock = s_blocks.AddLast();
    if (!pBlock) {
      if (in_bOwned) VxFree(VxMemID_Processing, in_pData);
      return VX_InsufficientMemory;
    }
  }
  *pBlock = Block{in_busID, in_gameObj, mergedID, in_pData, in_uSize, in_bOwned};
  return VX_Success;
}

void VxCustomPluginDataStore::GetPluginCustomGameData(VxUniqueID in_busID, VxGameObjectID in_gameObj,
                                                      VxUInt32 in_mergedPluginID, void*& out_pData,
                                                      VxUInt32& out_uSize) {
  const Block* pBlock = Find(in_busID, in_gameObj, in_mergedPluginID);
  // An object's own block wins. If object 7 has none on this bus, the block stored under
  // VX_INVALID_GAME_OBJECT is returned; a request already made with that ID is not searched twice.
  if (!pBlock && in_gameObj != VX_INVALID_GAME_OBJECT) pBlock = Find(in_busID, VX_INVALID_GAME_OBJECT, in_mergedPluginID);
  out_pData = pBlock ? pBlock->pData : nullptr;
  out_uSize = pBlock ? pBlock->uSize : 0;
}

void VxCustomPluginDataStore::TermPluginCustomGameData() {
  // The entries are plain structures that free nothing themselves, so the owned data has to go
  // before the array does.
  for (VxUInt32 i = 0; i < s_blocks.Length(); ++i) FreeBlock(s_blocks.Data()[i]);
  s_blocks.Term();
}
