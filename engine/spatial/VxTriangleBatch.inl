// The batch test's one source, compiled once per back-end (see VxTriangleBatch.h). VXSIMD names
// the back-end of the including translation unit.

namespace {
struct Lanes3 {
  VXSIMD::V4F32 x, y, z;
};
// The x, y and z rows of a batch member.
VX_FORCEINLINE Lanes3 Rows(const float in_rows[4][4]) {
  return Lanes3{VXSIMD::Load(in_rows[0]), VXSIMD::Load(in_rows[1]), VXSIMD::Load(in_rows[2])};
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
  const Lanes3 n = Rows(in_batch.normal);
  const VXSIMD::V4F32 den = Dot(n, d);
  const int valid = 0xF >> (4 - (in_uNumTri > 4 ? 4 : in_uNumTri));
  const int live = valid & ~VXSIMD::Bits(VXSIMD::CmpEq(den, zero));
  if (!live) return 0;
  const Lanes3 a = Rows(in_batch.v0);
  // The reciprocal: the estimate, then one Newton-Raphson step r0 (2 - den r0).
  const VXSIMD::V4F32 r0 = VXSIMD::RcpEst(den);
  const VXSIMD::V4F32 r = VXSIMD::Mul(r0, VXSIMD::Sub(VXSIMD::Splat(2.0f), VXSIMD::Mul(den, r0)));
  const VXSIMD::V4F32 t = VXSIMD::Mul(Dot(n, a), r);
  const int inRange =
      live & VXSIMD::Bits(VXSIMD::And(VXSIMD::CmpGe(VXSIMD::Splat(in_minDistance), t), VXSIMD::CmpGe(t, zero)));
  if (!inRange) return 0;
  const Lanes3 b = Rows(in_batch.v1);
  const Lanes3 c = Rows(in_batch.v2);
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

namespace {
// a / b as the reciprocal estimate with one Newton-Raphson step, times a.
VX_FORCEINLINE VXSIMD::V4F32 EstDiv(VXSIMD::V4F32 a, VXSIMD::V4F32 b) {
  const VXSIMD::V4F32 r0 = VXSIMD::RcpEst(b);
  return VXSIMD::Mul(a, VXSIMD::Mul(r0, VXSIMD::Sub(VXSIMD::Splat(2.0f), VXSIMD::Mul(b, r0))));
}
VX_FORCEINLINE Lanes3 Sub3(const Lanes3& a, const Lanes3& b) {
  return Lanes3{VXSIMD::Sub(a.x, b.x), VXSIMD::Sub(a.y, b.y), VXSIMD::Sub(a.z, b.z)};
}
VX_FORCEINLINE Lanes3 MAdd3(const Lanes3& a, const Lanes3& d, VXSIMD::V4F32 s) {
  return Lanes3{VXSIMD::Add(a.x, VXSIMD::Mul(d.x, s)), VXSIMD::Add(a.y, VXSIMD::Mul(d.y, s)),
                VXSIMD::Add(a.z, VXSIMD::Mul(d.z, s))};
}
VX_FORCEINLINE Lanes3 Select3(VXSIMD::M4F32 m, const Lanes3& a, const Lanes3& b) {
  return Lanes3{VXSIMD::Select(m, a.x, b.x), VXSIMD::Select(m, a.y, b.y), VXSIMD::Select(m, a.z, b.z)};
}
VX_FORCEINLINE VXSIMD::M4F32 Le(VXSIMD::V4F32 a, VXSIMD::V4F32 b) { return VXSIMD::CmpGe(b, a); }
}  // namespace

void ClosestPointsBatch4(const VxTriangleBatch4& in_batch, const float in_point[4], float out_x[4], float out_y[4],
                         float out_z[4]) {
  const VXSIMD::V4F32 zero = VXSIMD::Zero();
  const Lanes3 p{VXSIMD::Splat(in_point[0]), VXSIMD::Splat(in_point[1]), VXSIMD::Splat(in_point[2])};
  const Lanes3 a = Rows(in_batch.v0), b = Rows(in_batch.v1), c = Rows(in_batch.v2);
  const Lanes3 ab = Sub3(b, a), ac = Sub3(c, a), bc = Sub3(c, b);
  const Lanes3 ap = Sub3(p, a), bp = Sub3(p, b), cp = Sub3(p, c);
  const VXSIMD::V4F32 d1 = Dot(ab, ap), d2 = Dot(ac, ap), d3 = Dot(ab, bp), d4 = Dot(ac, bp), d5 = Dot(ab, cp),
                      d6 = Dot(ac, cp);
  const VXSIMD::V4F32 vc = VXSIMD::Sub(VXSIMD::Mul(d1, d4), VXSIMD::Mul(d3, d2));
  const VXSIMD::V4F32 vb = VXSIMD::Sub(VXSIMD::Mul(d5, d2), VXSIMD::Mul(d1, d6));
  const VXSIMD::V4F32 va = VXSIMD::Sub(VXSIMD::Mul(d3, d6), VXSIMD::Mul(d5, d4));
  const VXSIMD::V4F32 d43 = VXSIMD::Sub(d4, d3), d56 = VXSIMD::Sub(d5, d6);
  const VXSIMD::M4F32 inA = VXSIMD::And(Le(d1, zero), Le(d2, zero));
  const VXSIMD::M4F32 inB = VXSIMD::And(VXSIMD::CmpGe(d3, zero), Le(d4, d3));
  const VXSIMD::M4F32 inC = VXSIMD::And(VXSIMD::CmpGe(d6, zero), Le(d5, d6));
  const VXSIMD::M4F32 inAB = VXSIMD::And(VXSIMD::And(Le(vc, zero), VXSIMD::CmpGe(d1, zero)), Le(d3, zero));
  const VXSIMD::M4F32 inAC = VXSIMD::And(VXSIMD::And(Le(vb, zero), VXSIMD::CmpGe(d2, zero)), Le(d6, zero));
  const VXSIMD::M4F32 inBC = VXSIMD::And(VXSIMD::And(Le(va, zero), VXSIMD::CmpGe(d43, zero)), VXSIMD::CmpGe(d56, zero));
  const VXSIMD::V4F32 r = EstDiv(VXSIMD::Splat(1.0f), VXSIMD::Add(VXSIMD::Add(va, vb), vc));
  // The face, then each region over it in the reverse of its priority, so that the first matching
  // region of vertex A, vertex B, vertex C, edge AB, edge AC, edge BC, face wins.
  Lanes3 q = MAdd3(MAdd3(a, ab, VXSIMD::Mul(vb, r)), ac, VXSIMD::Mul(vc, r));
  q = Select3(inBC, MAdd3(b, bc, EstDiv(d43, VXSIMD::Add(d43, d56))), q);
  q = Select3(inAC, MAdd3(a, ac, EstDiv(d2, VXSIMD::Sub(d2, d6))), q);
  q = Select3(inAB, MAdd3(a, ab, EstDiv(d1, VXSIMD::Sub(d1, d3))), q);
  q = Select3(inC, c, q);
  q = Select3(inB, b, q);
  q = Select3(inA, a, q);
  VXSIMD::Store(out_x, q.x);
  VXSIMD::Store(out_y, q.y);
  VXSIMD::Store(out_z, q.z);
}

int IntersectReceptorsBatch4(const VxReceptorBatch4& in_batch, VxUInt32 in_uNum, const float in_origin[4],
                             const float in_unitDirection[4], float in_length, float out_x[4], float out_y[4], float out_z[4]) {
  const VXSIMD::V4F32 zero = VXSIMD::Zero();
  const Lanes3 o{VXSIMD::Splat(in_origin[0]), VXSIMD::Splat(in_origin[1]), VXSIMD::Splat(in_origin[2])};
  const Lanes3 u{VXSIMD::Splat(in_unitDirection[0]), VXSIMD::Splat(in_unitDirection[1]), VXSIMD::Splat(in_unitDirection[2])};
  const Lanes3 n{VXSIMD::Load(in_batch.nx), VXSIMD::Load(in_batch.ny), VXSIMD::Load(in_batch.nz)};
  const Lanes3 p{VXSIMD::Load(in_batch.ox), VXSIMD::Load(in_batch.oy), VXSIMD::Load(in_batch.oz)};
  const int valid = 0xF >> (4 - (in_uNum > 4 ? 4 : in_uNum));
  const VXSIMD::V4F32 m = Dot(u, n);
  const VXSIMD::V4F32 eps = VXSIMD::Splat(1.1920929e-7f);
  int live = valid & VXSIMD::Bits(VXSIMD::Or(VXSIMD::CmpGt(m, eps), VXSIMD::CmpLt(m, VXSIMD::Sub(zero, eps))));
  if (!live) return 0;
  // No lower bound on t: a receptor crossed behind the origin is kept.
  const VXSIMD::V4F32 t = EstDiv(Dot(Sub3(p, o), n), m);
  live &= VXSIMD::Bits(VXSIMD::CmpGe(VXSIMD::Splat(in_length), t));
  if (!live) return 0;
  const Lanes3 h = MAdd3(o, u, t);
  const Lanes3 d = Sub3(h, p);
  const Lanes3 s1{VXSIMD::Load(in_batch.s1x), VXSIMD::Load(in_batch.s1y), VXSIMD::Load(in_batch.s1z)};
  const Lanes3 s2{VXSIMD::Load(in_batch.s2x), VXSIMD::Load(in_batch.s2y), VXSIMD::Load(in_batch.s2z)};
  const VXSIMD::V4F32 s = Dot(d, s1), r = Dot(d, s2);
  // Strictly inside: a crossing on the border is not kept.
  const VXSIMD::M4F32 inside =
      VXSIMD::And(VXSIMD::And(VXSIMD::CmpGt(s, zero), VXSIMD::CmpLt(s, VXSIMD::Load(in_batch.s1Length))),
                  VXSIMD::And(VXSIMD::CmpGt(r, zero), VXSIMD::CmpLt(r, VXSIMD::Load(in_batch.s2Length))));
  live &= VXSIMD::Bits(inside);
  VXSIMD::Store(out_x, h.x);
  VXSIMD::Store(out_y, h.y);
  VXSIMD::Store(out_z, h.z);
  return live;
}
