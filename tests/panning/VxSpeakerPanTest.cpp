// The panning helpers: direct speaker assignment and speaker-angle validation (the ambisonic
// helpers are tested in VxAmbisonicsTest.cpp).
#include <gtest/gtest.h>

#include <cmath>

#include "panning/VxSpeakerPan.h"
#include "support/AssertRecorder.h"


TEST(VxSpeakerPanDirect, AssignsEachInputToItsSpeaker) {
  // Stereo (0x3) into 5.1 (0x3F): L→L, R→R; rows padded to 8 floats.
  VxReal32 m[2 * 8];
  CVxSpeakerPan::GetSpeakerVolumesDirect(VxChannelConfig(2, 0x3), VxChannelConfig(6, 0x3F), 100.0f, m);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 6; ++c) EXPECT_EQ(r == c ? 1.0f : 0.0f, m[r * 8 + c]);
  // A mono source (centre, 0x4) on stereo has no centre speaker: it is shared equally by left
  // and right at constant power.
  VxReal32 m2[4];
  CVxSpeakerPan::GetSpeakerVolumesDirect(VxChannelConfig(1, 0x4), VxChannelConfig(2, 0x3), 0.0f, m2);
  EXPECT_FLOAT_EQ((VxReal32)std::sqrt(0.5), m2[0]);
  EXPECT_FLOAT_EQ((VxReal32)std::sqrt(0.5), m2[1]);
}

TEST(VxSpeakerPanDirect, BackToSideRewritesLoneBackOrSidePairs) {
  const struct {
    VxUInt32 in, out;
  } kCases[] = {{0x3F, 0x60F}, {0x63F, 0x63F}, {0x60F, 0x60F}, {0x7, 0x7}, {0x1F, 0x60F}};
  for (const auto& c : kCases) EXPECT_EQ(c.out, VX::BackToSideChannels(c.in)) << std::hex << c.in;
}

// One angle per speaker pair: the centre and the LFE have none.
TEST(VxSpeakerPanAngles, AnglesPerLayout) {
  const struct {
    VxUInt32 mask, angles;
  } kCases[] = {{0x63F, 3}, {0x3, 1}, {0x7, 1}, {0x33, 2}, {0x60F, 2}, {0x4, 0}, {0x8, 0}};
  for (const auto& c : kCases) EXPECT_EQ(c.angles, VX::GetNumberOfAnglesForConfig(c.mask)) << std::hex << c.mask;
}

TEST(VxSpeakerPanAngles, ValidatesOrderRangeAndGaps) {
  const struct {
    std::vector<VxReal32> angles;
    VXRESULT result;
    VxReal32 minGap;
  } kCases[] = {
      {{30.0f, 110.0f}, VX_Success, 30.0f},   // gaps 30, 80, 140
      {{45.0f}, VX_Success, 45.0f},           // gaps 45, 270
      {{90.0f, 120.0f}, VX_Fail, 0},          // first not below 90
      {{30.0f, 30.0f}, VX_Fail, 0},           // not increasing
      {{30.0f, 180.0f}, VX_Fail, 0},          // not below 180
      {{3.0f, 110.0f}, VX_InvalidParameter, 0},
      {{30.0f, 178.0f}, VX_InvalidParameter, 0},  // back gap 4
  };
  for (const auto& c : kCases) {
    VxReal32 fGap = -1.0f;
    EXPECT_EQ(c.result, CVxSpeakerPan::ValidateSpeakerAngles(c.angles.data(), (VxUInt32)c.angles.size(), &fGap));
    if (c.result == VX_Success) {
      EXPECT_FLOAT_EQ(c.minGap, fGap);
    }
  }
  vxtest::AssertRecorder rec;
  EXPECT_EQ(VX_InvalidParameter, CVxSpeakerPan::ValidateSpeakerAngles(nullptr, 0));
  EXPECT_TRUE(rec.Saw("in_uNumAngles > 0"));
}
