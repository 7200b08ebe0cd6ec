// Several threads post while the monitor thread dispatches: items arrive whole, in each
// thread's order, and a queue too small for the load drops items with its gated report only: a
// writer that found the queue full waits for room, then drops its item, and code 98 tells of it
// at most once per opening of the gate. Items that may not wait are dropped without a report.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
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
  int resets = 0;
  std::thread resetter([&] {  // the performance tick reopens the gate now and then
    while (!stop) {
      monitor->ResetOutOfMemoryMsgGate();
      ++resets;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  RunPosters();
  stop = true;
  resetter.join();
  monitor->DispatchAll();
  int queueFull = 0;
  const auto next = CheckItems(sink, queueFull);
  // Every thread got items through; what did not arrive was dropped, and only the queue-full
  // reports came in addition (CheckItems saw no other code, nothing out of order).
  ASSERT_EQ(next.size(), (size_t)kThreads);
  const size_t arrived = sink.Items(MonitorDataMessage).size() - (size_t)queueFull;
  ASSERT_LE(arrived, (size_t)kThreads * kPostsPerThread);
  const size_t dropped = (size_t)kThreads * kPostsPerThread - arrived;
  // Each report follows a dropped item; the gate starts open and each reset opens it once.
  EXPECT_LE((size_t)queueFull, dropped);
  EXPECT_LE(queueFull, resets + 1);
  monitor->Unregister(&sink);
}

// The gate without the timing of a thread: an offline monitor, whose writers dispatch by
// themselves when the small queue is full, then drop their item. However many items one round of
// posts drops, the round reports code 98 once, with the size of a dropped item; a closed gate
// reports nothing; every reopening allows one more report.
TEST(VxMonitorConcurrency, QueueFullIsReportedOncePerOpeningOfTheGate) {
  MonitorScope monitor(1024, true);
  ASSERT_EQ(monitor.Result(), VX_Success);
  RecordingSink sink;
  monitor->Register(&sink, TypeBit(MonitorDataMessage));
  constexpr VxUInt32 kPosts = 200;  // about 40 bytes each: the 1 KiB queue fills many times a round
  struct Round {
    bool reopen;
    int expectedReports;
  } const rounds[] = {{false, 1}, {false, 0}, {true, 1}, {true, 1}, {false, 0}};
  for (size_t r = 0; r < sizeof(rounds) / sizeof(rounds[0]); ++r) {
    SCOPED_TRACE(r);
    if (rounds[r].reopen) monitor->ResetOutOfMemoryMsgGate();
    sink.Clear();
    for (VxUInt32 i = 0; i < kPosts; ++i)
      VxMonitor::Monitor_PostCode_VarArg(ErrorCode_SoundEnginePlayingIdNotFound, ErrorLevel_Error,
                                         MsgContext((VxPlayingID)1), i, "Poster");
    monitor->DispatchAll();
    int queueFull = 0;
    const auto next = CheckItems(sink, queueFull);
    EXPECT_EQ(queueFull, rounds[r].expectedReports);
    const size_t arrived = sink.Items(MonitorDataMessage).size() - (size_t)queueFull;
    EXPECT_LT(arrived, (size_t)kPosts);  // the queue was full more than once: items were dropped
    EXPECT_GT(arrived, (size_t)kPosts / 2);
    EXPECT_FALSE(monitor->IsOutOfMemoryMsgGateOpen());
    // Every post makes an item of the same size; the report carries that size.
    const auto items = sink.Items(MonitorDataMessage);
    size_t postSize = 0;
    for (const auto& item : items)
      if (vxtest::ParseErrorItem(item).code != ErrorCode_MonitorQueueFull) postSize = item.size();
    for (const auto& item : items) {
      const auto f = vxtest::ParseErrorItem(item);
      if (f.code == ErrorCode_MonitorQueueFull) {
        EXPECT_EQ(vxtest::ReadU32(f.args, 0), (VxUInt32)postSize);
      }
    }
  }
  monitor->Unregister(&sink);
}

// Profiling items may not wait: with the monitor thread held inside a sink and the queue full,
// they are dropped at once, without a report, and the queue takes items again once the thread
// moves on.
TEST(VxMonitorConcurrency, ItemsThatMayNotWaitAreDroppedWithoutAReport) {
  MonitorScope monitor(1024, false);
  ASSERT_EQ(monitor.Result(), VX_Success);
  // Holds the thread that dispatches the first error item once armed, until released.
  struct HoldingSink : RecordingSink {
    std::atomic<bool> armed{false}, entered{false}, release{false};
    void MonitorNotification(const VxMonitorData::MonitorDataItem& in_rItem, VxUInt32 in_uSize, bool in_bForReal) override {
      RecordingSink::MonitorNotification(in_rItem, in_uSize, in_bForReal);
      if (!armed || reinterpret_cast<const VxUInt8*>(&in_rItem)[0] != MonitorDataMessage) return;
      armed = false;
      entered = true;
      for (int i = 0; i < 20000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  } sink;
  monitor->Register(&sink, TypeBit(MonitorDataMessage) | TypeBit(MonitorDataTimeStamp));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let the registration's own dispatch end
  sink.armed = true;
  VxMonitor::Monitor_PostCode_VarArg(ErrorCode_SoundEnginePlayingIdNotFound, ErrorLevel_Error, MsgContext((VxPlayingID)1),
                                     0u, "Poster");
  monitor->SignalNotifyEvent();
  for (int i = 0; i < 20000 && !sink.entered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(sink.entered.load());
  // The thread is inside the dispatch: nothing leaves the queue until it is released.
  constexpr VxUInt32 kStampBase = 0x5A000000u;
  int accepted = 0, dropped = 0;
  for (int i = 0; i < 200; ++i) {
    VxProfileDataCreator stamp(MonitorDataTimeStamp, 8);
    if (stamp.Bytes()) {
      const VxUInt32 uTime = kStampBase + (VxUInt32)i;
      std::memcpy(stamp.Bytes() + 4, &uTime, 4);
      ++accepted;
    } else {
      ++dropped;
    }
  }
  EXPECT_GT(accepted, 0);
  EXPECT_GT(dropped, 0);  // 200 × 8 bytes do not fit 1 KiB
  sink.release = true;
  monitor->DispatchAll();
  // Ours are the stamps from kStampBase on (the monitor stamps its own dispatches too): the ones
  // accepted, in order, the first ones written.
  std::vector<VxUInt32> ours;
  for (const auto& item : sink.Items(MonitorDataTimeStamp))
    if (vxtest::ReadU32(item, 4) >= kStampBase) ours.push_back(vxtest::ReadU32(item, 4) - kStampBase);
  ASSERT_EQ(ours.size(), (size_t)accepted);
  for (size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], (VxUInt32)i);
  int queueFull = 0;
  CheckItems(sink, queueFull);
  EXPECT_EQ(queueFull, 0);
  EXPECT_TRUE(monitor->IsOutOfMemoryMsgGateOpen());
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
