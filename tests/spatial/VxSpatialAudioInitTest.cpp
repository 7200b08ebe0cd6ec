/*
 * Starts spatial audio on a running sound engine and checks what Init leaves behind when it
 * succeeds, is repeated or runs out of memory. Each test builds the memory manager, then the
 * stream manager, then the engine, so destruction runs in reverse and the engine goes while its
 * memory still exists. The last test needs a successful Init before it can check radii.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "spatial/VxSpatialAudio.h"
#include "support/AssertRecorder.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"
#include "tests/soundengine/SoundEngineFixture.h"

using namespace vxtest;

TEST(VxSpatialAudioInit, KeepsItsSettingsUntilTheSoundEngineStops) {
  ScopedMemoryMgr memory;
  FakeStreamMgr stream;
  {
    // The inner block ends the engine's life early, so the check after it sees the state once the
    // engine has stopped.
    ScopedEngine engine;
    ASSERT_EQ(VX_Success, engine.Result());
    VxSpatialAudioInitSettings settings;
    settings.uNumberOfPrimaryRays = 100;
    settings.fMaxPathLength = 10000.0f;
    ASSERT_EQ(VX_Success, VX::SpatialAudio::Init(settings));
    ASSERT_NE(nullptr, VX::SpatialAudio::GetSettings());
    EXPECT_EQ(100u, VX::SpatialAudio::GetSettings()->uNumberOfPrimaryRays);
    EXPECT_FLOAT_EQ(10000.0f, VX::SpatialAudio::GetSettings()->fMaxPathLength);
    // Never set above, so 8 is the default passing through Init.
    EXPECT_EQ(8u, VX::SpatialAudio::GetSettings()->uMaxSoundPropagationDepth);
    // A second start is a caller's mistake: reported, the first instance stays.
    AssertRecorder asserts;
    VxSpatialAudioInitSettings other;
    EXPECT_EQ(VX_Fail, VX::SpatialAudio::Init(other));
    EXPECT_TRUE(asserts.Saw("SpatialAudio::Init should be called only once"));
    EXPECT_EQ(100u, VX::SpatialAudio::GetSettings()->uNumberOfPrimaryRays);
  }
  EXPECT_FALSE(VX::SpatialAudio::IsInitialized());
}

TEST(VxSpatialAudioInit, AllocationFailures) {
  ScopedMemoryMgr memory(ScopedMemoryMgr::Hooks_Failing);
  FakeStreamMgr stream;
  ScopedEngine engine;
  ASSERT_EQ(VX_Success, engine.Result());
  const struct {
    std::uint32_t call;
    VXRESULT expected;
  } cases[] = {{1, VX_InsufficientMemory}, {2, VX_Fail}};  // the instance, then its registration
  // Reset restarts the count, so c.call is relative to this Init. With 2 the first allocation
  // succeeds and the next fails, yet nothing may stay initialized, or the following Init would be
  // refused as a repeat.
  for (const auto& c : cases) {
    FailingMemHooks::Reset();
    FailingMemHooks::FailOnCall(c.call);
    EXPECT_EQ(c.expected, VX::SpatialAudio::Init(VxSpatialAudioInitSettings())) << c.call;
    EXPECT_FALSE(VX::SpatialAudio::IsInitialized()) << c.call;
  }
  FailingMemHooks::Disarm();
  EXPECT_EQ(VX_Success, VX::SpatialAudio::Init(VxSpatialAudioInitSettings()));
}

TEST(VxSpatialAudioRadius, RadiiOutOfOrderAreRefusedOnTheCallersThread) {
  ScopedMemoryMgr memory;
  FakeStreamMgr stream;
  ScopedEngine engine;
  ASSERT_EQ(VX_Success, engine.Result());
  ASSERT_EQ(VX_Success, VX::SpatialAudio::Init(VxSpatialAudioInitSettings()));
  ReportRecorder reports;
  // Equal radii pass. NaN compares false with everything, so a plain outer < inner test would let
  // the last row through.
  const struct {
    float outer, inner;
    VXRESULT result;
    size_t code177;
  } rows[] = {
      {5.0f, 1.0f, VX_Success, 0},
      {1.0f, 1.0f, VX_Success, 0},
      {0.5f, 1.0f, VX_InvalidParameter, 1},
      {std::nanf(""), 1.0f, VX_InvalidParameter, 1},
  };
  for (const auto& r : rows) {
    reports.Clear();
    // The result and the report are read before any RenderAudio, so a refusal cannot depend on a
    // frame having run.
    EXPECT_EQ(r.result, VX::SpatialAudio::SetGameObjectRadius(42, r.outer, r.inner)) << r.outer << " " << r.inner;
    EXPECT_EQ(r.code177, reports.CountOf(177)) << r.outer << " " << r.inner;
  }
  VX::SoundEngine::RenderAudio();
}
