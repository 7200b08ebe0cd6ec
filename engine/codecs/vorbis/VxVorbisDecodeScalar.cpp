// Scalar decode-and-add: each component is minimum + delta x multiplicand, in 1/256 units.
#include "codecs/vorbis/VxVorbisDecodeKernels.h"

namespace VX {
namespace Vorbis {

namespace {
template <class STORE>
VxInt32 DecodeScalar(const codebook* in_pBook, oggpack_buffer* io_pReader, VxInt32 in_count, STORE in_store) {
  const VxVorbisResidueParams& rp = *in_pBook->pResidueParams;
  const VxInt32 dim = in_pBook->dim;
  for (VxInt32 i = 0; i < in_count;) {
    const VxInt32 e = vx_vorbis_book_decode(in_pBook, io_pReader);
    if (e < 0) return -1;
    VxUInt32 packed = in_pBook->pValues[e];
    for (VxInt32 j = 0; j < dim && i < in_count; ++j, ++i) {
      in_store(i, rp.iMinimum + rp.iDelShift * (VxInt32)(packed & rp.uValueMask));
      packed = rp.uBits < 32 ? packed >> rp.uBits : 0;
    }
  }
  return 0;
}
}  // namespace

VxInt32 VxVorbisDecodeScalar1(const codebook* in_pBook, VxInt32** in_ppVectors, VxInt32 in_offset,
                              oggpack_buffer* io_pReader, VxInt32 in_count) {
  VxInt32* out = in_ppVectors[0] + in_offset;
  return DecodeScalar(in_pBook, io_pReader, in_count, [out](VxInt32 i, VxInt32 v) { out[i] += v; });
}

VxInt32 VxVorbisDecodeScalar2(const codebook* in_pBook, VxInt32** in_ppVectors, VxInt32 in_offset,
                              oggpack_buffer* io_pReader, VxInt32 in_count) {
  VxInt32* a = in_ppVectors[0];
  VxInt32* b = in_ppVectors[1];
  return DecodeScalar(in_pBook, io_pReader, in_count, [=](VxInt32 i, VxInt32 v) {
    const VxInt32 p = in_offset + i;
    ((p & 1) ? b : a)[p >> 1] += v;
  });
}

}  // namespace Vorbis
}  // namespace VX
