/*
 * Converts a voice's sample rate and pitch by stepping a 16.16 read position through its input,
 * using a kernel picked by pitch mode and sample layout. The kernel table must be filled first.
 * Init then sets storage, rate ratio and kernel column, and SetPitch sets the step and the mode
 * that picks the table row. Execute runs kernels until the input is used up or the output is full,
 * while the deferred and gather paths serve 16-bit mono and stereo outside a pitch ramp. All paths
 * share one pitch state, so position and last samples carry from buffer to buffer.
 */
#include "dsp/VxResampler.h"

#include <cmath>
#include <cstring>

#include "base/VxAssert.h"
#include "dsp/VxDspKernelsCommon.h"
#include "lower/VxLEngine.h"
#include "lower/VxPipelineBufferBase.h"
#include "memory/VxMemoryMgr.h"

// Rows are pitch modes and columns are kernel indices 0 to 5. Entries stay null until
// InitDSPFunctTable runs, and Execute fails on a null entry.
VxPitchDSPFunc CVxResampler::PitchDSPFuncTable[3][6] = {};

void CVxResampler::InitDSPFunctTable() { VX::DspSimd::FillPitchTable(PitchDSPFuncTable); }

namespace {
// The buffer's samples converted by in_pfConvert into a new block of its format, which replaces
// the old one.
VXRESULT SwapOutput(VxPipelineBufferBase* io_pBuffer, void (*in_pfConvert)(const VxAudioBuffer*, VxAudioBuffer*)) {
  VxPipelineBufferBase fresh;
  const VXRESULT e = fresh.CopyBufferFormatInNewBuffer(*io_pBuffer);
  // A failed allocation leaves before the conversion and the release, so the caller's buffer keeps
  // its old block.
  if (e != VX_Success) return e;
  in_pfConvert(io_pBuffer, &fresh);
  // The release comes after the conversion, which still reads the old samples, and before pData is
  // overwritten, since the old block could not be reached afterwards.
  io_pBuffer->ReleaseCachedBuffer();
  io_pBuffer->pData = fresh.pData;
  io_pBuffer->uMaxFrames = fresh.uMaxFrames;
  io_pBuffer->uValidFrames = fresh.uValidFrames;
  return VX_Success;
}
}  // namespace

VXRESULT CVxResampler::DeinterleaveAndSwapOutput(VxPipelineBufferBase* io_pBuffer) {
  return SwapOutput(io_pBuffer, &VX::DspSimd::Deinterleave_Native_NChan);
}

VXRESULT CVxResampler::InterleaveAndSwapOutput(VxPipelineBufferBase* io_pBuffer) {
  return SwapOutput(io_pBuffer, &VX::DspSimd::Interleave_Native_NChan);
}

CVxResampler::CVxResampler()
    : m_ePitchMode(PitchMode_Bypass),
      m_fRateRatio(1.0f),
      m_fPitchCents(0.0f),
      m_uDSPFunctionIndex(VX_RESAMPLER_NO_KERNEL),
      m_uNumChannels(0),
      m_bPitchUnset(true) {
  std::memset(&m_InternalPitchState, 0, sizeof(m_InternalPitchState));
  // Both pointers refer into this very object until Init needs more than eight channels, so a
  // bytewise copy of a resampler would point at the original's arrays.
  m_InternalPitchState.iLastValue = m_InternalPitchState.aInlineLastValues;
  m_InternalPitchState.pChannelMap = m_InternalPitchState.aInlineChannelMap;
  // Reading starts on the first input frame, not on the zeroed last value, so a new voice does not
  // open with an interpolation up from silence.
  m_InternalPitchState.uIndexFP = VX_FPMUL;
  m_InternalPitchState.bHeapStorage = false;
}

// Frees heap blocks if there are any and goes back to the inline arrays. Clearing the flag makes a
// repeated call harmless, so both Init and Term can call it freely.
void CVxResampler::ReleaseStorage() {
  VxInternalPitchState& s = m_InternalPitchState;
  if (s.bHeapStorage) {
    VxFree(VxMemID_Processing, s.iLastValue);
    VxFree(VxMemID_Processing, s.pChannelMap);
  }
  s.bHeapStorage = false;
  s.iLastValue = s.aInlineLastValues;
  s.pChannelMap = s.aInlineChannelMap;
}

