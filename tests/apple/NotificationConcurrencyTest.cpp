// Notification handlers the platform runs on a thread of its own while the object they act on is
// torn down: the AVAudioEngine sink's configuration-change listener (the sink terminated, as on
// a rebuild) and the session's notification observer (replaced by a new engine start). The
// stand-in delivers on its own thread and, as the platform, does not wait for a delivery under
// way when an observer is removed: the teardown must wait for it, or the handler would act on a
// freed object.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "output/VxNotificationTarget.h"
#include "output/VxOutputMgr.h"
#include "support/HangWatchdog.h"
#include "tests/apple/SinkTestSupport.h"

using namespace VXAPPLE;
using namespace vxtest;

namespace {

// What the delivering thread and the tearing-down thread report, and the gate that holds the
// delivery inside its handler.
struct Rendezvous {
  std::mutex mutex;
  std::condition_variable cv;
  bool delivering = false;  // a handler holds its target
  bool gateOpen = false;
  bool clearWaits = false;  // the teardown found the delivery and waits for it
  bool tornDown = false;    // the teardown returned
};
Rendezvous* g_pRendezvous = nullptr;

void OnDelivering() {
  std::unique_lock<std::mutex> lock(g_pRendezvous->mutex);
  g_pRendezvous->delivering = true;
  g_pRendezvous->cv.notify_all();
  g_pRendezvous->cv.wait(lock, [] { return g_pRendezvous->gateOpen; });
}

void OnClearWaits() {
  std::lock_guard<std::mutex> lock(g_pRendezvous->mutex);
  g_pRendezvous->clearWaits = true;
  g_pRendezvous->cv.notify_all();
}

class AppleNotificationConcurrency : public SinkTest {
 protected:
  void SetUp() override {
    SinkTest::SetUp();
    g_pRendezvous = &m_rv;
    VxNotificationTargetHooks::s_fnDelivering = &OnDelivering;
    VxNotificationTargetHooks::s_fnClearWaits = &OnClearWaits;
  }
  void TearDown() override {
    VxNotificationTargetHooks::s_fnDelivering = nullptr;
    VxNotificationTargetHooks::s_fnClearWaits = nullptr;
    StandIn::JoinNotificationThreads();
    g_pRendezvous = nullptr;
    SinkTest::TearDown();
  }
  // Posts from the stand-in's thread, holds the delivery inside its handler, tears down on another
  // thread, and answers whether the teardown returned while the handler was still running.
  bool TearDownReturnedDuringTheDelivery(std::function<void()> in_post, std::function<void()> in_tearDown) {
    HangWatchdog watchdog("a teardown during a notification's delivery", std::chrono::seconds(60));
    in_post();
    {
      std::unique_lock<std::mutex> lock(m_rv.mutex);
      m_rv.cv.wait(lock, [&] { return m_rv.delivering; });
    }
    std::thread teardown([&] {
      in_tearDown();
      std::lock_guard<std::mutex> lock(m_rv.mutex);
      m_rv.tornDown = true;
      m_rv.cv.notify_all();
    });
    bool bReturnedFirst;
    {
      std::unique_lock<std::mutex> lock(m_rv.mutex);
      m_rv.cv.wait(lock, [&] { return m_rv.clearWaits || m_rv.tornDown; });
      bReturnedFirst = m_rv.tornDown;
      m_rv.gateOpen = true;
      m_rv.cv.notify_all();
    }
    teardown.join();
    StandIn::JoinNotificationThreads();
    return bReturnedFirst;
  }
  Rendezvous m_rv;
};

TEST_F(AppleNotificationConcurrency, TheSinksTermWaitsForAConfigurationChangeBeingDelivered) {
  VxAVAudioEngineSink* pSink = Make(kStereo);
  ASSERT_TRUE(pSink);
  ASSERT_EQ(VX_Success, pSink->Reset());
  m_sinks.pop_back();  // terminated below
  EXPECT_FALSE(TearDownReturnedDuringTheDelivery(
      [&] { StandIn::PostNotificationOnThread(AVAudioEngineConfigurationChangeNotification, pSink->GetPlatformEngine()); },
      [&] { pSink->Term(VxFXMemAlloc::GetLower()); }));
}

TEST_F(AppleNotificationConcurrency, ReplacingTheObserverWaitsForARouteChangeBeingDelivered) {
  VxAudioSession::Instance().RegisterNotifications();
  EXPECT_FALSE(TearDownReturnedDuringTheDelivery(
      [&] {
        StandIn::PostNotificationOnThread(AVAudioSessionRouteChangeNotification, AVAudioSession::sharedInstance(),
                                          {{AVAudioSessionRouteChangeReasonKey, 1}});
      },
      [&] { ASSERT_EQ(VX_Success, VxAudioSession::Instance().Init()); }));
  EXPECT_TRUE(CVxOutputMgr::IsResetMainDeviceSet()) << "the delivery under way did its work";
  CVxOutputMgr::Term();
  // The new observer is not registered yet: nothing reaches it, and nothing reaches the old one.
  StandIn::PostNotificationOnThread(AVAudioSessionRouteChangeNotification, AVAudioSession::sharedInstance(),
                                    {{AVAudioSessionRouteChangeReasonKey, 1}});
  StandIn::JoinNotificationThreads();
  EXPECT_FALSE(CVxOutputMgr::IsResetMainDeviceSet());
}

}  // namespace
