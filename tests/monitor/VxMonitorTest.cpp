// The monitor singleton, its queue, its thread and the dispatch to up to four sinks.
#include "monitor/VxMonitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/MonitorTestSupport.h"
#include "monitor/VxMonitorDataCreator.h"
#include "support/AssertRecorder.h"
#include "soundengine/VxAudioLibTimer.h"
#include "soundengine/VxSoundEngine.h"

using namespace VxMonitorData;
using vxtest::MonitorScope;
using vxtest::RecordingSink;

namespace {

// One 8-byte time stamp carrying in_uValue.
void PostStamp(VxUInt32 in_uValue, MonitorDataType in_type = MonitorDataTimeStamp) {
  // Bytes() is tested for null because the creator gets no room when there is no monitor or nobody
  // watches the type; the post then does nothing. The value goes in at offset 4, where the tests
  // read it back with ReadU32(item, 4). No publish call follows, so the item is complete only once
  // creator leaves its scope.
  VxMonitorDataCreator creator(in_type, 8);
  if (creator.Bytes()) std::memcpy(creator.Bytes() + 4, &in_uValue, 4);
}

// Waits (a bounded time) until the predicate holds.
template <class F>
bool WaitFor(F in_pred) {
  // Up to 2000 sleeps of at least 1 ms bound the wait to a little over two seconds. The predicate
  // is evaluated once more on return, so a condition that comes true during the last sleep still
  // counts.
  for (int i = 0; i < 2000 && !in_pred(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return in_pred();
}

}  // namespace

// Only a memory manager exists here, so each static entry point meets a null singleton. Posting
// must return quietly, and the largest item size must read 0 so that callers reserve nothing.
TEST(VxMonitor, NoMonitorMeansNothingHappens) {
  vxtest::ScopedMemoryMgr mem;
  ASSERT_EQ(VxMonitor::Get(), nullptr);
  EXPECT_FALSE(VxMonitor::IsMonitoring(~0ULL));
  PostStamp(1);
  VxMonitor::Monitor_PostCode(VX::Monitor::ErrorCode_EventIDNotFound, VX::Monitor::ErrorLevel_Error);
  VxMonitor::MonitorAllocFailure(VxMemID_Object, "Object", 10, 0, 0);
  EXPECT_EQ(VxDataCreatorBase::MaxSize(), 0u);
}

TEST(VxMonitor, LifeAndDefaultQueue) {
  // A size of 0 selects the default queue of 1048576 bytes. The largest item is half of that less
  // 32 bytes: 524288 - 32 = 524256.
  MonitorScope monitor(0);
  ASSERT_EQ(monitor.Result(), VX_Success);
  EXPECT_EQ(VxMonitor::Get(), monitor.Get());
  EXPECT_EQ(VxMonitor::Instance(), monitor.Get());
  EXPECT_EQ(monitor->QueueSize(), 1048576u);
  EXPECT_EQ(VxDataCreatorBase::MaxSize(), 524256u);
  // The local output sink alone watches error items.
  EXPECT_EQ(monitor->GetNotifFilter(), TypeBit(MonitorDataMessage));
  EXPECT_TRUE(monitor->IsLocalMonitorOnly());
  EXPECT_EQ(monitor->StartMonitoring(), VX_Success);  // already started
  monitor->StopMonitoring();
  monitor->StopMonitoring();  // repeatable
  EXPECT_FALSE(monitor->IsStarted());
  // The mask has all 64 bits set, so this would be true if a single watched type had survived the
  // stop.
  EXPECT_FALSE(VxMonitor::IsMonitoring(~0ULL));
  // The size given on a restart replaces the earlier one: the queue is now 4096 bytes, not the
  // default.
  EXPECT_EQ(monitor->StartMonitoring(4096), VX_Success);  // and startable again
  EXPECT_EQ(monitor->QueueSize(), 4096u);
}

TEST(VxMonitor, SinksReceiveWatchedItemsInListOrderAndFlushEveryDispatch) {
  MonitorScope monitor(4096);
  std::vector<std::string> order;
  RecordingSink first(&order, "first"), second(&order, "second"), other(&order, "other");
  monitor->Register(&first, TypeBit(MonitorDataTimeStamp) | TypeBit(MonitorDataMessage));
  monitor->Register(&second, TypeBit(MonitorDataTimeStamp));
  monitor->Register(&other, TypeBit(MonitorDataEndFrame));
  // Registering can itself deliver items and flush, so the sinks are emptied before counting
  // starts. The order list belongs to the test and is shared by the three sinks, so it needs its
  // own clear.
  first.Clear();
  second.Clear();
  other.Clear();
  order.clear();

  PostStamp(7);
  PostStamp(8);
  monitor->DispatchNotification();
  ASSERT_EQ(first.Items().size(), 2u);
  ASSERT_EQ(second.Items().size(), 2u);
  EXPECT_TRUE(other.Items().empty());
  // Delivery goes item by item and, within an item, sink by sink: stamp 7 reaches first and second
  // before stamp 8 is handed out. Flushes leave no entry in the list.
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "first", "second"}));
  EXPECT_EQ(vxtest::ReadU32(first.Items()[0], 4), 7u);
  EXPECT_EQ(vxtest::ReadU32(second.Items()[1], 4), 8u);
  EXPECT_EQ(first.Items()[0].size(), 8u);
  EXPECT_TRUE(first.AllForReal());
  EXPECT_EQ(first.Flushes(), 1);
  EXPECT_EQ(other.Flushes(), 1);  // flushed though nothing matched
  monitor->DispatchNotification();
  EXPECT_EQ(other.Flushes(), 2);
  // The sinks are declared after the monitor and are therefore destroyed before it. Unregistering
  // them here keeps the monitor from holding pointers to dead objects.
  monitor->Unregister(&first);
  monitor->Unregister(&second);
  monitor->Unregister(&other);
}

