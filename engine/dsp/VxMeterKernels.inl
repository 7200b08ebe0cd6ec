// The meter kernels' one source, compiled once per back-end (see VxMeterKernels.h). VXSIMD names
// the back-end of the including file.

namespace {

constexpr VxReal32 kMeterHuge = 2147483648.0f;  // 2^31: the starting bound of minima and maxima

// Vector k, lane p: coefficient k of phase p of the 48-tap four-times interpolator. Phases 2 and
// 3 are phases 1 and 0 reversed.
struct PolyPhaseTable {
  alignas(16) VxReal32 c[12][4];
  PolyPhaseTable() {
    static const VxReal32 kPhase0[12] = {0.0017089844f,  0.0109863281f, -0.0196533203f, 0.033203125f,
                                         -0.0594482422f, 0.1373291016f, 0.9721679688f,  -0.1022949219f,
                                         0.0476074219f,  -0.0266113281f, 0.0148925781f, -0.0083007812f};
    static const VxReal32 kPhase1[12] = {-0.0291748047f, 0.029296875f,   -0.0517578125f, 0.0891113281f,
                                         -0.1665039062f, 0.4650878906f,  0.7797851562f,  -0.2003173828f,
                                         0.1015625f,     -0.0582275391f, 0.0330810547f,  -0.0189208984f};
    for (int k = 0; k < 12; ++k) {
      c[k][0] = kPhase0[k];
      c[k][1] = kPhase1[k];
      c[k][2] = kPhase1[11 - k];
      c[k][3] = kPhase0[11 - k];
    }
  }
};
const PolyPhaseTable s_vCoeffPhase;

VX_FORCEINLINE VxReal32 MaxLane(VXSIMD::V4F32 in_v) {
  const VxReal32 a = VXSIMD::Lane(in_v, 0), b = VXSIMD::Lane(in_v, 1), c = VXSIMD::Lane(in_v, 2), d = VXSIMD::Lane(in_v, 3);
  const VxReal32 ab = a > b ? a : b, cd = c > d ? c : d;
  return ab > cd ? ab : cd;
}
VX_FORCEINLINE VxReal32 MinLane(VXSIMD::V4F32 in_v) {
  const VxReal32 a = VXSIMD::Lane(in_v, 0), b = VXSIMD::Lane(in_v, 1), c = VXSIMD::Lane(in_v, 2), d = VXSIMD::Lane(in_v, 3);
  const VxReal32 ab = a < b ? a : b, cd = c < d ? c : d;
  return ab < cd ? ab : cd;
}

}  // namespace

VxReal32 ComputePeak(const VxReal32* in_pSamples, VxUInt32 in_uMaxFrames) {
  VX_ASSERT(in_uMaxFrames % 4 == 0);
  VXSIMD::V4F32 vMax = VXSIMD::Splat(-kMeterHuge), vMin = VXSIMD::Splat(kMeterHuge);
  for (VxUInt32 i = 0; i < in_uMaxFrames; i += 4) {
    const VXSIMD::V4F32 v = VXSIMD::Load(in_pSamples + i);
    vMax = VXSIMD::Max(vMax, v);
    vMin = VXSIMD::Min(vMin, v);
  }
  const VxReal32 fMax = MaxLane(vMax), fMin = -MinLane(vMin);
  return fMax > fMin ? fMax : fMin;
}

VxReal32 ComputePower(const VxReal32* in_pSamples, VxUInt32 in_uMaxFrames) {
  VX_ASSERT(in_uMaxFrames % 4 == 0);
  VXSIMD::V4F32 vAcc = VXSIMD::Zero();
  VxUInt32 i = 0;
  for (; i + 16 <= in_uMaxFrames; i += 16) {
    const VXSIMD::V4F32 a = VXSIMD::Load(in_pSamples + i), b = VXSIMD::Load(in_pSamples + i + 4);
    const VXSIMD::V4F32 c = VXSIMD::Load(in_pSamples + i + 8), d = VXSIMD::Load(in_pSamples + i + 12);
    vAcc = VXSIMD::MAdd(a, a, vAcc);
    vAcc = VXSIMD::MAdd(b, b, vAcc);
    vAcc = VXSIMD::MAdd(c, c, vAcc);
    vAcc = VXSIMD::MAdd(d, d, vAcc);
  }
  for (; i < in_uMaxFrames; i += 4) {
    const VXSIMD::V4F32 a = VXSIMD::Load(in_pSamples + i);
    vAcc = VXSIMD::MAdd(a, a, vAcc);
  }
  return (VXSIMD::Lane(vAcc, 0) + VXSIMD::Lane(vAcc, 1)) + (VXSIMD::Lane(vAcc, 2) + VXSIMD::Lane(vAcc, 3));
}

VxReal32 ComputeRMS(const VxReal32* in_pSamples, VxUInt32 in_uMaxFrames) {
  if (in_uMaxFrames == 0) return 0.0f;
  return std::sqrt(ComputePower(in_pSamples, in_uMaxFrames) / (VxReal32)in_uMaxFrames);
}

