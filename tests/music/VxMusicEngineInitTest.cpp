#include <gtest/gtest.h>

#include "music/VxMusicEngine.h"
#include "soundengine/VxSoundEngine.h"
#include "support/FailingMemHooks.h"
#include "support/ScopedMemoryMgr.h"
#include "tests/soundengine/SoundEngineFixture.h"

using namespace vxtest;

TEST(VxMusicEngineInit, DefaultsAndStartWithTheSoundEngine) {
  VxMusicSettings settings;
  settings.fStreamingLookAheadRatio = 0.0f;
  VX::MusicEngine::GetDefaultInitSettings(settings);
  EXPECT_FLOAT_EQ(1.0f, settings.fStreamingLookAheadRatio);

  ScopedMemoryMgr memory;
  // The renderer registers with the sound engine: not before it runs.
  EXPECT_EQ(VX_Fail, VX::MusicEngine::Init(&settings));
  EXPECT_FALSE(VX::MusicEngine::IsInitialized());
  FakeStreamMgr stream;
  {
    ScopedEngine engine;
    ASSERT_EQ(VX_Success, engine.Result());
    settings.fStreamingLookAheadRatio = 0.5f;
    ASSERT_EQ(VX_Success, VX::MusicEngine::Init(&settings));
    ASSERT_NE(nullptr, VX::MusicEngine::GetSettings());
    EXPECT_FLOAT_EQ(0.5f, VX::MusicEngine::GetSettings()->fStreamingLookAheadRatio);
    VX::MusicEngine::Term();
    EXPECT_FALSE(VX::MusicEngine::IsInitialized());
    ASSERT_EQ(VX_Success, VX::MusicEngine::Init(nullptr));
    EXPECT_FLOAT_EQ(1.0f, VX::MusicEngine::GetSettings()->fStreamingLookAheadRatio);
  }
  // The sound engine's Term ended the music engine too (and the memory manager finds no leak).
  EXPECT_FALSE(VX::MusicEngine::IsInitialized());
  VX::MusicEngine::Term();
}

TEST(VxMusicEngineInit, AllocationFailuresGiveFailAndLeaveNothing) {
  ScopedMemoryMgr memory(ScopedMemoryMgr::Hooks_Failing);
  FakeStreamMgr stream;
  ScopedEngine engine;
  ASSERT_EQ(VX_Success, engine.Result());
  // The renderer, then its registration with the sound engine.
  for (std::uint32_t call = 1; call <= 2; ++call) {
    FailingMemHooks::Reset();
    FailingMemHooks::FailOnCall(call);
    EXPECT_NE(VX_Success, VX::MusicEngine::Init(nullptr)) << call;
    EXPECT_FALSE(VX::MusicEngine::IsInitialized()) << call;
  }
  FailingMemHooks::Disarm();
  EXPECT_EQ(VX_Success, VX::MusicEngine::Init(nullptr));
}
