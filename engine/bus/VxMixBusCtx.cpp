#include "bus/VxMixBusCtx.h"

#include <cstring>

#include "bus/VxBus.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gamesync/VxGameSyncEntry.h"
#include "gamesync/VxGameSyncMgr.h"
#include "lower/VxVPLMixBusNode.h"
#include "modulators/VxModulatorTriggerParams.h"
#include "soundengine/VxSoundEngineGlobals.h"

CVxMixBusCtx* CVxMixBusCtx::s_pAuxHead = nullptr;

CVxMixBusCtx::CVxMixBusCtx(CVxRegisteredObj* in_pGameObj, CVxBus* in_pBus)
    : CVxBehavioralCtx(in_pBus, in_pGameObj), m_pBus(in_pBus) {
  // A bus's output is its parent bus.
  m_pOutputBus = in_pBus ? static_cast<CVxBus*>(in_pBus->ParentBus()) : nullptr;
  SetListenerRelativeRouting(in_pBus && in_pBus->HasListenerRelativeRouting());
  // The bus's 3D positioning (attenuation, spatialisation, positioning-type blend) is read as a
  // voice's is: at the start, and again whenever it was invalidated.
  m_bReadsNodePositioning = true;
  // Nothing is evaluated yet: the first frame (or the node's start) refreshes in full.
  m_bAreParametersValid = false;
}

CVxMixBusCtx::~CVxMixBusCtx() {
  if (m_bInitialized) Term(false);
  RemoveFromAuxList();
}

VXRESULT CVxMixBusCtx::Init() {
  if (!m_pBus || !m_pBus->IncrementActivityCount(1)) return VX_Fail;
  m_bInitialized = true;
  m_bCacheValid = false;
  RegisterParamTarget(m_pBus);
  InitSpatialAudioVoice();
  // The bus's metadata plug-ins, cloned for this instance once (a context can be started again
  // after a Term; its subscriptions stay until it is destroyed).
  return m_customMetadata.IsEmpty() ? InitObjectMetadata() : VX_Success;
}

void CVxMixBusCtx::Term(bool in_bFlag) {
  m_bCacheValid = false;
  if (m_bInitialized) {
    UnregisterParamTarget();
    m_pBus->DecrementActivityCount(1);
    m_bInitialized = false;
  }
  RemoveFromAuxList();
  CVxBehavioralCtx::Term(in_bFlag);
}

void CVxMixBusCtx::RefreshParameters() {
  // The kept result stands while no bus was edited since (curves, states, children and routing
  // included: each such edit counts) and no notification but a curve's bus-volume delta came.
  // The bus itself is not read here: it is what the kept result saves.
  if (!m_bCacheValid || m_uCacheGeneration != CVxBus::ParamsGeneration() || m_uCacheCurveRefs != CurveRefs().Length() ||
      m_bRefreshPositioning) {
    RefreshFully();
    return;
  }
  // The bypass counts are those of the full refresh: a bypass change drops the kept result.
  if (m_bEffectiveIsCache) {
    m_EffectiveParams.SetBusVolume(m_fCacheBusVolume);
  } else {
    // Something replaced the parameters: the fields a full refresh writes, copied (without
    // non-additive entries on either side, so nothing is allocated).
    if (m_EffectiveParams.NumNonAdditiveEntries() != 0) {
      RefreshFully();
      return;
    }
    std::memcpy(m_EffectiveParams.values, m_cachedParams.values, sizeof m_cachedParams.values);
    m_EffectiveParams.fGainFactor = m_cachedParams.fGainFactor;
    std::memcpy(m_EffectiveParams.userAuxBusIDs, m_cachedParams.userAuxBusIDs, sizeof m_cachedParams.userAuxBusIDs);
    m_EffectiveParams.reflectionsBusID = m_cachedParams.reflectionsBusID;
    m_EffectiveParams.wanted = m_cachedParams.wanted;
    m_EffectiveParams.uBypassState = m_cachedParams.uBypassState;
    m_EffectiveParams.flags = m_cachedParams.flags;
    m_EffectiveParams.values[0] = m_fCacheVolume;
    m_EffectiveParams.SetBusVolume(m_fCacheBusVolume);
    m_bEffectiveIsCache = true;
  }
  m_bAreParametersValid = true;
  m_bParamsRefreshedOnce = true;
  if (m_bCacheAuxRoutable) AddToAuxList();
}

