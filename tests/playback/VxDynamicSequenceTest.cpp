// Dynamic sequences through the whole engine: items played one after the other (or joined
// sample-accurately) by item voices the sequence creates, their ends reported in order, the
// playlist lock between the game and the audio thread, pause nesting, break, failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "events/PlayRecordingNode.h"
#include "events/VxURenderer.h"
#include "lower/VxLEngine.h"
#include "playback/DynamicSequenceTestSupport.h"
#include "playback/VxDynamicSequencePBI.h"
#include "support/FailingMemHooks.h"
#include "vxbank/VxbBankWriter.h"
#include "vxbank/VxbBlendWriter.h"
#include "vxbank/VxbNodeWriter.h"

namespace vxtest {
namespace {

using S = CVxDynamicSequence;
constexpr auto kNormal = VX::SoundEngine::DynamicSequence::DynamicSequenceType_NormalTransition;
constexpr auto kSampleAccurate = VX::SoundEngine::DynamicSequence::DynamicSequenceType_SampleAccurate;
constexpr VxUniqueID kA = 101, kB = 102, kC = 103, kLayer = 120, kRecorder = 130;

class DynamicSequence : public DynamicSequenceEngineTest {
 protected:
  void SetUp() override {
    DynamicSequenceEngineTest::SetUp();
    // Three sounds, and a blend (layer) container of three more.
    vxbank::BankWriter w(kBank);
    w.Media(kMedia, Bytes(256, 3));
    vxbank::SourceRecord src;
    src.sourceID = kMedia;
    src.inMemorySize = 256;
    vxbank::BlendRecipe blend;  // no layers: every child plays
    blend.id = kLayer;
    blend.children = {111, 112, 113};
    w.Record(vxbank::Hirc_LayerCntr, vxbank::BlendRecordOf(blend));
    for (VxUniqueID id : {kA, kB, kC, (VxUniqueID)111, (VxUniqueID)112, (VxUniqueID)113}) {
      vxbank::NodeBaseRecipe node;
      if (id > 110) node.parent = kLayer;
      w.Record(vxbank::Hirc_Sound, vxbank::SoundRecord(id, src, vxbank::NodeBase(node)));
    }
    const Bytes bank = w.Build();
    ASSERT_EQ(VX_Success, VX::SoundEngine::LoadBankMemoryCopy(bank.data(), (VxUInt32)bank.size(), m_uBankID));
    TakeObjects();
  }
  // A node that records the plays it gets, in the audio-node index.
  PlayRecordingNode* AddRecorder() {
    PlayRecordingNode* p = PlayRecordingNode::Create(kRecorder);
    VxReadWriteLock::AutoWriteLock lock(g_pIndex->GetAudioNode().Lock());
    bool bExists = false;
    EXPECT_TRUE(g_pIndex->GetAudioNode().AddUnsafe(p, bExists));
    return p;
  }
  void RemoveRecorder(PlayRecordingNode* in_p) {
    {
      VxReadWriteLock::AutoWriteLock lock(g_pIndex->GetAudioNode().Lock());
      g_pIndex->GetAudioNode().RemoveUnsafe(kRecorder, in_p);
    }
    in_p->Release();
  }
  // Renders until no voice is left (at most in_iMax frames); the nodes of the voices seen start
  // in order, each once.
  std::vector<VxUniqueID> RenderAll(int in_iMax = 40) {
    std::vector<VxUniqueID> started;
    std::vector<CVxPBI*> seen;
    for (int i = 0; i < in_iMax; ++i) {
      Render();
      for (CVxPBI* p = CVxURenderer::FirstContext(); p; p = p->pNextItem)
        if (std::find(seen.begin(), seen.end(), p) == seen.end()) {
          seen.push_back(p);
          started.push_back(p->GetSoundID());
        }
      if (CVxURenderer::NumContexts() == 0 && i > 0) break;
    }
    return started;
  }
};

TEST_F(DynamicSequence, ThreeItemsEndOnceEachInOrderAndThePlayingIDEndsAfterClose) {
  S* pSeq = Open(kNormal);
  const VxPlayingID pid = pSeq->GetPlayingID();
  Append(pSeq, {MakeItem(kA, 0, 1), MakeItem(kB, 0, 2), MakeItem(kC, 0, 3)});
  Command(pSeq, VxDynamicSequenceCommand_Play);
  int iMostAtOnce = 0;
  for (int i = 0; i < 20; ++i) {
    Render();
    iMostAtOnce = std::max(iMostAtOnce, (int)CVxURenderer::NumContexts());
  }
  EXPECT_EQ(1, iMostAtOnce);  // one after the other
  EXPECT_EQ((std::vector<std::pair<VxUniqueID, VxUIntPtr>>{{kA, 1}, {kB, 2}, {kC, 3}}), ItemEnds());
  EXPECT_EQ(S::State_Waiting, pSeq->GetState());
  EXPECT_EQ(0u, EventEnds(pid));  // the open sequence holds its playing ID
  EXPECT_TRUE(g_pPlayingMgr->IsActive(pid));
  Close(pSeq);
  Render();
  EXPECT_EQ(1u, EventEnds(pid));
  EXPECT_FALSE(g_pPlayingMgr->IsActive(pid));
  EXPECT_EQ(nullptr, g_pIndex->GetDynamicSequences().AddRefIndexable(pid));
}

TEST_F(DynamicSequence, UnlockingWhileWaitingStartsTheNextItemInTheNextFrame) {
  S* pSeq = Open(kNormal);
  Command(pSeq, VxDynamicSequenceCommand_Play);
  Render(2);
  ASSERT_EQ(S::State_Waiting, pSeq->GetState());
  Append(pSeq, {MakeItem(kB, 0, 5)});  // the unlock queues the sequence's resume
  EXPECT_EQ(0u, CVxURenderer::NumContexts());
  Render();
  EXPECT_EQ((std::vector<VxUniqueID>{kB}), VoiceNodes());
  VxUniqueID node = 0;
  void* pInfo = nullptr;
  pSeq->GetQueuedItem(node, pInfo);
  EXPECT_EQ(kB, node);
  EXPECT_EQ(reinterpret_cast<void*>(5), pInfo);
  // A stopped sequence does not wake up for an edit.
  Command(pSeq, VxDynamicSequenceCommand_Stop);
  Render(4);
  Append(pSeq, {MakeItem(kC)});
  Render(2);
  EXPECT_TRUE(VoiceNodes().empty());
  Close(pSeq);
}

TEST_F(DynamicSequence, PausesNestAndThePausedFramesAreCounted) {
  JobVoice::s_iFramesToLive = -1;  // the item plays until stopped
  S* pSeq = Open(kNormal);
  Append(pSeq, {MakeItem(kA)});
  Command(pSeq, VxDynamicSequenceCommand_Play);
  Render(2);
  ASSERT_EQ(1u, CVxURenderer::NumContexts());
  CVxPBI* pVoice = CVxURenderer::FirstContext();
  Command(pSeq, VxDynamicSequenceCommand_Pause);
  Command(pSeq, VxDynamicSequenceCommand_Pause);
  Render();
  VxUInt32 uStart = 0, uTicks = 0;
  pSeq->GetPauseTimes(uStart, uTicks);
  EXPECT_NE(0u, uStart);
  EXPECT_TRUE(pVoice->WasPaused());
  Command(pSeq, VxDynamicSequenceCommand_Resume);
  Command(pSeq, VxDynamicSequenceCommand_Play);  // paused: nothing
  Render(3);
  EXPECT_EQ(1u, pSeq->GetPauseCount());
  EXPECT_TRUE(pVoice->WasPaused());
  EXPECT_EQ(1u, CVxURenderer::NumContexts());
  const VxUInt32 uPauseStart = uStart;
  Command(pSeq, VxDynamicSequenceCommand_Resume);
  const VxUInt32 uBefore = g_pAudioMgr->GetBufferTick();
  Render();
  const VxUInt32 uAfter = g_pAudioMgr->GetBufferTick();
  EXPECT_EQ(0u, pSeq->GetPauseCount());
  EXPECT_FALSE(pVoice->WasPaused());
  pSeq->GetPauseTimes(uStart, uTicks);
  EXPECT_EQ(0u, uStart);
  // From the first pause to the resume that ended it: three whole frames at least.
  EXPECT_GE(uTicks, 3u);
  EXPECT_GE(uPauseStart + uTicks, uBefore);
  EXPECT_LE(uPauseStart + uTicks, uAfter);
  pSeq->GetPauseTimes(uStart, uTicks);
  EXPECT_EQ(0u, uTicks);  // read once, then reset
  Command(pSeq, VxDynamicSequenceCommand_Stop);
  Close(pSeq);
  Render(2);
}

TEST_F(DynamicSequence, BreakEndsTheItemAndKeepsTheRestOfThePlaylist) {
  JobVoice::s_iFramesToLive = 4;
  S* pSeq = Open(kNormal);
  Append(pSeq, {MakeItem(kA, 0, 1), MakeItem(kB, 0, 2), MakeItem(kC, 0, 3)});
  Command(pSeq, VxDynamicSequenceCommand_Play);
  Render(2);
  ASSERT_EQ((std::vector<VxUniqueID>{kA}), VoiceNodes());
  Command(pSeq, VxDynamicSequenceCommand_Break);
  const std::vector<VxUniqueID> started = RenderAll();
  EXPECT_TRUE(started.empty() || started == std::vector<VxUniqueID>{kA});  // A plays to its end
  EXPECT_EQ((std::vector<std::pair<VxUniqueID, VxUIntPtr>>{{kA, 1}}), ItemEnds());
  EXPECT_EQ(S::State_Stopped, pSeq->GetState());
  // The rest waits in the playlist; an edit does not start it, a play does.
  CVxDynamicSequence::Playlist* pList = pSeq->LockPlaylist();
  EXPECT_EQ(2u, pList->Length());
  pSeq->UnlockPlaylist();
  Render(2);
  EXPECT_TRUE(VoiceNodes().empty());
  Command(pSeq, VxDynamicSequenceCommand_Play);
  RenderAll();
  EXPECT_EQ((std::vector<std::pair<VxUniqueID, VxUIntPtr>>{{kA, 1}, {kB, 2}, {kC, 3}}), ItemEnds());
  Close(pSeq);
}

TEST_F(DynamicSequence, ItemsThatCannotPlayAreReportedEndedAndTheNextIsTried) {
  S* pSeq = Open(kNormal);
  const VxPlayingID pid = pSeq->GetPlayingID();
  Append(pSeq, {MakeItem(0, 0, 7), MakeItem(999, 0, 8), MakeItem(kA, 0, 9)});
  Command(pSeq, VxDynamicSequenceCommand_Play);
  Render();
  const std::vector<ObjNotif> notifs = TakeObjects();
  EXPECT_EQ((std::vector<std::pair<VxUniqueID, VxUIntPtr>>{{0, 7}, {999, 8}}), ItemEnds());
  EXPECT_EQ(1, std::count(m_errors.begin(), m_errors.end(), (VxUInt32)VX::Monitor::ErrorCode_NothingToPlay));
  EXPECT_EQ(1, std::count(m_errors.begin(), m_errors.end(), (VxUInt32)VX::Monitor::ErrorCode_SelectedNodeNotAvailable));
  size_t nFailed = 0;
  for (const ObjNotif& n : notifs)
    if (n.reason == 30 && n.playingID == pid) {
      ++nFailed;
      EXPECT_EQ((VxGameObjectID)kObj, n.gameObj);
    }
  EXPECT_EQ(2u, nFailed);
  EXPECT_EQ((std::vector<VxUniqueID>{kA}), VoiceNodes());
  RenderAll();
  EXPECT_EQ(3u, ItemEnds().size());
  Close(pSeq);
}

TEST_F(DynamicSequence, SampleAccurateItemsShareTheFirstVoicesSequenceID) {
  JobVoice::s_iFramesToLive = 3;
  S* pSeq = Open(kSampleAccurate);
  Append(pSeq, {MakeItem(kA, 0, 1), MakeItem(kB, 0, 2)});
  Command(pSeq, VxDynamicSequenceCommand_Play);
  Render();
  // The first voice started in this frame and at once took the second item.
  ASSERT_EQ(2u, CVxURenderer::NumContexts());
  const VxUInt32 uSeq = pSeq->GetSequenceID();
  EXPECT_NE(0u, uSeq);
  for (CVxPBI* p = CVxURenderer::FirstContext(); p; p = p->pNextItem) EXPECT_EQ(uSeq, p->GetSequenceID());
  EXPECT_TRUE(ItemEnds().empty());  // the first item ends when its voice does
  RenderAll();
  EXPECT_EQ((std::vector<std::pair<VxUniqueID, VxUIntPtr>>{{kA, 1}, {kB, 2}}), ItemEnds());
  // A normal-transition sequence leaves the voices to draw their own IDs.
  S* pNormal = Open(kNormal);
  Append(pNormal, {MakeItem(kA)});
  Command(pNormal, VxDynamicSequenceCommand_Play);
  Render();
  EXPECT_EQ(0u, pNormal->GetSequenceID());
  ASSERT_EQ(1u, CVxURenderer::NumContexts());
  EXPECT_NE(uSeq, CVxURenderer::FirstContext()->GetSequenceID());
  RenderAll();
  Close(pSeq);
  Close(pNormal);
}

TEST_F(DynamicSequence, AnItemsDelayIsItsStartOffsetInSamples) {
  struct Case {
    VxUInt32 rate;
    VxInt32 ms;
    VxUInt32 frames;
  };
  const Case cases[] = {{44100, 10, 441}, {48000, 10, 480}, {44100, 1000, 44100}, {48000, 0, 0}, {48000, -5, 0},
                        {44100, 3, 132}};  // 132.3 truncated
  const VxUInt32 uRate = VxAudioLibSettings::g_pipelineCoreFrequency;
  for (const Case& c : cases) {
    VxAudioLibSettings::g_pipelineCoreFrequency = c.rate;
    EXPECT_EQ(c.frames, S::DelayToFrames(c.ms)) << c.rate << " Hz, " << c.ms << " ms";
  }
  VxAudioLibSettings::g_pipelineCoreFrequency = uRate;

  // Through the item voice's hand-over at the engine's 48 kHz: the request carries it.
  PlayRecordingNode* pRec = AddRecorder();
  S* pSeq = Open(kNormal);
  Append(pSeq, {MakeItem(kA, 20), MakeItem(kRecorder, 10)});
  Command(pSeq, VxDynamicSequenceCommand_Play);
  RenderAll();
  ASSERT_EQ(1u, pRec->m_plays.size());
  const PlayRequest& r = pRec->m_plays[0];
  EXPECT_EQ(480u, r.frameOffset);
  EXPECT_EQ((VxUInt32)VxPBIParams::DynamicSequencePBI, r.eType);
  EXPECT_EQ(static_cast<CVxPBIAware*>(pSeq), r.pInstigator);
  EXPECT_FALSE(r.isFirst);
  EXPECT_TRUE(r.hasContinuation);
  EXPECT_EQ((VxUInt32)VxCurveInterpolation_Constant, r.fadeCurve);
  EXPECT_EQ(pSeq->GetPlayingID(), r.playingID);
  Close(pSeq);
  Render();
  RemoveRecorder(pRec);
}

TEST_F(DynamicSequence, ABlendItemTakesTheNextItemOnceWhenItsLastChildEnds) {
  S* pSeq = Open(kNormal);
  Append(pSeq, {MakeItem(kLayer, 0, 1), MakeItem(kA, 0, 2)});
  Command(pSeq, VxDynamicSequenceCommand_Play);
  Render();
  std::vector<VxUniqueID> first = VoiceNodes();
  std::sort(first.begin(), first.end());
  ASSERT_EQ((std::vector<VxUniqueID>{111, 112, 113}), first);
  const std::vector<VxUniqueID> later = RenderAll();
  EXPECT_EQ(1, std::count(later.begin(), later.end(), kA));
  const auto ends = ItemEnds();
  ASSERT_FALSE(ends.empty());
  EXPECT_EQ(kA, ends.back().first);
  EXPECT_EQ(1, std::count_if(ends.begin(), ends.end(), [](const auto& e) { return e.first == kA; }));
  Close(pSeq);
}

// Whatever allocation fails while an item hands over to the next, the sequence ends after the
// item that played, every item's end is reported, and nothing is left allocated (the memory
// manager's scope checks at the end of the test).
TEST_F(DynamicSequence, AllocationFailuresAtAHandOverEndTheSequenceAfterTheCurrentItem) {
  int iEndedAfterA = 0;
  for (std::uint32_t call = 1; call <= 12; ++call) {
    SCOPED_TRACE(call);
    m_calls.clear();
    S* pSeq = Open(kNormal);
    const VxPlayingID pid = pSeq->GetPlayingID();
    Append(pSeq, {MakeItem(kA, 0, 1), MakeItem(kB, 0, 2)});
    Command(pSeq, VxDynamicSequenceCommand_Play);
    Render();
    ASSERT_EQ((std::vector<VxUniqueID>{kA}), VoiceNodes());
    // The frame in which A's voice ends and B is played.
    while (ItemEnds().empty()) {
      FailingMemHooks::FailOnCall(call);
      Render();
      FailingMemHooks::Disarm();
    }
    const std::vector<VxUniqueID> after = RenderAll();
    iEndedAfterA += std::count(after.begin(), after.end(), kB) == 0;
    const auto ends = ItemEnds();
    ASSERT_EQ(2u, ends.size());
    EXPECT_EQ(kA, ends[0].first);
    EXPECT_EQ(kB, ends[1].first);
    Close(pSeq);
    Render(2);
    EXPECT_EQ(1u, EventEnds(pid));
    EXPECT_EQ(0u, CVxURenderer::NumContexts());
  }
  EXPECT_GT(iEndedAfterA, 0);  // some failures did stop the hand-over
}

// The game edits the playlist on its own thread while the audio thread takes items and ends
// voices: the playlist, the queued item and the state are only touched under the lock.
TEST_F(DynamicSequence, ASeekReachesThePlayingItemsVoiceAndNothingWhenStopped) {
  JobVoice::s_iFramesToLive = -1;
  S* pSeq = Open(kNormal);
  auto seek = [&](VxInt32 in_iMs) {
    EXPECT_EQ(VX_Success, VX::SoundEngine::DynamicSequence::Seek(pSeq->GetPlayingID(), (VxTimeMs)in_iMs));
  };
  seek(100);  // stopped: nothing to seek, the record's reference still goes
  Render();
  EXPECT_EQ(1, pSeq->GetRefCount());  // the creator's alone: the record's went
  Append(pSeq, {MakeItem(kA)});
  Command(pSeq, VxDynamicSequenceCommand_Play);
  Render(2);
  ASSERT_EQ(1u, CVxURenderer::NumContexts());
  CVxPBI* pVoice = CVxURenderer::FirstContext();
  TakeObjects();
  seek(100);
  Render();
  bool bSeekPosted = false;
  for (const ObjNotif& n : TakeObjects()) bSeekPosted |= n.reason == 28 && n.playingID == pSeq->GetPlayingID();
  EXPECT_TRUE(bSeekPosted);  // the seek of the item's voice, in milliseconds
  EXPECT_EQ(pVoice, CVxURenderer::FirstContext());
  Command(pSeq, VxDynamicSequenceCommand_Stop);
  Close(pSeq);
  Render(2);
}

using DynamicSequenceConcurrency = DynamicSequence;

TEST_F(DynamicSequenceConcurrency, PlaylistEditsWhileItemsPlay) {
  JobVoice::s_iFramesToLive = 1;
  S* pSeq = Open(kNormal);
  Command(pSeq, VxDynamicSequenceCommand_Play);
  Render();
  std::atomic<bool> bDone{false};
  std::atomic<int> iAdded{0};
  std::thread game([&] {
    while (!bDone.load()) {
      CVxDynamicSequence::Playlist* pList = pSeq->LockPlaylist();
      if (pList->Length() == 0) {  // one at a time: the sequence keeps running dry and waiting
        Item it = MakeItem(kA + (iAdded % 3), 0, (VxUIntPtr)iAdded.load() + 1);
        pList->AddLast(it);
        ++iAdded;
      }
      pSeq->UnlockPlaylist();
      VxUniqueID node;
      void* pInfo;
      pSeq->GetQueuedItem(node, pInfo);
      VxUInt32 a, b;
      pSeq->GetPauseTimes(a, b);
      std::this_thread::yield();
    }
  });
  // Until enough items went through (the game thread needs its share of the time).
  for (int i = 0; i < 20000 && ItemEnds().size() < 60; ++i) {
    Render();
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  bDone = true;
  game.join();
  for (int i = 0; i < 20 && CVxURenderer::NumContexts(); ++i) Render();
  Command(pSeq, VxDynamicSequenceCommand_Stop);
  Render(2);
  const auto ends = ItemEnds();
  EXPECT_GE(ends.size(), 60u);
  // Every item ended at most once, in the order it was added.
  for (size_t i = 0; i < ends.size(); ++i) EXPECT_EQ((VxUIntPtr)i + 1, ends[i].second);
  Close(pSeq);
  Render();
}

}  // namespace
}  // namespace vxtest
