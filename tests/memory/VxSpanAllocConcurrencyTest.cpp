// Span allocator across threads: frees deferred to the owner heap, orphan heaps reused by the next
// thread, a shared heap under a lock, and an 8-thread stress run with cross-thread frees and
// reallocations.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "memory/VxSpanAlloc.h"
#include "tests/memory/VxSpanAllocTestHooks.h"

namespace {

constexpr int kInst = 1;

#if defined(VX_SANITIZE_THREAD)
constexpr int kStressRounds = 700;
#else
constexpr int kStressRounds = 20000;
#endif

class VxSpanAllocConcurrency : public ::testing::Test {
 protected:
  void SetUp() override {
    vxtest::Hooks().Reset(0);
    m_baseReserved = vx_rpmalloc_total_reserved_size();
    vx_rpmalloc_config_t cfg = vxtest::CountingConfig();
    ASSERT_EQ(0, vx_rpmalloc_initialize_config(kInst, &cfg));
  }
  void TearDown() override {
    vx_rpmalloc_finalize(kInst);
    EXPECT_EQ(0u, vxtest::Hooks().ErrorCount());
  }
  size_t m_baseReserved = 0;
};

TEST_F(VxSpanAllocConcurrency, ForeignFreesWaitForTheOwnerHeap) {
  // The owner fills exactly one span of 512-byte blocks; another thread frees them all.
  std::vector<void*> blocks;
  vx_rpmalloc_heap_t* owner = nullptr;
  std::thread t([&] {
    owner = vx_rpmalloc_heap_acquire_current(kInst);
    void* first = vx_rpmalloc(kInst, 512);
    const size_t perSpan = (65536 - 128) / 512;
    blocks.push_back(first);
    while (blocks.size() < perSpan) blocks.push_back(vx_rpmalloc(kInst, 512));
  });
  t.join();
  const uintptr_t span = (uintptr_t)blocks[0] & ~(uintptr_t)65535;
  for (void* p : blocks) ASSERT_EQ(span, (uintptr_t)p & ~(uintptr_t)65535);
  // The freeing thread owns no heap: its frees go to the owner's deferred lists, untouched by it.
  std::thread f([&] {
    for (void* p : blocks) vx_rpfree(kInst, p);
    EXPECT_FALSE(vx_rpmalloc_is_thread_initialized(kInst));
  });
  f.join();
  // The owner's next fallback takes the span back: its blocks are reused with no new mapping.
  std::thread u([&] {
    vx_rpmalloc_heap_thread_set_current(kInst, owner);
    const size_t maps = vxtest::Hooks().maps;
    bool reused = false;
    std::vector<void*> again;
    for (size_t i = 0; i < blocks.size() && !reused; ++i) {
      again.push_back(vx_rpmalloc(kInst, 512));
      reused = ((uintptr_t)again.back() & ~(uintptr_t)65535) == span;
    }
    EXPECT_TRUE(reused);
    EXPECT_EQ(maps, vxtest::Hooks().maps.load());
    for (void* p : again) vx_rpfree(kInst, p);
    vx_rpmalloc_thread_finalize(kInst, 1);
  });
  u.join();
}

TEST_F(VxSpanAllocConcurrency, OrphanHeapKeepsItsBlocksForTheNextThread) {
  vx_rpmalloc_heap_t* first = nullptr;
  unsigned char* kept = nullptr;
  std::thread a([&] {
    kept = (unsigned char*)vx_rpmalloc(kInst, 300);
    std::memset(kept, 0x42, 300);
    first = vx_rpmalloc_heap_get_current(kInst);
    vx_rpmalloc_thread_finalize(kInst, 0);  // orphaned with its block
  });
  a.join();
  std::thread b([&] {
    vx_rpmalloc_thread_initialize(kInst);
    EXPECT_EQ(first, vx_rpmalloc_heap_get_current(kInst));
    for (int i = 0; i < 300; ++i) ASSERT_EQ(0x42, kept[i]);
    vx_rpfree(kInst, kept);  // a direct free now: the heap is this thread's
    vx_rpmalloc_thread_finalize(kInst, 1);
  });
  b.join();
}

TEST_F(VxSpanAllocConcurrency, SharedHeapUnderALockServesEveryThread) {
  vx_rpmalloc_heap_t* shared = vx_rpmalloc_heap_acquire(kInst);
  ASSERT_NE(nullptr, shared);
  std::mutex lock;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      std::vector<void*> mine;
      for (int i = 0; i < 2000; ++i) {
        std::lock_guard<std::mutex> guard(lock);
        void* p = vx_rpmalloc_heap_alloc(kInst, shared, (size_t)(i * 13 + t) % 3000 + 1);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(shared, vx_rpmalloc_get_heap_for_ptr(kInst, p));
        mine.push_back(p);
        if (mine.size() > 50) {
          vx_rpmalloc_heap_free(kInst, shared, mine.front());
          mine.erase(mine.begin());
        }
      }
      std::lock_guard<std::mutex> guard(lock);
      for (void* p : mine) vx_rpmalloc_heap_free(kInst, shared, p);
    });
  }
  for (std::thread& t : threads) t.join();
  vx_rpmalloc_heap_release(kInst, shared);
}

