// The actions on what already plays: pause, resume, release and break read from writer-built
// records, the requests they send to their target (command, game object, fade, their flags),
// their effect on the waiting actions of the pending lists (nested pauses, master resumes,
// pending resumes, dropped plays), targets that are not loaded, scopes they do not handle, the
// dynamic sequences reached by the all-except scopes, and records cut short.
#include <gtest/gtest.h>

#include <vector>

#include "events/VxActionBreak.h"
#include "events/VxActionPause.h"
#include "events/VxActionRelease.h"
#include "events/VxActionResume.h"
#include "events/VxActionStop.h"
#include "events/VxURenderer.h"
#include "gameobjects/VxRegisteredObj.h"
#include "monitor/VxMonitorData.h"
#include "playback/VxDynamicSequence.h"
#include "soundengine/EventBuilder.h"
#include "soundengine/VxEventExecution.h"
#include "soundengine/VxPendingAction.h"
#include "support/IndexTestSupport.h"
#include "support/MonitorTestSupport.h"
#include "vxbank/VxbEventWriter.h"

using namespace vxtest;

namespace {

constexpr VxUInt32 F = EventWorld::kFrame;

// A node that records every request it gets, telling its tree's (ExecuteAction) from the
// renderer's broadcasts (ExecuteActionNoPropagate).
class VoiceNode : public CVxParameterNodeBase {
 public:
  struct Request {
    bool broadcast;
    ActionParams params;
  };
  static VoiceNode* Create(VxUniqueID in_id) { return VxNew(VxMemID_Structure, VoiceNode(in_id)); }
  VxUInt32 NodeCategory() const override { return VxNodeCategory_Sound; }
  void ExecuteAction(ActionParams& in_rParams) override { m_requests.push_back(Request{false, in_rParams}); }
  void ExecuteActionNoPropagate(ActionParams& in_rParams) override { m_requests.push_back(Request{true, in_rParams}); }
  std::vector<Request> m_requests;

 private:
  explicit VoiceNode(VxUniqueID in_id) : CVxParameterNodeBase(in_id) {}
  void DestroyIndexable() override { VxDelete(VxMemID_Structure, this); }
};

// The monitor (offline), the event world, and sounds 2 and 3 in the index and in the renderer's
// active nodes. Members go in reverse order: the nodes leave before the world.
struct VoicesWorld {
  VoicesWorld() {
    monitor->Register(&sink, (1ULL << VxMonitorData::MonitorDataObject) | (1ULL << VxMonitorData::MonitorDataMessage));
    for (VxUniqueID id : {2u, 3u}) {
      VoiceNode* p = VoiceNode::Create(id);
      EXPECT_TRUE(AddToIndex(g_pIndex->GetAudioNode(), p));
      EXPECT_EQ(VX_Success, CVxURenderer::AddToActiveNodes(p));
      nodes.push_back(p);
    }
  }
  ~VoicesWorld() {
    for (VoiceNode* p : nodes) CVxURenderer::RemoveFromActiveNodes(p);
    CVxURenderer::GarbageCollectActiveNodes();
    for (VoiceNode* p : nodes) p->Release();
    monitor->Unregister(&sink);
  }
  VoiceNode* Node(VxUniqueID in_id) const { return nodes[in_id - 2]; }
  // An action read from its record.
  CVxAction* Load(const vxbank::Bytes& in_record) {
    const VxUInt16 eType = (VxUInt16)(in_record[4] | (in_record[5] << 8));
    CVxAction* p = CVxAction::Create(eType, 1);
    EXPECT_NE(nullptr, p);
    if (p) {
      EXPECT_EQ(VX_Success, p->SetInitialValues(in_record.data(), (VxUInt32)in_record.size()));
    }
    return p;
  }
  // Posts event 10N on the object with playing ID id: its actions wait two frames, each a
  // recording action of the given type targeting sound N.
  void Post(VxUniqueID in_sound, CVxRegisteredObj* in_pObj, VxPlayingID in_id, std::vector<VxUInt16> in_types) {
    std::vector<ActionRecipe> recipes;
    for (VxUInt16 t : in_types) recipes.push_back({++m_uNextAction, t, 2 * F, in_sound});
    CVxEvent* pEvent = world.AddEvent(++m_uNextEvent, recipes);
    EXPECT_EQ(VX_Success, world.Playing().AddPlayingID(in_id, in_pObj->ID(), pEvent->ID()));
    CVxEventExecution::ExecuteEvent(pEvent, in_pObj, in_pObj->ID(), in_id, 0, VxCustomParamType(), 0, false);
    world.Playing().RemoveItemActiveCount(in_id);
  }
  std::vector<ErrorItemFields> Errors() {
    VxMonitor::Get()->DispatchNotification();
    std::vector<ErrorItemFields> out;
    for (const auto& item : sink.Items(VxMonitorData::MonitorDataMessage))
      if (item[1] == VxMonitorData::kMessageSubKindError) out.push_back(ParseErrorItem(item));
    return out;
  }
  size_t ObjectNotifs() {
    VxMonitor::Get()->DispatchNotification();
    return sink.Items(VxMonitorData::MonitorDataObject).size();
  }

