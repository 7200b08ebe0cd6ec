// CVxModulatorCtx: one running instance of a modulator for one scope and RTPC key (a voice, a
// note or playing ID, a game object, or everything). The modulator's tree creates and triggers
// it, the modulator engine ticks it once per frame and hands it an output slot, voices read its
// value through their modulator data, and its game-sync targets receive its value every frame.
// Reference-counted; audio thread under the global lock, nothing atomic.
#pragma once

#include "base/VxArray.h"
#include "gamesync/VxGameSyncTarget.h"
#include "gamesync/VxParamTarget.h"
#include "modulators/VxModulatorParams.h"
#include "modulators/VxModulatorProviderInfo.h"

class CVxModulator;
class CVxParameterNodeBase;
class CVxPBI;
class CVxMidiNoteState;
struct VxModulatorTriggerParams;

enum VxModulatorState : VxInt32 {
  VxModulatorState_New = 0,
  VxModulatorState_Triggered = 1,
  VxModulatorState_Released = 2,
  VxModulatorState_Finished = 3,
  VxModulatorState_Terminated = 4
};

// A context's output slot in a batch for one frame: its run of the batch buffer (buffer mode),
// the state the process reports (-1: no change), the frame's value and the largest value the
// frame can have produced.
struct VxModulatorOutput {
  VxReal32* m_pBuffer = nullptr;
  VxInt32 m_eNewState = -1;
  VxReal32 m_fValue = 0.0f;
  VxReal32 m_fPeak = 0.0f;
};
typedef DSP::MonoLFO<DSP::Unipolar, DSP::ModulatorLFOOutputPolicy> VxModulatorLFO;
struct VxLFOOutput : VxModulatorOutput {
  VxModulatorLFO m_lfo;  // the oscillator that ran in this frame
};
typedef VxModulatorOutput VxEnvelopeOutput;
typedef VxModulatorOutput VxTimeModOutput;

namespace VxModulatorTime {
// Samples to seconds at the pipeline's rate, in double precision.
VxReal32 FramesToSeconds(VxUInt32 in_uFrames);
}  // namespace VxModulatorTime

class CVxModulatorCtx : public CVxGameSyncTarget {
 public:
  // A context of the kind (0 LFO, 1 envelope, 2 time) for the modulator at the scope and key,
  // both simplified together; null when memory is short or the kind is unknown (asserted).
  static CVxModulatorCtx* Create(VxUInt32 in_eType, CVxModulator* in_pModulator, VxModulatorScope in_eScope,
                                 const VxRTPCKey& in_key);

  void AddRef() { ++m_iRefCount; }
  // Destroys the context at the last reference.
  void Release();

  // Leaves the modulator's tree, stops what a finished context must stop, drops the scope
  // references and curve registrations; the context is Terminated after. The caller holds a
  // reference (the engine's, or a temporary one).
  void Term();
  void Reset();
  // Finished: removed by the engine at the end of the frame; follows no curve any more.
  void MarkFinished();

  // Restarts the context for a trigger (elapsed 0, state Triggered) and records its scope
  // references; a different note finishes the old one first.
  void Trigger(const VxModulatorTriggerParams& in_params, CVxParameterNodeBase* in_pNode);
  // The modulator refills the record, then the buffer decision and the first output.
  void InitOutputAfterTrigger();
  // Sets the release frame (offset + elapsed) once; a second call keeps the first.
  void TriggerRelease(VxUInt32 in_uOffset);

  void OnGameSyncValueChanged(VxGameSyncID in_id, const VxRTPCKey& in_key, const VxGSValue& in_old,
                              const VxGSValue& in_new) override;
  // A live value of one of the kind's properties, unclamped; false for a property the kind
  // does not read.
  virtual bool SetParam(VxUInt32 in_paramID, VxReal32 in_fValue) = 0;

  // Per frame (the engine).
  virtual void Tick(VxUInt32 in_uFrames);
  virtual const VxModulatorParams* GetParamsPtr() const = 0;
  virtual VxModulatorParams* GetParamsPtr() = 0;
  virtual void CalcBufferNeeded() = 0;
  virtual void InitializeOutput() = 0;
  // Takes back what the kind keeps in last frame's slot before the slot is dropped.
  virtual void TakeBackOutput() {}
  // Copies the head into a batch record (the kinds copy their own fields before).
  void FillHead(VxModulatorParams& out_params) const;
  VxUInt32 SetOutput(VxModulatorOutput* in_pOutput) {
    m_pOutput = in_pOutput;
    return m_uBufferSize;
  }
  VxModulatorOutput* GetOutput() const { return m_pOutput; }
  // Sends the value to the targets and the modulator's global targets (every frame with a slot).
  void NotifyGameSyncTargets();

