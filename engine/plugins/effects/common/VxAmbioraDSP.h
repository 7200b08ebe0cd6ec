// The room reverb's building blocks: a plain delay line, a Schroeder all-pass, a dual multi-tap
// early-reflection unit, a four-line feedback delay network with frequency-dependent decay, the
// rule that turns delay times into distinct prime sample counts, and a constant-power mixdown of
// any layout to mono. Each unit is zeroed by its owner, allocates through the plug-in allocator in
// Init only, is cleared by Reset and frees in Term (a second Term does nothing). Processing never
// allocates or locks; one owner, audio thread.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "bus/IVxPluginMemAlloc.h"

struct VxAudioBuffer;

namespace VxAmbiora {
struct TapInfo;
}

namespace DSP {

// A delay of exactly uDelayLineLength samples (at least 4 once initialised; 0 means absent).
struct DelayLine {
  // Allocates (the buffer is left uncleared: Reset clears it). VX_InsufficientMemory leaves the
  // length set and no buffer.
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uLength);
  void Term(VX::IVxPluginMemAlloc* in_pAllocator);
  void Reset();
  void ProcessBuffer(VxReal32* io_pfBuffer, VxUInt32 in_uNumFrames);
  void ProcessBuffer(const VxReal32* in_pfIn, VxReal32* out_pfOut, VxUInt32 in_uNumFrames);

  VxReal32* pfDelay = nullptr;  // owned
  VxUInt32 uDelayLineLength = 0;
  VxUInt32 uCurOffset = 0;
};

// y[n] = g·x[n] + x[n−D] − g·y[n−D], D the length (at least 1).
struct AllpassFilter {
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VxUInt32 in_uLength, VxReal32 in_fG);
  void Term(VX::IVxPluginMemAlloc* in_pAllocator);
  void Reset();
  void SetGain(VxReal32 in_fG) { fG = in_fG; }
  void ProcessBuffer(VxReal32* io_pfBuffer, VxUInt32 in_uNumFrames);
  void ProcessBuffer(const VxReal32* in_pfIn, VxReal32* out_pfOut, VxUInt32 in_uNumFrames);

  VxReal32* pfDelay = nullptr;  // owned: (input, output) pairs
  VxUInt32 uDelayLineLength = 0;
  VxUInt32 uCurOffset = 0;
  VxReal32 fG = 0.0f;
};

// Two multi-tap outputs over one shared delay buffer: up to 64 taps a side, tap positions in
// groups of four samples (taps falling into one group collapse to the first of them).
struct ERUnitDual {
  static constexpr VxUInt32 kMaxTaps = 64;
  // VX_Fail for a side with no taps or more than 64, or a span of 65536 samples or more after
  // scaling; VX_InsufficientMemory when the buffer cannot be had. Allocates.
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, VxReal32 in_fTimeScalePct, const VxAmbiora::TapInfo* in_pLeft,
                const VxAmbiora::TapInfo* in_pRight, VxUInt32 in_uLeftCount, VxUInt32 in_uRightCount,
                VxUInt32 in_uSampleRate);
  void Term(VX::IVxPluginMemAlloc* in_pAllocator);
  void Reset();
  // Any frame count; whole groups of four frames go four at a time.
  void ProcessBuffer(const VxReal32* in_pfIn, VxReal32* out_pfLeft, VxReal32* out_pfRight, VxUInt32 in_uNumFrames);

  VxReal32* pfBuffer = nullptr;  // owned
  VxUInt32 uBufferLength = 0;
  VxUInt32 uWriteOffset = 0;
  VxReal32 fGainsLeft[kMaxTaps] = {};
  VxReal32 fGainsRight[kMaxTaps] = {};
  VxUInt16 uReadOffsetsLeft[kMaxTaps] = {};
  VxUInt16 uReadOffsetsRight[kMaxTaps] = {};
  VxUInt16 uNextWrapLeft = 0, uNextWrapRight = 0;
  VxUInt16 uNumTapsLeft = 0, uNumTapsRight = 0;
};

