// Play-and-continue entries in the pending lists: a break moves a continuous walk out of the
// broken node or drops it, MIDI note-offs stop or break it, fades hand over their end to the
// entry (stop, pause with its pause count), resumes drop a pause fade still running, and the
// delay notifications follow the action's reporting flag. Offline rendering at one buffer per
// RenderAudio makes the ticks exact. Also the unload road of banks and media.
#include <gtest/gtest.h>

#include <vector>

#include "OfflineEngineTest.h"
#include "containers/VxContainerInfo.h"
#include "containers/VxMultiPlayNode.h"
#include "containers/VxRanSeqCntr.h"
#include "events/VxActionPlayAndContinue.h"
#include "gamesync/VxTransitionManager.h"
#include "playback/VxDynamicSequence.h"
#include "gameobjects/VxPathManager.h"
#include "gameobjects/VxRegistryMgr.h"
#include "jobs/VxGlobalLock.h"
#include "playback/VxContinuationList.h"
#include "playback/VxPBIParams.h"
#include "soundengine/VxAudioMgr.h"
#include "soundengine/VxEventExecution.h"
#include "soundengine/VxQueuedMsg.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "soundengine/VxUnloadHandlers.h"
#include "support/AssertRecorder.h"
#include "support/ScopedMemoryMgr.h"

using namespace vxtest;

namespace {

// One Play a node received.
struct PlayCall {
  VxUniqueID nodeID;
  VxUInt32 playbackType;
  VxUInt32 frameOffset;
  const CVxContinuationList* pList;
  VxUInt32 tick;
};
std::vector<PlayCall> g_plays;

// A sound that records its plays.
class PlayNode : public CVxParameterNodeBase {
 public:
  static PlayNode* Create(VxUniqueID in_id) { return VxNew(VxMemID_Structure, PlayNode(in_id)); }
  VxUInt32 NodeCategory() const override { return VxNodeCategory_Sound; }
  void ExecuteAction(ActionParams&) override {}
  VXRESULT Play(VxPBIParams& in_rParams) override {
    g_plays.push_back(PlayCall{ID(), in_rParams.ePlaybackType, in_rParams.uFrameOffset, ContListOf(in_rParams.pContinuousParams),
                               g_pPendingActionMgr->GetBufferTick()});
    return VX_Success;
  }

 private:
  explicit PlayNode(VxUniqueID in_id) : CVxParameterNodeBase(in_id) {}
  void DestroyIndexable() override {
    this->~PlayNode();
    VxFree(VxMemID_Structure, this);
  }
};

struct Notif {
  VxPendingNotif reason;
  VxUniqueID actionID;
};
std::vector<Notif> g_notifs;
std::vector<VxCntrHistArray> g_hists;

constexpr VxPlayingID kPlayingID = 77;

// The walk used throughout: outer sequence O (100) plays [inner sequence I (200), sound 300];
// I plays [201, 202]. The walk stands in O at I and in I at 201, so the hand-over targets 202.
class PlayAndContinue : public OfflineEngineTest {
 protected:
  void SetUp() override {
    OfflineEngineTest::SetUp();
    g_plays.clear();
    g_notifs.clear();
    g_hists.clear();
    CVxPendingActionMgr::g_pfnNotifObserver = [](VxPendingNotif r, VxPlayingID, VxGameObjectID, VxUniqueID a, VxUInt32,
                                                 const VxCntrHistArray* h) {
      g_notifs.push_back(Notif{r, a});
      if (h) g_hists.push_back(*h);
    };
    m_pOuter = CVxRanSeqCntr::Create(100);
    Add(g_pIndex->GetAudioNode(), m_pOuter);
    m_pInner = CVxRanSeqCntr::Create(200);
    m_pInner->SetParent(m_pOuter);
    Add(g_pIndex->GetAudioNode(), m_pInner);
    for (VxUniqueID id : {201u, 202u, 300u}) {
      PlayNode* p = PlayNode::Create(id);
      p->SetParent(id == 300 ? (CVxParameterNodeBase*)m_pOuter : m_pInner);
      Add(g_pIndex->GetAudioNode(), p);
    }
    ASSERT_EQ(VX_Success, m_pOuter->AddToPlaylist(200));
    ASSERT_EQ(VX_Success, m_pOuter->AddToPlaylist(300));
    ASSERT_EQ(VX_Success, m_pInner->AddToPlaylist(201));
    ASSERT_EQ(VX_Success, m_pInner->AddToPlaylist(202));
    m_pGameObj = g_pRegistryMgr->GetObj(42);
    ASSERT_NE(nullptr, m_pGameObj);
    ASSERT_EQ(VX_Success, g_pPlayingMgr->AddPlayingID(kPlayingID, 42, 1));
  }
  void TearDown() override {
    CVxPendingActionMgr::g_pfnNotifObserver = nullptr;
    {
      CVxFunctionCritical lock;
      g_pPendingActionMgr->ClearPendingItems(kPlayingID);
    }
    g_pPlayingMgr->RemoveItemActiveCount(kPlayingID);
    OfflineEngineTest::TearDown();
  }

