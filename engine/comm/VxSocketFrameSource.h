// The frame receiver's source over a connected stream socket: receives and zero-time-out polls.
#pragma once

#include "comm/VxFrameReceiver.h"
#include "comm/VxGameSocket.h"

namespace VX {
namespace Comm {

class SocketFrameSource : public IFrameSource {
 public:
  explicit SocketFrameSource(GameSocket& in_socket) : m_socket(in_socket) {}
  int Recv(void* out_p, VxUInt32 in_uSize) override { return m_socket.Recv(out_p, in_uSize); }
  int PollNow() override { return m_socket.PollRead(0); }

 private:
  GameSocket& m_socket;  // borrowed
};

}  // namespace Comm
}  // namespace VX
