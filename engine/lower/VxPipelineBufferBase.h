// VxPipelineBufferBase: the pipeline's audio buffer with its allocation rules. Buffers of exactly
// one frame and 1 to 36 channels come from lock-free free lists, one per channel count, so a
// frame reuses the blocks of the previous ones without the memory manager; in front of the lists
// each thread keeps a few blocks per channel count of its own, reused without atomics. The lists
// are last in, first out, so a block waits in them only while the buffers need fewer blocks than
// the pool holds: a block that has waited kIdleCollections collections since it was given back
// is beyond every peak of that time and goes back to the memory manager, and a peak that comes
// back sooner (continuous items overlapping in their cross-fades, every few hundred
// milliseconds) takes nothing from it. Voice and bus jobs take and return buffers from any
// thread; collection and termination run where no job handles buffers (they also walk the
// threads' caches).
#pragma once

#include "base/VxTypes.h"
#include "lower/VxAudioBuffer.h"

class VxPipelineBufferBase : public VxAudioBuffer {
 public:
  static constexpr VxUInt32 kNumBuckets = 36;      // channel counts 1 to 36
  static constexpr VxUInt32 kHeaderSize = 32;      // bytes before the samples
  // Collections a cached block may wait before it goes (11 s at 1024 frames and 48 kHz),
  // and how often the collection walks the lists to find such blocks (the other collections only
  // count).
  static constexpr VxUInt32 kIdleCollections = 512;
  static constexpr VxUInt32 kTrimPeriod = 32;

  // Engine start-up: every bucket empty. Does not allocate.
  static void InitFreeListBuckets();
  // Once per rendered buffer: counts the collection and, every kTrimPeriod collections, frees the
  // cached blocks that have waited kIdleCollections. Frees through the memory manager; no job may
  // take or return buffers meanwhile.
  static void GarbageCollectFreeListBuckets();
  // Engine termination: every cached block goes back to the memory manager.
  static void TermFreeListBuckets();

  // Sample storage for the buffer's channel configuration and requested capacity (raised to one
  // frame): a cached block when one is free, else a new one (category 5, 16-byte aligned).
  // VX_InsufficientMemory leaves the buffer without data. Lock-free; may allocate.
  VXRESULT GetCachedBuffer();
  // Returns the storage (one-frame blocks of up to 36 channels to their bucket, others to the
  // memory manager); pData becomes null and uMaxFrames 0. Lock-free.
  void ReleaseCachedBuffer();
  // Takes the source's channel configuration, state, maximum and valid frames, then storage
  // from the pool (GetCachedBuffer's result). Lock-free; may allocate.
  VXRESULT CopyBufferFormatInNewBuffer(const VxAudioBuffer& in_source);
  // The samples, channel after channel (channel c at c × uMaxFrames floats).
  void* GetContiguousDeinterleavedData() const { return pData; }

  // Diagnostics: cached blocks of a channel count, in the lists and the threads' caches (not safe
  // against concurrent use).
  static VxUInt32 NumFreeBlocks(VxUInt32 in_uNumChannels);
  static bool IsInitialized() { return s_bInitialized; }
  // Collections run since InitFreeListBuckets.
  static VxUInt32 GetCollectionCount() { return s_uCollections; }

 private:
  static bool s_bInitialized;
  static VxUInt32 s_uCollections;
};
