/*
 * Keeps the list of registered callbacks and the one summary they all receive, which the setters
 * fill field by field. Each registration holds one enable of the instrumentation timers, so both
 * ways of dropping an entry, Unregister and Destroy, give one back.
 */
#include "monitor/VxResourceMonitor.h"

#include "jobs/VxGlobalLock.h"
#include "soundengine/VxAudioLibTimer.h"
#include "soundengine/VxSoundEngine.h"

VxResourceMonitorDataSummary VxResourceMonitor::s_dataSummary;
VxArray<VxResourceMonitor::ResourceMonitorCallbackFunc, VxResourceMonitor::ResourceMonitorCallbackFunc,
        VxArrayAllocatorNoAlign<VxMemID_Object>>
    VxResourceMonitor::s_aFuncs;

VXRESULT VxResourceMonitor::Register(ResourceMonitorCallbackFunc in_pCallback) {
  if (!VX::SoundEngine::IsInitialized()) return VX_Fail;
  CVxFunctionCritical lock;
  if (!s_aFuncs.AddLast(in_pCallback)) return VX_InsufficientMemory;
  // Enabled only once the entry is stored, so a failed add leaves no enable behind.
  VxAudiolibTimer::Enable();
  return VX_Success;
}

VXRESULT VxResourceMonitor::Unregister(ResourceMonitorCallbackFunc in_pCallback) {
  if (!VX::SoundEngine::IsInitialized()) return VX_Fail;
  CVxFunctionCritical lock;
  if (s_aFuncs.Remove(in_pCallback) != VX_Success) return VX_InvalidParameter;
  VxAudiolibTimer::Disable();
  return VX_Success;
}

void VxResourceMonitor::Callback() {
  // Counting down keeps the next index below the length even if a callback removes its own entry.
  for (VxUInt32 i = s_aFuncs.Length(); i > 0; --i) s_aFuncs[i - 1](&s_dataSummary);
}

void VxResourceMonitor::Destroy() {
  for (VxUInt32 i = 0; i < s_aFuncs.Length(); ++i) VxAudiolibTimer::Disable();
  s_aFuncs.Term();
}
