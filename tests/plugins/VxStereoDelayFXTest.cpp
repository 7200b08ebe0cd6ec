// The stereo delay effect through the plug-in contract: echo positions and levels on each side,
// cross-feed, the shortest line, the tail, the filter in the feedback path against its own
// design, the 5.1, 7.1 and centre-only routing with the front/surround balance, what passes
// unprocessed, its parameters, and what a failed rebuild leaves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "EffectTestSupport.h"
#include "bus/VxEffectsMgr.h"
#include "lower/VxLEngine.h"
#include "plugins/effects/VxBuiltInEffects.h"
#include "plugins/effects/stereodelay/VxStereoDelayFX.h"
#include "plugins/effects/stereodelay/VxStereoDelayFXParams.h"
#include "support/AssertRecorder.h"
#include "vxbank/VxbEffectBlocks.h"

namespace fxtest {
namespace {

// Sends a one-frame impulse through the stereo delay and reads the echoes back as frame and level,
// so that delay, gain and routing can each be checked at an exact position. Named authoring values
// become a parameter block, the block builds an effect instance, Run collects its output buffer by
// buffer, and Echoes picks out what is not silent. The fixture sets the global frame size first,
// since the length of the shortest line depends on it. Other cases look at the parameters, the
// line pairs or the allocator directly.
constexpr VxUInt32 kRate = 48000;
constexpr VxUInt16 kFrames = 1024;
constexpr VxUInt32 kSpeaker71 = VX_SPEAKER_SETUP_7 | VX_SPEAKER_LOW_FREQUENCY;

// The engine's frame size, which the effect takes for its shortest line, set for the test.
class VxStereoDelayFXTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The frame size is a process-wide setting, so the old value is kept for TearDown to put back;
    // otherwise later tests in the same program would run with 1024.
    m_uSaved = VxAudioLibSettings::g_uNumSamplesPerFrame;
    VxAudioLibSettings::g_uNumSamplesPerFrame = kFrames;
  }
  void TearDown() override { VxAudioLibSettings::g_uNumSamplesPerFrame = m_uSaved; }
  VxUInt32 m_uSaved = 0;
};

// One effect instance at 48 kHz with the block it was built from. Fields a case leaves out get
// their values from BuiltInEffectBlock, and several cases rely on those, such as the half-second
// delay.
struct StereoDelay {
  StereoDelay(const std::map<std::string, double>& in_fields, VxUInt32 in_uChannels = 2,
              VxUInt32 in_uMask = VX_SPEAKER_SETUP_STEREO)
      : channels(in_uChannels),
        mask(in_uMask),
        block(vxbank::BuiltInEffectBlock("stereodelay", in_fields)),
        fx(CreateVxStereoDelayFX, CreateVxStereoDelayFXParams, block.data(), (VxUInt32)block.size(), kRate,
           VxChannelConfig(in_uChannels, in_uMask)) {}
  CVxStereoDelayFX* Fx() { return static_cast<CVxStereoDelayFX*>(fx.fx); }
  // Runs in_uBuffers full buffers; in_first[c] is put at frame 0 of channel c in the first one.
  std::vector<std::vector<float>> Run(const std::vector<float>& in_first, int in_uBuffers) {
    // The effect is not reset here, so a Run starts with whatever earlier frames left in the
    // lines.
    std::vector<std::vector<float>> out(channels);
    OwnedBuffer buf(channels, mask, kFrames);
    for (int b = 0; b < in_uBuffers; ++b) {
      // The effect writes its output into this same buffer, so without clearing it the last output
      // would go in again as input.
      std::fill(buf.Samples().begin(), buf.Samples().end(), 0.0f);
      if (b == 0)
        for (VxUInt32 c = 0; c < channels; ++c) buf.Channel(c)[0] = in_first[c];
      fx.fx->Execute(&buf.buffer);
      // Appending whole buffers makes the index in out the frame since the impulse: frame 24000 is
      // frame 448 of the buffer with index 23, as 23 * 1024 = 23552.
      for (VxUInt32 c = 0; c < channels; ++c) out[c].insert(out[c].end(), buf.Channel(c), buf.Channel(c) + kFrames);
    }
    return out;
  }
  VxUInt32 channels, mask;
  // Members are initialised in the order of declaration and fx reads block.data(), so block has to
  // stay ahead of fx.
  std::vector<VxUInt8> block;
  EffectInstance fx;
};

