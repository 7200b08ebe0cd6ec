#include "voice/PtADPCM.h"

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

inline VxInt32 Clamp16(VxInt32 v) { return v > 32767 ? 32767 : (v < -32768 ? -32768 : v); }
inline VxInt32 ReadI16(const VxUInt8* p) { return (VxInt16)(p[0] | (p[1] << 8)); }
}  // namespace

const DiffEntry kDiffTable[kNumLevels][16] = {PT_ROW(0), PT_ROW(1), PT_ROW(2), PT_ROW(3), PT_ROW(4),  PT_ROW(5),
                                               PT_ROW(6), PT_ROW(7), PT_ROW(8), PT_ROW(9), PT_ROW(10), PT_ROW(11)};
#undef PT_ROW

bool IsValidPtAdpcmFormat(const WaveFormatExtensible& in_format) {
  return in_format.wFormatTag == 0x8311 && in_format.nChannels >= 1 &&
         in_format.nBlockAlign == kBlockBytesPerChannel * in_format.nChannels;
}

VXRESULT Decode(VxInt16* out_pOutput, const VxUInt8* in_pInput, VxUInt32 in_uCodes, VxUInt32 in_uOutputStride,
                VxInt32 in_iSample0, VxInt32 in_iSample1, VxUInt32 in_uLevel) {
  VxInt32 x2 = in_iSample0, x1 = in_iSample1;
  // A start level beyond the table is broken media: clamped, so that it never reads past it.
  VxUInt32 uLevel = in_uLevel < kNumLevels ? in_uLevel : kNumLevels - 1;
  for (VxUInt32 i = 0; i < in_uCodes; ++i) {
    const VxUInt32 uCode = (in_pInput[i >> 1] >> ((i & 1) * 4)) & 15;
    const VxInt32 iDiff = kDiffTable[uLevel][uCode].iDiff;
    // The next level is computed, not looked up: the level chain carries no load latency.
    const VxInt32 iNext = (VxInt32)uLevel + kLevelAdjust[uCode];
    uLevel = (VxUInt32)(iNext < 0 ? 0 : (iNext > (VxInt32)kNumLevels - 1 ? (VxInt32)kNumLevels - 1 : iNext));
    const VxInt32 v = Clamp16(2 * x1 - x2 + iDiff);
    *out_pOutput = (VxInt16)v;
    out_pOutput += in_uOutputStride;
    x2 = x1;
    x1 = v;
  }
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
