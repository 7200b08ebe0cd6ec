#include "events/VxAction.h"

#include "base/VxRandom.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/VxEventExecution.h"

VxUInt32 CVxAction::GetDelayTime() const {
  VxInt64 iDelay = (VxInt64)m_uDelay;
  if (m_iDelayMax > m_iDelayMin) {
    const VxUInt32 uSpan = (VxUInt32)(m_iDelayMax - m_iDelayMin);
    iDelay += m_iDelayMin + (VxInt64)(VXRANDOM::VxRandom() % (uSpan + 1u));
  } else {
    iDelay += m_iDelayMin;
  }
  return iDelay < 0 ? 0u : (VxUInt32)iDelay;
}

void CVxAction::DestroyIndexable() {
  this->~CVxAction();
  VxFree(VxMemID_Event, this);
}

CVxActionPlayEvent* CVxActionPlayEvent::Create(VxUniqueID in_uID) {
  return VxNew(VxMemID_Event, CVxActionPlayEvent(in_uID));
}

VXRESULT CVxActionPlayEvent::Execute(VxPendingAction* in_pEntry) {
  return CVxEventExecution::PlayEventOfAction(this, in_pEntry);
}
