// The inverse transform, written once over VxSimd and built twice (vector and scalar back-ends).
// Included by VxVorbisMdct.cpp and VxVorbisMdctScalar.cpp with VXVORBIS_MDCT_NAME set.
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
  for (VxInt32 k = 0; k < M; ++k) {
    const float a = X[2 * k], b = X[N - 1 - 2 * k];
    const VxInt32 r = t.rev10[k] >> revShift;
    re[r] = a * rc[k] + b * rs[k];
    im[r] = b * rc[k] - a * rs[k];
  }
  // Radix-2 stages. Half sizes 1 and 2 one butterfly at a time, then four lanes at a time.
  for (VxInt32 h = 1; h < M && h < 4; h <<= 1) {
    for (VxInt32 g = 0; g < M; g += 2 * h) {
      for (VxInt32 j = 0; j < h; ++j) {
        const float wc = t.twCos[h - 1 + j], ws = t.twSin[h - 1 + j];
        float* ar = re + g + j;
        float* ai = im + g + j;
        const float br = ar[h] * wc - ai[h] * ws;
        const float bi = ar[h] * ws + ai[h] * wc;
        ar[h] = *ar - br;
        ai[h] = *ai - bi;
        *ar += br;
        *ai += bi;
      }
    }
  }
  for (VxInt32 h = 4; h < M; h <<= 1) {
    for (VxInt32 g = 0; g < M; g += 2 * h) {
      for (VxInt32 j = 0; j < h; j += 4) {
        const S::V4F32 wc = S::Load(t.twCos + h - 1 + j), ws = S::Load(t.twSin + h - 1 + j);
        float* ar = re + g + j;
        float* ai = im + g + j;
        const S::V4F32 xr = S::Load(ar + h), xi = S::Load(ai + h);
        const S::V4F32 br = S::Sub(S::Mul(xr, wc), S::Mul(xi, ws));
        const S::V4F32 bi = S::Add(S::Mul(xr, ws), S::Mul(xi, wc));
        const S::V4F32 pr = S::Load(ar), pi = S::Load(ai);
        S::Store(ar + h, S::Sub(pr, br));
        S::Store(ai + h, S::Sub(pi, bi));
        S::Store(ar, S::Add(pr, br));
        S::Store(ai, S::Add(pi, bi));
      }
    }
  }
  // Post-rotation, written in the folded layout: work[j] = y[N-1-j], work[M+j] = -y[j] (j < M).
  float* w = X;
  for (VxInt32 l = 0; l < M; ++l) {
    const float ur = re[l] * rc[l] + im[l] * rs[l];
    const float ui = im[l] * rc[l] - re[l] * rs[l];
    if (2 * l < M) {
      w[M + 2 * l] = -ur;
      w[2 * l] = -ui;
    } else {
      w[N - 1 - 2 * l] = ur;
      w[M + N - 1 - 2 * l] = ui;
    }
  }
}

}  // namespace Vorbis
}  // namespace VX