TEST(VxMonitor, BudgetStopsEarly) {
  MonitorScope monitor(4096);
  RecordingSink sink;
  monitor->Register(&sink, TypeBit(MonitorDataTimeStamp));
  sink.Clear();
  for (VxUInt32 i = 0; i < 5; ++i) PostStamp(i);
  // The budget is an exclusive bound: with five stamps queued, 3 lets two through and the result
  // is true because three remain. The next call has room for those three, drains the queue and
  // returns false.
  EXPECT_TRUE(monitor->DispatchNotification(3));  // at most 2 items
  EXPECT_EQ(sink.Items().size(), 2u);
  EXPECT_FALSE(monitor->DispatchNotification(10));
  EXPECT_EQ(sink.Items().size(), 5u);
  monitor->Unregister(&sink);
}

TEST(VxMonitor, UnwatchedItemsAreReleasedUnseen) {
  MonitorScope monitor(4096);
  RecordingSink sink;
  monitor->Register(&sink, TypeBit(MonitorDataTimeStamp));
  sink.Clear();  // its recap
  PostStamp(1);
  // Unlike registration, unregistering does not dispatch, so the stamp stays in the queue. The
  // next dispatch has to read past it and free its space although no sink wants it; otherwise the
  // queue would slowly fill.
  monitor->Unregister(&sink);
  EXPECT_FALSE(monitor->IsQueueEmpty());
  monitor->DispatchNotification();
  EXPECT_TRUE(monitor->IsQueueEmpty());
  EXPECT_TRUE(sink.Items(MonitorDataTimeStamp).empty());
  // Nobody watches time stamps now: nothing is reserved.
  PostStamp(2);
  EXPECT_TRUE(monitor->IsQueueEmpty());
}

