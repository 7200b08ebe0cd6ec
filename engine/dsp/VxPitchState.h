// VxInternalPitchState: the resampling state a voice's resampler hands to its kernels: read
// position and step in 16.16 fixed point (65536 is one frame), the pitch ramp, the partial-buffer
// offsets on either side, the last sample of each channel and the channel map. Owned by the
// resampler (CVxResampler); touched only by the job that runs its voice.
#pragma once

#include "base/VxTypes.h"

// One channel's last input sample: 16-bit for 16-bit formats, float for float formats; four bytes
// either way, so that a voice can switch between the two.
union VxResamplerLastValue {
  VxInt16 i16;
  VxReal32 f32;
};
static_assert(sizeof(VxResamplerLastValue) == 4, "four bytes a channel");

constexpr VxUInt32 VX_FPMUL = 65536;           // one frame in 16.16
constexpr VxUInt32 VX_PITCH_RAMP_LENGTH = 1024;  // ramp units of a full pitch ramp
constexpr VxUInt32 VX_RESAMPLER_INLINE_CHANNELS = 8;

struct VxInternalPitchState {
  VxResamplerLastValue aInlineLastValues[VX_RESAMPLER_INLINE_CHANNELS];
  VxResamplerLastValue* iLastValue;  // aInlineLastValues or heap storage (never owned by the kernels)
  VxUInt32 uInFrameOffset;   // frames of the current input buffer already consumed
  VxUInt32 uOutFrameOffset;  // frames of the current output buffer already written
  VxUInt32 uIndexFP;         // 0 = the last value, k × 65536 = input frame k − 1 from uInFrameOffset
  VxUInt32 uCurrentFrameSkip;
  VxUInt32 uTargetFrameSkip;
  VxUInt32 uRampCount;  // 0 .. 1024
  VxUInt32 uRampInc;    // ramp units per output frame
  VxUInt32 uRequestedFrames;
  VxUInt8 aInlineChannelMap[VX_RESAMPLER_INLINE_CHANNELS];
  VxUInt8* pChannelMap;  // per input channel, its output channel
  bool bHeapStorage;     // iLastValue and pChannelMap are heap blocks
};
