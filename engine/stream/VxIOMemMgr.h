// A device's I/O memory: VxBuddyBlockPool carves one region into power-of-two blocks, and
// CVxIOMemMgr hands blocks to transfers and keeps released blocks tagged by (file, position) as a
// cache, evicted oldest-released first. Every call runs under the owning device's I/O-thread lock;
// only block descriptors are allocated ("Streaming"), the data comes from the pool.
#pragma once

#include "base/VxArray.h"
#include "base/VxListBare.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "memory/VxMemoryMgr.h"
#include "stream/VxStreamTypes.h"

namespace VX {
namespace StreamMgr {

class CVxIOThread;
class CVxLowLevelTransferDeferred;

// One block of I/O memory.
struct VxMemBlock {
  VxMemBlock() : uPosition(0), pData(nullptr), pTransfer(nullptr), uAvailableSize(0), uAllocSize(0),
                 fileID(VX_INVALID_FILE_ID), uRefCount(0), pNextItem(nullptr) {}
  explicit VxMemBlock(void* in_pData) : VxMemBlock() { pData = in_pData; }
  bool IsBusy() const { return pTransfer != nullptr; }

  VxUInt64 uPosition;                      // file position of the first byte
  void* pData;
  CVxLowLevelTransferDeferred* pTransfer;  // the transfer filling the block; null when none
  VxUInt32 uAvailableSize;                 // valid bytes (or bytes the pending transfer will give)
  VxUInt32 uAllocSize;                     // bytes taken from the pool
  VxFileID fileID;                         // cache tag; VX_INVALID_FILE_ID when untagged
  VxUInt16 uRefCount;                      // memory views using it
  VxMemBlock* pNextItem;                   // link in the list of cached (unreferenced) blocks
};

class VxBuddyBlockPool {
 public:
  VxBuddyBlockPool();
  ~VxBuddyBlockPool() { Term(); }
  // Uses in_pMemory when given (not freed by Term), else allocates in_uPoolSize bytes
  // (attributes | "Streaming I/O"). VX_InvalidParameter for bad block sizes or an empty pool.
  VXRESULT Init(VxUInt32 in_uPoolSize, VxUInt32 in_uMaxBlockSize, VxUInt32 in_uMinBlockSize, VxUInt32 in_uMemAttributes,
                void* in_pMemory);
  void Term();
  // Null when no free block of at least in_uSize exists (or in_uSize is 0 or above the maximum).
  void* Alloc(VxUInt32 in_uSize);
  // in_uCount free blocks of in_uSize's level side by side (2 to 64), taken without splitting a
  // larger block, so that one read can fill them all: the first's address, or null when no such
  // run is free. Each block is given back on its own, Free(p + i * level size, in_uSize).
  void* AllocNeighbours(VxUInt32 in_uSize, VxUInt32 in_uCount);
  // in_uSize as given to Alloc.
  void Free(void* in_pMem, VxUInt32 in_uSize);

  VxUInt32 NumLevels() const { return m_uNumLevels; }
  VxUInt32 PoolSize() const { return m_uPoolSize; }
  void* Memory() const { return m_pMem; }
  // Free blocks of a level, and the offset of the i-th (address order); for diagnostics and tests.
  VxUInt32 NumFreeBlocks(VxUInt32 in_uLevel) const;
  VxUInt32 FreeBlockOffset(VxUInt32 in_uLevel, VxUInt32 in_uIndex) const;

 private:
  // The free blocks of each level, one bit per block of that level in address order: finding the
  // lowest, adding one and taking a buddy away touch only the bits, never the blocks' memory
  // (which the streams' clients read) and never walk a list.
  VxUInt32 LevelSize(VxUInt32 in_uLevel) const { return m_uMinBlockSize << in_uLevel; }
  VxUInt32 LevelBlocks(VxUInt32 in_uLevel) const { return m_uPoolSize >> (m_uMinBlockLog2 + in_uLevel); }
  void SetFree(VxUInt32 in_uLevel, VxUInt32 in_uOffset);
  bool TakeFree(VxUInt32 in_uLevel, VxUInt32 in_uOffset);  // false when that block is not free
  VxUInt32 TakeLowestFree(VxUInt32 in_uLevel);             // offset; the level has a free block
  void FreeWithMerge(VxUInt32 in_uOffset, VxUInt32 in_uLevel);

  VxUInt64* m_pFreeBits[32];   // into m_pBitsMemory
  VxUInt32 m_uNumFree[32];
  VxUInt32 m_uLowestWord[32];  // no free block lies in a word below it
  VxUInt64* m_pBitsMemory;     // "Streaming"
  VxUInt8* m_pMem;
  VxUInt32 m_uPoolSize;
  VxUInt32 m_uMaxBlockSize;
  VxUInt32 m_uMinBlockSize;
  VxUInt32 m_uMinBlockLog2;
  VxUInt32 m_uNumLevels;
  VxMemID m_memID;  // -1 when the caller supplied the memory
};

typedef VxArray<VxMemBlock*, VxMemBlock*, VxArrayAllocatorNoAlign<VxMemID_Streaming>> VxMemBlocksDictionnary;

class CVxIOMemMgr {
 public:
  CVxIOMemMgr();
  virtual ~CVxIOMemMgr();

