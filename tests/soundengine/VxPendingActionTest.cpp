// Pending actions: delays in samples become buffer ticks and a frame offset; entries run in tick
// then insertion order; pause, resume, stop, break and clear select by action, node, game object
// and playing ID.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "EventBuilder.h"
#include "gameobjects/VxRegisteredObj.h"
#include "soundengine/VxEventExecution.h"
#include "soundengine/VxPendingAction.h"

using namespace vxtest;

namespace {

constexpr VxUInt32 F = EventWorld::kFrame;

// Posts the event as the dispatcher would, with a playing ID registered first.
// Game-object-scoped actions need a game object: this one unless the test gives its own.
CVxRegisteredObj g_defaultGameObj(1);

VxPlayingID Post(EventWorld& io_world, CVxEvent* in_pEvent, VxPlayingID in_id, CVxRegisteredObj* in_pGameObj = nullptr) {
  if (!in_pGameObj) in_pGameObj = &g_defaultGameObj;
  EXPECT_EQ(VX_Success, io_world.Playing().AddPlayingID(in_id, in_pGameObj ? in_pGameObj->ID() : VX_INVALID_GAME_OBJECT,
                                                        in_pEvent->ID()));
  CVxEventExecution::ExecuteEvent(in_pEvent, in_pGameObj, in_pGameObj ? in_pGameObj->ID() : VX_INVALID_GAME_OBJECT,
                                  in_id, 0, VxCustomParamType(), 0, false);
  io_world.Playing().RemoveItemActiveCount(in_id);  // the poster's hold ends with its record
  return in_id;
}

}  // namespace

// Delay D in samples: tick = D / frame, offset = D mod frame; below one frame it runs at once,
// inside the same dispatch, keeping the whole delay as its offset.
TEST(VxPendingAction, DelayInSamplesBecomesTicksAndFrameOffset) {
  struct Case {
    VxUInt32 delay;
    VxUInt32 tick;
    VxUInt32 offset;
  };
  const Case cases[] = {{0, 0, 0}, {F - 1, 0, F - 1}, {F, 1, 0}, {F + F / 2, 1, F / 2}, {5 * F + 7, 5, 7}};
  for (const Case& c : cases) {
    EventWorld world;
    world.RunFrames(3);  // start away from tick 0: ticks are relative to the post
    CVxEvent* pEvent = world.AddEvent(1, {{10, 0x0403, c.delay}});
    Post(world, pEvent, 7);
    const bool bImmediate = c.tick == 0;
    EXPECT_EQ(bImmediate ? 1u : 0u, Executions().size()) << c.delay;
    world.RunFrames(c.tick + 1);
    ASSERT_EQ(1u, Executions().size()) << c.delay;
    EXPECT_EQ(3 + c.tick, Executions()[0].tick) << c.delay;
    EXPECT_EQ(c.offset, Executions()[0].frameOffset) << c.delay;
    EXPECT_EQ(7u, Executions()[0].playingID);
  }
}

TEST(VxPendingAction, PlayingIDLivesWhileADelayedActionWaits) {
  EventWorld world;
  CVxEvent* pEvent = world.AddEvent(1, {{10, 0x0403, 0}, {11, 0x0403, 2 * F}});
  Post(world, pEvent, 5);
  EXPECT_TRUE(world.Playing().IsActive(5));
  world.RunFrames(2);
  EXPECT_TRUE(world.Playing().IsActive(5));
  world.RunFrame();
  EXPECT_FALSE(world.Playing().IsActive(5));
  EXPECT_EQ(2u, Executions().size());
}

TEST(VxPendingAction, EqualTicksRunInSchedulingOrderAlsoWhenScheduledDuringThePass) {
  EventWorld world;
  // Action 20 schedules event 2 (action 30, due now) while the pass runs: it runs in this pass.
  world.AddEvent(2, {{30, 0x0403, 0}});
  CVxEvent* pEvent = world.AddEvent(1, {{20, 0x0403, F}, {21, 0x0403, F}, {22, VxActionType_PlayEvent, F, 2}});
  Post(world, pEvent, 3);
  world.RunFrames(2);
  ASSERT_EQ(3u, Executions().size());
  EXPECT_EQ(20u, Executions()[0].actionID);
  EXPECT_EQ(21u, Executions()[1].actionID);
  EXPECT_EQ(30u, Executions()[2].actionID);
  EXPECT_EQ(1u, Executions()[2].tick);
}

