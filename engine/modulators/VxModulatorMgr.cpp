#include "modulators/VxModulatorMgr.h"

#include "gamesync/VxRtpcCurve.h"
#include "modulators/VxModulatorProviderInfo.h"
#include "modulators/VxModulatorTriggerParams.h"

void CVxModulatorMgr::Trigger(const VxModulatorToTrigger* /*in_pList*/, VxUInt32 in_uCount,
                              const VxModulatorTriggerParams& in_params, CVxModulatorData* /*io_pData*/) {
  if (in_uCount == 0) return;
  ++m_uTriggers;
  m_uLastMode = in_params.eTriggerMode;
}

void CVxModulatorMgr::Trigger(const VxModulatorProviderInfo& in_provider, const VxRtpcCurveArray& in_curves,
                              const VxModulatorTriggerParams& in_params, CVxModulatorData* io_pData) {
  for (VxRtpcCurveArray::Iterator it = in_curves.Begin(); it != in_curves.End(); ++it)
    if ((*it)->syncType == VxGameSyncType_Modulator) Trigger(in_provider, (*it)->syncID, in_params, io_pData);
}

void CVxModulatorMgr::Trigger(const VxModulatorProviderInfo& in_provider, VxUInt32 in_modulatorID,
                              const VxModulatorTriggerParams& in_params, CVxModulatorData* /*io_pData*/) {
  ++m_uProviderTriggers;
  m_pLastProviderNode = in_provider.pNode;
  m_uLastModulatorID = in_modulatorID;
  m_uLastMode = in_params.eTriggerMode;
}
