// Event execution: actions in list order, game-object scope checks, actions on posted events, and
// the bound on events that play events (a cycle in bank data must not exhaust the stack).
#include <gtest/gtest.h>

#include "EventBuilder.h"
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

// A → B → A in bank data: the recursion is bounded, reported, and the audio thread's stack stays.
TEST(VxEventExecution, PlayEventCycleIsBoundedAndReported) {
  EventWorld world;
  ReportRecorder reports;
  world.AddEvent(2, {{20, 0x0403, 0}, {21, VxActionType_PlayEvent, 0, 1}});
  CVxEvent* pA = world.AddEvent(1, {{10, VxActionType_PlayEvent, 0, 2}});
  CVxRegisteredObj go(42);
  Execute(pA, &go, 42, 5);
  // Each level of B runs its play once; the bound stops the chain after kMaxPlayEventDepth plays.
  const size_t uPlays = Executions().size();
  EXPECT_GT(uPlays, 0u);
  EXPECT_LE(uPlays, (size_t)CVxEventExecution::kMaxPlayEventDepth);
  EXPECT_EQ(1u, reports.CountOf(VX::Monitor::ErrorCode_PlayFailed));
  // The walk of an action on the cycle ends as well.
  CVxEventExecution::ProcessAllActions(pA, VxActionOnEventType_Stop, 0, VxCurveInterpolation_Linear, 0, &go);
  EXPECT_EQ(2u, reports.CountOf(VX::Monitor::ErrorCode_PlayFailed));
  EXPECT_FALSE(world.Playing().IsActive(5));
}

TEST(VxEventExecution, PlayEventOfAMissingEventReportsCode45) {
  EventWorld world;
  ReportRecorder reports;
  CVxEvent* pA = world.AddEvent(1, {{10, VxActionType_PlayEvent, 0, 999}});
  CVxRegisteredObj go(42);
  Execute(pA, &go, 42, 5);
  EXPECT_EQ(1u, reports.CountOf(VX::Monitor::ErrorCode_EventIDNotFound));
}
