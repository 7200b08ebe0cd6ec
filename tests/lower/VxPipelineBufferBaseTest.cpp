// Pipeline-buffer pool: one-frame buffers of 1 to 36 channels are cached per channel count and
// reused, others never; a block waits untaken for many collections before it goes, so a peak
// that comes back is served from the cache; several threads share the pool without a block being
// handed out twice. Channel mapping of standard and Vorbis orders.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "lower/VxLEngine.h"
#include "lower/VxPipelineBufferBase.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {
constexpr VxUInt32 kFrame = 512;

class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_uSavedFrame = VxAudioLibSettings::g_uNumSamplesPerFrame;
    VxAudioLibSettings::g_uNumSamplesPerFrame = kFrame;
    VxPipelineBufferBase::InitFreeListBuckets();
  }
  void TearDown() override {
    VxPipelineBufferBase::TermFreeListBuckets();
    VxAudioLibSettings::g_uNumSamplesPerFrame = m_uSavedFrame;
  }
  static VxChannelConfig Anon(VxUInt32 n) {
    VxChannelConfig c;
    c.SetAnonymous(n);
    return c;
  }
  ScopedMemoryMgr m_mem{ScopedMemoryMgr::Hooks_Failing};
  VxUInt32 m_uSavedFrame = 0;
};
}  // namespace

TEST_F(PoolTest, OnlyOneFrameBuffersOfAtMost36ChannelsAreCached) {
  struct Case {
    VxUInt32 uChannels;
    VxUInt16 uRequestedFrames;
    bool bCached;
  };
  const Case cases[] = {
      {1, kFrame, true},      {2, kFrame, true},     {36, kFrame, true},
      {37, kFrame, false},    {2, 100, true},  // raised to one frame
      {2, kFrame + 1, false}, {6, 2 * kFrame, false},
  };
  for (const Case& c : cases) {
    VxPipelineBufferBase buffer;
    buffer.channelConfig = Anon(c.uChannels);
    buffer.uMaxFrames = c.uRequestedFrames;
    ASSERT_EQ(VX_Success, buffer.GetCachedBuffer()) << c.uChannels;
    EXPECT_GE(buffer.uMaxFrames, kFrame);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(buffer.pData) % 16);
    // Every sample of every channel is usable.
    std::memset(buffer.pData, 0x7F, (size_t)buffer.uMaxFrames * 4 * c.uChannels);
    void* pFirst = buffer.pData;
    buffer.ReleaseCachedBuffer();
    EXPECT_EQ(nullptr, buffer.pData);
    EXPECT_EQ(0u, buffer.uMaxFrames);
    EXPECT_EQ(c.bCached ? 1u : 0u, VxPipelineBufferBase::NumFreeBlocks(c.uChannels)) << c.uChannels;
    if (c.bCached) {
      // The next request of that channel count gets the same block back.
      buffer.uMaxFrames = c.uRequestedFrames;
      ASSERT_EQ(VX_Success, buffer.GetCachedBuffer());
      EXPECT_EQ(pFirst, buffer.pData);
      EXPECT_EQ(0u, VxPipelineBufferBase::NumFreeBlocks(c.uChannels));
      buffer.ReleaseCachedBuffer();
    }
    VxPipelineBufferBase::TermFreeListBuckets();
    VxPipelineBufferBase::InitFreeListBuckets();
  }
}

