#include "lower/VxPipelineBufferBase.h"

#include <pthread.h>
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
  VxUInt32 uReturnedAt;  // the collection count when it was last given back to the pool
  VxUInt8 reserved[16];
};
static_assert(sizeof(BlockHeader) <= VxPipelineBufferBase::kHeaderSize, "the header fits before the samples");

// Each head on its own cache line: threads working on different channel counts do not share one.
struct alignas(64) BucketHead {
  std::atomic<BlockHeader*> head;
};
BucketHead sBuckets[VxPipelineBufferBase::kNumBuckets];

// A thread's own cache in front of the buckets: up to kThreadCacheDepth blocks per channel count,
// linked through their next field and taken and returned without any atomic exchange, so that
// job threads reusing their own buffers frame after frame do not meet on the buckets' lines.
// Blocks in a thread cache keep in-use 1: only the owner and the collection reach them. A thread
// claims a cache at its first use; a POSIX key's destructor gives it back when the thread ends
// (the key lives from InitFreeListBuckets to TermFreeListBuckets, so no destructor outlives the
// engine's code), and the blocks left in it go to the next owner or age out with the collections
// like any cached block. Threads beyond kNumThreadCaches alive at once use the buckets only.
constexpr VxUInt32 kNumThreadCaches = 64;
constexpr VxUInt32 kThreadCacheDepth = 16;

struct alignas(64) ThreadCache {
  BlockHeader* heads[VxPipelineBufferBase::kNumBuckets];
  VxUInt8 counts[VxPipelineBufferBase::kNumBuckets];
  VxUInt64 uNonEmpty;  // bit i: heads[i] holds a block (for the collection's walk)
  std::atomic<VxUInt32> uOwned;
};
ThreadCache sThreadCaches[kNumThreadCaches];
std::atomic<VxUInt32> sThreadCachesUsed(0);  // caches ever claimed (the collection walks these)

pthread_key_t sCacheKey;
bool sbCacheKey = false;
// Changes with every key: a thread whose generation differs claims a cache again (termination
// gives every cache back) and registers it with the new key.
std::atomic<VxUInt32> suCacheKeyGeneration(1);

// The calling thread's cache, and the key generation it was registered under (0: none yet); one
// record, so that a call finds both with one look-up of the thread's storage.
struct ThreadCacheRef {
  ThreadCache* pCache;
  VxUInt32 uGeneration;
};
thread_local ThreadCacheRef t_cacheRef = {nullptr, 0};

// Runs on the ending thread: whatever it still does with buffers afterwards goes to the buckets.
void ReturnThreadCache(void* in_pCache) {
  t_cacheRef.pCache = nullptr;
  static_cast<ThreadCache*>(in_pCache)->uOwned.store(0u, std::memory_order_release);
}

ThreadCache* ClaimThreadCache() {
  t_cacheRef.pCache = nullptr;
  for (VxUInt32 i = 0; i < kNumThreadCaches && !t_cacheRef.pCache; ++i) {
    VxUInt32 uFree = 0;
    if (sThreadCaches[i].uOwned.load(std::memory_order_relaxed) == 0 &&
        sThreadCaches[i].uOwned.compare_exchange_strong(uFree, 1u, std::memory_order_acq_rel)) {
      VxUInt32 uUsed = sThreadCachesUsed.load(std::memory_order_relaxed);
      while (uUsed < i + 1 && !sThreadCachesUsed.compare_exchange_weak(uUsed, i + 1, std::memory_order_acq_rel)) {
      }
      t_cacheRef.pCache = &sThreadCaches[i];
    }
  }
  // Registered (or, with every cache taken, not tried again) until the key changes.
  t_cacheRef.uGeneration = suCacheKeyGeneration.load(std::memory_order_relaxed);
  if (t_cacheRef.pCache && sbCacheKey) pthread_setspecific(sCacheKey, t_cacheRef.pCache);
  return t_cacheRef.pCache;
}

