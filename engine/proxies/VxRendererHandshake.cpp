// The handshake's reply: the discovery response, written in this processor's byte order.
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
  VX::MessageSerializer s(false);
  if (!response.SerializeWithLength(s)) return false;
  VxInt32 written = 0;
  return io_reply.GetWriter().WriteBytes(s.Bytes(), (VxInt32)s.Count(), written);
}
