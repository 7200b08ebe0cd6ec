#include "gamesync/VxGameSyncMgr.h"

#include <cstring>

#include "base/VxAssert.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gamesync/VxRtpcCurve.h"
#include "gamesync/VxStateMgr.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxDeltaMonitor.h"
#include "modulators/VxModulator.h"
#include "modulators/VxModulatorMgr.h"
#include "soundengine/VxAudioLibIndex.h"
#include "monitor/VxMonitor.h"
#include "soundengine/VxSoundEngineGlobals.h"

constexpr VxUInt32 CVxGameSyncMgr::kInitialBuckets[kNumTables];

namespace {
// Types whose values this manager stores: game parameters, MIDI parameters, switch groups. The
// type comes from banks as a byte; anything else must never index the tables.
bool IsStoredType(VxGameSyncType in_eType) { return in_eType < CVxGameSyncMgr::kNumTables; }
}  // namespace

CVxGameSyncMgr::CVxGameSyncMgr() : m_iUnsetCount(0) {}

VXRESULT CVxGameSyncMgr::Init() {
  for (VxUInt32 t = 0; t < kNumTables; ++t)
    if (m_entries[t].HashSize() == 0 && !m_entries[t].Init(kInitialBuckets[t])) return VX_InsufficientMemory;
  if (!SetDefaultMidiParameterValue(kVxMidiParam_PitchBend, 64.0f)) return VX_InsufficientMemory;
  return VX_Success;
}

void CVxGameSyncMgr::Term() {
  for (VxUInt32 p = 0; p < BuiltInParam_Max; ++p) m_BuiltInParamBindings[p].Term();
  // Bindings first, while every leader's entry still exists to unregister from.
  for (VxUInt32 t = 0; t < kNumTables; ++t) {
    for (auto it = m_entries[t].Begin(); it != m_entries[t].End(); ++it) {
      VxGameSyncEntry* pEntry = *it;
      if (pEntry->m_pBinding) {
        VxGameSyncBinding* pBinding = pEntry->m_pBinding;
        pEntry->m_pBinding = nullptr;
        pBinding->Destroy();
      }
    }
  }
  for (VxUInt32 t = 0; t < kNumTables; ++t) {
    auto it = m_entries[t].BeginEx();
    while (it != m_entries[t].End()) {
      VxGameSyncEntry* pEntry = *it;
      it = m_entries[t].Erase(it);
      VxDelete(VxMemID_SoundEngine, pEntry);
    }
    m_entries[t].Term();
  }
}

VxGameSyncEntry* CVxGameSyncMgr::GetEntry(VxGameSyncID in_id) const {
  if (!IsStoredType(in_id.type)) return nullptr;
  return m_entries[in_id.type].Exists(in_id.id);
}

VxUInt32 CVxGameSyncMgr::NumBuckets(VxGameSyncType in_eType) const {
  return IsStoredType(in_eType) ? m_entries[in_eType].HashSize() : 0;
}

VxGameSyncEntry* CVxGameSyncMgr::CreateGameSyncEntry(VxGameSyncID in_id) {
  if (!in_id.IsValid() || !IsStoredType(in_id.type)) return nullptr;
  VxGameSyncEntry* pEntry = VxNew(VxMemID_SoundEngine, VxGameSyncEntry(in_id));
  if (!pEntry) return nullptr;
  if (!m_entries[in_id.type].Set(pEntry)) {
    VxDelete(VxMemID_SoundEngine, pEntry);
    return nullptr;
  }
  return pEntry;
}

VxGameSyncEntry* CVxGameSyncMgr::GetOrCreateGameSyncEntry(VxGameSyncID in_id, bool& out_bExisted) {
  if (in_id.type == VxGameSyncType_Modulator) VX_ASSERT_MSG("Modulators should use CVxModulator as their entry");
  if (in_id.type == VxGameSyncType_State) VX_ASSERT_MSG("State should use CVxStateMgr");
  out_bExisted = false;
  if (!IsStoredType(in_id.type)) return nullptr;
  VxGameSyncEntry* pEntry = m_entries[in_id.type].Exists(in_id.id);
  if (pEntry) {
    out_bExisted = true;
    return pEntry;
  }
  return CreateGameSyncEntry(in_id);
}

