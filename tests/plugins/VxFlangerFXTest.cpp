// The flanger effect through the plug-in contract: its comb's geometry for a delay and a depth,
// the comb's output against the delayed input it should be (fixed and swung by the oscillator),
// the mix, which channels of a 5.1 buffer are flanged, its tail, its parameters, and what a
// failed re-creation leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "EffectTestSupport.h"
#include "bus/VxEffectsMgr.h"
#include "plugins/effects/VxBuiltInEffects.h"
#include "plugins/effects/flanger/VxFlangerFX.h"
#include "plugins/effects/flanger/VxFlangerFXParams.h"
#include "support/AssertRecorder.h"
#include "vxbank/VxbEffectBlocks.h"

namespace fxtest {
namespace {

constexpr VxUInt32 kRate = 48000;
constexpr VxUInt16 kFrames = 1024;

struct Flanger {
  Flanger(const std::map<std::string, double>& in_fields, VxUInt32 in_uChannels = 1,
          VxUInt32 in_uMask = VX_SPEAKER_SETUP_1_0_CENTER)
      : block(vxbank::BuiltInEffectBlock("flanger", in_fields)),
        fx(CreateVxFlangerFX, CreateVxFlangerFXParams, block.data(), (VxUInt32)block.size(), kRate,
           VxChannelConfig(in_uChannels, in_uMask)) {}
  CVxFlangerFX* Fx() { return static_cast<CVxFlangerFX*>(fx.fx); }
  // Runs a mono signal through full buffers; returns the output.
  std::vector<float> Run(const std::vector<float>& in_signal) {
    std::vector<float> out;
    OwnedBuffer buf(1, VX_SPEAKER_SETUP_1_0_CENTER, kFrames);
    for (size_t at = 0; at < in_signal.size(); at += kFrames) {
      for (VxUInt32 i = 0; i < kFrames; ++i) buf.Samples()[i] = at + i < in_signal.size() ? in_signal[at + i] : 0.0f;
      fx.fx->Execute(&buf.buffer);
      out.insert(out.end(), buf.Samples().begin(), buf.Samples().end());
    }
    return out;
  }
  std::vector<VxUInt8> block;
  EffectInstance fx;
};

// A pure delay: blend 0, feed-forward 1, no feedback, no oscillator, all wet.
const std::map<std::string, double> kPureDelay = {{"blend", 0.0}, {"feedForward", 1.0}, {"feedback", 0.0},
                                                   {"enableLFO", 0.0}, {"wetDryMix", 100.0}};

std::vector<float> Impulse(size_t in_n, size_t in_at) {
  std::vector<float> v(in_n, 0.0f);
  v[in_at] = 1.0f;
  return v;
}

TEST(VxFlangerFX, IsRegisteredUnderItsMergedID) {
  const VX::PluginRegistration* r = nullptr;
  for (const VX::PluginRegistration* p = g_pVXPluginList; p; p = p->m_pNext)
    if (p->m_eType == VxPluginTypeEffect && p->m_ulPluginID == VX_PLUGINID_FLANGER) r = p;
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(0x7D0003u, CVxEffectsMgr::GetMergedID(r->m_eType, r->m_ulCompanyID, r->m_ulPluginID));
  EXPECT_EQ(0x7D0003u, vxbank::BuiltInEffectPluginID("flanger"));
  EXPECT_EQ(59u, vxbank::BuiltInEffectBlock("flanger", {}).size());
}

TEST(VxFlangerFX, TheCombsGeometryForADelayAndADepth) {
  struct Case {
    double ms, depthPct;
    bool lfo;
    VxUInt32 D, buffer, L;
  };
  // 144 frames at 3 ms; 0.1 ms is 4.8 frames, truncated to 4, raised to 8; 146 frames round up
  // to 148; depth 1 gives L = D, one group less; without the oscillator no excursion.
  const Case cases[] = {{3.0, 50.0, true, 144, 1312, 72},   {0.1, 50.0, true, 8, 1040, 4},
                        {3.04, 50.0, true, 148, 1320, 72},  {3.0, 100.0, true, 144, 1312, 140},
                        {3.0, 50.0, false, 144, 1312, 0},   {3.0, 250.0, true, 144, 1312, 140}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.ms << " ms, " << c.depthPct << "%, LFO " << c.lfo);
    Flanger f({{"delayTime", c.ms}, {"modDepth", c.depthPct}, {"enableLFO", c.lfo ? 1.0 : 0.0}});
    ASSERT_EQ(VX_Success, f.fx.initResult);
    ASSERT_EQ(1u, f.Fx()->GetNumCombs());
    EXPECT_EQ(c.D, f.Fx()->GetComb(0).GetDelay());
    EXPECT_EQ(c.buffer, f.Fx()->GetComb(0).GetBufferLength());
    EXPECT_EQ(c.L, f.Fx()->GetComb(0).GetExcursion());
  }
}

TEST(VxFlangerFX, FixedCombsDelayBlendAndFeedBack) {
  struct Case {
    double blend, feedForward, feedback, mixPct;
  };
  const Case cases[] = {{0.0, 1.0, 0.0, 100.0}, {1.0, 0.0, 0.0, 100.0}, {0.0, 1.0, 0.5, 100.0},
                        {0.5, 0.7, -0.4, 100.0}, {0.0, 1.0, 0.5, 0.0},   {0.3, 0.6, 0.2, 40.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.blend << " " << c.feedForward << " " << c.feedback << " " << c.mixPct);
    Flanger f({{"blend", c.blend}, {"feedForward", c.feedForward}, {"feedback", c.feedback}, {"enableLFO", 0.0},
               {"wetDryMix", c.mixPct}});
    const std::vector<float> out = f.Run(Impulse(3 * kFrames, 10));
    // The comb by its definition, in double: v[n] = x[n] + fb·v[n−D], y = blend·v + ff·v[n−D].
    const size_t D = 144;
    std::vector<double> v(out.size(), 0.0);
    const double mix = c.mixPct / 100.0;
    for (size_t n = 0; n < out.size(); ++n) {
      const double x = n == 10 ? 1.0 : 0.0, d = n >= D ? v[n - D] : 0.0;
      v[n] = x + c.feedback * d;
      const double want = mix * (c.blend * v[n] + c.feedForward * d) + (1.0 - mix) * x;
      ASSERT_NEAR(want, out[n], 1e-6) << "frame " << n;
    }
  }
}

TEST(VxFlangerFX, TheOscillatorSwingsTheDelayByDepthSquaredTimesD) {
  // A slow ramp read at a fractional position is exact under linear interpolation: the output is
  // the input delayed by D − depth · sin(phase) · L, frame by frame.
  const double depth = 0.5, hz = 20.0;
  Flanger f({{"blend", 0.0}, {"feedForward", 1.0}, {"modDepth", depth * 100}, {"modFrequency", hz}});
  ASSERT_EQ(72u, f.Fx()->GetComb(0).GetExcursion());
  std::vector<float> ramp(3 * kFrames);
  for (size_t n = 0; n < ramp.size(); ++n) ramp[n] = (float)n / 1024.0f;
  const std::vector<float> out = f.Run(ramp);
  for (size_t n = 400; n < out.size(); ++n) {
    const double m = depth * std::sin(2.0 * M_PI * hz * (double)(n + 1) / kRate);
    const double delay = 144.0 - m * 72.0;
    // The phase runs in single precision: within 0.02 frames of the double-precision delay.
    ASSERT_NEAR(((double)n - delay) / 1024.0, out[n], 2e-5) << "frame " << n;
  }
}

TEST(VxFlangerFX, On51TheDefaultsFlangeTheFrontAndSurroundPairsOnly) {
  Flanger f(kPureDelay, 6, kSpeaker51);
  EXPECT_EQ(4u, f.Fx()->GetNumCombs());
  OwnedBuffer buf(6, kSpeaker51, kFrames);
  for (VxUInt32 c = 0; c < 6; ++c) buf.Channel(c)[10] = 1.0f;
  f.fx.fx->Execute(&buf.buffer);
  for (VxUInt32 c = 0; c < 6; ++c) {
    const bool flanged = c != 2 && c != 5;
    EXPECT_EQ(flanged ? 0.0f : 1.0f, buf.Channel(c)[10]) << c;
    EXPECT_EQ(flanged ? 1.0f : 0.0f, buf.Channel(c)[154]) << c;
  }
}

TEST(VxFlangerFX, AMixChangeRampsAndShortBuffersPass) {
  Flanger f(kPureDelay);
  const float zero = 0.0f;
  ASSERT_EQ(VX_Success, f.fx.params->SetParam(VX_FLANGERFXPARAM_WETDRYMIX_ID, &zero, 4));
  OwnedBuffer buf(1, VX_SPEAKER_SETUP_1_0_CENTER, kFrames);
  std::fill(buf.Samples().begin(), buf.Samples().end(), 1.0f);
  f.fx.fx->Execute(&buf.buffer);
  // Frame i: wet (1 − i/N) on the delayed ones (zero for the first D frames) and dry i/N.
  for (VxUInt32 i = 0; i < kFrames; ++i) {
    const double wet = 1.0 - (double)i / kFrames, delayed = i >= 144 ? 1.0 : 0.0;
    ASSERT_NEAR(wet * delayed + (1.0 - wet), buf.Samples()[i], 1e-5) << i;
  }
  buf.buffer.uValidFrames = 31;
  std::fill(buf.Samples().begin(), buf.Samples().end(), 0.5f);
  f.fx.fx->Execute(&buf.buffer);
  for (VxUInt32 i = 0; i < 31; ++i) ASSERT_EQ(0.5f, buf.Samples()[i]);
}

TEST(VxFlangerFX, TheTailLastsOneDelayTime) {
  Flanger f({{"delayTime", 50.0}, {"enableLFO", 0.0}, {"blend", 0.0}, {"feedForward", 1.0}});  // 2400 frames
  OwnedBuffer buf(1, VX_SPEAKER_SETUP_1_0_CENTER, kFrames);
  buf.Samples()[1000] = 1.0f;
  std::vector<VXRESULT> states;
  std::vector<float> out;
  for (int i = 0; i < 4; ++i) {
    buf.buffer.eState = VX_NoMoreData;
    buf.buffer.uValidFrames = i == 0 ? kFrames : 0;
    f.fx.fx->Execute(&buf.buffer);
    states.push_back(buf.buffer.eState);
    EXPECT_EQ(kFrames, buf.buffer.uValidFrames);
    out.insert(out.end(), buf.Samples().begin(), buf.Samples().end());
    std::fill(buf.Samples().begin(), buf.Samples().end(), 0.0f);
  }
  // The frame with input restarts the count (2400 − 0 padded), then 1376 − 1024 = 352, then 0.
  EXPECT_EQ((std::vector<VXRESULT>{VX_DataReady, VX_DataReady, VX_DataReady, VX_NoMoreData}), states);
  EXPECT_EQ(1.0f, out[3400]);
}

TEST(VxFlangerFX, ParametersKeepTheirRangesAndRefuseWhatCannotBeStored) {
  Flanger f({});
  VxFlangerFXParams& p = static_cast<CVxFlangerFXParams*>(f.fx.params)->m_params;
  const float nan = std::numeric_limits<float>::quiet_NaN(), two = 2.0f;
  EXPECT_EQ(VX_Success, f.fx.params->SetParam(3, &two, 4));  // unknown: accepted, ignored
  EXPECT_FALSE(p.bHasChanged || p.bHasLayoutChanged);
  EXPECT_EQ(VX_InvalidParameter, f.fx.params->SetParam(VX_FLANGERFXPARAM_DELAYTIME_ID, &nan, 4));
  EXPECT_EQ(3.0f, p.fDelayTime);
  EXPECT_EQ(VX_Success, f.fx.params->SetParam(VX_FLANGERFXPARAM_FEEDBACK_ID, &nan, 4));
  EXPECT_EQ(1.0f, p.comb.fFeedback);
  EXPECT_EQ(VX_Success, f.fx.params->SetParam(VX_FLANGERFXPARAM_BLEND_ID, &two, 4));
  EXPECT_EQ(1.0f, p.comb.fBlend);
  EXPECT_TRUE(p.bHasChanged);
  {
    vxtest::AssertRecorder rec;
    EXPECT_EQ(VX_InvalidParameter, f.fx.params->SetParam(VX_FLANGERFXPARAM_ENABLELFO_ID, nullptr, 1));
  }
  const VxUInt8 on = 1;
  EXPECT_EQ(VX_Success, f.fx.params->SetParam(VX_FLANGERFXPARAM_PROCESSCENTER_ID, &on, 1));
  EXPECT_TRUE(p.bProcessCenter && p.bHasLayoutChanged);
  // A block of non-finite numbers takes the defaults, not NaN delays.
  std::vector<VxUInt8> block = vxbank::BuiltInEffectBlock("flanger", {{"delayTime", 7.0}});
  std::memcpy(block.data(), &nan, 4);
  CVxFlangerFXParams q;
  ASSERT_EQ(VX_Success, q.Init(nullptr, block.data(), (VxUInt32)block.size()));
  EXPECT_EQ(3.0f, q.m_params.fDelayTime);
}

TEST(VxFlangerFX, AFailedReCreationKeepsNoCombAndIsTriedAgainNextFrame) {
  Flanger f(kPureDelay, 2, VX_SPEAKER_SETUP_STEREO);
  ASSERT_EQ(2u, f.Fx()->GetNumCombs());
  const float ms = 10.0f;  // 480 frames
  ASSERT_EQ(VX_Success, f.fx.params->SetParam(VX_FLANGERFXPARAM_DELAYTIME_ID, &ms, 4));
  f.fx.alloc.FailAfter(2);  // the array and the first comb's line, not the second's
  OwnedBuffer buf(2, VX_SPEAKER_SETUP_STEREO, kFrames);
  buf.Channel(0)[0] = buf.Channel(1)[0] = 1.0f;
  f.fx.fx->Execute(&buf.buffer);
  EXPECT_EQ(1.0f, buf.Channel(0)[0]);
  EXPECT_EQ(1.0f, buf.Channel(1)[0]);
  EXPECT_EQ(0u, f.Fx()->GetNumCombs());
  EXPECT_EQ(2, f.fx.alloc.Live()) << "only the plug-in and its parameters stay allocated";
  f.fx.alloc.FailAfter(-1);
  f.fx.fx->Execute(&buf.buffer);
  ASSERT_EQ(2u, f.Fx()->GetNumCombs());
  EXPECT_EQ(480u, f.Fx()->GetComb(0).GetDelay());
  EXPECT_EQ(0.0f, buf.Channel(0)[0]);
  EXPECT_EQ(1.0f, buf.Channel(1)[480]);
}

}  // namespace
}  // namespace fxtest
