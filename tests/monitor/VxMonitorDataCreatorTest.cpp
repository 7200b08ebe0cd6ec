// The scoped item writers: what they reserve, publish, cancel and report, in small queues that
// wrap and fill up.
#include "monitor/VxMonitorDataCreator.h"

#include <gtest/gtest.h>

#include "support/MonitorTestSupport.h"
#include "support/AssertRecorder.h"

using namespace VxMonitorData;
using vxtest::MonitorScope;
using vxtest::RecordingSink;

namespace {

constexpr VxUInt32 kSmallQueue = 256;  // MaxSize() = 96

// Sends one 8-byte time stamp whose value sits at offset 4, after the type the creator has already
// written. The item is published when the creator leaves scope. A stamp that gets no reservation
// is dropped silently for the caller, so tests have to count what arrives.
void PostStamp(VxUInt32 in_uValue) {
  VxMonitorDataCreator creator(MonitorDataTimeStamp, 8);
  if (creator.Bytes()) std::memcpy(creator.Bytes() + 4, &in_uValue, 4);
}

// The error codes of the error items a sink received.
std::vector<VxUInt32> Codes(const RecordingSink& in_sink) {
  // Codes keep their arrival order and repeats, so a comparison with {98} proves both which report
  // came and that it came once.
  std::vector<VxUInt32> codes;
  for (const auto& item : in_sink.Items(MonitorDataMessage)) codes.push_back(vxtest::ParseErrorItem(item).code);
  return codes;
}

// A sink watching time stamps, end frames and error items, registered for the test's scope.
struct Watcher {
  // Registers first and then clears the sink, so anything delivered by the registration itself
  // does not count in a test. Declare a Watcher after its MonitorScope: it is then destroyed first
  // and can still unregister.
  explicit Watcher(MonitorScope& io_monitor, VxUInt64 in_uMask = TypeBit(MonitorDataTimeStamp) |
                                                                 TypeBit(MonitorDataEndFrame) | TypeBit(MonitorDataMessage) |
                                                                 TypeBit(MonitorDataParamDelta) |
                                                                 TypeBit(MonitorDataCommandReturn))
      : monitor(io_monitor) {
    monitor->Register(&sink, in_uMask);
    sink.Clear();
  }
  // Runs before the members are destroyed, so the monitor lets go of the sink while the sink still
  // exists.
  ~Watcher() { monitor->Unregister(&sink); }
  MonitorScope& monitor;
  RecordingSink sink;
};

}  // namespace

TEST(VxMonitorDataCreator, NothingIsReservedForUnwatchedTypes) {
  MonitorScope monitor(kSmallQueue);
  Watcher w(monitor);
  {
    // Neither type used here is in the Watcher's default mask, so all three kinds of writer must
    // refuse, each in its own way: a null Bytes() or a Put that returns false.
    VxMonitorDataCreator creator(MonitorDataSwitch, 20);
    EXPECT_EQ(creator.Bytes(), nullptr);
    VxFixedLenDataCreator fixed(MonitorDataSpatialAudio, 4);
    EXPECT_FALSE(fixed.Put((VxUInt32)1));
    VxVarLenDataCreator var(MonitorDataSpatialAudio, 2);
    EXPECT_FALSE(var.Put((VxUInt32)1));
  }
  // Checked after the writers are gone, since an item would be published by their destructors.
  EXPECT_TRUE(monitor->IsQueueEmpty());
  monitor->DispatchNotification();
  EXPECT_TRUE(w.sink.Items().empty());
}