void ConvolvePolyPhase(const VxReal32* in_pFirst, const VxReal32* in_pLast, VxReal32 (&io_fMin)[4],
                       VxReal32 (&io_fMax)[4]) {
  VXSIMD::V4F32 c[12];
  for (int k = 0; k < 12; ++k) c[k] = VXSIMD::Load(s_vCoeffPhase.c[k]);
  VXSIMD::V4F32 vMin = VXSIMD::Load(io_fMin), vMax = VXSIMD::Load(io_fMax);
  for (const VxReal32* p = in_pFirst; p < in_pLast; p += 4) {
    VXSIMD::V4F32 s[15];
    for (int m = 0; m < 15; ++m) s[m] = VXSIMD::Splat(p[m]);
    // Four windows, ending at p[11] to p[14]; lane = phase. Each window sums its even and its
    // odd taps apart: two chains of six dependent multiply-adds instead of one of twelve, so that
    // the additions' latency no longer sets the pace.
    for (int j = 0; j < 4; ++j) {
      VXSIMD::V4F32 even = VXSIMD::Mul(c[0], s[j]);
      VXSIMD::V4F32 odd = VXSIMD::Mul(c[1], s[j + 1]);
      for (int k = 2; k < 12; k += 2) {
        even = VXSIMD::MAdd(c[k], s[j + k], even);
        odd = VXSIMD::MAdd(c[k + 1], s[j + k + 1], odd);
      }
      const VXSIMD::V4F32 acc = VXSIMD::Add(even, odd);
      vMin = VXSIMD::Min(vMin, acc);
      vMax = VXSIMD::Max(vMax, acc);
    }
  }
  VXSIMD::Store(io_fMin, vMin);
  VXSIMD::Store(io_fMax, vMax);
}

VxReal32 ComputeTruePeak(const VxReal32* in_pSamples, VxReal32* io_pHistory, VxUInt32 in_uMaxFrames) {
  VX_ASSERT(in_uMaxFrames % 4 == 0 && in_uMaxFrames >= 16);
  if (in_uMaxFrames < 16) return 0.0f;
  VxReal32 fMin[4] = {kMeterHuge, kMeterHuge, kMeterHuge, kMeterHuge};
  VxReal32 fMax[4] = {-kMeterHuge, -kMeterHuge, -kMeterHuge, -kMeterHuge};
  // The seam: the previous buffer's last 12 samples, then this buffer's first 12.
  alignas(16) VxReal32 scratch[24];
  std::memcpy(scratch, io_pHistory, 12 * sizeof(VxReal32));
  std::memcpy(scratch + 12, in_pSamples, 12 * sizeof(VxReal32));
  ConvolvePolyPhase(scratch, scratch + 12, fMin, fMax);
  ConvolvePolyPhase(in_pSamples, in_pSamples + (in_uMaxFrames - 12), fMin, fMax);
  std::memcpy(io_pHistory, in_pSamples + in_uMaxFrames - 12, 12 * sizeof(VxReal32));
  const VxReal32 lo = -MinLane(VXSIMD::Load(fMin)), hi = MaxLane(VXSIMD::Load(fMax));
  return lo > hi ? lo : hi;
}

VxReal32 ComputeChannelKPower(::DSP::SIMD::BiquadFilter& io_highPass, ::DSP::SIMD::BiquadFilter& io_shelf,
                              const VxReal32* in_pSamples, VxUInt32 in_uMaxFrames) {
  VX_ASSERT(in_uMaxFrames % 4 == 0);
  // The copy is filtered a block at a time, so the stack holds 2 KiB whatever the buffer size.
  constexpr VxUInt32 kBlock = 512;
  alignas(16) VxReal32 scratch[kBlock];
  VxReal32 fSum = 0.0f;
  for (VxUInt32 uDone = 0; uDone < in_uMaxFrames; uDone += kBlock) {
    const VxUInt32 n = (in_uMaxFrames - uDone) < kBlock ? (in_uMaxFrames - uDone) : kBlock;
    std::memcpy(scratch, in_pSamples + uDone, n * sizeof(VxReal32));
    VxReal32 x1, x2, y1, y2;
    io_highPass.memories.GetMemories(0, x1, x2, y1, y2);
    ProcessBiquadMonoBlock(scratch, n, io_highPass.coefs.GetMonoCoefPtr(), x1, x2, y1, y2);
    io_highPass.memories.SetMemories(0, x1, x2, y1, y2);
    io_shelf.memories.GetMemories(0, x1, x2, y1, y2);
    ProcessBiquadMonoBlock(scratch, n, io_shelf.coefs.GetMonoCoefPtr(), x1, x2, y1, y2);
    io_shelf.memories.SetMemories(0, x1, x2, y1, y2);
    fSum += ComputePower(scratch, n);
  }
  return fSum;
}

VxReal32 ComputePeakIndex(const VxReal32* in_pSamples, VxUInt32 in_uMaxFrames, VxUInt32& out_uIndex) {
  out_uIndex = 0;
  VxReal32 fBestMag = -kMeterHuge, fBest = -kMeterHuge;
  for (VxUInt32 i = 0; i < in_uMaxFrames; ++i) {
    const VxReal32 fMag = std::fabs(in_pSamples[i]);
    if (fMag > fBestMag) {
      fBestMag = fMag;
      fBest = in_pSamples[i];
      out_uIndex = i;
    }
  }
  return fBest;
}
