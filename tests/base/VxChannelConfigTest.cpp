/*
 * Checks a channel configuration as three fields, channel count, type and speaker mask, that pack
 * into one 32-bit word and back. The setters, comparison, validity and speaker removal are mostly
 * judged through that word, built by hand with Word() so the expected value does not depend on the
 * code under test. Deserialize also serves to build field combinations that the setters used here
 * do not produce.
 */
#include <gtest/gtest.h>

#include <bitset>

#include "base/VxChannelConfig.h"
#include "support/AssertRecorder.h"

namespace {
// The word layout, assembled by hand: channels in bits 0..7, type in 8..11, mask in 12..31.
VxUInt32 Word(VxUInt32 channels, VxUInt32 type, VxUInt32 mask) { return channels | (type << 8) | (mask << 12); }
}  // namespace

TEST(VxChannelConfig, SettersGiveTheirWords) {
  VxChannelConfig cfg;
  EXPECT_EQ(0u, cfg.Serialize());

  cfg.SetStandard(0x3);
  EXPECT_EQ(2u, cfg.uNumChannels);
  EXPECT_EQ(VX_ChannelConfigType_Standard, cfg.eConfigType);
  EXPECT_EQ(0x3u, cfg.uChannelMask);
  // 2 channels, type 1 shifted by 8 and mask 0x3 shifted by 12: 0x2 | 0x100 | 0x3000.
  EXPECT_EQ(0x3102u, cfg.Serialize());

  cfg.SetAmbisonic(4);
  // The same object is reused on purpose: the mask 0x3 from the previous setter must be gone,
  // leaving 4 | (2 << 8).
  EXPECT_EQ(0x204u, cfg.Serialize());
  cfg.SetObject();
  EXPECT_EQ(0x300u, cfg.Serialize());
  cfg.SetAnonymous(6);
  EXPECT_EQ(Word(6, 0, 0), cfg.Serialize());
  cfg.Clear();
  EXPECT_EQ(0u, cfg.Serialize());

  const VxUInt32 masks[] = {VX_SPEAKER_SETUP_1_0_CENTER, VX_SPEAKER_SETUP_5, VX_SPEAKER_SETUP_7,
                            VX_SPEAKER_SETUP_DEFAULT_PLANE, 0xFFFFF};
  for (VxUInt32 mask : masks) {
    const VxChannelConfig s = VxChannelConfig::Standard(mask);
    // The channel count is the number of speakers in the mask, counted here independently. The
    // last mask sets all 20 bits, so n is 20.
    const VxUInt32 n = static_cast<VxUInt32>(std::bitset<32>(mask).count());
    EXPECT_EQ(Word(n, 1, mask), s.Serialize()) << std::hex << mask;
    EXPECT_EQ(n, VxChannelConfig::ChannelMaskToNumChannels(mask));
  }
}

TEST(VxChannelConfig, SerializeRoundTrip) {
  const VxUInt32 words[] = {0x3102u, 0x204u, 0x300u, Word(255, 1, 0xFFFFF), Word(1, 0, 0)};
  for (VxUInt32 w : words) {
    VxChannelConfig cfg;
    cfg.Deserialize(w);
    EXPECT_EQ(w, cfg.Serialize()) << std::hex << w;
    EXPECT_EQ(w & 0xFF, cfg.uNumChannels);
    EXPECT_EQ((w >> 8) & 0xF, cfg.eConfigType);
    EXPECT_EQ(w >> 12, cfg.uChannelMask);
  }
}

