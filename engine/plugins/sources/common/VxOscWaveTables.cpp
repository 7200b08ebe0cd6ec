/*
 * Computes four single-cycle waveforms by summing harmonics at each table phase and scaling the
 * result to a common peak. One function-local static holds them all, and both the exported
 * pointers and the lookup function lead to that storage. Nothing writes to it after construction.
 */
#include "plugins/sources/common/VxOscWaveTables.h"

#include <cmath>

namespace VX {
namespace SRC {
namespace {

constexpr VxUInt32 kHarmonics = 15;
constexpr double kPeak = 0.98855309465693886;  // 10^(−0.1/20)

struct WaveTables {
  VxReal32 sine[OSC_WAVETABLESIZE], triangle[OSC_WAVETABLESIZE], square[OSC_WAVETABLESIZE],
      sawtooth[OSC_WAVETABLESIZE];

  // One table from its harmonic series, scaled to the peak.
  template <class Term>
  static void Build(VxReal32* out_pTable, Term in_term) {
    // The scale depends on the largest magnitude of the whole cycle, so the values wait here in
    // double precision until a second pass can apply it.
    double values[OSC_WAVETABLESIZE];
    double fMax = 0.0;
    for (VxUInt32 i = 0; i < OSC_WAVETABLESIZE; ++i) {
      const double x = 2.0 * M_PI * i / OSC_WAVETABLESIZE;
      double v = 0.0;
      for (VxUInt32 k = 1; k <= kHarmonics; ++k) v += in_term(k, x);
      values[i] = v;
      fMax = std::fmax(fMax, std::fabs(v));
    }
    for (VxUInt32 i = 0; i < OSC_WAVETABLESIZE; ++i) out_pTable[i] = (VxReal32)(values[i] * kPeak / fMax);
  }

  WaveTables() {
    Build(sine, [](VxUInt32 k, double x) { return k == 1 ? std::sin(x) : 0.0; });
    // Odd cosines weighted by 1/k² all peak at phase 0, so this table starts at its maximum,
    // unlike the sine-based ones.
    Build(triangle, [](VxUInt32 k, double x) { return (k & 1) ? std::cos(k * x) / (double)(k * k) : 0.0; });
    Build(square, [](VxUInt32 k, double x) { return (k & 1) ? std::sin(k * x) / k : 0.0; });
    Build(sawtooth, [](VxUInt32 k, double x) { return std::sin(k * x) / k; });
  }
};

const WaveTables& Tables() {
  // Constructed on the first call, so a static initialiser elsewhere that asks for a table early
  // still gets a finished one.
  static const WaveTables s_tables;
  return s_tables;
}
// Built during static initialisation, so that the audio thread never builds them.
const WaveTables& g_tables = Tables();

}  // namespace

const VxReal32* const fSineTable = g_tables.sine;
const VxReal32* const fTriangleTable = g_tables.triangle;
const VxReal32* const fSquareTable = g_tables.square;
const VxReal32* const fSawtoothTable = g_tables.sawtooth;

const VxReal32* GetOscWaveTable(VxUInt32 in_eWaveType) {
  switch (in_eWaveType) {
    case VxOscWave_Sine: return Tables().sine;
    case VxOscWave_Triangle: return Tables().triangle;
    case VxOscWave_Square: return Tables().square;
    case VxOscWave_Sawtooth: return Tables().sawtooth;
    default: return nullptr;
  }
}

}  // namespace SRC
}  // namespace VX