TEST(VxMonitor, RegistrationChangesMasksAndFilter) {
  MonitorScope monitor(4096);
  RecordingSink a, b;
  const VxUInt64 local = TypeBit(MonitorDataMessage);
  monitor->Register(&a, 0);  // not registered, mask 0: nothing changes
  EXPECT_EQ(monitor->GetNotifFilter(), local);
  monitor->Register(&a, TypeBit(MonitorDataTimeStamp));
  monitor->Register(&b, TypeBit(MonitorDataEndFrame));
  // The bits are written as plain numbers, which ties the test to the enum values: a time stamp is
  // type 0, an end of frame type 47. Renumbering the enum fails here.
  EXPECT_EQ(monitor->GetNotifFilter(), local | TypeBit(0) | TypeBit(47));
  EXPECT_FALSE(monitor->IsLocalMonitorOnly());
  // Registering a known sink again replaces its mask rather than adding to it, and the filter is
  // the union of the masks of the sinks that remain.
  monitor->Register(&a, TypeBit(MonitorDataSwitch));  // dropped 0, added 14
  EXPECT_EQ(monitor->GetNotifFilter(), local | TypeBit(14) | TypeBit(47));
  monitor->Register(&b, 0);  // registered, mask 0: removed
  EXPECT_EQ(monitor->GetNotifFilter(), local | TypeBit(14));
  monitor->Unregister(&a);
  EXPECT_EQ(monitor->GetNotifFilter(), local);
  EXPECT_TRUE(monitor->IsLocalMonitorOnly());
  monitor->Unregister(&a);  // not registered: nothing
  EXPECT_EQ(monitor->GetNotifFilter(), local);
}

TEST(VxMonitor, AFifthSinkIsRefused) {
  MonitorScope monitor(4096);
  RecordingSink s1, s2, s3, s4;
  monitor->Register(&s1, TypeBit(1));
  monitor->Register(&s2, TypeBit(2));
  monitor->Register(&s3, TypeBit(3));  // with the local output: four
  monitor->Register(&s4, TypeBit(4));
  // The refusal shows only in the filter: had s4 been accepted, bit 4 would be set. The monitor's
  // own output sink takes one of the four places, which leaves three for callers.
  EXPECT_FALSE(VxMonitor::IsMonitoring(TypeBit(4)));
  // Freeing one place is enough for the same sink to get in on a second try. s3 is gone from here
  // on, so the cleanup below leaves it out.
  monitor->Unregister(&s3);
  monitor->Register(&s4, TypeBit(4));
  EXPECT_TRUE(VxMonitor::IsMonitoring(TypeBit(4)));
  monitor->Unregister(&s1);
  monitor->Unregister(&s2);
  monitor->Unregister(&s4);
}

TEST(VxMonitor, RegistrationDeliversWhatWasQueuedToTheSinksOfTheTime) {
  MonitorScope monitor(4096);
  RecordingSink early, late;
  monitor->Register(&early, TypeBit(MonitorDataTimeStamp));
  early.Clear();
  PostStamp(42);
  // No dispatch is called between the post and the checks, so Register itself must drain the
  // queue, and must do so before it adds the new sink. Adding first would hand the late sink an
  // item from before its time.
  monitor->Register(&late, TypeBit(MonitorDataTimeStamp));
  // The stamp queued before the late sink came reached the early one only.
  ASSERT_EQ(early.Items(MonitorDataTimeStamp).size(), 1u);
  EXPECT_EQ(vxtest::ReadU32(early.Items(MonitorDataTimeStamp)[0], 4), 42u);
  // Nor did the late sink get it; and with no engine running there is no recap stamp either.
  EXPECT_TRUE(late.Items(MonitorDataTimeStamp).empty());
  monitor->Unregister(&early);
  monitor->Unregister(&late);
}

TEST(VxMonitor, StoppingDiscardsQueuedItems) {
  MonitorScope monitor(4096);
  RecordingSink sink;
  monitor->Register(&sink, TypeBit(MonitorDataTimeStamp));
  sink.Clear();
  PostStamp(1);
  // Stopping must not deliver what is still queued. The dispatch after the restart then shows that
  // the old stamp did not survive into the new queue either.
  monitor->StopMonitoring();
  EXPECT_TRUE(sink.Items().empty());
  EXPECT_EQ(monitor->StartMonitoring(4096), VX_Success);
  monitor->DispatchNotification();
  EXPECT_TRUE(sink.Items().empty());
}

