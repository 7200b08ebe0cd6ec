// The clocks of outputs that no hardware paces. The headless sink keeps time: with the engine's
// audio thread it wakes that thread once per buffer (samples per frame / sample rate) and asks
// for the buffers the time covers, so a game that posts one event and calls nothing more hears it
// through and gets its end; without the audio thread the game's RenderAudio is the clock, one
// buffer a pass. Silent mode's clock, while the game is suspended, runs the engine at the buffer
// rate when it renders anyway, and not at all when it does not.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "lower/VxLEngine.h"
#include "output/VxOutputMgr.h"
#include "output/VxSinkBase.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxPostEvent.h"
#include "soundengine/VxSoundEngine.h"
#include "jobs/VxGlobalLock.h"
#include "support/ScopedMemoryMgr.h"
#include "support/StreamTestSupport.h"
#include "support/ToneBank.h"
#include "tests/soundengine/SoundEngineFixture.h"

namespace vxtest {
namespace {

constexpr VxUInt32 kBank = 61, kEvent = 6101;
constexpr double kEventSeconds = 0.2;

std::mutex g_lock;
std::condition_variable g_cv;
bool g_bEnded = false;
void OnEvent(VxUInt32 in_eType, void*) {
  if (in_eType != 1) return;
  std::lock_guard<std::mutex> lock(g_lock);
  g_bEnded = true;
  g_cv.notify_all();
}

CVxSinkHeadless* HeadlessSinkOfPrimary() {
  CVxFunctionCritical lock;
  VxDevice* p = CVxOutputMgr::GetPrimaryDevice();
  return p ? dynamic_cast<CVxSinkHeadless*>(p->Sink()) : nullptr;
}

VxUInt32 BufferTick() {
  CVxFunctionCritical lock;
  return g_pAudioMgr->GetBufferTick();
}

// The audio thread's: read under its lock.
CVxOutputMgr::SuspendState SuspendState() {
  CVxFunctionCritical lock;
  return CVxOutputMgr::GetSuspendState();
}

class HeadlessClock : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> lock(g_lock);
      g_bEnded = false;
    }
    VxInitSettings s = SyncSettings();
    s.bUseAudioThread = GetParam();
    s.uNumSamplesPerFrame = 1024;
    ASSERT_EQ(VX_Success, VX::SoundEngine::Init(&s, nullptr));
  }
  void TearDown() override { VX::SoundEngine::Term(); }
  ScopedMemoryMgr m_mem;
  StreamMgrScope m_stream;
};

TEST_P(HeadlessClock, AnEventPostedOnceEndsOnTheSinksOwnClock) {
  using namespace VX::SoundEngine;
  const bool bAudioThread = GetParam();
  const vxbank::Bytes bank = ToneBank(kBank, kEvent, kEventSeconds);
  VxUInt32 id = 0;
  ASSERT_EQ(VX_Success, LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), id));
  ASSERT_EQ(VX_Success, RegisterGameObj(9));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_NE(0u, PostEvent(kEvent, 9, 1, &OnEvent, nullptr));
  // The post reaches the engine; from here on the game calls nothing.
  ASSERT_EQ(VX_Success, RenderAudio(true));
  CVxSinkHeadless* pSink = HeadlessSinkOfPrimary();
  ASSERT_NE(nullptr, pSink) << "the system sink off iOS is the headless one";
  EXPECT_EQ(bAudioThread, pSink->HasClock());
  if (!bAudioThread) {
    // The game's RenderAudio is the clock: nothing moves on between its calls, and each call
    // renders one buffer.
    const VxUInt32 uTick = BufferTick();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(uTick, BufferTick());
    ASSERT_EQ(VX_Success, RenderAudio(true));
    EXPECT_EQ(uTick + 1, BufferTick());
    return;
  }
  const VxReal64 fPeriodMs = pSink->BufferPeriodMs();
  EXPECT_NEAR(1000.0 * 1024 / 48000, fPeriodMs, 1e-9) << "samples per frame / sample rate";

  // The sound lasts 0.2 s, and the clock renders at the buffer rate: its end comes after about
  // that time plus the few buffers of the end's own notification. Five times its length leaves
  // room for a busy machine delaying the clock and audio threads, and is still far below a
  // clock that never runs (the end never comes) or one that would wait for the game.
  std::unique_lock<std::mutex> lock(g_lock);
  const bool bEnded = g_cv.wait_for(lock, std::chrono::duration<double>(5 * kEventSeconds), [] { return g_bEnded; });
  lock.unlock();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(bEnded) << "the end of the event after " << seconds << " s";
  // Paced, not rendered as fast as the machine can: the sink is at most its refill count (four
  // buffers) ahead of its clock.
  EXPECT_GE(seconds, kEventSeconds - 4 * fPeriodMs / 1000.0);

  // Buffers at about the buffer rate over half a second of wall-clock time. The sink asks for no
  // buffer before its time, so no more than the period count plus the one due at once and the
  // four it may run ahead; a loaded machine may delay the threads, and the sink drops the time of
  // a stall longer than four buffers, so the lower bound is loose: half the rate.
  const VxUInt32 uTick0 = BufferTick();
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const VxUInt32 uTick1 = BufferTick();
  const double windowMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  const double expected = windowMs / fPeriodMs;
  EXPECT_LE((double)(uTick1 - uTick0), expected + 5.0) << expected;
  EXPECT_GE((double)(uTick1 - uTick0), 0.5 * expected) << expected;
}

// The audio thread on; suspended without a fade-out, so that the device stops at the next pass.
TEST(SuspendedClock, RunsTheEngineAtTheBufferRateOnlyWhenRenderingAnyway) {
  ScopedMemoryMgr mem;
  StreamMgrScope stream;
  VxInitSettings s = SyncSettings();
  s.bUseAudioThread = true;
  s.uNumSamplesPerFrame = 1024;
  ASSERT_EQ(VX_Success, VX::SoundEngine::Init(&s, nullptr));
  for (bool bRender : {false, true}) {
    SCOPED_TRACE(bRender);
    ASSERT_EQ(VX_Success, VX::SoundEngine::Suspend(bRender, false));
    for (int i = 0; i < 200 && SuspendState() != CVxOutputMgr::eSuspendActive; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(CVxOutputMgr::eSuspendActive, SuspendState());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the pass that suspended has ended
    const VxUInt32 uTick0 = BufferTick();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const VxUInt32 uTicks = BufferTick() - uTick0;
    if (bRender) {
      // 300 ms at 21.3 ms a buffer: about 14. Loosely from below (a busy machine delays the
      // threads, and the silent-mode clock renders at most the refill count at a time).
      EXPECT_GE(uTicks, 7u);
      EXPECT_LE(uTicks, 20u);
    } else {
      EXPECT_EQ(0u, uTicks) << "nothing renders, nothing wakes the audio thread";
    }
    ASSERT_EQ(VX_Success, VX::SoundEngine::WakeupFromSuspend(0));
    for (int i = 0; i < 200 && SuspendState() != CVxOutputMgr::eSuspendNone; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(CVxOutputMgr::eSuspendNone, SuspendState());
  }
  VX::SoundEngine::Term();
}

INSTANTIATE_TEST_SUITE_P(AudioThread, HeadlessClock, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "On" : "Off"; });

}  // namespace
}  // namespace vxtest
