// The stop action: its targeted scopes stop the target node (which passes the request down its
// tree) and abort the waiting actions of that node's subtree; its all-except scopes reach every
// active node and every waiting action that the exception list does not spare, for every game
// object or for the pending record's own one.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "events/VxActionStop.h"
#include "events/VxURenderer.h"
#include "gameobjects/VxRegisteredObj.h"
#include "soundengine/EventBuilder.h"
#include "soundengine/VxEventExecution.h"
#include "soundengine/VxPendingAction.h"
#include "support/AssertRecorder.h"
#include "support/IndexTestSupport.h"

using namespace vxtest;

namespace {

constexpr VxUInt32 F = EventWorld::kFrame;

// A node that records each request, telling the ones of its tree (ExecuteAction) from the
// broadcasts of the upper renderer (ExecuteActionNoPropagate).
class StopNode : public CVxParameterNodeBase {
 public:
  struct Request {
    bool broadcast;
    VxUInt32 kind;
    CVxRegisteredObj* pGameObj;
    VxPlayingID playingID;
    VxInt32 fadeMs;
    bool master;
  };
  static StopNode* Create(VxUniqueID in_id, VxUInt32 in_eCategory) {
    return VxNew(VxMemID_Structure, StopNode(in_id, in_eCategory));
  }
  VxUInt32 NodeCategory() const override { return m_eCategory; }
  void ExecuteAction(ActionParams& in_rParams) override { Record(false, in_rParams); }
  void ExecuteActionNoPropagate(ActionParams& in_rParams) override { Record(true, in_rParams); }
  std::vector<Request> m_requests;

 private:
  StopNode(VxUniqueID in_id, VxUInt32 in_eCategory) : CVxParameterNodeBase(in_id), m_eCategory(in_eCategory) {}
  void Record(bool in_bBroadcast, const ActionParams& in_rParams) {
    m_requests.push_back(Request{in_bBroadcast, in_rParams.eType, in_rParams.pGameObj, in_rParams.playingID,
                                 in_rParams.transParams.TransitionTime, in_rParams.bIsMasterCall});
  }
  void DestroyIndexable() override { VxDelete(VxMemID_Structure, this); }
  VxUInt32 m_eCategory;
};

// The node tree of the tests, in the world's index. Declared after the world, so that it goes
// first: it leaves the renderer's active list and gives its references back.
//   actor-mixer 1 (output bus 12) -> sound 2;  sound 3 -> output bus 10 -> bus 11;  sound 4.
// Sounds 2, 3 and 4 are active nodes of the renderer. Event 10N has one action (20N, delayed two
// frames) that plays sound N.
class StopTree {
 public:
  StopTree() {
    mixer = Add(1, VxNodeCategory_ActorMixer);
    a = Add(2, VxNodeCategory_Sound);
    b = Add(3, VxNodeCategory_Sound);
    c = Add(4, VxNodeCategory_Sound);
    outBus = Add(10, VxNodeCategory_Bus);
    topBus = Add(11, VxNodeCategory_Bus);
    mixerBus = Add(12, VxNodeCategory_Bus);
    a->SetParent(mixer);
    mixer->SetParentBus(mixerBus);
    b->SetParentBus(outBus);
    outBus->SetParent(topBus);
    for (StopNode* p : {a, b, c}) EXPECT_EQ(VX_Success, CVxURenderer::AddToActiveNodes(p));
  }
  ~StopTree() {
    for (StopNode* p : {a, b, c}) CVxURenderer::RemoveFromActiveNodes(p);
    CVxURenderer::GarbageCollectActiveNodes();
    EXPECT_EQ(0u, CVxURenderer::NumActiveNodeEntries());
    for (StopNode* p : m_nodes) p->Release();
  }
  void Clear() {
    for (StopNode* p : m_nodes) p->m_requests.clear();
  }
  StopNode *mixer, *a, *b, *c, *outBus, *topBus, *mixerBus;

