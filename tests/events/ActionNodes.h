// A world for the actions that change what nodes, game syncs and effects hold: the hierarchy
// fixture's game-sync, transition and state managers, an object index with a few playable nodes
// in it, a registry (its list of nodes modified for every game object) and two game objects.
// Actions are created by the factory from their type and run on a pending record of a game
// object, as the audio manager runs them.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "events/VxAction.h"
#include "events/VxActionKinds.h"
#include "gameobjects/VxModifiedNodes.h"
#include "gameobjects/VxRegistryMgr.h"
#include "hierarchy/PlayNode.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxPendingAction.h"
#include "support/IndexTestSupport.h"

namespace vxtest {

class ActionWorld : public HierarchyFixture {
 protected:
  static constexpr VxUInt32 kNumNodes = 4;
  void SetUp() override {
    HierarchyFixture::SetUp();
    ASSERT_TRUE(m_index.Init());
    m_pPrevIndex = g_pIndex;
    g_pIndex = &m_index;
    ASSERT_EQ(VX_Success, m_registry.Init());
    m_pPrevRegistry = g_pRegistryMgr;
    g_pRegistryMgr = &m_registry;
    for (VxUInt32 i = 0; i < kNumNodes; ++i) {
      nodes.emplace_back(new PlayNode(100 + i));
      ASSERT_TRUE(AddToIndex(m_index.GetAudioNode(), nodes.back().get()));
    }
  }
  void TearDown() override {
    // The game objects' records go first (as when the objects are unregistered), then the fades
    // end, then the nodes leave the index.
    a.DeleteComponent<CVxModifiedNodes>();
    b.DeleteComponent<CVxModifiedNodes>();
    Tick(200);
    for (auto& p : nodes) p->Release();
    nodes.clear();
    m_index.Term();
    g_pIndex = m_pPrevIndex;
    m_registry.Term();
    g_pRegistryMgr = m_pPrevRegistry;
    HierarchyFixture::TearDown();
  }

  PlayNode& N(VxUInt32 i) { return *nodes[i]; }

  // Makes the action of that type (through the factory), lets the test fill it, runs it once on
  // a pending record of the game object (null: none) and releases it. What Execute answered.
  template <class T, class Fill>
  VXRESULT Run(VxUInt16 in_eType, VxUniqueID in_target, CVxRegisteredObj* in_pObj, Fill in_fill,
               const std::vector<VexloObjectIDext>& in_exceptions = {}, VxInt32 in_iFadeMs = 0) {
    T* pAction = static_cast<T*>(CVxAction::Create(in_eType));
    EXPECT_NE(nullptr, pAction);
    if (!pAction) return VX_Fail;
    pAction->SetElementID(VexloObjectIDext{in_target, m_bTargetIsBus});
    if (in_iFadeMs) pAction->SetTransitionTime(in_iFadeMs);
    if (!in_exceptions.empty()) {
      EXPECT_EQ(VX_Success, SetExceptions(pAction, in_exceptions));
    }
    in_fill(*pAction);
    VxPendingAction entry(in_pObj);
    const VXRESULT eRes = pAction->Execute(&entry);
    pAction->Release();
    return eRes;
  }
  template <class T>
  VXRESULT Run(VxUInt16 in_eType, VxUniqueID in_target, CVxRegisteredObj* in_pObj) {
    return Run<T>(in_eType, in_target, in_pObj, [](T&) {});
  }

  CVxRegisteredObj a{1}, b{2};
  std::vector<std::unique_ptr<PlayNode>> nodes;
  bool m_bTargetIsBus = false;  // the actions Run makes name a bus

 private:
  template <class T>
  static VXRESULT SetExceptions(T* in_p, const std::vector<VexloObjectIDext>& in_list) {
    if constexpr (std::is_base_of<CVxActionExcept, T>::value)
      return in_p->SetExceptions(in_list.data(), (VxUInt32)in_list.size());
    return VX_Fail;
  }
  CVxAudioLibIndex m_index;
  CVxAudioLibIndex* m_pPrevIndex = nullptr;
  CVxRegistryMgr m_registry;
  CVxRegistryMgr* m_pPrevRegistry = nullptr;
};

}  // namespace vxtest
