// Gain, interleave and channel-mixing kernels, written once on the VXSIMD layer and compiled into
// the namespace of the including build. No include guard: included once per build.
//
// Gain ramp law: over M frames, step = (g1 − g0) / M and frame k (from 0) gets g0 + (k + 1) × step,
// so the last frame lands on g1. Frame counts the vector loops do not cover (the engine's frame
// sizes never leave any) are finished one frame at a time with the same law.

namespace {

using VX::DspCommon::FloatToInt16;
using VX::DspCommon::kMaxChannels;

// Frames both buffers can take: the input's MaxFrames, unless the output is smaller (a broken
// precondition, reported).
inline VxUInt32 GainFrames(const VxAudioBuffer* in_pIn, const VxAudioBuffer* in_pOut) {
  VX_ASSERT(in_pOut->uMaxFrames >= in_pIn->uMaxFrames);
  return in_pOut->uMaxFrames < in_pIn->uMaxFrames ? in_pOut->uMaxFrames : in_pIn->uMaxFrames;
}

inline bool GainBuffersUsable(const VxAudioBuffer* in_pIn, const VxAudioBuffer* in_pOut) {
  VX_ASSERT(in_pIn && in_pOut && in_pIn->HasData() && in_pOut->HasData());
  return in_pIn && in_pOut && in_pIn->HasData() && in_pOut->HasData();
}

// One channel × a ramp (or a constant when g0 == g1), eight frames a step.
inline void GainChannel(const VxReal32* in_pSrc, VxReal32* out_pDst, VxUInt32 in_uFrames, VxReal32 in_fG0,
                        VxReal32 in_fG1, VxReal32 in_fStep) {
  const VxUInt32 uVec = in_uFrames & ~7u;
  VxUInt32 i = 0;
  if (in_fG0 == in_fG1) {
    const VXSIMD::V4F32 g = VXSIMD::Splat(in_fG0);
    for (; i < uVec; i += 8) {
      VXSIMD::Store(out_pDst + i, VXSIMD::Mul(VXSIMD::Load(in_pSrc + i), g));
      VXSIMD::Store(out_pDst + i + 4, VXSIMD::Mul(VXSIMD::Load(in_pSrc + i + 4), g));
    }
    for (; i < in_uFrames; ++i) out_pDst[i] = in_pSrc[i] * in_fG0;
    return;
  }
  const VXSIMD::V4F32 vStep = VXSIMD::Splat(in_fStep);
  VXSIMD::V4F32 g0 = VXSIMD::MAdd(vStep, VXSIMD::Set(1.0f, 2.0f, 3.0f, 4.0f), VXSIMD::Splat(in_fG0));
  VXSIMD::V4F32 g1 = VXSIMD::MAdd(vStep, VXSIMD::Set(5.0f, 6.0f, 7.0f, 8.0f), VXSIMD::Splat(in_fG0));
  const VXSIMD::V4F32 inc = VXSIMD::Splat(8.0f * in_fStep);
  for (; i < uVec; i += 8) {
    VXSIMD::Store(out_pDst + i, VXSIMD::Mul(VXSIMD::Load(in_pSrc + i), g0));
    VXSIMD::Store(out_pDst + i + 4, VXSIMD::Mul(VXSIMD::Load(in_pSrc + i + 4), g1));
    g0 = VXSIMD::Add(g0, inc);
    g1 = VXSIMD::Add(g1, inc);
  }
  for (; i < in_uFrames; ++i) out_pDst[i] = in_pSrc[i] * (in_fG0 + (VxReal32)(i + 1) * in_fStep);
}

// One channel × a ramp already scaled by 32767, to 16 bits (saturating), eight frames a step.
inline void GainChannelInt16(const VxReal32* in_pSrc, VxInt16* out_pDst, VxUInt32 in_uFrames, VxReal32 in_fG0,
                             VxReal32 in_fStep, bool in_bConstant) {
  const VxUInt32 uVec = in_uFrames & ~7u;
  VxUInt32 i = 0;
  const VXSIMD::V4F32 vStep = VXSIMD::Splat(in_bConstant ? 0.0f : in_fStep);
  VXSIMD::V4F32 g0 = in_bConstant ? VXSIMD::Splat(in_fG0)
                                  : VXSIMD::MAdd(vStep, VXSIMD::Set(1.0f, 2.0f, 3.0f, 4.0f), VXSIMD::Splat(in_fG0));
  VXSIMD::V4F32 g1 = in_bConstant ? VXSIMD::Splat(in_fG0)
                                  : VXSIMD::MAdd(vStep, VXSIMD::Set(5.0f, 6.0f, 7.0f, 8.0f), VXSIMD::Splat(in_fG0));
  const VXSIMD::V4F32 inc = VXSIMD::Splat(in_bConstant ? 0.0f : 8.0f * in_fStep);
  for (; i < uVec; i += 8) {
    const VXSIMD::V4I32 lo = VXSIMD::ToInt32Sat(VXSIMD::Mul(VXSIMD::Load(in_pSrc + i), g0));
    const VXSIMD::V4I32 hi = VXSIMD::ToInt32Sat(VXSIMD::Mul(VXSIMD::Load(in_pSrc + i + 4), g1));
    VXSIMD::StoreI16(out_pDst + i, VXSIMD::NarrowSat16(lo, hi));
    g0 = VXSIMD::Add(g0, inc);
    g1 = VXSIMD::Add(g1, inc);
  }
  for (; i < in_uFrames; ++i)
    out_pDst[i] = FloatToInt16(in_pSrc[i] * (in_bConstant ? in_fG0 : in_fG0 + (VxReal32)(i + 1) * in_fStep));
}

// Writes four frames of in_uNumOut interleaved samples from channel vectors in standard order
// (in_pChannels[s] holds frames 0..3 of standard slot s; slots at or past in_uNumIn are silent).
template <VxUInt32 NUMOUT>
inline void InterleaveBlock(const VXSIMD::V4F32* in_pChannels, VxUInt32 in_uNumIn, VxReal32* out_pFrames) {
  constexpr VxUInt32 kGroups = (NUMOUT + 3) / 4;
  VxReal32 aFrames[4][kGroups * 4];
  for (VxUInt32 g = 0; g < kGroups; ++g) {
    VXSIMD::V4F32 r[4];
    for (VxUInt32 j = 0; j < 4; ++j) r[j] = (g * 4 + j < in_uNumIn) ? in_pChannels[g * 4 + j] : VXSIMD::Zero();
    VXSIMD::Transpose4x4(r[0], r[1], r[2], r[3]);
    for (VxUInt32 f = 0; f < 4; ++f) VXSIMD::Store(&aFrames[f][g * 4], r[f]);
  }
  for (VxUInt32 f = 0; f < 4; ++f) std::memcpy(out_pFrames + f * NUMOUT, aFrames[f], NUMOUT * sizeof(VxReal32));
}

// The specialised interleavers: in_pOrder lists, for each standard slot of the input, its
// pipeline channel; NUMOUT output slots per frame, those past the input's channels silent.
template <VxUInt32 NUMIN, VxUInt32 NUMOUT>
void InterleaveFixed(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut, const VxRamp& in_ramp,
                     const VxUInt32 (&in_order)[NUMIN]) {
  if (!GainBuffersUsable(in_pIn, io_pOut)) return;
  VX_ASSERT(in_pIn->NumChannels() == NUMIN && io_pOut->NumChannels() == NUMOUT);
  if (in_pIn->NumChannels() != NUMIN || io_pOut->NumChannels() != NUMOUT) return;
  const VxUInt32 uFrames = GainFrames(in_pIn, io_pOut);
  VX_ASSERT(uFrames % 4 == 0);
  const VxReal32 fStep = (in_ramp.fNext - in_ramp.fPrev) / (VxReal32)in_pIn->uMaxFrames;
  const VxReal32* apSrc[NUMIN];
  for (VxUInt32 s = 0; s < NUMIN; ++s) apSrc[s] = in_pIn->GetChannel(in_order[s]);
  VxReal32* pOut = static_cast<VxReal32*>(io_pOut->GetInterleavedData());
  const VXSIMD::V4F32 vStep = VXSIMD::Splat(fStep);
  VXSIMD::V4F32 g = VXSIMD::MAdd(vStep, VXSIMD::Set(1.0f, 2.0f, 3.0f, 4.0f), VXSIMD::Splat(in_ramp.fPrev));
  const VXSIMD::V4F32 inc = VXSIMD::Splat(4.0f * fStep);
  const VxUInt32 uVec = uFrames & ~3u;
  VxUInt32 i = 0;
  for (; i < uVec; i += 4) {
    VXSIMD::V4F32 aCh[NUMIN];
    for (VxUInt32 s = 0; s < NUMIN; ++s) aCh[s] = VXSIMD::Mul(VXSIMD::Load(apSrc[s] + i), g);
    InterleaveBlock<NUMOUT>(aCh, NUMIN, pOut + (size_t)i * NUMOUT);
    g = VXSIMD::Add(g, inc);
  }
  for (; i < uFrames; ++i) {
    const VxReal32 fGain = in_ramp.fPrev + (VxReal32)(i + 1) * fStep;
    for (VxUInt32 s = 0; s < NUMOUT; ++s) pOut[(size_t)i * NUMOUT + s] = s < NUMIN ? apSrc[s][i] * fGain : 0.0f;
  }
}

// Generic interleaver, one sample at a time with a running gain (float or 16-bit output).
template <bool INT16>
void InterleaveGeneric(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut, const VxRamp& in_ramp) {
  if (!GainBuffersUsable(in_pIn, io_pOut)) return;
  const VxUInt32 uNumIn = in_pIn->NumChannels();
  const VxUInt32 uNumOut = io_pOut->NumChannels();
  VX_ASSERT(uNumIn <= uNumOut);
  if (uNumIn > uNumOut) return;
  const VxUInt32 uFrames = GainFrames(in_pIn, io_pOut);
  VxUInt32 aOffsets[kMaxChannels + 1];
  VX::DspCommon::PipelineToStandardOffsets(in_pIn->uMaxFrames, in_pIn->channelConfig, aOffsets);
  const VxReal32* pIn = static_cast<const VxReal32*>(in_pIn->pData);
  const VxReal32 fStep = (in_ramp.fNext - in_ramp.fPrev) / (VxReal32)in_pIn->uMaxFrames;
  VxReal32 fGain = in_ramp.fPrev;
  for (VxUInt32 i = 0; i < uFrames; ++i) {
    fGain += fStep;
    for (VxUInt32 j = 0; j < uNumOut; ++j) {
      const VxReal32 x = j < uNumIn ? pIn[aOffsets[j] + i] * fGain : 0.0f;
      if (INT16)
        static_cast<VxInt16*>(io_pOut->pData)[(size_t)i * uNumOut + j] = FloatToInt16(x * 32767.0f);
      else
        static_cast<VxReal32*>(io_pOut->pData)[(size_t)i * uNumOut + j] = x;
    }
  }
}

constexpr VxUInt32 kOrderStereo[2] = {0, 1};
constexpr VxUInt32 kOrder51[6] = {0, 1, 2, 5, 3, 4};        // L R C LFE SL SR from L R C SL SR LFE
constexpr VxUInt32 kOrder71[8] = {0, 1, 2, 7, 3, 4, 5, 6};  // L R C LFE BL BR SL SR from L R C BL BR SL SR LFE

}  // namespace

