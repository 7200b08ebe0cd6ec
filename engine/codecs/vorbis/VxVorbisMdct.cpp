// The inverse transform's tables and vector build, the windows and the overlap of two blocks.
#define VXVORBIS_MDCT_NAME mdct_backward
#include "codecs/vorbis/VxVorbisMdct.h"

#include <cmath>

#include "codecs/vorbis/VxVorbisMdct.inl"

namespace VX {
namespace Vorbis {

namespace {
struct TablesBuilder {
  VxVorbisMdctTables t;
  TablesBuilder() {
    const double pi = 3.14159265358979323846;
    for (VxInt32 s = 0; s < 5; ++s) {
      const VxInt32 n = 256 << s, N = n / 2, M = n / 4;
      for (VxInt32 k = 0; k < M; ++k) {
        t.rotCos[s][k] = (float)std::cos(pi * (k + 0.125) / N);
        t.rotSin[s][k] = (float)std::sin(pi * (k + 0.125) / N);
      }
      for (VxInt32 i = 0; i < n / 2; ++i) {
        const double x = std::sin(pi * (i + 0.5) / n);
        t.window[s][i] = (float)std::sin(pi / 2 * x * x);
      }
    }
    for (VxInt32 h = 1; h <= 512; h <<= 1)
      for (VxInt32 j = 0; j < h; ++j) {
        t.twCos[h - 1 + j] = (float)std::cos(-2 * pi * j / (2 * h));
        t.twSin[h - 1 + j] = (float)std::sin(-2 * pi * j / (2 * h));
      }
    t.twCos[1023] = t.twSin[1023] = 0.0f;
    for (VxUInt32 k = 0; k < 1024; ++k) {
      VxUInt32 r = 0;
      for (VxUInt32 b = 0; b < 10; ++b) r |= ((k >> b) & 1) << (9 - b);
      t.rev10[k] = (VxUInt16)r;
    }
  }
};
}  // namespace

const VxVorbisMdctTables& VxVorbisGetMdctTables() {
  static const TablesBuilder s_tables;  // built once, thread-safe
  return s_tables.t;
}

const float* vorbis_window(VxInt32 in_n) {
  const VxInt32 s = VxVorbisSizeIndex(in_n);
  return s < 0 ? nullptr : VxVorbisGetMdctTables().window[s];
}

void mdct_unroll_lap(VxInt32 in_iBlocksize0, VxInt32 in_iBlocksize1, VxInt32 in_iPrevLong, VxInt32 in_iCurLong,
                     const float* in_pWork, const float* in_pOverlap, float* out_pPcm, VxInt32 in_iStart,
                     VxInt32 in_iEnd) {
  const VxInt32 pn = in_iPrevLong ? in_iBlocksize1 : in_iBlocksize0;
  const VxInt32 cn = in_iCurLong ? in_iBlocksize1 : in_iBlocksize0;
  const VxInt32 pq = pn / 4, cq = cn / 4;
  // The slope both windows share: half the smaller block.
  const VxInt32 ls = (pn < cn ? pn : cn) / 2;
  const float* w = vorbis_window(2 * ls);
  const VxInt32 pre = pn > cn ? pq - cq : 0;
  const VxInt32 post = cn > pn ? cq - pq : 0;
  // Previous block's right half: x_p[pn/2 + i] = ov[pq-1-i] (i < pq), ov[i-pq] (i >= pq).
  auto prevRight = [&](VxInt32 i) { return i < pq ? in_pOverlap[pq - 1 - i] : in_pOverlap[i - pq]; };
  // Current block's left half: x_c[i] = work[cq-1-i] (i < cq), -work[i-cq] (i >= cq).
  auto curLeft = [&](VxInt32 i) { return i < cq ? in_pWork[cq - 1 - i] : -in_pWork[i - cq]; };
  float* out = out_pPcm;
  VxInt32 t = in_iStart;
  for (; t < pre && t < in_iEnd; ++t) *out++ = prevRight(t);
  const VxInt32 p0 = pq - ls / 2;  // where the slope starts in the previous right half (pn/2 + p0 = 3pn/4 - ls/2)
  const VxInt32 c0 = cq - ls / 2;  // and in the current left half
  for (; t < pre + ls && t < in_iEnd; ++t) {
    const VxInt32 k = t - pre;
    *out++ = prevRight(p0 + k) * w[ls - 1 - k] + curLeft(c0 + k) * w[k];
  }
  for (; t < pre + ls + post && t < in_iEnd; ++t) *out++ = curLeft(c0 + ls + (t - pre - ls));
}

}  // namespace Vorbis
}  // namespace VX
