#include "demo/DemoEvents.h"

#include <cstdio>

#include "memory/VxMemoryMgr.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxPendingAction.h"

VxUInt32 DemoPrintAction::s_uExecutions = 0;

static VxUInt32 CurrentTick() { return g_pPendingActionMgr ? g_pPendingActionMgr->GetBufferTick() : 0; }

DemoPrintAction* DemoPrintAction::Create(VxUniqueID in_id, const char* in_pszLabel) {
  return VxNew(VxMemID_Event, DemoPrintAction(in_id, in_pszLabel));
}

VXRESULT DemoPrintAction::Execute(VxPendingAction* in_pEntry) {
  ++s_uExecutions;
  std::printf("    tick %3u  offset %4u  action %u \"%s\" on game object %llu (playing ID %u)\n", CurrentTick(),
              in_pEntry->LaunchFrameOffset, ID(), m_pszLabel, (unsigned long long)in_pEntry->GameObjID(),
              in_pEntry->UserParam.PlayingID());
  return VX_Success;
}

DemoPlayEventAction* DemoPlayEventAction::Create(VxUniqueID in_id, VxUniqueID in_targetEventID,
                                                 const char* in_pszTargetName) {
  DemoPlayEventAction* pAction = VxNew(VxMemID_Event, DemoPlayEventAction(in_id, in_pszTargetName));
  if (pAction) pAction->SetElementID(VexloObjectIDext{in_targetEventID, false});
  return pAction;
}

VXRESULT DemoPlayEventAction::Execute(VxPendingAction* in_pEntry) {
  ++DemoPrintAction::s_uExecutions;
  std::printf("    tick %3u  offset %4u  action %u plays event \"%s\" on game object %llu (playing ID %u)\n",
              CurrentTick(), in_pEntry->LaunchFrameOffset, ID(), m_pszTargetName,
              (unsigned long long)in_pEntry->GameObjID(), in_pEntry->UserParam.PlayingID());
  return CVxActionPlayEvent::Execute(in_pEntry);
}

bool DemoEventBuilder::Index(CVxIndexable* in_pObject) {
  if (!in_pObject) return false;
  if (!g_pIndex || m_uNumOwned == kMaxObjects) {
    in_pObject->Release();
    return false;
  }
  CVxIndexBase& idx =
      in_pObject->IndexCategoryOf() == CVxIndexable::INDEX_EVENT ? g_pIndex->GetEvents() : g_pIndex->GetActions();
  bool bExists = false;
  idx.Lock().WriteLock();
  const bool bAdded = idx.AddUnsafe(in_pObject, bExists);
  idx.Lock().WriteUnlock();
  if (!bAdded) {
    // Not in the index: the last reference only frees the object.
    in_pObject->Release();
    return false;
  }
  m_apOwned[m_uNumOwned++] = in_pObject;
  return true;
}

CVxEvent* DemoEventBuilder::AddEvent(VxUniqueID in_eventID) {
  CVxEvent* pEvent = CVxEvent::Create(in_eventID);
  return Index(pEvent) ? pEvent : nullptr;
}

bool DemoEventBuilder::AddAction(CVxEvent* in_pEvent, CVxAction* in_pAction, VxUInt32 in_uDelaySamples) {
  if (!in_pAction) return false;
  in_pAction->SetDelayTime(in_uDelaySamples);
  if (!Index(in_pAction)) return false;
  // The event looks the action up by ID and takes a reference of its own.
  return in_pEvent && in_pEvent->Add(in_pAction->ID()) == VX_Success;
}

void DemoEventBuilder::Release() {
  // Events first: each drops its references on its actions as it goes.
  for (VxUInt32 i = m_uNumOwned; i-- > 0;) {
    if (m_apOwned[i]->IndexCategoryOf() == CVxIndexable::INDEX_EVENT) {
      m_apOwned[i]->Release();
      m_apOwned[i] = nullptr;
    }
  }
  for (VxUInt32 i = m_uNumOwned; i-- > 0;)
    if (m_apOwned[i]) m_apOwned[i]->Release();
  m_uNumOwned = 0;
}
