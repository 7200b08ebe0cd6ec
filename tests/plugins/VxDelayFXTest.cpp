// The delay effect through the plug-in contract: its line length for a delay time, its impulse
// response (echo position and size, the feedback's repeats, the dry part), its tail, what a
// delay change or the LFE choice does, and what a failed rebuild leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "EffectTestSupport.h"
#include "plugins/effects/delay/VxDelayFX.h"
#include "plugins/effects/delay/VxDelayFXParams.h"
#include "support/AssertRecorder.h"
#include "vxbank/VxbEffectBlocks.h"

namespace fxtest {
namespace {

constexpr VxUInt32 kRate = 48000;
constexpr VxUInt16 kFrames = 1024;

struct DelaySettings {
  float seconds = 0.5f, feedbackPct = 0.0f, wetPct = 50.0f, levelDb = 0.0f;
  bool feedback = false, lfe = true;
};

// The block as the bank writer makes it from the named fields.
std::vector<VxUInt8> Block(const DelaySettings& in_s) {
  return vxbank::BuiltInEffectBlock("delay", {{"delayTime", in_s.seconds},
                                              {"feedback", in_s.feedbackPct},
                                              {"wetDryMix", in_s.wetPct},
                                              {"outputLevel", in_s.levelDb},
                                              {"feedbackEnabled", in_s.feedback ? 1.0 : 0.0},
                                              {"processLFE", in_s.lfe ? 1.0 : 0.0}});
}

struct Delay {
  explicit Delay(const DelaySettings& in_s, VxUInt32 in_uChannels = 1, VxUInt32 in_uMask = VX_SPEAKER_SETUP_1_0_CENTER)
      : block(Block(in_s)),
        fx(CreateVxDelayFX, CreateVxDelayFXParams, block.data(), (VxUInt32)block.size(), kRate,
           VxChannelConfig(in_uChannels, in_uMask)) {}
  CVxDelayFX* Fx() { return static_cast<CVxDelayFX*>(fx.fx); }
  CVxDelayFXParams* Params() { return static_cast<CVxDelayFXParams*>(fx.params); }
  // Runs a mono signal through in buffers of in_uValid valid frames; returns the output.
  std::vector<float> Run(const std::vector<float>& in_signal, VxUInt16 in_uValid = kFrames) {
    std::vector<float> out;
    OwnedBuffer buf(1, VX_SPEAKER_SETUP_1_0_CENTER, kFrames);
    for (size_t at = 0; at < in_signal.size(); at += in_uValid) {
      buf.buffer.uValidFrames = in_uValid;
      for (VxUInt32 i = 0; i < in_uValid; ++i) buf.Samples()[i] = at + i < in_signal.size() ? in_signal[at + i] : 0.0f;
      fx.fx->Execute(&buf.buffer);
      out.insert(out.end(), buf.Samples().begin(), buf.Samples().begin() + in_uValid);
    }
    return out;
  }
  std::vector<VxUInt8> block;
  EffectInstance fx;
};

std::vector<float> Impulse(size_t in_n, size_t in_at = 0) {
  std::vector<float> v(in_n, 0.0f);
  v[in_at] = 1.0f;
  return v;
}

TEST(VxDelayFX, TheLineLengthOfADelayTime) {
  struct Case {
    float seconds;
    VxUInt32 frames;
  };
  // 484.8 frames truncate to 484; 489.6 to 489, rounded up to 492; no delay still gets a line.
  const Case cases[] = {{0.5f, 24000}, {0.0101f, 484}, {0.0102f, 492}, {0.0f, 4}, {-1.0f, 4}, {1e-5f, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    DelaySettings s;
    s.seconds = c.seconds;
    Delay d(s);
    ASSERT_EQ(VX_Success, d.fx.initResult);
    EXPECT_EQ(c.frames, d.Fx()->DSP().GetDelayLength());
  }
}

TEST(VxDelayFX, AnImpulseEchoesOneLineLaterScaledByWetAndLevel) {
  DelaySettings s;
  s.wetPct = 75.0f;
  s.levelDb = -6.0f;
  Delay d(s);
  const std::vector<float> out = d.Run(Impulse(26 * kFrames));
  const double g = std::pow(10.0, -0.3);
  for (size_t i = 0; i < out.size(); ++i) {
    const double want = i == 0 ? 0.25 * g : i == 24000 ? 0.75 * g : 0.0;
    ASSERT_NEAR(want, out[i], 1e-6) << "frame " << i;
  }
}

TEST(VxDelayFX, FeedbackRepeatsTheEchoAndSetsTheTail) {
  struct Case {
    float feedbackPct;
    bool enabled;
    VxUInt32 tail;  // for a line of 480 frames
  };
  // −3 / log10(0.5) = 9.9658 repeats; 0.95 is within 0.6 dB of 1: 100 repeats; disabled: one line.
  const Case cases[] = {{50.0f, true, 4783}, {95.0f, true, 48000}, {50.0f, false, 480}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.feedbackPct << (c.enabled ? " enabled" : " disabled"));
    DelaySettings s;
    s.seconds = 0.01f;
    s.wetPct = 100.0f;
    s.feedbackPct = c.feedbackPct;
    s.feedback = c.enabled;
    Delay d(s);
    EXPECT_EQ(c.tail, d.Fx()->DSP().GetTailLength());
    const std::vector<float> out = d.Run(Impulse(4 * kFrames));
    const double f = c.enabled ? c.feedbackPct / 100.0 : 0.0;
    for (size_t i = 0; i < out.size(); ++i) {
      const double want = i > 0 && i % 480 == 0 ? std::pow(f, (double)(i / 480 - 1)) : 0.0;
      ASSERT_NEAR(want, out[i], 1e-6) << "frame " << i;
    }
  }
}

// Buffers whose frame count is not a multiple of four: every frame goes through the line.
TEST(VxDelayFX, FramesPastTheLastGroupOfFourAreDelayedToo) {
  DelaySettings s;
  s.seconds = 0.0101f;  // 484 frames
  s.wetPct = 100.0f;
  Delay d(s);
  const VxUInt16 valid = 1021;
  const std::vector<float> out = d.Run(Impulse(3 * valid, valid - 2), valid);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(i == valid - 2 + 484 ? 1.0f : 0.0f, out[i]) << "frame " << i;
}

TEST(VxDelayFX, ADelayChangeClearsTheLine) {
  DelaySettings s;
  s.seconds = 0.1f;  // 4800 frames
  s.wetPct = 100.0f;
  Delay d(s);
  std::vector<float> out = d.Run(Impulse(kFrames));
  const float t = 0.05f;
  ASSERT_EQ(VX_Success, d.fx.params->SetParam(VX_DELAYFXPARAM_DELAYTIME_ID, &t, 4));
  out = d.Run(std::vector<float>(8 * kFrames, 0.0f));
  EXPECT_EQ(2400u, d.Fx()->DSP().GetDelayLength());
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(0.0f, out[i]) << "an old echo at " << i;
}

TEST(VxDelayFX, The51LFEIsLeftOutWhenAsked) {
  for (bool lfe : {false, true}) {
    SCOPED_TRACE(lfe);
    DelaySettings s;
    s.seconds = 0.01f;
    s.wetPct = 100.0f;
    s.lfe = lfe;
    Delay d(s, 6, kSpeaker51);
    OwnedBuffer buf(6, kSpeaker51, kFrames);
    for (VxUInt32 c = 0; c < 6; ++c) buf.Channel(c)[10] = 1.0f;
    d.fx.fx->Execute(&buf.buffer);
    for (VxUInt32 c = 0; c < 6; ++c) {
      const bool delayed = c < 5 || lfe;
      EXPECT_EQ(delayed ? 0.0f : 1.0f, buf.Channel(c)[10]) << c;
      EXPECT_EQ(delayed ? 1.0f : 0.0f, buf.Channel(c)[490]) << c;
    }
  }
}

TEST(VxDelayFX, AFailedRebuildPassesTheBufferAndIsRetried) {
  DelaySettings s;
  s.seconds = 0.01f;
  s.wetPct = 100.0f;
  Delay d(s, 2, VX_SPEAKER_SETUP_STEREO);
  const float t = 0.02f;
  ASSERT_EQ(VX_Success, d.fx.params->SetParam(VX_DELAYFXPARAM_DELAYTIME_ID, &t, 4));
  d.fx.alloc.FailAfter(1);  // the pointer array, then not the second line
  OwnedBuffer buf(2, VX_SPEAKER_SETUP_STEREO, kFrames);
  buf.Channel(0)[0] = buf.Channel(1)[0] = 1.0f;
  d.fx.fx->Execute(&buf.buffer);
  EXPECT_EQ(1.0f, buf.Channel(0)[0]);
  EXPECT_EQ(1.0f, buf.Channel(1)[0]);
  EXPECT_EQ(0, d.fx.alloc.Live() - 2) << "only the plug-in and its parameters stay allocated";
  d.fx.alloc.FailAfter(-1);
  d.fx.fx->Execute(&buf.buffer);
  EXPECT_EQ(960u, d.Fx()->DSP().GetDelayLength());
  EXPECT_EQ(0.0f, buf.Channel(0)[0]);
  EXPECT_EQ(1.0f, buf.Channel(0)[960]);
}

TEST(VxDelayFX, TheTailKeepsTheEffectCalledThenLetsItGo) {
  DelaySettings s;
  s.seconds = 0.05f;  // 2400 frames, no feedback: a tail of one line
  s.wetPct = 100.0f;
  Delay d(s);
  OwnedBuffer buf(1, VX_SPEAKER_SETUP_1_0_CENTER, kFrames);
  buf.Samples()[100] = 1.0f;
  buf.buffer.eState = VX_NoMoreData;
  buf.buffer.uValidFrames = 200;
  d.fx.fx->Execute(&buf.buffer);  // 824 padded frames of 2400
  EXPECT_EQ(VX_DataReady, buf.buffer.eState);
  EXPECT_EQ(kFrames, buf.buffer.uValidFrames);
  std::vector<float> out(buf.Samples());
  int frames = 1;
  for (; frames < 10; ++frames) {
    std::fill(buf.Samples().begin(), buf.Samples().end(), 0.0f);
    buf.buffer.eState = VX_NoMoreData;
    buf.buffer.uValidFrames = 0;
    d.fx.fx->Execute(&buf.buffer);
    out.insert(out.end(), buf.Samples().begin(), buf.Samples().end());
    if (buf.buffer.eState == VX_NoMoreData) break;
  }
  EXPECT_EQ(2, frames) << "824 + 1024 + 1024 ≥ 2400 frames";
  EXPECT_EQ(1.0f, out[2500]) << "the echo plays within the tail";
}

TEST(VxDelayFXParams, BlockConversionsSetParamClampsAndRefusals) {
  TestAllocator alloc;
  auto* p = static_cast<CVxDelayFXParams*>(CreateVxDelayFXParams(&alloc));
  ASSERT_NE(nullptr, p);
  ASSERT_EQ(VX_Success, p->Init(&alloc, nullptr, 0));
  EXPECT_EQ(0.5f, p->m_params.fDelayTime);
  EXPECT_EQ(0.5f, p->m_params.fWetDryMix);
  EXPECT_EQ(1.0f, p->m_params.fOutputLevel);
  EXPECT_FALSE(p->m_params.bFeedbackEnabled);
  EXPECT_TRUE(p->m_params.bProcessLFE);
  DelaySettings s;
  s.seconds = 0.25f;
  s.feedbackPct = 40.0f;
  s.wetPct = 20.0f;
  s.levelDb = -6.0f;
  s.feedback = true;
  s.lfe = false;
  std::vector<VxUInt8> b = Block(s);
  ASSERT_EQ(VX_DELAYFX_BLOCK_SIZE, b.size());
  ASSERT_EQ(VX_Success, p->SetParamsBlock(b.data(), (VxUInt32)b.size()));
  EXPECT_EQ(0.25f, p->m_params.fDelayTime);
  EXPECT_FLOAT_EQ(0.4f, p->m_params.fFeedback);
  EXPECT_FLOAT_EQ(0.2f, p->m_params.fWetDryMix);
  EXPECT_NEAR(std::pow(10.0, -0.3), p->m_params.fOutputLevel, 1e-6);
  EXPECT_TRUE(p->m_params.bFeedbackEnabled);
  EXPECT_FALSE(p->m_params.bProcessLFE);
  {  // A short block: the fields it lacks keep their values.
    vxtest::AssertRecorder rec;
    const std::vector<VxUInt8> shortBlock = PackF32({0.125f, 10.0f});
    ASSERT_EQ(VX_Success, p->SetParamsBlock(shortBlock.data(), 8));
    EXPECT_EQ(0.125f, p->m_params.fDelayTime);
    EXPECT_FLOAT_EQ(0.1f, p->m_params.fFeedback);
    EXPECT_FLOAT_EQ(0.2f, p->m_params.fWetDryMix);
    EXPECT_TRUE(p->m_params.bFeedbackEnabled);
  }
  struct Case {
    VxInt16 id;
    float value;
    VXRESULT result;
    float VxDelayFXParams::*field;
    float stored;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {VX_DELAYFXPARAM_FEEDBACK_ID, 150.0f, VX_Success, &VxDelayFXParams::fFeedback, 1.0f},
      {VX_DELAYFXPARAM_FEEDBACK_ID, nan, VX_Success, &VxDelayFXParams::fFeedback, 1.0f},
      {VX_DELAYFXPARAM_WETDRYMIX_ID, -5.0f, VX_Success, &VxDelayFXParams::fWetDryMix, 0.0f},
      {VX_DELAYFXPARAM_OUTPUTLEVEL_ID, 6.0f, VX_Success, &VxDelayFXParams::fOutputLevel, 1.0f},
      {VX_DELAYFXPARAM_DELAYTIME_ID, 3.0f, VX_Success, &VxDelayFXParams::fDelayTime, 3.0f},
      {VX_DELAYFXPARAM_DELAYTIME_ID, nan, VX_InvalidParameter, &VxDelayFXParams::fDelayTime, 3.0f},
      {VX_DELAYFXPARAM_DELAYTIME_ID, INFINITY, VX_InvalidParameter, &VxDelayFXParams::fDelayTime, 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.id << " " << c.value);
    EXPECT_EQ(c.result, p->SetParam(c.id, &c.value, 4));
    EXPECT_FLOAT_EQ(c.stored, p->m_params.*c.field);
  }
  const float off = 0.0f;
  EXPECT_EQ(VX_Success, p->SetParam(VX_DELAYFXPARAM_FEEDBACKENABLED_ID, &off, 4));
  EXPECT_FALSE(p->m_params.bFeedbackEnabled);
  const VxUInt8 on = 1;
  EXPECT_EQ(VX_Success, p->SetParam(VX_DELAYFXPARAM_PROCESSLFE_ID, &on, 1));
  EXPECT_TRUE(p->m_params.bProcessLFE);
  {
    vxtest::AssertRecorder rec;
    EXPECT_EQ(VX_InvalidParameter, p->SetParam(6, &off, 4));
    EXPECT_EQ(VX_InvalidParameter, p->SetParam(VX_DELAYFXPARAM_FEEDBACK_ID, &off, 2));
  }
  p->Term(&alloc);
}

}  // namespace
}  // namespace fxtest