TEST(VxMonitorDataCreator, FixedLengthPublishesOnlyAnExactFill) {
  MonitorScope monitor(kSmallQueue);
  Watcher w(monitor);
  {
    // End frames are watched here, so the refusal can only come from the zero payload.
    VxFixedLenDataCreator none(MonitorDataEndFrame, 0);  // payload 0: nothing reserved
    EXPECT_FALSE(none.HasReservation());
  }
  {
    // Two 4-byte values fill the 8-byte payload exactly. The ninth byte then cancels an item that
    // was already complete, so a failed Put costs the whole item.
    VxFixedLenDataCreator exact(MonitorDataParamDelta, 8, 5);
    EXPECT_TRUE(exact.Put((VxUInt32)0xAABBCCDD) && exact.Put((VxUInt32)7));
    EXPECT_TRUE(exact.IsComplete());
    EXPECT_FALSE(exact.Put((VxUInt8)1));  // no room left: overflow, the item is cancelled
  }
  {
    // Only 4 of 8 bytes are written, so the destructor has to give the reservation back without
    // publishing.
    VxFixedLenDataCreator shortOne(MonitorDataParamDelta, 8);
    shortOne.Put((VxUInt32)1);
    EXPECT_FALSE(shortOne.IsComplete());
  }
  {
    VxFixedLenDataCreator good(MonitorDataCommandReturn, 5, 1);
    good.Put((VxUInt32)0x01020304);
    good.Put((VxUInt8)9);
  }
  monitor->DispatchNotification();
  const auto items = w.sink.Items();
  ASSERT_EQ(items.size(), 1u);
  // Type 58, sub-kind 1, two zero bytes, payload length 5, then the values in little-endian order.
  // The item is 8 + 5 = 13 bytes long; its size is not rounded up to a multiple of 4.
  const std::vector<VxUInt8> expected = {58, 1, 0, 0, 5, 0, 0, 0, 4, 3, 2, 1, 9};
  EXPECT_EQ(items[0], expected);
}

TEST(VxMonitorDataCreator, VariableLengthNeedsMoreThanItsHeaderAndGrows) {
  MonitorScope monitor(kSmallQueue);
  Watcher w(monitor, TypeBit(MonitorDataTimeStamp) | TypeBit(MonitorDataSpatialAudio) | TypeBit(MonitorDataMessage));
  { VxVarLenDataCreator empty(MonitorDataSpatialAudio, 3); }
  // The writer above ended with nothing but its header, which must not be posted.
  monitor->DispatchNotification();
  EXPECT_TRUE(w.sink.Items().empty());

  // Move the (empty) queue's position near the end, so that the room after it is small and
  // the item must grow by moving to the start.
  for (int i = 0; i < 23; ++i) PostStamp(i);
  monitor->DispatchNotification();
  w.sink.Clear();
  {
    VxVarLenDataCreator var(MonitorDataSpatialAudio, 2);
    for (VxUInt32 i = 0; i < 20; ++i) EXPECT_TRUE(var.Put(i)) << i;  // 80 bytes: must grow
  }
  monitor->DispatchNotification();
  const auto items = w.sink.Items(MonitorDataSpatialAudio);
  ASSERT_EQ(items.size(), 1u);
  ASSERT_EQ(items[0].size(), 88u);
  EXPECT_EQ(items[0][1], 2);
  // The length at offset 4 counts the payload only: 20 x 4 = 80, while the item with its 8-byte
  // header takes 88, still within the maximum of 96.
  EXPECT_EQ(vxtest::ReadU32(items[0], 4), 80u);
  // Values written before the move must have been copied along with those written after it.
  for (VxUInt32 i = 0; i < 20; ++i) EXPECT_EQ(vxtest::ReadU32(items[0], 8 + 4 * i), i);
  EXPECT_TRUE(Codes(w.sink).empty());
}

