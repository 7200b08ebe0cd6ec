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
