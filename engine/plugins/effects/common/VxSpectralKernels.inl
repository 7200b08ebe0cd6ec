// The polar conversion kernels, four bins (eight interleaved floats) a step, included into a
// namespace by the engine's vector build and the scalar reference build.

namespace {
typedef VXSIMD::V4F32 V;

VX_FORCEINLINE V RcpRefined(V x) {
  const V r = VXSIMD::RcpEst(x);
  return VXSIMD::Mul(r, VXSIMD::Sub(VXSIMD::Splat(2.0f), VXSIMD::Mul(x, r)));
}

// sin x for x in [−π, π]: a parabola, then one correction.
VX_FORCEINLINE V FastSinV(V x) {
  const V y = VXSIMD::Add(VXSIMD::Mul(VXSIMD::Splat(1.2732395f), x),
                          VXSIMD::Mul(VXSIMD::Mul(VXSIMD::Splat(-0.4052847f), x), VXSIMD::Abs(x)));
  return VXSIMD::Add(y, VXSIMD::Mul(VXSIMD::Splat(0.225f), VXSIMD::Sub(VXSIMD::Mul(y, VXSIMD::Abs(y)), y)));
}
}  // namespace

void PairedCartToPol(VxReal32* io_pfBins, VxUInt32 in_uCount) {
  const V tiny = VXSIMD::Splat(1e-18f), zero = VXSIMD::Zero(), one = VXSIMD::Splat(1.0f);
  const V pi = VXSIMD::Splat(3.14159265f), halfPi = VXSIMD::Splat(1.57079633f), k028 = VXSIMD::Splat(0.28f);
  for (VxUInt32 b = 0; b + 4 <= in_uCount; b += 4) {
    float* f = io_pfBins + 2 * b;
    const V a0 = VXSIMD::Load(f), a1 = VXSIMD::Load(f + 4);
    const V re = VXSIMD::UnzipEven(a0, a1), im = VXSIMD::UnzipOdd(a0, a1);
    const V reSafe = VXSIMD::Select(VXSIMD::CmpGt(VXSIMD::Abs(re), tiny), re, tiny);
    const V z = VXSIMD::Mul(im, RcpRefined(reSafe));
    const V z2 = VXSIMD::Mul(z, z);
    const VXSIMD::M4F32 imNeg = VXSIMD::CmpLt(im, zero);
    const V signPi = VXSIMD::Select(imNeg, VXSIMD::Sub(zero, pi), pi);
    const V signHalfPi = VXSIMD::Select(imNeg, VXSIMD::Sub(zero, halfPi), halfPi);
    // |z| ≤ 1: z / (1 + 0.28 z²), plus ±π on the left half-plane.
    V small = VXSIMD::Mul(z, RcpRefined(VXSIMD::Add(one, VXSIMD::Mul(k028, z2))));
    small = VXSIMD::Add(small, VXSIMD::Masked(VXSIMD::CmpLt(reSafe, zero), signPi));
    // |z| > 1: ±π/2 − z / (z² + 0.28).
    V den = VXSIMD::Add(z2, k028);
    den = VXSIMD::Select(VXSIMD::CmpGt(VXSIMD::Abs(den), tiny), den, tiny);
    const V large = VXSIMD::Sub(signHalfPi, VXSIMD::Mul(z, RcpRefined(den)));
    const V angle = VXSIMD::Select(VXSIMD::CmpGt(VXSIMD::Abs(z), one), large, small);
    const V phase = VXSIMD::Sub(zero, angle);
    const V mag = VXSIMD::RcpEst(VXSIMD::RSqrtEst(VXSIMD::Add(VXSIMD::Mul(re, re), VXSIMD::Mul(im, im))));
    VXSIMD::Store(f, VXSIMD::ZipLo(mag, phase));
    VXSIMD::Store(f + 4, VXSIMD::ZipHi(mag, phase));
  }
}

void PolarToCart(VxReal32* io_pfBins, VxUInt32 in_uCount) {
  const V halfPi = VXSIMD::Splat(1.57079633f), minusThreeHalfPi = VXSIMD::Splat(-4.71238898f), zero = VXSIMD::Zero();
  for (VxUInt32 b = 0; b + 4 <= in_uCount; b += 4) {
    float* f = io_pfBins + 2 * b;
    const V a0 = VXSIMD::Load(f), a1 = VXSIMD::Load(f + 4);
    const V m = VXSIMD::UnzipEven(a0, a1), ph = VXSIMD::UnzipOdd(a0, a1);
    // cos(−φ) = sin(π/2 − φ), brought into [−π, π] for φ ≤ −π/2.
    const V cosArg = VXSIMD::Select(VXSIMD::CmpGt(ph, VXSIMD::Sub(zero, halfPi)), VXSIMD::Sub(halfPi, ph),
                                    VXSIMD::Sub(minusThreeHalfPi, ph));
    const V re = VXSIMD::Mul(m, FastSinV(cosArg));
    const V im = VXSIMD::Mul(m, FastSinV(VXSIMD::Sub(zero, ph)));
    VXSIMD::Store(f, VXSIMD::ZipLo(re, im));
    VXSIMD::Store(f + 4, VXSIMD::ZipHi(re, im));
  }
}
