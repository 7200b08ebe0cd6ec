// Four-lane decode-and-add: one codeword's packed components are split into lanes with a mask per
// lane, scaled by the lane's delta in float (exact: small integers times a delta below 2^24) and
// added to the residue as integers, so the results equal the scalar forms'.
#include "codecs/vorbis/VxVorbisDecodeKernels.h"
#include "dsp/VxSimd.h"

namespace VX {
namespace Vorbis {

namespace {
namespace S = VXSIMD;

struct Lanes {
  S::V4I32 mask, min;
  S::V4F32 del;
};

VX_FORCEINLINE Lanes LanesOf(const VxVorbisResidueParams& rp) {
  return Lanes{S::LoadI32(reinterpret_cast<const VxInt32*>(rp.uMaskLanes)), S::LoadI32(rp.iMinimumLanes),
               S::Load(rp.fDelLanes)};
}
// Components from packed value(s) already splatted into the lanes.
VX_FORCEINLINE S::V4I32 Components(S::V4I32 in_packed, const Lanes& in_l) {
  return S::AddI32(S::ToInt32Sat(S::Mul(S::ToFloat(S::AndI32(in_packed, in_l.mask)), in_l.del)), in_l.min);
}
VX_FORCEINLINE void AddInto(VxInt32* io_p, S::V4I32 in_v) { S::StoreI32(io_p, S::AddI32(S::LoadI32(io_p), in_v)); }
VX_FORCEINLINE void AddInterleaved(VxInt32** io_pp, VxInt32 in_pos, S::V4I32 in_v) {
  VxInt32 v[4];
  S::StoreI32(v, in_v);
  for (int k = 0; k < 4; ++k) io_pp[(in_pos + k) & 1][(in_pos + k) >> 1] += v[k];
}

// Dimension 2: two codewords make one four-lane step.
VxInt32 DecodeV2(const codebook* in_pBook, VxInt32** in_ppVectors, VxInt32 in_offset, oggpack_buffer* io_pReader,
                 VxInt32 in_count) {
  const VxVorbisResidueParams& rp = *in_pBook->pResidueParams;
  Lanes l = LanesOf(rp);
  const VxInt32 m0 = (VxInt32)rp.uMaskLanes[0], m1 = (VxInt32)rp.uMaskLanes[1];
  l.mask = S::SetI32(m0, m1, m0, m1);
  l.del = S::Set(rp.fDelLanes[0], rp.fDelLanes[1], rp.fDelLanes[0], rp.fDelLanes[1]);
  VxInt32* out = in_ppVectors[0] + in_offset;
  VxInt32 i = 0;
  for (; i + 4 <= in_count; i += 4) {
    const VxInt32 a = vx_vorbis_book_decode(in_pBook, io_pReader);
    if (a < 0) return -1;
    const VxInt32 b = vx_vorbis_book_decode(in_pBook, io_pReader);
    if (b < 0) {  // keep the first codeword's values, as the scalar form does
      out[i] += rp.iMinimum + rp.iDelShift * (VxInt32)(in_pBook->pValues[a] & rp.uValueMask);
      out[i + 1] += rp.iMinimum + rp.iDelShift * (VxInt32)((in_pBook->pValues[a] >> rp.uBits) & rp.uValueMask);
      return -1;
    }
    const VxInt32 pa = (VxInt32)in_pBook->pValues[a], pb = (VxInt32)in_pBook->pValues[b];
    AddInto(out + i, Components(S::SetI32(pa, pa, pb, pb), l));
  }
  return i < in_count ? VxVorbisDecodeScalar1(in_pBook, in_ppVectors, in_offset + i, io_pReader, in_count - i) : 0;
}

// Dimension 2 over two interleaved channels: from an even position, each codeword's first value
// goes to channel 0 and its second to channel 1 at the same index, so four codewords make one
// four-lane step on each channel.
VxInt32 DecodeV2Two(const codebook* in_pBook, VxInt32** in_ppVectors, VxInt32 in_offset, oggpack_buffer* io_pReader,
                    VxInt32 in_count) {
  if (in_offset & 1) return VxVorbisDecodeScalar2(in_pBook, in_ppVectors, in_offset, io_pReader, in_count);
  const VxVorbisResidueParams& rp = *in_pBook->pResidueParams;
  const Lanes l0{S::SplatI32((VxInt32)rp.uMaskLanes[0]), S::SplatI32(rp.iMinimum), S::Splat(rp.fDelLanes[0])};
  const Lanes l1{S::SplatI32((VxInt32)rp.uMaskLanes[1]), S::SplatI32(rp.iMinimum), S::Splat(rp.fDelLanes[1])};
  VxInt32* a = in_ppVectors[0] + (in_offset >> 1);
  VxInt32* b = in_ppVectors[1] + (in_offset >> 1);
  VxInt32 i = 0;
  for (; i + 8 <= in_count; i += 8) {
    VxInt32 e[4];
    for (int k = 0; k < 4; ++k) {
      e[k] = vx_vorbis_book_decode(in_pBook, io_pReader);
      if (e[k] < 0) {  // keep the values of the codewords before it, as the scalar form does
        for (int q = 0; q < k; ++q) {
          const VxUInt32 packed = in_pBook->pValues[e[q]];
          a[i / 2 + q] += rp.iMinimum + rp.iDelShift * (VxInt32)(packed & rp.uValueMask);
          b[i / 2 + q] += rp.iMinimum + rp.iDelShift * (VxInt32)((packed >> rp.uBits) & rp.uValueMask);
        }
        return -1;
      }
    }
    const S::V4I32 packed = S::SetI32((VxInt32)in_pBook->pValues[e[0]], (VxInt32)in_pBook->pValues[e[1]],
                                      (VxInt32)in_pBook->pValues[e[2]], (VxInt32)in_pBook->pValues[e[3]]);
    AddInto(a + i / 2, Components(packed, l0));
    AddInto(b + i / 2, Components(packed, l1));
  }
  return i < in_count ? VxVorbisDecodeScalar2(in_pBook, in_ppVectors, in_offset + i, io_pReader, in_count - i) : 0;
}

template <bool TWO>
VxInt32 DecodeV4(const codebook* in_pBook, VxInt32** in_ppVectors, VxInt32 in_offset, oggpack_buffer* io_pReader,
                 VxInt32 in_count) {
  const Lanes l = LanesOf(*in_pBook->pResidueParams);
  VxInt32 i = 0;
  for (; i + 4 <= in_count; i += 4) {
    const VxInt32 e = vx_vorbis_book_decode(in_pBook, io_pReader);
    if (e < 0) return -1;
    const S::V4I32 v = Components(S::SplatI32((VxInt32)in_pBook->pValues[e]), l);
    if (TWO)
      AddInterleaved(in_ppVectors, in_offset + i, v);
    else
      AddInto(in_ppVectors[0] + in_offset + i, v);
  }
  if (i >= in_count) return 0;
  return TWO ? VxVorbisDecodeScalar2(in_pBook, in_ppVectors, in_offset + i, io_pReader, in_count - i)
             : VxVorbisDecodeScalar1(in_pBook, in_ppVectors, in_offset + i, io_pReader, in_count - i);
}

template <bool TWO>
VxInt32 DecodeV8(const codebook* in_pBook, VxInt32** in_ppVectors, VxInt32 in_offset, oggpack_buffer* io_pReader,
                 VxInt32 in_count) {
  const VxVorbisResidueParams& rp = *in_pBook->pResidueParams;
  const Lanes l = LanesOf(rp);
  const VxUInt32 upper = 4u * rp.uBits;
  VxInt32 i = 0;
  for (; i + 8 <= in_count; i += 8) {
    const VxInt32 e = vx_vorbis_book_decode(in_pBook, io_pReader);
    if (e < 0) return -1;
    const VxUInt32 packed = in_pBook->pValues[e];
    const S::V4I32 lo = Components(S::SplatI32((VxInt32)packed), l);
    const S::V4I32 hi = Components(S::SplatI32(upper < 32 ? (VxInt32)(packed >> upper) : 0), l);
    if (TWO) {
      AddInterleaved(in_ppVectors, in_offset + i, lo);
      AddInterleaved(in_ppVectors, in_offset + i + 4, hi);
    } else {
      AddInto(in_ppVectors[0] + in_offset + i, lo);
      AddInto(in_ppVectors[0] + in_offset + i + 4, hi);
    }
  }
  if (i >= in_count) return 0;
  return TWO ? VxVorbisDecodeScalar2(in_pBook, in_ppVectors, in_offset + i, io_pReader, in_count - i)
             : VxVorbisDecodeScalar1(in_pBook, in_ppVectors, in_offset + i, io_pReader, in_count - i);
}
}  // namespace

VxVorbisDecodeFn VxVorbisChooseDecode(VxVorbisDecodeTable in_table, VxInt32 in_iChannelMode, VxInt32 in_iDim,
                                      bool in_bVectorExact) {
  if (in_iChannelMode != 1 && in_iChannelMode != 2) return nullptr;
  const bool two = in_iChannelMode == 2;
  VxVorbisDecodeFn scalar = two ? VxVorbisDecodeScalar2 : VxVorbisDecodeScalar1;
  if (in_table == VxVorbisDecode_Scalar || !in_bVectorExact) return scalar;
  switch (in_iDim) {
    case 2:
      return two ? DecodeV2Two : DecodeV2;
    case 4:
      return two ? DecodeV4<true> : DecodeV4<false>;
    case 8:
      return two ? DecodeV8<true> : DecodeV8<false>;
    default:
      return scalar;
  }
}

}  // namespace Vorbis
}  // namespace VX
