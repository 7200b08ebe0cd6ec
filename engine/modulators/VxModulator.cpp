/*
 * Holds the authored side of a modulator (properties, random ranges, RTPC curves) and the tree of
 * its running instances, one per simplified RTPC key. Trigger widens the scope as far as the key
 * demands, asks DecideTrigger whether to reuse, restart or create an instance, and stores the
 * result in the tree with a reference of its own. The GetInitialParams of each kind turn
 * properties into instance parameters in fixed steps: stored value or default, curves, random
 * range, then unit conversion. Targets follow the best matching instance or wait in m_targets;
 * Trigger and RemoveFinishedCtx move them as instances come and go, so later lookups by key still
 * find them.
 */
#include "modulators/VxModulator.h"

#include "bank/VxBankCursor.h"
#include "base/VxAssert.h"
#include "base/VxRandom.h"
#include "gamesync/VxGameSyncMgr.h"
#include "gamesync/VxRtpcCurveReplace.h"
#include "lower/VxLEngine.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "memory/VxMemoryMgr.h"
#include "gameobjects/VxRegisteredObj.h"
#include "modulators/VxModulatorCtx.h"
#include "modulators/VxModulatorData.h"
#include "modulators/VxModulatorMgr.h"
#include "modulators/VxModulatorTriggerParams.h"
#include "monitor/VxDeltaMonitor.h"
#include "monitor/VxMonitor.h"

// Indexed by property ID, like the next two tables: a new property needs an entry at its own index
// in all three. The ones here fall on the properties whose default below is stored as VxInt32.
const VxUInt8 g_VxModulatorPropIsInt[VxModulatorPropID_NUM] = {1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0,
                                                                0, 0, 0, 0, 0, 1, 0, 1, 0, 0};
// AddRtpcCurve refuses a curve on a property whose entry is 0. Duration and loop count are 0 here
// and are likewise absent from the list that CVxTimeModulator passes to AccumulateRtpcParams; the
// two must stay in step.
const VxUInt8 g_VxModulatorRtpcSupport[VxModulatorPropID_NUM] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                                                  1, 1, 1, 1, 1, 0, 0, 0, 1, 1};
// Must stay above g_defaultsInit: statics of one file are initialised in order of definition, so
// the array exists before it is filled. Static initialisers of other files cannot rely on the
// values yet.
VxPropValue g_VxModulatorPropDefault[VxModulatorPropID_NUM];

namespace {
// Each default is written with the type its reader asks for. GetPropValue picks fValue or iValue
// without converting, so an integer property given a float default would be read back as a
// meaningless number.
struct DefaultsInit {
  DefaultsInit() {
    VxPropValue* d = g_VxModulatorPropDefault;
    d[VxModulatorPropID_Scope] = VxPropValue((VxInt32)VxModulatorScope_Voice);
    d[VxModulatorPropID_StopWhenFinished] = VxPropValue((VxInt32)1);
    d[VxModulatorPropID_LfoDepth] = VxPropValue(1.0f);
    d[VxModulatorPropID_LfoAttack] = VxPropValue(1.0f);
    d[VxModulatorPropID_LfoFrequency] = VxPropValue(1.0f);
    d[VxModulatorPropID_LfoWaveform] = VxPropValue((VxInt32)0);
    d[VxModulatorPropID_LfoSmoothing] = VxPropValue(0.0f);
    d[VxModulatorPropID_LfoPWM] = VxPropValue(0.0f);
    d[VxModulatorPropID_LfoInitialPhase] = VxPropValue(0.0f);
    d[VxModulatorPropID_Unused] = VxPropValue(0.0f);
    d[VxModulatorPropID_EnvAttackTime] = VxPropValue(100.0f);
    d[VxModulatorPropID_EnvAttackCurve] = VxPropValue(0.5f);
    d[VxModulatorPropID_EnvDecayTime] = VxPropValue(200.0f);
    d[VxModulatorPropID_EnvSustainLevel] = VxPropValue(0.3f);
    // Negative means no timed sustain: CVxEnvelopeModulator::GetInitialParams then sets the
    // release frame to VX_MODULATOR_NEVER.
    d[VxModulatorPropID_EnvSustainTime] = VxPropValue(-1.0f);
    d[VxModulatorPropID_EnvReleaseTime] = VxPropValue(1000.0f);
    // 1 triggers on note-on and 2 on note-off, as EnvelopeOrTimeOnNote reads it.
    d[VxModulatorPropID_TriggerOn] = VxPropValue((VxInt32)1);
    d[VxModulatorPropID_TimeDuration] = VxPropValue(10.0f);
    // One pass; 0 would mean endless looping.
    d[VxModulatorPropID_TimeLoops] = VxPropValue((VxInt32)1);
    d[VxModulatorPropID_TimePlaybackRate] = VxPropValue(1.0f);
    d[VxModulatorPropID_TimeInitialDelay] = VxPropValue(0.0f);
  }
} g_defaultsInit;

// An ID beyond the table yields a default-constructed value instead of reading past the end.
VxPropValue DefaultOf(VxUInt32 in_propID) {
  return in_propID < VxModulatorPropID_NUM ? g_VxModulatorPropDefault[in_propID] : VxPropValue();
}

// Adds only a constructor, which gives VxNew a concrete type to build; the Create functions return
// it as a pointer to its base.
struct LFO : CVxLFOModulator {
  explicit LFO(VxUniqueID in_uID) : CVxLFOModulator(in_uID) {}
};
struct Envelope : CVxEnvelopeModulator {
  explicit Envelope(VxUniqueID in_uID) : CVxEnvelopeModulator(in_uID) {}
};
struct Time : CVxTimeModulator {
  explicit Time(VxUniqueID in_uID) : CVxTimeModulator(in_uID) {}
};
}  // namespace

