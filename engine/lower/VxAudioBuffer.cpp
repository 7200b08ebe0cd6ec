/*
 * Converts the 16-bit frames a buffer stands for into floats, silences missing tail frames, checks
 * samples and maps channel indices to pipeline order. MaterializeNow writes a whole block and ends
 * the deferral, while PendingLerpAt works out one sample and leaves the deferral in place. The
 * mapping functions depend on nothing but their arguments and a constant table.
 */
#include "lower/VxAudioBuffer.h"

#include <cmath>
#include <cstring>

#include "dsp/VxDspKernels.h"
#include "dsp/VxSimd.h"

// Needs uValidFrames below uMaxFrames: the difference is unsigned, so a larger valid count would
// wrap to a huge length. With 256 of 1024 frames valid, 768 floats per channel are cleared. The
// valid count itself is left to the caller.
void VxAudioBuffer::ZeroPadTail() {
  const VxUInt32 uPad = (VxUInt32)(uMaxFrames - uValidFrames);
  for (VxUInt32 c = 0; c < NumChannels(); ++c) std::memset(GetChannel(c) + uValidFrames, 0, uPad * sizeof(VxReal32));
}

void VxAudioBuffer::MaterializeNow() const {
  // The deferral ends before anything is converted, so it is gone on the early return below as
  // well.
  const VxInt16* pFrames = pPendingI16;
  pPendingI16 = nullptr;
  const VxUInt32 uNum = NumChannels();
  VX_ASSERT(pData && uNum >= 1 && uNum <= 2);
  if (!pData || uNum < 1 || uNum > 2) return;
  VxReal32* apChannels[2];
  for (VxUInt32 c = 0; c < uNum; ++c) apChannels[c] = static_cast<VxReal32*>(pData) + (size_t)c * uMaxFrames;
  if (uPendingSkip) {
    const PendingLerpStart start = PendingLerp();
    const VxInt32 aiLast[2] = {start.aLast[0], start.aLast[1]};
    VX::DspSimd::LerpI16ToUnit_V4F32(pFrames, uNum, aiLast, start.uPos, uPendingSkip, uMaxFrames, apChannels);
    return;
  }
  VX::DspSimd::ConvertI16ToUnit_V4F32(pFrames, uNum, uMaxFrames, apChannels);
}

VxReal32 VxAudioBuffer::PendingLerpAt(VxUInt32 in_uChannel, VxUInt32 in_uFrame) const {
  const VxUInt32 uNum = NumChannels();
  const PendingLerpStart start = PendingLerp();
  const VxUInt32 uPos = start.uPos + in_uFrame * uPendingSkip;
  // With uPos 0x8000 and a step of 0x18000, frame 1 lies at 0x20000: w is 2, so media frames 1 and
  // 2 are read with fraction 0. While w is 0 the earlier sample comes from aLast, as the media has
  // no frame −1.
  const VxUInt32 w = uPos >> 16;
  const VxInt32 iPrev = w == 0 ? start.aLast[in_uChannel] : pPendingI16[(size_t)(w - 1) * uNum + in_uChannel];
  const VxInt32 iNext = pPendingI16[(size_t)w * uNum + in_uChannel];
  return VxSimdScalar::LerpI16Lane(iPrev, iNext, uPos & 0xFFFFu);
}

bool VxAudioBuffer::CheckValidSamples(VxReal32 in_fLimit) const {
  if (!pData) return true;
  for (VxUInt32 c = 0; c < NumChannels(); ++c) {
    const VxReal32* pChannel = GetChannel(c);
    for (VxUInt32 i = 0; i < uValidFrames; ++i) {
      const VxReal32 x = pChannel[i];
      if (!std::isfinite(x) || std::fabs(x) > in_fLimit) return false;
    }
  }
  return true;
}

// The LFE's standard index equals the number of front speakers in the mask. With L R C LFE SL SR
// that is 3: index 3 maps to 5, 4 to 3, 5 to 4, and 0 to 2 stay.
VxUInt32 VxAudioBuffer::StandardToPipelineIndex(VxChannelConfig in_config, VxUInt32 in_uIndex) {
  if (!in_config.HasLFE()) return in_uIndex;
  const VxUInt32 uFront =
      (VxUInt32)__builtin_popcount(in_config.uChannelMask &
                                   (VX_SPEAKER_FRONT_LEFT | VX_SPEAKER_FRONT_RIGHT | VX_SPEAKER_FRONT_CENTER));
  if (in_uIndex == uFront) return in_config.uNumChannels - 1u;
  if (in_uIndex > uFront) return in_uIndex - 1u;
  return in_uIndex;
}

VxUInt32 VxPipelineChannelMappingFunc(const VxChannelConfig&, VxUInt32 in_uIndex) { return in_uIndex; }

VxUInt32 VxWaveChannelMappingFunc(const VxChannelConfig& in_config, VxUInt32 in_uIndex) {
  return VxAudioBuffer::StandardToPipelineIndex(in_config, in_uIndex);
}

VxUInt32 VxVorbisChannelMappingFunc(const VxChannelConfig& in_config, VxUInt32 in_uIndex) {
  // Row n − 1: for each Vorbis channel of an n-channel stream, its pipeline channel.
  //   3: L C R; 5: L C R SL SR; 6: L C R SL SR LFE; 7: L C R SL SR BC LFE; 8: L C R SL SR BL BR LFE.
  static const VxUInt8 s_aOrders[8][8] = {
      {0},
      {0, 1},
      {0, 2, 1},
      {0, 1, 2, 3},
      {0, 2, 1, 3, 4},
      {0, 2, 1, 3, 4, 5},
      {0, 2, 1, 4, 5, 3, 6},
      {0, 2, 1, 5, 6, 3, 4, 7},
  };
  const VxUInt32 uNumChannels = in_config.uNumChannels;
  VX_ASSERT(uNumChannels >= 1 && uNumChannels <= 8 && in_uIndex < uNumChannels);
  if (uNumChannels < 1 || uNumChannels > 8 || in_uIndex >= uNumChannels) return in_uIndex;
  return s_aOrders[uNumChannels - 1][in_uIndex];
}