  // A level of the walk standing at in_iLast (its last position chosen) with no loop.
  static void AddLevel(CVxContinuationList* io_pList, CVxRanSeqCntr* in_pCntr, VxInt16 in_iLast) {
    CVxContinueListItem* pItem = io_pList->AddItem();
    ASSERT_NE(nullptr, pItem);
    pItem->SetContainer(in_pCntr);
    CVxSequenceInfo* pInfo = CVxSequenceInfo::Create();
    pInfo->m_i16LastPositionChosen = in_iLast;
    pItem->m_pContainerInfo = pInfo;
  }
  // The walk O at I, I at 201 (history [0, 0], both continuous), or only the inner level when
  // in_bWithOuter is false.
  CVxContinuationList* MakeWalk(bool in_bWithOuter = true) {
    CVxContinuationList* pList = CVxContinuationList::Create();
    if (in_bWithOuter) AddLevel(pList, m_pOuter, 0);
    AddLevel(pList, m_pInner, 0);
    return pList;
  }
  // A hand-over to 202 that takes over one reference of the list.
  CVxActionPlayAndContinue* MakeAction(CVxContinuationList* in_pList, bool in_bWithOuter = true) {
    CVxActionPlayAndContinue* pAction = CVxActionPlayAndContinue::Create(VxActionType_PlayAndContinue, in_pList);
    in_pList->Release();
    PlayHistory hist;
    if (in_bWithOuter) hist.Add(0, true);
    hist.Add(0, true);
    pAction->SetHistory(hist);
    pAction->SetElementID(VexloObjectIDext{202, false});
    return pAction;
  }
  // Schedules the action as continuous playback does, then drops the creator's reference.
  VxPendingAction* Schedule(CVxAction* in_pAction, VxUInt32 in_uDelay) {
    CVxFunctionCritical lock;
    in_pAction->SetDelayTime(in_uDelay);
    VxPendingAction* pEntry = VxNew(VxMemID_Object, VxPendingAction(m_pGameObj));
    pEntry->pAction = in_pAction;
    pEntry->UserParam.Init(kPlayingID, VxCustomParamType());
    CVxEventExecution::EnqueueOrExecuteAction(pEntry, 0, false);
    in_pAction->Release();
    return pEntry;
  }
  // A delayed action of another kind on a node, in the index.
  RecordingAction* AddAction(VxUniqueID in_id, VxUInt16 in_eType, VxUniqueID in_target) {
    RecordingAction* p = RecordingAction::Create(in_id, in_eType);
    p->SetElementID(VexloObjectIDext{in_target, false});
    Add(g_pIndex->GetActions(), p);
    p->AddRef();  // Schedule drops one
    return p;
  }
  CVxParameterNodeBase* Node(VxUniqueID in_id) {
    CVxParameterNodeBase* p = CVxParameterNodeBase::GetNodePtrAndAddRef(in_id, CVxParameterNodeBase::NodeType_Audio);
    if (p) p->Release();  // the fixture keeps it alive
    return p;
  }
  VxUInt32 Count(VxPendingNotif in_eReason) const {
    VxUInt32 n = 0;
    for (const Notif& notif : g_notifs) n += notif.reason == in_eReason;
    return n;
  }

