// VxPipelineBufferBase: the sample buffers of the voice and bus pipeline come from per-size free
// lists, so that a frame reuses the blocks of the previous ones instead of calling the memory
// manager. Blocks that stayed unused through a whole frame go back to the memory manager at the
// frame's garbage collection. Static members only; the buckets live from the engine's Init to
// its Term.
#pragma once

#include "base/VxTypes.h"

class VxPipelineBufferBase {
 public:
  static constexpr VxUInt32 kNumBuckets = 8;
  static constexpr VxUInt32 kSmallestBlock = 256;  // bytes; bucket k holds blocks of 256 << k bytes
  static constexpr VxUInt32 kLargestBlock = kSmallestBlock << (kNumBuckets - 1);

  // Engine start-up: every bucket empty. Does not allocate.
  static void InitFreeListBuckets();
  // Once per rendered buffer (audio thread, global lock): frees the blocks that no request
  // needed since the previous collection, keeps the others. Frees through the memory manager
  // (its lock); allocates nothing.
  static void GarbageCollectFreeListBuckets();
  // Engine termination: every free block goes back to the memory manager. Blocks still handed
  // out belong to their holders (they free them with FreeBuffer, which then frees directly).
  static void TermFreeListBuckets();

  // A block of at least in_uSize bytes (16-byte aligned, memory category 5), from its bucket's
  // free list when it has one, else from the memory manager (allocates; its lock). Null when
  // memory fails. Sizes above the largest bucket always go to the memory manager. Global lock.
  static void* AllocBuffer(VxUInt32 in_uSize);
  // Gives a block back to its bucket (no allocation), or to the memory manager when it is larger
  // than the largest bucket or the buckets are not initialised. Global lock.
  static void FreeBuffer(void* in_pBuffer, VxUInt32 in_uSize);

  // Diagnostics: free blocks held by a bucket, and collections run since InitFreeListBuckets.
  static VxUInt32 NumFreeBlocks(VxUInt32 in_uBucket) { return in_uBucket < kNumBuckets ? s_aBuckets[in_uBucket].uFree : 0; }
  static VxUInt32 GetCollectionCount() { return s_uCollections; }
  static bool IsInitialized() { return s_bInitialized; }
  // The bucket of a size; kNumBuckets above the largest.
  static VxUInt32 BucketOf(VxUInt32 in_uSize);

 private:
  struct FreeBlock {
    FreeBlock* pNext;
  };
  struct Bucket {
    FreeBlock* pFirst;
    VxUInt32 uFree;      // blocks in the list
    VxUInt32 uLowWater;  // fewest blocks the list held since the last collection
  };
  static Bucket s_aBuckets[kNumBuckets];
  static VxUInt32 s_uCollections;
  static bool s_bInitialized;
};
