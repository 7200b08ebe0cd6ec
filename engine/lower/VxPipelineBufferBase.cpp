#include "lower/VxPipelineBufferBase.h"

#include <time.h>

#include <new>

#include <atomic>

#include "base/VxPlatform.h"
#include "lower/VxLEngine.h"
#include "memory/VxAsanPoison.h"
#include "memory/VxMemoryMgr.h"

namespace {

struct BlockHeader {
  std::atomic<BlockHeader*> pNext;
  std::atomic<VxUInt32> uInUse;
  VxUInt32 uIdleAge;
  VxUInt8 reserved[16];
};
static_assert(sizeof(BlockHeader) <= VxPipelineBufferBase::kHeaderSize, "the header fits before the samples");

// Each head on its own cache line: threads working on different channel counts do not share one.
struct alignas(64) BucketHead {
  std::atomic<BlockHeader*> head;
};
BucketHead sBuckets[VxPipelineBufferBase::kNumBuckets];

BlockHeader* HeaderOf(void* in_pData) {
  return reinterpret_cast<BlockHeader*>(static_cast<VxUInt8*>(in_pData) - VxPipelineBufferBase::kHeaderSize);
}

VxUInt16 FrameSize() { return (VxUInt16)(VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF); }

// The samples of a cached block of the channel count: closed while the block waits in its bucket
// (the header stays open: other threads read its link and flag while they take the head).
void* SamplesOf(BlockHeader* in_pBlock) { return reinterpret_cast<VxUInt8*>(in_pBlock) + VxPipelineBufferBase::kHeaderSize; }
size_t CachedSampleBytes(VxUInt32 in_uNumChannels) { return (size_t)FrameSize() * sizeof(VxReal32) * in_uNumChannels; }

void FreeBlock(BlockHeader* in_pBlock) {
  in_pBlock->~BlockHeader();
  VxFree(VxMemID_Processing, in_pBlock);
}

// Waits a little for another thread that holds the head block: spins for 10 microseconds, then
// sleeps a nanosecond per retry.
class Backoff {
 public:
  void Wait() {
    VxInt64 now;
    VXPLATFORM::PerformanceCounter(&now);
    if (!m_bStarted) {
      m_bStarted = true;
      VxInt64 freq;
      VXPLATFORM::PerformanceFrequency(&freq);
      m_deadline = now + (VxInt64)(0.01 * (double)freq / 1000.0);
    }
    if (now < m_deadline) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#elif defined(__aarch64__)
      __asm__ __volatile__("yield");
#endif
    } else {
      const timespec ts = {0, 1};
      nanosleep(&ts, nullptr);
    }
  }

 private:
  VxInt64 m_deadline = 0;
  bool m_bStarted = false;
};

}  // namespace

bool VxPipelineBufferBase::s_bInitialized = false;
VxUInt32 VxPipelineBufferBase::s_uCollections = 0;

void VxPipelineBufferBase::InitFreeListBuckets() {
  for (auto& b : sBuckets) b.head.store(nullptr, std::memory_order_relaxed);
  s_bInitialized = true;
  s_uCollections = 0;
}

void VxPipelineBufferBase::TermFreeListBuckets() {
  for (auto& b : sBuckets) {
    std::atomic<BlockHeader*>& head = b.head;
    BlockHeader* p = head.load(std::memory_order_acquire);
    while (p) {
      BlockHeader* pNext = p->pNext.load(std::memory_order_relaxed);
      VX::Asan::Unpoison(SamplesOf(p), CachedSampleBytes((VxUInt32)(&b - sBuckets) + 1));
      FreeBlock(p);
      p = pNext;
    }
    head.store(nullptr, std::memory_order_release);
  }
  s_bInitialized = false;
}

