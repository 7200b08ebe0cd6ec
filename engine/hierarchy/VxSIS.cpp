#include "hierarchy/VxSIS.h"

#include "gameobjects/VxModifiedNodes.h"
#include "gameobjects/VxRegistryMgr.h"
#include "gameobjects/VxRegisteredObj.h"
#include "gamesync/VxRTPCKey.h"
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
  // Listed for the reset-all actions, which reach every node modified for all game objects.
  if (in_pNode && g_pRegistryMgr) g_pRegistryMgr->SetNodeIDAsModified(in_pNode->ID(), in_pNode->IsBusCategory());
  CVxSIS* p = VxNew(VxMemID_GameObject, CVxSIS(in_pNode, m_pOwnedSlots ? m_pOwnedSlots->Slots() : nullptr, nullptr));
  if (!p) return nullptr;
  if (!p->IsComplete()) {
    VxDelete(VxMemID_GameObject, p);
    return nullptr;
  }
  if (in_pNode && in_pNode->IsBusCategory()) {
    // A bus's global record starts from the bypass states that RTPCs and states give now.
    p->EffectSlots().SetBypassAllFlag(GetBypassAllFX(nullptr, in_pNode) != 0);
    VxEffectSlots& slots = p->EffectSlots();
    for (VxUInt32 i = 0; i < slots.Length(); ++i) slots[i].bBypass = GetBypassFX(slots[i].Slot(), nullptr, in_pNode) != 0;
  }
  m_pGlobalSIS = p;
  return p;
}

// ---- Effects in force -------------------------------------------------------------------------

const VxEffectSlots* CVxSISOwner::GetOverridenFXInfos(const CVxRegisteredObj* in_pGameObj) const {
  if (in_pGameObj)
    if (const CVxSIS* s = FindSIS(in_pGameObj)) return &s->EffectSlots();
  if (m_pGlobalSIS) return &m_pGlobalSIS->EffectSlots();
  return m_pOwnedSlots ? m_pOwnedSlots->Slots() : nullptr;
}

const VxEffectSlot* CVxSISOwner::GetOverridenFXInfo(VxUInt8 in_uSlot, const CVxRegisteredObj* in_pGameObj) const {
  const VxEffectSlots* p = GetOverridenFXInfos(in_pGameObj);
  return p ? p->Get(in_uSlot) : nullptr;
}

namespace {
bool OverrideOne(VxEffectSlots& io_slots, VxUInt8 in_uSlot, VxUInt32 in_fxID, bool in_bShareSet) {
  VxEffectSlot* p = io_slots.GetOrSet(in_uSlot, in_fxID != 0);
  if (!p || p->bRendered) return false;
  const bool bChanged = p->id != in_fxID || p->bShareSet != in_bShareSet;
  p->id = in_fxID;
  p->bShareSet = in_bShareSet;
  return bChanged;
}
}  // namespace

bool CVxSISOwner::OverrideFX(VxUInt8 in_uSlot, VxUInt32 in_fxID, bool in_bShareSet) {
  bool bChanged = false;
  if (m_pGlobalSIS) bChanged = OverrideOne(m_pGlobalSIS->EffectSlots(), in_uSlot, in_fxID, in_bShareSet);
  for (VxUInt32 i = 0; i < m_perObj.Length(); ++i)
    bChanged = OverrideOne(m_perObj[i]->EffectSlots(), in_uSlot, in_fxID, in_bShareSet) || bChanged;
  return bChanged;
}

VXRESULT CVxSISOwner::SetBypassAllFX(bool in_bBypass) {
  if (m_pGlobalSIS) m_pGlobalSIS->EffectSlots().SetBypassAllFlag(in_bBypass);
  for (VxUInt32 i = 0; i < m_perObj.Length(); ++i) m_perObj[i]->EffectSlots().SetBypassAllFlag(in_bBypass);
  return VX_Success;
}

VXRESULT CVxSISOwner::SetBypassFX(VxUInt8 in_uSlot, bool in_bBypass) {
  const VxUInt32 n = m_perObj.Length();
  for (VxUInt32 i = 0; i <= n; ++i) {
    CVxSIS* s = i == 0 ? m_pGlobalSIS : m_perObj[i - 1];
    if (!s) continue;
    VxEffectSlot* p = s->EffectSlots().GetOrSet(in_uSlot, in_bBypass);
    if (p) {
      p->bBypass = in_bBypass;
    } else if (in_bBypass) {
      return VX_InsufficientMemory;
    }
  }
  return VX_Success;
}