// Every nonzero sample of a channel, as (frame, value).
std::vector<std::pair<size_t, float>> Echoes(const std::vector<float>& in_s) {
  std::vector<std::pair<size_t, float>> out;
  // The threshold is −140 dB, which drops rounding residue but keeps the echoes looked for here,
  // the quietest of them near 0.09.
  for (size_t i = 0; i < in_s.size(); ++i)
    if (std::fabs(in_s[i]) > 1e-7f) out.push_back({i, in_s[i]});
  return out;
}

// The frame must match exactly; only the level has a tolerance.
MATCHER_P2(IsEcho, frame, level, "") { return arg.first == (size_t)frame && std::fabs(arg.second - level) < 1e-5; }

TEST_F(VxStereoDelayFXTest, IsRegisteredUnderItsMergedID) {
  const VX::PluginRegistration* r = nullptr;
  for (const VX::PluginRegistration* p = g_pVXPluginList; p; p = p->m_pNext)
    if (p->m_eType == VxPluginTypeEffect && p->m_ulPluginID == VX_PLUGINID_STEREO_DELAY) r = p;
  ASSERT_NE(nullptr, r);
  // The engine's merge and the bank writer have to arrive at the same number, or a bank would name
  // an effect the engine cannot find.
  EXPECT_EQ(0x870003u, CVxEffectsMgr::GetMergedID(r->m_eType, r->m_ulCompanyID, r->m_ulPluginID));
  EXPECT_EQ(0x870003u, vxbank::BuiltInEffectPluginID("stereodelay"));
}

TEST_F(VxStereoDelayFXTest, TheBlockIsReadInAuthoringUnitsAndDefaultsSetNoFlag) {
  const std::vector<VxUInt8> block = vxbank::BuiltInEffectBlock(
      "stereodelay", {{"leftInputType", 2}, {"leftDelayTime", 0.3}, {"leftFeedback", -6}, {"leftCrossFeed", -20},
                      {"rightInputType", 1}, {"rightDelayTime", 0.2}, {"rightFeedback", 0}, {"rightCrossFeed", -40},
                      {"filterType", 2}, {"filterGain", 3}, {"filterFrequency", 500}, {"filterQFactor", 2},
                      {"dryLevel", -6}, {"wetLevel", 6}, {"frontRearBalance", -50}, {"enableFeedback", 1},
                      {"enableCrossFeed", 1}});
  ASSERT_EQ(62u, block.size());
  CVxStereoDelayFXParams q;
  ASSERT_EQ(VX_Success, q.Init(nullptr, block.data(), 62));
  const VxStereoDelayFXParams& p = q.m_params;
  EXPECT_EQ(2u, p.eInputType[0]);
  EXPECT_EQ(1u, p.eInputType[1]);
  EXPECT_FLOAT_EQ(0.3f, p.StereoDelayParams[0].fDelayTime);
  // Levels are stored as linear gains: −6 dB is 10^(−6/20) = 0.501187 and −20 dB is 0.1. The
  // filter gain below stays in dB.
  EXPECT_NEAR(0.501187, p.StereoDelayParams[0].fFeedback, 1e-6);
  EXPECT_NEAR(0.1, p.StereoDelayParams[0].fCrossFeed, 1e-6);
  EXPECT_EQ(1.0f, p.StereoDelayParams[1].fFeedback);
  EXPECT_NEAR(0.01, p.StereoDelayParams[1].fCrossFeed, 1e-7);
  EXPECT_EQ(2u, p.FilterParams.eFilterType);
  EXPECT_EQ(3.0f, p.FilterParams.fFilterGain);
  EXPECT_EQ(500.0f, p.FilterParams.fFilterFrequency);
  EXPECT_EQ(2.0f, p.FilterParams.fFilterQFactor);
  EXPECT_NEAR(0.501187, p.fDryLevel, 1e-6);
  EXPECT_NEAR(1.995262, p.fWetLevel, 1e-6);
  EXPECT_EQ(-50.0f, p.fFrontRearBalance);
  EXPECT_TRUE(p.bEnableFeedback && p.bEnableCrossFeed);
  // The range includes 17, an ID that SetParam refuses, so a block raises the flags as a whole
  // range.
  for (VxUInt32 id = 0; id < 24; ++id) EXPECT_TRUE(q.HasChanged(id)) << id;
  CVxStereoDelayFXParams defaults;
  // A null block of size 0 selects the defaults.
  ASSERT_EQ(VX_Success, defaults.Init(nullptr, nullptr, 0));
  EXPECT_EQ(0.25f, defaults.m_params.StereoDelayParams[1].fCrossFeed);
  for (VxUInt32 id = 0; id < 24; ++id) EXPECT_FALSE(defaults.HasChanged(id)) << id;
}

