// The small service proxies of the authoring connection: the monitor proxy subscribes the tool
// to monitor items and forwards them onto the connection; the state-manager proxy edits state
// groups and answers the current state; the MIDI-device proxy accepts its records.
#pragma once

#include "base/VxTypes.h"
#include "monitor/VxMonitorSink.h"

class CommandDataSerializer;

namespace VX {
namespace Comm {
class INotificationChannel;
class IReplayDataHandler;
}
}  // namespace VX

// Items of this type carry the replies to the tool: the subscription every connection starts with.
constexpr VxUInt64 kReplyItemsMask = 1ull << 58;

class ALMonitorProxyConnected : public VX::IALMonitorSink {
 public:
  ALMonitorProxyConnected() {}
  // Unregisters from the monitor when one runs.
  ~ALMonitorProxyConnected() override;

  // Borrowed; the monitor thread sends through it.
  void SetNotificationChannel(VX::Comm::INotificationChannel* in_pChannel) { m_pNotificationChannel = in_pChannel; }
  // Subscribes to the reply items only / to nothing. No-ops without a monitor.
  void PeerConnected();
  void PeerDisconnected();
  // One monitor record; false when it is not one or cannot be read whole. Takes the global lock
  // (recursive); Register takes the monitor's sink lock.
  bool HandleExecute(CommandDataSerializer& io_reader, CommandDataSerializer& io_reply);

  // Monitor thread: forwarded to the channel as they come; the proxy copies nothing.
  void MonitorNotification(const VxMonitorData::MonitorDataItem& in_rItem, VxUInt32 in_uSize, bool in_bForReal) override;
  void FlushAccumulated() override;

 private:
  void Subscribe(VxUInt64 in_uMask);
  VX::Comm::INotificationChannel* m_pNotificationChannel = nullptr;  // borrowed
};

class StateMgrProxyConnected {
 public:
  // One state-manager record; false when it is not one or cannot be read whole. Audio thread,
  // global lock held; the state manager may allocate.
  bool HandleExecute(CommandDataSerializer& io_reader, CommandDataSerializer& io_reply);
};

class MidiDeviceMgrProxyConnected {
 public:
  // Reads one MIDI-device record whole; nothing is done with it. False when it is not one or
  // cannot be read.
  bool HandleExecute(CommandDataSerializer& io_reader, CommandDataSerializer& io_reply);
};

// Runs the tool's replay records on the replay that a host set up; with none, every replay record
// is refused unread. Captured data and bank names go to the host's replay-data handler.
class ReplayProxyConnected {
 public:
  // Borrowed; the framework's SetReplayDataHandler sets it and never clears it.
  void SetReplayDataProxy(VX::Comm::IReplayDataHandler* in_pHandler) { m_pReplayDataHandler = in_pHandler; }
  // One replay record; false when replay is not set up, or the record is not one or cannot be
  // read whole. Audio thread, global lock held.
  bool HandleExecute(CommandDataSerializer& io_reader, CommandDataSerializer& io_reply);

 private:
  VX::Comm::IReplayDataHandler* m_pReplayDataHandler = nullptr;
};