// The pool named here must be the one DestroyIndexable frees to.
CVxLFOModulator* CVxLFOModulator::Create(VxUniqueID in_uID) { return VxNew(VxMemID_Structure, LFO(in_uID)); }
CVxEnvelopeModulator* CVxEnvelopeModulator::Create(VxUniqueID in_uID) { return VxNew(VxMemID_Structure, Envelope(in_uID)); }
CVxTimeModulator* CVxTimeModulator::Create(VxUniqueID in_uID) { return VxNew(VxMemID_Structure, Time(in_uID)); }

// An unknown type asserts and returns null, so a caller passing a type read from data has to test
// the result.
CVxModulator* CVxModulator::Create(VxUInt32 in_eType, VxUniqueID in_uID) {
  switch (in_eType) {
    case VxModulatorType_LFO: return CVxLFOModulator::Create(in_uID);
    case VxModulatorType_Envelope: return CVxEnvelopeModulator::Create(in_uID);
    case VxModulatorType_Time: return CVxTimeModulator::Create(in_uID);
    default: VX_ASSERT_MSG("Unknown modulator type."); return nullptr;
  }
}

// Instances are created with a pointer to this modulator, so the tree must be empty before it
// goes; the assert checks that order.
CVxModulator::~CVxModulator() {
  VX_ASSERT(m_ctxTree.IsEmpty());
  m_ctxTree.Term();
  m_targets.Term();
  m_globalTargets.Term();
  m_rtpcCurves.Term();
}

// Undoes VxNew in two steps, destructor first and memory second. The object is gone on return, so
// no member may be touched after the call.
void CVxModulator::DestroyIndexable() {
  this->~CVxModulator();
  VxFree(VxMemID_Structure, this);
}

// Reads in the order of the record: a leading 32-bit value, property bundles with their ranges,
// then the curves. The first error ends the load and is returned; what was read before it stays in
// the members.
VXRESULT CVxModulator::SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize) {
  VX::VxBankCursor c(in_pData, in_uSize);
  // The value is skipped, not kept; the read is needed to bring the cursor to the property
  // bundles.
  c.Read<VxUInt32>();
  if (c.Failed()) return VX_BankReadError;
  VXRESULT eRes = ReadBankPropBundles(c, m_props, m_ranges);
  if (eRes != VX_Success) return eRes;
  eRes = VX::RTPC::ReadRtpcCurves(c, *this);
  // Both load as they are (bytes to spare are not read; the author's scope is kept and runs) and
  // are reported: the bytes are input, not an invariant of ours.
  if (eRes == VX_Success && c.Remaining() != 0)
    VxMonitor::Monitor_PostString("Bank load: a modulator record longer than its fields", VX::Monitor::ErrorLevel_Message);
  if (eRes == VX_Success && !SupportsScope(GetScope()))
    VxMonitor::Monitor_PostString("Bank load: a modulator of a scope its kind does not support", VX::Monitor::ErrorLevel_Message);
  return eRes;
}

// A property that was never stored falls back to its default. The overload selects the member to
// read, so the type of the caller's variable must match the property's.
void CVxModulator::GetPropValue(VxReal32& out_fValue, VxUInt32 in_propID) const {
  out_fValue = m_props.GetVxProp(in_propID, DefaultOf(in_propID)).fValue;
}

void CVxModulator::GetPropValue(VxInt32& out_iValue, VxUInt32 in_propID) const {
  out_iValue = m_props.GetVxProp(in_propID, DefaultOf(in_propID)).iValue;
}

// The value comes back as stored. A bank may have supplied a scope this kind does not support,
// because SetInitialValues reports it but keeps it.
VxModulatorScope CVxModulator::GetScope() const {
  VxInt32 iScope = 0;
  GetPropValue(iScope, VxModulatorPropID_Scope);
  return (VxModulatorScope)iScope;
}

// An LFO has no end of its own (its release frame is set to VX_MODULATOR_NEVER), so the property
// does not apply to it.
bool CVxModulator::ShouldStopWhenFinished() const {
  if (m_eType == VxModulatorType_LFO) return false;
  VxInt32 iStop = 0;
  GetPropValue(iStop, VxModulatorPropID_StopWhenFinished);
  return iStop != 0;
}

namespace {
// Stores a range when one is given or one exists; true when it changed.
template <class T>
bool StoreRange(VxModulatorRangeBundle& io_ranges, VxUInt32 in_propID, T in_min, T in_max, T VxPropValue::*in_pMember) {
  RANGED_MODIFIERS<VxPropValue>* pRange = io_ranges.FindProp(in_propID);
  // No range and a range of 0 to 0 mean the same offset, so no entry is made for it. A range that
  // already exists is overwritten with zeros, not removed.
  if (!pRange && in_min == 0 && in_max == 0) return false;
  if (pRange && pRange->m_min.*in_pMember == in_min && pRange->m_max.*in_pMember == in_max) return false;
  // The member pointer decides whether the bounds are stored as float or integer; ApplyRange must
  // read them back through the same member.
  RANGED_MODIFIERS<VxPropValue> r;
  r.m_min.*in_pMember = in_min;
  r.m_max.*in_pMember = in_max;
  return io_ranges.SetVxProp(in_propID, r) == VX_Success;
}
}  // namespace

