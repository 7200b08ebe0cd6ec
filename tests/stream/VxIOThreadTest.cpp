// The I/O thread's wake-ups when transfers complete away from it: a completion on another thread
// frees a transfer slot (the sleeping I/O thread must issue the next transfer) and releases the
// client blocked on the stream; and a waiting client whose I/O thread shares its one processor.
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "stream/StreamFixture.h"
#include "stream/VxDeviceDeferredLinedUp.h"
#include "support/HangWatchdog.h"

class IOThreadConcurrency : public vxtest::StreamFixture {
 protected:
  // Blocks that joined the read of the block before them (one read filled them all).
  static VxUInt64 JoinedBlocks() {
    auto* pDevice = dynamic_cast<VX::StreamMgr::CVxDeviceDeferredLinedUp*>(VX::StreamMgr::CVxStreamMgr::GetDevice(0));
    return pDevice ? pDevice->NumJoinedBlocks() : 0;
  }
  // A device of 4 KB blocks with this many transfer slots and blocks of I/O memory.
  VxDeviceSettings AddSmallBlockDevice(VxUInt32 in_uSlots, VxUInt32 in_uBlocks) {
    VxDeviceSettings d = DefaultDevice();
    d.uGranularity = 4096;
    d.uMaxConcurrentIO = in_uSlots;
    d.uIOMemorySize = in_uBlocks * d.uGranularity;
    AddDevice(d);
    return d;
  }
  std::vector<std::string> m_names;  // file names that outlive the streams opened by them
};