TEST(VxMonitor, TheMonitorThreadDispatches) {
  // The second argument turns synchronous dispatch off, so a thread of the monitor's own empties
  // the queue and the test has to wait for it.
  MonitorScope monitor(4096, false);
  ASSERT_EQ(monitor.Result(), VX_Success);
  EXPECT_FALSE(monitor->DispatchesSynchronously());
  RecordingSink sink;
  monitor->Register(&sink, TypeBit(MonitorDataTimeStamp));
  sink.Clear();
  // Above a quarter of the queue filled, a publication wakes the thread.
  for (VxUInt32 i = 0; i < 200; ++i) PostStamp(i);
  // The 200 stamps take at least 200 * 8 = 1600 bytes, above the 1024 that make a quarter of this
  // queue. Stamps posted after the thread's last wake-up may stay below that mark, so this signal
  // makes sure the tail is delivered as well.
  monitor->SignalNotifyEvent();
  ASSERT_TRUE(WaitFor([&] { return sink.Items().size() == 200; }));
  for (VxUInt32 i = 0; i < 200; ++i) EXPECT_EQ(vxtest::ReadU32(sink.Items()[i], 4), i);
  for (const auto& id : sink.Threads()) EXPECT_NE(id, std::this_thread::get_id());
  monitor->Unregister(&sink);
}

TEST(VxMonitor, MeterWatchesAreKeyedBySourceAndBus) {
  MonitorScope monitor(4096);
  const MeterWatch watches[] = {{10, 1, 0x3}, {10, 2, 0x4}, {11, 1, 0x1}};
  monitor->SetMeterWatches(watches, 3);
  // Reading the dirty flag also resets it, so one change of the watches is reported exactly once.
  EXPECT_TRUE(monitor->GetAndClearMeterWatchesDirty());
  EXPECT_FALSE(monitor->GetAndClearMeterWatchesDirty());
  EXPECT_EQ(VxMonitor::GetMeterWatchDataTypes(10, 1), 0x3);
  EXPECT_EQ(VxMonitor::GetMeterWatchDataTypes(10, 2), 0x4);
  EXPECT_EQ(VxMonitor::GetMeterWatchDataTypes(12, 1), 0);
  // The second argument fills the upper 32 bits and the first the lower ones, so (10, 2) gives
  // 8589934602. Swapping the two gives another key, and a lookup has to match both.
  EXPECT_EQ(VxMonitor::HashMeterWatchKey(10, 2), (2ULL << 32) + 10);
  // A null list with a count of 0 removes the watches, after which a lookup yields 0 as for an
  // unknown key.
  monitor->SetMeterWatches(nullptr, 0);
  EXPECT_EQ(VxMonitor::GetMeterWatchDataTypes(10, 1), 0);
}