// Returns true when the value or the range changed. Only the value is passed on to running
// instances; the range takes effect where GetInitialParams draws from it.
bool CVxModulator::SetVxProp(VxUInt32 in_propID, VxReal32 in_fValue, VxReal32 in_fMin, VxReal32 in_fMax) {
  if (in_propID >= VxModulatorPropID_NUM) return false;
  bool bChanged = false;
  VxReal32 fCur = 0.0f;
  GetPropValue(fCur, in_propID);
  // The store is tried before instances are told, so a failed store leaves them at the old value,
  // in agreement with the property.
  if (fCur != in_fValue && m_props.SetVxProp(in_propID, VxPropValue(in_fValue)) == VX_Success) {
    bChanged = true;
    SetPropOnAllCtxs(in_propID, in_fValue);  // running instances follow the edit
  }
  if (StoreRange(m_ranges, in_propID, in_fMin, in_fMax, &VxPropValue::fValue)) bChanged = true;
  return bChanged;
}

bool CVxModulator::SetVxProp(VxUInt32 in_propID, VxInt32 in_iValue, VxInt32 in_iMin, VxInt32 in_iMax) {
  if (in_propID >= VxModulatorPropID_NUM) return false;
  // An edit to an unsupported scope is refused before anything is stored, unlike a bank load,
  // which keeps it.
  if (in_propID == VxModulatorPropID_Scope && !SupportsScope(in_iValue)) {
    VX_ASSERT(SupportsScope(in_iValue));
    return false;
  }
  bool bChanged = false;
  VxInt32 iCur = 0;
  GetPropValue(iCur, in_propID);
  if (iCur != in_iValue && m_props.SetVxProp(in_propID, VxPropValue(in_iValue)) == VX_Success) {
    bChanged = true;
    // Instances keyed for the old scope end; the next triggers key them anew.
    if (in_propID == VxModulatorPropID_Scope) FinishAllCtxs();
    else SetPropOnAllCtxs(in_propID, (VxReal32)in_iValue);
  }
  if (StoreRange(m_ranges, in_propID, in_iMin, in_iMax, &VxPropValue::iValue)) bChanged = true;
  return bChanged;
}

// Adds one random draw from the property's range, then clamps. For example 90 with a drawn offset
// of 25 and bounds 0 to 100 gives 115, clamped to 100.
void CVxModulator::ApplyRange(VxUInt32 in_propID, VxReal32& io_fValue, VxReal32 in_fLower, VxReal32 in_fUpper) const {
  const RANGED_MODIFIERS<VxPropValue>* r = m_ranges.FindProp(in_propID);
  // Without a stored range the value is returned untouched: the bounds are applied only together
  // with a range.
  if (!r) return;
  io_fValue += RandomizerModifier::GetMod(RANGED_MODIFIERS<VxReal32>{r->m_min.fValue, r->m_max.fValue});
  // A NaN sum falls to the lower bound: a clamped value must be a number.
  if (!(io_fValue >= in_fLower)) io_fValue = in_fLower;
  if (io_fValue > in_fUpper) io_fValue = in_fUpper;
}

// The integer form of the same draw and clamp: 95 loops with an offset of 10 and bounds 1 to 100
// end at 100, and 1 loop with an offset of -3 ends at 1.
void CVxModulator::ApplyRange(VxUInt32 in_propID, VxInt32& io_iValue, VxInt32 in_iLower, VxInt32 in_iUpper) const {
  const RANGED_MODIFIERS<VxPropValue>* r = m_ranges.FindProp(in_propID);
  if (!r) return;
  // Summed wide: an authored offset near the integer limits must not wrap.
  long long sum = (long long)io_iValue +
                  (long long)RandomizerModifier::GetMod(RANGED_MODIFIERS<VxInt32>{r->m_min.iValue, r->m_max.iValue});
  if (sum < in_iLower) sum = in_iLower;
  if (sum > in_iUpper) sum = in_iUpper;
  // The narrowing is exact because the clamp has brought the sum between two VxInt32 bounds.
  io_iValue = (VxInt32)sum;
}

// The ID is compared with the table size first, which keeps the lookup in g_VxModulatorRtpcSupport
// within bounds.
VXRESULT CVxModulator::AddRtpcCurve(const VxRtpcCurveParams& in_params, const VxRTPCGraphPoint* in_pPoints) {
  const bool bSupported = in_params.paramID < VxModulatorPropID_NUM && g_VxModulatorRtpcSupport[in_params.paramID] != 0;
  VX_ASSERT(bSupported);
  if (!bSupported) return VX_InvalidParameter;
  // A curve driven by this modulator's own output would make its parameters depend on themselves.
  // Only this direct case is tested, not a loop through a second modulator.
  if (in_params.syncType == VxGameSyncType_Modulator && in_params.syncID == ID()) {
    VX_ASSERT_MSG("Modulator cannot modulate itself");
    return VX_InvalidParameter;
  }
  const VXRESULT eRes = m_rtpcCurves.Add(VxRtpcCurve::OwnerType_Modulator, ID(), in_params, in_pPoints);
  return eRes == VX_PartialSuccess ? VX_Success : eRes;
}

// Remove takes the curve out of the array and hands it over through pCurve; destroying it is then
// this method's task. An unknown ID changes nothing.
void CVxModulator::RemoveRtpcCurve(VxUInt32 in_curveID) {
  VxRtpcCurve* pCurve = nullptr;
  if (m_rtpcCurves.Remove(in_curveID, pCurve) && pCurve) VxRtpcCurveArray::DestroyCurve(pCurve);
}

