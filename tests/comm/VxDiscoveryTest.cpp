#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "comm/VxComm.h"
#include "comm/VxDiscoveryChannel.h"
#include "support/HangWatchdog.h"
#include "support/ScopedMemoryMgr.h"

using VX::Comm::DiscoveryChannel;
using VX::Comm::GameSocket;
using VX::Comm::GameSocketAddr;
using vxtest::ScopedMemoryMgr;

namespace {

struct FixedPortHolder : public VX::Comm::IChannelsHolder {
  VxUInt16 port = 50000;
  void PeerConnected() override {}
  void PeerDisconnected() override {}
  VxUInt16 GetPort() const override { return port; }
};

// The current settings as a start-up would leave them, without starting anything.
struct CommSettingsScope {
  explicit CommSettingsScope(VxUInt16 in_uDiscovery, const char* in_pszName = "Game") {
    VxCommSettings& current = const_cast<VxCommSettings&>(*VX::Comm::GetCurrentSettings());
    m_saved = current;
    VX::Comm::GetDefaultInitSettings(current);
    current.ports.uDiscoveryBroadcast = in_uDiscovery;
    std::strncpy(current.szNetworkName, in_pszName, sizeof current.szNetworkName - 1);
  }
  ~CommSettingsScope() { const_cast<VxCommSettings&>(*VX::Comm::GetCurrentSettings()) = m_saved; }
  VxCommSettings m_saved;
};

std::vector<VxUInt8> Reply(DiscoveryChannel& in_channel, const std::vector<VxUInt8>& in_datagram,
                           VxUInt16* out_pPort = nullptr) {
  VX::MessageSerializer out(true);
  VxUInt16 port = 0;
  if (!in_channel.BuildReply(in_datagram.data(), (VxUInt32)in_datagram.size(), out, port)) return {};
  if (out_pPort) *out_pPort = port;
  return std::vector<VxUInt8>(out.Bytes(), out.Bytes() + out.Count());
}

const std::vector<VxUInt8> kRequest = {0, 0, 0, 0x0A, 0, 0, 0, 0, 0x5D, 0xD8};

}  // namespace

TEST(VxDiscovery, TheResponseOfAnAvailableGameByteForByte) {
  ScopedMemoryMgr mm;
  CommSettingsScope settings(24024);
  FixedPortHolder holder;
  DiscoveryChannel channel(&holder);
  channel.SetComputerName("dev");

  VxUInt16 port = 0;
  const std::vector<VxUInt8> reply = Reply(channel, kRequest, &port);
  EXPECT_EQ(24024, port);
  const std::vector<VxUInt8> expected = {
      0, 0, 0, 0x32,                  // length 50
      0, 0, 0, 1,                     // response
      0x20, 0x23, 0x10, 0x06,         // protocol version
      0, 0, 0, 9,                     // platform code
      0, 0, 0, 4, 'd', 'e', 'v', 0,   // machine
      0, 0, 0, 0,                     // no custom platform name
      0, 0, 0, 1,                     // available
      0, 0, 0, 0,                     // no controller
      0xC3, 0x50,                     // command port 50000
      0, 0,                           // reserved
      0, 0, 0, 5, 'G', 'a', 'm', 'e', 0,
      0x40};
  EXPECT_EQ(expected, reply);

  // Busy: type 0 and the controller's name with its length; after a disconnection "available"
  // again and the name forgotten.
  channel.SetResponseState(DiscoveryChannel::ResponseState_Connected);
  channel.SetControllerName("tool-pc");
  const std::vector<VxUInt8> busy = Reply(channel, kRequest);
  ASSERT_EQ(50u + 8u, busy.size());
  EXPECT_EQ(0x3A, busy[3]);
  EXPECT_EQ((std::vector<VxUInt8>{0, 0, 0, 0, 0, 0, 0, 8, 't', 'o', 'o', 'l', '-', 'p', 'c', 0}),
            std::vector<VxUInt8>(busy.begin() + 28, busy.begin() + 44));
  channel.SetResponseState(DiscoveryChannel::ResponseState_Available);
  EXPECT_EQ(expected, Reply(channel, kRequest));
}

