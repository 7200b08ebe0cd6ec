#include "voice/PtADPCM.h"

#include <cstdint>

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
// (level × 16), so that a code's entry is one add away. The one-block decoder computes the next
// level from the code (iRowAdjust), which keeps its one level chain free of load latency; the
// four-block decoder loads it with the difference (iNextRow), its four chains hiding the wait.
struct RowEntry {
  VxInt32 iDiff;
  VxInt32 iNextRow;
};
struct RowTable {
  RowEntry e[kNumLevels * 16];
  VxInt32 iRowAdjust[16];
  RowTable() {
    for (VxUInt32 l = 0; l < kNumLevels; ++l)
      for (VxUInt32 c = 0; c < 16; ++c) e[l * 16 + c] = RowEntry{kDiffTable[l][c].iDiff, kDiffTable[l][c].iNextLevel * 16};
    for (VxUInt32 c = 0; c < 16; ++c) iRowAdjust[c] = kLevelAdjust[c] * 16;
  }
};
const RowTable g_rows;
constexpr VxInt32 kMaxRow = ((VxInt32)kNumLevels - 1) * 16;

// A start level beyond the table is broken media: clamped, so that it never reads past it.
inline VxInt32 StartRow(VxUInt32 in_uLevel) { return (VxInt32)(in_uLevel < kNumLevels ? in_uLevel : kNumLevels - 1) * 16; }

// One code after the samples x1 (previous) and x2 (before it): the value, and the row for the
// next code.
VX_FORCEINLINE VxInt32 DecodeCode(VxUInt32 in_uCode, VxInt32 in_iX1, VxInt32 in_iX2, VxInt32& io_iRow) {
  const VxInt32 iDiff = g_rows.e[io_iRow + (VxInt32)in_uCode].iDiff;
  io_iRow = VX::Adpcm::StepIndex(io_iRow, g_rows.iRowAdjust[in_uCode], kMaxRow);
  return VX::Adpcm::ClampToI16(2 * in_iX1 - in_iX2 + iDiff);
}

