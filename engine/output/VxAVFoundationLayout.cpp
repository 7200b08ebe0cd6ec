#include "output/VxAVFoundationLayout.h"

#include <cstring>

#include "base/VxAssert.h"
#include "base/VxPlatform.h"

using namespace VXAPPLE;

namespace VX {
namespace AVFoundation {

namespace {

constexpr VxUInt32 Word(VxUInt32 in_uChannels, VxUInt32 in_uMask) { return in_uChannels | (1u << 8) | (in_uMask << 12); }

constexpr VxUInt32 FL = 0x1, FR = 0x2, FC = 0x4, LFE = 0x8, BL = 0x10, BR = 0x20, BC = 0x100, SL = 0x200, SR = 0x400,
                   T = 0x800, HFL = 0x1000, HFC = 0x2000, HFR = 0x4000, HBL = 0x8000, HBC = 0x10000, HBR = 0x20000;

}  // namespace

ChannelLabelMap::ChannelLabelMap() : bits{} {
  bits[1] = FL;
  bits[2] = FR;
  bits[3] = FC;
  bits[4] = LFE;
  bits[5] = SL;
  bits[6] = SR;
  bits[9] = BC;
  bits[10] = SL;
  bits[11] = SR;
  bits[12] = T;
  bits[13] = HFL;
  bits[14] = HFC;
  bits[15] = HFR;
  bits[16] = HBL;
  bits[17] = HBC;
  bits[18] = HBR;
  bits[33] = BL;
  bits[34] = BR;
  bits[49] = HFL;
  bits[51] = HFR;
  bits[52] = HBL;
  bits[53] = HBC;
  bits[54] = HBR;
}

const ChannelLabelMap s_ChannelLabelMap;

const TagMapping s_tagMappings[kNumTagMappings] = {
    {0x640001, Word(1, FC), {{0}}},
    {0x650002, Word(2, FL | FR), {{0, 1}}},
    {0x660002, Word(2, FL | FR), {{0, 1}}},
    {0x850003, Word(3, FL | FR | LFE), {{0, 1, 2}}},
    {0x710003, Word(3, FL | FR | FC), {{0, 1, 2}}},
    {0x840004, Word(4, FL | FR | SL | SR), {{0, 1, 2, 3}}},
    {0x790006, Word(6, 0x60F), {{0, 1, 2, 3, 4, 5}}},
    {0xBD0008, Word(8, 0x63F), {{0, 1, 2, 3, 4, 5, 6, 7}}},
    {0xC20008, Word(8, 0x560F), {{0, 1, 2, 3, 4, 5, 6, 7}}},
    {0xC4000A, Word(10, 0x563F), {{0, 1, 2, 3, 6, 7, 4, 5, 8, 9}}},
    {0xC0000C, Word(12, 0x2D63F), {{0, 1, 2, 3, 6, 7, 4, 5, 8, 9, 10, 11}}},
    {0x7B0006, Word(6, 0x60F), {{0, 2, 1, 5, 3, 4}}},
};

bool GetChannelConfigFromChannelLayout(const AudioChannelLayout& in_layout, VxChannelConfig& out_config,
                                       ChannelMapping& out_mapping) {
  out_config.Clear();
  switch (in_layout.mChannelLayoutTag) {
    case kAudioChannelLayoutTag_UseChannelDescriptions:
      return GetMappingFromChannelDescriptions(in_layout, out_config, out_mapping);
    case kAudioChannelLayoutTag_UseChannelBitmap:
      return GetMappingFromBitmask(in_layout.mChannelBitmap, out_config, out_mapping);
    default:
      return GetMappingFromTag(in_layout.mChannelLayoutTag, out_config, out_mapping);
  }
}

bool GetMappingFromTag(AudioChannelLayoutTag in_tag, VxChannelConfig& out_config, ChannelMapping& out_mapping) {
  for (const TagMapping& m : s_tagMappings) {
    if (m.tag != in_tag) continue;
    out_config.Deserialize(m.config);
    std::memcpy(out_mapping.channels, m.mapping.channels, sizeof(out_mapping.channels));
    return true;
  }
  VXPLATFORM::OutputDebugMsgV("VX Sink: Could not find suitable channel config equivalent for channel layout tag 0x%x.\n",
                              (unsigned)in_tag);
  return false;
}

bool GetMappingFromBitmask(AudioChannelBitmap in_bitmap, VxChannelConfig& out_config, ChannelMapping& out_mapping) {
  if (GetChannelMappingFromChannelMask(in_bitmap, out_mapping)) {
    out_config.SetStandard(in_bitmap);
    return true;
  }
  VXPLATFORM::OutputDebugMsgV("VX Sink: Could not find suitable channel config matching bitmask 0x%x.\n",
                              (unsigned)in_bitmap);
  return false;
}

bool GetChannelMappingFromChannelMask(VxUInt32 in_uMask, ChannelMapping& out_mapping) {
  for (const TagMapping& m : s_tagMappings) {
    VxChannelConfig config;
    config.Deserialize(m.config);
    if (config.uChannelMask != in_uMask) continue;
    std::memcpy(out_mapping.channels, m.mapping.channels, sizeof(out_mapping.channels));
    return true;
  }
  return false;
}

bool GetMappingFromChannelDescriptions(const AudioChannelLayout& in_layout, VxChannelConfig& out_config,
                                       ChannelMapping& out_mapping) {
  const VxUInt32 uDescriptions = in_layout.mNumberChannelDescriptions;
  const VxUInt32 uNumChannels = uDescriptions & 0xFF;
  VxUInt32 uMask = 0;
  // The description whose label gives each speaker bit (bits up to HBR, 18 of them).
  VxUInt32 aIndexOfBit[18] = {};
  for (VxUInt32 i = 0; i < uDescriptions; ++i) {
    const AudioChannelLabel label = in_layout.mChannelDescriptions[i].mChannelLabel;
    if (label == kAudioChannelLabel_Unused || label == kAudioChannelLabel_Unknown) continue;
    const VxUInt32 uBit = label < ChannelLabelMap::kNumLabels ? s_ChannelLabelMap.bits[label] : 0;
    if (uBit == 0) {
      VXPLATFORM::OutputDebugMsgV("VX Sink: AudioChannelLayout Channel #%d has no suitable mapping for label 0x%x\n",
                                  (int)i, (unsigned)label);
      return false;
    }
    if (uMask & uBit) {
      VXPLATFORM::OutputDebugMsgV("VX Sink: AudioChannelLayout Channel #%d has duplicate label 0x%x\n", (int)i,
                                  (unsigned)label);
      return false;
    }
    uMask |= uBit;
    aIndexOfBit[__builtin_ctz(uBit)] = i;
    // The mapping holds 12 entries: a longer layout can only end unsupported below.
    if (i < ChannelMapping::kMaxChannels) out_mapping.channels[i] = 0;
  }
  out_config.uNumChannels = uNumChannels;
  out_config.eConfigType = VX_ChannelConfigType_Standard;
  out_config.uChannelMask = 0;
  for (const TagMapping& m : s_tagMappings) {
    VxChannelConfig config;
    config.Deserialize(m.config);
    if (config.uChannelMask != uMask) continue;
    VxUInt32 uCount = 0;
    for (VxUInt32 b = 0; b < 18; ++b) {
      if (!(uMask & (1u << b))) continue;
      // Table masks have at most 12 bits, so f stays inside the mapping.
      const VxUInt32 f = (VxUInt32)__builtin_popcount(uMask & ((1u << b) - 1));
      out_mapping.channels[f] = (VxUInt8)aIndexOfBit[b];
      ++uCount;
    }
    if (uCount == uNumChannels) {
      out_config.uChannelMask = uMask & VX_CHANNEL_MASK_MAX;
      return true;
    }
  }
  VXPLATFORM::OutputDebugMsgV("VX Sink: AudioChannelLayout with %d descriptions results in unsupported channel mask 0x%x.\n",
                              (int)uNumChannels, (unsigned)uMask);
  return false;
}

VxUInt32 GetChannelLayoutSize(VxChannelConfig /*in_config*/) { return 32; }

void WriteChannelLayoutFromChannelConfig(VxChannelConfig in_config, AudioChannelLayout* out_layout) {
  std::memset(out_layout, 0, 32);
  if (in_config.eConfigType == VX_ChannelConfigType_Ambisonic) {
    out_layout->mChannelLayoutTag = kAudioChannelLayoutTag_HOA_ACN_SN3D + in_config.uNumChannels;
    return;
  }
  VX_ASSERT(in_config.eConfigType == VX_ChannelConfigType_Standard && "cfg.eConfigType == VX_ChannelConfigType_Standard");
  for (const TagMapping& m : s_tagMappings) {
    VxChannelConfig config;
    config.Deserialize(m.config);
    if (config.uChannelMask == in_config.uChannelMask) {
      out_layout->mChannelLayoutTag = m.tag;
      return;
    }
  }
  VX_ASSERT(!"Cannot convert unsupported channel config to channel layout!");
  out_layout->mChannelLayoutTag = kAudioChannelLayoutTag_UseChannelBitmap;
  out_layout->mChannelBitmap = in_config.uChannelMask;
}

}  // namespace AVFoundation
}  // namespace VX
