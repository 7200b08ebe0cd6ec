// The compressor and the expander through the plug-in contract: measured static curves of settled
// sines against the textbook gain law, which channels are detected and scaled (LFE, ambisonic,
// objects), the output gain on samples or on the objects' cumulative gain, frames that carry
// nothing, unusable ratios, the metering record, and a bus of thousands of objects on a small
// stack.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "DynamicsTestSupport.h"
#include "plugins/effects/compressor/VxDynamicsFX.h"

namespace dyntest {
namespace {

constexpr VxUInt32 kRate = 48000;
constexpr VxUInt16 kFrames = 1024;
using Dynamics = Instance<VX::IVxInPlaceObjectEffect>;

std::vector<VxUInt8> Block(float in_thr, float in_ratio, float in_attack, float in_release, float in_gainDb,
                           bool in_lfe = true, bool in_link = true) {
  std::vector<VxUInt8> b = fxtest::PackF32({in_thr, in_ratio, in_attack, in_release, in_gainDb});
  b.push_back(in_lfe ? 1 : 0);
  b.push_back(in_link ? 1 : 0);
  return b;
}

// Runs in_uBuffers frames of a 1 kHz sine at that RMS level through a mono effect; returns the
// output RMS in dB over the last in_uMeasured frames.
double SettledOutputDb(Dynamics& io_fx, double in_fRmsDb, VxUInt32 in_uBuffers, VxUInt32 in_uMeasured) {
  OwnedBuffer buf(1, VX_SPEAKER_FRONT_CENTER, kFrames);
  Objects objs({&buf.buffer});
  std::vector<double> out;
  for (VxUInt32 f = 0; f < in_uBuffers; ++f) {
    FillSine(buf.Channel(0), kFrames, 1000.0, in_fRmsDb, kRate, (VxUInt64)f * kFrames);
    io_fx.fx->Execute(objs.set);
    if (f + in_uMeasured >= in_uBuffers)
      for (VxUInt32 k = 0; k < kFrames; ++k) out.push_back(buf.Channel(0)[k]);
  }
  return RmsDb(out);
}

TEST(VxCompressorFX, MeasuredStaticCurveFollowsThresholdAndRatio) {
  // Threshold −20 dB, 4:1: above it the output rises a quarter dB per dB. 2 s to settle, the
  // last 0.5 s measured.
  const struct {
    double in, out;
  } cases[] = {{-40.0, -40.0}, {-20.0, -20.0}, {-10.0, -17.5}, {0.0, -15.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    Dynamics fx(CreateVxCompressorFX, CreateVxCompressorFXParams, Block(-20.0f, 4.0f, 0.01f, 0.1f, 0.0f), kRate,
                VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER));
    ASSERT_EQ(VX_Success, fx.initResult);
    EXPECT_NEAR(c.out, SettledOutputDb(fx, c.in, 94, 23), 0.25);
  }
}

TEST(VxExpanderFX, MeasuredStaticCurveBelowThreshold) {
  // Threshold −30 dB, 1:4: 10 dB under it the gain settles at −30 dB; above it, or at ratio 1,
  // the signal passes unchanged.
  const struct {
    float ratio;
    double in, out;
  } cases[] = {{4.0f, -40.0, -70.0}, {4.0f, -20.0, -20.0}, {1.0f, -50.0, -50.0}, {2.0f, -35.0, -40.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    Dynamics fx(CreateVxExpanderFX, CreateVxExpanderFXParams, Block(-30.0f, c.ratio, 0.1f, 0.01f, 0.0f), kRate,
                VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER));
    EXPECT_NEAR(c.out, SettledOutputDb(fx, c.in, 94, 23), 0.25);
  }
}

// Below the threshold (and for the expander above it, once its detector has risen from the
// silence it starts from) the gain is exactly 1: the samples come out bit for bit.
TEST(VxDynamicsFX, GainIsExactlyOneWhereTheCurveIsFlat) {
  const struct {
    VxCreatePluginCallback create;
    VxCreateParamCallback params;
    float thr;
    double level;
  } cases[] = {{CreateVxCompressorFX, CreateVxCompressorFXParams, -10.0f, -30.0},
               {CreateVxExpanderFX, CreateVxExpanderFXParams, -40.0f, -12.0}};
  for (const auto& c : cases) {
    Dynamics fx(c.create, c.params, Block(c.thr, 4.0f, 0.01f, 0.1f, 0.0f), kRate, VxChannelConfig(2, 0x3));
    OwnedBuffer buf(2, 0x3, kFrames);
    Objects objs({&buf.buffer});
    for (int f = 0; f < 120; ++f) {
      FillSine(buf.Channel(0), kFrames, 440.0, c.level, kRate, (VxUInt64)f * kFrames);
      FillSine(buf.Channel(1), kFrames, 660.0, c.level, kRate, (VxUInt64)f * kFrames);
      const std::vector<float> before = buf.Samples();
      fx.fx->Execute(objs.set);
      if (c.create == CreateVxCompressorFX || f >= 100) {
        ASSERT_EQ(before, buf.Samples()) << "frame " << f;
      }
    }
  }
}

// A frame without valid frames changes nothing: not the samples, not the detector, not the
// output-gain ramp, and nothing is posted.
TEST(VxCompressorFX, EmptyFrameChangesNothing) {
  TempAllocScope temp;
  Dynamics fx(CreateVxCompressorFX, CreateVxCompressorFXParams, Block(-20.0f, 4.0f, 0.01f, 0.1f, 6.0f), kRate,
              VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER));
  fx.context.bCanPost = true;
  auto* p = fx.Params<CVxDynamicsFXParams>();
  OwnedBuffer buf(1, VX_SPEAKER_FRONT_CENTER, kFrames);
  Objects objs({&buf.buffer});
  FillSine(buf.Channel(0), kFrames, 1000.0, 0.0, kRate, 0);
  fx.fx->Execute(objs.set);
  const VxDynamicsSideChain sc = static_cast<CVxDynamicsFX*>(fx.fx)->SideChains()[0];
  ASSERT_EQ(1u, fx.context.records.size());
  p->m_params.fOutputGain = 1.0f;  // the next frame ramps from +6 dB to 0 dB
  buf.buffer.uValidFrames = 0;
  std::fill(buf.Samples().begin(), buf.Samples().end(), 0.25f);
  fx.fx->Execute(objs.set);
  EXPECT_EQ(std::vector<float>(kFrames, 0.25f), buf.Samples());
  EXPECT_EQ(sc.fLevelDb, static_cast<CVxDynamicsFX*>(fx.fx)->SideChains()[0].fLevelDb);
  EXPECT_EQ(sc.fMeanSquare, static_cast<CVxDynamicsFX*>(fx.fx)->SideChains()[0].fMeanSquare);
  EXPECT_EQ(1u, fx.context.records.size());
  // The ramp still starts at +6 dB: the empty frame did not move it. Ratio 1: no compression.
  p->m_params.fRatio = 1.0f;
  buf.buffer.uValidFrames = kFrames;
  std::fill(buf.Samples().begin(), buf.Samples().end(), 0.01f);
  fx.fx->Execute(objs.set);
  EXPECT_NEAR(0.01 * std::pow(10.0, 6.0 / 20.0), buf.Channel(0)[0], 1e-6);
}

// 5.1 with the LFE left out: the LFE's level does not drive the detector and the LFE keeps its
// samples (no compression, no output gain); the five others are detected, compressed and scaled.
TEST(VxCompressorFX, LfeLeftOutIsNeitherDetectedNorScaled) {
  Dynamics fx(CreateVxCompressorFX, CreateVxCompressorFXParams, Block(-20.0f, 4.0f, 0.01f, 0.1f, 6.0f, false, true),
              kRate, VxChannelConfig(6, fxtest::kSpeaker51));
  OwnedBuffer buf(6, fxtest::kSpeaker51, kFrames);
  Objects objs({&buf.buffer});
  std::vector<float> lfeIn(kFrames);
  for (int f = 0; f < 50; ++f) {
    for (VxUInt32 c = 0; c < 5; ++c) FillSine(buf.Channel(c), kFrames, 1000.0, -30.0, kRate, (VxUInt64)f * kFrames);
    FillSine(buf.Channel(5), kFrames, 60.0, 0.0, kRate, (VxUInt64)f * kFrames);  // loud LFE
    std::copy(buf.Channel(5), buf.Channel(5) + kFrames, lfeIn.begin());
    const float fIn = buf.Channel(2)[100];
    fx.fx->Execute(objs.set);
    ASSERT_EQ(lfeIn, std::vector<float>(buf.Channel(5), buf.Channel(5) + kFrames));
    if (f > 0) {
      ASSERT_NEAR(fIn * std::pow(10.0, 6.0 / 20.0), buf.Channel(2)[100], 1e-5) << "no compression";
    }
  }
  // Now the five are loud: 5 × (−10 dB) of power sums to −3 dB, 17 dB over, 4:1 → −12.75 dB,
  // plus 6 dB of output gain; the LFE still untouched.
  std::vector<double> out;
  for (int f = 0; f < 60; ++f) {
    for (VxUInt32 c = 0; c < 5; ++c) FillSine(buf.Channel(c), kFrames, 1000.0, -10.0, kRate, (VxUInt64)f * kFrames);
    FillSine(buf.Channel(5), kFrames, 60.0, 0.0, kRate, (VxUInt64)f * kFrames);
    std::copy(buf.Channel(5), buf.Channel(5) + kFrames, lfeIn.begin());
    fx.fx->Execute(objs.set);
    ASSERT_EQ(lfeIn, std::vector<float>(buf.Channel(5), buf.Channel(5) + kFrames));
    if (f >= 40) out.insert(out.end(), buf.Channel(0), buf.Channel(0) + kFrames);
  }
  const double fSumDb = -10.0 + 10.0 * std::log10(5.0);
  EXPECT_NEAR(-10.0 - (fSumDb + 20.0) * 0.75 + 6.0, RmsDb(out), 0.25);
}

// Ambisonic field, linked: the gain follows channel 0 only and all channels receive it.
TEST(VxCompressorFX, AmbisonicFieldIsDetectedOnItsOmniChannel) {
  VxChannelConfig amb;
  amb.SetAmbisonic(4);
  const struct {
    double omni, others, expectedGainDb;
  } cases[] = {{-40.0, 0.0, 0.0}, {0.0, -40.0, -15.0}};  // threshold −20, 4:1: 20 dB over → −15
  for (const auto& c : cases) {
    Dynamics fx(CreateVxCompressorFX, CreateVxCompressorFXParams, Block(-20.0f, 4.0f, 0.01f, 0.1f, 0.0f), kRate, amb);
    OwnedBuffer buf(4, 0, kFrames);
    buf.buffer.channelConfig = amb;
    Objects objs({&buf.buffer});
    std::vector<double> in3, out3;
    for (int f = 0; f < 60; ++f) {
      FillSine(buf.Channel(0), kFrames, 1000.0, c.omni, kRate, (VxUInt64)f * kFrames);
      for (VxUInt32 ch = 1; ch < 4; ++ch) FillSine(buf.Channel(ch), kFrames, 1000.0, c.others, kRate, (VxUInt64)f * kFrames);
      const bool bMeasure = f >= 40;
      if (bMeasure) in3.insert(in3.end(), buf.Channel(3), buf.Channel(3) + kFrames);
      fx.fx->Execute(objs.set);
      if (bMeasure) out3.insert(out3.end(), buf.Channel(3), buf.Channel(3) + kFrames);
    }
    EXPECT_NEAR(c.expectedGainDb, RmsDb(out3) - RmsDb(in3), 0.25);
  }
}

// Objects: the incoming cumulative gain goes into the samples before detection; the samples
// leave compressed, and the output gain travels as the object's cumulative gain, except for an
// object whose LFE must stay untouched.
TEST(VxCompressorFX, ObjectsCarryTheOutputGainAsCumulativeGain) {
  VxChannelConfig objCfg;
  objCfg.SetObject();
  Dynamics fx(CreateVxCompressorFX, CreateVxCompressorFXParams, Block(-20.0f, 4.0f, 0.01f, 0.1f, 6.0f), kRate, objCfg);
  ASSERT_EQ(VX_Success, fx.initResult);
  OwnedBuffer a(2, 0x3, kFrames), b(1, VX_SPEAKER_FRONT_CENTER, kFrames);
  Objects objs({&a.buffer, &b.buffer});
  objs.objects[0].key = 7;
  objs.objects[1].key = 8;
  const float fOutGain = fx.Params<CVxDynamicsFXParams>()->m_params.fOutputGain;
  std::vector<double> outA, outB;
  for (int f = 0; f < 60; ++f) {
    // 0 dB in both objects' channels, each object carrying a gain of 0.5 (−6 dB): three
    // channels at −6 dB sum to −1.23 dB of power, 18.77 dB over → −14.08 dB of gain.
    for (VxUInt32 c = 0; c < 2; ++c) FillSine(a.Channel(c), kFrames, 1000.0, 0.0, kRate, (VxUInt64)f * kFrames);
    FillSine(b.Channel(0), kFrames, 1000.0, 0.0, kRate, (VxUInt64)f * kFrames);
    objs.objects[0].cumulativeGain = VxRamp(0.5f, 0.5f);
    objs.objects[1].cumulativeGain = VxRamp(0.5f, 0.5f);
    fx.fx->Execute(objs.set);
    ASSERT_EQ(VxRamp(fOutGain, fOutGain), objs.objects[0].cumulativeGain);
    ASSERT_EQ(objs.objects[0].cumulativeGain, objs.objects[1].cumulativeGain);
    if (f >= 40) {
      outA.insert(outA.end(), a.Channel(1), a.Channel(1) + kFrames);
      outB.insert(outB.end(), b.Channel(0), b.Channel(0) + kFrames);
    }
  }
  const double fOver = -6.0206 + 10.0 * std::log10(3.0) + 20.0;
  EXPECT_NEAR(-6.0206 - 0.75 * fOver, RmsDb(outA), 0.25);  // no output gain in the samples
  EXPECT_NEAR(RmsDb(outA), RmsDb(outB), 0.01);             // one side chain for all
}

// A ratio of 0 (or NaN, or negative) would make 1/ratio infinite and every sample NaN: it acts as
// 1, the signal passing with only the output gain.
TEST(VxDynamicsFX, UnusableRatioActsAsOne) {
  const float ratios[] = {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()};
  for (VxCreatePluginCallback create : {CreateVxCompressorFX, CreateVxExpanderFX}) {
    for (float r : ratios) {
      SCOPED_TRACE(r);
      Dynamics fx(create, create == CreateVxCompressorFX ? CreateVxCompressorFXParams : CreateVxExpanderFXParams,
                  Block(-20.0f, 4.0f, 0.01f, 0.1f, 0.0f), kRate, VxChannelConfig(1, VX_SPEAKER_FRONT_CENTER));
      ASSERT_EQ(VX_Success, fx.Set<float>(VX_DYNAMICSFXPARAM_RATIO_ID, r));
      OwnedBuffer buf(1, VX_SPEAKER_FRONT_CENTER, kFrames);
      Objects objs({&buf.buffer});
      for (int f = 0; f < 4; ++f) {
        FillSine(buf.Channel(0), kFrames, 1000.0, f % 2 ? 0.0 : -50.0, kRate, (VxUInt64)f * kFrames);
        const std::vector<float> before = buf.Samples();
        fx.fx->Execute(objs.set);
        ASSERT_EQ(before, buf.Samples()) << "frame " << f;
      }
    }
  }
}

// The metering record: configuration word, side-chain count, input and output peaks per
// processed channel, then the reduction (compressor: dB, negative) of each side chain.
TEST(VxCompressorFX, MeteringRecordCarriesPeaksAndReduction) {
  TempAllocScope temp;
  ASSERT_EQ(VX_Success, temp.result);
  {
    Dynamics fx(CreateVxCompressorFX, CreateVxCompressorFXParams, Block(-20.0f, 4.0f, 0.01f, 0.1f, 0.0f, true, false),
                kRate, VxChannelConfig(2, 0x3));
    fx.context.bCanPost = true;
    OwnedBuffer buf(2, 0x3, kFrames);
    Objects objs({&buf.buffer});
    for (int f = 0; f < 60; ++f) {
      FillSine(buf.Channel(0), kFrames, 1000.0, 0.0, kRate, (VxUInt64)f * kFrames);
      FillSine(buf.Channel(1), kFrames, 1000.0, -40.0, kRate, (VxUInt64)f * kFrames);
      fx.fx->Execute(objs.set);
    }
    const std::vector<VxUInt8>& r = fx.context.records.back();
    ASSERT_EQ(8u + 8 * 2 + 4 * 2, r.size());
    VxUInt32 word, chains;
    float v[6];
    std::memcpy(&word, &r[0], 4);
    std::memcpy(&chains, &r[4], 4);
    std::memcpy(v, &r[8], sizeof v);
    EXPECT_EQ(VxChannelConfig(2, 0x3).Serialize(), word);
    EXPECT_EQ(2u, chains);
    EXPECT_NEAR(std::sqrt(2.0), v[0], 1e-3);          // input peak, 0 dB RMS
    EXPECT_NEAR(LinToDb(std::sqrt(2.0)) - 15.0, LinToDb(v[2]), 0.3);  // output peak
    EXPECT_NEAR(-15.0, v[4], 0.25);                   // 20 dB over, 4:1
    EXPECT_EQ(0.0f, v[5]);                            // the quiet channel's own chain
  }
}

// A bus of thousands of objects on a worker with a small stack: what grows with the object count
// (the metering record) comes from the frame's temporary memory, so the frame completes.
TEST(VxCompressorFX, ThousandsOfObjectsOnASmallStack) {
  TempAllocScope temp;
  ASSERT_EQ(VX_Success, temp.result);
  {
    VxChannelConfig objCfg;
    objCfg.SetObject();
    Dynamics fx(CreateVxCompressorFX, CreateVxCompressorFXParams, Block(-20.0f, 4.0f, 0.01f, 0.1f, 0.0f), kRate, objCfg);
    fx.context.bCanPost = true;
    constexpr VxUInt32 kObjects = 8000;
    std::vector<std::unique_ptr<OwnedBuffer>> bufs;
    std::vector<VxAudioBuffer*> ptrs;
    for (VxUInt32 i = 0; i < kObjects; ++i) {
      bufs.emplace_back(new OwnedBuffer(1, VX_SPEAKER_FRONT_CENTER, 64));
      std::fill(bufs.back()->Samples().begin(), bufs.back()->Samples().end(), 0.001f);
      ptrs.push_back(&bufs.back()->buffer);
    }
    Objects objs(ptrs);
    for (VxUInt32 i = 0; i < kObjects; ++i) objs.objects[i].key = i;
    ASSERT_TRUE(RunOnSmallStack([&] { fx.fx->Execute(objs.set); }));
    ASSERT_EQ(1u, fx.context.records.size());
    EXPECT_EQ(8u + 8 * kObjects + 4, fx.context.records[0].size());
  }
}

TEST(VxDynamicsFXParams, DefaultsClampsAndRefusals) {
  TestAllocator alloc;
  auto* c = static_cast<CVxDynamicsFXParams*>(CreateVxCompressorFXParams(&alloc));
  auto* e = static_cast<CVxDynamicsFXParams*>(CreateVxExpanderFXParams(&alloc));
  ASSERT_EQ(VX_Success, c->Init(&alloc, nullptr, 0));
  ASSERT_EQ(VX_Success, e->Init(&alloc, nullptr, 0));
  EXPECT_EQ(-12.0f, c->m_params.fThreshold);
  EXPECT_EQ(0.01f, c->m_params.fAttack);
  EXPECT_EQ(-30.0f, e->m_params.fThreshold);
  EXPECT_EQ(0.01f, e->m_params.fRelease);
  const struct {
    VxInt16 id;
    float in;
    float VxDynamicsFXParamsStruct::*field;
    float expected;
  } cases[] = {
      {VX_DYNAMICSFXPARAM_THRESHOLD_ID, -200.0f, &VxDynamicsFXParamsStruct::fThreshold, -96.3f},
      {VX_DYNAMICSFXPARAM_THRESHOLD_ID, 3.0f, &VxDynamicsFXParamsStruct::fThreshold, 0.0f},
      {VX_DYNAMICSFXPARAM_ATTACK_ID, 5.0f, &VxDynamicsFXParamsStruct::fAttack, 2.0f},
      {VX_DYNAMICSFXPARAM_RELEASE_ID, -1.0f, &VxDynamicsFXParamsStruct::fRelease, 0.0f},
      {VX_DYNAMICSFXPARAM_OUTPUTGAIN_ID, 40.0f, &VxDynamicsFXParamsStruct::fOutputGain, (float)std::pow(10.0, 24.0 / 20.0)},
      {VX_DYNAMICSFXPARAM_RATIO_ID, 100.0f, &VxDynamicsFXParamsStruct::fRatio, 100.0f},
  };
  for (const auto& k : cases) {
    ASSERT_EQ(VX_Success, c->SetParam(k.id, &k.in, 4));
    EXPECT_NEAR(k.expected, c->m_params.*k.field, 1e-4 * std::fabs(k.expected));
  }
  const VxUInt8 off = 0;
  ASSERT_EQ(VX_Success, c->SetParam(VX_DYNAMICSFXPARAM_CHANNELLINK_ID, &off, 1));
  EXPECT_FALSE(c->m_params.bChannelLink);
  EXPECT_EQ(VX_InvalidParameter, c->SetParam(VX_DYNAMICSFXPARAM_RATIO_ID, &off, 1));  // too short
  // The block: 22 bytes, read without clamping, the gain stored linear.
  const std::vector<VxUInt8> b = Block(-120.0f, 2.0f, 3.0f, 4.0f, -6.0f, false, false);
  ASSERT_EQ(VX_Success, e->SetParamsBlock(b.data(), (VxUInt32)b.size()));
  EXPECT_EQ(-120.0f, e->m_params.fThreshold);
  EXPECT_EQ(3.0f, e->m_params.fAttack);
  EXPECT_NEAR(0.5012, e->m_params.fOutputGain, 1e-4);
  EXPECT_FALSE(e->m_params.bProcessLFE);
  VX::IVxPluginParam* clone = e->Clone(&alloc);
  EXPECT_EQ(-120.0f, static_cast<CVxDynamicsFXParams*>(clone)->m_params.fThreshold);
  clone->Term(&alloc);
  c->Term(&alloc);
  e->Term(&alloc);
}

}  // namespace
}  // namespace dyntest