namespace {
// Modulators are their own game-sync entries, found in the object index (VX_IDNotFound when the
// modulator is not loaded).
template <class F>
VXRESULT WithModulator(VxUInt32 in_id, F in_f) {
  CVxModulator* p = g_pIndex ? static_cast<CVxModulator*>(g_pIndex->GetModulators().AddRefIndexable(in_id)) : nullptr;
  if (!p) return VX_IDNotFound;
  const VXRESULT eRes = in_f(*p);
  p->Release();
  return eRes;
}
}  // namespace

// ---- Targets ------------------------------------------------------------------------------------

VXRESULT CVxGameSyncMgr::RegisterGameSyncTarget(VxGameSyncID in_id, IVxGameSyncTarget* in_pTarget,
                                                const VxGameSyncTargetKind* in_pKind) {
  if (in_id.type == VxGameSyncType_State) return g_pStateMgr ? g_pStateMgr->RegisterSwitch(in_pTarget, in_id.id) : VX_Fail;
  if (in_id.type == VxGameSyncType_Modulator) return WithModulator(in_id.id, [&](CVxModulator& m) { return m.AddTarget(in_pTarget); });
  bool bExisted;
  VxGameSyncEntry* pEntry = GetOrCreateGameSyncEntry(in_id, bExisted);
  return pEntry ? pEntry->AddTarget(in_pTarget, in_pKind) : VX_IDNotFound;
}

VXRESULT CVxGameSyncMgr::UnregisterGameSyncTarget(VxGameSyncID in_id, IVxGameSyncTarget* in_pTarget) {
  if (in_id.type == VxGameSyncType_State) return g_pStateMgr ? g_pStateMgr->UnregisterSwitch(in_pTarget, in_id.id) : VX_Fail;
  if (in_id.type == VxGameSyncType_Modulator) return WithModulator(in_id.id, [&](CVxModulator& m) { return m.RemoveTarget(in_pTarget); });
  VxGameSyncEntry* pEntry = GetEntry(in_id);
  return pEntry ? pEntry->RemoveTarget(in_pTarget) : VX_IDNotFound;
}

VXRESULT CVxGameSyncMgr::RegisterGameSyncGlobalTarget(VxGameSyncID in_id, IVxGameSyncGlobalTarget* in_pTarget) {
  if (in_id.type == VxGameSyncType_Modulator)
    return WithModulator(in_id.id, [&](CVxModulator& m) { return m.AddGlobalTarget(in_pTarget); });
  if (!IsStoredType(in_id.type)) return VX_IDNotFound;
  bool bExisted;
  VxGameSyncEntry* pEntry = GetOrCreateGameSyncEntry(in_id, bExisted);
  return pEntry ? pEntry->m_globalTargets.Add(in_pTarget) : VX_IDNotFound;
}

VXRESULT CVxGameSyncMgr::UnregisterGameSyncGlobalTarget(VxGameSyncID in_id, IVxGameSyncGlobalTarget* in_pTarget) {
  if (in_id.type == VxGameSyncType_Modulator)
    return WithModulator(in_id.id, [&](CVxModulator& m) { return m.RemoveGlobalTarget(in_pTarget); });
  VxGameSyncEntry* pEntry = GetEntry(in_id);
  return pEntry ? pEntry->m_globalTargets.Remove(in_pTarget) : VX_IDNotFound;
}

// ---- Values -------------------------------------------------------------------------------------

VXRESULT CVxGameSyncMgr::SetGameSyncValue(VxGameSyncID in_id, const VxRTPCKey& in_key, VxReal32 in_fValue,
                                          const VxGameSyncTransitionParams* in_pTransParams, VxValueMeaning in_eMeaning,
                                          bool in_bUnsetWhenDone) {
  if (in_id.type == VxGameSyncType_Modulator) VX_ASSERT_MSG("Cannot set values directly for modulators");
  VX_ASSERT(in_bUnsetWhenDone == false || m_iUnsetCount == 0);
  if (!IsStoredType(in_id.type)) return VX_InvalidParameter;
  bool bExisted;
  VxGameSyncEntry* pEntry = GetOrCreateGameSyncEntry(in_id, bExisted);
  if (!pEntry) return VX_InsufficientMemory;
  if (pEntry->m_pBinding) {
    VxMonitor::Monitor_PostCode_VarArg(VX::Monitor::ErrorCode_CantSetBoundSwitch, VX::Monitor::ErrorLevel_Error,
                                       VX::Monitor::MsgContext(0, VX_INVALID_GAME_OBJECT, 0, false), in_id.id,
                                       pEntry->m_pBinding->SourceID().id);
    return VX_Fail;
  }
  bool bKeyExisted;
  return pEntry->SetValue(in_key, VxGSValue(in_fValue), bKeyExisted, in_pTransParams, in_eMeaning, in_bUnsetWhenDone);
}

