// Instrumentation timers: per-thread rings that grow to the configured size, substituted zone
// names for the integration's hooks, plug-in totals, and the timer items posted to the monitor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/MonitorTestSupport.h"
#include "soundengine/VxAudioLibTimer.h"
#include "soundengine/VxSoundEngine.h"

using namespace vxtest;

namespace {

std::vector<std::string> g_pushed;
// A null name is stored as the text "(null)", since a std::string cannot be built from a null
// pointer.
void PushHook(VxUInt32, const char* in_psz) { g_pushed.push_back(in_psz ? in_psz : "(null)"); }

class TimerScope {
 public:
  explicit TimerScope(VxUInt32 in_uBufferSize = 0x800000) {
    VX::SoundEngine::GetDefaultInitSettings(m_settings);
    m_settings.uInstrumentationBufferSize = in_uBufferSize;
    m_settings.pfnInstrumentationPushTimer = &PushHook;
    // Init gets the settings by pointer and may raise the buffer size in them, which a test below
    // reads back. Enable comes after it, and the names pushed by an earlier test are cleared last.
    EXPECT_EQ(VX_Success, VxAudiolibTimer::Init(&m_settings));
    VxAudiolibTimer::Enable();
    g_pushed.clear();
  }
  ~TimerScope() {
    // A test may have disabled the timers itself, so Disable runs here only while they are still
    // on.
    if (VxAudiolibTimer::g_cEnable) VxAudiolibTimer::Disable();
    VxAudiolibTimer::Term();
  }
  VxInitSettings m_settings;
  // Built before the constructor body runs and destroyed after the destructor body, so the memory
  // manager spans both Init and Term.
  ScopedMemoryMgr m_mem;
};

VxAudiolibTimer::ThreadStruct* ThisThread() {
  return (VxAudiolibTimer::ThreadStruct*)VXPLATFORM::VxTlsGetValue(VxAudiolibTimer::g_tlsSlot);
}

}  // namespace

TEST(VxAudioLibTimer, RingStartsAt256AndGrowsToTheConfiguredSize) {
  TimerScope timers;
  // The limit is in bytes and the ring counts items of 24 bytes: 8388608 / 24 gives 349525 whole
  // items.
  const VxUInt32 uMax = 8388608u / 24u;  // 349525
  VX::Instrument::g_fnPostMarker(0x10000, nullptr);
  ASSERT_NE(nullptr, ThisThread());
  EXPECT_EQ(256u, ThisThread()->uCapacity);
  // With the marker posted above, 349536 are posted in all, 11 more than the ring can hold. The
  // surplus is dropped and nothing already recorded is overwritten.
  for (VxUInt32 i = 0; i < uMax + 10; ++i) VX::Instrument::g_fnPostMarker(0x10000, nullptr);
  EXPECT_EQ(uMax, ThisThread()->uCapacity);
  EXPECT_EQ((VxInt32)uMax, ThisThread()->iReadable);  // the rest was not recorded
  VxAudiolibTimer::Reset();
  EXPECT_EQ(0, ThisThread()->iReadable);
}

TEST(VxAudioLibTimer, SmallLimitIsRaisedAndTheRingStartsFull) {
  TimerScope timers(1000);
  VX::Instrument::g_fnPostMarker(0x10000, nullptr);
  // 1000 bytes would not hold the starting ring, so Init raises the limit to 256 * 24 = 6144.
  // Starting size and limit are then equal, there is no growth left, and bFull is set after a
  // single marker.
  EXPECT_EQ(6144u, timers.m_settings.uInstrumentationBufferSize);
  ASSERT_NE(nullptr, ThisThread());
  EXPECT_EQ(256u, ThisThread()->uCapacity);
  EXPECT_EQ(1, ThisThread()->bFull);
}

TEST(VxAudioLibTimer, HooksSeeBuiltInNamesAndUnknownZonesKeepTheirs) {
  TimerScope timers;
  // The upper half of a zone ID is its index: 0x10000 is index 1, whose built-in name replaces the
  // null passed here. 0x10001 has the same index but brings its own name, and keeps it.
  void* h1 = VX::Instrument::g_fnPushTimer(0x10000, nullptr);
  void* h2 = VX::Instrument::g_fnPushTimer(0x260000, nullptr);  // index 38: no built-in name
  void* h3 = VX::Instrument::g_fnPushTimer(0x10001, "plugin");
  VX::Instrument::g_fnPopTimer(h3);
  VX::Instrument::g_fnPopTimer(h2);
  VX::Instrument::g_fnPopTimer(h1);
  EXPECT_EQ((std::vector<std::string>{"VX Audio Frame Boundary", "(null)", "plugin"}), g_pushed);
  VxAudiolibTimer::Reset();
}

