// The command channel: the one TCP connection to the authoring tool. The tool's frames (a u32
// length in this processor's order, then the payload) go to the command handler; the monitor's
// items go back the same way, singly or batched. One tool at a time: a second one waits in the
// listen backlog until the first leaves. Owned by the communication central.
//
// Threads: Process (accept, receive, dispatch, dropping a peer) runs on the pump's thread under
// the engine's global lock; SendNotification and SendAccumulatedData run on the monitor's
// thread. The send lock keeps the two apart: it guards the accumulation buffer and the
// connection socket while a send uses it. The pump takes it only to install an accepted socket
// and to close one, and shuts the socket down first, so a send blocked on a slow peer returns
// instead of holding the pump. The connected and error flags are atomic.
#pragma once

#include <atomic>

#include "base/VxBytesMem.h"
#include "base/VxPlatform.h"
#include "base/VxResult.h"
#include "comm/VxChannelsHolder.h"
#include "comm/VxCommHandlers.h"
#include "comm/VxFrameReceiver.h"
#include "comm/VxGameSocket.h"
#include "monitor/VxSerializer.h"

namespace VX {
namespace Comm {

class BaseChannel : public INotificationChannel {
 public:
  explicit BaseChannel(IChannelsHolder* in_pHolder) : m_pHolder(in_pHolder) {}
  ~BaseChannel() override { BaseChannel::Term(); }
  BaseChannel(const BaseChannel&) = delete;
  BaseChannel& operator=(const BaseChannel&) = delete;

  // Monitor thread: take the send lock; a send blocks until the peer took the bytes. Nothing
  // without a peer (and the buffer does not grow). Accumulating allocates as the batch grows.
  void SendNotification(const void* in_pData, int in_iSize, bool in_bAccumulate) override;
  // Sends the batch in one socket call; without a peer, drops it.
  void SendAccumulatedData() override;

  virtual bool Init() { return true; }
  // Closes the connection, then the listening socket.
  virtual void Term();
  virtual void OnPeerConnected();
  // 0: the system chooses.
  virtual VxUInt16 GetRequestedPort() const = 0;
  virtual const char* GetUniquePortName() const = 0;
  virtual int GetNumConnectionBacklog() const { return 5; }

  // Opens the listening socket on GetBindAddress and the requested port; false (with a debug
  // message) when the bind or listen fails.
  bool StartListening();
  void StopListening();
  // Shuts the connection down and closes it (waits for a send in progress to give up).
  void Disconnect();
  // Drops the peer whose error was signalled, then accepts a waiting tool. Never blocks.
  VXRESULT Process();
  // The requested port, or the one the system gave the listening socket (0 when unknown).
  VxUInt16 GetPort() const;
  // A peer was accepted and no error is pending. Any thread.
  bool IsConnectedAndValid() const {
    return m_bConnected.load(std::memory_order_acquire) && !m_bSocketError.load(std::memory_order_acquire);
  }
  // Any thread: the peer is dropped at the next Process.
  void SignalSocketError() { m_bSocketError.store(true, std::memory_order_release); }

  // Bytes waiting in the batch (tests).
  VxInt32 GetAccumulatedSize();

 protected:
  // Accepts a pending connection when there is none; VX_Fail when the accept failed.
  VXRESULT HandleConnectionRequest();
  void HandleConnectionError();
  IChannelsHolder* GetHolder() const { return m_pHolder; }

  GameSocket m_connection;  // the tool's connection; written by the pump under the send lock

 private:
  typedef VX::Serializer<VX::ALWriteBytesMem, VX::NoSwapPolicy> FrameBuffer;
  // The following three run with the send lock held.
  bool AppendFrame(const void* in_pData, VxInt32 in_iSize);
  void Accumulate(const void* in_pData, VxInt32 in_iSize);
  void Send(const void* in_pData, VxInt32 in_iSize);
  void SendSerializer();

  CVxLock m_sendLock;
  FrameBuffer m_accumulated;     // outgoing frames not sent yet (profiler category, 1 KiB steps)
  IChannelsHolder* m_pHolder;    // borrowed: the central
  GameSocket m_serverSocket;     // the listening socket; pump thread only
  std::atomic<bool> m_bConnected{false};
  std::atomic<bool> m_bSocketError{false};
};

// A channel that receives frames and hands each complete one to ProcessCommand.
class IncomingChannel : public BaseChannel, private IFrameHandler {
 public:
  explicit IncomingChannel(IChannelsHolder* in_pHolder) : BaseChannel(in_pHolder) {}
  ~IncomingChannel() override { m_receiver.Term(); }

  // Allocates the 16 KiB receive buffer; false when it cannot be had.
  bool Init() override;
  void Term() override;
  void OnPeerConnected() override;
  // Accept, receive and dispatch what has arrived, drop a failed peer. Pump thread; never waits
  // on the socket (zero-time-out polls).
  VXRESULT Process();
  // One frame's payload (in_uLength may be 0); false refuses it and drops the peer.
  virtual bool ProcessCommand(const VxUInt8* in_pData, VxUInt32 in_uLength) = 0;

  VxUInt32 GetReceiveBufferSize() const { return m_receiver.GetBufferSize(); }

 private:
  void ProcessReceiving();
  bool HandleFrame(const VxUInt8* in_pPayload, VxUInt32 in_uSize) override {
    return ProcessCommand(in_pPayload, in_uSize);
  }

  FrameReceiver m_receiver;
};

class CommandChannel : public IncomingChannel {
 public:
  explicit CommandChannel(IChannelsHolder* in_pHolder) : IncomingChannel(in_pHolder) {}

  bool InitWithHandler(ICommandChannelHandler* in_pHandler) {
    m_pHandler = in_pHandler;
    return IncomingChannel::Init();
  }
  // The settings' command port.
  VxUInt16 GetRequestedPort() const override;
  const char* GetUniquePortName() const override { return "VexloCmndCh"; }
  int GetNumConnectionBacklog() const override { return 1; }
  // Runs the payload through the handler and posts its reply as a command-reply monitor item
  // (the monitor's thread sends it back through this channel). False without a handler or when
  // the handler refuses the payload.
  bool ProcessCommand(const VxUInt8* in_pData, VxUInt32 in_uLength) override;

 private:
  ICommandChannelHandler* m_pHandler = nullptr;  // borrowed: the proxy framework
};

}  // namespace Comm
}  // namespace VX
