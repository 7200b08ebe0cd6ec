// CVxGameSyncMgr: the single owner of the engine's game-sync values: one entry per game
// parameter, MIDI parameter and switch group ever touched, in three hash tables by type. States
// live in the state manager and modulators in the modulator objects; the manager forwards to them.
//
// Used only under the engine's global lock (audio thread: command queue, actions, MIDI, built-in
// updates; bank thread: global settings). No lock of its own. Operations that create an entry or
// a value at a new key allocate; reads never allocate.
#pragma once

#include "base/VxArray.h"
#include "base/VxHashList.h"
#include "base/VxResult.h"
#include "gamesync/VxGameSyncEntry.h"
#include "gamesync/VxRTPCKey.h"
#include "gamesync/VxRtpcCurve.h"


// The fixed MIDI parameter IDs: controllers 0..127 are 1..128.
constexpr VxUInt32 kVxMidiParam_Velocity = 129;
constexpr VxUInt32 kVxMidiParam_PitchBend = 131;

class CVxGameSyncMgr {
 public:
  static constexpr VxUInt32 kNumTables = 3;
  static constexpr VxUInt32 kInitialBuckets[kNumTables] = {769, 53, 193};

  CVxGameSyncMgr();
  ~CVxGameSyncMgr() { Term(); }
  CVxGameSyncMgr(const CVxGameSyncMgr&) = delete;
  CVxGameSyncMgr& operator=(const CVxGameSyncMgr&) = delete;

  // Bucket arrays, then the pitch-bend default of 64. VX_InsufficientMemory when a step fails.
  VXRESULT Init();
  void Term();

  // ---- Targets ----
  // With a kind, the target is told of value changes in runs of its kind (VxGameSyncTargetKind);
  // states ignore the kind.
  VXRESULT RegisterGameSyncTarget(VxGameSyncID in_id, IVxGameSyncTarget* in_pTarget,
                                  const VxGameSyncTargetKind* in_pKind = nullptr);
  VXRESULT UnregisterGameSyncTarget(VxGameSyncID in_id, IVxGameSyncTarget* in_pTarget);
  VXRESULT RegisterGameSyncGlobalTarget(VxGameSyncID in_id, IVxGameSyncGlobalTarget* in_pTarget);
  VXRESULT UnregisterGameSyncGlobalTarget(VxGameSyncID in_id, IVxGameSyncGlobalTarget* in_pTarget);

  // ---- Values ----
  VXRESULT SetGameSyncValue(VxGameSyncID in_id, const VxRTPCKey& in_key, VxReal32 in_fValue,
                            const VxGameSyncTransitionParams* in_pTransParams, VxValueMeaning in_eMeaning,
                            bool in_bUnsetWhenDone);
  VXRESULT UnsetGameSyncValue(VxGameSyncID in_id, const VxRTPCKey& in_key,
                              const VxGameSyncTransitionParams* in_pTransParams);
  void UnsetGameSyncTypeValues(VxGameSyncType in_eType, const VxRTPCKey& in_key);
  void UnsetValuesMatching(VxGameSyncID in_id, const VxRTPCKey& in_pattern);
  // VX_Success (a set value matched; *out_pMatchedKey its key), VX_PartialSuccess (the default),
  // VX_IDNotFound (no such game sync; the value is not written).
  VXRESULT GetGameSyncValue(VxGameSyncID in_id, const VxRTPCKey& in_key, VxReal32& out_fValue,
                            VxRTPCKey* out_pMatchedKey);
  VXRESULT GetModulatorValue(VxUInt32 in_modulatorID, const VxRTPCKey& in_key, VxReal32& out_fValue,
                             VxRTPCKey* out_pMatchedKey);

  bool SetDefaultGameSyncValue(VxGameSyncID in_id, VxReal32 in_fValue);
  VXRESULT GetDefaultGameSyncValue(VxGameSyncID in_id, VxReal32& out_fValue);
  bool SetGameSyncInterpolation(VxGameSyncID in_id, const VxTransitionRamping& in_ramping);

