// The panners' operations on speaker-volume matrices and vectors (sum, scale, add, square root,
// range check) on top of the layout of lower/VxSpeakerVolumes.h, and the small channel-mask
// predicates the panners share.
//
// A matrix holds one row per input channel, each row one linear gain per output channel, padded
// to a multiple of four floats (16-byte groups): the row of input i starts at float i × ceil(n/4)×4.
// A vector is one such row. Everything here is inline, allocates nothing and takes no lock.
#pragma once

#include <cmath>

#include "base/VxAssert.h"
#include "base/VxChannelConfig.h"
#include "base/VxMath.h"
#include "base/VxTypes.h"
#include "lower/VxSpeakerVolumes.h"  // layout, zero, copy, row access

namespace VX {

inline bool HasCenter(VxUInt32 in_uMask) { return (in_uMask & VX_SPEAKER_FRONT_CENTER) != 0; }
// Back left or side left present.
inline bool HasSurroundChannels(VxUInt32 in_uMask) { return (in_uMask & (VX_SPEAKER_BACK_LEFT | VX_SPEAKER_SIDE_LEFT)) != 0; }
inline bool HasSideAndRearChannels(VxUInt32 in_uMask) {
  return (in_uMask & VX_SPEAKER_BACK_LEFT) && (in_uMask & VX_SPEAKER_SIDE_LEFT);
}
// Any speaker outside the default plane (0x63F); the back centre counts.
inline bool HasHeightChannels(VxUInt32 in_uMask) { return (in_uMask & ~VX_SPEAKER_SETUP_DEFAULT_PLANE) != 0; }
inline VxUInt32 GetNumNonZeroBits(VxUInt32 in_uMask) { return (VxUInt32)__builtin_popcount(in_uMask); }
// Speaker angles a planar layout needs: one per pair, so half the channels without the centre
// and the LFE (3 for the default plane, 0x63F).
constexpr VxUInt32 GetNumberOfAnglesForConfig(VxUInt32 in_uChannelMask) {
  return (VxUInt32)__builtin_popcount(in_uChannelMask & ~(VxUInt32)(VX_SPEAKER_FRONT_CENTER | VX_SPEAKER_LOW_FREQUENCY)) / 2;
}
// Every speaker bit but the LFE.
constexpr VxUInt32 VX_ALL_SUPPORTED_SPEAKERS = 0x3FF37;
constexpr VxUInt32 VX_MAX_PLANAR_CHANNELS = 7;

namespace SpeakerVolumes {

namespace Vector {
inline void Add(VxReal32* io_pDst, const VxReal32* in_pSrc, VxUInt32 in_uNumChannels) {
  VX_ASSERT((io_pDst && in_pSrc) || in_uNumChannels == 0);
  for (VxUInt32 i = 0; i < in_uNumChannels; ++i) io_pDst[i] += in_pSrc[i];
}
inline void Mul(VxReal32* io_pDst, VxReal32 in_fGain, VxUInt32 in_uNumChannels) {
  VX_ASSERT(io_pDst || in_uNumChannels == 0);
  for (VxUInt32 i = 0; i < in_uNumChannels; ++i) io_pDst[i] *= in_fGain;
}
inline void Mul(VxReal32* io_pDst, const VxReal32* in_pSrc, VxUInt32 in_uNumChannels) {
  VX_ASSERT((io_pDst && in_pSrc) || in_uNumChannels == 0);
  for (VxUInt32 i = 0; i < in_uNumChannels; ++i) io_pDst[i] *= in_pSrc[i];
}
inline VxReal32 L1Norm(const VxReal32* in_pVolumes, VxUInt32 in_uNumChannels) {
  VX_ASSERT(in_pVolumes || in_uNumChannels == 0);
  VxReal32 s = 0.0f;
  for (VxUInt32 i = 0; i < in_uNumChannels; ++i) s += in_pVolumes[i];
  return s;
}
// The fast square root of every element of the padded row (0 stays 0).
inline void Sqrt(VxReal32* io_pVolumes, VxUInt32 in_uNumChannels) {
  VX_ASSERT(io_pVolumes || in_uNumChannels == 0);
  for (VxUInt32 i = 0, n = GetNumElements(in_uNumChannels); i < n; ++i)
    io_pVolumes[i] = io_pVolumes[i] == 0.0f ? 0.0f : VxMath::FastSqrtLarge(io_pVolumes[i]);
}
}  // namespace Vector

namespace Matrix {
inline void Mul(VxReal32* in_pVolumesDst, VxReal32 in_fGain, VxUInt32 in_uIn, VxUInt32 in_uOut) {
  const VxUInt32 uNumElements = GetNumElements(in_uIn, in_uOut);
  VX_ASSERT(in_pVolumesDst || uNumElements == 0);
  for (VxUInt32 i = 0; i < uNumElements; ++i) in_pVolumesDst[i] *= in_fGain;
}
inline void MAdd(VxReal32* in_pVolumesDst, const VxReal32* in_pVolumesSrc, VxReal32 in_fGain, VxUInt32 in_uIn,
                 VxUInt32 in_uOut) {
  const VxUInt32 uNumElements = GetNumElements(in_uIn, in_uOut);
  VX_ASSERT((in_pVolumesDst && in_pVolumesSrc) || uNumElements == 0);
  for (VxUInt32 i = 0; i < uNumElements; ++i) in_pVolumesDst[i] += in_pVolumesSrc[i] * in_fGain;
}
// True when every coefficient of the in × out gains is finite and of magnitude below in_fLimit.
inline bool CheckRangeOfMixingMatrix(VxUInt32 in_uIn, VxUInt32 in_uOut, const VxReal32* in_pMatrix, VxReal32 in_fLimit) {
  for (VxUInt32 i = 0; i < in_uIn; ++i) {
    const VxReal32* row = GetChannel(in_pMatrix, i, in_uOut);
    for (VxUInt32 o = 0; o < in_uOut; ++o)
      if (!std::isfinite(row[o]) || !(std::fabs(row[o]) < in_fLimit)) return false;
  }
  return true;
}
}  // namespace Matrix

}  // namespace SpeakerVolumes
}  // namespace VX
