// VxChannelConfig: the channel layout of a buffer, voice, bus or device, packed in one 32-bit word
// (channel count, configuration type, speaker mask), which is also its serialised form.
// Plain value type: never allocates, safe on any thread.
#pragma once

#include <cstring>

#include "base/VxAssert.h"
#include "base/VxTypes.h"

// Speaker bits of a standard channel mask.
constexpr VxUInt32 VX_SPEAKER_FRONT_LEFT = 0x1;
constexpr VxUInt32 VX_SPEAKER_FRONT_RIGHT = 0x2;
constexpr VxUInt32 VX_SPEAKER_FRONT_CENTER = 0x4;
constexpr VxUInt32 VX_SPEAKER_LOW_FREQUENCY = 0x8;
constexpr VxUInt32 VX_SPEAKER_BACK_LEFT = 0x10;
constexpr VxUInt32 VX_SPEAKER_BACK_RIGHT = 0x20;
constexpr VxUInt32 VX_SPEAKER_BACK_CENTER = 0x100;
constexpr VxUInt32 VX_SPEAKER_SIDE_LEFT = 0x200;
constexpr VxUInt32 VX_SPEAKER_SIDE_RIGHT = 0x400;

// Named layouts.
constexpr VxUInt32 VX_SPEAKER_SETUP_1_0_CENTER = 0x4;
constexpr VxUInt32 VX_SPEAKER_SETUP_STEREO = 0x3;
constexpr VxUInt32 VX_SPEAKER_SETUP_3STEREO = 0x7;
constexpr VxUInt32 VX_SPEAKER_SETUP_4 = 0x603;
constexpr VxUInt32 VX_SPEAKER_SETUP_5 = 0x607;
constexpr VxUInt32 VX_SPEAKER_SETUP_6 = 0x633;
constexpr VxUInt32 VX_SPEAKER_SETUP_7 = 0x637;
constexpr VxUInt32 VX_SPEAKER_SETUP_DEFAULT_PLANE = 0x63F;

enum VxChannelConfigType : VxUInt32 {
  VX_ChannelConfigType_Anonymous = 0,  // channels without speaker positions
  VX_ChannelConfigType_Standard = 1,   // one channel per speaker bit of the mask
  VX_ChannelConfigType_Ambisonic = 2,
  VX_ChannelConfigType_Objects = 3,    // audio objects; carries no channels of its own
};

constexpr VxUInt32 VX_CHANNEL_MASK_BITS = 20;
constexpr VxUInt32 VX_CHANNEL_MASK_MAX = (1u << VX_CHANNEL_MASK_BITS) - 1;

struct VxChannelConfig {
  // Word layout: bits 0..7 channel count, 8..11 type, 12..31 speaker mask.
  VxUInt32 uNumChannels : 8;
  VxUInt32 eConfigType : 4;
  VxUInt32 uChannelMask : 20;

  VxChannelConfig() : uNumChannels(0), eConfigType(0), uChannelMask(0) {}
  // Standard when the mask is not 0, else anonymous; the mask must be 0 or have one bit a channel.
  VxChannelConfig(VxUInt32 in_uNumChannels, VxUInt32 in_uChannelMask) { SetStandardOrAnonymous(in_uNumChannels, in_uChannelMask); }

  static VxUInt32 ChannelMaskToNumChannels(VxUInt32 in_uChannelMask) {
    return static_cast<VxUInt32>(__builtin_popcount(in_uChannelMask));
  }

  void Clear() {
    uNumChannels = 0;
    eConfigType = 0;
    uChannelMask = 0;
  }

  void SetStandardOrAnonymous(VxUInt32 in_uNumChannels, VxUInt32 in_uChannelMask) {
    VX_ASSERT(in_uChannelMask == 0 || in_uNumChannels == ChannelMaskToNumChannels(in_uChannelMask));
    uNumChannels = in_uNumChannels & 0xFF;
    eConfigType = in_uChannelMask ? VX_ChannelConfigType_Standard : VX_ChannelConfigType_Anonymous;
    uChannelMask = in_uChannelMask & VX_CHANNEL_MASK_MAX;
  }

  void SetAnonymous(VxUInt32 in_uNumChannels) {
    uNumChannels = in_uNumChannels & 0xFF;
    eConfigType = VX_ChannelConfigType_Anonymous;
    uChannelMask = 0;
  }

  void SetStandard(VxUInt32 in_uChannelMask) {
    uNumChannels = ChannelMaskToNumChannels(in_uChannelMask & VX_CHANNEL_MASK_MAX);
    eConfigType = VX_ChannelConfigType_Standard;
    uChannelMask = in_uChannelMask & VX_CHANNEL_MASK_MAX;
  }

  static VxChannelConfig Standard(VxUInt32 in_uChannelMask) {
    VxChannelConfig config;
    config.SetStandard(in_uChannelMask);
    return config;
  }

  void SetAmbisonic(VxUInt32 in_uNumChannels) {
    uNumChannels = in_uNumChannels & 0xFF;
    eConfigType = VX_ChannelConfigType_Ambisonic;
    uChannelMask = 0;
  }

  void SetObject() {
    uNumChannels = 0;
    eConfigType = VX_ChannelConfigType_Objects;
    uChannelMask = 0;
  }

  bool IsValid() const {
    if (eConfigType > VX_ChannelConfigType_Objects) return false;
    return uNumChannels != 0 || eConfigType == VX_ChannelConfigType_Objects;
  }

  bool HasCenter() const { return (uChannelMask & VX_SPEAKER_FRONT_CENTER) != 0; }
  bool HasLFE() const { return (uChannelMask & VX_SPEAKER_LOW_FREQUENCY) != 0; }

  // A copy without the centre speaker (one channel fewer when it was there).
  VxChannelConfig RemoveCenter() const { return RemoveSpeaker(VX_SPEAKER_FRONT_CENTER); }
  // A copy without the LFE speaker (one channel fewer when it was there).
  VxChannelConfig RemoveLFE() const { return RemoveSpeaker(VX_SPEAKER_LOW_FREQUENCY); }

  // The three fields fill the word exactly (no padding bits), so one compare of the words says
  // the same as three of the fields: the voice road compares configurations on every buffer.
  bool operator==(const VxChannelConfig& in_other) const {
    VxUInt32 uThis, uOther;
    std::memcpy(&uThis, this, sizeof(uThis));
    std::memcpy(&uOther, &in_other, sizeof(uOther));
    return uThis == uOther;
  }
  bool operator!=(const VxChannelConfig& in_other) const { return !(*this == in_other); }

  // The serialised word; built explicitly so that it does not depend on the bit-field layout.
  VxUInt32 Serialize() const {
    return static_cast<VxUInt32>(uNumChannels) | (static_cast<VxUInt32>(eConfigType) << 8) |
           (static_cast<VxUInt32>(uChannelMask) << 12);
  }
  void Deserialize(VxUInt32 in_uWord) {
    uNumChannels = in_uWord & 0xFF;
    eConfigType = (in_uWord >> 8) & 0xF;
    uChannelMask = in_uWord >> 12;
  }

 private:
  VxChannelConfig RemoveSpeaker(VxUInt32 in_uSpeaker) const {
    VxChannelConfig config = *this;
    if (config.uChannelMask & in_uSpeaker) {
      config.uChannelMask = config.uChannelMask & ~in_uSpeaker;
      config.uNumChannels = config.uNumChannels - 1;
    }
    return config;
  }
};

static_assert(sizeof(VxChannelConfig) == 4, "VxChannelConfig is one 32-bit word");
