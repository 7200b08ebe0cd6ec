#include "events/VxAction.h"

#include "base/VxRandom.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "memory/VxMemoryMgr.h"
#include "playback/VxPlayHistory.h"
#include "soundengine/VxEventExecution.h"

CVxParameterNodeBase* CVxAction::GetAndRefTarget() const {
  return CVxParameterNodeBase::GetNodePtrAndAddRef(
      ElementID(), IsBusTarget() ? CVxParameterNodeBase::NodeType_Bus : CVxParameterNodeBase::NodeType_Audio);
}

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

VxInt32 CVxAction::GetTransitionTime() const {
  VxInt64 iTime = (VxInt64)m_iTransition + m_iTransitionMin;
  if (m_iTransitionMax > m_iTransitionMin) {
    // The offset is rounded to the nearest step of the range.
    const double r = (double)VXRANDOM::VxRandom() / 2147483647.0;
    iTime += (VxInt64)(r * (double)(m_iTransitionMax - m_iTransitionMin) + 0.5);
  }
  if (iTime < 0) return 0;
  return iTime > 0x7FFFFFFF ? 0x7FFFFFFF : (VxInt32)iTime;
}

void CVxAction::GetHistArray(VxCntrHistArray& out_rHist) const { out_rHist.Init(); }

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
