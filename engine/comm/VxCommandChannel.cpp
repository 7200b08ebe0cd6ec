#include "comm/VxCommandChannel.h"

#include "base/VxAssert.h"
#include "comm/VxComm.h"
#include "comm/VxSocketFrameSource.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxMonitorDataCreator.h"

namespace VX {
namespace Comm {

// ---- BaseChannel ---------------------------------------------------------------------------

void BaseChannel::Term() {
  Disconnect();
  StopListening();
}

void BaseChannel::OnPeerConnected() { m_bConnected.store(true, std::memory_order_release); }

bool BaseChannel::StartListening() {
  const VxUInt16 port = GetRequestedPort();
  if (!m_serverSocket.Create(GameSocket::Kind_Stream) || !m_serverSocket.ReuseAddress() ||
      !m_serverSocket.Bind(port)) {
    VXPLATFORM::OutputDebugMsgV(
        "VX::Comm -> StartListening() -> m_serverSocket.Bind() failed, requested port == %d (%s)\n", (int)port,
        GetUniquePortName());
    m_serverSocket.Close();
    return false;
  }
  if (!m_serverSocket.Listen(GetNumConnectionBacklog())) {
    m_serverSocket.Close();
    return false;
  }
  return true;
}

void BaseChannel::StopListening() {
  m_serverSocket.Shutdown();
  m_serverSocket.Close();
}

void BaseChannel::Disconnect() {
  if (!m_connection.IsValid()) return;
  // Wakes a send that is blocked on a peer which stopped reading; then the lock comes free.
  m_connection.Shutdown();
  VxAutoLock<CVxLock> lock(m_sendLock);
  m_connection.Close();
  m_accumulated.Clear();  // batched for the peer that left: never the next one's
}

VXRESULT BaseChannel::Process() {
  HandleConnectionError();
  return HandleConnectionRequest();
}

VxUInt16 BaseChannel::GetPort() const {
  const VxUInt16 requested = GetRequestedPort();
  return requested != 0 ? requested : m_serverSocket.GetPort();
}

VXRESULT BaseChannel::HandleConnectionRequest() {
  if (!m_serverSocket.IsValid() || m_connection.IsValid() || m_serverSocket.PollRead(0) != 1) return VX_Success;
  GameSocket accepted;
  if (!m_serverSocket.Accept(accepted)) return VX_Fail;
  {
    VxAutoLock<CVxLock> lock(m_sendLock);
    m_connection.TakeFrom(accepted);
  }
  OnPeerConnected();
  return VX_Success;
}

void BaseChannel::HandleConnectionError() {
  if (!m_bSocketError.load(std::memory_order_acquire)) return;
  m_bConnected.store(false, std::memory_order_release);
  if (m_pHolder) m_pHolder->PeerDisconnected();  // closes the connection, tells the framework
  Disconnect();                                   // in case no holder did
  // Replies belong to the connection that asked: what the monitor still holds for the tool that
  // left goes out now, while there is no peer to take it, so none of it reaches the next tool
  // (whoever watches the reply items, and whether or not it unsubscribed).
  if (VxMonitor* pMonitor = VxMonitor::Get()) pMonitor->DispatchQueued();
  m_bSocketError.store(false, std::memory_order_release);
}

void BaseChannel::SendNotification(const void* in_pData, int in_iSize, bool in_bAccumulate) {
  if (!IsConnectedAndValid() || in_iSize < 0 || (in_iSize > 0 && !in_pData)) return;
  VxAutoLock<CVxLock> lock(m_sendLock);
  if (!IsConnectedAndValid()) return;
  if (in_bAccumulate)
    Accumulate(in_pData, in_iSize);
  else
    Send(in_pData, in_iSize);
}

void BaseChannel::SendAccumulatedData() {
  VxAutoLock<CVxLock> lock(m_sendLock);
  if (IsConnectedAndValid())
    SendSerializer();
  else
    m_accumulated.Clear();
}

VxInt32 BaseChannel::GetAccumulatedSize() {
  VxAutoLock<CVxLock> lock(m_sendLock);
  return m_accumulated.Count();
}

bool BaseChannel::AppendFrame(const void* in_pData, VxInt32 in_iSize) {
  const VxInt32 before = m_accumulated.Count();
  // The frame's length, then its bytes: the serializer's blob is exactly that.
  if (m_accumulated.Put(in_pData, in_iSize)) return true;
  m_accumulated.SetCount(before);
  return false;
}

void BaseChannel::Accumulate(const void* in_pData, VxInt32 in_iSize) {
  if (AppendFrame(in_pData, in_iSize)) return;
  SendSerializer();  // no room: what is batched leaves first
  if (!AppendFrame(in_pData, in_iSize)) m_accumulated.Clear();
}

void BaseChannel::Send(const void* in_pData, VxInt32 in_iSize) {
  if (AppendFrame(in_pData, in_iSize)) {
    SendSerializer();
    return;
  }
  // The batch cannot hold the frame: send the batch, then the frame straight from the caller.
  SendSerializer();
  if (!IsConnectedAndValid()) return;
  if (m_connection.Send(&in_iSize, 4) != 4 || (in_iSize > 0 && m_connection.Send(in_pData, (VxUInt32)in_iSize) != in_iSize))
    SignalSocketError();
}

void BaseChannel::SendSerializer() {
  const VxInt32 count = m_accumulated.Count();
  if (count > 0 && m_connection.Send(m_accumulated.Bytes(), (VxUInt32)count) != count) SignalSocketError();
  m_accumulated.Clear();
}

// ---- IncomingChannel -----------------------------------------------------------------------

bool IncomingChannel::Init() { return BaseChannel::Init() && m_receiver.Init(); }

void IncomingChannel::Term() {
  BaseChannel::Term();
  m_receiver.Term();
}

void IncomingChannel::OnPeerConnected() {
  BaseChannel::OnPeerConnected();
  m_receiver.OnPeerConnected();
  // The holder last: what it does on a connection sees a channel ready to receive.
  if (IChannelsHolder* pHolder = GetHolder()) pHolder->PeerConnected();
}

VXRESULT IncomingChannel::Process() {
  const VXRESULT eResult = HandleConnectionRequest();
  if (eResult != VX_Success) return eResult;
  ProcessReceiving();
  HandleConnectionError();
  return VX_Success;
}

void IncomingChannel::ProcessReceiving() {
  if (!IsConnectedAndValid()) return;
  const int poll = m_connection.PollRead(0);
  if (poll < 0) {
    SignalSocketError();
    return;
  }
  if (poll == 0) return;
  SocketFrameSource source(m_connection);
  if (!m_receiver.Receive(source, *this)) SignalSocketError();
}

// ---- CommandChannel ------------------------------------------------------------------------

VxUInt16 CommandChannel::GetRequestedPort() const { return VX::Comm::GetCurrentSettings()->ports.uCommand; }

bool CommandChannel::ProcessCommand(const VxUInt8* in_pData, VxUInt32 in_uLength) {
  if (!m_pHandler) return false;
  const unsigned char* pReply = nullptr;
  unsigned int uReplyLength = 0;
  const bool bSuccess = m_pHandler->HandleExecute(in_pData, in_uLength, pReply, uReplyLength);
  if (bSuccess && uReplyLength > 0) {
    VX_ASSERT(pReply && "a command reply without its bytes");
    if (pReply) {
      // The reply's writer wakes the monitor's thread at once; it sends the item back through
      // this channel. Nothing is written when no one monitors replies.
      VxFixedLenDataCreator item(VxMonitorData::MonitorDataCommandReturn, uReplyLength);
      VxInt32 written = 0;
      if (item.HasReservation()) item.WriteBytes(pReply, (VxInt32)uReplyLength, written);
    }
  }
  return bSuccess;
}

}  // namespace Comm
}  // namespace VX
