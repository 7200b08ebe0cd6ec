// The least forms of the recap steps that other monitoring parts fill: each does what the engine
// can do today and posts nothing it has no writer for.
#include "monitor/VxMonitorRecapHooks.h"

#include "monitor/VxDeltaMonitor.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxPerf.h"

namespace VxMonitorRecapHooks {

void RecapRegisteredObjectPositions() {}

void EnableDeltaMonitor(bool /*in_bLogGameSyncs*/) { VxDeltaMonitor::Enable(true); }

void DisableDeltaMonitor() { VxDeltaMonitor::Enable(false); }

void RecapParamDelta() { VxMonitor::ClearDeltaRecap(); }

void RecapAudioObject() { VxPerf::ResetAudioObjectFrameCount(); }

}  // namespace VxMonitorRecapHooks
