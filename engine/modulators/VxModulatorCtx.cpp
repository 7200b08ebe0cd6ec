/*
 * Runs modulator instances from creation to removal. Trigger resets the counters, and
 * InitOutputAfterTrigger loads the parameter record and decides between a sample buffer and one
 * value per frame. From then on FillParams copies record and head into a batch record, and the
 * slot given to SetOutput brings back state and value, which Tick takes over before it advances
 * time. Curve changes reach the record through OnGameSyncValueChanged and SetParam, and
 * NotifyGameSyncTargets sends the value on. Voice, buffer and pause counters decide whether a
 * buffer is made, time stands still or the context counts as finished.
 */
#include "modulators/VxModulatorCtx.h"

#include "base/VxAssert.h"
#include "base/VxMath.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "lower/VxLEngine.h"
#include "memory/VxMemoryMgr.h"
#include "modulators/VxModulator.h"
#include "modulators/VxModulatorTriggerParams.h"
#include "monitor/VxDeltaMonitor.h"
#include "playback/VxPBI.h"

namespace {
void ValidateState(VxInt32 in_eState) {
  // Terminated is out of range here: a process may report an end, but leaving the tree is the work
  // of Term.
  VX_ASSERT(in_eState >= VxModulatorState_New && in_eState <= VxModulatorState_Finished);
  (void)in_eState;
}
}  // namespace

VxReal32 VxModulatorTime::FramesToSeconds(VxUInt32 in_uFrames) {
  const VxUInt32 uRate = VxAudioLibSettings::g_pipelineCoreFrequency;
  // 24000 frames at 48000 Hz give 0.5; a rate of zero gives 0 instead of a division by zero.
  return uRate ? (VxReal32)((VxReal64)in_uFrames / (VxReal64)uRate) : 0.0f;
}

// ---- Lifetime -----------------------------------------------------------------------------------

CVxModulatorCtx* CVxModulatorCtx::Create(VxUInt32 in_eType, CVxModulator* in_pModulator, VxModulatorScope in_eScope,
                                         const VxRTPCKey& in_key) {
  switch (in_eType) {
    case VxModulatorType_LFO: return VxNew(VxMemID_Object, CVxLFOCtx(in_pModulator, in_eScope, in_key));
    case VxModulatorType_Envelope: return VxNew(VxMemID_Object, CVxEnvelopeCtx(in_pModulator, in_eScope, in_key));
    case VxModulatorType_Time: return VxNew(VxMemID_Object, CVxTimeModCtx(in_pModulator, in_eScope, in_key));
    default: VX_ASSERT(false); return nullptr;
  }
}

CVxModulatorCtx::CVxModulatorCtx(CVxModulator* in_pModulator, VxModulatorScope in_eScope, const VxRTPCKey& in_key)
    : m_pModulator(in_pModulator), m_eType(in_pModulator->GetType()), m_eScope(in_eScope) {
  VX_ASSERT(m_pModulator);
  // Held until the destructor, since the context calls into its modulator throughout its life.
  m_pModulator->AddRef();
  // A copy, because SimplifyScope may change scope and key together; the simplified pair is what
  // Trigger later compares against.
  VxRTPCKey key = in_key;
  CVxModulator::SimplifyScope(m_eScope, key);
  SetRTPCKey(key);
  SetRtpcKeyHash();
  RegisterCurves();
}

void CVxModulatorCtx::SetRtpcKeyHash() {
  // With logging off the hash keeps its earlier value, 0 at first, so it has to be computed again
  // once logging starts.
  if (VxDeltaMonitorEnabled::Enabled() && VxDeltaMonitorEnabled::IsGameSyncLoggingEnabled())
    m_uRtpcKeyHash = VxDeltaMonitorEnabled::ComputeRtpcKeyHash(m_pModulator->GetGameSyncID(), GetRTPCKey());
}

// Term must have run first, and the voices must have returned their buffer use. The modulator's
// reference goes last.
CVxModulatorCtx::~CVxModulatorCtx() {
  VX_ASSERT(m_eState == VxModulatorState_Terminated);
  VX_ASSERT(NumGameSyncRegistrations() == 0);
  VX_ASSERT(m_iBufferUserCount == 0);
  VX_ASSERT(m_iRefCount == 0);
  UnregisterAllGameSyncTargets();
  m_targets.Term();
  m_arPBIs.Term();
  m_arTargetNodes.Term();
  m_pModulator->Release();
}

