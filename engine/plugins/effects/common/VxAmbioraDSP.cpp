/*
 * Implements the delay-based stages of a reverb and a mono mixdown. The circular buffers are
 * walked in runs that stop where the nearest offset wraps, so the inner loops need no wrap test,
 * and offsets carry over from one call to the next. Init fixes the lengths and must succeed before
 * any processing; Reset then clears the samples that Init left unset. The feedback network takes
 * its damping coefficients from the lengths its delay lines really got, so these are computed
 * after the lines are allocated.
 */
#include "plugins/effects/common/VxAmbioraDSP.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/VxAssert.h"
#include "base/VxChannelConfig.h"
#include "lower/VxAudioBuffer.h"
#include "plugins/effects/common/VxAmbioraPatterns.h"

namespace DSP {

// ---- delay line --------------------------------------------------------------------------------

VXRESULT DelayLine::Init(VX::IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uLength) {
  uDelayLineLength = in_uLength < 4 ? 4 : in_uLength;
  uCurOffset = 0;
  // Rounds the size up to a multiple of 16 bytes: 5 samples take 20 bytes, so 32 are requested.
  // The delay itself stays 5 samples.
  const size_t bytes = ((size_t)uDelayLineLength * sizeof(VxReal32) + 15) & ~(size_t)15;
  pfDelay = static_cast<VxReal32*>(in_pAllocator->Malign(bytes, 16, __FILE__, __LINE__));
  return pfDelay ? VX_Success : VX_InsufficientMemory;
}

void DelayLine::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  if (pfDelay) in_pAllocator->Free(pfDelay);
  pfDelay = nullptr;
  uDelayLineLength = 0;
  uCurOffset = 0;
}

// The offset is left where it is: with every sample zero, the starting position makes no
// difference to the output.
void DelayLine::Reset() {
  if (pfDelay) std::memset(pfDelay, 0, sizeof(VxReal32) * uDelayLineLength);
}

// Each slot gives up its old sample just before taking the new one, so a sample comes back exactly
// uDelayLineLength frames later. With length 5 and offset 3, four frames split into runs of 2 and
// 2 and leave the offset at 2.
void DelayLine::ProcessBuffer(VxReal32* io_pfBuffer, VxUInt32 in_uNumFrames) {
  VxUInt32 i = 0;
  while (i < in_uNumFrames) {
    VxUInt32 run = uDelayLineLength - uCurOffset;
    if (run > in_uNumFrames - i) run = in_uNumFrames - i;
    VxReal32* d = pfDelay + uCurOffset;
    VxReal32* io = io_pfBuffer + i;
    for (VxUInt32 j = 0; j < run; ++j) {
      const VxReal32 out = d[j];
      d[j] = io[j];
      io[j] = out;
    }
    uCurOffset += run;
    VX_ASSERT(uCurOffset <= uDelayLineLength);
    if (uCurOffset == uDelayLineLength) uCurOffset = 0;
    i += run;
  }
}

void DelayLine::ProcessBuffer(const VxReal32* in_pfIn, VxReal32* out_pfOut, VxUInt32 in_uNumFrames) {
  VxUInt32 i = 0;
  while (i < in_uNumFrames) {
    VxUInt32 run = uDelayLineLength - uCurOffset;
    if (run > in_uNumFrames - i) run = in_uNumFrames - i;
    VxReal32* d = pfDelay + uCurOffset;
    for (VxUInt32 j = 0; j < run; ++j) {
      // The input is read before the output is written, so both pointers may name the same buffer.
      const VxReal32 x = in_pfIn[i + j];
      out_pfOut[i + j] = d[j];
      d[j] = x;
    }
    uCurOffset += run;
    VX_ASSERT(uCurOffset <= uDelayLineLength);
    if (uCurOffset == uDelayLineLength) uCurOffset = 0;
    i += run;
  }
}

// ---- all-pass ----------------------------------------------------------------------------------

VXRESULT AllpassFilter::Init(VX::IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uLength, VxReal32 in_fG) {
  uDelayLineLength = in_uLength < 1 ? 1 : in_uLength;
  uCurOffset = 0;
  fG = in_fG;
  // Two floats per sample of delay: the past input and the past output lie side by side, so one
  // offset serves both.
  pfDelay = static_cast<VxReal32*>(
      in_pAllocator->Malign(sizeof(VxReal32) * 2 * (size_t)uDelayLineLength, 16, __FILE__, __LINE__));
  return pfDelay ? VX_Success : VX_InsufficientMemory;
}

