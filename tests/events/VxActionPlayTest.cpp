// The play actions: the probability roll against an independent copy of the generator, the play
// request they build, a missing target's reports, a delayed play's frame offset, and a play-event
// running its nested event on the same playing ID.
#include <gtest/gtest.h>

#include "events/PlayRecordingNode.h"
#include "events/VxActionPlay.h"
#include "base/VxRandom.h"
#include "gameobjects/VxRegisteredObj.h"
#include "monitor/VxMonitorData.h"
#include "soundengine/EventBuilder.h"
#include "soundengine/VxEventExecution.h"
#include "support/IndexTestSupport.h"
#include "support/MonitorTestSupport.h"

using namespace vxtest;

namespace {

// The monitor (offline) and the event world, with a sink on object notifications and messages.
struct PlayWorld {
  // The members are built before this body runs, so the monitor and the index that world provides
  // are ready here. The mask holds one bit per data type, and the sink gets those two types only.
  // Node 500 is the target the tests' plays name when they should succeed.
  PlayWorld() {
    monitor->Register(&sink, (1ULL << VxMonitorData::MonitorDataObject) | (1ULL << VxMonitorData::MonitorDataMessage));
    node = PlayRecordingNode::Create(500);
    EXPECT_TRUE(AddToIndex(g_pIndex->GetAudioNode(), node));
  }
  // This body runs before the members are destroyed, so the actions and the node are released
  // while the world and the monitor still exist, and the sink is unregistered before it goes.
  ~PlayWorld() {
    for (CVxAction* p : actions) p->Release();
    node->Release();
    monitor->Unregister(&sink);
  }
  // Items reach the sink only once the monitor dispatches, so this dispatches first. It does not
  // clear the sink: a test that wants only new items calls sink.Clear() after it.
  std::vector<std::vector<VxUInt8>> Take(VxUInt8 in_type) {
    VxMonitor::Get()->DispatchNotification();
    auto items = sink.Items(in_type);
    return items;
  }
  // The world keeps the creation reference in actions and drops it in its destructor, so callers
  // must not release the result. The delay is in samples, not milliseconds.
  CVxActionPlay* AddPlay(VxUniqueID in_id, VxUniqueID in_target, VxUInt32 in_uDelay = 0) {
    CVxActionPlay* p = CVxActionPlay::Create(0x0403, in_id);
    p->SetElementID(VexloObjectIDext{in_target, false});
    p->SetDelayTime(in_uDelay);
    EXPECT_TRUE(AddToIndex(g_pIndex->GetActions(), p));
    actions.push_back(p);
    return p;
  }
  CVxActionPlayEvent* AddPlayEvent(VxUniqueID in_id, VxUniqueID in_event, VxUInt32 in_uDelay = 0) {
    CVxActionPlayEvent* p = CVxActionPlayEvent::Create(in_id);
    p->SetElementID(VexloObjectIDext{in_event, false});
    p->SetDelayTime(in_uDelay);
    EXPECT_TRUE(AddToIndex(g_pIndex->GetActions(), p));
    actions.push_back(p);
    return p;
  }
  CVxEvent* AddEvent(VxUniqueID in_id, const std::vector<VxUniqueID>& in_actions) {
    CVxEvent* pEvent = world.AddEvent(in_id, {});
    for (VxUniqueID a : in_actions) EXPECT_EQ(VX_Success, pEvent->Add(a));
    return pEvent;
  }
  // The playing ID is registered before the event runs, since the actions run under it. The last
  // call gives up the post's own hold, so afterwards the ID stays active only while something
  // else, such as a delayed action, holds it.
  void Post(CVxEvent* in_pEvent, VxPlayingID in_id) {
    EXPECT_EQ(VX_Success, world.Playing().AddPlayingID(in_id, go.ID(), in_pEvent->ID()));
    VxCustomParamType custom;
    custom.customParam = 0xC0FFEE;
    CVxEventExecution::ExecuteEvent(in_pEvent, &go, go.ID(), in_id, 0, custom, 0, false);
    world.Playing().RemoveItemActiveCount(in_id);
  }

  // Members are destroyed in reverse order, so the monitor, declared first, outlives the world and
  // the sink.
  MonitorScope monitor;
  EventWorld world;
  RecordingSink sink;
  CVxRegisteredObj go{42};
  PlayRecordingNode* node = nullptr;
  std::vector<CVxAction*> actions;
};

// Runs the action once as a pending entry of playing ID 7 would.
VXRESULT RunOnce(CVxAction* in_p, CVxRegisteredObj* in_pObj, VxUInt32 in_uOffset = 0) {
  VxPendingAction entry(in_pObj);
  entry.pAction = in_p;
  VxCustomParamType custom;
  custom.customParam = 0xABCDEF;
  entry.UserParam.Init(7, custom);
  entry.LaunchFrameOffset = in_uOffset;
  const VXRESULT eRes = in_p->Execute(&entry);
  // The entry only borrows the action, which still belongs to the caller; with the pointer
  // cleared, nothing done when the entry goes out of scope can reach it.
  entry.pAction = nullptr;
  return eRes;
}

}  // namespace

