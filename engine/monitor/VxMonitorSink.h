// The interfaces between the monitor and its sinks: a sink receives, on the monitor thread, every
// queued item whose type its mask watches; the monitor is reached by sinks and by the authoring
// connection through IALMonitor.
#pragma once

#include "base/VxTypes.h"
#include "monitor/VxMonitorData.h"

namespace VX {

// A receiver of monitor items. Called on the thread that dispatches the queue (the monitor
// thread, or the rendering thread with offline rendering), never concurrently with another sink
// of the same monitor. Items are read in place: a sink copies what it keeps.
class IALMonitorSink {
 public:
  // One item of a watched type; in_uSize is its exact size (RealSizeof). in_bForReal is true.
  virtual void MonitorNotification(const VxMonitorData::MonitorDataItem& in_rItem, VxUInt32 in_uSize,
                                   bool in_bForReal) = 0;
  // Once at the end of every dispatch, whether or not an item reached this sink.
  virtual void FlushAccumulated() = 0;

 protected:
  virtual ~IALMonitorSink() {}
};

// The meters a watcher asks the lower engine to compute.
class IALWatches {
 public:
  virtual ~IALWatches() {}
  virtual void SetMeterWatches(const VxMonitorData::MeterWatch* in_pWatches, VxUInt32 in_uNumWatches) = 0;
};

class IALMonitor : public IALWatches {
 public:
  // Adds a sink or changes its mask (bit 1 << t watches type t); mask 0 removes it.
  virtual void Register(IALMonitorSink* in_pSink, VxUInt64 in_uWhatToMonitor) = 0;
  virtual void Unregister(IALMonitorSink* in_pSink) = 0;
};

}  // namespace VX