  // ---- Built-in parameters ----
  void BindGameSyncToBuiltIn(VxGameSyncID in_id, VxBuiltInParam in_eParam);
  void SetBuiltInGameSyncValue(VxBuiltInParam in_eParam, const VxRTPCKey& in_key, VxReal32 in_fValue);
  VxUInt32 NumBuiltInBindings(VxBuiltInParam in_eParam) const;

  // ---- Bindings: the follower follows the leader (a game or MIDI parameter) through a curve ----
  // VX_InvalidParameter for an invalid ID; VX_InsufficientMemory when the follower's entry or the
  // binding cannot be had (a count of 0 unbinds and answers VX_Success).
  VXRESULT BindGameSyncTo(VxGameSyncID in_Leader, VxGameSyncID in_Follower, const VxGraphPointBase<VxReal32>* in_pPoints,
                          VxUInt32 in_uCount);
  VXRESULT BindGameSyncTo(VxGameSyncID in_Leader, VxGameSyncID in_Follower,
                          const VxGraphPointBase<VxUInt32>* in_pPoints, VxUInt32 in_uCount);
  void UnbindGameSync(VxGameSyncID in_id);

  // ---- Curves ----
  VxReal32 GetRtpcCurveValue(const VxRtpcCurve* in_pCurve, const VxRTPCKey& in_key);
  // Combines the curves of one parameter by their accumulation type; the delta-monitor policy
  // logs each curve's input and output (VxDeltaMonitorEnabled) or nothing (...Disabled). The
  // plain form takes the logging policy only while the delta log is on.
  template <class TDeltaMonitor>
  VxReal32 AccumulateCurveValues(const VxRtpcCurveArray& in_curves, VxUInt32 in_paramID, const VxRTPCKey& in_key);
  VxReal32 AccumulateCurveValues(const VxRtpcCurveArray& in_curves, VxUInt32 in_paramID, const VxRTPCKey& in_key);
  // For owners that walk their curves alongside a list of properties sorted the same way: when
  // io_it's curve drives in_paramID, out_fValue becomes the plain sum of the consecutive curves
  // that drive it and io_it moves past them; otherwise (another parameter, or io_it at in_end)
  // neither out_fValue nor io_it changes, so the walk waits on that curve for a later property.
  void AccumulateCurveValuesExclusive(VxRtpcCurveArray::Iterator& io_it, VxRtpcCurveArray::Iterator in_end,
                                      VxUInt32 in_paramID, const VxRTPCKey& in_key, VxReal32& out_fValue);
  static VxReal32 Accumulate(VxUInt8 in_eAccum, VxReal32 in_fAccumulated, VxReal32 in_fValue);
  static VxReal32 GetBaseValueForAccum(VxUInt8 in_eAccum) { return in_eAccum == 3 ? 1.f : 0.f; }

  // ---- Switches ----
  VxUInt32 GetSwitchToUse(const VxRTPCKey& in_key, VxGameSyncID in_id);
  VxUInt32 GetSwitch(VxUInt32 in_groupID, const VxRTPCKey& in_key);
  VXRESULT GetSwitch(VxUInt32 in_groupID, const VxRTPCKey& in_key, VxUInt32& out_switch);

  void RecapGameSyncValues();

