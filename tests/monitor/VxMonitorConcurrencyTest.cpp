// Several threads post while the monitor thread dispatches: items arrive whole, in each
// thread's order, and a queue too small for the load drops items with its gated report only.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "support/MonitorTestSupport.h"
#include "monitor/VxMonitorDataCreator.h"

using namespace VX::Monitor;
using namespace VxMonitorData;
using vxtest::MonitorScope;
using vxtest::RecordingSink;

namespace {

constexpr int kThreads = 4;
constexpr VxUInt32 kPostsPerThread = 400;

// Each thread posts code 131 ("Playing ID %u not found in function %s.") with its thread number
// as the playing ID and its sequence as the argument.
void Poster(int in_thread) {
  for (VxUInt32 i = 0; i < kPostsPerThread; ++i)
    VxMonitor::Monitor_PostCode_VarArg(ErrorCode_SoundEnginePlayingIdNotFound, ErrorLevel_Error,
                                       MsgContext((VxPlayingID)in_thread + 1), i, "Poster");
}

// Checks every error item and returns how many of each thread arrived; queue-full reports are
// counted apart.
std::map<VxUInt32, VxUInt32> CheckItems(const RecordingSink& in_sink, int& out_queueFull) {
  std::map<VxUInt32, VxUInt32> next;
  out_queueFull = 0;
  for (const auto& item : in_sink.Items(MonitorDataMessage)) {
    const auto f = vxtest::ParseErrorItem(item);
    if (f.code == ErrorCode_MonitorQueueFull) {
      ++out_queueFull;
      continue;
    }
    EXPECT_EQ(f.code, (VxUInt32)ErrorCode_SoundEnginePlayingIdNotFound);
    EXPECT_EQ(f.args.size(), 4u + 4u + 7u);
    const VxUInt32 seq = vxtest::ReadU32(f.args, 0);
    EXPECT_GE(seq, next[f.playingID]) << "thread " << f.playingID;  // never out of order
    EXPECT_EQ(std::string((const char*)f.args.data() + 8), "Poster");
    next[f.playingID] = seq + 1;
  }
  return next;
}

void RunPosters() {
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(Poster, t);
  for (auto& th : threads) th.join();
}

}  // namespace

TEST(VxMonitorConcurrency, PostsFromSeveralThreadsArriveInOrder) {
  MonitorScope monitor(0, false);
  ASSERT_EQ(monitor.Result(), VX_Success);
  RecordingSink sink;
  monitor->Register(&sink, TypeBit(MonitorDataMessage));
  vxtest::LocalOutputCapture capture;
  RunPosters();
  monitor->DispatchAll();
  int queueFull = 0;
  const auto next = CheckItems(sink, queueFull);
  EXPECT_EQ(queueFull, 0);
  for (int t = 1; t <= kThreads; ++t) EXPECT_EQ(next.at(t), kPostsPerThread);
  EXPECT_EQ(sink.Items(MonitorDataMessage).size(), (size_t)kThreads * kPostsPerThread);
  EXPECT_EQ(capture.Outputs().size(), (size_t)kThreads * kPostsPerThread);
  monitor->Unregister(&sink);
}

TEST(VxMonitorConcurrency, ASmallQueueWaitsOrDropsButNeverCorrupts) {
  MonitorScope monitor(1024, false);
  ASSERT_EQ(monitor.Result(), VX_Success);
  RecordingSink sink;
  monitor->Register(&sink, TypeBit(MonitorDataMessage));
  vxtest::LocalOutputCapture capture;
  std::atomic<bool> stop{false};
  std::thread resetter([&] {  // the performance tick reopens the gate now and then
    while (!stop) {
      monitor->ResetOutOfMemoryMsgGate();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  RunPosters();
  stop = true;
  resetter.join();
  monitor->DispatchAll();
  int queueFull = 0;
  const auto next = CheckItems(sink, queueFull);
  size_t received = 0;
  for (const auto& kv : next) received += kv.second > 0 ? 1 : 0;
  EXPECT_EQ(received, (size_t)kThreads);
  EXPECT_GT(sink.Items(MonitorDataMessage).size(), 0u);
  monitor->Unregister(&sink);
}

TEST(VxMonitorConcurrency, CommandReturnsWakeTheMonitorThread) {
  MonitorScope monitor(4096, false);
  ASSERT_EQ(monitor.Result(), VX_Success);
  RecordingSink sink;
  monitor->Register(&sink, TypeBit(MonitorDataTimeStamp) | TypeBit(MonitorDataCommandReturn));
  // Let the thread finish the dispatch that registration asked for and go back to sleep.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  sink.Clear();

  // A small item leaves the queue far below a quarter full: nobody wakes the thread for it.
  {
    VxMonitorDataCreator stamp(MonitorDataTimeStamp, 8);
    ASSERT_NE(stamp.Bytes(), nullptr);
    const VxUInt32 uTime = 77;
    std::memcpy(stamp.Bytes() + 4, &uTime, 4);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_TRUE(sink.Items().empty());

  // A command's reply is wanted at once: its writer wakes the thread, which takes both items.
  {
    VxFixedLenDataCreator reply(MonitorDataCommandReturn, 4);
    ASSERT_TRUE(reply.Put((VxUInt32)0xC0FFEE));
  }
  for (int i = 0; i < 2000 && sink.Items().size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto items = sink.Items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0][0], MonitorDataTimeStamp);
  EXPECT_EQ(vxtest::ReadU32(items[0], 4), 77u);
  EXPECT_EQ(items[1], (std::vector<VxUInt8>{58, 0, 0, 0, 4, 0, 0, 0, 0xEE, 0xFF, 0xC0, 0}));
  monitor->Unregister(&sink);
}
