// The packet bit reader of the Vorbis decoder: least significant bit first, 64-bit loads. Every
// buffer it is opened on has 8 readable bytes behind its data; the reader never loads past them,
// however far a damaged packet claims to go (reads past the end give 0 and mark it PastEnd()).
#pragma once

#include <cstring>

#include "base/VxTypes.h"

namespace VX {
namespace Vorbis {

// (1 << n) - 1 for n = 0..32, and a trailing 0.
extern const VxUInt32 bitwise_mask[34];

struct oggpack_buffer {
  const VxUInt8* pWord;  // borrows: the 4-byte word holding the next bit
  VxInt8 iBit;           // 0..31 within that word
  VxInt32 iBytesLeft;    // bytes of data from pWord on; negative once a read found none
};

// Opens a reader on in_uSize bytes at in_pData (any alignment).
inline void oggpack_readinit(oggpack_buffer* out_b, const void* in_pData, VxInt32 in_iSize) {
  const VxUIntPtr a = reinterpret_cast<VxUIntPtr>(in_pData);
  out_b->pWord = reinterpret_cast<const VxUInt8*>(a & ~(VxUIntPtr)3);
  out_b->iBit = (VxInt8)(8 * (a & 3));
  out_b->iBytesLeft = in_iSize + (VxInt32)(a & 3);
}

// True when more bits were consumed than the data holds.
inline bool oggpack_eop(const oggpack_buffer* in_b) { return 8 * (VxInt64)in_b->iBytesLeft < in_b->iBit; }

// The next 32 bits without consuming them (0 past the end).
inline VxUInt32 oggpack_peek32(const oggpack_buffer* in_b) {
  if (in_b->iBytesLeft <= 0) return 0;
  VxUInt64 w;
  std::memcpy(&w, in_b->pWord, 8);  // little-endian targets only (x86-64, arm64)
  return (VxUInt32)(w >> in_b->iBit);
}

// Consumes in_n bits (0..32).
inline void oggpack_adv(oggpack_buffer* io_b, VxInt32 in_n) {
  if (in_n == 0) return;
  if (io_b->iBytesLeft <= 0) {
    io_b->iBytesLeft = -1;
    return;
  }
  const VxInt32 bit = io_b->iBit + in_n;
  const VxInt32 words = bit >> 5;
  io_b->pWord += 4 * words;
  io_b->iBytesLeft -= 4 * words;
  io_b->iBit = (VxInt8)(bit & 31);
  if (io_b->iBytesLeft <= 0 && io_b->iBit > 0) io_b->iBytesLeft = -1;
}

// Reads in_n bits (0..32).
inline VxUInt32 oggpack_read_var(oggpack_buffer* io_b, VxInt32 in_n) {
  const VxUInt32 v = oggpack_peek32(io_b) & bitwise_mask[in_n];
  oggpack_adv(io_b, in_n);
  return v;
}

// Bits needed to hold in_v (0 for 0).
inline VxInt32 vx_ilog(VxUInt32 in_v) {
  VxInt32 r = 0;
  while (in_v) {
    ++r;
    in_v >>= 1;
  }
  return r;
}

}  // namespace Vorbis
}  // namespace VX
