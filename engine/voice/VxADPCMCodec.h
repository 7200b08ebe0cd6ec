// CVxADPCMCodec: the decoder of IMA ADPCM media (format tag 2). A block codes 64 frames of one
// channel in 36 bytes (first sample, step index, 63 four-bit codes) and starts from its own
// header, so decoding can begin at any block. Pure functions over their arguments: no
// allocation, no lock, any thread.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"

struct WaveFormatExtensible;

class CVxADPCMCodec {
 public:
  static constexpr VxUInt32 kBlockBytesPerChannel = 36;
  static constexpr VxUInt32 kFramesPerBlock = 64;
  static constexpr VxInt32 kMaxStepIndex = 88;

  // Tag 2, at least one channel, 4 bits, block align 36 × channels.
  static bool IsValidImaAdpcmFormat(const WaveFormatExtensible& in_format);
  static VxUInt16 CalculateDecodeAlignment(VxUInt32 in_uChannels) {
    return (VxUInt16)(kBlockBytesPerChannel * in_uChannels);
  }
  // One channel of in_uBlocks blocks: the input steps by in_uInputStride bytes a block (the
  // block align), the output by in_uOutputStride samples a frame (the channel count).
  static VXRESULT Decode(const VxUInt8* in_pInput, VxInt16* out_pOutput, VxUInt32 in_uBlocks, VxUInt32 in_uInputStride,
                         VxUInt32 in_uOutputStride);
  // ((code & 7) × 2 + 1) × step / 8, negated by bit 3, added to the predictor, clamped to 16 bits.
  // (Decode reads the same differences from a table built from it.)
  static VxInt32 DecodeSample(VxUInt32 in_uCode, VxInt32 in_iPredictor, VxInt32 in_iStep) {
    VxInt32 iDiff = (VxInt32)(((in_uCode & 7) * 2 + 1)) * in_iStep / 8;
    if (in_uCode & 8) iDiff = -iDiff;
    const VxInt32 v = in_iPredictor + iDiff;
    return v > 32767 ? 32767 : (v < -32768 ? -32768 : v);
  }
  static VxInt32 NextStepIndex(VxUInt32 in_uCode, VxInt32 in_iIndex) {
    const VxInt32 i = in_iIndex + kIndexAdjust[in_uCode & 15];
    return i < 0 ? 0 : (i > kMaxStepIndex ? kMaxStepIndex : i);
  }

  static const VxInt16 kStepTable[kMaxStepIndex + 1];
  static const VxInt8 kIndexAdjust[16];
};
