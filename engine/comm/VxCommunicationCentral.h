// CommunicationCentral: owns the connection's two channels (UDP discovery, TCP commands) and
// pumps them once a pass; the discovery answer follows the command channel's peer (busy with
// the tool's machine name while one is connected, available otherwise). Created by VX::Comm::Init
// in the profiler's memory category; it has no thread of its own.
#pragma once

#include "comm/VxCommCentral.h"
#include "comm/VxCommHandlers.h"
#include "comm/VxCommandChannel.h"
#include "comm/VxDiscoveryChannel.h"

namespace VX {
namespace Comm {

// Also the tool's handshake responder: its name and the discovery response come from here.
class CommunicationCentral : public ICommunicationCentral, public IHandshakeResponder {
 public:
  CommunicationCentral() : m_discovery(this), m_command(this) {}
  ~CommunicationCentral() override;

  // IChannelsHolder: pump thread.
  void PeerConnected() override;
  void PeerDisconnected() override;
  VxUInt16 GetPort() const override { return m_command.GetPort(); }

  bool Init(ICommunicationCentralNotifyHandler* in_pNotifyHandler, ICommandChannelHandler* in_pCommandHandler,
            bool in_bInitSystemComms) override;
  void PreTerm() override;
  void Term() override;
  void Destroy() override;
  void Reset() override;
  // Discovery, then the command channel. Audio thread under the global lock; never waits.
  VXRESULT Process() override;
  bool IsConnected() const override { return m_command.IsConnectedAndValid(); }
  bool IsPeerConnected() const override { return m_command.IsConnectedAndValid(); }
  INotificationChannel* GetNotificationChannel() override { return &m_command; }
  void SetNetworkControllerName(const char* in_pszName) override { m_discovery.SetControllerName(in_pszName); }
  void Suspend() override;
  bool Resume() override;
  void FillDiscoveryResponse(DiscoveryResponse& out_response) override {
    m_discovery.FillDiscoveryResponse(out_response);
  }

  DiscoveryChannel& GetDiscoveryChannel() { return m_discovery; }
  CommandChannel& GetCommandChannel() { return m_command; }

 private:
  bool TryInitChannels();

  DiscoveryChannel m_discovery;
  CommandChannel m_command;  // also the notification channel
  bool m_bInitialized = false;
  ICommunicationCentralNotifyHandler* m_pNotifyHandler = nullptr;  // borrowed: the proxy framework
  ICommandChannelHandler* m_pCommandHandler = nullptr;             // borrowed: the proxy framework
  bool m_bInitSystemComms = false;
  bool m_bNetworkReady = false;
  bool m_bOwnsNetworkLib = false;
  bool m_bSuspended = false;
  bool m_bInitCalled = false;
};

}  // namespace Comm
}  // namespace VX
