// A play allocates nothing from the system once the engine's pools have grown: an immediate play's
// pending-action entry lives on the executing stack (a waiting one comes from the entries' free
// list), the instance from the renderer's pool, and the parameter-target array keeps its storage
// when the last instance leaves.
#include "PlayTestSupport.h"

#include "containers/VxSound.h"
#include "events/VxEvent.h"
#include "events/VxURenderer.h"
#include "gameobjects/VxRegistryMgr.h"
#include "hierarchy/VxActorMixer.h"
#include "lower/VxLEngineCmds.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxEventExecution.h"
#include "soundengine/VxPendingAction.h"
#include "soundengine/VxQueuedMsg.h"
#include "events/VxActionPlay.h"
#include "support/IndexTestSupport.h"
#include "support/FailingMemHooks.h"

namespace vxtest {
namespace {

class PlayAllocationTest : public PlayEngineTest {
 protected:
  void SetUp() override {
    PlayEngineTest::SetUp();
    LoadSoundBank();
    m_pSound = static_cast<CVxSound*>(CVxParameterNodeBase::GetNodePtrAndAddRef(kSound, 0));
    m_pEvent = static_cast<CVxEvent*>(g_pIndex->GetEvents().AddRefIndexable(kEvent));
    m_pObj = g_pRegistryMgr->GetObj(kObj);
    ASSERT_TRUE(m_pSound && m_pEvent && m_pObj);
  }
  void TearDown() override {
    TearDownChain();
    if (m_pEvent) m_pEvent->Release();
    if (m_pSound) m_pSound->Release();
    PlayEngineTest::TearDown();
  }
  void TearDownChain() {
    if (m_pSound) m_pSound->SetParent(nullptr);
    for (CVxActorMixer* p : m_mixers) p->SetParent(nullptr);
    for (CVxActorMixer* p : m_mixers) p->Release();
    m_mixers.clear();
  }
  // The sound under a chain of in_iDepth actor-mixers.
  void Chain(int in_iDepth) {
    for (int i = 0; i < in_iDepth; ++i) m_mixers.push_back(CVxActorMixer::Create(1000 + (VxUniqueID)i));
    for (int i = 0; i + 1 < in_iDepth; ++i) m_mixers[i]->SetParent(m_mixers[i + 1]);
    m_pSound->SetParent(in_iDepth > 0 ? m_mixers[0] : nullptr);
  }
  // One play from the drained event record to the queued command, then the voice's end.
  void PlayOnce() {
    const VxPlayingID id = m_nextID++;
    g_pPlayingMgr->AddPlayingID(id, kObj, kEvent);
    VxCustomParamType custom;
    CVxEventExecution::ExecuteEvent(m_pEvent, m_pObj, kObj, id, 0, custom, 0, false);
    ASSERT_EQ(1u, CVxURenderer::NumContexts());
    ASSERT_EQ(1u, CVxLEngineCmds::Commands().Length());
    CVxURenderer::DestroyAllPBIs();
    ASSERT_EQ(0u, CVxLEngineCmds::Commands().Length());
    g_pPlayingMgr->RemoveItemActiveCount(id);
  }
  // System-allocator calls over in_iPlays plays, after a warm-up that lets the pools grow.
  std::uint32_t AllocsOver(int in_iPlays) {
    for (int i = 0; i < 16; ++i) PlayOnce();
    const std::uint32_t uBefore = FailingMemHooks::AllocCalls();
    for (int i = 0; i < in_iPlays; ++i) PlayOnce();
    return FailingMemHooks::AllocCalls() - uBefore;
  }