void AllpassFilter::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  if (pfDelay) in_pAllocator->Free(pfDelay);
  pfDelay = nullptr;
  uDelayLineLength = 0;
  uCurOffset = 0;
}

void AllpassFilter::Reset() {
  if (pfDelay) std::memset(pfDelay, 0, sizeof(VxReal32) * 2 * uDelayLineLength);
}

void AllpassFilter::ProcessBuffer(const VxReal32* in_pfIn, VxReal32* out_pfOut, VxUInt32 in_uNumFrames) {
  const VxReal32 g = fG;
  VxUInt32 i = 0;
  while (i < in_uNumFrames) {
    VxUInt32 run = uDelayLineLength - uCurOffset;
    if (run > in_uNumFrames - i) run = in_uNumFrames - i;
    VxReal32* d = pfDelay + 2 * uCurOffset;
    for (VxUInt32 j = 0; j < run; ++j) {
      const VxReal32 x = in_pfIn[i + j];
      // The slot still holds x[n−D] and y[n−D] here; both are overwritten only after y has been
      // computed.
      const VxReal32 y = d[2 * j] + g * (x - d[2 * j + 1]);
      d[2 * j] = x;
      d[2 * j + 1] = y;
      out_pfOut[i + j] = y;
    }
    uCurOffset += run;
    VX_ASSERT(uCurOffset <= uDelayLineLength);
    if (uCurOffset == uDelayLineLength) uCurOffset = 0;
    i += run;
  }
}

void AllpassFilter::ProcessBuffer(VxReal32* io_pfBuffer, VxUInt32 in_uNumFrames) {
  // Works in place because the other overload loads each input sample before storing the output at
  // that index.
  ProcessBuffer(io_pfBuffer, io_pfBuffer, in_uNumFrames);
}

// ---- early reflections ---------------------------------------------------------------------------

namespace {

// One side's kept taps: positions in groups of four, duplicates dropped, read offsets.
VxUInt16 PlaceTaps(const VxAmbiora::TapInfo* in_pTaps, VxUInt32 in_uCount, VxReal32 in_fScale, VxReal32 in_fStart,
                   VxUInt32 in_uSampleRate, VxUInt32 in_uLength, VxReal32* out_pfGains, VxUInt16* out_puOffsets,
                   VxUInt16& out_uNextWrap) {
  VxUInt16 kept = 0;
  VxUInt32 previous = 0;
  bool bHasPrevious = false;
  VxUInt32 largest = 0;
  out_uNextWrap = 0;
  for (VxUInt32 t = 0; t < in_uCount; ++t) {
    // Times are in milliseconds, and the start is subtracted so that the earliest tap of the two
    // sides lands at position 0. At 44100 Hz, a tap 10 ms after the start falls at 441 and is
    // rounded down to 440.
    const VxReal32 fSamples = (VxReal32)in_uSampleRate * 0.001f * (in_pTaps[t].fTime * in_fScale - in_fStart);
    VxUInt32 pos = fSamples > 0.0f ? ((VxUInt32)fSamples & ~3u) : 0;
    // A position equal to the length would read the sample just written instead of the oldest one.
    // With a span of 441 samples the length is 440, so the last tap, also at 440, moves to 436.
    if (pos >= in_uLength) pos = in_uLength - 4;
    // Equal positions would share a read offset and reach the end together, while ProcessBuffer
    // wraps only one tap per side at a time. Comparing with the previous tap is enough when the
    // taps are in time order.
    if (bHasPrevious && pos == previous) continue;
    previous = pos;
    bHasPrevious = true;
    // Writing starts at 0, so reading from length − pos gives a delay of pos samples: position 440
    // in a buffer of 1000 starts at 560. Position 0 reads the current input.
    const VxUInt32 offset = pos == 0 ? 0 : in_uLength - pos;
    out_pfGains[kept] = in_pTaps[t].fGain;
    out_puOffsets[kept] = (VxUInt16)offset;
    // The tap with the largest offset is the first to reach the end of the buffer.
    if (kept == 0 || offset > largest) {
      largest = offset;
      out_uNextWrap = kept;
    }
    ++kept;
  }
  return kept;
}

}  // namespace

