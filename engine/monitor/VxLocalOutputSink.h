// The monitor's built-in sink that brings error items to the game: it takes each error item
// apart on the monitor thread and hands it to the error handler, which translates it and calls
// the game's local output. One instance, owned by the monitor class (VxMonitor::m_localOutputSink).
#pragma once

#include "monitor/VxMonitorSink.h"

class LocalOutputSink : public VX::IALMonitorSink {
 public:
  // Registers with the monitor for error items only (type 27). Takes the global lock and the
  // monitor's locks; not for the audio thread.
  void Register();
  void Unregister();

  // Error items of sub-kind 2 or 3 are translated and output; other sub-kinds are ignored. Does
  // not allocate; calls the game's callback.
  void MonitorNotification(const VxMonitorData::MonitorDataItem& in_rMonitorItem, VxUInt32 in_uSize,
                           bool in_bForReal) override;
  void FlushAccumulated() override {}

  // Takes the item apart (never reading past in_uSize nor its payload size) and executes it;
  // items with a code of 228 or more, or whose payload does not fit the item, produce nothing.
  void PrepareErrorCodeTranslation(const VxMonitorData::MonitorDataItem& in_rMonitorItem, VxUInt32 in_uSize);
};