  CVxRanSeqCntr* m_pOuter = nullptr;
  CVxRanSeqCntr* m_pInner = nullptr;
  CVxRegisteredObj* m_pGameObj = nullptr;
};

}  // namespace

// A break of the inner container aborts a delayed Play of its child, keeps a delayed SetVolume of
// that child, and moves the hand-over to the outer container's next item (300), which plays at
// its tick with the continuation. A break of the outer container, or of the inner one when no
// enclosing level has a next item, drops the hand-over.
TEST_F(PlayAndContinue, BreakMovesTheWalkOutOfTheBrokenNodeOrDropsIt) {
  struct Case {
    VxUniqueID broken;
    bool withOuter;
    bool staysPending;
  };
  const Case cases[] = {{200, true, true}, {100, true, false}, {200, false, false}};
  VxUniqueID nextActionID = 10;
  for (const Case& c : cases) {
    g_plays.clear();
    g_notifs.clear();
    g_hists.clear();
    const VxUInt32 t0 = g_pPendingActionMgr->GetBufferTick();
    // Three frames with a look-ahead of one: due two ticks ahead, one frame into the offset.
    VxPendingAction* pEntry = Schedule(MakeAction(MakeWalk(c.withOuter), c.withOuter), 3 * m_uFrame);
    ASSERT_EQ(t0 + 2, pEntry->LaunchTick);
    const VxUniqueID playID = nextActionID++, volumeID = nextActionID++;
    Schedule(AddAction(playID, 0x0403, 201), m_uFrame);
    Schedule(AddAction(volumeID, 0x0A03, 201), m_uFrame);
    ASSERT_EQ(3u, g_pPendingActionMgr->NumPending());
    {
      CVxFunctionCritical lock;
      g_pPendingActionMgr->BreakPendingAction(Node(c.broken), nullptr, 0);
    }
    ASSERT_EQ(c.staysPending ? 2u : 1u, g_pPendingActionMgr->NumPending()) << c.broken;
    EXPECT_EQ(volumeID, g_pPendingActionMgr->PendingAt(0)->pAction->ID());
    if (c.staysPending) {
      // Reported as ended at the old item and started at the new one, whose history is the
      // outer level's second position.
      EXPECT_EQ(1u, Count(VxPendingNotif_DelayAborted));  // the Play
      EXPECT_EQ(1u, Count(VxPendingNotif_DelayEnded));
      ASSERT_FALSE(g_hists.empty());
      EXPECT_EQ(1u, g_hists.back().uiArraySize);
      EXPECT_EQ(1u, g_hists.back().aCntrHist[0]);
    } else {
      EXPECT_EQ(2u, Count(VxPendingNotif_DelayAborted));  // the Play and the hand-over
    }
    for (int i = 0; i < 3; ++i) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
    if (c.staysPending) {
      ASSERT_EQ(1u, g_plays.size());
      EXPECT_EQ(300u, g_plays[0].nodeID);
      EXPECT_EQ(1u, g_plays[0].playbackType);  // continuous
      EXPECT_EQ(t0 + 2, g_plays[0].tick);
      EXPECT_EQ(m_uFrame, g_plays[0].frameOffset);
      EXPECT_NE(nullptr, g_plays[0].pList);
    } else {
      EXPECT_TRUE(g_plays.empty());
    }
    EXPECT_EQ(0u, g_pPendingActionMgr->NumPending());
  }
}