TEST_F(VxStereoDelayFXTest, EachSideEchoesAfterItsOwnDelay) {
  StereoDelay d({{"leftDelayTime", 0.5}, {"rightDelayTime", 0.25}});
  ASSERT_EQ(VX_Success, d.fx.initResult);
  EXPECT_EQ(24000u, d.Fx()->GetLinePair(0).GetDelayLength(0));
  EXPECT_EQ(12000u, d.Fx()->GetLinePair(0).GetDelayLength(1));
  // 25 buffers are 25600 frames, enough for the left echo at 24000. A right echo fed back would
  // land there too, so the exact lists also show that feedback is off.
  const auto out = d.Run({1.0f, 0.5f}, 25);
  using ::testing::ElementsAre;
  EXPECT_THAT(Echoes(out[0]), ElementsAre(IsEcho(0, 1.0f), IsEcho(24000, 1.0f)));
  EXPECT_THAT(Echoes(out[1]), ElementsAre(IsEcho(0, 0.5f), IsEcho(12000, 0.5f)));
}

TEST_F(VxStereoDelayFXTest, CrossFeedCarriesTheLeftEchoIntoTheRightLine) {
  StereoDelay d({{"leftDelayTime", 0.5}, {"rightDelayTime", 0.25}, {"enableCrossFeed", 1.0},
                 {"leftCrossFeed", -6.0}, {"rightCrossFeed", -12.0}, {"wetLevel", -3.0}});
  // 60 buffers are 61440 frames, just past the third left echo at 60000; the next right echo would
  // come at 72000.
  const auto out = d.Run({1.0f, 0.0f}, 60);
  // The wet level scales only what is heard, not what circulates, so it enters each product once:
  // the last left echo is 0.7079 * 0.5012 * 0.2512, about 0.089.
  const double cl = std::pow(10.0, -0.3), cr = std::pow(10.0, -0.6), wet = std::pow(10.0, -0.15);
  using ::testing::ElementsAre;
  // Left: the impulse, its echo, then the right echo fed back across after the left delay.
  EXPECT_THAT(Echoes(out[0]), ElementsAre(IsEcho(0, 1.0f), IsEcho(24000, (float)wet),
                                          IsEcho(60000, (float)(wet * cl * cr))));
  // The left echo leaves its line at 24000, enters the right line and comes out 12000 frames
  // later. The right input is silent, so there is nothing earlier.
  EXPECT_THAT(Echoes(out[1]), ElementsAre(IsEcho(36000, (float)(wet * cl))));
}

TEST_F(VxStereoDelayFXTest, ALineIsNeverShorterThanOneFrame) {
  // At 48 kHz 0.001 s is 48 frames, so all three times fall below the 1024-frame minimum. The
  // right line's 4800 frames are above it and stay as asked.
  for (double t : {0.0, -2.0, 0.001}) {
    SCOPED_TRACE(t);
    StereoDelay d({{"leftDelayTime", t}, {"rightDelayTime", 0.1}});
    EXPECT_EQ(1024u, d.Fx()->GetLinePair(0).GetDelayLength(0));
    EXPECT_EQ(4800u, d.Fx()->GetLinePair(0).GetDelayLength(1));
    // Two buffers suffice: the echo falls on the first frame of the second one.
    const auto out = d.Run({1.0f, 0.0f}, 2);
    EXPECT_EQ(1.0f, out[0][1024]);
  }
}

