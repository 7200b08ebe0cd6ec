// The authoring connection's central object as the rest of the engine sees it: the audio frame
// processes it once a pass (its sockets and commands) and resets it when that fails; the bank
// manager asks whether a tool is connected; the renderer's handshake names the tool's machine.
// Null while no connection runs (the default): the frame then skips it. The operations past
// Process and Reset have neutral defaults, so that a stand-in serves only what it is asked.
#pragma once

#include "base/VxResult.h"
#include "comm/VxChannelsHolder.h"
#include "comm/VxCommSettings.h"

struct DiscoveryResponse;

namespace VX {
namespace Comm {

class INotificationChannel;
class ICommandChannelHandler;
class ICommunicationCentralNotifyHandler;

class ICommunicationCentral : public IChannelsHolder {
 public:
  ~ICommunicationCentral() override {}

  void PeerConnected() override {}
  void PeerDisconnected() override {}
  VxUInt16 GetPort() const override { return 0; }

  // Starts the channels; once only. False when one cannot be set up.
  virtual bool Init(ICommunicationCentralNotifyHandler* /*in_pNotifyHandler*/,
                    ICommandChannelHandler* /*in_pCommandHandler*/, bool /*in_bInitSystemComms*/) {
    return false;
  }
  // Closes the command channel (first half of the stop).
  virtual void PreTerm() {}
  // Closes discovery and the network layer.
  virtual void Term() {}
  // Destroys and frees the central.
  virtual void Destroy() {}
  // Drops the whole connection and starts it again with the current settings. The object it is
  // called on may be gone when it returns.
  virtual void Reset() = 0;
  // Serves the connection once. Audio thread (global lock held); never waits on the network.
  // VX_Fail asks the caller to Reset the connection.
  virtual VXRESULT Process() = 0;
  // True while an authoring tool is connected. Any thread.
  virtual bool IsConnected() const { return false; }
  virtual bool IsPeerConnected() const { return IsConnected(); }
  // Where the monitor's items leave for the tool; null without channels.
  virtual INotificationChannel* GetNotificationChannel() { return nullptr; }
  // The tool's machine name, shown in discovery answers while it is connected.
  virtual void SetNetworkControllerName(const char* /*in_pszName*/) {}
  virtual void Suspend() {}
  virtual bool Resume() { return false; }
  virtual void GetDefaultInitSettings(VxCommSettings& out_settings);
  virtual const VxCommSettings* GetCurrentSettings();
  virtual void FillDiscoveryResponse(DiscoveryResponse& /*out_response*/) {}
};

}  // namespace Comm
}  // namespace VX

// The communication central; null when the authoring connection is not running. Borrowed: the
// connection's own Init and Term set and clear it.
extern VX::Comm::ICommunicationCentral* g_pCommCentral;
