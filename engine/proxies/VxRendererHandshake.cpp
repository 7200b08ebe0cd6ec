// The handshake's reply apart from the other renderer commands: the discovery messages and the
// monitor bring serializer templates of the same names, so they live in separate units.
#include "comm/VxCommandDataSerializer.h"
#include "comm/VxDiscoveryMessages.h"
#include "proxies/VxRendererProxyConnected.h"

VX::Comm::IHandshakeResponder* g_pHandshakeResponder = nullptr;

bool WriteHandshakeReply(const char* in_pszToolName, CommandDataSerializer& io_reply) {
  DiscoveryResponse response;
  if (VX::Comm::IHandshakeResponder* pCentral = g_pHandshakeResponder) {
    pCentral->SetNetworkControllerName(in_pszToolName);
    pCentral->FillDiscoveryResponse(response);
  }
  VX::MessageSerializer s{VX::SwapPolicy(false)};
  if (!response.SerializeWithLength(s)) return false;
  VxInt32 written = 0;
  return io_reply.GetWriter().WriteBytes(s.GetWriter().Bytes(), (VxInt32)s.GetWriter().Count(), written);
}
