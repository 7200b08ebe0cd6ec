// Allocation hooks for the Opus glue: the engine's memory manager (category "Processing") in the
// shape of the C allocator. What the glue allocates on the libraries' behalf (the decoder states
// of VX::Opus::Decoder, sized by opus_decoder_get_size or opus_multistream_decoder_get_size and
// set up in place with opus_decoder_init or opus_multistream_decoder_init) goes through them.
// The distribution's libopus, opusfile and libogg allocate with the C allocator inside and offer
// no hook: their readers' and encoders' own memory is not the memory manager's to count. Any thread; no locks beyond the manager's.
#pragma once

#include <cstddef>

extern "C" {
void* VX_malloc(size_t in_uSize);
// count × size zeroed bytes; null when the product overflows or memory fails.
void* VX_calloc(size_t in_uCount, size_t in_uSize);
void* VX_realloc(void* in_p, size_t in_uSize);
// A null pointer is ignored.
void VX_free(void* in_p);
}
