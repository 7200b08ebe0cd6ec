// PtADPCM: the decoder of second-order ADPCM media (format tag 0x8311). A block codes 64 frames
// of one channel in 36 bytes: two start samples, a start level and 62 four-bit codes, each a
// quantised difference from the line through the two previous samples. Blocks start from their
// own header. Pure functions over their arguments: no allocation, no lock, any thread.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"

struct WaveFormatExtensible;

namespace PtADPCM {

constexpr VxUInt32 kBlockBytesPerChannel = 36;
constexpr VxUInt32 kFramesPerBlock = 64;
constexpr VxUInt32 kNumLevels = 12;

// Per level and code: the difference to the prediction and the level for the next code.
struct DiffEntry {
  VxInt32 iDiff;
  VxInt32 iNextLevel;
};
extern const DiffEntry kDiffTable[kNumLevels][16];

// Tag 0x8311, at least one channel, block align 36 × channels.
bool IsValidPtAdpcmFormat(const WaveFormatExtensible& in_format);
inline VxUInt32 GetEncodedSize(VxUInt32 in_uCodes) { return (in_uCodes + 1) / 2; }
// in_uFrames frames of one channel from consecutive blocks (in_uInputStride bytes apart), the
// output stepping by in_uOutputStride samples.
VXRESULT DecodeBlocks(VxInt16* out_pOutput, const VxUInt8* in_pInput, VxUInt32 in_uFrames, VxUInt32 in_uInputStride,
                      VxUInt32 in_uOutputStride);
// in_uCodes codes after the two start samples s0, s1, from level in_uLevel.
VXRESULT Decode(VxInt16* out_pOutput, const VxUInt8* in_pInput, VxUInt32 in_uCodes, VxUInt32 in_uOutputStride,
                VxInt32 in_iSample0, VxInt32 in_iSample1, VxUInt32 in_uLevel);

}  // namespace PtADPCM
