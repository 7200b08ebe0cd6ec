// CVxResampler: a voice's sample-rate and pitch converter. Folds the source/pipeline rate ratio
// and the pitch in cents into one 16.16 frame skip, reads the source at that step with linear
// interpolation, and ramps the step over 1024 output frames when the pitch changes. Owned by the
// voice's pitch node and used only by the job that runs that voice: no locking. Up to 8 channels
// need no allocation; Init allocates per-channel storage for more.
#pragma once

#include "base/VxAudioFormat.h"
#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "dsp/VxDspKernels.h"
#include "dsp/VxPitchState.h"
#include "lower/VxAudioBuffer.h"

enum VxPitchMode : VxUInt32 {
  PitchMode_Bypass = 0,         // current = target = 65536: a copy
  PitchMode_Fixed = 1,          // current = target ≠ 65536
  PitchMode_Interpolating = 2,  // current ≠ target: a ramp is under way
};

constexpr VxUInt8 VX_RESAMPLER_NO_KERNEL = 255;

class VxPipelineBufferBase;

class CVxResampler {
 public:
  // Kernels by [pitch mode][input format column]; filled by InitDSPFunctTable.
  static VxPitchDSPFunc PitchDSPFuncTable[3][6];
  // Once, at lower-engine start, before any voice runs.
  static void InitDSPFunctTable();
  // Replace a buffer's block by a new one of the same format holding its samples interleaved
  // (standard order, from pipeline order) or deinterleaved (pipeline order, from standard
  // order); the old block goes back to the pool. The pool's failure is returned as is. A full
  // buffer (valid frames = maximum) is expected. Lock-free; may allocate.
  static VXRESULT DeinterleaveAndSwapOutput(VxPipelineBufferBase* io_pBuffer);
  static VXRESULT InterleaveAndSwapOutput(VxPipelineBufferBase* io_pBuffer);

  // Bypass, ratio 1, pitch unset, index 65536, no storage. Does not allocate.
  CVxResampler();
  ~CVxResampler() {}

  // Prepares for a source format at pipeline rate in_uSampleRate. More than 8 channels allocate
  // their last values and channel map (category 5); VX_Fail when that fails or when the sample
  // format has no kernel (only 16-bit interleaved and 32-bit float deinterleaved have).
  VXRESULT Init(const VxAudioFormat& in_format, VxUInt32 in_uSampleRate);
  // Frees the heap storage, clears both offsets.
  void Term();

  void SetChannelMapping(VxChannelConfig in_config, VxChannelMappingFunc in_pFunc);
  void SetPitch(VxReal32 in_fPitchCents, bool in_bInterpolate);
  void SetPitchForTimeSkip(VxReal32 in_fPitchCents);
  VxUInt32 PitchToFrameSkip(VxReal32 in_fPitchCents) const;
  // Speed due to the pitch alone (worked out again only when the step or the ratio changed).
  VxReal32 GetLastRate() const;

  // Fills the output up to the requested frames from the input: VX_DataReady when full,
  // VX_DataNeeded when the input ran out first, VX_NoMoreData for an empty input. No allocation.
  VXRESULT Execute(VxAudioBuffer* io_pInput, VxAudioBuffer* io_pOutput);
  // Whether Execute may defer this call: unity or fixed step, 16-bit mono or stereo input in
  // channel order, nothing in the output yet and every requested frame (the output's maximum)
  // from this input (at a fixed step, only the first four outputs reading the last value).
  bool CanDefer(const VxAudioBuffer* in_pInput, const VxAudioBuffer* in_pOutput) const;
  // Execute, except that where in_bMayDefer and CanDefer hold, the unity-step copy leaves out the
  // conversion and the fixed-step kernel its interpolation: the output becomes a deferred buffer
  // over the input's frames (VxAudioBuffer::SetPendingI16, or SetPendingI16Lerp with the read
  // position and step) and every count, offset and last value moves on exactly as the kernel
  // would move it (VX_DataReady). The precondition is checked once, here. No allocation.
  VXRESULT Execute(VxAudioBuffer* io_pInput, VxAudioBuffer* io_pOutput, bool in_bMayDefer);
  // Whether a frame that CanDefer turns down may be gathered instead (Gather): unity or fixed
  // step, 16-bit mono or stereo input in channel order, nothing in the output yet, at a fixed step
  // only the first four outputs reading the last value, and every input frame the frame reads
  // fitting a run of in_uRunCapacity frames.
  bool CanGather(const VxAudioBuffer* in_pInput, const VxAudioBuffer* in_pOutput, VxUInt32 in_uRunCapacity) const;
  // Execute's bookkeeping for one input of such a frame, the frames its outputs read appended to
  // the run (VX::DspSimd::Gather_I16_Run): VX_DataReady once the frame is whole, VX_DataNeeded
  // for the next input, VX_Fail (nothing changed) when the input cannot go on in the run. The
  // caller makes the output a deferred buffer over the run once whole, or writes the run's
  // outputs (Execute over the run from the frame's first state) when it must stop gathering.
  VXRESULT Gather(VxAudioBuffer* io_pInput, VxAudioBuffer* io_pOutput, VxInt16* io_pRun, VxUInt32& io_uRunFrames,
                  VxUInt32 in_uRunCapacity);
  // The deferral alone, for a caller that has just asked CanDefer.
  VXRESULT ExecuteDeferred(VxAudioBuffer* io_pInput, VxAudioBuffer* io_pOutput);
  // Continues with the next source of the same channel count, sample-accurately.
  void SwitchTo(const VxAudioFormat& in_format, VxReal32 in_fPitchCents, VxAudioBuffer* in_pBuffer, VxUInt32 in_uSampleRate);

