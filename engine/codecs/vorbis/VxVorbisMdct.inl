// The inverse transform, written once over VxSimd and built twice (vector and scalar back-ends).
// The overlap of two blocks likewise. Included by VxVorbisMdct.cpp and VxVorbisMdctScalar.cpp with
// VXVORBIS_MDCT_NAME and VXVORBIS_LAP_NAME set.
//
// The IMDCT of N = n/2 bins is a DCT-IV of size N unfolded; the DCT-IV is computed as a complex
// FFT of M = N/2 points between two rotations: z[k] = (X[2k] + i X[N-1-2k]) e^{-i pi (k+1/8)/N},
// Z = FFT(z), u[l] = Z[l] e^{-i pi (l+1/8)/N}, y[2l] = Re u[l], y[N-1-2l] = -Im u[l].
#include "codecs/vorbis/VxVorbisMdctTables.h"
#include "dsp/VxSimd.h"

namespace VX {
namespace Vorbis {

void VXVORBIS_MDCT_NAME(VxInt32 in_n, VxInt32* io_pWork, float* io_pCurve, VxInt32 in_iLimit) {
  namespace S = VXSIMD;
  const VxVorbisMdctTables& t = VxVorbisGetMdctTables();
  const VxInt32 sizeIdx = VxVorbisSizeIndex(in_n);
  if (sizeIdx < 0) return;
  const VxInt32 N = in_n / 2, M = in_n / 4;
  VxInt32 limit = in_iLimit < 0 ? 0 : (in_iLimit > N ? N : in_iLimit);
  // Pass 1, in place: residue integer x floor curve / 256 (the residue's 8 fractional bits).
  float* X = reinterpret_cast<float*>(io_pWork);
  const S::V4F32 scale = S::Splat(1.0f / 256.0f);
  VxInt32 i = 0;
  for (; i + 4 <= limit; i += 4)
    S::Store(X + i, S::Mul(S::Mul(S::ToFloat(S::LoadI32(io_pWork + i)), S::Load(io_pCurve + i)), scale));
  for (; i < limit; ++i) X[i] = ((float)io_pWork[i] * io_pCurve[i]) * (1.0f / 256.0f);
  for (; i < N; ++i) X[i] = 0.0f;
  // Pre-rotation into the curve buffer (real parts, then imaginary), in bit-reversed order.
  float* re = io_pCurve;
  float* im = io_pCurve + M;
  const float* rc = t.rotCos[sizeIdx];
  const float* rs = t.rotSin[sizeIdx];
  VxInt32 logM = 0;
  while ((1 << logM) < M) ++logM;
  const VxInt32 revShift = 10 - logM;
  // Four k at a time: X[2k] is every other value going up, X[N-1-2k] every other one coming down
  // (gathered in order by two interleaves); the results go to their bit-reversed places one by one.
  for (VxInt32 k = 0; k < M; k += 4) {
    const S::V4F32 a = S::UnzipEven(S::Load(X + 2 * k), S::Load(X + 2 * k + 4));
    const S::V4F32 hi = S::Load(X + N - 4 - 2 * k), lo = S::Load(X + N - 8 - 2 * k);
    const S::V4F32 b = S::ZipHi(S::ZipHi(hi, lo), S::ZipLo(hi, lo));  // X[N-1-2k], X[N-3-2k], ..
    const S::V4F32 c = S::Load(rc + k), s = S::Load(rs + k);
    alignas(16) float vr[4], vi[4];
    S::Store(vr, S::Add(S::Mul(a, c), S::Mul(b, s)));
    S::Store(vi, S::Sub(S::Mul(b, c), S::Mul(a, s)));
    for (VxInt32 m = 0; m < 4; ++m) {
      const VxInt32 r = t.rev10[k + m] >> revShift;
      re[r] = vr[m];
      im[r] = vi[m];
    }
  }
  // The first two radix-2 stages (half sizes 1 and 2) as one four-point step, on four groups of
  // four at a time: transposed, each lane holds one group, so the step is lane-wise. Their
  // factors are 1 and -i: sums, differences and swapped parts, no products. M is a multiple of 16.
  for (VxInt32 g = 0; g < M; g += 16) {
    S::V4F32 r0 = S::Load(re + g), r1 = S::Load(re + g + 4), r2 = S::Load(re + g + 8), r3 = S::Load(re + g + 12);
    S::V4F32 i0 = S::Load(im + g), i1 = S::Load(im + g + 4), i2 = S::Load(im + g + 8), i3 = S::Load(im + g + 12);
    S::Transpose4x4(r0, r1, r2, r3);
    S::Transpose4x4(i0, i1, i2, i3);
    const S::V4F32 t0r = S::Add(r0, r1), t1r = S::Sub(r0, r1), t2r = S::Add(r2, r3), t3r = S::Sub(r2, r3);
    const S::V4F32 t0i = S::Add(i0, i1), t1i = S::Sub(i0, i1), t2i = S::Add(i2, i3), t3i = S::Sub(i2, i3);
    r0 = S::Add(t0r, t2r);
    r2 = S::Sub(t0r, t2r);
    r1 = S::Add(t1r, t3i);  // t1 + (-i) t3
    r3 = S::Sub(t1r, t3i);
    i0 = S::Add(t0i, t2i);
    i2 = S::Sub(t0i, t2i);
    i1 = S::Sub(t1i, t3r);
    i3 = S::Add(t1i, t3r);
    S::Transpose4x4(r0, r1, r2, r3);
    S::Transpose4x4(i0, i1, i2, i3);
    S::Store(re + g, r0), S::Store(re + g + 4, r1), S::Store(re + g + 8, r2), S::Store(re + g + 12, r3);
    S::Store(im + g, i0), S::Store(im + g + 4, i1), S::Store(im + g + 8, i2), S::Store(im + g + 12, i3);
  }
  // The remaining radix-2 stages, four lanes at a time, two stages (half sizes h and 2h) per pass
  // over the data where two remain: the same products and sums as one stage at a time, with half
  // the loads and stores.
  struct Cx {
    S::V4F32 r, i;
  };
  auto twiddled = [](const Cx& x, S::V4F32 wc, S::V4F32 ws) {
    return Cx{S::Sub(S::Mul(x.r, wc), S::Mul(x.i, ws)), S::Add(S::Mul(x.r, ws), S::Mul(x.i, wc))};
  };
  auto load = [&](VxInt32 at) { return Cx{S::Load(re + at), S::Load(im + at)}; };
  auto store = [&](VxInt32 at, S::V4F32 r, S::V4F32 i) {
    S::Store(re + at, r);
    S::Store(im + at, i);
  };
  VxInt32 h = 4;
  for (; 2 * h < M; h <<= 2) {
    for (VxInt32 g = 0; g < M; g += 4 * h) {
      for (VxInt32 j = 0; j < h; j += 4) {
        const VxInt32 at = g + j;
        const S::V4F32 w1c = S::Load(t.twCos + h - 1 + j), w1s = S::Load(t.twSin + h - 1 + j);
        const Cx x0 = load(at), x1 = twiddled(load(at + h), w1c, w1s);
        const Cx x2 = load(at + 2 * h), x3 = twiddled(load(at + 3 * h), w1c, w1s);
        // Half size h: (x0, x1) and (x2, x3) with the same factor.
        const Cx y0{S::Add(x0.r, x1.r), S::Add(x0.i, x1.i)}, y1{S::Sub(x0.r, x1.r), S::Sub(x0.i, x1.i)};
        const Cx y2{S::Add(x2.r, x3.r), S::Add(x2.i, x3.i)}, y3{S::Sub(x2.r, x3.r), S::Sub(x2.i, x3.i)};
        // Half size 2h: (y0, y2) with factor j, (y1, y3) with factor j + h.
        const Cx b2 = twiddled(y2, S::Load(t.twCos + 2 * h - 1 + j), S::Load(t.twSin + 2 * h - 1 + j));
        const Cx b3 = twiddled(y3, S::Load(t.twCos + 3 * h - 1 + j), S::Load(t.twSin + 3 * h - 1 + j));
        store(at, S::Add(y0.r, b2.r), S::Add(y0.i, b2.i));
        store(at + 2 * h, S::Sub(y0.r, b2.r), S::Sub(y0.i, b2.i));
        store(at + h, S::Add(y1.r, b3.r), S::Add(y1.i, b3.i));
        store(at + 3 * h, S::Sub(y1.r, b3.r), S::Sub(y1.i, b3.i));
      }
    }
  }
  for (; h < M; h <<= 1) {
    for (VxInt32 g = 0; g < M; g += 2 * h) {
      for (VxInt32 j = 0; j < h; j += 4) {
        const VxInt32 at = g + j;
        const Cx p = load(at);
        const Cx b = twiddled(load(at + h), S::Load(t.twCos + h - 1 + j), S::Load(t.twSin + h - 1 + j));
        store(at + h, S::Sub(p.r, b.r), S::Sub(p.i, b.i));
        store(at, S::Add(p.r, b.r), S::Add(p.i, b.i));
      }
    }
  }
  // Post-rotation, written in the folded layout: work[j] = y[N-1-j], work[M+j] = -y[j] (j < M).
  // Bin l of the first half and bin M-1-l of the second land side by side (work[2l] and
  // work[2l+1], work[M+2l] and work[M+2l+1]), so four of each are rotated at a time and
  // interleaved, the second four backwards, by three interleaves per four pairs.
  float* w = X;
  const S::V4F32 minusOne = S::Splat(-1.0f);  // negates exactly, zeros included
  // [x0, b3, x1, b2] and [x2, b1, x3, b0].
  auto interleaveBackwards = [](S::V4F32 x, S::V4F32 b, float* out) {
    S::Store(out, S::ZipLo(x, S::ZipHi(S::ZipHi(b, x), b)));
    S::Store(out + 4, S::ZipHi(x, S::ZipLo(b, S::ZipLo(x, b))));
  };
  for (VxInt32 l = 0; l < M / 2; l += 4) {
    const VxInt32 u = M - 4 - l;  // the second half's four, going up from here
    const S::V4F32 ar = S::Load(re + l), ai = S::Load(im + l), ac = S::Load(rc + l), as = S::Load(rs + l);
    const S::V4F32 br = S::Load(re + u), bi = S::Load(im + u), bc = S::Load(rc + u), bs = S::Load(rs + u);
    const S::V4F32 aur = S::Add(S::Mul(ar, ac), S::Mul(ai, as)), aui = S::Sub(S::Mul(ai, ac), S::Mul(ar, as));
    const S::V4F32 bur = S::Add(S::Mul(br, bc), S::Mul(bi, bs)), bui = S::Sub(S::Mul(bi, bc), S::Mul(br, bs));
    interleaveBackwards(S::Mul(aui, minusOne), bur, w + 2 * l);
    interleaveBackwards(S::Mul(aur, minusOne), bui, w + M + 2 * l);
  }
}

// The previous block's right half is x_p[pn/2 + i] = ov[pq-1-i] (i < pq), ov[i-pq] (i >= pq); the
// current block's left half x_c[i] = work[cq-1-i] (i < cq), -work[i-cq] (i >= cq). The output is
// x_p alone while the previous block is the longer one (pre frames), then the slope both windows
// share (ls frames, both windowed and summed), then x_c alone while the current block is the
// longer (post frames). The slope's halves meet where both blocks turn from their reversed part
// to their forward one, so each run below reads every operand in one direction: the second half
// of the slope and the post run forward, four frames at a time; the first half and the pre run
// backwards, one frame at a time. The two builds make the same products and sums (no fused
// multiply-add), so the vector build equals the scalar twin.
void VXVORBIS_LAP_NAME(VxInt32 in_iBlocksize0, VxInt32 in_iBlocksize1, VxInt32 in_iPrevLong, VxInt32 in_iCurLong,
                       const float* in_pWork, const float* in_pOverlap, float* out_pPcm, VxInt32 in_iStart,
                       VxInt32 in_iEnd) {
  namespace S = VXSIMD;
  const VxInt32 pn = in_iPrevLong ? in_iBlocksize1 : in_iBlocksize0;
  const VxInt32 cn = in_iCurLong ? in_iBlocksize1 : in_iBlocksize0;
  const VxInt32 pq = pn / 4, cq = cn / 4;
  const VxInt32 ls = (pn < cn ? pn : cn) / 2, h = ls / 2;
  const VxInt32 sizeIdx = VxVorbisSizeIndex(2 * ls);
  if (sizeIdx < 0) return;
  const VxVorbisMdctTables& tab = VxVorbisGetMdctTables();
  const float* w = tab.window[sizeIdx];      // w[k]
  const float* wr = tab.windowRev[sizeIdx];  // w[ls-1-k]
  const VxInt32 pre = pn > cn ? pq - cq : 0;
  const VxInt32 post = cn > pn ? cq - pq : 0;
  // A run of frames [in_b, in_e) clipped to those asked for, as indices into the output.
  VxInt32 b = 0, e = 0;
  auto clip = [&](VxInt32 in_b, VxInt32 in_e) {
    b = (in_b > in_iStart ? in_b : in_iStart) - in_iStart;
    e = (in_e < in_iEnd ? in_e : in_iEnd) - in_iStart;
    return b < e;
  };
  float* out = out_pPcm;
  const VxInt32 s0 = in_iStart;
  // Pre: x_p[pn/2 + t], t < pre < pq.
  if (clip(0, pre))
    for (VxInt32 i = b; i < e; ++i) out[i] = in_pOverlap[pq - 1 - (s0 + i)];
  // First half of the slope, k = t - pre < h: ov[h-1-k] w[ls-1-k] + work[h-1-k] w[k].
  if (clip(pre, pre + h))
    for (VxInt32 i = b; i < e; ++i) {
      const VxInt32 k = s0 + i - pre;
      out[i] = in_pOverlap[h - 1 - k] * wr[k] + in_pWork[h - 1 - k] * w[k];
    }
  // Second half, h <= k < ls: ov[k-h] w[ls-1-k] - work[k-h] w[k].
  if (clip(pre + h, pre + ls)) {
    VxInt32 i = b, k = s0 + b - pre;
    for (; i + 4 <= e; i += 4, k += 4)
      S::Store(out + i, S::Sub(S::Mul(S::Load(in_pOverlap + k - h), S::Load(wr + k)),
                               S::Mul(S::Load(in_pWork + k - h), S::Load(w + k))));
    for (; i < e; ++i, ++k) out[i] = in_pOverlap[k - h] * wr[k] - in_pWork[k - h] * w[k];
  }
  // Post: x_c[cq + h + m] = -work[h + m], m = t - pre - ls.
  if (clip(pre + ls, pre + ls + post)) {
    const S::V4F32 minusOne = S::Splat(-1.0f);  // negates exactly, zeros included
    VxInt32 i = b, m = s0 + b - pre - ls;
    for (; i + 4 <= e; i += 4, m += 4) S::Store(out + i, S::Mul(S::Load(in_pWork + h + m), minusOne));
    for (; i < e; ++i, ++m) out[i] = -in_pWork[h + m];
  }
}
}  // namespace Vorbis
}  // namespace VX