TEST(VxMonitor, ErrorItemsReachEverySinkWatchingThemInListOrder) {
  MonitorScope monitor(4096);
  std::vector<std::string> order;
  RecordingSink a(&order, "a"), b(&order, "b"), stamps(&order, "stamps");
  monitor->Register(&a, TypeBit(MonitorDataMessage));
  monitor->Register(&stamps, TypeBit(MonitorDataTimeStamp));
  monitor->Register(&b, TypeBit(MonitorDataMessage) | TypeBit(MonitorDataEndFrame));
  // Drains what the three registrations may have queued, so that the counts below cover only the
  // two posts.
  monitor->DispatchNotification();
  a.Clear();
  b.Clear();
  stamps.Clear();
  order.clear();

  VxMonitor::Monitor_PostCodeWithParam(VX::Monitor::ErrorCode_MonitorQueueFull, VX::Monitor::ErrorLevel_Error, 1);
  VxMonitor::Monitor_PostCodeWithParam(VX::Monitor::ErrorCode_MonitorQueueFull, VX::Monitor::ErrorLevel_Error, 2);
  monitor->DispatchNotification();
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "a", "b"}));
  ASSERT_EQ(a.Items().size(), 2u);
  EXPECT_EQ(a.Items(), b.Items());
  // Each error item is 8 header bytes, the 25 fixed payload bytes and one u32 argument.
  EXPECT_EQ(a.Items()[1].size(), 8u + 25u + 4u);
  // Offset 33 is 8 + 25, the start of the argument. Reading 2 in the second item shows that the
  // posts kept their order and their own arguments.
  EXPECT_EQ(vxtest::ReadU32(a.Items()[1], 33), 2u);
  EXPECT_EQ(a.Flushes(), 1);
  EXPECT_EQ(b.Flushes(), 1);
  EXPECT_EQ(stamps.Flushes(), 1);  // nothing matched it, flushed all the same
  EXPECT_TRUE(stamps.Items().empty());

  // Items queued while a sink watched are still read and released once nobody watches.
  PostStamp(5);
  // The stamp had to be posted before this point, since nothing is reserved for a type that no
  // sink watches. The local output sink is removed as well, because its mask alone would keep the
  // filter from reaching 0.
  monitor->Unregister(&a);
  monitor->Unregister(&b);
  monitor->Unregister(&stamps);
  monitor->Unregister(&VxMonitor::m_localOutputSink);
  EXPECT_EQ(monitor->GetNotifFilter(), 0u);
  EXPECT_FALSE(monitor->IsQueueEmpty());
  monitor->DispatchNotification();
  EXPECT_TRUE(monitor->IsQueueEmpty());
  EXPECT_TRUE(stamps.Items().empty());
}

// While timing data is watched, each dispatch is one zone of the thread that runs it.
TEST(VxMonitor, EachDispatchIsATimedZoneOfItsThread) {
  MonitorScope monitor(4096);  // offline: the dispatch runs here
  VxInitSettings settings;
  VX::SoundEngine::GetDefaultInitSettings(settings);
  ASSERT_EQ(VX_Success, VxAudiolibTimer::Init(&settings));
  VxAudiolibTimer::Enable();
  RecordingSink sink;
  monitor->Register(&sink, TypeBit(MonitorDataTimeStamp));
  // Registration may have run timed work already. The reset drops it, so the two items checked
  // below belong to the single dispatch that follows.
  VxAudiolibTimer::Reset();
  PostStamp(1);
  monitor->DispatchNotification();
  // The timer keeps its items per thread, found through a thread-local slot. This works only
  // because the dispatch ran on the test's own thread.
  auto* pThread = (VxAudiolibTimer::ThreadStruct*)VXPLATFORM::VxTlsGetValue(VxAudiolibTimer::g_tlsSlot);
  ASSERT_TRUE(pThread);
  ASSERT_EQ(pThread->iReadable, 2);
  // uRead is taken modulo the capacity because the items form a ring: if the push sits in the last
  // slot, the pop is in slot 0.
  const VxAudiolibTimer::Item& push = pThread->pItems[pThread->uRead % pThread->uCapacity];
  const VxAudiolibTimer::Item& pop = pThread->pItems[(pThread->uRead + 1) % pThread->uCapacity];
  EXPECT_EQ(push.type, VxAudiolibTimer::Item_Push);
  EXPECT_EQ(push.zone, 0u);
  EXPECT_STREQ(push.pszName, "VxMonitor::DispatchNotification");
  EXPECT_EQ(pop.type, VxAudiolibTimer::Item_Pop);
  EXPECT_EQ(sink.Items(MonitorDataTimeStamp).size(), 1u);
  monitor->Unregister(&sink);
  // pThread, push and pop point into the timer's storage, so the checks on them have to come
  // before the timer is reset and ended.
  VxAudiolibTimer::Reset();
  VxAudiolibTimer::Disable();
  VxAudiolibTimer::Term();
}
