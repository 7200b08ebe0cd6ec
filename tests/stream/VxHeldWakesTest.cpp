// Wake-ups of a sleeping I/O thread held by a client call until it has let the stream's lock go
// (CVxHeldWakes), and a client that waits for its buffers with the I/O thread on its processor.
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "stream/StreamFixture.h"
#include "stream/VxDeviceBase.h"
#include "stream/VxIOThread.h"

namespace {

using VX::StreamMgr::CVxHeldWakes;
using VX::StreamMgr::CVxIOThread;

// An I/O thread whose pass serves every stream counted as wanting service and counts itself; it
// takes back "returned memory" when a test has published some, which ends a wait for memory.
class CountingThread : public CVxIOThread {
 public:
  CountingThread() { m_uMaxConcurrentIO = 1; }
  ~CountingThread() override { Term(); }
  void PerformIO() override {
    while (RunningAutoStreams() > 0) AutoSemDecr();
    passes.fetch_add(1);
  }
  bool ClearStreams() override { return true; }
  void OnThreadStart() override {}
  void TakeBackReturnedMemory() override {
    if (!bMemoryReturned.exchange(false)) return;
    Lock();
    NotifyMemChange();
    Unlock();
    takeBacks.fetch_add(1);
  }
  // Marks the thread waiting for memory, as a pass that found none does.
  void RunOutOfMemory() {
    Lock();
    NotifyMemIdle();
    Unlock();
  }
  // Until the thread is in its wait: marked asleep, and the mark still set once the lock (which
  // it holds from the mark to the wait) could be taken.
  bool WaitUntilAsleep() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      if (MarkedAsleep()) {
        Lock();
        const bool bAsleep = MarkedAsleep();
        Unlock();
        if (bAsleep) return true;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return false;
  }
  std::atomic<int> passes{0};
  std::atomic<int> takeBacks{0};
  std::atomic<bool> bMemoryReturned{false};
};

template <class F>
bool Within(std::chrono::milliseconds in_limit, F in_condition) {
  const auto deadline = std::chrono::steady_clock::now() + in_limit;
  while (!in_condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

// A wake that should not come: the thread, given this long, would have run a pass.
constexpr std::chrono::milliseconds kQuiet{30};
constexpr std::chrono::milliseconds kPrompt{5000};

class HeldWakesConcurrency : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VX_Success, m_thread.Init(vxtest::OrdinaryPriorityDeviceSettings().threadProperties, true));
    ASSERT_TRUE(m_thread.WaitUntilAsleep());
  }
  vxtest::ScopedMemoryMgr m_mem;
  CountingThread m_thread;
};

}  // namespace

// The scope holds the wake of a stream that starts wanting service, and sends it when it ends (or
// at Send, going on holding); a thread awake meanwhile is not the case here: it sleeps throughout.
TEST_F(HeldWakesConcurrency, AScopeSendsTheWakeOfItsThreadWhenItEndsOrSends) {
  const int before = m_thread.passes.load();
  {
    CVxHeldWakes held(&m_thread);
    m_thread.AutoSemIncr();
    std::this_thread::sleep_for(kQuiet);
    EXPECT_EQ(before, m_thread.passes.load()) << "the thread was woken inside the scope";
    EXPECT_EQ(1u, m_thread.RunningAutoStreams());
    held.Send();
    EXPECT_TRUE(Within(kPrompt, [&] { return m_thread.passes.load() > before; })) << "Send sent nothing";
    ASSERT_TRUE(m_thread.WaitUntilAsleep());
    const int afterSend = m_thread.passes.load();
    m_thread.AutoSemIncr();  // still held after Send
    std::this_thread::sleep_for(kQuiet);
    EXPECT_EQ(afterSend, m_thread.passes.load()) << "the scope stopped holding after Send";
  }
  EXPECT_TRUE(Within(kPrompt, [&] { return m_thread.RunningAutoStreams() == 0; })) << "the scope's end sent nothing";
  // Without a scope the wake goes at once.
  ASSERT_TRUE(m_thread.WaitUntilAsleep());
  const int now = m_thread.passes.load();
  m_thread.AutoSemIncr();
  EXPECT_TRUE(Within(kPrompt, [&] { return m_thread.passes.load() > now; }));
}