void CVxMixBusCtx::RefreshFully() {
  m_EffectiveParams.ClearEx();
  // The bus's positioning for the context's game object: 2D (pans, centre, panning type,
  // listener-relative routing) and 3D (positioning-type blend, spatialisation mode, attenuation);
  // a game parameter on any of them invalidates the parameters, and later edits arrive as
  // positioning notifications until the next full refresh reads them again. The rays and their
  // share set are taken at the node's volume computation (ComputeVolumeRays).
  if (m_pBus) ReadNodePositioning();
  // A bus that stopped mixing (a bank's edit moved it) keeps its instance until the graph's
  // re-evaluation: it has no mixing parameters of its own meanwhile.
  if (m_pBus && m_pBus->IsMixingBus()) m_pBus->GetMixingBusParameters(m_EffectiveParams, GetRTPCKey());
  RefreshBypassFx();
  if (m_bRefreshPositioning && m_pBus) {
    // The positioning changed: the bus's modulators start again for this context (the bus and
    // the control busses above it; a mixing parent has contexts of its own). The modulator
    // engine fills the context's modulator data.
    VxModulatorTriggerParams params;
    GetModulatorTriggerParams(params, true);
    m_pBus->TriggerModulators(params, const_cast<CVxModulatorData*>(m_pModulatorData), nullptr, true);
    m_bRefreshPositioning = false;
  }
  m_bAreParametersValid = true;
  m_bParamsRefreshedOnce = true;
  const bool bAuxRoutable = (m_EffectiveParams.flags & VxSoundParams::Flag_UseGameAuxSends) != 0 ||
                            (m_EffectiveParams.userAuxBusIDs[0] | m_EffectiveParams.userAuxBusIDs[1] |
                             m_EffectiveParams.userAuxBusIDs[2] | m_EffectiveParams.userAuxBusIDs[3]) != 0 ||
                            m_EffectiveParams.reflectionsBusID != 0;
  if (bAuxRoutable) AddToAuxList();

  m_bCacheValid = CanCacheParams();
  m_bEffectiveIsCache = m_bCacheValid;
  if (!m_bCacheValid) return;
  m_cachedParams = m_EffectiveParams;
  m_uCacheGeneration = CVxBus::ParamsGeneration();
  m_uCacheCurveRefs = CurveRefs().Length();
  m_uCacheDeltas = 0;
  m_bCacheAuxRoutable = bAuxRoutable;
  m_fCacheVolume = m_EffectiveParams.Volume();
  m_fCacheBusVolume = m_EffectiveParams.BusVolume();
  // Bus-volume deltas stand for a fresh evaluation only for the bus's own curves (the refresh
  // adds those, whatever their accumulation); any other curve's recomputes.
  const bool bDeltasOk = !VxSoundParams::IsNonAdditive(VxPropID_BusVolume);
  const VxRtpcCurveRefArray& refs = CurveRefs();
  m_uLocalCurves = (VxUInt8)(refs.Length() <= kLocalCurves ? refs.Length() : 0);
  for (VxUInt32 i = 0; i < m_uLocalCurves; ++i) {
    const VxRtpcCurve* p = refs[i];
    LocalCurve& l = m_aLocalCurves[i];
    l.pCurve = p;
    l.syncID = p->GetGameSyncID();
    l.paramID = p->paramID;
    l.curveID = p->curveID;
    // A first conversion fills both entries.
    l.aIn[0] = l.aIn[1] = 0.f;
    l.aOut[0] = l.aOut[1] = p->Convert(0.f);
    l.uNext = 0;
    l.bOwnBusVolume = bDeltasOk && p->paramID == VxPropID_BusVolume &&
                      p->ownerType == VxRtpcCurve::OwnerType_ParameterNode && p->ownerID == m_pBus->ID();
  }
}

