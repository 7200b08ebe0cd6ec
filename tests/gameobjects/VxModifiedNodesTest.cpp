// The nodes that keep state for a game object: listed once each, and told to drop it when the
// object goes, in list order, skipping nodes no longer loaded.
#include <gtest/gtest.h>

#include <vector>

#include "gameobjects/VxModifiedNodes.h"
#include "gameobjects/VxRegistryMgr.h"
#include "hierarchy/TestNode.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxSoundEngineGlobals.h"
#include "support/IndexTestSupport.h"
#include "support/ScopedMemoryMgr.h"

namespace {

std::vector<std::pair<VxUniqueID, const void*>> g_told;

class StatefulNode : public vxtest::TestNode {
 public:
  using TestNode::TestNode;
  void Unregister(CVxRegisteredObj* in_pObj) override { g_told.push_back({ID(), in_pObj}); }
};

}  // namespace

TEST(VxModifiedNodes, NodesDropTheStateOfAGameObjectThatGoes) {
  vxtest::ScopedMemoryMgr mem;
  CVxAudioLibIndex index;
  ASSERT_TRUE(index.Init());
  CVxAudioLibIndex* pPrevIndex = g_pIndex;
  g_pIndex = &index;
  CVxRegistryMgr reg;
  CVxRegistryMgr* pPrevReg = g_pRegistryMgr;
  g_pRegistryMgr = &reg;
  ASSERT_EQ(VX_Success, reg.Init());
  StatefulNode audio(800), bus(900, VxNodeCategory_Bus), unloaded(801), sameIdBus(800, VxNodeCategory_Bus);
  ASSERT_TRUE(vxtest::AddToIndex(index.GetAudioNode(), &audio));
  ASSERT_TRUE(vxtest::AddToIndex(index.GetBusses(), &bus));
  g_told.clear();
  {
    ASSERT_EQ(VX_Success, reg.RegisterObject(5, nullptr));
    CVxRegisteredObj* pObj = reg.GetObj(5);
    CVxModifiedNodes* pNodes = pObj->CreateComponent<CVxModifiedNodes>();
    ASSERT_NE(nullptr, pNodes);
    ASSERT_EQ(VX_Success, pNodes->SetNodeAsModified(&bus));
    ASSERT_EQ(VX_Success, pNodes->SetNodeAsModified(&unloaded));
    ASSERT_EQ(VX_Success, pNodes->SetNodeAsModified(&audio));
    ASSERT_EQ(VX_Success, pNodes->SetNodeAsModified(&bus));        // once
    ASSERT_EQ(VX_Success, pNodes->SetNodeAsModified(&sameIdBus));  // another kind, same ID
    ASSERT_EQ(4u, pNodes->GetModifiedElementList().Length());
    EXPECT_TRUE(pNodes->GetModifiedElementList()[0].bIsBus);
    EXPECT_FALSE(pNodes->GetModifiedElementList()[2].bIsBus);
    EXPECT_TRUE(g_told.empty());
    // Unregistered and unheld: the object goes now. The bus of ID 800 is not loaded: skipped.
    ASSERT_EQ(VX_Success, reg.UnregisterObject(5));
    ASSERT_EQ(2u, g_told.size());
    EXPECT_EQ(900u, g_told[0].first);
    EXPECT_EQ(static_cast<const void*>(pObj), g_told[0].second);
    EXPECT_EQ(800u, g_told[1].first);
  }
  EXPECT_EQ(0, audio.destroyed);  // the lookups' references were given back
  EXPECT_EQ(0, bus.destroyed);
  audio.Release();  // the loaded ones leave the index
  bus.Release();
  reg.Term();
  g_pRegistryMgr = pPrevReg;
  index.Term();
  g_pIndex = pPrevIndex;
}