// A waiting hand-over keeps the node that started the walk active until it plays or is dropped;
// a dynamic sequence's hand-overs never touch its activity.
TEST_F(PlayAndContinue, AWaitingHandOverKeepsItsInstigatorActiveOnce) {
  CVxDynamicSequence* pSequence = CVxDynamicSequence::Create(400);
  ASSERT_NE(nullptr, pSequence);
  struct Case {
    const char* name;
    bool bSequence;
    bool bDropped;
  } cases[] = {{"container, played", false, false},
               {"container, dropped", false, true},
               {"dynamic sequence, played", true, false},
               {"dynamic sequence, dropped", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_plays.clear();
    // The walk's container is the only node: a sequence instigator counts on no node.
    CVxPBIAware* pInstigator = c.bSequence ? static_cast<CVxPBIAware*>(pSequence) : m_pOuter;
    const VxInt16 iBefore = m_pOuter->GetActivityCount();
    const VxInt32 iSequenceRefs = pSequence->GetRefCount();
    CVxActionPlayAndContinue* pAction = MakeAction(MakeWalk());
    pAction->SetInstigator(pInstigator);
    Schedule(pAction, 2 * m_uFrame);
    EXPECT_EQ(iBefore + (c.bSequence ? 0 : 1), m_pOuter->GetActivityCount());
    EXPECT_EQ(iSequenceRefs + (c.bSequence ? 1 : 0), pSequence->GetRefCount());
    if (c.bDropped) {
      CVxFunctionCritical lock;
      g_pPendingActionMgr->ClearPendingItems(kPlayingID);
    } else {
      for (int i = 0; i < 3; ++i) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
      ASSERT_EQ(1u, g_plays.size());
    }
    EXPECT_EQ(0u, g_pPendingActionMgr->NumPending());
    EXPECT_EQ(iBefore, m_pOuter->GetActivityCount());
    EXPECT_EQ(iSequenceRefs, pSequence->GetRefCount());
  }
  pSequence->Release();
}

// Only hand-overs are broken in the paused list: a paused delayed Play of the broken node's child
// waits on, a paused hand-over goes when its walk has nothing left outside the node.
TEST_F(PlayAndContinue, PausedListBreaksOnlyHandOvers) {
  Schedule(MakeAction(MakeWalk(false), false), 3 * m_uFrame);
  Schedule(AddAction(10, 0x0403, 201), m_uFrame);
  CVxFunctionCritical lock;
  g_pPendingActionMgr->PausePendingItems(kPlayingID);
  ASSERT_EQ(2u, g_pPendingActionMgr->NumPaused());
  g_pPendingActionMgr->BreakPendingAction(Node(200), nullptr, 0);
  ASSERT_EQ(1u, g_pPendingActionMgr->NumPaused());
  EXPECT_EQ(10u, g_pPendingActionMgr->PausedAt(0)->pAction->ID());
}

// A note-off of type 3 (stop) removes a pending hand-over of the note's action at once; type 2
// (break) only when nothing is left outside the node; a paused one goes only in that case, for
// either type; other types do nothing.
TEST_F(PlayAndContinue, MidiNoteOffStopsOrBreaksTheNotesHandOvers) {
  struct Case {
    VxUInt32 type;
    bool paused;
    bool withOuter;  // with an outer level, the break moves the walk on instead
    bool removed;
  };
  const Case cases[] = {{3, false, true, true},  {2, false, true, false}, {2, false, false, true},
                        {3, true, true, false},  {3, true, false, true},  {2, true, false, true},
                        {1, false, false, false}, {4, true, false, false}};
  for (const Case& c : cases) {
    CVxActionPlayAndContinue* pAction = MakeAction(MakeWalk(c.withOuter), c.withOuter);
    pAction->AddRef();  // kept to name the note's action
    Schedule(pAction, 3 * m_uFrame);
    // Another hand-over of the same walk but of another note stays whatever happens.
    Schedule(MakeAction(MakeWalk(false), false), 3 * m_uFrame);
    CVxFunctionCritical lock;
    if (c.paused) g_pPendingActionMgr->PausePendingAction(pAction);
    ASSERT_EQ(c.paused ? 1u : 2u, g_pPendingActionMgr->NumPending());
    EXPECT_EQ(VX_Success, CVxAudioMgr::MidiNoteOffExecuted(pAction, m_pInner, c.type));
    const VxUInt32 uLeft = g_pPendingActionMgr->NumPending() + g_pPendingActionMgr->NumPaused();
    EXPECT_EQ(c.removed ? 1u : 2u, uLeft) << c.type << c.paused << c.withOuter;
    pAction->Release();
    g_pPendingActionMgr->ClearPendingItems(kPlayingID);
  }
}

// The end of a pause fade moves the hand-over to the paused list with the pauses its walk
// received beyond the first; each needs its resume. The action's own count goes back to 0. A
// second pause fade ending while paused adds the action's count to the entry's.
TEST_F(PlayAndContinue, PauseFadeEndTransfersThePauseCount) {
  CVxActionPlayAndContinue* pAction = MakeAction(MakeWalk(), true);
  pAction->AddRef();
  VxPendingAction* pEntry = Schedule(pAction, 3 * m_uFrame);
  CVxFunctionCritical lock;
  CVxTransition* pFade = CVxTransition::Create(VxTransTarget_Pause, 0.f);
  ASSERT_EQ(VX_Success, pAction->SetPauseResumeTransition(pFade, pEntry));
  pAction->SetPauseCount(3);
  pFade->Update(0.5f);  // still fading: nothing moves
  EXPECT_EQ(1u, g_pPendingActionMgr->NumPending());
  pFade->Terminate();
  EXPECT_EQ(0u, pFade->NumUsers());
  EXPECT_EQ(nullptr, pAction->GetPauseResumeTransition());
  ASSERT_EQ(1u, g_pPendingActionMgr->NumPaused());
  EXPECT_EQ(2u, pEntry->ulPauseCount);
  EXPECT_EQ(0u, pAction->GetPauseCount());
  // Paused already: the action's pauses add up.
  ASSERT_EQ(VX_Success, pAction->SetPauseResumeTransition(pFade, pEntry));
  pAction->SetPauseCount(2);
  g_pPendingActionMgr->PausePending(pEntry);
  EXPECT_EQ(4u, pEntry->ulPauseCount);
  pAction->UnsetPauseResumeTransition();
  int resumes = 0;
  while (g_pPendingActionMgr->NumPaused() && resumes < 10) {
    g_pPendingActionMgr->ResumePausedPendingAction(pAction);
    ++resumes;
  }
  EXPECT_EQ(5, resumes);
  // A pause fade whose walk recorded no pause moves the entry with a count of 0 (one resume).
  pAction->SetPauseCount(0);
  g_pPendingActionMgr->PausePending(pEntry);
  EXPECT_EQ(0u, pEntry->ulPauseCount);
  CVxTransition::Destroy(pFade);
  pAction->Release();
}

// The end of a stop fade aborts the hand-over (its playing ID is then free); the end of a play
// fade only makes the action forget it. Other targets are refused.
TEST_F(PlayAndContinue, StopFadeEndAbortsAndUnknownTargetsAreRefused) {
  CVxActionPlayAndContinue* pAction = MakeAction(MakeWalk(), true);
  VxPendingAction* pEntry = Schedule(pAction, 3 * m_uFrame);
  CVxFunctionCritical lock;
  CVxTransition* pPlay = CVxTransition::Create(VxTransTarget_Play, 1.f);
  ASSERT_EQ(VX_Success, pAction->SetPlayStopTransition(pPlay, pEntry));
  pPlay->Terminate();
  EXPECT_EQ(nullptr, pAction->GetPlayStopTransition());
  EXPECT_EQ(1u, g_pPendingActionMgr->NumPending());
  {
    AssertRecorder rec;
    pEntry->TransUpdateValue(0x10000000, 0.f, true);
    EXPECT_TRUE(rec.Saw("Unsupported data type"));
  }
  EXPECT_EQ(1u, g_pPendingActionMgr->NumPending());
  CVxTransition* pStop = CVxTransition::Create(VxTransTarget_Stop, 0.f);
  ASSERT_EQ(VX_Success, pAction->SetPlayStopTransition(pStop, pEntry));
  g_notifs.clear();
  pStop->Terminate();  // frees the entry and the action
  EXPECT_EQ(0u, pStop->NumUsers());
  EXPECT_EQ(0u, g_pPendingActionMgr->NumPending());
  EXPECT_EQ(1u, Count(VxPendingNotif_DelayAborted));
  CVxTransition::Destroy(pPlay);
  CVxTransition::Destroy(pStop);
}

// A resume reaches hand-overs that were not paused: a pause fade still running is dropped (the
// entry stays pending), a resume fade is kept.
TEST_F(PlayAndContinue, ResumeOfANotPausedHandOverDropsItsPauseFade) {
  for (VxInt32 target : {(VxInt32)VxTransTarget_Pause, (VxInt32)VxTransTarget_Resume}) {
    CVxActionPlayAndContinue* pAction = MakeAction(MakeWalk(), true);
    pAction->AddRef();
    VxPendingAction* pEntry = Schedule(pAction, 3 * m_uFrame);
    CVxFunctionCritical lock;
    CVxTransition* pFade = CVxTransition::Create(target, 0.f);
    ASSERT_EQ(VX_Success, pAction->SetPauseResumeTransition(pFade, pEntry));
    g_pPendingActionMgr->ResumePausedPendingAction(m_pOuter, nullptr, false, kPlayingID);
    EXPECT_EQ(target == VxTransTarget_Pause ? 0u : 1u, pFade->NumUsers());
    EXPECT_EQ(1u, g_pPendingActionMgr->NumPending());
    g_pPendingActionMgr->ClearPendingItems(kPlayingID);
    EXPECT_EQ(0u, pFade->NumUsers());  // the action left its fades when it went
    pAction->Release();
    CVxTransition::Destroy(pFade);
  }
}

// A hand-over with a cross-fade voice does not report its delay: no started notification, and
// an abort is reported under reason 31 instead of 13. Play entries and reporting hand-overs carry
// their container history.
TEST_F(PlayAndContinue, CrossFadingHandOverReportsOnlyItsAbortUnderItsOwnReason) {
  CVxActionPlayAndContinue* pQuiet = MakeAction(MakeWalk(), true);
  pQuiet->SetFadeBack(reinterpret_cast<CVxContinuousPBI*>(this), 500);
  Schedule(pQuiet, 3 * m_uFrame);
  EXPECT_EQ(0u, Count(VxPendingNotif_DelayStarted));
  Schedule(MakeAction(MakeWalk(), true), 3 * m_uFrame);
  EXPECT_EQ(1u, Count(VxPendingNotif_DelayStarted));
  ASSERT_EQ(1u, g_hists.size());
  EXPECT_EQ(2u, g_hists[0].uiArraySize);
  CVxFunctionCritical lock;
  g_pPendingActionMgr->ClearPendingItems(kPlayingID);
  EXPECT_EQ(1u, Count(VxPendingNotif_DelayAbortedSilent));
  EXPECT_EQ(1u, Count(VxPendingNotif_DelayAborted));
}

// An ending voice is no longer any hand-over's cross-fade voice; a path owner that goes takes
// its paths from the hand-overs, in both lists.
TEST_F(PlayAndContinue, EndingVoicesAndPathOwnersAreForgotten) {
  CVxContinuousPBI* pVoice = reinterpret_cast<CVxContinuousPBI*>(this);
  CVxContinuousPBI* pOther = reinterpret_cast<CVxContinuousPBI*>(&g_plays);
  // Paths nobody plays on yet: the waiting actions alone keep them.
  ASSERT_NE(nullptr, g_pPathManager);
  CVxPath* pOwned = g_pPathManager->AddPathToList();
  CVxPath* pOthers = g_pPathManager->AddPathToList();
  ASSERT_TRUE(pOwned && pOthers);
  CVxActionPlayAndContinue* apActions[3];
  for (int i = 0; i < 3; ++i) {
    apActions[i] = MakeAction(MakeWalk(), true);
    apActions[i]->AddRef();
    apActions[i]->SetFadeBack(i == 2 ? pOther : pVoice, 100);
    VxPathInfo info;
    info.pPBPath = i == 2 ? pOthers : pOwned;
    info.PathOwnerID = i == 2 ? 600 : 500;
    apActions[i]->SetPathInfo(&info);
    Schedule(apActions[i], 3 * m_uFrame);
  }
  EXPECT_EQ(2u, pOwned->m_uPotentialUsers);
  CVxFunctionCritical lock;
  g_pPendingActionMgr->PausePendingAction(apActions[1]);
  g_pPendingActionMgr->ClearCrossFadeOccurence(pVoice);
  g_pPendingActionMgr->InvalidatePendingPaths(500);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(i == 2 ? pOther : nullptr, apActions[i]->GetFadeBackVoice()) << i;
    EXPECT_EQ(i == 2 ? pOthers : nullptr, apActions[i]->GetPathInfo()->pPBPath) << i;
    EXPECT_EQ(i == 2 ? 600u : 0u, apActions[i]->GetPathInfo()->PathOwnerID) << i;
    apActions[i]->Release();
  }
  // The owner's path, given up by both, is gone; the other stays for its action.
  EXPECT_FALSE(g_pPathManager->Exists(pOwned));
  ASSERT_TRUE(g_pPathManager->Exists(pOthers));
  EXPECT_EQ(1u, pOthers->m_uPotentialUsers);
}

