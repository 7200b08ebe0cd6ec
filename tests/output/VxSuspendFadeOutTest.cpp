// Suspend through the sound engine's API: a fade-out keeps the device running for its depth of
// buffers (the buffer tick raised to the refill count), so that what it had queued and the
// buffer that fades to silence are played before the device stops; without a fade-out the device
// stops at the pass that reads the request. The wake-up renders again at once.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "jobs/VxGlobalLock.h"
#include "lower/VxLEngine.h"
#include "output/VxOutputMgr.h"
#include "soundengine/VxSoundEngine.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/ScopedMemoryMgr.h"
#include "support/StreamTestSupport.h"
#include "tests/soundengine/SoundEngineFixture.h"

namespace vxtest {
namespace {

struct FadeCase {
  bool bFadeOut;
  bool bRender;
  int iPassesToSuspend;  // game frames (each renders one buffer) until the device is on the silent sink
};
void PrintTo(const FadeCase& in_c, std::ostream* out_os) {
  *out_os << (in_c.bFadeOut ? "fade-out" : "at once") << (in_c.bRender ? ", rendering" : "") << ", "
          << in_c.iPassesToSuspend << " passes";
}

// Wakes the engine and renders one pass: the real device, the master gain and rendering are back.
void WakeUpAndExpectAwake() {
  ASSERT_EQ(VX_Success, VX::SoundEngine::WakeupFromSuspend(0));
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio(true));
  EXPECT_EQ(CVxOutputMgr::eSuspendNone, CVxOutputMgr::GetSuspendState());
  EXPECT_FALSE(CVxOutputMgr::AllSecondaryOutputs());
  EXPECT_EQ(1.0f, CVxOutputMgr::GetMasterVolume().fNext);
  EXPECT_TRUE(CVxOutputMgr::RenderIsActive());
}

class SuspendFadeOut : public ::testing::TestWithParam<FadeCase> {
 protected:
  void SetUp() override {
    VxInitSettings s = SyncSettings();
    s.uNumSamplesPerFrame = 1024;
    ASSERT_EQ(VX_Success, VX::SoundEngine::Init(&s, nullptr));
    // The main device (the headless sink here) paces the engine: one buffer a frame.
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio(true));
    ASSERT_FALSE(CVxOutputMgr::AllSecondaryOutputs());
  }
  void TearDown() override { VX::SoundEngine::Term(); }
  ScopedMemoryMgr m_mem;
  StreamMgrScope m_stream;
};

TEST_P(SuspendFadeOut, TheDeviceStopsAfterItsDepthOfBuffersOnlyWithAFadeOut) {
  const FadeCase c = GetParam();
  ASSERT_EQ(VX_Success, VX::SoundEngine::Suspend(c.bRender, c.bFadeOut));
  int passes = 0;
  while (passes < 10 && !CVxOutputMgr::IsSuspended()) {
    ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio(true));
    ++passes;
    if (!CVxOutputMgr::IsSuspended()) {
      // Still playing: the device is the real one, at master gain 0 after the first buffer.
      EXPECT_FALSE(CVxOutputMgr::AllSecondaryOutputs());
      EXPECT_EQ(0.0f, CVxOutputMgr::GetMasterVolume().fNext);
    }
  }
  EXPECT_EQ(c.iPassesToSuspend, passes);
  EXPECT_TRUE(CVxOutputMgr::AllSecondaryOutputs());
  EXPECT_EQ(c.bRender, CVxOutputMgr::RenderIsActive());
  // The wake-up brings the device and the gain back, and rendering on.
  WakeUpAndExpectAwake();
}

// A suspension and its wake-up read in the same pass (the game losing and regaining focus
// within one frame), after another device change in that pass too: the engine ends awake.
TEST_F(SuspendFadeOut, ASuspensionAndItsWakeUpInOnePassLeaveTheEngineAwake) {
  for (bool bDeviceChangedFirst : {false, true}) {
    SCOPED_TRACE(bDeviceChangedFirst ? "after a device change" : "alone");
    if (bDeviceChangedFirst) {
      ASSERT_EQ(VX_Success, VX::SoundEngine::Suspend(false, false));
    }
    ASSERT_EQ(VX_Success, VX::SoundEngine::Suspend(false, false));
    WakeUpAndExpectAwake();
  }
}

// The fade-out: one frame's 21 ms raised to 4 × 21 ms, run down 21 ms a buffer: the pass that
// reads the request and three more render with the delay left, the fifth carries the suspension
// out.
INSTANTIATE_TEST_SUITE_P(Cases, SuspendFadeOut,
                         ::testing::Values(FadeCase{true, false, 5}, FadeCase{true, true, 5}, FadeCase{false, false, 1},
                                           FadeCase{false, true, 1}),
                         [](const ::testing::TestParamInfo<FadeCase>& i) {
                           return std::string(i.param.bFadeOut ? "FadeOut" : "AtOnce") + (i.param.bRender ? "Rendering" : "NotRendering");
                         });

}  // namespace
}  // namespace vxtest
