// The inverse transform's tables and vector build, the windows and the overlap of two blocks.
#define VXVORBIS_MDCT_NAME mdct_backward
#define VXVORBIS_LAP_NAME mdct_unroll_lap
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
      for (VxInt32 i = 0; i < n / 2; ++i) t.windowRev[s][i] = t.window[s][n / 2 - 1 - i];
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

}  // namespace Vorbis
}  // namespace VX
