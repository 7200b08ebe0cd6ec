// The inverse transform and windows of the Vorbis decoder, for block sizes 256 to 4096: float,
// four lanes at a time over VxSimd, with a scalar twin the tests compare with. Tables are
// constant after their first use (built once, thread-safe); nothing here allocates per call.
#pragma once

#include "base/VxTypes.h"

namespace VX {
namespace Vorbis {

// In place: in_pWork holds n/2 residue integers (8 fractional bits); bins from in_iLimit on are
// zero and not read. Each bin is multiplied by in_pCurve[bin], transformed, and the output left
// folded: work[j] = x[n/4-1-j], work[n/4+j] = x[3n/4-1-j] (j < n/4). in_pCurve (n/2 floats,
// 16-byte aligned) is used as scratch. n must be 256..4096, a power of two.
void mdct_backward(VxInt32 in_n, VxInt32* io_pWork, float* io_pCurve, VxInt32 in_iLimit);
void mdct_backward_scalar(VxInt32 in_n, VxInt32* io_pWork, float* io_pCurve, VxInt32 in_iLimit);

// The window slope of block size in_n (in_n/2 values, sin(pi/2 sin^2(pi (i+0.5)/n))); null
// outside 256..4096.
const float* vorbis_window(VxInt32 in_n);

// Output frames in_iStart..in_iEnd-1 of one channel's packet from the previous block's saved right
// part (in_pOverlap, n_prev/4 floats) and the current block's folded output (in_pWork).
void mdct_unroll_lap(VxInt32 in_iBlocksize0, VxInt32 in_iBlocksize1, VxInt32 in_iPrevLong, VxInt32 in_iCurLong,
                     const float* in_pWork, const float* in_pOverlap, float* out_pPcm, VxInt32 in_iStart,
                     VxInt32 in_iEnd);
void mdct_unroll_lap_scalar(VxInt32 in_iBlocksize0, VxInt32 in_iBlocksize1, VxInt32 in_iPrevLong, VxInt32 in_iCurLong,
                            const float* in_pWork, const float* in_pOverlap, float* out_pPcm, VxInt32 in_iStart,
                            VxInt32 in_iEnd);

}  // namespace Vorbis
}  // namespace VX