VXRESULT CVxResampler::Init(const VxAudioFormat& in_format, VxUInt32 in_uSampleRate) {
  VxInternalPitchState& s = m_InternalPitchState;
  ReleaseStorage();  // a second Init must not leak the first one's blocks
  const VxUInt32 uNum = in_format.GetNumChannels();
  if (uNum <= VX_RESAMPLER_INLINE_CHANNELS) {
    std::memset(s.aInlineLastValues, 0, sizeof(s.aInlineLastValues));
  } else {
    VxResamplerLastValue* pLast = static_cast<VxResamplerLastValue*>(
        VxAllocAligned(VxMemID_Processing, (size_t)uNum * sizeof(VxResamplerLastValue), 16));
    // The map is allocated only when the first block succeeded, and neither pointer is stored
    // until both exist. A failure therefore leaves the state on the inline arrays with nothing to
    // free.
    VxUInt8* pMap = pLast ? static_cast<VxUInt8*>(VxAlloc(VxMemID_Processing, uNum)) : nullptr;
    if (!pLast || !pMap) {
      if (pLast) VxFree(VxMemID_Processing, pLast);
      return VX_Fail;
    }
    std::memset(pLast, 0, (size_t)uNum * sizeof(VxResamplerLastValue));
    std::memset(pMap, 0, uNum);
    s.iLastValue = pLast;
    s.pChannelMap = pMap;
    s.bHeapStorage = true;
  }
  // Ramp units per output frame. The engine passes the core rate (1); a rate above it would give
  // 0, a ramp that never moves and a voice that never produces: at least 1.
  VxUInt32 uInc = in_uSampleRate ? VxAudioLibSettings::g_pipelineCoreFrequency / in_uSampleRate : 1u;
  // For example, a core rate of 48000 over an output rate of 24000 gives 2, so a full ramp of 1024
  // units lasts 512 output frames.
  s.uRampInc = uInc ? uInc : 1u;
  m_fRateRatio = in_uSampleRate ? (VxReal32)in_format.uSampleRate / (VxReal32)in_uSampleRate : 1.0f;
  // The channel count is set before the next two calls because both read it: one to choose the
  // kernel column, the other to bound its writes into the map.
  m_uNumChannels = (VxUInt8)uNum;
  m_uDSPFunctionIndex = GetDSPFunctionIndex(in_format);
  SetChannelMapping(in_format.channelConfig,
                    in_format.GetBitsPerSample() == 32 ? &VxPipelineChannelMappingFunc : &VxWaveChannelMappingFunc);
  // A format without a kernel fails only here, with the storage already set up; Term or the next
  // Init releases it.
  return m_uDSPFunctionIndex < 6 ? VX_Success : VX_Fail;
}

void CVxResampler::Term() {
  ReleaseStorage();
  ResetOffsets();
}

void CVxResampler::SetChannelMapping(VxChannelConfig in_config, VxChannelMappingFunc in_pFunc) {
  VX_ASSERT(in_pFunc != nullptr);
  if (!in_pFunc) return;
  // The smaller count bounds the loop, so a configuration wider than the one given to Init cannot
  // write past the channel map.
  const VxUInt32 uNum = in_config.uNumChannels < m_uNumChannels ? in_config.uNumChannels : m_uNumChannels;
  VX_ASSERT(in_config.uNumChannels <= m_uNumChannels);
  for (VxUInt32 i = 0; i < uNum; ++i) m_InternalPitchState.pChannelMap[i] = (VxUInt8)in_pFunc(in_config, i);
}

