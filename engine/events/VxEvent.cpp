/*
 * Keeps an event's actions in a list threaded through the actions themselves, with a flag on each
 * action marking that some event lists it. Looking an action up by ID takes a reference; a
 * successful insertion hands that reference to the list, and on failure the code that took it
 * gives it back. Unlinking clears the link and the flag before the reference is released.
 * Gathering and querying walk the list and look only at Play actions, borrowing each target for
 * the time of the visit.
 */
#include "events/VxEvent.h"

#include "bank/VxBankCursor.h"
#include "hierarchy/VxSoundGathering.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/VxAudioLibIndex.h"
#include "voice/VxStreamCachePinning.h"

CVxEvent* CVxEvent::Create(VxUniqueID in_uID) { return VxNew(VxMemID_Event, CVxEvent(in_uID)); }

CVxEvent::~CVxEvent() {
  UnpinAllFilesInStreamCache(this);
  Clear();
}

void CVxEvent::DestroyIndexable() {
  VX_ASSERT(m_iPreparationCount == 0);
  this->~CVxEvent();
  VxFree(VxMemID_Event, this);
}

VXRESULT CVxEvent::AddAfter(CVxAction* in_pAction, CVxAction*& io_pPrev) {
  if (!in_pAction) return VX_InvalidParameter;
  // The list is intrusive: an action linked into a second list would corrupt both.
  if (in_pAction->bInEventList || m_actions.FindEx(in_pAction).pItem) {
    VX_ASSERT(!"action already in an event");
    return VX_InvalidParameter;
  }
  // With A, B listed and io_pPrev at A, the new action goes between them and becomes io_pPrev, so
  // repeated calls keep their order.
  m_actions.AddItem(in_pAction, io_pPrev ? io_pPrev->pNextLightItem : m_actions.First(), io_pPrev);
  in_pAction->bInEventList = true;
  io_pPrev = in_pAction;
  return VX_Success;
}

VXRESULT CVxEvent::Add(CVxAction* in_pAction) {
  // Finding the tail walks the whole list, so a run of appends is cheaper through AddAfter with a
  // kept io_pPrev.
  CVxAction* pLast = nullptr;
  for (CVxAction* p = m_actions.First(); p; p = p->pNextLightItem) pLast = p;
  return AddAfter(in_pAction, pLast);
}

VXRESULT CVxEvent::Add(VxUniqueID in_actionID) {
  if (in_actionID == VX_INVALID_UNIQUE_ID) return VX_InvalidID;
  if (!g_pIndex) return VX_IDNotFound;
  CVxAction* pAction = static_cast<CVxAction*>(g_pIndex->GetActions().AddRefIndexable(in_actionID));
  if (!pAction) return VX_IDNotFound;
  const VXRESULT eResult = Add(pAction);
  if (eResult != VX_Success) pAction->Release();
  return eResult;
}

void CVxEvent::Remove(CVxAction* in_pAction) {
  if (!in_pAction) return;
  // Only an action found in this list is released, since the event owns no reference on others.
  // Release comes last because it may destroy the action.
  if (m_actions.Remove(in_pAction) == VX_Success) {
    in_pAction->pNextLightItem = nullptr;
    in_pAction->bInEventList = false;
    in_pAction->Release();
  }
}

void CVxEvent::Clear() {
  while (CVxAction* pFirst = m_actions.First()) {
    m_actions.RemoveFirst();
    pFirst->pNextLightItem = nullptr;
    pFirst->bInEventList = false;
    pFirst->Release();
  }
}

VXRESULT CVxEvent::SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize) {
  VX::VxBankCursor c(in_pData, in_uSize);
  c.Read<VxUInt32>();  // the ID, already the event's
  const VxUInt32 uCount = c.ReadVariableSize();
  if (!c.Expect(uCount, 4)) return VX_BankReadError;
  // Appending after the last inserted action keeps the bank's order without walking the list.
  CVxAction* pPrev = nullptr;
  for (CVxAction* p = m_actions.First(); p; p = p->pNextLightItem) pPrev = p;
  for (VxUInt32 i = 0; i < uCount; ++i) {
    const VxUniqueID actionID = c.Read<VxUInt32>();
    if (actionID == VX_INVALID_UNIQUE_ID) return VX_InvalidID;
    CVxAction* pAction = g_pIndex ? static_cast<CVxAction*>(g_pIndex->GetActions().AddRefIndexable(actionID)) : nullptr;
    if (!pAction) return VX_IDNotFound;
    // An ID repeated within the record also ends up here: A, B, A loads as A, B.
    if (pAction->bInEventList) {
      // An action already listed by an event stays in that event only (the list is intrusive).
      pAction->Release();
      continue;
    }
    const VXRESULT eRes = AddAfter(pAction, pPrev);
    if (eRes != VX_Success) {
      pAction->Release();
      return eRes;
    }
  }
  if (c.Failed() || !c.AtEnd()) return VX_BankReadError;
  return VX_Success;
}

void CVxEvent::Remove(VxUniqueID in_actionID) {
  if (!g_pIndex) return;
  CVxAction* pAction = static_cast<CVxAction*>(g_pIndex->GetActions().AddRefIndexable(in_actionID));
  if (!pAction) return;
  // Membership is checked in this list because bInEventList may be set by another event. The
  // lookup's own reference keeps the action alive through Remove.
  if (m_actions.FindEx(pAction).pItem) Remove(pAction);
  pAction->Release();
}

void CVxEvent::SetPlayDirectly(bool in_bDirect) {
  for (CVxAction* p = m_actions.First(); p; p = p->pNextLightItem) p->SetPlayDirectly(in_bDirect);
}

VXRESULT CVxEvent::GatherSounds(VxSoundGathering& io_gathering) {
  for (CVxAction* p = m_actions.First(); p; p = p->pNextLightItem) {
    if (p->ActionType() != VxActionType_Play) continue;
    CVxParameterNodeBase* pNode = p->GetAndRefTarget();
    if (!pNode) continue;
    pNode->GatherSounds(io_gathering, true);
    pNode->Release();
  }
  return VX_Success;
}

VXRESULT CVxEvent::QueryAudioObjectIDs(VxUInt32& io_uCount, VxObjectInfo* out_pInfos) {
  // Without an array the incoming count is ignored and the call only counts.
  const VxUInt32 uCapacity = out_pInfos ? io_uCount : 0;
  VxUInt32 uIndex = 0;
  for (CVxAction* p = m_actions.First(); p; p = p->pNextLightItem) {
    if (p->ActionType() != VxActionType_Play) continue;
    CVxParameterNodeBase* pNode = p->GetAndRefTarget();
    if (!pNode) continue;
    if (uCapacity) {
      VxObjectInfo& info = out_pInfos[uIndex++];
      info.objID = pNode->ID();
      info.parentID = pNode->Parent() ? pNode->Parent()->ID() : 0;
      info.iDepth = 0;
      // The break skips the release at the loop's end, so the node is released here.
      if (uIndex == uCapacity) {
        pNode->Release();
        break;
      }
    } else {
      ++uIndex;
    }
    pNode->GetChildren(uCapacity, out_pInfos, uIndex, 1);
    pNode->Release();
    if (uCapacity && uIndex >= uCapacity) break;
  }
  // A filled array does not tell whether more nodes exist: capacity 1 with two valid plays returns
  // 1 and VX_Success. Two plays of one target count it twice.
  io_uCount = uIndex;
  return uCapacity ? VX_Success : VX_PartialSuccess;
}