void CVxModulatorCtx::Release() {
  VX_ASSERT(m_iRefCount > 0);
  if (--m_iRefCount > 0) return;
  // The virtual destructor also ends the kind's own part; the memory then goes back under the ID
  // that Create used.
  this->~CVxModulatorCtx();
  VxFree(VxMemID_Object, this);
}

VxUInt32 CVxModulatorCtx::GetModulatorID() const { return m_pModulator->ID(); }
VxUInt32 CVxModulatorCtx::FrameSize() const { return VxAudioLibSettings::g_uNumSamplesPerFrame & 0xFFFF; }

void CVxModulatorCtx::RegisterCurves() {
  const VxRtpcCurveArray& curves = m_pModulator->RtpcCurves();
  for (VxRtpcCurveArray::Iterator it = curves.Begin(); it != curves.End(); ++it)
    RegisterGameSyncTarget((*it)->GetGameSyncID());
}

void CVxModulatorCtx::Term() {
  // A second call must not remove the context from the tree again.
  if (m_eState == VxModulatorState_Terminated) return;
  // The reference that keeps the context alive through its own removal from the tree.
  AddRef();
  m_pModulator->RemoveFinishedCtx(this);
  // Comes before the arrays are emptied and the state changes: StopIfFinished walks those arrays
  // and acts on the Finished state alone.
  Reset();
  UnregisterAllGameSyncTargets();
  m_arPBIs.Term();
  m_arTargetNodes.Term();
  m_eState = VxModulatorState_Terminated;
  --m_iRefCount;  // never the last: the caller still holds one
}

void CVxModulatorCtx::Reset() {
  VX_ASSERT(m_eState != VxModulatorState_Terminated);
  // Stopping needs the target nodes, so it precedes their release.
  StopIfFinished();
  RemoveScopeReferences();
  // The slot belongs to a batch; without it GetCurrentValue falls back to m_fLastValue.
  m_pOutput = nullptr;
}

void CVxModulatorCtx::MarkFinished() {
  // Going back from Terminated to Finished would let Term run its removal twice.
  if (m_eState == VxModulatorState_Terminated) return;
  m_eState = VxModulatorState_Finished;
  UnregisterAllGameSyncTargets();
}

void CVxModulatorCtx::StopIfFinished() {
  // A context that is removed while still Triggered or Released leaves the playback alone.
  if (m_eState != VxModulatorState_Finished || !m_pModulator->ShouldStopWhenFinished()) return;
  const TransParams stopFade(0, VxCurveInterpolation_Linear);
  switch (m_eScope) {
    case VxModulatorScope_Voice:
      // The key's PBI may be followed only until RemovePbiRef clears the flag.
      if (m_bHoldsPbiRef && GetRTPCKey().PBI()) GetRTPCKey().PBI()->_Stop(stopFade, true);
      break;
    case VxModulatorScope_GameObject:
      for (VxUInt32 i = 0; i < m_arPBIs.Length(); ++i) m_arPBIs[i]->_Stop(stopFade, true);
      break;
    case VxModulatorScope_Note:
      // The playback of the note's nodes for its game object and playing ID.
      for (VxUInt32 i = 0; i < m_arTargetNodes.Length(); ++i)
        m_arTargetNodes[i]->Stop(GetRTPCKey().GameObj(), GetRTPCKey().PlayingID(), 0, VxCurveInterpolation_Linear);
      break;
    // A global context has no playback of its own to stop.
    default: break;
  }
}

void CVxModulatorCtx::RemoveScopeReferences() {
  // Gives back the reference that UpdateScopeReferences took for each listed node. The note state
  // is borrowed and just forgotten.
  for (VxUInt32 i = 0; i < m_arTargetNodes.Length(); ++i) m_arTargetNodes[i]->Release();
  m_arTargetNodes.RemoveAll();
  m_pNoteState = nullptr;
}

