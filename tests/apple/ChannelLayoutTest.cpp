// Channel layouts of the AVAudioEngine sink: the twelve-row table by tag, bitmaps, labelled
// descriptions (with their failures and messages), and the layouts written for configurations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "output/VxAVFoundationLayout.h"
#include "support/AssertRecorder.h"

using namespace VXAPPLE;
using namespace VX::AVFoundation;

namespace {

// A layout of labelled descriptions, with room for all of them.
std::vector<std::uint8_t> Descriptions(const std::vector<AudioChannelLabel>& in_labels) {
  std::vector<std::uint8_t> bytes(AudioChannelLayoutSize((std::uint32_t)in_labels.size() + 1), 0);
  auto* l = reinterpret_cast<AudioChannelLayout*>(bytes.data());
  l->mChannelLayoutTag = kAudioChannelLayoutTag_UseChannelDescriptions;
  l->mNumberChannelDescriptions = (std::uint32_t)in_labels.size();
  for (size_t i = 0; i < in_labels.size(); ++i) l->mChannelDescriptions[i].mChannelLabel = in_labels[i];
  return bytes;
}
const AudioChannelLayout& AsLayout(const std::vector<std::uint8_t>& in_b) {
  return *reinterpret_cast<const AudioChannelLayout*>(in_b.data());
}
std::vector<int> Mapping(const ChannelMapping& in_m, VxUInt32 in_n) {
  return std::vector<int>(in_m.channels, in_m.channels + in_n);
}

TEST(ChannelLayout, TheTwelveTableRowsByTag) {
  struct Row {
    AudioChannelLayoutTag tag;
    VxUInt32 channels, mask;
    std::vector<int> mapping;
  };
  const Row rows[] = {
      {0x640001, 1, 0x4, {0}},
      {0x650002, 2, 0x3, {0, 1}},
      {0x660002, 2, 0x3, {0, 1}},
      {0x850003, 3, 0xB, {0, 1, 2}},
      {0x710003, 3, 0x7, {0, 1, 2}},
      {0x840004, 4, 0x603, {0, 1, 2, 3}},
      {0x790006, 6, 0x60F, {0, 1, 2, 3, 4, 5}},
      {0xBD0008, 8, 0x63F, {0, 1, 2, 3, 4, 5, 6, 7}},
      {0xC20008, 8, 0x560F, {0, 1, 2, 3, 4, 5, 6, 7}},
      {0xC4000A, 10, 0x563F, {0, 1, 2, 3, 6, 7, 4, 5, 8, 9}},
      {0xC0000C, 12, 0x2D63F, {0, 1, 2, 3, 6, 7, 4, 5, 8, 9, 10, 11}},
      {0x7B0006, 6, 0x60F, {0, 2, 1, 5, 3, 4}},  // engine FC to platform buffer 1, the LFE to 5
  };
  for (const Row& r : rows) {
    AudioChannelLayout l{};
    l.mChannelLayoutTag = r.tag;
    VxChannelConfig config;
    ChannelMapping m{};
    ASSERT_TRUE(GetChannelConfigFromChannelLayout(l, config, m)) << std::hex << r.tag;
    EXPECT_EQ(r.channels, config.uNumChannels) << std::hex << r.tag;
    EXPECT_EQ(VX_ChannelConfigType_Standard, config.eConfigType);
    EXPECT_EQ(r.mask, config.uChannelMask) << std::hex << r.tag;
    EXPECT_EQ(r.mapping, Mapping(m, r.channels)) << std::hex << r.tag;
    // No entry addresses a platform buffer beyond the layout's channels, and each buffer once.
    std::vector<int> seen(r.channels, 0);
    for (VxUInt32 i = 0; i < r.channels; ++i) {
      ASSERT_LT(m.channels[i], r.channels);
      ++seen[m.channels[i]];
    }
    EXPECT_EQ(std::vector<int>(r.channels, 1), seen);
    // Bytes beyond the channel count are zero in the table.
    for (VxUInt32 i = r.channels; i < ChannelMapping::kMaxChannels; ++i) EXPECT_EQ(0, m.channels[i]);
  }
}

TEST(ChannelLayout, UnknownTagAndBitmaps) {
  AudioChannelLayout l{};
  l.mChannelLayoutTag = 0x930008;
  VxChannelConfig config;
  ChannelMapping m{};
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(GetChannelConfigFromChannelLayout(l, config, m));
  EXPECT_NE(std::string::npos, ::testing::internal::GetCapturedStderr().find(
                                   "VX Sink: Could not find suitable channel config equivalent for channel layout tag 0x930008.\n"));

  l.mChannelLayoutTag = kAudioChannelLayoutTag_UseChannelBitmap;
  l.mChannelBitmap = 0x60F;
  ASSERT_TRUE(GetChannelConfigFromChannelLayout(l, config, m));
  EXPECT_EQ(VxChannelConfig::Standard(0x60F), config);
  EXPECT_EQ(std::vector<int>({0, 1, 2, 3, 4, 5}), Mapping(m, 6));

  // The first row of a mask wins: 5.1 by bitmap is in the engine's order.
  l.mChannelBitmap = 0x60F;
  ASSERT_TRUE(GetChannelMappingFromChannelMask(0x60F, m));
  EXPECT_EQ(std::vector<int>({0, 1, 2, 3, 4, 5}), Mapping(m, 6));
  EXPECT_FALSE(GetChannelMappingFromChannelMask(0x1F, m));

  l.mChannelBitmap = 0x1F;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(GetChannelConfigFromChannelLayout(l, config, m));
  EXPECT_NE(std::string::npos, ::testing::internal::GetCapturedStderr().find(
                                   "VX Sink: Could not find suitable channel config matching bitmask 0x1f.\n"));
}

TEST(ChannelLayout, LabelledDescriptions) {
  struct Row {
    std::vector<AudioChannelLabel> labels;
    bool ok;
    VxUInt32 mask;
    std::vector<int> mapping;
    const char* message;
  };
  const Row rows[] = {
      {{1, 2, 3, 4, 5, 6}, true, 0x60F, {0, 1, 2, 3, 4, 5}, nullptr},
      {{2, 1}, true, 0x3, {1, 0}, nullptr},
      // L C R Ls Rs LFE by labels: the same mapping as tag 0x7B0006.
      {{1, 3, 2, 5, 6, 4}, true, 0x60F, {0, 2, 1, 5, 3, 4}, nullptr},
      {{3}, true, 0x4, {0}, nullptr},
      // Back labels (33, 34) and sides of the 7.1 row.
      {{1, 2, 3, 4, 33, 34, 10, 11}, true, 0x63F, {0, 1, 2, 3, 4, 5, 6, 7}, nullptr},
      {{1, 2, 7}, false, 0, {}, "VX Sink: AudioChannelLayout Channel #2 has no suitable mapping for label 0x7\n"},
      {{1, 2, 60}, false, 0, {}, "VX Sink: AudioChannelLayout Channel #2 has no suitable mapping for label 0x3c\n"},
      {{1, 1}, false, 0, {}, "VX Sink: AudioChannelLayout Channel #1 has duplicate label 0x1\n"},
      {{1, 2, kAudioChannelLabel_Unknown}, false, 0, {},
       "VX Sink: AudioChannelLayout with 3 descriptions results in unsupported channel mask 0x3.\n"},
      {{1, 2, kAudioChannelLabel_Unused}, false, 0, {},
       "VX Sink: AudioChannelLayout with 3 descriptions results in unsupported channel mask 0x3.\n"},
      {{1, 2, 4, 33, 34}, false, 0, {},
       "VX Sink: AudioChannelLayout with 5 descriptions results in unsupported channel mask 0x3b.\n"},
  };
  for (const Row& r : rows) {
    const std::vector<std::uint8_t> bytes = Descriptions(r.labels);
    VxChannelConfig config;
    ChannelMapping m{};
    ::testing::internal::CaptureStderr();
    const bool ok = GetChannelConfigFromChannelLayout(AsLayout(bytes), config, m);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(r.ok, ok) << r.labels.size() << " labels; " << err;
    if (r.ok) {
      EXPECT_EQ(VxChannelConfig::Standard(r.mask), config);
      EXPECT_EQ(r.mapping, Mapping(m, (VxUInt32)r.labels.size()));
      EXPECT_EQ("", err);
    } else {
      EXPECT_EQ(r.message, err);
    }
  }
}

TEST(ChannelLayout, MoreThanTwelveDescriptionsNeverWritePastTheMapping) {
  // Thirteen distinct labels, then more: the mapping sits between two guards that must stay.
  struct Guarded {
    VxUInt8 before[8];
    ChannelMapping m;
    VxUInt8 after[8];
  } g;
  std::memset(&g, 0xAB, sizeof(g));
  const std::vector<std::uint8_t> bytes = Descriptions({1, 2, 3, 4, 5, 6, 9, 12, 13, 14, 15, 16, 17, 18, 33, 34});
  VxChannelConfig config;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(GetChannelConfigFromChannelLayout(AsLayout(bytes), config, g.m));
  EXPECT_NE(std::string::npos, ::testing::internal::GetCapturedStderr().find("with 16 descriptions results in unsupported"));
  for (VxUInt8 b : g.before) EXPECT_EQ(0xAB, b);
  for (VxUInt8 b : g.after) EXPECT_EQ(0xAB, b);
}

TEST(ChannelLayout, LayoutsWrittenForConfigurations) {
  struct Row {
    VxChannelConfig config;
    AudioChannelLayoutTag tag;
  };
  VxChannelConfig ambi9;
  ambi9.SetAmbisonic(9);
  VxChannelConfig ambi36;
  ambi36.SetAmbisonic(36);
  const Row rows[] = {{VxChannelConfig::Standard(0x3), 0x650002},   {VxChannelConfig::Standard(0x60F), 0x790006},
                      {VxChannelConfig::Standard(0x4), 0x640001},   {VxChannelConfig::Standard(0x2D63F), 0xC0000C},
                      {VxChannelConfig::Standard(0x563F), 0xC4000A}, {ambi9, 0xBE0009},
                      {ambi36, 0xBE0024}};
  for (const Row& r : rows) {
    EXPECT_EQ(32u, GetChannelLayoutSize(r.config));
    std::uint8_t bytes[40];
    std::memset(bytes, 0xCD, sizeof(bytes));
    WriteChannelLayoutFromChannelConfig(r.config, reinterpret_cast<AudioChannelLayout*>(bytes));
    const auto* l = reinterpret_cast<const AudioChannelLayout*>(bytes);
    EXPECT_EQ(r.tag, l->mChannelLayoutTag);
    for (int i = 4; i < 32; ++i) EXPECT_EQ(0, bytes[i]) << i;
    for (int i = 32; i < 40; ++i) EXPECT_EQ(0xCD, bytes[i]) << "wrote past 32 bytes";
  }
  // A mask the table lacks: the assertion, then the bitmap form.
  vxtest::AssertRecorder rec;
  AudioChannelLayout l{};
  WriteChannelLayoutFromChannelConfig(VxChannelConfig::Standard(0x1F), &l);
  EXPECT_TRUE(rec.Saw("Cannot convert unsupported channel config to channel layout!"));
  EXPECT_EQ(kAudioChannelLayoutTag_UseChannelBitmap, l.mChannelLayoutTag);
  EXPECT_EQ(0x1Fu, l.mChannelBitmap);
}

}  // namespace