// Taps must be in ascending time order on each side, because the first and last entries alone set
// the start and the span. Invalid counts, null tables and oversized spans are refused before
// anything is allocated.
VXRESULT ERUnitDual::Init(VX::IVxPluginMemAlloc* in_pAllocator, VxReal32 in_fTimeScalePct,
                          const VxAmbiora::TapInfo* in_pLeft, const VxAmbiora::TapInfo* in_pRight,
                          VxUInt32 in_uLeftCount, VxUInt32 in_uRightCount, VxUInt32 in_uSampleRate) {
  if (in_uLeftCount < 1 || in_uLeftCount > kMaxTaps || in_uRightCount < 1 || in_uRightCount > kMaxTaps || !in_pLeft ||
      !in_pRight)
    return VX_Fail;
  // The scale is exponential: 100 doubles the times, 0 keeps them and −100 halves them.
  const VxReal32 scale = powf(2.0f, in_fTimeScalePct * 0.01f);
  const VxReal32 firstL = in_pLeft[0].fTime * scale, firstR = in_pRight[0].fTime * scale;
  const VxReal32 start = firstL < firstR ? firstL : firstR;
  const VxReal32 lastL = in_pLeft[in_uLeftCount - 1].fTime * scale;
  const VxReal32 lastR = in_pRight[in_uRightCount - 1].fTime * scale;
  const VxReal32 fSpan = ((lastL > lastR ? lastL : lastR) - start) * (VxReal32)in_uSampleRate * 0.001f;
  // A span that does not fit the 16-bit offsets (or is not a number) is refused.
  if (!(fSpan < 65536.0f)) return VX_Fail;
  VxUInt32 length = fSpan > 0.0f ? (VxUInt32)fSpan : 0;
  if (length < 4) length = 4;
  // With the span below 65536, the length is at most 65532, so a read offset still fits 16 bits
  // when it reaches the end of the buffer.
  length &= ~3u;
  uBufferLength = length;
  uWriteOffset = 0;
  pfBuffer = static_cast<VxReal32*>(in_pAllocator->Malign(sizeof(VxReal32) * length, 16, __FILE__, __LINE__));
  if (!pfBuffer) return VX_InsufficientMemory;
  uNumTapsLeft = PlaceTaps(in_pLeft, in_uLeftCount, scale, start, in_uSampleRate, length, fGainsLeft,
                           uReadOffsetsLeft, uNextWrapLeft);
  uNumTapsRight = PlaceTaps(in_pRight, in_uRightCount, scale, start, in_uSampleRate, length, fGainsRight,
                            uReadOffsetsRight, uNextWrapRight);
  return VX_Success;
}

void ERUnitDual::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  if (pfBuffer) in_pAllocator->Free(pfBuffer);
  pfBuffer = nullptr;
  uBufferLength = 0;
  uNumTapsLeft = uNumTapsRight = 0;
}

void ERUnitDual::Reset() {
  if (pfBuffer) std::memset(pfBuffer, 0, sizeof(VxReal32) * uBufferLength);
}

namespace {

// Sums one side's taps over in_uFrames frames read from their offsets (no wrap inside).
inline void SumTaps(const VxReal32* in_pfBuffer, const VxReal32* in_pfGains, const VxUInt16* in_puOffsets,
                    VxUInt32 in_uTaps, VxUInt32 in_uFrames, VxReal32* out_pf) {
  // The four-frame case goes through the taps once, loading each offset and gain a single time,
  // and adds in the same tap order as the general loop below.
  if (in_uFrames == 4) {
    VxReal32 s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (VxUInt32 t = 0; t < in_uTaps; ++t) {
      const VxReal32* p = in_pfBuffer + in_puOffsets[t];
      const VxReal32 g = in_pfGains[t];
      s0 += g * p[0];
      s1 += g * p[1];
      s2 += g * p[2];
      s3 += g * p[3];
    }
    out_pf[0] = s0;
    out_pf[1] = s1;
    out_pf[2] = s2;
    out_pf[3] = s3;
    return;
  }
  for (VxUInt32 f = 0; f < in_uFrames; ++f) {
    VxReal32 s = 0;
    for (VxUInt32 t = 0; t < in_uTaps; ++t) s += in_pfGains[t] * in_pfBuffer[in_puOffsets[t] + f];
    out_pf[f] = s;
  }
}

inline void AdvanceTaps(VxUInt16* io_puOffsets, VxUInt32 in_uTaps, VxUInt32 in_uBy) {
  for (VxUInt32 t = 0; t < in_uTaps; ++t) io_puOffsets[t] = (VxUInt16)(io_puOffsets[t] + in_uBy);
}

}  // namespace

