// The pump (accepting, receiving, dropping peers) against the monitor's thread sending replies
// on the same channel. Run under TSan with the concurrency label.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "CommTestPeer.h"
#include "support/HangWatchdog.h"
#include "support/MonitorTestSupport.h"

using namespace vxtest;

namespace {
Bytes Command(int in_iRound, int in_i) { return {(VxUInt8)in_iRound, (VxUInt8)in_i, (VxUInt8)(in_i >> 8), 0x5A}; }
}  // namespace

// Rounds of a tool that sends commands and leaves while their replies are still being sent,
// then a last tool that reads every reply back: each tool gets its own replies only, each whole
// and in order.
TEST(VxCommandChannelConcurrency, ThePumpAndTheMonitorThreadsRepliesShareTheChannel) {
  ScopedMemoryMgr mm;
  if (!VX::Comm::IsConnectionBuilt()) GTEST_SKIP() << "built without the authoring connection";
  HangWatchdog watchdog("pump against monitor sends", std::chrono::seconds(120));
  CommScope scope;
  ASSERT_EQ(VX_Success, scope.result);
  scope.Framework()->bEcho = true;
  MonitorScope monitor(1 << 16, false);
  ASSERT_EQ(VX_Success, monitor.Result());
  ReplySink sink(g_pCommCentral->GetNotificationChannel());
  monitor->Register(&sink, (VxUInt64)1 << VxMonitorData::MonitorDataCommandReturn);

  const VxUInt16 port = VX::Comm::GetCommandPort();
  constexpr int kRounds = 60;
  constexpr int kCommands = 200;
  std::atomic<bool> bToolDone{false};
  std::atomic<int> iIntactRounds{0};
  Bytes badReply;  // the first reply that was not whole (written by the tool's thread)
  std::thread tool([&] {
    for (int round = 0; round <= kRounds; ++round) {
      TestTool t;
      if (!t.Connect(port)) break;
      Bytes stream;
      for (int i = 0; i < kCommands; ++i) {
        const Bytes f = TestTool::Frame(Command(round, i));
        stream.insert(stream.end(), f.begin(), f.end());
      }
      if (!t.SendRaw(stream)) break;
      // Early rounds leave after a few replies; the last one reads all of its own. Replies the
      // game had still queued for an earlier tool when it left never reach this one (the sink
      // here stays subscribed across tools, so only the channel can keep them apart): every
      // reply is whole, this tool's, and in order.
      const int toRead = round < kRounds ? (round % 12) * 7 : kCommands;
      bool bIntact = true;
      for (int own = 0; own < toRead && bIntact; ++own) {
        Bytes reply;
        bIntact = t.ReadFrame(reply, 10000) && reply.size() == 12 && reply[0] == 58 && reply[4] == 4 &&
                  Bytes(reply.begin() + 8, reply.end()) == Command(round, own);
        if (!bIntact) badReply = reply;
      }
      if (bIntact) ++iIntactRounds;
      t.Close();
    }
    bToolDone = true;
  });
  int iFailedPumps = 0;
  while (!bToolDone) {
    if (scope.Pump() != VX_Success) ++iFailedPumps;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  tool.join();
  EXPECT_EQ(0, iFailedPumps) << "a tool leaving is absorbed by the channel";
  EXPECT_EQ(kRounds + 1, iIntactRounds.load()) << ::testing::PrintToString(badReply);
  EXPECT_GE(scope.Framework()->iDisconnects.load(), kRounds);
  monitor->Unregister(&sink);
}
