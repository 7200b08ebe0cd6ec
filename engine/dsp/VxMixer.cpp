#include "dsp/VxMixer.h"

#include <atomic>
#include <cmath>

#include "base/VxAssert.h"
#include "dsp/VxDspKernelsCommon.h"
#include "memory/VxMemoryMgr.h"

namespace VxMixer {

VxApplyGainFunc ApplyGainFuncTable[5][5][2] = {};
VxUInt32 ActiveMixerCpuTier = 0;

void InitMixerFunctTable() {
  VX::DspSimd::FillApplyGainTable(ApplyGainFuncTable);
  ActiveMixerCpuTier = 0;
}

VxUInt32 GetApplyGainSpeakerPreset(VxUInt32 in_uChannelMask) {
  switch (in_uChannelMask) {
    case 0x4:
      return 0;
    case 0x3:
      return 1;
    case 0x60F:
      return 2;
    case 0x63F:
      return 3;
    default:
      return 4;
  }
}

void ApplyGainAndInterleave(const VxAudioBuffer* in_pInput, VxAudioBuffer* io_pOutput, VxRamp in_ramp, bool in_bOutputInt16) {
  VX_ASSERT(in_pInput && io_pOutput);
  if (!in_pInput || !io_pOutput) return;
  VX_ASSERT(in_pInput->NumChannels() <= io_pOutput->NumChannels());
  if (in_pInput->NumChannels() > io_pOutput->NumChannels()) return;
  const VxUInt32 uIn = GetApplyGainSpeakerPreset(in_pInput->channelConfig.uChannelMask);
  const VxUInt32 uOut = GetApplyGainSpeakerPreset(io_pOutput->channelConfig.uChannelMask);
  VxApplyGainFunc pFunc = ApplyGainFuncTable[uIn][uOut][in_bOutputInt16 ? 1 : 0];
  VX_ASSERT(pFunc != nullptr);  // InitMixerFunctTable ran
  if (pFunc) pFunc(in_pInput, io_pOutput, in_ramp);
}

void ApplyGain(const VxAudioBuffer* in_pInput, VxAudioBuffer* io_pOutput, VxRamp in_ramp, bool in_bOutputInt16) {
  VX_ASSERT(in_pInput && io_pOutput);
  if (!in_pInput || !io_pOutput) return;
  VX_ASSERT(in_pInput->channelConfig == io_pOutput->channelConfig);
  if (in_bOutputInt16)
    VX::DspSimd::ApplyGainNInt16_V4F32(in_pInput, io_pOutput, in_ramp);
  else
    VX::DspSimd::ApplyGainN_V4F32(in_pInput, io_pOutput, in_ramp);
}

void MixChannel(const VxReal32* in_pSrc, VxReal32* io_pDst, VxReal32 in_fStartGain, VxReal32 in_fGainIncrement,
                VxUInt32 in_uNumFrames) {
  VX::DspSimd::MixChannel_V4F32(in_pSrc, io_pDst, in_fStartGain, in_fGainIncrement, in_uNumFrames);
}

void MixOneInNChannels(const VxReal32* in_pSrc, VxAudioBuffer* io_pOutput, VxChannelConfig in_config, const VxRamp& in_ramp,
                       const VxReal32* in_pPrevVolumes, const VxReal32* in_pNextVolumes, VxReal32,
                       VxUInt32 in_uNumFrames) {
  VX::DspSimd::MixOneInNChannels_V4F32(in_pSrc, io_pOutput, in_config, in_ramp, in_pPrevVolumes, in_pNextVolumes,
                                       in_uNumFrames);
}

void MixNinNChannels(const VxAudioBuffer* in_pInput, VxAudioBuffer* io_pOutput, const VxRamp& in_ramp,
                     const VxReal32* in_pPrevMatrix, const VxReal32* in_pNextMatrix, VxReal32, VxUInt32 in_uNumFrames) {
  VX::DspSimd::MixNinNChannels_V4F32(in_pInput, io_pOutput, in_ramp, in_pPrevMatrix, in_pNextMatrix, in_uNumFrames);
}

void ProcessMix(const VxReal32* const* in_ppInputs, VxReal32* const* in_ppOutputs, const VxRamp* in_pRamps,
                const VxReal32* const* in_ppPrevVolumes, const VxReal32* const* in_ppNextVolumes, VxUInt32 in_uNumFrames,
                VxUInt32 in_uNumInputs, VxUInt32 in_uNumOutputs) {
  VX::DspSimd::ProcessMix_V4F32(in_ppInputs, in_ppOutputs, in_pRamps, in_ppPrevVolumes, in_ppNextVolumes, in_uNumFrames,
                                in_uNumInputs, in_uNumOutputs);
}

void ProcessMixI16(const VxReal32* const* in_ppInputs, const VxMixI16Input* in_pI16, VxReal32* const* in_ppOutputs,
                   const VxRamp* in_pRamps, const VxReal32* const* in_ppPrevVolumes, const VxReal32* const* in_ppNextVolumes,
                   VxUInt32 in_uNumFrames, VxUInt32 in_uNumInputs, VxUInt32 in_uNumOutputs, bool in_bWrite) {
  if (in_bWrite)
    VX::DspSimd::WriteMixI16_V4F32(in_ppInputs, in_pI16, in_ppOutputs, in_pRamps, in_ppPrevVolumes, in_ppNextVolumes,
                                   in_uNumFrames, in_uNumInputs, in_uNumOutputs);
  else
    VX::DspSimd::ProcessMixI16_V4F32(in_ppInputs, in_pI16, in_ppOutputs, in_pRamps, in_ppPrevVolumes, in_ppNextVolumes,
                                     in_uNumFrames, in_uNumInputs, in_uNumOutputs);
}

void ProcessMixI16Frames(const VxReal32* const* in_ppInputs, const VxMixI16Input* in_pI16, VxReal32* const* in_ppOutputs,
                         const VxRamp* in_pRamps, const VxReal32* const* in_ppPrevVolumes,
                         const VxReal32* const* in_ppNextVolumes, VxUInt32 in_uNumFrames, VxUInt32 in_uBegin,
                         VxUInt32 in_uEnd, VxUInt32 in_uNumInputs, VxUInt32 in_uNumOutputs) {
  VX::DspSimd::ProcessMixI16Frames_V4F32(in_ppInputs, in_pI16, in_ppOutputs, in_pRamps, in_ppPrevVolumes, in_ppNextVolumes,
                                         in_uNumFrames, in_uBegin, in_uEnd, in_uNumInputs, in_uNumOutputs);
}

namespace {

constexpr VxUInt32 kMaxBiquadChannels = VX::DspCommon::kMaxChannels;

bool BiquadBuffersUsable(const VxAudioBuffer* in_pIn, const VxAudioBuffer* in_pOut, VxUInt32& io_uNumSamples) {
  VX_ASSERT(in_pIn && in_pOut);
  if (!in_pIn || !in_pOut) return false;
  VX_ASSERT(in_pIn->NumChannels() == in_pOut->NumChannels());
  if (in_pIn->NumChannels() != in_pOut->NumChannels()) return false;
  if (in_pIn->NumChannels() == 0) return false;
  VX_ASSERT(in_pIn->HasData() && in_pOut->HasData());
  if (!in_pIn->HasData() || !in_pOut->HasData()) return false;
  VX_ASSERT(io_uNumSamples <= in_pIn->uMaxFrames && io_uNumSamples <= in_pOut->uMaxFrames);
  if (io_uNumSamples > in_pIn->uMaxFrames) io_uNumSamples = in_pIn->uMaxFrames;
  if (io_uNumSamples > in_pOut->uMaxFrames) io_uNumSamples = in_pOut->uMaxFrames;
  return true;
}

}  // namespace

void ProcessBiquadFilter(const VxAudioBuffer* in_pInputBuffer, VxAudioBuffer* io_pOutputBuffer,
                         const VX::VxBiquadCoefficients* in_pCoefs, VX::VxBiquadMemories* io_pMemories, VxUInt32 in_uNumSamples) {
  VxUInt32 uNumSamples = in_uNumSamples;
  if (!BiquadBuffersUsable(in_pInputBuffer, io_pOutputBuffer, uNumSamples)) return;
  VX_ASSERT(in_uNumSamples <= in_pInputBuffer->uValidFrames);
  const VxUInt32 uNum = in_pInputBuffer->NumChannels();
  const VxReal32* apIn[kMaxBiquadChannels];
  VxReal32* apOut[kMaxBiquadChannels];
  const VX::VxBiquadCoefficients* apCoefs[kMaxBiquadChannels];
  VX::VxBiquadMemories* apMems[kMaxBiquadChannels];
  for (VxUInt32 c = 0; c < uNum; ++c) {
    apIn[c] = in_pInputBuffer->GetChannel(c);
    apOut[c] = io_pOutputBuffer->GetChannel(c);
    apCoefs[c] = in_pCoefs;
    apMems[c] = io_pMemories + c;
  }
  VX::DspSimd::ProcessBiquadFilter_V4F32(apIn, apOut, apCoefs, apMems, uNumSamples, uNum);
}

void ProcessPairedBiquadFilter(const VxAudioBuffer* in_pInputBuffer, VxAudioBuffer* io_pOutputBuffer,
                               const VX::VxBiquadCoefficients* in_pCoefs1, VX::VxBiquadMemories* io_pMemories1,
                               const VX::VxBiquadCoefficients* in_pCoefs2, VX::VxBiquadMemories* io_pMemories2,
                               VxUInt32 in_uNumSamples) {
  VxUInt32 uNumSamples = in_uNumSamples;
  if (!BiquadBuffersUsable(in_pInputBuffer, io_pOutputBuffer, uNumSamples)) return;
  const VxUInt32 uNum = in_pInputBuffer->NumChannels();
  const VxReal32* apIn[kMaxBiquadChannels];
  VxReal32* apOut[kMaxBiquadChannels];
  const VX::VxBiquadCoefficients* apCoefs1[kMaxBiquadChannels];
  VX::VxBiquadMemories* apMems1[kMaxBiquadChannels];
  const VX::VxBiquadCoefficients* apCoefs2[kMaxBiquadChannels];
  VX::VxBiquadMemories* apMems2[kMaxBiquadChannels];
  for (VxUInt32 c = 0; c < uNum; ++c) {
    apIn[c] = in_pInputBuffer->GetChannel(c);
    apOut[c] = io_pOutputBuffer->GetChannel(c);
    apCoefs1[c] = in_pCoefs1;
    apMems1[c] = io_pMemories1 + c;
    apCoefs2[c] = in_pCoefs2;
    apMems2[c] = io_pMemories2 + c;
  }
  VX::DspSimd::ProcessPairedBiquadFilter_V4F32(apIn, apOut, apCoefs1, apMems1, apCoefs2, apMems2, uNumSamples, uNum);
}

void ProcessInterpBiquadFilter(const VxReal32* const* in_ppIn, VxReal32* const* in_ppOut,
                               const VX::VxBiquadCoefficients* const* in_ppCoefs, VX::VxBiquadMemories* const* io_ppMems,
                               const VxUInt32* in_pSegmentLengths, VxUInt32 in_uNumSegments, VxUInt32 in_uNumChannels) {
  VX::DspSimd::ProcessInterpBiquadFilter_V4F32(in_ppIn, in_ppOut, in_ppCoefs, io_ppMems, in_pSegmentLengths, in_uNumSegments,
                                               in_uNumChannels);
}

void ProcessPairedInterpBiquadFilter(const VxReal32* const* in_ppIn, VxReal32* const* in_ppOut,
                                     const VX::VxBiquadCoefficients* const* in_ppCoefs1,
                                     VX::VxBiquadMemories* const* io_ppMems1,
                                     const VX::VxBiquadCoefficients* const* in_ppCoefs2,
                                     VX::VxBiquadMemories* const* io_ppMems2, const VxUInt32* in_pSegmentLengths,
                                     VxUInt32 in_uNumSegments, VxUInt32 in_uNumChannels) {
  VX::DspSimd::ProcessPairedInterpBiquadFilter_V4F32(in_ppIn, in_ppOut, in_ppCoefs1, io_ppMems1, in_ppCoefs2, io_ppMems2,
                                                     in_pSegmentLengths, in_uNumSegments, in_uNumChannels);
}

// ---- filter-and-mix scratch -------------------------------------------------------------------

namespace {

constexpr VxUInt32 kMaxScratchBlocks = 64;
constexpr VxUInt32 kPieceFrames = 64;  // frames of the stack pieces (8 channels × 64 floats = 2 KiB)

VxReal32* s_apScratch[kMaxScratchBlocks] = {};
std::atomic<bool> s_abScratchBusy[kMaxScratchBlocks];
VxUInt32 s_uScratchBlocks = 0;
VxUInt32 s_uScratchFrames = 0;

// A free block, or -1. Lock-free.
int AcquireScratch() {
  for (VxUInt32 i = 0; i < s_uScratchBlocks; ++i) {
    if (!s_abScratchBusy[i].exchange(true, std::memory_order_acquire)) return (int)i;
  }
  return -1;
}
void ReleaseScratch(int in_iBlock) { s_abScratchBusy[in_iBlock].store(false, std::memory_order_release); }

// The call cut into pieces of at most kPieceFrames (each a multiple of 4, since the segments are):
// each piece is filtered segment by segment into a stack scratch and mixed with the gains the
// whole call would give its frames (the flags and increments come from the whole call's change).
template <bool PAIRED>
void FilterAndMixInPieces(const VxReal32* const* in_ppIn, const VX::VxBiquadCoefficients* const* in_ppCoefs1,
                          VX::VxBiquadMemories* const* io_ppMems1, const VX::VxBiquadCoefficients* const* in_ppCoefs2,
                          VX::VxBiquadMemories* const* io_ppMems2, VxReal32* const* in_ppMixOut, const VxRamp* in_pRamps,
                          const VxReal32* const* in_ppPrev, const VxReal32* const* in_ppNext,
                          const VxUInt32* in_pSegmentLengths, VxUInt32 in_uNumSegments, VxUInt32 in_uNumInputs,
                          VxUInt32 in_uNumOutputs) {
  const VxReal32 kEpsilon = 1.1920929e-7f;
  VxUInt32 uFrames = 0;
  for (VxUInt32 s = 0; s < in_uNumSegments; ++s) uFrames += in_pSegmentLengths[s];
  if (uFrames == 0) return;
  VX_ASSERT(uFrames % 8 == 0);
  const VxReal32 fRecip = 1.0f / (VxReal32)uFrames;
  alignas(16) VxReal32 aScratch[8 * kPieceFrames];
  for (VxUInt32 first = 0; first < in_uNumInputs; first += 8) {
    const VxUInt32 uCount = in_uNumInputs - first < 8 ? in_uNumInputs - first : 8;
    VxUInt32 uSeg = 0, uSegUsed = 0;  // position inside the segments
    for (VxUInt32 k0 = 0; k0 < uFrames;) {
      // This piece's sub-segments.
      VxUInt32 aLens[kPieceFrames];
      VxUInt32 aSegs[kPieceFrames];  // the segment of each sub-segment
      VxUInt32 uNumLens = 0, uLen = 0;
      while (uLen < kPieceFrames && uSeg < in_uNumSegments) {
        const VxUInt32 uLeft = in_pSegmentLengths[uSeg] - uSegUsed;
        const VxUInt32 uTake = uLeft < kPieceFrames - uLen ? uLeft : kPieceFrames - uLen;
        if (uTake > 0) {
          aLens[uNumLens] = uTake;
          aSegs[uNumLens++] = uSeg;
        }
        uLen += uTake;
        uSegUsed += uTake;
        if (uSegUsed == in_pSegmentLengths[uSeg]) {
          ++uSeg;
          uSegUsed = 0;
        }
      }
      if (uLen == 0) break;
      const VxReal32* apIn[8];
      VxReal32* apScratch[8];
      for (VxUInt32 c = 0; c < uCount; ++c) {
        apIn[c] = in_ppIn[first + c] + k0;
        apScratch[c] = aScratch + c * kPieceFrames;
      }
      VxUInt32 uOffset = 0;
      for (VxUInt32 i = 0; i < uNumLens; ++i) {
        const size_t uEntry = (size_t)aSegs[i] * in_uNumInputs + first;
        const VxReal32* apSegIn[8];
        VxReal32* apSegOut[8];
        for (VxUInt32 c = 0; c < uCount; ++c) {
          apSegIn[c] = apIn[c] + uOffset;
          apSegOut[c] = apScratch[c] + uOffset;
        }
        if (PAIRED)
          VX::DspSimd::ProcessPairedBiquadFilter_V4F32(apSegIn, apSegOut, in_ppCoefs1 + uEntry, io_ppMems1 + first,
                                                       in_ppCoefs2 + uEntry, io_ppMems2 + first, aLens[i], uCount);
        else
          VX::DspSimd::ProcessBiquadFilter_V4F32(apSegIn, apSegOut, in_ppCoefs1 + uEntry, io_ppMems1 + first, aLens[i],
                                                 uCount);
        uOffset += aLens[i];
      }
      for (VxUInt32 c = 0; c < uCount; ++c) {
        const VxRamp& ramp = in_pRamps[first + c];
        const VxReal32* pP = in_ppPrev[first + c];
        const VxReal32* pQ = in_ppNext[first + c];
        for (VxUInt32 j = 0; j < in_uNumOutputs; ++j) {
          const VxReal32 fStart = ramp.fPrev * pP[j];
          const VxReal32 fChange = ramp.fNext * pQ[j] - fStart;
          const VxReal32 fInc = fChange * fRecip;
          if (std::fabs(fChange) > kEpsilon)
            VX::DspSimd::MixChannelRamp_V4F32(in_ppMixOut[j] + k0, apScratch[c], fStart + (VxReal32)k0 * fInc, fInc, uLen);
          else if (std::fabs(fStart) > kEpsilon)
            VX::DspSimd::MixChannelNonRamp_V4F32(in_ppMixOut[j] + k0, apScratch[c], fStart, uLen);
        }
      }
      k0 += uLen;
    }
  }
}

template <bool PAIRED>
void FilterAndMixDispatch(const VxReal32* const* in_ppIn, const VX::VxBiquadCoefficients* const* in_ppCoefs1,
                          VX::VxBiquadMemories* const* io_ppMems1, const VX::VxBiquadCoefficients* const* in_ppCoefs2,
                          VX::VxBiquadMemories* const* io_ppMems2, VxReal32* const* in_ppMixOut, const VxRamp* in_pRamps,
                          const VxReal32* const* in_ppPrev, const VxReal32* const* in_ppNext,
                          const VxUInt32* in_pSegmentLengths, VxUInt32 in_uNumSegments, VxUInt32 in_uNumInputs,
                          VxUInt32 in_uNumOutputs) {
  if (in_uNumSegments == 0 || in_uNumInputs == 0) return;
  VxUInt32 uFrames = 0;
  for (VxUInt32 s = 0; s < in_uNumSegments; ++s) uFrames += in_pSegmentLengths[s];
  const int iBlock = uFrames <= s_uScratchFrames ? AcquireScratch() : -1;
  if (iBlock >= 0) {
    if (PAIRED)
      VX::DspSimd::ProcessPairedInterpBiquadFilterAndMix_V4F32(in_ppIn, in_ppCoefs1, io_ppMems1, in_ppCoefs2, io_ppMems2,
                                                               in_ppMixOut, in_pRamps, in_ppPrev, in_ppNext,
                                                               in_pSegmentLengths, in_uNumSegments, in_uNumInputs,
                                                               in_uNumOutputs, s_apScratch[iBlock]);
    else
      VX::DspSimd::ProcessInterpBiquadFilterAndMix_V4F32(in_ppIn, in_ppCoefs1, io_ppMems1, in_ppMixOut, in_pRamps, in_ppPrev,
                                                         in_ppNext, in_pSegmentLengths, in_uNumSegments, in_uNumInputs,
                                                         in_uNumOutputs, s_apScratch[iBlock]);
    ReleaseScratch(iBlock);
    return;
  }
  FilterAndMixInPieces<PAIRED>(in_ppIn, in_ppCoefs1, io_ppMems1, in_ppCoefs2, io_ppMems2, in_ppMixOut, in_pRamps, in_ppPrev,
                               in_ppNext, in_pSegmentLengths, in_uNumSegments, in_uNumInputs, in_uNumOutputs);
}

}  // namespace

VXRESULT InitFilterAndMixScratch(VxUInt32 in_uMaxFrames, VxUInt32 in_uNumBlocks) {
  TermFilterAndMixScratch();
  const VxUInt32 uBlocks = in_uNumBlocks < kMaxScratchBlocks ? in_uNumBlocks : kMaxScratchBlocks;
  const VxUInt32 uFrames = (in_uMaxFrames + 7u) & ~7u;
  for (VxUInt32 i = 0; i < uBlocks; ++i) {
    s_apScratch[i] = static_cast<VxReal32*>(VxAllocAligned(VxMemID_Processing, (size_t)8 * uFrames * sizeof(VxReal32), 16));
    if (!s_apScratch[i]) {
      s_uScratchBlocks = i;
      TermFilterAndMixScratch();
      return VX_InsufficientMemory;
    }
    s_abScratchBusy[i].store(false, std::memory_order_relaxed);
  }
  s_uScratchBlocks = uBlocks;
  s_uScratchFrames = uBlocks ? uFrames : 0;
  return VX_Success;
}

void TermFilterAndMixScratch() {
  for (VxUInt32 i = 0; i < kMaxScratchBlocks; ++i) {
    if (s_apScratch[i]) VxFree(VxMemID_Processing, s_apScratch[i]);
    s_apScratch[i] = nullptr;
  }
  s_uScratchBlocks = 0;
  s_uScratchFrames = 0;
}

VxUInt32 FilterAndMixScratchFrames() { return s_uScratchFrames; }

void ProcessInterpBiquadFilterAndMix(const VxReal32* const* in_ppIn, const VX::VxBiquadCoefficients* const* in_ppCoefs,
                                     VX::VxBiquadMemories* const* io_ppMems, VxReal32* const* in_ppMixOut,
                                     const VxRamp* in_pRamps, const VxReal32* const* in_ppPrevVolumes,
                                     const VxReal32* const* in_ppNextVolumes, const VxUInt32* in_pSegmentLengths,
                                     VxUInt32 in_uNumSegments, VxUInt32 in_uNumInputs, VxUInt32 in_uNumOutputs) {
  FilterAndMixDispatch<false>(in_ppIn, in_ppCoefs, io_ppMems, nullptr, nullptr, in_ppMixOut, in_pRamps, in_ppPrevVolumes,
                              in_ppNextVolumes, in_pSegmentLengths, in_uNumSegments, in_uNumInputs, in_uNumOutputs);
}

void ProcessPairedInterpBiquadFilterAndMix(const VxReal32* const* in_ppIn, const VX::VxBiquadCoefficients* const* in_ppCoefs1,
                                           VX::VxBiquadMemories* const* io_ppMems1,
                                           const VX::VxBiquadCoefficients* const* in_ppCoefs2,
                                           VX::VxBiquadMemories* const* io_ppMems2, VxReal32* const* in_ppMixOut,
                                           const VxRamp* in_pRamps, const VxReal32* const* in_ppPrevVolumes,
                                           const VxReal32* const* in_ppNextVolumes, const VxUInt32* in_pSegmentLengths,
                                           VxUInt32 in_uNumSegments, VxUInt32 in_uNumInputs, VxUInt32 in_uNumOutputs) {
  FilterAndMixDispatch<true>(in_ppIn, in_ppCoefs1, io_ppMems1, in_ppCoefs2, io_ppMems2, in_ppMixOut, in_pRamps,
                             in_ppPrevVolumes, in_ppNextVolumes, in_pSegmentLengths, in_uNumSegments, in_uNumInputs,
                             in_uNumOutputs);
}

}  // namespace VxMixer
