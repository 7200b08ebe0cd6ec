#include "monitor/VxChunkRing.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/AssertRecorder.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"

using vxtest::ScopedMemoryMgr;
using namespace std::chrono_literals;

namespace {

constexpr VxMemID kCat = VxMemID_MonitorQueue;
const VxEvent kNoEvent = nullptr;

// Items carry their own size so that the reader can find it, as monitor items do:
// [u16 size][u16 producer][u32 sequence][payload derived from the three].
constexpr VxInt32 kHeader = 8;

VxUInt8 PayloadByte(VxUInt32 in_producer, VxUInt32 in_seq, VxInt32 in_i) {
  return (VxUInt8)(in_producer * 131 + in_seq * 7 + in_i * 13 + 1);
}

void FillItem(VxUInt8* out_p, VxInt32 in_size, VxUInt32 in_producer, VxUInt32 in_seq) {
  const VxUInt16 size = (VxUInt16)in_size, producer = (VxUInt16)in_producer;
  std::memcpy(out_p, &size, 2);
  std::memcpy(out_p + 2, &producer, 2);
  std::memcpy(out_p + 4, &in_seq, 4);
  for (VxInt32 i = kHeader; i < in_size; ++i) out_p[i] = PayloadByte(in_producer, in_seq, i);
}

struct Item {
  VxInt32 size;
  VxUInt32 producer;
  VxUInt32 seq;
};

// Decodes an item and checks its payload; size 0 when the payload is damaged.
Item ReadItem(const VxUInt8* in_p) {
  VxUInt16 size, producer;
  Item item;
  std::memcpy(&size, in_p, 2);
  std::memcpy(&producer, in_p + 2, 2);
  std::memcpy(&item.seq, in_p + 4, 4);
  item.size = size;
  item.producer = producer;
  for (VxInt32 i = kHeader; i < item.size; ++i)
    if (in_p[i] != PayloadByte(producer, item.seq, i)) item.size = 0;
  return item;
}

bool Signalled(VxEvent in_event) { return sem_trywait(in_event) == 0; }

// Another thread that takes the ring's write lock and lets it go again; joined at the end of the
// scope (by which time the test has released the lock).
class LockProbe {
 public:
  explicit LockProbe(VxChunkRing& in_ring)
      : m_thread([this, &in_ring] {
          in_ring.LockWrite();
          m_bGot = true;
          in_ring.UnlockWrite();
        }) {}
  ~LockProbe() { m_thread.join(); }
  bool Acquired(std::chrono::milliseconds in_wait) {
    const auto deadline = std::chrono::steady_clock::now() + in_wait;
    while (!m_bGot && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return m_bGot;
  }

 private:
  std::atomic<bool> m_bGot{false};
  std::thread m_thread;
};

bool WriteLockIsFree(VxChunkRing& ring) { return LockProbe(ring).Acquired(2s); }

class VxChunkRingTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(m_ring.Init(kCat, 64, 16), VX_Success); }
  void TearDown() override { m_ring.Term(kCat); }

  // Reserves and publishes one item; the offset from the start, or -1 when refused.
  long Write(VxInt32 in_size, VxUInt32 in_seq) {
    VxUInt8* p = m_ring.BeginWrite(in_size);
    if (!p) return -1;
    FillItem(p, in_size, 0, in_seq);
    m_ring.EndWrite(p, in_size, kNoEvent, false);
    return p - m_pStart;
  }
  // Reads and releases one item: its offset, checked for the expected sequence.
  long Read(VxUInt32 in_expectedSeq) {
    VxUInt8* p = m_ring.BeginRead();
    if (!p) return -1;
    const Item item = ReadItem(p);
    EXPECT_EQ(item.seq, in_expectedSeq);
    EXPECT_GT(item.size, 0) << "damaged payload";
    m_ring.EndRead(p, item.size);
    return p - m_pStart;
  }
  // The buffer's start: where the first chunk of an empty ring goes.
  void FindStart() {
    m_pStart = m_ring.BeginWrite(0);
    m_ring.CancelWrite();
  }