  MonitorScope monitor;
  // Before the world: its pending lists still name them when they go.
  CVxRegisteredObj go1{1};
  CVxRegisteredObj go2{2};
  EventWorld world;
  RecordingSink sink;
  std::vector<VoiceNode*> nodes;
  VxUniqueID m_uNextAction = 200;
  VxUniqueID m_uNextEvent = 100;
};

// Runs the action as a pending record of the game object would, acting on the playing ID.
VXRESULT RunAction(CVxAction* in_p, CVxRegisteredObj* in_pObj, VxPlayingID in_targetPlayingID = 0) {
  VxPendingAction entry(in_pObj);
  entry.pAction = in_p;
  entry.TargetPlayingID = in_targetPlayingID;
  const VXRESULT eRes = in_p->Execute(&entry);
  entry.pAction = nullptr;
  return eRes;
}

// A stop, pause or resume record on sound N with a 300 ms fade of the curve.
vxbank::Bytes Active(VxUInt16 in_type, VxUniqueID in_target, VxUInt8 in_curve, VxUInt8 in_flags,
                     const std::vector<vxbank::ExceptionEntry>& in_exceptions = {}) {
  return vxbank::ActiveActionRecord(1, in_type, in_target, 300, in_curve, in_flags, in_exceptions);
}
// A release or break record (no class parameters) with a 300 ms fade property.
vxbank::Bytes Plain(VxUInt16 in_type, VxUniqueID in_target) {
  vxbank::ActionRecipe s;
  s.id = 1;
  s.type = in_type;
  s.target = in_target;
  s.props = {vxbank::IntProp(vxbank::ActionProp_TransitionTime, 300)};
  return vxbank::ActionRecordOf(s);
}

}  // namespace