TEST(VxActionPlay, ProbabilityRollsAgainstTheStoredValueOnly) {
  PlayWorld w;
  struct Case {
    bool hasProbability;
    float probability;
    float rangeMin;
    float rangeMax;
  };
  // The range of plus or minus 50 around 50 shows that the roll ignores the range: the expected
  // count below uses the stored value alone. The values -5 and 150 lie outside 0 to 100 and must
  // act as never and always.
  const Case cases[] = {{false, 0, 0, 0}, {true, 0.f, 0, 0}, {true, 100.f, 0, 0}, {true, 50.f, -50.f, 50.f},
                        {true, -5.f, 0, 0}, {true, 150.f, 0, 0}, {true, 12.5f, 0, 0}};
  CVxActionPlay* p = w.AddPlay(10, 500);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.probability);
    // A fresh action per case: one without the property never draws.
    CVxActionPlay* a = CVxActionPlay::Create(0x0403, 0);
    a->SetElementID(VexloObjectIDext{500, false});
    if (c.hasProbability) {
      ASSERT_EQ(VX_Success, a->SetVxProp(VxActionPropID_Probability, c.probability, c.rangeMin, c.rangeMax));
    }
    // 100 is the default: store it explicitly so the roll happens.
    if (c.hasProbability && c.probability == 100.f) {
      // Storing 99 first makes the property exist; the second call then overwrites it with 100,
      // and the assert checks that it is still held.
      ASSERT_EQ(VX_Success, a->SetVxProp(VxActionPropID_Probability, 99.f, 0.f, 0.f));
      ASSERT_EQ(VX_Success, a->SetVxProp(VxActionPropID_Probability, 100.f, 0.f, 0.f));
      ASSERT_TRUE(a->HasProp(VxActionPropID_Probability));
    }
    // The node is shared by the cases, so plays left from the previous one would spoil the count.
    w.node->m_plays.clear();
    const std::uint64_t seed = 99 + (std::uint64_t)c.probability;
    VXRANDOM::VxRandomInit(seed);
    // The local copy starts from the same state as the engine's generator, so both give the same
    // sequence as long as they draw in the same iterations.
    std::uint64_t state = seed;
    size_t expected = 0;
    for (int i = 0; i < 500; ++i) {
      bool plays = true;
      if (c.hasProbability && c.probability != 0.f) {
        // The product wraps at 64 bits. The top 31 bits are scaled to 0 to 100, both ends
        // included, and a draw equal to the probability plays. At 50, a draw of 1073741823 gives
        // just under 50 and plays, while 1073741824 gives just over and does not.
        state = state * 6364136223846793005ull + 1ull;
        const double r = (double)(std::uint32_t)(state >> 33) / 2147483647.0 * 100.0;
        plays = !(r > (double)c.probability);
      } else if (c.hasProbability) {
        plays = false;
      }
      expected += plays ? 1 : 0;
      // A roll that refuses the play still answers success, so only the node's record tells the
      // two outcomes apart.
      EXPECT_EQ(VX_Success, RunOnce(a, &w.go));
    }
    EXPECT_EQ(expected, w.node->m_plays.size());
    if (!c.hasProbability || c.probability >= 100.f) {
      EXPECT_EQ(500u, w.node->m_plays.size());
    }
    if (c.hasProbability && c.probability <= 0.f) {
      EXPECT_EQ(0u, w.node->m_plays.size());
    }
    a->Release();
  }
  (void)p;
}

TEST(VxActionPlay, TheRequestCarriesTheEntryAndTheAction) {
  PlayWorld w;
  CVxActionPlay* p = w.AddPlay(10, 500);
  p->SetTransitionTime(300);
  p->CurveType(6);
  p->SetPlayDirectly(true);
  // A result other than plain success shows that the action passes on the node's answer instead of
  // making its own.
  w.node->m_eResult = VX_PartialSuccess;
  EXPECT_EQ(VX_PartialSuccess, RunOnce(p, &w.go, 333));  // the node's result comes back
  ASSERT_EQ(1u, w.node->m_plays.size());
  const PlayRequest& r = w.node->m_plays[0];
  EXPECT_EQ(0u, r.eType);
  EXPECT_EQ(w.node, r.pInstigator);
  EXPECT_EQ(&w.go, r.pGameObj);
  EXPECT_EQ(7u, r.playingID);
  EXPECT_EQ(0xABCDEFu, r.customValue);
  EXPECT_EQ(300, r.fadeMs);
  EXPECT_EQ(6u, r.fadeCurve);
  EXPECT_EQ(0u, r.playbackState);
  EXPECT_EQ(333u, r.frameOffset);
  EXPECT_FALSE(r.hasContinuation);
  EXPECT_EQ(0u, r.sequenceID);
  EXPECT_EQ(500u, r.playTargetID);
  EXPECT_TRUE(r.isFirst);
  EXPECT_TRUE(r.playDirectly);
  EXPECT_EQ(0u, r.historySize);
  // Bank ID and type 0 still play.
  EXPECT_EQ(0u, p->GetBankID());
}

