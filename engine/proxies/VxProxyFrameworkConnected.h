// ProxyFrameworkConnected: the receiving end of the authoring tool's commands. The command
// channel hands it each message, a buffer of back-to-back records; it runs them in order on the
// engine-wide proxies and the proxy store and hands back one reply for the whole buffer. It
// exists while the authoring connection is initialised (memory category 14).
#pragma once

#include "comm/VxCommHandlers.h"
#include "comm/VxCommandDataSerializer.h"
#include "proxies/VxProxyStore.h"
#include "proxies/VxRendererProxyConnected.h"
#include "proxies/VxServiceProxiesConnected.h"

namespace VX {
namespace Proxies {

// The action proxy a store Create of an action makes, chosen by the action type's high byte.
enum ActionProxyKind : VxUInt32 {
  ActionProxy_Stop,
  ActionProxy_Pause,
  ActionProxy_Resume,
  ActionProxy_Simple,  // play, trigger, release, play event, reset playlist
  ActionProxy_Mute,
  ActionProxy_SetVxProp,
  ActionProxy_UseState,
  ActionProxy_SetState,
  ActionProxy_SetGameParameter,
  ActionProxy_SetSwitch,
  ActionProxy_Break,
  ActionProxy_Seek,
  ActionProxy_SetFX,
  ActionProxy_BypassFX,
  ActionProxy_Count,
  ActionProxy_None = ActionProxy_Count,  // no action proxy for that type
};
ActionProxyKind GetActionProxyKind(VxUInt32 in_actionType);

// The builders of the object proxies, one per built-in object type (sound, event, busses, ...)
// and one per kind of action proxy; a type or kind with none makes no proxy. Set while no
// framework runs (start-up of the modules that bring the proxy classes).
void SetObjectProxyBuilder(VxUInt32 in_objectType, VxObjectProxyBuildFunc in_pfnBuild);
void SetActionProxyBuilder(ActionProxyKind in_eKind, VxObjectProxyBuildFunc in_pfnBuild);
// The built-in proxies' builders, installed by each framework's creation where no builder is
// set: one a module (or a test) installed stays.
void SetDefaultObjectProxyBuilder(VxUInt32 in_objectType, VxObjectProxyBuildFunc in_pfnBuild);
void SetDefaultActionProxyBuilder(ActionProxyKind in_eKind, VxObjectProxyBuildFunc in_pfnBuild);

}  // namespace Proxies
}  // namespace VX

// Builds the proxies of object types that nothing built in serves (0, 5, 13 to 16, 25 and up);
// null unless a module installs one (the interactive-music proxies do).
extern VxObjectProxyBuildFunc g_pExternalProxyHandler;

class ProxyFrameworkConnected : public VX::Comm::IProxyFrameworkConnected {
 public:
  // Allocates the framework (memory category 14); null when memory is short. The store is
  // empty, no handshake seen, no handler set.
  static ProxyFrameworkConnected* Create();
  ~ProxyFrameworkConnected() override;

  void Init() override {}
  // Under the global lock: every object proxy ended (their engine objects released).
  void Term() override;
  // Ends and frees the framework.
  void Destroy() override;
  void SetNotificationChannel(VX::Comm::INotificationChannel* in_pChannel) override;
  void SetRemoteLLIO(VX::Comm::IRemoteLLIOHandler* in_pHandler) override { m_pRemoteLLIO = in_pHandler; }
  void SetReplayDataHandler(VX::Comm::IReplayDataHandler* in_pHandler) override { m_replayProxy.SetReplayDataProxy(in_pHandler); }

  // Runs the buffer's records in order. The first record of a connection must be the handshake.
  // A record that cannot be read whole within the buffer, that no handler takes, or an
  // object-proxy record for an ID the store does not hold refuses the buffer (false) at that
  // record: the records before it have run, their replies are dropped, nothing past the buffer
  // is read. On true the reply (possibly empty) stays valid until the next call. Audio thread,
  // global lock held.
  bool HandleExecute(const unsigned char* in_pData, unsigned int in_uLength, const unsigned char*& out_pReply,
                     unsigned int& out_uReplyLength) override;
  // Under the global lock: unsubscribes the monitor proxy, clears monitoring's solo and mute,
  // ends every object proxy and asks the next connection for the handshake again.
  void PeerDisconnected() override;

  bool HasHandshake() const { return m_bHandshakeDone; }
  // Buffers refused (at a record that could not be read or that nothing takes) since creation.
  VxUInt32 NumRefusedBuffers() const { return m_uRefusedBuffers; }
  VxUInt32 NumObjectProxies() const { return m_store.Length(); }
  ObjectProxyConnected* FindObjectProxy(VxUInt32 in_objectID) const { return m_store.Find(in_objectID); }
  ALMonitorProxyConnected& MonitorProxy() { return m_monitorProxy; }

 private:
  ProxyFrameworkConnected() {}
  // One record at the reader's position; false refuses the buffer.
  bool ExecuteRecord(CommandDataSerializer& io_reader);
  bool ProcessProxyStoreCommand(CommandDataSerializer& io_reader);

  CVxProxyStore m_store;
  RendererProxyConnected m_rendererProxy;
  StateMgrProxyConnected m_stateMgrProxy;
  MidiDeviceMgrProxyConnected m_midiDeviceMgrProxy;
  ReplayProxyConnected m_replayProxy;
  ALMonitorProxyConnected m_monitorProxy;
  VX::Comm::IRemoteLLIOHandler* m_pRemoteLLIO = nullptr;         // borrowed
  CommandDataSerializer m_replySerializer;                       // its buffer kept from one message to the next
  bool m_bHandshakeDone = false;
  VxUInt32 m_uRefusedBuffers = 0;
};