VXRESULT CVxGameSyncMgr::UnsetGameSyncValue(VxGameSyncID in_id, const VxRTPCKey& in_key,
                                            const VxGameSyncTransitionParams* in_pTransParams) {
  if (m_iUnsetCount > 0) {
    VX_ASSERT_MSG("Cannot unset a game sync value from a game sync notification");
    return VX_Fail;
  }
  if (in_id.type == VxGameSyncType_Modulator) VX_ASSERT_MSG("UnsetGameSyncValue not supported for modulators");
  VxGameSyncEntry* pEntry = GetEntry(in_id);
  if (!pEntry) return VX_IDNotFound;
  ++m_iUnsetCount;
  const VXRESULT eRes = pEntry->UnsetValue(in_key, in_pTransParams);
  --m_iUnsetCount;
  return eRes;
}

void CVxGameSyncMgr::UnsetGameSyncTypeValues(VxGameSyncType in_eType, const VxRTPCKey& in_key) {
  if (m_iUnsetCount > 0) {
    VX_ASSERT_MSG("Cannot unset game sync values from a game sync notification");
    return;
  }
  VX_ASSERT(in_eType != VxGameSyncType_Modulator);
  if (!IsStoredType(in_eType)) return;
  ++m_iUnsetCount;
  for (auto it = m_entries[in_eType].Begin(); it != m_entries[in_eType].End(); ++it) (*it)->UnsetValue(in_key, nullptr);
  --m_iUnsetCount;
}

void CVxGameSyncMgr::UnsetValuesMatching(VxGameSyncID in_id, const VxRTPCKey& in_pattern) {
  if (in_id.type == VxGameSyncType_Modulator) {
    if (g_pModulatorMgr) g_pModulatorMgr->UnsetValuesMatching(in_id.id, in_pattern);
    return;
  }
  if (m_iUnsetCount > 0) {
    VX_ASSERT_MSG("Cannot unset game sync values from a game sync notification");
    return;
  }
  VxGameSyncEntry* pEntry = GetEntry(in_id);
  if (!pEntry) return;
  ++m_iUnsetCount;
  pEntry->UnsetValuesMatching(in_pattern);
  --m_iUnsetCount;
}

VXRESULT CVxGameSyncMgr::GetGameSyncValue(VxGameSyncID in_id, const VxRTPCKey& in_key, VxReal32& out_fValue,
                                          VxRTPCKey* out_pMatchedKey) {
  if (in_id.type == VxGameSyncType_Modulator) return GetModulatorValue(in_id.id, in_key, out_fValue, out_pMatchedKey);
  VxGameSyncEntry* pEntry = GetEntry(in_id);
  if (!pEntry) return VX_IDNotFound;
  if (pEntry->m_pBinding) {
    const VxGameSyncBinding* pBinding = pEntry->m_pBinding;
    VxReal32 fLeader = 0.f;
    GetGameSyncValue(pBinding->SourceID(), in_key, fLeader, out_pMatchedKey);
    pBinding->Convert(VxGSValue(fLeader)).SafeBinaryCopy(out_fValue);
    return VX_Success;
  }
  if (pEntry->m_eBuiltInParam != BuiltInParam_None) {
    if (!in_key.GameObj()) return VX_IDNotFound;
    in_key.GameObj()->UpdateBuiltIn((VxBuiltInParam)pEntry->m_eBuiltInParam);
  }
  VxRTPCKey local;
  VxRTPCKey& key = out_pMatchedKey ? *out_pMatchedKey : local;
  key = in_key;
  return pEntry->GetValue(key, out_fValue) ? VX_Success : VX_PartialSuccess;
}

