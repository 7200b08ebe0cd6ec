#include "bus/VxMixBusCtx.h"

#include "bus/VxBus.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gameobjects/VxRegistryMgr.h"

CVxMixBusCtx* CVxMixBusCtx::s_pAuxHead = nullptr;

CVxMixBusCtx::CVxMixBusCtx(CVxRegisteredObj* in_pGameObj, CVxBus* in_pBus)
    : CVxBehavioralCtx(in_pBus, in_pGameObj), m_pBus(in_pBus) {
  // A bus's output is its parent bus.
  m_pOutputBus = in_pBus ? static_cast<CVxBus*>(in_pBus->ParentBus()) : nullptr;
  m_bListenerRelativeRouting = in_pBus && in_pBus->HasListenerRelativeRouting();
}

CVxMixBusCtx::~CVxMixBusCtx() {
  if (m_bInitialized) Term(false);
  RemoveFromAuxList();
}

VXRESULT CVxMixBusCtx::Init() {
  if (!m_pBus || !m_pBus->IncrementActivityCount(1)) return VX_Fail;
  m_bInitialized = true;
  RegisterParamTarget(m_pBus);
  return VX_Success;
}

void CVxMixBusCtx::Term(bool in_bFlag) {
  if (m_bInitialized) {
    UnregisterParamTarget();
    m_pBus->DecrementActivityCount(1);
    m_bInitialized = false;
  }
  RemoveFromAuxList();
  CVxBehavioralCtx::Term(in_bFlag);
}

void CVxMixBusCtx::RefreshParameters() {
  m_EffectiveParams.ClearEx();
  if (m_pBus) m_pBus->GetMixingBusParameters(m_EffectiveParams, GetRTPCKey());
  RefreshBypassFx();
  m_bParamsValid = true;
  const bool bAuxRoutable = (m_EffectiveParams.flags & VxSoundParams::Flag_UseGameAuxSends) != 0 ||
                            (m_EffectiveParams.userAuxBusIDs[0] | m_EffectiveParams.userAuxBusIDs[1] |
                             m_EffectiveParams.userAuxBusIDs[2] | m_EffectiveParams.userAuxBusIDs[3]) != 0 ||
                            m_EffectiveParams.reflectionsBusID != 0;
  if (bAuxRoutable) AddToAuxList();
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

void CVxMixBusCtx::NotifyParamChanged(bool, VxUInt32) {
  m_bParamsValid = false;
  if (m_pBus) m_pBus->SetHdrCompressorDirty();
}

void CVxMixBusCtx::NotifyParamsChanged(bool, const VxParamBitArray&) {
  m_bParamsValid = false;
  if (m_pBus) m_pBus->SetHdrCompressorDirty();
}

VxParamBitArray CVxMixBusCtx::GetTargetedParamsSet() {
  VxUInt64 bits = (VxUInt64)1 << 4;
  for (VxUInt32 i = 7; i <= 27; ++i) bits |= (VxUInt64)1 << i;
  bits |= (VxUInt64)1 << 29;
  for (VxUInt32 i = 35; i <= 49; ++i) bits |= (VxUInt64)1 << i;
  return VxParamBitArray(bits);
}

void CVxMixBusCtx::UpdateTargetParam(VxParamUpdateSrcInfo&, VxUInt32 in_targetParamID, VxUInt32, VxReal32 in_fValue,
                                     VxReal32 in_fDelta) {
  const VxIndexedPropID prop = VxIndexedPropID::FromUInt(in_targetParamID);
  switch (prop.PropID()) {
    case VxPropID_BusVolume: m_EffectiveParams.AddToVolume(in_fDelta); break;
    case VxPropID_HdrThreshold:
    case VxPropID_HdrRatio:
    case VxPropID_HdrReleaseTime:
      if (m_pBus) m_pBus->PushBusParamUpdate(prop.PropID(), VxParamUpdateSrcType_None, 0, in_fValue, in_fDelta);
      break;
    case VxPropID_BypassFX: {
      // The indexed property carries its slot in the bits above the property ID.
      const VxUInt32 slot = prop.Index();
      if (slot < VX_MAX_EFFECTS_PER_NODE) m_aBypass[slot] = (VxInt16)(m_aBypass[slot] + (VxInt32)in_fDelta);
      break;
    }
    case VxPropID_BypassAllFX: m_iBypassAll = (VxInt16)(m_iBypassAll + (VxInt32)in_fDelta); break;
    default: m_bParamsValid = false; break;
  }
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
  const bool bBusSolo = m_pBus && m_pBus->IsMonitoringSolo();
  const bool bBusMute = m_pBus && m_pBus->IsMonitoringMute();
  CVxRegisteredObj* pObj = GetGameObjectPtr();
  const bool bExplicit = pObj && pObj->IsSoloExplicit();
  const bool bImplicit = pObj && pObj->IsSoloImplicit();
  const bool bObjMute = pObj && pObj->IsMute();
  const bool bAnyBusSolo = CVxParameterNodeBase::IsBusMonitoringSoloActive();
  const bool bAnyObjSolo = CVxRegistryMgr::IsMonitoringSoloActive();
  m_uMonitoringFlags = (VxUInt8)((m_uMonitoringFlags & ~1u) | ((bBusMute || bObjMute) ? 1u : 0u));
  m_bSolo = (bExplicit && (!bAnyBusSolo || bBusSolo)) || (bBusSolo && (!bAnyObjSolo || bExplicit || bImplicit));
  m_bImplicitSolo = bImplicit && (!bAnyBusSolo || bBusSolo);
}

void CVxMixBusCtx::ClearMonitoringMuteSolo(bool) {
  m_uMonitoringFlags &= (VxUInt8)~1u;
  m_bSolo = m_bImplicitSolo = false;
}
