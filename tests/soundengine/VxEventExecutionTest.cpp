// Event execution: actions in list order, game-object scope checks, actions on posted events, and
// the bound on events that play events (a cycle in bank data must not exhaust the stack).
#include <gtest/gtest.h>

#include "EventBuilder.h"
#include "base/VxRandom.h"
#include "SoundEngineFixture.h"
#include "gameobjects/VxRegisteredObj.h"
#include "soundengine/VxEventExecution.h"

using namespace vxtest;

namespace {
constexpr VxUInt32 F = EventWorld::kFrame;

void Execute(CVxEvent* in_pEvent, CVxRegisteredObj* in_pGameObj, VxGameObjectID in_id, VxPlayingID in_playingID) {
  CVxEventExecution::ExecuteEvent(in_pEvent, in_pGameObj, in_id, in_playingID, 0, VxCustomParamType(), 0, false);
}
}  // namespace

TEST(VxEventExecution, ImmediateActionsRunInListOrderOnTheGameObject) {
  EventWorld world;
  CVxRegisteredObj go(42);
  CVxEvent* pEvent = world.AddEvent(1, {{10, 0x0403, 0}, {11, 0x0403, F - 1}, {12, 0x0403, 0}});
  Execute(pEvent, &go, 42, 9);
  ASSERT_EQ(3u, Executions().size());
  for (VxUInt32 i = 0; i < 3; ++i) {
    EXPECT_EQ(10 + i, Executions()[i].actionID);
    EXPECT_EQ(42u, Executions()[i].gameObj);
  }
  EXPECT_EQ(F - 1, Executions()[1].frameOffset);
}

TEST(VxEventExecution, ScopedActionsWithoutGameObjectAreSkippedAndReported) {
  EventWorld world;
  ReportRecorder reports;
  // 0x0104 is a global-scope stop (bit 0 clear); 0x0403 needs the game object.
  CVxEvent* pEvent = world.AddEvent(1, {{10, 0x0403, 0}, {11, 0x0104, 0}, {12, 0x0403, 0}});
  Execute(pEvent, nullptr, 77, 9);
  ASSERT_EQ(1u, Executions().size());
  EXPECT_EQ(11u, Executions()[0].actionID);
  EXPECT_EQ(VX_INVALID_GAME_OBJECT, Executions()[0].gameObj);
  EXPECT_EQ(2u, reports.CountOf(VX::Monitor::ErrorCode_UnknownGameObject));
  EXPECT_TRUE(reports.Saw(VX::Monitor::ErrorCode_UnknownGameObject, "PostEvent"));
}

TEST(VxEventExecution, ForcedQueueRunsInTheNextPassOfTheSameTickWithItsOffset) {
  EventWorld world;
  CVxEvent* pGlobal = world.AddEvent(2, {{20, 0x0402, 0}});
  CVxEventExecution::ExecuteEvent(pGlobal, nullptr, VX_INVALID_GAME_OBJECT, 0, 0, VxCustomParamType(), 100, true);
  EXPECT_TRUE(Executions().empty());
  EXPECT_EQ(1u, world.Pending().NumPending());
  world.Pending().ProcessPendingList();  // same tick
  ASSERT_EQ(1u, Executions().size());
  EXPECT_EQ(0u, Executions()[0].tick);
  EXPECT_EQ(100u, Executions()[0].frameOffset);
}