  VXRESULT Init(const VxDeviceSettings& in_settings, CVxIOThread* in_pIOThread);
  void Term();

  // A referenced block of in_uSize bytes (rounded to in_uAlign), new or recycled from the cache;
  // null when memory is exhausted (the I/O thread is then told to wait for memory).
  VxMemBlock* GetOldestFreeBlock(VxUInt32 in_uSize, VxUInt32 in_uAlign);
  // in_uCount referenced blocks of in_uSize bytes each (rounded to in_uAlign) side by side in the
  // pool, block i holding in_pSizes[i] valid bytes: one transfer fills them all. Only from free
  // pool memory (no cached block is evicted for them); false, with nothing taken, when no such
  // run is free.
  bool GetNeighbourFreeBlocks(VxUInt32 in_uSize, const VxUInt32* in_pSizes, VxUInt32 in_uCount, VxUInt32 in_uAlign,
                              VxMemBlock** out_ppBlocks);
  // Whether a tagged block of the file holds in_uPosition.
  bool HasCachedBlock(VxFileID in_fileID, VxUInt64 in_uPosition) const;
  // A referenced cached block holding in_position; out_uOffset is the position's offset in it and
  // io_uSize becomes the bytes available from there. Null when none fits.
  VxMemBlock* GetCachedBlock(VxFileID in_fileID, VxUInt64 in_uPosition, VxUInt32 in_uMinSize, VxUInt32 in_uAlign,
                             bool in_bEof, VxUInt32& io_uSize, VxUInt32& out_uOffset);
  VXRESULT TagBlock(VxMemBlock* in_pBlock, CVxLowLevelTransferDeferred* in_pTransfer, VxFileID in_fileID,
                    VxUInt64 in_uPosition, VxUInt32 in_uAvailableSize);
  void UntagBlock(VxMemBlock* in_pBlock);
  VxUInt32 ReleaseBlock(VxMemBlock* in_pBlock);
  void CloneTempBlock(VxMemBlock* in_pSrc, VxMemBlock*& out_pClone);
  void DestroyTempBlock(VxMemBlock* in_pSrc, VxMemBlock* in_pTemp);
  void FlushCache();
  void GetProfilingData(VxDeviceID in_deviceID, VxDeviceData& out_data);

  bool UseCache() const { return m_bUseCache; }
  VxUInt32 UsedBytes() const { return m_uUsedBytes; }
  VxUInt32 CachedFreeBytes() const { return m_uCachedFreeBytes; }
  VxUInt32 TotalBytes() const { return m_uTotalBytes; }
  VxUInt32 NumTaggedBlocks() const { return m_arTaggedBlocks.Length(); }
  const VxBuddyBlockPool& Pool() const { return m_pool; }
  // The dictionary is strictly ordered and holds exactly the tagged blocks.
  bool CheckCacheConsistency() const;

 private:
  typedef VxListBare<VxMemBlock, VxListBareNextItem<VxMemBlock>, VxCountPolicyWithCount> CachedList;
  VxMemBlock* AllocMemBlock(VxUInt32 in_uAllocSize, VxUInt32 in_uSize);
  // A descriptor for pool memory already taken (null when none can be had).
  VxMemBlock* NewDescriptor(void* in_pMem, VxUInt32 in_uAllocSize, VxUInt32 in_uSize);
  void FreeMemBlock(VxMemBlock* in_pBlock);
  // Index of the first entry not ordered before (fileID, position, data).
  VxUInt32 LowerBound(VxFileID in_fileID, VxUInt64 in_uPosition, const void* in_pData) const;
  bool FindTagged(VxMemBlock* in_pBlock, VxUInt32& out_uIndex) const;
  void UpdatePeak();

  CachedList m_listCachedBuffers;
  // Descriptors of freed blocks, kept for the next allocations (at most one per pool block of the
  // device granularity): the I/O path then allocates nothing outside the pool.
  CachedList m_listSpareDescriptors;
  VxUInt32 m_uMaxSpareDescriptors;
  VxUInt32 m_uCachedFreeBytes;
  VxUInt32 m_uUsedBytes;
  VxMemBlocksDictionnary m_arTaggedBlocks;
  VxBuddyBlockPool m_pool;
  bool m_bUseCache;
  CVxIOThread* m_pIOThread;
  VxUInt32 m_uTotalBytes;
  VxUInt32 m_uAllocCount;
  VxUInt32 m_uFreeCount;
  VxUInt32 m_uPeakUsedBytes;
};

}  // namespace StreamMgr
}  // namespace VX
