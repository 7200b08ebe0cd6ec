// Fixture of the random/sequence container tests: a node index with six playable children
// (IDs 100 to 105; a child can be made unplayable) under the game-sync, state and transition
// managers, a pending-action manager, a game-object registry, and the memory manager over the
// failing hooks of the hierarchy fixture (no failure planned unless a test asks).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "containers/VxContainerInfo.h"
#include "containers/VxPlayList.h"
#include "containers/VxRanSeqCntr.h"
#include "gameobjects/VxRegistryMgr.h"
#include "hierarchy/PlayNode.h"
#include "playback/VxContinuationList.h"
#include "soundengine/VxAudioLibIndex.h"
#include "soundengine/VxPendingAction.h"
#include "support/FailingMemHooks.h"
#include "support/IndexTestSupport.h"

namespace vxtest {

// A child that counts how often a container asked whether it can play, and can refuse.
class ChildNode : public PlayNode {
 public:
  explicit ChildNode(VxUniqueID in_id) : PlayNode(in_id) {}
  bool IsPlayable() const override {
    ++asked;
    return playable;
  }
  bool playable = true;
  mutable int asked = 0;
};

class RanSeqFixture : public HierarchyFixture {
 protected:
  static constexpr VxUniqueID kFirstChild = 100;
  static constexpr int kChildren = 6;

  void SetUp() override {
    HierarchyFixture::SetUp();
    ASSERT_TRUE(m_index.Init());
    g_pIndex = &m_index;
    ASSERT_EQ(VX_Success, m_pending.Init());
    g_pPendingActionMgr = &m_pending;
    ASSERT_EQ(VX_Success, m_registry.Init());
    g_pRegistryMgr = &m_registry;
    for (int i = 0; i < kChildren; ++i) {
      m_children.emplace_back(new ChildNode(kFirstChild + i));
      ASSERT_TRUE(AddToIndex(m_index.GetAudioNode(), m_children.back().get()));
    }
  }
  void TearDown() override {
    FailingMemHooks::Disarm();
    m_registry.Term();
    g_pRegistryMgr = nullptr;
    for (CVxRanSeqCntr* p : m_owned) p->Release();
    m_owned.clear();
    for (auto& c : m_children) c->Release();  // leaves the index
    m_children.clear();
    m_pending.Term();
    g_pPendingActionMgr = nullptr;
    m_index.Term();
    g_pIndex = nullptr;
    HierarchyFixture::TearDown();
  }

  // A container in the index, released at the end, with the first n children in its playlist
  // (weights given: a weighted random playlist).
  CVxRanSeqCntr* Make(VxUniqueID in_id, CVxRanSeqCntr::VxContainerMode in_eMode, int in_n,
                      const std::vector<VxUInt32>& in_weights = {}) {
    CVxRanSeqCntr* p = CVxRanSeqCntr::Create(in_id, in_eMode);
    EXPECT_NE(nullptr, p);
    if (!p) return nullptr;
    EXPECT_TRUE(AddToIndex(m_index.GetAudioNode(), p));
    m_owned.push_back(p);
    for (int i = 0; i < in_n; ++i)
      EXPECT_EQ(VX_Success, p->AddPlaylistItem(kFirstChild + i, in_weights.empty() ? VX_DEFAULT_PLAYLIST_WEIGHT : in_weights[i]));
    return p;
  }
  // The positions of in_count step choices for the game object (-1 for none).
  static std::vector<int> Steps(CVxRanSeqCntr* io_p, int in_count, CVxRegisteredObj* in_pObj = nullptr) {
    std::vector<int> out;
    for (int i = 0; i < in_count; ++i) {
      VxUInt16 uPos = 0;
      VxUniqueID id = 0;
      CVxParameterNodeBase* pNode = io_p->GetNextToPlay(in_pObj, uPos, id);
      out.push_back(pNode ? (int)uPos : -1);
      if (pNode) pNode->Release();
    }
    return out;
  }
  // A walk's loop record as a continuous play draws it from a base loop count without offsets.
  static VxLoop LoopOf(VxInt16 in_base) {
    VxLoop l;
    if (in_base == 0) {
      l.bIsInfinite = 1;
      l.bIsEnabled = 1;
      l.lLoopCount = 1;
    } else {
      l.lLoopCount = in_base;
      l.bIsEnabled = in_base > 1 ? 1 : 0;
    }
    return l;
  }
  // The positions of a continuous walk until it ends (at most in_max steps).
  static std::vector<int> Walk(CVxRanSeqCntr* io_p, VxInt16 in_loop, int in_max) {
    std::vector<int> out;
    CVxContainerBaseInfo* pInfo = nullptr;
    VxLoop loop = LoopOf(in_loop);
    for (int i = 0; i < in_max; ++i) {
      VxUInt16 uPos = 0;
      VxUniqueID id = 0;
      CVxParameterNodeBase* pNode = io_p->GetNextToPlayContinuous(nullptr, uPos, id, pInfo, loop);
      if (!pNode) break;
      out.push_back(uPos);
      pNode->Release();
    }
    if (pInfo) pInfo->Destroy();
    return out;
  }
  ChildNode& Child(int i) { return *m_children[i]; }

  CVxAudioLibIndex m_index;
  CVxPendingActionMgr m_pending;
  CVxRegistryMgr m_registry;
  std::vector<std::unique_ptr<ChildNode>> m_children;
  std::vector<CVxRanSeqCntr*> m_owned;
};

}  // namespace vxtest
