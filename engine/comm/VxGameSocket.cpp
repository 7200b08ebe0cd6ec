/*
 * Wraps one descriptor in plain calls that turn system errors into false, 0 or -1. A listening
 * socket goes through Create, ReuseAddress, Bind and Listen, then PollRead and Accept; a datagram
 * socket stops at Bind and uses RecvFrom and SendTo. Callers see addresses and ports in host
 * order, converted at the system call. Descriptors stay in blocking mode, so a caller that must
 * not wait polls before it accepts or receives.
 */
#include "comm/VxGameSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace VX {
namespace Comm {

namespace {
#if defined(MSG_NOSIGNAL)
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;  // SO_NOSIGPIPE is set on the socket instead
#endif

// Host order in, network order out: 0x7F000001 with port 80 is stored as the bytes 7F 00 00 01 and
// 00 50.
sockaddr_in ToSockAddr(VxUInt32 in_uIPv4, VxUInt16 in_uPort) {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(in_uIPv4);
  sa.sin_port = htons(in_uPort);
  return sa;
}
}  // namespace

bool GameSocket::Create(Kind in_eKind) {
  Close();
  m_fd = in_eKind == Kind_Datagram ? ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP) : ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
#if defined(SO_NOSIGPIPE)
  if (m_fd >= 0) {
    int one = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
  }
#endif
  return m_fd >= 0;
}

void GameSocket::Close() {
  // Descriptor 0 is valid, so -1 marks an empty socket; resetting it keeps a second Close from
  // closing a number the system has since reused.
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

void GameSocket::Shutdown() {
  if (m_fd >= 0) ::shutdown(m_fd, SHUT_RDWR);
}

bool GameSocket::ReuseAddress() {
  int one = 1;
  return m_fd >= 0 && ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0;
}

bool GameSocket::Bind(VxUInt16 in_uPort) {
  const sockaddr_in sa = ToSockAddr(GameSocketAddr::GetBindAddress(), in_uPort);
  return m_fd >= 0 && ::bind(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
}

// After a bind to port 0 this is how the port chosen by the system is learnt.
VxUInt16 GameSocket::GetPort() const {
  sockaddr_in sa;
  socklen_t len = sizeof sa;
  if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

bool GameSocket::Listen(int in_iBacklog) { return m_fd >= 0 && ::listen(m_fd, in_iBacklog) == 0; }

bool GameSocket::Accept(GameSocket& out_socket, GameSocketAddr* out_pAddr) {
  sockaddr_in sa;
  socklen_t len = sizeof sa;
  const int fd = m_fd >= 0 ? ::accept(m_fd, reinterpret_cast<sockaddr*>(&sa), &len) : -1;
  if (fd < 0) return false;
  // Replaced only once accept has succeeded, so a failed call leaves out_socket as it was.
  out_socket.Close();
  out_socket.m_fd = fd;
#if defined(SO_NOSIGPIPE)
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
  if (out_pAddr) {
    out_pAddr->uIPv4 = ntohl(sa.sin_addr.s_addr);
    out_pAddr->uPort = ntohs(sa.sin_port);
  }
  return true;
}

bool GameSocket::Connect(const GameSocketAddr& in_addr) {
  const sockaddr_in sa = ToSockAddr(in_addr.uIPv4, in_addr.uPort);
  return m_fd >= 0 && ::connect(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
}

int GameSocket::PollRead(int in_iTimeoutMs) const {
  if (m_fd < 0) return -1;
  pollfd p;
  p.fd = m_fd;
  p.events = POLLIN;
  p.revents = 0;
  const int n = ::poll(&p, 1, in_iTimeoutMs);
  if (n < 0) return -1;
  if (n == 0) return 0;
  // Data is tested before the error bits: POLLIN with POLLHUP gives 1, so the last bytes can still
  // be read, while POLLHUP alone gives -1.
  if (p.revents & POLLIN) return 1;
  return (p.revents & (POLLERR | POLLHUP | POLLNVAL)) ? -1 : 0;
}

int GameSocket::Recv(void* out_p, VxUInt32 in_uSize) {
  if (m_fd < 0) return -1;
  const ssize_t n = ::recv(m_fd, out_p, in_uSize, 0);
  return n < 0 ? -1 : static_cast<int>(n);
}

int GameSocket::RecvFrom(void* out_p, VxUInt32 in_uSize, GameSocketAddr& out_from) {
  if (m_fd < 0) return -1;
  sockaddr_in sa;
  socklen_t len = sizeof sa;
  // A datagram larger than in_uSize is cut to it and the rest is lost.
  const ssize_t n = ::recvfrom(m_fd, out_p, in_uSize, 0, reinterpret_cast<sockaddr*>(&sa), &len);
  if (n < 0) return -1;
  out_from.uIPv4 = ntohl(sa.sin_addr.s_addr);
  out_from.uPort = ntohs(sa.sin_port);
  return static_cast<int>(n);
}

int GameSocket::Send(const void* in_p, VxUInt32 in_uSize) {
  if (m_fd < 0) return -1;
  // A stream may take fewer bytes than asked, so the caller has to send the rest.
  const ssize_t n = ::send(m_fd, in_p, in_uSize, kSendFlags);
  return n < 0 ? -1 : static_cast<int>(n);
}

int GameSocket::SendTo(const void* in_p, VxUInt32 in_uSize, const GameSocketAddr& in_to) {
  if (m_fd < 0) return -1;
  const sockaddr_in sa = ToSockAddr(in_to.uIPv4, in_to.uPort);
  const ssize_t n = ::sendto(m_fd, in_p, in_uSize, kSendFlags, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  return n < 0 ? -1 : static_cast<int>(n);
}

bool GetHostName(char* out_sz, VxUInt32 in_uSize) {
  if (!out_sz || in_uSize == 0) return false;
  char buf[256];
  if (::gethostname(buf, sizeof buf) != 0) return false;
  // gethostname need not terminate a name it had to cut, so the last byte is forced to zero.
  buf[sizeof buf - 1] = 0;
  std::strncpy(out_sz, buf, in_uSize - 1);
  out_sz[in_uSize - 1] = 0;
  return out_sz[0] != 0;
}

}  // namespace Comm
}  // namespace VX
