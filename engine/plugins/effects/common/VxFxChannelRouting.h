// How the effects that process a chosen set of speakers (the harmonizer, the pitch shifter) pick
// and visit their channels: the processed configuration an input type gives, the visit in speaker
// order (the LFE, stored last, visited at its bit), and the dry level the other channels receive.
// Nothing here allocates or locks; any thread.
#pragma once

#include "base/VxChannelConfig.h"
#include "base/VxTypes.h"
#include "dsp/VxApplyGain.h"

namespace VX {
namespace FX {

// The speakers an input type selects (type 0, every channel, is handled apart); 0 for a type
// without a mask of its own.
inline VxUInt32 InputTypeSpeakerMask(VxUInt32 in_uInputType) {
  switch (in_uInputType) {
    case 1: return VX_SPEAKER_FRONT_CENTER;
    case 2: return VX_SPEAKER_FRONT_LEFT | VX_SPEAKER_FRONT_RIGHT;
    case 3: return VX_SPEAKER_FRONT_LEFT | VX_SPEAKER_FRONT_RIGHT | VX_SPEAKER_FRONT_CENTER;
    case 4: return VX_SPEAKER_FRONT_LEFT | VX_SPEAKER_FRONT_RIGHT | VX_SPEAKER_SIDE_LEFT | VX_SPEAKER_SIDE_RIGHT;
    case 5:
      return VX_SPEAKER_FRONT_LEFT | VX_SPEAKER_FRONT_RIGHT | VX_SPEAKER_FRONT_CENTER | VX_SPEAKER_SIDE_LEFT |
             VX_SPEAKER_SIDE_RIGHT;
    case 6: return VX_SPEAKER_FRONT_LEFT;
    default: return 0;
  }
}

// The configuration of the processed channels: type 0 takes every channel (less the LFE unless
// in_bProcessLFE); types 1 … in_uMaxType take the speakers of the type that the input has; any
// other type keeps in_previous.
inline VxChannelConfig ComputeProcessedConfig(VxChannelConfig in_input, VxUInt32 in_uInputType, bool in_bProcessLFE,
                                              VxUInt32 in_uMaxType, VxChannelConfig in_previous) {
  if (in_uInputType == 0) return in_bProcessLFE ? in_input : in_input.RemoveLFE();
  if (in_uInputType > in_uMaxType) return in_previous;
  const VxUInt32 uMask =
      in_input.uChannelMask & (InputTypeSpeakerMask(in_uInputType) | (in_bProcessLFE ? VX_SPEAKER_LOW_FREQUENCY : 0u));
  VxChannelConfig out;
  out.SetStandard(uMask);
  return out;
}

// Calls in_fn(channel index, processed) for every channel of in_config in speaker-bit order: the
// LFE (stored last) at its bit, the others in storage order; an anonymous layout in storage order.
// A channel is processed when in_processed is the buffer's own layout or has the channel's bit.
template <class Fn>
void VisitChannelsBySpeaker(VxChannelConfig in_config, VxChannelConfig in_processed, Fn&& in_fn) {
  const VxUInt32 uChannels = in_config.uNumChannels;
  const bool bAll = in_config == in_processed && in_processed.uNumChannels > 0;
  const bool bMasked = in_config.eConfigType == VX_ChannelConfigType_Standard && in_config.uChannelMask != 0;
  VxUInt32 uNext = 0, uVisited = 0;
  for (VxUInt32 k = 0; uVisited < uChannels && k < 32; ++k) {
    const VxUInt32 uBit = 1u << k;
    if (bMasked && !(in_config.uChannelMask & uBit)) continue;
    VxUInt32 uIndex;
    if (bMasked && uBit == VX_SPEAKER_LOW_FREQUENCY)
      uIndex = uChannels - 1;
    else
      uIndex = uNext++;
    const bool bProcessed = in_processed.uNumChannels > 0 && (bAll || (in_processed.uChannelMask & uBit) != 0);
    in_fn(uIndex, bProcessed, uBit);
    ++uVisited;
  }
}

// A channel that only gets the dry level: a ramp across the frame, the constant level, or nothing
// at a constant 1.
inline void ApplyDryLevel(VxReal32* io_pf, VxReal32 in_fPrev, VxReal32 in_fCur, VxUInt32 in_uFrames) {
  if (in_fPrev == in_fCur)
    VX::DSP::ApplyGain(io_pf, in_fCur, in_uFrames);
  else
    VX::DSP::ApplyGainRamp(io_pf, in_fPrev, in_fCur, in_uFrames);
}

// The channels a modulation effect (the tremolo, the flanger) leaves untouched: the LFE (the last
// channel) unless it is processed, and the centre (channel 2) of a configuration with front left,
// right and centre unless it is processed. IsSkippedChannel tells one buffer channel; ReduceConfig
// gives the configuration of the processed ones.
constexpr VxUInt32 kFrontLeftRightCenter = VX_SPEAKER_FRONT_LEFT | VX_SPEAKER_FRONT_RIGHT | VX_SPEAKER_FRONT_CENTER;
inline bool IsSkippedChannel(VxChannelConfig in_config, VxUInt32 in_uChannel, bool in_bProcessCenter,
                             bool in_bProcessLFE) {
  if (!in_bProcessLFE && in_config.HasLFE() && in_uChannel + 1 == in_config.uNumChannels) return true;
  return !in_bProcessCenter && (in_config.uChannelMask & kFrontLeftRightCenter) == kFrontLeftRightCenter &&
         in_uChannel == 2;
}
inline VxChannelConfig ReduceConfig(VxChannelConfig in_config, bool in_bProcessCenter, bool in_bProcessLFE) {
  if (!in_bProcessCenter && (in_config.uChannelMask & kFrontLeftRightCenter) == kFrontLeftRightCenter)
    in_config = in_config.RemoveCenter();
  if (!in_bProcessLFE && in_config.HasLFE()) in_config = in_config.RemoveLFE();
  return in_config;
}

}  // namespace FX
}  // namespace VX
