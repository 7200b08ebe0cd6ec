/*
 * Turns a sampled point set into the directions an emitter covers around the listener: points are
 * rotated into a frame whose +z is the emitter direction, pulled towards that pole by a spread
 * law, and rotated back. Builders supply the two rotations, and templated loops join them to a
 * law, whose Setup must run before its Contract. A separate pair of transforms shifts points along
 * the pole instead and derives a weight from the shifted length. The last part turns one point set
 * onto the channels of a layout.
 */
#include "panning/VxSpherePoints.h"

#include <cmath>

#include "base/VxAssert.h"
#include "base/VxMath.h"
#include "panning/VxPanSimd.h"

namespace {
constexpr VxReal32 kPi = 3.14159265f;
constexpr VxReal32 kHalfPi = 1.57079633f;
using VxPanSimd::V4;
namespace S = VXSIMD;

// The right-hand matrix acts first: the result applied to v is a × (b × v), so the arguments
// cannot be swapped.
VxRotation3 Mul(const VxRotation3& a, const VxRotation3& b) {
  VxRotation3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[3 * i + j] = a.m[3 * i] * b.m[j] + a.m[3 * i + 1] * b.m[3 + j] + a.m[3 * i + 2] * b.m[6 + j];
  return r;
}
// Equals the inverse only for a pure rotation, which is what lets it undo Rd when Q is built.
VxRotation3 Transposed(const VxRotation3& a) {
  return VxRotation3{{a.m[0], a.m[3], a.m[6], a.m[1], a.m[4], a.m[7], a.m[2], a.m[5], a.m[8]}};
}
// With x right, y up and z front, up × front gives right: (0, 1, 0) × (0, 0, 1) = (1, 0, 0). The
// side vectors below rely on this order.
VxVector Cross(const VxVector& a, const VxVector& b) {
  return VxVector{a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}

// Three rows of a rotation splatted into lanes.
struct Rot4 {
  V4 m[9];
  explicit Rot4(const VxRotation3& in_r) {
    for (int i = 0; i < 9; ++i) m[i] = S::Splat(in_r.m[i]);
  }
  void Apply(V4& io_x, V4& io_y, V4& io_z) const {
    // Each output needs all three old inputs, so results wait in locals; writing io_x early would
    // spoil y and z.
    const V4 x = S::MAdd(m[2], io_z, S::MAdd(m[1], io_y, S::Mul(m[0], io_x)));
    const V4 y = S::MAdd(m[5], io_z, S::MAdd(m[4], io_y, S::Mul(m[3], io_x)));
    const V4 z = S::MAdd(m[8], io_z, S::MAdd(m[7], io_y, S::Mul(m[6], io_x)));
    io_x = x;
    io_y = y;
    io_z = z;
  }
};

// The reciprocal square-root estimate and one Newton-Raphson step (about 23 bits on SSE2).
VX_FORCEINLINE V4 RSqrtRefined(V4 in_a) {
  // An input of 0 would give an infinite estimate and then NaN in the refinement, so callers pass
  // positive values only.
  const V4 e = VxPanSimd::RSqrtEst(in_a);
  return S::Mul(e, S::Sub(S::Splat(1.5f), S::Mul(S::Mul(S::Splat(0.5f), in_a), S::Mul(e, e))));
}

// Turns four consecutive points into one register of x, one of y and one of z; the register
// holding w is dropped.
VX_FORCEINLINE void Load4(const VxReal32* in_p, V4& x, V4& y, V4& z) {
  V4 a = S::Load(in_p), b = S::Load(in_p + 4), c = S::Load(in_p + 8), d = S::Load(in_p + 12);
  S::Transpose4x4(a, b, c, d);
  x = a;
  y = b;
  z = c;
}
VX_FORCEINLINE void Store4(VxReal32* out_p, V4 x, V4 y, V4 z) {
  // Zero enters as the fourth row, so each stored point gets w = 0, as in the scalar loops.
  V4 w = S::Zero();
  S::Transpose4x4(x, y, z, w);
  S::Store(out_p, x);
  S::Store(out_p + 4, y);
  S::Store(out_p + 8, z);
  S::Store(out_p + 12, w);
}
}  // namespace

namespace SpeakerPan {

// Moves a unit point by k along +z and projects it back onto the sphere. At spread 0.5 k is about
// 1, and adding the pole to a unit vector bisects the angle between them: (1, 0, 0) becomes (1, 0,
// 1) / 1.414, so 90 degrees turns into 45. Smaller spreads give a larger k and a tighter cluster.
struct ContractOutside {
  V4 k;
  void Setup(VxReal32 in_fSpread) {
    // The sine falls again past 0.5: a spread of 0.75 would give the same k as 0.25, about 1.41.
    VX_ASSERT(in_fSpread <= 0.5f);
    // The small term keeps k finite at spread 0, where a sine of 0 gives k = 10000 and the points
    // gather almost on the pole.
    k = S::Splat(1.0f / (VxMath::FastSin(kPi * in_fSpread) + 0.0001f));
  }
  void Contract(V4& io_x, V4& io_y, V4& io_z) const {
    // k can be as low as about 0.9999, so a point at z = -1 could cancel to almost no length. With
    // the floor the sum stays above 0 and the reciprocal root finite.
    io_z = S::Add(S::Max(io_z, S::Splat(-0.999f)), k);
    const V4 r = VxPanSimd::RSqrtEst(S::MAdd(io_z, io_z, S::MAdd(io_y, io_y, S::Mul(io_x, io_x))));
    io_x = S::Mul(io_x, r);
    io_y = S::Mul(io_y, r);
    io_z = S::Mul(io_z, r);
  }
};

// Scales the angle from the pole through the elevation above the plane z = 0: arcsine of z, a
// linear blend towards pi/2, then sine, both as polynomials. At spread 0.75, (1, 0, 0) has
// elevation 0, the offset lifts it to 0.3927, z becomes 0.383 and x 0.924, which is 67.5 degrees
// from the pole, or 0.75 × 90.
struct ContractInside {
  V4 s, offset;
  void Setup(VxReal32 in_fSpread) {
    s = S::Splat(in_fSpread);
    offset = S::Splat(kHalfPi * (1.0f - in_fSpread));
  }
  void Contract(V4& io_x, V4& io_y, V4& io_z) const {
    const V4 one = S::Splat(1.0f);
    V4 z = S::Max(io_z, S::Splat(-1.0f));
    const V4 r2 = S::MAdd(io_y, io_y, S::Mul(io_x, io_x));
    const V4 zSign = VxPanSimd::SelectLt(z, S::Zero(), S::Splat(-1.0f), one);
    // Within 0.01 of the axis z snaps to +1 or -1, and z = 0 counts as positive.
    z = VxPanSimd::SelectLt(r2, S::Splat(0.0001f), zSign, z);
    const V4 z2 = S::Mul(z, z);
    // Odd polynomial close to asin(z), so one formula serves both hemispheres. It is approximate:
    // z = 1 gives about 1.447, not 1.571.
    const V4 e = S::Mul(z, S::MAdd(z2, S::MAdd(z2, S::Splat(0.719088f), S::Splat(-0.35786f)), S::Splat(1.085865f)));
    // The same as pi/2 - s × (pi/2 - e): the distance from the pole shrinks by s.
    const V4 t = S::MAdd(s, e, offset);
    const V4 t2 = S::Mul(t, t);
    const V4 zp = S::Mul(t, S::MAdd(t2, S::MAdd(t2, S::Splat(0.00833216f), S::Splat(-0.16666655f)), one));
    const V4 c2 = S::Sub(one, S::Mul(zp, zp));
    // f is sqrt(c2 / r2) written with one reciprocal root; it sizes x and y to fit the new z and
    // keeps the azimuth. The floor keeps the root off 0 for points on the axis.
    const V4 f = S::Mul(c2, VxPanSimd::RSqrtEst(S::Max(S::Mul(c2, r2), S::Splat(0.0001f))));
    io_x = S::Mul(io_x, f);
    io_y = S::Mul(io_y, f);
    io_z = zp;
  }
};

// Uses the constants of ContractOutside; changing one form without the other makes the scalar and
// four-wide results drift apart.
void ContractOutsideScalar::Setup(VxReal32 in_fSpread) {
  VX_ASSERT(in_fSpread <= 0.5f);
  k = 1.0f / (VxMath::FastSin(kPi * in_fSpread) + 0.0001f);
}
void ContractOutsideScalar::Contract(VxReal32& io_x, VxReal32& io_y, VxReal32& io_z) const {
  io_z = (io_z > -0.999f ? io_z : -0.999f) + k;
  const VxReal32 r = 1.0f / std::sqrt(io_x * io_x + io_y * io_y + io_z * io_z);
  io_x *= r;
  io_y *= r;
  io_z *= r;
}
void ContractInsideScalar::Setup(VxReal32 in_fSpread) {
  s = in_fSpread;
  offset = kHalfPi * (1.0f - in_fSpread);
}
// Follows ContractInside step by step, including the snap near the axis and the 0.0001 floor, so
// the two have to change together.
void ContractInsideScalar::Contract(VxReal32& io_x, VxReal32& io_y, VxReal32& io_z) const {
  VxReal32 z = io_z > -1.0f ? io_z : -1.0f;
  const VxReal32 r2 = io_x * io_x + io_y * io_y;
  if (r2 < 0.0001f) z = z >= 0.0f ? 1.0f : -1.0f;
  const VxReal32 z2 = z * z;
  const VxReal32 e = z * (1.085865f + z2 * (-0.35786f + 0.719088f * z2));
  const VxReal32 t = s * e + offset;
  const VxReal32 t2 = t * t;
  const VxReal32 zp = t * (1.0f + t2 * (-0.16666655f + 0.00833216f * t2));
  const VxReal32 c2 = 1.0f - zp * zp;
  const VxReal32 m = c2 * r2;
  const VxReal32 f = c2 / std::sqrt(m > 0.0001f ? m : 0.0001f);
  io_x *= f;
  io_y *= f;
  io_z = zp;
}

// Rodrigues' formula with c = d.Z and s = |a|, so no angle is computed. For p = (2, 0, 0) the axis
// is (0, 1, 0), c = 0 and s = 1, and the third column comes out as (1, 0, 0).
void BuildSphereTransformationsPositionOnly(const VxVector& in_p, VxRotation3& out_Rd) {
  const VxReal32 l2 = in_p.X * in_p.X + in_p.Y * in_p.Y + in_p.Z * in_p.Z;
  out_Rd = VxRotation3::Identity();
  // The negated test also catches a NaN length, which leaves the identity in place.
  if (!(l2 > 0.0f)) return;
  const VxReal32 inv = 1.0f / std::sqrt(l2);
  const VxVector d{in_p.X * inv, in_p.Y * inv, in_p.Z * inv};
  const VxVector a{-d.Y, d.X, 0.0f};  // (0, 0, 1) × d
  const VxReal32 a2 = a.X * a.X + a.Y * a.Y;
  // Below a sine of about 0.00035 the axis a / s is poorly determined, so directions that close to
  // a pole take a fixed matrix.
  if (a2 > 1.1920929e-7f) {
    const VxReal32 c = d.Z, s = std::sqrt(a2), t = 1.0f - c;
    const VxReal32 ux = a.X / s, uy = a.Y / s, uz = 0.0f;
    out_Rd = VxRotation3{{c + t * ux * ux, t * ux * uy - s * uz, t * ux * uz + s * uy,  //
                          t * ux * uy + s * uz, c + t * uy * uy, t * uy * uz - s * ux,  //
                          t * ux * uz - s * uy, t * uy * uz + s * ux, c + t * uz * uz}};
  } else if (d.Z < 0.0f) {
    // A half turn about x, which carries (0, 0, 1) onto (0, 0, -1).
    out_Rd = VxRotation3{{1, 0, 0, 0, -1, 0, 0, 0, -1}};
  }
}

void BuildSphereTransformations(const VxTransform& in_t, VxRotation3& out_Rd, VxRotation3& out_Q) {
  BuildSphereTransformationsPositionOnly(in_t.position, out_Rd);
  const VxVector& F = in_t.front;
  const VxVector& T = in_t.top;
  const VxVector Sd = Cross(T, F);
  // Re is a rotation only if front and top are perpendicular unit vectors, since Sd is not
  // normalised.
  const VxRotation3 Re{{Sd.X, T.X, F.X, Sd.Y, T.Y, F.Y, Sd.Z, T.Z, F.Z}};
  // Re takes a point into the listener's frame and Rd^T then brings the emitter direction onto +z.
  // Applying Rd later undoes the second step, so an uncontracted point would end at Re × q.
  out_Q = Mul(Transposed(out_Rd), Re);
}

void GenPointsForZeroSpread(VxUInt32 in_n, const VxTransform& in_t, VxReal32* out_p) {
  VxRotation3 Rd;
  BuildSphereTransformationsPositionOnly(in_t.position, Rd);
  for (VxUInt32 i = 0; i < in_n; ++i) {
    Rd.Apply(0.0f, 0.0f, 1.0f, out_p + 4 * i);
    out_p[4 * i + 3] = 0.0f;
  }
}

void GenPointsForZeroSpreadSIMD(VxUInt32 in_n, const VxTransform& in_t, VxReal32* out_p) {
  const VxVector& p = in_t.position;
  const VxReal32 l2 = p.X * p.X + p.Y * p.Y + p.Z * p.Z;
  // This default serves both a zero position and a direction close to +z.
  V4 d = S::Set(0.0f, 0.0f, 1.0f, 0.0f);
  if (l2 > 0.0f) {
    // Rd carries (0, 0, 1) onto the direction; near the poles it is the identity or the half turn.
    if (p.X * p.X + p.Y * p.Y > 1.1920929e-7f * l2)
      d = S::Mul(S::Set(p.X, p.Y, p.Z, 0.0f), RSqrtRefined(S::Splat(l2)));
    else if (p.Z < 0.0f)
      d = S::Set(0.0f, 0.0f, -1.0f, 0.0f);
  }
  for (VxUInt32 i = 0; i < in_n; ++i) S::Store(out_p + 4 * i, d);
}

void BuildSphereTransformationsSIMD(const VxTransform& in_t, VxRotation3& out_Rd, VxRotation3& out_Q) {
  const VxVector& P = in_t.position;
  const VxReal32 h2 = P.X * P.X + P.Y * P.Y;
  const VxReal32 l2 = h2 + P.Z * P.Z;
  out_Rd = VxRotation3::Identity();
  if (l2 > 0.0f) {
    // Both reciprocal lengths in one estimate: 1/|p| and 1/|(x, y)|. With d = p/|p| the axis is
    // (-d.y, d.x, 0)/s, s = |(d.x, d.y)|, so ux = -y/|(x, y)| and uy = x/|(x, y)|.
    alignas(16) VxReal32 r[4];
    // When h2 is 0 a 1 takes its lane, so the refinement never sees 0; the axis branch that uses
    // ih is not entered then.
    S::Store(r, RSqrtRefined(S::Set(l2, h2 > 0.0f ? h2 : 1.0f, 1.0f, 1.0f)));
    const VxReal32 inv = r[0], ih = r[1];
    const VxReal32 c = P.Z * inv;
    // h2 / l2 is the squared sine of the angle from the pole, so this is the position-only
    // builder's threshold without a division.
    if (h2 > 1.1920929e-7f * l2) {
      // h2 × ih is |(x, y)|, and the factor inv turns it into the sine.
      const VxReal32 s = h2 * ih * inv, t = 1.0f - c;
      const VxReal32 ux = -P.Y * ih, uy = P.X * ih;
      out_Rd = VxRotation3{{c + t * ux * ux, t * ux * uy, s * uy,  //
                            t * ux * uy, c + t * uy * uy, -s * ux,  //
                            -s * uy, s * ux, c}};
    } else if (c < 0.0f) {
      out_Rd = VxRotation3{{1, 0, 0, 0, -1, 0, 0, 0, -1}};
    }
  }
  // Q = Rd^T × Re, a row at a time: row i is the sum over k of Rd(k, i) × (row k of Re).
  const VxVector& F = in_t.front;
  const VxVector& T = in_t.top;
  const VxVector Sd = Cross(T, F);
  const V4 e0 = S::Set(Sd.X, T.X, F.X, 0.0f), e1 = S::Set(Sd.Y, T.Y, F.Y, 0.0f), e2 = S::Set(Sd.Z, T.Z, F.Z, 0.0f);
  // Three padded rows; the fourth lane of each is skipped when out_Q is filled.
  alignas(16) VxReal32 q[12];
  const VxReal32* R = out_Rd.m;
  for (int i = 0; i < 3; ++i)
    S::Store(q + 4 * i,
             S::Add(S::Add(S::Mul(S::Splat(R[i]), e0), S::Mul(S::Splat(R[3 + i]), e1)), S::Mul(S::Splat(R[6 + i]), e2)));
  out_Q = VxRotation3{{q[0], q[1], q[2], q[4], q[5], q[6], q[8], q[9], q[10]}};
}

// Reads only the position: front and top have no effect, so the set does not turn with the
// emitter.
void TransformSampledSphereNoSpread(const VxReal32* in_p, VxUInt32 in_n, const VxTransform& in_t, VxReal32* out_p) {
  VxRotation3 Rd;
  BuildSphereTransformationsPositionOnly(in_t.position, Rd);
  for (VxUInt32 i = 0; i < in_n; ++i) {
    VxReal32 v[3];
    Rd.Apply(in_p[4 * i], in_p[4 * i + 1], in_p[4 * i + 2], v);
    out_p[4 * i] = v[0];
    out_p[4 * i + 1] = v[1];
    out_p[4 * i + 2] = v[2];
    out_p[4 * i + 3] = 0.0f;
  }
}

// The order is fixed, because the laws contract towards +z: Q first, then the law, then Rd. Four
// points are loaded before any is stored, so out_p may equal in_p. Points past the last full group
// of four are not written.
template <class LAW>
static void RotateAndContractPointsSIMD(const VxReal32* in_p, VxUInt32 in_n, VxReal32 in_fSpread, const VxRotation3& in_Q,
                                        const VxRotation3& in_Rd, VxReal32* out_p) {
  VX_ASSERT((in_n % 4) == 0);
  LAW law;
  law.Setup(in_fSpread);
  const Rot4 Q(in_Q), Rd(in_Rd);
  for (VxUInt32 i = 0; i + 4 <= in_n; i += 4) {
    V4 x, y, z;
    Load4(in_p + 4 * i, x, y, z);
    Q.Apply(x, y, z);
    law.Contract(x, y, z);
    Rd.Apply(x, y, z);
    Store4(out_p + 4 * i, x, y, z);
  }
}

template <class LAW>
static void RotateAndContractPointsScalar(const VxReal32* in_p, VxUInt32 in_n, VxReal32 in_fSpread, const VxRotation3& in_Q,
                                          const VxRotation3& in_Rd, VxReal32* out_p) {
  LAW law;
  law.Setup(in_fSpread);
  for (VxUInt32 i = 0; i < in_n; ++i) {
    VxReal32 v[3];
    in_Q.Apply(in_p[4 * i], in_p[4 * i + 1], in_p[4 * i + 2], v);
    law.Contract(v[0], v[1], v[2]);
    in_Rd.Apply(v[0], v[1], v[2], out_p + 4 * i);
    out_p[4 * i + 3] = 0.0f;
  }
}

void TransformSampledSphereSIMD(const VxReal32* in_p, VxUInt32 in_n, const VxTransform& in_t, VxReal32 in_fSpread,
                                VxReal32* out_p) {
  VX_ASSERT(in_fSpread >= 0);
  VxRotation3 Rd, Q;
  BuildSphereTransformationsSIMD(in_t, Rd, Q);
  // At 0.5 both laws roughly halve the angle from the pole, so the points barely jump where the
  // laws change over. The value 0.5 itself belongs to the outward law, whose Setup accepts it.
  if (in_fSpread <= 0.5f)
    RotateAndContractPointsSIMD<ContractOutside>(in_p, in_n, in_fSpread, Q, Rd, out_p);
  else
    RotateAndContractPointsSIMD<ContractInside>(in_p, in_n, in_fSpread, Q, Rd, out_p);
}

void TransformSampledSphereScalar(const VxReal32* in_p, VxUInt32 in_n, const VxTransform& in_t, VxReal32 in_fSpread,
                                  VxReal32* out_p) {
  VX_ASSERT(in_fSpread >= 0);
  VxRotation3 Rd, Q;
  BuildSphereTransformations(in_t, Rd, Q);
  if (in_fSpread <= 0.5f)
    RotateAndContractPointsScalar<ContractOutsideScalar>(in_p, in_n, in_fSpread, Q, Rd, out_p);
  else
    RotateAndContractPointsScalar<ContractInsideScalar>(in_p, in_n, in_fSpread, Q, Rd, out_p);
}

template <class LAW>
void ContractPoints(const VxReal32* in_p, VxUInt32 in_n, VxReal32* out_p, VxReal32 in_fSpread) {
  VX_ASSERT((in_n % 4) == 0);
  LAW law;
  law.Setup(in_fSpread);
  for (VxUInt32 i = 0; i + 4 <= in_n; i += 4) {
    V4 x, y, z;
    Load4(in_p + 4 * i, x, y, z);
    law.Contract(x, y, z);
    Store4(out_p + 4 * i, x, y, z);
  }
}
template <class LAW>
void ContractPointsScalar(const VxReal32* in_p, VxUInt32 in_n, VxReal32* out_p, VxReal32 in_fSpread) {
  LAW law;
  law.Setup(in_fSpread);
  for (VxUInt32 i = 0; i < in_n; ++i) {
    VxReal32 x = in_p[4 * i], y = in_p[4 * i + 1], z = in_p[4 * i + 2];
    law.Contract(x, y, z);
    out_p[4 * i] = x;
    out_p[4 * i + 1] = y;
    out_p[4 * i + 2] = z;
    out_p[4 * i + 3] = 0.0f;
  }
}
// The template bodies live here, so other source files can link only to these pairings; a new law
// needs its own line.
template void ContractPoints<ContractOutside>(const VxReal32*, VxUInt32, VxReal32*, VxReal32);
template void ContractPoints<ContractInside>(const VxReal32*, VxUInt32, VxReal32*, VxReal32);
template void ContractPointsScalar<ContractOutsideScalar>(const VxReal32*, VxUInt32, VxReal32*, VxReal32);
template void ContractPointsScalar<ContractInsideScalar>(const VxReal32*, VxUInt32, VxReal32*, VxReal32);

namespace {
struct WeightParams {
  VxReal32 off, C;
};
// off is the cotangent of spread × 90 degrees: 1 at spread 0.5, near 0 at spread 1 and about 6366
// at the lower clamp, which keeps the divisor off 0.
WeightParams WeightSetup(VxReal32 in_fSpread, VxUInt32 in_n) {
  VxReal32 s = in_fSpread < 0.0001f ? 0.0001f : (in_fSpread > 0.9999f ? 0.9999f : in_fSpread);
  const VxReal32 a = s * kHalfPi;
  // Counts below 2 are handled apart because in_n - 1 would be 0 for one point and wrap to a huge
  // value for none.
  return WeightParams{VxMath::FastSin(a + kHalfPi) / VxMath::FastSin(a), in_n < 2 ? 1.0f : (VxReal32)(in_n - 1)};
}
}  // namespace

void TransformSampledSphereWithRotationScalar(const VxReal32* in_p, VxUInt32 in_n, const VxTransform& in_t,
                                              VxReal32 in_fSpread, VxReal32* out_p, VxReal32* out_w) {
  VxRotation3 Rd, Q;
  BuildSphereTransformations(in_t, Rd, Q);
  const WeightParams w = WeightSetup(in_fSpread, in_n);
  for (VxUInt32 i = 0; i < in_n; ++i) {
    VxReal32 v[3];
    Q.Apply(in_p[4 * i], in_p[4 * i + 1], in_p[4 * i + 2], v);
    v[2] += w.off;
    const VxReal32 L = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // With C = n - 1 a point whose shifted length is 1 weighs 1 / n, for example 1/4 for n = 4,
    // while a length of 2 gives 1/7. The weights are not normalised to a fixed sum.
    out_w[i] = 1.0f / (L * w.C + 1.0f);
    Rd.Apply(v[0] / L, v[1] / L, v[2] / L, out_p + 4 * i);
    out_p[4 * i + 3] = 0.0f;
  }
}

void TransformSampledSphereWithRotationSIMD(const VxReal32* in_p, VxUInt32 in_n, const VxTransform& in_t,
                                            VxReal32 in_fSpread, VxReal32* out_p, VxReal32* out_w) {
  VX_ASSERT(in_n % 4 == 0);
  VxRotation3 Rd3, Q3;
  BuildSphereTransformations(in_t, Rd3, Q3);
  const WeightParams w = WeightSetup(in_fSpread, in_n);
  const Rot4 Q(Q3), Rd(Rd3);
  const V4 off = S::Splat(w.off), C = S::Splat(w.C), one = S::Splat(1.0f);
  for (VxUInt32 i = 0; i + 4 <= in_n; i += 4) {
    V4 x, y, z;
    Load4(in_p + 4 * i, x, y, z);
    Q.Apply(x, y, z);
    z = S::Add(z, off);
    const V4 rl = VxPanSimd::RSqrtEst(S::MAdd(z, z, S::MAdd(y, y, S::Mul(x, x))));
    // L comes from the reciprocal of its own reciprocal root, which saves a square root. These
    // estimates are not refined, so weights and points differ slightly from the scalar form.
    const V4 L = VxPanSimd::RcpEst(rl);
    S::Store(out_w + i, VxPanSimd::RcpEst(S::MAdd(L, C, one)));
    x = S::Mul(x, rl);
    y = S::Mul(y, rl);
    z = S::Mul(z, rl);
    Rd.Apply(x, y, z);
    Store4(out_p + 4 * i, x, y, z);
  }
}

namespace Spatialization {

void RotatePoints(const VxVector& in_front, const VxVector& in_top, const VxVector& in_side, VxUInt32 in_uNumPoints,
                  const VxReal32* in_p, VxReal32* out_p) {
  VX_ASSERT((in_uNumPoints % 4) == 0);
  const VxRotation3 R{{in_side.X, in_top.X, in_front.X, in_side.Y, in_top.Y, in_front.Y, in_side.Z, in_top.Z, in_front.Z}};
  const Rot4 R4(R);
  for (VxUInt32 i = 0; i + 4 <= in_uNumPoints; i += 4) {
    V4 x, y, z;
    Load4(in_p + 4 * i, x, y, z);
    R4.Apply(x, y, z);
    Store4(out_p + 4 * i, x, y, z);
  }
}

// The row depends on how many planar channels there are, not on which speakers they are. Angles
// are in degrees, 0 ahead and positive to the right: index 1 of 4 is 45, giving (0.707, 0, 0.707).
// A count or index out of range gives straight ahead.
void PlanarChannelDirection(VxUInt32 in_p, VxUInt32 in_i, VxVector& out_front) {
  static const VxReal32 k7 = 360.0f / 7.0f;
  static const VxReal32 kTable[7][7] = {{0},
                                        {-90, 90},
                                        {-90, 90, 0},
                                        {-45, 45, -135, 135},
                                        {-72, 72, 0, -144, 144},
                                        {-30, 30, -150, 150, -90, 90},
                                        {-k7, k7, 0, -3 * k7, 3 * k7, -2 * k7, 2 * k7}};
  const VxReal32 t = (in_p >= 1 && in_p <= 7 && in_i < in_p ? kTable[in_p - 1][in_i] : 0.0f) * kPi / 180.0f;
  out_front = VxVector{std::sin(t), 0.0f, std::cos(t)};
}

// Apart from the overhead channel, heights sit at 45 degrees elevation, hence 0.707107 on y. Index
// 2 of 3 is 90 degrees, so front is (0.707, 0.707, 0) and side (0, 0, -1). Arguments out of range
// select the overhead direction.
void HeightChannelDirection(VxUInt32 in_h, VxUInt32 in_j, VxVector& out_front, VxVector& out_side) {
  // 1000 marks the top channel.
  static const VxReal32 kTable[6][6] = {{1000},
                                        {-90, 90},
                                        {-90, 0, 90},
                                        {-45, 45, -135, 135},
                                        {-72, 0, 72, -144, 144},
                                        {1000, -72, 0, 72, -144, 144}};
  const VxReal32 a = in_h >= 1 && in_h <= 6 && in_j < in_h ? kTable[in_h - 1][in_j] : 1000.0f;
  // The exact comparison works because the marker is copied from the table and never computed.
  // Side is given outright, as up × front would be zero here.
  if (a == 1000.0f) {
    out_front = VxVector{0.0f, 1.0f, 0.0f};
    out_side = VxVector{1.0f, 0.0f, 0.0f};
    return;
  }
  const VxReal32 t = a * kPi / 180.0f;
  out_front = VxVector{0.707107f * std::sin(t), 0.707107f, 0.707107f * std::cos(t)};
  out_side = VxVector{std::cos(t), 0.0f, -std::sin(t)};
}

// The output needs 4 × n floats per channel and must not overlap the input, which is read again
// for each channel.
void CopyRotatedCopiesOntoChannels(VxUInt32 in_uMask, VxUInt32 in_n, const VxReal32* in_p, VxReal32* out_p) {
  // 0x63F includes the LFE bit, so a mask carrying it counts one more planar channel and selects
  // another row of angles: 0x37 gives 5, 0x3F gives 6.
  const VxUInt32 in_numChannelsPlanar = (VxUInt32)__builtin_popcount(in_uMask & 0x63Fu);
  VX_ASSERT(in_numChannelsPlanar <= 7);
  const VxVector up{0.0f, 1.0f, 0.0f};
  for (VxUInt32 i = 0; i < in_numChannelsPlanar && i < 7; ++i) {
    VxVector front;
    PlanarChannelDirection(in_numChannelsPlanar, i, front);
    RotatePoints(front, up, Cross(up, front), in_n, in_p, out_p + 4 * in_n * i);
  }
  const VxUInt32 in_numChannelsHeight = (VxUInt32)__builtin_popcount(in_uMask) - in_numChannelsPlanar;
  if (!in_numChannelsHeight) return;
  VX_ASSERT(in_numChannelsHeight <= k_maxHeightChannels);
  for (VxUInt32 j = 0; j < in_numChannelsHeight && j < k_maxHeightChannels; ++j) {
    VxVector front, side;
    HeightChannelDirection(in_numChannelsHeight, j, front, side);
    // front × side completes the frame with a top that leans backwards; for the overhead channel
    // it is (0, 0, -1).
    const VxVector top = Cross(front, side);
    // Height blocks follow the planar ones: with 5 planar channels and n = 16, the first starts at
    // float 4 × 16 × 5 = 320.
    RotatePoints(front, top, side, in_n, in_p, out_p + 4 * in_n * (in_numChannelsPlanar + j));
  }
}

}  // namespace Spatialization
}  // namespace SpeakerPan
