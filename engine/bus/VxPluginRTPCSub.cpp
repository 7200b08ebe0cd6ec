/*
 * Keeps one instance's clone of an effect's parameters in step with the game syncs and states that
 * drive it. Cloning joins the instance to its effect and, on request, registers it with the game
 * sync manager, then folds base value, states and curves into one value per property and pushes it
 * to the clone. Later changes arrive singly or as a run of targets. They take a short road when
 * one curve alone follows the game sync, else a long road that searches the references and may
 * prepare the short one. The short road holds raw pointers, so it is cleared before the references
 * or the value list change.
 */
#include "bus/VxPluginRTPCSub.h"

#include "base/VxAssert.h"
#include "bus/VxFxBase.h"
#include "gamesync/VxGameSyncMgr.h"
#include "gamesync/VxRtpcCurve.h"
#include "memory/VxFXMemAlloc.h"
#include "modulators/VxModulatorProviderInfo.h"
#include "modulators/VxModulatorTriggerParams.h"
#include "monitor/VxDeltaMonitor.h"
#include "playback/VxBehavioralCtx.h"
#include "soundengine/VxSoundEngineGlobals.h"

// While set, this manager is used in place of the global one.
CVxGameSyncMgr* PluginRTPCSub::s_pMgrOverride = nullptr;
// Its address is passed with each registration and names the function that serves a whole run of
// these targets. OnGameSyncRun also uses the address as its mark for no curve converted yet.
const VxGameSyncTargetKind PluginRTPCSub::s_targetKind = {&PluginRTPCSub::OnGameSyncRun};

namespace {
// The curve's own conversion, its cache of the last two inputs looked at here first.
inline VxReal32 ConvertCached(const VxRtpcCurve& in_curve, VxReal32 in_x) {
  // The match is exact equality, so an input that differs only by rounding goes to Convert.
  if (in_x == in_curve.cacheIn[0]) return in_curve.cacheOut[0];
  if (in_x == in_curve.cacheIn[1]) return in_curve.cacheOut[1];
  return in_curve.Convert(in_x);
}
// The cache alone: false when the input is in neither entry.
inline bool FromCache(const VxRtpcCurve& in_curve, VxReal32 in_x, VxReal32& out_y) {
  if (in_x == in_curve.cacheIn[0]) {
    out_y = in_curve.cacheOut[0];
    return true;
  }
  if (in_x == in_curve.cacheIn[1]) {
    out_y = in_curve.cacheOut[1];
    return true;
  }
  return false;
}
}  // namespace

// May be null when neither manager exists; the callers here test the result before using it.
CVxGameSyncMgr* PluginRTPCSub::Mgr() const { return s_pMgrOverride ? s_pMgrOverride : g_pGameSyncMgr; }

// Type 1 replaces, 2 and 4 add, 3 multiplies, 5 keeps the larger. With 2 accumulated and a new
// value of 3 the results are 3, 5, 6 and 3. Type 4 adds like type 2 here; it differs in
// CalculateProperty, which takes the base out again. An unknown type asserts and leaves the
// accumulated value unchanged.
VxReal32 PluginRTPCSub::Accumulate(VxUInt8 in_accum, VxReal32 in_fAcc, VxReal32 in_fValue) {
  switch (in_accum) {
    case 1:
      return in_fValue;
    case 2:
    case 4:
      return in_fAcc + in_fValue;
    case 3:
      return in_fAcc * in_fValue;
    case 5:
      return in_fAcc > in_fValue ? in_fAcc : in_fValue;
    default:
      VX_ASSERT_MSG("!\"VxFxBase: Unknown property accumulation type!\"");
      return in_fAcc;
  }
}

VxUInt32 PluginRTPCSub::GetPluginID() const { return m_pFx ? m_pFx->GetFXID() : 0; }

VX::IVxPluginParam* PluginRTPCSub::Clone(CVxFxBase* in_pFx, const VxRTPCKey& in_key, bool in_bRegisterGameSyncs) {
  return CloneFor(in_pFx, in_key, nullptr, in_bRegisterGameSyncs);
}

