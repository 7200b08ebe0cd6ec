// What event execution and the pending lists report to the monitor: the event-triggered item of
// a posted (or synchronously posted) event, the delay of a delayed action and the reasons of its
// pending entry (started, ended, paused, resumed, left the paused list, aborted), the triggered
// action, and a missing source node; each with the post's playing ID, game object and custom
// parameter. Read back through a sink on the running engine's monitor.
#include <gtest/gtest.h>

#include <vector>

#include "OfflineEngineTest.h"
#include "monitor/VxMonitor.h"
#include "monitor/VxResourceMonitor.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxEventExecution.h"
#include "soundengine/VxGlobalPluginContext.h"
#include "soundengine/VxPendingAction.h"
#include "soundengine/VxPostEvent.h"
#include "support/MonitorTestSupport.h"

using namespace vxtest;
using namespace VxMonitorData;

namespace {

// A notification as the test reads it back.
struct Notif {
  // Taken from the item's first byte. It decides which fields Take fills; the others keep the zero
  // they start with.
  VxUInt8 type;
  VxUInt32 reason;    // type 1 only
  VxPlayingID playingID;
  VxUniqueID id;      // event (5), action (6, 7), target (1)
  VxGameObjectID gameObj;
  VxUInt64 customValue;
  VxUInt32 customReserved;
  VxInt32 delayMs;    // type 6 only
};

// Runs the offline engine with a sink on its monitor. A test builds an event with AddEvent, posts
// it, renders so that the audio side executes it, then calls Take and compares the types and
// reasons in order.
class PendingNotifications : public OfflineEngineTest {
 protected:
  // One bit for each item type that Take can decode; a type added here also needs a case there, or
  // Take reports a failure.
  static constexpr VxUInt64 kMask = (1ULL << MonitorDataObject) | (1ULL << MonitorDataEventTriggered) |
                                    (1ULL << MonitorDataActionDelayed) | (1ULL << MonitorDataActionTriggered);
  void SetUp() override {
    OfflineEngineTest::SetUp();
    ASSERT_NE(nullptr, VxMonitor::Get());
    VxMonitor::Get()->Register(&m_sink, kMask);
    // Drops whatever the engine's start has already reported, so a test's first Take holds only
    // its own items.
    Take();
  }
  void TearDown() override {
    // Done before the base class takes the engine down, while the monitor can still be reached.
    VxMonitor::Get()->Unregister(&m_sink);
    OfflineEngineTest::TearDown();
  }
  VxUniqueID AddEvent(VxUniqueID in_id, const std::vector<ActionRecipe>& in_actions) {
    CVxEvent* pEvent = CVxEvent::Create(in_id);
    Add(g_pIndex->GetEvents(), pEvent);
    for (const ActionRecipe& action : in_actions) {
      RecordingAction* pAction = RecordingAction::Create(action.id, action.type);
      pAction->SetDelayTime(action.delaySamples);
      pAction->SetElementID(VexloObjectIDext{action.target, false});
      // The action is put in the index before the event takes it, because pEvent->Add receives
      // nothing but the ID.
      Add(g_pIndex->GetActions(), pAction);
      EXPECT_EQ(VX_Success, pEvent->Add(action.id));
    }
    return in_id;
  }
  // The items received since the last call, in order.
  std::vector<Notif> Take() {
    // Dispatching first moves what was posted since the last call into the sink; reading without
    // it could miss items.
    VxMonitor::Get()->DispatchNotification();
    std::vector<Notif> out;
    for (const auto& item : m_sink.Items()) {
      Notif n{};
      n.type = item[0];
      // The ends of playing IDs (reason 26) belong to the playing-ID manager's tests.
      if (n.type == MonitorDataObject && item.size() >= 20 && ReadU32(item, 16) == 26) continue;
      // The numbers are byte offsets into the serialized item. Fields are packed: the 64-bit ones
      // at 12 and 28 are not on multiples of 8, so a struct laid over the bytes with normal
      // alignment would not match.
      switch (n.type) {
        case MonitorDataObject:
          EXPECT_EQ(124u, item.size());
          n.playingID = ReadU32(item, 4);
          n.gameObj = ReadU64(item, 8);
          n.reason = ReadU32(item, 16);
          n.customValue = ReadU64(item, 96);
          n.customReserved = ReadU32(item, 104);
          n.id = ReadU32(item, 108);
          EXPECT_EQ(0, item[112]);  // never a bus
          break;
        case MonitorDataEventTriggered:
        case MonitorDataActionTriggered:
        case MonitorDataActionDelayed:
          // The three types share their first 40 bytes; a delayed action appends its 4-byte delay
          // at offset 40, which gives 44.
          EXPECT_EQ(n.type == MonitorDataActionDelayed ? 44u : 40u, item.size());
          n.playingID = ReadU32(item, 4);
          n.id = ReadU32(item, 8);
          n.gameObj = ReadU64(item, 12);
          n.customValue = ReadU64(item, 28);
          n.customReserved = ReadU32(item, 36);
          if (n.type == MonitorDataActionDelayed) n.delayMs = (VxInt32)ReadU32(item, 40);
          break;
        default:
          ADD_FAILURE() << "unexpected item type " << (int)n.type;
      }
      out.push_back(n);
    }
    m_sink.Clear();
    return out;
  }
  // (type, reason) pairs of a list, for order checks.
  static std::vector<std::pair<int, VxUInt32>> Kinds(const std::vector<Notif>& in_n) {
    // Types other than MonitorDataObject carry reason 0 here, since Take never sets it for them.
    std::vector<std::pair<int, VxUInt32>> out;
    for (const Notif& n : in_n) out.push_back({n.type, n.reason});
    return out;
  }
  RecordingSink m_sink;
};

typedef std::vector<std::pair<int, VxUInt32>> Kinds_t;

}  // namespace

