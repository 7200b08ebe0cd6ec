// Allocation failures while an effect rebuilds itself in Execute: the frame passes unprocessed
// (the time stretch copies its input through), the change stays pending, and the next frame
// with memory makes it. Nothing leaks (the allocator checks at the end of each case).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "EffectTestSupport.h"
#include "plugins/effects/harmonizer/VxHarmonizerFX.h"
#include "plugins/effects/harmonizer/VxHarmonizerFXParams.h"
#include "plugins/effects/pitchshifter/VxPitchShifterFX.h"
#include "plugins/effects/pitchshifter/VxPitchShifterFXParams.h"
#include "plugins/effects/timestretch/VxTimeStretchFX.h"
#include "plugins/effects/timestretch/VxTimeStretchFXParams.h"

namespace {
// Each case changes a parameter that needs new memory, then runs frames while FailAfter lets
// through fewer allocations than the rebuild takes. For the two in-place effects the changed flag
// carries the retry from frame to frame: it stays set through each failing frame and is cleared by
// the one that succeeds. They share a helper that compares a buffer before and after Execute. The
// time stretch has separate input and output buffers, so it is judged by their valid frame counts
// and the copied samples.
constexpr VxUInt16 kFrames = 512;

// Runs one frame of a constant on an in-place effect; true when the buffer came out unchanged.
bool FramePassesUnchanged(VX::IVxInPlaceEffect* in_fx) {
  fxtest::OwnedBuffer buf(1, VX_SPEAKER_FRONT_CENTER, kFrames);
  for (VxUInt32 i = 0; i < kFrames; ++i) buf.Channel(0)[i] = 0.25f;
  // Execute works in place, so the buffer is both what went in and what is compared. 0.25 is exact
  // in binary, and the comparison needs no tolerance.
  in_fx->Execute(&buf.buffer);
  for (VxUInt32 i = 0; i < kFrames; ++i)
    if (buf.Channel(0)[i] != 0.25f) return false;
  return true;
}
}  // namespace

TEST(VxSpectralFxAllocation, HarmonizerRebuildRetriesAfterAFailure) {
  VxHarmonizerFXParams p;
  p.voice[0].bEnable = true;
  p.voice[0].fPitchFactor = 1.5f;
  p.fDryLevel = 0.5f;
  fxtest::EffectInstance fx(CreateVxHarmonizerFX, CreateVxHarmonizerFXParams, nullptr, 0, 48000, VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER));
  auto* params = static_cast<CVxHarmonizerFXParams*>(fx.params);
  params->m_params = p;
  // The values were written straight into m_params, past SetParam, so the flags have to be raised
  // by hand.
  params->SetAllChanged();
  // The limit is how many allocations succeed first: 0 fails the rebuild at its first request, 1
  // and 3 fail it partway, with blocks already taken that must be given back.
  for (int failAfter : {0, 1, 3}) {
    fx.alloc.FailAfter(failAfter);
    EXPECT_TRUE(FramePassesUnchanged(fx.fx)) << failAfter;
    // Were the flag cleared by a failed frame, the next one would see nothing to do and the voice
    // would stay unbuilt.
    EXPECT_TRUE(params->HasChanged(VX_HARMONIZER_VOICE1_ENABLE_ID)) << failAfter;
  }
  fx.alloc.FailAfter(-1);
  EXPECT_FALSE(FramePassesUnchanged(fx.fx));  // built: the dry level and the voice apply
  EXPECT_FALSE(params->AnyChanged());
  EXPECT_TRUE(static_cast<CVxHarmonizerFX*>(fx.fx)->Info().PhaseVocoder[0].IsInitialized());
}

TEST(VxSpectralFxAllocation, PitchShifterRebuildRetriesAfterAFailure) {
  fxtest::EffectInstance fx(CreateVxPitchShifterFX, CreateVxPitchShifterFXParams, nullptr, 0, 48000, VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER));
  ASSERT_EQ(VX_Success, fx.initResult);
  auto* params = static_cast<CVxPitchShifterFXParams*>(fx.params);
  const float ms = 30.0f;
  params->SetParam(VX_PITCHSHIFTER_DELAYTIME_ID, &ms, 4);
  for (int failAfter : {0, 1, 2}) {
    fx.alloc.FailAfter(failAfter);
    EXPECT_TRUE(FramePassesUnchanged(fx.fx)) << failAfter;
    EXPECT_TRUE(params->HasChanged(VX_PITCHSHIFTER_DELAYTIME_ID)) << failAfter;
  }
  fx.alloc.FailAfter(-1);
  // The result is ignored: the call only gives the effect a frame in which to rebuild.
  FramePassesUnchanged(fx.fx);
  EXPECT_FALSE(params->AnyChanged());
  // 30 ms at 48000 Hz is 0.030 * 48000 = 1440 frames.
  EXPECT_EQ(1440u, static_cast<CVxPitchShifterFX*>(fx.fx)->Info().PitchShifter.GetDelayLength());
}

TEST(VxSpectralFxAllocation, TimeStretchReinitFailureCopiesThroughAndRetries) {
  fxtest::TestAllocator alloc;
  auto* params = static_cast<CVxTimeStretchFXParams*>(CreateVxTimeStretchFXParams(&alloc));
  params->Init(&alloc, nullptr, 0);
  params->m_params.fTimeStretchPct = 200.0f;
  params->m_params.uWindowSize = 1024;
  auto* fx = static_cast<CVxTimeStretchFX*>(CreateVxTimeStretchFX(&alloc));
  VxAudioFormat format;
  format.uSampleRate = 48000;
  format.channelConfig = VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER);
  ASSERT_EQ(VX_Success, fx->Init(&alloc, nullptr, params, format));
  fx->Reset();
  // Changed only after a successful Init and Reset, so the rebuild falls to the next Execute.
  params->m_params.uWindowSize = 512;
  for (int failAfter : {0, 2, -1}) {
    alloc.FailAfter(failAfter);
    fxtest::OwnedBuffer in(1, VX_SPEAKER_FRONT_CENTER, kFrames), out(1, VX_SPEAKER_FRONT_CENTER, kFrames);
    // A ramp gives each frame its own value, so a shifted, repeated or stretched copy would show;
    // a constant would hide it.
    for (VxUInt32 i = 0; i < kFrames; ++i) in.Channel(0)[i] = (float)i;
    out.buffer.uValidFrames = 0;
    fx->Execute(&in.buffer, 0, &out.buffer);
    if (failAfter >= 0) {
      // The bypass: the input copied through, unstretched.
      EXPECT_EQ(kFrames, out.buffer.uValidFrames) << failAfter;
      // The bypass also has to report the input as used up, or the caller would offer the same 512
      // frames again.
      EXPECT_EQ(0u, in.buffer.uValidFrames) << failAfter;
      for (VxUInt32 i = 0; i < kFrames; ++i) ASSERT_EQ((float)i, out.Channel(0)[i]);
    } else {
      EXPECT_EQ(512u, fx->Classic().FFTSize());
      EXPECT_TRUE(fx->Classic().IsInitialized());
    }
  }
  // The effect was handed params in Init, so it is ended before them.
  fx->Term(&alloc);
  params->Term(&alloc);
}