VXRESULT CVxGameSyncMgr::GetModulatorValue(VxUInt32 in_modulatorID, const VxRTPCKey& in_key, VxReal32& out_fValue,
                                           VxRTPCKey* out_pMatchedKey) {
  return WithModulator(in_modulatorID, [&](CVxModulator& m) {
    VxRTPCKey local;
    VxRTPCKey& key = out_pMatchedKey ? *out_pMatchedKey : local;
    key = in_key;
    return m.GetValue(key, out_fValue) ? VX_Success : VX_PartialSuccess;
  });
}

bool CVxGameSyncMgr::GetValue(VxGameSyncID in_id, const VxRTPCKey& in_key, VxReal32& out_fValue) {
  VxGameSyncEntry* pEntry = GetEntry(in_id);
  VxGameSyncValueTreeItem* pItem = pEntry ? pEntry->FindExact(in_key) : nullptr;
  if (!pItem) return false;
  pItem->value.SafeBinaryCopy(out_fValue);
  return true;
}

bool CVxGameSyncMgr::SetDefaultGameSyncValue(VxGameSyncID in_id, VxReal32 in_fValue) {
  if (in_id.type == VxGameSyncType_Modulator) VX_ASSERT_MSG("Modulators don't have a default value");
  bool bExisted;
  VxGameSyncEntry* pEntry = GetOrCreateGameSyncEntry(in_id, bExisted);
  if (!pEntry) return false;
  pEntry->SetDefaultValue(VxGSValue(in_fValue));
  return true;
}

VXRESULT CVxGameSyncMgr::GetDefaultGameSyncValue(VxGameSyncID in_id, VxReal32& out_fValue) {
  VX_ASSERT(in_id.type != VxGameSyncType_Modulator);
  VxGameSyncEntry* pEntry = GetEntry(in_id);
  if (!pEntry) {
    out_fValue = 0.f;
    return VX_IDNotFound;
  }
  pEntry->GetDefaultValue().SafeBinaryCopy(out_fValue);
  return VX_Success;
}

bool CVxGameSyncMgr::SetGameSyncInterpolation(VxGameSyncID in_id, const VxTransitionRamping& in_ramping) {
  if (in_id.type == VxGameSyncType_Modulator) VX_ASSERT_MSG("Modulators don't support ramping");
  bool bExisted;
  VxGameSyncEntry* pEntry = GetOrCreateGameSyncEntry(in_id, bExisted);
  if (!pEntry) return false;
  pEntry->m_ramping = in_ramping;
  return true;
}

// ---- Built-in parameters ------------------------------------------------------------------------

void CVxGameSyncMgr::BindGameSyncToBuiltIn(VxGameSyncID in_id, VxBuiltInParam in_eParam) {
  VX_ASSERT(in_eParam >= BuiltInParam_None && in_eParam < BuiltInParam_Max);
  // A parameter from a bank beyond the last list would index past the lists: ignored.
  if (in_eParam >= BuiltInParam_Max) return;
  bool bExisted;
  VxGameSyncEntry* pEntry = GetOrCreateGameSyncEntry(in_id, bExisted);
  if (!pEntry) return;
  pEntry->m_eBuiltInParam = in_eParam;
  for (VxUInt32 p = BuiltInParam_Start; p < BuiltInParam_Max; ++p) {
    auto& list = m_BuiltInParamBindings[p];
    for (VxUInt32 i = 0; i < list.Length(); ++i) {
      if (list[i] == in_id) {
        list.Erase(i);
        break;
      }
    }
  }
  if (in_eParam != BuiltInParam_None) m_BuiltInParamBindings[in_eParam].AddLast(in_id);
}

void CVxGameSyncMgr::SetBuiltInGameSyncValue(VxBuiltInParam in_eParam, const VxRTPCKey& in_key, VxReal32 in_fValue) {
  if (in_eParam >= BuiltInParam_Max) return;
  const VxGameSyncTransitionParams params(nullptr, false, false);
  const auto& list = m_BuiltInParamBindings[in_eParam];
  for (VxUInt32 i = 0; i < list.Length(); ++i)
    SetGameSyncValue(list[i], in_key, in_fValue, &params, VxValueMeaning_Absolute, false);
}

VxUInt32 CVxGameSyncMgr::NumBuiltInBindings(VxBuiltInParam in_eParam) const {
  return in_eParam < BuiltInParam_Max ? m_BuiltInParamBindings[in_eParam].Length() : 0;
}

// ---- Bindings -----------------------------------------------------------------------------------

