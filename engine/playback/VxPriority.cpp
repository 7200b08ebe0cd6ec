#include "playback/VxPriority.h"

#include "base/VxMath.h"

#include "monitor/VxMonitor.h"

void VxPriorityStruct::SetPriority(VxReal32 in_fValue) {
  if (!VxMath::IsValidFloatInput(in_fValue)) {
    VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_InvalidFloatPriority, VX::Monitor::ErrorLevel_Error);
    return;
  }
  priority = in_fValue;
}