void CVxModulatorCtx::UpdateScopeReferences(const VxModulatorTriggerParams& in_params, CVxParameterNodeBase* in_pNode) {
  switch (m_eScope) {
    case VxModulatorScope_GameObject:
      // Listed once per PBI and without a reference, which is why RemovePbiRef has to empty the
      // list.
      if (in_params.pPBI && !m_arPBIs.Exists(in_params.pPBI)) m_arPBIs.AddLast(in_params.pPBI);
      break;
    case VxModulatorScope_Note:
      if (!m_pNoteState) m_pNoteState = in_params.pMidiNoteState;
      [[fallthrough]];  // the node as for a voice
    case VxModulatorScope_Voice:
      // The reference is taken after the append has succeeded, so that RemoveScopeReferences
      // releases exactly what was added; a node already listed gets no second one.
      if (in_pNode && !m_arTargetNodes.Exists(in_pNode) && m_arTargetNodes.AddLast(in_pNode)) in_pNode->AddRef();
      break;
    default:
      VX_ASSERT(m_eScope == VxModulatorScope_Global);
      m_arPBIs.Term();
      break;
  }
}

// ---- Triggers -----------------------------------------------------------------------------------

void CVxModulatorCtx::Trigger(const VxModulatorTriggerParams& in_params, CVxParameterNodeBase* in_pNode) {
  VX_ASSERT(m_eState != VxModulatorState_Finished && m_eState != VxModulatorState_Terminated);
  // A repeated trigger from the same note, or one without a note, keeps the references gathered so
  // far.
  if (m_pNoteState && in_params.pMidiNoteState && m_pNoteState != in_params.pMidiNoteState) {
    // Another note: the old one ends (and its playback stops when the modulator says so).
    m_eState = VxModulatorState_Finished;
    // Also clears m_pNoteState, so that UpdateScopeReferences below can record the new note.
    Reset();
  }
  m_eState = VxModulatorState_Triggered;
  m_uElapsedFrames = 0;
  // A negative offset starts at the frame's beginning: -32 becomes 0, while 128 stays 128.
  m_uTriggerOffset = in_params.iFrameOffset > 0 ? (VxUInt32)in_params.iFrameOffset : 0u;
  VxModulatorScope eScope = m_eScope;
  VxRTPCKey key = in_params.GetRTPCKey();
  // Simplified in the same way as in the constructor, or the comparison with the stored scope and
  // key would not hold.
  CVxModulator::SimplifyScope(eScope, key);
  VX_ASSERT(key == GetRTPCKey());
  VX_ASSERT(eScope == m_eScope);
  UpdateScopeReferences(in_params, in_pNode);
}

void CVxModulatorCtx::InitOutputAfterTrigger() {
  VX_ASSERT(m_eState == VxModulatorState_Triggered);
  m_pModulator->GetInitialParams(GetParamsPtr(), GetRTPCKey(), m_fLastValue);
  // Replaces the release frame of an earlier run; left in place, it would make TriggerRelease
  // ignore the next release.
  m_uReleaseFrame = GetParamsPtr()->m_uReleaseFrame;
  // Needs the refilled record, and must precede InitializeOutput, where the LFO reads the buffer
  // size.
  CalcBufferNeeded();
  InitializeOutput();
}

void CVxModulatorCtx::TriggerRelease(VxUInt32 in_uOffset) {
  // Relies on the enum's order, with Finished and Terminated highest. A release frame set by a
  // sustain time also counts as set.
  if (m_eState >= VxModulatorState_Finished || m_uReleaseFrame != VX_MODULATOR_NEVER) return;
  m_uReleaseFrame = VxModulatorTime::SatAdd(in_uOffset, m_uElapsedFrames);
  // The envelope counts its release frame from its start offset (its process adds the offset
  // back, as it does for a release after the sustain time): a release at a sample of a later
  // frame must not come the start offset late.
  if (m_pModulator && m_pModulator->GetType() == VxModulatorType_Envelope && m_uReleaseFrame != VX_MODULATOR_NEVER) {
    // The start is rounded down to a multiple of four. With elapsed 1024, offset 100 and trigger
    // offset 130, 1124 less 128 gives 996; a release before the start becomes 0.
    const VxUInt32 uStart = m_uTriggerOffset & ~3u;
    m_uReleaseFrame = m_uReleaseFrame > uStart ? m_uReleaseFrame - uStart : 0u;
  }
  m_eState = VxModulatorState_Released;
}

void CVxModulatorCtx::OnGameSyncValueChanged(VxGameSyncID in_id, const VxRTPCKey&, const VxGSValue&,
                                             const VxGSValue& in_new) {
  const VxRtpcCurveArray& curves = m_pModulator->RtpcCurves();
  // The loop runs to the end because one game sync may drive several properties, each through its
  // own curve.
  for (VxRtpcCurveArray::Iterator it = curves.Begin(); it != curves.End(); ++it)
    if ((*it)->GetGameSyncID() == in_id) SetParam((*it)->paramID, (*it)->Convert(in_new.toFloat()));
}