VXRESULT CVxGameSyncMgr::BindGameSyncTo(VxGameSyncID in_Leader, VxGameSyncID in_Follower,
                                        const VxGraphPointBase<VxReal32>* in_pPoints, VxUInt32 in_uCount) {
  VX_ASSERT(in_Leader.type == VxGameSyncType_GameParameter || in_Leader.type == VxGameSyncType_MIDIParameter);
  VX_ASSERT(in_Follower.type != VxGameSyncType_Modulator);
  if (!in_Leader.IsValid() || !in_Follower.IsValid()) return VX_InvalidParameter;
  if (in_Leader.type != VxGameSyncType_GameParameter && in_Leader.type != VxGameSyncType_MIDIParameter)
    return VX_InvalidParameter;
  bool bExisted;
  VxGameSyncEntry* pEntry = GetOrCreateGameSyncEntry(in_Follower, bExisted);
  if (!pEntry) return VX_InsufficientMemory;
  const bool bWanted = in_pPoints && in_uCount > 0;
  // The same binding again (a bank loaded once more) changes nothing.
  if (bWanted && pEntry->m_pBinding && pEntry->m_pBinding->IsSame(in_Leader, in_pPoints, in_uCount)) return VX_Success;
  VxGameSyncBinding* pBinding = bWanted ? VxGameSyncBinding::Create(in_Leader, pEntry, in_pPoints, in_uCount) : nullptr;
  pEntry->Bind(pBinding);
  // A binding asked for and not made (out of memory) is a failure, not a success.
  return bWanted && !pBinding ? VX_InsufficientMemory : VX_Success;
}

VXRESULT CVxGameSyncMgr::BindGameSyncTo(VxGameSyncID in_Leader, VxGameSyncID in_Follower,
                                        const VxGraphPointBase<VxUInt32>* in_pPoints, VxUInt32 in_uCount) {
  if (!in_pPoints || in_uCount == 0) return BindGameSyncTo(in_Leader, in_Follower, (const VxRTPCGraphPoint*)nullptr, 0);
  VxArray<VxRTPCGraphPoint, const VxRTPCGraphPoint&> points;
  if (!points.Resize(in_uCount)) return VX_InsufficientMemory;
  for (VxUInt32 i = 0; i < in_uCount; ++i) {
    VX_ASSERT(in_pPoints[i].Interp == VxCurveInterpolation_Constant);
    points[i].From = in_pPoints[i].From;
    std::memcpy(&points[i].To, &in_pPoints[i].To, 4);
    points[i].Interp = VxCurveInterpolation_Constant;
  }
  const VXRESULT eRes = BindGameSyncTo(in_Leader, in_Follower, points.Data(), in_uCount);
  points.Term();
  return eRes;
}

void CVxGameSyncMgr::UnbindGameSync(VxGameSyncID in_id) {
  VxGameSyncEntry* pEntry = GetEntry(in_id);
  if (pEntry) pEntry->Bind(nullptr);
}

// ---- Curves -------------------------------------------------------------------------------------

VxReal32 CVxGameSyncMgr::GetRtpcCurveValue(const VxRtpcCurve* in_pCurve, const VxRTPCKey& in_key) {
  VxReal32 f = 0.f;
  GetGameSyncValue(in_pCurve->GetGameSyncID(), in_key, f, nullptr);
  return in_pCurve->Convert(f);
}

void CVxGameSyncMgr::AccumulateCurveValuesExclusive(VxRtpcCurveArray::Iterator& io_it, VxRtpcCurveArray::Iterator in_end,
                                                    VxUInt32 in_paramID, const VxRTPCKey& in_key, VxReal32& out_fValue) {
  if (io_it == in_end || (*io_it)->paramID != in_paramID) return;
  out_fValue = 0.f;
  for (; io_it != in_end && (*io_it)->paramID == in_paramID; ++io_it) out_fValue += GetRtpcCurveValue(*io_it, in_key);
}

VxReal32 CVxGameSyncMgr::Accumulate(VxUInt8 in_eAccum, VxReal32 in_fAccumulated, VxReal32 in_fValue) {
  if (in_eAccum == VxRtpcAccum_Maximum) return in_fAccumulated > in_fValue ? in_fAccumulated : in_fValue;
  const bool bMul = in_eAccum == VxRtpcAccum_Multiply;
  return in_fAccumulated * (bMul ? in_fValue : 1.f) + (bMul ? 0.f : in_fValue);
}