// Turns cents into a 16.16 step, rounded to nearest. At a rate ratio of 1, 0 cents gives 65536,
// 1200 cents gives 131072 and -1200 gives 32768. A 44100 Hz source at an output rate of 48000 Hz
// has ratio 0.91875 and steps by 60211 at 0 cents.
VxUInt32 CVxResampler::PitchToFrameSkip(VxReal32 in_fPitchCents) const {
  const VxReal32 f = m_fRateRatio * std::pow(2.0f, in_fPitchCents / 1200.0f) * 65536.0f + 0.5f;
  // The limit is tested on the float, before the cast, because converting a value that does not
  // fit the integer type is undefined. A NaN fails both comparisons and ends as a step of 1.
  if (f >= 2147483648.0f) return 2147483647u;
  const VxUInt32 u = f > 0.0f ? (VxUInt32)f : 0u;
  // A step of 0 would never advance the read position, so the smallest step is 1.
  return u ? u : 1u;
}

// Unequal steps mean a ramp is still running. Bypass needs a step of exactly one frame, which
// includes the rate ratio: a 0-cent voice whose source rate differs from the output rate runs in
// fixed mode.
void CVxResampler::UpdateMode() {
  const VxInternalPitchState& s = m_InternalPitchState;
  if (s.uCurrentFrameSkip != s.uTargetFrameSkip)
    m_ePitchMode = PitchMode_Interpolating;
  else if (s.uCurrentFrameSkip == VX_FPMUL)
    m_ePitchMode = PitchMode_Bypass;
  else
    m_ePitchMode = PitchMode_Fixed;
}

// The first pitch is taken at once, since there is no earlier one to ramp from. Later changes
// start a ramp from the current step, or jump when in_bInterpolate is false. An unchanged pitch
// leaves a running ramp alone.
void CVxResampler::SetPitch(VxReal32 in_fPitchCents, bool in_bInterpolate) {
  VxInternalPitchState& s = m_InternalPitchState;
  if (m_bPitchUnset) {
    s.uCurrentFrameSkip = s.uTargetFrameSkip = PitchToFrameSkip(in_fPitchCents);
    s.uRampCount = VX_PITCH_RAMP_LENGTH;
    m_fPitchCents = in_fPitchCents;
    m_bPitchUnset = false;
  }
  if (in_fPitchCents != m_fPitchCents) {
    if (m_ePitchMode == PitchMode_Interpolating) {
      // Freeze the ramp where it is, in 64 bits so that skips above 2^21 apart stay exact.
      const VxInt64 iCurrent = s.uCurrentFrameSkip;
      const VxInt64 iDiff = (VxInt64)s.uTargetFrameSkip - iCurrent;
      // The new ramp must start from the step reached so far, or the pitch would jump. Halfway
      // from 65536 to 131072, at count 512, the frozen step is 65536 + 65536 × 512 / 1024 = 98304.
      VxInt64 iFrozen = iCurrent + (iDiff * (VxInt64)s.uRampCount) / (VxInt64)VX_PITCH_RAMP_LENGTH;
      if (iFrozen == 0) iFrozen = 1;
      if (iFrozen < 0 || iFrozen > 2147483647) iFrozen = 2147483647;
      s.uCurrentFrameSkip = (VxUInt32)iFrozen;
    }
    s.uRampCount = 0;
    s.uTargetFrameSkip = PitchToFrameSkip(in_fPitchCents);
    m_fPitchCents = in_fPitchCents;
    // With both steps equal, UpdateMode below picks bypass or fixed and no ramp runs.
    if (!in_bInterpolate) s.uCurrentFrameSkip = s.uTargetFrameSkip;
  }
  UpdateMode();
}

// Sets the step without a ramp and leaves the pitch mode as it was. The next SetPitch brings the
// mode up to date, even when it passes the same pitch.
void CVxResampler::SetPitchForTimeSkip(VxReal32 in_fPitchCents) {
  if (m_bPitchUnset || in_fPitchCents != m_fPitchCents) {
    VxInternalPitchState& s = m_InternalPitchState;
    s.uCurrentFrameSkip = s.uTargetFrameSkip = PitchToFrameSkip(in_fPitchCents);
    s.uRampCount = VX_PITCH_RAMP_LENGTH;
    m_fPitchCents = in_fPitchCents;
    m_bPitchUnset = false;
  }
}