  VxChunkRing m_ring;
  VxUInt8* m_pStart = nullptr;
  ScopedMemoryMgr m_mm;
};

}  // namespace

TEST_F(VxChunkRingTest, AChunkAlwaysLeavesOneWordFree) {
  FindStart();
  EXPECT_EQ(m_ring.Size(), 64u);
  EXPECT_TRUE(m_ring.IsEmpty());
  EXPECT_EQ(m_ring.BeginWrite(60), nullptr);  // needs 64, which is not below 64
  EXPECT_TRUE(WriteLockIsFree(m_ring));       // a refusal releases the lock
  EXPECT_EQ(Write(59, 1), 0);                 // needs 60
  EXPECT_FALSE(m_ring.IsEmpty());
  EXPECT_EQ(m_ring.BeginWrite(0), nullptr);   // the last 4 bytes stay free
  EXPECT_EQ(m_ring.BeginWrite(1), nullptr);

  VxInt32 room = -1;
  EXPECT_EQ(m_ring.BeginWriteFull(room), nullptr);
  EXPECT_EQ(room, 0);
  {
    LockProbe probe(m_ring);
    EXPECT_FALSE(probe.Acquired(50ms));  // kept even though nothing could be reserved
    m_ring.UnlockWrite();
    EXPECT_TRUE(probe.Acquired(2s));
  }
  EXPECT_EQ(Read(1), 0);
  EXPECT_TRUE(m_ring.IsEmpty());
}

TEST_F(VxChunkRingTest, ReaderWrapsAtTheVirtualEnd) {
  FindStart();
  EXPECT_EQ(Write(24, 1), 0);    // [0, 24)
  EXPECT_EQ(Write(20, 2), 24);   // [24, 44)
  EXPECT_EQ(Read(1), 0);
  EXPECT_EQ(Write(16, 3), 0);    // needs 20, only 20 left before the end: goes to the start
  EXPECT_EQ(Read(2), 24);        // the data up to the old write position comes first
  EXPECT_EQ(Read(3), 0);         // then the reader continues at the start
  EXPECT_TRUE(m_ring.IsEmpty());
}

TEST_F(VxChunkRingTest, ReaderParkedOnTheVirtualEndHoldsBackALargeChunk) {
  FindStart();
  Write(24, 1);
  Write(20, 2);
  Read(1);
  Write(16, 3);                  // wraps: virtual end at 44, write position 16
  EXPECT_EQ(Read(2), 24);        // the reader is now exactly on the virtual end
  EXPECT_EQ(Write(32, 4), -1);   // needs 36; only 28 bytes until the reader
  EXPECT_EQ(Read(3), 0);         // the reader moves on to the start
  EXPECT_EQ(Write(32, 4), 16);
  EXPECT_EQ(Read(4), 16);
}

TEST_F(VxChunkRingTest, AnOldVirtualEndDoesNotMakeTheReaderWrapEarly) {
  FindStart();
  Write(24, 1);
  Write(20, 2);
  Read(1);
  Write(16, 3);                 // virtual end at 44
  Read(2);
  Read(3);                      // read = write = 16
  EXPECT_EQ(Write(28, 4), 16);  // [16, 44): ends exactly on the old virtual end
  EXPECT_EQ(Write(8, 5), 44);   // [44, 52): continues past it
  EXPECT_EQ(Read(4), 16);
  EXPECT_EQ(Read(5), 44);       // not the start
  EXPECT_TRUE(m_ring.IsEmpty());
}

TEST_F(VxChunkRingTest, BeginWriteFullOffersTheContiguousRoom) {
  FindStart();
  Write(20, 1);  // [0, 20)
  VxInt32 room = 0;
  VxUInt8* p = m_ring.BeginWriteFull(room);
  ASSERT_EQ(p, m_pStart + 20);
  EXPECT_EQ(room, 40);  // to the end, less the free word
  FillItem(p, room, 0, 2);
  m_ring.EndWrite(p, room, kNoEvent, false);
  Read(1);
  p = m_ring.BeginWriteFull(room);  // writer at 60 and ahead of the reader: only the end
  EXPECT_EQ(p, nullptr);
  m_ring.CancelWrite();
  Read(2);
  EXPECT_TRUE(m_ring.IsEmpty());
}

