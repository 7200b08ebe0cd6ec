// The I/O thread's wake-ups when transfers complete away from it: a completion on another thread
// frees a transfer slot (the sleeping I/O thread must issue the next transfer) and releases the
// client blocked on the stream.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "stream/StreamFixture.h"

using IOThreadConcurrency = vxtest::StreamFixture;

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
  EXPECT_EQ(4u, uReleased);  // three full transfers and the short last one
  pStm->Destroy();
}