// ---- Per frame ----------------------------------------------------------------------------------

void CVxModulatorCtx::Tick(VxUInt32 in_uFrames) {
  if (IsPaused()) return;
  if (m_pOutput) {
    // The slot still holds the result of the frame that has run; -1 leaves the state alone.
    if (m_pOutput->m_eNewState != -1) {
      ValidateState(m_pOutput->m_eNewState);
      m_eState = (VxModulatorState)m_pOutput->m_eNewState;
    }
    // From here until a new slot is set, previous and current value are equal; afterwards they
    // form the two ends of the frame's ramp.
    m_fLastValue = m_pOutput->m_fValue;
  }
  // Saturating, so that a long-running context does not wrap round to a small elapsed time.
  m_uElapsedFrames = VxModulatorTime::SatAdd(m_uElapsedFrames, in_uFrames);
}

void CVxModulatorCtx::FillHead(VxModulatorParams& out_params) const {
  out_params.m_eState = m_eState;
  out_params.m_uStartOffset = m_uTriggerOffset;
  out_params.m_uReleaseFrame = m_uReleaseFrame;
  out_params.m_uElapsedFrames = m_uElapsedFrames;
  out_params.m_fPreviousValue = m_fLastValue;
  out_params.m_uBufferSize = m_uBufferSize;
}

void CVxModulatorCtx::NotifyGameSyncTargets() {
  // IsFinished also covers a voice or note context that has lost its last voice.
  if (!m_pOutput || IsFinished()) return;
  // The value last sent, not last frame's value, so the targets see an unbroken chain across
  // frames that sent nothing.
  const VxReal32 fOld = m_fNotifiedValue;
  const VxReal32 fNew = GetCurrentValue();
  // Stored before the calls below, so a target that asks for GetCurrentOutput already gets the new
  // value.
  m_fNotifiedValue = fNew;
  {
    // What the targets recompute is logged as driven by this value.
    VxDeltaMonitorGameSyncUpdateBrace brace(m_pModulator->GetGameSyncID(), m_uRtpcKeyHash, fNew);
    // Most contexts only feed voices: no pass over empty arrays every frame.
    if (!m_targets.IsEmpty())
      m_targets.NotifyValueChanged(m_pModulator->GetGameSyncID(), GetRTPCKey(), VxGSValue(fOld), VxGSValue(fNew));
  }
  m_pModulator->NotifyGlobalTargets(GetRTPCKey(), fOld, fNew);
}

// ---- Voice counters -----------------------------------------------------------------------------

void CVxModulatorCtx::RemoveBufferUser(VxInt32 in_iCount) {
  // The buffer size chosen earlier stays in force until CalcBufferNeeded runs again.
  m_iBufferUserCount = (VxInt16)(m_iBufferUserCount - in_iCount);
  VX_ASSERT(m_iBufferUserCount >= 0);
}

void CVxModulatorCtx::Pause() {
  VX_ASSERT(m_iPausedCount >= 0);
  ++m_iPausedCount;
  // A context shared by three voices stops at the third pause; a global one keeps running.
  if (IsPaused() && m_pOutput) {
    // State and value must be saved while the slot is still attached.
    TakeBackOutput();  // the phase holds while paused
    m_fLastValue = m_pOutput->m_fValue;
    m_pOutput = nullptr;
  }
}

void CVxModulatorCtx::Resume() {
  VX_ASSERT(m_iPausedCount > 0);
  if (m_iPausedCount > 0) --m_iPausedCount;
}

void CVxModulatorCtx::RemovePbiRef() {
  m_bHoldsPbiRef = false;
  m_arPBIs.Term();
}

// ---- LFO ------------------------------------------------------------------------------------------

