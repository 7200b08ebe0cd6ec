// The connection and the engine's own proxy framework together, as the authoring tool meets
// them: a tool on loopback sends the handshake in one frame, the pump hands it to the framework,
// and the reply (the game's discovery response, filled by the running central with the tool's
// name) comes back as a command-reply item through the monitor proxy's subscription.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "comm/CommTestPeer.h"
#include "comm/VxComm.h"
#include "comm/VxCommCentral.h"
#include "monitor/VxMonitor.h"
#include "proxies/ProxyTestSupport.h"
#include "support/MonitorTestSupport.h"

using namespace vxtest;

namespace {

// The connection on loopback with the framework the engine creates for it.
class EngineConnection {
 public:
  EngineConnection() {
    VX::Comm::GameSocketAddr::SetBindAddress(VX::Comm::GameSocketAddr::kLoopback);
    VX::Comm::GetDefaultInitSettings(settings);
    settings.ports.uDiscoveryBroadcast = 0;
    settings.ports.uCommand = 0;
    std::strncpy(settings.szNetworkName, "Game", sizeof settings.szNetworkName - 1);
    result = VX::Comm::Init(settings);
  }
  ~EngineConnection() {
    VX::Comm::Term();
    VX::Comm::GameSocketAddr::SetBindAddress(VX::Comm::GameSocketAddr::kAny);
  }
  VxCommSettings settings;
  VXRESULT result = VX_Fail;
};

bool Contains(const Bytes& in_haystack, const Bytes& in_needle) {
  return std::search(in_haystack.begin(), in_haystack.end(), in_needle.begin(), in_needle.end()) != in_haystack.end();
}

}  // namespace

TEST(ProxyConnection, TheToolsHandshakeOverTheConnectionIsAnsweredWithTheGamesResponseNamingTheTool) {
  if (!VX::Comm::IsConnectionBuilt()) GTEST_SKIP() << "this build leaves the authoring connection out";
  MonitorScope monitor(4096, false);  // with its thread: it sends the replies
  ASSERT_EQ(VX_Success, monitor.Result());
  EngineConnection connection;
  ASSERT_EQ(VX_Success, connection.result);
  ASSERT_NE(nullptr, g_pCommCentral);

  TestTool tool;
  ASSERT_TRUE(tool.Connect(VX::Comm::GetCommandPort()));
  Message msg;
  msg.Add(Handshake("Authoring"));
  ASSERT_TRUE(tool.SendRaw(TestTool::Frame(msg.Get())));

  // The test pumps as the audio frame would, until the reply is on its way.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline && tool.Socket().PollRead(5) != 1)
    ASSERT_EQ(VX_Success, g_pCommCentral->Process());
  Bytes item;
  ASSERT_TRUE(tool.ReadFrame(item));

  // A command-reply item: its type, the reply's length, then the reply: one discovery response
  // in this processor's byte order, busy (a tool is connected) with the tool's name and the
  // game's network name.
  ASSERT_GE(item.size(), 12u);
  EXPECT_EQ(VxMonitorData::MonitorDataCommandReturn, item[0]);
  VxUInt32 uReply = 0, uResponse = 0;
  std::memcpy(&uReply, item.data() + 4, 4);
  ASSERT_EQ(item.size(), 8u + uReply);
  std::memcpy(&uResponse, item.data() + 8, 4);
  EXPECT_EQ(uReply, uResponse) << "the reply is the response alone, led by its own length";
  const Bytes tool_name = {10, 0, 0, 0, 'A', 'u', 't', 'h', 'o', 'r', 'i', 'n', 'g', 0};
  const Bytes game_name = {5, 0, 0, 0, 'G', 'a', 'm', 'e', 0};
  EXPECT_TRUE(Contains(item, tool_name));
  EXPECT_TRUE(Contains(item, game_name));
  EXPECT_TRUE(g_pCommCentral->IsPeerConnected());
}
