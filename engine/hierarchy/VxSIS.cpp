#include "hierarchy/VxSIS.h"

#include "gameobjects/VxModifiedNodes.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gamesync/VxTransitionManager.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"
#include "soundengine/VxSoundEngineGlobals.h"

namespace {
constexpr VxUInt32 kReasonUnmute = 101;
constexpr VxUInt32 kDeltaOverride = 15;
}  // namespace

// ---- CVxSIS -----------------------------------------------------------------------------------

CVxSIS::CVxSIS(CVxParameterNodeBase* in_pNode, const VxEffectSlots* in_pSlots, CVxRegisteredObj* in_pGameObj)
    : m_pNode(in_pNode), m_pGameObj(in_pGameObj), m_bComplete(true) {
  if (in_pSlots) m_bComplete = m_slots.Copy(*in_pSlots);
}

CVxSIS::~CVxSIS() {
  for (VxUInt32 i = 0; i < m_values.Count(); ++i) {
    VxSISValue& v = m_values.ValueAt(i);
    if (v.pTransition && g_pTransitionManager) g_pTransitionManager->RemoveTransitionUser(v.pTransition, this);
    v.pTransition = nullptr;
  }
  m_values.RemoveAll();
  m_slots.Term();
}

VxSISValue* CVxSIS::GetSISValue(VxUInt32 in_ePropID, VxReal32 in_fInitial) {
  if (!m_pNode) return nullptr;
  if (VxSISValue* p = m_values.FindProp(in_ePropID)) return p;
  if (!m_pNode->GetDynamicParams()) return nullptr;
  m_pNode->EnableGeneralParam(in_ePropID & 0xFF);
  VxSISValue* p = m_values.AddVxProp(in_ePropID);
  if (!p) return nullptr;
  p->fValue = in_fInitial;
  p->pTransition = nullptr;
  return p;
}

void CVxSIS::TransUpdateValue(VxInt64 in_eTarget, VxReal32 in_fValue, bool in_bIsTerminated) {
  if (!m_pNode) return;
  const VxUInt32 ePropID = (VxUInt32)in_eTarget;
  VxSISValue* pValue = m_values.FindProp(ePropID);
  VX_ASSERT(pValue && "pValue");
  if (!pValue) return;
  if (ePropID == VxPropID_MuteRatio) {
    if (in_bIsTerminated && in_fValue == 1.0f)
      VxMonitor::Monitor_ParamChanged(kReasonUnmute, m_pNode->ID(), m_pNode->IsBusCategory(),
                                      m_pGameObj ? m_pGameObj->ID() : VX_INVALID_GAME_OBJECT);
    const VxMutedMapItem item = VxMutedMapItem::Make(m_pNode, m_pGameObj == nullptr, false, (VxUInt8)kDeltaOverride);
    if (m_pGameObj)
      m_pNode->MuteNotification(in_fValue, m_pGameObj, item, false);
    else
      m_pNode->MuteNotification(in_fValue, item, false);
  } else {
    m_pNode->PushParamUpdate(ePropID, m_pGameObj, m_pGameObj == nullptr, in_fValue, in_fValue - pValue->fValue);
  }
  pValue->fValue = in_fValue;
  if (in_bIsTerminated) pValue->pTransition = nullptr;
}

// ---- CVxSISOwner ------------------------------------------------------------------------------

CVxSISOwner::~CVxSISOwner() {
  for (VxUInt32 i = 0; i < m_perObj.Length(); ++i) {
    // The game object's list names nodes by ID: a node that is gone is simply not found there.
    VxDelete(VxMemID_GameObject, m_perObj[i]);
  }
  m_perObj.Term();
  if (m_pGlobalSIS) VxDelete(VxMemID_GameObject, m_pGlobalSIS);
  m_pGlobalSIS = nullptr;
}

CVxSIS* CVxSISOwner::FindSIS(const CVxRegisteredObj* in_pGameObj) const {
  for (VxUInt32 i = 0; i < m_perObj.Length(); ++i)
    if (m_perObj[i]->GameObj() == in_pGameObj) return m_perObj[i];
  return nullptr;
}

CVxSIS* CVxSISOwner::GetOrCreateSIS(CVxRegisteredObj* in_pGameObj, CVxParameterNodeBase* in_pNode) {
  if (!in_pGameObj) return GetOrCreateGlobalSIS(in_pNode, true);
  if (CVxSIS* p = FindSIS(in_pGameObj)) return p;
  CVxSIS* p = VxNew(VxMemID_GameObject, CVxSIS(in_pNode, m_pOwnedSlots ? m_pOwnedSlots->Slots() : nullptr, in_pGameObj));
  if (!p) return nullptr;
  if (!p->IsComplete() || !m_perObj.AddLast(p)) {
    VxDelete(VxMemID_GameObject, p);
    return nullptr;
  }
  if (!in_pNode) return p;
  CVxModifiedNodes* pMod = in_pGameObj->CreateComponent<CVxModifiedNodes>();
  if (!pMod || pMod->SetNodeAsModified(in_pNode) != VX_Success) {
    m_perObj.RemoveLast();
    VxDelete(VxMemID_GameObject, p);
    return nullptr;
  }
  return p;
}

CVxSIS* CVxSISOwner::GetOrCreateGlobalSIS(CVxParameterNodeBase* in_pNode, bool in_bCreate) {
  if (m_pGlobalSIS || !in_bCreate) return m_pGlobalSIS;
  CVxSIS* p = VxNew(VxMemID_GameObject, CVxSIS(in_pNode, m_pOwnedSlots ? m_pOwnedSlots->Slots() : nullptr, nullptr));
  if (!p) return nullptr;
  if (!p->IsComplete()) {
    VxDelete(VxMemID_GameObject, p);
    return nullptr;
  }
  if (in_pNode && in_pNode->IsBusCategory()) p->EffectSlots().SetBypassAllFlag(in_pNode->GetBypassAllFX(nullptr));
  m_pGlobalSIS = p;
  return p;
}

void CVxSISOwner::Unregister(CVxRegisteredObj* in_pGameObj) {
  for (VxUInt32 i = 0; i < m_perObj.Length(); ++i)
    if (m_perObj[i]->GameObj() == in_pGameObj) {
      VxDelete(VxMemID_GameObject, m_perObj[i]);
      m_perObj.Erase(i);
      return;
    }
}