VxReal32 CVxGameSyncMgr::AccumulateCurveValues(const VxRtpcCurveArray& in_curves, VxUInt32 in_paramID,
                                               const VxRTPCKey& in_key) {
  return VxDeltaMonitorEnabled::Enabled() ? AccumulateCurveValues<VxDeltaMonitorEnabled>(in_curves, in_paramID, in_key)
                                          : AccumulateCurveValues<VxDeltaMonitorDisabled>(in_curves, in_paramID, in_key);
}

template <class TDeltaMonitor>
VxReal32 CVxGameSyncMgr::AccumulateCurveValues(const VxRtpcCurveArray& in_curves, VxUInt32 in_paramID,
                                               const VxRTPCKey& in_key) {
  auto it = in_curves.FindByParamID(in_paramID);
  if (it == in_curves.End() || (*it)->paramID != in_paramID) return 0.f;
  VxUInt8 eAccum = (*it)->accum;
  if (eAccum != VxRtpcAccum_Multiply && eAccum != VxRtpcAccum_Maximum) eAccum = VxRtpcAccum_Additive;
  VxReal32 acc = GetBaseValueForAccum(eAccum);
  for (; it != in_curves.End() && (*it)->paramID == in_paramID; ++it) {
    VxReal32 value = 0.f;
    const VxGameSyncID syncID = (*it)->GetGameSyncID();
    GetGameSyncValue(syncID, in_key, value, nullptr);
    const VxReal32 y = (*it)->Convert(value);
    TDeltaMonitor::LogRTPC(syncID.id, in_paramID, value, y);
    acc = Accumulate(eAccum, acc, y);
  }
  return acc;
}
template VxReal32 CVxGameSyncMgr::AccumulateCurveValues<VxDeltaMonitorEnabled>(const VxRtpcCurveArray&, VxUInt32,
                                                                             const VxRTPCKey&);
template VxReal32 CVxGameSyncMgr::AccumulateCurveValues<VxDeltaMonitorDisabled>(const VxRtpcCurveArray&, VxUInt32,
                                                                              const VxRTPCKey&);

// ---- Switches -----------------------------------------------------------------------------------

VXRESULT CVxGameSyncMgr::SetSwitch(VxUInt32 in_groupID, const VxRTPCKey& in_key, VxUInt32 in_switchID) {
  if (in_groupID == 0) return VX_InvalidSwitchType;
  return SetGameSyncValue(VxGameSyncID(VxGameSyncType_Switch, in_groupID), in_key, VxGSValue(in_switchID).toFloat(),
                          nullptr, VxValueMeaning_Absolute, false);
}

VxUInt32 CVxGameSyncMgr::GetSwitch(VxUInt32 in_groupID, const VxRTPCKey& in_key) {
  VxReal32 f = 0.f;
  if (GetGameSyncValue(VxGameSyncID(VxGameSyncType_Switch, in_groupID), in_key, f, nullptr) != VX_Success) return 0;
  return VxGSValue::SafeFloatToUInt(f);
}

VXRESULT CVxGameSyncMgr::GetSwitch(VxUInt32 in_groupID, const VxRTPCKey& in_key, VxUInt32& out_switch) {
  VxReal32 f = 0.f;
  const VXRESULT eRes = GetGameSyncValue(VxGameSyncID(VxGameSyncType_Switch, in_groupID), in_key, f, nullptr);
  out_switch = eRes == VX_IDNotFound ? 0 : VxGSValue::SafeFloatToUInt(f);
  return eRes;
}

VxUInt32 CVxGameSyncMgr::GetSwitchToUse(const VxRTPCKey& in_key, VxGameSyncID in_id) {
  if (in_id.type == VxGameSyncType_State) return g_pStateMgr ? g_pStateMgr->GetState(in_id.id) : 0;
  VX_ASSERT(in_id.type == VxGameSyncType_Switch);
  return GetSwitch(in_id.id, in_key);
}

void CVxGameSyncMgr::RecapGameSyncValues() {
  for (VxUInt32 t = 0; t < kNumTables; ++t)
    for (auto it = m_entries[t].Begin(); it != m_entries[t].End(); ++it) (*it)->RecapValues();
  if (g_pModulatorMgr) g_pModulatorMgr->RecapModulatorValues();
}