VX::IVxPluginParam* PluginRTPCSub::Clone(CVxFxBase* in_pFx, CVxBehavioralCtx* in_pCtx) {
  VX_ASSERT(in_pCtx != NULL);
  if (!in_pCtx) return nullptr;
  return CloneFor(in_pFx, in_pCtx->GetRTPCKey(), in_pCtx, true);
}

// Expects a fresh or terminated instance. The returned parameters stay owned by this instance,
// which frees them in Term through the same allocator. Null means that the effect or its
// parameters were absent, or that the clone or the registration failed.
VX::IVxPluginParam* PluginRTPCSub::CloneFor(CVxFxBase* in_pFx, const VxRTPCKey& in_key, CVxBehavioralCtx* in_pCtx,
                                            bool in_bRegisterGameSyncs) {
  VX_ASSERT(m_pParam == nullptr && m_pFx == nullptr);
  if (!in_pFx || !in_pFx->GetFXParam()) return nullptr;
  m_pParam = in_pFx->GetFXParam()->Clone(VxFXMemAlloc::GetLower());
  if (!m_pParam) return nullptr;
  // The effect is set and joined before registration because RegisterGameSyncs reads the curves
  // and properties through m_pFx, and because Term on the failure path needs it to leave the
  // effect again.
  m_pFx = in_pFx;
  in_pFx->AddInstance(this);
  if (in_bRegisterGameSyncs && RegisterGameSyncs(in_key, in_pCtx) != VX_Success) {
    Term();
    return nullptr;
  }
  return m_pParam;
}

// Registers under the default key, without a context. An instance without an effect has nothing to
// follow, which counts as success.
VXRESULT PluginRTPCSub::RegisterGameSyncs() { return m_pFx ? RegisterGameSyncs(VxRTPCKey(), nullptr) : VX_Success; }

// Counts the entries before any is added, so that a shortage of memory fails the registration here
// and not halfway through the calculation.
VXRESULT PluginRTPCSub::ReserveMemory() {
  const CVxFxBase& fx = *m_pFx;
  VxUInt32 uValues = 0, uUpdates = 0;
  for (VxUInt32 i = 0; i < fx.NumProperties(); ++i) {
    const VxUInt8 accum = fx.PropertyAt(i).accum;
    if (accum == 0) continue;
    ++uValues;
    // One update entry for the property's own base value, which CalculateProperty adds beside
    // those of the curves and states.
    if (KeepsUpdates(accum)) ++uUpdates;
  }
  const VxRtpcCurveArray& curves = fx.GetCurves();
  for (VxUInt32 i = 0; i < curves.Length(); ++i)
    if (KeepsUpdates(curves[i]->accum)) ++uUpdates;
  const CVxFxBaseStateAware::StateProperties* pProps = fx.GetStateProperties();
  const CVxFxBaseStateAware::StateChunks* pGroups = fx.GetStateChunks();
  if (pProps && pGroups) {
    // Each state group may contribute to each kept property: 2 kept properties and 3 groups
    // reserve 6 entries.
    VxUInt32 uKept = 0;
    for (VxUInt32 i = 0; i < pProps->Length(); ++i) uKept += KeepsUpdates((*pProps)[i].accum);
    uUpdates += uKept * pGroups->Length();
  }
  // The base entries of kept properties, and every curve reference.
  if (uValues && m_values.Reserve(uValues) != VX_Success) return VX_InsufficientMemory;
  if (uUpdates && m_updates.Reserve(uUpdates) != VX_Success) return VX_InsufficientMemory;
  return VX_Success;
}

