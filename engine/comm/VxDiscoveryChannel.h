// DiscoveryChannel: answers the authoring tool's UDP broadcast ("who is there?") with this
// game's response (machine, application, whether a tool is connected, the command port). Served
// from the central's pump: one datagram per pass, zero-time-out polls, never blocking.
#pragma once

#include "base/VxResult.h"
#include "comm/VxChannelsHolder.h"
#include "comm/VxDiscoveryMessages.h"
#include "comm/VxGameSocket.h"

namespace VX {
namespace Comm {

class DiscoveryChannel {
 public:
  enum ResponseState { ResponseState_Available = 0, ResponseState_Connected = 1 };
  static constexpr VxUInt32 kComputerNameSize = 16;
  static constexpr VxUInt32 kControllerNameSize = 128;
  static constexpr VxUInt32 kDatagramSize = 512;

  explicit DiscoveryChannel(IChannelsHolder* in_pHolder);
  ~DiscoveryChannel() { Term(); }

  // Opens the UDP socket on the settings' discovery port; true without a socket when that port
  // is 0. False when the bind fails.
  bool Init();
  void Term();
  // Answers at most one pending request.
  VXRESULT Process();

  // Copies at most 127 characters; null clears the name.
  void SetControllerName(const char* in_pszName);
  ResponseState GetResponseState() const { return m_eState; }
  void SetResponseState(ResponseState in_eState);
  static VxInt32 ConvertStateToResponseType(ResponseState in_eState) {
    return in_eState == ResponseState_Connected ? DiscoveryResponse::ResponseType_Busy
                                                : DiscoveryResponse::ResponseType_Available;
  }
  void FillDiscoveryResponse(DiscoveryResponse& out_response) const;
  static VxUInt16 GetRequestedPort();

  // The reply to one received datagram, serialised big-endian into io_out, and the port it goes
  // to; false when the datagram gets no reply (short, not a request, reply port 0). Any host on
  // the network can send one: a malformed datagram (shorter than the header, of no known type, a
  // request without its reply port) is dropped and counted, never reported as a fault of ours.
  bool BuildReply(const VxUInt8* in_pDatagram, VxUInt32 in_uSize, MessageSerializer& io_out, VxUInt16& out_uReplyPort);
  // Malformed datagrams dropped since construction.
  VxUInt32 GetDroppedDatagrams() const { return m_uDropped; }

  const char* GetComputerName() const { return m_szComputerName; }
  // Overrides the machine name (tests; the name is otherwise asked of the system once).
  void SetComputerName(const char* in_pszName);
  bool IsSocketValid() const { return m_socket.IsValid(); }
  VxUInt16 GetSocketPort() const { return m_socket.GetPort(); }
  // Waits up to in_iTimeoutMs for a datagram (tests; the pump never waits).
  int PollForTest(int in_iTimeoutMs) const { return m_socket.PollRead(in_iTimeoutMs); }

 private:
  char m_szComputerName[kComputerNameSize];
  char m_szControllerName[kControllerNameSize];
  ResponseState m_eState;
  GameSocket m_socket;
  IChannelsHolder* m_pHolder;  // borrowed: the central
  bool m_bComputerNameQueried;
  VxUInt32 m_uDropped = 0;
};

}  // namespace Comm
}  // namespace VX
