// The local output sink: error items to the error handler.
#include "monitor/VxLocalOutputSink.h"

#include "base/VxAssert.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorErrorArgs.h"
#include "monitor/VxVexloErrorHandler.h"

using namespace VX::Monitor;
using namespace VxMonitorData;

void LocalOutputSink::Register() {
  if (VxMonitor* pMonitor = VxMonitor::Get()) pMonitor->Register(this, TypeBit(MonitorDataMessage));
}

void LocalOutputSink::Unregister() {
  if (VxMonitor* pMonitor = VxMonitor::Get()) pMonitor->Unregister(this);
}

void LocalOutputSink::MonitorNotification(const MonitorDataItem& in_rMonitorItem, VxUInt32 in_uSize, bool) {
  VX_ASSERT(in_rMonitorItem.eDataType == VxMonitorData::MonitorDataMessage);
  // Repeats the asserted condition so that other item types are also dropped where asserts are
  // compiled out.
  if (in_rMonitorItem.eDataType != MonitorDataMessage) return;
  if (in_rMonitorItem.uSubKind == kMessageSubKindMessage || in_rMonitorItem.uSubKind == kMessageSubKindError)
    PrepareErrorCodeTranslation(in_rMonitorItem, in_uSize);
}

void LocalOutputSink::PrepareErrorCodeTranslation(const MonitorDataItem& in_rMonitorItem, VxUInt32 in_uSize) {
  ErrorPayloadView view;
  if (!ReadErrorItem(reinterpret_cast<const VxUInt8*>(&in_rMonitorItem), in_uSize, view)) return;
  VX_ASSERT(view.uArgSize < in_rMonitorItem.varLenData.dataSize);
  // The code comes from the item, so it is checked before it selects a template or is cast to
  // ErrorCode.
  if (view.uCode >= (VxUInt32)Num_ErrorCodes) return;
  // With something else than the local output watching, IDs print as numbers.
  const bool bBypassChain = VxMonitor::IsMonitoring(~TypeBit(MonitorDataMessage));
  // The template is looked up by code, while the IDs and argument bytes come from the item's view.
  // bBypassChain is computed from a mask of every data type except this sink's own, so registering
  // for error items does not by itself turn name translation off.
  VxVexloErrorHandler::Execute((ErrorCode)view.uCode, GetErrorTemplate(view.uCode), (ErrorLevel)view.uLevel,
                               view.playingID, view.gameObjID, view.objectID, view.pArgs, view.uArgSize, bBypassChain);
}
