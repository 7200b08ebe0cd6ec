// The batch test's one source, compiled once per back-end (see VxTriangleBatch.h). VXSIMD names
// the back-end of the including translation unit.

namespace {
struct Lanes3 {
  VXSIMD::V4F32 x, y, z;
};
// Slots (x y z w) x 4 into x, y, z lanes.
VX_FORCEINLINE Lanes3 Transpose(const float in_slots[4][4]) {
  VXSIMD::V4F32 r0 = VXSIMD::Load(in_slots[0]), r1 = VXSIMD::Load(in_slots[1]), r2 = VXSIMD::Load(in_slots[2]),
                r3 = VXSIMD::Load(in_slots[3]);
  VXSIMD::Transpose4x4(r0, r1, r2, r3);
  return Lanes3{r0, r1, r2};
}
VX_FORCEINLINE VXSIMD::V4F32 Dot(const Lanes3& a, const Lanes3& b) {
  return VXSIMD::Add(VXSIMD::Add(VXSIMD::Mul(a.x, b.x), VXSIMD::Mul(a.y, b.y)), VXSIMD::Mul(a.z, b.z));
}
VX_FORCEINLINE Lanes3 Cross(const Lanes3& a, const Lanes3& b) {
  return Lanes3{VXSIMD::Sub(VXSIMD::Mul(a.y, b.z), VXSIMD::Mul(a.z, b.y)),
                VXSIMD::Sub(VXSIMD::Mul(a.z, b.x), VXSIMD::Mul(a.x, b.z)),
                VXSIMD::Sub(VXSIMD::Mul(a.x, b.y), VXSIMD::Mul(a.y, b.x))};
}
}  // namespace

int IntersectBatch4(const VxTriangleBatch4& in_batch, VxUInt32 in_uNumTri, const float in_direction[4], float in_minDistance,
                    float out_t[4]) {
  const VXSIMD::V4F32 zero = VXSIMD::Zero();
  const Lanes3 d{VXSIMD::Splat(in_direction[0]), VXSIMD::Splat(in_direction[1]), VXSIMD::Splat(in_direction[2])};
  const Lanes3 n = Transpose(in_batch.normal);
  const VXSIMD::V4F32 den = Dot(n, d);
  const int valid = 0xF >> (4 - (in_uNumTri > 4 ? 4 : in_uNumTri));
  const int live = valid & ~VXSIMD::Bits(VXSIMD::CmpEq(den, zero));
  if (!live) return 0;
  const Lanes3 a = Transpose(in_batch.v0);
  // The reciprocal: the estimate, then one Newton-Raphson step r0 (2 - den r0).
  const VXSIMD::V4F32 r0 = VXSIMD::RcpEst(den);
  const VXSIMD::V4F32 r = VXSIMD::Mul(r0, VXSIMD::Sub(VXSIMD::Splat(2.0f), VXSIMD::Mul(den, r0)));
  const VXSIMD::V4F32 t = VXSIMD::Mul(Dot(n, a), r);
  const int inRange =
      live & VXSIMD::Bits(VXSIMD::And(VXSIMD::CmpGe(VXSIMD::Splat(in_minDistance), t), VXSIMD::CmpGe(t, zero)));
  if (!inRange) return 0;
  const Lanes3 b = Transpose(in_batch.v1);
  const Lanes3 c = Transpose(in_batch.v2);
  const VXSIMD::V4F32 eAB = Dot(d, Cross(a, b));
  const VXSIMD::V4F32 eBC = Dot(d, Cross(b, c));
  const VXSIMD::V4F32 eCA = Dot(d, Cross(c, a));
  // Both windings: all three not above zero, or all three not below (a zero of either sign counts
  // for both, so a segment through an edge or a corner is inside).
  const VXSIMD::M4F32 nonPos =
      VXSIMD::And(VXSIMD::And(VXSIMD::CmpGe(zero, eAB), VXSIMD::CmpGe(zero, eBC)), VXSIMD::CmpGe(zero, eCA));
  const VXSIMD::M4F32 nonNeg =
      VXSIMD::And(VXSIMD::And(VXSIMD::CmpGe(eAB, zero), VXSIMD::CmpGe(eBC, zero)), VXSIMD::CmpGe(eCA, zero));
  const int candidates = inRange & VXSIMD::Bits(VXSIMD::Or(nonPos, nonNeg));
  VXSIMD::Store(out_t, t);
  return candidates;
}
