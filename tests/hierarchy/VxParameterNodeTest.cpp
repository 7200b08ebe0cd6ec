// The playable node: its advanced-settings record (every field, and every cut of it refused
// without a change), the MIDI note filter and transform along the ancestors, the initial delay
// that turns a play into a delayed action, and the virtual-voice behaviour.
#include <gtest/gtest.h>

#include <memory>

#include <cmath>

#include "bus/VxEffectSlots.h"
#include "bus/VxFXDesc.h"
#include "containers/VxMultiPlayNode.h"
#include "containers/VxSwitchCntr.h"
#include "containers/VxRanSeqCntr.h"
#include "hierarchy/PlayNode.h"
#include "hierarchy/VxActorMixer.h"
#include "playback/VxContinuationList.h"
#include "playback/VxPlayingMgr.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxPendingAction.h"
#include "support/IndexTestSupport.h"
#include "support/MonitorTestSupport.h"
#include "vxbank/VxbActorMixerWriter.h"

using namespace vxtest;
using namespace vxbank;

namespace {

VxMidiEventEx NoteOn(VxUInt8 in_note, VxUInt8 in_vel, VxUInt8 in_chan = 0) {
  VxMidiEventEx e{};
  e.byType = 0x90;
  e.byChan = in_chan;
  e.abyData[0] = in_note;
  e.abyData[1] = in_vel;
  return e;
}

VXRESULT ReadAdv(PlayNode& io_node, const Bytes& in_b, size_t in_uLen) {
  VX::VxBankCursor c(in_b.data(), (VxUInt32)in_uLen);
  return io_node.SetAdvSettingsParams(c);
}

TEST(ParameterNode, AdvancedSettingsSetEveryField) {
  ScopedMemoryMgr mem;
  AdvSettingsRecipe s;
  s.flags = 1 | 2 | 8 | 16;  // kill newest, virtual over the limit, per-object limit, ignore parents, own voice options
  s.virtualQueue = 2;
  s.maxInstances = 0xFC05;  // low 10 bits kept: 5
  s.belowThreshold = 2;
  s.flags2 = 1 | 4 | 8;
  PlayNode n(1);
  ASSERT_EQ(VX_Success, ReadAdv(n, AdvSettings(s), 6));
  EXPECT_TRUE(n.DoesKillNewest());
  EXPECT_TRUE(n.UseVirtualBehavior());
  EXPECT_FALSE(n.IsGlobalLimit());
  EXPECT_TRUE(n.MaxNumInstIgnoreParent());
  EXPECT_EQ(5u, n.StoredMaxNumInstances());
  EXPECT_TRUE(n.GetOverrideHdrEnvelope());
  EXPECT_FALSE(n.OverrideAnalysis());
  EXPECT_TRUE(n.NormalizeLoudness());
  EXPECT_TRUE(n.EnableEnvelope());
  VxUInt32 q = 9;
  EXPECT_EQ(VxBelowThresholdBehavior_SetAsVirtualVoice, n.GetVirtualBehavior(q));
  EXPECT_EQ(2u, q);
  // Kill-if-one-shot forces the elapsed-time queue; another behaviour restores the authored one.
  n.SetBelowThresholdBehavior(VxBelowThresholdBehavior_KillIfOneShotElseVirtual);
  n.GetVirtualBehavior(q);
  EXPECT_EQ((VxUInt32)VxVirtualQueue_FromElapsedTime, q);
  n.SetBelowThresholdBehavior(VxBelowThresholdBehavior_SetAsVirtualVoice);
  n.GetVirtualBehavior(q);
  EXPECT_EQ(2u, q);
}

TEST(ParameterNode, EveryCutOfTheAdvancedSettingsIsRefusedWithoutAChange) {
  ScopedMemoryMgr mem;
  AdvSettingsRecipe s;
  s.flags = 1 | 2 | 4;
  s.virtualQueue = 1;
  s.maxInstances = 7;
  s.belowThreshold = 1;
  s.flags2 = 0xF;
  const Bytes b = AdvSettings(s);
  ASSERT_EQ(6u, b.size());
  for (size_t len = 0; len < b.size(); ++len) {
    SCOPED_TRACE(len);
    PlayNode n(1);
    EXPECT_EQ(VX_BankReadError, ReadAdv(n, b, len));
    EXPECT_EQ(0u, n.StoredMaxNumInstances());
    EXPECT_FALSE(n.DoesKillNewest());
    EXPECT_TRUE(n.IsGlobalLimit());
    EXPECT_FALSE(n.GetOverrideHdrEnvelope());
  }
}

TEST(ParameterNode, EveryCutOfAnActorMixerRecordIsABankReadError) {
  ScopedMemoryMgr mem;
  ActorMixerRecipe s;
  s.id = 77;
  s.node.props = {{VxPropID_Volume, -3.0f}};
  s.node.adv.maxInstances = 4;
  s.children = {5, 6};
  const Bytes b = ActorMixerRecord(s);
  for (size_t len = 0; len < b.size(); ++len) {
    SCOPED_TRACE(len);
    CVxActorMixer* p = CVxActorMixer::Create(77);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(VX_BankReadError, p->SetInitialValues(b.data(), (VxUInt32)len));
    p->Release();
  }
  // Whole, with children not loaded yet: they attach themselves later.
  CVxActorMixer* p = CVxActorMixer::Create(77);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(VX_Success, p->SetInitialValues(b.data(), (VxUInt32)b.size()));
  EXPECT_EQ(4u, p->StoredMaxNumInstances());
  EXPECT_EQ(-3.0f, p->GetAuthoredProp(VxPropID_Volume).fValue);
  // More children than bytes.
  s.claimedChildren = 1000;
  const Bytes lie = ActorMixerRecord(s);
  CVxActorMixer* q = CVxActorMixer::Create(78);
  EXPECT_EQ(VX_BankReadError, q->SetInitialValues(lie.data(), (VxUInt32)lie.size()));
  q->Release();
  p->Release();
}

class MidiFilter : public HierarchyFixture {};

TEST_F(MidiFilter, TranspositionVelocityAndRangesAlongTheAncestors) {
  PlayNode top(2, VxNodeCategory_ActorMixer), s(1);
  s.SetParent(&top);
  struct Case {
    const char* name;
    VxInt32 transpose, keyMax, velOffset;
    VxUInt8 note, vel;
    VXRESULT result;
    VxUInt8 outNote, outVel;
  };
  const Case cases[] = {
      {"note 120 + 12 reaches 127", 12, 127, 0, 120, 64, VX_Success, 127, 64},
      {"127 above a key range of 0..126", 12, 126, 0, 120, 64, VX_RejectedByFilter, 0, 0},
      {"velocity 10 - 20 is 1", 0, 127, -20, 60, 10, VX_Success, 60, 1},
      {"velocity 120 + 20 is 127", 0, 127, 20, 60, 120, VX_Success, 60, 127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.Props().SetVxProp(VxPropID_MidiTransposition, VxPropValue(c.transpose));
    s.Props().SetVxProp(VxPropID_MidiKeyRangeMax, VxPropValue(c.keyMax));
    s.Props().SetVxProp(VxPropID_MidiVelocityOffset, VxPropValue(c.velOffset));
    VxMidiEventEx e = NoteOn(c.note, c.vel);
    bool bCheck = false;
    EXPECT_EQ(c.result, s.FilterAndTransformMidiEvent(e, 0, bCheck, nullptr, 0));
    if (c.result == VX_Success) {
      EXPECT_EQ(c.outNote, e.abyData[0]);
      EXPECT_EQ(c.outVel, e.abyData[1]);
    }
  }
  // The ancestors first (actor-mixer +2, sound +3): 60 becomes 65; with the flag cleared a later
  // child applies only its own.
  s.Props().SetVxProp(VxPropID_MidiTransposition, VxPropValue(3));
  s.Props().SetVxProp(VxPropID_MidiVelocityOffset, VxPropValue(0));
  top.Props().SetVxProp(VxPropID_MidiTransposition, VxPropValue(2));
  VxMidiEventEx e = NoteOn(60, 64);
  bool bCheck = true;
  ASSERT_EQ(VX_Success, s.FilterAndTransformMidiEvent(e, 0, bCheck, nullptr, 0));
  EXPECT_EQ(65, e.abyData[0]);
  EXPECT_FALSE(bCheck);
  ASSERT_EQ(VX_Success, s.FilterAndTransformMidiEvent(e, 0, bCheck, nullptr, 0));
  EXPECT_EQ(68, e.abyData[0]);
  // A channel mask without bit 9 rejects channel 9 only.
  s.Props().SetVxProp(VxPropID_MidiChannelMask, VxPropValue((VxInt32)(0xFFFF & ~(1 << 9))));
  VxMidiEventEx on9 = NoteOn(60, 64, 9), on8 = NoteOn(60, 64, 8);
  EXPECT_EQ(VX_RejectedByFilter, s.FilterAndTransformMidiEvent(on9, 0, bCheck, nullptr, 0));
  EXPECT_EQ(VX_Success, s.FilterAndTransformMidiEvent(on8, 0, bCheck, nullptr, 0));
  // A rejected note-on plays nothing.
  VxPBIParams p;
  p.midiEvent = NoteOn(60, 64, 9);
  EXPECT_EQ(VX_RejectedByFilter, s.Play(p));
  EXPECT_TRUE(s.plays.empty());
}

// A node in the index of a running pending-action manager, at 48 kHz and 1024 samples a frame.
class InitialDelay : public HierarchyFixture {
 protected:
  void SetUp() override {
    HierarchyFixture::SetUp();
    m_uOldFrame = VxAudioLibSettings::g_uNumSamplesPerFrame;
    m_uOldRate = VxAudioLibSettings::g_pipelineCoreFrequency;
    VxAudioLibSettings::g_uNumSamplesPerFrame = 1024;
    VxAudioLibSettings::g_pipelineCoreFrequency = 48000;
    ASSERT_TRUE(m_index.Init());
    g_pIndex = &m_index;
    g_pPlayingMgr = &m_playing;
    ASSERT_EQ(VX_Success, m_pending.Init());
    g_pPendingActionMgr = &m_pending;
    ASSERT_TRUE(AddToIndex(m_index.GetAudioNode(), &s));
  }
  void TearDown() override {
    m_pending.Term();
    g_pPendingActionMgr = nullptr;
    s.Release();  // leaves the index
    m_index.Term();
    g_pIndex = nullptr;
    g_pPlayingMgr = nullptr;
    VxAudioLibSettings::g_uNumSamplesPerFrame = m_uOldFrame;
    VxAudioLibSettings::g_pipelineCoreFrequency = m_uOldRate;
    HierarchyFixture::TearDown();
  }
  void RunFrame() {
    m_pending.ProcessPendingList();
    m_pending.SetBufferTick(m_pending.GetBufferTick() + 1);
  }
  // The branch cases, played through a multi-play node's PlayBranches or a switch container.
  void MultiPlayBranches(bool in_bSwitch);
  CVxAudioLibIndex m_index;
  CVxPlayingMgr m_playing;
  CVxPendingActionMgr m_pending;
  PlayNode s{10};
  VxUInt32 m_uOldFrame = 0, m_uOldRate = 0;
};

TEST_F(InitialDelay, HalfASecondBecomesADelayedPlayOf24100Samples) {
  s.Props().SetVxProp(VxPropID_InitialDelay, VxPropValue(0.5f));
  VxPBIParams p;
  p.uFrameOffset = 100;
  ASSERT_EQ(VX_Success, s.Play(p));
  EXPECT_TRUE(s.plays.empty());
  EXPECT_EQ(1u, m_pending.NumPending());
  VxUInt32 uTick = 0;
  for (; uTick < 40 && s.plays.empty(); ++uTick) RunFrame();
  ASSERT_EQ(1u, s.plays.size());
  // The launch tick and the offset in its frame add up to the delay plus the offset asked.
  EXPECT_EQ(24100u, (uTick - 1) * 1024u + s.plays[0]);
  EXPECT_EQ(0u, m_pending.NumPending());
}

TEST_F(InitialDelay, DirectPlaysAndSampleAccurateSequencesPlayAtOnce) {
  s.Props().SetVxProp(VxPropID_InitialDelay, VxPropValue(0.5f));
  VxPBIParams direct;
  direct.bPlayDirectly = true;
  ASSERT_EQ(VX_Success, s.Play(direct));
  ASSERT_EQ(1u, s.plays.size());
  EXPECT_EQ(0u, s.plays[0]);
  VxPBIParams seq;
  seq.sequenceID = 3;
  seq.uFrameOffset = 10;
  ASSERT_EQ(VX_Success, s.Play(seq));
  ASSERT_EQ(2u, s.plays.size());
  EXPECT_EQ(24010u, s.plays[1]);  // the delay joins the start offset
  EXPECT_EQ(0u, m_pending.NumPending());
  // Rounding half away from zero at the core rate.
  EXPECT_EQ(240, CVxParameterNode::MillisecondsToSamples(5.0f));
  EXPECT_EQ(2, CVxParameterNode::MillisecondsToSamples(0.03125f));  // 1.5 samples
  EXPECT_EQ(-2, CVxParameterNode::MillisecondsToSamples(-0.03125f));
  EXPECT_EQ(24000, CVxParameterNode::SecondsToSamples(0.5f));
}

// A continuous walk whose container cannot start anything schedules the next item of its
// continuation: after the container's transition time in delay and trigger-rate modes (never
// sooner than ten frames), after ten frames otherwise.
TEST_F(InitialDelay, TheAlternateContinuationWaitsTheTransitionOrTenFrames) {
  struct Case {
    const char* what;
    VxUInt32 eMode;
    VxReal32 fTimeMs;
    VxUInt32 uExpected;
  };
  const Case cases[] = {
      {"trigger rate of 5 ms: below the minimum", CVxRanSeqCntr::Transition_TriggerRate, 5.0f, 10240},
      {"delay of 500 ms", CVxRanSeqCntr::Transition_Delay, 500.0f, 24000},
      {"no transition: ten frames", CVxRanSeqCntr::Transition_Disabled, 500.0f, 10240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CVxRanSeqCntr* pCntr = CVxRanSeqCntr::Create(50);
    ASSERT_NE(nullptr, pCntr);
    ASSERT_EQ(VX_Success, pCntr->AddToPlaylist(s.ID()));
    pCntr->SetTransitionMode(c.eMode);
    pCntr->SetTransitionTime(c.fTimeMs);
    CVxContinuationList* pList = CVxContinuationList::Create();
    ASSERT_NE(nullptr, pList);
    CVxContinueListItem* pItem = pList->AddItem();
    pItem->SetContainer(pCntr);
    pItem->m_Loop.lLoopCount = 1;
    ContParams cont;
    cont.spContList = pList;
    VxPBIParams p;
    p.pContinuousParams = &cont;
    p.playHistory.Add(0, true);
    s.plays.clear();
    ASSERT_EQ(VX_Success, pCntr->PlayAndContinueAlternate(p));
    EXPECT_EQ(1u, m_pending.NumPending());
    pList->Release();  // the action holds the list now
    VxUInt32 uTick = 0;
    for (; uTick < 40 && s.plays.empty(); ++uTick) RunFrame();
    ASSERT_EQ(1u, s.plays.size());
    EXPECT_EQ(c.uExpected, (uTick - 1) * 1024u + s.plays[0]);
    pCntr->Release();
  }
}

TEST_F(InitialDelay, AnAlternateWithNothingLeftFailsAndDropsTheContinuation) {
  VxPBIParams none;
  EXPECT_EQ(VX_Fail, s.PlayAndContinueAlternate(none));
  // The container's only pass was played: the walk is over, the level leaves the list.
  CVxRanSeqCntr* pCntr = CVxRanSeqCntr::Create(50);
  ASSERT_NE(nullptr, pCntr);
  ASSERT_EQ(VX_Success, pCntr->AddToPlaylist(s.ID()));
  CVxContinuationList* pList = CVxContinuationList::Create();
  CVxContinueListItem* pItem = pList->AddItem();
  pItem->SetContainer(pCntr);
  pItem->m_Loop.lLoopCount = 0;
  ContParams cont;
  cont.spContList = pList;
  VxPBIParams p;
  p.pContinuousParams = &cont;
  p.playHistory.Add(0, true);
  EXPECT_EQ(VX_Fail, pCntr->PlayAndContinueAlternate(p));
  EXPECT_EQ(nullptr, p.pContinuousParams);
  EXPECT_TRUE(pList->IsEmpty());
  EXPECT_EQ(0u, p.playHistory.Size());
  EXPECT_EQ(0u, m_pending.NumPending());
  pList->Release();
  pCntr->Release();
}

// A child that keeps what each play request carried: the walk it belongs to and its history.
class WalkChild : public PlayNode {
 public:
  explicit WalkChild(VxUniqueID in_id) : PlayNode(in_id) {}
  struct Seen {
    VxUInt32 eType;
    VxUInt32 uListLength;
    std::vector<VxUInt16> history;
    VxUInt32 uContinuousFlags;
    bool bHasList;
    VxUInt32 uSequenceID;
  };
  VXRESULT PlayInternal(VxPBIParams& io_params) override {
    CVxContinuationList* pList = ContListOf(io_params.pContinuousParams);
    Seen seen{io_params.ePlaybackType, pList ? pList->Length() : 0u, {},
              io_params.playHistory.uContinuousFlags & ((1u << io_params.playHistory.Size()) - 1u),
              pList != nullptr, io_params.sequenceID};
    for (VxUInt32 i = 0; i < io_params.playHistory.Size(); ++i) seen.history.push_back(io_params.playHistory.HistArray.aCntrHist[i]);
    requests.push_back(seen);
    return PlayNode::PlayInternal(io_params);
  }
  std::vector<Seen> requests;
};

// Continuous containers played by a plain request: the walk starts at the first child; a level
// that can start nothing posts code 47 and hands the walk on to the next item of the enclosing
// container, ten frames later; with nothing left the play fails.
TEST_F(InitialDelay, AContinuousContainerThatCannotStartHandsTheWalkOn) {
  MonitorScope monitor(65536);
  ASSERT_EQ(VX_Success, monitor.Result());
  RecordingSink errors;
  monitor->Register(&errors, VxMonitorData::TypeBit(VxMonitorData::MonitorDataMessage));
  monitor->DispatchAll();
  errors.Clear();
  WalkChild child(11);
  ASSERT_TRUE(AddToIndex(m_index.GetAudioNode(), &child));
  CVxRanSeqCntr* pOuter = CVxRanSeqCntr::Create(60);
  CVxRanSeqCntr* pEmpty = CVxRanSeqCntr::Create(61);
  ASSERT_TRUE(pOuter && pEmpty);
  ASSERT_TRUE(AddToIndex(m_index.GetAudioNode(), pOuter));
  ASSERT_TRUE(AddToIndex(m_index.GetAudioNode(), pEmpty));
  pOuter->SetContinuous(true);
  pEmpty->SetContinuous(true);
  auto Codes47 = [&] {
    monitor->DispatchAll();
    VxUInt32 n = 0;
    for (const auto& item : errors.Items(VxMonitorData::MonitorDataMessage))
      n += ParseErrorItem(item).code == (VxUInt32)VX::Monitor::ErrorCode_SelectedNodeNotAvailable;
    return n;
  };

  // The first child plays at once, as a continuous request whose list holds the outer level.
  ASSERT_EQ(VX_Success, pOuter->AddToPlaylist(child.ID()));
  VxPBIParams plain;
  ASSERT_EQ(VX_Success, pOuter->Play(plain));
  ASSERT_EQ(1u, child.requests.size());
  EXPECT_EQ((VxUInt32)VxPBIParams::ContinuousPBI, child.requests[0].eType);
  EXPECT_EQ(1u, child.requests[0].uListLength);
  EXPECT_EQ((std::vector<VxUInt16>{0}), child.requests[0].history);
  EXPECT_EQ(1u, child.requests[0].uContinuousFlags);
  EXPECT_EQ(60u, plain.playTargetID);
  EXPECT_EQ(0u, Codes47());

  // [empty container, child]: the inner level finds nothing, the outer one goes on with the child.
  CVxRanSeqCntr* pWalk = CVxRanSeqCntr::Create(62);
  ASSERT_TRUE(pWalk && AddToIndex(m_index.GetAudioNode(), pWalk));
  pWalk->SetContinuous(true);
  ASSERT_EQ(VX_Success, pWalk->AddToPlaylist(pEmpty->ID()));
  ASSERT_EQ(VX_Success, pWalk->AddToPlaylist(child.ID()));
  child.requests.clear();
  child.plays.clear();
  VxPBIParams p;
  ASSERT_EQ(VX_Success, pWalk->Play(p));
  EXPECT_EQ(1u, Codes47());
  EXPECT_TRUE(child.requests.empty());
  EXPECT_EQ(1u, m_pending.NumPending());
  VxUInt32 uTick = 0;
  for (; uTick < 40 && child.plays.empty(); ++uTick) RunFrame();
  ASSERT_EQ(1u, child.requests.size());
  EXPECT_EQ(10u * 1024u, (uTick - 1) * 1024u + child.plays[0]);
  EXPECT_EQ((std::vector<VxUInt16>{1}), child.requests[0].history);  // the outer level's second item
  EXPECT_EQ(1u, child.requests[0].uListLength);

  // [empty container] alone: nothing can follow; the play fails and nothing waits.
  CVxRanSeqCntr* pDead = CVxRanSeqCntr::Create(63);
  ASSERT_TRUE(pDead && AddToIndex(m_index.GetAudioNode(), pDead));
  pDead->SetContinuous(true);
  ASSERT_EQ(VX_Success, pDead->AddToPlaylist(pEmpty->ID()));
  VxPBIParams q;
  EXPECT_EQ(VX_Fail, pDead->Play(q));
  EXPECT_EQ(2u, Codes47());
  EXPECT_EQ(0u, m_pending.NumPending());

  // In step mode the same container hands its child the plain request itself.
  pOuter->SetContinuous(false);
  child.requests.clear();
  VxPBIParams r;
  EXPECT_EQ(VX_Success, pOuter->Play(r));
  ASSERT_EQ(1u, child.requests.size());
  EXPECT_EQ((VxUInt32)VxPBIParams::PBI, child.requests[0].eType);
  EXPECT_EQ(0u, child.requests[0].uListLength);

  for (CVxRanSeqCntr* c : {pOuter, pEmpty, pWalk, pDead}) c->Release();
  child.Release();
  monitor->Unregister(&errors);
}

// A switch or blend container that played nothing of a continuous request gives back the
// request's use of the enclosing list; only the last use continues the walk.
TEST_F(InitialDelay, AMultiPlayNodeThatPlayedNothingContinuesOnItsLastUse) {
  CVxMultiPlayNode* pNode = CVxMultiPlayNode::Create(70);
  CVxRanSeqCntr* pCntr = CVxRanSeqCntr::Create(71);
  ASSERT_TRUE(pNode && pCntr);
  ASSERT_EQ(VX_Success, pCntr->AddToPlaylist(s.ID()));
  CVxContinuationList* pList = CVxContinuationList::Create();
  ASSERT_NE(nullptr, pList);
  CVxContinueListItem* pItem = pList->AddItem();
  pItem->SetContainer(pCntr);
  pItem->m_Loop.lLoopCount = 1;
  ASSERT_EQ(VX_Success, pNode->ContRefList(pList));
  ASSERT_EQ(VX_Success, pNode->ContRefList(pList));

  VxPBIParams none;
  EXPECT_EQ(VX_Fail, pNode->PlayAndContinueAlternateMultiPlay(none));
  ContParams cont;
  cont.spContList = pList;
  VxPBIParams p;
  p.pContinuousParams = &cont;
  p.playHistory.Add(0, true);
  EXPECT_EQ(VX_Fail, pNode->PlayAndContinueAlternateMultiPlay(p));  // another branch still runs
  EXPECT_EQ(1u, pNode->UseCount(pList));
  EXPECT_EQ(0u, m_pending.NumPending());
  EXPECT_EQ(VX_Success, pNode->PlayAndContinueAlternateMultiPlay(p));
  EXPECT_EQ(0u, pNode->UseCount(pList));
  EXPECT_EQ(1u, m_pending.NumPending());
  pList->Release();
  for (VxUInt32 uTick = 0; uTick < 40 && s.plays.empty(); ++uTick) RunFrame();
  EXPECT_EQ(1u, s.plays.size());
  pNode->Release();
  pCntr->Release();
}

// A branch of a multi-play node: keeps the list its play continues, as its voice would.
class BranchChild : public PlayNode {
 public:
  explicit BranchChild(VxUniqueID in_id, bool in_bFails = false) : PlayNode(in_id), m_bFails(in_bFails) {}
  ~BranchChild() override {
    if (pList) pList->Release();
  }
  VXRESULT PlayInternal(VxPBIParams& io_params) override {
    if (m_bFails) return VX_Fail;
    if (pList) pList->Release();
    pList = ContListOf(io_params.pContinuousParams);
    if (pList) pList->AddRef();
    history = io_params.playHistory;
    return PlayNode::PlayInternal(io_params);
  }
  // The voice's end: the walk goes on from the end of this branch's list.
  VXRESULT End(CVxParameterNode& in_rNode) {
    ContParams cont;
    cont.spContList = pList;
    VxPBIParams p;
    p.ePlaybackType = VxPBIParams::ContinuousPBI;
    p.pContinuousParams = &cont;
    p.playHistory = history;
    return in_rNode.PlayAndContinueAlternate(p);
  }
  CVxContinuationList* pList = nullptr;  // one reference
  PlayHistory history;

 private:
  bool m_bFails;
};

// Inside a continuous sequence, a multi-play node's children are branches: three of them continue
// the sequence once, after the third ends; a single child goes on with the sequence's own list;
// nothing played moves the sequence on at once. The same for a switch container whose current
// value's package holds the children (its result is the last child's play, or the walk's going
// on when none played).
TEST_F(InitialDelay, MultiPlayBranchesContinueTheWalkOnceAfterTheLastEnds) {
  for (bool bSwitch : {false, true}) {
    SCOPED_TRACE(bSwitch ? "switch container" : "multi-play node");
    MultiPlayBranches(bSwitch);
  }
}

void InitialDelay::MultiPlayBranches(bool in_bSwitch) {
  CVxSwitchCntr* pSwitch = in_bSwitch ? CVxSwitchCntr::Create(70) : nullptr;
  CVxMultiPlayNode* pNode = in_bSwitch ? pSwitch : CVxMultiPlayNode::Create(70);
  CVxRanSeqCntr* pCntr = CVxRanSeqCntr::Create(71);
  ASSERT_TRUE(pNode && pCntr);
  ASSERT_EQ(VX_Success, pCntr->AddToPlaylist(s.ID()));
  if (pSwitch) {
    pSwitch->SetSwitchGroup(VxGameSyncID(VxGameSyncType_Switch, 5));
    pSwitch->SetDefaultSwitch(1);
    ASSERT_NE(nullptr, pSwitch->AddSwitch(1));
  }
  struct Case {
    const char* name;
    int children;
    bool bFail;
    int pendingAfterPlay;  // continuations scheduled by the play itself
  } cases[] = {{"three branches", 3, false, 0}, {"one child", 1, false, 0}, {"nothing played", 2, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<BranchChild>> kids;
    std::vector<CVxParameterNodeBase*> raw;
    if (pSwitch) {
      pSwitch->RemoveSwitch(1);
      ASSERT_NE(nullptr, pSwitch->AddSwitch(1));
    }
    for (int i = 0; i < c.children; ++i) {
      kids.emplace_back(new BranchChild(80 + i, c.bFail));
      raw.push_back(kids.back().get());
      if (pSwitch) {
        ASSERT_TRUE(AddToIndex(m_index.GetAudioNode(), kids.back().get()));
        ASSERT_EQ(VX_Success, pSwitch->AddNodeInSwitch(1, 80 + i));
      }
    }
    CVxContinuationList* pList = CVxContinuationList::Create();
    ASSERT_NE(nullptr, pList);
    CVxContinueListItem* pItem = pList->AddItem();
    pItem->SetContainer(pCntr);
    pItem->m_Loop.lLoopCount = 1;
    pItem->m_Loop.bIsEnabled = 1;
    ContParams cont;
    cont.spContList.Attach(pList);
    VxPBIParams p;
    p.ePlaybackType = VxPBIParams::ContinuousPBI;
    p.pContinuousParams = &cont;
    p.playHistory.Add(0, true);
    const VXRESULT eRes = pSwitch ? pSwitch->PlayInternal(p) : pNode->PlayBranches(p, raw.data(), (VxUInt32)raw.size());
    EXPECT_EQ(c.bFail && !pSwitch ? VX_Fail : VX_Success, eRes);
    EXPECT_EQ((VxUInt32)c.pendingAfterPlay, m_pending.NumPending());
    if (!c.bFail && c.children == 1) {
      // No branch item: the child's list is the sequence's own.
      EXPECT_EQ(pList, kids[0]->pList);
      EXPECT_EQ(1u, pList->Length());
    }
    if (!c.bFail && c.children > 1) {
      for (const auto& k : kids) {
        ASSERT_NE(nullptr, k->pList);
        ASSERT_EQ(1u, k->pList->Length());
        EXPECT_EQ(pNode, k->pList->At(0)->m_pMultiPlayNode);
        EXPECT_EQ(pList, k->pList->At(0)->m_pAlternateContList);
        EXPECT_EQ(1, k->pList->At(0)->m_Loop.lLoopCount);  // the sequence's first level's loop
      }
      EXPECT_EQ((VxUInt32)c.children, pNode->UseCount(pList));  // the play call's use is spent
    }
    if (!c.bFail) {
      for (size_t i = 0; i < kids.size(); ++i) {
        EXPECT_EQ(0u, m_pending.NumPending()) << "before the end of branch " << i;
        EXPECT_EQ(VX_Success, kids[i]->End(s));
      }
    }
    // Whatever the case, exactly one continuation, and it plays the sequence's next item.
    EXPECT_EQ(1u, m_pending.NumPending());
    EXPECT_EQ(0u, pNode->UseCount(pList));
    s.plays.clear();
    for (VxUInt32 uTick = 0; uTick < 40 && s.plays.empty(); ++uTick) RunFrame();
    EXPECT_EQ(1u, s.plays.size());
    EXPECT_EQ(0u, m_pending.NumPending());
    if (pSwitch)
      for (auto& k : kids) k->Release();  // leaves the index
  }
  pNode->Release();
  pCntr->Release();
}

// The effects a node's voices run come from the node that decides them: the node itself once it
// overrides its parent's effects, else the nearest parent that does. A rendered slot keeps the
// override from being dropped.
class EffectsInForce : public HierarchyFixture {};

TEST_F(EffectsInForce, TheDecidingNodeAnswersAndARenderedSlotKeepsTheOverride) {
  PlayNode top(1, VxNodeCategory_ActorMixer), mid(2, VxNodeCategory_ActorMixer), s(3);
  mid.SetParent(&top);
  s.SetParent(&mid);
  ASSERT_EQ(VX_Success, top.SetFX(1, 100, true, 0));
  ASSERT_EQ(VX_Success, mid.SetFX(1, 200, true, 0));
  auto SlotID = [](const CVxParameterNode& in_node) {
    const VxEffectSlots* pSlots = in_node.GetFXs(nullptr);
    const VxEffectSlot* pSlot = pSlots ? pSlots->Get(1) : nullptr;
    return pSlot ? pSlot->id : 0u;
  };
  EXPECT_EQ(100u, SlotID(s));  // neither the sound nor its parent decides: the top does
  EXPECT_TRUE(mid.OverrideFXParent(true));
  EXPECT_TRUE(mid.GetFXOverrideParent());
  EXPECT_EQ(200u, SlotID(s));
  // No effect object is loaded under that ID: an empty descriptor and no media.
  VxFXDesc desc;
  s.GetFX(1, desc, nullptr);
  EXPECT_EQ(nullptr, desc.pFx.Cast());
  VxUInt32 media = 0;
  s.GetFXDataID(1, 0, media, nullptr);
  EXPECT_EQ(0xFFFFFFFFu, media);
  s.GetFXDataID(CVxParameterNodeBase::kNumFXSlots, 0, media, nullptr);
  EXPECT_EQ(0xFFFFFFFFu, media);

  // A rendered slot: the override cannot be dropped.
  ASSERT_EQ(VX_Success, mid.EffectSlots().SetAsRendered(1, true));
  EXPECT_FALSE(mid.OverrideFXParent(false));
  EXPECT_TRUE(mid.GetFXOverrideParent());
  ASSERT_EQ(VX_Success, mid.EffectSlots().SetAsRendered(1, false));
  EXPECT_TRUE(mid.OverrideFXParent(false));
  EXPECT_EQ(100u, SlotID(s));

  mid.OverrideMetadataParent(true);
  EXPECT_TRUE(mid.IsOverridden(54));
  mid.OverrideMetadataParent(false);
  EXPECT_FALSE(mid.IsOverridden(54));

  // A note-off event takes the note-off action, anything else the note-on one.
  s.Props().SetVxProp(VxPropID_MidiPlayOnNoteType, VxPropValue((VxInt32)2));
  s.SetParent(nullptr);
  VxMidiEventEx off{}, on{};
  off.byType = 0x80;
  on.byType = 0x90;
  EXPECT_EQ(MidiEventActionType_Play, s.GetMidiEventAction(off));
  EXPECT_EQ(MidiEventActionType_None, s.GetMidiEventAction(on));
}

// A trigger-rate container plays each child as a one-shot and comes back one transition time
// later for the next; the last child plays on the walk's list. A sample-accurate sequence cannot
// hold it: code 174, and the walk goes on without its sequence ID.
TEST_F(InitialDelay, ATriggerRateContainerStartsAChildEveryPeriod) {
  MonitorScope monitor(65536);
  ASSERT_EQ(VX_Success, monitor.Result());
  RecordingSink errors;
  monitor->Register(&errors, VxMonitorData::TypeBit(VxMonitorData::MonitorDataMessage));
  monitor->DispatchAll();
  errors.Clear();
  WalkChild a(21), b(22), c(23);
  CVxRanSeqCntr* pCntr = CVxRanSeqCntr::Create(80);
  ASSERT_NE(nullptr, pCntr);
  for (CVxParameterNodeBase* n : {(CVxParameterNodeBase*)&a, (CVxParameterNodeBase*)&b, (CVxParameterNodeBase*)&c,
                                  (CVxParameterNodeBase*)pCntr})
    ASSERT_TRUE(AddToIndex(m_index.GetAudioNode(), n));
  for (WalkChild* w : {&a, &b, &c}) ASSERT_EQ(VX_Success, pCntr->AddToPlaylist(w->ID()));
  pCntr->SetContinuous(true);
  pCntr->SetTransitionMode(CVxRanSeqCntr::Transition_TriggerRate);
  pCntr->SetTransitionTime(100.0f);  // 4800 samples

  VxPBIParams p;
  p.sequenceID = 7;
  ASSERT_EQ(VX_Success, pCntr->Play(p));
  monitor->DispatchAll();
  VxUInt32 u174 = 0;
  for (const auto& item : errors.Items(VxMonitorData::MonitorDataMessage))
    u174 += ParseErrorItem(item).code == (VxUInt32)VX::Monitor::ErrorCode_PlayingTriggerRateNotSupported;
  EXPECT_EQ(1u, u174);
  ASSERT_EQ(1u, a.plays.size());
  EXPECT_EQ(0u, a.plays[0]);
  std::vector<VxUInt32> starts{0};
  for (VxUInt32 uTick = 0; uTick < 40 && c.plays.empty(); ++uTick) {
    RunFrame();
    for (WalkChild* w : {&b, &c})
      if (w->plays.size() == 1 && starts.size() < 3 && w->requests.size() == 1 && (w == &b ? starts.size() == 1 : starts.size() == 2))
        starts.push_back(uTick * 1024u + w->plays[0]);
  }
  ASSERT_EQ(1u, b.plays.size());
  ASSERT_EQ(1u, c.plays.size());
  EXPECT_EQ((std::vector<VxUInt32>{0, 4800, 9600}), starts);
  // One-shots outside the walk, then the last one on the walk's list; each at its own position.
  EXPECT_FALSE(a.requests[0].bHasList);
  EXPECT_FALSE(b.requests[0].bHasList);
  EXPECT_TRUE(c.requests[0].bHasList);
  EXPECT_EQ(0u, c.requests[0].uListLength);  // the container's level left before its last child
  EXPECT_EQ((std::vector<VxUInt16>{0}), a.requests[0].history);
  EXPECT_EQ((std::vector<VxUInt16>{1}), b.requests[0].history);
  EXPECT_EQ((std::vector<VxUInt16>{2}), c.requests[0].history);
  EXPECT_EQ(0u, a.requests[0].uContinuousFlags);
  for (WalkChild* w : {&a, &b, &c}) EXPECT_EQ(0u, w->requests[0].uSequenceID);
  EXPECT_EQ(0u, m_pending.NumPending());
  monitor->Unregister(&errors);
  pCntr->Release();
  for (WalkChild* w : {&a, &b, &c}) w->Release();
}

}  // namespace