// Divides the rate ratio out of the step, which leaves the pitch factor alone: a step of 131072 at
// ratio 2 gives 1. The result is cached per step and ratio. Though const, the method writes that
// cache, so it belongs on the thread that runs the voice.
VxReal32 CVxResampler::GetLastRate() const {
  const VxUInt32 uSkip = m_InternalPitchState.uCurrentFrameSkip;
  if (uSkip != m_uLastRateSkip || m_fRateRatio != m_fLastRateRatio || uSkip == 0) {
    m_fLastRate = ((VxReal32)uSkip / 65536.0f) / m_fRateRatio;
    m_uLastRateSkip = uSkip;
    m_fLastRateRatio = m_fRateRatio;
  }
  return m_fLastRate;
}

VXRESULT CVxResampler::Execute(VxAudioBuffer* io_pInput, VxAudioBuffer* io_pOutput) {
  VX_ASSERT(io_pInput && io_pOutput);
  if (!io_pInput || !io_pOutput) return VX_Fail;
  // An empty input returns before any state changes.
  if (io_pInput->uValidFrames == 0) return VX_NoMoreData;
  VxInternalPitchState& s = m_InternalPitchState;
  VX_ASSERT(s.uRequestedFrames <= io_pOutput->uMaxFrames);
  VX_ASSERT(m_uDSPFunctionIndex < 6 && m_ePitchMode < 3);
  if (m_uDSPFunctionIndex >= 6 || m_ePitchMode >= 3) return VX_Fail;
  const VxUInt32 uRequested = s.uRequestedFrames <= io_pOutput->uMaxFrames ? s.uRequestedFrames : io_pOutput->uMaxFrames;
  VXRESULT eResult;
  // More than one pass is needed when a ramp ends inside the buffer: the interpolating kernel
  // stops there and the fixed kernel goes on with the same input and output.
  for (;;) {
    VxPitchDSPFunc pKernel = PitchDSPFuncTable[m_ePitchMode][m_uDSPFunctionIndex];
    VX_ASSERT(pKernel != nullptr);  // InitDSPFunctTable ran
    if (!pKernel) return VX_Fail;
    const VxUInt32 uInBefore = io_pInput->uValidFrames;
    const VxUInt32 uOutBefore = io_pOutput->uValidFrames;
    const VxUInt32 uModeBefore = m_ePitchMode;
    eResult = pKernel(io_pInput, io_pOutput, uRequested, &s);
    // The ramp is over when its count reached 1024, or when one more step would pass it (an
    // increment that does not divide 1024 would otherwise leave the ramp stuck just short).
    if (m_ePitchMode == PitchMode_Interpolating &&
        (s.uRampCount >= VX_PITCH_RAMP_LENGTH || s.uRampCount + s.uRampInc > VX_PITCH_RAMP_LENGTH)) {
      // The target is adopted exactly, dropping what the last partial step left over. The mode
      // becomes fixed even if the step is now 65536; the next SetPitch turns that into bypass.
      s.uCurrentFrameSkip = s.uTargetFrameSkip;
      m_ePitchMode = PitchMode_Fixed;
    }
    if (io_pInput->uValidFrames == 0 || io_pOutput->uValidFrames >= uRequested) break;
    // A kernel that could do nothing (a broken precondition) must not spin the loop.
    if (io_pInput->uValidFrames == uInBefore && io_pOutput->uValidFrames == uOutBefore && m_ePitchMode == uModeBefore) break;
  }
  return eResult;
}

