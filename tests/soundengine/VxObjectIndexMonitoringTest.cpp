// The object index's walks for the authoring tool: the random/sequence playlists reset, and the
// monitoring mute and solo of nodes, busses and game objects cleared when the tool lets go.
#include <gtest/gtest.h>

#include "gameobjects/VxRegistryMgr.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "soundengine/VxAudioLibIndex.h"
#include "support/ScopedMemoryMgr.h"
#include "support/IndexTestSupport.h"

namespace {

// A node whose category is picked by the test, since the walks and the mute and solo counts depend
// on the category. ResetSpecificInfo only counts its calls, which shows which nodes a playlist
// reset reached.
class TestNode : public CVxParameterNodeBase {
 public:
  TestNode(VxUniqueID in_id, VxUInt32 in_eCategory) : CVxParameterNodeBase(in_id), m_eCategory(in_eCategory) {}
  VxUInt32 NodeCategory() const override { return m_eCategory; }
  void ExecuteAction(ActionParams&) override {}
  void ResetSpecificInfo() override { ++m_iResets; }
  int m_iResets = 0;

 protected:
  // The node deletes itself, so it must come from new, as Add does; one on the stack would be
  // freed wrongly.
  void DestroyIndexable() override { delete this; }

 private:
  VxUInt32 m_eCategory;
};

// Gives each test a fresh index behind g_pIndex. The mute and solo counts are static and outlive a
// test, so they are reset both before and after it.
class ObjectIndexMonitoring : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_index.Init());
    g_pIndex = &m_index;
    CVxParameterNodeBase::ResetMonitoringMuteSolo();
    CVxRegistryMgr::ResetMonitoringMuteSolo();
  }
  void TearDown() override {
    // The nodes are released while the index is still initialised and g_pIndex still points at it;
    // Term and the null pointer come afterwards.
    for (TestNode* p : m_nodes) p->Release();
    m_index.Term();
    g_pIndex = nullptr;
    CVxParameterNodeBase::ResetMonitoringMuteSolo();
    CVxRegistryMgr::ResetMonitoringMuteSolo();
  }
  TestNode* Add(VxUniqueID in_id, VxUInt32 in_eCategory) {
    TestNode* p = new TestNode(in_id, in_eCategory);
    // The node itself says which index it belongs in, so a test only has to choose a category to
    // get nodes and busses placed correctly.
    CVxIndexBase& idx = m_index.GetIndex(p->IndexCategoryOf());
    EXPECT_TRUE(vxtest::AddToIndex(idx, p));
    m_nodes.push_back(p);
    return p;
  }
  // Declared first and therefore destroyed last, so the memory manager outlives the index and the
  // node list.
  vxtest::ScopedMemoryMgr m_mem;
  CVxAudioLibIndex m_index;
  std::vector<TestNode*> m_nodes;
};

}  // namespace

TEST_F(ObjectIndexMonitoring, PlaylistResetReachesOnlyRandomSequenceContainers) {
  TestNode* pRanSeq1 = Add(1, VxNodeCategory_RanSeqCntr);
  TestNode* pSound = Add(2, VxNodeCategory_Sound);
  TestNode* pRanSeq2 = Add(3, VxNodeCategory_RanSeqCntr);
  // The music variant is the near miss: its category has a similar name, but the walk must leave
  // it alone.
  TestNode* pMusicRanSeq = Add(4, VxNodeCategory_MusicRanSeqCntr);
  EXPECT_EQ(VX_Success, m_index.ResetRndSeqCntrPlaylists());
  EXPECT_EQ(1, pRanSeq1->m_iResets);
  EXPECT_EQ(1, pRanSeq2->m_iResets);
  EXPECT_EQ(0, pSound->m_iResets);
  EXPECT_EQ(0, pMusicRanSeq->m_iResets);
}

