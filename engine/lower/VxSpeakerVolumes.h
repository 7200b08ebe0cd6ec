// Speaker-volume vectors and matrices: linear f32 gains of one input channel into each output
// channel (a vector), and one such vector per input channel (a matrix). Vectors are padded to a
// multiple of 4 floats so that the kernels read whole groups of four. The memory belongs to the
// caller; nothing here allocates.
#pragma once

#include <cstring>

#include "base/VxAssert.h"
#include "base/VxTypes.h"

namespace VX {
namespace SpeakerVolumes {

typedef VxReal32* VectorPtr;
typedef const VxReal32* ConstVectorPtr;
typedef VxReal32* MatrixPtr;
typedef const VxReal32* ConstMatrixPtr;

namespace Vector {
// Floats of a vector of in_uNumChannels gains: the count rounded up to a multiple of 4.
inline VxUInt32 GetNumElements(VxUInt32 in_uNumChannels) { return (in_uNumChannels + 3u) & ~3u; }
inline VxUInt32 GetRequiredSize(VxUInt32 in_uNumChannels) {
  return GetNumElements(in_uNumChannels) * (VxUInt32)sizeof(VxReal32);
}
inline void Zero(VectorPtr in_pVolumes, VxUInt32 in_uNumChannels) {
  if (in_uNumChannels) std::memset(in_pVolumes, 0, GetRequiredSize(in_uNumChannels));
}
inline void Copy(VectorPtr in_pDst, ConstVectorPtr in_pSrc, VxUInt32 in_uNumChannels) {
  if (in_uNumChannels) std::memcpy(in_pDst, in_pSrc, GetRequiredSize(in_uNumChannels));
}
}  // namespace Vector

namespace Matrix {
// Bytes of an in_uNumChannelsIn × in_uNumChannelsOut matrix of padded rows.
inline VxUInt32 GetRequiredSize(VxUInt32 in_uNumChannelsIn, VxUInt32 in_uNumChannelsOut) {
  return in_uNumChannelsIn * Vector::GetRequiredSize(in_uNumChannelsOut);
}
inline VxUInt32 GetNumElements(VxUInt32 in_uNumChannelsIn, VxUInt32 in_uNumChannelsOut) {
  return in_uNumChannelsIn * Vector::GetNumElements(in_uNumChannelsOut);
}
// The row of input channel in_uChannel.
inline VectorPtr GetChannel(MatrixPtr in_pMatrix, VxUInt32 in_uChannel, VxUInt32 in_uNumChannelsOut) {
  VX_ASSERT(in_pMatrix != nullptr);
  return in_pMatrix + in_uChannel * Vector::GetNumElements(in_uNumChannelsOut);
}
inline ConstVectorPtr GetChannel(ConstMatrixPtr in_pMatrix, VxUInt32 in_uChannel, VxUInt32 in_uNumChannelsOut) {
  VX_ASSERT(in_pMatrix != nullptr);
  return in_pMatrix + in_uChannel * Vector::GetNumElements(in_uNumChannelsOut);
}
inline void Zero(MatrixPtr in_pMatrix, VxUInt32 in_uNumChannelsIn, VxUInt32 in_uNumChannelsOut) {
  const VxUInt32 uSize = GetRequiredSize(in_uNumChannelsIn, in_uNumChannelsOut);
  if (uSize) std::memset(in_pMatrix, 0, uSize);
}
inline void Copy(MatrixPtr in_pDst, ConstMatrixPtr in_pSrc, VxUInt32 in_uNumChannelsIn, VxUInt32 in_uNumChannelsOut) {
  const VxUInt32 uSize = GetRequiredSize(in_uNumChannelsIn, in_uNumChannelsOut);
  if (uSize) std::memcpy(in_pDst, in_pSrc, uSize);
}
}  // namespace Matrix

}  // namespace SpeakerVolumes
}  // namespace VX