// Buffers as frames take them: one stereo block each frame and, every ten frames, three at once
// (two voices more for a moment, as continuous items overlap in their cross-fades), all given
// back before the frame's collection. The pool keeps the three: a peak that comes back never
// allocates again, however many quiet frames lie between. Once the peak stops, its blocks stay
// until they have waited kIdleCollections untaken, and go at the next walk of the lists; with
// nothing taken at all, the last one goes too.
TEST_F(PoolTest, APeakThatComesBackIsServedFromTheCacheAndOneThatStopsIsFreedLater) {
  const auto frame = [](VxUInt32 in_uBlocks) {
    VxPipelineBufferBase bufs[3];
    for (VxUInt32 k = 0; k < in_uBlocks; ++k) {
      bufs[k].channelConfig = VxChannelConfig(2, 0x3);
      ASSERT_EQ(VX_Success, bufs[k].GetCachedBuffer());
    }
    for (VxUInt32 k = 0; k < in_uBlocks; ++k) bufs[k].ReleaseCachedBuffer();
    VxPipelineBufferBase::GarbageCollectFreeListBuckets();
  };
  constexpr VxUInt32 kIdle = VxPipelineBufferBase::kIdleCollections;
  constexpr VxUInt32 kPeriod = VxPipelineBufferBase::kTrimPeriod;
  frame(3);
  const std::uint32_t uAllocs = FailingMemHooks::AllocCalls();
  EXPECT_EQ(3u, VxPipelineBufferBase::NumFreeBlocks(2));
  for (VxUInt32 f = 1; f <= 3 * kIdle; ++f) {
    frame(f % 10 == 0 ? 3 : 1);
    ASSERT_EQ(3u, VxPipelineBufferBase::NumFreeBlocks(2)) << f;
  }
  EXPECT_EQ(uAllocs, FailingMemHooks::AllocCalls());
  // The peak stops (it last came 6 frames ago): kept until it has waited kIdle collections.
  for (VxUInt32 f = 6; f + 1 < kIdle; ++f) frame(1);
  EXPECT_EQ(3u, VxPipelineBufferBase::NumFreeBlocks(2));
  for (VxUInt32 f = 0; f < kPeriod; ++f) frame(1);
  EXPECT_EQ(1u, VxPipelineBufferBase::NumFreeBlocks(2));
  for (VxUInt32 f = 0; f < kIdle + kPeriod; ++f) frame(0);
  EXPECT_EQ(0u, VxPipelineBufferBase::NumFreeBlocks(2));
  EXPECT_EQ(uAllocs, FailingMemHooks::AllocCalls());
}

// A block left untaken goes once it has waited kIdleCollections, at the walk after that; the one
// taken again every frame stays; a block's wait starts over when it is taken.
TEST_F(PoolTest, AnUntakenBlockGoesAfterItsWaitAndTakingItStartsTheWaitOver) {
  constexpr VxUInt32 kIdle = VxPipelineBufferBase::kIdleCollections;
  constexpr VxUInt32 kPeriod = VxPipelineBufferBase::kTrimPeriod;
  VxPipelineBufferBase a, b;
  a.channelConfig = b.channelConfig = VxChannelConfig(2, 0x3);
  ASSERT_EQ(VX_Success, a.GetCachedBuffer());
  ASSERT_EQ(VX_Success, b.GetCachedBuffer());
  void* pB = b.pData;
  a.ReleaseCachedBuffer();
  b.ReleaseCachedBuffer();  // b's block is now the head
  VxUInt32 uFreedAt = 0;
  for (VxUInt32 c = 1; c <= kIdle + 2 * kPeriod && !uFreedAt; ++c) {
    ASSERT_EQ(VX_Success, b.GetCachedBuffer());
    EXPECT_EQ(pB, b.pData);
    b.ReleaseCachedBuffer();
    VxPipelineBufferBase::GarbageCollectFreeListBuckets();
    if (VxPipelineBufferBase::NumFreeBlocks(2) == 1) uFreedAt = c;
  }
  EXPECT_GE(uFreedAt, kIdle);
  EXPECT_LT(uFreedAt, kIdle + kPeriod);
  // b's block, taken once more half-way through its wait, stays a whole wait after that.
  for (VxUInt32 c = 0; c < kIdle / 2; ++c) VxPipelineBufferBase::GarbageCollectFreeListBuckets();
  ASSERT_EQ(VX_Success, b.GetCachedBuffer());
  b.ReleaseCachedBuffer();
  for (VxUInt32 c = 0; c + kPeriod < kIdle; ++c) VxPipelineBufferBase::GarbageCollectFreeListBuckets();
  EXPECT_EQ(1u, VxPipelineBufferBase::NumFreeBlocks(2));
  for (VxUInt32 c = 0; c < 2 * kPeriod; ++c) VxPipelineBufferBase::GarbageCollectFreeListBuckets();
  EXPECT_EQ(0u, VxPipelineBufferBase::NumFreeBlocks(2));
}