TEST_F(VxChunkRingTest, ASecondReservationOnTheSameThreadGetsTheSamePlace) {
  FindStart();
  VxUInt8* p = m_ring.BeginWrite(12);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(m_ring.BeginWrite(12), p);  // the lock is recursive
  m_ring.UnlockWrite();                 // drop the extra level
  FillItem(p, 12, 0, 1);
  m_ring.EndWrite(p, 12, kNoEvent, false);
  EXPECT_TRUE(WriteLockIsFree(m_ring));
  EXPECT_EQ(Read(1), 0);
  // A cancelled reservation leaves the ring as it was.
  p = m_ring.BeginWrite(8);
  ASSERT_NE(p, nullptr);
  m_ring.CancelWrite();
  EXPECT_TRUE(m_ring.IsEmpty());
}

TEST_F(VxChunkRingTest, ResetReadPtrReplaysChunksStillInTheBuffer) {
  FindStart();
  Write(12, 1);
  Write(12, 2);
  Read(1);
  Read(2);
  m_ring.ResetReadPtr(m_pStart);
  EXPECT_EQ(Read(1), 0);
  EXPECT_EQ(Read(2), 12);
  {
    vxtest::AssertRecorder rec;
    m_ring.ResetReadPtr(m_pStart + 64);
    EXPECT_TRUE(rec.Saw("in_pRead >= m_pStart && in_pRead < m_pEnd"));
  }
  EXPECT_TRUE(m_ring.IsEmpty());  // unchanged by the refused reset
}

// A reservation that wraps to the start, then published with size 0: publishing it would move the
// write position back to the start and set a virtual end where the reader already is, and the
// empty ring would offer the reader a chunk at the start that nobody wrote. It is dropped as if
// cancelled; the ring stays empty and the next chunk goes where the reservation was.
TEST_F(VxChunkRingTest, ZeroSizePublishAfterAWrapLeavesTheRingEmpty) {
  FindStart();
  EXPECT_EQ(Write(24, 1), 0);   // [0, 24)
  EXPECT_EQ(Write(20, 2), 24);  // [24, 44)
  EXPECT_EQ(Read(1), 0);
  EXPECT_EQ(Read(2), 24);       // read = write = 44: empty
  ASSERT_TRUE(m_ring.IsEmpty());
  VxUInt8* p = m_ring.BeginWrite(16);  // needs 20, only 20 left before the end: the start
  ASSERT_EQ(p, m_pStart);
  {
    vxtest::AssertRecorder rec;
    m_ring.EndWrite(p, 0, kNoEvent, false);
    EXPECT_TRUE(rec.Saw("in_lSize != 0"));
  }
  EXPECT_TRUE(m_ring.IsEmpty()) << "a chunk nobody wrote was published";
  EXPECT_TRUE(WriteLockIsFree(m_ring));
  EXPECT_EQ(Write(16, 3), 0);  // the real chunk takes the start
  EXPECT_EQ(Read(3), 0);       // the reader wraps to it
  EXPECT_TRUE(m_ring.IsEmpty());
  EXPECT_EQ(Write(8, 4), 16);  // and carries on after it
  EXPECT_EQ(Read(4), 16);
  EXPECT_TRUE(m_ring.IsEmpty());
}

TEST_F(VxChunkRingTest, MisuseIsReportedAndLeavesTheRingSound) {
  FindStart();
  vxtest::AssertRecorder rec;
  EXPECT_EQ(m_ring.BeginRead(), nullptr);
  EXPECT_TRUE(rec.Saw("!IsEmpty()"));

  m_ring.BeginWrite(8);
  m_ring.EndWrite(nullptr, 8, kNoEvent, false);
  EXPECT_TRUE(rec.Saw("in_pWritePtr"));
  EXPECT_TRUE(WriteLockIsFree(m_ring));

  VxUInt8* p = m_ring.BeginWrite(8);
  m_ring.EndWrite(p, 0, kNoEvent, false);
  EXPECT_TRUE(rec.Saw("in_lSize != 0"));
  EXPECT_TRUE(m_ring.IsEmpty());  // nothing was published
  EXPECT_TRUE(WriteLockIsFree(m_ring));

  Write(8, 1);
  rec.Clear();
  p = m_ring.BeginRead();
  m_ring.EndRead(p, 100);  // claims more than the buffer holds
  EXPECT_TRUE(rec.Saw("m_pRead <= m_pVirtualEnd"));
  p = m_ring.BeginRead();  // the read position stayed inside the buffer
  EXPECT_TRUE(p >= m_pStart && p < m_pStart + 64);
}