// Each block carries its size, a tag byte and a pattern derived from the tag, checked when freed.
void Stamp(unsigned char* p, size_t size, unsigned char tag) {
  std::memcpy(p, &size, sizeof(size));
  p[sizeof(size)] = tag;
  for (size_t i = sizeof(size) + 1; i < size; ++i) p[i] = (unsigned char)(tag + i);
}
// Checks the first in_limit bytes (all of them when 0).
bool Intact(const unsigned char* p, size_t in_limit = 0) {
  size_t size;
  std::memcpy(&size, p, sizeof(size));
  if (in_limit && in_limit < size) size = in_limit;
  const unsigned char tag = p[sizeof(size)];
  for (size_t i = sizeof(size) + 1; i < size; ++i)
    if (p[i] != (unsigned char)(tag + i)) return false;
  return true;
}

TEST_F(VxSpanAllocConcurrency, EightThreadsCrossFreeAndRealloc) {
  constexpr int kThreads = 8;
  struct Mailbox {
    std::mutex mutex;
    std::vector<unsigned char*> blocks;
  } boxes[kThreads];
  std::atomic<int> corrupt{0};
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(1234u + (unsigned)t);
      vx_rpmalloc_thread_initialize(kInst);
      std::vector<unsigned char*> live;
      for (int round = 0; round < kStressRounds; ++round) {
        const unsigned pick = rng() % 100;
        size_t size = pick < 70 ? 16 + rng() % 1000 : pick < 95 ? 1025 + rng() % 30000 : 33000 + rng() % 300000;
        unsigned char* p = (unsigned char*)vx_rpmalloc(kInst, size);
        if (!p) {
          ++failed;
          continue;
        }
        Stamp(p, size, (unsigned char)rng());
        if (rng() % 4 == 0) {  // grow or shrink, keeping the stamped prefix
          const size_t newSize = size / 2 + 16 + rng() % (size * 2);
          unsigned char* q = (unsigned char*)vx_rprealloc(kInst, p, newSize);
          if (!q) {
            ++failed;
          } else {
            if (!Intact(q, newSize)) ++corrupt;
            p = q;
            Stamp(p, newSize, (unsigned char)rng());
          }
        }
        live.push_back(p);
        if (live.size() > 64 || rng() % 3 == 0) {
          // Hand a block to another thread, which frees it.
          unsigned char* give = live[rng() % live.size()];
          live.erase(std::find(live.begin(), live.end(), give));
          Mailbox& box = boxes[(t + 1 + rng() % (kThreads - 1)) % kThreads];
          std::lock_guard<std::mutex> guard(box.mutex);
          box.blocks.push_back(give);
        }
        std::vector<unsigned char*> inbox;
        {
          std::lock_guard<std::mutex> guard(boxes[t].mutex);
          inbox.swap(boxes[t].blocks);
        }
        for (unsigned char* q : inbox) {
          if (!Intact(q)) ++corrupt;
          vx_rpfree(kInst, q);
        }
        if (live.size() > 32 && rng() % 2) {
          unsigned char* own = live.back();
          live.pop_back();
          if (!Intact(own)) ++corrupt;
          vx_rpfree(kInst, own);
        }
      }
      for (unsigned char* q : live) {
        if (!Intact(q)) ++corrupt;
        vx_rpfree(kInst, q);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (Mailbox& box : boxes)
    for (unsigned char* q : box.blocks) {
      if (!Intact(q)) ++corrupt;
      vx_rpfree(kInst, q);
    }
  EXPECT_EQ(0, corrupt.load());
  EXPECT_EQ(0, failed.load());
  // The threads ended without releasing their heaps: finalisation still finds every heap empty,
  // taking in the frees that wait on deferred lists, and gives all address space back.
  vx_rpmalloc_finalize(kInst);
  EXPECT_EQ(m_baseReserved, vx_rpmalloc_total_reserved_size());
}

}  // namespace