TEST_F(PendingNotifications, PostedEventReportsItselfAndItsImmediateAction) {
  const VxUniqueID ev = AddEvent(1, {{10, 0x0403, 0}});
  VxCustomParamType custom;
  custom.customParam = 0x0102030405060708ULL;
  custom.ui32Reserved = 77;
  const VxPlayingID id = VX::SoundEngine::PostEvent(ev, 42, 0, nullptr, nullptr, &custom);
  ASSERT_NE(0u, id);
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  const auto n = Take();
  // A delay of 0 makes no pending entry, so there is neither a delay item nor a MonitorDataObject
  // item, just the event and its action.
  ASSERT_EQ(2u, n.size());
  EXPECT_EQ(MonitorDataEventTriggered, n[0].type);
  EXPECT_EQ(1u, n[0].id);
  EXPECT_EQ(MonitorDataActionTriggered, n[1].type);
  EXPECT_EQ(10u, n[1].id);
  for (const Notif& x : n) {
    EXPECT_EQ(id, x.playingID);
    EXPECT_EQ(42u, x.gameObj);
    EXPECT_EQ(0x0102030405060708ULL, x.customValue);
    EXPECT_EQ(77u, x.customReserved);
  }
}

TEST_F(PendingNotifications, DelayedActionReportsItsDelayThenStartEndAndTrigger) {
  const VxUInt32 F = m_uFrame;
  const VxUniqueID ev = AddEvent(2, {{20, 0x0403, 2 * F}});
  const VxPlayingID id = VX::SoundEngine::PostEvent(ev, 42);
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  auto n = Take();
  // The first render executes the post: the event, then the delay, then reason 11 as the pending
  // entry starts to wait. The list is in parentheses because the macro would otherwise split it at
  // its commas.
  ASSERT_EQ((Kinds_t{{MonitorDataEventTriggered, 0}, {MonitorDataActionDelayed, 0}, {MonitorDataObject, 11}}), Kinds(n));
  // The delay in ms at the pipeline rate, computed independently.
  const double dMs = 2.0 * F * 1000.0 / VxAudioLibSettings::g_pipelineCoreFrequency;
  // The cast drops the fraction. With frames of 512 samples at 48000 Hz, 2 * 512 * 1000 / 48000 =
  // 21.33, so 21 is expected.
  EXPECT_EQ((VxInt32)dMs, n[1].delayMs);
  EXPECT_EQ(20u, n[1].id);
  EXPECT_EQ(20u, n[2].id);
  EXPECT_EQ(id, n[2].playingID);
  // Stops at the frame that runs the action, and after three at the latest, so a delay that never
  // ends fails the check below instead of looping forever.
  for (int i = 0; i < 3 && Executions().empty(); ++i) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  ASSERT_EQ(1u, Executions().size());
  n = Take();
  ASSERT_EQ((Kinds_t{{MonitorDataObject, 12}, {MonitorDataActionTriggered, 0}}), Kinds(n));
  EXPECT_EQ(20u, n[0].id);
  EXPECT_EQ(20u, n[1].id);
}

