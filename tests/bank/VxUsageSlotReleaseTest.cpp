// A usage slot's load references against the bank-list lock: a voice dropping a reference that is
// not the last does not wait for whoever holds the lock; the last one does, and ends the slot once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "bank/VxUsageSlot.h"
#include "support/ScopedMemoryMgr.h"

namespace {

std::atomic<int> g_iUnloaded{0};
void OnUnloaded(VxUInt32 /*in_bankID*/, const void* /*in_pInMemoryPtr*/, VXRESULT /*in_eResult*/, void* /*in_pCookie*/) {
  ++g_iUnloaded;
}

// Holds the bank-list lock on its own thread (as the bank thread does during an unload) until
// told to let go.
class BankListHolder {
 public:
  BankListHolder()
      : m_thread([this] {
          CVxBankList::Lock();
          m_bHeld = true;
          while (!m_bLetGo) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          CVxBankList::Unlock();
        }) {
    while (!m_bHeld) std::this_thread::yield();
  }
  ~BankListHolder() { LetGo(); }
  void LetGo() {
    m_bLetGo = true;
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  std::atomic<bool> m_bHeld{false}, m_bLetGo{false};
  std::thread m_thread;
};

TEST(UsageSlotReleaseConcurrency, OnlyTheLastReferenceWaitsForTheBankListLock) {
  vxtest::ScopedMemoryMgr mem;
  g_iUnloaded = 0;
  CVxUsageSlot* pSlot = CVxUsageSlot::Create(VxBankKey{21, 0, nullptr}, 1);
  ASSERT_NE(nullptr, pSlot);
  pSlot->SetUnloadCallback(OnUnloaded, nullptr);
  pSlot->AddRef();
  pSlot->AddRef();

  BankListHolder holder;
  // Two media references of voices go while the lock is held elsewhere: neither waits.
  std::atomic<bool> bDropped{false};
  std::thread voice([&] {
    pSlot->Release(false);
    pSlot->Release(false);
    bDropped = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!bDropped && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(bDropped.load());
  EXPECT_EQ(1, pSlot->GetRefCount());
  EXPECT_EQ(0, g_iUnloaded.load());

  // The last one ends the slot under the lock: it waits for the holder.
  std::atomic<bool> bEnded{false};
  std::thread last([&] {
    pSlot->Release(false);
    bEnded = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(bEnded.load());
  EXPECT_EQ(0, g_iUnloaded.load());
  holder.LetGo();
  last.join();
  voice.join();
  EXPECT_TRUE(bEnded.load());
  EXPECT_EQ(1, g_iUnloaded.load());
}

// Many threads dropping every reference of one slot at once, the load's among them: the slot
// ends exactly once (and is freed: the memory scope checks it).
TEST(UsageSlotReleaseConcurrency, ConcurrentReleasesEndTheSlotOnce) {
  vxtest::ScopedMemoryMgr mem;
  g_iUnloaded = 0;
  constexpr int kThreads = 4, kPerThread = 2000;
  CVxUsageSlot* pSlot = CVxUsageSlot::Create(VxBankKey{22, 0, nullptr}, 1);
  ASSERT_NE(nullptr, pSlot);
  pSlot->SetUnloadCallback(OnUnloaded, nullptr);
  for (int i = 1; i < kThreads * kPerThread; ++i) pSlot->AddRef();
  std::thread threads[kThreads];
  for (std::thread& t : threads)
    t = std::thread([pSlot] {
      for (int i = 0; i < kPerThread; ++i) pSlot->Release(false);
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(1, g_iUnloaded.load());
}

}  // namespace
