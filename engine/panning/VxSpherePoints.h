// Geometry of the point sets that model an emitter in 3D panning: the rotations between the
// emitter's frame, the listener's frame and the pole frame whose +z points at the emitter; the two
// contraction laws that pull unit points towards the pole by a spread value; and the placing of a
// point set onto every input channel's virtual direction.
//
// Frame: x right, y up, z front. Points are four floats (x, y, z, w), w never read. The four-wide
// forms need point counts that are multiples of 4 (asserted) and use the estimates of the vector
// unit; the Scalar twins compute the same values point by point with exact square roots. All pure
// functions: no allocation, no lock.
#pragma once

#include "base/VxCommonTypes.h"
#include "base/VxTypes.h"

// An emitter in the listener's frame: front and top unit vectors and a position.
struct VxTransform {
  VxVector front{0.0f, 0.0f, 1.0f};
  VxVector top{0.0f, 1.0f, 0.0f};
  VxVector position{};
};

// Row-major 3×3: out = M × v.
struct VxRotation3 {
  VxReal32 m[9];
  static VxRotation3 Identity() { return VxRotation3{{1, 0, 0, 0, 1, 0, 0, 0, 1}}; }
  void Apply(VxReal32 in_x, VxReal32 in_y, VxReal32 in_z, VxReal32* out_p) const {
    out_p[0] = m[0] * in_x + m[1] * in_y + m[2] * in_z;
    out_p[1] = m[3] * in_x + m[4] * in_y + m[5] * in_z;
    out_p[2] = m[6] * in_x + m[7] * in_y + m[8] * in_z;
  }
};

namespace SpeakerPan {

// Outward law, spread s <= 0.5: k = 1 / (sin(pi s) + 0.0001).
struct ContractOutsideScalar {
  VxReal32 k = 1.0f;
  void Setup(VxReal32 in_fSpread);
  void Contract(VxReal32& io_x, VxReal32& io_y, VxReal32& io_z) const;
};
// Inward law, spread in (0.5, 1]: the angle from the pole times s, azimuth kept.
struct ContractInsideScalar {
  VxReal32 s = 1.0f;
  VxReal32 offset = 0.0f;  // pi/2 × (1 - s)
  void Setup(VxReal32 in_fSpread);
  void Contract(VxReal32& io_x, VxReal32& io_y, VxReal32& io_z) const;
};
// Four-wide forms (the law's parameters in four lanes); defined with the point code.
struct ContractOutside;
struct ContractInside;

// Rd: the shortest-arc rotation carrying (0, 0, 1) onto p / |p| (identity when p is 0).
void BuildSphereTransformationsPositionOnly(const VxVector& in_position, VxRotation3& out_Rd);
// Rd, and Q = Rd^T × Re with Re = columns (top × front, top, front).
void BuildSphereTransformations(const VxTransform& in_transform, VxRotation3& out_Rd, VxRotation3& out_Q);
// The same with the vector unit's reciprocal square-root estimate (refined once) and Q built a
// row at a time; equal to BuildSphereTransformations within about 1e-6.
void BuildSphereTransformationsSIMD(const VxTransform& in_transform, VxRotation3& out_Rd, VxRotation3& out_Q);
// n copies of the direction towards the emitter.
void GenPointsForZeroSpread(VxUInt32 in_n, const VxTransform& in_transform, VxReal32* out_pPoints);
// The same points computed in four lanes: the direction itself (Rd's third column) rather than
// the whole rotation applied to (0, 0, 1); equal within rounding.
void GenPointsForZeroSpreadSIMD(VxUInt32 in_n, const VxTransform& in_transform, VxReal32* out_pPoints);
void TransformSampledSphereNoSpread(const VxReal32* in_pPoints, VxUInt32 in_n, const VxTransform& in_transform,
                                    VxReal32* out_pPoints);
// Each point q becomes Rd × contract(Q × q, spread) (outward law up to 0.5, inward above).
void TransformSampledSphereSIMD(const VxReal32* in_pPoints, VxUInt32 in_n, const VxTransform& in_transform,
                                VxReal32 in_fSpread, VxReal32* out_pPoints);
void TransformSampledSphereScalar(const VxReal32* in_pPoints, VxUInt32 in_n, const VxTransform& in_transform,
                                  VxReal32 in_fSpread, VxReal32* out_pPoints);
// Contraction towards +z without rotation; the law is chosen by the template: Outside for
// s <= 0.5, Inside above.
template <class LAW>
void ContractPoints(const VxReal32* in_pPoints, VxUInt32 in_numPoints, VxReal32* out_pPoints, VxReal32 in_fSpread);
template <class LAW>
void ContractPointsScalar(const VxReal32* in_pPoints, VxUInt32 in_numPoints, VxReal32* out_pPoints, VxReal32 in_fSpread);
// Weighted rotation of audio-object channel points: out points and one weight per point.
void TransformSampledSphereWithRotationSIMD(const VxReal32* in_pPoints, VxUInt32 in_n, const VxTransform& in_transform,
                                            VxReal32 in_fSpread, VxReal32* out_pPoints, VxReal32* out_pWeights);
void TransformSampledSphereWithRotationScalar(const VxReal32* in_pPoints, VxUInt32 in_n, const VxTransform& in_transform,
                                              VxReal32 in_fSpread, VxReal32* out_pPoints, VxReal32* out_pWeights);

namespace Spatialization {
constexpr VxUInt32 k_maxHeightChannels = 6;
// Every point (x, y, z) becomes x side + y top + z front.
void RotatePoints(const VxVector& in_front, const VxVector& in_top, const VxVector& in_side, VxUInt32 in_uNumPoints,
                  const VxReal32* in_pPoints, VxReal32* out_pPoints);
// One block of n points per channel of the layout (planar channels first, then heights), each
// the input set turned onto that channel's virtual direction.
void CopyRotatedCopiesOntoChannels(VxUInt32 in_uChannelMask, VxUInt32 in_n, const VxReal32* in_pPoints,
                                   VxReal32* out_pPoints);
// The virtual direction and side of a planar or height channel (for tests and the panner).
void PlanarChannelDirection(VxUInt32 in_numPlanar, VxUInt32 in_i, VxVector& out_front);
void HeightChannelDirection(VxUInt32 in_numHeight, VxUInt32 in_j, VxVector& out_front, VxVector& out_side);
}  // namespace Spatialization

}  // namespace SpeakerPan