VXRESULT PluginRTPCSub::RegisterGameSyncs(const VxRTPCKey& in_key, CVxBehavioralCtx* in_pCtx) {
  // Starts from nothing, so a repeated registration leaves no double references. This also resets
  // the key and frees the reference list, hence the reserve and the key assignment come after it.
  UnregisterAll();
  m_values.Term();
  m_updates.Term();
  const VxRtpcCurveArray& curves = m_pFx->GetCurves();
  if (curves.Length() && m_curveRefs.Reserve(curves.Length()) != VX_Success) return VX_InsufficientMemory;
  if (ReserveMemory() != VX_Success || !m_pParam) return VX_InsufficientMemory;
  for (VxUInt32 i = 0; i < m_pFx->NumProperties(); ++i) {
    const PluginPropertyValue& v = m_pFx->PropertyAt(i);
    if (v.accum != 0) m_values.AddLast({v.propertyID, v.accum, v.value});
  }
  VX_ASSERT(m_registered.IsEmpty());
  // Set before the modulators are triggered and the properties calculated, as both read the game
  // object or the curve values through m_key.
  m_key = in_key;
  for (VxUInt32 i = 0; i < curves.Length(); ++i) AddRtpcCurveRef(*curves[i]);
  TriggerModulators(in_pCtx);
  CalculateProperties();
  return VX_Success;
}

void PluginRTPCSub::TriggerModulators(CVxBehavioralCtx* in_pCtx) {
  // A voice's or a bus's instance starts them for its node and its game object, with its own
  // modulator data; the keyed form for the key's game object (none for the global key).
  VxModulatorTriggerParams params;
  params.pGameObj = m_key.GameObj();
  params.iFrameOffset = 0;
  if (in_pCtx) {
    VxModulatorProviderInfo provider(in_pCtx->GetParameterNode(), VxModulatorScope_Voice);
    m_pFx->TriggerModulators(provider, params, const_cast<CVxModulatorData*>(&in_pCtx->GetModulatorData()));
  } else {
    VxModulatorProviderInfo provider(nullptr, VxModulatorScope_GameObject);
    m_pFx->TriggerModulators(provider, params, nullptr);
  }
}

void PluginRTPCSub::AddRtpcCurveRef(const VxRtpcCurve& in_curve) {
  // Kept grouped by game sync: inserted after the last reference of the same game sync.
  const VxGameSyncID id = in_curve.GetGameSyncID();
  VxUInt32 uPos = m_curveRefs.Length();
  // With references A, A, B a further A goes to position 2, before B; an unknown game sync goes to
  // the end. TakeLongRoad and UpdateCurves stop at the first reference of another game sync, so a
  // split group would lose curves.
  for (VxUInt32 i = 0; i < m_curveRefs.Length(); ++i)
    if (m_curveRefs[i].Is(id)) uPos = i + 1;
  // A second curve on the same game sync would make the road wrong, since it follows one curve
  // only.
  ClearFastRoad();
  CurveRef* pRef = uPos == m_curveRefs.Length() ? m_curveRefs.AddLast() : m_curveRefs.Insert(uPos);
  if (!pRef) return;
  *pRef = {&in_curve, id.id, id.type, kUnknownIndex};
  // One registration serves all curves of a game sync. After a failed registration the reference
  // stays, and the next curve of that game sync tries again.
  if (m_registered.Exists(id)) return;
  CVxGameSyncMgr* pMgr = Mgr();
  if (pMgr && pMgr->RegisterGameSyncTarget(id, this, &s_targetKind) == VX_Success) m_registered.AddLast(id);
}

void PluginRTPCSub::RemoveRtpcCurveRef(VxUInt32 in_curveID) {
  for (VxUInt32 i = 0; i < m_curveRefs.Length(); ++i) {
    if (m_curveRefs[i].pCurve->curveID != in_curveID) continue;
    // Copied because the reference is erased before the game sync is looked for among the others.
    const VxGameSyncID id = m_curveRefs[i].Id();
    ClearFastRoad();
    m_curveRefs.Erase(i);
    // The registration is shared, so it goes only with the last curve of the game sync. The
    // property keeps its present value; nothing is recalculated here.
    for (VxUInt32 j = 0; j < m_curveRefs.Length(); ++j)
      if (m_curveRefs[j].Is(id)) return;  // still used
    CVxGameSyncMgr* pMgr = Mgr();
    if (pMgr) pMgr->UnregisterGameSyncTarget(id, this);
    m_registered.Remove(id);
    return;
  }
}

