// Panning helpers the plug-in context offers: ambisonic encoding and decoding (SN3D
// normalisation, ACN channel order), direct assignment of input channels to output speakers,
// and the validation of speaker angles. Only these entry points exist so far; the speaker
// panning of voices belongs to the spatialisation pipeline. Pure functions: no allocation, no
// lock, callable from any thread.
//
// Directions: azimuth and elevation in radians; a direction vector (x, y, z) is
// x = cos(el)·sin(az), y = sin(el), z = cos(el)·cos(az) (z to the front, y up, az towards +x).
#pragma once

#include "base/VxChannelConfig.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"

namespace SpeakerPan {
namespace Ambisonics {
constexpr VxUInt32 kMaxOrderMinusOne = 4;  // orders 1 to 5
constexpr VxUInt32 kMaxHarmonics = 36;

// (k + 2)²: the harmonics of order k + 1.
constexpr VxUInt32 OrderMinusOneToNumHarmonics(VxUInt32 in_k) { return (in_k + 2) * (in_k + 2); }
// The SN3D coefficients of one direction for the first in_uNumChannels harmonics (at most 36;
// further channels get 0).
void EncodeToAmbisonics(VxReal32 in_fAzimuth, VxReal32 in_fElevation, VxReal32* out_pVolumes, VxUInt32 in_uNumChannels);
// The sampling decoder: row h (harmonic h, N values) holds harmonic h at each of the N
// directions, given as (x, y, z, pad) quadruples. out_pMatrix has (k + 2)² × N floats.
void ComputeDecoderMatrix(VxUInt32 in_k, const VxReal32* in_pDirections, VxUInt32 in_uNumDirections,
                          VxReal32* out_pMatrix);
// Max-rE weights of order k + 1, one per harmonic ((k + 2)² values); null for k > 4.
const VxReal32* GetReWeights(VxUInt32 in_k);
}  // namespace Ambisonics
}  // namespace SpeakerPan

namespace VX {
// A standard mask with exactly one of back-left (0x10) and side-left (0x200) gives the back
// pair (0x30) up for the side pair (0x600); other masks are returned unchanged.
VxUInt32 BackToSideChannels(VxUInt32 in_uChannelMask);
}  // namespace VX

class CVxSpeakerPan {
 public:
  // Direct assignment: row i (input channel i, rows padded to a multiple of 4 floats, one column
  // per output channel) is 1 at the output channel carrying the same speaker, else 0. Channels of
  // anonymous configurations are matched by index. The centre percentage does not apply to a
  // direct assignment and is ignored.
  static void GetSpeakerVolumesDirect(VxChannelConfig in_inputConfig, VxChannelConfig in_outputConfig,
                                      VxReal32 in_fCenterPerc, VxReal32* out_pMatrix);
  // Angles in degrees of the speakers of one side: each below 180, the first below 90, strictly
  // increasing, each step below 180 (else VX_Fail); the smallest gap (first angle, each step,
  // 360 − 2 × last) at least 5 degrees (else VX_InvalidParameter). Writes the smallest gap.
  static VXRESULT ValidateSpeakerAngles(const VxReal32* in_pAngles, VxUInt32 in_uNumAngles,
                                        VxReal32* out_pMinAngleBetweenSpeakers = nullptr);
  // Floats in a row of a speaker-volume matrix with in_uColumns columns.
  static VxUInt32 RowStride(VxUInt32 in_uColumns) { return (in_uColumns + 3) & ~3u; }
  // Spherical angles (radians) of a direction given in panner axes: x right, y front, z up, at
  // distance in_fDistance (> 0). Azimuth 0 straight ahead, positive to the right; elevation
  // positive upward. Approximations of about 0.035 rad. No allocation.
  static void CartesianToSpherical(VxReal32 in_fX, VxReal32 in_fY, VxReal32 in_fZ, VxReal32 in_fDistance,
                                   VxReal32& out_fAzimuth, VxReal32& out_fElevation);
};
