// The address the connection binds to and its parsing: apart from the sockets, so that the game's
// start-up can set it in every build while a build without the connection links no socket call.
#include <arpa/inet.h>

#include <atomic>

#include "comm/VxGameSocket.h"

namespace VX {
namespace Comm {

namespace {
std::atomic<VxUInt32> s_bindAddress{GameSocketAddr::kAny};
}  // namespace

VxUInt32 GameSocketAddr::GetBindAddress() { return s_bindAddress.load(std::memory_order_relaxed); }
void GameSocketAddr::SetBindAddress(VxUInt32 in_uIPv4) { s_bindAddress.store(in_uIPv4, std::memory_order_relaxed); }

bool GameSocketAddr::ParseIPv4(const char* in_pszText, VxUInt32& out_uIPv4) {
  in_addr a;
  if (!in_pszText || ::inet_pton(AF_INET, in_pszText, &a) != 1) return false;
  out_uIPv4 = ntohl(a.s_addr);
  return true;
}

}  // namespace Comm
}  // namespace VX