bool CVxLFOCtx::SetParam(VxUInt32 in_paramID, VxReal32 in_fValue) {
  switch (in_paramID) {
    // Percent to a factor: 50 becomes 0.5. Depth and attack travel with the next record copy, so
    // they do not mark the oscillator dirty.
    case VxModulatorPropID_LfoDepth: m_params.m_fDepth = in_fValue / 100.0f; return true;
    case VxModulatorPropID_LfoAttack: m_params.m_uAttack = VxModulatorTime::SecondsToFrames(in_fValue); return true;
    case VxModulatorPropID_LfoFrequency:
      m_params.m_lfoParams.fFrequency = in_fValue;
      m_bParamsDirty = true;
      // The frequency also decides whether one value per frame is enough.
      CalcBufferNeeded();
      return true;
    case VxModulatorPropID_LfoWaveform: {
      // Outside the six (or NaN) the nearest one: an unknown waveform would write nothing.
      const VxInt32 w = in_fValue >= 0.0f ? (in_fValue < (VxReal32)DSP::LFO::WAVEFORM_NUM ? (VxInt32)in_fValue
                                                                                          : DSP::LFO::WAVEFORM_NUM - 1)
                                          : 0;
      // The fraction is cut off: 2.7 selects 2. Negative values and NaN select 0, and values past
      // the end select the last waveform.
      m_params.m_lfoParams.eWaveform = w;
      m_bParamsDirty = true;
      return true;
    }
    case VxModulatorPropID_LfoSmoothing:
      m_params.m_lfoParams.fSmooth = in_fValue / 100.0f;
      m_bParamsDirty = true;
      return true;
    case VxModulatorPropID_LfoPWM:
      m_params.m_lfoParams.fPWM = in_fValue / 100.0f;
      m_bParamsDirty = true;
      return true;
    default: return false;
  }
}

void CVxLFOCtx::CalcBufferNeeded() {
  const VxUInt32 uFrame = FrameSize();
  // A quarter of the frame rate: 48000 Hz with 512 samples gives 93.75 frames per second and a
  // limit near 23.4 Hz. At 30 Hz a cycle spans fewer than four frames and gets a buffer; at 5 Hz
  // one value per frame does.
  const VxReal32 fLimit = uFrame ? (VxReal32)VxAudioLibSettings::g_pipelineCoreFrequency / (VxReal32)uFrame / 4.0f : 0.0f;
  m_uBufferSize = BufferUsed() && m_params.m_lfoParams.fFrequency > fLimit ? uFrame : 0u;
}

void CVxLFOCtx::InitializeOutput() {
  // Without a buffer one sample is produced now, so that voices have a starting value before the
  // first slot arrives.
  if (m_uBufferSize != 0) return;
  DSP::ModulatorLFOOutputPolicy policy;
  m_params.m_lfo.ProduceBuffer(&m_fLastValue, 1, m_params.m_fDepth, m_params.m_fDepth, m_params.m_lfoParams.fPWM, policy);
}

void CVxLFOCtx::TakeBackOutput() {
  if (!m_pOutput) return;
  DSP::LFO::State s;
  // The cast requires that LFO contexts are given VxLFOOutput slots. The frame ran on the slot's
  // oscillator, so without this copy the next frame would repeat the old phase.
  static_cast<VxLFOOutput*>(m_pOutput)->m_lfo.GetState(s);
  m_params.m_lfo.PutState(s);
}

void CVxLFOCtx::FillParams(VxLFOParams& out_params) {
  // With no slot the record is copied as it stands, and dirty settings wait for a later call.
  if (m_pOutput) {
    // The state comes back first, so the new settings apply to the oscillator that goes on.
    TakeBackOutput();
    if (m_bParamsDirty) {
      m_params.m_lfo.SetParams((VxReal32)VxAudioLibSettings::g_pipelineCoreFrequency, m_params.m_lfoParams);
      m_bParamsDirty = false;
    }
  }
  out_params = m_params;
  // Must follow the copy of the whole record, which would overwrite the head with stale fields.
  FillHead(out_params);
}

// ---- Envelope ------------------------------------------------------------------------------------

bool CVxEnvelopeCtx::SetParam(VxUInt32 in_paramID, VxReal32 in_fValue) {
  switch (in_paramID) {
    case VxModulatorPropID_EnvAttackTime:
      m_params.m_uAttack = VxModulatorTime::SecondsToFrames(in_fValue);
      CalcBufferNeeded();
      return true;
    case VxModulatorPropID_EnvAttackCurve: m_params.m_fCurve = in_fValue / 100.0f; return true;
    case VxModulatorPropID_EnvDecayTime:
      m_params.m_uDecay = VxModulatorTime::SecondsToFrames(in_fValue);
      CalcBufferNeeded();
      return true;
    case VxModulatorPropID_EnvSustainLevel: m_params.m_fSustain = in_fValue / 100.0f; return true;
    case VxModulatorPropID_EnvSustainTime:
      // Attack 4800, decay 9600 and sustain 48000 frames put the release at 62400. A negative time
      // or NaN means the envelope holds until TriggerRelease.
      m_uReleaseFrame = in_fValue >= 0.0f
                            ? VxModulatorTime::SatAdd(VxModulatorTime::SatAdd(m_params.m_uAttack, m_params.m_uDecay),
                                                      VxModulatorTime::SecondsToFrames(in_fValue))
                            : VX_MODULATOR_NEVER;
      return true;
    case VxModulatorPropID_EnvReleaseTime: m_params.m_uRelease = VxModulatorTime::SecondsToFrames(in_fValue); return true;
    default: return false;
  }
}