  CVxSound* m_pSound = nullptr;
  CVxEvent* m_pEvent = nullptr;
  CVxRegisteredObj* m_pObj = nullptr;
  std::vector<CVxActorMixer*> m_mixers;
  VxPlayingID m_nextID = 5000;
};

TEST_F(PlayAllocationTest, APlayMakesNoSystemAllocationOnceThePoolsHaveGrown) {
  for (int depth : {0, 1, 8}) {
    SCOPED_TRACE(depth);
    TearDownChain();
    Chain(depth);
    EXPECT_EQ(0u, AllocsOver(100));
  }
}

// A run of event records of one event, as a drain executes them: every record plays, the target
// the first one found is held for the others and goes back with the held event references, so
// that once the voices have gone the sound's references are what they were.
TEST_F(PlayAllocationTest, ARunOfRecordsOfOneEventPlaysEachAndGivesTheHeldTargetBack) {
  const VxInt32 iSoundRefs = m_pSound->GetRefCount();
  const VxInt32 iEventRefs = m_pEvent->GetRefCount();
  constexpr int kRecords = 3;
  for (int i = 0; i < kRecords; ++i) {
    const VxPlayingID id = m_nextID++;
    ASSERT_EQ(VX_Success, g_pPlayingMgr->AddPlayingID(id, kObj, kEvent));
    VxQueuedMsg_Event record{};
    record.gameObjID = kObj;
    record.playingID = id;
    record.eventID = kEvent;
    m_pEvent->AddRef();  // the record's reference, as a post takes it
    record.pEvent = static_cast<CVxIndexable*>(m_pEvent);
    CVxEventExecution::ExecuteEventRecord(&record);
    EXPECT_EQ(nullptr, record.pEvent.Get());
  }
  EXPECT_EQ((VxUInt32)kRecords, CVxURenderer::NumContexts());
  CVxEventExecution::ReleaseHeldEvents();
  EXPECT_EQ(iEventRefs, m_pEvent->GetRefCount());
  CVxURenderer::DestroyAllPBIs();
  EXPECT_EQ(iSoundRefs, m_pSound->GetRefCount());
}

// Records of more events than the drain holds targets for, interleaved (each event's own play
// action on the same sound): every record plays once, and every target held, kept or given up
// for a newer one, goes back.
TEST_F(PlayAllocationTest, InterleavedRecordsOfManyEventsPlayEachAndGiveEveryHeldTargetBack) {
  constexpr int kEvents = 11;  // more than the targets held at once
  std::vector<CVxEvent*> events;
  std::vector<CVxAction*> actions;
  for (int e = 0; e < kEvents; ++e) {
    CVxActionPlay* pAction = CVxActionPlay::Create(0x0403, 300 + (VxUniqueID)e);
    pAction->SetElementID(VexloObjectIDext{kSound, false});
    ASSERT_TRUE(AddToIndex(g_pIndex->GetActions(), pAction));
    CVxEvent* pEvent = CVxEvent::Create(200 + (VxUniqueID)e);
    ASSERT_TRUE(AddToIndex(g_pIndex->GetEvents(), pEvent));
    ASSERT_EQ(VX_Success, pEvent->Add(300 + (VxUniqueID)e));
    actions.push_back(pAction);
    events.push_back(pEvent);
  }
  const VxInt32 iSoundRefs = m_pSound->GetRefCount();
  int iRecords = 0;
  for (int round = 0; round < 2; ++round) {
    for (int e = 0; e < kEvents; ++e) {
      const VxPlayingID id = m_nextID++;
      ASSERT_EQ(VX_Success, g_pPlayingMgr->AddPlayingID(id, kObj, events[e]->ID()));
      VxQueuedMsg_Event record{};
      record.gameObjID = kObj;
      record.playingID = id;
      record.eventID = events[e]->ID();
      events[e]->AddRef();
      record.pEvent = static_cast<CVxIndexable*>(events[e]);
      CVxEventExecution::ExecuteEventRecord(&record);
      ++iRecords;
    }
  }
  EXPECT_EQ((VxUInt32)iRecords, CVxURenderer::NumContexts());
  CVxEventExecution::ReleaseHeldEvents();
  CVxURenderer::DestroyAllPBIs();
  EXPECT_EQ(iSoundRefs, m_pSound->GetRefCount());
  for (CVxEvent* p : events) EXPECT_EQ(1, p->GetRefCount());
  for (CVxEvent* p : events) p->Release();
  for (CVxAction* p : actions) p->Release();
}

TEST_F(PlayAllocationTest, PendingEntriesGoBackToTheirFreeListAndTheListGrowsWhenEmpty) {
  // Immediate plays take no entry from the list: they leave it as they found it.
  const VxUInt32 uFreeBefore = VxPendingAction::FreeBlocks();
  for (int i = 0; i < 4; ++i) PlayOnce();
  EXPECT_EQ(uFreeBefore, VxPendingAction::FreeBlocks());
  // The list grows with the entries taken before (those of actions that wait, for one).
  {
    std::vector<VxPendingAction*> earlier;
    for (int i = 0; i < 4; ++i) earlier.push_back(VxNew(VxMemID_Object, VxPendingAction(nullptr)));
    for (VxPendingAction* p : earlier) VxDelete(VxMemID_Object, p);
  }
  const VxUInt32 uFree = VxPendingAction::FreeBlocks();
  ASSERT_GT(uFree, 0u);
  // More entries alive at once than the list holds: the extra ones are allocated, then kept.
  std::vector<VxPendingAction*> live;
  for (VxUInt32 i = 0; i < uFree + 3; ++i) live.push_back(VxNew(VxMemID_Object, VxPendingAction(nullptr)));
  for (VxPendingAction* p : live) ASSERT_NE(nullptr, p);
  EXPECT_EQ(0u, VxPendingAction::FreeBlocks());
  for (VxPendingAction* p : live) VxDelete(VxMemID_Object, p);
  EXPECT_EQ(uFree + 3, VxPendingAction::FreeBlocks());
  // Taking them again allocates nothing.
  const std::uint32_t uBefore = FailingMemHooks::AllocCalls();
  live.clear();
  for (VxUInt32 i = 0; i < uFree + 3; ++i) live.push_back(VxNew(VxMemID_Object, VxPendingAction(m_pObj)));
  EXPECT_EQ(uBefore, FailingMemHooks::AllocCalls());
  EXPECT_EQ(m_pObj, live.back()->pGameObj);
  for (VxPendingAction* p : live) VxDelete(VxMemID_Object, p);
}

}  // namespace
}  // namespace vxtest