TEST_F(PoolTest, AFailedAllocationLeavesTheBufferWithoutData) {
  VxPipelineBufferBase buffer;
  buffer.channelConfig = VxChannelConfig(6, 0x60F);
  FailingMemHooks::FailOnCall(1);
  EXPECT_EQ(VX_InsufficientMemory, buffer.GetCachedBuffer());
  EXPECT_EQ(nullptr, buffer.pData);
  FailingMemHooks::Disarm();
  ASSERT_EQ(VX_Success, buffer.GetCachedBuffer());
  buffer.ReleaseCachedBuffer();
}

TEST(PoolMapping, StandardOrderPutsTheLfeLast) {
  const VxChannelConfig c51(6, 0x60F);  // FL FR FC LFE BL BR
  const VxUInt32 expected51[] = {0, 1, 2, 5, 3, 4};
  for (VxUInt32 i = 0; i < 6; ++i) EXPECT_EQ(expected51[i], VxAudioBuffer::StandardToPipelineIndex(c51, i)) << i;
  const VxChannelConfig c50(5, 0x607);  // no LFE
  for (VxUInt32 i = 0; i < 5; ++i) EXPECT_EQ(i, VxAudioBuffer::StandardToPipelineIndex(c50, i)) << i;
  const VxChannelConfig c6v(6, 0x60F);
  EXPECT_EQ(2u, VxVorbisChannelMappingFunc(c6v, 1));
  EXPECT_EQ(1u, VxVorbisChannelMappingFunc(c6v, 2));
}

// Threads take and return one-frame stereo and 5.1 buffers at once; each writes its own pattern
// into every buffer it holds and checks it before returning it, so a block handed to two holders
// at the same time is caught.
class PoolConcurrencyTest : public PoolTest {};

TEST_F(PoolConcurrencyTest, ABlockIsNeverHeldByTwoThreads) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 2000;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      VX::MemoryMgr::InitForThread();
      for (int r = 0; r < kRounds; ++r) {
        VxPipelineBufferBase bufs[2];
        bufs[0].channelConfig = VxChannelConfig(2, 0x3);
        bufs[1].channelConfig = VxChannelConfig(6, 0x60F);
        for (auto& b : bufs) {
          if (b.GetCachedBuffer() != VX_Success) {
            ++failures;
            continue;
          }
          VxUInt32* p = static_cast<VxUInt32*>(b.pData);
          for (VxUInt32 i = 0; i < 64; ++i) p[i] = (VxUInt32)(t * 100000 + r);
        }
        for (auto& b : bufs) {
          if (!b.pData) continue;
          const VxUInt32* p = static_cast<const VxUInt32*>(b.pData);
          for (VxUInt32 i = 0; i < 64; ++i)
            if (p[i] != (VxUInt32)(t * 100000 + r)) {
              ++failures;
              break;
            }
          b.ReleaseCachedBuffer();
        }
      }
      VX::MemoryMgr::TermForThread();
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(0, failures.load());
  EXPECT_LE(VxPipelineBufferBase::NumFreeBlocks(2), (VxUInt32)kThreads);
  EXPECT_GE(VxPipelineBufferBase::NumFreeBlocks(2), 1u);
}