// In-place gains of one run of samples, the device push's law: sample k gets start + k × step with
// step = (end − start) / count, so a ramp starts on its first value and stops one step short of its
// last. The four-lane blocks and the samples past them share that one ramp.
void ScaleSamples_V4F32(VxReal32* io_pSamples, VxReal32 in_fGain, VxUInt32 in_uCount) {
  if (in_fGain == 1.0f) return;
  const VXSIMD::V4F32 g = VXSIMD::Splat(in_fGain);
  const VxUInt32 uVec = in_uCount & ~3u;
  VxUInt32 i = 0;
  for (; i < uVec; i += 4) VXSIMD::Store(io_pSamples + i, VXSIMD::Mul(VXSIMD::Load(io_pSamples + i), g));
  for (; i < in_uCount; ++i) io_pSamples[i] *= in_fGain;
}

void ScaleSamplesRamp_V4F32(VxReal32* io_pSamples, VxReal32 in_fStart, VxReal32 in_fEnd, VxUInt32 in_uCount) {
  if (in_uCount == 0) return;
  const VxReal32 fStep = (in_fEnd - in_fStart) / (VxReal32)in_uCount;
  const VxUInt32 uVec = in_uCount & ~3u;
  VxUInt32 i = 0;
  if (uVec) {
    // Lanes start, start + step, start + 2 step, start + 3 step; each block moves them by 4 steps.
    VXSIMD::V4F32 g = VXSIMD::MAdd(VXSIMD::Splat(fStep), VXSIMD::Set(0.0f, 1.0f, 2.0f, 3.0f), VXSIMD::Splat(in_fStart));
    const VXSIMD::V4F32 inc = VXSIMD::Splat(4.0f * fStep);
    for (; i < uVec; i += 4) {
      VXSIMD::Store(io_pSamples + i, VXSIMD::Mul(VXSIMD::Load(io_pSamples + i), g));
      g = VXSIMD::Add(g, inc);
    }
  }
  // The 1 to 3 samples after the last whole block go on along the same ramp.
  for (; i < in_uCount; ++i) io_pSamples[i] *= in_fStart + (VxReal32)i * fStep;
}

void ApplyGainMono_V4F32(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut, const VxRamp& in_ramp) {
  if (!GainBuffersUsable(in_pIn, io_pOut)) return;
  VX_ASSERT(in_pIn->NumChannels() == 1 && io_pOut->NumChannels() >= 1);
  if (in_pIn->NumChannels() < 1 || io_pOut->NumChannels() < 1) return;
  VX_ASSERT(in_pIn->uMaxFrames % 8 == 0);
  const VxUInt32 uFrames = GainFrames(in_pIn, io_pOut);
  const VxReal32 fStep = (in_ramp.fNext - in_ramp.fPrev) / (VxReal32)in_pIn->uMaxFrames;
  GainChannel(in_pIn->GetChannel(0), io_pOut->GetChannel(0), uFrames, in_ramp.fPrev, in_ramp.fNext, fStep);
}

void ApplyGainN_V4F32(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut, const VxRamp& in_ramp) {
  if (!GainBuffersUsable(in_pIn, io_pOut)) return;
  VX_ASSERT(in_pIn->channelConfig == io_pOut->channelConfig);
  VX_ASSERT(in_pIn->uMaxFrames % 8 == 0);
  const VxUInt32 uChannels = in_pIn->NumChannels() < io_pOut->NumChannels() ? in_pIn->NumChannels() : io_pOut->NumChannels();
  const VxUInt32 uFrames = GainFrames(in_pIn, io_pOut);
  const VxReal32 fStep = (in_ramp.fNext - in_ramp.fPrev) / (VxReal32)in_pIn->uMaxFrames;
  for (VxUInt32 c = 0; c < uChannels; ++c)
    GainChannel(in_pIn->GetChannel(c), io_pOut->GetChannel(c), uFrames, in_ramp.fPrev, in_ramp.fNext, fStep);
}

void ApplyGainNInt16_V4F32(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut, const VxRamp& in_ramp) {
  if (!GainBuffersUsable(in_pIn, io_pOut)) return;
  VX_ASSERT(in_pIn->uMaxFrames % 8 == 0);
  const VxUInt32 uChannels = in_pIn->NumChannels() < io_pOut->NumChannels() ? in_pIn->NumChannels() : io_pOut->NumChannels();
  const VxUInt32 uFrames = GainFrames(in_pIn, io_pOut);
  const VxReal32 fG0 = in_ramp.fPrev * 32767.0f;
  const VxReal32 fG1 = in_ramp.fNext * 32767.0f;
  VxInt16* pOut = static_cast<VxInt16*>(io_pOut->pData);
  const VxReal32* pIn = static_cast<const VxReal32*>(in_pIn->pData);
  if (in_ramp.fPrev == in_ramp.fNext && uFrames == in_pIn->uMaxFrames) {
    // The channels lie back to back in both buffers: one flat run.
    GainChannelInt16(pIn, pOut, uFrames * uChannels, fG0, 0.0f, true);
    return;
  }
  const VxReal32 fStep = (fG1 - fG0) / (VxReal32)in_pIn->uMaxFrames;
  for (VxUInt32 c = 0; c < uChannels; ++c)
    GainChannelInt16(in_pIn->GetChannel(c), pOut + (size_t)c * in_pIn->uMaxFrames, uFrames, fG0, fStep,
                     in_ramp.fPrev == in_ramp.fNext);
}

void ApplyGainN(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut, const VxRamp& in_ramp) {
  if (!GainBuffersUsable(in_pIn, io_pOut)) return;
  VX_ASSERT(in_pIn->channelConfig == io_pOut->channelConfig);
  const VxUInt32 uChannels = in_pIn->NumChannels() < io_pOut->NumChannels() ? in_pIn->NumChannels() : io_pOut->NumChannels();
  const VxUInt32 uFrames = GainFrames(in_pIn, io_pOut);
  const VxReal32 fStep = (in_ramp.fNext - in_ramp.fPrev) / (VxReal32)in_pIn->uMaxFrames;
  for (VxUInt32 c = 0; c < uChannels; ++c) {
    const VxReal32* pSrc = in_pIn->GetChannel(c);
    VxReal32* pDst = io_pOut->GetChannel(c);
    VxReal32 fGain = in_ramp.fPrev;
    for (VxUInt32 i = 0; i < uFrames; ++i) {
      fGain += fStep;
      pDst[i] = pSrc[i] * fGain;
    }
  }
}

void ApplyGainNInt16(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut, const VxRamp& in_ramp) {
  if (!GainBuffersUsable(in_pIn, io_pOut)) return;
  const VxUInt32 uChannels = in_pIn->NumChannels() < io_pOut->NumChannels() ? in_pIn->NumChannels() : io_pOut->NumChannels();
  const VxUInt32 uFrames = GainFrames(in_pIn, io_pOut);
  const VxReal32 fStep = (in_ramp.fNext - in_ramp.fPrev) / (VxReal32)in_pIn->uMaxFrames;
  VxInt16* pOut = static_cast<VxInt16*>(io_pOut->pData);
  for (VxUInt32 c = 0; c < uChannels; ++c) {
    const VxReal32* pSrc = in_pIn->GetChannel(c);
    VxInt16* pDst = pOut + (size_t)c * in_pIn->uMaxFrames;
    VxReal32 fGain = in_ramp.fPrev;
    for (VxUInt32 i = 0; i < uFrames; ++i) {
      fGain += fStep;
      pDst[i] = FloatToInt16(pSrc[i] * fGain * 32767.0f);
    }
  }
}