// The pending list stays in tick then scheduling order whatever the ticks: near ones, ticks 64
// apart (which share a place in the list's index of ticks), far ones, with entries of every kind
// of position stopped between the schedulings; then they run in that order.
TEST(VxPendingAction, ListOrderHoldsForTicksNearFarAndSharingAnIndexSlot) {
  EventWorld world;
  world.Pending().SetBufferTick(1000);
  struct Waiting {
    VxUInt32 tick;
    VxUniqueID actionID;
  };
  std::vector<Waiting> model;
  VxUInt32 uSeed = 12345;
  auto next = [&uSeed](VxUInt32 in_uBound) {
    uSeed = uSeed * 1103515245u + 12345u;
    return (uSeed >> 8) % in_uBound;
  };
  const VxUInt32 aSpans[] = {1, 3, 8, 64, 128, 700};
  for (VxUInt32 i = 0; i < 300; ++i) {
    const VxUInt32 uSpan = aSpans[next(6)];
    const VxUInt32 uTicks = 1 + next(uSpan) + (next(4) == 0 ? 64 * (1 + next(3)) : 0);
    const VxUniqueID actionID = 10000 + i;
    Post(world, world.AddEvent(1000 + i, {{actionID, 0x0403, uTicks * F}}), 100 + i);
    model.push_back(Waiting{1000 + uTicks, actionID});
    if (i % 3 == 2) {
      const VxUInt32 k = next((VxUInt32)model.size());
      world.Pending().StopAction(model[k].actionID);
      model.erase(model.begin() + k);
    }
  }
  std::stable_sort(model.begin(), model.end(), [](const Waiting& a, const Waiting& b) { return a.tick < b.tick; });
  ASSERT_EQ(model.size(), world.Pending().NumPending());
  for (VxUInt32 k = 0; k < model.size(); ++k)
    ASSERT_EQ(model[k].actionID, world.Pending().PendingAt(k)->pAction->ID()) << k;
  // A newcomer after the erasures still finds its place.
  Post(world, world.AddEvent(999, {{9999, 0x0403, 5 * F}}), 99);
  const auto it = std::upper_bound(model.begin(), model.end(), 1005u,
                                   [](VxUInt32 t, const Waiting& w) { return t < w.tick; });
  model.insert(it, Waiting{1005, 9999});
  world.RunFrames(model.back().tick - 1000 + 1);
  ASSERT_EQ(model.size(), Executions().size());
  for (VxUInt32 k = 0; k < model.size(); ++k) {
    EXPECT_EQ(model[k].actionID, Executions()[k].actionID) << k;
    EXPECT_EQ(model[k].tick, Executions()[k].tick) << k;
  }
}

TEST(VxPendingAction, ResumeShiftsTheLaunchByThePausedTimeAndKeepsTheOffset) {
  EventWorld world;
  world.Pending().SetBufferTick(100);
  CVxEvent* pEvent = world.AddEvent(1, {{10, 0x0403, 10 * F + 33}});
  Post(world, pEvent, 4);
  world.Pending().PauseAction(10);
  EXPECT_EQ(1u, world.Pending().NumPaused());
  world.RunFrames(30);  // ticks 100..129
  EXPECT_TRUE(Executions().empty());
  world.Pending().ResumeAction(10);
  world.RunFrames(10);  // 130..139
  EXPECT_TRUE(Executions().empty());
  world.RunFrame();  // 140
  ASSERT_EQ(1u, Executions().size());
  EXPECT_EQ(140u, Executions()[0].tick);
  EXPECT_EQ(33u, Executions()[0].frameOffset);
}

TEST(VxPendingAction, EveryPauseNeedsItsResumeUnlessMasterResume) {
  for (bool bMaster : {false, true}) {
    EventWorld world;
    CVxEvent* pEvent = world.AddEvent(1, {{10, 0x0403, 4 * F}});
    Post(world, pEvent, 4);
    for (int i = 0; i < 3; ++i) world.Pending().PausePendingAction(nullptr, nullptr, true, 0);
    EXPECT_EQ(2u, world.Pending().PausedAt(0)->ulPauseCount);
    int resumes = 0;
    while (world.Pending().NumPaused() && resumes < 5) {
      world.Pending().ResumePausedPendingAction(nullptr, nullptr, bMaster, 0);
      ++resumes;
    }
    EXPECT_EQ(bMaster ? 1 : 3, resumes);
    EXPECT_EQ(1u, world.Pending().NumPending());
  }
}

TEST(VxPendingAction, PauseWithoutIncludeResumeLeavesDelayedResumesRunning) {
  EventWorld world;
  CVxEvent* pEvent = world.AddEvent(1, {{10, 0x0403, F}, {11, 0x0303, F}});  // a play and a resume
  Post(world, pEvent, 4);
  world.Pending().PausePendingAction(nullptr, nullptr, false, 0);
  EXPECT_EQ(1u, world.Pending().NumPaused());
  world.RunFrames(2);
  ASSERT_EQ(1u, Executions().size());
  EXPECT_EQ(11u, Executions()[0].actionID);
}

// A null game object and playing ID 0 match any; the filters combine.
TEST(VxPendingAction, StopSelectsByGameObjectAndPlayingID) {
  struct Case {
    int gameObj;  // -1 none, else index
    VxPlayingID playingID;
    VxUInt32 left;
  };
  const Case cases[] = {{-1, 0, 0}, {-1, 1, 2}, {0, 0, 2}, {0, 1, 3}, {1, 2, 3}};
  for (const Case& c : cases) {
    EventWorld world;
    CVxRegisteredObj go0(100), go1(101);
    CVxRegisteredObj* gos[] = {&go0, &go1};
    CVxEvent* pEvent = world.AddEvent(1, {{10, 0x0403, F}});
    Post(world, pEvent, 1, &go0);
    Post(world, pEvent, 2, &go0);
    Post(world, pEvent, 1, &go1);
    Post(world, pEvent, 2, &go1);
    world.Pending().StopPendingAction(nullptr, c.gameObj < 0 ? nullptr : gos[c.gameObj], c.playingID);
    EXPECT_EQ(c.left, world.Pending().NumPending()) << c.gameObj << " " << c.playingID;
    world.Pending().ClearPendingItems(1);
    world.Pending().ClearPendingItems(2);
  }
}

