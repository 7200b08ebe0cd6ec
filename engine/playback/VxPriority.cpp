/*
 * Guards the stored priority values: each setter tests its input first, so a refused one leaves
 * the member untouched, and PriorityInfo answers true for refusal, not for success.
 */
#include "playback/VxPriority.h"

#include "base/VxMath.h"

#include "monitor/VxMonitor.h"

void VxPriorityStruct::SetPriority(VxReal32 in_fValue) {
  if (!VxMath::IsValidFloatInput(in_fValue)) {
    VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_InvalidFloatPriority, VX::Monitor::ErrorLevel_Error);
    return;
  }
  // Only finiteness is tested: 150 would be stored as it is, and PriorityInfoCurrent clamps before
  // calling.
  priority = in_fValue;
}

bool PriorityInfo::SetPriority(VxReal32 in_f) {
  if (!VxMath::IsValidFloatInput(in_f)) {
    VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_InvalidFloatPriority, VX::Monitor::ErrorLevel_Error);
    return true;
  }
  priority = in_f;
  return false;
}

// Posts the same code as a bad priority, so the message alone does not tell which was refused.
bool PriorityInfo::SetDistanceOffset(VxReal32 in_f) {
  if (!VxMath::IsValidFloatInput(in_f)) {
    VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_InvalidFloatPriority, VX::Monitor::ErrorLevel_Error);
    return true;
  }
  distanceOffset = in_f;
  return false;
}
