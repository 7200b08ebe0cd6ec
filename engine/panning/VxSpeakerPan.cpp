#include "panning/VxSpeakerPan.h"

#include <cmath>

#include "base/VxAssert.h"
#include "base/VxMath.h"

namespace {

constexpr VxUInt32 kMaxDegree = 5;

// Real spherical harmonics up to degree 5, SN3D, ACN order (index l² + l + m), without the
// Condon-Shortley phase, at (azimuth, elevation).
void Harmonics(double in_az, double in_el, double* out_pY) {
  const double x = std::sin(in_el);  // Legendre argument: sine of the elevation
  const double s = std::cos(in_el);
  double P[kMaxDegree + 1][kMaxDegree + 1] = {};
  P[0][0] = 1.0;
  for (VxUInt32 m = 1; m <= kMaxDegree; ++m) P[m][m] = P[m - 1][m - 1] * (2.0 * m - 1.0) * s;
  for (VxUInt32 m = 0; m < kMaxDegree; ++m) P[m + 1][m] = x * (2.0 * m + 1.0) * P[m][m];
  for (VxUInt32 m = 0; m <= kMaxDegree; ++m)
    for (VxUInt32 l = m + 2; l <= kMaxDegree; ++l)
      P[l][m] = ((2.0 * l - 1.0) * x * P[l - 1][m] - (l + m - 1.0) * P[l - 2][m]) / (double)(l - m);
  for (VxUInt32 l = 0; l <= kMaxDegree; ++l) {
    for (int m = -(int)l; m <= (int)l; ++m) {
      const VxUInt32 am = (VxUInt32)(m < 0 ? -m : m);
      double ratio = 1.0;  // (l - |m|)! / (l + |m|)!
      for (VxUInt32 k = l - am + 1; k <= l + am; ++k) ratio /= (double)k;
      const double n = std::sqrt((am == 0 ? 1.0 : 2.0) * ratio);
      const double trig = m > 0 ? std::cos(m * in_az) : (m < 0 ? std::sin(am * in_az) : 1.0);
      out_pY[l * l + l + m] = n * P[l][am] * trig;
    }
  }
}

struct ReWeightTable {
  VxReal32 w[SpeakerPan::Ambisonics::kMaxOrderMinusOne + 1][SpeakerPan::Ambisonics::kMaxHarmonics];
  ReWeightTable() {
    // Max-rE: degree l of order N is weighted by P_l(cos(137.9° / (N + 1.51))).
    for (VxUInt32 k = 0; k <= SpeakerPan::Ambisonics::kMaxOrderMinusOne; ++k) {
      const VxUInt32 N = k + 1;
      const double c = std::cos(137.9 * M_PI / 180.0 / (N + 1.51));
      double Pl[kMaxDegree + 1];
      Pl[0] = 1.0;
      Pl[1] = c;
      for (VxUInt32 l = 2; l <= kMaxDegree; ++l) Pl[l] = ((2.0 * l - 1.0) * c * Pl[l - 1] - (l - 1.0) * Pl[l - 2]) / l;
      for (VxUInt32 h = 0; h < SpeakerPan::Ambisonics::kMaxHarmonics; ++h) {
        const VxUInt32 l = (VxUInt32)std::sqrt((double)h);
        w[k][h] = l <= N ? (VxReal32)Pl[l] : 0.0f;
      }
    }
  }
};

}  // namespace

namespace SpeakerPan {
namespace Ambisonics {

void EncodeToAmbisonics(VxReal32 in_fAzimuth, VxReal32 in_fElevation, VxReal32* out_pVolumes, VxUInt32 in_uNumChannels) {
  if (!out_pVolumes) return;
  double Y[kMaxHarmonics];
  Harmonics(in_fAzimuth, in_fElevation, Y);
  for (VxUInt32 c = 0; c < in_uNumChannels; ++c) out_pVolumes[c] = c < kMaxHarmonics ? (VxReal32)Y[c] : 0.0f;
}

void ComputeDecoderMatrix(VxUInt32 in_k, const VxReal32* in_pDirections, VxUInt32 in_uNumDirections,
                          VxReal32* out_pMatrix) {
  if (in_k > kMaxOrderMinusOne || !in_pDirections || !out_pMatrix) return;
  const VxUInt32 uHarmonics = OrderMinusOneToNumHarmonics(in_k);
  for (VxUInt32 d = 0; d < in_uNumDirections; ++d) {
    const VxReal32* v = in_pDirections + 4 * d;
    const double az = std::atan2((double)v[0], (double)v[2]);
    const double el = std::atan2((double)v[1], std::sqrt((double)v[0] * v[0] + (double)v[2] * v[2]));
    double Y[kMaxHarmonics];
    Harmonics(az, el, Y);
    for (VxUInt32 h = 0; h < uHarmonics; ++h) out_pMatrix[h * in_uNumDirections + d] = (VxReal32)Y[h];
  }
}

const VxReal32* GetReWeights(VxUInt32 in_k) {
  static const ReWeightTable s_table;
  return in_k <= kMaxOrderMinusOne ? s_table.w[in_k] : nullptr;
}

}  // namespace Ambisonics
}  // namespace SpeakerPan

namespace VX {
VxUInt32 BackToSideChannels(VxUInt32 in_uChannelMask) {
  const bool bBack = (in_uChannelMask & 0x10u) != 0;
  const bool bSide = (in_uChannelMask & 0x200u) != 0;
  if (bBack == bSide) return in_uChannelMask;
  return (in_uChannelMask & ~0x30u) | 0x600u;
}
}  // namespace VX

void CVxSpeakerPan::CartesianToSpherical(VxReal32 in_fX, VxReal32 in_fY, VxReal32 in_fZ, VxReal32 in_fDistance,
                                         VxReal32& out_fAzimuth, VxReal32& out_fElevation) {
  VX_ASSERT(in_fDistance > 0.f);
  auto elevation = [&]() {
    if (!(in_fDistance > 0.f)) return 0.0f;  // guarded: the assertion hook returns
    VxReal32 s = in_fZ / in_fDistance;
    s = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
    return VxMath::FastASin(s);
  };
  if (in_fY != 0.0f) {
    out_fAzimuth = VxMath::FastAtan2f(in_fX, in_fY);
    out_fElevation = elevation();
  } else if (in_fX == 0.0f) {
    out_fAzimuth = 0.0f;
    out_fElevation = in_fZ == 0.0f ? 0.0f : (in_fZ > 0.0f ? 1.5707964f : -1.5707964f);
  } else {
    out_fAzimuth = in_fX > 0.0f ? 1.5707964f : -1.5707964f;
    out_fElevation = elevation();
  }
}