void PluginRTPCSub::UnregisterAll() {
  ClearFastRoad();
  CVxGameSyncMgr* pMgr = Mgr();
  for (VxUInt32 i = 0; i < m_registered.Length(); ++i)
    if (pMgr) pMgr->UnregisterGameSyncTarget(m_registered[i], this);
  m_registered.Term();
  m_curveRefs.Term();
  m_key = VxRTPCKey();
}

void PluginRTPCSub::Term() {
  // First, so that no game sync change is delivered to parameters that are about to be freed.
  UnregisterAll();
  if (m_pParam) {
    m_pParam->Term(VxFXMemAlloc::GetLower());
    m_pParam = nullptr;
  }
  if (m_pFx) {
    // m_pFx is already null while the effect drops the instance, so a nested Term would not remove
    // it a second time.
    CVxFxBase* pFx = m_pFx;
    m_pFx = nullptr;
    pFx->RemoveInstance(this);
  }
  m_values.Term();
  m_updates.Term();
}

// Moves the parameters, effect, key and IDs. Values, updates and registrations are not moved, so
// this instance follows no game sync until it is registered itself.
void PluginRTPCSub::TakeFrom(PluginRTPCSub& io_other) {
  Term();
  m_pParam = io_other.m_pParam;
  m_pFx = io_other.m_pFx;
  m_key = io_other.m_key;
  m_contextID = io_other.m_contextID;
  m_pipelineID = io_other.m_pipelineID;
  // Joined before io_other leaves, so the effect has at least one of the two instances throughout.
  if (m_pFx) m_pFx->AddInstance(this);
  // Cleared so that the Term below does not free the parameters that now belong to this instance.
  io_other.m_pParam = nullptr;
  io_other.Term();
}

// Reads the accumulated value. For type 4 that is the offset without the base value. When the
// property is not found, out_fValue is left as it was.
bool PluginRTPCSub::GetPropertyValue(VxUInt16 in_propertyID, VxReal32& out_fValue) const {
  for (VxUInt32 i = 0; i < m_values.Length(); ++i)
    if (m_values[i].propertyID == in_propertyID) {
      out_fValue = m_values[i].value;
      return true;
    }
  return false;
}

PluginRTPCSub::PropertyValue* PluginRTPCSub::FindValue(VxUInt16 in_propertyID) {
  for (VxUInt32 i = 0; i < m_values.Length(); ++i)
    if (m_values[i].propertyID == in_propertyID) return &m_values[i];
  return nullptr;
}

PluginRTPCSub::PropertyValue* PluginRTPCSub::FindOrAddValue(VxUInt16 in_propertyID, VxUInt8 in_accum) {
  PropertyValue* p = FindValue(in_propertyID);
  if (p) return p;
  ClearFastRoad();  // the array may move
  p = m_values.AddLast();
  if (p) *p = {in_propertyID, in_accum, AccumBase(in_accum)};
  return p;
}

void PluginRTPCSub::EraseUpdates(VxUInt16 in_propertyID) {
  VxUInt32 i = 0;
  while (i < m_updates.Length()) {
    // The index stays after an erase, because another entry now stands at that position.
    if (m_updates[i].propertyID == in_propertyID)
      m_updates.Erase(i);
    else
      ++i;
  }
}

void PluginRTPCSub::AddUpdate(VxUInt32 in_sourceID, VxReal32 in_fValue, VxUInt16 in_propertyID, VxUInt32 in_type) {
  PropertyUpdate* p = m_updates.AddLast();
  if (p) *p = {in_sourceID, in_fValue, in_propertyID, in_type};
}

void PluginRTPCSub::OnGameSyncValueChanged(VxGameSyncID in_id, const VxRTPCKey& /*in_key*/, const VxGSValue& in_old,
                                           const VxGSValue& in_new) {
  // The common road: no search and no call but the last, when the curve's cache holds both
  // conversions (the first instance to see a change fills it).
  VxReal32 fOld, fNew;
  // Both conversions must be in the cache, as the road needs the new value and the difference. If
  // either is absent, the long road converts them.
  if (m_fast.syncID == in_id.id && m_fast.syncType == in_id.type && m_fast.pCurve &&
      FromCache(*m_fast.pCurve, in_new.toFloat(), fNew) &&
      FromCache(*m_fast.pCurve, in_old.toFloat(), fOld)) {
    FollowFastRoad(fNew, fNew - fOld);
    return;
  }
  TakeLongRoad(in_id, in_old.toFloat(), in_new.toFloat());
}

