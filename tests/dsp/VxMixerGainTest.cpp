// Gain ramps, 16-bit conversion and interleaving of VxMixer, against references computed here in
// double precision from the ramp law (frame k gets g0 + (k + 1)(g1 − g0)/M) and the channel orders.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DspTestSupport.h"
#include "dsp/VxMixer.h"
#include "support/AssertRecorder.h"

using dsptest::Block;
using dsptest::Builds;
using dsptest::Noise;

namespace {

// Frame 0 already stands one step past g0 and the last frame lands on g1 itself: 0 → 1 over 8
// frames gives 0.125 at k = 0 and 1.0 at k = 7. The frame count is a divisor, so it must not be 0.
double RampGain(double in_g0, double in_g1, VxUInt32 in_uFrames, VxUInt32 in_k) {
  return in_g0 + (double)(in_k + 1) * (in_g1 - in_g0) / (double)in_uFrames;
}

// The 16-bit rule: x × 32767 clamped to −32768 .. 32767, truncated toward zero.
int RefInt16(double in_x) {
  // Clamping has to come before the cast, since converting a double outside the range of int is
  // undefined. The range is lopsided: −1.0 gives −32767, and only inputs below that, such as −1.5
  // (−49150.5 before the clamp), reach −32768.
  double s = in_x * 32767.0;
  if (s > 32767.0) s = 32767.0;
  if (s < -32768.0) s = -32768.0;
  return (int)std::trunc(s);
}

class VxMixerGainTest : public ::testing::Test {
 protected:
  // Runs before each test, so the calls through VxMixer's static entry points do not depend on
  // which test ran first. Tests that loop over Builds() fill a local table instead.
  void SetUp() override { VxMixer::InitMixerFunctTable(); }
};

TEST_F(VxMixerGainTest, PresetsComeFromTheMaskAlone) {
  // Only an exact mask earns presets 0 to 3. Subsets of a known layout (0x603 and 0x60B within
  // 0x60F, 0x3F within 0x63F) fall to 4 like the empty mask. The preset numbers are also the first
  // two indices of the gain tables used below.
  const struct {
    VxUInt32 uMask;
    VxUInt32 uPreset;
  } cases[] = {{0x4, 0}, {0x3, 1}, {0x60F, 2}, {0x63F, 3}, {0x0, 4}, {0x1, 4}, {0x603, 4}, {0x60B, 4}, {0x3F, 4}};
  for (const auto& c : cases) EXPECT_EQ(c.uPreset, VxMixer::GetApplyGainSpeakerPreset(c.uMask)) << std::hex << c.uMask;
  EXPECT_EQ(0u, VxMixer::ActiveMixerCpuTier);
}

// Every deinterleaved kernel of both builds: a ramp 0 → 1 over 8 frames multiplies frame k by
// (k + 1)/8, a longer seeded ramp follows the law, and equal gains are a constant.
TEST_F(VxMixerGainTest, DeinterleavedRampsFollowTheLaw) {
  const struct {
    float g0, g1;
    VxUInt16 uFrames;
    VxUInt32 uChannels;
  } cases[] = {{0.0f, 1.0f, 8, 1}, {0.0f, 1.0f, 8, 3}, {0.25f, 0.9f, 512, 2}, {0.7f, 0.7f, 64, 6}, {1.0f, 0.0f, 1024, 1}};
  for (const auto& build : Builds()) {
    for (const auto& c : cases) {
      VxChannelConfig config;
      config.SetAnonymous(c.uChannels);
      // The output starts with a valid-frame count of 3, unlike any frame count in the cases, so
      // the check after the loops shows whether a kernel changed it.
      Block in(config, c.uFrames, c.uFrames), out(config, c.uFrames, 3);
      const std::vector<float> noise = Noise((size_t)c.uChannels * c.uFrames, 7);
      std::copy(noise.begin(), noise.end(), in.Data());
      const VxRamp ramp(c.g0, c.g1);
      // Indexed by input preset, output preset, then sample format: 0 for float, 1 for 16-bit.
      VxApplyGainFunc table[5][5][2];
      build.FillGainTable(table);
      // Pass 0 runs the N-channel kernel for each case. Pass 1 repeats only the one-channel cases
      // through the mono table entry, with the same input and the same expected values.
      for (int pass = 0; pass < 2; ++pass) {
        if (pass == 0)
          build.ApplyGainN(&in.buffer, &out.buffer, ramp);
        else if (c.uChannels == 1)
          table[0][0][0](&in.buffer, &out.buffer, ramp);  // the mono kernel; buffers differ only in mask
        else
          continue;
        for (VxUInt32 ch = 0; ch < c.uChannels; ++ch)
          for (VxUInt32 k = 0; k < c.uFrames; ++k) {
            const double expected = (double)in.Channel(ch)[k] * RampGain(c.g0, c.g1, c.uFrames, k);
            ASSERT_NEAR(expected, out.Channel(ch)[k], 2e-6) << build.pszName << " pass " << pass << " ch " << ch << " k " << k;
          }
        // Gains of (k + 1)/8 are exact in binary, so this case can be held to a few ulp instead of
        // the 2e-6 above.
        if (c.uFrames == 8 && c.g0 == 0.0f) {
          for (VxUInt32 k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(in.Channel(0)[k] * (k + 1) / 8.0f, out.Channel(0)[k]);
        }
        // Exact equality is meant here: with equal gains each sample must be the single float
        // product, with no rounding gathered from stepping a ramp.
        if (c.g0 == c.g1) {
          for (VxUInt32 k = 0; k < c.uFrames; ++k) EXPECT_EQ(in.Channel(0)[k] * c.g0, out.Channel(0)[k]);
        }
        EXPECT_EQ(3, out.buffer.uValidFrames);
        EXPECT_TRUE(out.GuardsIntact());
      }
    }
  }
}

TEST_F(VxMixerGainTest, SixteenBitEdgeValues) {
  // The values probe truncation and both limits: 0.99999 scales to about 32766.67 and gives 32766,
  // 0.5 scales to 16383.5 and gives 16383, −0.00001 scales to about −0.33 and gives 0. ±1e9 is far
  // beyond a 32-bit integer once scaled, so a kernel must clamp before it converts.
  const struct {
    float x;
    int expected;
  } cases[] = {{1.0f, 32767}, {-1.0f, -32767}, {1.5f, 32767}, {-1.5f, -32768}, {0.99999f, 32766},
               {0.0f, 0},     {-0.00001f, 0},  {1e9f, 32767}, {-1e9f, -32768}, {0.5f, 16383}};
  VxChannelConfig mono(1, 0x4), stereo(2, 0x3);
  for (const auto& build : Builds()) {
    VxApplyGainFunc table[5][5][2];
    build.FillGainTable(table);
    for (const auto& c : cases) {
      // Every 16-bit path: the flat deinterleaved kernel (constant and ramp forms), the stereo
      // interleaver and the generic one.
      Block in(mono, 8, 8), out(mono, 8, 0, 2);
      for (int k = 0; k < 8; ++k) in.Data()[k] = c.x;
      build.ApplyGainNInt16(&in.buffer, &out.buffer, VxRamp(1.0f, 1.0f));
      for (int k = 0; k < 8; ++k) EXPECT_EQ(c.expected, out.I16()[k]) << build.pszName << " flat x=" << c.x;
      // Over 8 frames this ramp reaches gain 1 at frame 7, which must match the constant result,
      // and has gain 0.125 at frame 0. For x = 0.5 frame 0 is 0.0625 × 32767 = 2047.9, hence 2047.
      build.ApplyGainNInt16(&in.buffer, &out.buffer, VxRamp(0.0f, 1.0f));
      EXPECT_EQ(c.expected, out.I16()[7]) << build.pszName << " ramp x=" << c.x;
      EXPECT_EQ(RefInt16((double)c.x * 0.125), out.I16()[0]) << build.pszName << " ramp x=" << c.x;

      Block sin(stereo, 8, 8), sout(stereo, 8, 0, 2);
      // 8 frames of 2 channels, all with the same value, so this test checks conversion alone;
      // slot order is left to InterleaveOrders.
      for (int k = 0; k < 16; ++k) sin.Data()[k] = c.x;
      table[1][1][1](&sin.buffer, &sout.buffer, VxRamp(1.0f, 1.0f));
      for (int k = 0; k < 16; ++k) EXPECT_EQ(c.expected, sout.I16()[k]) << build.pszName << " stereo x=" << c.x;
      VxChannelConfig anon;
      anon.SetAnonymous(2);
      // Relabelling the same buffers as anonymous keeps two channels, so the sample layout still
      // fits while the configuration now matches the generic entry, table[4][4].
      sin.buffer.channelConfig = anon;
      sout.buffer.channelConfig = anon;
      table[4][4][1](&sin.buffer, &sout.buffer, VxRamp(1.0f, 1.0f));
      for (int k = 0; k < 16; ++k) EXPECT_EQ(c.expected, sout.I16()[k]) << build.pszName << " generic x=" << c.x;
      EXPECT_TRUE(out.GuardsIntact() && sout.GuardsIntact());
    }
  }
}

// Interleaving through the dispatching entry point: each output slot against the input channel
// the standard order puts there, with the ramp; silent slots are 0.
TEST_F(VxMixerGainTest, InterleaveOrders) {
  VxChannelConfig anon4;
  anon4.SetAnonymous(4);
  VxChannelConfig anon1;
  anon1.SetAnonymous(1);
  // The pipeline keeps the LFE last, while the interleaved order puts it after the front channels.
  // So 5.1 takes pipeline channel 5 in slot 3 and 7.1 takes channel 7 there. When 5.1 goes into
  // 7.1 the LFE still comes from the input's own last channel, 5, and the two extra slots are
  // silent.
  const struct {
    const char* pszName;
    VxChannelConfig in, out;
    std::vector<int> slots;  // pipeline channel of each output slot, −1 silent
  } cases[] = {
      {"5.1 into 5.1", VxChannelConfig::Standard(0x60F), VxChannelConfig::Standard(0x60F), {0, 1, 2, 5, 3, 4}},
      {"5.1 into 7.1", VxChannelConfig::Standard(0x60F), VxChannelConfig::Standard(0x63F), {0, 1, 2, 5, 3, 4, -1, -1}},
      {"7.1 into 7.1", VxChannelConfig::Standard(0x63F), VxChannelConfig::Standard(0x63F), {0, 1, 2, 7, 3, 4, 5, 6}},
      {"stereo into 5.1", VxChannelConfig::Standard(0x3), VxChannelConfig::Standard(0x60F), {0, 1, -1, -1, -1, -1}},
      {"stereo into 7.1", VxChannelConfig::Standard(0x3), VxChannelConfig::Standard(0x63F), {0, 1, -1, -1, -1, -1, -1, -1}},
      {"stereo into stereo", VxChannelConfig::Standard(0x3), VxChannelConfig::Standard(0x3), {0, 1}},
      {"stereo into 4 anonymous", VxChannelConfig::Standard(0x3), anon4, {0, 1, -1, -1}},
      {"0x60B generic", VxChannelConfig::Standard(0x60B), VxChannelConfig::Standard(0x60B), {0, 1, 4, 2, 3}},
      {"mono kernel", VxChannelConfig::Standard(0x4), VxChannelConfig::Standard(0x4), {0}},
      {"mono generic", anon1, anon1, {0}},
      // One front side only: the LFE is standard channel 2 (L C LFE BL → pipeline L C BL LFE).
      {"0x1D generic", VxChannelConfig::Standard(0x1D), VxChannelConfig::Standard(0x1D), {0, 1, 3, 2}},
  };
  const VxUInt16 kFrames = 16;
  for (const auto& c : cases) {
    Block in(c.in, kFrames, kFrames), out(c.out, kFrames, 5);
    const std::vector<float> noise = Noise((size_t)c.in.uNumChannels * kFrames, 11);
    std::copy(noise.begin(), noise.end(), in.Data());
    const VxRamp ramp(0.5f, 1.0f);
    VxMixer::ApplyGainAndInterleave(&in.buffer, &out.buffer, ramp, false);
    const VxUInt32 uOut = c.out.uNumChannels;
    // Fatal on mismatch, because the loop below indexes slots by output channel.
    ASSERT_EQ(uOut, c.slots.size()) << c.pszName;
    for (VxUInt32 k = 0; k < kFrames; ++k)
      for (VxUInt32 j = 0; j < uOut; ++j) {
        // The gain depends on the frame only, so all slots of a frame share it: 0.53125 at frame
        // 0, 1.0 at frame 15.
        const double expected = c.slots[j] < 0 ? 0.0 : in.Channel(c.slots[j])[k] * RampGain(0.5, 1.0, kFrames, k);
        ASSERT_NEAR(expected, out.Data()[k * uOut + j], 2e-6) << c.pszName << " frame " << k << " slot " << j;
      }
    EXPECT_EQ(5, out.buffer.uValidFrames) << c.pszName;
    EXPECT_TRUE(out.GuardsIntact()) << c.pszName;
  }
}

// Every specialised table entry gives the generic kernel's frames, float and 16-bit, in both builds.
TEST_F(VxMixerGainTest, SpecialisedKernelsMatchTheGenericOne) {
  // Listed in preset order, so i and o index both this array and the table.
  const VxUInt32 masks[] = {0x4, 0x3, 0x60F, 0x63F};
  const VxUInt16 kFrames = 64;
  for (const auto& build : Builds()) {
    VxApplyGainFunc table[5][5][2];
    build.FillGainTable(table);
    for (VxUInt32 i = 0; i < 4; ++i)
      for (VxUInt32 o = i; o < 4; ++o) {
        if (i == 0 && o != 0) continue;  // mono is not among the specialised up-mixes
        const VxChannelConfig cin = VxChannelConfig::Standard(masks[i]), cout = VxChannelConfig::Standard(masks[o]);
        for (int bInt16 = 0; bInt16 < 2; ++bInt16) {
          // Both outputs have room for float samples even in the 16-bit pass, which fills only
          // half of it. The reference in b comes from the scalar generic kernel for either build.
          Block in(cin, kFrames, kFrames), a(cout, kFrames, 0), b(cout, kFrames, 0);
          const std::vector<float> noise = Noise((size_t)cin.uNumChannels * kFrames, 3 + i, 1.2f);
          std::copy(noise.begin(), noise.end(), in.Data());
          const VxRamp ramp(0.3f, 0.8f);
          table[i][o][bInt16](&in.buffer, &a.buffer, ramp);
          if (bInt16)
            VX::DspScalar::ApplyGainAndInterleaveXYInt16(&in.buffer, &b.buffer, ramp);
          else
            VX::DspScalar::ApplyGainAndInterleaveXY(&in.buffer, &b.buffer, ramp);
          const size_t uSamples = (size_t)kFrames * cout.uNumChannels;
          if (i == 0 && o == 0) {
            // Mono: one channel either way.
          }
          for (size_t s = 0; s < uSamples; ++s) {
            // Truncation can turn a tiny float difference into a whole step, as with 99.9999 and
            // 100.0001 giving 99 and 100, so 16-bit results may differ by 1.
            if (bInt16)
              ASSERT_LE(std::abs(a.I16()[s] - b.I16()[s]), 1) << build.pszName << " " << i << "→" << o << " sample " << s;
            else
              ASSERT_NEAR(a.Data()[s], b.Data()[s], 1e-6) << build.pszName << " " << i << "→" << o << " sample " << s;
          }
        }
      }
  }
}

TEST_F(VxMixerGainTest, SixteenBitDeinterleavedIsOneFlatRunPerChannel) {
  const VxChannelConfig config = VxChannelConfig::Standard(0x3);
  const VxUInt16 kFrames = 32;
  for (const auto& build : Builds()) {
    Block in(config, kFrames, kFrames), out(config, kFrames, 0, 2);
    const std::vector<float> noise = Noise(2 * kFrames, 5);
    std::copy(noise.begin(), noise.end(), in.Data());
    build.ApplyGainNInt16(&in.buffer, &out.buffer, VxRamp(1.0f, 0.5f));
    // Channel ch starts at sample ch × 32 with no gap between channels, and the ramp starts over
    // for each: its first frame has gain 0.984375, its last 0.5.
    for (VxUInt32 ch = 0; ch < 2; ++ch)
      for (VxUInt32 k = 0; k < kFrames; ++k)
        ASSERT_LE(std::abs(RefInt16(in.Channel(ch)[k] * RampGain(1.0, 0.5, kFrames, k)) - out.I16()[ch * kFrames + k]), 1)
            << build.pszName << " " << ch << " " << k;
    EXPECT_TRUE(out.GuardsIntact());
  }
}

TEST_F(VxMixerGainTest, VectorAndScalarBuildsAgree) {
  const VxChannelConfig config = VxChannelConfig::Standard(0x63F);
  const VxUInt16 kFrames = 1024;
  Block in(config, kFrames, kFrames), a(config, kFrames, 0), b(config, kFrames, 0);
  const std::vector<float> noise = Noise(8 * kFrames, 99);
  std::copy(noise.begin(), noise.end(), in.Data());
  const VxRamp ramp(0.1f, 0.95f);
  VX::DspSimd::ApplyGainN_V4F32(&in.buffer, &a.buffer, ramp);
  VX::DspScalar::ApplyGainN_V4F32(&in.buffer, &b.buffer, ramp);
  // A few ulp of the unit-range samples (fused and unfused ramp set-up).
  EXPECT_LE(dsptest::MaxAbsDiff(a.Data(), b.Data(), 8 * kFrames), 4 * 1.1920929e-7);
  // Reuses a and b: the interleaved result has the same 8 × 1024 samples as the deinterleaved one
  // and overwrites it.
  VX::DspSimd::ApplyGainAndInterleave71_V4F32(&in.buffer, &a.buffer, ramp);
  VX::DspScalar::ApplyGainAndInterleave71_V4F32(&in.buffer, &b.buffer, ramp);
  EXPECT_LE(dsptest::MaxAbsDiff(a.Data(), b.Data(), 8 * kFrames), 4 * 1.1920929e-7);
}

// Preconditions go to the assert hook; nothing outside the buffers is touched.
TEST_F(VxMixerGainTest, BrokenPreconditionsAreReportedAndStayInsideTheBuffers) {
  const VxChannelConfig stereo = VxChannelConfig::Standard(0x3), six = VxChannelConfig::Standard(0x60F);
  {
    // Each case has its own scope and recorder, so the counts expected below belong to that case
    // alone.
    vxtest::AssertRecorder rec;
    Block in(six, 16, 16), out(stereo, 16, 0);
    VxMixer::ApplyGainAndInterleave(&in.buffer, &out.buffer, VxRamp(), false);  // more input than output channels
    EXPECT_GE(rec.Count(), 1u);
    EXPECT_TRUE(out.GuardsIntact());
    for (size_t i = 0; i < out.uFloats; ++i) EXPECT_EQ(0.0f, out.Data()[i]);
  }
  {
    vxtest::AssertRecorder rec;
    Block in(VxChannelConfig::Standard(0x4), 12, 12), out(VxChannelConfig::Standard(0x4), 12, 0);  // not a multiple of 8
    // An input of 1.0 makes each output sample the gain itself: 1/12 at frame 0 up to 1 at frame
    // 11. The odd length is reported, yet the frames past the last group of 8 must still be
    // processed.
    for (int k = 0; k < 12; ++k) in.Data()[k] = 1.0f;
    VxMixer::ApplyGainAndInterleave(&in.buffer, &out.buffer, VxRamp(0.0f, 1.0f), false);
    EXPECT_GE(rec.Count(), 1u);
    EXPECT_TRUE(out.GuardsIntact());
    for (VxUInt32 k = 0; k < 12; ++k) EXPECT_NEAR(RampGain(0, 1, 12, k), out.Data()[k], 1e-6);  // still the law
  }
  {
    vxtest::AssertRecorder rec;
    Block in(stereo, 64, 64), out(stereo, 32, 0);  // output smaller than the input
    // Both entry points are tried on the short output, and at least two reports are expected in
    // all. Only the guards are checked, not what the output holds.
    VxMixer::ApplyGainAndInterleave(&in.buffer, &out.buffer, VxRamp(), true);
    VxMixer::ApplyGain(&in.buffer, &out.buffer, VxRamp(), false);
    EXPECT_GE(rec.Count(), 2u);
    EXPECT_TRUE(out.GuardsIntact());
  }
  {
    vxtest::AssertRecorder rec;
    Block in(stereo, 16, 16), out(six, 16, 0);
    // Stereo into 5.1 is a valid pair for ApplyGainAndInterleave, as InterleaveOrders shows, but
    // ApplyGain wants the same configuration on both sides. The report is matched by its text, so
    // renaming channelConfig in that assert would fail this test.
    VxMixer::ApplyGain(&in.buffer, &out.buffer, VxRamp(), false);  // mismatched configurations
    EXPECT_TRUE(rec.Saw("channelConfig"));
    EXPECT_TRUE(out.GuardsIntact());
  }
}

}  // namespace