// The damping filter that ends each network line: y = b0·x + p·y[n−1].
struct FDNLPFilter {
  // Coefficients for a 60 dB decay in in_fDecay seconds at low frequencies and in_fDecay / ratio
  // at high ones, for a line of in_uLength samples. A decay below 1 ms (NaN included) counts as
  // 1 ms; the pole stays within ±0.999 and never lets the line gain more than 1 at any frequency.
  void ComputeFDNLPCoefs(VxReal32 in_fDecay, VxReal32 in_fRatio, VxReal32 in_fSampleRate, VxUInt32 in_uLength);
  VxReal32 fState = 0.0f;
  VxReal32 fB0 = 0.0f;
  VxReal32 fNegPole = 0.0f;  // −p
};

struct SingleOutput {
  static constexpr int kOutputs = 1;
};
struct DualOutput {
  static constexpr int kOutputs = 2;
};
struct TripleOutput {
  static constexpr int kOutputs = 3;
};

// Four damped lines fed back through an orthogonal matrix (a cyclic shift minus half the
// all-ones matrix), the same input added to every line; up to three decorrelated sign-sum
// outputs accumulated into the caller's buffers.
struct FDN4 {
  VXRESULT Init(VX::IVxPluginMemAlloc* in_pAllocator, const VxUInt32 in_uLengths[4], VxReal32 in_fDecay,
                VxReal32 in_fRatio, VxUInt32 in_uSampleRate);
  void Term(VX::IVxPluginMemAlloc* in_pAllocator);
  void Reset();
  void ChangeDecay(VxReal32 in_fDecay, VxReal32 in_fRatio, VxUInt32 in_uSampleRate);
  // The ratio limited so that the longest line's pole stays below 1.
  static VxReal32 ComputeMaxStableHFRatio(VxUInt32 in_uLength, VxReal32 in_fDecay, VxReal32 in_fRatio,
                                          VxReal32 in_fSampleRate);

  void ProcessBufferAccum(const VxReal32* in_pfIn, VxReal32* io_pfOut1, VxUInt32 in_uNumFrames) {
    VxReal32* outs[3] = {io_pfOut1, nullptr, nullptr};
    GenericProcessBuffer<SingleOutput>(in_pfIn, in_uNumFrames, outs);
  }
  void ProcessBufferAccum(const VxReal32* in_pfIn, VxReal32* io_pfOut1, VxReal32* io_pfOut2, VxUInt32 in_uNumFrames) {
    VxReal32* outs[3] = {io_pfOut1, io_pfOut2, nullptr};
    GenericProcessBuffer<DualOutput>(in_pfIn, in_uNumFrames, outs);
  }
  void ProcessBufferAccum(const VxReal32* in_pfIn, VxReal32* io_pfOut1, VxReal32* io_pfOut2, VxReal32* io_pfOut3,
                          VxUInt32 in_uNumFrames) {
    VxReal32* outs[3] = {io_pfOut1, io_pfOut2, io_pfOut3};
    GenericProcessBuffer<TripleOutput>(in_pfIn, in_uNumFrames, outs);
  }
  template <class Kind>
  void GenericProcessBuffer(const VxReal32* in_pfIn, VxUInt32 in_uNumFrames, VxReal32* const io_ppOut[3]);

  DelayLine lines[4];
  FDNLPFilter filters[4];
};

namespace DelayLengths {
// −1, 1 or 0 by the sign of a − b (the standard sort's order of floats).
int VxDelayQSortCompareFloat(const void* in_pA, const void* in_pB);
// The next odd number from io_uValue on that has no odd divisor from 3 to its square root and
// differs from in_uPrevious.
void MakePrimeNumber(VxUInt32& io_uValue, VxUInt32 in_uPrevious);
// Sample counts of increasing times (sort them first), each made prime and distinct from the one
// before.
void ComputePrimeDelayLengths(const VxReal32* in_pfTimesMs, VxUInt32 in_uSampleRate, VxUInt32 in_uCount,
                              VxUInt32* out_puLengths);
}  // namespace DelayLengths

