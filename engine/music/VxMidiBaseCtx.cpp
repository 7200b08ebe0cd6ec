#include "music/VxMidiBaseCtx.h"

#include "gameobjects/VxRegisteredObj.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "memory/VxMemoryMgr.h"
#include "music/VxMidiBaseMgr.h"

VxMidiFrameEvent::VxMidiFrameEvent(CVxMidiBaseCtx* in_pCtx, const VxMidiEventEx& in_event, VxUInt32 in_uOffset,
                                   VxUInt32 in_uIndex, bool in_bWeak, bool in_bFirst)
    : m_pMidiCtx(in_pCtx),
      m_event(in_event),
      m_uFrameOffset(in_uOffset),
      m_uBits((in_uIndex & 0x3FFFFFFFu) | (in_bWeak ? 1u << 30 : 0u) | (in_bFirst ? 1u << 31 : 0u)) {
  if (m_pMidiCtx) m_pMidiCtx->AddRef();
}

VxMidiFrameEvent::~VxMidiFrameEvent() {
  if (m_pMidiCtx) m_pMidiCtx->Release();
}

CVxMidiBaseCtx::CVxMidiBaseCtx(CVxRegisteredObj* in_pGameObj, const TransParams& in_trans, const UserParams& in_user,
                               VxUniqueID in_targetID)
    : m_pGameObj(in_pGameObj), m_userParams(in_user), m_transParams(in_trans), m_uRootTargetId(in_targetID) {
  if (m_pGameObj) m_pGameObj->AddRef();
}

CVxMidiBaseCtx::~CVxMidiBaseCtx() {
  if (m_pTargetNode) m_pTargetNode->Release();
  m_pTargetNode = nullptr;
  if (m_pGameObj) m_pGameObj->Release();
  m_pGameObj = nullptr;
}

VxInt32 CVxMidiBaseCtx::Release() {
  VX_ASSERT(m_lRef > 0 && "m_lRef > 0");
  const VxInt32 l = --m_lRef;
  if (l == 0) VxDelete(VxMemID_Object, this);
  return l;
}

VxGameObjectID CVxMidiBaseCtx::GetGameObjID() const { return m_pGameObj ? m_pGameObj->ID() : VX_INVALID_GAME_OBJECT; }

void CVxMidiBaseCtx::SetTargetNode(CVxParameterNodeBase* in_pNode, bool in_bIsBus) {
  if (in_pNode) in_pNode->AddRef();
  if (m_pTargetNode) m_pTargetNode->Release();
  m_pTargetNode = in_pNode;
  m_bTargetIsBus = in_bIsBus;
}

void CVxMidiBaseCtx::AddMidiEvent(VxMidiFrameList& io_list, const VxMidiEventEx& in_event, VxUInt32 in_uFrameOffset,
                                  VxUInt32 in_uEventIndex, bool in_bWeak, bool in_bFirst, InsertHint* io_pHint) {
  if (!in_event.IsTypeOk() || m_bMuted) return;
  VxMidiFrameEvent* pNew =
      VxNew(VxMemID_Object, VxMidiFrameEvent(this, in_event, in_uFrameOffset, in_uEventIndex, in_bWeak, in_bFirst));
  if (!pNew) return;
  // The list's offsets never decrease, so no item earlier than the new event's offset can come
  // after it: the walk may start at any such item. The hint names one when the run's previous
  // event is earlier, or the item before the previous event's offset when this one shares it.
  VxMidiFrameEvent* pStart = nullptr;  // the walk begins after it; null: at the first item
  if (io_pHint && io_pHint->pLast) {
    if (io_pHint->pLast->m_uFrameOffset < in_uFrameOffset)
      pStart = io_pHint->pLast;
    else if (io_pHint->pLast->m_uFrameOffset == in_uFrameOffset)
      pStart = io_pHint->pBeforeGroup;
  }
  VxMidiFrameEvent* pEarlier = pStart;  // the last item passed that is earlier than the new event
  // Most events arrive in order: append without a walk when nothing listed can come after it.
  VxMidiFrameEvent* pLast = io_list.Last();
  if (!pLast || pLast->m_uFrameOffset < in_uFrameOffset ||
      (pLast->m_uFrameOffset == in_uFrameOffset && in_bWeak && !in_bFirst)) {
    if (pLast && pLast->m_uFrameOffset < in_uFrameOffset) pEarlier = pLast;
    io_list.AddLast(pNew);
  } else {
    VxMidiFrameEvent* pPrev = pStart;
    for (VxMidiFrameEvent* p = pStart ? pStart->pNextItem : io_list.First(); p; pPrev = p, p = p->pNextItem) {
      const bool bBefore = p->m_uFrameOffset > in_uFrameOffset ||
                           (p->m_uFrameOffset == in_uFrameOffset &&
                            ((p->IsWeak() && !in_bWeak) || (!p->IsFirst() && in_bFirst)));
      if (bBefore) break;
      if (p->m_uFrameOffset < in_uFrameOffset) pEarlier = p;
    }
    if (!pPrev)
      io_list.AddFirst(pNew);
    else
      io_list.AddItem(pNew, pPrev->pNextItem, pPrev);
  }
  if (io_pHint) {
    io_pHint->pLast = pNew;
    io_pHint->pBeforeGroup = pEarlier;
  }
}

void CVxMidiBaseCtx::CleanupActions() {
  CVxMidiBaseMgr* pMgr = GetMidiMgr();
  if (m_pTargetNode && pMgr) pMgr->CleanupActions(this);
}
