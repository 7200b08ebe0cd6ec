#include "modulators/VxModulatorMgr.h"

#include "modulators/VxModulatorTriggerParams.h"

void CVxModulatorMgr::Trigger(const VxModulatorToTrigger* /*in_pList*/, VxUInt32 in_uCount,
                              const VxModulatorTriggerParams& in_params, CVxModulatorData* /*io_pData*/) {
  if (in_uCount == 0) return;
  ++m_uTriggers;
  m_uLastMode = in_params.eTriggerMode;
}