  // Queries.
  VxReal32 GetCurrentValue() const { return m_pOutput ? m_pOutput->m_fValue : m_fLastValue; }
  VxReal32 GetPreviousValue() const { return m_fLastValue; }
  VxReal32 GetPeakValue() const { return m_pOutput ? m_pOutput->m_fPeak : m_fLastValue; }
  VxReal32 GetCurrentOutput() const { return m_fNotifiedValue; }
  // The key's hash in the parameter-delta log; computed only while that log records game syncs.
  VxUInt64 GetRtpcKeyHash() const { return m_uRtpcKeyHash; }
  void SetRtpcKeyHash();
  const VxReal32* GetOutputBuffer() const { return m_pOutput && m_uBufferSize ? m_pOutput->m_pBuffer : nullptr; }
  bool ShouldProduceBuffer() const { return m_iBufferUserCount > 0; }
  bool IsPaused() const { return m_eScope != VxModulatorScope_Global && m_iPausedCount >= m_iVoiceCount; }
  bool IsFinished() const {
    return m_eState >= VxModulatorState_Finished ||
           ((m_eScope == VxModulatorScope_Voice || m_eScope == VxModulatorScope_Note) && m_iVoiceCount == 0);
  }
  bool IsTerminated() const { return m_eState == VxModulatorState_Terminated; }
  VxModulatorState GetState() const { return m_eState; }
  VxModulatorScope GetScope() const { return m_eScope; }
  VxUInt32 GetType() const { return m_eType; }
  CVxModulator* Modulator() const { return m_pModulator; }
  VxUInt32 GetModulatorID() const;
  VxUInt32 GetElapsedFrames() const { return m_uElapsedFrames; }
  VxUInt32 GetReleaseFrame() const { return m_uReleaseFrame; }
  VxUInt32 GetBufferSize() const { return m_uBufferSize; }
  VxInt32 GetRefCount() const { return m_iRefCount; }
  VxInt32 GetVoiceCount() const { return m_iVoiceCount; }
  VxInt32 GetBufferUserCount() const { return m_iBufferUserCount; }
  VxGameSyncTargetArray& Targets() { return m_targets; }

  // Counters kept by the voices' data.
  void IncrVoiceCount() { ++m_iVoiceCount; }
  void DecrVoiceCount() { --m_iVoiceCount; }
  void AddBufferUser() { ++m_iBufferUserCount; }
  void RemoveBufferUser(VxInt32 in_iCount = 1);
  void Pause();
  void Resume();
  void RemovePbiRef();

  CVxModulatorCtx* pNextItem = nullptr;  // the engine's list

 protected:
  CVxModulatorCtx(CVxModulator* in_pModulator, VxModulatorScope in_eScope, const VxRTPCKey& in_key);
  virtual ~CVxModulatorCtx();
  VxUInt32 FrameSize() const;
  bool BufferUsed() const { return m_iBufferUserCount > 0; }

  VxUInt32 m_uTriggerOffset = 0;
  VxUInt32 m_uReleaseFrame = VX_MODULATOR_NEVER;
  VxUInt32 m_uElapsedFrames = 0;
  VxReal32 m_fLastValue = 0.0f;
  VxUInt32 m_uBufferSize = 0;
  VxModulatorOutput* m_pOutput = nullptr;

 private:
  void StopIfFinished();
  void RemoveScopeReferences();
  void UpdateScopeReferences(const VxModulatorTriggerParams& in_params, CVxParameterNodeBase* in_pNode);
  void RegisterCurves();

  VxGameSyncTargetArray m_targets;
  CVxModulator* m_pModulator;
  VxUInt32 m_eType;  // the modulator's kind, read every frame
  VxArray<CVxPBI*, CVxPBI*> m_arPBIs;
  VxArray<CVxParameterNodeBase*, CVxParameterNodeBase*> m_arTargetNodes;
  CVxMidiNoteState* m_pNoteState = nullptr;  // borrowed: the note of the first trigger
  VxInt32 m_iRefCount = 0;
  VxModulatorState m_eState = VxModulatorState_New;
  VxModulatorScope m_eScope;
  VxReal32 m_fNotifiedValue = 0.0f;
  VxUInt64 m_uRtpcKeyHash = 0;
  VxInt32 m_iVoiceCount = 0;
  VxInt32 m_iPausedCount = 0;
  VxInt16 m_iBufferUserCount = 0;
  bool m_bHoldsPbiRef = true;
};

// What every kind adds: its parameter record.
template <class P>
class CVxModulatorCtxOf : public CVxModulatorCtx {
 public:
  CVxModulatorCtxOf(CVxModulator* in_pModulator, VxModulatorScope in_eScope, const VxRTPCKey& in_key)
      : CVxModulatorCtx(in_pModulator, in_eScope, in_key) {}
  const VxModulatorParams* GetParamsPtr() const override { return &m_params; }
  VxModulatorParams* GetParamsPtr() override { return &m_params; }
  const P& Params() const { return m_params; }

 protected:
  P m_params;
};

class CVxLFOCtx : public CVxModulatorCtxOf<VxLFOParams> {
 public:
  using CVxModulatorCtxOf::CVxModulatorCtxOf;
  bool SetParam(VxUInt32 in_paramID, VxReal32 in_fValue) override;
  void CalcBufferNeeded() override;
  void InitializeOutput() override;
  void TakeBackOutput() override;
  // Takes the oscillator back from last frame's slot, sets it up again when dirty, then copies.
  void FillParams(VxLFOParams& out_params);

 private:
  bool m_bParamsDirty = false;
};

class CVxEnvelopeCtx : public CVxModulatorCtxOf<VxEnvelopeParams> {
 public:
  using CVxModulatorCtxOf::CVxModulatorCtxOf;
  bool SetParam(VxUInt32 in_paramID, VxReal32 in_fValue) override;
  void CalcBufferNeeded() override;
  void InitializeOutput() override;
  void FillParams(VxEnvelopeParams& out_params) const;
};

class CVxTimeModCtx : public CVxModulatorCtxOf<VxTimeModParams> {
 public:
  using CVxModulatorCtxOf::CVxModulatorCtxOf;
  bool SetParam(VxUInt32 in_paramID, VxReal32 in_fValue) override;
  void CalcBufferNeeded() override;
  void InitializeOutput() override;
  // Counts the initial delay down, then ticks the base in rate-scaled samples.
  void Tick(VxUInt32 in_uFrames) override;
  void FillParams(VxTimeModParams& out_params) const;

 private:
  VxInt64 m_iDelayLeft = 0;
  bool m_bStarted = false;
};