TEST(VxAudioLibTimer, NestedPluginZonesCountOnce) {
  TimerScope timers;
  void* hOuter = VX::Instrument::g_fnPushTimer(0x20001, "outer");
  void* hInner = VX::Instrument::g_fnPushTimer(0x30001, "inner");
  VXPLATFORM::VxSleep(2);
  VX::Instrument::g_fnPopTimer(hInner);
  VX::Instrument::g_fnPopTimer(hOuter);
  // Independent reference: the outer zone's own timestamps.
  VxAudiolibTimer::ThreadStruct* p = ThisThread();
  const VxAudiolibTimer::Item& push = p->pItems[p->uRead];
  // The ring holds outer push, inner push, inner pop, outer pop, so the outer pop is three items
  // after the read position; the modulo covers a wrap. Adding up both zones would count the inner
  // time twice.
  const VxAudiolibTimer::Item& pop = p->pItems[(p->uRead + 3) % p->uCapacity];
  ASSERT_EQ(VxAudiolibTimer::Item_Push, push.type);
  ASSERT_EQ(VxAudiolibTimer::Item_Pop, pop.type);
  EXPECT_EQ(pop.timestamp - push.timestamp, VxAudiolibTimer::GetPluginTotal());
  VxAudiolibTimer::Reset();
}

TEST(VxAudioLibTimer, DisablingRecordsThePopOfAnOpenZoneThenStops) {
  TimerScope timers;
  void* h = VX::Instrument::g_fnPushTimer(0x10000, nullptr);
  VxAudiolibTimer::Disable();
  // Disabling with a zone open goes in two stages: the pop hook first becomes one that still
  // records the pending pop, then swaps itself for one that does nothing. Without the first stage
  // the push would have no matching pop.
  EXPECT_EQ(&VxAudiolibTimer::PrePopTimerNoop, VX::Instrument::g_fnPopTimer);
  VX::Instrument::g_fnPopTimer(h);
  EXPECT_EQ(2, ThisThread()->iReadable);
  EXPECT_EQ(&VxAudiolibTimer::PopTimerNoop, VX::Instrument::g_fnPopTimer);
  VX::Instrument::g_fnPopTimer(nullptr);
  EXPECT_EQ(2, ThisThread()->iReadable);
  VxAudiolibTimer::Reset();
}

// One timer item per thread: count, thread ID, then per item type, depth, zone, timestamp, and
// the name for zone 0 (the empty string when null).
TEST(VxAudioLibTimer, PostWritesOneMonitorItemPerThread) {
  MonitorScope monitor;
  RecordingSink sink;
  monitor->Register(&sink, VxMonitorData::TypeBit(VxMonitorData::MonitorDataTimer));
  {
    TimerScope timers;
    std::thread other([] {
      void* h = VX::Instrument::g_fnPushTimer(0, "zone");
      VX::Instrument::g_fnPopTimer(h);
    });
    // The thread has ended before Post runs, so its ring must outlive it for two items to arrive.
    other.join();
    void* h = VX::Instrument::g_fnPushTimer(0, nullptr);
    VX::Instrument::g_fnPopTimer(h);
    VxAudiolibTimer::Post();
    monitor->DispatchNotification();
    const auto items = sink.Items(VxMonitorData::MonitorDataTimer);
    ASSERT_EQ(2u, items.size());
    std::vector<std::string> names;
    for (const auto& item : items) {
      const VxUInt8* p = item.data() + VxMonitorData::kVarLenDataPos;
      VxUInt32 n;
      memcpy(&n, p, 4);
      EXPECT_EQ(2u, n);
      // Skips the 4-byte count and the 8-byte thread ID.
      const VxUInt8* q = p + 12;
      EXPECT_EQ(0, q[0]);  // push, depth 0
      EXPECT_EQ(0, q[1]);
      VxInt32 len;
      // Type and depth take one byte each, the zone 4 and the timestamp 8, so the name's length is
      // at offset 14. It includes the terminator: 5 for "zone" and 1 for the null name.
      memcpy(&len, q + 2 + 4 + 8, 4);
      names.emplace_back((const char*)q + 2 + 4 + 8 + 4, len - 1);
      const VxUInt8* pop = q + 2 + 4 + 8 + 4 + len;
      EXPECT_EQ(1, pop[0]);
      // A pop carries no zone or name, just type, depth and timestamp, 10 bytes. For "zone" the
      // whole item is 12 + 18 + 5 + 10 = 45 bytes.
      EXPECT_EQ((size_t)(pop + 2 + 8 - p), item.size() - VxMonitorData::kVarLenDataPos);
    }
    // The order in which the two threads' items arrive is not part of the check.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"", "zone"}), names);
  }
  monitor->Unregister(&sink);
}