TEST(VxChunkRing, SignalsTheReaderPastTheThreshold) {
  ScopedMemoryMgr mm;
  VxEvent event = nullptr;
  ASSERT_EQ(VXPLATFORM::VxCreateEvent(event), VX_Success);
  VxChunkRing ring;
  ASSERT_EQ(ring.Init(kCat, 256, 32), VX_Success);
  auto publish = [&](VxInt32 size, bool force) {
    VxUInt8* p = ring.BeginWrite(size);
    ASSERT_NE(p, nullptr);
    FillItem(p, size, 0, 0);
    ring.EndWrite(p, size, event, force);
  };
  publish(16, false);  // 16 filled
  EXPECT_FALSE(Signalled(event));
  publish(16, false);  // 32: not above the threshold
  EXPECT_FALSE(Signalled(event));
  publish(16, true);   // forced
  EXPECT_TRUE(Signalled(event));
  publish(8, false);   // 56
  EXPECT_TRUE(Signalled(event));

  ring.SignalOnWrite(false);
  publish(16, false);
  publish(16, true);
  EXPECT_FALSE(Signalled(event));
  ring.SignalOnWrite(true);
  publish(8, false);
  EXPECT_TRUE(Signalled(event));
  ring.Term(kCat);
  VXPLATFORM::VxDestroyEvent(event);
}

TEST(VxChunkRing, InitAndTermLifecycle) {
  ScopedMemoryMgr mm(ScopedMemoryMgr::Hooks_Failing);
  const std::uint32_t frees0 = vxtest::FailingMemHooks::FreeCalls();
  VxChunkRing ring;
  EXPECT_TRUE(ring.IsEmpty());
  EXPECT_EQ(ring.BeginWrite(4), nullptr);  // not initialised
  vxtest::FailingMemHooks::FailOnCall(1);
  EXPECT_EQ(ring.Init(kCat, 1024, 0), VX_Fail);
  EXPECT_EQ(ring.Size(), 0u);
  EXPECT_EQ(ring.BeginWrite(4), nullptr);
  EXPECT_EQ(ring.Init(kCat, 4, 0), VX_InvalidParameter);
  ASSERT_EQ(ring.Init(kCat, 1026, 0), VX_Success);
  EXPECT_EQ(ring.Size(), 1024u);  // kept to whole words
  EXPECT_EQ(ring.Init(kCat, 1024, 0), VX_InvalidParameter);
  ring.Term(kCat);
  EXPECT_EQ(vxtest::FailingMemHooks::FreeCalls() - frees0, 1u);
  {
    vxtest::AssertRecorder rec;
    VxChunkRing forgotten;
    ASSERT_EQ(forgotten.Init(kCat, 64, 0), VX_Success);
    forgotten.~VxChunkRing();
    EXPECT_TRUE(rec.Saw("m_pStart == NULL"));
    new (&forgotten) VxChunkRing();  // the scope's destructor runs on a fresh ring
  }
  EXPECT_EQ(vxtest::FailingMemHooks::FreeCalls() - frees0, 2u);  // freed anyway: no leak
}

