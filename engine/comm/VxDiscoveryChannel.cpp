/*
 * Turns one received datagram into at most one reply. Process receives from the socket, BuildReply
 * checks the bytes and serialises a response, and Process sends it to the sender's address but on
 * the port named in the request. FillDiscoveryResponse gathers the content from the connection
 * state, the stored names, the holder's command port and the current settings, so a reply shows
 * the values of that moment. Without an open socket Process succeeds and does nothing.
 */
#include "comm/VxDiscoveryChannel.h"

#include <cstring>

#include "base/VxPlatform.h"
#include "comm/VxComm.h"
#include "comm/VxCommunicationDefines.h"
#include "soundengine/VxSoundEngineGlobals.h"

VxInt32 DiscoveryMessage::PeekType(VX::MessageDeserializer in_d) {
  DiscoveryMessage header(Type_DiscoveryRequest);
  if (!header.Deserialize(in_d)) return -1;
  return header.m_eType;
}

namespace VX {
namespace Comm {

namespace {
constexpr const char* kUnknownController = "Unknown";

void CopyName(char* out_sz, VxUInt32 in_uSize, const char* in_psz) {
  // Clearing the whole buffer and copying at most in_uSize - 1 characters keeps the text
  // terminated: 16 bytes hold 15 characters. The source must not lie in the destination, since it
  // would be wiped before the copy.
  std::memset(out_sz, 0, in_uSize);
  if (in_psz) std::strncpy(out_sz, in_psz, in_uSize - 1);
}
}  // namespace

// The holder is only stored: the central passes itself while it is still being constructed, before
// its command channel exists, so nothing may be called on it here.
DiscoveryChannel::DiscoveryChannel(IChannelsHolder* in_pHolder)
    : m_eState(ResponseState_Available), m_pHolder(in_pHolder), m_bComputerNameQueried(false) {
  std::memset(m_szComputerName, 0, sizeof m_szComputerName);
  CopyName(m_szControllerName, kControllerNameSize, kUnknownController);
}

VxUInt16 DiscoveryChannel::GetRequestedPort() {
  const VxCommSettings* pSettings = VX::Comm::GetCurrentSettings();
  return pSettings ? pSettings->ports.uDiscoveryBroadcast : 0;
}

void DiscoveryChannel::SetComputerName(const char* in_pszName) {
  CopyName(m_szComputerName, kComputerNameSize, in_pszName);
  m_bComputerNameQueried = true;
}

bool DiscoveryChannel::Init() {
  const VxUInt16 port = GetRequestedPort();
  if (port == 0) return true;
  // A name set through SetComputerName, or found by an earlier Init, is kept when the socket is
  // opened again.
  if (!m_bComputerNameQueried) {
    if (!GetHostName(m_szComputerName, kComputerNameSize)) CopyName(m_szComputerName, kComputerNameSize, "Unnamed");
    m_bComputerNameQueried = true;
  }
  // Address reuse has to be set before the bind to affect it; a failure at any step closes the
  // socket.
  if (!m_socket.Create(GameSocket::Kind_Datagram) || !m_socket.ReuseAddress() || !m_socket.Bind(port)) {
    VXPLATFORM::OutputDebugMsgV(
        "VX::Comm -> DiscoveryChannel::Init() -> m_socket.Bind() failed, requested port == %d "
        "(VxCommSettings::ports.uDiscoveryBroadcast)\n",
        (int)port);
    m_socket.Close();
    return false;
  }
  return true;
}

void DiscoveryChannel::Term() { m_socket.Close(); }

void DiscoveryChannel::SetControllerName(const char* in_pszName) {
  CopyName(m_szControllerName, kControllerNameSize, in_pszName);
}

void DiscoveryChannel::SetResponseState(ResponseState in_eState) {
  m_eState = in_eState;
  if (in_eState == ResponseState_Available) SetControllerName(kUnknownController);
}

void DiscoveryChannel::FillDiscoveryResponse(DiscoveryResponse& out_response) const {
  out_response.m_usCommandPort = m_pHolder ? m_pHolder->GetPort() : 0;
  out_response.m_usReservedPort = 0;
  out_response.m_uProtocolVersion = CommunicationDefines::kProtocolVersion;
  out_response.m_eConsoleType = static_cast<VxInt32>(CommunicationDefines::g_eConsoleType);
  out_response.m_eResponseType = ConvertStateToResponseType(m_eState);
  // The response borrows these strings, so it must be serialised before a name or the settings
  // change.
  out_response.m_pszComputerName = m_szComputerName;
  out_response.m_pszCustomPlatformName = g_pszCustomPlatformName;
  out_response.m_pszControllerName = m_eState == ResponseState_Connected ? m_szControllerName : nullptr;
  const VxCommSettings* pSettings = VX::Comm::GetCurrentSettings();
  out_response.m_pszNetworkName = pSettings ? pSettings->szNetworkName : nullptr;
}

bool DiscoveryChannel::BuildReply(const VxUInt8* in_pDatagram, VxUInt32 in_uSize, MessageSerializer& io_out,
                                  VxUInt16& out_uReplyPort) {
  // Read as if the datagram filled a zeroed buffer: bytes it lacks read as zeros.
  VxUInt8 buffer[kDatagramSize];
  std::memset(buffer, 0, sizeof buffer);
  const VxUInt32 size = in_uSize < kDatagramSize ? in_uSize : kDatagramSize;
  if (in_pDatagram && size) std::memcpy(buffer, in_pDatagram, size);

  VX::MessageDeserializer reader(true);
  reader.Deserializing(buffer, static_cast<VxInt32>(size));
  const VxInt32 type = DiscoveryMessage::PeekType(reader);
  if (type != DiscoveryMessage::Type_DiscoveryRequest) {
    // Another game's response is not ours to answer; anything else is malformed.
    if (type != DiscoveryMessage::Type_DiscoveryResponse) ++m_uDropped;
    return false;
  }
  // The header takes eight bytes and the port two, so a nine-byte request ending in 0x5D is read
  // as ten and yields port 0x5D00 (23808), while an eight-byte one yields port 0 and is dropped.
  reader.Deserializing(buffer, static_cast<VxInt32>(size < 10 ? 10 : size));  // the port's bytes beyond it are zeros
  DiscoveryRequest request;
  if (!request.Deserialize(reader) || request.m_usDiscoveryResponsePort == 0) {
    ++m_uDropped;
    return false;
  }
  DiscoveryResponse response;
  FillDiscoveryResponse(response);
  if (!response.SerializeWithLength(io_out)) return false;
  out_uReplyPort = request.m_usDiscoveryResponsePort;
  return true;
}

VXRESULT DiscoveryChannel::Process() {
  if (!m_socket.IsValid()) return VX_Success;
  if (m_socket.PollRead(0) != 1) return VX_Success;
  VxUInt8 datagram[kDatagramSize];
  std::memset(datagram, 0, sizeof datagram);
  GameSocketAddr from;
  const int n = m_socket.RecvFrom(datagram, sizeof datagram, from);
  if (n < 0) return VX_Fail;
  MessageSerializer out(true);
  VxUInt16 port = 0;
  // An empty datagram (n of 0) comes through here too and is counted as dropped; on UDP a zero
  // count does not mean a closed peer.
  if (BuildReply(datagram, static_cast<VxUInt32>(n), out, port)) {
    GameSocketAddr to = from;
    to.uPort = port;
    m_socket.SendTo(out.Bytes(), static_cast<VxUInt32>(out.Count()), to);
  }
  return VX_Success;
}

}  // namespace Comm
}  // namespace VX