TEST_F(PendingNotifications, PauseResumeAndStopOfAPendingEntry) {
  // Fifty frames of delay keep the entry waiting for the whole test, so reasons 12 (ended) and 11
  // (started) cannot mix with those under test.
  const VxUniqueID ev = AddEvent(3, {{30, 0x0403, 50 * m_uFrame}});
  const VxPlayingID id = VX::SoundEngine::PostEvent(ev, 42);
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  Take();
  // The pending list is the audio thread's: offline, this thread renders, so no frame runs now.
  g_pPendingActionMgr->PauseAction(30);
  g_pPendingActionMgr->ResumeAction(30);
  g_pPendingActionMgr->PauseAction(30);
  g_pPendingActionMgr->StopAction(30);  // leaves the paused list, then aborted
  const auto n = Take();
  // Pause gives 3, resume 4, the second pause 3 again. Stopping a paused entry gives two items: 5
  // as it leaves the paused list, then 13 as it is aborted.
  ASSERT_EQ((Kinds_t{{MonitorDataObject, 3}, {MonitorDataObject, 4}, {MonitorDataObject, 3}, {MonitorDataObject, 5},
                     {MonitorDataObject, 13}}),
            Kinds(n));
  for (const Notif& x : n) {
    EXPECT_EQ(id, x.playingID);
    EXPECT_EQ(30u, x.id);
    EXPECT_EQ(42u, x.gameObj);
  }
}

TEST_F(PendingNotifications, DuckEntriesReportNoDelay) {
  const VxUniqueID ev = AddEvent(4, {{40, VxActionType_Duck, 3 * m_uFrame}});
  VX::SoundEngine::PostEvent(ev, 42);
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  auto n = Take();
  // The delay item is posted; the entry's own notifications are not.
  for (const Notif& x : n) EXPECT_NE(MonitorDataObject, x.type);
  g_pPendingActionMgr->StopPendingActionAllExcept(nullptr, nullptr, 0);  // skips Duck entries
  // Selects by action ID, so this call is aimed at the Duck entry that the sweep above passes
  // over. Neither call may produce an item.
  g_pPendingActionMgr->StopAction(40);
  n = Take();
  EXPECT_TRUE(n.empty());
}

TEST_F(PendingNotifications, SynchronousPostReportsTheEvent) {
  const VxUniqueID ev = AddEvent(5, {{50, 0x0403, 0}});
  // No RenderAudio follows: the synchronous post executes the event within the call, so both items
  // are ready for Take at once.
  const VxPlayingID id = VX::SoundEngine::GetGlobalPluginContext()->PostEventSync(ev, 42);
  ASSERT_NE(0u, id);
  const auto n = Take();
  ASSERT_EQ((Kinds_t{{MonitorDataEventTriggered, 0}, {MonitorDataActionTriggered, 0}}), Kinds(n));
  EXPECT_EQ(id, n[0].playingID);
  EXPECT_EQ(5u, n[0].id);
}

