// Callbacks of playing IDs: they are called only for the types their flags ask for, and a
// cancellation does not return while a matched callback still runs on another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "playback/VxPlayingMgr.h"
#include "support/ScopedMemoryMgr.h"

namespace {
std::atomic<int> g_calls{0};
std::atomic<bool> g_inside{false};
std::atomic<bool> g_release{false};
CVxPlayingMgr* g_pMgr = nullptr;

void Counting(VxUInt32, void*) { ++g_calls; }
void Blocking(VxUInt32, void*) {
  g_inside = true;
  while (!g_release) std::this_thread::yield();
  ++g_calls;
}
void CancelsItself(VxUInt32, void* in_pInfo) {
  g_pMgr->CancelCallback(*static_cast<VxPlayingID*>(in_pInfo));  // must not wait for itself
  ++g_calls;
}
}  // namespace

TEST(VxPlayingMgrCallback, CalledForFlaggedTypesUntilCancelled) {
  vxtest::ScopedMemoryMgr mem;
  CVxPlayingMgr mgr;
  g_calls = 0;
  ASSERT_EQ(VX_Success, mgr.AddPlayingID(1, 42, 100, 0, &Counting, nullptr, (1u << 0) | (1u << 3)));
  EXPECT_TRUE(mgr.NotifyCallback(1, VX_END_OF_EVENT, nullptr));
  EXPECT_FALSE(mgr.NotifyCallback(1, VX_END_OF_DYNAMIC_SEQUENCE_ITEM, nullptr));  // not asked for
  EXPECT_TRUE(mgr.NotifyCallback(1, VX_DURATION, nullptr));
  EXPECT_FALSE(mgr.NotifyCallback(2, VX_END_OF_EVENT, nullptr));  // unknown playing ID
  mgr.CancelCallbackGameObject(42);
  EXPECT_FALSE(mgr.NotifyCallback(1, VX_END_OF_EVENT, nullptr));
  EXPECT_EQ(2, g_calls.load());
  mgr.CancelCallback(77);  // not registered: nothing
  // Reuse by a later post: same game object and event only.
  EXPECT_FALSE(mgr.UseExistingItem(1, 43, 100));
  EXPECT_FALSE(mgr.UseExistingItem(1, 42, 101));
  EXPECT_TRUE(mgr.UseExistingItem(1, 42, 100));
  mgr.RemoveItemActiveCount(1);
  EXPECT_TRUE(mgr.IsActive(1));
  mgr.RemoveItemActiveCount(1);
  EXPECT_FALSE(mgr.IsActive(1));
  mgr.Term();
}

TEST(VxPlayingMgrCallback, CancelFromInsideTheCallbackReturnsAtOnce) {
  vxtest::ScopedMemoryMgr mem;
  CVxPlayingMgr mgr;
  g_pMgr = &mgr;
  g_calls = 0;
  ASSERT_EQ(VX_Success, mgr.AddPlayingID(5, 42, 100, 0, &CancelsItself, nullptr, 1u));
  VxPlayingID id = 5;
  EXPECT_TRUE(mgr.NotifyCallback(5, VX_END_OF_EVENT, &id));
  EXPECT_FALSE(mgr.NotifyCallback(5, VX_END_OF_EVENT, &id));
  EXPECT_EQ(1, g_calls.load());
  mgr.Term();
}

TEST(VxPlayingMgrCallbackConcurrency, CancelWaitsForARunningCallback) {
  vxtest::ScopedMemoryMgr mem;
  const struct {
    int form;  // 0 by playing ID, 1 by cookie, 2 by game object
  } kForms[] = {{0}, {1}, {2}};
  for (const auto& f : kForms) {
    CVxPlayingMgr mgr;
    int cookie = 0;
    g_calls = 0;
    g_inside = false;
    g_release = false;
    ASSERT_EQ(VX_Success, mgr.AddPlayingID(9, 42, 100, 0, &Blocking, &cookie, 1u));
    std::thread audio([&]() { mgr.NotifyCallback(9, VX_END_OF_EVENT, nullptr); });
    while (!g_inside) std::this_thread::yield();
    std::atomic<bool> cancelled{false};
    std::thread game([&]() {
      if (f.form == 0) mgr.CancelCallback(9);
      if (f.form == 1) mgr.CancelCallbackCookie(&cookie);
      if (f.form == 2) mgr.CancelCallbackGameObject(42);
      cancelled = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(cancelled.load()) << f.form;  // still inside the callback
    g_release = true;
    game.join();
    audio.join();
    EXPECT_TRUE(cancelled.load());
    EXPECT_EQ(1, g_calls.load());
    EXPECT_FALSE(mgr.NotifyCallback(9, VX_END_OF_EVENT, nullptr));
    mgr.Term();
  }
}