TEST_F(IOThreadConcurrency, CompletionsOnAnotherThreadFreeTheSlotAndWakeTheClient) {
  VxDeviceSettings d = DefaultDevice();
  d.uGranularity = 16384;
  d.uMaxConcurrentIO = 1;  // every completion is what lets the next transfer go
  d.uIOMemorySize = 8 * d.uGranularity;
  AddDevice(d);
  const size_t kSize = 3 * 16384 + 100;
  m_hook.AddFile("a.vxm", kSize);
  m_hook.bHoldTransfers = true;
  const VxAutoStmHeuristics h = {1.0e6f, 0, 0, 0, 50};
  VX::IVxAutoStream* pStm = nullptr;
  ASSERT_EQ(VX_Success, m_pMgr->CreateAuto(VxFileOpenData("a.vxm"), h, nullptr, pStm, true, false));
  ASSERT_EQ(VX_Success, pStm->Start());

  std::atomic<bool> bDone{false};
  std::string failure;
  size_t uReceived = 0;
  std::thread client([&] {
    for (VXRESULT e = VX_DataReady; e == VX_DataReady;) {
      void* p = nullptr;
      VxUInt32 size = 0;
      e = pStm->GetBuffer(p, size, true);  // waits for the completion the test thread delivers
      if (e != VX_DataReady && e != VX_NoMoreData) {
        failure = "GetBuffer gave " + std::to_string(e);
        break;
      }
      for (VxUInt32 i = 0; i < size && failure.empty(); ++i)
        if (static_cast<VxUInt8*>(p)[i] != vxtest::FakeIOHook::Expected(kSize, uReceived + i))
          failure = "wrong byte at " + std::to_string(uReceived + i);
      uReceived += size;
      if (p) pStm->ReleaseBuffer();
    }
    bDone = true;
  });

  // Completes each transfer from this thread as soon as the I/O thread has issued it; never more
  // than one is out at a time.
  size_t uReleased = 0, uMaxHeld = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!bDone && std::chrono::steady_clock::now() < deadline) {
    const size_t uHeld = m_hook.NumHeld();
    uMaxHeld = uHeld > uMaxHeld ? uHeld : uMaxHeld;
    if (uHeld) {
      m_hook.Release(0);
      ++uReleased;
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
  const bool bTimedOut = !bDone;
  m_hook.bHoldTransfers = false;
  while (!bDone) {  // only after a failure: let the client finish
    m_hook.ReleaseAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  client.join();
  EXPECT_FALSE(bTimedOut) << "a completion on another thread did not get the next transfer issued";
  EXPECT_EQ("", failure);
  EXPECT_EQ(kSize, uReceived);
  EXPECT_EQ(1u, uMaxHeld);
  // Three full blocks and the short last one, several in one read where they were neighbours.
  EXPECT_EQ(4u, uReleased + JoinedBlocks());
  pStm->Destroy();
}

// Several client threads change their streams all the time while the I/O thread schedules: they
// take and give back buffers, change priorities and throughputs, and destroy streams half read to
// open new ones. Each change reaches the scheduler through its change list from the client's
// thread, and streams leave while the list may still hold them. Every stream that is read to its
// end gets every byte in order; nothing is lost or stalls.
TEST_F(IOThreadConcurrency, ClientsChangingTheirStreamsAllTheTimeGetEveryByteInOrder) {
  const VxDeviceSettings d = AddSmallBlockDevice(4, 128);
  constexpr int kThreads = 4, kStreamsPerThread = 6, kLives = 4;
  const size_t kSize = 20 * 4096 + 300;
  for (int i = 0; i < kThreads * kStreamsPerThread; ++i) m_hook.AddFile("c" + std::to_string(i), kSize);
  const VxReal32 fTarget = d.fTargetAutoStmBufferLength;

  std::atomic<int> completeReads{0};
  std::vector<std::string> failures(kThreads);
  auto client = [&](int in_thread) {
    std::string& failure = failures[(size_t)in_thread];
    unsigned seed = 1234u + (unsigned)in_thread;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int life = 0; life < kLives && failure.empty(); ++life) {
      struct Reader {
        VX::IVxAutoStream* p = nullptr;
        size_t received = 0;
        size_t stopAt = 0;  // destroyed once this much is read (the whole file for most)
      } readers[kStreamsPerThread];
      for (int s = 0; s < kStreamsPerThread; ++s) {
        const std::string name = "c" + std::to_string(in_thread * kStreamsPerThread + s);
        const VxAutoStmHeuristics h = {(VxReal32)(1 + next() % 3) * 4096.0f / fTarget, 0, 0, 0, (VxInt8)(10 + next() % 81)};
        if (m_pMgr->CreateAuto(VxFileOpenData(m_names[(size_t)(in_thread * kStreamsPerThread + s)].c_str()), h, nullptr,
                               readers[s].p, true, false) != VX_Success) {
          failure = "could not create " + name;
          return;
        }
        readers[s].stopAt = next() % 3 == 0 ? (size_t)(next() % 20) * 4096 : kSize;
        readers[s].p->Start();
      }
      for (int open = kStreamsPerThread; open > 0 && failure.empty();) {
        open = 0;
        for (Reader& r : readers) {
          if (!r.p) continue;
          ++open;
          void* pBuf = nullptr;
          VxUInt32 size = 0;
          const VXRESULT e = r.p->GetBuffer(pBuf, size, next() % 2 == 0);
          if (e != VX_DataReady && e != VX_NoMoreData && e != VX_NoDataReady) {
            failure = "GetBuffer gave " + std::to_string(e);
            break;
          }
          for (VxUInt32 i = 0; i < size && failure.empty(); ++i)
            if (static_cast<VxUInt8*>(pBuf)[i] != vxtest::FakeIOHook::Expected(kSize, r.received + i))
              failure = "wrong byte at " + std::to_string(r.received + i);
          r.received += size;
          if (pBuf) r.p->ReleaseBuffer();
          if (next() % 8 == 0) {
            const VxAutoStmHeuristics h = {(VxReal32)(1 + next() % 3) * 4096.0f / fTarget, 0, 0, 0,
                                           (VxInt8)(10 + next() % 81)};
            r.p->SetHeuristics(h);
          }
          if (e == VX_NoMoreData || r.received >= r.stopAt) {
            if (e == VX_NoMoreData) {
              if (r.received != kSize) failure = "read " + std::to_string(r.received) + " bytes to the end";
              ++completeReads;
            }
            r.p->Destroy();
            r.p = nullptr;
          }
        }
      }
      for (Reader& r : readers)
        if (r.p) r.p->Destroy();
    }
  };
  for (int i = 0; i < kThreads * kStreamsPerThread; ++i) m_names.push_back("c" + std::to_string(i));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(client, t);
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ("", failures[(size_t)t]) << "client " << t;
  EXPECT_GT(completeReads.load(), kThreads * kStreamsPerThread);  // most lives read their file to the end
}

// A device with room for two buffers, and a stream that wants more: after its first two reads the
// I/O thread has no memory left and sleeps until a client gives a buffer back. The client polls
// (it never blocks on the stream, so only the release can wake the thread) and releases each
// buffer from its own thread. Every release must get the next read issued, and the device's
// figures count the memory given back once the client has released it, though the thread, with
// nothing left to read, may not have looked at it yet.
TEST_F(IOThreadConcurrency, ReleasesFromTheClientWakeTheThreadWaitingForMemory) {
  VxDeviceSettings d = DefaultDevice();
  d.uGranularity = 4096;
  d.uIOMemorySize = 2 * d.uGranularity;
  AddDevice(d);
  const size_t kSize = 12 * 4096 + 50;
  m_hook.AddFile("m.vxm", kSize);
  const VxAutoStmHeuristics h = {1.0e6f, 0, 0, 0, 50};
  VX::IVxAutoStream* pStm = nullptr;
  ASSERT_EQ(VX_Success, m_pMgr->CreateAuto(VxFileOpenData("m.vxm"), h, nullptr, pStm, true, false));
  ASSERT_EQ(VX_Success, pStm->Start());
  VX::IVxDeviceProfile* pDevice = m_pMgr->GetStreamMgrProfile()->GetDeviceProfile(0);
  ASSERT_NE(nullptr, pDevice);

  std::string failure;
  size_t uReceived = 0;
  bool bEnd = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::thread client([&] {
    while (!bEnd && failure.empty() && std::chrono::steady_clock::now() < deadline) {
      void* p = nullptr;
      VxUInt32 size = 0;
      const VXRESULT e = pStm->GetBuffer(p, size, false);
      if (e != VX_DataReady && e != VX_NoMoreData && e != VX_NoDataReady) {
        failure = "GetBuffer gave " + std::to_string(e);
        break;
      }
      if (!p) {
        std::this_thread::yield();
        continue;
      }
      for (VxUInt32 i = 0; i < size && failure.empty(); ++i)
        if (static_cast<VxUInt8*>(p)[i] != vxtest::FakeIOHook::Expected(kSize, uReceived + i))
          failure = "wrong byte at " + std::to_string(uReceived + i);
      uReceived += size;
      bEnd = e == VX_NoMoreData;
      pStm->ReleaseBuffer();
    }
  });
  client.join();
  VxDeviceData data;
  pDevice->GetData(data);
  EXPECT_TRUE(bEnd) << "the stream stalled after " << uReceived << " bytes";
  EXPECT_EQ("", failure);
  EXPECT_EQ(kSize, uReceived);
  // The last buffers are back (kept as cache, or free), though the thread has nothing left to do.
  EXPECT_EQ(0u, data.uUsedBytes - data.uCachedFreeBytes);
  EXPECT_EQ(13u, m_hook.uReads.load() + JoinedBlocks());
  pStm->Destroy();
}

// A client that waits for every buffer of four streams, with the I/O thread on its processor (the
// thread starts from the client's, and keeps its processor set): each of its wakes then lets the
// other thread run at once. Every byte arrives, in order; a lost wake stalls a stream, which the
// test reports and then ends with wakes of its own.
TEST_F(IOThreadConcurrency, AWaitingClientGetsEveryByteFromAThreadOnItsProcessor) {
  cpu_set_t previous;
  ASSERT_EQ(0, sched_getaffinity(0, sizeof(previous), &previous));
  int cpu = sched_getcpu();
  ASSERT_GE(cpu, 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  ASSERT_EQ(0, sched_setaffinity(0, sizeof(one), &one));
  VxDeviceSettings d = DefaultDevice();
  d.uGranularity = 4096;
  d.uIOMemorySize = 16 * d.uGranularity;  // memory for four buffers a stream: clients release to read on
  AddDevice(d);  // its thread inherits the single processor
  ASSERT_EQ(0, sched_setaffinity(0, sizeof(previous), &previous));
  VX::StreamMgr::CVxDeviceBase* pDevice = VX::StreamMgr::CVxStreamMgr::GetDevice(0);
  ASSERT_NE(nullptr, pDevice);

  constexpr int kStreams = 4;
  const size_t kSizes[kStreams] = {320 * 4096 + 17, 263 * 4096, 229 * 4096 + 4095, 1};
  VX::IVxAutoStream* streams[kStreams] = {};
  for (int i = 0; i < kStreams; ++i) {
    m_names.push_back("s" + std::to_string(i) + ".vxm");
    m_hook.AddFile(m_names.back(), kSizes[i]);
    const VxAutoStmHeuristics h = {4.0f * 4096 / d.fTargetAutoStmBufferLength, 0, 0, 0, 50};
    ASSERT_EQ(VX_Success, m_pMgr->CreateAuto(VxFileOpenData(m_names.back().c_str()), h, nullptr, streams[i], true, false));
    ASSERT_EQ(VX_Success, streams[i]->Start());
  }
  std::atomic<bool> bDone{false};
  std::string failure;
  size_t received[kStreams] = {};
  std::thread client([&] {
    sched_setaffinity(0, sizeof(one), &one);
    bool done[kStreams] = {};
    for (int remaining = kStreams; remaining > 0 && failure.empty();) {
      for (int i = 0; i < kStreams && failure.empty(); ++i) {
        if (done[i]) continue;
        void* p = nullptr;
        VxUInt32 size = 0;
        const VXRESULT e = streams[i]->GetBuffer(p, size, true);
        if (e != VX_DataReady && e != VX_NoMoreData) {
          failure = "GetBuffer gave " + std::to_string(e);
          break;
        }
        for (VxUInt32 b = 0; b < size && failure.empty(); ++b)
          if (static_cast<VxUInt8*>(p)[b] != vxtest::FakeIOHook::Expected(kSizes[i], received[i] + b))
            failure = "stream " + std::to_string(i) + ": wrong byte at " + std::to_string(received[i] + b);
        received[i] += size;
        if (p) streams[i]->ReleaseBuffer();
        if (e == VX_NoMoreData) {
          done[i] = true;
          --remaining;
        }
      }
    }
    bDone = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!bDone.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(bDone.load()) << "the client stalled: a wake was lost";
  while (!bDone.load()) {  // end the stall so that the test can finish: a pass wanted for a moment
    pDevice->StdSemIncr();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pDevice->StdSemDecr();
  }
  client.join();
  EXPECT_EQ("", failure);
  for (int i = 0; i < kStreams; ++i) EXPECT_EQ(kSizes[i], received[i]) << "stream " << i;
  for (VX::IVxAutoStream* p : streams) p->Destroy();
}

// A client blocked on its stream while the I/O thread has more to do at once (fifteen other
// streams filling their buffering from a slow device) is woken a pass or two after its read, not
// when the thread runs out of work: the thread may hold the wake-up only for a moment.
TEST_F(IOThreadConcurrency, AWaitingClientIsWokenWhileTheThreadStaysBusy) {
  const VxDeviceSettings d = AddSmallBlockDevice(4, 256);
  m_hook.uReadDelayUs = 1000;
  constexpr int kBusy = 15;
  const size_t kSize = 256 * 4096;
  std::vector<VX::IVxAutoStream*> busy;
  for (int i = 0; i < kBusy; ++i) {
    m_names.push_back("busy" + std::to_string(i) + ".vxm");
    m_hook.AddFile(m_names.back(), kSize);
    const VxAutoStmHeuristics h = {16.0f * 4096 / d.fTargetAutoStmBufferLength, 0, 0, 0, 50};
    VX::IVxAutoStream* p = nullptr;
    ASSERT_EQ(VX_Success, m_pMgr->CreateAuto(VxFileOpenData(m_names.back().c_str()), h, nullptr, p, true, false));
    busy.push_back(p);
  }
  m_hook.AddFile("waited.vxm", kSize);
  // One buffer of buffering, and the highest priority: its first read comes before the others'.
  const VxAutoStmHeuristics hWaited = {1.0f * 4096 / d.fTargetAutoStmBufferLength, 0, 0, 0, 100};
  VX::IVxAutoStream* pWaited = nullptr;
  ASSERT_EQ(VX_Success, m_pMgr->CreateAuto(VxFileOpenData("waited.vxm"), hWaited, nullptr, pWaited, true, false));
  ASSERT_EQ(VX_Success, pWaited->Start());
  for (VX::IVxAutoStream* p : busy) ASSERT_EQ(VX_Success, p->Start());

  void* pBuf = nullptr;
  VxUInt32 uSize = 0;
  EXPECT_EQ(VX_DataReady, pWaited->GetBuffer(pBuf, uSize, true));
  const VxUInt32 uReadsAtWake = m_hook.uReads.load();
  EXPECT_EQ(4096u, uSize);
  if (pBuf) { EXPECT_EQ(vxtest::FakeIOHook::Expected(kSize, 0), *static_cast<VxUInt8*>(pBuf)); }
  // Until every busy stream holds its buffering: the thread then has nothing left to read. Taken
  // as 30 ms without a read, the end came early whenever a loaded machine kept the thread from
  // its processor that long, and the reads counted fell short.
  auto allBuffered = [&] {
    for (VX::IVxAutoStream* p : busy) {
      VxUInt32 uAvailable = 0;
      p->QueryBufferingStatus(uAvailable);
      if (uAvailable < p->GetNominalBuffering()) return false;
    }
    return true;
  };
  {
    vxtest::HangWatchdog watchdog("the busy streams filling their buffering", std::chrono::seconds(120));
    while (!allBuffered()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const VxUInt32 uReads = m_hook.uReads.load();
  // Up to four blocks a read: the busy streams' 240 buffers take 60 reads or more after the
  // waited one; a wake held until the thread idles would come after all of them. Held for a
  // moment, it comes a pass or two after the waited read; half the reads leave a loaded machine
  // 30 ms to run the woken client.
  EXPECT_GE(uReads, 60u);
  EXPECT_LE(uReadsAtWake * 2, uReads) << "the client was woken after " << uReadsAtWake << " of " << uReads << " reads";
  if (pBuf) pWaited->ReleaseBuffer();
  pWaited->Destroy();
  for (VX::IVxAutoStream* p : busy) p->Destroy();
}
