#include "voice/VxADPCMCodec.h"

#include "voice/VxADPCMClamp.h"
#include "voice/VxFileParser.h"

const VxInt16 CVxADPCMCodec::kStepTable[CVxADPCMCodec::kMaxStepIndex + 1] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

const VxInt8 CVxADPCMCodec::kIndexAdjust[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

namespace {

// Per step index and code: the signed difference DecodeSample adds, a row of 16 per step index,
// so that a sample costs one lookup, one add and its clamp. The decoder carries the index as its
// row's start (index × 16): finding the next difference is one add, and the next index is
// computed from the code (not looked up), which keeps the index chain free of load latency.
struct ImaDiffTable {
  VxInt32 iDiff[(CVxADPCMCodec::kMaxStepIndex + 1) * 16];
  VxInt32 iRowAdjust[16];  // the index adjustment of each code, in rows
  ImaDiffTable() {
    for (VxInt32 i = 0; i <= CVxADPCMCodec::kMaxStepIndex; ++i)
      for (VxUInt32 c = 0; c < 16; ++c) {
        const VxInt32 d = (VxInt32)((c & 7) * 2 + 1) * CVxADPCMCodec::kStepTable[i] / 8;
        iDiff[i * 16 + c] = (c & 8) ? -d : d;
      }
    for (VxUInt32 c = 0; c < 16; ++c) iRowAdjust[c] = CVxADPCMCodec::kIndexAdjust[c] * 16;
  }
};
// Built once at load from the step table (read-only afterwards).
const ImaDiffTable g_imaDiff;
constexpr VxInt32 kMaxRow = CVxADPCMCodec::kMaxStepIndex * 16;

// One code: the value after it (from the current row) and the row for the next code.
VX_FORCEINLINE VxInt32 DecodeCode(VxUInt32 in_uCode, VxInt32 in_iPredictor, VxInt32& io_iRow) {
  const VxInt32 iDiff = g_imaDiff.iDiff[(VxUInt32)io_iRow + in_uCode];  // a row is never negative
  io_iRow = VX::Adpcm::StepIndex(io_iRow, g_imaDiff.iRowAdjust[in_uCode], kMaxRow);
  return VX::Adpcm::ClampToI16(in_iPredictor + iDiff);
}

// One channel of in_uBlocks blocks; MONO: the output stride is 1 (known to the compiler).
template <bool MONO>
void DecodeChannel(const VxUInt8* in_pInput, VxInt16* out_pOutput, VxUInt32 in_uBlocks, VxUInt32 in_uInputStride,
                   VxUInt32 in_uOutputStride) {
  const size_t uStride = MONO ? 1 : in_uOutputStride;
  for (VxUInt32 b = 0; b < in_uBlocks; ++b) {
    const VxUInt8* pIn = in_pInput + (size_t)b * in_uInputStride;
    VxInt16* pOut = out_pOutput + (size_t)b * CVxADPCMCodec::kFramesPerBlock * uStride;
    VxInt32 iPredictor = (VxInt16)(pIn[0] | (pIn[1] << 8));
    // A step index beyond the table is broken media: clamped, so that it never reads past it.
    VxInt32 iRow = (pIn[2] > CVxADPCMCodec::kMaxStepIndex ? CVxADPCMCodec::kMaxStepIndex : pIn[2]) * 16;
    pOut[0] = (VxInt16)iPredictor;
    pOut += uStride;
    // 31 bytes of two codes (low nibble first), then the low nibble of the last byte: 63 frames.
#pragma GCC unroll 31
    for (VxUInt32 k = 4; k < 35; ++k) {
      const VxUInt32 uByte = pIn[k];
      iPredictor = DecodeCode(uByte & 15, iPredictor, iRow);
      pOut[0] = (VxInt16)iPredictor;
      iPredictor = DecodeCode(uByte >> 4, iPredictor, iRow);
      pOut[uStride] = (VxInt16)iPredictor;
      pOut += 2 * uStride;
    }
    pOut[0] = (VxInt16)DecodeCode(pIn[35] & 15, iPredictor, iRow);
  }
}

}  // namespace

bool CVxADPCMCodec::IsValidImaAdpcmFormat(const WaveFormatExtensible& in_format) {
  return in_format.wFormatTag == 2 && in_format.nChannels >= 1 && in_format.wBitsPerSample == 4 &&
         in_format.nBlockAlign == CalculateDecodeAlignment(in_format.nChannels);
}

VXRESULT CVxADPCMCodec::Decode(const VxUInt8* in_pInput, VxInt16* out_pOutput, VxUInt32 in_uBlocks,
                               VxUInt32 in_uInputStride, VxUInt32 in_uOutputStride) {
  if (in_uOutputStride == 1)
    DecodeChannel<true>(in_pInput, out_pOutput, in_uBlocks, in_uInputStride, 1);
  else
    DecodeChannel<false>(in_pInput, out_pOutput, in_uBlocks, in_uInputStride, in_uOutputStride);
  return VX_Success;
}
