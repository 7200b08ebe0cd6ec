// The authoring connection's central object, as the audio frame serves it: each pass processes
// the connection (its sockets and commands) and resets it when that fails. Null while no
// connection is initialised (the default): the frame then skips it.
#pragma once

#include "base/VxResult.h"

namespace VX {
namespace Comm {

class ICommunicationCentral {
 public:
  virtual ~ICommunicationCentral() {}
  // Serves the connection once. Audio thread (global lock held); must not block on the network.
  // VX_Fail asks the caller to Reset the connection.
  virtual VXRESULT Process() = 0;
  // Drops the current connection and goes back to listening.
  virtual void Reset() = 0;
  // True while an authoring tool is connected. Any thread.
  virtual bool IsConnected() const { return false; }
};

}  // namespace Comm
}  // namespace VX

// The communication central; null when the authoring connection is not initialised. Borrowed:
// the connection's own Init and Term set and clear it.
extern VX::Comm::ICommunicationCentral* g_pCommCentral;
