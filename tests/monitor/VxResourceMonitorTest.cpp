// The resource monitor's registrations: refused before the engine runs, duplicates called once
// each, last registered first, removal of the first occurrence, and the timers' enable count
// that registrations hold.
#include <gtest/gtest.h>

#include <string>

#include "monitor/VxResourceMonitor.h"
#include "soundengine/VxAudioLibTimer.h"
#include "tests/soundengine/SoundEngineFixture.h"

using namespace vxtest;

namespace {
std::string g_calls;
void A(const VxResourceMonitorDataSummary*) { g_calls += "A"; }
void B(const VxResourceMonitorDataSummary*) { g_calls += "B"; }
}  // namespace

TEST(VxResourceMonitor, RefusedBeforeTheEngineIsInitialised) {
  EXPECT_EQ(VX_Fail, VxResourceMonitor::Register(&A));
  EXPECT_EQ(VX_Fail, VxResourceMonitor::Unregister(&A));
  EXPECT_FALSE(VxResourceMonitor::HasSubscribers());
}

TEST(VxResourceMonitor, CallsLastRegisteredFirstAndUnregistersTheFirstOccurrence) {
  ScopedMemoryMgr mem;
  FakeStreamMgr stm;
  ScopedEngine engine;
  ASSERT_EQ(VX_Success, engine.Result());
  const VxInt32 iEnabled = VxAudiolibTimer::g_cEnable;
  ASSERT_EQ(VX_Success, VxResourceMonitor::Register(&A));
  ASSERT_EQ(VX_Success, VxResourceMonitor::Register(&B));
  ASSERT_EQ(VX_Success, VxResourceMonitor::Register(&A));
  EXPECT_EQ(iEnabled + 3, VxAudiolibTimer::g_cEnable);
  g_calls.clear();
  VxResourceMonitor::Callback();
  EXPECT_EQ("ABA", g_calls);  // [A, B, A] walked from the end

  ASSERT_EQ(VX_Success, VxResourceMonitor::Unregister(&A));  // the first A goes: [B, A]
  g_calls.clear();
  VxResourceMonitor::Callback();
  EXPECT_EQ("AB", g_calls);
  EXPECT_EQ(iEnabled + 2, VxAudiolibTimer::g_cEnable);

  ASSERT_EQ(VX_Success, VxResourceMonitor::Unregister(&B));
  EXPECT_EQ(VX_InvalidParameter, VxResourceMonitor::Unregister(&B));
  EXPECT_EQ(iEnabled + 1, VxAudiolibTimer::g_cEnable);  // unchanged by the refused call
  EXPECT_TRUE(VxResourceMonitor::HasSubscribers());

  // Destroy gives back one enable per registration left.
  VxResourceMonitor::Destroy();
  EXPECT_EQ(iEnabled, VxAudiolibTimer::g_cEnable);
  EXPECT_FALSE(VxResourceMonitor::HasSubscribers());
  g_calls.clear();
  VxResourceMonitor::Callback();
  EXPECT_EQ("", g_calls);
}

TEST(VxResourceMonitor, SettersFillTheSummaryTheCallbacksGet) {
  VxResourceMonitor::SetTotalCPU(12.5f);
  VxResourceMonitor::SetPluginCPU(2.5f);
  VxResourceMonitor::SetPhysicalVoices(3);
  VxResourceMonitor::SetVirtualVoices(4);
  VxResourceMonitor::SetTotalVoices(7);
  VxResourceMonitor::SetNbActiveEvents(5);
  const VxResourceMonitorDataSummary* p = VxResourceMonitor::GetDataSummary();
  EXPECT_FLOAT_EQ(12.5f, p->totalCPU);
  EXPECT_FLOAT_EQ(2.5f, p->pluginCPU);
  EXPECT_EQ(3u, p->physicalVoices);
  EXPECT_EQ(4u, p->virtualVoices);
  EXPECT_EQ(7u, p->totalVoices);
  EXPECT_EQ(5u, p->nbActiveEvents);
}