// Random sizes through a small ring, one thread: every chunk comes back intact and in order, and
// an empty ring always takes a chunk that needs less than half of it.
TEST(VxChunkRing, VariableSizesThroughManyWraps) {
  ScopedMemoryMgr mm;
  VxChunkRing ring;
  ASSERT_EQ(ring.Init(kCat, 64, 0), VX_Success);
  std::mt19937 rng(11);
  std::deque<Item> pending;
  VxUInt32 seq = 0;
  int wraps = 0;
  VxUInt8* last = nullptr;
  for (int step = 0; step < 20000; ++step) {
    if (rng() % 3 != 0) {
      const VxInt32 size = kHeader + (VxInt32)(rng() % 24);
      VxUInt8* p = ring.BeginWrite(size);
      if (ring.IsEmpty() && ((size + 4) & ~3) < 32) {
        ASSERT_NE(p, nullptr) << step;
      }
      if (!p) continue;
      if (last && p < last) ++wraps;
      last = p;
      FillItem(p, size, 0, seq);
      ring.EndWrite(p, size, kNoEvent, false);
      pending.push_back(Item{size, 0, seq++});
    } else if (!pending.empty()) {
      VxUInt8* p = ring.BeginRead();
      ASSERT_NE(p, nullptr);
      const Item item = ReadItem(p);
      ASSERT_EQ(item.seq, pending.front().seq) << step;
      ASSERT_EQ(item.size, pending.front().size) << step;
      pending.pop_front();
      ring.EndRead(p, item.size);
    }
    ASSERT_EQ(ring.IsEmpty(), pending.empty());
  }
  EXPECT_GT(wraps, 1000);
  ring.Term(kCat);
}

// Several writers, one reader, a ring small enough to wrap all the time (a dozen items in 512
// bytes, some 2,400 wraps over the run): every item arrives intact and each producer's items
// arrive in the order it wrote them. A ring of two or three items would cost a scheduler
// hand-over per item: minutes on a loaded machine under a sanitizer.
TEST(VxChunkRingConcurrency, ManyProducersOneReaderKeepEveryItemIntactAndInOrder) {
  ScopedMemoryMgr mm;
  constexpr int kProducers = 4;
  constexpr VxUInt32 kPerProducer = 8000;
  VxChunkRing ring;
  ASSERT_EQ(ring.Init(kCat, 512, 0), VX_Success);
  std::atomic<bool> stop(false);  // a broken ring must fail the test, not hang it
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      std::mt19937 rng(p + 1);
      for (VxUInt32 seq = 0; seq < kPerProducer; ++seq) {
        const VxInt32 size = kHeader + (VxInt32)(rng() % 37);
        VxUInt8* dst;
        while (!(dst = ring.BeginWrite(size))) {
          if (stop) return;
          std::this_thread::yield();
        }
        FillItem(dst, size, (VxUInt32)p, seq);
        ring.EndWrite(dst, size, kNoEvent, false);
      }
    });
  }
  std::vector<VxUInt32> next(kProducers, 0);
  VxUInt32 received = 0, damaged = 0, outOfOrder = 0;
  // A hang guard only, on progress rather than on the whole run (a loaded machine under a
  // sanitizer is many times slower than an idle one, while a broken ring stops delivering at all).
  constexpr auto kStall = 30s;
  auto lastItem = std::chrono::steady_clock::now();
  bool bStalled = false;
  while (received < kProducers * kPerProducer) {
    if (ring.IsEmpty()) {
      if (std::chrono::steady_clock::now() - lastItem > kStall) {
        bStalled = true;
        break;
      }
      std::this_thread::yield();
      continue;
    }
    VxUInt8* src = ring.BeginRead();
    if (!src) break;
    const Item item = ReadItem(src);
    if (item.size < kHeader || item.producer >= (VxUInt32)kProducers) {
      ++damaged;
      break;  // cannot find the next chunk without a size
    }
    if (item.seq != next[item.producer]) ++outOfOrder;
    next[item.producer] = item.seq + 1;
    ring.EndRead(src, item.size);
    ++received;
    lastItem = std::chrono::steady_clock::now();
  }
  stop = true;
  for (std::thread& t : producers) t.join();
  EXPECT_FALSE(bStalled) << "no item arrived for " << kStall.count() << " s after " << received;
  EXPECT_EQ(damaged, 0u);
  EXPECT_EQ(outOfOrder, 0u);
  EXPECT_EQ(received, kProducers * kPerProducer);
  EXPECT_TRUE(ring.IsEmpty());
  ring.Term(kCat);
}
