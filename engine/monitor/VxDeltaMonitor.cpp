#include "monitor/VxDeltaMonitor.h"

bool VxDeltaMonitor::s_bEnabled = false;
VxUInt32 VxDeltaMonitor::s_uDepth = 0;
VxUInt32 VxDeltaMonitor::s_uWritten = 0;
VxUInt32 VxDeltaMonitor::s_uHeader = 0;
VxUInt32 VxDeltaMonitor::s_uLastSize = 0;
VxUInt32 VxDeltaMonitor::s_uPosted = 0;
VxUInt8 VxDeltaMonitor::s_buffer[VxDeltaMonitor::kBufferSize];
VxUInt8 VxDeltaMonitor::s_lastRecord[VxDeltaMonitor::kBufferSize];
