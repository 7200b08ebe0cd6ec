// One read for neighbouring blocks: an automatic stream whose buffering has room for two to four
// blocks gets them from one transfer (one call to the hook, a buffer a block for the client). The
// bytes must be the file's, the end of the file may fall inside a later block, a seek or a
// destroy may come while such a read is out, and the read may fail.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "stream/StreamFixture.h"
#include "stream/VxDeviceDeferredLinedUp.h"

using namespace vxtest;
using VX::StreamMgr::CVxDeviceDeferredLinedUp;
using VX::StreamMgr::CVxStreamMgr;

namespace {

constexpr VxUInt32 kBlock = 16384;

// Passes driven by the test (no I/O thread), eight transfers a pass.
class VxStreamNeighbourReads : public StreamFixture {
 protected:
  void SetUp() override {
    StreamFixture::SetUp();
    VX::StreamMgr::SetUsingIOThread(false);
    VxDeviceSettings s = DefaultDevice();
    s.uGranularity = kBlock;
    s.uMaxConcurrentIO = 8;
    m_settings = s;
    m_id = AddDevice(s);
    m_pDevice = dynamic_cast<CVxDeviceDeferredLinedUp*>(CVxStreamMgr::GetDevice(m_id));
    ASSERT_NE(nullptr, m_pDevice);
  }
  // A stream that wants in_uBlocks blocks of read-ahead (its target a little under them).
  VX::IVxAutoStream* Open(const char* in_name, VxUInt32 in_uBlocks) {
    VxAutoStmHeuristics h{};
    h.fThroughput = (VxReal32)in_uBlocks * kBlock / m_settings.fTargetAutoStmBufferLength - 1.0f;
    h.priority = 50;
    VX::IVxAutoStream* p = nullptr;
    EXPECT_EQ(VX_Success, m_pMgr->CreateAuto(VxFileOpenData(in_name), h, nullptr, p, false, false));
    return p;
  }
  // Takes every buffer the stream has ready, checks its bytes against the file from io_uPos on,
  // and releases it. The last result of GetBuffer.
  VXRESULT TakeReady(VX::IVxAutoStream* in_p, size_t in_size, size_t& io_uPos, std::string& io_failure) {
    for (;;) {
      void* p = nullptr;
      VxUInt32 size = 0;
      const VXRESULT e = in_p->GetBuffer(p, size, false);
      if (p) {
        for (VxUInt32 i = 0; i < size && io_failure.empty(); ++i)
          if (static_cast<VxUInt8*>(p)[i] != FakeIOHook::Expected(in_size, io_uPos + i))
            io_failure = "wrong byte at " + std::to_string(io_uPos + i);
        io_uPos += size;
        in_p->ReleaseBuffer();
      }
      if (e != VX_DataReady) return e;
    }
  }
  VxUInt32 MemoryInUse() {
    return m_pDevice->IOMemMgr().UsedBytes() - m_pDevice->IOMemMgr().CachedFreeBytes();
  }

  VxDeviceSettings m_settings{};
  VxDeviceID m_id = VX_INVALID_DEVICE_ID;
  CVxDeviceDeferredLinedUp* m_pDevice = nullptr;
};

}  // namespace

// Every byte of files whose end falls at several places: inside a second block, at a block's
// end, inside a first block. Each pair of blocks the stream had room for came in one read.
TEST_F(VxStreamNeighbourReads, BytesAreTheFilesWhereverTheEndFalls) {
  struct Case {
    size_t size;
    VxUInt32 reads;  // the stream wants four blocks: four a read until the end
  };
  const Case cases[] = {
      {3 * kBlock + 1000, 1},  // the read's fourth block holds the last 1,000 bytes
      {4 * kBlock, 1},
      {2 * kBlock + 77, 1},    // the third block holds 77 bytes
      {kBlock + 1, 1},         // the second holds one
      {kBlock - 5, 1},
      {11 * kBlock + 3, 3},    // 4 + 4 + 3 blocks, the last of 3 bytes
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string name = "f" + std::to_string(n++);
    m_hook.AddFile(name, c.size);
    const VxUInt32 uReads0 = m_hook.uReads;
    VX::IVxAutoStream* p = Open(name.c_str(), 4);
    ASSERT_NE(nullptr, p);
    ASSERT_EQ(VX_Success, p->Start());
    std::string failure;
    size_t pos = 0;
    VXRESULT e = VX_NoDataReady;
    for (int i = 0; i < 200 && e != VX_NoMoreData && failure.empty(); ++i) {
      VX::StreamMgr::PerformIO();
      e = TakeReady(p, c.size, pos, failure);
      ASSERT_TRUE(e == VX_DataReady || e == VX_NoDataReady || e == VX_NoMoreData) << e;
    }
    EXPECT_EQ("", failure);
    EXPECT_EQ(VX_NoMoreData, e);
    EXPECT_EQ(c.size, pos);
    // The client takes everything at once, so the stream has room for four blocks at each read.
    EXPECT_EQ(c.reads, m_hook.uReads - uReads0);
    p->Destroy();
    VX::StreamMgr::PerformIO();
    EXPECT_EQ(0u, MemoryInUse());
  }
  EXPECT_EQ(4u * kBlock, m_hook.uLargestRead.load());
}