void ApplyGainAndInterleaveStereo_V4F32(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut, const VxRamp& in_ramp) {
  if (!GainBuffersUsable(in_pIn, io_pOut)) return;
  VX_ASSERT(in_pIn->NumChannels() == 2 && io_pOut->NumChannels() == 2);
  if (in_pIn->NumChannels() != 2 || io_pOut->NumChannels() != 2) return;
  const VxUInt32 uFrames = GainFrames(in_pIn, io_pOut);
  VX_ASSERT(uFrames % 4 == 0);
  const VxReal32 fStep = (in_ramp.fNext - in_ramp.fPrev) / (VxReal32)in_pIn->uMaxFrames;
  const VxReal32* pL = in_pIn->GetChannel(0);
  const VxReal32* pR = in_pIn->GetChannel(1);
  VxReal32* pOut = static_cast<VxReal32*>(io_pOut->pData);
  VXSIMD::V4F32 g = VXSIMD::MAdd(VXSIMD::Splat(fStep), VXSIMD::Set(1.0f, 2.0f, 3.0f, 4.0f), VXSIMD::Splat(in_ramp.fPrev));
  const VXSIMD::V4F32 inc = VXSIMD::Splat(4.0f * fStep);
  const VxUInt32 uVec = uFrames & ~3u;
  VxUInt32 i = 0;
  for (; i < uVec; i += 4) {
    const VXSIMD::V4F32 l = VXSIMD::Mul(VXSIMD::Load(pL + i), g);
    const VXSIMD::V4F32 r = VXSIMD::Mul(VXSIMD::Load(pR + i), g);
    VXSIMD::Store(pOut + 2 * i, VXSIMD::ZipLo(l, r));
    VXSIMD::Store(pOut + 2 * i + 4, VXSIMD::ZipHi(l, r));
    g = VXSIMD::Add(g, inc);
  }
  for (; i < uFrames; ++i) {
    const VxReal32 fGain = in_ramp.fPrev + (VxReal32)(i + 1) * fStep;
    pOut[2 * i] = pL[i] * fGain;
    pOut[2 * i + 1] = pR[i] * fGain;
  }
}

void ApplyGainAndInterleaveStereoInt16_V4F32(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut, const VxRamp& in_ramp) {
  if (!GainBuffersUsable(in_pIn, io_pOut)) return;
  VX_ASSERT(in_pIn->NumChannels() == 2 && io_pOut->NumChannels() == 2);
  if (in_pIn->NumChannels() != 2 || io_pOut->NumChannels() != 2) return;
  const VxUInt32 uFrames = GainFrames(in_pIn, io_pOut);
  VX_ASSERT(uFrames % 4 == 0);
  const VxReal32 fStep = (in_ramp.fNext - in_ramp.fPrev) / (VxReal32)in_pIn->uMaxFrames;
  const VxReal32* pL = in_pIn->GetChannel(0);
  const VxReal32* pR = in_pIn->GetChannel(1);
  VxInt16* pOut = static_cast<VxInt16*>(io_pOut->pData);
  VXSIMD::V4F32 g = VXSIMD::MAdd(VXSIMD::Splat(fStep), VXSIMD::Set(1.0f, 2.0f, 3.0f, 4.0f), VXSIMD::Splat(in_ramp.fPrev));
  const VXSIMD::V4F32 inc = VXSIMD::Splat(4.0f * fStep);
  const VXSIMD::V4F32 scale = VXSIMD::Splat(32767.0f);
  const VxUInt32 uVec = uFrames & ~3u;
  VxUInt32 i = 0;
  for (; i < uVec; i += 4) {
    const VXSIMD::V4F32 l = VXSIMD::Mul(VXSIMD::Mul(VXSIMD::Load(pL + i), g), scale);
    const VXSIMD::V4F32 r = VXSIMD::Mul(VXSIMD::Mul(VXSIMD::Load(pR + i), g), scale);
    const VXSIMD::V4I32 lo = VXSIMD::ToInt32Sat(VXSIMD::ZipLo(l, r));
    const VXSIMD::V4I32 hi = VXSIMD::ToInt32Sat(VXSIMD::ZipHi(l, r));
    VXSIMD::StoreI16(pOut + 2 * i, VXSIMD::NarrowSat16(lo, hi));
    g = VXSIMD::Add(g, inc);
  }
  for (; i < uFrames; ++i) {
    const VxReal32 fGain = in_ramp.fPrev + (VxReal32)(i + 1) * fStep;
    pOut[2 * i] = FloatToInt16(pL[i] * fGain * 32767.0f);
    pOut[2 * i + 1] = FloatToInt16(pR[i] * fGain * 32767.0f);
  }
}

void ApplyGainAndInterleave51_V4F32(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut, const VxRamp& in_ramp) {
  InterleaveFixed<6, 6>(in_pIn, io_pOut, in_ramp, kOrder51);
}
void ApplyGainAndInterleave51FromStereo_V4F32(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut, const VxRamp& in_ramp) {
  InterleaveFixed<2, 6>(in_pIn, io_pOut, in_ramp, kOrderStereo);
}
void ApplyGainAndInterleave71_V4F32(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut, const VxRamp& in_ramp) {
  InterleaveFixed<8, 8>(in_pIn, io_pOut, in_ramp, kOrder71);
}
void ApplyGainAndInterleave71From51_V4F32(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut, const VxRamp& in_ramp) {
  InterleaveFixed<6, 8>(in_pIn, io_pOut, in_ramp, kOrder51);
}
void ApplyGainAndInterleave71FromStereo_V4F32(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut, const VxRamp& in_ramp) {
  InterleaveFixed<2, 8>(in_pIn, io_pOut, in_ramp, kOrderStereo);
}
void ApplyGainAndInterleaveXY(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut, const VxRamp& in_ramp) {
  InterleaveGeneric<false>(in_pIn, io_pOut, in_ramp);
}
void ApplyGainAndInterleaveXYInt16(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut, const VxRamp& in_ramp) {
  InterleaveGeneric<true>(in_pIn, io_pOut, in_ramp);
}

void FillApplyGainTable(VxApplyGainFunc out_table[5][5][2]) {
  for (int i = 0; i < 5; ++i)
    for (int o = 0; o < 5; ++o) {
      out_table[i][o][0] = &ApplyGainAndInterleaveXY;
      out_table[i][o][1] = &ApplyGainAndInterleaveXYInt16;
    }
  // Presets: 0 mono, 1 stereo, 2 5.1, 3 7.1, 4 generic.
  out_table[0][0][0] = &ApplyGainMono_V4F32;
  out_table[0][0][1] = &ApplyGainNInt16_V4F32;
  out_table[1][1][0] = &ApplyGainAndInterleaveStereo_V4F32;
  out_table[1][1][1] = &ApplyGainAndInterleaveStereoInt16_V4F32;
  out_table[2][2][0] = &ApplyGainAndInterleave51_V4F32;
  out_table[1][2][0] = &ApplyGainAndInterleave51FromStereo_V4F32;
  out_table[3][3][0] = &ApplyGainAndInterleave71_V4F32;
  out_table[2][3][0] = &ApplyGainAndInterleave71From51_V4F32;
  out_table[1][3][0] = &ApplyGainAndInterleave71FromStereo_V4F32;
}

// ---- channel mixing -------------------------------------------------------------------------------

namespace {

constexpr VxReal32 kUnit16 = 1.0f / 32768.0f;  // a 16-bit sample step on the unit scale

// in_f(0), in_f(1), … in_f(N − 1), in that order, written out: per-input values stay in registers.
template <class F, VxUInt32... I>
VX_FORCEINLINE void RepeatIndexed(F& in_f, std::integer_sequence<VxUInt32, I...>) {
  (in_f(I), ...);
}
template <VxUInt32 N, class F>
VX_FORCEINLINE void Repeat(F in_f) {
  RepeatIndexed(in_f, std::make_integer_sequence<VxUInt32, N>());
}
// On the lambdas a kernel repeats: their bodies belong in the loop (a reader heavier than a load
// would otherwise be called once per input and frame block, its state going through memory).
#ifndef VX_LAMBDA_INLINE
#define VX_LAMBDA_INLINE __attribute__((always_inline))
#endif

// Where a mix input's samples come from: four or eight frames as floats, or one frame (the frame
// index in the caller's own type, which keeps its loop's addressing as it is), each in units of
// kGainScale: the kernels multiply the gains by it. The 16-bit
// forms convert sample / 32768 in registers, which is exact: a mix reads the very values that
// converting the frames to floats first would have given it.
struct F32Samples {
  const VxReal32* p;
  static constexpr VxReal32 kGainScale = 1.0f;
  template <class I>
  VX_FORCEINLINE VXSIMD::V4F32 Load4(I i) const { return VXSIMD::Load(p + i); }
  template <class I>
  VX_FORCEINLINE void Load8(I i, VXSIMD::V4F32& out_lo, VXSIMD::V4F32& out_hi) const {
    out_lo = VXSIMD::Load(p + i);
    out_hi = VXSIMD::Load(p + i + 4);
  }
  template <class I>
  VX_FORCEINLINE VxReal32 At(I i) const { return p[i]; }
};
// Mono 16-bit frames.
struct I16MonoSamples {
  const VxInt16* p;
  static constexpr VxReal32 kGainScale = 1.0f;
  template <class I>
  VX_FORCEINLINE VXSIMD::V4F32 Load4(I i) const {
    return VXSIMD::Mul(VXSIMD::ToFloat(VXSIMD::LoadI16x4(p + i)), VXSIMD::Splat(kUnit16));
  }
  template <class I>
  VX_FORCEINLINE void Load8(I i, VXSIMD::V4F32& out_lo, VXSIMD::V4F32& out_hi) const {
    VXSIMD::UnpackI16ToUnit(p + i, out_lo, out_hi);
  }
  template <class I>
  VX_FORCEINLINE VxReal32 At(I i) const { return (VxReal32)p[i] * kUnit16; }
};
// One channel of stereo 16-bit frames (p: the first frame).
struct I16PairSamples {
  const VxInt16* p;
  bool bRight;
  static constexpr VxReal32 kGainScale = 1.0f;
  template <class I>
  VX_FORCEINLINE VXSIMD::V4F32 Load4(I i) const {
    VXSIMD::V4F32 a, b;
    VXSIMD::UnpackI16ToUnit(p + 2 * i, a, b);  // L0 R0 L1 R1 | L2 R2 L3 R3
    return bRight ? VXSIMD::UnzipOdd(a, b) : VXSIMD::UnzipEven(a, b);
  }
  template <class I>
  VX_FORCEINLINE void Load8(I i, VXSIMD::V4F32& out_lo, VXSIMD::V4F32& out_hi) const {
    out_lo = Load4(i);
    out_hi = Load4(i + 4);
  }
  template <class I>
  VX_FORCEINLINE VxReal32 At(I i) const { return (VxReal32)p[2 * i + (bRight ? 1 : 0)] * kUnit16; }
};
// One channel of wider 16-bit frames (p: the channel's sample of the first frame).
struct I16StridedSamples {
  const VxInt16* p;
  VxUInt32 uStride;
  static constexpr VxReal32 kGainScale = 1.0f;
  template <class I>
  VX_FORCEINLINE VXSIMD::V4F32 Load4(I i) const {
    const size_t s = (size_t)i * uStride;
    const VXSIMD::V4I32 v = VXSIMD::SetI32(p[s], p[s + uStride], p[s + 2 * uStride], p[s + 3 * uStride]);
    return VXSIMD::Mul(VXSIMD::ToFloat(v), VXSIMD::Splat(kUnit16));
  }
  template <class I>
  VX_FORCEINLINE void Load8(I i, VXSIMD::V4F32& out_lo, VXSIMD::V4F32& out_hi) const {
    out_lo = Load4(i);
    out_hi = Load4(i + 4);
  }
  template <class I>
  VX_FORCEINLINE VxReal32 At(I i) const { return (VxReal32)p[(size_t)i * uStride] * kUnit16; }
};

// One channel of 16-bit frames read at a fixed 16.16 step (VxMixI16Input with uSkip): mix frame
// k at position uPos0 + k × uSkip, interpolated by the resampler's 16-bit rule, so that the mix
// reads the very values the fixed-step kernel would have written. The kernels read a source's
// frames in order from the first they are given, four or eight at a time: the reader keeps the
// next group's position and fraction pairs and steps them as the kernel does (its state is
// mutable because the loops hold readers as constants). The first group, whose frames may lie
// before the first media frame, goes one frame at a time. MONO: frames one sample wide.
template <bool MONO>
struct I16LerpSamples {
  const VxInt16* p;  // channel's sample of frame 0
  size_t uStride;
  VxUInt32 uPos0;
  VxUInt32 uSkip;
  VxInt32 iLast;
  mutable VxUInt32 uPos;  // the next group's first position
  mutable VXSIMD::V8I16 vFrac;
  VXSIMD::V8I16 vStep;
  // The loads give the rule's integers (VXSIMD::LerpI16PairsRaw): the kernels fold the scale into
  // their gains, which gives the same products (a power of two) for one multiply fewer.
  static constexpr VxReal32 kGainScale = VXSIMD::kLerpI16RawScale;