// Rounds to the nearest frame by adding one half before truncating. At a core frequency of 48000,
// 0.5 seconds become 24000 frames, and 48000.6 becomes 48001.
VxUInt32 VxModulatorTime::SecondsToFrames(VxReal64 in_fSeconds) {
  const VxReal64 d = in_fSeconds * (VxReal64)VxAudioLibSettings::g_pipelineCoreFrequency;
  if (!(d > 0.0)) return 0;  // negative, zero and NaN
  const VxReal64 r = d + 0.5;
  // The limit is tested before the cast because converting a double too large for the integer type
  // is undefined in C++. Attack times may be as large as the greatest float, so the case can
  // occur.
  return r >= 2147483646.0 ? 2147483646u : (VxUInt32)r;
}

// One iterator serves the whole list, so callers name properties in the order of the defaults
// above, and a new entry should keep to it. Without a game sync manager the values stay as they
// were.
void CVxModulator::AccumulateRtpcParams(const WorkingValue* in_pList, VxUInt32 in_uCount, const VxRTPCKey& in_key) const {
  if (!g_pGameSyncMgr) return;
  VxRtpcCurveArray::Iterator it = m_rtpcCurves.Begin();
  const VxRtpcCurveArray::Iterator end = m_rtpcCurves.End();
  for (VxUInt32 i = 0; i < in_uCount && it != end; ++i)
    g_pGameSyncMgr->AccumulateCurveValuesExclusive(it, end, in_pList[i].propID, in_key, *in_pList[i].pValue);
}

// The parameters must really be VxLFOParams, as the cast does not check. Every value is read
// before the curves are added, and ranges come after the curves, so the clamp covers the sum of
// all three.
void CVxLFOModulator::GetInitialParams(VxModulatorParams* out_pParams, const VxRTPCKey& in_key, VxReal32) const {
  VxLFOParams& p = *static_cast<VxLFOParams*>(out_pParams);
  VxReal32 fAttack = 0.0f;
  VxInt32 iWaveform = 0;
  GetPropValue(p.m_fDepth, VxModulatorPropID_LfoDepth);
  GetPropValue(fAttack, VxModulatorPropID_LfoAttack);
  GetPropValue(p.m_lfoParams.fFrequency, VxModulatorPropID_LfoFrequency);
  GetPropValue(iWaveform, VxModulatorPropID_LfoWaveform);
  GetPropValue(p.m_lfoParams.fSmooth, VxModulatorPropID_LfoSmoothing);
  GetPropValue(p.m_lfoParams.fPWM, VxModulatorPropID_LfoPWM);
  GetPropValue(p.m_fInitialPhase, VxModulatorPropID_LfoInitialPhase);
  // Curves accumulate into floats, so the integer waveform takes part as a float and is converted
  // back afterwards.
  VxReal32 fWaveform = (VxReal32)iWaveform;
  const WorkingValue list[] = {{VxModulatorPropID_LfoDepth, &p.m_fDepth},
                               {VxModulatorPropID_LfoAttack, &fAttack},
                               {VxModulatorPropID_LfoFrequency, &p.m_lfoParams.fFrequency},
                               {VxModulatorPropID_LfoWaveform, &fWaveform},
                               {VxModulatorPropID_LfoSmoothing, &p.m_lfoParams.fSmooth},
                               {VxModulatorPropID_LfoPWM, &p.m_lfoParams.fPWM},
                               {VxModulatorPropID_LfoInitialPhase, &p.m_fInitialPhase}};
  AccumulateRtpcParams(list, sizeof(list) / sizeof(list[0]), in_key);
  // A waveform outside the six (a curve's sum, NaN) is reported and clamped before converting.
  const bool bWaveOk = fWaveform >= 0.0f && fWaveform < (VxReal32)DSP::LFO::WAVEFORM_NUM;
  VX_ASSERT(bWaveOk);
  // Fractions are cut off: 2.7 selects waveform 2. Values past the end take the last waveform;
  // negative values and NaN take 0.
  p.m_lfoParams.eWaveform = bWaveOk ? (VxInt32)fWaveform : (fWaveform >= 1.0f ? DSP::LFO::WAVEFORM_NUM - 1 : 0);
  ApplyRange(VxModulatorPropID_LfoDepth, p.m_fDepth, 0.0f, 100.0f);
  // Scaled only after the range, whose offsets and bounds are in percent: 40 plus an offset of 10
  // is 50, stored as 0.5. Smoothing and PWM follow the same order.
  p.m_fDepth /= 100.0f;
  ApplyRange(VxModulatorPropID_LfoFrequency, p.m_lfoParams.fFrequency, 0.0f, 20000.0f);
  ApplyRange(VxModulatorPropID_LfoPWM, p.m_lfoParams.fPWM, 0.0f, 100.0f);
  p.m_lfoParams.fPWM /= 100.0f;
  ApplyRange(VxModulatorPropID_LfoSmoothing, p.m_lfoParams.fSmooth, 0.0f, 100.0f);
  p.m_lfoParams.fSmooth /= 100.0f;
  // The upper bound is the greatest finite float, so in practice only the lower bound of 0 limits
  // the time.
  ApplyRange(VxModulatorPropID_LfoAttack, fAttack, 0.0f, 3.4028235e38f);
  p.m_uAttack = VxModulatorTime::SecondsToFrames(fAttack);
  ApplyRange(VxModulatorPropID_LfoInitialPhase, p.m_fInitialPhase, -180.0f, 180.0f);
  // Setup takes the frequency, PWM, smoothing and phase, so it has to follow the last change to
  // each of them.
  p.m_lfo.Setup((VxReal32)VxAudioLibSettings::g_pipelineCoreFrequency, p.m_lfoParams, p.m_fInitialPhase,
                (VxUInt64)VXRANDOM::VxRandom());
  p.m_uReleaseFrame = VX_MODULATOR_NEVER;
}