// Each chunk ends at the nearest of three limits: the next tap to wrap on either side, or the
// write position. No read or write inside a chunk therefore crosses the end of the buffer.
void ERUnitDual::ProcessBuffer(const VxReal32* in_pfIn, VxReal32* out_pfLeft, VxReal32* out_pfRight,
                               VxUInt32 in_uNumFrames) {
  VX_ASSERT(in_uNumFrames > 0);
  const VxUInt32 L = uBufferLength;
  VxUInt32 done = 0;
  while (done < in_uNumFrames) {
    VxUInt32 chunk = in_uNumFrames - done;
    const VxUInt32 toWrapL = L - uReadOffsetsLeft[uNextWrapLeft];
    const VxUInt32 toWrapR = L - uReadOffsetsRight[uNextWrapRight];
    const VxUInt32 toWrapW = L - uWriteOffset;
    if (toWrapL < chunk) chunk = toWrapL;
    if (toWrapR < chunk) chunk = toWrapR;
    if (toWrapW < chunk) chunk = toWrapW;
    // Groups of four while they last; a trailing 1 to 3 frames go one step of that size, so the
    // offsets stay consistent (all advance by the same amount) whatever the frame count.
    VxUInt32 k = 0;
    while (k < chunk) {
      const VxUInt32 step = chunk - k >= 4 ? 4 : chunk - k;
      // The input goes in before the taps are summed, so a tap at position 0 hears the current
      // frames.
      std::memcpy(pfBuffer + uWriteOffset, in_pfIn + done + k, step * sizeof(VxReal32));
      uWriteOffset += step;
      SumTaps(pfBuffer, fGainsLeft, uReadOffsetsLeft, uNumTapsLeft, step, out_pfLeft + done + k);
      SumTaps(pfBuffer, fGainsRight, uReadOffsetsRight, uNumTapsRight, step, out_pfRight + done + k);
      AdvanceTaps(uReadOffsetsLeft, uNumTapsLeft, step);
      AdvanceTaps(uReadOffsetsRight, uNumTapsRight, step);
      k += step;
    }
    if (uReadOffsetsLeft[uNextWrapLeft] >= L) {
      uReadOffsetsLeft[uNextWrapLeft] = 0;
      // Offsets fall as the tap index rises, apart from a tap at position 0, which starts at
      // offset 0 and wraps last. With offsets 0, 560 and 200, the wrap order is therefore 1, 2, 0,
      // and then repeats.
      uNextWrapLeft = (VxUInt16)((uNextWrapLeft + 1) % uNumTapsLeft);
    }
    if (uReadOffsetsRight[uNextWrapRight] >= L) {
      uReadOffsetsRight[uNextWrapRight] = 0;
      uNextWrapRight = (VxUInt16)((uNextWrapRight + 1) % uNumTapsRight);
    }
    if (uWriteOffset >= L) uWriteOffset = 0;
    done += chunk;
  }
}

// ---- feedback delay network ---------------------------------------------------------------------

double ClampDampingPole(double in_dPole, double in_dGain) {
  if (!(in_dPole == in_dPole)) return 0.0;
  // For p < 0 the gain at the Nyquist frequency is g(1 − p)/(1 + p): it stays ≤ 1 while
  // p ≥ (g − 1)/(g + 1).
  double lowest = (in_dGain - 1.0) / (in_dGain + 1.0);
  if (lowest < -0.999) lowest = -0.999;
  if (in_dPole < lowest) return lowest;
  return in_dPole > 0.999 ? 0.999 : in_dPole;
}

void FDNLPFilter::ComputeFDNLPCoefs(VxReal32 in_fDecay, VxReal32 in_fRatio, VxReal32 in_fSampleRate,
                                    VxUInt32 in_uLength) {
  const double T = SafeDecayTime(in_fDecay);
  const double r = in_fRatio;
  // The exponent spreads a 60 dB loss over T seconds and gives this line its share for one pass.
  // With 4800 samples at 48000 Hz and T = 1 s, e is −0.3 and g about 0.501.
  const double e = -3.0 * (double)in_uLength / ((double)in_fSampleRate * T);
  const double g = pow(10.0, e);
  double p = 0.5756462732485116 * (1.0 - r * r) * e;
  p = ClampDampingPole(p, g);
  // Scaling by 1 − p cancels the pole's own gain at DC, b0/(1 − p), so the low-frequency gain
  // stays g whatever the damping.
  fB0 = (VxReal32)(g - p * g);
  fNegPole = (VxReal32)-p;
}

