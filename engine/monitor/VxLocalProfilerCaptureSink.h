// VxLocalProfilerCaptureSink: the profiler capture. While it lives, a sink registered for every
// item type writes each monitor item (its size as a u32, then the item as queued) after a
// 145-byte header into a file opened through the stream manager, which the authoring tool opens
// later. Owned by the monitor (VxMonitor::StartProfilerCapture / StopProfilerCapture), memory
// category 14.
#pragma once

#include "comm/VxCommandDataSerializer.h"
#include "monitor/VxMonitorSink.h"

namespace VX {
class IVxStdStream;
}

class VxLocalProfilerCaptureSink final : public VX::IALMonitorSink {
 public:
  static constexpr VxUInt32 kHeaderSize = 145;
  static constexpr VxUInt32 kPlatformNameSize = 128;
  static constexpr VxUInt32 kFlushThreshold = 16384;  // bytes batched before one blocking write
  static constexpr VxInt8 kWritePriority = 50;

  // Takes the stream (owned from here), writes the header into its batch, watches the meters of
  // every mixing bus, then registers for every type, which recaps everything to it first. Takes
  // the global lock and the bus index's read lock; allocates; blocks on the file.
  explicit VxLocalProfilerCaptureSink(VX::IVxStdStream* in_pStream);
  // Closes the capture when Close has not.
  ~VxLocalProfilerCaptureSink() override;
  // Hands the sink what is queued, unregisters, writes what is batched and closes the file; the
  // first failure of the capture (a write the stream refused, a record that found no memory), or
  // VX_Success. Repeatable. Blocks on the file; takes the global lock.
  VXRESULT Close();
  VxLocalProfilerCaptureSink(const VxLocalProfilerCaptureSink&) = delete;
  VxLocalProfilerCaptureSink& operator=(const VxLocalProfilerCaptureSink&) = delete;

  // Monitor thread: batches the record and, from 16 KiB on, writes the batch (blocking).
  void MonitorNotification(const VxMonitorData::MonitorDataItem& in_rItem, VxUInt32 in_uSize, bool in_bForReal) override;
  void FlushAccumulated() override {}

  // The file header: words 3, the protocol version and the platform code, the custom platform
  // name (at most 128 bytes, zero-filled; all zero without a name), 64, then a zero word.
  static void BuildHeader(VxUInt8 (&out_header)[kHeaderSize], const char* in_pszPlatformName);

 private:
  // Writes the whole batch in one blocking write and empties it.
  void WriteBatch();
  void NoteFailure(VXRESULT in_eResult) {
    if (m_eFirstFailure == VX_Success) m_eFirstFailure = in_eResult;
  }

  VX::IVxStdStream* m_pStream;  // owned
  CommandDataSerializer m_serializer;
  VXRESULT m_eFirstFailure = VX_Success;
};
