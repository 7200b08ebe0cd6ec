#include "dsp/VxBiquadDesign.h"

#include <cmath>
#include <cstring>

namespace DSP {

VxReal32 BiquadShelfAmplitude(VxReal32 in_fGainDb) {
  const VxReal32 fExp = in_fGainDb * 0.025f;
  if (fExp < -37.0f) return 0.0f;
  if (fExp == 0.0f) return 1.0f;
  // 2^(dB/40 · log2 10): the integer's top bits are the power of two, its mantissa bits the
  // fraction, refined by a quadratic. Kept below the infinite exponent so the conversion is defined.
  VxReal32 fBits = in_fGainDb * 696658.8f + 1065353216.0f;
  if (fBits > 2139095039.0f) fBits = 2139095039.0f;
  const VxUInt32 i = (VxUInt32)fBits;
  const VxUInt32 uMantissa = (i & 0x007FFFFFu) | 0x3F800000u;
  const VxUInt32 uPower = i & 0xFF800000u;
  VxReal32 m, p;
  std::memcpy(&m, &uMantissa, 4);
  std::memcpy(&p, &uPower, 4);
  return ((0.32518977f * m + 0.020805772f) * m + 0.65304345f) * p;
}

BiquadDesign ComputeBiquadDesign(VxUInt32 in_eType, VxReal32 in_fSampleRate, VxReal32 in_fFrequency,
                                 VxReal32 in_fGainDb, VxReal32 in_fQ) {
  const BiquadDesign identity;
  // The fixed-slope shelves and the Butterworth passes never read Q: a Q they ignore is no reason
  // to refuse them.
  const bool bUsesQ = in_eType != FilterType_LowShelf && in_eType != FilterType_HighShelf &&
                      in_eType != FilterType_LowPass && in_eType != FilterType_HighPass;
  if (in_eType >= FilterType_Count || !(in_fSampleRate > 0.0f) || !(in_fFrequency > 0.0f) ||
      !std::isfinite(in_fSampleRate) || !std::isfinite(in_fFrequency) || !std::isfinite(in_fGainDb))
    return identity;
  if (bUsesQ && (!(in_fQ > 0.0f) || !std::isfinite(in_fQ))) return identity;
  if (!bUsesQ) in_fQ = 1.0f;
  const VxReal32 fs = in_fSampleRate;
  const VxReal32 f = in_fFrequency < 0.45f * fs ? in_fFrequency : 0.45f * fs;
  const VxReal32 w0 = 6.2831855f * f / fs;
  const VxReal32 c = cosf(w0), s = sinf(w0);
  const VxReal32 A = BiquadShelfAmplitude(in_fGainDb);
  // At 0 dB the shelves and the peak are b = a: exactly the identity, which is what they give
  // without the rounding of a pole and a zero cancelling near the unit circle.
  if (A == 1.0f && in_eType != FilterType_LowPass && in_eType != FilterType_HighPass &&
      in_eType != FilterType_BandPass && in_eType != FilterType_Notch)
    return identity;
  const VxReal32 alpha = s / (2.0f * in_fQ);
  const VxReal32 kSqrt2 = 1.41421356f;
  VxReal32 b0, b1, b2, a0, a1, a2;
  switch (in_eType) {
    case FilterType_LowShelf:
    case FilterType_LowShelfQ: {
      const VxReal32 r = in_eType == FilterType_LowShelf ? kSqrt2 * sqrtf(A) * s : 2.0f * sqrtf(A) * alpha;
      b0 = A * ((A + 1) - (A - 1) * c + r);
      b1 = 2 * A * ((A - 1) - (A + 1) * c);
      b2 = A * ((A + 1) - (A - 1) * c - r);
      a0 = (A + 1) + (A - 1) * c + r;
      a1 = -2 * ((A - 1) + (A + 1) * c);
      a2 = (A + 1) + (A - 1) * c - r;
      break;
    }
    case FilterType_HighShelf:
    case FilterType_HighShelfQ: {
      const VxReal32 r = in_eType == FilterType_HighShelf ? kSqrt2 * sqrtf(A) * s : 2.0f * sqrtf(A) * alpha;
      b0 = A * ((A + 1) + (A - 1) * c + r);
      b1 = -2 * A * ((A - 1) + (A + 1) * c);
      b2 = A * ((A + 1) + (A - 1) * c - r);
      a0 = (A + 1) - (A - 1) * c + r;
      a1 = 2 * ((A - 1) - (A + 1) * c);
      a2 = (A + 1) - (A - 1) * c - r;
      break;
    }
    case FilterType_Peak:
      b0 = 1 + alpha * A;
      b1 = -2 * c;
      b2 = 1 - alpha * A;
      a0 = 1 + alpha / A;
      a1 = -2 * c;
      a2 = 1 - alpha / A;
      break;
    case FilterType_LowPass: {
      const VxReal32 K = tanf(3.14159265f * f / fs);
      const VxReal32 v = 1.0f / (K * K), t = 1.0f / (1.0f + v + kSqrt2 / K);
      b0 = t;
      b1 = 2 * t;
      b2 = t;
      a0 = 1;
      a1 = 2 * t * (1 - v);
      a2 = t * (1 + v - kSqrt2 / K);
      break;
    }
    case FilterType_HighPass: {
      const VxReal32 K = tanf(3.14159265f * f / fs);
      const VxReal32 v = K * K, t = 1.0f / (1.0f + v + kSqrt2 * K);
      b0 = t;
      b1 = -2 * t;
      b2 = t;
      a0 = 1;
      a1 = -2 * t * (1 - v);
      a2 = t * (1 + v - kSqrt2 * K);
      break;
    }
    case FilterType_BandPass:
      b0 = alpha;
      b1 = 0;
      b2 = -alpha;
      a0 = 1 + alpha;
      a1 = -2 * c;
      a2 = 1 - alpha;
      break;
    default:  // FilterType_Notch
      b0 = 1;
      b1 = -2 * c;
      b2 = 1;
      a0 = 1 + alpha;
      a1 = -2 * c;
      a2 = 1 - alpha;
      break;
  }
  BiquadDesign d;
  d.fB0 = b0 / a0;
  d.fB1 = b1 / a0;
  d.fB2 = b2 / a0;
  d.fA1 = a1 / a0;
  d.fA2 = a2 / a0;
  if (!std::isfinite(d.fB0) || !std::isfinite(d.fB1) || !std::isfinite(d.fB2) || !std::isfinite(d.fA1) ||
      !std::isfinite(d.fA2))
    return identity;
  return d;
}

}  // namespace DSP
