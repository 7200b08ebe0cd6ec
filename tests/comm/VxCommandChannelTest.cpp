#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "CommTestPeer.h"
#include "comm/VxCommandRecords.h"
#include "comm/VxCommunicationCentral.h"
#include "monitor/VxMonitor.h"
#include "support/HangWatchdog.h"
#include "support/MonitorTestSupport.h"

using namespace vxtest;
using VX::Comm::CommunicationCentral;

namespace {

CommunicationCentral* Central() { return static_cast<CommunicationCentral*>(g_pCommCentral); }

// Pumps until in_done holds, at most about in_iMs; the frame would pump once a pass.
template <class F>
bool PumpUntil(const CommScope& in_scope, F in_done, int in_iMs = 5000) {
  for (int i = 0; i < in_iMs; ++i) {
    EXPECT_EQ(VX_Success, in_scope.Pump());
    if (in_done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

Bytes Payload(size_t in_uSize, VxUInt8 in_uFirst) {
  Bytes b(in_uSize);
  for (size_t i = 0; i < in_uSize; ++i) b[i] = (VxUInt8)(in_uFirst + i);
  return b;
}

Bytes Concat(std::initializer_list<Bytes> in_parts) {
  Bytes out;
  for (const Bytes& p : in_parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class CommandChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!VX::Comm::IsConnectionBuilt()) GTEST_SKIP() << "built without the authoring connection";
    m_scope.reset(new CommScope(FreeUdpPort()));
    ASSERT_EQ(VX_Success, m_scope->result);
    m_port = VX::Comm::GetCommandPort();
    ASSERT_NE(0, m_port) << "port 0 asks the system for one";
  }
  void TearDown() override { m_scope.reset(); }
  // Connects a tool and pumps until the game accepted it.
  void ConnectTool(TestTool& io_tool) {
    ASSERT_TRUE(io_tool.Connect(m_port));
    ASSERT_TRUE(PumpUntil(*m_scope, [] { return g_pCommCentral->IsPeerConnected(); }));
  }
  size_t Received() { return m_scope->Framework()->Payloads().size(); }

  ScopedMemoryMgr m_mm;
  HangWatchdog m_watchdog{"command channel over loopback", std::chrono::seconds(60)};
  std::unique_ptr<CommScope> m_scope;
  VxUInt16 m_port = 0;
};

}  // namespace

// However the stream cuts frames, each is dispatched once, whole and in order: two in one
// segment, one split inside its length, an empty one.
TEST_F(CommandChannel, FramesAreDispatchedOnceHoweverTheStreamCutsThem) {
  TestTool tool;
  ConnectTool(tool);
  const Bytes a = Payload(8, 1), b = Payload(3, 0x20), c = Payload(300, 0x40);
  const Bytes stream = Concat({TestTool::Frame(a), TestTool::Frame(b), TestTool::Frame({}), TestTool::Frame(c)});
  ASSERT_EQ((Bytes{8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}), Bytes(stream.begin(), stream.begin() + 12));
  struct Cut {
    const char* name;
    size_t at;  // the first send ends here
    size_t dispatchedAfterFirst;
  } cuts[] = {
      {"all in one segment", stream.size(), 4},
      {"inside the second frame's length", 14, 1},
      {"right after the empty frame's length", 12 + 7 + 4, 3},
      {"inside the last payload", stream.size() - 100, 3},
  };
  size_t expected = 0;
  for (const Cut& cut : cuts) {
    ASSERT_TRUE(tool.SendRaw(Bytes(stream.begin(), stream.begin() + cut.at)));
    expected += cut.dispatchedAfterFirst;
    ASSERT_TRUE(PumpUntil(*m_scope, [&] { return Received() == expected; })) << cut.name;
    for (int i = 0; i < 20; ++i) m_scope->Pump();  // nothing more arrives from the first part
    EXPECT_EQ(expected, Received()) << cut.name;
    ASSERT_TRUE(tool.SendRaw(Bytes(stream.begin() + cut.at, stream.end())));
    expected += 4 - cut.dispatchedAfterFirst;
    ASSERT_TRUE(PumpUntil(*m_scope, [&] { return Received() == expected; })) << cut.name;
  }
  const std::vector<Bytes> got = m_scope->Framework()->Payloads();
  ASSERT_EQ(16u, got.size());
  for (size_t i = 0; i < got.size(); i += 4) {
    EXPECT_EQ(a, got[i]);
    EXPECT_EQ(b, got[i + 1]);
    EXPECT_EQ(Bytes(), got[i + 2]);
    EXPECT_EQ(c, got[i + 3]);
  }
}

// The receive buffer: a first frame larger than it is a broken peer; after one good frame the
// buffer grows to the frame; a length above the cap drops even a peer that behaved.
TEST_F(CommandChannel, LargeFramesGrowTheBufferOnlyAfterAGoodOne) {
  const Bytes big = Payload(20000, 7);
  {
    TestTool tool;
    ConnectTool(tool);
    ASSERT_TRUE(tool.SendRaw(TestTool::Frame(big)));
    EXPECT_TRUE(PumpUntil(*m_scope, [] { return !g_pCommCentral->IsPeerConnected(); }));
    EXPECT_TRUE(tool.SeesClose());
    EXPECT_EQ(0u, Received());
    EXPECT_EQ(1, m_scope->Framework()->iDisconnects.load());
  }
  {
    TestTool tool;
    ConnectTool(tool);
    ASSERT_TRUE(tool.SendRaw(Concat({TestTool::Frame(Payload(4, 1)), TestTool::Frame(big)})));
    ASSERT_TRUE(PumpUntil(*m_scope, [&] { return Received() == 2; }));
    EXPECT_EQ(big, m_scope->Framework()->Payloads()[1]);
    EXPECT_EQ(20004u, Central()->GetCommandChannel().GetReceiveBufferSize());
    EXPECT_TRUE(g_pCommCentral->IsPeerConnected());
    // 64 MiB + 1 announced: dropped without waiting for (or allocating) the bytes.
    ASSERT_TRUE(tool.SendRaw({1, 0, 0, 4, 0}));
    EXPECT_TRUE(PumpUntil(*m_scope, [] { return !g_pCommCentral->IsPeerConnected(); }));
    EXPECT_TRUE(tool.SeesClose());
    EXPECT_EQ(20004u, Central()->GetCommandChannel().GetReceiveBufferSize()) << "the buffer never shrinks";
  }
}

// One tool at a time: a second one waits in the backlog, unanswered, until the first leaves;
// discovery answers busy meanwhile and available again after; the framework hears of the leave.
TEST_F(CommandChannel, ASecondToolWaitsUntilTheFirstLeaves) {
  DiscoveryProbe probe;
  const VxUInt16 discoveryPort = VX::Comm::GetCurrentSettings()->ports.uDiscoveryBroadcast;
  auto ask = [&] {
    EXPECT_TRUE(probe.Ask(discoveryPort));
    Bytes response;
    for (int i = 0; i < 5000 && response.empty(); ++i) {
      m_scope->Pump();
      response = probe.Response(1);
    }
    return response;
  };
  Bytes available = ask();
  ASSERT_GT(available.size(), 30u);
  EXPECT_EQ(1, ResponseTypeOf(available));
  // From the end: last byte, "Game" and its zero, the name's length, the reserved port, the port.
  EXPECT_EQ(m_port, (VxUInt16)(available[available.size() - 14] << 8 | available[available.size() - 13]));

  TestTool first, second;
  ConnectTool(first);
  g_pCommCentral->SetNetworkControllerName("tool-pc");
  const Bytes busy = ask();
  EXPECT_EQ(0, ResponseTypeOf(busy));
  EXPECT_NE(busy.end(), std::search(busy.begin(), busy.end(), std::begin("tool-pc"), std::end("tool-pc")));

  ASSERT_TRUE(second.Connect(m_port)) << "the backlog holds it";
  ASSERT_TRUE(second.SendRaw(TestTool::Frame({2})));
  ASSERT_TRUE(first.SendRaw(TestTool::Frame({1})));
  ASSERT_TRUE(PumpUntil(*m_scope, [&] { return Received() == 1; }));
  for (int i = 0; i < 50; ++i) m_scope->Pump();
  EXPECT_EQ((std::vector<Bytes>{{1}}), m_scope->Framework()->Payloads()) << "the second tool is not served yet";

  first.Close();
  ASSERT_TRUE(PumpUntil(*m_scope, [&] { return Received() == 2; })) << "the second is accepted once the first left";
  EXPECT_EQ((Bytes{2}), m_scope->Framework()->Payloads()[1]);
  EXPECT_EQ(1, m_scope->Framework()->iDisconnects.load());
  second.Close();
  ASSERT_TRUE(PumpUntil(*m_scope, [] { return !g_pCommCentral->IsPeerConnected(); }));
  const Bytes again = ask();
  EXPECT_EQ(1, ResponseTypeOf(again));
  EXPECT_EQ(available, again) << "available, the controller name forgotten";
}

// A refused payload drops the peer; the next tool's payloads are taken again.
TEST_F(CommandChannel, ARefusedPayloadDropsThePeerAndTheNextToolIsServed) {
  {
    TestTool tool;
    ConnectTool(tool);
    ASSERT_TRUE(tool.SendRaw(Concat({TestTool::Frame({0xFF, 1}), TestTool::Frame({3})})));
    EXPECT_TRUE(PumpUntil(*m_scope, [] { return !g_pCommCentral->IsPeerConnected(); }));
    EXPECT_TRUE(tool.SeesClose());
    EXPECT_EQ(1u, Received()) << "nothing after the refused payload runs";
  }
  TestTool tool;
  ConnectTool(tool);
  ASSERT_TRUE(tool.SendRaw(TestTool::Frame({4})));
  ASSERT_TRUE(PumpUntil(*m_scope, [&] { return Received() == 2; }));
}

// Outgoing: a direct send is one frame (sending what was batched before it, in order); batched
// frames leave together at the flush; without a peer nothing is kept.
TEST_F(CommandChannel, OutgoingFramesDirectAndBatched) {
  VX::Comm::INotificationChannel* channel = g_pCommCentral->GetNotificationChannel();
  VX::Comm::CommandChannel& command = Central()->GetCommandChannel();
  const Bytes eight = Payload(8, 0xA0);
  channel->SendNotification(eight.data(), 8, true);
  EXPECT_EQ(0, command.GetAccumulatedSize()) << "no peer: not even batched";
  channel->SendAccumulatedData();

  TestTool tool;
  ConnectTool(tool);
  channel->SendNotification(eight.data(), 8, false);
  EXPECT_EQ(Concat({{8, 0, 0, 0}, eight}), tool.Read(12));

  channel->SendNotification(eight.data(), 3, true);
  channel->SendNotification(eight.data() + 3, 5, true);
  EXPECT_EQ(16, command.GetAccumulatedSize());
  EXPECT_EQ(Bytes(), tool.Read(1, 50)) << "batched frames wait for the flush";
  channel->SendNotification(eight.data(), 1, false);  // a direct send takes the batch along first
  EXPECT_EQ(Concat({{3, 0, 0, 0}, Payload(3, 0xA0), {5, 0, 0, 0}, Payload(5, 0xA3), {1, 0, 0, 0, 0xA0}}),
            tool.Read(21));
  EXPECT_EQ(0, command.GetAccumulatedSize());

  channel->SendNotification(eight.data(), 8, true);
  tool.Close();
  ASSERT_TRUE(PumpUntil(*m_scope, [] { return !g_pCommCentral->IsPeerConnected(); }));
  channel->SendAccumulatedData();
  EXPECT_EQ(0, command.GetAccumulatedSize()) << "the peer is gone: the batch is dropped";
}

// The whole road of a command: the tool's framed record reaches the framework, whose reply is
// posted as a command-reply monitor item; the monitor's thread sends it back on the channel.
TEST_F(CommandChannel, AReplyComesBackAsACommandReplyItem) {
  vxtest::MonitorScope monitor(4096, false);  // with its thread
  ASSERT_EQ(VX_Success, monitor.Result());
  ReplySink sink(g_pCommCentral->GetNotificationChannel());
  monitor->Register(&sink, (VxUInt64)1 << VxMonitorData::MonitorDataCommandReturn);

  TestTool tool;
  ConnectTool(tool);
  CommandDataSerializer record;
  ASSERT_TRUE(record.Put(ObjectProxyCommandData::CommandData(24, 1000)));
  const Bytes payload(record.GetWrittenBytes(), record.GetWrittenBytes() + record.GetWrittenSize());
  m_scope->Framework()->reply = {0x11, 0x22, 0x33};
  ASSERT_TRUE(tool.SendRaw(TestTool::Frame(payload)));
  ASSERT_TRUE(PumpUntil(*m_scope, [&] { return Received() == 1; }));
  EXPECT_EQ((Bytes{5, 0, 0x18, 0, 0xE8, 3, 0, 0}), m_scope->Framework()->Payloads()[0]);

  Bytes reply;
  ASSERT_TRUE(tool.ReadFrame(reply));
  EXPECT_EQ((Bytes{58, 0, 0, 0, 3, 0, 0, 0, 0x11, 0x22, 0x33}), reply);
  monitor->Unregister(&sink);
}

// Replies belong to the connection that asked. A tool leaves while its reply is still queued in
// the monitor (no monitor thread here: the test dispatches); the next tool, served by a sink that
// stayed subscribed all along, gets its own reply only.
TEST_F(CommandChannel, AToolThatLeftTakesItsQueuedRepliesWithIt) {
  vxtest::MonitorScope monitor(4096, true);  // no thread: items wait until dispatched
  ASSERT_EQ(VX_Success, monitor.Result());
  ReplySink sink(g_pCommCentral->GetNotificationChannel());
  monitor->Register(&sink, (VxUInt64)1 << VxMonitorData::MonitorDataCommandReturn);
  m_scope->Framework()->bEcho = true;
  {
    TestTool first;
    ConnectTool(first);
    ASSERT_TRUE(first.SendRaw(TestTool::Frame({0xA1})));
    ASSERT_TRUE(PumpUntil(*m_scope, [&] { return Received() == 1; }));
    ASSERT_FALSE(monitor->IsQueueEmpty()) << "the reply waits in the monitor";
    first.Close();
    ASSERT_TRUE(PumpUntil(*m_scope, [] { return !g_pCommCentral->IsPeerConnected(); }));
  }
  TestTool second;
  ConnectTool(second);
  ASSERT_TRUE(second.SendRaw(TestTool::Frame({0xB2})));
  ASSERT_TRUE(PumpUntil(*m_scope, [&] { return Received() == 2; }));
  monitor->DispatchNotification();
  Bytes reply;
  ASSERT_TRUE(second.ReadFrame(reply));
  EXPECT_EQ((Bytes{58, 0, 0, 0, 1, 0, 0, 0, 0xB2}), reply) << "the first reply read is this tool's own";
  monitor->Unregister(&sink);
}