VxReal32 FDN4::ComputeMaxStableHFRatio(VxUInt32 in_uLength, VxReal32 in_fDecay, VxReal32 in_fRatio,
                                       VxReal32 in_fSampleRate) {
  const double T = SafeDecayTime(in_fDecay);
  // E times f is the pole that ComputeFDNLPCoefs would get for this length before clamping; the
  // constant here is three times the one used there.
  const double E = (double)in_uLength * -1.7269388197455346 / ((double)in_fSampleRate * T);
  const double r = in_fRatio;
  const double f = 1.0 - r * r;
  // E is negative, so this is reached only for ratios above 1. The ratio returned brings the pole
  // to 1, and ClampDampingPole then holds it at 0.999. Otherwise the square root simply gives back
  // the size of the ratio asked for.
  if (E * f > 1.0) return (VxReal32)sqrt(1.0 - 1.0 / E);
  return (VxReal32)sqrt(1.0 - f);
}

VXRESULT FDN4::Init(VX::IVxPluginMemAlloc* in_pAllocator, const VxUInt32 in_uLengths[4], VxReal32 in_fDecay,
                    VxReal32 in_fRatio, VxUInt32 in_uSampleRate) {
  for (int l = 0; l < 4; ++l) {
    const VXRESULT eResult = lines[l].Init(in_pAllocator, in_uLengths[l]);
    // Lines allocated before the failure stay allocated, so the owner still has to call Term.
    if (eResult != VX_Success) return eResult;
  }
  ChangeDecay(in_fDecay, in_fRatio, in_uSampleRate);
  return VX_Success;
}

void FDN4::Term(VX::IVxPluginMemAlloc* in_pAllocator) {
  for (int l = 0; l < 4; ++l) lines[l].Term(in_pAllocator);
}

void FDN4::Reset() {
  for (int l = 0; l < 4; ++l) {
    lines[l].Reset();
    // The filter memory goes with the line contents; otherwise the old tail would feed back into
    // the cleared lines.
    filters[l].fState = 0.0f;
  }
}

void FDN4::ChangeDecay(VxReal32 in_fDecay, VxReal32 in_fRatio, VxUInt32 in_uSampleRate) {
  const VxReal32 sr = (VxReal32)in_uSampleRate;
  const VxReal32 ratio = ComputeMaxStableHFRatio(lines[3].uDelayLineLength, in_fDecay, in_fRatio, sr);
  for (int l = 0; l < 4; ++l) filters[l].ComputeFDNLPCoefs(in_fDecay, ratio, sr, lines[l].uDelayLineLength);
}

// ---- prime lengths ------------------------------------------------------------------------------