 private:
  StopNode* Add(VxUniqueID in_id, VxUInt32 in_eCategory) {
    StopNode* p = StopNode::Create(in_id, in_eCategory);
    CVxIndexBase& idx = in_eCategory == VxNodeCategory_Bus ? g_pIndex->GetBusses() : g_pIndex->GetAudioNode();
    EXPECT_TRUE(vxtest::AddToIndex(idx, p));
    m_nodes.push_back(p);
    return p;
  }
  std::vector<StopNode*> m_nodes;
};

CVxRegisteredObj g_go1(1);
CVxRegisteredObj g_go2(2);

// The waiting entries, as (action ID, game object ID), sorted.
std::vector<std::pair<VxUniqueID, VxGameObjectID>> Waiting() {
  std::vector<std::pair<VxUniqueID, VxGameObjectID>> out;
  for (VxUInt32 i = 0; i < g_pPendingActionMgr->NumPending(); ++i) {
    VxPendingAction* p = g_pPendingActionMgr->PendingAt(i);
    out.push_back({p->pAction->ID(), p->GameObjID()});
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Posts event 10N on the object with playing ID id; its action waits two frames.
void Post(EventWorld& io_world, VxUniqueID in_sound, CVxRegisteredObj* in_pObj, VxPlayingID in_id) {
  CVxEvent* pEvent = nullptr;
  {
    CVxIndexable* p = g_pIndex->GetEvents().AddRefIndexable(100 + in_sound);
    pEvent = static_cast<CVxEvent*>(p);
  }
  if (!pEvent) {
    pEvent = io_world.AddEvent(100 + in_sound, {{200 + in_sound, VxActionType_Play, 2 * F, in_sound}});
    pEvent->AddRef();
  }
  EXPECT_EQ(VX_Success, io_world.Playing().AddPlayingID(in_id, in_pObj->ID(), pEvent->ID()));
  CVxEventExecution::ExecuteEvent(pEvent, in_pObj, in_pObj->ID(), in_id, 0, VxCustomParamType(), 0, false);
  io_world.Playing().RemoveItemActiveCount(in_id);
  pEvent->Release();
}

// Sounds 2, 3, 4 waiting on game object 1 (playing IDs 1, 2, 3), sound 4 also on object 2 (4).
void PostAll(EventWorld& io_world) {
  Post(io_world, 2, &g_go1, 1);
  Post(io_world, 3, &g_go1, 2);
  Post(io_world, 4, &g_go1, 3);
  Post(io_world, 4, &g_go2, 4);
  ASSERT_EQ(4u, g_pPendingActionMgr->NumPending());
}

VXRESULT RunStop(VxUInt16 in_eType, VxUniqueID in_target, const std::vector<VexloObjectIDext>& in_exceptions,
                 CVxRegisteredObj* in_pEntryObj, VxPlayingID in_targetPlayingID = 0) {
  CVxActionStop* pStop = CVxActionStop::Create(in_eType);
  EXPECT_NE(nullptr, pStop);
  if (!pStop) return VX_InsufficientMemory;
  pStop->SetElementID(VexloObjectIDext{in_target, false});
  pStop->SetTransitionTime(250);
  EXPECT_EQ(VX_Success, pStop->SetExceptions(in_exceptions.data(), (VxUInt32)in_exceptions.size()));
  VxPendingAction entry(in_pEntryObj);
  entry.pAction = pStop;
  entry.TargetPlayingID = in_targetPlayingID;
  const VXRESULT eRes = pStop->Execute(&entry);
  entry.pAction = nullptr;
  pStop->Release();
  return eRes;
}

using Waits = std::vector<std::pair<VxUniqueID, VxGameObjectID>>;

}  // namespace

TEST(VxActionStop, AllExceptScopesReachActiveNodesAndWaitingActionsTheListDoesNotSpare) {
  struct Case {
    const char* name;
    VxUInt16 type;
    std::vector<VexloObjectIDext> exceptions;
    std::vector<VxUniqueID> reached;  // active nodes that get the broadcast
    Waits left;
  };
  const Case cases[] = {
      {"all, nothing excepted", 0x0104, {}, {2, 3, 4}, {}},
      {"actor-mixer spares its sound", 0x0104, {{1, false}}, {3, 4}, {{202, 1}}},
      {"bus above the output bus spares what mixes into it", 0x0104, {{11, true}}, {2, 4}, {{203, 1}}},
      {"the output bus of an ancestor counts for a sound without one", 0x0104, {{12, true}}, {3, 4}, {{202, 1}}},
      {"an ID with the wrong bus flag spares nothing", 0x0104, {{1, true}, {11, false}}, {2, 3, 4}, {}},
      {"one game object", 0x0105, {}, {2, 3, 4}, {{204, 2}}},
      {"one game object with an exception", 0x0105, {{4, false}}, {2, 3}, {{204, 1}, {204, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventWorld world;
    StopTree tree;
    PostAll(world);
    EXPECT_EQ(VX_Success, RunStop(c.type, 0, c.exceptions, &g_go1));
    const bool bOneObject = (c.type & 1) != 0;
    std::vector<VxUniqueID> reached;
    for (StopNode* p : {tree.a, tree.b, tree.c}) {
      if (p->m_requests.empty()) continue;
      reached.push_back(p->ID());
      ASSERT_EQ(1u, p->m_requests.size());
      const StopNode::Request& r = p->m_requests[0];
      EXPECT_TRUE(r.broadcast);
      EXPECT_EQ(0u, r.kind);
      EXPECT_EQ(bOneObject ? &g_go1 : nullptr, r.pGameObj);
      EXPECT_EQ(!bOneObject, r.master);
      EXPECT_EQ(250, r.fadeMs);
    }
    EXPECT_EQ(c.reached, reached);
    EXPECT_TRUE(tree.mixer->m_requests.empty());  // not active, and broadcasts do not propagate
    EXPECT_EQ(c.left, Waiting());
    // What was stopped never runs; what was spared runs when its delay is over.
    world.RunFrames(3);
    EXPECT_EQ(c.left.size(), Executions().size());
  }
}

TEST(VxActionStop, TargetedScopesStopTheTargetAndTheWaitingActionsOfItsSubtree) {
  struct Case {
    const char* name;
    VxUInt16 type;
    VxUniqueID target;
    VxPlayingID targetPlayingID;
    bool targetReached;
    Waits left;
  };
  const Case cases[] = {
      {"actor-mixer, every game object", 0x0102, 1, 0, true, {{203, 1}, {204, 1}, {204, 2}}},
      {"sound, its game object only", 0x0103, 4, 0, true, {{202, 1}, {203, 1}, {204, 2}}},
      {"sound, one playing ID", 0x0102, 4, 4, true, {{202, 1}, {203, 1}, {204, 1}}},
      {"target not loaded", 0x0102, 999, 0, false, {{202, 1}, {203, 1}, {204, 1}, {204, 2}}},
      {"a scope the stop does not know", 0x0101, 4, 0, false, {{202, 1}, {203, 1}, {204, 1}, {204, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventWorld world;
    StopTree tree;
    PostAll(world);
    EXPECT_EQ(VX_Success, RunStop(c.type, c.target, {}, &g_go1, c.targetPlayingID));
    StopNode* pTarget = c.target == 1 ? tree.mixer : tree.c;
    if (c.targetReached) {
      ASSERT_EQ(1u, pTarget->m_requests.size());
      const StopNode::Request& r = pTarget->m_requests[0];
      EXPECT_FALSE(r.broadcast);
      EXPECT_EQ(0u, r.kind);
      EXPECT_EQ((c.type & 1) ? &g_go1 : nullptr, r.pGameObj);
      EXPECT_EQ(c.targetPlayingID, r.playingID);
      EXPECT_EQ(250, r.fadeMs);
      EXPECT_FALSE(r.master);
    }
    // Only the target hears of it: no broadcast reaches the other active nodes.
    for (StopNode* p : {tree.a, tree.b, tree.c}) {
      if (p != pTarget || !c.targetReached) {
        EXPECT_TRUE(p->m_requests.empty()) << p->ID();
      }
    }
    EXPECT_EQ(c.left, Waiting());
  }
}

TEST(VxActionStop, ANullPendingRecordIsRefused) {
  EventWorld world;
  vxtest::AssertRecorder rec;
  CVxActionStop* pStop = CVxActionStop::Create(0x0104);
  ASSERT_NE(nullptr, pStop);
  EXPECT_EQ(VX_InvalidParameter, pStop->Execute(nullptr));
  EXPECT_TRUE(rec.Saw("in_pEntry"));
  pStop->Release();
}