// A stream with room for one block takes one: here its client takes one buffer between passes.
TEST_F(VxStreamNeighbourReads, AStreamWithRoomForOneBlockReadsOne) {
  const size_t kSize = 12 * kBlock;
  m_hook.AddFile("one", kSize);
  VX::IVxAutoStream* p = Open("one", 4);
  ASSERT_NE(nullptr, p);
  ASSERT_EQ(VX_Success, p->Start());
  for (int i = 0; i < 4; ++i) VX::StreamMgr::PerformIO();
  const VxUInt64 uJoined = m_pDevice->NumJoinedBlocks();
  EXPECT_EQ(3u, uJoined);  // the first four blocks in one read
  EXPECT_EQ(1u, m_pDevice->NumNeighbourTransfers());
  size_t pos = 0;
  for (int i = 0; i < 6; ++i) {
    void* pData = nullptr;
    VxUInt32 size = 0;
    ASSERT_EQ(VX_DataReady, p->GetBuffer(pData, size, false));
    ASSERT_EQ(kBlock, size);
    EXPECT_EQ(FakeIOHook::Expected(kSize, pos), static_cast<VxUInt8*>(pData)[0]);
    EXPECT_EQ(FakeIOHook::Expected(kSize, pos + size - 1), static_cast<VxUInt8*>(pData)[size - 1]);
    pos += size;
    ASSERT_EQ(VX_Success, p->ReleaseBuffer());
    const VxUInt32 uReads = m_hook.uReads;
    VX::StreamMgr::PerformIO();
    EXPECT_EQ(uReads + 1, m_hook.uReads);
  }
  EXPECT_EQ(uJoined, m_pDevice->NumJoinedBlocks());
  p->Destroy();
  VX::StreamMgr::PerformIO();
  EXPECT_EQ(0u, MemoryInUse());
}

// A seek while reads of several blocks are out. Seeking away from every block of a read cancels
// it at the hook; seeking to the second block of a read keeps the read, whose second block is then
// the first buffer the client gets; the first block's view waits for the read and is dropped.
TEST_F(VxStreamNeighbourReads, SeeksWhileReadsOfTwoBlocksAreOut) {
  const size_t kSize = 20 * kBlock;
  m_hook.AddFile("s", kSize);
  m_hook.bHoldTransfers = true;
  VX::IVxAutoStream* p = Open("s", 4);
  ASSERT_NE(nullptr, p);
  ASSERT_EQ(VX_Success, p->Start());
  VX::StreamMgr::PerformIO();  // the open
  VX::StreamMgr::PerformIO();
  ASSERT_EQ(1u, m_hook.NumHeld());
  EXPECT_EQ(4u * kBlock, m_hook.HeldSize(0));

  // To the second block of the first read: that read stays, the hook is asked to cancel nothing.
  ASSERT_EQ(VX_Success, p->SetPosition(kBlock, VX_MoveBegin));
  EXPECT_EQ(0u, m_hook.uCancels.load());
  m_hook.ReleaseAll();
  std::string failure;
  size_t pos = kBlock;
  VX::StreamMgr::PerformIO();
  m_hook.ReleaseAll();
  EXPECT_EQ(VX_NoDataReady, TakeReady(p, kSize, pos, failure));
  EXPECT_EQ("", failure);
  EXPECT_GE(pos, 4u * kBlock);  // blocks 1, 2 and 3 as read before the seek, then more

  // Far away while reads of several blocks are out: each is cancelled, once.
  ASSERT_EQ(VX_Success, p->SetPosition(6 * kBlock, VX_MoveBegin));
  pos = 6 * kBlock;
  VX::StreamMgr::PerformIO();  // a read of four
  m_hook.ReleaseAll();
  for (int i = 0; i < 2; ++i) {  // the client takes one buffer, then two: reads of one and of two
    for (int k = 0; k <= i; ++k) {
      void* pData = nullptr;
      VxUInt32 size = 0;
      ASSERT_EQ(VX_DataReady, p->GetBuffer(pData, size, false));
      EXPECT_EQ(FakeIOHook::Expected(kSize, pos), static_cast<VxUInt8*>(pData)[0]);
      pos += size;
      ASSERT_EQ(VX_Success, p->ReleaseBuffer());
    }
    VX::StreamMgr::PerformIO();
  }
  const size_t uOut = m_hook.NumHeld();
  ASSERT_EQ(2u, uOut);
  EXPECT_EQ(1u * kBlock, m_hook.HeldSize(0));
  EXPECT_EQ(2u * kBlock, m_hook.HeldSize(1));
  m_hook.bKeepAllCancelled = false;  // asked one by one
  ASSERT_EQ(VX_Success, p->SetPosition(12 * kBlock, VX_MoveBegin));
  EXPECT_EQ(uOut, m_hook.uCancels.load());
  m_hook.bHoldTransfers = false;
  while (m_hook.NumHeld()) m_hook.Release(0, VX_Cancelled);
  pos = 12 * kBlock;
  VXRESULT e = VX_NoDataReady;
  for (int i = 0; i < 100 && e != VX_NoMoreData; ++i) {
    VX::StreamMgr::PerformIO();
    e = TakeReady(p, kSize, pos, failure);
  }
  EXPECT_EQ("", failure);
  EXPECT_EQ(VX_NoMoreData, e);
  EXPECT_EQ(kSize, pos);
  p->Destroy();
  VX::StreamMgr::PerformIO();
  EXPECT_EQ(0u, MemoryInUse());
}

