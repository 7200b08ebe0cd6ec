// The gain effect through the plug-in contract: its parameters (defaults, blocks, SetParam's
// clamps and refusals) and its processing, checked sample by sample against gains and ramps
// computed here in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "EffectTestSupport.h"
#include "plugins/effects/gain/VxGainFX.h"
#include "plugins/effects/gain/VxGainFXParams.h"
#include "support/AssertRecorder.h"
#include "vxbank/VxbEffectBlocks.h"

namespace fxtest {
namespace {

constexpr VxUInt16 kFrames = 1024;
// A ramp is stepped in single precision, its increment added once per group of four frames: over
// 1024 frames the accumulated rounding reaches about 3e-6 of the gain (measured bound 2.95e-6).
constexpr double kRampGainTolerance = 4e-6;

void SetDb(EffectInstance& in_fx, VxInt16 in_id, float in_fDb) {
  ASSERT_EQ(VX_Success, in_fx.params->SetParam(in_id, &in_fDb, sizeof in_fDb));
}

// A distinct, non-trivial value per sample, so that a wrong gain on any sample shows.
void FillSignal(OwnedBuffer& io_buf) {
  for (size_t i = 0; i < io_buf.Samples().size(); ++i) io_buf.Samples()[i] = (float)std::sin(0.37 * (double)i + 0.1);
}

TEST(VxGainFXParams, BlocksGiveTheirValuesAndNeverReadPastTheirSize) {
  struct Case {
    const char* name;
    std::vector<VxUInt8> block;
    float fullband, lfe;
    bool assertion;  // a size other than the block's own
  };
  std::vector<VxUInt8> longer = PackF32({-6.0f, 3.0f, 99.0f});
  std::vector<VxUInt8> shorter = PackF32({-6.0f});
  const Case cases[] = {
      {"defaults (size 0)", {}, 0.0f, 0.0f, false},
      {"exact block, not clamped", PackF32({-120.0f, 30.0f}), -120.0f, 30.0f, false},
      {"longer block: its first 8 bytes", longer, -6.0f, 3.0f, true},
      {"shorter block: the LFE gain keeps its value", shorter, -6.0f, 5.0f, true},
      {"non-finite values take the default", PackF32({std::numeric_limits<float>::quiet_NaN(), INFINITY}), 0.0f, 0.0f,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestAllocator alloc;
    VX::IVxPluginParam* p = CreateVxGainFXParams(&alloc);
    ASSERT_NE(nullptr, p);
    auto* gp = static_cast<CVxGainFXParams*>(p);
    gp->m_params.fFullbandGain = 7.0f;
    gp->m_params.fLFEGain = 5.0f;
    // The short block's buffer holds only its own bytes: reading further would be caught by ASan.
    std::vector<VxUInt8> block = c.block;
    vxtest::AssertRecorder rec;
    EXPECT_EQ(VX_Success, p->Init(&alloc, block.empty() ? nullptr : block.data(), (VxUInt32)block.size()));
    EXPECT_EQ(c.fullband, gp->m_params.fFullbandGain);
    EXPECT_EQ(c.lfe, gp->m_params.fLFEGain);
    EXPECT_EQ(c.assertion, rec.Count() > 0);
    EXPECT_EQ(VX_Success, p->Term(&alloc));
  }
}

TEST(VxGainFXParams, TheWritersBlockFromNamedFieldsIsReadBack) {
  EXPECT_EQ(0x8B0003u, vxbank::BuiltInEffectPluginID("gain"));
  struct Case {
    std::map<std::string, double> fields;
    float fullband, lfe;
  };
  const Case cases[] = {{{{"fullbandGain", -6.0}, {"lfeGain", 2.5}}, -6.0f, 2.5f}, {{{"lfeGain", -3.0}}, 0.0f, -3.0f}};
  for (const Case& c : cases) {
    const vxbank::Bytes block = vxbank::BuiltInEffectBlock("gain", c.fields);
    ASSERT_EQ(VX_GAINFX_BLOCK_SIZE, block.size());
    TestAllocator alloc;
    auto* p = static_cast<CVxGainFXParams*>(CreateVxGainFXParams(&alloc));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(VX_Success, p->Init(&alloc, block.data(), (VxUInt32)block.size()));
    EXPECT_EQ(c.fullband, p->m_params.fFullbandGain);
    EXPECT_EQ(c.lfe, p->m_params.fLFEGain);
    p->Term(&alloc);
  }
  EXPECT_THROW(vxbank::BuiltInEffectBlock("gain", {{"volume", 1.0}}), std::runtime_error);
  EXPECT_THROW(vxbank::BuiltInEffectPluginID("chorus"), std::runtime_error);
}

TEST(VxGainFXParams, SetParamClampsAndRefusesWhatItCannotRead) {
  struct Case {
    const char* name;
    VxInt16 id;
    float value;
    VxUInt32 size;
    bool nullValue;
    VXRESULT result;
    float fullband, lfe;  // stored afterwards (both start at −3)
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"in range", 0, -12.5f, 4, false, VX_Success, -12.5f, -3.0f},
      {"above the range", 0, 30.0f, 4, false, VX_Success, 24.0f, -3.0f},
      {"below the range", 1, -120.0f, 4, false, VX_Success, -3.0f, -96.3f},
      {"NaN takes the upper bound", 1, nan, 4, false, VX_Success, -3.0f, 24.0f},
      {"minus infinity takes the lower bound", 0, -INFINITY, 4, false, VX_Success, -96.3f, -3.0f},
      {"unknown ID", 2, 1.0f, 4, false, VX_InvalidParameter, -3.0f, -3.0f},
      {"null value", 0, 1.0f, 4, true, VX_InvalidParameter, -3.0f, -3.0f},
      {"value shorter than an f32", 0, 1.0f, 2, false, VX_InvalidParameter, -3.0f, -3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestAllocator alloc;
    auto* p = static_cast<CVxGainFXParams*>(CreateVxGainFXParams(&alloc));
    ASSERT_NE(nullptr, p);
    const std::vector<VxUInt8> block = PackF32({-3.0f, -3.0f});
    ASSERT_EQ(VX_Success, p->Init(&alloc, block.data(), 8));
    vxtest::AssertRecorder rec;
    EXPECT_EQ(c.result, p->SetParam(c.id, c.nullValue ? nullptr : &c.value, c.size));
    EXPECT_EQ(c.fullband, p->m_params.fFullbandGain);
    EXPECT_EQ(c.lfe, p->m_params.fLFEGain);
    p->Term(&alloc);
  }
}

TEST(VxGainFXParams, CloneCopiesTheValuesAndFailedAllocationsGiveNull) {
  TestAllocator alloc;
  auto* p = static_cast<CVxGainFXParams*>(CreateVxGainFXParams(&alloc));
  ASSERT_NE(nullptr, p);
  const std::vector<VxUInt8> block = PackF32({-6.0f, 2.0f});
  ASSERT_EQ(VX_Success, p->Init(&alloc, block.data(), 8));
  auto* c = static_cast<CVxGainFXParams*>(p->Clone(&alloc));
  ASSERT_NE(nullptr, c);
  EXPECT_EQ(-6.0f, c->m_params.fFullbandGain);
  EXPECT_EQ(2.0f, c->m_params.fLFEGain);
  alloc.FailAfter(0);
  EXPECT_EQ(nullptr, p->Clone(&alloc));
  EXPECT_EQ(nullptr, CreateVxGainFXParams(&alloc));
  EXPECT_EQ(nullptr, CreateVxGainFX(&alloc));
  c->Term(&alloc);
  p->Term(&alloc);
}

TEST(VxGainFX, ReportsAnInPlaceEffectOfTheCurrentBuildVersion) {
  EffectInstance fx(CreateVxGainFX, CreateVxGainFXParams, nullptr, 0, 48000, VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO));
  ASSERT_NE(nullptr, fx.fx);
  VxPluginInfo info;
  EXPECT_EQ(VX_Success, fx.fx->GetPluginInfo(info));
  EXPECT_EQ(VxPluginTypeEffect, info.eType);
  EXPECT_EQ(0x7E701u, info.uBuildVersion);
  EXPECT_TRUE(info.bIsInPlace);
  EXPECT_FALSE(info.bProcessesObjects);
  EXPECT_EQ(VX_Success, fx.initResult);
  EXPECT_EQ(VX_DataReady, fx.fx->TimeSkip(1024));
}

TEST(VxGainFX, UnityGainsLeaveTheBufferBitForBit) {
  EffectInstance fx(CreateVxGainFX, CreateVxGainFXParams, nullptr, 0, 48000, VxChannelConfig(6, kSpeaker51));
  OwnedBuffer buf(6, kSpeaker51, kFrames);
  FillSignal(buf);
  const std::vector<float> before = buf.Samples();
  fx.fx->Execute(&buf.buffer);
  EXPECT_EQ(0, std::memcmp(before.data(), buf.Samples().data(), before.size() * sizeof(float)));
}

// A change between two frames is one frame-long linear ramp, then the new constant gain.
TEST(VxGainFX, AChangeRampsOverOneFrameThenHolds) {
  EffectInstance fx(CreateVxGainFX, CreateVxGainFXParams, nullptr, 0, 48000, VxChannelConfig(2, VX_SPEAKER_SETUP_STEREO));
  OwnedBuffer buf(2, VX_SPEAKER_SETUP_STEREO, kFrames);
  FillSignal(buf);
  fx.fx->Execute(&buf.buffer);  // settles at 0 dB
  SetDb(fx, VX_GAINFXPARAM_FULLBANDGAIN_ID, -6.0f);
  const double target = std::pow(10.0, -0.3);
  for (int frame = 0; frame < 2; ++frame) {
    FillSignal(buf);
    const std::vector<float> in = buf.Samples();
    fx.fx->Execute(&buf.buffer);
    for (VxUInt32 c = 0; c < 2; ++c)
      for (VxUInt32 i = 0; i < kFrames; ++i) {
        const double g = frame == 0 ? 1.0 + i * (target - 1.0) / kFrames : target;
        const double want = in[c * kFrames + i] * g;
        ASSERT_NEAR(want, buf.Channel(c)[i], kRampGainTolerance * std::fabs(in[c * kFrames + i]) + 1e-7) << "frame " << frame << ", channel " << c << ", sample " << i;
      }
  }
}

TEST(VxGainFX, The51LFETakesTheLFEGainAndAStereoBufferRemembersIt) {
  const std::vector<VxUInt8> block = PackF32({-6.0f, -20.0f});
  EffectInstance fx(CreateVxGainFX, CreateVxGainFXParams, block.data(), 8, 48000, VxChannelConfig(6, kSpeaker51));
  OwnedBuffer buf(6, kSpeaker51, kFrames);
  FillSignal(buf);
  std::vector<float> in = buf.Samples();
  fx.fx->Execute(&buf.buffer);  // primed at Init: no ramp
  for (VxUInt32 c = 0; c < 6; ++c) {
    const double g = std::pow(10.0, (c == 5 ? -20.0 : -6.0) / 20.0);
    for (VxUInt32 i = 0; i < kFrames; ++i) ASSERT_NEAR(in[c * kFrames + i] * g, buf.Channel(c)[i], 1e-6) << c << "/" << i;
  }
  // A stereo buffer has no LFE: only the full-band gain applies, and an LFE change made meanwhile
  // is not ramped later.
  OwnedBuffer st(2, VX_SPEAKER_SETUP_STEREO, kFrames);
  FillSignal(st);
  in = st.Samples();
  SetDb(fx, VX_GAINFXPARAM_LFEGAIN_ID, 0.0f);
  fx.fx->Execute(&st.buffer);
  for (VxUInt32 i = 0; i < 2u * kFrames; ++i) ASSERT_NEAR(in[i] * std::pow(10.0, -0.3), st.Samples()[i], 1e-6) << i;
  FillSignal(buf);
  in = buf.Samples();
  fx.fx->Execute(&buf.buffer);
  for (VxUInt32 i = 0; i < kFrames; ++i) ASSERT_EQ(in[5 * kFrames + i], buf.Channel(5)[i]) << i;
}

TEST(VxGainFX, ABufferWithoutValidFramesIsUntouchedAndTheGainsStay) {
  EffectInstance fx(CreateVxGainFX, CreateVxGainFXParams, nullptr, 0, 48000, VxChannelConfig(1, VX_SPEAKER_SETUP_1_0_CENTER));
  OwnedBuffer buf(1, VX_SPEAKER_SETUP_1_0_CENTER, kFrames);
  FillSignal(buf);
  const std::vector<float> in = buf.Samples();
  SetDb(fx, VX_GAINFXPARAM_FULLBANDGAIN_ID, -6.0f);
  buf.buffer.uValidFrames = 0;
  fx.fx->Execute(&buf.buffer);
  EXPECT_EQ(in, buf.Samples());
  // The ramp still starts from 0 dB on the next buffer with frames.
  buf.buffer.uValidFrames = kFrames;
  fx.fx->Execute(&buf.buffer);
  EXPECT_EQ(in[0], buf.Samples()[0]);
  EXPECT_NEAR(in[512] * (1.0 + 0.5 * (std::pow(10.0, -0.3) - 1.0)), buf.Samples()[512], kRampGainTolerance);
}

}  // namespace
}  // namespace fxtest