TEST(VxMonitorDataCreator, VariableLengthBeyondTheMaximumIsDroppedWithAReport) {
  MonitorScope monitor(kSmallQueue);
  Watcher w(monitor, TypeBit(MonitorDataSpatialAudio) | TypeBit(MonitorDataMessage));
  {
    VxVarLenDataCreator var(MonitorDataSpatialAudio, 2);
    bool bRefused = false;
    // With the 8-byte header, 22 values make 96 bytes, the largest item allowed. Forty values
    // would need 168, so a Put has to fail before the loop ends.
    for (VxUInt32 i = 0; i < 40 && !bRefused; ++i) bRefused = !var.Put(i);
    EXPECT_TRUE(bRefused);
  }
  monitor->DispatchNotification();
  // The values accepted before the refusal are not posted as a shorter item.
  EXPECT_TRUE(w.sink.Items(MonitorDataSpatialAudio).empty());
  // An item that outgrows the limit while being written reports 98; code 99 is for a size already
  // too large when it is reserved.
  EXPECT_EQ(Codes(w.sink), (std::vector<VxUInt32>{98}));
}

// A builder that finds its item cannot be finished clears it: nothing is posted, the queue's
// write lock is given back exactly once, and the next writer posts as usual.
TEST(VxMonitorDataCreator, AClearedVariableLengthItemIsNotPostedAndReleasesTheQueue) {
  MonitorScope monitor(kSmallQueue);
  Watcher w(monitor, TypeBit(MonitorDataSpatialAudio) | TypeBit(MonitorDataTimeStamp));
  // Has to exist before the writer, so that it sees an assertion from Clear() as well as one from
  // the destructor.
  vxtest::AssertRecorder rec;
  {
    VxVarLenDataCreator var(MonitorDataSpatialAudio, 2);
    EXPECT_TRUE(var.Put((VxUInt32)7));
    var.Clear();
    EXPECT_FALSE(var.Put((VxUInt32)8)) << "nothing reserved any more";
  }
  EXPECT_FALSE(rec.Saw("Unlock")) << "the lock was released twice";
  EXPECT_EQ(0u, rec.Count());
  PostStamp(5);
  {
    // A second variable-length writer shows that the cleared one no longer counts as active. Its
    // sub-kind 1 tells its item from the cleared one, which had 2.
    VxVarLenDataCreator var(MonitorDataSpatialAudio, 1);
    EXPECT_TRUE(var.Put((VxUInt32)9));
  }
  monitor->DispatchNotification();
  EXPECT_EQ(w.sink.Items(MonitorDataTimeStamp).size(), 1u);
  const auto items = w.sink.Items(MonitorDataSpatialAudio);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0][1], 1);
  EXPECT_EQ(vxtest::ReadU32(items[0], 8), 9u);
}

TEST(VxMonitorDataCreator, TwoVariableLengthWritersAtOnceAssert) {
  MonitorScope monitor(kSmallQueue);
  Watcher w(monitor, TypeBit(MonitorDataSpatialAudio));
  vxtest::AssertRecorder rec;
  {
    VxVarLenDataCreator first(MonitorDataSpatialAudio, 1);
    // The second writer is refused while the first is alive, yet the first keeps its reservation
    // and still publishes.
    VxVarLenDataCreator second(MonitorDataSpatialAudio, 1);
    EXPECT_FALSE(second.Put((VxUInt32)2));
    EXPECT_TRUE(first.Put((VxUInt32)1));
  }
  EXPECT_TRUE(rec.Saw("Simultaneous VxVarLenDataCreator!"));
  monitor->DispatchNotification();
  EXPECT_EQ(w.sink.Items(MonitorDataSpatialAudio).size(), 1u);
  // The count is static and outlives the test. It must return to 0 even though one of the two
  // writers was refused, or later writers would be turned away.
  EXPECT_EQ(VxVarLenDataCreator::m_uInstanceCount, 0);
}