// A stream destroyed while its read of two blocks is out: the read is cancelled at the hook once,
// and the memory of both blocks comes back once the hook completes it, whatever its result.
TEST_F(VxStreamNeighbourReads, DestroyWhileAReadOfTwoBlocksIsOut) {
  for (VXRESULT eResult : {VX_Success, VX_Cancelled, VX_Fail}) {
    SCOPED_TRACE(eResult);
    const std::string name = "d" + std::to_string((int)eResult);
    m_hook.AddFile(name, 8 * kBlock);
    m_hook.bHoldTransfers = true;
    VX::IVxAutoStream* p = Open(name.c_str(), 2);
    ASSERT_NE(nullptr, p);
    ASSERT_EQ(VX_Success, p->Start());
    VX::StreamMgr::PerformIO();
    VX::StreamMgr::PerformIO();
    ASSERT_EQ(1u, m_hook.NumHeld());
    EXPECT_EQ(2u * kBlock, m_hook.HeldSize(0));
    EXPECT_EQ(2u * kBlock, MemoryInUse());
    const VxUInt32 uCancels = m_hook.uCancels;
    p->Destroy();  // cancels the read, which the hook still completes
    EXPECT_EQ(uCancels + 1, m_hook.uCancels);
    m_hook.Release(0, eResult);
    m_hook.bHoldTransfers = false;
    for (int i = 0; i < 3; ++i) VX::StreamMgr::PerformIO();
    EXPECT_EQ(0u, MemoryInUse());
  }
}

// A read of two blocks whose second half cannot be read fails whole (the hook says only that not
// every byte moved): the stream reports the error, hands out no byte of it, and gives the memory
// back.
TEST_F(VxStreamNeighbourReads, AFailingSecondHalfFailsTheStream) {
  const size_t kSize = 8 * kBlock;
  m_hook.AddFile("bad", kSize);
  m_hook.files["bad"].failFrom = kBlock + 100;
  VX::IVxAutoStream* p = Open("bad", 4);
  ASSERT_NE(nullptr, p);
  ASSERT_EQ(VX_Success, p->Start());
  std::string failure;
  size_t pos = 0;
  VXRESULT e = VX_NoDataReady;
  for (int i = 0; i < 20 && e != VX_Fail; ++i) {
    VX::StreamMgr::PerformIO();
    e = TakeReady(p, kSize, pos, failure);
  }
  EXPECT_EQ(VX_Fail, e);
  EXPECT_EQ("", failure);
  EXPECT_LE(pos, kBlock + 100u);  // nothing at or past the bad byte
  EXPECT_GE(m_log.Count(VX::Monitor::ErrorCode_IODevice), 1u);
  p->Destroy();
  VX::StreamMgr::PerformIO();
  EXPECT_EQ(0u, MemoryInUse());
}