// Times become frame counts, level and curve become fractions. In_fCurrentOutput is the height
// from which the envelope starts.
void CVxEnvelopeModulator::GetInitialParams(VxModulatorParams* out_pParams, const VxRTPCKey& in_key,
                                            VxReal32 in_fCurrentOutput) const {
  VxEnvelopeParams& p = *static_cast<VxEnvelopeParams*>(out_pParams);
  VxReal32 fAttack = 0, fDecay = 0, fSustainTime = 0, fRelease = 0;
  GetPropValue(fAttack, VxModulatorPropID_EnvAttackTime);
  GetPropValue(p.m_fCurve, VxModulatorPropID_EnvAttackCurve);
  GetPropValue(fDecay, VxModulatorPropID_EnvDecayTime);
  GetPropValue(p.m_fSustain, VxModulatorPropID_EnvSustainLevel);
  GetPropValue(fSustainTime, VxModulatorPropID_EnvSustainTime);
  GetPropValue(fRelease, VxModulatorPropID_EnvReleaseTime);
  const WorkingValue list[] = {{VxModulatorPropID_EnvAttackTime, &fAttack},   {VxModulatorPropID_EnvAttackCurve, &p.m_fCurve},
                               {VxModulatorPropID_EnvDecayTime, &fDecay},     {VxModulatorPropID_EnvSustainLevel, &p.m_fSustain},
                               {VxModulatorPropID_EnvSustainTime, &fSustainTime}, {VxModulatorPropID_EnvReleaseTime, &fRelease}};
  AccumulateRtpcParams(list, sizeof(list) / sizeof(list[0]), in_key);
  ApplyRange(VxModulatorPropID_EnvAttackTime, fAttack, 0.0f, 3.4028235e38f);
  p.m_uAttack = VxModulatorTime::SecondsToFrames(fAttack);
  ApplyRange(VxModulatorPropID_EnvDecayTime, fDecay, 0.0f, 3.4028235e38f);
  p.m_uDecay = VxModulatorTime::SecondsToFrames(fDecay);
  ApplyRange(VxModulatorPropID_EnvReleaseTime, fRelease, 0.0f, 3.4028235e38f);
  p.m_uRelease = VxModulatorTime::SecondsToFrames(fRelease);
  // Tested before the range is drawn, so a random offset cannot turn an unlimited sustain into a
  // timed one. The release frame is the sum of the phases: at 48000, attack 0.1, decay 0.2 and
  // sustain 1 second give 4800 + 9600 + 48000 = 62400.
  if (fSustainTime >= 0.0f) {
    ApplyRange(VxModulatorPropID_EnvSustainTime, fSustainTime, 0.0f, 3.4028235e38f);
    // Saturated: a long envelope must not wrap into an early release.
    p.m_uReleaseFrame = VxModulatorTime::SatAdd(VxModulatorTime::SatAdd(p.m_uAttack, p.m_uDecay),
                                                VxModulatorTime::SecondsToFrames(fSustainTime));
  } else {
    p.m_uReleaseFrame = VX_MODULATOR_NEVER;
  }
  ApplyRange(VxModulatorPropID_EnvSustainLevel, p.m_fSustain, 0.0f, 100.0f);
  p.m_fSustain /= 100.0f;
  ApplyRange(VxModulatorPropID_EnvAttackCurve, p.m_fCurve, 0.0f, 100.0f);
  p.m_fCurve /= 100.0f;
  // Limited to 0 to 1; written so that NaN fails the first comparison and starts at 0.
  p.m_fStartValue = in_fCurrentOutput > 0.0f ? (in_fCurrentOutput < 1.0f ? in_fCurrentOutput : 1.0f) : 0.0f;
}

// Duration is converted at once because neither a curve nor a range alters it here; playback rate
// and delay go through both first.
void CVxTimeModulator::GetInitialParams(VxModulatorParams* out_pParams, const VxRTPCKey& in_key, VxReal32) const {
  VxTimeModParams& p = *static_cast<VxTimeModParams*>(out_pParams);
  VxReal32 fDuration = 0, fDelay = 0;
  VxInt32 iLoops = 0, iStop = 0;
  GetPropValue(fDuration, VxModulatorPropID_TimeDuration);
  p.m_uDuration = VxModulatorTime::SecondsToFrames(fDuration);
  GetPropValue(iLoops, VxModulatorPropID_TimeLoops);
  GetPropValue(iStop, VxModulatorPropID_StopWhenFinished);
  GetPropValue(p.m_fPlaybackRate, VxModulatorPropID_TimePlaybackRate);
  GetPropValue(fDelay, VxModulatorPropID_TimeInitialDelay);
  const WorkingValue list[] = {{VxModulatorPropID_TimePlaybackRate, &p.m_fPlaybackRate},
                               {VxModulatorPropID_TimeInitialDelay, &fDelay}};
  AccumulateRtpcParams(list, sizeof(list) / sizeof(list[0]), in_key);
  ApplyRange(VxModulatorPropID_TimePlaybackRate, p.m_fPlaybackRate, 0.25f, 4.0f);
  ApplyRange(VxModulatorPropID_TimeInitialDelay, fDelay, 0.0f, 4.0f);
  p.m_uInitialDelay = VxModulatorTime::SecondsToFrames(fDelay);
  // Zero loops means endless and is tested before the range, whose lower bound of 1 would
  // otherwise make it finite. Three loops of 2 seconds at 48000 give 288000 frames.
  if (iLoops != 0) {
    ApplyRange(VxModulatorPropID_TimeLoops, iLoops, 1, 100);
    // Saturated: many long passes must not wrap into an early end.
    p.m_uTotalDuration = VxModulatorTime::SatMul((VxUInt32)iLoops, p.m_uDuration);
  } else {
    p.m_uTotalDuration = VX_MODULATOR_NEVER;
  }
  // With the stop property off, the total duration is still stored but no release is scheduled at
  // its end.
  p.m_uReleaseFrame = iStop != 0 ? p.m_uTotalDuration : VX_MODULATOR_NEVER;
}