VxGameSyncTargetRun PluginRTPCSub::OnGameSyncRun(VxGameSyncTargetRun in_run, VxGameSyncID in_id,
                                                 const VxRTPCKey& /*in_key*/, const VxGSValue& in_old,
                                                 const VxGSValue& in_new) {
  // The conversion of the curve of the last instance on its common road: the next instances of
  // the same effect follow the same curve. Forgotten whenever an instance takes its own road,
  // which may change curves. No instance's road has the run's kind as its curve.
  const void* const kNone = &s_targetKind;
  const void* pCurve = kNone;
  VxReal32 fNew = 0.f, fDelta = 0.f;
  VxGameSyncTargetRun run = in_run;  // a local, not the answer's slot, so that it stays in registers
  while (IVxGameSyncTarget* pTarget = run.Next()) {
    PluginRTPCSub& sub = *static_cast<PluginRTPCSub*>(pTarget);
    const FastRoad& road = sub.m_fast;
    // An instance without a road has a null curve. Because the mark for no conversion is not null,
    // such an instance fails this comparison and reaches the test below, instead of following an
    // empty road.
    if (road.pCurve != pCurve) {
      if (!road.pCurve || road.syncID != in_id.id || road.syncType != in_id.type) {
        pCurve = kNone;
        sub.TakeLongRoad(in_id, in_old.toFloat(), in_new.toFloat());
        continue;
      }
      pCurve = road.pCurve;
      // Converted once for consecutive instances on the same curve; they reuse fNew and fDelta
      // until the curve differs or an instance takes the long road.
      const VxReal32 fOld = ConvertCached(*road.pCurve, in_old.toFloat());
      fNew = ConvertCached(*road.pCurve, in_new.toFloat());
      fDelta = fNew - fOld;
    }
    // The road's curve is the one converted: of the same game sync, and the road's accumulation
    // type is that curve's.
    sub.FollowFastRoad(fNew, fDelta);
  }
  return VxGameSyncTargetRun(run);
}

void PluginRTPCSub::TakeLongRoad(VxGameSyncID in_id, VxReal32 in_fOld, VxReal32 in_fNew) {
  // The references of one game sync are contiguous.
  const CurveRef* pRef = m_curveRefs.Data();
  const CurveRef* const pEnd = pRef + m_curveRefs.Length();
  while (pRef != pEnd && !pRef->Is(in_id)) ++pRef;
  if (pRef == pEnd) return;
  UpdateCurves(pRef, pEnd, in_id, in_fOld, in_fNew);
  // The road for the next change, when this game sync drives one curve only.
  if (!m_pParam || (pRef + 1 != pEnd && pRef[1].Is(in_id))) return;
  const VxRtpcCurve& curve = *pRef->pCurve;
  const VxUInt8 accum = curve.accum;
  const VxUInt32 uIndex = pRef->uValueIndex;
  // Types 3 and 5 stay on the long road, since their result needs all kept updates of the
  // property. UpdateCurves has just filled in the value index; it is still checked against the
  // property before a pointer is taken.
  if ((accum == 1 || accum == 2 || accum == 4) && uIndex < m_values.Length() &&
      m_values[uIndex].propertyID == (VxUInt16)curve.paramID) {
    m_fast.pCurve = &curve;
    m_fast.pValue = &m_values[uIndex];
    m_fast.syncID = in_id.id;
    m_fast.syncType = in_id.type;
    m_fast.accum = accum;
  }
}