TEST(VxDiscovery, DatagramsThatAreNotAnsweredGetNothing) {
  ScopedMemoryMgr mm;
  CommSettingsScope settings(24024);
  FixedPortHolder holder;
  DiscoveryChannel channel(&holder);
  channel.SetComputerName("dev");
  // Any host can send these: none may reach an assertion (the test's hook fails on one); the
  // malformed ones are counted, another game's response is merely not ours.
  struct Case {
    const char* name;
    std::vector<VxUInt8> datagram;
    VxUInt32 dropped;
  } cases[] = {
      {"7 bytes", {0, 0, 0, 0x0A, 0, 0, 0}, 1},
      {"a response", {0, 0, 0, 0x0A, 0, 0, 0, 1, 0x5D, 0xD8}, 0},
      {"an unknown type", {0, 0, 0, 0x0A, 0, 0, 0, 2, 0x5D, 0xD8}, 1},
      {"no port bytes", {0, 0, 0, 0x08, 0, 0, 0, 0}, 1},
      {"reply port 0", {0, 0, 0, 0x0A, 0, 0, 0, 0, 0, 0}, 1},
      {"empty", {}, 1},
  };
  for (const Case& c : cases) {
    const VxUInt32 before = channel.GetDroppedDatagrams();
    EXPECT_TRUE(Reply(channel, c.datagram).empty()) << c.name;
    EXPECT_EQ(c.dropped, channel.GetDroppedDatagrams() - before) << c.name;
  }
  // A request longer than the buffer is cut, not refused; the length field is not compared.
  std::vector<VxUInt8> longRequest(kRequest);
  longRequest.resize(2000, 0xAB);
  const VxUInt32 before = channel.GetDroppedDatagrams();
  EXPECT_FALSE(Reply(channel, longRequest).empty());
  EXPECT_EQ(before, channel.GetDroppedDatagrams());
}

TEST(VxDiscovery, AnswersARequestOverLoopbackAndOpensNoSocketWithPortZero) {
  ScopedMemoryMgr mm;
  vxtest::HangWatchdog watchdog("discovery over loopback", std::chrono::seconds(20));
  GameSocketAddr::SetBindAddress(GameSocketAddr::kLoopback);
  {
    CommSettingsScope off(0);
    DiscoveryChannel channel(nullptr);
    EXPECT_TRUE(channel.Init());
    EXPECT_FALSE(channel.IsSocketValid());
    EXPECT_EQ(VX_Success, channel.Process());
  }

  // The tool's side: a socket for the reply, and a free port for the game's discovery socket.
  GameSocket tool;
  ASSERT_TRUE(tool.Create(GameSocket::Kind_Datagram) && tool.Bind(0));
  const VxUInt16 toolPort = tool.GetPort();
  VxUInt16 gamePort = 0;
  {
    GameSocket probe;
    ASSERT_TRUE(probe.Create(GameSocket::Kind_Datagram) && probe.Bind(0));
    gamePort = probe.GetPort();
  }
  CommSettingsScope settings(gamePort, "Loop");
  FixedPortHolder holder;
  holder.port = 4321;
  DiscoveryChannel channel(&holder);
  ASSERT_TRUE(channel.Init());
  ASSERT_EQ(gamePort, channel.GetSocketPort());
  EXPECT_EQ(VX_Success, channel.Process());  // nothing pending: returns at once

  // Malformed datagrams from the network are dropped and counted, one per pump, and get nothing.
  const VxUInt8 noPort[10] = {0, 0, 0, 0x0A, 0, 0, 0, 0, 0, 0};
  for (VxUInt32 size : {10u, 0u}) {
    ASSERT_EQ((int)size, tool.SendTo(noPort, size, GameSocketAddr{GameSocketAddr::kLoopback, gamePort}));
    ASSERT_EQ(1, channel.PollForTest(2000));
    EXPECT_EQ(VX_Success, channel.Process());
  }
  EXPECT_EQ(2u, channel.GetDroppedDatagrams());
  EXPECT_EQ(0, tool.PollRead(0));

  const VxUInt8 request[10] = {0, 0, 0, 0x0A, 0, 0, 0, 0, (VxUInt8)(toolPort >> 8), (VxUInt8)toolPort};
  ASSERT_EQ(10, tool.SendTo(request, sizeof request, GameSocketAddr{GameSocketAddr::kLoopback, gamePort}));
  ASSERT_EQ(1, channel.PollForTest(2000));
  EXPECT_EQ(VX_Success, channel.Process());

  ASSERT_EQ(1, tool.PollRead(2000));
  VxUInt8 reply[512];
  GameSocketAddr from;
  const int n = tool.RecvFrom(reply, sizeof reply, from);
  ASSERT_GT(n, 8);
  EXPECT_EQ((VxUInt32)n, (VxUInt32)reply[0] << 24 | (VxUInt32)reply[1] << 16 | (VxUInt32)reply[2] << 8 | reply[3]);
  EXPECT_EQ(1, reply[7]);
  EXPECT_EQ(gamePort, from.uPort);
  // The command port sits after the strings: find it from the end (network name "Loop", last byte).
  EXPECT_EQ(0x40, reply[n - 1]);
  EXPECT_EQ(0, std::memcmp(reply + n - 14, "\x10\xE1\x00\x00\x00\x00\x00\x05Loop", 13));
  GameSocketAddr::SetBindAddress(GameSocketAddr::kAny);
}