TEST_F(VxStereoDelayFXTest, TheTailFollowsFeedbackAndCrossFeed) {
  struct Case {
    // Each level is applied to both sides, so the two lines decay alike.
    double fbDb, cfDb;
    bool fb, cf;
    double seconds;  // by the rule, in double precision
  };
  // The delay times are left at 0.5 s, so a cross-feed round trip takes 1.0 s. In the third case
  // it loses 6 dB twice, and five trips make 60 dB: 0.5 + 5 = 5.5 s, or 264000 frames. In the
  // second case both switches are off, so the levels given must not count.
  const Case cases[] = {
      {-12.0, 0.0, true, false, 0.5 * -60 / -12.0},                               // 2.5 s: 120 000 frames
      {-12.0, -6.0, false, false, 0.5},                                            // one delay
      {-12.0, -6.0, false, true, 0.5 + 1.0 * -60 / -12.0},                         // one delay and the cross-feed's
      {-12.0, -6.0, true, true, 0.5 * -60 / -12.0 + 1.0 * -120 / -12.0},           // both
      {0.0, 0.0, true, false, 60.0},                                               // 300 s, cut to 60
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.fbDb << " " << c.cfDb << " " << c.fb << c.cf);
    StereoDelay d({{"leftFeedback", c.fbDb}, {"rightFeedback", c.fbDb}, {"leftCrossFeed", c.cfDb},
                   {"rightCrossFeed", c.cfDb}, {"enableFeedback", c.fb ? 1.0 : 0.0},
                   {"enableCrossFeed", c.cf ? 1.0 : 0.0}});
    // Two frames of tolerance leave room for rounding in the effect's own arithmetic.
    EXPECT_NEAR(c.seconds * kRate, (double)d.Fx()->GetTailLength(), 2.0);
  }
}

TEST_F(VxStereoDelayFXTest, TheFilterShapesEveryEchoAsItsDesign) {
  // Butterworth low-pass at 1 kHz (filter kind 3, type 4): the first echo is the filter's impulse
  // response, computed here from the bilinear transform of 1 / (s² + √2 s + 1).
  StereoDelay d({{"leftDelayTime", 0.05}, {"rightDelayTime", 0.05}, {"filterType", 4.0},
                 {"filterFrequency", 1000.0}});
  // The lines are 2400 frames long, so the 6144 frames run here hold the whole stretch from 2400
  // to 4799 compared below.
  const auto out = d.Run({1.0f, 0.0f}, 6);
  // K is the prewarped cutoff, about 0.0655, which gives n of about 1.097 and a first output b0 of
  // about 0.0039.
  const double K = std::tan(M_PI * 1000.0 / kRate), n = 1.0 + std::sqrt(2.0) * K + K * K;
  const double b0 = K * K / n, b1 = 2 * b0, b2 = b0, a1 = 2 * (K * K - 1) / n, a2 = (1 - std::sqrt(2.0) * K + K * K) / n;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (size_t i = 0; i < 2400; ++i) {
    const double x = i == 0 ? 1.0 : 0.0, y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    // The older value of each pair is overwritten first; in the other order x1 and y1 would be
    // lost before they moved down.
    x2 = x1, x1 = x, y2 = y1, y1 = y;
    ASSERT_NEAR(y, out[0][2400 + i], 1e-6) << "frame " << i;
    // With cross-feed off, the left impulse must leave the right line at exact zero, filter
    // included.
    ASSERT_EQ(0.0f, out[1][2400 + i]);
  }
}

TEST_F(VxStereoDelayFXTest, SurroundPairsAndTheBalance) {
  struct Case {
    double balance, front, surround;
  };
  // a = |0.5 + 0.005 balance|: front √(1 − a), surround √a; beyond ±100 (a block is not
  // clamped) the split stays at its end instead of the root of a negative.
  const Case cases[] = {{-100, 1.0, 0.0}, {0, std::sqrt(0.5), std::sqrt(0.5)}, {100, 0.0, 1.0}, {150, 0.0, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.balance);
    StereoDelay d({{"leftDelayTime", 0.1}, {"rightDelayTime", 0.05}, {"frontRearBalance", c.balance}}, 6, kSpeaker51);
    const auto out = d.Run(std::vector<float>(6, 1.0f), 5);
    for (VxUInt32 ch = 0; ch < 6; ++ch) {
      SCOPED_TRACE(ch);
      EXPECT_EQ(1.0f, out[ch][0]);  // dry 0 dB everywhere
      // Channels 1 and 4 are the right sides of the front and surround pairs. They take the right
      // line's 2400 frames, the left sides 4800.
      const bool right = ch == 1 || ch == 4;
      const size_t at = right ? 2400 : 4800;
      // Channels 2 and 5, the centre and the LFE, belong to no pair and get no echo.
      const double want = ch < 2 ? c.front : ch == 3 || ch == 4 ? c.surround : 0.0;
      EXPECT_NEAR(want, out[ch][at], 1e-6);
      // The dry impulse counts as one, so a silent echo leaves exactly one entry and an audible
      // one makes two.
      EXPECT_EQ(want == 0.0 ? 1u : 2u, Echoes(out[ch]).size());
    }
  }
}

