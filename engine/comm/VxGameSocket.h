// The socket layer of the authoring connection: BSD sockets, IPv4, never blocking the caller
// beyond what it asks (polls take a time-out; the pump polls with zero). Writes to a peer that
// left fail instead of raising SIGPIPE (MSG_NOSIGNAL on Linux, SO_NOSIGPIPE on Apple systems).
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "memory/VxMemoryMgr.h"

namespace VX {
namespace Comm {

// An IPv4 address and port, host order.
struct GameSocketAddr {
  VxUInt32 uIPv4 = 0;
  VxUInt16 uPort = 0;

  // The one address the connection's listening sockets bind to: every interface unless the game
  // (the extension's project setting) or a test narrowed it, to loopback for a tool on the same
  // machine. Read when a socket binds: set it before the connection starts.
  static VxUInt32 GetBindAddress();
  static void SetBindAddress(VxUInt32 in_uIPv4);
  // A dotted IPv4 address ("0.0.0.0", "127.0.0.1") into out_uIPv4, host order; false (out
  // untouched) for anything else, null and empty text included.
  static bool ParseIPv4(const char* in_pszText, VxUInt32& out_uIPv4);
  static constexpr VxUInt32 kLoopback = 0x7F000001u;
  static constexpr VxUInt32 kAny = 0u;
};

class GameSocket {
 public:
  enum Kind { Kind_Datagram, Kind_Stream };
  GameSocket() {}
  ~GameSocket() { Close(); }
  GameSocket(const GameSocket&) = delete;
  GameSocket& operator=(const GameSocket&) = delete;

  bool Create(Kind in_eKind);
  bool IsValid() const { return m_fd >= 0; }
  void Close();
  // Shuts both directions down; the descriptor stays open. A send blocked on it in another
  // thread returns with a failure.
  void Shutdown();
  // Takes in_other's descriptor (closing this one's first); in_other is left invalid.
  void TakeFrom(GameSocket& io_other) {
    Close();
    m_fd = io_other.m_fd;
    io_other.m_fd = -1;
  }
  bool ReuseAddress();
  // Binds to GameSocketAddr::GetBindAddress on in_uPort (0: the system chooses).
  bool Bind(VxUInt16 in_uPort);
  // The bound local port, 0 when unknown.
  VxUInt16 GetPort() const;
  bool Listen(int in_iBacklog);
  // A pending connection into out_socket (false when none or on failure).
  bool Accept(GameSocket& out_socket, GameSocketAddr* out_pAddr = nullptr);
  bool Connect(const GameSocketAddr& in_addr);
  // 1 readable, 0 nothing within the time-out, -1 failure or hang-up without data.
  int PollRead(int in_iTimeoutMs) const;
  // Bytes received (0 = the peer closed), -1 on failure.
  int Recv(void* out_p, VxUInt32 in_uSize);
  int RecvFrom(void* out_p, VxUInt32 in_uSize, GameSocketAddr& out_from);
  // Bytes sent, -1 on failure; never raises SIGPIPE.
  int Send(const void* in_p, VxUInt32 in_uSize);
  int SendTo(const void* in_p, VxUInt32 in_uSize, const GameSocketAddr& in_to);

 private:
  int m_fd = -1;
};

// The network layer of this platform: nothing to start or stop, always ready.
class Network {
 public:
  // VX_Success: the connection owns (here: has nothing of) the system's network library.
  static VXRESULT Init(VxMemID /*in_memId*/, bool /*in_bInitSystemComms*/) { return VX_Success; }
  static void Term(bool /*in_bOwnsNetworkLib*/) {}
  static bool IsReady() { return true; }
};

// The machine's host name into out_sz (at most in_uSize - 1 characters); false when the system
// cannot tell it.
bool GetHostName(char* out_sz, VxUInt32 in_uSize);

}  // namespace Comm
}  // namespace VX