// Producers take buffers and hand them to consumers, which check the producer's pattern and
// return them: blocks cross threads, so the consumers' own caches fill and overflow into the
// shared lists while the producers' caches run dry and take from those lists. No block is held
// twice, and once the threads have ended, the collections give every cached block back once it
// has waited its time untaken (the ended threads' caches included; the memory manager's leak
// check at the end sees the rest).
TEST_F(PoolConcurrencyTest, BlocksHandedAcrossThreadsStayWholeAndAgeOutAfterTheThreadsEnd) {
  constexpr int kPairs = 4;
  constexpr VxUInt32 kPerProducer = 3000;
  struct Handoff {
    std::atomic<VxUInt8*> slots[8];
  };
  std::vector<Handoff> handoffs(kPairs);
  for (auto& h : handoffs)
    for (auto& s : h.slots) s.store(nullptr);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  const VxUInt32 channels[2] = {2, 6};
  for (int p = 0; p < kPairs; ++p) {
    threads.emplace_back([&, p] {  // producer
      VX::MemoryMgr::InitForThread();
      for (VxUInt32 i = 0; i < kPerProducer; ++i) {
        VxPipelineBufferBase b;
        b.channelConfig = Anon(channels[i % 2]);
        if (b.GetCachedBuffer() != VX_Success) {
          ++failures;
          continue;
        }
        VxUInt32* pWords = static_cast<VxUInt32*>(b.pData);
        for (VxUInt32 k = 0; k < 32; ++k) pWords[k] = (VxUInt32)(p << 24) | i;
        std::atomic<VxUInt8*>& slot = handoffs[p].slots[i % 8];
        VxUInt8* pExpected = nullptr;
        while (!slot.compare_exchange_weak(pExpected, static_cast<VxUInt8*>(b.pData))) {
          pExpected = nullptr;
          std::this_thread::yield();
        }
        b.pData = nullptr;  // the consumer returns it
      }
      VX::MemoryMgr::TermForThread();
    });
    threads.emplace_back([&, p] {  // consumer
      VX::MemoryMgr::InitForThread();
      for (VxUInt32 i = 0; i < kPerProducer; ++i) {
        std::atomic<VxUInt8*>& slot = handoffs[p].slots[i % 8];
        VxUInt8* pData;
        while (!(pData = slot.exchange(nullptr))) std::this_thread::yield();
        const VxUInt32* pWords = reinterpret_cast<const VxUInt32*>(pData);
        for (VxUInt32 k = 0; k < 32; ++k)
          if (pWords[k] != ((VxUInt32)(p << 24) | i)) {
            ++failures;
            break;
          }
        VxPipelineBufferBase b;
        b.channelConfig = Anon(channels[i % 2]);
        b.uMaxFrames = kFrame;
        b.pData = pData;
        b.ReleaseCachedBuffer();
      }
      VX::MemoryMgr::TermForThread();
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(0, failures.load());
  EXPECT_GE(VxPipelineBufferBase::NumFreeBlocks(2) + VxPipelineBufferBase::NumFreeBlocks(6), 2u);
  for (VxUInt32 i = 0; i < VxPipelineBufferBase::kIdleCollections + VxPipelineBufferBase::kTrimPeriod; ++i)
    VxPipelineBufferBase::GarbageCollectFreeListBuckets();
  EXPECT_EQ(0u, VxPipelineBufferBase::NumFreeBlocks(2));
  EXPECT_EQ(0u, VxPipelineBufferBase::NumFreeBlocks(6));
}

// Threads that end give their cache back: more threads than there are caches, one after the
// other, each taking and returning one stereo buffer, end with a single cached block, passed
// from each thread's cache to the next (kept caches would hold a block per thread instead).
TEST_F(PoolConcurrencyTest, AnEndedThreadsCacheGoesToTheNextThread) {
  for (int t = 0; t < 70; ++t) {
    std::thread th([] {
      VX::MemoryMgr::InitForThread();
      VxPipelineBufferBase b;
      b.channelConfig = VxChannelConfig(2, 0x3);
      if (b.GetCachedBuffer() == VX_Success) b.ReleaseCachedBuffer();
      VX::MemoryMgr::TermForThread();
    });
    th.join();
  }
  EXPECT_EQ(1u, VxPipelineBufferBase::NumFreeBlocks(2));
}