// ---- Instances ------------------------------------------------------------------------------------

void CVxModulator::SimplifyScope(VxModulatorScope& io_eScope, VxRTPCKey& io_key) {
  // Widens the scope while the key lacks what the scope needs, and clears every key field narrower
  // than the result, so that triggers meant to share an instance arrive at equal keys. The tests
  // run from narrow to wide because each may raise the scope for the next: a voice trigger with no
  // PBI, note, playing ID or game object ends as Global with an empty key.
  if (io_eScope == VxModulatorScope_Voice && !io_key.PBI()) io_eScope = VxModulatorScope_Note;
  if (io_eScope >= VxModulatorScope_Note) {
    io_key.PBI() = nullptr;
    // A note is identified either by its MIDI fields or by its playing ID, never both. With a MIDI
    // note the playing ID is dropped, so the same note under two playing IDs shares one instance.
    if (io_key.MidiNoteNo() != VX_INVALID_MIDI_NOTE) {
      io_key.PlayingID() = 0;
    } else {
      io_key.MidiTargetID() = 0;
      io_key.MidiChannelNo() = VX_INVALID_MIDI_CHANNEL;
    }
    if (io_eScope == VxModulatorScope_Note && !io_key.PlayingID() && io_key.MidiNoteNo() == VX_INVALID_MIDI_NOTE)
      io_eScope = VxModulatorScope_GameObject;
  }
  if (io_eScope >= VxModulatorScope_GameObject) {
    io_key.MidiTargetID() = 0;
    io_key.MidiChannelNo() = VX_INVALID_MIDI_CHANNEL;
    io_key.MidiNoteNo() = VX_INVALID_MIDI_NOTE;
    io_key.PlayingID() = 0;
    if (io_eScope == VxModulatorScope_GameObject && !io_key.GameObj()) io_eScope = VxModulatorScope_Global;
  }
  if (io_eScope >= VxModulatorScope_Global) io_key.GameObj() = nullptr;
}

// Triggers that carry no MIDI event pass; of the MIDI events only note-on does.
bool CVxLFOModulator::ShouldTriggerOnNote(const VxModulatorTriggerParams& in_params) const {
  return !in_params.HasMidiEvent() || in_params.IsNoteOn();
}

// Any property value other than 1 and 2 never triggers on a MIDI event, and without one only 1
// does.
bool CVxModulator::EnvelopeOrTimeOnNote(const VxModulatorTriggerParams& in_params) const {
  VxInt32 iOn = 0;
  GetPropValue(iOn, VxModulatorPropID_TriggerOn);
  if (!in_params.HasMidiEvent()) return iOn == 1;
  // 0x80 is the MIDI note-off status. Only note-offs are excluded, so other MIDI events still pass
  // this test.
  if (iOn == 1) return in_params.eTriggerMode != VxModulatorTriggerMode_NoteOff && in_params.MidiType() != 0x80;
  if (iOn == 2) return in_params.IsNoteOff();
  return false;
}

// Null means there is no instance to follow, the stored pointer means joining it, and another
// pointer means a new one the caller must put in the tree. Only out_bNew is reset here;
// out_bTriggered must be false on entry.
CVxModulatorCtx* CVxModulator::DecideTrigger(CVxModulatorCtx* in_pStored, const VxModulatorTriggerParams& in_params,
                                             const VxModulatorProviderInfo& in_provider, VxModulatorScope in_eScope,
                                             const VxRTPCKey& in_key, bool& out_bNew, bool& out_bTriggered) {
  out_bNew = false;
  const bool bNoteTrigger =
      in_eScope == VxModulatorScope_Note && in_key.MidiNoteNo() != VX_INVALID_MIDI_NOTE && in_params.HasMidiEvent();
  if (bNoteTrigger && !ShouldTriggerOnNote(in_params)) return nullptr;
  // Outside note triggers a note-off starts nothing; within them ShouldTriggerOnNote has already
  // decided.
  if (!bNoteTrigger && in_params.eTriggerMode == VxModulatorTriggerMode_NoteOff) return nullptr;
  // A finished instance still stored (finished from outside in this frame, removed at its end)
  // would leave a joining voice without modulation: it is replaced like a terminated one.
  if (in_pStored && in_pStored->GetState() < VxModulatorState_Finished) {
    // Only a start or a note-off restarts a running instance, and only with m_bRetrigger set. In
    // the other modes the caller joins it as it runs.
    if (m_bRetrigger &&
        (in_params.eTriggerMode == VxModulatorTriggerMode_Start || in_params.eTriggerMode == VxModulatorTriggerMode_NoteOff)) {
      in_pStored->Trigger(in_params, in_provider.pNode);
      out_bTriggered = true;
    }
    return in_pStored;
  }
  // Attaching joins what is already running; only voice scope may create an instance for it.
  if (in_params.eTriggerMode == VxModulatorTriggerMode_AttachOnly && in_eScope != VxModulatorScope_Voice) return nullptr;
  CVxModulatorCtx* pNew = CVxModulatorCtx::Create(m_eType, this, in_eScope, in_key);
  if (!pNew) return nullptr;
  pNew->Trigger(in_params, in_provider.pNode);
  out_bTriggered = true;
  out_bNew = true;
  return pNew;
}