// A deferred output must come from a single input buffer, so it has to start at output frame 0,
// fill the whole output buffer and find enough input already present.
bool CVxResampler::CanDefer(const VxAudioBuffer* in_pInput, const VxAudioBuffer* in_pOutput) const {
  const VxInternalPitchState& s = m_InternalPitchState;
  // Kernel columns 0 and 1: 16-bit interleaved mono and stereo, read without a channel map.
  if (!(in_pInput && in_pOutput && m_ePitchMode != PitchMode_Interpolating && m_uDSPFunctionIndex <= 1 &&
        in_pInput->HasData() && in_pOutput->HasData() && in_pInput->NumChannels() == m_uNumChannels &&
        in_pOutput->NumChannels() == m_uNumChannels && s.uOutFrameOffset == 0 &&
        s.uRequestedFrames == in_pOutput->uMaxFrames && s.uInFrameOffset + in_pInput->uValidFrames <= in_pInput->uMaxFrames))
    return false;
  // Bypass uses one input frame per output frame, so comparing the counts is enough.
  if (m_ePitchMode == PitchMode_Bypass) return in_pInput->uValidFrames >= s.uRequestedFrames;
  return VX::DspSimd::CanDeferFixedI16(s.uIndexFP, s.uCurrentFrameSkip, in_pInput->uValidFrames, s.uRequestedFrames);
}

VXRESULT CVxResampler::Execute(VxAudioBuffer* io_pInput, VxAudioBuffer* io_pOutput, bool in_bMayDefer) {
  if (in_bMayDefer && CanDefer(io_pInput, io_pOutput)) return ExecuteDeferred(io_pInput, io_pOutput);
  return Execute(io_pInput, io_pOutput);
}

// Expects CanDefer to have returned true: any mode other than bypass goes to the fixed routine, a
// running ramp included.
VXRESULT CVxResampler::ExecuteDeferred(VxAudioBuffer* io_pInput, VxAudioBuffer* io_pOutput) {
  if (m_ePitchMode == PitchMode_Bypass)
    return VX::DspSimd::Bypass_I16_Deferred(io_pInput, io_pOutput, m_InternalPitchState.uRequestedFrames, &m_InternalPitchState);
  return VX::DspSimd::Fixed_I16_Deferred(io_pInput, io_pOutput, m_InternalPitchState.uRequestedFrames, &m_InternalPitchState);
}

// Unlike CanDefer, this does not ask that the input at hand covers the output. The frames needed
// for the whole output must instead fit the run's capacity.
bool CVxResampler::CanGather(const VxAudioBuffer* in_pInput, const VxAudioBuffer* in_pOutput, VxUInt32 in_uRunCapacity) const {
  const VxInternalPitchState& s = m_InternalPitchState;
  if (!(in_pInput && in_pOutput && m_ePitchMode != PitchMode_Interpolating && m_uDSPFunctionIndex <= 1 &&
        in_pInput->HasData() && in_pOutput->HasData() && in_pInput->NumChannels() == m_uNumChannels &&
        in_pOutput->NumChannels() == m_uNumChannels && s.uOutFrameOffset == 0 && s.uRequestedFrames != 0 &&
        s.uRequestedFrames == in_pOutput->uMaxFrames && s.uInFrameOffset + in_pInput->uValidFrames <= in_pInput->uMaxFrames))
    return false;
  if (m_ePitchMode == PitchMode_Bypass) return s.uRequestedFrames <= in_uRunCapacity;
  // By the fifth output the read position must have reached the first input frame, at 65536. From
  // index 0, a step of 16384 just passes and 16383 does not. The sum is made in 64 bits because
  // four times a large step overflows 32.
  return s.uCurrentFrameSkip != 0 && (VxUInt64)s.uIndexFP + 4u * (VxUInt64)s.uCurrentFrameSkip >= 65536u &&
         InputFramesToFinish(s.uRequestedFrames) <= in_uRunCapacity;
}

// Tests less than CanGather does, so ask that first; the capacity is handed on and not checked
// here.
VXRESULT CVxResampler::Gather(VxAudioBuffer* io_pInput, VxAudioBuffer* io_pOutput, VxInt16* io_pRun, VxUInt32& io_uRunFrames,
                              VxUInt32 in_uRunCapacity) {
  if (m_ePitchMode == PitchMode_Interpolating || m_uDSPFunctionIndex > 1 || !io_pInput ||
      io_pInput->NumChannels() != m_uNumChannels)
    return VX_Fail;
  return VX::DspSimd::Gather_I16_Run(io_pInput, io_pOutput, m_InternalPitchState.uRequestedFrames, &m_InternalPitchState,
                                     m_ePitchMode == PitchMode_Fixed, io_pRun, &io_uRunFrames, in_uRunCapacity);
}

