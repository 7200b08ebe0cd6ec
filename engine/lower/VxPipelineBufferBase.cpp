#include "lower/VxPipelineBufferBase.h"

#include "memory/VxMemoryMgr.h"

VxPipelineBufferBase::Bucket VxPipelineBufferBase::s_aBuckets[kNumBuckets] = {};
VxUInt32 VxPipelineBufferBase::s_uCollections = 0;
bool VxPipelineBufferBase::s_bInitialized = false;

namespace {
constexpr VxUInt32 kAlign = 16;
}

VxUInt32 VxPipelineBufferBase::BucketOf(VxUInt32 in_uSize) {
  VxUInt32 uBucket = 0;
  VxUInt32 uBlock = kSmallestBlock;
  while (uBlock < in_uSize && uBucket < kNumBuckets) {
    uBlock <<= 1;
    ++uBucket;
  }
  return uBucket;
}

void VxPipelineBufferBase::InitFreeListBuckets() {
  for (VxUInt32 i = 0; i < kNumBuckets; ++i) s_aBuckets[i] = Bucket{nullptr, 0, 0};
  s_uCollections = 0;
  s_bInitialized = true;
}

void VxPipelineBufferBase::GarbageCollectFreeListBuckets() {
  ++s_uCollections;
  for (VxUInt32 i = 0; i < kNumBuckets; ++i) {
    Bucket& b = s_aBuckets[i];
    // The low-water mark counts the blocks that sat in the list through the whole interval.
    for (VxUInt32 n = b.uLowWater; n > 0 && b.pFirst; --n) {
      FreeBlock* p = b.pFirst;
      b.pFirst = p->pNext;
      --b.uFree;
      VxFree(VxMemID_Processing, p);
    }
    b.uLowWater = b.uFree;
  }
}

void VxPipelineBufferBase::TermFreeListBuckets() {
  for (VxUInt32 i = 0; i < kNumBuckets; ++i) {
    Bucket& b = s_aBuckets[i];
    while (b.pFirst) {
      FreeBlock* p = b.pFirst;
      b.pFirst = p->pNext;
      VxFree(VxMemID_Processing, p);
    }
    b = Bucket{nullptr, 0, 0};
  }
  s_bInitialized = false;
}

void* VxPipelineBufferBase::AllocBuffer(VxUInt32 in_uSize) {
  const VxUInt32 uBucket = BucketOf(in_uSize);
  if (uBucket >= kNumBuckets) return VxAllocAligned(VxMemID_Processing, in_uSize, kAlign);
  Bucket& b = s_aBuckets[uBucket];
  if (s_bInitialized && b.pFirst) {
    FreeBlock* p = b.pFirst;
    b.pFirst = p->pNext;
    --b.uFree;
    if (b.uFree < b.uLowWater) b.uLowWater = b.uFree;
    return p;
  }
  return VxAllocAligned(VxMemID_Processing, kSmallestBlock << uBucket, kAlign);
}

void VxPipelineBufferBase::FreeBuffer(void* in_pBuffer, VxUInt32 in_uSize) {
  if (!in_pBuffer) return;
  const VxUInt32 uBucket = BucketOf(in_uSize);
  if (uBucket >= kNumBuckets || !s_bInitialized) {
    VxFree(VxMemID_Processing, in_pBuffer);
    return;
  }
  Bucket& b = s_aBuckets[uBucket];
  FreeBlock* p = static_cast<FreeBlock*>(in_pBuffer);
  p->pNext = b.pFirst;
  b.pFirst = p;
  ++b.uFree;
}