  // Last values as floats (16-bit values / 32768), m_uNumChannels of them.
  void GetLastValues(VxReal32* out_pValues) const;
  void SetLastValues(const VxReal32* in_pValues);

  VxUInt8 GetDSPFunctionIndex(const VxAudioFormat& in_format) const;

  bool HasOffsets() const { return m_InternalPitchState.uInFrameOffset != 0 || m_InternalPitchState.uOutFrameOffset != 0; }
  void ResetOffsets() {
    m_InternalPitchState.uInFrameOffset = 0;
    m_InternalPitchState.uOutFrameOffset = 0;
  }
  void SetRequestedFrames(VxUInt32 in_uFrames) { m_InternalPitchState.uRequestedFrames = in_uFrames; }
  VxUInt32 GetRequestedFrames() const { return m_InternalPitchState.uRequestedFrames; }
  void SetInputBufferOffset(VxUInt32 in_uOffset) { m_InternalPitchState.uInFrameOffset = in_uOffset; }
  VxUInt32 GetInputFrameOffset() const { return m_InternalPitchState.uInFrameOffset; }
  void SetOutputBufferOffset(VxUInt32 in_uOffset) { m_InternalPitchState.uOutFrameOffset = in_uOffset; }

  // At the current step, the input frames (from the current read position) after which
  // in_uOutputs more outputs leave the position inside the next frame, or (when the step is below
  // one frame and the last output falls in the last frame's interval) one more: a buffer of that
  // many frames gives every one of them and is consumed whole, but for that one frame then held.
  // At least 1.
  VxUInt32 InputFramesToFinish(VxUInt32 in_uOutputs) const;
  // For a source that hands out its frames in place: the input frames for in_uOutputs outputs,
  // or for them and up to kFramesAhead whole frames of in_uFrameOutputs outputs after them, the
  // fewest that are consumed whole (at most in_uMaxFrames). A frame held into the next frame
  // would have that frame read two source buffers (and leave the deferred road); a buffer that
  // also holds the next frames' inputs gives each of them from one buffer. At the current step
  // (a step that changes later only moves where the buffer runs out); InputFramesToFinish's
  // count when each of those counts would hold a frame.
  static constexpr VxUInt32 kFramesAhead = 3;
  VxUInt32 InputFramesLeavingNoneHeld(VxUInt32 in_uOutputs, VxUInt32 in_uFrameOutputs, VxUInt32 in_uMaxFrames) const;

  void TimeOutputToInput(VxUInt32& io_uFrames) const;
  void TimeInputToOutput(VxUInt32& io_uFrames) const;

  // Inspection.
  VxPitchMode GetPitchMode() const { return (VxPitchMode)m_ePitchMode; }
  const VxInternalPitchState& GetPitchState() const { return m_InternalPitchState; }
  VxInternalPitchState& PitchState() { return m_InternalPitchState; }
  VxReal32 GetRateRatio() const { return m_fRateRatio; }
  VxUInt8 GetNumChannels() const { return m_uNumChannels; }
  VxUInt8 GetDSPFunctionIndex() const { return m_uDSPFunctionIndex; }

 private:
  void UpdateMode();
  void ReleaseStorage();

  VxInternalPitchState m_InternalPitchState;  // first: the object's address is the state's
  VxUInt32 m_ePitchMode;
  VxReal32 m_fRateRatio;   // source rate / pipeline rate
  VxReal32 m_fPitchCents;  // the pitch last set
  VxUInt8 m_uDSPFunctionIndex;
  VxUInt8 m_uNumChannels;
  bool m_bPitchUnset;
  // GetLastRate's last answer and the step and ratio it was worked out from.
  mutable VxUInt32 m_uLastRateSkip = 0;
  mutable VxReal32 m_fLastRateRatio = 0.0f;
  mutable VxReal32 m_fLastRate = 0.0f;
};