TEST(VxEventExecution, ActionOnEventStopsPendingEntriesOfEveryPlayingIDThroughNestedEvents) {
  EventWorld world;
  TestNode* pNode = world.AddNode(501);
  world.AddEvent(3, {{30, 0x0A03, 2 * F}});
  world.AddEvent(2, {{20, VxActionType_PlayEvent, 0, 3}});
  CVxEvent* pEvent = world.AddEvent(1, {{10, 0x0403, 0, 501}, {11, 0x0A03, F}, {12, VxActionType_PlayEvent, 0, 2}});
  CVxRegisteredObj go(42);
  Execute(pEvent, &go, 42, 5);
  Execute(pEvent, &go, 42, 6);
  EXPECT_EQ(4u, world.Pending().NumPending());  // 11 and 30, twice

  CVxEventExecution::ProcessAllActions(pEvent, VxActionOnEventType_Pause, 0, VxCurveInterpolation_Linear, 0, &go);
  EXPECT_EQ(4u, world.Pending().NumPaused());
  CVxEventExecution::ProcessAllActions(pEvent, VxActionOnEventType_Resume, 0, VxCurveInterpolation_Linear, 6, &go);
  EXPECT_EQ(2u, world.Pending().NumPending());
  CVxEventExecution::ProcessAllActions(pEvent, VxActionOnEventType_Stop, 0, VxCurveInterpolation_Linear, 0, &go);
  EXPECT_EQ(0u, world.Pending().NumPending() + world.Pending().NumPaused());
  // The play action's node received every request: pause, resume, stop.
  EXPECT_EQ((std::vector<VxUInt32>{1, 2, 0}), pNode->m_requests);
}

namespace {
// One execution of a PlayEvent action, in the order the executions began, with its result.
struct PlayEventRun {
  VxUniqueID actionID;
  VxUniqueID playedEventID;
  VXRESULT result;
};
std::vector<PlayEventRun>& PlayEventRuns() {
  static std::vector<PlayEventRun> s_runs;
  return s_runs;
}

// A PlayEvent action that records each of its executions and what the play answered.
class RecordingPlayEvent : public CVxActionPlayEvent {
 public:
  static RecordingPlayEvent* Create(VxUniqueID in_id, VxUniqueID in_playedEventID) {
    RecordingPlayEvent* p = VxNew(VxMemID_Event, RecordingPlayEvent(in_id));
    if (p) p->SetElementID(VexloObjectIDext{in_playedEventID, false});
    return p;
  }
  VXRESULT Execute(VxPendingAction* in_pEntry) override {
    const size_t uRun = PlayEventRuns().size();
    PlayEventRuns().push_back(PlayEventRun{ID(), ElementID(), VX_NotImplemented});
    const VXRESULT eResult = CVxActionPlayEvent::Execute(in_pEntry);
    PlayEventRuns()[uRun].result = eResult;
    return eResult;
  }

 private:
  explicit RecordingPlayEvent(VxUniqueID in_id) : CVxActionPlayEvent(in_id) {}
};
}  // namespace

// A → B → A in bank data: the recursion is bounded, reported, and the audio thread's stack stays.
// The bound counts nested PlayEvent executions, not plays: every round trip A → B → A costs two
// levels (A's PlayEvent and B's), and only B holds a play. kMaxPlayEventDepth (16) levels are
// therefore 16 PlayEvent executions that succeed, alternately A's and B's, with B's play run
// once per level B is entered: 8 plays, half the bound. The 17th PlayEvent (A's, playing B
// again) is the one refused, with VX_Fail and code 25.
TEST(VxEventExecution, PlayEventCycleIsBoundedAndReported) {
  EventWorld world;
  ReportRecorder reports;
  PlayEventRuns().clear();
  CVxEvent* pB = world.AddEvent(2, {{20, 0x0403, 0}});
  CVxEvent* pA = world.AddEvent(1, {});
  RecordingPlayEvent* pAPlaysB = RecordingPlayEvent::Create(10, 2);
  RecordingPlayEvent* pBPlaysA = RecordingPlayEvent::Create(21, 1);
  ASSERT_TRUE(AddToIndex(g_pIndex->GetActions(), pAPlaysB));
  ASSERT_TRUE(AddToIndex(g_pIndex->GetActions(), pBPlaysA));
  ASSERT_EQ(VX_Success, pA->Add(10));
  ASSERT_EQ(VX_Success, pB->Add(21));
  CVxRegisteredObj go(42);
  Execute(pA, &go, 42, 5);

  EXPECT_EQ(8u, Executions().size());  // B's play, once per level B was entered
  const std::vector<PlayEventRun>& runs = PlayEventRuns();
  ASSERT_EQ(17u, runs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(i % 2 == 0 ? 10u : 21u, runs[i].actionID);  // A's and B's PlayEvent alternate
    EXPECT_EQ(i + 1 < runs.size() ? VX_Success : VX_Fail, runs[i].result);
  }
  EXPECT_EQ(2u, runs.back().playedEventID);
  ASSERT_EQ(1u, reports.CountOf(VX::Monitor::ErrorCode_PlayFailed));
  EXPECT_EQ(25u, (VxUInt32)VX::Monitor::ErrorCode_PlayFailed);
  for (const Report& r : reports.All()) {
    if (r.code != VX::Monitor::ErrorCode_PlayFailed) continue;
    EXPECT_EQ(2u, r.objectID);  // the refused play names the event it would play
    EXPECT_EQ(5u, r.playingID);
  }

  // The walk of an action on the cycle ends as well.
  CVxEventExecution::ProcessAllActions(pA, VxActionOnEventType_Stop, 0, VxCurveInterpolation_Linear, 0, &go);
  EXPECT_EQ(2u, reports.CountOf(VX::Monitor::ErrorCode_PlayFailed));
  EXPECT_FALSE(world.Playing().IsActive(5));
  pAPlaysB->Release();  // the events hold their own references
  pBPlaysA->Release();
}

