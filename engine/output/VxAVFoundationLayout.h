// Channel layouts of the AVAudioEngine sink: translation between the platform's channel layouts
// (a layout tag, a channel bitmap or labelled channel descriptions) and VxChannelConfig, over one
// table of twelve supported layouts, with the platform buffer each engine channel goes to.
// Plain functions over static tables: no allocation, no lock, any thread. The boolean functions
// print their reason through the platform debug output when they fail; their outputs may then be
// partly written and are not to be used.
#pragma once

#include "base/VxChannelConfig.h"
#include "base/VxTypes.h"
#include "platform/apple/CoreAudioTypes.h"

namespace VX {
namespace AVFoundation {

// Entry i: the platform buffer (channel of the platform layout) that receives engine channel i,
// the engine channels of a standard configuration counted in increasing speaker-bit order (the
// LFE in its bit position). Only the first uNumChannels entries mean anything.
struct ChannelMapping {
  static constexpr VxUInt32 kMaxChannels = 12;
  VxUInt8 channels[kMaxChannels];
};

// Speaker bit of each Core Audio channel label 0..54 (0: none).
struct ChannelLabelMap {
  static constexpr VxUInt32 kNumLabels = 55;
  VxUInt32 bits[kNumLabels];
  ChannelLabelMap();
};
extern const ChannelLabelMap s_ChannelLabelMap;

struct TagMapping {
  VXAPPLE::AudioChannelLayoutTag tag;
  VxUInt32 config;  // VxChannelConfig as its word
  ChannelMapping mapping;
};
static_assert(sizeof(TagMapping) == 20, "20-byte table entries");
constexpr VxUInt32 kNumTagMappings = 12;
extern const TagMapping s_tagMappings[kNumTagMappings];

// By the layout's tag: its descriptions, its bitmap, or the table entry of that tag.
bool GetChannelConfigFromChannelLayout(const VXAPPLE::AudioChannelLayout& in_layout, VxChannelConfig& out_config,
                                       ChannelMapping& out_mapping);
bool GetMappingFromTag(VXAPPLE::AudioChannelLayoutTag in_tag, VxChannelConfig& out_config, ChannelMapping& out_mapping);
bool GetMappingFromBitmask(VXAPPLE::AudioChannelBitmap in_bitmap, VxChannelConfig& out_config,
                           ChannelMapping& out_mapping);
// The first table entry of that speaker mask; false (no message) when none.
bool GetChannelMappingFromChannelMask(VxUInt32 in_uMask, ChannelMapping& out_mapping);
bool GetMappingFromChannelDescriptions(const VXAPPLE::AudioChannelLayout& in_layout, VxChannelConfig& out_config,
                                       ChannelMapping& out_mapping);
// Bytes to give WriteChannelLayoutFromChannelConfig: a header and one description.
VxUInt32 GetChannelLayoutSize(VxChannelConfig in_config);
// Zero-fills GetChannelLayoutSize bytes and writes the layout's tag (ambisonics, a table layout,
// or, for a mask the table lacks, the bitmap form after an assertion).
void WriteChannelLayoutFromChannelConfig(VxChannelConfig in_config, VXAPPLE::AudioChannelLayout* out_layout);

}  // namespace AVFoundation
}  // namespace VX
