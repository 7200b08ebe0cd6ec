// The polynomials of VxSimdMath.h, included once in each back-end's namespace: they use only that
// namespace's V4F32, M4F32 and operations. No include guard: included on purpose several times.
// Arc tangent: |x| folded to at most tan(pi/8) through atan(x) = pi/4 + atan((x - 1)/(x + 1)) and
// atan(x) = pi/2 - atan(1/x) (one division either way), then an odd polynomial of degree 9.
static VX_FORCEINLINE V4F32 Atan(V4F32 in_x) {
  const V4F32 a = Abs(in_x);
  const M4F32 big = CmpGt(a, Splat(2.4142135f));
  const M4F32 mid = CmpGt(a, Splat(0.41421357f));
  const V4F32 one = Splat(1.0f);
  const V4F32 num = Select(big, Splat(-1.0f), Select(mid, Sub(a, one), a));
  const V4F32 den = Select(big, a, Select(mid, Add(a, one), one));
  const V4F32 t = Div(num, den);
  const V4F32 base = Select(big, Splat(1.5707964f), Select(mid, Splat(0.78539819f), Splat(0.0f)));
  const V4F32 z = Mul(t, t);
  V4F32 p = MAdd(Splat(8.05374449538e-2f), z, Splat(-1.38776856032e-1f));
  p = MAdd(p, z, Splat(1.99777106478e-1f));
  p = MAdd(p, z, Splat(-3.33329491539e-1f));
  const V4F32 r = Add(base, MAdd(Mul(p, z), t, t));
  return Select(CmpLt(in_x, Splat(0.0f)), Sub(Splat(0.0f), r), r);
}
// atan2(y, x) with one division: atan(|y| / |x|) folded as Atan folds it, the fold chosen by
// comparing |y| with |x| times the fold points (so |y| / |x| is never formed), then turned into
// x's half plane and given y's sign. On the y axis +-pi/2 and at the origin 0, as the standard
// library gives.
static VX_FORCEINLINE V4F32 Atan2(V4F32 in_y, V4F32 in_x) {
  const V4F32 zero = Splat(0.0f);
  const V4F32 ay = Abs(in_y), ax = Abs(in_x);
  const M4F32 big = CmpGt(ay, Mul(ax, Splat(2.4142135f)));
  const M4F32 mid = CmpGt(ay, Mul(ax, Splat(0.41421357f)));
  const V4F32 num = Select(big, Sub(zero, ax), Select(mid, Sub(ay, ax), ay));
  const V4F32 den = Select(big, ay, Select(mid, Add(ay, ax), ax));
  const M4F32 origin = CmpEq(den, zero);  // den is 0 only at the origin
  const V4F32 t = Select(origin, zero, Div(num, Select(origin, Splat(1.0f), den)));
  const V4F32 base = Select(big, Splat(1.5707964f), Select(mid, Splat(0.78539819f), zero));
  const V4F32 z = Mul(t, t);
  V4F32 p = MAdd(Splat(8.05374449538e-2f), z, Splat(-1.38776856032e-1f));
  p = MAdd(p, z, Splat(1.99777106478e-1f));
  p = MAdd(p, z, Splat(-3.33329491539e-1f));
  V4F32 r = Add(base, MAdd(Mul(p, z), t, t));
  // pi - r as pi's float and its remainder, exact for r up to pi/2.
  r = Select(CmpLt(in_x, zero), Add(Sub(Splat(3.1415927f), r), Splat(-8.7422777e-8f)), r);
  return Select(CmpLt(in_y, zero), Sub(zero, r), r);
}
// Arc cosine of x clamped to -1..1: asin(s) = s + s^3 P(s^2) for s <= 1/2 gives pi/2 - asin(|x|)
// below 1/2 and 2 asin(sqrt((1 - |x|)/2)) above; a negative x is pi minus its opposite's.
static VX_FORCEINLINE V4F32 ACos(V4F32 in_x) {
  const V4F32 one = Splat(1.0f);
  const V4F32 x = Max(Min(in_x, one), Splat(-1.0f));
  const V4F32 a = Select(CmpEq(in_x, in_x), Abs(x), in_x);  // keeps a NaN through the clamp
  const M4F32 big = CmpGt(a, Splat(0.5f));
  const V4F32 s = Select(big, Sqrt(Mul(Sub(one, a), Splat(0.5f))), a);
  const V4F32 z = Mul(s, s);
  V4F32 p = MAdd(Splat(4.2163199048e-2f), z, Splat(2.4181311049e-2f));
  p = MAdd(p, z, Splat(4.5470025998e-2f));
  p = MAdd(p, z, Splat(7.4953002686e-2f));
  p = MAdd(p, z, Splat(1.6666752422e-1f));
  const V4F32 as = MAdd(Mul(p, z), s, s);
  const V4F32 r = Select(big, Add(as, as), Sub(Splat(1.5707964f), as));
  return Select(CmpLt(x, Splat(0.0f)), Sub(Splat(3.1415927f), r), r);
}
// Cosine for -pi..pi: |x| above pi/2 folds to pi - |x| with the sign turned; on 0..pi/2 the
// Taylor series to x^12 is within 7e-9 of the cosine.
static VX_FORCEINLINE V4F32 Cos(V4F32 in_x) {
  const V4F32 a0 = Abs(in_x);
  const M4F32 flip = CmpGt(a0, Splat(1.5707964f));
  // pi as a float and its remainder: the difference is exact, so the fold loses nothing.
  const V4F32 a = Select(flip, Add(Sub(Splat(3.1415927f), a0), Splat(-8.7422777e-8f)), a0);
  const V4F32 z = Mul(a, a);
  V4F32 p = MAdd(Splat(2.0876757e-9f), z, Splat(-2.7557319e-7f));
  p = MAdd(p, z, Splat(2.4801587e-5f));
  p = MAdd(p, z, Splat(-1.3888889e-3f));
  p = MAdd(p, z, Splat(4.1666668e-2f));
  p = MAdd(p, z, Splat(-0.5f));
  const V4F32 c = MAdd(p, z, Splat(1.0f));
  return Select(flip, Sub(Splat(0.0f), c), c);
}
