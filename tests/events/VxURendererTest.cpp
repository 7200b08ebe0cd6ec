// The upper renderer's active nodes: every listed node receives the broadcasts without
// propagation; a node that leaves the list during a broadcast does not stop it; compaction keeps
// exactly the nodes still listed.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "events/VxURenderer.h"
#include "hierarchy/VxParameterNodeBase.h"
#include "memory/VxMemoryMgr.h"
#include "support/ScopedMemoryMgr.h"

namespace {

// Counts broadcasts; may leave the renderer's list when it receives one.
class ListedNode : public CVxParameterNodeBase {
 public:
  explicit ListedNode(VxUniqueID in_id) : CVxParameterNodeBase(in_id) {}
  VxUInt32 NodeCategory() const override { return VxNodeCategory_Sound; }
  void ExecuteAction(ActionParams&) override { ++m_uTree; }
  void ExecuteActionNoPropagate(ActionParams&) override {
    ++m_uBroadcasts;
    if (m_bLeaveOnBroadcast) CVxURenderer::RemoveFromActiveNodes(this);
  }
  VxUInt32 m_uTree = 0;
  VxUInt32 m_uBroadcasts = 0;
  bool m_bLeaveOnBroadcast = false;

 private:
  void DestroyIndexable() override {}
};

}  // namespace

TEST(VxURenderer, ANodeLeavingDuringABroadcastDoesNotStopIt) {
  vxtest::ScopedMemoryMgr mem;
  ListedNode n1(1), n2(2), n3(3);
  for (ListedNode* p : {&n1, &n2, &n3}) ASSERT_EQ(VX_Success, CVxURenderer::AddToActiveNodes(p));
  n1.m_bLeaveOnBroadcast = true;
  ActionParams stop;
  CVxURenderer::ProcessCommandAnyNode(stop);
  EXPECT_EQ(1u, n1.m_uBroadcasts);
  EXPECT_EQ(1u, n2.m_uBroadcasts);
  EXPECT_EQ(1u, n3.m_uBroadcasts);
  EXPECT_EQ(0u, n1.m_uTree + n2.m_uTree + n3.m_uTree);  // never passed down a tree
  // The left node's entry waits, nulled, for the compaction; it hears nothing more.
  EXPECT_EQ(3u, CVxURenderer::NumActiveNodeEntries());
  CVxURenderer::ProcessCommandAnyNode(stop);
  EXPECT_EQ(1u, n1.m_uBroadcasts);
  EXPECT_EQ(2u, n3.m_uBroadcasts);
  CVxURenderer::RemoveFromActiveNodes(&n2);
  CVxURenderer::RemoveFromActiveNodes(&n2);  // not listed any more: ignored
  CVxURenderer::GarbageCollectActiveNodes();
  EXPECT_EQ(1u, CVxURenderer::NumActiveNodeEntries());
  CVxURenderer::ProcessCommandAnyNode(stop);
  EXPECT_EQ(2u, n2.m_uBroadcasts);
  EXPECT_EQ(3u, n3.m_uBroadcasts);
  CVxURenderer::RemoveFromActiveNodes(&n3);
  CVxURenderer::GarbageCollectActiveNodes();
  EXPECT_EQ(0u, CVxURenderer::NumActiveNodeEntries());  // storage given back (leak check)
}

TEST(VxURenderer, CompactionKeepsExactlyTheListedNodesWhicheverAreRemoved) {
  // Every subset of five nodes removed: what stays is the complement (order aside).
  vxtest::ScopedMemoryMgr mem;
  std::vector<std::unique_ptr<ListedNode>> owned;
  std::vector<ListedNode*> nodes;
  for (VxUniqueID id = 1; id <= 5; ++id) {
    owned.emplace_back(new ListedNode(id));
    nodes.push_back(owned.back().get());
  }
  for (VxUInt32 mask = 0; mask < 32; ++mask) {
    for (ListedNode* p : nodes) ASSERT_EQ(VX_Success, CVxURenderer::AddToActiveNodes(p));
    for (VxUInt32 i = 0; i < 5; ++i)
      if (mask & (1u << i)) CVxURenderer::RemoveFromActiveNodes(nodes[i]);
    CVxURenderer::GarbageCollectActiveNodes();
    for (ListedNode* p : nodes) p->m_uBroadcasts = 0;
    ActionParams stop;
    CVxURenderer::ProcessCommandAnyNode(stop);
    VxUInt32 uKept = 0;
    for (VxUInt32 i = 0; i < 5; ++i) {
      const bool bRemoved = (mask & (1u << i)) != 0;
      EXPECT_EQ(bRemoved ? 0u : 1u, nodes[i]->m_uBroadcasts) << mask << " " << i;
      uKept += bRemoved ? 0 : 1;
    }
    EXPECT_EQ(uKept, CVxURenderer::NumActiveNodeEntries()) << mask;
    for (ListedNode* p : nodes) CVxURenderer::RemoveFromActiveNodes(p);
    CVxURenderer::GarbageCollectActiveNodes();
    ASSERT_EQ(0u, CVxURenderer::NumActiveNodeEntries());
  }
}