VXRESULT CVxModulator::Trigger(const VxModulatorProviderInfo& in_provider, const VxModulatorTriggerParams& in_params,
                               CVxModulatorData* io_pData, CVxModulatorCtx*& out_pCtx, bool& out_bNew,
                               bool& out_bTriggered) {
  // All outputs are set first, so they are defined on the early return too, and DecideTrigger
  // relies on out_bTriggered being false.
  out_bNew = false;
  out_bTriggered = false;
  out_pCtx = nullptr;
  VXRESULT eRes = VX_Fail;
  const VxModulatorScope eAuthored = GetScope();
  // The wider scope wins: a modulator authored per voice runs per game object when the provider's
  // minimum is GameObject.
  VxModulatorScope eScope = eAuthored > in_provider.eMinScope ? eAuthored : in_provider.eMinScope;
  VxRTPCKey key = in_params.GetRTPCKey();
  SimplifyScope(eScope, key);

  bool bExisted = false;
  VxModTreeValue* pParent = nullptr;
  // The slot is made before the decision, so running out of memory shows up before any instance is
  // triggered. The parent slot is kept for moving targets below.
  VxModTreeValue* pEntry = m_ctxTree.Set(key, bExisted, &pParent);
  if (!pEntry) {
    // Whatever part of the path this call added is empty and goes again.
    m_ctxTree.UnsetIf([](VxModTreeValue& v) { return v.pCtx == nullptr; }, key);
    return VX_InsufficientMemory;
  }
  CVxModulatorCtx* pStored = pEntry->pCtx;
  CVxModulatorCtx* pCtx = DecideTrigger(pStored, in_params, in_provider, eScope, key, out_bNew, out_bTriggered);
  if (pCtx) {
    if (pCtx != pStored) {
      // This reference belongs to the tree; RemoveFinishedCtx releases it.
      pCtx->AddRef();
      if (pStored) {
        // Must precede the Release, which may end the old instance and its target list.
        pStored->Targets().MoveAllTo(pCtx->Targets());  // the replaced instance's followers
        pStored->Release();
      }
      pEntry->pCtx = pCtx;
    }
    if (io_pData) {
      eRes = io_pData->AddModulationSource(pCtx, in_params, in_provider);
    } else {
      eRes = VX_Success;
    }
  } else if (!pStored) {
    // The trigger was declined and the slot is empty, so it is removed again; eRes stays VX_Fail.
    m_ctxTree.Unset(key);
  }

  out_pCtx = pCtx;
  if (pCtx) {
    VX_ASSERT(pCtx->GetRTPCKey() == key);
    if (out_bNew) {
      // Targets that so far followed the next broader instance, or waited in m_targets, now have a
      // closer match. They move before the first output is set, so the new instance already has
      // its followers then.
      VxGameSyncTargetArray& from = pParent && pParent->pCtx ? pParent->pCtx->Targets() : m_targets;
      from.MoveMatchingTargetsTo(key, pCtx->Targets());
    }
    if (out_bTriggered) pCtx->InitOutputAfterTrigger();
    // After the first output: refilling the record sets the release frame again, which would
    // undo a release that was waiting for this trigger.
    if (io_pData && eRes == VX_Success) io_pData->ReleaseOnTrigger();
  }

  // Reports a note or object scope that ended as global for want of a game object or by the
  // provider's minimum. It is only a report: the instance keeps running.
  if (eScope == VxModulatorScope_Global && (eAuthored == VxModulatorScope_Note || eAuthored == VxModulatorScope_GameObject)) {
    VxMonitor::Monitor_PostCode(eAuthored == VxModulatorScope_Note ? VX::Monitor::ErrorCode_ModulatorScopeError_Inst
                                                                   : VX::Monitor::ErrorCode_ModulatorScopeError_Obj,
                                VX::Monitor::ErrorLevel_Error, in_params.playingID,
                                in_params.pGameObj ? in_params.pGameObj->ID() : VX_INVALID_GAME_OBJECT, ID(), false);
  }
  return eRes;
}

// Zero is also a valid output, so the returned bool is what tells a missing instance apart.
bool CVxModulator::GetValue(VxRTPCKey& io_key, VxReal32& out_fValue) {
  VxModTreeValue* p = m_ctxTree.FindBestMatch(io_key);
  if (p && p->pCtx) {
    out_fValue = p->pCtx->GetCurrentOutput();
    return true;
  }
  out_fValue = 0.0f;
  return false;
}

// Exact key only, with no fallback to a broader instance. No reference is added for the caller.
CVxModulatorCtx* CVxModulator::FindCtx(const VxRTPCKey& in_key) {
  VxModTreeValue* p = m_ctxTree.FindExact(in_key);
  return p ? p->pCtx : nullptr;
}

