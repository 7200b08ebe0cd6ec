/*
 * Checks the engine's static platform settings calls against fixed expected values, with no engine
 * started. The tests on the settings record read it as raw bytes as well as by field, so they
 * depend on its exact layout, and adding or moving a field means revising the offsets. Other tests
 * go through static state, the applied platform settings and the VxAudioLibSettings timing values,
 * which outlives a single test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "lower/VxLEngine.h"
#include "lower/VxPlatformInitSettings.h"

namespace {

TEST(VxPlatformSettings, DefaultsFillTheRecordAndZeroItsPadding) {
  VxPlatformInitSettings s;
  // The nonzero fill makes any byte the defaults call leaves unwritten show up below as 0xA5
  // instead of passing as zero by luck.
  std::memset(&s, 0xA5, sizeof(s));
  CVxLEngine::GetDefaultPlatformInitSettings(s);
  const VxUInt8* p = reinterpret_cast<const VxUInt8*>(&s);
  for (size_t i : {102u, 103u, 124u, 125u, 126u, 127u, 169u, 170u, 171u, 172u, 173u, 174u, 175u})
    EXPECT_EQ(0u, p[i]) << "byte " << i;
  // The four thread properties carry 4 padding bytes each, zero as well.
  for (size_t t = 0; t < 4; ++t)
    for (size_t i = 4; i < 8; ++i) EXPECT_EQ(0u, p[t * 24 + i]) << "thread " << t << " byte " << i;
  const VxUInt32 session[5] = {1, 0, 0, 1, 0};
  // Five 32-bit words cover bytes 104 to 123, ending where the padding checked above begins at
  // 124.
  EXPECT_EQ(0, std::memcmp(session, p + 104, sizeof(session)));
  for (size_t i = 128; i < 160; ++i) EXPECT_EQ(0u, p[i]) << "callbacks byte " << i;
  EXPECT_EQ(3u, s.uAllowedOutputAPIs);
  EXPECT_EQ(128u, s.uMaxSystemAudioObjects);
  EXPECT_FALSE(s.bLogPlatformInfo);
  EXPECT_EQ(4u, s.uRefillBufferCount);
  EXPECT_EQ(48000u, s.uSampleRate);
  EXPECT_EQ(131072u, s.bankThreadProps.uStackSize);
  EXPECT_EQ(0xFFFFu, s.bankThreadProps.uAffinityMask);
  // The bank thread runs at the normal priority, the three others at the highest.
  EXPECT_EQ(s.audioThreadProps.nPriority, s.suspendedThreadProps.nPriority);
  EXPECT_EQ(s.audioThreadProps.nPriority, s.monitorThreadProps.nPriority);
  EXPECT_GT(s.audioThreadProps.nPriority, s.bankThreadProps.nPriority);
}

TEST(VxPlatformSettings, ZeroRefillsAndZeroRateAreAppliedAndWrittenBack) {
  VxPlatformInitSettings s;
  CVxLEngine::GetDefaultPlatformInitSettings(s);
  s.uRefillBufferCount = 0;
  s.uSampleRate = 0;
  CVxLEngine::ApplyGlobalSettings(&s);
  EXPECT_EQ(4u, s.uRefillBufferCount);
  EXPECT_EQ(48000u, s.uSampleRate);
  // The corrected rate must reach the engine's own settings too, not just the caller's record.
  EXPECT_EQ(48000u, CVxLEngine::PlatformSettings().uSampleRate);
  // What the init path does next with the applied rate: no division by zero, 48 kHz timing.
  VxAudioLibSettings::SetAudioBufferSettings(s.uSampleRate, 1024);
  // 1024 frames at 48000 Hz last 21.33 ms, cut to 21.
  EXPECT_EQ(21u, VxAudioLibSettings::g_msPerBufferTick);
  CVxLEngine::ApplyGlobalSettings(nullptr);
}

TEST(VxPlatformSettings, RestoreClearsOnlyTheCallbacks) {
  VxPlatformInitSettings s;
  std::memset(&s, 0x5A, sizeof(s));
  VxPlatformInitSettings before = s;
  CVxLEngine::RestorePlatformInitSettings(s);
  const VxUInt8* p = reinterpret_cast<const VxUInt8*>(&s);
  const VxUInt8* q = reinterpret_cast<const VxUInt8*>(&before);
  for (size_t i = 0; i < sizeof(s); ++i) {
    // Bytes 128 to 159 hold the callbacks. Every other byte must keep its 0x5A fill, padding
    // included.
    if (i >= 128 && i < 160)
      EXPECT_EQ(0u, p[i]) << i;
    else
      EXPECT_EQ(q[i], p[i]) << i;
  }
}

TEST(VxPlatformSettings, BufferTimingFollowsRateAndFrames) {
  struct Case {
    VxUInt32 rate, frames, tick, wait, period, blocks;
  };
  // The expected values follow integer steps. For 44100/1024 the tick is 1024000 / 44100 = 23 and
  // the wait a quarter of it, 5. The period is 128 scaled by rate / 48000, 117, rounded up to a
  // multiple of 8, 120; the blocks are 1024 / 120 rounded up, 9. At 300 Hz the period comes to 0,
  // and the block count must still be 1.
  const Case cases[] = {
      {48000, 1024, 21, 5, 128, 8}, {48000, 512, 10, 2, 128, 4},  {48000, 256, 5, 1, 128, 2},
      {44100, 1024, 23, 5, 120, 9}, {32000, 1024, 32, 8, 88, 12}, {24000, 1024, 42, 10, 64, 16},
      {16000, 256, 16, 4, 48, 6},   {300, 64, 213, 53, 0, 1},
  };
  const VxUInt32 savedRate = VxAudioLibSettings::g_pipelineCoreFrequency;
  const VxUInt32 savedFrames = VxAudioLibSettings::g_uNumSamplesPerFrame;
  const VxUInt32 savedTick = VxAudioLibSettings::g_msPerBufferTick;
  for (const Case& c : cases) {
    VxAudioLibSettings::SetAudioBufferSettings(c.rate, c.frames);
    EXPECT_EQ(c.rate, VxAudioLibSettings::g_pipelineCoreFrequency);
    EXPECT_EQ(c.frames, VxAudioLibSettings::g_uNumSamplesPerFrame);
    EXPECT_EQ(c.tick, VxAudioLibSettings::g_msPerBufferTick) << c.rate << "/" << c.frames;
    EXPECT_EQ(c.wait, VxAudioLibSettings::g_pcWaitTime) << c.rate << "/" << c.frames;
    EXPECT_EQ(c.period, VxAudioLibSettings::g_uLpfUpdatePeriod) << c.rate << "/" << c.frames;
    EXPECT_EQ(c.blocks, VxAudioLibSettings::g_uNumBlockToReachTarget) << c.rate << "/" << c.frames;
  }
  VxAudioLibSettings::SetAudioBufferSettings(savedRate, savedFrames);
  // The call above recomputes the tick from rate and frames, so the saved tick, which may not have
  // matched them, goes back last.
  VxAudioLibSettings::g_msPerBufferTick = savedTick;
}

TEST(VxPlatformSettings, FixedPlatformAnswers) {
  VxOutputSettings out;
  CVxLEngine::GetDefaultOutputSettings(out);
  EXPECT_EQ(VxPanningRule_Headphones, (int)out.ePanningRule);
  EXPECT_EQ(0u, out.audioDeviceShareset);
  EXPECT_EQ(0u, out.idDevice);
  EXPECT_EQ(0u, out.channelConfig.uNumChannels);
  struct Case {
    VxUInt32 plugin;
    VXRESULT result;
  } cases[] = {{174, VX_NotImplemented}, {175, VX_NotCompatible}, {180, VX_NotCompatible}};
  for (const Case& c : cases) {
    // Starting from 5 proves that the call writes the zero count itself, even when it returns an
    // error.
    VxUInt32 count = 5;
    EXPECT_EQ(c.result, CVxLEngine::GetPlatformDeviceList(c.plugin, count, nullptr)) << c.plugin;
    EXPECT_EQ(0u, count);
  }
}

}  // namespace