// A path the manager does not hold is not carried.
TEST_F(PlayAndContinue, APathTheManagerRefusesIsNotCarried) {
  CVxActionPlayAndContinue* pAction = MakeAction(MakeWalk(), true);
  VxPathInfo info;
  info.pPBPath = reinterpret_cast<CVxPath*>(&g_notifs);
  info.PathOwnerID = 500;
  pAction->SetPathInfo(&info);
  EXPECT_EQ(nullptr, pAction->GetPathInfo()->pPBPath);
  pAction->Release();
}

// A cross-fading hand-over's life as a continuous walk lives it, once one has come and gone,
// allocates nothing: its entry, its action and the action's delay, its place in the pending list
// and in the index of fade-back voices, the fade it carries and that fade's user all come back
// from where the last one left them.
TEST_F(PlayAndContinue, AHandOversLifeAllocatesNothingOnceOneHasGone) {
  CVxContinuousPBI* pVoice = reinterpret_cast<CVxContinuousPBI*>(this);
  CVxContinuationList* pWalk = MakeWalk();
  auto life = [&](VxUInt32 in_uDelayFrames) {
    pWalk->AddRef();  // MakeAction takes one over
    CVxActionPlayAndContinue* pAction = MakeAction(pWalk, true);
    pAction->SetFadeBack(pVoice, 50);
    pAction->AddRef();
    VxPendingAction* pEntry = Schedule(pAction, in_uDelayFrames * m_uFrame);
    CVxFunctionCritical lock;
    CVxTransition* pFade = g_pTransitionManager->AddTransitionToList(TransitionParameters(
        nullptr, VxTransTarget_Play, 0.f, 1.f, 100, VxCurveInterpolation_Linear, 0, false, false, false));
    ASSERT_NE(nullptr, pFade);
    ASSERT_EQ(VX_Success, pAction->SetPlayStopTransition(pFade, pEntry));
    g_pPendingActionMgr->ClearCrossFadeOccurence(pVoice);
    EXPECT_EQ(nullptr, pAction->GetFadeBackVoice());
    g_pPendingActionMgr->ClearPendingItems(kPlayingID);
    pAction->Release();
    EXPECT_EQ(0u, pFade->NumUsers());
    g_pTransitionManager->ProcessTransitionsList(g_pPendingActionMgr->GetBufferTick());  // frees the fade
  };
  life(3);
  const VxUInt64 uBefore = SumOverCategories<VxUInt64>([](const VX::MemoryMgr::CategoryStats& s) { return s.uAllocs; });
  for (VxUInt32 i = 0; i < 20; ++i) life(2 + i % 5);
  EXPECT_EQ(uBefore, SumOverCategories<VxUInt64>([](const VX::MemoryMgr::CategoryStats& s) { return s.uAllocs; }));
  pWalk->Release();
}

