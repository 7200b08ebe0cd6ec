// CVxModulator: a modulator definition (LFO, envelope, time) as authored: its kind, its
// properties with their random ranges, and the RTPC curves on its own properties. Indexed in the
// modulators category under its ID, which is also its game-sync ID (type 4). Reference-counted.
// Computes nothing per frame.
#pragma once

#include "base/VxResult.h"
#include "gamesync/VxGameSyncTarget.h"
#include "gamesync/VxRTPCKey.h"
#include "gamesync/VxRTPCKeyTree.h"
#include "gamesync/VxRtpcCurve.h"
#include "hierarchy/VxIndexable.h"
#include "hierarchy/VxPropBundle.h"
#include "modulators/VxModulatorParams.h"
#include "modulators/VxModulatorProviderInfo.h"

enum VxModulatorType : VxUInt32 {
  VxModulatorType_LFO = 0,
  VxModulatorType_Envelope = 1,
  VxModulatorType_Time = 2,
};

enum VxModulatorPropID : VxUInt8 {
  VxModulatorPropID_Scope = 0,
  VxModulatorPropID_StopWhenFinished = 1,
  VxModulatorPropID_LfoDepth = 2,
  VxModulatorPropID_LfoAttack = 3,
  VxModulatorPropID_LfoFrequency = 4,
  VxModulatorPropID_LfoWaveform = 5,
  VxModulatorPropID_LfoSmoothing = 6,
  VxModulatorPropID_LfoPWM = 7,
  VxModulatorPropID_LfoInitialPhase = 8,
  VxModulatorPropID_Unused = 9,  // authored tools may write it; no kind reads it
  VxModulatorPropID_EnvAttackTime = 10,
  VxModulatorPropID_EnvAttackCurve = 11,
  VxModulatorPropID_EnvDecayTime = 12,
  VxModulatorPropID_EnvSustainLevel = 13,
  VxModulatorPropID_EnvSustainTime = 14,
  VxModulatorPropID_EnvReleaseTime = 15,
  VxModulatorPropID_TriggerOn = 16,
  VxModulatorPropID_TimeDuration = 17,
  VxModulatorPropID_TimeLoops = 18,
  VxModulatorPropID_TimePlaybackRate = 19,
  VxModulatorPropID_TimeInitialDelay = 20,
  VxModulatorPropID_NUM = 21
};

// Defaults of properties without a stored value (filled at static initialisation), whether RTPC
// curves may drive each, and whether each holds an integer (else a float).
extern VxPropValue g_VxModulatorPropDefault[VxModulatorPropID_NUM];
extern const VxUInt8 g_VxModulatorRtpcSupport[VxModulatorPropID_NUM];
extern const VxUInt8 g_VxModulatorPropIsInt[VxModulatorPropID_NUM];

typedef VxPropBundle<VxPropValue, unsigned char, VxMemID_Object> VxModulatorPropBundle;

class CVxModulatorCtx;
class CVxModulatorData;
struct VxModulatorTriggerParams;

// One instance of the tree (the tree holds a reference on it).
struct VxModTreeValue {
  CVxModulatorCtx* pCtx = nullptr;
};
typedef VxPropBundle<RANGED_MODIFIERS<VxPropValue>, unsigned char, VxMemID_Object> VxModulatorRangeBundle;

class CVxModulator : public CVxIndexable {
 public:
  // A new modulator of a kind (memory category 2); an unknown kind is reported through the
  // assertion hook and gives null, as does a memory failure.
  static CVxModulator* Create(VxUInt32 in_eType, VxUniqueID in_uID = 0);

  VxUInt32 IndexCategoryOf() const override { return INDEX_MODULATOR; }
  VxModulatorType GetType() const { return m_eType; }
  VxGameSyncID GetGameSyncID() const { return VxGameSyncID(VxGameSyncType_Modulator, ID()); }
  bool SupportsAutomatedParams() const { return m_bSupportsAutomatedParams; }
  bool Retriggers() const { return m_bRetrigger; }

