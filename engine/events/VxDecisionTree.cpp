/*
 * Checks, stores and searches a flat array of nodes that maps argument values to an audio node ID.
 * SetTree lets in only arrays that WalkIsSafe accepts, and the searches rely on that: they follow
 * child indices without checking them again. ResolvePath picks a leaf by best match or by weighted
 * draw, then applies the probability test and reports to the monitor. Leaves are handed around as
 * pointers into the array, so they die when the tree is replaced.
 */
#include "events/VxDecisionTree.h"

#include <cstring>

#include "base/VxArray.h"
#include "base/VxRandom.h"
#include "memory/VxMemoryMgr.h"
#include "monitor/VxMonitor.h"

namespace {

// The draw and the threshold when no probability test is made.
constexpr VxUInt16 kNoDraw = 10000;

// Copies the node out because the incoming bytes, unlike the allocated array, may not be aligned
// for a Node.
VxDecisionTree::Node NodeAt(const VxUInt8* in_pBytes, VxUInt32 in_uIndex) {
  VxDecisionTree::Node n;
  std::memcpy(&n, in_pBytes + (size_t)in_uIndex * sizeof(VxDecisionTree::Node), sizeof(n));
  return n;
}

// Walks every branch a resolution can take below in_uIndex, in_uLevels levels deep. Each visit
// spends one of io_uBudget (the node count): in a tree every node has one parent, so a walk
// that needs more visits than there are nodes meets some node twice (shared or cyclic ranges)
// and is refused, which also bounds the walk's cost.
bool WalkIsSafe(const VxUInt8* in_pBytes, VxUInt32 in_uNumNodes, VxUInt32 in_uIndex, VxUInt32 in_uLevels,
                VxUInt32& io_uBudget) {
  if (io_uBudget == 0) return false;
  --io_uBudget;
  if (in_uLevels == 0) return true;  // a leaf: its middle word is an audio node ID
  const VxDecisionTree::Node n = NodeAt(in_pBytes, in_uIndex);
  const VxUInt32 uFirst = n.children.uIdx;
  const VxUInt32 uCount = n.children.uCount;
  if (uCount == 0) return true;
  // Both values were widened from 16 bits, so the sum cannot wrap. With 10 nodes, first 7 and
  // count 3 fit, while first 8 and count 3 are refused.
  if (uFirst + uCount > in_uNumNodes) return false;
  for (VxUInt32 i = 0; i < uCount; ++i)
    if (!WalkIsSafe(in_pBytes, in_uNumNodes, uFirst + i, in_uLevels - 1, io_uBudget)) return false;
  return true;
}

}  // namespace

// Candidates of one weighted resolution, in gathering order.
struct VxDecisionTree::WeightedCandidates {
  ~WeightedCandidates() { nodes.Term(); }
  void Add(const Node* in_pNode) {
    if (!nodes.AddLast(in_pNode)) return;  // out of memory: the leaf is left out
    // Counted only once the leaf is listed: the draws use these counts as limits and must match
    // the list exactly.
    if (in_pNode->uWeight == 100) ++uCount100;
    if (in_pNode->uWeight == 0) ++uCount0;
    uTotalWeight += in_pNode->uWeight;
  }
  VxArray<const Node*, const Node*> nodes;
  VxUInt32 uCount100 = 0;
  VxUInt32 uCount0 = 0;
  VxUInt32 uTotalWeight = 0;
};

bool VxDecisionTree::IsValidTree(const void* in_pBytes, VxUInt32 in_uSize, VxUInt32 in_uDepth) {
  if (in_uSize == 0) return true;
  // Checked before the root is read: 36 bytes make three nodes, while 40 bytes are refused.
  if (!in_pBytes || in_uSize % sizeof(Node) != 0) return false;
  const VxUInt32 uNumNodes = in_uSize / (VxUInt32)sizeof(Node);
  VxUInt32 uBudget = uNumNodes;
  return WalkIsSafe(static_cast<const VxUInt8*>(in_pBytes), uNumNodes, 0, in_uDepth, uBudget);
}

VXRESULT VxDecisionTree::SetTree(const void* in_pBytes, VxUInt32 in_uSize, VxUInt32 in_uDepth) {
  if (!IsValidTree(in_pBytes, in_uSize, in_uDepth)) return VX_InvalidParameter;
  // Nothing is freed until the new bytes have passed the check. From here the old tree is gone,
  // and a failed allocation leaves the new depth with no nodes, so a path of that length resolves
  // to 0.
  FreeNodes();
  m_uDepth = in_uDepth;
  if (in_uSize == 0) return VX_Success;
  m_pNodes = static_cast<Node*>(VxAlloc(VxMemID_Event, in_uSize));
  if (!m_pNodes) return VX_InsufficientMemory;
  std::memcpy(m_pNodes, in_pBytes, in_uSize);
  m_uNumNodes = in_uSize / (VxUInt32)sizeof(Node);
  return VX_Success;
}