  I16LerpSamples() = default;
  I16LerpSamples(const VxMixI16Input& in_s, VxUInt32 in_uBegin)
      : p(in_s.pFrames + in_s.uChannel), uStride(in_s.uStride), uPos0(in_s.uPos), uSkip(in_s.uSkip), iLast(in_s.iLast) {
    uPos = uPos0 + in_uBegin * uSkip;
    vFrac = VXSIMD::FracPairs(uPos, uPos + uSkip, uPos + 2 * uSkip, uPos + 3 * uSkip);
    vStep = VXSIMD::FracPairsStep(4u * uSkip);
  }
  VX_FORCEINLINE VxReal32 One(VxUInt32 in_uPos) const {
    const VxUInt32 w = in_uPos >> 16;
    const VxInt32 iPrev = w == 0 ? iLast : (VxInt32)p[(size_t)(w - 1) * uStride];
    return VxSimdScalar::LerpI16Lane(iPrev, p[(size_t)w * uStride], in_uPos);
  }
  // The first group, out of the loop's way.
  __attribute__((noinline)) VXSIMD::V4F32 Head(VxUInt32 in_uPos) const {
    const VXSIMD::V4F32 vUnscale = VXSIMD::Splat(1.0f / kGainScale);
    return VXSIMD::Mul(VXSIMD::Set(One(in_uPos), One(in_uPos + uSkip), One(in_uPos + 2 * uSkip), One(in_uPos + 3 * uSkip)),
                       vUnscale);
  }
  template <class I>
  VX_FORCEINLINE VXSIMD::V4F32 Load4(I i) const {
    const VxUInt32 u = uPos;
    uPos += 4 * uSkip;
    const VXSIMD::V8I16 f = vFrac;
    vFrac = VXSIMD::AddI16(vFrac, vStep);
    if (__builtin_expect(i == 0, 0)) return Head(u);
    const size_t s = MONO ? 1 : uStride;
    const VxInt16* p0 = p + s * (u >> 16) - s;
    const VxInt16* p1 = p + s * ((u + uSkip) >> 16) - s;
    const VxInt16* p2 = p + s * ((u + 2 * uSkip) >> 16) - s;
    const VxInt16* p3 = p + s * ((u + 3 * uSkip) >> 16) - s;
    if (MONO) return VXSIMD::LerpI16PairsRaw(VXSIMD::LoadI16Pairs(p0, p1, p2, p3), f);
    return VXSIMD::LerpI16PairsRaw(VXSIMD::SetI16(p0[0], p0[s], p1[0], p1[s], p2[0], p2[s], p3[0], p3[s]), f);
  }
  template <class I>
  VX_FORCEINLINE void Load8(I i, VXSIMD::V4F32& out_lo, VXSIMD::V4F32& out_hi) const {
    out_lo = Load4(i);
    out_hi = Load4(i + 4);
  }
  template <class I>
  VX_FORCEINLINE VxReal32 At(I i) const { return One(uPos0 + (VxUInt32)i * uSkip) * (1.0f / kGainScale); }
};

// What a kernel adds its products onto: the output's samples, or with FRESH a cleared output's
// (+0, so that x × g + 0 gives the very bits adding into a zeroed buffer gives) without reading
// it: a mix into a buffer of its own needs no clearing pass before its first inputs.
template <bool FRESH>
VX_FORCEINLINE VXSIMD::V4F32 MixBase(const VxReal32* in_p) {
  return FRESH ? VXSIMD::Zero() : VXSIMD::Load(in_p);
}
template <bool FRESH>
VX_FORCEINLINE VxReal32 MixBase1(const VxReal32* in_p) {
  return FRESH ? 0.0f : *in_p;
}

// The sample readers are taken by value: their pointers stay in registers across the stores.
template <bool FRESH = false, class SRC>
inline void MixOneNonRamp(VxReal32* io_pDst, const SRC in_src, VxReal32 in_fGain, VxUInt32 in_uNumFrames,
                          VxUInt32 in_uBegin = 0) {
  in_fGain *= SRC::kGainScale;
  const VXSIMD::V4F32 g = VXSIMD::Splat(in_fGain);
  VxUInt32 i = in_uBegin;
  for (; i + 16 <= in_uNumFrames; i += 16) {
    VXSIMD::Store(io_pDst + i, VXSIMD::MAdd(in_src.Load4(i), g, MixBase<FRESH>(io_pDst + i)));
    VXSIMD::Store(io_pDst + i + 4, VXSIMD::MAdd(in_src.Load4(i + 4), g, MixBase<FRESH>(io_pDst + i + 4)));
    VXSIMD::Store(io_pDst + i + 8, VXSIMD::MAdd(in_src.Load4(i + 8), g, MixBase<FRESH>(io_pDst + i + 8)));
    VXSIMD::Store(io_pDst + i + 12, VXSIMD::MAdd(in_src.Load4(i + 12), g, MixBase<FRESH>(io_pDst + i + 12)));
  }
  for (; i + 4 <= in_uNumFrames; i += 4)
    VXSIMD::Store(io_pDst + i, VXSIMD::MAdd(in_src.Load4(i), g, MixBase<FRESH>(io_pDst + i)));
  for (; i < in_uNumFrames; ++i) io_pDst[i] = in_src.At(i) * in_fGain + MixBase1<FRESH>(io_pDst + i);
}

template <bool FRESH = false, class SRC>
inline void MixOneRamp(VxReal32* io_pDst, const SRC in_src, VxReal32 in_fStart, VxReal32 in_fInc, VxUInt32 in_uNumFrames,
                       VxUInt32 in_uBegin = 0) {
  in_fStart *= SRC::kGainScale;
  in_fInc *= SRC::kGainScale;
  const VXSIMD::V4F32 vInc = VXSIMD::Splat(in_fInc);
  const VXSIMD::V4F32 vStart = VXSIMD::Splat(in_fStart);
  VXSIMD::V4F32 g0 = VXSIMD::MAdd(vInc, VXSIMD::Set(1.0f, 2.0f, 3.0f, 4.0f), vStart);
  VXSIMD::V4F32 g1 = VXSIMD::MAdd(vInc, VXSIMD::Set(5.0f, 6.0f, 7.0f, 8.0f), vStart);
  VXSIMD::V4F32 g2 = VXSIMD::MAdd(vInc, VXSIMD::Set(9.0f, 10.0f, 11.0f, 12.0f), vStart);
  VXSIMD::V4F32 g3 = VXSIMD::MAdd(vInc, VXSIMD::Set(13.0f, 14.0f, 15.0f, 16.0f), vStart);
  const VXSIMD::V4F32 inc16 = VXSIMD::Splat(16.0f * in_fInc);
  // From a later frame (a multiple of 16): the gains stepped there as the loop steps them, one
  // addition per 16 frames, so that every frame gets the gain a whole-buffer call gives it.
  VX_ASSERT(in_uBegin % 16 == 0);
  VxUInt32 i = 0;
  for (; i + 16 <= in_uBegin; i += 16) {
    g0 = VXSIMD::Add(g0, inc16);
    g1 = VXSIMD::Add(g1, inc16);
    g2 = VXSIMD::Add(g2, inc16);
    g3 = VXSIMD::Add(g3, inc16);
  }
  for (; i + 16 <= in_uNumFrames; i += 16) {
    VXSIMD::Store(io_pDst + i, VXSIMD::MAdd(in_src.Load4(i), g0, MixBase<FRESH>(io_pDst + i)));
    VXSIMD::Store(io_pDst + i + 4, VXSIMD::MAdd(in_src.Load4(i + 4), g1, MixBase<FRESH>(io_pDst + i + 4)));
    VXSIMD::Store(io_pDst + i + 8, VXSIMD::MAdd(in_src.Load4(i + 8), g2, MixBase<FRESH>(io_pDst + i + 8)));
    VXSIMD::Store(io_pDst + i + 12, VXSIMD::MAdd(in_src.Load4(i + 12), g3, MixBase<FRESH>(io_pDst + i + 12)));
    g0 = VXSIMD::Add(g0, inc16);
    g1 = VXSIMD::Add(g1, inc16);
    g2 = VXSIMD::Add(g2, inc16);
    g3 = VXSIMD::Add(g3, inc16);
  }
  const VXSIMD::V4F32 inc4 = VXSIMD::Splat(4.0f * in_fInc);
  for (; i + 4 <= in_uNumFrames; i += 4) {
    VXSIMD::Store(io_pDst + i, VXSIMD::MAdd(in_src.Load4(i), g0, MixBase<FRESH>(io_pDst + i)));
    g0 = VXSIMD::Add(g0, inc4);
  }
  for (; i < in_uNumFrames; ++i) io_pDst[i] = in_src.At(i) * (in_fStart + (VxReal32)(i + 1) * in_fInc) + MixBase1<FRESH>(io_pDst + i);
}

// Several constant-gain inputs into one output: the output is loaded and stored once per eight
// frames, and each input's product is added in the order the inputs are given, exactly as
// COUNT calls of MixOneNonRamp in that order would add them (same results, fewer stores).
template <VxUInt32 COUNT, bool FRESH = false, class SRC>
inline void MixChannelsNonRamp(VxReal32* io_pDst, const SRC* in_pSrc, const VxReal32* in_pGains, VxUInt32 in_uNumFrames,
                               VxUInt32 in_uBegin = 0) {
  static_assert(COUNT >= 2 && COUNT <= 4, "two to four inputs");
  SRC src[COUNT];
  VXSIMD::V4F32 g[COUNT];
  Repeat<COUNT>([&](VxUInt32 c) VX_LAMBDA_INLINE {
    src[c] = in_pSrc[c];
    g[c] = VXSIMD::Splat(in_pGains[c] * SRC::kGainScale);
  });
  size_t i = in_uBegin;
  for (; i + 8 <= in_uNumFrames; i += 8) {
    VXSIMD::V4F32 a0 = MixBase<FRESH>(io_pDst + i);
    VXSIMD::V4F32 a1 = MixBase<FRESH>(io_pDst + i + 4);
    Repeat<COUNT>([&](VxUInt32 c) VX_LAMBDA_INLINE {
      VXSIMD::V4F32 x0, x1;
      src[c].Load8(i, x0, x1);
      a0 = VXSIMD::MAdd(x0, g[c], a0);
      a1 = VXSIMD::MAdd(x1, g[c], a1);
    });
    VXSIMD::Store(io_pDst + i, a0);
    VXSIMD::Store(io_pDst + i + 4, a1);
  }
  for (; i + 4 <= in_uNumFrames; i += 4) {
    VXSIMD::V4F32 a = MixBase<FRESH>(io_pDst + i);
    Repeat<COUNT>([&](VxUInt32 c) VX_LAMBDA_INLINE { a = VXSIMD::MAdd(src[c].Load4(i), g[c], a); });
    VXSIMD::Store(io_pDst + i, a);
  }
  for (; i < in_uNumFrames; ++i)
    for (VxUInt32 c = 0; c < COUNT; ++c)
      io_pDst[i] = in_pSrc[c].At(i) * (in_pGains[c] * SRC::kGainScale) + (c == 0 ? MixBase1<FRESH>(io_pDst + i) : io_pDst[i]);
}

// Two outputs of the same constant-gain inputs in one pass: each input block is loaded (and
// converted) once for both, and each output receives exactly the additions, in the same order,
// that MixChannelsNonRamp gives it alone.
// Kept out of line: each instance is its own loop, whatever its callers inline.
template <VxUInt32 COUNT, bool FRESH = false, class SRC>
inline void MixChannelsNonRamp2(VxReal32* io_pDst0, VxReal32* io_pDst1, const SRC* in_pSrc, const VxReal32* in_pGains0,
                                const VxReal32* in_pGains1, VxUInt32 in_uNumFrames, VxUInt32 in_uBegin = 0) {
  static_assert(COUNT >= 1 && COUNT <= 8, "one to eight inputs");
  SRC src[COUNT];
  VXSIMD::V4F32 g[COUNT], h[COUNT];
  Repeat<COUNT>([&](VxUInt32 c) VX_LAMBDA_INLINE {
    src[c] = in_pSrc[c];
    g[c] = VXSIMD::Splat(in_pGains0[c] * SRC::kGainScale);
    h[c] = VXSIMD::Splat(in_pGains1[c] * SRC::kGainScale);
  });
  size_t i = in_uBegin;
  for (; i + 8 <= in_uNumFrames; i += 8) {
    VXSIMD::V4F32 a0 = MixBase<FRESH>(io_pDst0 + i), a1 = MixBase<FRESH>(io_pDst0 + i + 4);
    VXSIMD::V4F32 b0 = MixBase<FRESH>(io_pDst1 + i), b1 = MixBase<FRESH>(io_pDst1 + i + 4);
    Repeat<COUNT>([&](VxUInt32 c) VX_LAMBDA_INLINE {
      VXSIMD::V4F32 x0, x1;
      src[c].Load8(i, x0, x1);
      a0 = VXSIMD::MAdd(x0, g[c], a0);
      a1 = VXSIMD::MAdd(x1, g[c], a1);
      b0 = VXSIMD::MAdd(x0, h[c], b0);
      b1 = VXSIMD::MAdd(x1, h[c], b1);
    });
    VXSIMD::Store(io_pDst0 + i, a0);
    VXSIMD::Store(io_pDst0 + i + 4, a1);
    VXSIMD::Store(io_pDst1 + i, b0);
    VXSIMD::Store(io_pDst1 + i + 4, b1);
  }
  for (; i + 4 <= in_uNumFrames; i += 4) {
    VXSIMD::V4F32 a = MixBase<FRESH>(io_pDst0 + i), b = MixBase<FRESH>(io_pDst1 + i);
    Repeat<COUNT>([&](VxUInt32 c) VX_LAMBDA_INLINE {
      const VXSIMD::V4F32 x = src[c].Load4(i);
      a = VXSIMD::MAdd(x, g[c], a);
      b = VXSIMD::MAdd(x, h[c], b);
    });
    VXSIMD::Store(io_pDst0 + i, a);
    VXSIMD::Store(io_pDst1 + i, b);
  }
  for (; i < in_uNumFrames; ++i)
    for (VxUInt32 c = 0; c < COUNT; ++c) {
      const VxReal32 x = in_pSrc[c].At(i);
      io_pDst0[i] = x * (in_pGains0[c] * SRC::kGainScale) + (c == 0 ? MixBase1<FRESH>(io_pDst0 + i) : io_pDst0[i]);
      io_pDst1[i] = x * (in_pGains1[c] * SRC::kGainScale) + (c == 0 ? MixBase1<FRESH>(io_pDst1 + i) : io_pDst1[i]);
    }
}

template <bool FRESH, class SRC>
inline void MixRunNonRamp(VxReal32* io_pDst, const SRC* in_pSrc, const VxReal32* in_pGains, VxUInt32 in_uCount,
                          VxUInt32 in_uNumFrames, VxUInt32 in_uBegin) {
  // Runs are at most four long (one chunk's constant inputs); longer ones go four at a time.
  if (FRESH && in_uCount > 4) {
    MixChannelsNonRamp<4, true>(io_pDst, in_pSrc, in_pGains, in_uNumFrames, in_uBegin);
    MixRunNonRamp<false>(io_pDst, in_pSrc + 4, in_pGains + 4, in_uCount - 4, in_uNumFrames, in_uBegin);
    return;
  }
  for (; in_uCount > 4; in_uCount -= 4, in_pSrc += 4, in_pGains += 4)
    MixChannelsNonRamp<4>(io_pDst, in_pSrc, in_pGains, in_uNumFrames, in_uBegin);
  switch (in_uCount) {
    case 0: return;
    case 1: MixOneNonRamp<FRESH>(io_pDst, in_pSrc[0], in_pGains[0], in_uNumFrames, in_uBegin); return;
    case 2: MixChannelsNonRamp<2, FRESH>(io_pDst, in_pSrc, in_pGains, in_uNumFrames, in_uBegin); return;
    case 3: MixChannelsNonRamp<3, FRESH>(io_pDst, in_pSrc, in_pGains, in_uNumFrames, in_uBegin); return;
    default: MixChannelsNonRamp<4, FRESH>(io_pDst, in_pSrc, in_pGains, in_uNumFrames, in_uBegin); return;
  }
}

constexpr VxUInt32 kMixChunk = 4;  // inputs whose gains are worked out together

// A run into two outputs comes from one chunk, so it is at most kMixChunk long (the sources'
// arrays are that long: a dispatch past it would read beyond them).
template <bool FRESH, class SRC>
inline void MixRunNonRamp2(VxReal32* io_pDst0, VxReal32* io_pDst1, const SRC* in_pSrc, const VxReal32* in_pGains0,
                           const VxReal32* in_pGains1, VxUInt32 in_uCount, VxUInt32 in_uNumFrames, VxUInt32 in_uBegin) {
  static_assert(kMixChunk == 4, "the dispatch covers one chunk");
  switch (in_uCount) {
    case 0: return;
    case 1:
      MixChannelsNonRamp2<1, FRESH>(io_pDst0, io_pDst1, in_pSrc, in_pGains0, in_pGains1, in_uNumFrames, in_uBegin);
      return;
    case 2:
      MixChannelsNonRamp2<2, FRESH>(io_pDst0, io_pDst1, in_pSrc, in_pGains0, in_pGains1, in_uNumFrames, in_uBegin);
      return;
    case 3:
      MixChannelsNonRamp2<3, FRESH>(io_pDst0, io_pDst1, in_pSrc, in_pGains0, in_pGains1, in_uNumFrames, in_uBegin);
      return;
    default:
      VX_ASSERT(in_uCount == 4);
      MixChannelsNonRamp2<4, FRESH>(io_pDst0, io_pDst1, in_pSrc, in_pGains0, in_pGains1, in_uNumFrames, in_uBegin);
      return;
  }
}

// Mono 16-bit inputs read at a step into two outputs (a panned voice of 44.1 kHz or pitched
// media, the road most resampled content takes), in passes of at most two inputs: a pass holds
// its inputs' positions, fractions and gains in registers and steps them as the general kernel
// does, where the general kernel's four readers lived on the stack and each group asked whether it
// was the buffer's first. That first group (frames that may lie before the first media frame) and
// any tail shorter than a group go through the general kernel. Passes after the first add onto
// what the one before stored, so every output frame receives the same additions in the same order
// as MixChannelsNonRamp2 gives it: the same bits.
template <VxUInt32 COUNT, bool FRESH>
inline void MixLerpMonoPass2(VxReal32* io_pDst0, VxReal32* io_pDst1, const I16LerpSamples<true>* in_pSrc,
                             const VxReal32* in_pGains0, const VxReal32* in_pGains1, VxUInt32 in_uBegin, VxUInt32 in_uEnd) {
  static_assert(COUNT >= 1 && COUNT <= 2, "one or two inputs a pass: more would not stay in registers");
  constexpr VxReal32 kScale = I16LerpSamples<true>::kGainScale;
  const VxInt16* p[COUNT];
  VxUInt32 u[COUNT], s[COUNT];
  VXSIMD::V8I16 f[COUNT], d[COUNT];
  VXSIMD::V4F32 g[COUNT], h[COUNT];
  Repeat<COUNT>([&](VxUInt32 c) VX_LAMBDA_INLINE {
    const I16LerpSamples<true>& r = in_pSrc[c];
    p[c] = r.p;
    s[c] = r.uSkip;
    u[c] = r.uPos0 + in_uBegin * r.uSkip;
    f[c] = VXSIMD::FracPairs(u[c], u[c] + s[c], u[c] + 2 * s[c], u[c] + 3 * s[c]);
    d[c] = VXSIMD::FracPairsStep(4u * s[c]);
    g[c] = VXSIMD::Splat(in_pGains0[c] * kScale);
    h[c] = VXSIMD::Splat(in_pGains1[c] * kScale);
  });
  // Counted up to 0 from below, from the range's end: the step of the count is the loop's test.
  VxReal32* const pEnd0 = io_pDst0 + in_uEnd;
  VxReal32* const pEnd1 = io_pDst1 + in_uEnd;
  for (ptrdiff_t i = (ptrdiff_t)in_uBegin - (ptrdiff_t)in_uEnd; i < 0; i += 4) {
    VXSIMD::V4F32 a = MixBase<FRESH>(pEnd0 + i), b = MixBase<FRESH>(pEnd1 + i);
    Repeat<COUNT>([&](VxUInt32 c) VX_LAMBDA_INLINE {
      // Position k of the group interpolates between frames (k >> 16) - 1 and k >> 16.
      const VxUInt32 u0 = u[c], u1 = u0 + s[c], u2 = u1 + s[c], u3 = u2 + s[c];
      u[c] = u3 + s[c];
      const VxInt16* const q = p[c];
      const VXSIMD::V4F32 x = VXSIMD::LerpI16PairsRaw(
          VXSIMD::LoadI16Pairs(q + (u0 >> 16) - 1, q + (u1 >> 16) - 1, q + (u2 >> 16) - 1, q + (u3 >> 16) - 1), f[c]);
      f[c] = VXSIMD::AddI16(f[c], d[c]);
      a = VXSIMD::MAdd(x, g[c], a);
      b = VXSIMD::MAdd(x, h[c], b);
    });
    VXSIMD::Store(pEnd0 + i, a);
    VXSIMD::Store(pEnd1 + i, b);
  }
}

template <bool FRESH>
inline void MixLerpMonoRun2(VxReal32* io_pDst0, VxReal32* io_pDst1, const I16LerpSamples<true>* in_pSrc,
                            const VxReal32* in_pGains0, const VxReal32* in_pGains1, VxUInt32 in_uCount, VxUInt32 in_uNumFrames,
                            VxUInt32 in_uBegin) {
  if (in_uCount == 0 || in_uBegin >= in_uNumFrames) return;
  VX_ASSERT(in_uBegin % 4 == 0);
  VxUInt32 uBegin = in_uBegin;
  if (uBegin == 0) {
    uBegin = in_uNumFrames < 4 ? in_uNumFrames : 4;
    MixRunNonRamp2<FRESH>(io_pDst0, io_pDst1, in_pSrc, in_pGains0, in_pGains1, in_uCount, uBegin, 0);
  }
  const VxUInt32 uEnd = uBegin + ((in_uNumFrames - uBegin) & ~3u);
  if (uBegin < uEnd) {
    VxUInt32 c = in_uCount >= 2 ? 2 : 1;
    if (c == 2)
      MixLerpMonoPass2<2, FRESH>(io_pDst0, io_pDst1, in_pSrc, in_pGains0, in_pGains1, uBegin, uEnd);
    else
      MixLerpMonoPass2<1, FRESH>(io_pDst0, io_pDst1, in_pSrc, in_pGains0, in_pGains1, uBegin, uEnd);
    for (; c + 2 <= in_uCount; c += 2)
      MixLerpMonoPass2<2, false>(io_pDst0, io_pDst1, in_pSrc + c, in_pGains0 + c, in_pGains1 + c, uBegin, uEnd);
    if (c < in_uCount) MixLerpMonoPass2<1, false>(io_pDst0, io_pDst1, in_pSrc + c, in_pGains0 + c, in_pGains1 + c, uBegin, uEnd);
  }
  if (uEnd < in_uNumFrames)
    MixRunNonRamp2<FRESH>(io_pDst0, io_pDst1, in_pSrc, in_pGains0, in_pGains1, in_uCount, in_uNumFrames, uEnd);
}

// The inputs of a mix and where each one's samples come from.
struct MixInputs {
  const VxReal32* const* ppIn;
  const VxMixI16Input* pI16;  // null: every input is float