// A scope holds only its own thread's wakes, and one opened inside another holds nothing of its
// own: the outer one sends at its end.
TEST_F(HeldWakesConcurrency, AScopeHoldsOnlyItsThreadAndAnInnerOneNothing) {
  CountingThread other;
  ASSERT_EQ(VX_Success, other.Init(vxtest::OrdinaryPriorityDeviceSettings().threadProperties, true));
  ASSERT_TRUE(other.WaitUntilAsleep());
  {
    CVxHeldWakes held(&other);
    const int before = m_thread.passes.load();
    m_thread.AutoSemIncr();
    EXPECT_TRUE(Within(kPrompt, [&] { return m_thread.passes.load() > before; }))
        << "a scope of another thread held this one's wake";
  }
  ASSERT_TRUE(m_thread.WaitUntilAsleep());
  const int before = m_thread.passes.load();
  {
    CVxHeldWakes outer(&m_thread);
    {
      CVxHeldWakes inner(&m_thread);
      m_thread.AutoSemIncr();
    }
    std::this_thread::sleep_for(kQuiet);
    EXPECT_EQ(before, m_thread.passes.load()) << "the inner scope's end sent the outer one's wake";
  }
  EXPECT_TRUE(Within(kPrompt, [&] { return m_thread.passes.load() > before; }));
}

// Memory handed back under a scope: the thread, asleep for want of memory, takes it back only
// once the scope has sent the wake; a thread asleep with memory enough is not woken for it.
TEST_F(HeldWakesConcurrency, ReturnedMemoryWakesAThreadWaitingForMemoryAfterTheScope) {
  m_thread.RunOutOfMemory();
  m_thread.AutoSemIncr();  // wants service, but waits for memory: no pass
  ASSERT_TRUE(m_thread.WaitUntilAsleep());
  const int passes = m_thread.passes.load();
  {
    CVxHeldWakes held(&m_thread);
    m_thread.bMemoryReturned.store(true);
    EXPECT_TRUE(CVxHeldWakes::Hold(&m_thread, CVxHeldWakes::kReturnedMemory));
    std::this_thread::sleep_for(kQuiet);
    EXPECT_EQ(0, m_thread.takeBacks.load()) << "the thread was woken inside the scope";
  }
  EXPECT_TRUE(Within(kPrompt, [&] { return m_thread.takeBacks.load() == 1; }));
  EXPECT_TRUE(Within(kPrompt, [&] { return m_thread.passes.load() > passes; })) << "the memory ended no wait";
  EXPECT_FALSE(CVxHeldWakes::Hold(&m_thread, CVxHeldWakes::kReturnedMemory)) << "no scope is open";
}

namespace {
class OneProcessorConcurrency : public vxtest::StreamFixture {
 protected:
  std::vector<std::string> m_names;  // outlive the streams opened by them
};
}  // namespace

// A client that waits for every buffer of four streams, with the I/O thread on its processor (the
// thread starts from the client's, and keeps its processor set): each of its wakes then lets the
// other thread run at once. Every byte arrives, in order; a lost wake stalls a stream, which the
// test reports and then ends with wakes of its own.
TEST_F(OneProcessorConcurrency, AWaitingClientGetsEveryByteFromAThreadOnItsProcessor) {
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
  CVxIOThread* pDevice = VX::StreamMgr::CVxStreamMgr::GetDevice(0);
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
  const bool bInTime = Within(std::chrono::milliseconds(20000), [&] { return bDone.load(); });
  EXPECT_TRUE(bInTime) << "the client stalled: a wake was lost";
  while (!bDone.load()) {  // end the stall so that the test can finish
    pDevice->WakeForAutoStreams();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  client.join();
  EXPECT_EQ("", failure);
  for (int i = 0; i < kStreams; ++i) EXPECT_EQ(kSizes[i], received[i]) << "stream " << i;
  for (VX::IVxAutoStream* p : streams) p->Destroy();
}