void CVxEnvelopeCtx::CalcBufferNeeded() {
  const VxUInt32 uFrame = FrameSize();
  const VxUInt32 uShortest = m_params.m_uAttack < m_params.m_uDecay ? m_params.m_uAttack : m_params.m_uDecay;
  // With 512-sample frames, an attack or decay below 1024 samples asks for a buffer, as it is too
  // short for one value per frame.
  m_uBufferSize = BufferUsed() && (VxUInt64)uShortest < 2ull * uFrame ? uFrame : 0u;
}

void CVxEnvelopeCtx::InitializeOutput() {
  // Tested before the branch below, which sets a start value itself and would otherwise cost every
  // envelope without attack its trigger offset.
  if (m_params.m_fStartValue != 0.0f) m_uTriggerOffset = 0;
  if (m_params.m_uAttack == 0) {
    // No attack starts at the peak; with no decay either, at the sustain level. A sustain of 0.4
    // thus starts at 1.0 or 0.4.
    m_params.m_fStartValue = 1.0f;
    if (m_params.m_uDecay == 0) m_params.m_fStartValue = m_params.m_fSustain;
  }
}

void CVxEnvelopeCtx::FillParams(VxEnvelopeParams& out_params) const {
  VX_ASSERT(m_params.m_fStartValue >= 0.0f && m_params.m_fStartValue <= 1.0f);
  out_params = m_params;
  FillHead(out_params);
}

// ---- Time -----------------------------------------------------------------------------------------

bool CVxTimeModCtx::SetParam(VxUInt32 in_paramID, VxReal32 in_fValue) {
  switch (in_paramID) {
    case VxModulatorPropID_TimePlaybackRate: m_params.m_fPlaybackRate = in_fValue; return true;
    case VxModulatorPropID_TimeInitialDelay: return true;  // only counts at a trigger
    default: return false;
  }
}

void CVxTimeModCtx::CalcBufferNeeded() {
  // No test of speed as in the other kinds: a buffer user is reason enough.
  m_uBufferSize = BufferUsed() ? FrameSize() : 0u;
}

void CVxTimeModCtx::InitializeOutput() {
  // A trigger refilled the record: the delay starts over.
  m_iDelayLeft = (VxInt64)m_params.m_uInitialDelay;
  // Gives the new run its own first frame at elapsed 0.
  m_bStarted = false;
}

void CVxTimeModCtx::Tick(VxUInt32 in_uFrames) {
  // The delay stands still as well while paused.
  if (IsPaused()) return;
  // Counted in real samples, not scaled by the playback rate.
  if (m_iDelayLeft > 0) m_iDelayLeft -= (VxInt64)in_uFrames;
  if (m_iDelayLeft > 0) {
    // A tick of 0 still takes state and value from the slot, but holds the elapsed time.
    CVxModulatorCtx::Tick(0);
  } else if (!m_bStarted) {
    // The first frame after the delay stays at elapsed 0. A delay of 1000 with 512-sample frames
    // leaves 488, then -24: that second tick starts the run and the third advances it.
    m_bStarted = true;
    CVxModulatorCtx::Tick(0);
  } else {
    // Rate 1.5 turns 512 samples into 768; a negative or NaN rate advances by 0, so time does not
    // run backwards.
    const VxReal32 fScaled = m_params.m_fPlaybackRate * (VxReal32)in_uFrames;
    // Saturated: a huge or NaN rate must not reach an undefined conversion.
    const VxUInt32 u = fScaled > 0.0f ? (fScaled < 2147483646.0f ? (VxUInt32)(fScaled + 0.5f) : 2147483646u) : 0u;
    CVxModulatorCtx::Tick(u);
  }
}

void CVxTimeModCtx::FillParams(VxTimeModParams& out_params) const {
  out_params = m_params;
  FillHead(out_params);
}
