// 3D speaker volumes of one emitter-listener ray: the emitter as a set of sample directions per
// input channel, narrowed by focus, placed on the channels' virtual directions, turned and
// contracted by spread, then panned on the output (planar VBAP, the VBAP map or headphones).
#include <cmath>
#include <cstdio>

#include "base/VxAssert.h"
#include "base/VxMath.h"
#include "monitor/VxMonitorErrorCodes.h"
#include "panning/VxSpeakerPan.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "soundengine/VxSoundEngineReport.h"

using VX::SpeakerVolumes::Matrix::GetChannel;

namespace {
// Bound of the per-call point sets (the largest set, 3D spread at a 5-degree minimum speaker gap,
// holds 416 points).
constexpr VxUInt32 kMaxPoints = 512;

struct alignas(16) PointBuffer {
  VxReal32 v[4 * kMaxPoints];
};

template <bool SIMD>
void Transform(const VxReal32* in_p, VxUInt32 in_n, const VxTransform& in_t, VxReal32 in_fSpread, VxReal32* out_p) {
  if (SIMD)
    SpeakerPan::TransformSampledSphereSIMD(in_p, in_n, in_t, in_fSpread, out_p);
  else
    SpeakerPan::TransformSampledSphereScalar(in_p, in_n, in_t, in_fSpread, out_p);
}

template <bool SIMD>
void Contract(const VxReal32* in_p, VxUInt32 in_n, VxReal32* out_p, VxReal32 in_q) {
  if (in_q >= 1.0f) {
    for (VxUInt32 i = 0; i < 4 * in_n; ++i) out_p[i] = in_p[i];
  } else if (in_q <= 0.5f) {
    if (SIMD)
      SpeakerPan::ContractPoints<SpeakerPan::ContractOutside>(in_p, in_n, out_p, in_q);
    else
      SpeakerPan::ContractPointsScalar<SpeakerPan::ContractOutsideScalar>(in_p, in_n, out_p, in_q);
  } else {
    if (SIMD)
      SpeakerPan::ContractPoints<SpeakerPan::ContractInside>(in_p, in_n, out_p, in_q);
    else
      SpeakerPan::ContractPointsScalar<SpeakerPan::ContractInsideScalar>(in_p, in_n, out_p, in_q);
  }
}

// Row normalisation of the four-wide panner: the first in_n gains times in_fScale, then the fast
// square root of the padded row (0 stays 0), four gains at a time; the same values as
// Vector::Mul then Vector::Sqrt.
// The fast square root of four gains (0 stays 0).
VX_FORCEINLINE VXSIMD::V4F32 SqrtEst4(VXSIMD::V4F32 in_v) {
  namespace S = VXSIMD;
  const S::V4F32 zero = S::Zero();
  return S::Select(S::CmpEq(in_v, zero), zero, S::RcpEst(S::RSqrtEst(in_v)));
}
// One group of four: gains i..i+3 of the row.
VX_FORCEINLINE VXSIMD::V4F32 ScaleAndSqrt4(VXSIMD::V4F32 in_v, VxUInt32 in_i, VxReal32 in_fScale, VxUInt32 in_n) {
  namespace S = VXSIMD;
  const S::V4F32 scale = S::Splat(in_fScale);
  // The padding past in_n is not scaled.
  const S::V4F32 k = in_i + 4 > in_n ? S::Select(S::CmpLt(S::Set(0.0f, 1.0f, 2.0f, 3.0f), S::Splat((VxReal32)(in_n - in_i))),
                                                scale, S::Splat(1.0f))
                                     : scale;
  return SqrtEst4(S::Mul(in_v, k));
}
VX_FORCEINLINE void ScaleAndSqrtRow4(VxReal32* io_row, VxReal32 in_fScale, VxUInt32 in_n) {
  const VxUInt32 uPadded = VX::SpeakerVolumes::Vector::GetNumElements(in_n);
  for (VxUInt32 i = 0; i < uPadded; i += 4) VXSIMD::Store(io_row + i, ScaleAndSqrt4(VXSIMD::Load(io_row + i), i, in_fScale, in_n));
}

// A planar row of at most eight gains held as two groups of four: a power added at a position
// goes into the lane of that position (+0 everywhere else, which changes no gain), so that the
// row is loaded and stored once and never read back right after a store of one of its gains.
struct PlanarRow4 {
  VXSIMD::V4F32 g0, g1;
  VX_FORCEINLINE void Add(VxUInt32 in_uPos, VxReal32 in_fPower) { Add((VxReal32)in_uPos, in_fPower); }
  VX_FORCEINLINE void Add(VxReal32 in_fPos, VxReal32 in_fPower) {
    namespace S = VXSIMD;
    const S::V4F32 pos = S::Splat(in_fPos), q = S::Splat(in_fPower);
    g0 = S::Add(g0, S::Masked(S::CmpEq(S::Set(0.0f, 1.0f, 2.0f, 3.0f), pos), q));
    g1 = S::Add(g1, S::Masked(S::CmpEq(S::Set(4.0f, 5.0f, 6.0f, 7.0f), pos), q));
  }
  VX_FORCEINLINE void Add(const PlanarRow4& in_o) {
    g0 = VXSIMD::Add(g0, in_o.g0);
    g1 = VXSIMD::Add(g1, in_o.g1);
  }
  // The row of one point's two powers: each lane takes the power placed there (positions may
  // meet), the others 0.
  template <typename Power>
  static VX_FORCEINLINE PlanarRow4 Of(const Power& in_p) {
    namespace S = VXSIMD;
    const S::V4F32 lo = S::Set(0.0f, 1.0f, 2.0f, 3.0f), hi = S::Set(4.0f, 5.0f, 6.0f, 7.0f);
    const S::V4F32 pos1 = S::Splat(in_p.pos1), pos2 = S::Splat(in_p.pos2), q1 = S::Splat(in_p.q1), q2 = S::Splat(in_p.q2);
    return PlanarRow4{S::Add(S::Masked(S::CmpEq(lo, pos1), q1), S::Masked(S::CmpEq(lo, pos2), q2)),
                      S::Add(S::Masked(S::CmpEq(hi, pos1), q1), S::Masked(S::CmpEq(hi, pos2), q2))};
  }
  VX_FORCEINLINE void Add(const CVxSpeakerPan::PlanarPower& in_p) {
    Add(in_p.i1, in_p.q1);
    Add(in_p.i2, in_p.q2);
  }
};

// The sum of the first in_n gains of a padded row, four at a time (the padding past in_n masked
// out, whatever it holds).
VX_FORCEINLINE VxReal32 L1Norm4(const VxReal32* in_row, VxUInt32 in_n) {
  namespace S = VXSIMD;
  S::V4F32 acc = S::Zero();
  VxUInt32 i = 0;
  for (; i + 4 <= in_n; i += 4) acc = S::Add(acc, S::Load(in_row + i));
  if (i < in_n) {
    const S::V4F32 lane = S::Set(0.0f, 1.0f, 2.0f, 3.0f);
    acc = S::Add(acc, S::Masked(S::CmpLt(lane, S::Splat((VxReal32)(in_n - i))), S::Load(in_row + i)));
  }
  return VxPanSimd::HSum(acc);
}

// An ambisonic input: the sampling set of its order is turned and contracted as an emitter of
// that spread, then re-encoded at each point (ambisonic output) or panned on the speakers and
// weighted back through the sampled decoder (standard output).
template <bool SIMD>
void AmbisonicInput(const VxTransform& in_emitter, VxReal32 in_fCenter, VxReal32 in_fSpread, VxReal32 in_fFocus,
                    VxReal32* out_p, VxChannelConfig in_in, VxChannelConfig in_out, CVxSpeakerPan::SpeakerInfo* in_pInfo) {
  namespace Amb = SpeakerPan::Ambisonics;
  const bool bAmbOut = in_out.eConfigType == VX_ChannelConfigType_Ambisonic;
  if (!bAmbOut && in_out.eConfigType != VX_ChannelConfigType_Standard) return;
  const VxUInt32 inN = in_in.uNumChannels, uOut = in_out.uNumChannels;
  const VxInt32 o1 = Amb::GetNumChannelsToOrderMinusOne(bAmbOut && uOut < inN ? uOut : inN);
  if (o1 < 0) return;
  const VxUInt32 H = Amb::OrderMinusOneToNumHarmonics((VxUInt32)o1);
  VxUInt32 N = 0;
  const VxReal32* S = Amb::GetSampling3D(o1, N);
  if (!S || N > 64) return;
  VxReal32 fSpread = in_fSpread < 0.0f ? 0.0f : in_fSpread;
  const VxReal32 E = 0.5f + 0.5f * fSpread * fSpread;
  alignas(16) VxReal32 pts[64 * 4];
  Transform<SIMD>(S, N, in_emitter, fSpread, pts);
  const VxReal32* D = Amb::GetSampledHarmonics3D(o1);
  if (!D) return;
  const char* pszCase;
  if (bAmbOut) {
    pszCase = "GetSpeakerVolumes In Ambisonic & Out Ambisonic";
    if (H > uOut) return;
    alignas(16) VxReal32 P[Amb::kMaxHarmonics * 64];
    for (VxUInt32 s = 0; s < N; ++s)
      Amb::ComputeSN3DSphericalHarmonics(pts[4 * s], pts[4 * s + 1], pts[4 * s + 2], (VxUInt32)o1 + 1, N, P + s);
    const VxReal32 f = std::sqrt(E) / (VxReal32)N;
    alignas(16) VxReal32 w[64];
    VxUInt32 k = 0;
    for (VxUInt32 h = 0; h < H && k < inN; ++h) {
      if (Amb::SkipHarmonic(inN, h)) continue;
      for (VxUInt32 s = 0; s < N; ++s) w[s] = D[h * N + s] * f;
      VxReal32* row = GetChannel(out_p, k++, uOut);
      for (VxUInt32 v = 0; v < H; ++v) {
        VxReal32 sum = 0.0f;
        for (VxUInt32 s = 0; s < N; ++s) sum += P[v * N + s] * w[s];
        row[v] = sum;
      }
    }
  } else {
    pszCase = "GetSpeakerVolumes In Ambisonic & Out Standard";
    if (!in_pInfo) return;
    const VxChannelConfig outNoLfe = in_out.RemoveLFE();
    const VxUInt32 n = outNoLfe.uNumChannels;
    if (n == 0 || n > 20) return;
    void* pCache = in_pInfo->GetPanCache(outNoLfe);
    if (!pCache) return;
    const VxReal32 g = E / (VxReal32)N;
    alignas(16) VxReal32 G[64 * 20];
    for (VxUInt32 i = 0; i < N * n; ++i) G[i] = 0.0f;
    const bool bHeight = VX::HasHeightChannels(outNoLfe.uChannelMask);
    if (!bHeight && n > 7) return;
    const bool bHeadphones =
        !bHeight && outNoLfe.uChannelMask == VX_SPEAKER_SETUP_STEREO && in_pInfo->GetPanningRule() == VxPanningRule_Headphones;
    alignas(16) VxReal32 r[20];
    for (VxUInt32 s = 0; s < N; ++s) {
      VxReal32* row = G + s * n;
      const VxReal32 x = pts[4 * s], y = pts[4 * s + 1], z = pts[4 * s + 2];
      if (bHeadphones) {
        CVxSpeakerPan::AddHeadphonePower(x, row);
        for (VxUInt32 a = 0; a < n; ++a) row[a] = std::sqrt(row[a] * g);
      } else if (!bHeight) {
        const VxVector dir{x, y, z};
        CVxSpeakerPan::AddPowerVbap2d(pCache, CVxSpeakerPan::GetNum2dArcs(n), dir, g, CVxSpeakerPan::Vbap2dIndices[n - 1], row);
        for (VxUInt32 a = 0; a < n; ++a) row[a] = std::sqrt(row[a]);
      } else {
        VxVBAP::ComputeVBAPSquared(pCache, z, -x, y, n, r);
        VxReal32 sum = 0.0f;
        for (VxUInt32 a = 0; a < n; ++a) sum += r[a];
        if (sum > 0.0f)
          for (VxUInt32 a = 0; a < n; ++a) row[a] = std::sqrt(r[a] * (g / sum));
      }
    }
    const VxReal32 c = 12.566371f / (VxReal32)N;
    const VxReal32* wRE = Amb::GetReWeights((VxUInt32)o1);
    VxUInt32 k = 0;
    for (VxUInt32 h = 0; h < H && k < inN; ++h) {
      if (Amb::SkipHarmonic(inN, h)) continue;
      VxReal32* row = GetChannel(out_p, k++, uOut);
      for (VxUInt32 a = 0; a < uOut; ++a) row[a] = 0.0f;
      const VxReal32 f = c * wRE[h];
      for (VxUInt32 a = 0; a < n; ++a) {
        VxReal32 sum = 0.0f;
        for (VxUInt32 s = 0; s < N; ++s) sum += D[h * N + s] * G[s * n + a];
        row[a] = f * sum;
      }
    }
  }
  CVxSpeakerPan::CheckRange(pszCase, inN, uOut, out_p, in_fCenter, fSpread, in_fFocus);
}

// The ring positions of the planar index tables as floats, so that the point road places a power
// straight from a load (the row's lanes are compared as floats). Read from the byte tables, which
// are constant-initialised, before main.
struct PlanarPositions {
  VxReal32 withCentre[7][8];
  VxReal32 noCentre[4][8];
  PlanarPositions() {
    for (int r = 0; r < 7; ++r)
      for (int i = 0; i < 8; ++i) withCentre[r][i] = (VxReal32)CVxSpeakerPan::Vbap2dIndices[r][i];
    for (int r = 0; r < 4; ++r)
      for (int i = 0; i < 8; ++i) noCentre[r][i] = (VxReal32)CVxSpeakerPan::Vbap2dIndices_nocenter[r][i];
  }
};
const PlanarPositions g_planarPositions;

// One point's arc and powers on a planar pan cache (at most eight arcs), without a loop or a
// branch on the direction: every group of four arcs is tested and its powers worked out, the
// first arc whose two gains are not negative picked from the combined lane bits (the last arc
// when none is). The direction comes unnormalised (in_x, in_z of the position): the sign tests
// do not need its length, and a share p1 / (p1 + p2) of (g + eps / r)² is that of (g·r + eps)²,
// so the bias is given as eps·|p| (in_eps) and the reciprocal length stays off the search's
// chain. Positions are floats, ready for PlanarRow4.
struct PointPower {
  VxReal32 pos1, pos2, q1, q2;
};
// The gains are per lane (in_gain0 for arcs 0 to 3, in_gain1 for 4 to 7); with out_pFront (and
// out_pArc), the two powers of the lane after the last arc (a ring with a centre keeps its front
// pair's arc without the centre there) and the arc picked are written too.
VX_FORCEINLINE PointPower FindPointPower(const void* in_pPanCache, VxUInt32 in_uNumArcs, VXSIMD::V4F32 in_x,
                                         VXSIMD::V4F32 in_z, VXSIMD::V4F32 in_eps, VXSIMD::V4F32 in_gain0,
                                         VXSIMD::V4F32 in_gain1, const VxReal32* in_pPositions,
                                         VxReal32* out_pFront = nullptr, VxUInt32* out_pArc = nullptr) {
  namespace S = VXSIMD;
  const VxReal32* rec = static_cast<const VxReal32*>(in_pPanCache);
  const VxUInt32 uPadded = (in_uNumArcs + 3u) & ~3u;
  const VxReal32* soa = rec + 4 * uPadded;
  const S::V4F32 zero = S::Zero();
  alignas(16) VxReal32 q1[8], q2[8];
  auto group = [&](const VxReal32* in_s, S::V4F32 gain, VxReal32* out_q1, VxReal32* out_q2) {
    const S::V4F32 g1 = S::Add(S::Mul(S::Load(in_s), in_x), S::Mul(S::Load(in_s + 4), in_z));
    const S::V4F32 g2 = S::Add(S::Mul(S::Load(in_s + 8), in_x), S::Mul(S::Load(in_s + 12), in_z));
    const S::V4F32 b1 = S::Add(g1, in_eps), b2 = S::Add(g2, in_eps);
    const S::V4F32 p1 = S::Mul(b1, b1), p2 = S::Mul(b2, b2);
    const S::V4F32 k = S::Div(gain, S::Add(p1, p2));
    S::Store(out_q1, S::Mul(p1, k));
    S::Store(out_q2, S::Mul(p2, k));
    return (VxUInt32)S::Bits(S::Or(S::CmpLt(g1, zero), S::CmpLt(g2, zero)));
  };
  VxUInt32 uNeg = group(soa, in_gain0, q1, q2);
  if (uPadded > 4) uNeg |= group(soa + 16, in_gain1, q1 + 4, q2 + 4) << 4;
  const VxUInt32 uLast = 1u << (in_uNumArcs - 1);
  const VxUInt32 i = (VxUInt32)__builtin_ctz((~uNeg & (uLast | (uLast - 1))) | uLast);
  if (out_pFront) {
    out_pFront[0] = q1[in_uNumArcs];
    out_pFront[1] = q2[in_uNumArcs];
    *out_pArc = i;
  }
  return PointPower{in_pPositions[i], in_pPositions[i + 1], q1[i], q2[i]};
}

// A point source (spread 0) of standard channels on a planar standard layout, four-wide: every
// selected channel's point is the emitter's direction, so its powers are found once (one arc
// search, or one per pan cache on a ring without a centre) and each selected row takes them, scaled and rooted as the general road
// does for a one-point set. The same values as that road, without its point buffers (whose
// set-up, for one point, cost more than the search). False, with nothing written, when the case
// is another (heights, headphones, ambisonics, more than 13 inputs, a mono output): the general
// road takes it. Stack only.
__attribute__((noinline)) bool PointSourceOnPlanarLayout4(const VxTransform& in_emitter, VxReal32 in_fCenter,
                                                          VxReal32 in_fSpread, VxReal32 in_fFocus, VxReal32* out_p,
                                                          VxChannelConfig in_in, VxUInt32 in_uSel, VxChannelConfig in_out,
                                                          CVxSpeakerPan::SpeakerInfo* in_pInfo) {
  VX_ASSERT(in_in.uNumChannels > 0 && !in_in.HasLFE() && "Input config not supported for 3D panning");
  if (in_fSpread > 0.0f || !out_p || !in_pInfo || in_in.eConfigType != VX_ChannelConfigType_Standard ||
      in_out.eConfigType != VX_ChannelConfigType_Standard)
    return false;
  const VxUInt32 inN = in_in.uNumChannels;
  if (inN == 0 || inN > 13) return false;
  const VxChannelConfig outNoLfe = in_out.RemoveLFE();
  const VxUInt32 n = outNoLfe.uNumChannels;
  if (n < 2) return false;
  if (VX::HasHeightChannels(outNoLfe.uChannelMask)) return false;
  if (outNoLfe.uChannelMask == VX_SPEAKER_SETUP_STEREO && in_pInfo->GetPanningRule() == VxPanningRule_Headphones) return false;
  const VxUInt32 sel = in_in.uChannelMask & in_uSel;
  // One channel (the common case) without the bit count's library call.
  const VxUInt32 f = (sel & (sel - 1)) == 0 ? (sel ? 1u : 0u) : VX::GetNumNonZeroBits(sel);
  if (f == 0) return true;  // nothing selected: the general road writes nothing either
  const VxUInt32 uOut = in_out.uNumChannels;
  const VxUInt32 uPadded = VX::SpeakerVolumes::Vector::GetNumElements(n);
  const VxReal32 fScale = 1.0f / (VxReal32)f;
  const void* A;
  const void* B;
  const bool bCentreShare = outNoLfe.HasCenter() && in_fCenter < 1.0f;
  const bool bMerged = bCentreShare && (n == 3 || n == 5 || n == 7);  // see below
  in_pInfo->GetPlanarPanCaches(outNoLfe, bCentreShare && !bMerged, A, B);
  if (!A) return true;
  const VxUInt32 arcs = CVxSpeakerPan::GetNum2dArcs(n);
  if (arcs > 8) return false;
  // The emitter's direction in the plane: (x, z) of p / |p|, (0, 1) when p is 0 or on the up
  // axis, (0, -1) on the down axis, as the point sets place it. The searches take (x, z) of p
  // itself with the bias eps·|p| (see FindPointPower), |p| from the reciprocal length's estimate
  // (its error only moves the bias, which is 1e-7 of a gain). Lengths outside [1e-15, 1e15] and
  // the axes take the normalised direction, worked out in double, with the bias eps, so that
  // nothing overflows or rounds to zero (an emitter 1e-19 from the listener keeps its direction).
  namespace S = VXSIMD;
  constexpr VxReal32 kEps = 1.1920929e-7f;
  const VxVector& pos = in_emitter.position;
  const VxReal32 h2 = pos.X * pos.X + pos.Y * pos.Y, l2 = h2 + pos.Z * pos.Z;
  const VxReal32 r = S::Lane(VxPanSimd::RSqrtEst(S::Splat(l2)), 0), el2 = kEps * l2;
  VxReal32 x = pos.X, z = pos.Z, eps = el2 * r;  // the product with l2 waits for no estimate
  if (!(h2 > el2 && l2 >= 1e-30f && l2 <= 1e30f)) {
    // Rare: in double, where no square of a float overflows or rounds to zero.
    eps = kEps;
    const double dh2 = (double)pos.X * pos.X + (double)pos.Y * pos.Y, dl2 = dh2 + (double)pos.Z * pos.Z;
    if (dh2 > (double)kEps * dl2) {
      const double s = 1.0 / std::sqrt(dl2);
      x = (VxReal32)(pos.X * s);
      z = (VxReal32)(pos.Z * s);
    } else {
      x = 0.0f;
      z = dl2 > 0.0 && pos.Z < 0.0f ? -1.0f : 1.0f;
    }
  }
  const S::V4F32 vx = S::Splat(x), vz = S::Splat(z), ve = S::Splat(eps);
  PlanarRow4 g;
  if (bMerged) {
    // A ring with a centre at a centre share c below 1: its arcs not next to the centre are the
    // ring's without the centre too (the same records), so one search serves both: c on the two
    // arcs next to the centre, 1 (c + (1 - c)) on the others, and the front pair's arc without
    // the centre (1 - c, on FL and FR, positions 0 and 1) added when the pick is next to the
    // centre, which is when the ring without the centre picks that arc.
    const VxUInt32 uFirstCentreArc = (n - 3) / 2;  // arcs uFirstCentreArc and the next end or start at the centre
    // The lanes' gains in registers (a vector read of single stores would wait for them).
    const S::V4F32 lanes = S::Set(0.0f, 1.0f, 2.0f, 3.0f), one = S::Splat(1.0f), c0 = S::Splat((VxReal32)uFirstCentreArc);
    const S::V4F32 w0 = S::Select(S::Or(S::CmpEq(lanes, c0), S::CmpEq(lanes, S::Add(c0, one))), S::Splat(in_fCenter), one);
    const S::V4F32 w1 = S::Select(S::CmpEq(lanes, S::Splat((VxReal32)(arcs - 4))), S::Splat(1.0f - in_fCenter), one);
    VxReal32 front[2];
    VxUInt32 uPick;
    const PointPower pa = FindPointPower(A, arcs, vx, vz, ve, w0, w1, g_planarPositions.withCentre[n - 1], front, &uPick);
    const bool bNextToCentre = uPick - uFirstCentreArc < 2;
    g = PlanarRow4::Of(pa);
    g.g0 = S::Add(g.g0, S::Set(bNextToCentre ? front[0] : 0.0f, bNextToCentre ? front[1] : 0.0f, 0.0f, 0.0f));
  } else if (B) {
    // The two searches are independent: inline, side by side, their powers summed as a tree.
    const PointPower pa =
        FindPointPower(A, arcs, vx, vz, ve, S::Splat(in_fCenter), S::Splat(in_fCenter), g_planarPositions.withCentre[n - 1]);
    const PointPower pb = FindPointPower(B, arcs - 1, vx, vz, ve, S::Splat(1.0f - in_fCenter), S::Splat(1.0f - in_fCenter),
                                         g_planarPositions.noCentre[(n - 1) / 2]);
    g = PlanarRow4::Of(pa);
    g.Add(PlanarRow4::Of(pb));
  } else {
    g = PlanarRow4::Of(FindPointPower(A, arcs, vx, vz, ve, S::Splat(1.0f), S::Splat(1.0f), g_planarPositions.withCentre[n - 1]));
  }
  for (VxUInt32 i = 0; i < inN; ++i) {
    if (!(SpeakerPan::s_NumChannelsToChannelMasks[inN - 1][i] & sel)) continue;
    VxReal32* row = GetChannel(out_p, i, uOut);
    if (f == 1) {
      // A scale of 1 changes no gain: the root alone (the same bits).
      VXSIMD::Store(row, SqrtEst4(VXSIMD::Add(VXSIMD::Load(row), g.g0)));
      if (uPadded > 4) VXSIMD::Store(row + 4, SqrtEst4(VXSIMD::Add(VXSIMD::Load(row + 4), g.g1)));
      continue;
    }
    VXSIMD::Store(row, ScaleAndSqrt4(VXSIMD::Add(VXSIMD::Load(row), g.g0), 0, fScale, n));
    if (uPadded > 4) VXSIMD::Store(row + 4, ScaleAndSqrt4(VXSIMD::Add(VXSIMD::Load(row + 4), g.g1), 4, fScale, n));
  }
  if (g_settings.bDebugOutOfRangeCheckEnabled)
    CVxSpeakerPan::CheckRange("GetSpeakerVolumes Standard, no height", inN, uOut, out_p, in_fCenter, in_fSpread, in_fFocus);
  return true;
}

template <bool SIMD>
void GetSpeakerVolumesImpl(const VxTransform& in_emitter, VxReal32 in_fCenter, VxReal32 in_fSpread, VxReal32 in_fFocus,
                           VxReal32* out_p, VxChannelConfig in_in, VxUInt32 in_uSel, VxChannelConfig in_out,
                           CVxSpeakerPan::SpeakerInfo* in_pInfo) {
  VX_ASSERT(in_in.uNumChannels > 0 && !in_in.HasLFE() && "Input config not supported for 3D panning");
  if (!out_p || in_in.uNumChannels == 0) return;
  const VxChannelConfig outNoLfe = in_out.eConfigType == VX_ChannelConfigType_Standard ? in_out.RemoveLFE() : in_out;
  const VxUInt32 n = outNoLfe.uNumChannels;
  const VxUInt32 inN = in_in.uNumChannels;
  const VxUInt32 uOut = in_out.uNumChannels;
  if (n == 0) return;
  if (n == 1) {
    if (in_in.eConfigType == VX_ChannelConfigType_Ambisonic || inN == 1) {
      out_p[0] = 1.0f;
      return;
    }
    const VxReal32 g = VxMath::FastRSqrt((VxReal32)inN);
    for (VxUInt32 i = 0; i < inN && i < 13; ++i)
      if (SpeakerPan::s_NumChannelsToChannelMasks[inN - 1][i] & in_uSel) GetChannel(out_p, i, uOut)[0] = g;
    return;
  }
  if (in_in.eConfigType == VX_ChannelConfigType_Anonymous || in_out.eConfigType == VX_ChannelConfigType_Anonymous) {
    CVxSpeakerPan::GetSpeakerVolumesDirectNoMask(in_in, in_out, out_p);
    return;
  }
  if (in_in.eConfigType == VX_ChannelConfigType_Ambisonic) {
    AmbisonicInput<SIMD>(in_emitter, in_fCenter, in_fSpread, in_fFocus, out_p, in_in, in_out, in_pInfo);
    return;
  }
  if (in_in.eConfigType != VX_ChannelConfigType_Standard) return;
  const bool bAmbisonicOut = in_out.eConfigType == VX_ChannelConfigType_Ambisonic;
  if (in_out.eConfigType != VX_ChannelConfigType_Standard && !bAmbisonicOut) return;
  if (!in_pInfo || inN > 13) return;

  const VxUInt32 sel = in_in.uChannelMask & in_uSel;
  const VxUInt32 selectedMask = sel == in_in.uChannelMask ? in_in.uChannelMask : sel;
  const VxUInt32 f = VX::GetNumNonZeroBits(selectedMask);
  if (f == 0) return;
  const VxReal32 inv = 1.0f / (VxReal32)f;
  const bool is3D = bAmbisonicOut || VX::HasHeightChannels(outNoLfe.uChannelMask);

  PointBuffer bufA, bufB;
  const VxReal32* F = nullptr;
  VxUInt32 L = 1;
  VxReal32 fSpread = in_fSpread;
  const bool bPointSource = !(fSpread > 0.0f);  // the points are the emitter's unit direction
  if (bPointSource) {
    if (f > kMaxPoints) return;
    if (SIMD)
      SpeakerPan::GenPointsForZeroSpreadSIMD(f, in_emitter, bufA.v);
    else
      SpeakerPan::GenPointsForZeroSpread(f, in_emitter, bufA.v);
    F = bufA.v;
  } else {
    const CVxSpeakerPan::SpeakerInfo::SpreadPoints cache = in_pInfo->GetSpreadPoints(f, is3D);
    if (!cache.pData) return;
    L = cache.uLength / 4;
    if (L == 0 || L * f > kMaxPoints) return;
    const VxReal32* E = cache.pData;
    if (f == 1) {
      fSpread = fSpread * (1.0f - in_fFocus);
    } else {
      Contract<SIMD>(cache.pData, L, bufB.v, 1.0f - in_fFocus);
      SpeakerPan::Spatialization::CopyRotatedCopiesOntoChannels(selectedMask, L, bufB.v, bufA.v);
      E = bufA.v;
    }
    Transform<SIMD>(E, L * f, in_emitter, fSpread, bufB.v);
    F = bufB.v;
  }

  const char* pszCase;
  if (bAmbisonicOut) {
    // Each point encoded at the output's order; the channel's harmonics summed, then scaled.
    pszCase = "GetSpeakerVolumes Standard, out Ambisonic";
    const VxInt32 o1 = SpeakerPan::Ambisonics::GetNumChannelsToOrderMinusOne(uOut);
    if (o1 < 0) return;
    const VxUInt32 uOrder = (VxUInt32)o1 + 1;
    VX_ASSERT(in_out.uNumChannels == ((uOrder + 1) * (uOrder + 1)));
    if (uOut != (uOrder + 1) * (uOrder + 1)) return;
    const VxReal32 fScale = std::sqrt(inv) / (VxReal32)L;
    alignas(16) VxReal32 Y[SpeakerPan::Ambisonics::kMaxHarmonics];
    VxUInt32 k = 0;
    for (VxUInt32 i = 0; i < inN; ++i) {
      if (!(SpeakerPan::s_NumChannelsToChannelMasks[inN - 1][i] & sel)) continue;
      VxReal32* row = GetChannel(out_p, i, uOut);
      const VxReal32* pts = F + 4 * L * k++;
      for (VxUInt32 p = 0; p < L; ++p) {
        SpeakerPan::Ambisonics::ComputeSN3DSphericalHarmonics(pts[4 * p], pts[4 * p + 1], pts[4 * p + 2], uOrder, 1, Y);
        for (VxUInt32 c = 0; c < uOut; ++c) row[c] += Y[c];
      }
      for (VxUInt32 c = 0; c < uOut; ++c) row[c] *= fScale;
    }
  } else if (!is3D) {
    pszCase = "GetSpeakerVolumes Standard, no height";
    const void* A = in_pInfo->GetPanCache(outNoLfe);
    if (!A) return;
    const VxUInt32 arcs = CVxSpeakerPan::GetNum2dArcs(n);
    const void* B = nullptr;
    if (outNoLfe.HasCenter() && in_fCenter < 1.0f) B = in_pInfo->GetPanCache(outNoLfe.RemoveCenter());
    const bool bHeadphones = outNoLfe.uChannelMask == VX_SPEAKER_SETUP_STEREO && in_pInfo->GetPanningRule() == VxPanningRule_Headphones;
    VxUInt32 k = 0;
    for (VxUInt32 i = 0; i < inN; ++i) {
      if (!(SpeakerPan::s_NumChannelsToChannelMasks[inN - 1][i] & sel)) continue;
      VxReal32* row = GetChannel(out_p, i, uOut);
      const VxReal32* pts = F + 4 * L * k++;
      VxUInt32 p = 0;
      if (SIMD && L >= 4) {
        // Four points at a time; per-position partial sums, added to the row once. A ring with a
        // centre pans on both its caches by one search.
        // Written out: a zeroing loop becomes a slow string store.
        const bool bCentreRing = B && (n == 3 || n == 5 || n == 7);
        const VxPanSimd::V4 z0 = VXSIMD::Zero();
        VxPanSimd::V4 acc[8] = {z0, z0, z0, z0, z0, z0, z0, z0};
        for (; p + 4 <= L; p += 4) {
          VxPanSimd::V4 X = VXSIMD::Load(pts + 4 * p), Y = VXSIMD::Load(pts + 4 * p + 4), Z = VXSIMD::Load(pts + 4 * p + 8),
                        W = VXSIMD::Load(pts + 4 * p + 12);
          VXSIMD::Transpose4x4(X, Y, Z, W);
          if (bHeadphones) {
            CVxSpeakerPan::AddHeadphonePower4(X, acc);
          } else if (bCentreRing) {
            CVxSpeakerPan::AddPowerVbap2d4CentreShare(A, n, X, Z, in_fCenter, acc);
          } else if (B) {
            CVxSpeakerPan::AddPowerVbap2d4(A, arcs, X, Z, in_fCenter, CVxSpeakerPan::Vbap2dIndices[n - 1], acc);
            CVxSpeakerPan::AddPowerVbap2d4(B, arcs - 1, X, Z, 1.0f - in_fCenter,
                                           CVxSpeakerPan::Vbap2dIndices_nocenter[(n - 1) / 2], acc);
          } else {
            CVxSpeakerPan::AddPowerVbap2d4(A, arcs, X, Z, 1.0f, CVxSpeakerPan::Vbap2dIndices[n - 1], acc);
          }
        }
        for (VxUInt32 j = 0; j < n && j < 8; ++j) row[j] += VxPanSimd::HSum(acc[j]);
      }
      // The points left over (all of them at spread 0): one at a time, the arc search four arcs
      // at a time in the four-wide build.
      if (SIMD && !bHeadphones) {
        // The row's groups stay in registers from the first power added to the root taken.
        const VxUInt32 uPadded = VX::SpeakerVolumes::Vector::GetNumElements(n);
        PlanarRow4 g{VXSIMD::Load(row), uPadded > 4 ? VXSIMD::Load(row + 4) : VXSIMD::Zero()};
        for (; p < L; ++p) {
          const VxVector dir{pts[4 * p], pts[4 * p + 1], pts[4 * p + 2]};
          if (B) {
            g.Add(CVxSpeakerPan::FindPowerVbap2dSIMD(A, arcs, dir, in_fCenter, CVxSpeakerPan::Vbap2dIndices[n - 1]));
            g.Add(CVxSpeakerPan::FindPowerVbap2dSIMD(B, arcs - 1, dir, 1.0f - in_fCenter,
                                                     CVxSpeakerPan::Vbap2dIndices_nocenter[(n - 1) / 2]));
          } else {
            g.Add(CVxSpeakerPan::FindPowerVbap2dSIMD(A, arcs, dir, 1.0f, CVxSpeakerPan::Vbap2dIndices[n - 1]));
          }
        }
        VXSIMD::Store(row, ScaleAndSqrt4(g.g0, 0, inv / (VxReal32)L, n));
        if (uPadded > 4) VXSIMD::Store(row + 4, ScaleAndSqrt4(g.g1, 4, inv / (VxReal32)L, n));
        continue;
      }
      auto addPower = SIMD ? &CVxSpeakerPan::AddPowerVbap2dSIMD : &CVxSpeakerPan::AddPowerVbap2d;
      for (; p < L; ++p) {
        const VxVector dir{pts[4 * p], pts[4 * p + 1], pts[4 * p + 2]};
        if (bHeadphones) {
          CVxSpeakerPan::AddHeadphonePower(dir.X, row);
        } else if (B) {
          addPower(A, arcs, dir, in_fCenter, CVxSpeakerPan::Vbap2dIndices[n - 1], row);
          addPower(B, arcs - 1, dir, 1.0f - in_fCenter, CVxSpeakerPan::Vbap2dIndices_nocenter[(n - 1) / 2], row);
        } else {
          addPower(A, arcs, dir, 1.0f, CVxSpeakerPan::Vbap2dIndices[n - 1], row);
        }
      }
      if (SIMD) {
        ScaleAndSqrtRow4(row, inv / (VxReal32)L, n);
      } else {
        VX::SpeakerVolumes::Vector::Mul(row, inv / (VxReal32)L, n);
        VX::SpeakerVolumes::Vector::Sqrt(row, n);
      }
    }
  } else {
    pszCase = "GetSpeakerVolumes Standard, with height";
    VX_ASSERT(VX::HasHeightChannels(outNoLfe.uChannelMask));
    void* A = nullptr;
    void* B = nullptr;
    VxUInt32 m = n;
    if (outNoLfe.HasCenter()) {
      if (in_fCenter >= 1.0f) {
        A = in_pInfo->GetPanCache(outNoLfe);
      } else {
        A = in_pInfo->GetPanCache(outNoLfe.RemoveCenter());
        m = n - 1;
        if (in_fCenter != 0.0f) B = in_pInfo->GetPanCache(outNoLfe);
      }
    } else {
      A = in_pInfo->GetPanCache(outNoLfe);
    }
    if (!A) return;
    if (B) VX_ASSERT(outNoLfe.uNumChannels > 3);
    const VxReal32 wA = B ? 1.0f - in_fCenter : 1.0f;
    VxUInt32 k = 0;
    alignas(16) VxReal32 r[24];  // each use reads only what the map just wrote
    for (VxUInt32 i = 0; i < inN; ++i) {
      if (!(SpeakerPan::s_NumChannelsToChannelMasks[inN - 1][i] & sel)) continue;
      VxReal32* row = GetChannel(out_p, i, uOut);
      const VxReal32* pts = F + 4 * L * k++;
      VxUInt32 p = 0;
      if (SIMD && L >= 4) {
        // Four points through the map at once, per-channel partial sums added to the row once.
        // Only the first n sums are read (the maps write no channel past n).
        VxPanSimd::V4 accA[20], accB[20];
        for (VxUInt32 j = 0; j < n && j < 20; ++j) accA[j] = accB[j] = VXSIMD::Zero();
        const VxVBAPMap* pA = static_cast<const VxVBAPMap*>(A);
        const VxVBAPMap* pB = static_cast<const VxVBAPMap*>(B);
        for (; p + 4 <= L; p += 4) {
          VxPanSimd::V4 X = VXSIMD::Load(pts + 4 * p), Y = VXSIMD::Load(pts + 4 * p + 4), Z = VXSIMD::Load(pts + 4 * p + 8),
                        W = VXSIMD::Load(pts + 4 * p + 12);
          VXSIMD::Transpose4x4(X, Y, Z, W);
          const VxPanSimd::V4 mx = VXSIMD::Sub(VXSIMD::Zero(), X);  // map axes: front, left, up
          pA->AccumulateVBAPSquared4(Z, mx, Y, m, accA);
          if (pB) pB->AccumulateVBAPSquared4(Z, mx, Y, n, accB);
        }
        row[0] += wA * VxPanSimd::HSum(accA[0]);
        row[1] += wA * VxPanSimd::HSum(accA[1]);
        for (VxUInt32 j = 2; j < m && j < 20; ++j) row[j + (n - m)] += wA * VxPanSimd::HSum(accA[j]);
        if (pB)
          for (VxUInt32 j = 0; j < n && j < 20; ++j) row[j] += in_fCenter * VxPanSimd::HSum(accB[j]);
      }
      for (; p < L; ++p) {
        const VxReal32 x = pts[4 * p], y = pts[4 * p + 1], z = pts[4 * p + 2];
        if (SIMD) {
          // One point: the triangle search four triangles at a time, both maps' weighted powers
          // added straight into the row in its channel order.
          static const VxUInt8 kSkipCentre[20] = {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 19};
          // At spread 0 the point is the emitter's direction, already of unit length.
          VxReal32 invLen = 1.0f;
          if (!bPointSource) {
            alignas(16) VxReal32 l[4];
            VXSIMD::Store(l, VxPanSimd::RSqrtEst(VXSIMD::Splat(x * x + y * y + z * z)));
            invLen = l[0] * (1.5f - 0.5f * (x * x + y * y + z * z) * l[0] * l[0]);
          }
          static_cast<const VxVBAPMap*>(A)->AccumulateVBAPSquaredSIMD(z, -x, y, invLen, m, wA, n == m ? nullptr : kSkipCentre, row);
          if (B) static_cast<const VxVBAPMap*>(B)->AccumulateVBAPSquaredSIMD(z, -x, y, invLen, n, in_fCenter, nullptr, row);
          continue;
        }
        VxVBAP::ComputeVBAPSquared(A, z, -x, y, m, r);
        row[0] += wA * r[0];
        row[1] += wA * r[1];
        for (VxUInt32 j = 2; j < m; ++j) row[j + (n - m)] += wA * r[j];
        if (B) {
          VxVBAP::ComputeVBAPSquared(B, z, -x, y, n, r);
          for (VxUInt32 j = 0; j < n; ++j) row[j] += in_fCenter * r[j];
        }
      }
      const VxReal32 L1 = SIMD ? L1Norm4(row, n) : VX::SpeakerVolumes::Vector::L1Norm(row, n);
      if (L1 > 0.0f) {
        if (SIMD) {
          ScaleAndSqrtRow4(row, inv / L1, n);
        } else {
          VX::SpeakerVolumes::Vector::Mul(row, inv / L1, n);
          VX::SpeakerVolumes::Vector::Sqrt(row, n);
        }
      }
    }
  }
  CVxSpeakerPan::CheckRange(pszCase, inN, uOut, out_p, in_fCenter, in_fSpread, in_fFocus);
}
}  // namespace