TEST(VxMonitorDataCreator, TooLargeItemsReportCode99EveryTime) {
  MonitorScope monitor(0);
  Watcher w(monitor);
  for (int i = 0; i < 2; ++i) {
    // The constructor takes the payload size: 524249 plus the 8-byte header gives 524257, one byte
    // over the limit. The loop runs twice without touching the gate, since code 99 is not held
    // back by it.
    VxFixedLenDataCreator big(MonitorDataEndFrame, 524257 - 8);
    EXPECT_FALSE(big.HasReservation());
  }
  {
    // Reserving checks the size alone. Nothing is written, so the item is cancelled at the end of
    // the scope and only the two error items remain.
    VxFixedLenDataCreator biggest(MonitorDataEndFrame, 524256 - 8);  // exactly MaxSize(): fits
    EXPECT_TRUE(biggest.HasReservation());
  }
  monitor->DispatchNotification();
  const auto errors = w.sink.Items(MonitorDataMessage);
  ASSERT_EQ(errors.size(), 2u);
  for (const auto& e : errors) {
    const auto f = vxtest::ParseErrorItem(e);
    EXPECT_EQ(f.code, 99u);
    EXPECT_EQ(vxtest::ReadU32(f.args, 0), 524257u);
  }
}

TEST(VxMonitorDataCreator, ATinyQueueDropsEverythingWithoutLoopingOnItsReports) {
  MonitorScope monitor(64);  // MaxSize() = 0: not even a report fits
  Watcher w(monitor);
  PostStamp(1);
  // A failed report must not cause a further report. That this call returns at all is part of the
  // test.
  VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_EventIDNotFound, VX::Monitor::ErrorLevel_Error);
  EXPECT_TRUE(monitor->IsQueueEmpty());
}

TEST(VxMonitorDataCreator, AFullQueueDropsTheItemAndReportsOncePerGate) {
  MonitorScope monitor(kSmallQueue);
  Watcher w(monitor);
  // Offline: a writer that finds the queue full dispatches itself, then drops its item.
  VxUInt32 n = 0;
  while (n < 100) {
    VxMonitorDataCreator creator(MonitorDataTimeStamp, 8);
    // A non-zero FailedSize() means there was no room. Otherwise Bytes() is valid here, because
    // time stamps are watched.
    if (creator.FailedSize() != 0) break;
    std::memcpy(creator.Bytes() + 4, &n, 4);
    ++n;
  }
  ASSERT_LT(n, 100u);  // the queue filled up
  // No dispatch has been requested by the test yet, so these n stamps can only have come from the
  // full writer's own dispatch.
  EXPECT_EQ(w.sink.Items(MonitorDataTimeStamp).size(), n);  // delivered by the writer's own dispatch
  PostStamp(1000);  // the queue is empty again: this one goes through
  // Forty stamps need 320 bytes and the queue has 256, so at least one more is dropped while the
  // gate is closed.
  for (int i = 0; i < 40; ++i) PostStamp(2000 + i);  // fill and overflow again: no second report
  monitor->DispatchNotification();
  std::vector<VxUInt32> codes = Codes(w.sink);
  EXPECT_EQ(codes, (std::vector<VxUInt32>{98}));
  // The report's first argument is the size of the dropped item, 8 bytes for a stamp.
  EXPECT_EQ(vxtest::ReadU32(vxtest::ParseErrorItem(w.sink.Items(MonitorDataMessage)[0]).args, 0), 8u);

  monitor->ResetOutOfMemoryMsgGate();
  w.sink.Clear();
  for (int i = 0; i < 40; ++i) PostStamp(3000 + i);
  monitor->DispatchNotification();
  EXPECT_EQ(Codes(w.sink), (std::vector<VxUInt32>{98}));
  // Every stamp that arrived is whole and in order.
  const auto stamps = w.sink.Items(MonitorDataTimeStamp);
  // Values may have gaps where stamps were dropped, so the check asks for rising values, not
  // consecutive ones.
  for (size_t i = 1; i < stamps.size(); ++i) EXPECT_LT(vxtest::ReadU32(stamps[i - 1], 4), vxtest::ReadU32(stamps[i], 4));
}