  // Reads the bank record after its ID: the property block, the range block and the RTPC
  // curves. VX_BankReadError when a field or a count lies beyond the record; a curve that cannot
  // be added gives its result. The caller releases the modulator unless VX_Success.
  VXRESULT SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize);

  // The stored value or the property's default.
  void GetPropValue(VxReal32& out_fValue, VxUInt32 in_propID) const;
  void GetPropValue(VxInt32& out_iValue, VxUInt32 in_propID) const;
  VxModulatorScope GetScope() const;
  bool ShouldStopWhenFinished() const;
  virtual bool SupportsScope(VxInt32 in_eScope) const = 0;

  // Fills the kind's parameter record (the kind's own type, behind the head) for an instance of
  // the RTPC key whose output stands at in_fCurrentOutput: authored values, replaced by the sum of
  // their curves' values where curves drive them, then randomised and clamped where a range
  // exists, and converted to frames. Draws from the engine's generator; does not allocate.
  virtual void GetInitialParams(VxModulatorParams* out_pParams, const VxRTPCKey& in_key,
                                VxReal32 in_fCurrentOutput) const = 0;

  // Live edits of a property and its random range; true when something changed. An integer
  // scope the kind does not support is refused.
  bool SetVxProp(VxUInt32 in_propID, VxReal32 in_fValue, VxReal32 in_fMin, VxReal32 in_fMax);
  bool SetVxProp(VxUInt32 in_propID, VxInt32 in_iValue, VxInt32 in_iMin, VxInt32 in_iMax);
  // Without a range entry the value is untouched; with one, a random offset from the range is
  // added and the sum clamped to [lower, upper]. Draws from the engine's generator.
  void ApplyRange(VxUInt32 in_propID, VxReal32& io_fValue, VxReal32 in_fLower, VxReal32 in_fUpper) const;
  void ApplyRange(VxUInt32 in_propID, VxInt32& io_iValue, VxInt32 in_iLower, VxInt32 in_iUpper) const;
  bool HasRange(VxUInt32 in_propID) const { return m_ranges.FindProp(in_propID) != nullptr; }

  // ---- Instances ----
  // Finds or creates the instance for the trigger's key at the scope (the authored one widened to
  // the provider's minimum), restarts it as the kind's rules say and adds it to the modulator data
  // (may be null). VX_Fail without an instance (the note filter refused, a note-off without a
  // note, mode 0 on a broader scope, no memory for it) or when the data cannot take it;
  // VX_InsufficientMemory when the tree cannot grow. Posts 67 or 68 when a note or game-object
  // scope is widened to global.
  VXRESULT Trigger(const VxModulatorProviderInfo& in_provider, const VxModulatorTriggerParams& in_params,
                   CVxModulatorData* io_pData, CVxModulatorCtx*& out_pCtx, bool& out_bNew, bool& out_bTriggered);
  // Widens the scope and clears the key fields it does not keep (never narrower than given).
  static void SimplifyScope(VxModulatorScope& io_eScope, VxRTPCKey& io_key);
  // The current output of the best-matching instance (the key rewritten to its key); 0 and
  // false without one.
  bool GetValue(VxRTPCKey& io_key, VxReal32& out_fValue);
  // A game-sync target follows the instance that best matches its key, or waits here.
  VXRESULT AddTarget(IVxGameSyncTarget* in_pTarget);
  VXRESULT RemoveTarget(IVxGameSyncTarget* in_pTarget);
  VXRESULT AddGlobalTarget(IVxGameSyncGlobalTarget* in_pTarget) { return m_globalTargets.Add(in_pTarget); }
  VXRESULT RemoveGlobalTarget(IVxGameSyncGlobalTarget* in_pTarget) { return m_globalTargets.Remove(in_pTarget); }
  void NotifyGlobalTargets(const VxRTPCKey& in_key, VxReal32 in_fOld, VxReal32 in_fNew) {
    if (!m_globalTargets.IsEmpty()) DispatchGlobalTargets(in_key, in_fOld, in_fNew);
  }
  // An instance that terminates leaves the tree; its targets go to the next broader instance.
  void RemoveFinishedCtx(CVxModulatorCtx* in_pCtx);
  // Finishes the instances at the key and below whose own key names a game object.
  void FinishCtxsMatchingKey(const VxRTPCKey& in_key);
  void FinishAllCtxs();
  void SetPropOnAllCtxs(VxUInt32 in_propID, VxReal32 in_fValue);
  // Every instance's key (added) and current value, into the parameter-delta log.
  void RecapValues();
  // Whether a note trigger (a valid MIDI event at note scope) starts this kind.
  virtual bool ShouldTriggerOnNote(const VxModulatorTriggerParams& in_params) const = 0;
  bool HasInstances() const { return !m_ctxTree.IsEmpty(); }
  // The instance stored at exactly this key, or null.
  CVxModulatorCtx* FindCtx(const VxRTPCKey& in_key);
  bool IsTargetWaiting(IVxGameSyncTarget* in_pTarget);

  // Curves on the modulator's own properties, sorted by property then curve ID. A curve on a
  // property curves may not drive, or driven by this modulator itself (which would make the
  // triggering of driving modulators recurse), is refused with VX_InvalidParameter. An identical
  // curve already present gives VX_Success and changes nothing.
  VXRESULT ReserveRtpcCurves(VxUInt32 in_uCount) { return m_rtpcCurves.Reserve(in_uCount); }
  VXRESULT AddRtpcCurve(const VxRtpcCurveParams& in_params, const VxRTPCGraphPoint* in_pPoints);
  void RemoveRtpcCurve(VxUInt32 in_curveID);
  const VxRtpcCurveArray& RtpcCurves() const { return m_rtpcCurves; }
  // Replaces every curve by those given (live edit; see VxReplaceRtpcCurves). Allocates.
  void UpdateRtpcCurves(const VxRtpcCurveParams* in_pCurves, VxUInt32 in_uNumCurves, const VxRTPCGraphPoint* in_pPoints,
                        VxUInt32 in_uNumPoints);

 protected:
  struct WorkingValue {
    VxUInt32 propID;
    VxReal32* pValue;
  };
  // Replaces each listed value (ascending property IDs) by the sum of its curves' values for
  // the key; a curve on a property the list skips stops the walk.
  void AccumulateRtpcParams(const WorkingValue* in_pList, VxUInt32 in_uCount, const VxRTPCKey& in_key) const;
  // The note filter of the envelope and the time modulator (property 16 says on which event).
  bool EnvelopeOrTimeOnNote(const VxModulatorTriggerParams& in_params) const;

  CVxModulator(VxUniqueID in_uID, VxModulatorType in_eType, bool in_bAutomated, bool in_bRetrigger)
      : CVxIndexable(in_uID), m_eType(in_eType), m_bSupportsAutomatedParams(in_bAutomated), m_bRetrigger(in_bRetrigger) {}
  ~CVxModulator() override;
  void DestroyIndexable() override;

 private:
  void DispatchGlobalTargets(const VxRTPCKey& in_key, VxReal32 in_fOld, VxReal32 in_fNew);
  CVxModulatorCtx* DecideTrigger(CVxModulatorCtx* in_pStored, const VxModulatorTriggerParams& in_params,
                                 const VxModulatorProviderInfo& in_provider, VxModulatorScope in_eScope,
                                 const VxRTPCKey& in_key, bool& out_bNew, bool& out_bTriggered);

  VxRTPCKeyTree<VxModTreeValue> m_ctxTree;
  VxGameSyncTargetArray m_targets;  // targets no instance covers
  VxNotificationSafeArray<IVxGameSyncGlobalTarget*> m_globalTargets;
  VxRtpcCurveArray m_rtpcCurves;
  VxModulatorPropBundle m_props;
  VxModulatorRangeBundle m_ranges;
  VxModulatorType m_eType;
  bool m_bSupportsAutomatedParams : 1;
  bool m_bRetrigger : 1;
};