// The buffer's channels from frame in_uOffset mixed to one: ambisonic → W; anonymous → the sum
// over √count; standard → constant power over the main speakers, the centre and the LFE weighted
// by their gains (each at most 1). Any frame count.
void ConstantPowerChannelMixdown(VxAudioBuffer* in_pBuffer, VxUInt32 in_uNumFrames, VxUInt32 in_uOffset,
                                 VxReal32* out_pfOut, VxReal32 in_fCenterGain, VxReal32 in_fLfeGain);

// The pole a damping filter may take for a line of DC gain in_dGain: within ±0.999, and not so
// negative that high frequencies gain more than 1 a pass (g(1 − p)/(1 + p) ≤ 1). NaN gives 0.
double ClampDampingPole(double in_dPole, double in_dGain);

// A decay time as the networks use it: below 1 ms, or NaN, is 1 ms.
inline VxReal32 SafeDecayTime(VxReal32 in_fSeconds) { return in_fSeconds >= 0.001f ? in_fSeconds : 0.001f; }

// ---------------------------------------------------------------------------------------------
template <class Kind>
void FDN4::GenericProcessBuffer(const VxReal32* in_pfIn, VxUInt32 in_uNumFrames, VxReal32* const io_ppOut[3]) {
  VxReal32* const o1 = io_ppOut[0];
  VxReal32* const o2 = io_ppOut[1];
  VxReal32* const o3 = io_ppOut[2];
  VxReal32 y0 = filters[0].fState, y1 = filters[1].fState, y2 = filters[2].fState, y3 = filters[3].fState;
  const VxReal32 b0 = filters[0].fB0, b1 = filters[1].fB0, b2 = filters[2].fB0, b3 = filters[3].fB0;
  const VxReal32 p0 = -filters[0].fNegPole, p1 = -filters[1].fNegPole, p2 = -filters[2].fNegPole,
                 p3 = -filters[3].fNegPole;
  VxUInt32 i = 0;
  while (i < in_uNumFrames) {
    // A run ends where the first of the four offsets wraps.
    VxUInt32 run = in_uNumFrames - i;
    for (int l = 0; l < 4; ++l) {
      const VxUInt32 left = lines[l].uDelayLineLength - lines[l].uCurOffset;
      if (left < run) run = left;
    }
    VxReal32* d0 = lines[0].pfDelay + lines[0].uCurOffset;
    VxReal32* d1 = lines[1].pfDelay + lines[1].uCurOffset;
    VxReal32* d2 = lines[2].pfDelay + lines[2].uCurOffset;
    VxReal32* d3 = lines[3].pfDelay + lines[3].uCurOffset;
    const VxReal32* in = in_pfIn + i;
    for (VxUInt32 j = 0; j < run; ++j) {
      y0 = b0 * d0[j] + p0 * y0;
      y1 = b1 * d1[j] + p1 * y1;
      y2 = b2 * d2[j] + p2 * y2;
      y3 = b3 * d3[j] + p3 * y3;
      const VxReal32 a = y0 + y2, b = y1 + y3;
      o1[i + j] += a - b;
      if (Kind::kOutputs >= 2) o2[i + j] += (y0 + y1) - (y2 + y3);
      if (Kind::kOutputs >= 3) o3[i + j] += (y0 + y3) - (y1 + y2);
      const VxReal32 u = in[j] - 0.5f * (a + b);
      d0[j] = u + y1;
      d1[j] = u + y2;
      d2[j] = u + y3;
      d3[j] = u + y0;
    }
    for (int l = 0; l < 4; ++l) {
      lines[l].uCurOffset += run;
      if (lines[l].uCurOffset >= lines[l].uDelayLineLength) lines[l].uCurOffset = 0;
    }
    i += run;
  }
  filters[0].fState = y0;
  filters[1].fState = y1;
  filters[2].fState = y2;
  filters[3].fState = y3;
}

}  // namespace DSP