// Moves a running voice to another format while keeping its last samples, so that interpolation
// continues across the change. Storage is not resized, so the channel count must be the one given
// to Init.
void CVxResampler::SwitchTo(const VxAudioFormat& in_format, VxReal32 in_fPitchCents, VxAudioBuffer*, VxUInt32 in_uSampleRate) {
  VX_ASSERT(in_format.GetNumChannels() == m_uNumChannels);
  VxReal32 aLast[VX::DspCommon::kMaxChannels];
  // Read before the kernel index changes, because that index decides whether the stored samples
  // are taken as 16-bit or float. They are written back after the change, in the new form.
  GetLastValues(aLast);
  const VxReal32 fRatio = in_uSampleRate ? (VxReal32)in_format.uSampleRate / (VxReal32)in_uSampleRate : 1.0f;
  if (fRatio != m_fRateRatio) {
    m_fRateRatio = fRatio;
    m_bPitchUnset = true;  // the new step is taken at once, without a ramp
  }
  SetPitch(in_fPitchCents, true);
  m_uDSPFunctionIndex = GetDSPFunctionIndex(in_format);
  SetLastValues(aLast);
}

void CVxResampler::GetLastValues(VxReal32* out_pValues) const {
  const VxInternalPitchState& s = m_InternalPitchState;
  if (m_uDSPFunctionIndex <= 2) {
    for (VxUInt32 c = 0; c < m_uNumChannels; ++c) out_pValues[c] = (VxReal32)s.iLastValue[c].i16 * (1.0f / 32768.0f);
  } else if (m_uDSPFunctionIndex <= 5) {
    for (VxUInt32 c = 0; c < m_uNumChannels; ++c) out_pValues[c] = s.iLastValue[c].f32;
  } else {
    VX_ASSERT_MSG("GetLastValues: no sample format");
    // Zeros are written so that the caller does not read an uninitialised array.
    for (VxUInt32 c = 0; c < m_uNumChannels; ++c) out_pValues[c] = 0.0f;
  }
}

void CVxResampler::SetLastValues(const VxReal32* in_pValues) {
  VxInternalPitchState& s = m_InternalPitchState;
  if (m_uDSPFunctionIndex <= 2) {
    // Full scale 1.0 maps to 32767, the largest 16-bit value.
    for (VxUInt32 c = 0; c < m_uNumChannels; ++c) s.iLastValue[c].i16 = VX::DspCommon::FloatToInt16(in_pValues[c] * 32767.0f);
  } else if (m_uDSPFunctionIndex <= 5) {
    for (VxUInt32 c = 0; c < m_uNumChannels; ++c) s.iLastValue[c].f32 = in_pValues[c];
  } else {
    VX_ASSERT_MSG("SetLastValues: no sample format");
  }
}

VxUInt8 CVxResampler::GetDSPFunctionIndex(const VxAudioFormat& in_format) const {
  VxUInt8 uBase;
  if (in_format.GetBitsPerSample() == 16) {
    VX_ASSERT(in_format.GetInterleaveID() == VX_INTERLEAVED);
    if (in_format.GetInterleaveID() != VX_INTERLEAVED) return VX_RESAMPLER_NO_KERNEL;
    uBase = 0;
  } else if (in_format.GetBitsPerSample() == 32) {
    VX_ASSERT(in_format.GetInterleaveID() == VX_NONINTERLEAVED);
    if (in_format.GetInterleaveID() != VX_NONINTERLEAVED) return VX_RESAMPLER_NO_KERNEL;
    uBase = 3;
  } else {
    VX_ASSERT_MSG("GetDSPFunctionIndex: no kernel for this sample size");
    return VX_RESAMPLER_NO_KERNEL;
  }
  if (m_uNumChannels == 0) return VX_RESAMPLER_NO_KERNEL;
  // Each sample size has three columns: mono, stereo, and more than two channels. Stereo 16-bit
  // gives 1 and six-channel float gives 5.
  return (VxUInt8)(uBase + (m_uNumChannels == 1 ? 0 : (m_uNumChannels == 2 ? 1 : 2)));
}

