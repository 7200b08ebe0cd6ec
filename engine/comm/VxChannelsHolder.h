// What the connection's channels need of the central that owns them: to be told when a tool
// connects or leaves, and the command channel's port for discovery answers.
#pragma once

#include "base/VxTypes.h"

namespace VX {
namespace Comm {

class IChannelsHolder {
 public:
  virtual ~IChannelsHolder() {}
  // The command channel accepted a tool. Pump thread.
  virtual void PeerConnected() = 0;
  // The tool is gone: its socket is closed and the command handler told. Pump thread.
  virtual void PeerDisconnected() = 0;
  // The command channel's listening port (0 while it has none).
  virtual VxUInt16 GetPort() const = 0;
};

}  // namespace Comm
}  // namespace VX