void VxDecisionTree::FreeNodes() {
  if (m_pNodes) VxFree(VxMemID_Event, m_pNodes);
  m_pNodes = nullptr;
  m_uNumNodes = 0;
}

const VxDecisionTree::Node* VxDecisionTree::FindChild(const Node& in_node, VxUInt32 in_uKey) const {
  if (in_node.children.uCount == 0) return nullptr;
  // The bounds are signed so that hi can reach -1 when the key is below every child. With keys 0,
  // 20, 50, 90 and a search for 50, mid 1 holds 20, lo becomes 2, and mid 2 is the match. Unsorted
  // children would make keys unreachable.
  VxInt32 lo = 0;
  VxInt32 hi = (VxInt32)in_node.children.uCount - 1;
  const Node* pChildren = m_pNodes + in_node.children.uIdx;
  while (lo <= hi) {
    const VxInt32 mid = lo + (hi - lo) / 2;
    const VxUInt32 key = pChildren[mid].key;
    if (key == in_uKey) return &pChildren[mid];
    if (key < in_uKey)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return nullptr;
}

bool VxDecisionTree::Accepts(const Node& in_leaf, VxUniqueID in_ownerID, CandidateCallbackFunc in_pfn,
                             void* in_pCookie) const {
  return !in_pfn || in_pfn(in_ownerID, in_leaf.audioNodeID, in_pCookie);
}

// An exact value beats the wildcard at every level; a failure below an exact value falls back
// to the wildcard of that level (not at the last level, where a refused exact leaf is final).
const VxDecisionTree::Node* VxDecisionTree::BestMatch(const Node& in_node, const VxUInt32* in_pPath,
                                                      VxUInt32 in_uRemaining, VxUniqueID in_ownerID,
                                                      CandidateCallbackFunc in_pfn, void* in_pCookie) const {
  if (!m_pNodes || in_node.children.uCount == 0) return nullptr;
  const bool bLast = in_uRemaining == 1;
  // For path {7, 9}, if the branch of key 7 has neither a 9 nor a wildcard below it, the search
  // returns here and tries the wildcard branch with the same 9.
  if (const Node* pFound = FindChild(in_node, in_pPath[0])) {
    if (bLast) return Accepts(*pFound, in_ownerID, in_pfn, in_pCookie) ? pFound : nullptr;
    if (const Node* pResult = BestMatch(*pFound, in_pPath + 1, in_uRemaining - 1, in_ownerID, in_pfn, in_pCookie))
      return pResult;
  }
  // Children are sorted, so a wildcard can only be the first one. A path value of 0 has already
  // found it through FindChild, and a second descent would just repeat the failure.
  const Node& first = m_pNodes[in_node.children.uIdx];
  if (first.key != 0 || in_pPath[0] == 0) return nullptr;
  if (bLast) return Accepts(first, in_ownerID, in_pfn, in_pCookie) ? &first : nullptr;
  return BestMatch(first, in_pPath + 1, in_uRemaining - 1, in_ownerID, in_pfn, in_pCookie);
}

// Every matching leaf, the exact branch before the wildcard at every level.
void VxDecisionTree::Gather(const Node& in_node, const VxUInt32* in_pPath, VxUInt32 in_uRemaining,
                            VxUniqueID in_ownerID, CandidateCallbackFunc in_pfn, void* in_pCookie,
                            WeightedCandidates& io_candidates) const {
  if (in_node.children.uCount == 0) return;
  const bool bLast = in_uRemaining == 1;
  auto visit = [&](const Node& in_child) {
    if (bLast) {
      if (Accepts(in_child, in_ownerID, in_pfn, in_pCookie)) io_candidates.Add(&in_child);
    } else {
      Gather(in_child, in_pPath + 1, in_uRemaining - 1, in_ownerID, in_pfn, in_pCookie, io_candidates);
    }
  };
  // Both branches are taken, so each level can double the candidates. Path {7, 9} lists its leaves
  // in the order 7/9, 7/0, 0/9, 0/0. The test for a path value of 0 below keeps the wildcard leaf
  // from being listed twice.
  if (const Node* pFound = FindChild(in_node, in_pPath[0])) visit(*pFound);
  const Node& first = m_pNodes[in_node.children.uIdx];
  if (first.key == 0 && in_pPath[0] != 0) visit(first);
}

const VxDecisionTree::Node* VxDecisionTree::ResolveWeighted(const VxUInt32* in_pPath, VxUInt32 in_uLength,
                                                            VxUniqueID in_ownerID, CandidateCallbackFunc in_pfn,
                                                            void* in_pCookie, WeightedDecisionInfo& out_info) const {
  WeightedCandidates c;
  if (m_pNodes) Gather(m_pNodes[0], in_pPath, in_uLength, in_ownerID, in_pfn, in_pCookie, c);
  const VxUInt32 n = c.nodes.Length();
  if (n == 0) {
    out_info.eType = Decision_NoCandidate;
    return nullptr;
  }
  out_info.uCandidates = n;
  const Node* const* pNodes = c.nodes.Data();
  if (c.uCount100 > 0) {
    VxUInt32 r = VXRANDOM::VxRandom() % c.uCount100;
    out_info.eType = Decision_Weight100;
    out_info.uEligible = c.uCount100;
    // The draw counts down only on leaves of weight 100, since the weight test comes first. With
    // weights 100, 30, 100 and r = 1, the first leaf lowers r to 0, the second is passed over and
    // the third is returned.
    for (VxUInt32 i = 0; i < n; ++i)
      if (pNodes[i]->uWeight == 100 && r-- == 0) return pNodes[i];
  } else if (c.uCount0 == n) {
    VxUInt32 r = VXRANDOM::VxRandom() % c.uCount0;
    out_info.eType = Decision_UniformWeight0;
    out_info.uEligible = c.uCount0;
    return pNodes[r];
  } else {
    // The total is not 0 here, because at least one leaf has a weight. With weights 20, 0, 30 the
    // total is 50; r = 20 passes the first leaf and becomes 0, the weight 0 leaf is not above it,
    // and the third leaf is returned.
    VxUInt32 r = VXRANDOM::VxRandom() % c.uTotalWeight;
    out_info.eType = Decision_ByWeight;
    out_info.uEligible = n - c.uCount0;
    for (VxUInt32 i = 0; i < n; ++i) {
      if (pNodes[i]->uWeight > r) return pNodes[i];
      r -= pNodes[i]->uWeight;
    }
  }
  return nullptr;  // not reached: the counts above always find their candidate
}

VxUniqueID VxDecisionTree::ResolvePath(VxUniqueID in_ownerID, const VxUInt32* in_pPath, VxUInt32 in_uPathLength,
                                       VxPlayingID in_playingID, CandidateCallbackFunc in_pfnCallback,
                                       void* in_pCookie) const {
  if (in_uPathLength != 0 && !in_pPath) return 0;
  if (in_uPathLength != m_uDepth) return 0;

  WeightedDecisionInfo info;
  const Node* pCandidate = nullptr;
  // At depth 0 the root is itself the leaf, so its middle word is read as the audio node ID; an
  // empty tree gives null.
  if (in_uPathLength == 0)
    pCandidate = m_pNodes;
  else if (m_uMode == Mode_BestMatch)
    pCandidate = m_pNodes ? BestMatch(m_pNodes[0], in_pPath, in_uPathLength, in_ownerID, in_pfnCallback, in_pCookie)
                          : nullptr;
  else
    pCandidate = ResolveWeighted(in_pPath, in_uPathLength, in_ownerID, in_pfnCallback, in_pCookie, info);

  VxUInt16 uDraw = kNoDraw;
  VxUInt16 uThreshold = kNoDraw;
  bool bDropped = false;
  // When both probabilities are 100, no number is drawn and the monitor receives 10000 for both
  // values.
  if (pCandidate && (m_uProbability < 100 || pCandidate->uProbability < 100)) {
    uDraw = (VxUInt16)(VxUInt32)(VXRANDOM::VxRandom() / 2147483647.0 * 10000.0);
    // The product of two percentages is on the same 0 to 10000 scale as the draw. With 50 and 80
    // the threshold is 4000: a draw of 3999 keeps the node and 4000 drops it. A threshold of 0
    // drops it whatever the draw.
    uThreshold = (VxUInt16)((VxUInt32)m_uProbability * pCandidate->uProbability);
    bDropped = uThreshold <= uDraw;
  }
  const VxUniqueID resolved = pCandidate ? pCandidate->audioNodeID : 0;
  // The report carries the node that was found even when the draw dropped it; only the caller gets
  // 0.
  VxMonitor::Monitor_Dialogue(VxMonitorData::MonitorDataResolveDialogue, in_ownerID, resolved, in_uPathLength, in_pPath,
                              in_playingID, uDraw, uThreshold, info.eType, info.uEligible, info.uCandidates);
  return bDropped ? 0 : resolved;
}

VxUniqueID VxDecisionTree::GetAudioNodeForState(VxUInt32 in_uValue) const {
  // Depth 1 makes the root's children leaves, which is why their middle word can be read as an ID.
  // A value with no child of its own gives 0, without falling back to the wildcard.
  if (m_uDepth != 1 || !m_pNodes) return 0;
  const Node& root = m_pNodes[0];
  for (VxUInt32 i = 0; i < root.children.uCount; ++i) {
    const Node& child = m_pNodes[root.children.uIdx + i];
    if (child.key == in_uValue) return child.audioNodeID;
  }
  return 0;
}
