#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "comm/VxCommandRecords.h"
#include "comm/VxSocketFrameSource.h"
#include "support/HangWatchdog.h"
#include "support/ScopedMemoryMgr.h"

using VX::Comm::FrameReceiver;
using VX::Comm::GameSocket;
using VX::Comm::GameSocketAddr;

namespace {
struct HeaderRecorder : public VX::Comm::IFrameHandler {
  std::vector<VxUInt32> objectIDs;
  bool HandleFrame(const VxUInt8* p, VxUInt32 n) override {
    CommandDataSerializer s;
    s.Deserializing(p, n);
    ObjectProxyCommandData::CommandData rec;
    if (!s.Get(rec) || s.GetRemaining() != 0) return false;
    objectIDs.push_back(rec.m_objectID);
    return true;
  }
};
}  // namespace

// A tool on loopback sends framed records written by their own Serialize, in pieces; the game
// side accepts on a system-chosen port and dispatches each record once, then sees the tool leave.
TEST(VxCommandSocket, FramedRecordsFromALoopbackToolAreDispatchedOnce) {
  vxtest::ScopedMemoryMgr mm;
  vxtest::HangWatchdog watchdog("command socket over loopback", std::chrono::seconds(20));
  GameSocketAddr::SetBindAddress(GameSocketAddr::kLoopback);
  GameSocket server;
  ASSERT_TRUE(server.Create(GameSocket::Kind_Stream) && server.ReuseAddress() && server.Bind(0) && server.Listen(1));
  const VxUInt16 port = server.GetPort();
  ASSERT_NE(0, port);
  EXPECT_EQ(0, server.PollRead(0)) << "nobody is connecting yet";

  GameSocket tool;
  ASSERT_TRUE(tool.Create(GameSocket::Kind_Stream) && tool.Connect(GameSocketAddr{GameSocketAddr::kLoopback, port}));
  ASSERT_EQ(1, server.PollRead(5000));
  GameSocket peer;
  ASSERT_TRUE(server.Accept(peer));

  CommandDataSerializer out;
  for (VxUInt32 id : {1000u, 2000u, 3000u}) {
    CommandDataSerializer rec;
    ASSERT_TRUE(rec.Put(ObjectProxyCommandData::CommandData(24, id)));
    ASSERT_TRUE(out.Put(rec.GetWrittenBytes(), rec.GetWrittenSize()));  // the frame: length, then the record
  }
  ASSERT_EQ(36u, out.GetWrittenSize());
  // Cut inside the second frame's length, then the rest.
  ASSERT_EQ(14, tool.Send(out.GetWrittenBytes(), 14));
  FrameReceiver receiver;
  ASSERT_TRUE(receiver.Init());
  receiver.OnPeerConnected();
  VX::Comm::SocketFrameSource source(peer);
  HeaderRecorder handler;
  ASSERT_EQ(1, peer.PollRead(5000));
  ASSERT_TRUE(receiver.Receive(source, handler));
  EXPECT_EQ(std::vector<VxUInt32>{1000u}, handler.objectIDs);
  ASSERT_EQ(22, tool.Send(out.GetWrittenBytes() + 14, 22));
  while (handler.objectIDs.size() < 3) {
    ASSERT_EQ(1, peer.PollRead(5000));
    ASSERT_TRUE(receiver.Receive(source, handler));
  }
  EXPECT_EQ((std::vector<VxUInt32>{1000u, 2000u, 3000u}), handler.objectIDs);

  // The tool leaves: the next receive reports the peer gone; sends to it fail without a signal.
  tool.Close();
  ASSERT_NE(0, peer.PollRead(5000));
  EXPECT_FALSE(receiver.Receive(source, handler));
  const VxUInt8 byte = 0;
  int sent = 0;
  for (int i = 0; i < 100 && sent >= 0; ++i) sent = peer.Send(&byte, 1);
  EXPECT_EQ(-1, sent);
  GameSocketAddr::SetBindAddress(GameSocketAddr::kAny);
}
