#include "voice/VxADPCMCodec.h"

#include <cstdint>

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

// Per step index and code: the signed difference DecodeSample adds and the row of the next
// code (its step index × 16, clamped to the table), a row of 16 per step index. The decoders
// carry the index as its row's start, so that a sample's entry is one add away. The one-block
// decoder computes the next row from the code instead (iRowAdjust), which keeps its one index
// chain free of load latency; the four-block decoder loads it, its four chains hiding the wait.
struct ImaEntry {
  VxInt32 iDiff;
  VxInt32 iNextRow;
};
struct ImaDiffTable {
  ImaEntry e[(CVxADPCMCodec::kMaxStepIndex + 1) * 16];
  VxInt32 iRowAdjust[16];  // the index adjustment of each code, in rows
  ImaDiffTable() {
    for (VxInt32 i = 0; i <= CVxADPCMCodec::kMaxStepIndex; ++i)
      for (VxUInt32 c = 0; c < 16; ++c) {
        const VxInt32 d = (VxInt32)((c & 7) * 2 + 1) * CVxADPCMCodec::kStepTable[i] / 8;
        e[i * 16 + c].iDiff = (c & 8) ? -d : d;
        e[i * 16 + c].iNextRow = CVxADPCMCodec::NextStepIndex(c, i) * 16;
      }
    for (VxUInt32 c = 0; c < 16; ++c) iRowAdjust[c] = CVxADPCMCodec::kIndexAdjust[c] * 16;
  }
};
constexpr VxInt32 kMaxRow = CVxADPCMCodec::kMaxStepIndex * 16;
// Built once at load from the step table (read-only afterwards).
const ImaDiffTable g_ima;

// A block header's row; a step index beyond the table is broken media: clamped, so that the
// decoder never reads past it.
inline VxInt32 StartRow(const VxUInt8* in_pBlock) {
  return (in_pBlock[2] > CVxADPCMCodec::kMaxStepIndex ? CVxADPCMCodec::kMaxStepIndex : in_pBlock[2]) * 16;
}
inline VxInt32 FirstSample(const VxUInt8* in_pBlock) { return (VxInt16)(in_pBlock[0] | (in_pBlock[1] << 8)); }

// One code: the value after it (from the current row) and the row for the next code.
VX_FORCEINLINE VxInt32 DecodeCode(VxUInt32 in_uCode, VxInt32 in_iPredictor, VxInt32& io_iRow) {
  const VxInt32 iDiff = g_ima.e[(VxUInt32)io_iRow + in_uCode].iDiff;  // a row is never negative
  io_iRow = VX::Adpcm::StepIndex(io_iRow, g_ima.iRowAdjust[in_uCode], kMaxRow);
  return VX::Adpcm::ClampToI16(in_iPredictor + iDiff);
}

