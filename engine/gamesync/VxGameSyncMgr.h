// CVxGameSyncMgr: the store of game-sync values (game parameters, switches) by scope key. Owned by
// the sound engine between Init and Term; touched only under the global lock (audio thread frame
// jobs, or callers holding CVxFunctionCritical).
#pragma once

#include "base/VxArray.h"
#include "base/VxResult.h"
#include "gamesync/VxRTPCKey.h"

enum VxGameSyncType : VxUInt32 {
  VxGameSyncType_GameParameter = 0,
  VxGameSyncType_MidiParameter = 1,
  VxGameSyncType_Switch = 2,
  VxGameSyncType_State = 3,
  VxGameSyncType_Modulator = 4,
  VxGameSyncType_Invalid = 8
};

// A game sync: its ID and its type. The constructor takes the type first.
struct VxGameSyncID {
  VxGameSyncID() : id(0), eType(VxGameSyncType_Invalid) {}
  VxGameSyncID(VxGameSyncType in_eType, VxUInt32 in_id) : id(in_id), eType(in_eType) {}
  bool IsValid() const { return eType != VxGameSyncType_Invalid && id != 0; }
  bool operator==(const VxGameSyncID& o) const { return id == o.id && eType == o.eType; }
  VxUInt32 id;
  VxGameSyncType eType;
};

enum VxCurveInterpolation : VxUInt32 {
  VxCurveInterpolation_Log3 = 0,
  VxCurveInterpolation_Sine = 1,
  VxCurveInterpolation_Log1 = 2,
  VxCurveInterpolation_InvSCurve = 3,
  VxCurveInterpolation_Linear = 4,
  VxCurveInterpolation_SCurve = 5,
  VxCurveInterpolation_Exp1 = 6,
  VxCurveInterpolation_SineRecip = 7,
  VxCurveInterpolation_Exp3 = 8,
  VxCurveInterpolation_Constant = 9
};

// How a game parameter's value moves towards a new one: ramp type and rates up and down.
struct VxTransitionRamping {
  VxTransitionRamping() : eRampType(0), fRampUp(0), fRampDown(0) {}
  VxTransitionRamping(VxUInt32 in_eType, VxReal32 in_fUp, VxReal32 in_fDown)
      : eRampType(in_eType), fRampUp(in_fUp), fRampDown(in_fDown) {}
  VxUInt32 eRampType;
  VxReal32 fRampUp;
  VxReal32 fRampDown;
};

// One point of a curve whose "to" values are integers (switch IDs).
struct VxRTPCGraphPointInteger {
  VxReal32 From;
  VxUInt32 To;
  VxUInt32 Interp;  // VxCurveInterpolation
};

struct TransParams {
  TransParams() : TransitionTime(0), eFadeCurve(VxCurveInterpolation_Linear) {}
  TransParams(VxTimeMs in_time, VxCurveInterpolation in_curve) : TransitionTime(in_time), eFadeCurve(in_curve) {}
  VxTimeMs TransitionTime;
  VxCurveInterpolation eFadeCurve;
};

struct VxGameSyncTransitionParams {
  VxGameSyncTransitionParams() : pTransParams(nullptr), bBypassInternalValueInterpolation(false), bSecond(true) {}
  VxGameSyncTransitionParams(const TransParams* in_p, bool in_bBypass, bool in_bSecond)
      : pTransParams(in_p), bBypassInternalValueInterpolation(in_bBypass), bSecond(in_bSecond) {}
  const TransParams* pTransParams;
  bool bBypassInternalValueInterpolation;
  bool bSecond;
};

enum VxValueMeaning : VxUInt32 { VxValueMeaning_Default = 0, VxValueMeaning_Independent = 1, VxValueMeaning_Offset = 2 };

class CVxGameSyncMgr {
 public:
  CVxGameSyncMgr() {}
  ~CVxGameSyncMgr() { Term(); }

  VXRESULT Init() { return VX_Success; }
  void Term() {
    m_values.Term();
    m_defaults.Term();
  }

  // Applied at once on the calling thread (global lock held). Allocates when the entry is new.
  VXRESULT SetGameParameterValue(VxUInt32 in_rtpcID, const VxRTPCKey& in_key, VxReal32 in_fValue,
                                 const VxGameSyncTransitionParams* in_pTransition, VxValueMeaning in_eMeaning,
                                 bool in_bFlag);
  VXRESULT UnsetGameParameterValue(VxUInt32 in_rtpcID, const VxRTPCKey& in_key,
                                   const VxGameSyncTransitionParams* in_pTransition);
  VXRESULT UnsetGameParameterValues(const VxRTPCKey& in_key);
  VXRESULT SetSwitch(VxUInt32 in_group, const VxRTPCKey& in_key, VxUInt32 in_state);
  // Every value of that game sync whose key matches (a key without object matches every object).
  VXRESULT UnsetValuesMatching(const VxGameSyncID& in_id, const VxRTPCKey& in_key);
  VXRESULT UnsetGameSyncValue(const VxGameSyncID& in_id, const VxRTPCKey& in_key,
                              const VxGameSyncTransitionParams* in_pTransition, bool in_bFlag);
  // Every value of one game-sync type at exactly that key.
  VXRESULT UnsetGameSyncTypeValues(VxGameSyncType in_eType, const VxRTPCKey& in_key);

  // The stored value, when any. For queries and tests.
  bool GetValue(const VxGameSyncID& in_id, const VxRTPCKey& in_key, VxReal32& out_fValue) const;

  // ---- Definitions from the Init bank's settings (global lock; allocate when new) ----
  // A game sync's default value (what it is worth before any set); false when memory fails.
  bool SetDefaultGameSyncValue(const VxGameSyncID& in_id, VxReal32 in_fValue);
  bool SetDefaultGameParameterValue(VxUInt32 in_id, VxReal32 in_fValue) {
    return SetDefaultGameSyncValue(VxGameSyncID(VxGameSyncType_GameParameter, in_id), in_fValue);
  }
  bool GetDefaultGameSyncValue(const VxGameSyncID& in_id, VxReal32& out_fValue) const;
  // How a game parameter's value ramps; which built-in parameter drives it. Stored only so far.
  VXRESULT SetGameParameterInterpolation(VxUInt32 in_id, const VxTransitionRamping& in_ramping);
  VXRESULT BindGameParameterToBuiltIn(VxUInt32 in_id, VxUInt32 in_eBuiltIn);
  // A switch group driven by a game parameter through a curve of in_uNumPoints points (their
  // "to" values are switch IDs). The points are not kept yet; the binding is counted.
  VXRESULT BindGameSyncTo(const VxGameSyncID& in_from, const VxGameSyncID& in_to, const VxRTPCGraphPointInteger* in_paPoints,
                          VxUInt32 in_uNumPoints);
  VxUInt32 NumGameSyncBindings() const { return m_uBindings; }

 private:
  struct Value {
    VxGameSyncID id;
    VxRTPCKey key;
    VxReal32 fValue;
  };
  VxInt32 Find(const VxGameSyncID& in_id, const VxRTPCKey& in_key) const;
  VXRESULT SetGameSyncValue(const VxGameSyncID& in_id, const VxRTPCKey& in_key, VxReal32 in_fValue);
  VxArray<Value, const Value&, VxArrayAllocatorNoAlign<VxMemID_Object>> m_values;
  struct Default {
    VxGameSyncID id;
    VxReal32 fValue;
  };
  VxArray<Default, const Default&, VxArrayAllocatorNoAlign<VxMemID_Object>> m_defaults;
  VxUInt32 m_uBindings = 0;
};
