/*
 * Runs a left and right pair of circular delay lines one block at a time. Init sizes and allocates
 * the lines and the filter, and Reset has to follow before the first block because the lines start
 * uncleared. ProcessBuffer reads the delayed samples, mixes them into the inputs, filters the mix
 * and stores it over the samples just read. A whole block is read before any of it is written, so
 * a block may not be longer than either line.
 */
#include "plugins/effects/stereodelay/VxStereoDelayLine.h"

#include <cstring>

#include "plugins/effects/common/VxModFxParamUtils.h"

namespace VX {
namespace DSP {

VXRESULT CStereoDelayLine::Init(IVxPluginMemAlloc* in_pAllocator, const VxReal32 in_fDelayTimes[2],
                                VxUInt32 in_uSampleRate, VxUInt32 in_uMinFrames) {
  VX_ASSERT(in_fDelayTimes[0] >= 0.f && in_fDelayTimes[1] >= 0.f);
  m_uSampleRate = in_uSampleRate;
  // Makes the next filtered block design the coefficients even if the caller reports no change.
  m_bCoefsValid = false;
  for (int side = 0; side < 2; ++side) {
    // 0.5 s at 48000 Hz gives 24000 frames; a fraction of a frame is dropped.
    VxUInt32 uLength = VX::FX::TruncToU32(in_fDelayTimes[side] * (VxReal32)in_uSampleRate);
    // With in_uMinFrames at least the largest block, even a delay of 0 leaves a line that
    // ProcessBuffer accepts.
    if (uLength < in_uMinFrames) uLength = in_uMinFrames;
    if (uLength < 4) uLength = 4;
    if (m_lines[side].Init(in_pAllocator, uLength, 1, true) != VX_Success) {
      Term(in_pAllocator);  // never half a pair
      return VX_InsufficientMemory;
    }
  }
  if (m_filter.Init(in_pAllocator, 2, false) != VX_Success) {
    Term(in_pAllocator);
    return VX_InsufficientMemory;
  }
  return VX_Success;
}

void CStereoDelayLine::Reset() {
  m_lines[0].Reset();
  m_lines[1].Reset();
  m_filter.Reset();
}

void CStereoDelayLine::Term(IVxPluginMemAlloc* in_pAllocator) {
  m_lines[0].Term(in_pAllocator);
  m_lines[1].Term(in_pAllocator);
  m_filter.Term(in_pAllocator);
}

void CStereoDelayLine::ProcessBuffer(VxReal32* io_ppInput[2], VxReal32* out_ppOutput[2], VxUInt32 in_uFrames,
                                     const VxStereoDelayChannelParams in_prev[2],
                                     const VxStereoDelayChannelParams in_cur[2],
                                     const VxStereoDelayFilterParams& in_filter, bool in_bFilterChanged) {
  // The early returns leave the output buffers unwritten, so the caller must not expect silence in
  // them.
  if (!IsReady() || in_uFrames == 0) return;
  const VxUInt32 uLenL = m_lines[0].GetDelayLength(), uLenR = m_lines[1].GetDelayLength();
  VX_ASSERT(in_uFrames <= uLenL && in_uFrames <= uLenR);
  if (in_uFrames > uLenL || in_uFrames > uLenR) return;
  VxReal32* pLineL = m_lines[0].GetChannel(0);
  VxReal32* pLineR = m_lines[1].GetChannel(0);
  VxReal32* pInL = io_ppInput[0];
  VxReal32* pInR = io_ppInput[1];
  VxReal32* pOutL = out_ppOutput[0];
  VxReal32* pOutR = out_ppOutput[1];
  const VxReal32 fInv = 1.0f / (VxReal32)in_uFrames;
  // Each gain starts at the previous value and ends one step short of the current one: 0.2 to 0.6
  // over 4 frames gives 0.2, 0.3, 0.4, 0.5. The next block then starts at 0.6.
  const VxReal32 fL0 = in_prev[0].fFeedback, dFL = (in_cur[0].fFeedback - fL0) * fInv;
  const VxReal32 cL0 = in_prev[0].fCrossFeed, dCL = (in_cur[0].fCrossFeed - cL0) * fInv;
  const VxReal32 fR0 = in_prev[1].fFeedback, dFR = (in_cur[1].fFeedback - fR0) * fInv;
  const VxReal32 cR0 = in_prev[1].fCrossFeed, dCR = (in_cur[1].fCrossFeed - cR0) * fInv;

  // Read both lines at their write positions (each line delays by exactly its length).
  VxUInt32 pL = m_lines[0].GetWritePos(), pR = m_lines[1].GetWritePos();
  for (VxUInt32 i = 0; i < in_uFrames; ++i) {
    const VxReal32 t = (VxReal32)i;
    const VxReal32 yL = pLineL[pL], yR = pLineR[pR];
    // Outputs are stored before the inputs are read, so the two sets of buffers must not overlap.
    pOutL[i] = yL;
    pOutR[i] = yR;
    const VxReal32 xL = pInL[i], xR = pInR[i];
    pInL[i] = xL + yL * (fL0 + dFL * t) + yR * (cR0 + dCR * t);
    pInR[i] = xR + yL * (cL0 + dCL * t) + yR * (fR0 + dFR * t);
    // The lines may differ in length, so each position wraps on its own.
    if (++pL == uLenL) pL = 0;
    if (++pR == uLenR) pR = 0;
  }

  if (in_filter.eFilterType != 0) {
    // A change reported while the type is 0 is not remembered here, so switching the filter on
    // must be reported as a change too.
    if (in_bFilterChanged || !m_bCoefsValid) {
      // A design from values out of range is the identity section (see ComputeBiquadDesign).
      m_filter.ComputeCoefs(in_filter.eFilterType - 1, (VxReal32)m_uSampleRate, in_filter.fFilterFrequency,
                            in_filter.fFilterGain, in_filter.fFilterQFactor);
      m_bCoefsValid = true;
    }
    ::DSP::SIMD::InPlaceBuffer buffers[2];
    buffers[0].SetPtr(pInL);
    buffers[1].SetPtr(pInR);
    // Exactly in_uFrames frames (the bank's whole-buffer form pads to a multiple of 4).
    ::DSP::SIMD::ProcessBufferStereo_(buffers, in_uFrames, m_filter.m_coefs, m_filter.m_memories);
  }

  // Write what enters the lines where they were read, wrapping at each line's end.
  for (int side = 0; side < 2; ++side) {
    VxReal32* pLine = side == 0 ? pLineL : pLineR;
    const VxReal32* pIn = side == 0 ? pInL : pInR;
    const VxUInt32 uLen = m_lines[side].GetDelayLength();
    VxUInt32 p = m_lines[side].GetWritePos();
    // With length 8, position 6 and 4 frames, 2 go to the end and 2 to the start, and the position
    // becomes 2. Without a wrap the second copy is empty.
    const VxUInt32 uFirst = uLen - p < in_uFrames ? uLen - p : in_uFrames;
    std::memcpy(pLine + p, pIn, sizeof(VxReal32) * uFirst);
    std::memcpy(pLine, pIn + uFirst, sizeof(VxReal32) * (in_uFrames - uFirst));
    p += in_uFrames;
    // One subtraction is enough, because the block is no longer than the line.
    if (p >= uLen) p -= uLen;
    m_lines[side].SetWritePos(p);
  }
}

}  // namespace DSP
}  // namespace VX