// Inside a switch or blend container's branch, a break leaves the branch; only the last branch
// to end continues the enclosing walk, the others are dropped.
TEST_F(PlayAndContinue, BreakInsideABranchContinuesOnlyFromTheLastBranch) {
  CVxMultiPlayNode* pSwitch = CVxMultiPlayNode::Create(150);
  Add(g_pIndex->GetAudioNode(), pSwitch);
  CVxContinuationList* pEnclosing = CVxContinuationList::Create();
  AddLevel(pEnclosing, m_pOuter, 0);
  VxPendingAction* apEntries[2];
  for (int b = 0; b < 2; ++b) {
    CVxContinuationList* pBranch = CVxContinuationList::Create();
    CVxContinueListItem* pItem = pBranch->AddItem();
    pItem->SetMultiPlayNode(pSwitch);
    pItem->m_pAlternateContList = pEnclosing;
    ASSERT_EQ(VX_Success, pSwitch->ContRefList(pEnclosing));
    AddLevel(pBranch, m_pInner, 0);
    apEntries[b] = Schedule(MakeAction(pBranch, true), 3 * m_uFrame);
  }
  pEnclosing->Release();  // the switch's uses keep it
  EXPECT_EQ(2u, pSwitch->UseCount(pEnclosing));
  {
    CVxFunctionCritical lock;
    g_pPendingActionMgr->BreakPendingAction(m_pInner, nullptr, 0);
  }
  ASSERT_EQ(1u, g_pPendingActionMgr->NumPending());
  EXPECT_EQ(apEntries[1], g_pPendingActionMgr->PendingAt(0));
  EXPECT_EQ(300u, apEntries[1]->pAction->ElementID());
  EXPECT_EQ(0u, pSwitch->UseCount(pEnclosing));
  for (int i = 0; i < 3; ++i) ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  ASSERT_EQ(1u, g_plays.size());
  EXPECT_EQ(300u, g_plays[0].nodeID);
}

