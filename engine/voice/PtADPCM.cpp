#include "voice/PtADPCM.h"

#include "voice/VxADPCMClamp.h"
#include "voice/VxFileParser.h"

namespace PtADPCM {

namespace {
constexpr VxInt32 kRow0[16] = {-14, -10, -7, -5, -3, -2, -1, 0, 0, 1, 2, 3, 5, 7, 10, 14};
constexpr VxInt32 kRow1[16] = {-28, -20, -14, -10, -7, -5, -3, -1, 1, 3, 5, 7, 10, 14, 20, 28};
constexpr VxInt32 kLevelAdjust[16] = {2, 2, 1, 1, 0, 0, 0, -1, -1, 0, 0, 0, 1, 1, 2, 2};

constexpr DiffEntry Entry(VxUInt32 in_uLevel, VxUInt32 in_uCode) {
  const VxInt32 iNext = (VxInt32)in_uLevel + kLevelAdjust[in_uCode];
  return DiffEntry{in_uLevel == 0 ? kRow0[in_uCode] : kRow1[in_uCode] * (1 << (in_uLevel - 1)),
                   iNext < 0 ? 0 : (iNext > (VxInt32)kNumLevels - 1 ? (VxInt32)kNumLevels - 1 : iNext)};
}
#define PT_ROW(l)                                                                                              \
  {                                                                                                            \
    Entry(l, 0), Entry(l, 1), Entry(l, 2), Entry(l, 3), Entry(l, 4), Entry(l, 5), Entry(l, 6), Entry(l, 7),    \
        Entry(l, 8), Entry(l, 9), Entry(l, 10), Entry(l, 11), Entry(l, 12), Entry(l, 13), Entry(l, 14),        \
        Entry(l, 15)                                                                                           \
  }

inline VxInt32 ReadI16(const VxUInt8* p) { return (VxInt16)(p[0] | (p[1] << 8)); }
}  // namespace

const DiffEntry kDiffTable[kNumLevels][16] = {PT_ROW(0), PT_ROW(1), PT_ROW(2), PT_ROW(3), PT_ROW(4),  PT_ROW(5),
                                               PT_ROW(6), PT_ROW(7), PT_ROW(8), PT_ROW(9), PT_ROW(10), PT_ROW(11)};
#undef PT_ROW

bool IsValidPtAdpcmFormat(const WaveFormatExtensible& in_format) {
  return in_format.wFormatTag == 0x8311 && in_format.nChannels >= 1 &&
         in_format.nBlockAlign == kBlockBytesPerChannel * in_format.nChannels;
}

namespace {

// The differences again, a row of 16 per level, with the level carried as its row's start
// (level × 16): the next difference is one add away and the next level is computed from the
// code, which keeps both chains free of load latency.
struct RowTable {
  VxInt32 iDiff[kNumLevels * 16];
  VxInt32 iRowAdjust[16];
  RowTable() {
    for (VxUInt32 l = 0; l < kNumLevels; ++l)
      for (VxUInt32 c = 0; c < 16; ++c) iDiff[l * 16 + c] = kDiffTable[l][c].iDiff;
    for (VxUInt32 c = 0; c < 16; ++c) iRowAdjust[c] = kLevelAdjust[c] * 16;
  }
};
const RowTable g_rows;
constexpr VxInt32 kMaxRow = ((VxInt32)kNumLevels - 1) * 16;

// One code after the samples x1 (previous) and x2 (before it): the value, and the row for the
// next code.
VX_FORCEINLINE VxInt32 DecodeCode(VxUInt32 in_uCode, VxInt32 in_iX1, VxInt32 in_iX2, VxInt32& io_iRow) {
  const VxInt32 iDiff = g_rows.iDiff[io_iRow + (VxInt32)in_uCode];
  io_iRow = VX::Adpcm::StepIndex(io_iRow, g_rows.iRowAdjust[in_uCode], kMaxRow);
  return VX::Adpcm::ClampToI16(2 * in_iX1 - in_iX2 + iDiff);
}

template <bool MONO>
void DecodeCodes(VxInt16* out_pOutput, const VxUInt8* in_pInput, VxUInt32 in_uCodes, VxUInt32 in_uOutputStride,
                 VxInt32 in_iSample0, VxInt32 in_iSample1, VxUInt32 in_uLevel) {
  const size_t uStride = MONO ? 1 : in_uOutputStride;
  VxInt32 x2 = in_iSample0, x1 = in_iSample1;
  // A start level beyond the table is broken media: clamped, so that it never reads past it.
  VxInt32 iRow = (VxInt32)(in_uLevel < kNumLevels ? in_uLevel : kNumLevels - 1) * 16;
  const VxUInt32 uBytes = in_uCodes / 2;
  for (VxUInt32 k = 0; k < uBytes; ++k) {
    const VxUInt32 uByte = in_pInput[k];
    const VxInt32 v0 = DecodeCode(uByte & 15, x1, x2, iRow);
    const VxInt32 v1 = DecodeCode(uByte >> 4, v0, x1, iRow);
    out_pOutput[0] = (VxInt16)v0;
    out_pOutput[uStride] = (VxInt16)v1;
    out_pOutput += 2 * uStride;
    x2 = v0;
    x1 = v1;
  }
  if (in_uCodes & 1) *out_pOutput = (VxInt16)DecodeCode(in_pInput[uBytes] & 15, x1, x2, iRow);
}

}  // namespace

VXRESULT Decode(VxInt16* out_pOutput, const VxUInt8* in_pInput, VxUInt32 in_uCodes, VxUInt32 in_uOutputStride,
                VxInt32 in_iSample0, VxInt32 in_iSample1, VxUInt32 in_uLevel) {
  if (in_uOutputStride == 1)
    DecodeCodes<true>(out_pOutput, in_pInput, in_uCodes, 1, in_iSample0, in_iSample1, in_uLevel);
  else
    DecodeCodes<false>(out_pOutput, in_pInput, in_uCodes, in_uOutputStride, in_iSample0, in_iSample1, in_uLevel);
  return VX_Success;
}

VXRESULT DecodeBlocks(VxInt16* out_pOutput, const VxUInt8* in_pInput, VxUInt32 in_uFrames, VxUInt32 in_uInputStride,
                      VxUInt32 in_uOutputStride) {
  while (in_uFrames) {
    const VxUInt32 n = in_uFrames < kFramesPerBlock ? in_uFrames : kFramesPerBlock;
    const VxInt32 s0 = ReadI16(in_pInput), s1 = ReadI16(in_pInput + 2);
    out_pOutput[0] = (VxInt16)s0;
    if (n == 1) break;
    out_pOutput[in_uOutputStride] = (VxInt16)s1;
    Decode(out_pOutput + 2 * in_uOutputStride, in_pInput + 5, n - 2, in_uOutputStride, s0, s1, in_pInput[4]);
    out_pOutput += (size_t)n * in_uOutputStride;
    in_pInput += in_uInputStride;
    in_uFrames -= n;
  }
  return VX_Success;
}

}  // namespace PtADPCM