TEST(VxPendingAction, NodeFiltersSeeChildrenAndSkipDuckEntries) {
  EventWorld world;
  TestNode* pParent = world.AddNode(500, VxNodeCategory_ActorMixer);
  world.AddNode(501, VxNodeCategory_Sound, pParent);
  world.AddNode(502, VxNodeCategory_Sound);
  CVxEvent* pEvent =
      world.AddEvent(1, {{10, 0x0403, F, 501}, {11, 0x0403, F, 502}, {12, VxActionType_Duck, F, 501}});
  Post(world, pEvent, 4);
  world.Pending().StopPendingAction(pParent, nullptr, 0);  // the child's play goes, the duck stays
  ASSERT_EQ(2u, world.Pending().NumPending());
  EXPECT_EQ(11u, world.Pending().PendingAt(0)->pAction->ID());
  EXPECT_EQ(12u, world.Pending().PendingAt(1)->pAction->ID());
  world.Pending().StopPendingAction(nullptr, nullptr, 0);  // no filter: still not the duck
  EXPECT_EQ(1u, world.Pending().NumPending());
}

TEST(VxPendingAction, BreakAbortsPlaysOnlyAndPlayingIDFormsSelectExactly) {
  EventWorld world;
  TestNode* pNode = world.AddNode(501);
  CVxEvent* pEvent = world.AddEvent(1, {{10, 0x0403, F, 501}, {11, 0x0A03, F, 501}});  // play, set volume
  Post(world, pEvent, 4);
  Post(world, pEvent, 5);
  world.Pending().BreakPendingAction(pNode, nullptr, 4);
  EXPECT_EQ(3u, world.Pending().NumPending());
  world.Pending().PausePendingItems(5);
  EXPECT_EQ(2u, world.Pending().NumPaused());
  // The earliest pending entry is preferred over any paused one.
  EXPECT_EQ(4u, world.Pending().GetActionMatchingPlayingID(4)->UserParam.PlayingID());
  EXPECT_EQ(nullptr, world.Pending().GetActionMatchingPlayingID(9));
  world.Pending().ResumePausedPendingItems(5);
  EXPECT_EQ(3u, world.Pending().NumPending());
  world.Pending().ClearPendingItems(5);
  EXPECT_EQ(1u, world.Pending().NumPending());
  EXPECT_FALSE(world.Playing().IsActive(5));
}

TEST(VxPendingAction, ExceptionListExcludesTargetsUnderAListedNodeOrBus) {
  EventWorld world;
  TestNode* pBus = world.AddNode(900, VxNodeCategory_Bus);
  TestNode* pMixer = world.AddNode(500, VxNodeCategory_ActorMixer);
  pMixer->SetParentBus(pBus);
  world.AddNode(501, VxNodeCategory_Sound, pMixer);
  world.AddNode(502, VxNodeCategory_Sound);
  CVxEvent* pEvent = world.AddEvent(1, {{10, 0x0403, F, 501}, {11, 0x0403, F, 502}});
  Post(world, pEvent, 4);
  CVxPendingActionMgr::ExceptionList list;
  list.AddLast(VexloObjectIDext{900, true});
  world.Pending().StopPendingActionAllExcept(nullptr, &list, 0);
  ASSERT_EQ(1u, world.Pending().NumPending());
  EXPECT_EQ(10u, world.Pending().PendingAt(0)->pAction->ID());
  list.Term();
}

TEST(VxPendingAction, ExemptOneEndsTheFirstAndAbortsTheRest) {
  EventWorld world;
  std::vector<VxUInt32> reasons;
  static std::vector<VxUInt32>* s_pReasons;
  s_pReasons = &reasons;
  CVxPendingActionMgr::g_pfnNotifObserver = [](VxPendingNotif r, VxPlayingID, VxGameObjectID, VxUniqueID, VxUInt32, const VxCntrHistArray*) {
    if (r == VxPendingNotif_DelayEnded || r == VxPendingNotif_DelayAborted) s_pReasons->push_back(r);
  };
  CVxEvent* pEvent = world.AddEvent(1, {{10, 0x0403, F}, {11, 0x0403, 2 * F}, {12, 0x0403, 3 * F}});
  Post(world, pEvent, 4);
  world.Pending().ClearPendingItemsExemptOne(4);
  CVxPendingActionMgr::g_pfnNotifObserver = nullptr;
  EXPECT_EQ((std::vector<VxUInt32>{12, 13, 13}), reasons);
  EXPECT_EQ(0u, world.Pending().NumPending());
  EXPECT_FALSE(world.Playing().IsActive(4));
}