  enum Kind : VxUInt32 { Kind_F32, Kind_I16Mono, Kind_I16Pair, Kind_I16Strided, Kind_I16LerpMono, Kind_I16LerpStrided };
  Kind KindOf(VxUInt32 in) const {
    if (!pI16 || !pI16[in].pFrames) return Kind_F32;
    if (pI16[in].uSkip) return pI16[in].uStride == 1 ? Kind_I16LerpMono : Kind_I16LerpStrided;
    return pI16[in].uStride == 1 ? Kind_I16Mono : (pI16[in].uStride == 2 ? Kind_I16Pair : Kind_I16Strided);
  }
  // Calls in_f with the sources of in_uCount inputs of one kind (indices in_pIdx), as an array of
  // that kind's sample reader, for a kernel that reads frames from in_uBegin on.
  template <class F>
  void WithSources(Kind in_eKind, const VxUInt32* in_pIdx, VxUInt32 in_uCount, VxUInt32 in_uBegin, F in_f) const {
    switch (in_eKind) {
      case Kind_I16LerpMono: {
        I16LerpSamples<true> a[kMixChunk];
        for (VxUInt32 c = 0; c < in_uCount; ++c) a[c] = I16LerpSamples<true>(pI16[in_pIdx[c]], in_uBegin);
        in_f(a);
        return;
      }
      case Kind_I16LerpStrided: {
        I16LerpSamples<false> a[kMixChunk];
        for (VxUInt32 c = 0; c < in_uCount; ++c) a[c] = I16LerpSamples<false>(pI16[in_pIdx[c]], in_uBegin);
        in_f(a);
        return;
      }
      case Kind_F32: {
        F32Samples a[kMixChunk];
        for (VxUInt32 c = 0; c < in_uCount; ++c) a[c] = F32Samples{ppIn[in_pIdx[c]]};
        in_f(a);
        return;
      }
      case Kind_I16Mono: {
        I16MonoSamples a[kMixChunk];
        for (VxUInt32 c = 0; c < in_uCount; ++c) a[c] = I16MonoSamples{pI16[in_pIdx[c]].pFrames};
        in_f(a);
        return;
      }
      case Kind_I16Pair: {
        I16PairSamples a[kMixChunk];
        for (VxUInt32 c = 0; c < in_uCount; ++c) a[c] = I16PairSamples{pI16[in_pIdx[c]].pFrames, pI16[in_pIdx[c]].uChannel != 0};
        in_f(a);
        return;
      }
      default: {
        I16StridedSamples a[kMixChunk];
        for (VxUInt32 c = 0; c < in_uCount; ++c) {
          const VxMixI16Input& s = pI16[in_pIdx[c]];
          a[c] = I16StridedSamples{s.pFrames + s.uChannel, s.uStride};
        }
        in_f(a);
        return;
      }
    }
  }
  // The run in_pIdx[0 .. in_uCount) cut into pieces of one kind, in order: in_f(kind, first, count).
  template <class F>
  void ForEachPiece(const VxUInt32* in_pIdx, VxUInt32 in_uCount, F in_f) const {
    for (VxUInt32 s = 0; s < in_uCount;) {
      const Kind eKind = KindOf(in_pIdx[s]);
      VxUInt32 e = s + 1;
      while (e < in_uCount && KindOf(in_pIdx[e]) == eKind) ++e;
      in_f(eKind, s, e - s);
      s = e;
    }
  }
};

// Frames [in_uBegin, in_uEnd) of an output cleared (+0), as the mix's first addition would find
// a zeroed buffer: for an output written fresh that no input reached.
void ClearMixFrames(VxReal32* io_pDst, VxUInt32 in_uBegin, VxUInt32 in_uEnd) {
  VxUInt32 i = in_uBegin;
  for (; i + 4 <= in_uEnd; i += 4) VXSIMD::Store(io_pDst + i, VXSIMD::Zero());
  for (; i < in_uEnd; ++i) io_pDst[i] = 0.0f;
}

// A run of constant-gain inputs (in order) into one output, or into two at once; pieces of one
// kind after the other keep the order of the additions. io_bFresh (per output): its samples are
// not read yet and the first addition starts from 0 (MixBase); false once any input went in.
void MixRun(const MixInputs& in_inputs, VxReal32* io_pDst, const VxUInt32* in_pIdx, const VxReal32* in_pGains,
            VxUInt32 in_uCount, VxUInt32 in_uNumFrames, VxUInt32 in_uBegin, bool& io_bFresh) {
  in_inputs.ForEachPiece(in_pIdx, in_uCount, [&](MixInputs::Kind in_eKind, VxUInt32 in_uFirst, VxUInt32 in_uNum) {
    in_inputs.WithSources(in_eKind, in_pIdx + in_uFirst, in_uNum, in_uBegin, [&](const auto* in_pSrc) {
      if (io_bFresh)
        MixRunNonRamp<true>(io_pDst, in_pSrc, in_pGains + in_uFirst, in_uNum, in_uNumFrames, in_uBegin);
      else
        MixRunNonRamp<false>(io_pDst, in_pSrc, in_pGains + in_uFirst, in_uNum, in_uNumFrames, in_uBegin);
    });
    io_bFresh = false;
  });
}
void MixRun2(const MixInputs& in_inputs, VxReal32* io_pDst0, VxReal32* io_pDst1, const VxUInt32* in_pIdx,
             const VxReal32* in_pGains0, const VxReal32* in_pGains1, VxUInt32 in_uCount, VxUInt32 in_uNumFrames,
             VxUInt32 in_uBegin, bool& io_bFresh0, bool& io_bFresh1) {
  if (in_uCount == 0) return;
  // The pair goes in one pass from the same base: an output fresh beside one that is not is
  // cleared first (rare: the two had different inputs before).
  if (io_bFresh0 != io_bFresh1) {
    ClearMixFrames(io_bFresh0 ? io_pDst0 : io_pDst1, in_uBegin, in_uNumFrames);
    io_bFresh0 = io_bFresh1 = false;
  }
  in_inputs.ForEachPiece(in_pIdx, in_uCount, [&](MixInputs::Kind in_eKind, VxUInt32 in_uFirst, VxUInt32 in_uNum) {
    in_inputs.WithSources(in_eKind, in_pIdx + in_uFirst, in_uNum, in_uBegin, [&](const auto* in_pSrc) {
      using Src = std::remove_cv_t<std::remove_pointer_t<decltype(in_pSrc)>>;
      if constexpr (std::is_same<Src, I16LerpSamples<true>>::value) {
        if (io_bFresh0)
          MixLerpMonoRun2<true>(io_pDst0, io_pDst1, in_pSrc, in_pGains0 + in_uFirst, in_pGains1 + in_uFirst, in_uNum,
                                in_uNumFrames, in_uBegin);
        else
          MixLerpMonoRun2<false>(io_pDst0, io_pDst1, in_pSrc, in_pGains0 + in_uFirst, in_pGains1 + in_uFirst, in_uNum,
                                 in_uNumFrames, in_uBegin);
      } else if (io_bFresh0)
        MixRunNonRamp2<true>(io_pDst0, io_pDst1, in_pSrc, in_pGains0 + in_uFirst, in_pGains1 + in_uFirst, in_uNum,
                             in_uNumFrames, in_uBegin);
      else
        MixRunNonRamp2<false>(io_pDst0, io_pDst1, in_pSrc, in_pGains0 + in_uFirst, in_pGains1 + in_uFirst, in_uNum,
                              in_uNumFrames, in_uBegin);
    });
    io_bFresh0 = io_bFresh1 = false;
  });
}
void MixRamp(const MixInputs& in_inputs, VxReal32* io_pDst, VxUInt32 in_uInput, VxReal32 in_fStart, VxReal32 in_fInc,
             VxUInt32 in_uNumFrames, VxUInt32 in_uBegin, bool& io_bFresh) {
  in_inputs.WithSources(in_inputs.KindOf(in_uInput), &in_uInput, 1, in_uBegin, [&](const auto* in_pSrc) {
    if (io_bFresh)
      MixOneRamp<true>(io_pDst, in_pSrc[0], in_fStart, in_fInc, in_uNumFrames, in_uBegin);
    else
      MixOneRamp<false>(io_pDst, in_pSrc[0], in_fStart, in_fInc, in_uNumFrames, in_uBegin);
  });
  io_bFresh = false;
}

// Frames [in_uBegin, in_uEnd) of the mix of in_uNumFrames frames (the ramps span all of them);
// RANGED false: the whole buffer (the range arguments are not read, and the loops keep the
// whole-buffer form). in_bWrite: the outputs' samples are not read, the sums start from 0 (the
// same bits as mixing into zeroed outputs), and an output no input reaches is cleared.
template <bool RANGED>
void ProcessMixInputs(const MixInputs& in_inputs, VxReal32* const* in_ppOut, const VxRamp* in_pRamps,
                      const VxReal32* const* in_ppPrevRows, const VxReal32* const* in_ppNextRows, VxUInt32 in_uNumFrames,
                      VxUInt32 in_uNumInputs, VxUInt32 in_uNumOutputs, VxUInt32 in_uRangeBegin, VxUInt32 in_uRangeEnd,
                      bool in_bWrite = false) {
  const VxUInt32 in_uBegin = RANGED ? in_uRangeBegin : 0;
  const VxUInt32 in_uEnd = RANGED ? in_uRangeEnd : in_uNumFrames;
  VX_ASSERT(in_uNumFrames % 8 == 0);
  VX_ASSERT(in_uNumOutputs <= kMaxChannels);
  VX_ASSERT(in_uBegin % 16 == 0 && in_uBegin <= in_uEnd && in_uEnd <= in_uNumFrames);
  VX_ASSERT(in_uEnd == in_uNumFrames || in_uEnd % 16 == 0);
  if (in_uNumOutputs > kMaxChannels || in_uNumFrames == 0 || in_uBegin >= in_uEnd || in_uEnd > in_uNumFrames) return;
  constexpr VxUInt32 kChunk = kMixChunk;
  const VxReal32 kEpsilon = 1.1920929e-7f;
  const VxUInt32 uOut4 = (in_uNumOutputs + 3u) & ~3u;
  const VxReal32 fRecip = 1.0f / (VxReal32)in_uNumFrames;
  // Per input of the chunk and output: start gain, increment, and the two flags.
  alignas(16) VxReal32 aStart[kChunk][kMaxChannels];
  alignas(16) VxReal32 aInc[kChunk][kMaxChannels];
  VxUInt16 aFlags[kChunk][kMaxChannels][2];
  const VXSIMD::V4F32 vRecip = VXSIMD::Splat(fRecip);
  const VXSIMD::V4F32 vEps = VXSIMD::Splat(kEpsilon);
  bool abFresh[kMaxChannels];
  for (VxUInt32 j = 0; j < in_uNumOutputs; ++j) abFresh[j] = in_bWrite;
  // Inputs go by chunks, so that a chunk's samples are still in the cache for every output;
  // inside a chunk each output takes its inputs in order, the constant ones together. Every
  // output therefore receives the same additions in the same order as one input after the other
  // would give it.
  for (VxUInt32 first = 0; first < in_uNumInputs; first += kChunk) {
    const VxUInt32 uCount = in_uNumInputs - first < kChunk ? in_uNumInputs - first : kChunk;
    for (VxUInt32 c = 0; c < uCount; ++c) {
      const VxUInt32 in = first + c;
      const VXSIMD::V4F32 p = VXSIMD::Splat(in_pRamps[in].fPrev);
      const VXSIMD::V4F32 q = VXSIMD::Splat(in_pRamps[in].fNext);
      const VxReal32* pP = in_ppPrevRows[in];
      const VxReal32* pQ = in_ppNextRows[in];
      for (VxUInt32 j = 0; j < uOut4; j += 4) {
        const VXSIMD::V4F32 start = VXSIMD::Mul(p, VXSIMD::Load(pP + j));
        const VXSIMD::V4F32 end = VXSIMD::Mul(q, VXSIMD::Load(pQ + j));
        const VXSIMD::V4F32 change = VXSIMD::Sub(end, start);
        VXSIMD::Store(aStart[c] + j, start);
        VXSIMD::Store(aInc[c] + j, VXSIMD::Mul(change, vRecip));
        // Flags from the absolute values, compared strictly with ε.
        alignas(16) VxReal32 aAbsChange[4], aAbsStart[4], aEps[4];
        VXSIMD::Store(aAbsChange, VXSIMD::Abs(change));
        VXSIMD::Store(aAbsStart, VXSIMD::Abs(start));
        VXSIMD::Store(aEps, vEps);
        for (VxUInt32 l = 0; l < 4; ++l) {
          aFlags[c][j + l][0] = aAbsChange[l] > aEps[l] ? 1 : 0;
          aFlags[c][j + l][1] = aAbsStart[l] > aEps[l] ? 1 : 0;
        }
      }
    }
    for (VxUInt32 j = 0; j < in_uNumOutputs; ++j) {
      VxUInt32 aRun[kChunk];
      VxReal32 aRunGain[kChunk];
      VxUInt32 uRun = 0;
      // Two outputs whose pairs with the chunk's inputs are all constant or silent alike (a
      // panned voice into stereo) go together; their additions are unchanged.
      if (j + 1 < in_uNumOutputs) {
        bool bPaired = true;
        for (VxUInt32 c = 0; c < uCount && bPaired; ++c)
          bPaired = !aFlags[c][j][0] && !aFlags[c][j + 1][0] && aFlags[c][j][1] == aFlags[c][j + 1][1];
        if (bPaired) {
          VxReal32 aRunGain1[kChunk];
          for (VxUInt32 c = 0; c < uCount; ++c) {
            if (!aFlags[c][j][1]) continue;
            aRun[uRun] = first + c;
            aRunGain1[uRun] = aStart[c][j + 1];
            aRunGain[uRun++] = aStart[c][j];
          }
          MixRun2(in_inputs, in_ppOut[j], in_ppOut[j + 1], aRun, aRunGain, aRunGain1, uRun, in_uEnd, in_uBegin, abFresh[j],
                  abFresh[j + 1]);
          ++j;
          continue;
        }
      }
      for (VxUInt32 c = 0; c < uCount; ++c) {
        if (aFlags[c][j][0]) {
          MixRun(in_inputs, in_ppOut[j], aRun, aRunGain, uRun, in_uEnd, in_uBegin, abFresh[j]);
          uRun = 0;
          MixRamp(in_inputs, in_ppOut[j], first + c, aStart[c][j], aInc[c][j], in_uEnd, in_uBegin, abFresh[j]);
        } else if (aFlags[c][j][1]) {
          aRun[uRun] = first + c;
          aRunGain[uRun++] = aStart[c][j];
        }
      }
      MixRun(in_inputs, in_ppOut[j], aRun, aRunGain, uRun, in_uEnd, in_uBegin, abFresh[j]);
    }
  }
  for (VxUInt32 j = 0; j < in_uNumOutputs; ++j)
    if (abFresh[j]) ClearMixFrames(in_ppOut[j], in_uBegin, in_uEnd);
}

}  // namespace