TEST_F(ObjectIndexMonitoring, NodeBitsAreCountedOncePerChange) {
  TestNode* pSound = Add(1, VxNodeCategory_Sound);
  TestNode* pBus = Add(2, VxNodeCategory_Bus);
  pSound->MonitoringSolo(true);
  pSound->MonitoringSolo(true);  // already set: the count stays
  pBus->MonitoringMute(true);
  EXPECT_EQ(1u, CVxParameterNodeBase::g_uSoloCount);
  // The only mute was set on the bus, and busses have a count of their own, so the voice count
  // stays at 0.
  EXPECT_EQ(0u, CVxParameterNodeBase::g_uMuteCount);
  EXPECT_EQ(1u, CVxParameterNodeBase::g_uMuteCount_bus);
  EXPECT_TRUE(CVxParameterNodeBase::IsVoiceMonitoringSoloActive());
  EXPECT_TRUE(CVxParameterNodeBase::IsBusMonitoringMuteSoloActive());
  EXPECT_TRUE(CVxParameterNodeBase::IsRefreshMonitoringMuteSoloNeeded());
  EXPECT_FALSE(CVxParameterNodeBase::IsRefreshMonitoringMuteSoloNeeded());  // the read clears it
  pSound->MonitoringMute(false);  // clear bit cleared again: count stays, flag set
  EXPECT_EQ(0u, CVxParameterNodeBase::g_uMuteCount);
  EXPECT_TRUE(CVxParameterNodeBase::IsRefreshMonitoringMuteSoloNeeded());
}

TEST_F(ObjectIndexMonitoring, ClearingLetsGoOfNodesBussesAndGameObjects) {
  CVxRegistryMgr registry;
  // ClearMonitoringSoloMute is given no registry, so the game objects have to be reachable through
  // this global.
  g_pRegistryMgr = &registry;
  ASSERT_EQ(VX_Success, registry.RegisterObject(10, nullptr));
  ASSERT_EQ(VX_Success, registry.RegisterObject(11, nullptr));
  TestNode* pSound = Add(1, VxNodeCategory_Sound);
  TestNode* pCntr = Add(2, VxNodeCategory_RanSeqCntr);
  TestNode* pBus = Add(3, VxNodeCategory_AuxBus);
  pSound->MonitoringSolo(true);
  pCntr->MonitoringMute(true);
  pBus->MonitoringSolo(true);
  registry.GetObj(10)->SoloGameObject(true, false);
  registry.GetObj(11)->MuteGameObject(true, false);
  EXPECT_TRUE(registry.GetObj(10)->IsSoloImplicit());  // the soloed object counts itself
  ASSERT_TRUE(CVxRegistryMgr::IsMonitoringMuteSoloActive());
  // Reads the flag only to clear it: the setup above raised it, and the check after the clearing
  // must see a flag raised by the clearing itself.
  CVxParameterNodeBase::IsRefreshMonitoringMuteSoloNeeded();

  m_index.ClearMonitoringSoloMute();
  EXPECT_FALSE(pSound->IsMonitoringSolo());
  EXPECT_FALSE(pCntr->IsMonitoringMute());
  EXPECT_FALSE(pBus->IsMonitoringSolo());
  EXPECT_FALSE(CVxParameterNodeBase::IsAnyMonitoringMuteSoloActive());
  EXPECT_FALSE(registry.GetObj(10)->IsSoloExplicit());
  EXPECT_FALSE(registry.GetObj(10)->IsSoloImplicit());
  EXPECT_FALSE(registry.GetObj(11)->IsMute());
  EXPECT_FALSE(CVxRegistryMgr::IsMonitoringMuteSoloActive());
  EXPECT_TRUE(CVxParameterNodeBase::IsRefreshMonitoringMuteSoloNeeded());
  registry.Term();
  // The registry is a local of this test, so the global must not keep its address afterwards.
  g_pRegistryMgr = nullptr;
}

// Unregistering a muted or soloed game object takes it out of the engine-wide counts.
TEST_F(ObjectIndexMonitoring, UnregisteredGameObjectLeavesTheCounts) {
  CVxRegistryMgr registry;
  ASSERT_EQ(VX_Success, registry.RegisterObject(10, nullptr));
  registry.GetObj(10)->SoloGameObject(true, false);
  registry.GetObj(10)->MuteGameObject(true, false);
  EXPECT_EQ(1u, CVxRegistryMgr::g_uSoloGameObjCount);
  EXPECT_EQ(1u, CVxRegistryMgr::g_uMuteGameObjCount);
  // The object is both soloed and muted, so this one call has to lower both counts from 1 to 0 for
  // the check below to hold.
  ASSERT_EQ(VX_Success, registry.UnregisterObject(10));
  EXPECT_FALSE(CVxRegistryMgr::IsMonitoringMuteSoloActive());
  registry.Term();
}
