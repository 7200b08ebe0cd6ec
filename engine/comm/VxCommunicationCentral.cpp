/*
 * Runs the life cycle of the tool connection. Init stores the handlers and tries to open a
 * discovery and a command channel; while the network is not ready, Process repeats the attempt,
 * and once both are open it pumps them. Suspend tears both down and Resume rebuilds them with the
 * handlers kept since Init.
 */
#include "comm/VxCommunicationCentral.h"

#include "base/VxAssert.h"
#include "comm/VxComm.h"
#include "memory/VxMemoryMgr.h"
#include "soundengine/VxAudioLibTimer.h"

namespace VX {
namespace Comm {

CommunicationCentral::~CommunicationCentral() {
  PreTerm();
  Term();
}

void CommunicationCentral::PeerConnected() { m_discovery.SetResponseState(DiscoveryChannel::ResponseState_Connected); }

void CommunicationCentral::PeerDisconnected() {
  // The command connection is dropped before the handler hears of it, and discovery is offered as
  // available last.
  m_command.Disconnect();
  if (m_pNotifyHandler) m_pNotifyHandler->PeerDisconnected();
  m_discovery.SetResponseState(DiscoveryChannel::ResponseState_Available);  // and the controller "Unknown"
}

bool CommunicationCentral::Init(ICommunicationCentralNotifyHandler* in_pNotifyHandler,
                                ICommandChannelHandler* in_pCommandHandler, bool in_bInitSystemComms) {
  VX_ASSERT(!m_bInitCalled && "the communication central is initialised once");
  m_bInitCalled = true;
  m_pNotifyHandler = in_pNotifyHandler;
  m_pCommandHandler = in_pCommandHandler;
  m_bInitSystemComms = in_bInitSystemComms;
  return TryInitChannels();
}

bool CommunicationCentral::TryInitChannels() {
  if (m_bInitialized) return true;
  m_bNetworkReady = Network::IsReady();
  if (!m_bNetworkReady) return true;  // Process tries again
  const VXRESULT eNet = Network::Init(VxMemID_Profiler, m_bInitSystemComms);
  if (eNet != VX_Success && eNet != VX_PartialSuccess) return false;
  // Only VX_Success claims the library; after VX_PartialSuccess the channels still open, but Term
  // passes false to Network::Term.
  m_bOwnsNetworkLib = eNet == VX_Success;
  if (m_command.InitWithHandler(m_pCommandHandler) && m_discovery.Init() && m_command.StartListening())
    m_bInitialized = true;
  return m_bInitialized;
}

void CommunicationCentral::PreTerm() {
  m_bInitialized = false;
  // Term clears m_bNetworkReady, so PreTerm has to run first or the command channel would not be
  // closed here.
  if (m_bNetworkReady) m_command.Term();
}

void CommunicationCentral::Term() {
  if (m_bNetworkReady) {
    m_discovery.Term();
    Network::Term(m_bOwnsNetworkLib);
  }
  m_bNetworkReady = false;
  m_bSuspended = false;
}

void CommunicationCentral::Destroy() { VxDelete(VxMemID_Profiler, this); }

void CommunicationCentral::Reset() { VX::Comm::Reset(); }

VXRESULT CommunicationCentral::Process() {
  VX::Instrument::Scope scope(0x80000, nullptr);
  if (m_bSuspended) return VX_PartialSuccess;  // only Resume opens the channels again
  if (!m_bNetworkReady) TryInitChannels();
  if (!m_bInitialized) return VX_PartialSuccess;
  if (m_discovery.Process() != VX_Success) return VX_Fail;
  return m_command.Process() == VX_Success ? VX_Success : VX_Fail;
}

void CommunicationCentral::Suspend() {
  if (m_bSuspended) return;
  PreTerm();
  Term();
  // Set last because Term clears the flag.
  m_bSuspended = true;
}

bool CommunicationCentral::Resume() {
  if (!m_bSuspended) return false;
  const bool bResult = TryInitChannels();
  m_bSuspended = false;
  return bResult;
}

}  // namespace Comm
}  // namespace VX