inline ThreadCache* LocalThreadCache() {
  ThreadCacheRef& ref = t_cacheRef;
  if (ref.uGeneration == suCacheKeyGeneration.load(std::memory_order_relaxed)) return ref.pCache;
  return ClaimThreadCache();
}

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

// The collection count as the taking threads read it (relaxed: the collection runs while no job
// takes or returns buffers, the job graph orders the two).
std::atomic<VxUInt32> suCollectionStamp(0);

// Frees the blocks of one list that have waited kIdleCollections (every block when in_bFreeAll);
// returns how many stay. Plain stores: no job takes or returns buffers meanwhile.
template <class Head>
VxUInt32 TrimList(Head& io_head, VxUInt32 in_uNumChannels, VxUInt32 in_uNow, bool in_bFreeAll) {
  VxUInt32 uKept = 0;
  BlockHeader* pPrev = nullptr;
  BlockHeader* p = io_head;
  while (p) {
    BlockHeader* pNext = p->pNext.load(std::memory_order_acquire);
    if (!in_bFreeAll && in_uNow - p->uReturnedAt < VxPipelineBufferBase::kIdleCollections) {
      pPrev = p;
      ++uKept;
    } else {
      if (pPrev)
        pPrev->pNext.store(pNext, std::memory_order_relaxed);
      else
        io_head = pNext;
      VX::Asan::Unpoison(SamplesOf(p), CachedSampleBytes(in_uNumChannels));
      FreeBlock(p);
    }
    p = pNext;
  }
  return uKept;
}

// The same over every bucket and every thread cache ever claimed, keeping the caches' counts and
// bits true.
void TrimAll(VxUInt32 in_uNow, bool in_bFreeAll) {
  for (VxUInt32 i = 0; i < VxPipelineBufferBase::kNumBuckets; ++i)
    if (sBuckets[i].head.load(std::memory_order_relaxed)) TrimList(sBuckets[i].head, i + 1, in_uNow, in_bFreeAll);
  const VxUInt32 uUsed = sThreadCachesUsed.load(std::memory_order_acquire);
  for (VxUInt32 c = 0; c < uUsed; ++c) {
    ThreadCache& cache = sThreadCaches[c];
    for (VxUInt64 uBits = cache.uNonEmpty; uBits; uBits &= uBits - 1) {
      const VxUInt32 i = (VxUInt32)__builtin_ctzll(uBits);
      cache.counts[i] = (VxUInt8)TrimList(cache.heads[i], i + 1, in_uNow, in_bFreeAll);
      if (!cache.heads[i]) cache.uNonEmpty &= ~((VxUInt64)1 << i);
    }
  }
}

}  // namespace

bool VxPipelineBufferBase::s_bInitialized = false;
VxUInt32 VxPipelineBufferBase::s_uCollections = 0;

void VxPipelineBufferBase::InitFreeListBuckets() {
  if (!sbCacheKey) {
    sbCacheKey = pthread_key_create(&sCacheKey, &ReturnThreadCache) == 0;
    suCacheKeyGeneration.fetch_add(1u, std::memory_order_relaxed);
  }
  for (auto& b : sBuckets) b.head.store(nullptr, std::memory_order_relaxed);
  for (ThreadCache& cache : sThreadCaches) {
    for (auto& h : cache.heads) h = nullptr;
    for (auto& n : cache.counts) n = 0;
    cache.uNonEmpty = 0;
  }
  s_bInitialized = true;
  s_uCollections = 0;
  suCollectionStamp.store(0u, std::memory_order_relaxed);
}

void VxPipelineBufferBase::TermFreeListBuckets() {
  TrimAll(s_uCollections, /*in_bFreeAll=*/true);
  // Every cache is empty and given back; threads claim one again at their next use.
  for (ThreadCache& cache : sThreadCaches) cache.uOwned.store(0u, std::memory_order_release);
  if (sbCacheKey) {
    pthread_key_delete(sCacheKey);
    sbCacheKey = false;
  }
  suCacheKeyGeneration.fetch_add(1u, std::memory_order_relaxed);
  s_bInitialized = false;
}

