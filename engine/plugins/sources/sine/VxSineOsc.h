// A sine oscillator without a table: an odd seventh-order polynomial of the phase in [−π, π),
// four samples per step on the engine's vector layer, with a gain ramp over the block. Its
// harmonics stay below −54 dB. Plain value; nothing here allocates or locks.
#pragma once

#include "base/VxAssert.h"
#include "base/VxTypes.h"
#include "dsp/VxSimd.h"

namespace VX {
namespace DSP {

class VxSineOsc {
 public:
  static constexpr VxReal32 kTwoPi = 6.2831855f;
  static constexpr VxReal32 kPiBelow = 3.1415925f;  // the f32 just below π

  void Setup(VxReal32 in_fSampleRate) {
    m_fPhase = 0.0f;
    m_fSampleRate = in_fSampleRate;
  }
  // in_fFrequency is limited to [0, rate/2] by the caller.
  void SetFrequency(VxReal32 in_fFrequency) {
    VX_ASSERT(in_fFrequency >= 0.f && in_fFrequency <= m_fSampleRate * 0.5f);
    m_fPhaseInc = m_fSampleRate > 0.0f ? in_fFrequency * kTwoPi / m_fSampleRate : 0.0f;
  }
  VxReal32 Phase() const { return m_fPhase; }
  VxReal32 PhaseIncrement() const { return m_fPhaseInc; }

  // in_uNumFrames samples (a multiple of 4) into out_pSamples, gain ramped from in_fGainStart
  // to in_fGainEnd.
  void Process(VxReal32* out_pSamples, VxUInt32 in_uNumFrames, VxReal32 in_fGainStart, VxReal32 in_fGainEnd) {
    using namespace VXSIMD;
    VX_ASSERT(in_uNumFrames % 4 == 0);
    const VxUInt32 uFrames = in_uNumFrames & ~3u;
    const VxReal32 inc = m_fPhaseInc;
    VxReal32 p0 = m_fPhase, p1 = Wrap(p0 + inc), p2 = Wrap(p1 + inc), p3 = Wrap(p2 + inc);
    VxReal32 fStep = 4.0f * inc;
    if (fStep >= kTwoPi) fStep -= kTwoPi;
    V4F32 phase = Set(p0, p1, p2, p3);
    const V4F32 step = Splat(fStep), piBelow = Splat(kPiBelow), twoPi = Splat(kTwoPi);
    const V4F32 c3 = Splat(-0.16652186f), c5 = Splat(0.0081999134f), c7 = Splat(-0.00016147594f);
    const bool bRamp = in_fGainStart != in_fGainEnd;
    const bool bScale = bRamp || in_fGainStart != 1.0f;
    const VxReal32 fGainStep = bRamp && uFrames ? (in_fGainEnd - in_fGainStart) / (VxReal32)uFrames : 0.0f;
    V4F32 gain = Set(in_fGainStart, in_fGainStart + fGainStep, in_fGainStart + 2.0f * fGainStep,
                     in_fGainStart + 3.0f * fGainStep);
    const V4F32 gainStep = Splat(4.0f * fGainStep);
    for (VxUInt32 i = 0; i < uFrames; i += 4) {
      const V4F32 x2 = Mul(phase, phase);
      const V4F32 x3 = Mul(x2, phase), x5 = Mul(x3, x2), x7 = Mul(x5, x2);
      V4F32 y = MAdd(c7, x7, MAdd(c5, x5, MAdd(c3, x3, phase)));
      if (bScale) {
        y = Mul(y, gain);
        gain = Add(gain, gainStep);
      }
      Store(out_pSamples + i, y);
      phase = Add(phase, step);
      phase = Select(CmpGe(phase, piBelow), Sub(phase, twoPi), phase);
    }
    m_fPhase = Lane(phase, 0);
  }

  // A phase one step on: at or past the f32 below π it comes back by a whole turn.
  static VxReal32 Wrap(VxReal32 in_fPhase) { return in_fPhase >= kPiBelow ? in_fPhase - kTwoPi : in_fPhase; }

 private:
  VxReal32 m_fPhase = 0.0f;      // radians, in [−π, π)
  VxReal32 m_fPhaseInc = 0.0f;   // radians per sample
  VxReal32 m_fSampleRate = 0.0f;
};

}  // namespace DSP
}  // namespace VX
