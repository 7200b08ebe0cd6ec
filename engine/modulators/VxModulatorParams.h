// The parameter records of running modulator instances: a common head, then the kind's fields
// (LFO, envelope, time) that the definition computes at each trigger and restart.
#pragma once

#include "base/VxTypes.h"
#include "dsp/VxLFO.h"

// Elapsed frame count meaning "never" (no release, no end).
constexpr VxUInt32 VX_MODULATOR_NEVER = 2147483647u;

// The head every kind's record starts with; the context fills it each frame for the engine.
struct VxModulatorParams {
  VxInt32 m_eState = 0;                           // the context's state (VxModulatorState)
  VxUInt32 m_uStartOffset = 0;                    // sample offset of the last trigger in its frame
  VxUInt32 m_uReleaseFrame = VX_MODULATOR_NEVER;  // elapsed frames at which the release or end starts
  VxUInt32 m_uElapsedFrames = 0;                  // frames since the trigger, this frame included
  VxReal32 m_fPreviousValue = 0.0f;               // the value of the previous frame
  VxUInt32 m_uBufferSize = 0;                     // per-sample output wanted this frame; 0: one value
};

struct VxLFOParams : VxModulatorParams {
  VxReal32 m_fDepth = 0.0f;  // fraction
  VxUInt32 m_uAttack = 0;    // frames for the depth to rise from 0
  VxReal32 m_fInitialPhase = 0.0f;  // degrees
  DSP::LFO::Params m_lfoParams;
  DSP::MonoLFO<DSP::Unipolar, DSP::ModulatorLFOOutputPolicy> m_lfo;
};

struct VxEnvelopeParams : VxModulatorParams {
  VxReal32 m_fStartValue = 0.0f;  // output at which the attack starts, 0 to 1
  VxUInt32 m_uAttack = 0;         // frames
  VxReal32 m_fCurve = 0.0f;       // attack curve, fraction
  VxReal32 m_fSustain = 0.0f;     // sustain level, fraction
  VxUInt32 m_uDecay = 0;          // frames
  VxUInt32 m_uRelease = 0;        // frames
};

struct VxTimeModParams : VxModulatorParams {
  VxUInt32 m_uDuration = 0;       // one pass, frames
  VxUInt32 m_uTotalDuration = 0;  // all passes, frames; VX_MODULATOR_NEVER when infinite
  VxReal32 m_fPlaybackRate = 1.0f;
  VxUInt32 m_uInitialDelay = 0;   // frames
};

namespace VxModulatorTime {
// Seconds to frames at the pipeline's core rate, rounded half away from zero and saturated into
// [0, 2147483646]: huge, negative and NaN times never reach an undefined float-to-int conversion.
VxUInt32 SecondsToFrames(VxReal64 in_fSeconds);
// Sums and products of frame counts, saturated at VX_MODULATOR_NEVER.
inline VxUInt32 SatAdd(VxUInt32 a, VxUInt32 b) {
  const VxUInt64 s = (VxUInt64)a + b;
  return s >= VX_MODULATOR_NEVER ? VX_MODULATOR_NEVER : (VxUInt32)s;
}
inline VxUInt32 SatMul(VxUInt32 a, VxUInt32 b) {
  const VxUInt64 p = (VxUInt64)a * b;
  return p >= VX_MODULATOR_NEVER ? VX_MODULATOR_NEVER : (VxUInt32)p;
}
}  // namespace VxModulatorTime