// A missing nested event is named by the bank, not by the game: only the object notification
// (reason 30) reports it, no error code.
TEST(VxEventExecution, PlayEventOfAMissingEventPostsNoErrorCode) {
  EventWorld world;
  ReportRecorder reports;
  CVxEvent* pA = world.AddEvent(1, {{10, VxActionType_PlayEvent, 0, 999}});
  CVxRegisteredObj go(42);
  Execute(pA, &go, 42, 5);
  EXPECT_EQ(0u, reports.CountOf(VX::Monitor::ErrorCode_EventIDNotFound));
}

// A play's delay with a random range is drawn once: that one draw decides whether the play runs
// now or waits, and gives the buffer and the offset it starts at. Whichever way it goes, the
// action's references come back to what they were.
TEST(VxEventExecution, APlaysRandomDelayIsDrawnOnceAndDecidesWhenAndWhereItRuns) {
  EventWorld world;
  CVxRegisteredObj go(42);
  CVxEvent* pEvent = world.AddEvent(1, {{10, VxActionType_Play, 0}});
  CVxAction* pAction = pEvent->First();
  ASSERT_NE(nullptr, pAction);
  ASSERT_EQ(VX_Success, pAction->SetDelayTime(0, 0, 4 * F));
  const VxInt32 iRefs = pAction->GetRefCount();
  bool bSawNow = false, bSawLater = false;
  for (VxUInt64 seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    // The draw the action makes, as the generator gives it from this seed, and the one after.
    VXRANDOM::VxRandomInit(seed);
    const double r = (double)VXRANDOM::VxRandom() / 2147483647.0;
    const VxUInt32 uNextDraw = VXRANDOM::VxRandom();
    const VxUInt32 uDelay = (VxUInt32)(r * (double)(4 * F) + 0.5);
    VXRANDOM::VxRandomInit(seed);
    Executions().clear();
    const VxUInt32 uTick0 = world.Pending().GetBufferTick();
    Execute(pEvent, &go, 42, 9);
    EXPECT_EQ(uNextDraw, VXRANDOM::VxRandom());  // one draw, no more
    if (uDelay < F) {
      bSawNow = true;
      ASSERT_EQ(1u, Executions().size());
      EXPECT_EQ(uTick0, Executions()[0].tick);
      EXPECT_EQ(uDelay, Executions()[0].frameOffset);
    } else {
      bSawLater = true;
      EXPECT_TRUE(Executions().empty());
      EXPECT_EQ(1u, world.Pending().NumPending());
      world.RunFrames(5);
      ASSERT_EQ(1u, Executions().size());
      EXPECT_EQ(uTick0 + uDelay / F, Executions()[0].tick);
      EXPECT_EQ(uDelay % F, Executions()[0].frameOffset);
    }
    EXPECT_EQ(9u, Executions()[0].playingID);
    EXPECT_EQ(iRefs, pAction->GetRefCount());
  }
  EXPECT_TRUE(bSawNow);
  EXPECT_TRUE(bSawLater);
}