// One channel of in_uBlocks blocks, one block after the other; MONO: the output stride is 1
// (known to the compiler).
template <bool MONO>
void DecodeChannel(const VxUInt8* in_pInput, VxInt16* out_pOutput, VxUInt32 in_uBlocks, VxUInt32 in_uInputStride,
                   VxUInt32 in_uOutputStride) {
  const size_t uStride = MONO ? 1 : in_uOutputStride;
  for (VxUInt32 b = 0; b < in_uBlocks; ++b) {
    const VxUInt8* pIn = in_pInput + (size_t)b * in_uInputStride;
    VxInt16* pOut = out_pOutput + (size_t)b * CVxADPCMCodec::kFramesPerBlock * uStride;
    VxInt32 iPredictor = FirstSample(pIn);
    VxInt32 iRow = StartRow(pIn);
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

// LANES (2 to 4) consecutive blocks of mono media (36 bytes apart in, 64 frames apart out) side
// by side, without the clamp to 16 bits: a block's row chain waits on its table loads, so
// independent chains keep the core busy; the fixed distances leave every access one
// displacement from two pointers, so that the chains stay in registers. Every value is or-ed
// into one word after its offset by 32768, so that a value that left 16 bits shows in its top
// half: false then, and the caller decodes the blocks again with the clamp (real content almost
// never overshoots full scale). True: every value stayed in range, so no clamp would have
// changed one, and the output is exact. Groups of four; the two or three blocks a call's request
// leaves after them take the narrower forms rather than the one-block decoder.
constexpr VxUInt32 kLanes = 4;
constexpr VxUInt32 kMonoBlockBytes = CVxADPCMCodec::kBlockBytesPerChannel;
constexpr VxUInt32 kFrames = CVxADPCMCodec::kFramesPerBlock;
template <VxUInt32 LANES>
bool DecodeMonoUnclamped(const VxUInt8* in_pInput, VxInt16* out_pOutput) {
  static_assert(LANES >= 2 && LANES <= kLanes, "two to four chains");
  const ImaEntry* pTable = g_ima.e;
  // Rows and codes in pointer-wide integers: an entry's place is one add, with no widening.
  // (The chains past LANES are never read nor written.)
  VxInt32 v0 = FirstSample(in_pInput), v1 = FirstSample(in_pInput + kMonoBlockBytes);
  VxInt32 v2 = LANES > 2 ? FirstSample(in_pInput + 2 * kMonoBlockBytes) : 0;
  VxInt32 v3 = LANES > 3 ? FirstSample(in_pInput + 3 * kMonoBlockBytes) : 0;
  intptr_t r0 = StartRow(in_pInput), r1 = StartRow(in_pInput + kMonoBlockBytes);
  intptr_t r2 = LANES > 2 ? StartRow(in_pInput + 2 * kMonoBlockBytes) : 0;
  intptr_t r3 = LANES > 3 ? StartRow(in_pInput + 3 * kMonoBlockBytes) : 0;
  out_pOutput[0] = (VxInt16)v0;
  out_pOutput[kFrames] = (VxInt16)v1;
  if (LANES > 2) out_pOutput[2 * kFrames] = (VxInt16)v2;
  if (LANES > 3) out_pOutput[3 * kFrames] = (VxInt16)v3;
  VxUInt32 uRange = 0;
  // The code's byte is read again for each nibble: fewer values live across the chains.
#define VX_IMA_STEP(v, r, lane, shift, out)                                        \
  do {                                                                             \
    if ((lane) < LANES) {                                                          \
      const ImaEntry& e = pTable[r + (intptr_t)((pIn[(lane) * kMonoBlockBytes] >> (shift)) & 15)]; \
      r = e.iNextRow;                                                              \
      v += e.iDiff;                                                                \
      uRange |= (VxUInt32)(v + 32768);                                             \
      (out)[(lane) * kFrames] = (VxInt16)v;                                        \
    }                                                                              \
  } while (0)
  const VxUInt8* pIn = in_pInput + 4;
  const VxUInt8* const pEnd = in_pInput + 35;
  VxInt16* pOut = out_pOutput + 1;
  for (; pIn != pEnd; ++pIn, pOut += 2) {
    VX_IMA_STEP(v0, r0, 0, 0, pOut);
    VX_IMA_STEP(v1, r1, 1, 0, pOut);
    VX_IMA_STEP(v2, r2, 2, 0, pOut);
    VX_IMA_STEP(v3, r3, 3, 0, pOut);
    VX_IMA_STEP(v0, r0, 0, 4, pOut + 1);
    VX_IMA_STEP(v1, r1, 1, 4, pOut + 1);
    VX_IMA_STEP(v2, r2, 2, 4, pOut + 1);
    VX_IMA_STEP(v3, r3, 3, 4, pOut + 1);
  }
  VX_IMA_STEP(v0, r0, 0, 0, pOut);
  VX_IMA_STEP(v1, r1, 1, 0, pOut);
  VX_IMA_STEP(v2, r2, 2, 0, pOut);
  VX_IMA_STEP(v3, r3, 3, 0, pOut);
#undef VX_IMA_STEP
  return (uRange >> 16) == 0;
}

// LANES blocks side by side, again one at a time with the clamp where a value overshot.
template <VxUInt32 LANES>
void DecodeMonoGroup(const VxUInt8* in_pInput, VxInt16* out_pOutput) {
  if (!DecodeMonoUnclamped<LANES>(in_pInput, out_pOutput)) DecodeChannel<true>(in_pInput, out_pOutput, LANES, kMonoBlockBytes, 1);
}

template <bool MONO>
void DecodeBlocks(const VxUInt8* in_pInput, VxInt16* out_pOutput, VxUInt32 in_uBlocks, VxUInt32 in_uInputStride,
                  VxUInt32 in_uOutputStride) {
  VxUInt32 b = 0;
  if (MONO && in_uInputStride == kMonoBlockBytes) {
    for (; b + kLanes <= in_uBlocks; b += kLanes)
      DecodeMonoGroup<kLanes>(in_pInput + (size_t)b * kMonoBlockBytes, out_pOutput + (size_t)b * kFrames);
    const VxUInt8* pIn = in_pInput + (size_t)b * kMonoBlockBytes;
    VxInt16* pOut = out_pOutput + (size_t)b * kFrames;
    if (in_uBlocks - b == 3) {
      DecodeMonoGroup<3>(pIn, pOut);
      b = in_uBlocks;
    } else if (in_uBlocks - b == 2) {
      DecodeMonoGroup<2>(pIn, pOut);
      b = in_uBlocks;
    }
  }
  if (b < in_uBlocks)
    DecodeChannel<MONO>(in_pInput + (size_t)b * in_uInputStride,
                        out_pOutput + (size_t)b * kFrames * (MONO ? 1 : in_uOutputStride), in_uBlocks - b,
                        in_uInputStride, in_uOutputStride);
}

}  // namespace

bool CVxADPCMCodec::IsValidImaAdpcmFormat(const WaveFormatExtensible& in_format) {
  return in_format.wFormatTag == 2 && in_format.nChannels >= 1 && in_format.wBitsPerSample == 4 &&
         in_format.nBlockAlign == CalculateDecodeAlignment(in_format.nChannels);
}

VXRESULT CVxADPCMCodec::Decode(const VxUInt8* in_pInput, VxInt16* out_pOutput, VxUInt32 in_uBlocks,
                               VxUInt32 in_uInputStride, VxUInt32 in_uOutputStride) {
  if (in_uOutputStride == 1)
    DecodeBlocks<true>(in_pInput, out_pOutput, in_uBlocks, in_uInputStride, 1);
  else
    DecodeBlocks<false>(in_pInput, out_pOutput, in_uBlocks, in_uInputStride, in_uOutputStride);
  return VX_Success;
}
