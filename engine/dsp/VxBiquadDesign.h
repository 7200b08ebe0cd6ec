// The second-order section designs the effects' filter banks use: shelves, peaking, Butterworth
// low- and high-pass, band-pass and notch, from a type, a sample rate, a frequency, a gain in dB
// and a Q. Coefficients come out normalised (a0 = 1) for y[n] = b0·x[n] + b1·x[n−1] + b2·x[n−2]
// − a1·y[n−1] − a2·y[n−2], in single precision. Pure functions: any thread, no allocation.
#pragma once

#include "base/VxTypes.h"

namespace DSP {

// The filter kind (plug-in parameters store kind + 1, 0 meaning no filter).
enum FilterType : VxUInt32 {
  FilterType_LowShelf = 0,    // slope fixed (Q = 1/√2)
  FilterType_Peak = 1,        // peaking equaliser
  FilterType_HighShelf = 2,   // slope fixed (Q = 1/√2)
  FilterType_LowPass = 3,     // Butterworth; Q and gain ignored
  FilterType_HighPass = 4,    // Butterworth; Q and gain ignored
  FilterType_BandPass = 5,    // constant 0 dB peak; gain ignored
  FilterType_Notch = 6,       // gain ignored
  FilterType_LowShelfQ = 7,   // low shelf with Q
  FilterType_HighShelfQ = 8,  // high shelf with Q
  FilterType_Count = 9,
};

struct BiquadDesign {
  VxReal32 fB0 = 1.0f, fB1 = 0.0f, fB2 = 0.0f, fA1 = 0.0f, fA2 = 0.0f;  // the identity section
};

// 10^(dB/40), the shelves' and peak's A, by the engine's fast exponential (within 0.25 % of
// the exact value); 1 exactly at 0 dB, 0 far below.
VxReal32 BiquadShelfAmplitude(VxReal32 in_fGainDb);

// The design; the frequency is limited to 0.45 × the rate. A type outside the list, a frequency
// or a rate that is not positive, a Q that is not positive for a type that reads it (peak,
// band-pass, notch, shelves with Q), a non-finite argument, or a design that would not be finite
// gives the identity section, so that bad values never reach a filter's memories.
BiquadDesign ComputeBiquadDesign(VxUInt32 in_eType, VxReal32 in_fSampleRate, VxReal32 in_fFrequency,
                                 VxReal32 in_fGainDb, VxReal32 in_fQ);

}  // namespace DSP