bool CVxMixBusCtx::CanCacheParams() const {
  // A non-mixing parent's values are read through the walk up: not kept.
  if (!m_pBus || !m_bInitialized) return false;
  const CVxBus* pParent = static_cast<const CVxBus*>(m_pBus->ParentBus());
  if (pParent && !pParent->IsMixingBus()) return false;
  if (m_EffectiveParams.NumNonAdditiveEntries() != 0) return false;
  // Every curve the refresh reads must tell this context of its changes: a game parameter or MIDI
  // parameter that is neither built in (read on demand) nor bound to another, and a reference
  // of this context.
  const VxUInt64 wanted = m_EffectiveParams.wanted.Bits();
  const VxRtpcCurveRefArray& refs = CurveRefs();
  for (VxRtpcCurveArray::Iterator it = m_pBus->RtpcCurves().Begin(); it != m_pBus->RtpcCurves().End(); ++it) {
    const VxRtpcCurve* pCurve = *it;
    if (pCurve->paramID >= 64 || !((wanted >> pCurve->paramID) & 1)) continue;
    if (pCurve->syncType != VxGameSyncType_GameParameter && pCurve->syncType != VxGameSyncType_MIDIParameter) return false;
    if (!g_pGameSyncMgr) return false;
    const VxGameSyncEntry* pEntry = g_pGameSyncMgr->GetEntry(pCurve->GetGameSyncID());
    if (pEntry && (pEntry->m_eBuiltInParam != BuiltInParam_None || pEntry->m_pBinding)) return false;
    bool bReferenced = false;
    for (VxUInt32 i = refs.LowerBound(pCurve->GetGameSyncID()); i < refs.Length() && !bReferenced; ++i) {
      if (!(refs[i]->GetGameSyncID() == pCurve->GetGameSyncID())) break;
      bReferenced = refs[i] == pCurve;
    }
    if (!bReferenced) return false;
  }
  return true;
}

void CVxMixBusCtx::GetModulatorTriggerParams(VxModulatorTriggerParams& out_params, bool in_bFirstTrigger) const {
  out_params.pGameObj = GetGameObjectPtr();
  out_params.eTriggerMode = in_bFirstTrigger ? 1u : 2u;
}

void CVxMixBusCtx::RefreshBypassFx() {
  if (!m_pBus) return;
  CVxRegisteredObj* pObj = GetRTPCKey().GameObj();
  const VxEffectSlots* pSlots = m_pBus->EffectSlots().Slots();
  for (VxUInt32 i = 0; pSlots && i < pSlots->Length(); ++i) {
    const VxUInt8 slot = (*pSlots)[i].key;
    m_aBypass[slot] = m_pBus->GetBypassFX(slot, pObj) ? 1 : 0;
  }
  m_iBypassAll = m_pBus->GetBypassAllFX(pObj) ? 1 : 0;
}