// With the I/O thread: clients on their own threads read streams to their end with waits, seek
// at random (to block starts and into blocks) and give every buffer back, while reads of two
// blocks are issued and complete on the I/O thread. Every buffer holds the file's bytes for its
// position, and no memory is left in use.
class VxStreamNeighbourReadsConcurrency : public StreamFixture {
 protected:
  std::vector<std::string> m_names;
};

TEST_F(VxStreamNeighbourReadsConcurrency, SeekingClientsGetTheFilesBytes) {
  VxDeviceSettings d = DefaultDevice();
  d.uGranularity = 4096;
  d.uIOMemorySize = 64 * d.uGranularity;
  d.uMaxConcurrentIO = 8;
  VxDeviceID id = AddDevice(d);
  auto* pDevice = dynamic_cast<CVxDeviceDeferredLinedUp*>(CVxStreamMgr::GetDevice(id));
  ASSERT_NE(nullptr, pDevice);
  constexpr int kThreads = 3, kStreams = 4;
  const size_t kSize = 37 * 4096 + 777;
  for (int i = 0; i < kThreads * kStreams; ++i) {
    m_names.push_back("n" + std::to_string(i));
    m_hook.AddFile(m_names.back(), kSize);
  }
  std::vector<std::string> failures(kThreads);
  auto client = [&](int t) {
    std::mt19937 rng(1234u + (unsigned)t);
    VX::IVxAutoStream* streams[kStreams] = {};
    size_t pos[kStreams] = {};
    bool done[kStreams] = {};
    const VxAutoStmHeuristics h = {6.0f * 4096 / d.fTargetAutoStmBufferLength, 0, 0, 0, 50};
    for (int s = 0; s < kStreams; ++s) {
      if (m_pMgr->CreateAuto(VxFileOpenData(m_names[(size_t)(t * kStreams + s)].c_str()), h, nullptr, streams[s], true,
                             false) != VX_Success) {
        failures[(size_t)t] = "create";
        return;
      }
      streams[s]->Start();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int remaining = kStreams;
    while (remaining > 0 && failures[(size_t)t].empty() && std::chrono::steady_clock::now() < deadline) {
      for (int s = 0; s < kStreams && failures[(size_t)t].empty(); ++s) {
        if (done[s]) continue;
        if (rng() % 16 == 0) {
          const size_t target = (rng() % 2 ? (rng() % 36) * 4096 : rng() % (36 * 4096)) & ~(size_t)3;
          if (streams[s]->SetPosition((VxInt64)target, VX_MoveBegin) != VX_Success) {
            failures[(size_t)t] = "seek";
            break;
          }
          pos[s] = (size_t)streams[s]->GetPosition(nullptr);
        }
        void* p = nullptr;
        VxUInt32 size = 0;
        const VXRESULT e = streams[s]->GetBuffer(p, size, true);
        if (e != VX_DataReady && e != VX_NoMoreData) {
          failures[(size_t)t] = "GetBuffer gave " + std::to_string(e);
          break;
        }
        for (VxUInt32 i = 0; i < size; ++i)
          if (static_cast<VxUInt8*>(p)[i] != FakeIOHook::Expected(kSize, pos[s] + i)) {
            failures[(size_t)t] = "wrong byte at " + std::to_string(pos[s] + i);
            break;
          }
        pos[s] += size;
        if (p) streams[s]->ReleaseBuffer();
        if (e == VX_NoMoreData) {
          if (pos[s] != kSize) failures[(size_t)t] = "ended at " + std::to_string(pos[s]);
          done[s] = true;
          --remaining;
        }
      }
    }
    if (remaining > 0 && failures[(size_t)t].empty()) failures[(size_t)t] = "stalled";
    for (int s = 0; s < kStreams; ++s) streams[s]->Destroy();
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(client, t);
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ("", failures[(size_t)t]) << "client " << t;
  EXPECT_GT(pDevice->NumNeighbourTransfers(), 0u);
  EXPECT_GT(pDevice->NumJoinedBlocks(), pDevice->NumNeighbourTransfers());  // some of three or four
  VxDeviceData data;
  for (int i = 0; i < 200; ++i) {
    m_pMgr->GetStreamMgrProfile()->GetDeviceProfile(0)->GetData(data);
    if (data.uUsedBytes == data.uCachedFreeBytes) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(0u, data.uUsedBytes - data.uCachedFreeBytes);
}