class CVxLFOModulator : public CVxModulator {
 public:
  static CVxLFOModulator* Create(VxUniqueID in_uID = 0);
  void GetInitialParams(VxModulatorParams* out_pParams, const VxRTPCKey& in_key, VxReal32 in_fCurrentOutput) const override;
  bool SupportsScope(VxInt32 in_eScope) const override {
    return in_eScope >= VxModulatorScope_Voice && in_eScope <= VxModulatorScope_Global;
  }
  bool ShouldTriggerOnNote(const VxModulatorTriggerParams& in_params) const override;

 protected:
  explicit CVxLFOModulator(VxUniqueID in_uID) : CVxModulator(in_uID, VxModulatorType_LFO, true, false) {}
};

class CVxEnvelopeModulator : public CVxModulator {
 public:
  static CVxEnvelopeModulator* Create(VxUniqueID in_uID = 0);
  void GetInitialParams(VxModulatorParams* out_pParams, const VxRTPCKey& in_key, VxReal32 in_fCurrentOutput) const override;
  bool SupportsScope(VxInt32 in_eScope) const override {
    return in_eScope >= VxModulatorScope_Voice && in_eScope <= VxModulatorScope_Note;
  }
  bool ShouldTriggerOnNote(const VxModulatorTriggerParams& in_params) const override { return EnvelopeOrTimeOnNote(in_params); }

 protected:
  explicit CVxEnvelopeModulator(VxUniqueID in_uID) : CVxModulator(in_uID, VxModulatorType_Envelope, true, true) {}
};

class CVxTimeModulator : public CVxModulator {
 public:
  static CVxTimeModulator* Create(VxUniqueID in_uID = 0);
  void GetInitialParams(VxModulatorParams* out_pParams, const VxRTPCKey& in_key, VxReal32 in_fCurrentOutput) const override;
  bool SupportsScope(VxInt32 in_eScope) const override {
    return in_eScope >= VxModulatorScope_Voice && in_eScope <= VxModulatorScope_Note;
  }
  bool ShouldTriggerOnNote(const VxModulatorTriggerParams& in_params) const override { return EnvelopeOrTimeOnNote(in_params); }

 protected:
  explicit CVxTimeModulator(VxUniqueID in_uID) : CVxModulator(in_uID, VxModulatorType_Time, false, false) {}
};
