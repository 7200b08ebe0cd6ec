// The interfaces that tie the authoring connection's pieces together: the channel hands received
// messages to a command handler and tells a notify handler when the tool leaves; the monitor
// sends its items back through a notification channel; the remote file I/O answers its own
// commands. Each side is built against these alone, so the channel, the proxy framework and the
// remote file I/O know nothing of each other's classes.
#pragma once

#include "base/VxResult.h"

class CommandDataSerializer;  // the command records' reader and writer (global, as declared)
struct DiscoveryResponse;     // the discovery channel's response (global, as declared)

namespace VX {
namespace Comm {

// Outgoing side of a connection: the monitor's thread sends its items through it.
class INotificationChannel {
 public:
  virtual ~INotificationChannel() {}
  // Sends (or, with in_bAccumulate, queues) one frame of in_iSize bytes. Nothing without a peer.
  virtual void SendNotification(const void* in_pData, int in_iSize, bool in_bAccumulate) = 0;
  // Sends the queued frames; without a peer, drops them.
  virtual void SendAccumulatedData() = 0;
};

// Receives each whole message payload of the command channel. Audio thread, global lock held.
// Returns false to refuse the message (the channel then drops the peer). The reply, when one
// is given, stays owned by the handler until its next call.
class ICommandChannelHandler {
 public:
  virtual ~ICommandChannelHandler() {}
  virtual bool HandleExecute(const unsigned char* in_pData, unsigned int in_uLength,
                             const unsigned char*& out_pReply, unsigned int& out_uReplyLength) = 0;
};

// Told when the tool's connection ends.
class ICommunicationCentralNotifyHandler {
 public:
  virtual ~ICommunicationCentralNotifyHandler() {}
  virtual void PeerDisconnected() = 0;
};

// The remote file I/O's command side: the framework passes it the records addressed to it.
class IRemoteLLIOHandler {
 public:
  virtual ~IRemoteLLIOHandler() {}
  // Installs the remote device the first time the tool connects.
  virtual VXRESULT OnConnect() = 0;
  // One record of the tool's answers, read whole from the reader's position (its header too).
  virtual void HandleExecute(CommandDataSerializer& in_rSerializer) = 0;
  // The tool left: what waits for its answers is completed as failed. Audio thread, global lock.
  virtual void OnDisconnect() {}
};

// What the tool's handshake asks of the communication central: it takes the tool's name and
// fills the response the tool receives in return (versions, names, ports, state).
class IHandshakeResponder {
 public:
  virtual ~IHandshakeResponder() {}
  virtual void SetNetworkControllerName(const char* in_pszName) = 0;
  virtual void FillDiscoveryResponse(DiscoveryResponse& out_response) = 0;
};

// The host's store of what the tool sends for a replay: captured monitor data and bank file names,
// which it feeds to its replay's monitor data stream and bank name resolver. Nothing in the engine
// attaches one; the replay proxy calls it on the audio thread.
class IReplayDataHandler {
 public:
  virtual ~IReplayDataHandler() {}
  // A buffer of captured data (profiler memory), now the handler's: it frees it with VxFree.
  virtual void AppendMonitorData(void* in_pData) = 0;
  // The name is borrowed for the call.
  virtual void SetBankFileName(VxUInt32 in_uBankID, const char* in_pszFileName) = 0;
  virtual void Clear() = 0;
};

// The proxy framework as the connection's start-up drives it.
class IProxyFramework {
 public:
  virtual ~IProxyFramework() {}
  virtual void Init() = 0;
  virtual void Term() = 0;
  virtual void Destroy() = 0;
  virtual void SetNotificationChannel(INotificationChannel* in_pChannel) = 0;
};

class IProxyFrameworkConnected : public IProxyFramework,
                                 public ICommandChannelHandler,
                                 public ICommunicationCentralNotifyHandler {
 public:
  virtual void SetRemoteLLIO(IRemoteLLIOHandler* in_pHandler) = 0;
  virtual void SetReplayDataHandler(IReplayDataHandler* in_pHandler) = 0;
};

}  // namespace Comm
}  // namespace VX

// The communication central while it runs, as the handshake reaches it; null otherwise (the
// handshake then replies an empty response). Borrowed: the connection's Init sets it, Term clears it.
extern VX::Comm::IHandshakeResponder* g_pHandshakeResponder;