void PluginRTPCSub::UpdateCurves(const CurveRef* in_pRef, const CurveRef* in_pEnd, VxGameSyncID in_id,
                                 VxReal32 in_fOld, VxReal32 in_fNew) {
  for (; in_pRef != in_pEnd && in_pRef->Is(in_id); ++in_pRef) {
    const VxRtpcCurve& curve = *in_pRef->pCurve;
    const VxReal32 fOld = ConvertCached(curve, in_fOld);
    const VxReal32 fNew = ConvertCached(curve, in_fNew);
    // The value index is written back into the reference, which spares the next change the search
    // by property.
    UpdateTargetParam(PluginPropertyUpdateType_Rtpc, curve.curveID, (VxUInt16)curve.paramID, curve.accum, fOld, fNew,
                      const_cast<CurveRef*>(in_pRef)->uValueIndex);
  }
}

void PluginRTPCSub::UpdateTargetParam(VxUInt32 in_eType, VxUInt32 in_sourceID, VxUInt16 in_propertyID,
                                      VxUInt8 in_accum, VxReal32 in_fOld, VxReal32 in_fNew) {
  VxUInt16 uIndex = kUnknownIndex;
  UpdateTargetParam(in_eType, in_sourceID, in_propertyID, in_accum, in_fOld, in_fNew, uIndex);
}

void PluginRTPCSub::UpdateTargetParam(VxUInt32 in_eType, VxUInt32 in_sourceID, VxUInt16 in_propertyID,
                                      VxUInt8 in_accum, VxReal32 in_fOld, VxReal32 in_fNew, VxUInt16& io_uValueIndex) {
  if (!m_pParam) return;
  PropertyValue* pValue;
  // The index is only a hint: it counts when it is in range and the entry there has the right
  // property, otherwise the value is searched for or added.
  if (io_uValueIndex < m_values.Length() && m_values[io_uValueIndex].propertyID == in_propertyID) {
    pValue = &m_values[io_uValueIndex];
  } else {
    pValue = FindOrAddValue(in_propertyID, in_accum);
    if (!pValue) return;
    const VxUInt32 uIndex = (VxUInt32)(pValue - m_values.Data());
    // An index too large for 16 bits is stored as unknown, so that value is searched for at each
    // change.
    io_uValueIndex = uIndex < kUnknownIndex ? (VxUInt16)uIndex : kUnknownIndex;
  }
  switch (in_accum) {
    case 1:
      pValue->value = in_fNew;
      break;
    case 2:
    case 4:
      // Only this source's difference is applied: at a value of 10, a curve going from 3 to 5
      // gives 12. The other contributions need not be known.
      pValue->value += in_fNew - in_fOld;
      break;
    default: {
      VX_ASSERT(KeepsUpdates(in_accum) || !"_KeepUpdates( in_rtpcAccum )");
      // A product or a maximum cannot be corrected by a difference. With entries 4 and 7 under
      // type 5, the 7 falling to 1 must give 4, which only the kept entries can tell. One pass
      // replaces this source's entry and folds them all again.
      VxReal32 acc = AccumBase(in_accum);
      bool bFound = false;
      for (VxUInt32 i = 0; i < m_updates.Length(); ++i) {
        PropertyUpdate& u = m_updates[i];
        if (u.propertyID != in_propertyID) continue;
        // The type is compared as well as the ID, so a curve and a state group with the same
        // number remain separate sources.
        if (u.type == in_eType && u.sourceID == in_sourceID) {
          u.value = in_fNew;
          bFound = true;
        }
        acc = Accumulate(in_accum, acc, u.value);
      }
      if (!bFound) {
        PropertyUpdate* p = m_updates.AddLast();
        if (p) {
          *p = {in_sourceID, in_fNew, in_propertyID, in_eType};
          acc = Accumulate(in_accum, acc, in_fNew);
        }
      }
      pValue->value = acc;
      break;
    }
  }
  Push(in_propertyID, pValue->value);
}

void PluginRTPCSub::StateAwareParamValue(VxUInt16 in_propertyID, VxUInt8 in_accum, VxUInt32 in_stateGroupID,
                                         VxReal32 in_fValue) {
  // Stored under the state group's ID, so a later state change of that group replaces this entry
  // in UpdateTargetParam. The other types need no entry, as they are updated by replacement or
  // difference.
  if (KeepsUpdates(in_accum)) AddUpdate(in_stateGroupID, in_fValue, in_propertyID, PluginPropertyUpdateType_State);
}