TEST_F(PendingNotifications, MissingSourceNodeIsReportedAsAPlay) {
  UserParams params;
  VxCustomParamType custom;
  custom.customParam = 9;
  params.Init(61, custom);
  // Calls the execution step directly with an ID that was never added to the index. The null game
  // object must come out as VX_INVALID_GAME_OBJECT, and the playing ID and custom value must come
  // from params.
  CVxEventExecution::PlaySourceInput(0x12345, nullptr, params);
  const auto n = Take();
  ASSERT_EQ((Kinds_t{{MonitorDataObject, 30}}), Kinds(n));
  EXPECT_EQ(61u, n[0].playingID);
  EXPECT_EQ(0x12345u, n[0].id);
  EXPECT_EQ(VX_INVALID_GAME_OBJECT, n[0].gameObj);
  EXPECT_EQ(9u, n[0].customValue);
  params.Term();
}

TEST_F(PendingNotifications, ObserverStillSeesEveryReason) {
  // The observer is a plain function pointer, so the lambda cannot capture the vector and reaches
  // it through this static instead.
  static std::vector<VxPendingNotif>* s_pSeen = nullptr;
  std::vector<VxPendingNotif> seen;
  s_pSeen = &seen;
  CVxPendingActionMgr::g_pfnNotifObserver = [](VxPendingNotif r, VxPlayingID, VxGameObjectID, VxUniqueID, VxUInt32, const VxCntrHistArray*) {
    s_pSeen->push_back(r);
  };
  const VxUniqueID ev = AddEvent(6, {{60, 0x0403, 5 * m_uFrame}});
  VX::SoundEngine::PostEvent(ev, 42);
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  g_pPendingActionMgr->StopAction(60);
  // Cleared before the test ends, because the observer writes to a vector that lives in this
  // function.
  CVxPendingActionMgr::g_pfnNotifObserver = nullptr;
  EXPECT_EQ((std::vector<VxPendingNotif>{VxPendingNotif_EventTriggered, VxPendingNotif_ActionDelayed,
                                         VxPendingNotif_DelayStarted, VxPendingNotif_DelayAborted}),
            seen);
}

// The end-of-frame report also gives the resource monitor's subscribers the frame's CPU figures.
TEST_F(PendingNotifications, EndOfFrameStoresCpuPercentagesForSubscribers) {
  const double dFrameMs = 1000.0 * m_uFrame / VxAudioLibSettings::g_pipelineCoreFrequency;
  const double dTicksPerMs = VXPLATFORM::g_fFreqRatio;
  // Half a frame's duration in platform ticks, which should read as 50 percent; an eighth should
  // read as 12.5. Casting to whole ticks loses a fraction, hence the tolerance of 0.01 in the
  // checks.
  const VxInt64 iHalfFrame = (VxInt64)(dFrameMs * dTicksPerMs / 2.0);
  const VxInt64 iEighthFrame = (VxInt64)(dFrameMs * dTicksPerMs / 8.0);
  ASSERT_FALSE(VxResourceMonitor::HasSubscribers());
  // The summary is shared, so the check without subscribers compares it with its earlier value
  // rather than with zero.
  const VxReal32 fBefore = VxResourceMonitor::GetDataSummary()->totalCPU;
  VxMonitor::Monitor_EndOfFrame(iHalfFrame, iEighthFrame);
  EXPECT_EQ(fBefore, VxResourceMonitor::GetDataSummary()->totalCPU);  // nobody asked

  // Without captures the lambda converts to the same function pointer each time, so Unregister
  // finds what Register stored.
  auto cb = [](const VxResourceMonitorDataSummary*) {};
  ASSERT_EQ(VX_Success, VxResourceMonitor::Register(cb));
  VxMonitor::Monitor_EndOfFrame(iHalfFrame, iEighthFrame);
  EXPECT_NEAR(50.0, VxResourceMonitor::GetDataSummary()->totalCPU, 0.01);
  EXPECT_NEAR(12.5, VxResourceMonitor::GetDataSummary()->pluginCPU, 0.01);
  EXPECT_EQ(VX_Success, VxResourceMonitor::Unregister(cb));
  Take();
}