void VxPipelineBufferBase::GarbageCollectFreeListBuckets() {
  ++s_uCollections;
  for (auto& b : sBuckets) {
    std::atomic<BlockHeader*>& head = b.head;
    BlockHeader* pPrev = nullptr;
    BlockHeader* p = head.load(std::memory_order_acquire);
    while (p) {
      BlockHeader* pNext = p->pNext.load(std::memory_order_acquire);
      if (++p->uIdleAge < kMaxIdleCollections) {
        pPrev = p;
      } else {
        if (pPrev)
          pPrev->pNext.store(pNext, std::memory_order_relaxed);
        else
          head.store(pNext, std::memory_order_relaxed);
        VX::Asan::Unpoison(SamplesOf(p), CachedSampleBytes((VxUInt32)(&b - sBuckets) + 1));
        FreeBlock(p);
      }
      p = pNext;
    }
  }
}

VxUInt32 VxPipelineBufferBase::NumFreeBlocks(VxUInt32 in_uNumChannels) {
  if (in_uNumChannels == 0 || in_uNumChannels > kNumBuckets) return 0;
  VxUInt32 n = 0;
  for (BlockHeader* p = sBuckets[in_uNumChannels - 1].head.load(std::memory_order_acquire); p;
       p = p->pNext.load(std::memory_order_acquire))
    ++n;
  return n;
}

VXRESULT VxPipelineBufferBase::GetCachedBuffer() {
  VX_ASSERT(pData == nullptr && "When the buffer is consumed, it must be set to null");
  const VxUInt32 n = NumChannels();
  VX_ASSERT(n != 0 && "Channel mask must be set before allocating audio buffer");
  const VxUInt16 uFrame = FrameSize();
  if (uMaxFrames < uFrame) uMaxFrames = uFrame;
  BlockHeader* pBlock = nullptr;
  if (uMaxFrames == uFrame && n >= 1 && n <= kNumBuckets) {
    std::atomic<BlockHeader*>& head = sBuckets[n - 1].head;
    Backoff backoff;
    for (;;) {
      BlockHeader* pHead = head.load(std::memory_order_acquire);
      if (!pHead) break;
      VxUInt32 uFree = 0;
      // Owning the head's in-use flag keeps it from being taken twice while we unlink it.
      if (pHead->uInUse.compare_exchange_strong(uFree, 1u, std::memory_order_acq_rel)) {
        BlockHeader* pNext = pHead->pNext.load(std::memory_order_acquire);
        if (head.compare_exchange_strong(pHead, pNext, std::memory_order_acq_rel)) {
          pBlock = pHead;
          break;
        }
        pHead->uInUse.store(0u, std::memory_order_release);
      } else {
        backoff.Wait();
      }
    }
  }
  if (!pBlock) {
    const size_t uBytes = kHeaderSize + (size_t)uMaxFrames * sizeof(VxReal32) * n;
    void* pMem = VxAllocAligned(VxMemID_Processing, uBytes, 16);
    if (!pMem) return VX_InsufficientMemory;
    pBlock = new (pMem) BlockHeader();
    pBlock->pNext.store(nullptr, std::memory_order_relaxed);
    pBlock->uInUse.store(1u, std::memory_order_relaxed);
  }
  pBlock->uIdleAge = 0;
  VX::Asan::Unpoison(SamplesOf(pBlock), (size_t)uMaxFrames * sizeof(VxReal32) * n);
  pData = reinterpret_cast<VxUInt8*>(pBlock) + kHeaderSize;
  pPendingI16 = nullptr;
  uValidFrames = 0;
  return VX_Success;
}

void VxPipelineBufferBase::ReleaseCachedBuffer() {
  const VxUInt32 n = NumChannels();
  if (pData && n != 0) {
    BlockHeader* pBlock = HeaderOf(pData);
    if (uMaxFrames != FrameSize() || n > kNumBuckets) {
      FreeBlock(pBlock);
    } else {
      std::atomic<BlockHeader*>& head = sBuckets[n - 1].head;
      VX::Asan::Poison(SamplesOf(pBlock), CachedSampleBytes(n));  // before another thread can take it
      BlockHeader* pHead = head.load(std::memory_order_acquire);
      do {
        pBlock->pNext.store(pHead, std::memory_order_relaxed);
      } while (!head.compare_exchange_weak(pHead, pBlock, std::memory_order_acq_rel, std::memory_order_acquire));
      pBlock->uInUse.store(0u, std::memory_order_release);
    }
  }
  pData = nullptr;
  uMaxFrames = 0;
}