namespace {
// Reconfigures the test's instance with a huge-span cache of in_limit bytes.
void ConfigureWithHugeCache(size_t in_limit) {
  vx_rpmalloc_finalize(kInst);
  vx_rpmalloc_config_t cfg = vxtest::CountingConfig();
  cfg.huge_cache_limit = in_limit;
  ASSERT_EQ(0, vx_rpmalloc_initialize_config(kInst, &cfg));
}
}  // namespace

// Four threads take and give back huge blocks of a few sizes through their own heaps, freeing some
// of each other's: the kept spans stay within the cache's bounds the whole time, every block is
// whole and its own (no two threads handed one span), and finalisation gives every byte back.
TEST_F(VxSpanAllocConcurrency, FourThreadsShareTheHugeSpanCache) {
  const size_t limit = 12u << 20;
  ConfigureWithHugeCache(limit);
  constexpr int kThreads = 4;
#if defined(VX_SANITIZE_THREAD)
  constexpr int kRounds = 40;
#else
  constexpr int kRounds = 300;
#endif
  const size_t sizes[] = {(2u << 20) + 4096, (3u << 20) + 100, 5u << 20};
  std::mutex handMutex;
  std::vector<std::pair<unsigned char*, size_t>> handed;  // blocks one thread leaves to another
  std::atomic<size_t> maxKept{0}, bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      vx_rpmalloc_heap_t* heap = vx_rpmalloc_heap_acquire_current(kInst);
      std::mt19937 rng((unsigned)t + 1);
      for (int r = 0; r < kRounds; ++r) {
        const size_t size = sizes[rng() % 3];
        auto* p = static_cast<unsigned char*>(vx_rpmalloc(kInst, size));
        if (!p) {
          ++bad;
          continue;
        }
        const unsigned char mark = (unsigned char)(t * 64 + r % 64);
        p[0] = p[size / 2] = p[size - 1] = mark;
        std::this_thread::yield();
        if (p[0] != mark || p[size / 2] != mark || p[size - 1] != mark) ++bad;
        if (rng() % 4 == 0) {
          std::lock_guard<std::mutex> lock(handMutex);
          handed.emplace_back(p, size);
        } else {
          vx_rpfree(kInst, p);
        }
        std::pair<unsigned char*, size_t> other{nullptr, 0};
        {
          std::lock_guard<std::mutex> lock(handMutex);
          if (!handed.empty()) {
            other = handed.back();
            handed.pop_back();
          }
        }
        if (other.first) vx_rpfree(kInst, other.first);
        const size_t kept = vx_rpmalloc_huge_cache_size(kInst);
        size_t seen = maxKept.load();
        while (kept > seen && !maxKept.compare_exchange_weak(seen, kept)) {
        }
      }
      vx_rpmalloc_heap_release(kInst, heap);
    });
  for (auto& th : threads) th.join();
  for (auto& h : handed) vx_rpfree(kInst, h.first);
  EXPECT_EQ(0u, bad.load());
  EXPECT_LE(maxKept.load(), limit);
  EXPECT_GT(maxKept.load(), 0u);
  vx_rpmalloc_finalize(kInst);
  EXPECT_EQ(0u, vx_rpmalloc_huge_cache_size(kInst));
  EXPECT_EQ(m_baseReserved, vx_rpmalloc_total_reserved_size());
  EXPECT_EQ(vxtest::Hooks().bytesMapped.load(), vxtest::Hooks().bytesReleased.load());
}