void CVxMixBusCtx::OnGameSyncValueChanged(VxGameSyncID in_id, const VxRTPCKey& in_key, const VxGSValue& in_old,
                                          const VxGSValue& in_new) {
  const VxRtpcCurveRefArray& refs = CurveRefs();
  const VxUInt32 n = refs.Length();
  if (m_bCacheValid && m_uLocalCurves == n && n != 0 && m_uCacheGeneration == CVxBus::ParamsGeneration()) {
    // The references are those of the full refresh (an added curve counts as an edit, a removed
    // one changes the count): their copies stand in for them, in the same order.
    const VxReal32 fOldIn = in_old.toFloat(), fNewIn = in_new.toFloat();
    for (VxUInt32 i = 0; i < n; ++i) {
      LocalCurve& l = m_aLocalCurves[i];
      if (!(l.syncID == in_id)) continue;
      const VxReal32 fOld = l.Convert(fOldIn);
      const VxReal32 fNew = l.Convert(fNewIn);
      if (l.paramID == VxPropID_BusVolume) {
        ApplyCurveBusVolumeDelta(l.bOwnBusVolume, fNew - fOld);
      } else {
        VxParamUpdateSrcInfo src(VxParamUpdateSrcType_RTPC, l.curveID);
        CVxMixBusCtx::UpdateTargetParam(src, l.paramID, l.paramID, fNew, fNew - fOld);
      }
    }
    return;
  }
  if (n > kShortCurveList) {
    CVxParamTarget::OnGameSyncValueChanged(in_id, in_key, in_old, in_new);
    return;
  }
  // The references are sorted by game sync, then curve ID: those of this game sync are together.
  VxUInt32 i = 0;
  while (i < n && !(refs[i]->GetGameSyncID() == in_id)) ++i;
  for (; i < n; ++i) {
    const VxRtpcCurve* pCurve = refs[i];
    if (!(pCurve->GetGameSyncID() == in_id)) break;
    VxParamUpdateSrcInfo src(VxParamUpdateSrcType_RTPC, pCurve->curveID);
    const VxReal32 fOld = pCurve->Convert(in_old.toFloat());
    const VxReal32 fNew = pCurve->Convert(in_new.toFloat());
    CVxMixBusCtx::UpdateTargetParam(src, pCurve->paramID, pCurve->paramID, fNew, fNew - fOld);
  }
}

void CVxMixBusCtx::NotifyParamChanged(bool, VxUInt32) {
  m_bAreParametersValid = false;
  m_bCacheValid = false;
  if (m_pBus) m_pBus->SetHdrCompressorDirty();
}

void CVxMixBusCtx::NotifyParamsChanged(bool, const VxParamBitArray&) {
  m_bAreParametersValid = false;
  m_bCacheValid = false;
  if (m_pBus) m_pBus->SetHdrCompressorDirty();
}

VxParamBitArray CVxMixBusCtx::GetTargetedParamsSet() {
  VxUInt64 bits = (VxUInt64)1 << 4;
  for (VxUInt32 i = 7; i <= 27; ++i) bits |= (VxUInt64)1 << i;
  bits |= (VxUInt64)1 << 29;
  for (VxUInt32 i = 35; i <= 49; ++i) bits |= (VxUInt64)1 << i;
  return VxParamBitArray(bits);
}

void CVxMixBusCtx::UpdateTargetParam(VxParamUpdateSrcInfo&, VxUInt32 in_targetParamID, VxUInt32,
                                     VxReal32 in_fValue, VxReal32 in_fDelta) {
  const VxIndexedPropID prop = VxIndexedPropID::FromUInt(in_targetParamID);
  switch (prop.PropID()) {
    case VxPropID_BusVolume:
      // Applied at once. The kept result is recomputed: a change the notification did not match
      // with the bus's own curves (an edit, a state, a duck, a curve above) is not one it can add.
      ApplyCurveBusVolumeDelta(false, in_fDelta);
      break;
    case VxPropID_HdrThreshold:
    case VxPropID_HdrRatio:
    case VxPropID_HdrReleaseTime:
      if (m_pBus) m_pBus->PushBusParamUpdate(prop.PropID(), VxParamUpdateSrcType_None, 0, in_fValue, in_fDelta);
      break;
    case VxPropID_BypassFX: {
      // The indexed property carries its slot in the bits above the property ID.
      const VxUInt32 slot = prop.Index();
      if (slot < VX_MAX_EFFECTS_PER_NODE) m_aBypass[slot] = (VxInt16)(m_aBypass[slot] + (VxInt32)in_fDelta);
      // The node's chain takes the same delta (its own count follows the bus's bypass through
      // the lower engine's bypass notifications).
      if (m_pMixBusNode) m_pMixBusNode->UpdateBypass(slot, (VxInt16)(VxInt32)in_fDelta);
      break;
    }
    case VxPropID_BypassAllFX:
      m_iBypassAll = (VxInt16)(m_iBypassAll + (VxInt32)in_fDelta);
      if (m_pMixBusNode) m_pMixBusNode->SetFxBypassAll((VxInt16)(m_pMixBusNode->GetFxBypassAll() + (VxInt32)in_fDelta));
      break;
    default: m_bAreParametersValid = false; break;
  }
  if (prop.PropID() != VxPropID_BusVolume) m_bCacheValid = false;
}