VxUInt8 PluginRTPCSub::CalculateProperty(VxUInt16 in_propertyID, VxReal32 in_fBase) {
  // The entries are built anew below. One left behind would be folded twice: a factor of 0.5 kept
  // double would count as 0.25.
  EraseUpdates(in_propertyID);
  VxReal32 v = in_fBase;
  VxUInt8 accum = 0;
  m_pFx->GetStateParamValues(this, in_propertyID, accum, v);

  const VxRtpcCurveArray& curves = m_pFx->GetCurves();
  VxRtpcCurveArray::Iterator it = curves.FindByParamID(in_propertyID);
  if (it != curves.End() && (*it)->paramID == in_propertyID) {
    accum = (*it)->accum;
    CVxGameSyncMgr* pMgr = Mgr();
    // Relies on the curves of one property standing next to each other. The accumulation type of
    // the first serves for all of them.
    for (; it != curves.End() && (*it)->paramID == in_propertyID; ++it) {
      const VxReal32 c = pMgr ? pMgr->GetRtpcCurveValue(*it, m_key) : 0.f;
      v = Accumulate(accum, v, c);
      if (KeepsUpdates(accum)) AddUpdate((*it)->curveID, c, in_propertyID, PluginPropertyUpdateType_Rtpc);
    }
  }
  // Type 4 delivers the offset only: a base of 10 with curves of 3 and -1 adds up to 12, and 2 is
  // stored and pushed.
  if (accum == 4) v -= in_fBase;
  PropertyValue* pValue = FindOrAddValue(in_propertyID, accum);
  if (pValue) pValue->value = v;
  // Later folds start from AccumBase and not from the property's base, so the base must be an
  // entry of its own.
  if (KeepsUpdates(accum)) AddUpdate(0, in_fBase, in_propertyID, PluginPropertyUpdateType_Base);
  Push(in_propertyID, v);
  return accum;
}

// Recalculates one property. With accumulation type 0 the plain value is pushed, and neither a
// value nor updates are kept for it.
void PluginRTPCSub::CalculateProperty(VxUInt16 in_propertyID) {
  if (!m_pFx || !m_pParam) return;
  const PluginPropertyValue* p = m_pFx->FindProperty(in_propertyID);
  if (!p) return;
  if (p->accum != 0)
    CalculateProperty(in_propertyID, p->value);
  else
    Push(in_propertyID, p->value);
}

void PluginRTPCSub::CalculateProperties() {
  if (!m_pFx || !m_pParam) return;
  for (VxUInt32 i = 0; i < m_pFx->NumProperties(); ++i) {
    const PluginPropertyValue& p = m_pFx->PropertyAt(i);
    // Properties of type 0 are passed over here; they are pushed only by the call for a single
    // property.
    if (p.accum != 0) CalculateProperty(p.propertyID, p.value);
  }
}

void PluginRTPCSub::RecapGameSyncs() {
  if (!VxDeltaMonitorEnabled::Enabled() || !m_pFx) return;
  CVxGameSyncMgr* pMgr = Mgr();
  if (!pMgr) return;
  // Game parameters only: the only game syncs whose value the manager can be asked for by key.
  for (VxUInt32 i = 0; i < m_curveRefs.Length(); ++i) {
    const CurveRef& ref = m_curveRefs[i];
    if (ref.syncType != VxGameSyncType_GameParameter) continue;
    VxReal32 fValue = 0.f;
    const VXRESULT eRes = pMgr->GetGameParameterValue(ref.syncID, m_key, fValue, nullptr);
    // A partial success still supplies a value and is logged too; after any other result the
    // reference is skipped.
    if (eRes != VX_Success && eRes != VX_PartialSuccess) continue;
    // Logs the curve's output together with the game parameter value it came from, one entry per
    // curve reference.
    VxDeltaMonitorEnabled::LogRTPC(m_contextID, VxDelta_RTPC, kRecapPropertyID, ConvertCached(*ref.pCurve, fValue), ref.syncID,
                                   fValue);
  }
}