// Finds the target by taking it out and putting it back, so the list is modified and must not be
// walked meanwhile.
bool CVxModulator::IsTargetWaiting(IVxGameSyncTarget* in_pTarget) {
  VxGameSyncTargetArray::Array& a = m_targets.Inner();
  if (a.Remove(in_pTarget) != VX_Success) return false;
  a.Add(in_pTarget);
  return true;
}

// With no matching instance the target waits in m_targets, from which Trigger later moves it to a
// new instance with a matching key.
VXRESULT CVxModulator::AddTarget(IVxGameSyncTarget* in_pTarget) {
  if (!in_pTarget) return VX_InvalidParameter;
  VxRTPCKey key = in_pTarget->GetGameSyncTargetRtpcKey();
  VxModTreeValue* p = m_ctxTree.FindBestMatch(key);
  if (p && p->pCtx) return p->pCtx->Targets().Add(in_pTarget);
  VX_ASSERT(key.IsGlobal());
  return m_targets.Add(in_pTarget);
}

// Uses the same lookup as AddTarget, which works only because every change to the tree's instances
// also moves the targets.
VXRESULT CVxModulator::RemoveTarget(IVxGameSyncTarget* in_pTarget) {
  if (!in_pTarget) return VX_InvalidParameter;
  VxRTPCKey key = in_pTarget->GetGameSyncTargetRtpcKey();
  VxModTreeValue* p = m_ctxTree.FindBestMatch(key);
  if (p && p->pCtx) return p->pCtx->Targets().Remove(in_pTarget);
  VX_ASSERT(key.IsGlobal());
  return m_targets.Remove(in_pTarget);
}

void CVxModulator::DispatchGlobalTargets(const VxRTPCKey& in_key, VxReal32 in_fOld, VxReal32 in_fNew) {
  const VxGameSyncID id = GetGameSyncID();
  const VxGSValue o(in_fOld), n(in_fNew);
  m_globalTargets.NotifyAll([&](IVxGameSyncGlobalTarget* t) { t->OnGameSyncValueChanged(id, in_key, o, n); });
}

// Hands the followers to the next broader instance, or back to m_targets, and then takes the
// instance out of the tree. The key is copied because it is still needed while the instance is
// being detached.
void CVxModulator::RemoveFinishedCtx(CVxModulatorCtx* in_pCtx) {
  const VxRTPCKey key = in_pCtx->GetRTPCKey();
  VxModTreeValue* pBroader = nullptr;
  VxModTreeValue* p = m_ctxTree.FindExact(key, &pBroader);
  // The slot may by now hold a replacement made by Trigger, which already took over the followers
  // and the reference; then nothing is left to do.
  if (!p || p->pCtx != in_pCtx) return;
  // Resolved and used before Unset, which alters the tree that pBroader points into.
  VxGameSyncTargetArray& to = pBroader && pBroader->pCtx ? pBroader->pCtx->Targets() : m_targets;
  in_pCtx->Targets().MoveAllTo(to);
  VX_ASSERT(in_pCtx->IsFinished() || in_pCtx->IsTerminated());
  if (!m_ctxTree.Unset(key)) VX_ASSERT_MSG("Context found with FindExact but not found with Unset");
  if (g_pModulatorMgr) g_pModulatorMgr->UnsetKey(ID(), key, in_pCtx->GetRtpcKeyHash());
  // Last, because the key hash is read from the instance just above and this may drop its final
  // reference.
  in_pCtx->Release();
}

void CVxModulator::FinishCtxsMatchingKey(const VxRTPCKey& in_key) {
  m_ctxTree.ForEachMatching(
      [](VxModTreeValue& v, const VxRTPCKey&) {
        // Instances without a game object are left running, so ending one object does not end a
        // global instance. They are only marked here; the tree is not changed while it is being
        // walked.
        if (v.pCtx && v.pCtx->GetRTPCKey().GameObj()) v.pCtx->MarkFinished();
      },
      in_key);
}

void CVxModulator::FinishAllCtxs() {
  m_ctxTree.ForEach([](VxModTreeValue& v, const VxRTPCKey&) {
    if (v.pCtx) v.pCtx->MarkFinished();
  });
}

void CVxModulator::RecapValues() {
  const VxGameSyncID id = GetGameSyncID();
  m_ctxTree.ForEach([id](VxModTreeValue& v, const VxRTPCKey&) {
    if (!v.pCtx) return;
    // The hash is set and the key logged first, because the value is logged under that hash.
    v.pCtx->SetRtpcKeyHash();
    VxDeltaMonitorEnabled::LogRtpcKeyAdded(id, v.pCtx->GetRTPCKey());
    VxDeltaMonitorEnabled::LogRtpcKeyValue(id, v.pCtx->GetRtpcKeyHash(), v.pCtx->GetCurrentOutput());
  });
}

// Parameters are passed as floats for all properties; the integer SetVxProp converts its value
// before calling.
void CVxModulator::SetPropOnAllCtxs(VxUInt32 in_propID, VxReal32 in_fValue) {
  m_ctxTree.ForEach([&](VxModTreeValue& v, const VxRTPCKey&) {
    if (v.pCtx) v.pCtx->SetParam(in_propID, in_fValue);
  });
}

void CVxModulator::UpdateRtpcCurves(const VxRtpcCurveParams* in_pCurves, VxUInt32 in_uNumCurves, const VxRTPCGraphPoint* in_pPoints,
                                    VxUInt32 in_uNumPoints) {
  VxReplaceRtpcCurves(*this, m_rtpcCurves, in_pCurves, in_uNumCurves, in_pPoints, in_uNumPoints);
}