void MixChannelNonRamp_V4F32(VxReal32* io_pDst, const VxReal32* in_pSrc, VxReal32 in_fGain, VxUInt32 in_uNumFrames) {
  MixOneNonRamp(io_pDst, F32Samples{in_pSrc}, in_fGain, in_uNumFrames);
}

void MixChannelRamp_V4F32(VxReal32* io_pDst, const VxReal32* in_pSrc, VxReal32 in_fStart, VxReal32 in_fInc,
                          VxUInt32 in_uNumFrames) {
  MixOneRamp(io_pDst, F32Samples{in_pSrc}, in_fStart, in_fInc, in_uNumFrames);
}

void MixChannel_V4F32(const VxReal32* in_pSrc, VxReal32* io_pDst, VxReal32 in_fStart, VxReal32 in_fInc,
                      VxUInt32 in_uNumFrames) {
  const VxReal32 kEpsilon = 1.1920929e-7f;
  VX_ASSERT(in_uNumFrames % 8 == 0);
  if (std::fabs(in_fInc) >= kEpsilon)
    MixChannelRamp_V4F32(io_pDst, in_pSrc, in_fStart, in_fInc, in_uNumFrames);
  else if (std::fabs(in_fStart) >= kEpsilon)
    MixChannelNonRamp_V4F32(io_pDst, in_pSrc, in_fStart, in_uNumFrames);
}