void CVxSpeakerPan::CheckRange(const char* in_pszName, VxUInt32 in_uIn, VxUInt32 in_uOut, const VxReal32* in_pMatrix,
                               VxReal32 in_fCenter, VxReal32 in_fSpread, VxReal32 in_fFocus) {
  if (!g_settings.bDebugOutOfRangeCheckEnabled) return;
  if (VX::SpeakerVolumes::Matrix::CheckRangeOfMixingMatrix(in_uIn, in_uOut, in_pMatrix, g_settings.fDebugOutOfRangeLimit)) return;
  char szMsg[200];
  std::snprintf(szMsg, sizeof(szMsg), "%s (%f, %f, %f)", in_pszName, (double)in_fCenter, (double)in_fSpread, (double)in_fFocus);
  VX::SoundEngine::Report::PostString(VX::Monitor::ErrorCode_AudioOutOfRange, VX::Monitor::ErrorLevel_Error, szMsg);
}

void CVxSpeakerPan::GetSpeakerVolumes(const VxTransform& in_emitter, VxReal32 in_fCenterPerc, VxReal32 in_fSpread,
                                      VxReal32 in_fFocus, VxReal32* out_pVolumes, VxChannelConfig in_supportedInputConfig,
                                      VxUInt32 in_uInputChanSel, VxChannelConfig in_outputConfig, SpeakerInfo* in_pInfo) {
  in_supportedInputConfig = VX::PannableConfig(in_supportedInputConfig);
  in_outputConfig = VX::PannableConfig(in_outputConfig);
  // The cheap tests first, so that the other cases pay no more than them.
  if (!(in_fSpread > 0.0f) && in_outputConfig.eConfigType == VX_ChannelConfigType_Standard &&
      !VX::HasHeightChannels(in_outputConfig.uChannelMask) &&
      PointSourceOnPlanarLayout4(in_emitter, in_fCenterPerc, in_fSpread, in_fFocus, out_pVolumes, in_supportedInputConfig,
                                 in_uInputChanSel, in_outputConfig, in_pInfo))
    return;
  GetSpeakerVolumesImpl<true>(in_emitter, in_fCenterPerc, in_fSpread, in_fFocus, out_pVolumes, in_supportedInputConfig,
                              in_uInputChanSel, in_outputConfig, in_pInfo);
}

void CVxSpeakerPan::GetSpeakerVolumesScalar(const VxTransform& in_emitter, VxReal32 in_fCenterPerc, VxReal32 in_fSpread,
                                            VxReal32 in_fFocus, VxReal32* out_pVolumes, VxChannelConfig in_supportedInputConfig,
                                            VxUInt32 in_uInputChanSel, VxChannelConfig in_outputConfig, SpeakerInfo* in_pInfo) {
  GetSpeakerVolumesImpl<false>(in_emitter, in_fCenterPerc, in_fSpread, in_fFocus, out_pVolumes,
                               VX::PannableConfig(in_supportedInputConfig), in_uInputChanSel,
                               VX::PannableConfig(in_outputConfig), in_pInfo);
}