TEST(VxActionOnVoices, TargetedRequestsCarryTheirCommandFadeAndFlags) {
  struct Case {
    const char* name;
    vxbank::Bytes record;
    VXRESULT result;
    VxUInt32 command;
    bool scoped;  // the request names the record's game object
    VxInt32 fadeMs;
    VxUInt32 curve;
    bool masterResume, stateTransitions, dynamicSequences, namesTarget;
  };
  using namespace vxbank;
  const Case cases[] = {
      {"pause with both apply flags", Active(0x0203, 2, 1, ActiveFlag_StateTransitions | ActiveFlag_DynamicSequences),
       VX_Success, 1, true, 300, 1, false, true, true, false},
      {"pause, every game object", Active(0x0202, 2, 9, ActiveFlag_IncludePendingResume), VX_Success, 1, false, 300, 9,
       false, false, false, false},
      {"master resume", Active(0x0302, 2, 4, ActiveFlag_MasterResume), VX_Success, 2, false, 300, 4, true, false, false,
       false},
      {"plain resume of one game object", Active(0x0303, 2, 4, ActiveFlag_StateTransitions), VX_Success, 2, true, 300, 4,
       false, true, false, false},
      {"stop carries its state-transition flag", Active(0x0103, 2, 2, ActiveFlag_StateTransitions | 0x1), VX_Success, 0,
       true, 300, 2, false, true, false, false},
      {"release: no curve byte, the curve stays linear", Plain(0x1F03, 2), VX_Success, 5, true, 300, 4, false, false,
       false, false},
      {"break: no fade, the target named", Plain(0x1A02, 2), VX_Success, 3, false, 0, 4, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VoicesWorld w;
    CVxAction* p = w.Load(c.record);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(c.result, RunAction(p, &w.go1, 7));
    ASSERT_EQ(1u, w.Node(2)->m_requests.size());
    const VoiceNode::Request& r = w.Node(2)->m_requests[0];
    EXPECT_FALSE(r.broadcast);
    EXPECT_EQ(c.command, r.params.eType);
    EXPECT_EQ(c.scoped ? &w.go1 : nullptr, r.params.pGameObj);
    EXPECT_EQ(7u, r.params.playingID);
    EXPECT_EQ(c.fadeMs, r.params.transParams.TransitionTime);
    EXPECT_EQ(c.curve, (VxUInt32)r.params.transParams.eFadeCurve);
    EXPECT_FALSE(r.params.bIsFromBus);
    EXPECT_FALSE(r.params.bIsMasterCall);
    EXPECT_EQ(c.masterResume, r.params.bIsMasterResume);
    EXPECT_EQ(c.stateTransitions, r.params.bApplyToStateTransitions);
    EXPECT_EQ(c.dynamicSequences, r.params.bApplyToDynamicSequence);
    EXPECT_EQ(c.namesTarget ? (void*)w.Node(2) : nullptr, r.params.targetNodePtr);
    EXPECT_TRUE(w.Node(3)->m_requests.empty());  // only the target hears of it
    p->Release();
  }
}

TEST(VxActionOnVoices, AllExceptScopesReachEveryActiveNodeTheListDoesNotSpare) {
  struct Case {
    VxUInt16 type;
    std::vector<vxbank::ExceptionEntry> exceptions;
    std::vector<VxUniqueID> reached;
  };
  const Case cases[] = {{0x0204, {}, {2, 3}}, {0x0205, {{3, false}}, {2}}, {0x0304, {{2, false}}, {3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    VoicesWorld w;
    CVxAction* p = w.Load(Active(c.type, 0, 4, 0, c.exceptions));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(VX_Success, RunAction(p, &w.go1));
    std::vector<VxUniqueID> reached;
    for (VoiceNode* n : w.nodes) {
      if (n->m_requests.empty()) continue;
      reached.push_back(n->ID());
      ASSERT_EQ(1u, n->m_requests.size());
      EXPECT_TRUE(n->m_requests[0].broadcast);
      EXPECT_EQ((c.type & 1) ? &w.go1 : nullptr, n->m_requests[0].params.pGameObj);
      EXPECT_EQ((c.type & 1) == 0, n->m_requests[0].params.bIsMasterCall);
    }
    EXPECT_EQ(c.reached, reached);
    p->Release();
  }
}

TEST(VxActionOnVoices, PausesNestOverWaitingActionsAndAMasterResumeReleasesThem) {
  VoicesWorld w;
  // Sound 2 on object 1: a delayed play and a delayed resume wait.
  w.Post(2, &w.go1, 1, {VxActionType_Play, 0x0303});
  ASSERT_EQ(2u, w.world.Pending().NumPending());
  CVxAction* pPauseNoResume = w.Load(Active(0x0202, 2, 4, 0));
  CVxAction* pPause = w.Load(Active(0x0202, 2, 4, vxbank::ActiveFlag_IncludePendingResume));
  CVxAction* pResume = w.Load(Active(0x0302, 2, 4, 0));
  CVxAction* pMaster = w.Load(Active(0x0302, 2, 4, vxbank::ActiveFlag_MasterResume));
  // Without include-pending-resume, the pending resume keeps waiting.
  EXPECT_EQ(VX_Success, RunAction(pPauseNoResume, &w.go1));
  EXPECT_EQ(1u, w.world.Pending().NumPending());
  EXPECT_EQ(1u, w.world.Pending().NumPaused());
  EXPECT_EQ(0x0303, w.world.Pending().PendingAt(0)->pAction->ActionType());
  EXPECT_EQ(VX_Success, RunAction(pResume, &w.go1));
  EXPECT_EQ(2u, w.world.Pending().NumPending());
  // Two pauses with it: both wait paused; one plain resume leaves one pause on them.
  EXPECT_EQ(VX_Success, RunAction(pPause, &w.go1));
  EXPECT_EQ(VX_Success, RunAction(pPause, &w.go1));
  EXPECT_EQ(2u, w.world.Pending().NumPaused());
  EXPECT_EQ(VX_Success, RunAction(pResume, &w.go1));
  EXPECT_EQ(2u, w.world.Pending().NumPaused());
  EXPECT_EQ(0u, w.world.Pending().NumPending());
  // Paused actions never run while paused.
  w.world.RunFrames(4);
  EXPECT_TRUE(Executions().empty());
  // A master resume releases them at once.
  EXPECT_EQ(VX_Success, RunAction(pPause, &w.go1));
  EXPECT_EQ(VX_Success, RunAction(pMaster, &w.go1));
  EXPECT_EQ(0u, w.world.Pending().NumPaused());
  EXPECT_EQ(2u, w.world.Pending().NumPending());
  w.world.RunFrames(3);
  EXPECT_EQ(2u, Executions().size());
  // The target heard each request: pause 1, resume 2 (master on the last).
  std::vector<VxUInt32> commands;
  for (const VoiceNode::Request& r : w.Node(2)->m_requests) commands.push_back(r.params.eType);
  EXPECT_EQ((std::vector<VxUInt32>{1, 2, 1, 1, 2, 1, 2}), commands);
  EXPECT_TRUE(w.Node(2)->m_requests.back().params.bIsMasterResume);
  for (CVxAction* p : {pPauseNoResume, pPause, pResume, pMaster}) p->Release();
}

TEST(VxActionOnVoices, PendingListsFollowTheScopeGameObjectAndPlayingID) {
  struct Case {
    const char* name;
    VxUInt16 type;
    VxPlayingID targetPlayingID;
    VxUInt32 paused;
  };
  // Sound 2 waits on object 1 (playing ID 1) and object 2 (playing ID 2), sound 3 on object 1 (3).
  const Case cases[] = {{"targeted, every object", 0x0202, 0, 2},
                        {"targeted, the record's object", 0x0203, 0, 1},
                        {"targeted, one playing ID", 0x0202, 2, 1},
                        {"all, every object", 0x0204, 0, 3},
                        {"all, the record's object", 0x0205, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VoicesWorld w;
    w.Post(2, &w.go1, 1, {VxActionType_Play});
    w.Post(2, &w.go2, 2, {VxActionType_Play});
    w.Post(3, &w.go1, 3, {VxActionType_Play});
    CVxAction* p = w.Load(Active(c.type, 2, 4, vxbank::ActiveFlag_IncludePendingResume));
    EXPECT_EQ(VX_Success, RunAction(p, &w.go1, c.targetPlayingID));
    EXPECT_EQ(c.paused, w.world.Pending().NumPaused());
    EXPECT_EQ(3u - c.paused, w.world.Pending().NumPending());
    p->Release();
  }
}

TEST(VxActionOnVoices, BreakDropsThePendingPlaysOfItsTargetOnly) {
  VoicesWorld w;
  w.Post(2, &w.go1, 1, {VxActionType_Play, 0x0A03});
  w.Post(3, &w.go1, 2, {VxActionType_Play});
  ASSERT_EQ(3u, w.world.Pending().NumPending());
  CVxAction* p = w.Load(Plain(0x1A03, 2));
  EXPECT_EQ(VX_Success, RunAction(p, &w.go1));
  // The play of sound 2 went; the set-value of sound 2 and the play of sound 3 wait.
  ASSERT_EQ(2u, w.world.Pending().NumPending());
  std::vector<VxUInt16> left;
  for (VxUInt32 i = 0; i < 2; ++i) left.push_back(w.world.Pending().PendingAt(i)->pAction->ActionType());
  std::sort(left.begin(), left.end());
  EXPECT_EQ((std::vector<VxUInt16>{VxActionType_Play, 0x0A03}), left);
  EXPECT_EQ(3u, w.Node(2)->m_requests.at(0).params.eType);
  p->Release();
}

TEST(VxActionOnVoices, TargetsNotLoadedAndScopesNotHandled) {
  struct Case {
    const char* name;
    vxbank::Bytes record;
    bool busTarget;
    VXRESULT result;
    bool error47;
  };
  const Case cases[] = {
      {"stop", Active(0x0102, 999, 4, 0), false, VX_Success, false},
      {"pause", Active(0x0203, 999, 4, 0), false, VX_Success, false},
      {"resume", Active(0x0302, 999, 4, 0), false, VX_Success, false},
      {"release", Plain(0x1F02, 999), false, VX_Fail, false},
      {"break of a bus", Plain(0x1A03, 999), true, VX_IDNotFound, true},
      {"break, every object", Plain(0x1A02, 999), false, VX_IDNotFound, true},
      {"a pause scope not handled", Active(0x0201, 2, 4, 0), false, VX_Success, false},
      {"a resume scope not handled", Active(0x0300, 2, 4, 0), false, VX_Success, false},
      {"a release scope not handled", Plain(0x1F04, 2), false, VX_Fail, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VoicesWorld w;
    w.Post(2, &w.go1, 1, {VxActionType_Play});
    w.ObjectNotifs();
    w.sink.Clear();
    CVxAction* p = w.Load(c.record);
    ASSERT_NE(nullptr, p);
    if (c.busTarget) p->SetElementID(VexloObjectIDext{999, true});
    EXPECT_EQ(c.result, RunAction(p, &w.go1, 7));
    for (VoiceNode* n : w.nodes) EXPECT_TRUE(n->m_requests.empty());
    EXPECT_EQ(1u, w.world.Pending().NumPending());  // nothing touched the waiting play
    const std::vector<ErrorItemFields> errors = w.Errors();
    EXPECT_EQ(0u, w.ObjectNotifs());
    if (!c.error47) {
      EXPECT_TRUE(errors.empty());
    } else {
      ASSERT_EQ(1u, errors.size());
      EXPECT_EQ((VxUInt32)VX::Monitor::ErrorCode_SelectedNodeNotAvailable, errors[0].code);
      EXPECT_EQ((VxUInt32)VX::Monitor::ErrorLevel_Error, errors[0].level);
      EXPECT_EQ(0u, errors[0].playingID);
      EXPECT_EQ((p->ActionType() & 1) ? 1u : VX_INVALID_GAME_OBJECT, errors[0].gameObjID);
      EXPECT_EQ(999u, errors[0].objectID);
      EXPECT_EQ(c.busTarget ? 1u : 0u, errors[0].isBus);
      ASSERT_GE(errors[0].args.size(), 4u);
      EXPECT_EQ(999u, ReadU32(errors[0].args, 0));
    }
    p->Release();
  }
}

TEST(VxActionOnVoices, DynamicSequencesAreReachedOnlyThroughTheAllExceptScopes) {
  // A sequence's state and pause count (pauses nest apart from the state).
  struct Seq {
    CVxDynamicSequence::State state;
    VxUInt32 pauses;
  };
  struct Case {
    const char* name;
    vxbank::Bytes record;
    Seq first, second;  // sequences on objects 1 and 2
  };
  using S = CVxDynamicSequence;
  // Both play an empty playlist: they wait for items.
  const Seq waiting{S::State_Waiting, 0}, paused{S::State_Waiting, 1}, stopped{S::State_Stopped, 0};
  const Case cases[] = {
      {"pause of everything", Active(0x0204, 0, 4, vxbank::ActiveFlag_DynamicSequences), paused, paused},
      {"pause of the record's object", Active(0x0205, 0, 4, vxbank::ActiveFlag_DynamicSequences), paused, waiting},
      {"without the flag", Active(0x0204, 0, 4, 0), waiting, waiting},
      {"a targeted pause with the flag", Active(0x0202, 2, 4, vxbank::ActiveFlag_DynamicSequences), waiting, waiting},
      {"stop of everything", Active(0x0104, 0, 4, vxbank::ActiveFlag_DynamicSequences), stopped, stopped},
      {"resume of everything leaves unpaused ones alone", Active(0x0304, 0, 4, vxbank::ActiveFlag_DynamicSequences),
       waiting, waiting},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VoicesWorld w;
    CVxDynamicSequence* seqs[2] = {};
    CVxRegisteredObj* objs[2] = {&w.go1, &w.go2};
    for (int i = 0; i < 2; ++i) {
      bool bExists = false;
      seqs[i] = g_pIndex->GetDynamicSequences().CreateInIndex<CVxDynamicSequence>(50 + i, bExists);
      ASSERT_NE(nullptr, seqs[i]);
      seqs[i]->SetGameObject(objs[i]);
      seqs[i]->Play(0, 4);
    }
    CVxAction* p = w.Load(c.record);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(VX_Success, RunAction(p, &w.go1));
    EXPECT_EQ(c.first.state, seqs[0]->GetState());
    EXPECT_EQ(c.first.pauses, seqs[0]->GetPauseCount());
    EXPECT_EQ(c.second.state, seqs[1]->GetState());
    EXPECT_EQ(c.second.pauses, seqs[1]->GetPauseCount());
    p->Release();
    for (CVxDynamicSequence* s : seqs) {
      {
        VxReadWriteLock::AutoWriteLock lock(g_pIndex->GetDynamicSequences().Lock());
        g_pIndex->GetDynamicSequences().RemoveUnsafe(s->ID(), s);
      }
      s->Release();
    }
  }
}

TEST(VxActionOnVoices, RecordsCutShortAreRefused) {
  using namespace vxbank;
  const Bytes records[] = {Active(0x0203, 2, 4, 0x7, {{3, false}}), Active(0x0303, 2, 4, 0x7, {{3, true}}),
                           Plain(0x1F03, 2), Plain(0x1A03, 2)};
  VoicesWorld w;
  for (const Bytes& rec : records) {
    const VxUInt16 eType = (VxUInt16)(rec[4] | (rec[5] << 8));
    SCOPED_TRACE(eType);
    for (size_t n = 0; n < rec.size(); ++n) {
      std::vector<std::uint8_t>* pHeap = new std::vector<std::uint8_t>(CutRecord(rec, n));  // exact-size block
      CVxAction* p = CVxAction::Create(eType, 1);
      ASSERT_NE(nullptr, p);
      EXPECT_EQ(VX_BankReadError, p->SetInitialValues(pHeap->empty() ? nullptr : pHeap->data(), (VxUInt32)n)) << n;
      p->Release();
      delete pHeap;
    }
    // One byte too many: for release and break, a curve byte they do not have.
    Bytes longer = rec;
    longer.push_back(4);
    CVxAction* p = CVxAction::Create(eType, 1);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(VX_BankReadError, p->SetInitialValues(longer.data(), (VxUInt32)longer.size()));
    p->Release();
  }
  // The flags as the pause and the resume read them; a pause's default includes pending resumes.
  CVxActionPause* pDefault = CVxActionPause::Create(0x0203);
  ASSERT_NE(nullptr, pDefault);
  EXPECT_TRUE(pDefault->IncludesPendingResume());
  pDefault->Release();
  CVxAction* pPause = w.Load(Active(0x0203, 2, 4, ActiveFlag_StateTransitions));
  EXPECT_FALSE(static_cast<CVxActionPause*>(pPause)->IncludesPendingResume());
  CVxAction* pResume = w.Load(Active(0x0303, 2, 4, ActiveFlag_MasterResume));
  EXPECT_TRUE(static_cast<CVxActionResume*>(pResume)->IsMasterResume());
  CVxAction* pRelease = w.Load(Plain(0x1F03, 2));
  EXPECT_EQ(4u, pRelease->CurveType());
  for (CVxAction* p : {pPause, pResume, pRelease}) p->Release();
}