void ProcessMix_V4F32(const VxReal32* const* in_ppIn, VxReal32* const* in_ppOut, const VxRamp* in_pRamps,
                      const VxReal32* const* in_ppPrevRows, const VxReal32* const* in_ppNextRows, VxUInt32 in_uNumFrames,
                      VxUInt32 in_uNumInputs, VxUInt32 in_uNumOutputs) {
  ProcessMixInputs<false>(MixInputs{in_ppIn, nullptr}, in_ppOut, in_pRamps, in_ppPrevRows, in_ppNextRows, in_uNumFrames,
                          in_uNumInputs, in_uNumOutputs, 0, in_uNumFrames);
}

void ProcessMixI16_V4F32(const VxReal32* const* in_ppIn, const VxMixI16Input* in_pI16, VxReal32* const* in_ppOut,
                         const VxRamp* in_pRamps, const VxReal32* const* in_ppPrevRows, const VxReal32* const* in_ppNextRows,
                         VxUInt32 in_uNumFrames, VxUInt32 in_uNumInputs, VxUInt32 in_uNumOutputs) {
  ProcessMixInputs<false>(MixInputs{in_ppIn, in_pI16}, in_ppOut, in_pRamps, in_ppPrevRows, in_ppNextRows, in_uNumFrames,
                          in_uNumInputs, in_uNumOutputs, 0, in_uNumFrames);
}