TEST(VxActionPlay, AMissingTargetIsReportedOnceWithItsID) {
  PlayWorld w;
  // Dispatching what the setup queued before clearing keeps it from turning up among the items
  // counted below.
  w.Take(VxMonitorData::MonitorDataObject);
  w.sink.Clear();
  CVxActionPlay* p = w.AddPlay(10, 777);
  EXPECT_EQ(VX_IDNotFound, RunOnce(p, &w.go));
  CVxActionPlayEvent* pe = w.AddPlayEvent(11, 888);
  EXPECT_EQ(VX_IDNotFound, RunOnce(pe, &w.go));
  // This dispatch also delivers the messages, which is why the loop below can read the sink
  // directly. The items follow the order of the runs: the play first, then the play-event.
  const auto objs = w.Take(VxMonitorData::MonitorDataObject);
  ASSERT_EQ(2u, objs.size());
  EXPECT_EQ(30u, ReadU32(objs[0], 16));
  EXPECT_EQ(7u, ReadU32(objs[0], 4));
  EXPECT_EQ(42u, ReadU64(objs[0], 8));
  EXPECT_EQ(777u, ReadU32(objs[0], 108));
  EXPECT_EQ(30u, ReadU32(objs[1], 16));
  EXPECT_EQ(888u, ReadU32(objs[1], 108));
  // Error 47 for the play only, naming the target.
  std::vector<ErrorItemFields> errors;
  for (const auto& item : w.sink.Items(VxMonitorData::MonitorDataMessage)) {
    if (item[1] == VxMonitorData::kMessageSubKindError) errors.push_back(ParseErrorItem(item));
  }
  ASSERT_EQ(1u, errors.size());
  EXPECT_EQ((VxUInt32)VX::Monitor::ErrorCode_SelectedNodeNotAvailable, errors[0].code);
  EXPECT_EQ(777u, errors[0].objectID);
  EXPECT_EQ(7u, errors[0].playingID);
  ASSERT_GE(errors[0].args.size(), 4u);
  EXPECT_EQ(777u, ReadU32(errors[0].args, 0));
}

// 1000 ms at 48 kHz is 48000 samples: 46 buffers of 1024 and 896 samples into the 47th.
TEST(VxActionPlay, ADelayedPlayStartsAtItsFrameOffset) {
  PlayWorld w;
  w.AddPlay(10, 500, 48000);
  CVxEvent* pEvent = w.AddEvent(1, {10});
  w.Post(pEvent, 5);
  EXPECT_TRUE(w.world.Playing().IsActive(5));  // the delayed action holds the playing ID
  w.world.RunFrames(46);
  EXPECT_TRUE(w.node->m_plays.empty());
  w.world.RunFrame();
  ASSERT_EQ(1u, w.node->m_plays.size());
  // The play runs in the 47th frame and sees tick 46, as ticks count from zero.
  EXPECT_EQ(46u, w.node->m_plays[0].tick);
  EXPECT_EQ(896u, w.node->m_plays[0].frameOffset);
  EXPECT_EQ(5u, w.node->m_plays[0].playingID);
  EXPECT_FALSE(w.world.Playing().IsActive(5));  // nothing attached: it ended with the action
}

TEST(VxActionPlay, PlayEventRunsTheNestedEventOnTheSamePlayingIDAtOffsetZero) {
  PlayWorld w;
  w.AddPlay(20, 500);
  w.AddPlay(21, 500, 2 * EventWorld::kFrame);
  w.AddEvent(2, {20, 21});
  w.AddPlayEvent(10, 2, 48000);  // its own offset (896) is not passed on
  CVxEvent* pOuter = w.AddEvent(1, {10});
  w.Post(pOuter, 9);
  // The play-event comes due in the 47th frame and runs the nested event there, so action 20 plays
  // in that same frame while action 21 starts its own wait of two buffers.
  w.world.RunFrames(47);
  ASSERT_EQ(1u, w.node->m_plays.size());
  EXPECT_EQ(9u, w.node->m_plays[0].playingID);
  EXPECT_EQ(0u, w.node->m_plays[0].frameOffset);
  EXPECT_TRUE(w.world.Playing().IsActive(9));  // the nested delayed play still holds it
  // Three frames are enough for the two-buffer wait of action 21 to end; once it has played,
  // nothing holds playing ID 9.
  w.world.RunFrames(3);
  ASSERT_EQ(2u, w.node->m_plays.size());
  EXPECT_EQ(9u, w.node->m_plays[1].playingID);
  EXPECT_FALSE(w.world.Playing().IsActive(9));
}