TEST_F(VxStereoDelayFXTest, SevenOneRunsTwoSurroundPairsAndCentreOnlyMixesBothLines) {
  {
    StereoDelay d({{"leftDelayTime", 0.1}, {"rightDelayTime", 0.05}}, 8, kSpeaker71);
    const auto out = d.Run(std::vector<float>(8, 1.0f), 5);
    const double f = std::sqrt(0.5);
    // The balance is left at its middle, so each paired channel gets √0.5, about 0.7071. Channels
    // 2 and 7 stay dry.
    const double want[8] = {f, f, 0, f, f, f, f, 0};
    for (VxUInt32 ch = 0; ch < 8; ++ch) {
      const bool left = ch == 0 || ch == 3 || ch == 5;
      EXPECT_NEAR(want[ch], out[ch][left ? 4800 : 2400], 1e-6) << ch;
      EXPECT_EQ(want[ch] == 0.0 ? 1u : 2u, Echoes(out[ch]).size()) << ch;
    }
  }
  {
    StereoDelay d({{"leftDelayTime", 0.1}, {"rightDelayTime", 0.05}}, 1, VX_SPEAKER_SETUP_1_0_CENTER);
    const auto out = d.Run({1.0f}, 5);
    using ::testing::ElementsAre;
    // Both lines are fed from the one channel and summed back into it, each at full level: neither
    // the balance split nor a halving applies.
    EXPECT_THAT(Echoes(out[0]), ElementsAre(IsEcho(0, 1.0f), IsEcho(2400, 1.0f), IsEcho(4800, 1.0f)));
  }
}

TEST_F(VxStereoDelayFXTest, ShortBuffersAndLFEOnlyPassUnprocessed) {
  // The dry level of −6 dB would halve the samples if they were processed, so an unchanged 0.25
  // shows that the frame was passed by.
  StereoDelay d({{"dryLevel", -6.0}});
  OwnedBuffer buf(2, VX_SPEAKER_SETUP_STEREO, kFrames);
  buf.buffer.uValidFrames = 16;
  std::fill(buf.Samples().begin(), buf.Samples().end(), 0.25f);
  d.fx.fx->Execute(&buf.buffer);
  for (VxUInt32 i = 0; i < 16; ++i) ASSERT_EQ(0.25f, buf.Channel(0)[i]);
  // The instance was initialised for stereo and only the buffer is LFE-only, so it is Execute that
  // must let it through. An instance initialised that way is refused by Init, as below.
  OwnedBuffer lfe(1, VX_SPEAKER_LOW_FREQUENCY, kFrames);
  std::fill(lfe.Samples().begin(), lfe.Samples().end(), 0.25f);
  d.fx.fx->Execute(&lfe.buffer);
  for (VxUInt32 i = 0; i < kFrames; ++i) ASSERT_EQ(0.25f, lfe.Samples()[i]);
  StereoDelay noFront({}, 1, VX_SPEAKER_LOW_FREQUENCY);
  EXPECT_EQ(VX_UnsupportedChannelConfig, noFront.fx.initResult);
}

