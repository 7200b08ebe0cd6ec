#include "music/VxMusicActionSequencer.h"

#include "base/VxAssert.h"
#include "memory/VxMemoryMgr.h"

CVxMusicActionSequencer::~CVxMusicActionSequencer() {
  VX_ASSERT(m_list.IsEmpty());
  Flush();
}

void CVxMusicActionSequencer::ScheduleAction(VxMusicAction* in_pAction) {
  if (in_pAction->Type() == MusicActionTypeStop) ++m_uStops;
  // A track's clips are scheduled in time order: each goes after the last, without a walk (a
  // sub-track of n clips starts in O(n), not O(n^2)).
  const VxMusicAction* pLast = m_list.Last();
  if (!pLast || pLast->iTime <= in_pAction->iTime) {
    m_list.AddLast(in_pAction);
  } else {
    auto it = m_list.BeginEx();
    while (it.pItem && it.pItem->iTime <= in_pAction->iTime) ++it;
    m_list.Insert(it, in_pAction);
  }
  SyncFirstTime();
}

VXRESULT CVxMusicActionSequencer::PopImminentAction(VxInt32 in_iNow, VxInt32 in_iFrame, VxMusicAction*& out_pAction) {
  // Most frames of most queues have nothing due: the answer comes from the queue itself, without
  // a look at its first action.
  if (m_iFirstTime <= (VxInt64)in_iNow + in_iFrame) {
    VxMusicAction* pFirst = m_list.First();
    VX_ASSERT(pFirst && pFirst->iTime == m_iFirstTime && pFirst->iTime >= in_iNow);
    m_list.RemoveFirst();
    Forget(pFirst);
    SyncFirstTime();
    pFirst->pNextItem = nullptr;
    out_pAction = pFirst;
    return VX_DataReady;
  }
  out_pAction = nullptr;
  return VX_NoMoreData;
}

void CVxMusicActionSequencer::Flush() {
  while (VxMusicAction* p = m_list.First()) {
    m_list.RemoveFirst();
    VxDelete(VxMemID_Object, p);
  }
  m_uStops = 0;
  SyncFirstTime();
}

void CVxMusicActionSequencer::ClearStopActionsOf(const void* in_pTarget) {
  // The walk ends once it has seen every queued stop.
  VxUInt32 uStopsLeft = m_uStops;
  auto it = m_list.BeginEx();
  while (it.pItem && uStopsLeft > 0) {
    VxMusicAction* p = it.pItem;
    if (p->Type() != MusicActionTypeStop) {
      ++it;
      continue;
    }
    --uStopsLeft;
    if (p->StopTarget() == in_pTarget) {
      it = m_list.Erase(it);
      --m_uStops;
      VxDelete(VxMemID_Object, p);
    } else {
      ++it;
    }
  }
  SyncFirstTime();
}

void CVxMusicActionSequencer::DeleteAction(VxMusicAction* in_pAction) { VxDelete(VxMemID_Object, in_pAction); }