void CVxMixBusCtx::AddToAuxList() {
  if (IsInAuxList()) return;
  if (s_pAuxHead) s_pAuxHead->m_pPrevAux = this;
  m_pNextAux = s_pAuxHead;
  m_pPrevAux = nullptr;
  s_pAuxHead = this;
}

void CVxMixBusCtx::RemoveFromAuxList() {
  if (!IsInAuxList()) return;
  if (m_pNextAux) m_pNextAux->m_pPrevAux = m_pPrevAux;
  if (m_pPrevAux)
    m_pPrevAux->m_pNextAux = m_pNextAux;
  else
    s_pAuxHead = m_pNextAux;
  m_pPrevAux = m_pNextAux = nullptr;
}

void CVxMixBusCtx::ManageAuxRoutableBusses(ManageAuxSendsFunc in_fn) {
  if (!in_fn) return;
  CVxMixBusCtx* pHead;
  do {
    pHead = s_pAuxHead;
    for (CVxMixBusCtx* p = pHead; p;) {
      CVxMixBusCtx* pNext = p->m_pNextAux;
      if (!in_fn(p)) p->RemoveFromAuxList();
      p = pNext;
    }
  } while (s_pAuxHead != pHead && s_pAuxHead);
}

void CVxMixBusCtx::RefreshMonitoringMuteSolo() {
  bool bBusSolo = false, bBusMute = false, bCtrlSolo = false, bCtrlMute = false;
  if (m_pBus) {
    m_pBus->GetMonitoringMuteSoloState(bBusSolo, bBusMute);
    m_pBus->GetCtrlBusMonitoringMuteSoloState(bCtrlSolo, bCtrlMute);
  }
  CVxRegisteredObj* pObj = GetGameObjectPtr();
  const bool bExplicit = pObj && pObj->IsSoloExplicit();
  const bool bImplicit = pObj && pObj->IsSoloImplicit();
  const bool bObjMute = pObj && pObj->IsMute();
  const bool bAnyBusSolo = CVxParameterNodeBase::IsBusMonitoringSoloActive();
  const bool bAnyObjSolo = CVxRegistryMgr::IsMonitoringSoloActive();
  m_uMonitoringFlags = (VxUInt8)((m_uMonitoringFlags & ~1u) | ((bBusMute || bObjMute) ? 1u : 0u));
  m_bSolo = (bExplicit && (!bAnyBusSolo || bBusSolo)) || (bBusSolo && (!bAnyObjSolo || bExplicit || bImplicit));
  m_bImplicitSolo = bImplicit && (!bAnyBusSolo || bBusSolo);
  if (m_pMixBusNode)
    m_pMixBusNode->SetMonitoringMuteSolo_Bus(IsMonitoringMute(), m_bSolo, bCtrlMute, bCtrlSolo, m_bImplicitSolo);
}

void CVxMixBusCtx::ClearMonitoringMuteSolo(bool in_bMute) {
  if (m_pMixBusNode) m_pMixBusNode->ClearMonitoringMuteSolo(in_bMute);
  m_uMonitoringFlags &= (VxUInt8)~1u;
  m_bSolo = m_bImplicitSolo = false;
}