TEST_F(VxStereoDelayFXTest, ParametersKeepTheirRangesAndRefuseWhatCannotBeStored) {
  StereoDelay d({});
  CVxStereoDelayFXParams* params = static_cast<CVxStereoDelayFXParams*>(d.fx.params);
  VxStereoDelayFXParams& p = params->m_params;
  const float nan = std::numeric_limits<float>::quiet_NaN(), big = 1e30f;
  EXPECT_EQ(VX_InvalidParameter, d.fx.params->SetParam(17, &big, 4));
  {
    // The null pointer raises an assert, which the recorder has to catch for the length of this
    // scope.
    vxtest::AssertRecorder rec;
    EXPECT_EQ(VX_InvalidParameter, d.fx.params->SetParam(VX_STEREODELAYFXPARAM_DRYLEVEL_ID, nullptr, 4));
  }
  EXPECT_EQ(VX_Success, d.fx.params->SetParam(VX_STEREODELAYFXPARAM_DRYLEVEL_ID, &nan, 4));
  EXPECT_NEAR(15.8489, p.fDryLevel, 1e-4);  // NaN takes the upper bound, 24 dB
  // Feedback is bounded at 0 dB, so even 1e30 is stored as a gain of 1.
  EXPECT_EQ(VX_Success, d.fx.params->SetParam(VX_STEREODELAYFXPARAM_LEFTFEEDBACK_ID, &big, 4));
  EXPECT_EQ(1.0f, p.StereoDelayParams[0].fFeedback);
  // Unlike the dry level, the delay time refuses a NaN outright and keeps its old value.
  EXPECT_EQ(VX_InvalidParameter, d.fx.params->SetParam(VX_STEREODELAYFXPARAM_RIGHTDELAYTIME_ID, &nan, 4));
  // Two bytes are too few for a float, so the size alone is enough to refuse this.
  EXPECT_EQ(VX_InvalidParameter, d.fx.params->SetParam(VX_STEREODELAYFXPARAM_FILTERQFACTOR_ID, &nan, 2));
  EXPECT_EQ(VX_Success, d.fx.params->SetParam(VX_STEREODELAYFXPARAM_FILTERTYPE_ID, &big, 4));
  const VxUInt32 input = 2;
  EXPECT_EQ(VX_Success, d.fx.params->SetParam(VX_STEREODELAYFXPARAM_RIGHTINPUTTYPE_ID, &input, 4));
  EXPECT_EQ(2u, p.eInputType[1]);
  EXPECT_TRUE(params->HasChanged(VX_STEREODELAYFXPARAM_RIGHTINPUTTYPE_ID));
  // A refused value must leave its flag down as well. The block raised this one when the instance
  // was built, and it has been cleared since.
  EXPECT_FALSE(params->HasChanged(VX_STEREODELAYFXPARAM_RIGHTDELAYTIME_ID));
  // A filter type far past the designs runs as no filter, never as a non-finite one.
  const auto out = d.Run({1.0f, 1.0f}, 25);
  EXPECT_EQ(1.0f, out[0][0]);  // the dry level's ramp starts from 0 dB
  // The default half-second delay puts the echo at 24000, and its level of 1 shows that no filter
  // shaped it.
  EXPECT_NEAR(1.0, out[0][24000], 1e-6);
  EXPECT_EQ(2u, Echoes(out[0]).size());
}

TEST_F(VxStereoDelayFXTest, AFailedRebuildKeepsNoLineAndIsTriedAgainNextFrame) {
  // A pair takes four blocks (its two lines, its filter's memories and coefficients): the front
  // pair's succeed, then each of the first surround pair's fails in turn.
  for (int failAfter : {4, 5, 6, 7}) {
    SCOPED_TRACE(failAfter);
    StereoDelay d({{"leftDelayTime", 0.05}, {"rightDelayTime", 0.05}});
    const float t = 0.1f;
    ASSERT_EQ(VX_Success, d.fx.params->SetParam(VX_STEREODELAYFXPARAM_LEFTDELAYTIME_ID, &t, 4));
    d.fx.alloc.FailAfter(failAfter);
    OwnedBuffer buf(2, VX_SPEAKER_SETUP_STEREO, kFrames);
    buf.Channel(0)[0] = buf.Channel(1)[0] = 1.0f;
    // The changed delay time makes this frame rebuild the lines, and the limit stops it after the
    // front pair is complete.
    d.fx.fx->Execute(&buf.buffer);
    EXPECT_EQ(1.0f, buf.Channel(0)[0]);
    EXPECT_EQ(1.0f, buf.Channel(1)[0]);
    // The finished front pair has to go too, so that a failure never leaves some pairs built and
    // others missing.
    for (VxUInt32 k = 0; k < CVxStereoDelayFX::kNumLinePairs; ++k)
      EXPECT_FALSE(d.Fx()->GetLinePair(k).IsReady()) << k;
    EXPECT_EQ(2, d.fx.alloc.Live()) << "only the plug-in and its parameters stay allocated";
    d.fx.alloc.FailAfter(-1);
    // The first frame of this run makes the rebuild and starts from empty lines, so echoes count
    // from its own impulse: 4800 on the left with the new 0.1 s, 2400 on the right.
    const auto out = d.Run({1.0f, 1.0f}, 5);
    EXPECT_EQ(4800u, d.Fx()->GetLinePair(0).GetDelayLength(0));
    EXPECT_EQ(1.0f, out[0][4800]);
    EXPECT_EQ(1.0f, out[1][2400]);
  }
}

}  // namespace
}  // namespace fxtest
