// The decode-and-add functions of vector books (internal to the decoder): the scalar forms, which
// are the reference and take any dimension, and the four-lane forms, which give the same integers.
#pragma once

#include "codecs/vorbis/VxVorbisCodebook.h"

namespace VX {
namespace Vorbis {

VxInt32 VxVorbisDecodeScalar1(const codebook* in_pBook, VxInt32** in_ppVectors, VxInt32 in_offset,
                              oggpack_buffer* io_pReader, VxInt32 in_count);
VxInt32 VxVorbisDecodeScalar2(const codebook* in_pBook, VxInt32** in_ppVectors, VxInt32 in_offset,
                              oggpack_buffer* io_pReader, VxInt32 in_count);

}  // namespace Vorbis
}  // namespace VX
