// The oscillators' wave tables: one cycle of a sine, triangle, square and sawtooth in 512 entries
// (entry i at phase 2π·i/512), each a sum of harmonics up to the 15th (band-limited) scaled so
// that its largest magnitude is −0.1 dB. Built once before main; read-only afterwards, from any
// thread.
#pragma once

#include "base/VxTypes.h"

namespace VX {
namespace SRC {

constexpr VxUInt32 OSC_WAVETABLESIZE = 512;

enum VxOscWaveType : VxUInt32 {
  VxOscWave_Sine = 0,
  VxOscWave_Triangle = 1,
  VxOscWave_Square = 2,
  VxOscWave_Sawtooth = 3,
};

extern const VxReal32* const fSineTable;
extern const VxReal32* const fTriangleTable;
extern const VxReal32* const fSquareTable;
extern const VxReal32* const fSawtoothTable;

// The table of a waveform; null for a value above 3.
const VxReal32* GetOscWaveTable(VxUInt32 in_eWaveType);

}  // namespace SRC
}  // namespace VX
