#include "monitor/VxDeltaMonitor.h"

#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorData.h"
#include "monitor/VxMonitorDataCreator.h"

bool VxDeltaMonitor::s_bEnabled = false;
VxUInt32 VxDeltaMonitor::s_uDepth = 0;
VxUInt32 VxDeltaMonitor::s_uWritten = 0;
VxUInt32 VxDeltaMonitor::s_uHeader = 0;
VxUInt32 VxDeltaMonitor::s_uLastSize = 0;
VxUInt32 VxDeltaMonitor::s_uPosted = 0;
bool VxDeltaMonitor::s_bSerializeSuccess = true;
VxUInt32 VxDeltaMonitor::s_idSound = 0;
VxUInt8 VxDeltaMonitor::s_buffer[VxDeltaMonitor::kBufferSize];
VxUInt8 VxDeltaMonitor::s_lastRecord[VxDeltaMonitor::kBufferSize];

void VxDeltaMonitor::Post() {
  std::memcpy(s_lastRecord, s_buffer, s_uWritten);
  s_uLastSize = s_uWritten;
  ++s_uPosted;
  if (!VxMonitor::IsMonitoring(VxMonitorData::MonitorDataParamDelta)) return;
  VxMonitorDataCreator creator(VxMonitorData::MonitorDataParamDelta, VxMonitorData::kVarLenDataPos + s_uWritten);
  if (VxUInt8* p = creator.Bytes()) {
    std::memcpy(p + 4, &s_uWritten, 4);
    std::memcpy(p + VxMonitorData::kVarLenDataPos, s_buffer, s_uWritten);
  }
}

void VxDeltaMonitor::LogGameObjectDestroyed(VxGameObjectID in_id, bool in_bIsListener) {
  if (!s_bEnabled) return;
  // The open record, interrupted: posted as it stands (when it holds something), its header kept
  // to continue in a new record.
  VxUInt8 header[16];
  VxUInt32 uHeader = 0;
  const VxUInt32 uDepth = s_uDepth;
  const bool bInterrupted = uDepth > 0 && s_uWritten > 0;
  if (bInterrupted) {
    uHeader = s_uHeader <= sizeof(header) ? s_uHeader : 0;
    std::memcpy(header, s_buffer, uHeader);
    if (s_uWritten > s_uHeader && s_bSerializeSuccess) Post();
  }
  s_uWritten = 0;
  s_bSerializeSuccess = true;
  const VxUInt8 type = VxDeltaType_GameObjectDestroyed;
  const VxUInt8 flag = in_bIsListener ? 1 : 0;
  PutRaw(&type, 1);
  PutRaw(&in_id, 8);
  PutRaw(&flag, 1);
  if (s_bSerializeSuccess) Post();
  s_uWritten = 0;
  s_bSerializeSuccess = true;
  if (bInterrupted) {
    PutRaw(header, uHeader);
    s_uHeader = uHeader;
  }
  s_uDepth = uDepth;
}