  // ---- Typed shortcuts ----
  VXRESULT SetGameParameterValue(VxUInt32 in_id, const VxRTPCKey& in_key, VxReal32 in_fValue,
                                 const VxGameSyncTransitionParams* in_pTransParams, VxValueMeaning in_eMeaning,
                                 bool in_bUnsetWhenDone) {
    return SetGameSyncValue(GP(in_id), in_key, in_fValue, in_pTransParams, in_eMeaning, in_bUnsetWhenDone);
  }
  VXRESULT UnsetGameParameterValue(VxUInt32 in_id, const VxRTPCKey& in_key,
                                   const VxGameSyncTransitionParams* in_pTransParams) {
    return UnsetGameSyncValue(GP(in_id), in_key, in_pTransParams);
  }
  void UnsetGameParameterValues(const VxRTPCKey& in_key) { UnsetGameSyncTypeValues(VxGameSyncType_GameParameter, in_key); }
  VXRESULT GetGameParameterValue(VxUInt32 in_id, const VxRTPCKey& in_key, VxReal32& out_fValue, VxRTPCKey* out_pMatchedKey) {
    return GetGameSyncValue(GP(in_id), in_key, out_fValue, out_pMatchedKey);
  }
  bool SetDefaultGameParameterValue(VxUInt32 in_id, VxReal32 in_f) { return SetDefaultGameSyncValue(GP(in_id), in_f); }
  VXRESULT GetDefaultGameParameterValue(VxUInt32 in_id, VxReal32& out_f) { return GetDefaultGameSyncValue(GP(in_id), out_f); }
  bool SetGameParameterInterpolation(VxUInt32 in_id, const VxTransitionRamping& in_r) {
    return SetGameSyncInterpolation(GP(in_id), in_r);
  }
  void BindGameParameterToBuiltIn(VxUInt32 in_id, VxBuiltInParam in_e) { BindGameSyncToBuiltIn(GP(in_id), in_e); }
  VXRESULT SetMidiParameterValue(VxUInt32 in_id, const VxRTPCKey& in_key, VxReal32 in_f) {
    return SetGameSyncValue(VxGameSyncID(VxGameSyncType_MIDIParameter, in_id), in_key, in_f, nullptr,
                            VxValueMeaning_Absolute, false);
  }
  VXRESULT UnsetMidiParameterValue(VxUInt32 in_id, const VxRTPCKey& in_key) {
    return UnsetGameSyncValue(VxGameSyncID(VxGameSyncType_MIDIParameter, in_id), in_key, nullptr);
  }
  bool SetDefaultMidiParameterValue(VxUInt32 in_id, VxReal32 in_f) {
    return SetDefaultGameSyncValue(VxGameSyncID(VxGameSyncType_MIDIParameter, in_id), in_f);
  }
  // VX_InvalidSwitchType for group 0; the switch ID's bits are the value.
  VXRESULT SetSwitch(VxUInt32 in_groupID, const VxRTPCKey& in_key, VxUInt32 in_switchID);

  // The value stored at exactly this key, when any (no fallback). For queries and tests.
  bool GetValue(VxGameSyncID in_id, const VxRTPCKey& in_key, VxReal32& out_fValue);
  // Calls the functor with every entry of a stored type; it must not create entries.
  template <class TFunc>
  void ForEachEntry(VxGameSyncType in_eType, TFunc in_func) {
    if (in_eType >= kNumTables) return;
    for (auto it = m_entries[in_eType].Begin(); it != m_entries[in_eType].End(); ++it) in_func(*it);
  }
  // The entry of the game sync, or null (never created here).
  VxGameSyncEntry* GetEntry(VxGameSyncID in_id) const;
  VxUInt32 NumBuckets(VxGameSyncType in_eType) const;
  VxInt16 UnsetCount() const { return m_iUnsetCount; }

 private:
  struct EntryKeyPolicy {
    static VxUInt32 Key(const VxGameSyncEntry* in_p) { return in_p->Key(); }
  };
  typedef VxHashListBare<VxUInt32, VxGameSyncEntry, VxArrayAllocatorNoAlign<VxMemID_Object>, EntryKeyPolicy> Table;

  static VxGameSyncID GP(VxUInt32 in_id) { return VxGameSyncID(VxGameSyncType_GameParameter, in_id); }
  VxGameSyncEntry* GetOrCreateGameSyncEntry(VxGameSyncID in_id, bool& out_bExisted);
  VxGameSyncEntry* CreateGameSyncEntry(VxGameSyncID in_id);

  Table m_entries[kNumTables];
  VxInt16 m_iUnsetCount;
  VxArray<VxGameSyncID, const VxGameSyncID&> m_BuiltInParamBindings[BuiltInParam_Max];
};
