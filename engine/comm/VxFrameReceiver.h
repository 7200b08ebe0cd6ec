// FrameReceiver: the command channel's incoming framing. The stream carries frames of a u32
// length L (this processor's order) and L payload bytes; each complete frame goes to the handler
// once, however the stream cuts them. The receive buffer starts at 16 KiB and grows to a frame's
// size once a peer has delivered one good frame; a first frame that does not fit is a broken
// peer. A length above kMaxFrameSize drops the peer whatever it sent before (nothing that large
// is a command), sizes are summed in 64 bits, and a frame whose buffer cannot be had is discarded
// as its bytes arrive on later passes: nothing here waits on the socket.
#pragma once

#include "base/VxTypes.h"

namespace VX {
namespace Comm {

class IFrameSource {
 public:
  virtual ~IFrameSource() {}
  // Bytes received into out_p (at most in_uSize): 0 = the peer closed, -1 = failure.
  virtual int Recv(void* out_p, VxUInt32 in_uSize) = 0;
  // 1 readable, 0 nothing pending, -1 failure; never waits.
  virtual int PollNow() = 0;
};

class IFrameHandler {
 public:
  virtual ~IFrameHandler() {}
  // One frame's payload (in_uSize may be 0). False refuses it: the peer is dropped.
  virtual bool HandleFrame(const VxUInt8* in_pPayload, VxUInt32 in_uSize) = 0;
};

class FrameReceiver {
 public:
  static constexpr VxUInt32 kInitialBufferSize = 16384;
  static constexpr VxUInt64 kMaxFrameSize = 64ull * 1024 * 1024;

  FrameReceiver() {}
  ~FrameReceiver();
  FrameReceiver(const FrameReceiver&) = delete;
  FrameReceiver& operator=(const FrameReceiver&) = delete;

  // Allocates the first buffer; false when it cannot be had.
  bool Init();
  // Frees the buffer; Init starts again at the first size.
  void Term();
  // A new peer: nothing held, nothing discarded, no frame seen yet; the buffer keeps its size.
  void OnPeerConnected();
  // Receives what is there and dispatches the complete frames. False: the peer must be dropped
  // (closed, failed, refused frame, broken length).
  bool Receive(IFrameSource& io_source, IFrameHandler& io_handler);

  VxUInt32 GetBufferSize() const { return m_uSize; }
  VxUInt32 GetHeldBytes() const { return m_uHeld; }
  VxUInt64 GetDiscardLeft() const { return m_uDiscardLeft; }

 private:
  bool Grow(VxUInt32 in_uSize);
  bool Fail() {
    m_uHeld = 0;
    m_uDiscardLeft = 0;
    return false;
  }

  VxUInt8* m_pBuffer = nullptr;  // owned, in the profiler's memory category
  VxUInt32 m_uSize = 0;
  VxUInt32 m_uHeld = 0;          // bytes of a partial frame at the buffer's start
  VxUInt64 m_uDiscardLeft = 0;   // bytes of a skipped frame still to come
  bool m_bMessageProcessed = false;
};

}  // namespace Comm
}  // namespace VX