// Two configurations are equal exactly when every field is: words that differ in any one bit of
// any field (its lowest and its highest) compare unequal, both ways round.
TEST(VxChannelConfig, EqualExactlyWhenEveryFieldIs) {
  const VxUInt32 words[] = {Word(0, 0, 0),       Word(1, 0, 0),     Word(128, 0, 0), Word(0, 1, 0), Word(0, 8, 0),
                            Word(0, 0, 1),       Word(0, 0, 0x80000), Word(2, 1, 0x3), Word(6, 1, 0x3F),
                            Word(255, 15, 0xFFFFF)};
  for (VxUInt32 a : words) {
    for (VxUInt32 b : words) {
      VxChannelConfig ca, cb;
      ca.Deserialize(a);
      cb.Deserialize(b);
      EXPECT_EQ(a == b, ca == cb) << std::hex << a << " " << b;
      EXPECT_EQ(a != b, ca != cb) << std::hex << a << " " << b;
    }
  }
  // Configurations made by the setters compare by what they hold, not by how they were made.
  VxChannelConfig set;
  set.SetStandard(0x3);
  // A nonzero mask whose bit count matches the channel count makes the constructor choose the
  // standard type.
  EXPECT_TRUE(set == VxChannelConfig(2, 0x3));
  EXPECT_FALSE(set == VxChannelConfig::Standard(0x7));
  VxChannelConfig anon;
  anon.SetAnonymous(2);
  // Both have two channels, but type and mask differ, so the count alone does not make them equal.
  EXPECT_FALSE(set == anon);
}

TEST(VxChannelConfig, Validity) {
  struct Case {
    VxUInt32 word;
    bool valid;
  } const cases[] = {
      {Word(0, 3, 0), true},   // objects carry no channels of their own
      {Word(0, 0, 0), false},  // anonymous without channels
      {Word(0, 1, 0), false},
      {Word(0, 2, 0), false},
      {Word(1, 0, 0), true},
      {Word(4, 2, 0), true},
      {Word(2, 1, 3), true},
      {Word(2, 4, 0), false},  // unknown type
      {Word(2, 15, 0), false},
  };
  for (const Case& c : cases) {
    VxChannelConfig cfg;
    // Loading the raw word is what allows the unknown types 4 and 15 to be tested. Both have two
    // channels, so it is the type that makes them invalid.
    cfg.Deserialize(c.word);
    EXPECT_EQ(c.valid, cfg.IsValid()) << std::hex << c.word;
  }
}

TEST(VxChannelConfig, StandardOrAnonymousConstructor) {
  const VxChannelConfig stereo(2, VX_SPEAKER_SETUP_STEREO);
  EXPECT_EQ(0x3102u, stereo.Serialize());
  // With a zero mask the count is taken as given and the type is anonymous.
  const VxChannelConfig anon(3, 0);
  EXPECT_EQ(Word(3, 0, 0), anon.Serialize());

  vxtest::AssertRecorder rec;
  VxChannelConfig bad;
  // A nonzero mask that disagrees with the count fits neither form, so it asserts. The resulting
  // configuration is not checked.
  bad.SetStandardOrAnonymous(3, VX_SPEAKER_SETUP_STEREO);  // mask has 2 bits, not 3
  EXPECT_TRUE(rec.Saw("in_uChannelMask == 0"));
}

TEST(VxChannelConfig, CenterAndLfe) {
  const VxChannelConfig c51 = VxChannelConfig::Standard(VX_SPEAKER_SETUP_5 | VX_SPEAKER_LOW_FREQUENCY);
  EXPECT_TRUE(c51.HasCenter());
  EXPECT_TRUE(c51.HasLFE());

  // Removal returns a new configuration and must lower the count along with the mask: six channels
  // here, five without the LFE, four without the center.
  const VxChannelConfig noLfe = c51.RemoveLFE();
  EXPECT_EQ(VxChannelConfig::Standard(VX_SPEAKER_SETUP_5), noLfe);
  EXPECT_FALSE(noLfe.HasLFE());
  const VxChannelConfig noCenter = noLfe.RemoveCenter();
  EXPECT_EQ(VxChannelConfig::Standard(VX_SPEAKER_SETUP_4), noCenter);
  EXPECT_EQ(4u, noCenter.uNumChannels);

  // Removing an absent speaker changes nothing.
  EXPECT_EQ(noCenter, noCenter.RemoveCenter());
  EXPECT_EQ(noCenter, noCenter.RemoveLFE());
  VxChannelConfig amb;
  amb.SetAmbisonic(4);
  // An ambisonic configuration has no speaker mask, so there is nothing to remove and its four
  // channels stay.
  EXPECT_EQ(amb, amb.RemoveLFE());

  EXPECT_NE(VxChannelConfig::Standard(0x3), VxChannelConfig(2, 0));
}