void WriteMixI16_V4F32(const VxReal32* const* in_ppIn, const VxMixI16Input* in_pI16, VxReal32* const* in_ppOut,
                       const VxRamp* in_pRamps, const VxReal32* const* in_ppPrevRows, const VxReal32* const* in_ppNextRows,
                       VxUInt32 in_uNumFrames, VxUInt32 in_uNumInputs, VxUInt32 in_uNumOutputs) {
  ProcessMixInputs<false>(MixInputs{in_ppIn, in_pI16}, in_ppOut, in_pRamps, in_ppPrevRows, in_ppNextRows, in_uNumFrames,
                          in_uNumInputs, in_uNumOutputs, 0, in_uNumFrames, true);
}

void ProcessMixI16Frames_V4F32(const VxReal32* const* in_ppIn, const VxMixI16Input* in_pI16, VxReal32* const* in_ppOut,
                               const VxRamp* in_pRamps, const VxReal32* const* in_ppPrevRows,
                               const VxReal32* const* in_ppNextRows, VxUInt32 in_uNumFrames, VxUInt32 in_uBegin,
                               VxUInt32 in_uEnd, VxUInt32 in_uNumInputs, VxUInt32 in_uNumOutputs) {
  ProcessMixInputs<true>(MixInputs{in_ppIn, in_pI16}, in_ppOut, in_pRamps, in_ppPrevRows, in_ppNextRows, in_uNumFrames,
                         in_uNumInputs, in_uNumOutputs, in_uBegin, in_uEnd);
}

void MixOneInNChannels_V4F32(const VxReal32* in_pSrc, VxAudioBuffer* io_pOut, VxChannelConfig in_config,
                             const VxRamp& in_ramp, const VxReal32* in_pPrev, const VxReal32* in_pNext,
                             VxUInt32 in_uNumFrames) {
  VX_ASSERT(io_pOut && io_pOut->HasData() && in_pSrc && in_pPrev && in_pNext);
  if (!io_pOut || !io_pOut->HasData() || !in_pSrc || !in_pPrev || !in_pNext) return;
  VxUInt32 uNumOut = in_config.uNumChannels;
  VX_ASSERT(uNumOut <= io_pOut->NumChannels() && in_uNumFrames <= io_pOut->uMaxFrames);
  if (uNumOut > io_pOut->NumChannels()) uNumOut = io_pOut->NumChannels();
  const VxUInt32 uFrames = in_uNumFrames <= io_pOut->uMaxFrames ? in_uNumFrames : io_pOut->uMaxFrames;
  VxReal32* apOut[kMaxChannels];
  for (VxUInt32 j = 0; j < uNumOut; ++j) apOut[j] = io_pOut->GetChannel(j);
  const VxRamp ramp = in_ramp;
  ProcessMix_V4F32(&in_pSrc, apOut, &ramp, &in_pPrev, &in_pNext, uFrames, 1, uNumOut);
}

void MixNinNChannels_V4F32(const VxAudioBuffer* in_pIn, VxAudioBuffer* io_pOut, const VxRamp& in_ramp,
                           const VxReal32* in_pPrevMatrix, const VxReal32* in_pNextMatrix, VxUInt32 in_uNumFrames) {
  VX_ASSERT(in_pIn && io_pOut && in_pIn->HasData() && io_pOut->HasData());
  if (!in_pIn || !io_pOut || !in_pIn->HasData() || !io_pOut->HasData()) return;
  VX_ASSERT(in_pPrevMatrix != nullptr && in_pNextMatrix != nullptr);
  if (!in_pPrevMatrix || !in_pNextMatrix) return;
  VX_ASSERT(in_uNumFrames <= in_pIn->uMaxFrames && in_uNumFrames <= io_pOut->uMaxFrames);
  VxUInt32 uFrames = in_uNumFrames;
  if (uFrames > in_pIn->uMaxFrames) uFrames = in_pIn->uMaxFrames;
  if (uFrames > io_pOut->uMaxFrames) uFrames = io_pOut->uMaxFrames;
  const VxUInt32 uNumIn = in_pIn->NumChannels();
  const VxUInt32 uNumOut = io_pOut->NumChannels();
  const VxUInt32 uRow = (uNumOut + 3u) & ~3u;  // floats between matrix rows
  const VxReal32* apIn[kMaxChannels];
  VxRamp aRamps[kMaxChannels];
  const VxReal32* apPrev[kMaxChannels];
  const VxReal32* apNext[kMaxChannels];
  VxReal32* apOut[kMaxChannels];
  for (VxUInt32 i = 0; i < uNumIn; ++i) {
    apIn[i] = in_pIn->GetChannel(i);
    aRamps[i] = in_ramp;
    apPrev[i] = in_pPrevMatrix + (size_t)i * uRow;
    apNext[i] = in_pNextMatrix + (size_t)i * uRow;
  }
  for (VxUInt32 j = 0; j < uNumOut; ++j) apOut[j] = io_pOut->GetChannel(j);
  ProcessMix_V4F32(apIn, apOut, aRamps, apPrev, apNext, uFrames, uNumIn, uNumOut);
  if (io_pOut->uValidFrames < uFrames) io_pOut->uValidFrames = (VxUInt16)uFrames;
}
