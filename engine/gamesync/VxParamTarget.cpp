#include "gamesync/VxParamTarget.h"

#include "base/VxAssert.h"
#include "gamesync/VxGameSyncMgr.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "hierarchy/VxPropBundle.h"
#include "soundengine/VxSoundEngineGlobals.h"

VxParamTargetList g_AllParamTargets;

// ---- CVxGameSyncTarget ------------------------------------------------------------------------

VxInt32 CVxGameSyncTarget::Find(VxGameSyncID in_id) const {
  VxUInt32 lo = 0, hi = m_gameSyncRegistrations.Length();
  while (lo < hi) {
    const VxUInt32 mid = (lo + hi) / 2;
    if (m_gameSyncRegistrations[mid].gameSyncID < in_id)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < m_gameSyncRegistrations.Length() && m_gameSyncRegistrations[lo].gameSyncID == in_id ? (VxInt32)lo : -1;
}

void CVxGameSyncTarget::RegisterGameSyncTarget(VxGameSyncID in_id) {
  VxUInt32 lo = 0, hi = m_gameSyncRegistrations.Length();
  while (lo < hi) {
    const VxUInt32 mid = (lo + hi) / 2;
    if (m_gameSyncRegistrations[mid].gameSyncID < in_id)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < m_gameSyncRegistrations.Length() && m_gameSyncRegistrations[lo].gameSyncID == in_id) return;
  Registration* p = m_gameSyncRegistrations.Insert(lo);
  if (!p) return;
  p->gameSyncID = in_id;
  p->rtpcKey = m_rtpcKey;
  if (!g_pGameSyncMgr || g_pGameSyncMgr->RegisterGameSyncTarget(in_id, this) != VX_Success) m_gameSyncRegistrations.Erase(lo);
}

void CVxGameSyncTarget::UnregisterGameSyncTarget(VxGameSyncID in_id) {
  const VxInt32 i = Find(in_id);
  if (i < 0) return;
  if (g_pGameSyncMgr) {
    const VXRESULT eResult = g_pGameSyncMgr->UnregisterGameSyncTarget(in_id, this);
    VX_ASSERT(in_id.type == VxGameSyncType_Modulator || eResult == VX_Success);
    (void)eResult;
  }
  VX_ASSERT(m_rtpcKey == m_gameSyncRegistrations[i].rtpcKey);
  m_gameSyncRegistrations.Erase((VxUInt32)i);
}

void CVxGameSyncTarget::UnregisterEveryGameSync() {
  for (VxUInt32 i = 0; i < m_gameSyncRegistrations.Length(); ++i) {
    if (!g_pGameSyncMgr) break;
    const VXRESULT eResult = g_pGameSyncMgr->UnregisterGameSyncTarget(m_gameSyncRegistrations[i].gameSyncID, this);
    VX_ASSERT(m_gameSyncRegistrations[i].gameSyncID.type == VxGameSyncType_Modulator || eResult == VX_Success);
    VX_ASSERT(m_rtpcKey == m_gameSyncRegistrations[i].rtpcKey);
    (void)eResult;
  }
  m_gameSyncRegistrations.RemoveAll();
}

// ---- Registration arrays ----------------------------------------------------------------------

VxUInt32 CVxParamTargetRegistrationArray::FindArrayPos(const CVxRegisteredObj* in_pGameObj) const {
  VxUInt32 lo = 0, hi = m_items.Length();
  while (lo < hi) {
    const VxUInt32 mid = (lo + hi) / 2;
    if ((const void*)m_items[mid].pTgt->GameObj() < (const void*)in_pGameObj)
      lo = mid + 1;
    else
      hi = mid;
  }
  return hi;
}

VxUInt32 CVxParamTargetRegistrationArray::FindArrayPos(const CVxParamTarget* in_pTgt) const {
  return FindArrayPos(in_pTgt->GameObj());
}

CVxParamTargetRegistration* CVxParamTargetRegistrationArray::Find(const CVxParamTarget* in_pTgt) {
  const CVxRegisteredObj* pObj = in_pTgt->GameObj();
  for (VxUInt32 i = FindArrayPos(pObj); i < m_items.Length() && m_items[i].pTgt->GameObj() == pObj; ++i)
    if (m_items[i].pTgt == in_pTgt) return &m_items[i];
  return nullptr;
}

bool CVxParamTargetRegistrationArray::AddTarget(const CVxParamTargetRegistration& in_reg) {
  if (CVxParamTargetRegistration* p = Find(in_reg.pTgt)) {
    p->params = in_reg.params;
    return false;
  }
  return InsertTarget(in_reg, FindArrayPos(in_reg.pTgt));
}

bool CVxParamTargetRegistrationArray::InsertTarget(const CVxParamTargetRegistration& in_reg, VxUInt32 in_uPos) {
  VX_ASSERT(in_uPos == 0 || (const void*)m_items[in_uPos - 1].pTgt->GameObj() <= (const void*)in_reg.pTgt->GameObj());
  CVxParamTargetRegistration* p = in_uPos >= m_items.Length() ? m_items.AddLast() : m_items.Insert(in_uPos);
  if (!p) return false;
  *p = in_reg;
  return true;
}

bool CVxParamTargetRegistrationArray::RemoveTarget(CVxParamTarget* in_pTgt) {
  const CVxRegisteredObj* pObj = in_pTgt->GameObj();
  for (VxUInt32 i = FindArrayPos(pObj); i < m_items.Length() && m_items[i].pTgt->GameObj() == pObj; ++i) {
    if (m_items[i].pTgt == in_pTgt) {
      m_items.Erase(i);
      return true;
    }
  }
  return false;
}

// ---- Curve references -------------------------------------------------------------------------

VxUInt32 VxRtpcCurveRefArray::LowerBound(VxGameSyncID in_id) const {
  VxUInt32 lo = 0, hi = m_refs.Length();
  while (lo < hi) {
    const VxUInt32 mid = (lo + hi) / 2;
    if (m_refs[mid]->GetGameSyncID() < in_id)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

bool VxRtpcCurveRefArray::AddCurveRef(const VxRtpcCurve* in_pCurve) {
  VxUInt32 lo = 0, hi = m_refs.Length();
  while (lo < hi) {
    const VxUInt32 mid = (lo + hi) / 2;
    if (Less(m_refs[mid], in_pCurve))
      lo = mid + 1;
    else
      hi = mid;
  }
  for (VxUInt32 i = lo; i < m_refs.Length() && !Less(in_pCurve, m_refs[i]); ++i)
    if (m_refs[i] == in_pCurve) return false;
  const VxRtpcCurve** p = lo >= m_refs.Length() ? m_refs.AddLast() : m_refs.Insert(lo);
  if (!p) return false;
  *p = in_pCurve;
  return true;
}

bool VxRtpcCurveRefArray::RemoveCurveRefAt(VxUInt32 i, bool& out_bLastOfGameSync) {
  if (i >= m_refs.Length()) return false;
  const VxGameSyncID id = m_refs[i]->GetGameSyncID();
  m_refs.Erase(i);
  out_bLastOfGameSync = !((i > 0 && m_refs[i - 1]->GetGameSyncID() == id) ||
                          (i < m_refs.Length() && m_refs[i]->GetGameSyncID() == id));
  return true;
}

bool VxRtpcCurveRefArray::RemoveCurveRef(const VxRtpcCurve* in_pCurve, bool& out_bLastOfGameSync) {
  out_bLastOfGameSync = false;
  for (VxUInt32 i = LowerBound(in_pCurve->GetGameSyncID()); i < m_refs.Length(); ++i)
    if (m_refs[i] == in_pCurve) return RemoveCurveRefAt(i, out_bLastOfGameSync);
  return false;
}

// ---- CVxParamTarget ---------------------------------------------------------------------------

void CVxParamTarget::OnGameSyncValueChanged(VxGameSyncID in_id, const VxRTPCKey&, const VxGSValue& in_old,
                                            const VxGSValue& in_new) {
  for (VxUInt32 i = m_curveRefs.LowerBound(in_id); i < m_curveRefs.Length(); ++i) {
    const VxRtpcCurve* pCurve = m_curveRefs[i];
    if (!(pCurve->GetGameSyncID() == in_id)) break;
    VxParamUpdateSrcInfo src(VxParamUpdateSrcType_RTPC, pCurve->curveID);
    const VxReal32 fOld = pCurve->Convert(in_old.toFloat());
    const VxReal32 fNew = pCurve->Convert(in_new.toFloat());
    UpdateTargetParam(src, pCurve->paramID, pCurve->paramID, fNew, fNew - fOld);
  }
}

void CVxParamTarget::UpdateTargetNodeParam(VxParamUpdateSrcInfo& io_src, VxUInt32 in_paramID, VxReal32 in_fValue,
                                           VxReal32 in_fDelta) {
  VxUInt32 target = in_paramID;
  if (in_paramID == VxPropID_BusVolume) {
    VX_ASSERT(io_src.nodeID != VX_INVALID_UNIQUE_ID);
    if (m_pRootNode && m_pRootNode->ID() != io_src.nodeID) target = VxPropID_OutputBusVolume;
  }
  UpdateTargetParam(io_src, target, in_paramID, in_fValue, in_fDelta);
}

void CVxParamTarget::RegisterParamTarget(CVxParameterNodeBase* in_pRoot, const VxParamBitArray& in_params,
                                         bool in_bToBusHierarchy) {
  if (!in_pRoot) return;
  VX_ASSERT(m_pRootNode == nullptr || m_pRootNode == in_pRoot);
  in_pRoot->RegisterParamTarget(this, in_params, in_bToBusHierarchy);
  SetRootNode(in_pRoot);
}

void CVxParamTarget::SetRootNode(CVxParameterNodeBase* in_pRoot) {
  if (m_pRootNode) return;
  m_pRootNode = in_pRoot;
  g_AllParamTargets.Add(this);
}

void CVxParamTarget::UnregisterParamTarget(const VxParamBitArray& in_params, bool in_bToBusHierarchy) {
  if (m_pRootNode) {
    g_AllParamTargets.Remove(this);
    m_pRootNode->UnregisterParamTarget(this, in_params, in_bToBusHierarchy);
    m_pRootNode = nullptr;
  }
  VX_ASSERT(m_iRegCount == 0);
}

void CVxParamTarget::UpdateRegistration() {
  RemoveRtpcCurveRefs(VxRtpcCurve::OwnerType_ParameterNode);
  if (m_pRootNode) m_pRootNode->RegisterParamTarget(this, GetTargetedParamsSet(), RegisterToBusHierarchy());
}

void CVxParamTarget::AddRtpcCurveRef(const VxRtpcCurve* in_pCurve) {
  // A modulator's volume and make-up gain are applied in the pipeline; no modulator supports
  // automated parameters yet, so every curve gets its reference.
  if (m_curveRefs.AddCurveRef(in_pCurve)) RegisterGameSyncTarget(in_pCurve->GetGameSyncID());
}

void CVxParamTarget::RemoveRtpcCurveRef(const VxRtpcCurve* in_pCurve) {
  bool bLast = false;
  if (m_curveRefs.RemoveCurveRef(in_pCurve, bLast) && bLast) UnregisterGameSyncTarget(in_pCurve->GetGameSyncID());
}

void CVxParamTarget::RemoveRtpcCurveRefs(VxRtpcCurve::OwnerType in_eOwner) {
  for (VxUInt32 i = m_curveRefs.Length(); i-- > 0;) {
    const VxRtpcCurve* pCurve = m_curveRefs[i];
    if (pCurve->ownerType != (VxUInt32)in_eOwner) continue;
    bool bLast = false;
    const VxGameSyncID id = pCurve->GetGameSyncID();
    if (m_curveRefs.RemoveCurveRefAt(i, bLast) && bLast) UnregisterGameSyncTarget(id);
  }
}

void CVxParamTarget::TermTargets() { g_AllParamTargets.Term(); }

// ---- The list by root node --------------------------------------------------------------------

bool VxParamTargetList::Add(CVxParamTarget* in_pTgt) {
  CVxParameterNodeBase* pRoot = in_pTgt->GetRootNode();
  CVxParamTarget* pFirst = pRoot->FirstRootedParamTarget();
  if (!pFirst) ++m_uNumRoots;
  in_pTgt->pPrevInList = nullptr;
  in_pTgt->pNextInList = pFirst;
  if (pFirst) pFirst->pPrevInList = in_pTgt;
  pRoot->SetFirstRootedParamTarget(in_pTgt);
  return true;
}

bool VxParamTargetList::Remove(CVxParamTarget* in_pTgt) {
  CVxParameterNodeBase* pRoot = in_pTgt->GetRootNode();
  if (!pRoot) return false;
  CVxParamTarget* pPrev = in_pTgt->pPrevInList;
  CVxParamTarget* pNext = in_pTgt->pNextInList;
  if (pPrev) {
    pPrev->pNextInList = pNext;
  } else {
    if (pRoot->FirstRootedParamTarget() != in_pTgt) return false;  // in no list
    pRoot->SetFirstRootedParamTarget(pNext);
    if (!pNext && m_uNumRoots) --m_uNumRoots;
  }
  if (pNext) pNext->pPrevInList = pPrev;
  in_pTgt->pPrevInList = in_pTgt->pNextInList = nullptr;
  return true;
}

CVxParamTarget* VxParamTargetList::Get(const CVxParameterNodeBase* in_pRoot) const {
  return in_pRoot ? in_pRoot->FirstRootedParamTarget() : nullptr;
}