TEST(VxMonitorDataCreator, ProfilingWritersDropWithoutReportOrWait) {
  MonitorScope monitor(kSmallQueue);
  Watcher w(monitor);
  int published = 0;
  // Here 20 is the size of the whole item, not of a payload. Forty of them need 800 bytes, far
  // more than the queue holds.
  for (int i = 0; i < 40; ++i) {
    VxProfileDataCreator creator(MonitorDataEndFrame, 20);
    if (creator.Bytes()) ++published;
  }
  EXPECT_LT(published, 40);
  EXPECT_TRUE(w.sink.Items().empty());  // nobody dispatched
  monitor->DispatchNotification();
  // Dropping later items must not disturb those already accepted.
  EXPECT_EQ(w.sink.Items(MonitorDataEndFrame).size(), (size_t)published);
  EXPECT_TRUE(Codes(w.sink).empty());
}

TEST(VxMonitorDataCreator, ItemsSurviveManyWrapsInOrder) {
  MonitorScope monitor(kSmallQueue);
  Watcher w(monitor);
  VxUInt32 sent = 0;
  // Sends 197 items of 12 to 28 bytes, at least 2364 bytes in total, through a 256-byte queue. The
  // fullest round is 7 x 28 = 196 bytes, so no round overflows and no item may be missing.
  for (int round = 0; round < 50; ++round) {
    for (int i = 0; i < 1 + round % 7; ++i) {
      // The payload matches the number of Puts below: round % 5 = 2 gives 12 bytes and three
      // values. A mismatch would cancel the item.
      VxFixedLenDataCreator item(MonitorDataParamDelta, 4 + 4 * (round % 5));
      for (int k = 0; k < 1 + round % 5; ++k) item.Put(sent);
      ++sent;
    }
    monitor->DispatchNotification();
  }
  const auto items = w.sink.Items(MonitorDataParamDelta);
  ASSERT_EQ(items.size(), sent);
  for (VxUInt32 i = 0; i < sent; ++i) EXPECT_EQ(vxtest::ReadU32(items[i], 8), i);
  EXPECT_TRUE(Codes(w.sink).empty());
}

TEST(VxMonitorDataCreator, AnItemWhoseContentGivesAnotherSizeIsNotPublished) {
  MonitorScope monitor(kSmallQueue);
  Watcher w(monitor);
  vxtest::AssertRecorder rec;
  {
    // The payload is filled exactly, so the fill check passes and only the comparison with the
    // size derived from the type can reject the item.
    VxFixedLenDataCreator wrong(MonitorDataEndFrame, 8);  // end frames are 20 bytes, not 16
    wrong.Put((VxUInt64)1);
  }
  EXPECT_TRUE(rec.Saw("Monitor item size does not match its content"));
  EXPECT_TRUE(monitor->IsQueueEmpty());
}

TEST(VxMonitorDataCreator, WriterHelpers) {
  MonitorScope monitor(kSmallQueue);
  Watcher w(monitor);
  {
    VxFixedLenDataCreator item(MonitorDataParamDelta, 8);
    item.Put((VxUInt32)1);
    item.Put((VxUInt32)2);
    // Offsets count from the start of the item, so 8 is the first payload value: the 1 becomes 77
    // without moving the write position.
    item.UpdateCounter(8, (VxUInt32)77);
    // Steps back over the second value, so the 3 replaces the 2 at offset 12. Count() then gives
    // 16, header included, and the item is exactly full again.
    item.RewindTo(12);
    item.Put((VxUInt32)3);
    EXPECT_EQ(item.Count(), 16);
  }
  {
    VxFixedLenDataCreator cancelled(MonitorDataParamDelta, 4);
    cancelled.Put((VxUInt32)5);
    // The payload is complete at this point, so without Clear() the destructor would publish it.
    cancelled.Clear();  // withdrawn before its end
  }
  monitor->DispatchNotification();
  const auto items = w.sink.Items(MonitorDataParamDelta);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(vxtest::ReadU32(items[0], 8), 77u);
  EXPECT_EQ(vxtest::ReadU32(items[0], 12), 3u);
}