namespace {
std::vector<std::string> g_unloadLog;
}  // namespace

// Unloading a bank or media tells the music engine's hook first, then the upper renderer; the
// FreeMedia record of the command queue takes the stop road, the bank manager's drop the other.
TEST_F(PlayAndContinue, UnloadTellsTheExternalHandlerThenTheRenderer) {
  g_unloadLog.clear();
  VX::SoundEngine::AddExternalUnloadBankHandler([](CVxUsageSlot*) {
    g_unloadLog.push_back("bank after " + std::to_string(CVxURenderer::GetUnloadRequests().uSlotStops));
  });
  VX::SoundEngine::AddExternalUnloadMediaHandler([](VxUInt8*, bool in_bDrop) {
    g_unloadLog.push_back(std::string(in_bDrop ? "drop" : "stop") + " after " +
                          std::to_string(CVxURenderer::GetUnloadRequests().uMediaStops +
                                         CVxURenderer::GetUnloadRequests().uMediaDrops));
  });
  const CVxURenderer::UnloadRequests before = CVxURenderer::GetUnloadRequests();
  VxUInt8 media[16] = {};
  VxQueuedMsg* pMsg = g_pAudioMgr->ReserveQueue(QueuedMsgType_KillMedia, VxQueuedMsg::Sizeof_KillMedia());
  ASSERT_NE(nullptr, pMsg);
  pMsg->Payload<VxQueuedMsg_KillMedia>()->pMedia = media;
  g_pAudioMgr->FinishQueueWrite();
  ASSERT_EQ(VX_Success, VX::SoundEngine::RenderAudio());
  {
    CVxFunctionCritical lock;
    CVxAudioMgr::DropAllUsingMedia(media);
    CVxAudioMgr::StopAllUsingSlot(reinterpret_cast<CVxUsageSlot*>(media));
  }
  const VxUInt32 m = before.uMediaStops + before.uMediaDrops;
  EXPECT_EQ((std::vector<std::string>{"stop after " + std::to_string(m), "drop after " + std::to_string(m + 1),
                                      "bank after " + std::to_string(before.uSlotStops)}),
            g_unloadLog);
  EXPECT_EQ(before.uMediaStops + 1, CVxURenderer::GetUnloadRequests().uMediaStops);
  EXPECT_EQ(before.uMediaDrops + 1, CVxURenderer::GetUnloadRequests().uMediaDrops);
  EXPECT_EQ(before.uSlotStops + 1, CVxURenderer::GetUnloadRequests().uSlotStops);
  EXPECT_EQ((const void*)media, CVxURenderer::GetUnloadRequests().pLastSlotOrMedia);
  VX::SoundEngine::AddExternalUnloadBankHandler(nullptr);
  VX::SoundEngine::AddExternalUnloadMediaHandler(nullptr);
}
