// The tremolo effect through the plug-in contract: each channel's gain against the sine it should
// follow, the phase spread between channels, which channels of a 5.1 buffer are modulated, the
// output gain's ramp, its parameters, and what a failed oscillator set-up leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "EffectTestSupport.h"
#include "bus/VxEffectsMgr.h"
#include "plugins/effects/VxBuiltInEffects.h"
#include "plugins/effects/tremolo/VxTremoloFX.h"
#include "plugins/effects/tremolo/VxTremoloFXParams.h"
#include "support/AssertRecorder.h"
#include "vxbank/VxbEffectBlocks.h"

namespace fxtest {
namespace {

constexpr VxUInt32 kRate = 48000;
constexpr VxUInt16 kFrames = 1024;

struct Tremolo {
  // Fields not named in in_fields keep the block's defaults. Several tests rely on this for full
  // depth and for modulating the centre and the LFE.
  Tremolo(const std::map<std::string, double>& in_fields, VxUInt32 in_uChannels, VxUInt32 in_uMask)
      : block(vxbank::BuiltInEffectBlock("tremolo", in_fields)),
        fx(CreateVxTremoloFX, CreateVxTremoloFXParams, block.data(), (VxUInt32)block.size(), kRate,
           VxChannelConfig(in_uChannels, in_uMask)) {}
  CVxTremoloFX* Fx() { return static_cast<CVxTremoloFX*>(fx.fx); }
  CVxTremoloFXParams* Params() { return static_cast<CVxTremoloFXParams*>(fx.params); }
  // Must stay declared before fx, which is built from a pointer to these bytes.
  std::vector<VxUInt8> block;
  EffectInstance fx;
};

// The gain each channel takes over in_uBuffers buffers of ones.
std::vector<std::vector<float>> Gains(Tremolo& io_t, VxUInt32 in_uChannels, VxUInt32 in_uMask, int in_uBuffers = 2) {
  std::vector<std::vector<float>> out(in_uChannels);
  OwnedBuffer buf(in_uChannels, in_uMask, kFrames);
  for (int b = 0; b < in_uBuffers; ++b) {
    // Execute works in place, so the ones are written again for each buffer. With an input of 1
    // the output is the gain itself. The effect keeps its phase and gain between buffers and
    // between calls of this function.
    std::fill(buf.Samples().begin(), buf.Samples().end(), 1.0f);
    io_t.fx.fx->Execute(&buf.buffer);
    for (VxUInt32 c = 0; c < in_uChannels; ++c) out[c].insert(out[c].end(), buf.Channel(c), buf.Channel(c) + kFrames);
  }
  return out;
}

// The oscillator accumulates its phase in single precision: over two buffers its sine drifts from
// the double-precision reference by a few 1e-5.
constexpr double kPhaseTolerance = 1e-4;

// The unipolar sine factor of frame n (from 1: the phase advances before each value).
double SineFactor(double in_depth, double in_hz, size_t in_n, double in_phaseDeg = 0.0) {
  // At 50 Hz a period is 960 frames. Frame 240 is the peak, with a factor of 1, and frame 720 the
  // trough, with a factor of 1 - depth: 0 at full depth, 0.4 at a depth of 0.6.
  const double phase = 2.0 * M_PI * in_hz * (double)in_n / kRate + in_phaseDeg * M_PI / 180.0;
  return (1.0 - in_depth) + in_depth * (0.5 + 0.5 * std::sin(phase));
}

TEST(VxTremoloFX, IsRegisteredUnderItsMergedID) {
  const VX::PluginRegistration* r = nullptr;
  // Walks the linked list of registered plug-ins. The type is compared as well as the ID, since
  // the ID alone need not be unique across plug-in types.
  for (const VX::PluginRegistration* p = g_pVXPluginList; p; p = p->m_pNext)
    if (p->m_eType == VxPluginTypeEffect && p->m_ulPluginID == VX_PLUGINID_TREMOLO) r = p;
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(0x830003u, CVxEffectsMgr::GetMergedID(r->m_eType, r->m_ulCompanyID, r->m_ulPluginID));
  // The ID written into banks must equal the one the effects manager merges from the registration,
  // or a bank's tremolo would not find its plug-in.
  EXPECT_EQ(0x830003u, vxbank::BuiltInEffectPluginID("tremolo"));
}

TEST(VxTremoloFX, ASineFollowsItsFormulaFromHalfGain) {
  struct Case {
    double depthPct, hz, gainDb;
  };
  // Two buffers hold just over two periods at 50 Hz but only about a fifth of one at 5 Hz. The -6
  // dB case also shows that the initial output gain applies from the first frame, with no ramp.
  const Case cases[] = {{100.0, 50.0, 0.0}, {60.0, 30.0, 0.0}, {100.0, 5.0, -6.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.depthPct << "% " << c.hz << " Hz " << c.gainDb << " dB");
    Tremolo t({{"modDepth", c.depthPct}, {"modFrequency", c.hz}, {"outputGain", c.gainDb}}, 1,
              VX_SPEAKER_SETUP_1_0_CENTER);
    ASSERT_EQ(VX_Success, t.fx.initResult);
    const auto g = Gains(t, 1, VX_SPEAKER_SETUP_1_0_CENTER);
    const double gain = std::pow(10.0, c.gainDb / 20.0);
    for (size_t i = 0; i < g[0].size(); ++i)
      ASSERT_NEAR(gain * SineFactor(c.depthPct / 100.0, c.hz, i + 1), g[0][i], kPhaseTolerance) << "frame " << i;
    // The first frame starts from about half gain at full depth.
    if (c.depthPct == 100.0) {
      // The phase has advanced by one frame already: at 50 Hz the sine is about 0.0065, which
      // gives 0.503 and not exactly 0.5.
      EXPECT_NEAR(0.5 * gain, g[0][0], 0.01);
    }
  }
}

TEST(VxTremoloFX, DepthZeroIsTheOutputGainAlone) {
  for (double db : {0.0, -6.0, 12.0}) {
    SCOPED_TRACE(db);
    // The modulation frequency is set on purpose: at depth 0 the factor is 1 whatever the sine
    // does.
    Tremolo t({{"modDepth", 0.0}, {"modFrequency", 40.0}, {"outputGain", db}}, 2, VX_SPEAKER_SETUP_STEREO);
    const auto g = Gains(t, 2, VX_SPEAKER_SETUP_STEREO);
    const float want = db == 0.0 ? 1.0f : (float)std::pow(10.0, db / 20.0);
    for (const auto& ch : g)
      for (size_t i = 0; i < ch.size(); ++i) ASSERT_NEAR(want, ch[i], 1e-6) << "frame " << i;
  }
}

TEST(VxTremoloFX, ASpreadOf180PutsTheRightChannelInAntiphase) {
  Tremolo t({{"modFrequency", 50.0}, {"modPhaseMode", 0.0}, {"modPhaseSpread", 180.0}}, 2, VX_SPEAKER_SETUP_STEREO);
  const auto g = Gains(t, 2, VX_SPEAKER_SETUP_STEREO);
  for (size_t i = 0; i < g[0].size(); ++i) {
    ASSERT_NEAR(SineFactor(1.0, 50.0, i + 1), g[0][i], kPhaseTolerance) << "frame " << i;
    ASSERT_NEAR(SineFactor(1.0, 50.0, i + 1, 180.0), g[1][i], kPhaseTolerance) << "frame " << i;
    // A sine and its copy half a period later cancel, so at full depth the two factors add up to
    // 1. The tolerance is doubled because both channels' errors add.
    ASSERT_NEAR(1.0, g[0][i] + g[1][i], 2 * kPhaseTolerance) << "frame " << i;
  }
}

TEST(VxTremoloFX, On51TheCentreAndTheLFEAreLeftAsAsked) {
  struct Case {
    bool centre, lfe;
    // The four other channels always have an oscillator. The centre and the LFE add one each when
    // they are processed, so {false, true} gives 5.
    VxUInt32 oscillators;
  };
  const Case cases[] = {{false, true, 5}, {false, false, 4}, {true, true, 6}, {true, false, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "centre " << c.centre << " lfe " << c.lfe);
    Tremolo t({{"modFrequency", 50.0}, {"processCenter", c.centre ? 1.0 : 0.0}, {"processLFE", c.lfe ? 1.0 : 0.0}}, 6,
              kSpeaker51);
    EXPECT_EQ(c.oscillators, t.Fx()->GetNumOscillators());
    const auto g = Gains(t, 6, kSpeaker51, 1);
    for (VxUInt32 ch = 0; ch < 6; ++ch) {
      // In this buffer channel 2 is the centre and channel 5 the LFE. Index 719 is frame 720,
      // where a modulated channel is near 0 and an untouched one stays at 1, so the two cannot be
      // confused.
      const bool modulated = (ch != 2 || c.centre) && (ch != 5 || c.lfe);
      // Phase spread 0: every modulated channel follows the same sine, near 0 three quarters
      // into its period.
      EXPECT_NEAR(modulated ? SineFactor(1.0, 50.0, 720) : 1.0, g[ch][719], kPhaseTolerance) << "channel " << ch;
    }
  }
}

TEST(VxTremoloFX, AnOutputGainChangeRampsOverTheNextBuffer) {
  Tremolo t({{"modDepth", 0.0}}, 1, VX_SPEAKER_SETUP_1_0_CENTER);
  // A first buffer at the default gain of 1, so that the change below comes while the effect is
  // already playing.
  Gains(t, 1, VX_SPEAKER_SETUP_1_0_CENTER, 1);
  const float db = 6.0f;
  ASSERT_EQ(VX_Success, t.fx.params->SetParam(VX_TREMOLOFXPARAM_OUTPUTGAIN_ID, &db, 4));
  const auto g = Gains(t, 1, VX_SPEAKER_SETUP_1_0_CENTER, 2);
  const double target = std::pow(10.0, 0.3);
  // The ramp is linear and ends on the buffer's last frame. The target is 10^0.3, about 1.995, so
  // frame 512 has 1 + 0.5 * 0.995, about 1.498. The next buffer holds the target.
  for (size_t n = 1; n <= kFrames; ++n) ASSERT_NEAR(1.0 + n * (target - 1.0) / kFrames, g[0][n - 1], 1e-5) << n;
  for (size_t n = kFrames; n < 2 * kFrames; ++n) ASSERT_NEAR(target, g[0][n], 1e-6) << n;
}

TEST(VxTremoloFX, ParametersKeepTheirRangesAndRefuseWhatCannotBeStored) {
  Tremolo t({}, 1, VX_SPEAKER_SETUP_1_0_CENTER);
  // A reference to the live parameters, so the checks below see what each SetParam stored.
  VxTremoloFXParams& p = t.Params()->m_params;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float big = 99.0f, one = 1.0f;
  EXPECT_EQ(VX_Success, t.fx.params->SetParam(12, &big, 4));  // unknown: accepted, ignored
  {
    vxtest::AssertRecorder rec;
    EXPECT_EQ(VX_InvalidParameter, t.fx.params->SetParam(VX_TREMOLOFXPARAM_MODDEPTH_ID, nullptr, 4));
    EXPECT_TRUE(rec.Saw("in_pValue != NULL"));
  }
  // The value is good but its size is not that of a float, so the call is refused.
  EXPECT_EQ(VX_InvalidParameter, t.fx.params->SetParam(VX_TREMOLOFXPARAM_MODDEPTH_ID, &one, 2));
  EXPECT_EQ(VX_Success, t.fx.params->SetParam(VX_TREMOLOFXPARAM_MODDEPTH_ID, &nan, 4));
  EXPECT_EQ(1.0f, p.fModDepth);  // NaN takes the upper bound
  // 99 is past the last waveform and is held to it. A NaN has no place in the list and is refused
  // below, unlike a NaN depth.
  EXPECT_EQ(VX_Success, t.fx.params->SetParam(VX_TREMOLOFXPARAM_MODWAVEFORM_ID, &big, 4));
  EXPECT_EQ(DSP::LFO::WAVEFORM_RANDOM, p.lfoParams.eWaveform);
  EXPECT_EQ(VX_InvalidParameter, t.fx.params->SetParam(VX_TREMOLOFXPARAM_MODWAVEFORM_ID, &nan, 4));
  EXPECT_EQ(VX_InvalidParameter, t.fx.params->SetParam(VX_TREMOLOFXPARAM_MODFREQUENCY_ID, &nan, 4));
  // The refused NaN has left the default frequency in place.
  EXPECT_EQ(1.0f, p.lfoParams.fFrequency);
  // Cleared by hand, so that the check after the phase change can tell whether that call raises
  // it.
  p.bHasChanged = false;
  EXPECT_EQ(VX_Success, t.fx.params->SetParam(VX_TREMOLOFXPARAM_MODPHASESPREAD_ID, &big, 4));
  EXPECT_EQ(99.0f, p.phaseParams.fPhaseSpread);
  EXPECT_FALSE(p.bHasChanged);  // the phase takes no flag
  const VxUInt8 off = 0;
  EXPECT_EQ(VX_Success, t.fx.params->SetParam(VX_TREMOLOFXPARAM_PROCESSLFE_ID, &off, 1));
  EXPECT_FALSE(p.bProcessLFE);
  // The LFE switch changes which channels have an oscillator, so it marks the layout as changed.
  EXPECT_TRUE(p.bHasLayoutChanged);
}

TEST(VxTremoloFX, TheBlockIsReadInAuthoringUnitsAndNeverPastItsSize) {
  const std::vector<VxUInt8> block = vxbank::BuiltInEffectBlock(
      "tremolo", {{"modDepth", 40.0}, {"modFrequency", 7.0}, {"modWaveform", 9.0}, {"modSmoothing", 20.0},
                  {"modPWM", 30.0}, {"modPhaseOffset", 45.0}, {"modPhaseMode", 2.0}, {"modPhaseSpread", 90.0},
                  {"outputGain", -6.0}, {"processCenter", 0.0}, {"processLFE", 0.0}});
  ASSERT_EQ(38u, block.size());
  CVxTremoloFXParams full;
  ASSERT_EQ(VX_Success, full.Init(nullptr, block.data(), 38));
  // Percentages become fractions (40 gives 0.4) and decibels a linear gain (-6 gives 0.501), while
  // frequencies and angles are kept as they are.
  const VxTremoloFXParams& p = full.m_params;
  EXPECT_FLOAT_EQ(0.4f, p.fModDepth);
  EXPECT_EQ(7.0f, p.lfoParams.fFrequency);
  EXPECT_EQ(DSP::LFO::WAVEFORM_RANDOM, p.lfoParams.eWaveform);  // 9 is past the list
  EXPECT_FLOAT_EQ(0.2f, p.lfoParams.fSmooth);
  EXPECT_FLOAT_EQ(0.3f, p.lfoParams.fPWM);
  EXPECT_EQ(45.0f, p.phaseParams.fPhaseOffset);
  EXPECT_EQ(2u, p.phaseParams.ePhaseMode);
  EXPECT_EQ(90.0f, p.phaseParams.fPhaseSpread);
  EXPECT_NEAR(0.501187, p.fOutputGain, 1e-6);
  EXPECT_FALSE(p.bProcessCenter);
  EXPECT_FALSE(p.bProcessLFE);
  // Both flags are up after Init.
  EXPECT_TRUE(p.bHasChanged && p.bHasLayoutChanged);
  // Five bytes: the depth only; the rest keeps the defaults.
  CVxTremoloFXParams part;
  vxtest::AssertRecorder rec;
  // The fifth byte is only the first of the frequency's four. The frequency must therefore stay at
  // its default of 1 and not become 7, and the LFE stays on although the full block turns it off.
  ASSERT_EQ(VX_Success, part.Init(nullptr, block.data(), 5));
  EXPECT_TRUE(rec.Saw("in_uExpectedSize"));
  EXPECT_FLOAT_EQ(0.4f, part.m_params.fModDepth);
  EXPECT_EQ(1.0f, part.m_params.lfoParams.fFrequency);
  EXPECT_TRUE(part.m_params.bProcessLFE);
}

TEST(VxTremoloFX, AFailedOscillatorSetUpPassesTheBufferAndIsTriedAgain) {
  Tremolo t({{"modFrequency", 50.0}}, 6, kSpeaker51);
  ASSERT_EQ(6u, t.Fx()->GetNumOscillators());
  const VxUInt8 off = 0;
  ASSERT_EQ(VX_Success, t.fx.params->SetParam(VX_TREMOLOFXPARAM_PROCESSCENTER_ID, &off, 1));
  // Set only now, since the set-up in the constructor needs its allocations. From here the next
  // allocation fails, and -1 below lets them succeed again.
  t.fx.alloc.FailAfter(0);
  auto g = Gains(t, 6, kSpeaker51, 1);
  EXPECT_EQ(0u, t.Fx()->GetNumOscillators());
  // Index 719 would be near 0 if a channel were still modulated, so a 1 shows that the buffer
  // passed untouched.
  for (const auto& ch : g) EXPECT_EQ(1.0f, ch[719]);
  t.fx.alloc.FailAfter(-1);
  // No parameter is set between the two runs: the effect must remember by itself that the layout
  // change is still to be done.
  g = Gains(t, 6, kSpeaker51, 1);
  EXPECT_EQ(5u, t.Fx()->GetNumOscillators());
  EXPECT_EQ(1.0f, g[2][719]);
  // The new oscillators start from phase zero. The sine matches frame 720 of this buffer, and the
  // buffers before it do not count.
  EXPECT_NEAR(SineFactor(1.0, 50.0, 720), g[0][719], kPhaseTolerance);
}

}  // namespace
}  // namespace fxtest