namespace DelayLengths {

int VxDelayQSortCompareFloat(const void* in_pA, const void* in_pB) {
  const VxReal32 d = *static_cast<const VxReal32*>(in_pA) - *static_cast<const VxReal32*>(in_pB);
  return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

// Even values move up to the next odd one, then candidates go up in twos. From 48, it rejects 49
// (7 × 7) and 51 (3 × 17) and stops at 53; if the previous length was 53, it goes on to 59. An
// input of 0 gives 1, which passes because no divisor is tried.
void MakePrimeNumber(VxUInt32& io_uValue, VxUInt32 in_uPrevious) {
  VxUInt32 v = io_uValue;
  if ((v & 1u) == 0) ++v;
  for (;;) {
    const VxInt32 s = (VxInt32)sqrt((double)v);
    bool bPrime = true;
    for (VxInt32 d = 3; d <= s; d += 2)
      if (v % (VxUInt32)d == 0) {
        bPrime = false;
        break;
      }
    if (bPrime && v != in_uPrevious) break;
    v += 2;
  }
  io_uValue = v;
}

void ComputePrimeDelayLengths(const VxReal32* in_pfTimesMs, VxUInt32 in_uSampleRate, VxUInt32 in_uCount,
                              VxUInt32* out_puLengths) {
  const VxReal32 perMs = (VxReal32)in_uSampleRate * 0.001f;
  for (VxUInt32 i = 0; i < in_uCount; ++i) {
    const VxReal32 f = perMs * in_pfTimesMs[i];
    // The range is checked before the conversion, so negative times and NaN become 0 and huge ones
    // stop at 4000000000. At 48000 Hz, 10 ms gives 480, which then becomes 487.
    out_puLengths[i] = f > 0.0f ? (f < 4.0e9f ? (VxUInt32)f : 4000000000u) : 0;
    MakePrimeNumber(out_puLengths[i], i == 0 ? 0 : out_puLengths[i - 1]);
  }
}

}  // namespace DelayLengths

// ---- mixdown ------------------------------------------------------------------------------------

void ConstantPowerChannelMixdown(VxAudioBuffer* in_pBuffer, VxUInt32 in_uNumFrames, VxUInt32 in_uOffset,
                                 VxReal32* out_pfOut, VxReal32 in_fCenterGain, VxReal32 in_fLfeGain) {
  const VxChannelConfig config = in_pBuffer->channelConfig;
  const VxUInt32 uChannels = config.uNumChannels;
  std::memset(out_pfOut, 0, sizeof(VxReal32) * in_uNumFrames);
  if (config.eConfigType == VX_ChannelConfigType_Ambisonic) {
    VX_ASSERT(0 < uChannels);
    if (uChannels == 0) return;
    // Channel 0 is copied at full level; the centre and LFE gains play no part here.
    std::memcpy(out_pfOut, in_pBuffer->GetChannel(0) + in_uOffset, sizeof(VxReal32) * in_uNumFrames);
    return;
  }
  auto accumulate = [&](VxUInt32 in_c, VxReal32 in_fWeight) {
    const VxReal32* p = in_pBuffer->GetChannel(in_c) + in_uOffset;
    for (VxUInt32 i = 0; i < in_uNumFrames; ++i) out_pfOut[i] += p[i] * in_fWeight;
  };
  if (config.eConfigType != VX_ChannelConfigType_Standard) {
    if (uChannels == 0) return;
    // Equal weights whose squares add up to 1: four channels get 0.5 each.
    const VxReal32 w = 1.0f / sqrtf((VxReal32)uChannels);
    for (VxUInt32 c = 0; c < uChannels; ++c) accumulate(c, w);
    return;
  }
  const VxUInt32 mask = config.uChannelMask;
  if (mask == 0 || uChannels == 0) return;
  const VxReal32 c = in_fCenterGain < 1.0f ? in_fCenterGain : 1.0f;
  const VxReal32 l = in_fLfeGain < 1.0f ? in_fLfeGain : 1.0f;
  const VxUInt32 counted = VX_SPEAKER_FRONT_LEFT | VX_SPEAKER_FRONT_RIGHT | VX_SPEAKER_SIDE_LEFT |
                           VX_SPEAKER_SIDE_RIGHT | VX_SPEAKER_BACK_LEFT | VX_SPEAKER_BACK_RIGHT;
  const VxUInt32 k = (VxUInt32)__builtin_popcount(mask & counted);
  const bool bCenter = (mask & VX_SPEAKER_FRONT_CENTER) != 0;
  const bool bLfe = (mask & VX_SPEAKER_LOW_FREQUENCY) != 0;
  // Sums the squares of the relative weights. Four main speakers, a centre at 0.7071 and an LFE at
  // 0 give 4.5, so the main speakers get about 0.471 and the centre 0.333.
  const VxReal32 sum = (VxReal32)k + (bCenter ? c * c : 0.0f) + (bLfe ? l * l : 0.0f);
  // A centre-only layout with zero centre gain ends here, leaving the cleared output silent
  // instead of dividing by zero.
  if (!(sum > 0.0f)) return;
  const VxReal32 norm = 1.0f / sqrtf(sum);
  // Channels lie in mask-bit order with the LFE last.
  VxUInt32 ch = 0;
  // The shift turns bit to 0 after the top bit, which ends the loop; the channel test stops it
  // earlier when the mask names more speakers than there are channels.
  for (VxUInt32 bit = 1; bit && ch < uChannels; bit <<= 1) {
    if (!(mask & bit) || bit == VX_SPEAKER_LOW_FREQUENCY) continue;
    accumulate(ch++, bit == VX_SPEAKER_FRONT_CENTER ? norm * c : norm);
  }
  // Skipped when the other speakers have already used up the channels, so the last one is not
  // added twice.
  if (bLfe && ch < uChannels) accumulate(uChannels - 1, norm * l);
}

}  // namespace DSP
