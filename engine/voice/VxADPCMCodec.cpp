#include "voice/VxADPCMCodec.h"

#include "voice/VxFileParser.h"

const VxInt16 CVxADPCMCodec::kStepTable[CVxADPCMCodec::kMaxStepIndex + 1] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

const VxInt8 CVxADPCMCodec::kIndexAdjust[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

bool CVxADPCMCodec::IsValidImaAdpcmFormat(const WaveFormatExtensible& in_format) {
  return in_format.wFormatTag == 2 && in_format.nChannels >= 1 && in_format.wBitsPerSample == 4 &&
         in_format.nBlockAlign == CalculateDecodeAlignment(in_format.nChannels);
}

VXRESULT CVxADPCMCodec::Decode(const VxUInt8* in_pInput, VxInt16* out_pOutput, VxUInt32 in_uBlocks,
                               VxUInt32 in_uInputStride, VxUInt32 in_uOutputStride) {
  for (VxUInt32 b = 0; b < in_uBlocks; ++b) {
    const VxUInt8* pIn = in_pInput + (size_t)b * in_uInputStride;
    VxInt16* pOut = out_pOutput + (size_t)b * kFramesPerBlock * in_uOutputStride;
    VxInt32 iPredictor = (VxInt16)(pIn[0] | (pIn[1] << 8));
    // A step index beyond the table is broken media: clamped, so that it never reads past it.
    VxInt32 iIndex = pIn[2] > kMaxStepIndex ? kMaxStepIndex : pIn[2];
    *pOut = (VxInt16)iPredictor;
    pOut += in_uOutputStride;
    // 31 bytes of two codes, then the low nibble of the last byte: 63 coded frames.
    for (VxUInt32 k = 4; k < 36; ++k) {
      const VxUInt32 uByte = pIn[k];
      const VxUInt32 uNibbles = k < 35 ? 2 : 1;
      for (VxUInt32 n = 0; n < uNibbles; ++n) {
        const VxUInt32 uCode = (uByte >> (4 * n)) & 15;
        iPredictor = DecodeSample(uCode, iPredictor, kStepTable[iIndex]);
        iIndex = NextStepIndex(uCode, iIndex);
        *pOut = (VxInt16)iPredictor;
        pOut += in_uOutputStride;
      }
    }
  }
  return VX_Success;
}
