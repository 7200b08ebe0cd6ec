// Constant tables of the inverse transform (internal): rotation factors per block size, the
// butterfly factors per stage, bit reversal and the window slopes. Built once on first use.
#pragma once

#include "base/VxTypes.h"

namespace VX {
namespace Vorbis {

struct VxVorbisMdctTables {
  // Block sizes 256 << s, s = 0..4: M = n/4 rotation factors cos, sin of pi (k + 1/8) / (n/2).
  float rotCos[5][1024];
  float rotSin[5][1024];
  // Butterfly factors of a stage of half size h (1, 2, 4 .. 512): exp(-2 pi i j / 2h), j < h, at offset h - 1.
  float twCos[1024];
  float twSin[1024];
  VxUInt16 rev10[1024];    // 10-bit bit reversal; shifted right for smaller sizes
  float window[5][2048];   // slope of block size 256 << s (n/2 values)
  float windowRev[5][2048];  // the same slope backwards: windowRev[s][i] = window[s][n/2-1-i]
};

const VxVorbisMdctTables& VxVorbisGetMdctTables();
// 0..4 for block sizes 256..4096, -1 otherwise.
inline VxInt32 VxVorbisSizeIndex(VxInt32 in_n) {
  for (VxInt32 s = 0; s < 5; ++s)
    if (in_n == (256 << s)) return s;
  return -1;
}

}  // namespace Vorbis
}  // namespace VX