bool CVxSISOwner::CopyBypass(const VxEffectSlots& in_slots) {
  bool bChanged = false;
  if (m_pGlobalSIS) bChanged = m_pGlobalSIS->EffectSlots().CopyBypass(in_slots);
  for (VxUInt32 i = 0; i < m_perObj.Length(); ++i)
    bChanged = m_perObj[i]->EffectSlots().CopyBypass(in_slots) || bChanged;
  return bChanged;
}

VxUInt16 CVxSISOwner::GetBypassAllFX(CVxRegisteredObj* in_pGameObj, const CVxParameterNodeBase* in_pNode) const {
  if (in_pNode && in_pNode->HasRtpcOrState(VxPropID_BypassAllFX))
    return (VxUInt16)(VxInt32)in_pNode->GetRTPCAndStateAdd(VxPropID_BypassAllFX, VxRTPCKey(in_pGameObj));
  if (in_pGameObj && m_perObj.Length())
    if (const CVxSIS* s = FindSIS(in_pGameObj)) return s->EffectSlots().GetBypassAll() ? 1 : 0;
  if (m_pGlobalSIS) return m_pGlobalSIS->EffectSlots().GetBypassAll() ? 1 : 0;
  return m_pOwnedSlots && m_pOwnedSlots->GetBypassAll() ? 1 : 0;
}

VxUInt16 CVxSISOwner::GetBypassFX(VxUInt8 in_uSlot, CVxRegisteredObj* in_pGameObj,
                                  const CVxParameterNodeBase* in_pNode) const {
  if (in_pNode && m_pOwnedSlots && m_pOwnedSlots->HasEffectInSlot(in_uSlot)) {
    const VxUInt32 key = VxIndexedPropID(VxPropID_BypassFX, in_uSlot).UInt();
    if (in_pNode->HasRtpcOrState(key)) return (VxUInt16)(VxInt32)in_pNode->GetRTPCAndStateAdd(key, VxRTPCKey(in_pGameObj));
  }
  const VxEffectSlots* p = GetOverridenFXInfos(in_pGameObj);
  return p && p->GetBypassEffect(in_uSlot) ? 1 : 0;
}

void CVxSISOwner::Unregister(CVxRegisteredObj* in_pGameObj) {
  for (VxUInt32 i = 0; i < m_perObj.Length(); ++i)
    if (m_perObj[i]->GameObj() == in_pGameObj) {
      VxDelete(VxMemID_GameObject, m_perObj[i]);
      m_perObj.Erase(i);
      return;
    }
}


// ---- What runs an effect reads --------------------------------------------------------------

const CVxParameterNodeBase* VxFindEffectOwner(const CVxParameterNodeBase* in_pNode) {
  const CVxParameterNodeBase* p = in_pNode;
  if (!p || p->IsBusCategory()) return p;
  while (p->Parent() && !p->IsOverridden(48) && !p->IsOverridden(49)) p = p->Parent();
  return p;
}

void VxGetFXDesc(const CVxParameterNodeBase& in_owner, VxUInt8 in_uSlot, CVxRegisteredObj* in_pGameObj,
                 VxFXDesc& out_desc) {
  out_desc.Clear();
  const CVxSISOwner& owner = in_owner.SISOwner();
  const VxEffectSlot* pSlot = owner.GetOverridenFXInfo(in_uSlot, in_pGameObj);
  if (!pSlot || pSlot->id == 0) return;
  out_desc.pFx.Attach(pSlot->ToFXPtr());
  if (!out_desc.pFx) return;
  const VxUInt32 key = VxIndexedPropID(VxPropID_BypassFX, in_uSlot).UInt();
  if (in_owner.HasRtpcOrState(key)) {
    out_desc.iBypassed = (VxInt16)(VxInt32)in_owner.GetRTPCAndStateAdd(key, VxRTPCKey(in_pGameObj));
  } else {
    // A bypass set for the object through the node (or authored) counts as the slot's own.
    out_desc.iBypassed = (pSlot->bBypass || in_owner.GetBypassFX(in_uSlot, in_pGameObj)) ? 1 : 0;
  }
}