// From index 65536, two outputs at step 131072 end at 327680 and need 5 frames, all consumed. Two
// outputs at step 16384 end at 98304: the last reads 2 frames but only 1 is consumed, so one stays
// held.
VxUInt32 CVxResampler::InputFramesToFinish(VxUInt32 in_uOutputs) const {
  const VxInternalPitchState& s = m_InternalPitchState;
  // Outputs that end at read position e consume e >> 16 frames (the kernels' rule); the last one,
  // at e − step, reads the frame at (e − step) >> 16. Enough for both: every output comes from
  // one buffer (which a deferred output needs), and one frame stays held only when no frame
  // starts between the last output and the end.
  if (in_uOutputs == 0) return 1u;
  const VxUInt64 uLast = (VxUInt64)s.uIndexFP + (VxUInt64)(in_uOutputs - 1) * s.uCurrentFrameSkip;
  const VxUInt64 uEnd = uLast + s.uCurrentFrameSkip;
  const VxUInt64 uRead = (uLast >> 16) + 1;
  const VxUInt64 uFrames = (uEnd >> 16) > uRead ? (uEnd >> 16) : uRead;
  // Very large requests saturate instead of wrapping to a small count.
  return uFrames < 0xFFFFFFFFu ? (VxUInt32)uFrames : 0xFFFFFFFFu;
}

// Looks ahead, one block of in_uFrameOutputs at a time, for an end position at which no input
// frame stays held. Without one, it falls back to the count for in_uOutputs alone. At index 65536,
// step 16384 and blocks of two, the first block ends at 98304 and holds a frame; the second ends
// at 131072 and consumes both.
VxUInt32 CVxResampler::InputFramesLeavingNoneHeld(VxUInt32 in_uOutputs, VxUInt32 in_uFrameOutputs,
                                                  VxUInt32 in_uMaxFrames) const {
  const VxUInt32 uOneFrame = InputFramesToFinish(in_uOutputs);
  const VxInternalPitchState& s = m_InternalPitchState;
  if (in_uOutputs == 0 || s.uCurrentFrameSkip == 0) return uOneFrame;
  for (VxUInt32 k = 0; k <= kFramesAhead; ++k) {
    const VxUInt64 uEnd = (VxUInt64)s.uIndexFP + ((VxUInt64)in_uOutputs + (VxUInt64)k * in_uFrameOutputs) * s.uCurrentFrameSkip;
    const VxUInt64 uLast = uEnd - s.uCurrentFrameSkip;
    // Stops once the last output would read more frames than the caller allows; later blocks only
    // read further.
    if ((uLast >> 16) + 1 > in_uMaxFrames) break;
    // A frame starts between the last output and the end: every frame read is consumed.
    if ((uEnd >> 16) > (uLast >> 16)) return (VxUInt32)(uEnd >> 16);
    // Without a block size each round would test the same position again.
    if (in_uFrameOutputs == 0) break;
  }
  return uOneFrame;
}

// Uses the current step alone, so during a ramp this is an estimate. At step 98304, 100 output
// frames become 150 input frames.
void CVxResampler::TimeOutputToInput(VxUInt32& io_uFrames) const {
  io_uFrames = (VxUInt32)((VxReal32)io_uFrames * ((VxReal32)m_InternalPitchState.uCurrentFrameSkip / 65536.0f) + 0.5f);
}

void CVxResampler::TimeInputToOutput(VxUInt32& io_uFrames) const {
  const VxReal32 fRate = (VxReal32)m_InternalPitchState.uCurrentFrameSkip / 65536.0f;
  // A zero rate leaves the count unchanged, which avoids a division by zero.
  io_uFrames = fRate > 0.0f ? (VxUInt32)((VxReal32)io_uFrames / fRate + 0.5f) : io_uFrames;
}
