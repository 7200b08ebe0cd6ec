// The guitar distortion: its shaping curves and rectifier sample by sample against the curves
// written out here, the whole effect against a DC blocker computed in double precision, the
// frames it leaves alone, and its parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EffectTestSupport.h"
#include "base/VxMath.h"
#include "plugins/effects/common/VxDistortion.h"
#include "plugins/effects/common/VxFxParamUtils.h"
#include "plugins/effects/distortion/VxGuitarDistortionFX.h"
#include "plugins/effects/distortion/VxGuitarDistortionFXParams.h"
#include "support/AssertRecorder.h"
#include "vxbank/VxbEffectBlocks.h"

namespace fxtest {
namespace {

constexpr VxUInt32 kRate = 48000;
constexpr VxUInt16 kFrames = 1024;
constexpr VxUInt32 kStereo = VX_SPEAKER_FRONT_LEFT | VX_SPEAKER_FRONT_RIGHT;

std::vector<VxUInt8> Block(const std::map<std::string, double>& in_fields) {
  return vxbank::BuiltInEffectBlock("guitarDistortion", in_fields);
}

TEST(VxDistortion, TheShapingCurvesGiveTheirFigures) {
  const double m100 = std::pow(10.0, -1.0);  // the output gain at drive 100
  struct Case {
    const char* name;
    VxUInt32 kind;
    float drive, tone, in;
    double expected, tolerance;  // the fast exponentials are within 0.25 %
  };
  const Case cases[] = {
      {"overdrive, drive 0 tone 0: 0.25 → 1/3", DSP::DistortionType_Overdrive, 0, 0, 0.25f, 1.0 / 3.0, 1e-6},
      {"overdrive: t = 2/3 → 1", DSP::DistortionType_Overdrive, 0, 0, 1.0f, 1.0, 1e-6},
      {"overdrive keeps the sign", DSP::DistortionType_Overdrive, 0, 0, -0.25f, -1.0 / 3.0, 1e-6},
      {"overdrive, the middle curve", DSP::DistortionType_Overdrive, 0, 0, 0.75f, 1.0 - std::pow(2.0 - 1.5, 2) / 3.0, 1e-6},
      {"clip at drive 100: +0.1", DSP::DistortionType_Clip, 100, 50, 0.02f, m100, 0.0025 * m100},
      {"clip at drive 100: −0.1", DSP::DistortionType_Clip, 100, 50, -0.5f, -m100, 0.0025 * m100},
      {"clip at drive 100, below the knee", DSP::DistortionType_Clip, 100, 50, 0.005f, 0.005 * 97 * m100, 0.0025 * m100},
      {"heavy inverts a positive sample", DSP::DistortionType_Heavy, 0, 50, 0.5f, -(1.0 - std::exp(-0.5)), 0.003},
      {"heavy inverts a negative sample", DSP::DistortionType_Heavy, 0, 50, -0.5f, 1.0 - std::exp(-0.5), 0.003},
      {"fuzz keeps silence silent", DSP::DistortionType_Fuzz, 50, 50, 0.0f, 0.0, 0.0},
      {"none", DSP::DistortionType_None, 80, 50, 0.7f, (double)0.7f, 0.0},
      {"an unknown kind: none", 9, 80, 50, 0.7f, (double)0.7f, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DSP::CVxDistortion d;
    d.SetParameters(c.kind, c.drive, c.tone, true);
    OwnedBuffer buf(1, 0x4, 64);
    std::fill(buf.Samples().begin(), buf.Samples().end(), c.in);
    d.ProcessBuffer(&buf.buffer);
    for (float y : buf.Samples()) ASSERT_NEAR(c.expected, y, c.tolerance);
  }
  DSP::CVxDistortion d;
  d.SetParameters(DSP::DistortionType_Clip, 100, 0, true);
  EXPECT_FLOAT_EQ(97.0f, d.DriveGain());
  d.SetParameters(DSP::DistortionType_Clip, 0, 0, true);
  EXPECT_EQ(1.0f, d.DriveGain());
}

// A drive change moves the input and output gains linearly across the next buffer.
TEST(VxDistortion, ADriveChangeRampsOverOneBuffer) {
  DSP::CVxDistortion d;
  d.SetParameters(DSP::DistortionType_Clip, 0, 0, true);
  d.SetParameters(DSP::DistortionType_Clip, 100, 0, false);
  OwnedBuffer buf(1, 0x4, 100);
  std::fill(buf.Samples().begin(), buf.Samples().end(), 0.001f);
  d.ProcessBuffer(&buf.buffer);
  const double m1 = VxMath::FastPow10(-1.0f);
  for (int i = 0; i < 100; ++i) {
    const double g = 1.0 + i * (97.0 - 1.0) / 100.0, m = 1.0 + i * (m1 - 1.0) / 100.0;
    ASSERT_NEAR(0.001 * g * m, buf.Samples()[i], 1e-6) << i;
  }
  std::fill(buf.Samples().begin(), buf.Samples().end(), 0.001f);
  d.ProcessBuffer(&buf.buffer);
  for (float y : buf.Samples()) ASSERT_NEAR(0.001 * 97 * m1, y, 1e-6);
}

TEST(VxRectifier, HalfWaveFloorThenAFoldTowardsFullWave) {
  struct Case {
    float rectification, in;
    double expected;
  };
  const Case cases[] = {
      {0, -0.8f, -0.8},  {25, -0.8f, -0.5}, {25, -0.3f, -0.3}, {25, 0.4f, 0.4}, {50, -0.3f, 0.0},
      {75, -0.6f, 0.3},  {100, -0.6f, 0.6}, {100, 0.6f, 0.6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "rectification " << c.rectification << ", sample " << c.in);
    DSP::CVxRectifier r;
    r.SetRectification(c.rectification, true);
    OwnedBuffer buf(1, 0x4, 16);
    std::fill(buf.Samples().begin(), buf.Samples().end(), c.in);
    r.ProcessBuffer(&buf.buffer);
    for (float y : buf.Samples()) ASSERT_NEAR(c.expected, y, 1e-6);
  }
}

// The whole effect, bands off and no shaping: the signal times the dry and wet gains, through
// the 40 Hz DC blocker, here in double precision over the zero-padded input.
TEST(VxGuitarDistortionFX, WithoutShapingTheOutputIsTheMixThroughTheDCBlocker) {
  struct Case {
    const char* name;
    std::map<std::string, double> fields;
    double gain;  // on the input before the blocker
    VxUInt16 valid;
  };
  const Case cases[] = {
      {"defaults", {}, 1.0, kFrames},
      {"defaults, a short buffer padded", {}, 1.0, 100},
      {"dry only at -6 dB: the shaping is not heard", {{"distortionType", 4}, {"drive", 100}, {"wetDryMix", 0}, {"outputLevel", -6}},
       std::pow(10.0, -0.3), kFrames},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<VxUInt8> block = Block(c.fields);
    EffectInstance fx(CreateVxGuitarDistortionFX, CreateVxGuitarDistortionFXParams, block.data(),
                      (VxUInt32)block.size(), kRate, VxChannelConfig(2, kStereo));
    ASSERT_EQ(VX_Success, fx.initResult);
    const double pole = 1.0 - 2.0 * M_PI * 40.0 / kRate;
    double x1[2] = {0, 0}, y1[2] = {0, 0};
    OwnedBuffer buf(2, kStereo, kFrames);
    for (int frame = 0; frame < 3; ++frame) {
      for (size_t i = 0; i < buf.Samples().size(); ++i)
        buf.Samples()[i] = 0.3f + 0.5f * (float)std::sin(0.003 * (double)(i + frame * 7919));
      std::vector<float> in = buf.Samples();
      buf.buffer.uValidFrames = c.valid;
      fx.fx->Execute(&buf.buffer);
      EXPECT_EQ(kFrames, buf.buffer.uValidFrames);
      for (VxUInt32 ch = 0; ch < 2; ++ch) {
        for (VxUInt32 i = 0; i < kFrames; ++i) {
          const double x = (i < c.valid ? in[ch * kFrames + i] : 0.0) * c.gain;
          const double y = x - x1[ch] + pole * y1[ch];
          x1[ch] = x;
          y1[ch] = y;
          ASSERT_NEAR(y, buf.Samples()[ch * kFrames + i], 1e-5) << "frame " << frame << " ch " << ch << " at " << i;
        }
      }
    }
  }
}

TEST(VxGuitarDistortionFX, ABufferOfFewerThan32FramesPasses) {
  EffectInstance fx(CreateVxGuitarDistortionFX, CreateVxGuitarDistortionFXParams, nullptr, 0, kRate,
                    VxChannelConfig(1, 0x4));
  OwnedBuffer buf(1, 0x4, kFrames);
  for (size_t i = 0; i < buf.Samples().size(); ++i) buf.Samples()[i] = 0.5f;
  buf.buffer.uValidFrames = 16;
  fx.fx->Execute(&buf.buffer);
  EXPECT_EQ(16, buf.buffer.uValidFrames);
  for (float y : buf.Samples()) ASSERT_EQ(0.5f, y);
}

// The heavy kind through the whole effect: a positive signal comes out negative.
TEST(VxGuitarDistortionFX, HeavyDistortionInvertsThroughTheEffect) {
  const std::vector<VxUInt8> block = Block({{"distortionType", 2}, {"drive", 0}});
  EffectInstance fx(CreateVxGuitarDistortionFX, CreateVxGuitarDistortionFXParams, block.data(),
                    (VxUInt32)block.size(), kRate, VxChannelConfig(1, 0x4));
  OwnedBuffer buf(1, 0x4, kFrames);
  for (size_t i = 0; i < kFrames; ++i) buf.Samples()[i] = 0.5f * (float)std::sin(2 * M_PI * 1000 * i / kRate);
  const std::vector<float> in = buf.Samples();
  fx.fx->Execute(&buf.buffer);
  double corr = 0;
  for (size_t i = 0; i < kFrames; ++i) corr += in[i] * buf.Samples()[i];
  EXPECT_LT(corr, -0.1 * kFrames * 0.125);  // strongly anti-correlated with its input
}

TEST(VxGuitarDistortionFXParams, SetParamClampsRefusesAndFlags) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  TestAllocator alloc;
  auto* p = static_cast<CVxGuitarDistortionFXParams*>(CreateVxGuitarDistortionFXParams(&alloc));
  ASSERT_EQ(VX_Success, p->Init(&alloc, nullptr, 0));
  VxGuitarDistortionFXParams copy;
  p->GetParams(&copy);
  EXPECT_TRUE(copy.bDistortionHasChanged && copy.PreEQ[0].bHasChanged && copy.PostEQ[2].bHasChanged);
  EXPECT_EQ(50.0f, copy.fDrive);
  EXPECT_EQ(100.0f, copy.fWetDryMix);
  EXPECT_EQ(1.0f, copy.fOutputLevel);
  p->GetParams(&copy);
  EXPECT_FALSE(copy.bDistortionHasChanged || copy.PreEQ[0].bHasChanged);  // GetParams cleared them

  struct Case {
    VxInt16 id;
    float value;
    VXRESULT result;
  };
  const Case cases[] = {{5, 1, VX_InvalidParameter},  {66, 1, VX_InvalidParameter}, {-1, 1, VX_InvalidParameter},
                        {29, 1, VX_InvalidParameter}, {61, 150, VX_Success},         {64, 30, VX_Success},
                        {42, nan, VX_InvalidParameter}, {41, 60, VX_Success},         {60, 3.9f, VX_Success}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    vxtest::AssertRecorder rec;
    EXPECT_EQ(c.result, p->SetParam(c.id, &c.value, 4));
    if (c.id == 5 || c.id == 66) {
      EXPECT_TRUE(rec.Saw("Invalid EQ parameter ID"));
    }
  }
  p->GetParams(&copy);
  EXPECT_EQ(100.0f, copy.fDrive);
  EXPECT_FLOAT_EQ(std::pow(10.0f, 24.0f / 20.0f), copy.fOutputLevel);
  EXPECT_EQ(48.0f, copy.PostEQ[1].fGain);
  EXPECT_TRUE(copy.PostEQ[1].bHasChanged);
  EXPECT_FALSE(copy.PostEQ[1 - 1].bHasChanged);
  EXPECT_EQ(1000.0f, copy.PostEQ[1].fFrequency);  // the NaN was refused
  EXPECT_EQ(3u, copy.eDistortionType);
  EXPECT_TRUE(copy.bDistortionHasChanged);
  {
    vxtest::AssertRecorder rec;
    EXPECT_EQ(VX_InvalidParameter, p->SetParam(61, nullptr, 4));
  }
  p->Term(&alloc);
}

TEST(VxGuitarDistortionFXParams, BlocksGiveTheirValuesConverted) {
  const std::vector<VxUInt8> block = Block({{"pre1Kind", 4}, {"pre1Frequency", 80}, {"pre1On", 1}, {"post2Gain", -12},
                                            {"distortionType", 1}, {"drive", 70}, {"outputLevel", -6}, {"wetDryMix", 40}});
  ASSERT_EQ(VX_GUITARDISTORTION_BLOCK_SIZE, block.size());
  TestAllocator alloc;
  auto* p = static_cast<CVxGuitarDistortionFXParams*>(CreateVxGuitarDistortionFXParams(&alloc));
  ASSERT_EQ(VX_Success, p->Init(&alloc, block.data(), (VxUInt32)block.size()));
  const VxGuitarDistortionFXParams& v = p->m_params;
  EXPECT_EQ(4u, v.PreEQ[1].eFilterType);
  EXPECT_EQ(80.0f, v.PreEQ[1].fFrequency);
  EXPECT_TRUE(v.PreEQ[1].bOnOff);
  EXPECT_FALSE(v.PreEQ[0].bOnOff);
  EXPECT_EQ(-12.0f, v.PostEQ[2].fGain);
  EXPECT_EQ(1u, v.eDistortionType);
  EXPECT_EQ(70.0f, v.fDrive);
  EXPECT_FLOAT_EQ(std::pow(10.0f, -0.3f), v.fOutputLevel);
  EXPECT_EQ(40.0f, v.fWetDryMix);
  p->Term(&alloc);
}

// A format with no channel to process is refused at Init, by both channel effects of this set.
TEST(VxGuitarDistortionFX, AFormatWithoutChannelsIsRefused) {
  EffectInstance fx(CreateVxGuitarDistortionFX, CreateVxGuitarDistortionFXParams, nullptr, 0, kRate, VxChannelConfig());
  EXPECT_EQ(VX_UnsupportedChannelConfig, fx.initResult);
}

TEST(VxGuitarDistortionFX, AFailedAllocationInInitIsReportedAndNothingLeaks) {
  for (int okBefore : {0, 1, 3, 7, 14}) {  // equalisers, then the DC blockers
    SCOPED_TRACE(okBefore);
    TestAllocator alloc;
    VX::IVxPluginParam* params = CreateVxGuitarDistortionFXParams(&alloc);
    params->Init(&alloc, nullptr, 0);
    auto* fx = static_cast<VX::IVxInPlaceEffect*>(CreateVxGuitarDistortionFX(&alloc));
    VxAudioFormat format;
    format.uSampleRate = kRate;
    format.channelConfig = VxChannelConfig(2, kStereo);
    alloc.FailAfter(okBefore);
    EXPECT_EQ(VX_InsufficientMemory, fx->Init(&alloc, nullptr, params, format));
    alloc.FailAfter(-1);
    fx->Term(&alloc);
    params->Term(&alloc);
  }
}

}  // namespace
}  // namespace fxtest