template <bool MONO>
void DecodeCodes(VxInt16* out_pOutput, const VxUInt8* in_pInput, VxUInt32 in_uCodes, VxUInt32 in_uOutputStride,
                 VxInt32 in_iSample0, VxInt32 in_iSample1, VxUInt32 in_uLevel) {
  const size_t uStride = MONO ? 1 : in_uOutputStride;
  VxInt32 x2 = in_iSample0, x1 = in_iSample1;
  VxInt32 iRow = StartRow(in_uLevel);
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

// LANES (2 to 4) consecutive whole blocks of mono media (36 bytes apart in, 64 frames apart out)
// side by side, without the clamp to 16 bits: independent chains keep the core busy while each
// waits on its table loads, and the fixed distances leave every access one displacement from two
// pointers. Every value is or-ed into one word after its offset by 32768, so that a value that
// left 16 bits shows in its top half: false then, and the caller decodes the blocks again with
// the clamp. True: no value left 16 bits, so no clamp would have changed one and the output is
// exact. (Unclamped, a value stays far inside 32 bits over a block's 62 codes.) Groups of four;
// the two or three blocks a call's request leaves after them take the narrower forms rather than
// the one-block decoder.
constexpr VxUInt32 kLanes = 4;
constexpr VxUInt32 kMonoBlockBytes = kBlockBytesPerChannel;
template <VxUInt32 LANES>
bool DecodeMonoUnclamped(const VxUInt8* in_pInput, VxInt16* out_pOutput) {
  static_assert(LANES >= 2 && LANES <= kLanes, "two to four chains");
  const RowEntry* pTable = g_rows.e;
  const VxUInt8* p = in_pInput;
  // (The chains past LANES are never read nor written.)
  VxInt32 a2 = ReadI16(p), a1 = ReadI16(p + 2);
  VxInt32 b2 = ReadI16(p + kMonoBlockBytes), b1 = ReadI16(p + kMonoBlockBytes + 2);
  VxInt32 c2 = LANES > 2 ? ReadI16(p + 2 * kMonoBlockBytes) : 0, c1 = LANES > 2 ? ReadI16(p + 2 * kMonoBlockBytes + 2) : 0;
  VxInt32 d2 = LANES > 3 ? ReadI16(p + 3 * kMonoBlockBytes) : 0, d1 = LANES > 3 ? ReadI16(p + 3 * kMonoBlockBytes + 2) : 0;
  intptr_t ra = StartRow(p[4]), rb = StartRow(p[kMonoBlockBytes + 4]);
  intptr_t rc = LANES > 2 ? StartRow(p[2 * kMonoBlockBytes + 4]) : 0, rd = LANES > 3 ? StartRow(p[3 * kMonoBlockBytes + 4]) : 0;
  VxInt16* pOut = out_pOutput;
  pOut[0] = (VxInt16)a2;
  pOut[1] = (VxInt16)a1;
  pOut[kFramesPerBlock] = (VxInt16)b2;
  pOut[kFramesPerBlock + 1] = (VxInt16)b1;
  if (LANES > 2) {
    pOut[2 * kFramesPerBlock] = (VxInt16)c2;
    pOut[2 * kFramesPerBlock + 1] = (VxInt16)c1;
  }
  if (LANES > 3) {
    pOut[3 * kFramesPerBlock] = (VxInt16)d2;
    pOut[3 * kFramesPerBlock + 1] = (VxInt16)d1;
  }
  VxUInt32 uRange = 0;
  // The code's byte is read again for each nibble: fewer values live across the chains.
  // The new value goes in x2's register, the two then swap roles: no move a code.
#define VX_PT_STEP(x1, x2, r, lane, shift, out)                                                        \
  do {                                                                                             \
    if ((lane) < LANES) {                                                                          \
      const RowEntry& e = pTable[r + (intptr_t)((pIn[(lane) * kMonoBlockBytes] >> (shift)) & 15)]; \
      r = e.iNextRow;                                                                              \
      x2 = 2 * x1 - x2 + e.iDiff;                                                                  \
      uRange |= (VxUInt32)(x2 + 32768);                                                            \
      (out)[(lane) * kFramesPerBlock] = (VxInt16)x2;                                               \
    }                                                                                              \
  } while (0)
  const VxUInt8* pIn = in_pInput + 5;
  const VxUInt8* const pEnd = in_pInput + 36;
  pOut += 2;
  for (; pIn != pEnd; ++pIn, pOut += 2) {
    VX_PT_STEP(a1, a2, ra, 0, 0, pOut);
    VX_PT_STEP(b1, b2, rb, 1, 0, pOut);
    VX_PT_STEP(c1, c2, rc, 2, 0, pOut);
    VX_PT_STEP(d1, d2, rd, 3, 0, pOut);
    VX_PT_STEP(a2, a1, ra, 0, 4, pOut + 1);
    VX_PT_STEP(b2, b1, rb, 1, 4, pOut + 1);
    VX_PT_STEP(c2, c1, rc, 2, 4, pOut + 1);
    VX_PT_STEP(d2, d1, rd, 3, 4, pOut + 1);
  }
#undef VX_PT_STEP
  return (uRange >> 16) == 0;
}

// LANES blocks side by side, again one at a time with the clamp where a value overshot.
template <VxUInt32 LANES>
void DecodeMonoGroup(const VxUInt8* in_pInput, VxInt16* out_pOutput) {
  if (DecodeMonoUnclamped<LANES>(in_pInput, out_pOutput)) return;
  for (VxUInt32 b = 0; b < LANES; ++b) {
    const VxUInt8* p = in_pInput + b * kMonoBlockBytes;
    VxInt16* o = out_pOutput + b * kFramesPerBlock;
    o[0] = (VxInt16)ReadI16(p);
    o[1] = (VxInt16)ReadI16(p + 2);
    DecodeCodes<true>(o + 2, p + 5, kFramesPerBlock - 2, 1, ReadI16(p), ReadI16(p + 2), p[4]);
  }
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
  // Mono whole blocks four at a time, then two or three; a group whose values overshoot, a last
  // single block and other layouts one block at a time, clamped.
  if (in_uOutputStride == 1 && in_uInputStride == kMonoBlockBytes) {
    while (in_uFrames >= kLanes * kFramesPerBlock) {
      DecodeMonoGroup<kLanes>(in_pInput, out_pOutput);
      out_pOutput += kLanes * kFramesPerBlock;
      in_pInput += kLanes * kMonoBlockBytes;
      in_uFrames -= kLanes * kFramesPerBlock;
    }
    const VxUInt32 uBlocks = in_uFrames / kFramesPerBlock;
    if (uBlocks == 3)
      DecodeMonoGroup<3>(in_pInput, out_pOutput);
    else if (uBlocks == 2)
      DecodeMonoGroup<2>(in_pInput, out_pOutput);
    if (uBlocks >= 2) {
      out_pOutput += uBlocks * kFramesPerBlock;
      in_pInput += uBlocks * kMonoBlockBytes;
      in_uFrames -= uBlocks * kFramesPerBlock;
    }
  }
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