void VxPipelineBufferBase::GarbageCollectFreeListBuckets() {
  suCollectionStamp.store(++s_uCollections, std::memory_order_relaxed);
  if (s_uCollections % kTrimPeriod == 0) TrimAll(s_uCollections, /*in_bFreeAll=*/false);
}

VxUInt32 VxPipelineBufferBase::NumFreeBlocks(VxUInt32 in_uNumChannels) {
  if (in_uNumChannels == 0 || in_uNumChannels > kNumBuckets) return 0;
  VxUInt32 n = 0;
  for (BlockHeader* p = sBuckets[in_uNumChannels - 1].head.load(std::memory_order_acquire); p;
       p = p->pNext.load(std::memory_order_acquire))
    ++n;
  const VxUInt32 uUsed = sThreadCachesUsed.load(std::memory_order_acquire);
  for (VxUInt32 c = 0; c < uUsed; ++c) n += sThreadCaches[c].counts[in_uNumChannels - 1];
  return n;
}

VXRESULT VxPipelineBufferBase::CopyBufferFormatInNewBuffer(const VxAudioBuffer& in_source) {
  channelConfig = in_source.channelConfig;
  eState = in_source.eState;
  uMaxFrames = in_source.uMaxFrames;
  pData = nullptr;
  pPendingI16 = nullptr;
  const VXRESULT e = GetCachedBuffer();
  // The pool hands out an empty block: the copy keeps the source's count all the same.
  uValidFrames = e == VX_Success ? in_source.uValidFrames : 0;
  return e;
}

VXRESULT VxPipelineBufferBase::GetCachedBuffer() {
  VX_ASSERT(pData == nullptr && "When the buffer is consumed, it must be set to null");
  const VxUInt32 n = NumChannels();
  VX_ASSERT(n != 0 && "Channel mask must be set before allocating audio buffer");
  const VxUInt16 uFrame = FrameSize();
  if (uMaxFrames < uFrame) uMaxFrames = uFrame;
  BlockHeader* pBlock = nullptr;
  ThreadCache* pCache = nullptr;
  if (uMaxFrames == uFrame && n >= 1 && n <= kNumBuckets && (pCache = LocalThreadCache()) && pCache->heads[n - 1]) {
    pBlock = pCache->heads[n - 1];
    pCache->heads[n - 1] = pBlock->pNext.load(std::memory_order_relaxed);
    --pCache->counts[n - 1];
    if (!pCache->heads[n - 1]) pCache->uNonEmpty &= ~((VxUInt64)1 << (n - 1));
  } else if (uMaxFrames == uFrame && n >= 1 && n <= kNumBuckets) {
    std::atomic<BlockHeader*>& head = sBuckets[n - 1].head;
    Backoff backoff;
    for (;;) {
      BlockHeader* pHead = head.load(std::memory_order_acquire);
      if (!pHead) break;
      VxUInt32 uFree = 0;
      // Owning the head's in-use flag keeps it from being taken twice while we unlink it.
      if (pHead->uInUse.compare_exchange_strong(uFree, 1u, std::memory_order_acq_rel)) {
        BlockHeader* pNext = pHead->pNext.load(std::memory_order_acquire);
        // A failed exchange writes the new head into its first argument: the flag to give back
        // is the one this thread took, so the exchange works on a copy.
        BlockHeader* pExpected = pHead;
        if (head.compare_exchange_strong(pExpected, pNext, std::memory_order_acq_rel)) {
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
    pBlock->uReturnedAt = suCollectionStamp.load(std::memory_order_relaxed);
    if (uMaxFrames != FrameSize() || n > kNumBuckets) {
      FreeBlock(pBlock);
    } else if (ThreadCache* pCache = LocalThreadCache(); pCache && pCache->counts[n - 1] < kThreadCacheDepth) {
      VX::Asan::Poison(SamplesOf(pBlock), CachedSampleBytes(n));
      pBlock->pNext.store(pCache->heads[n - 1], std::memory_order_relaxed);
      pCache->heads[n - 1] = pBlock;
      ++pCache->counts[n - 1];
      pCache->uNonEmpty |= (VxUInt64)1 << (n - 1);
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
