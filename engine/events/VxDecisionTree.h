// VxDecisionTree: maps a path of argument values (one u32 per argument, 0 = any value) to the ID
// of an audio node, by best match (the most specific branch wins, wildcards as fall-back) or by
// weight (every matching leaf is a candidate, one is drawn). Owns a copy of its node bytes
// (memory category 1). No lock of its own: the owner serialises replacement against resolution.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"

class VxDecisionTree {
 public:
  enum Mode : VxUInt8 { Mode_BestMatch = 0, Mode_Weighted = 1 };

  // One node of the tree bytes, 12 bytes, little-endian. Node 0 is the root; the children of a
  // node are consecutive, sorted by key (a wildcard child, key 0, comes first). Above the last
  // level the middle word is the first child's index and the children's count; at the last
  // level it is the audio node ID.
  struct Node {
    VxUInt32 key;
    union {
      struct {
        VxUInt16 uIdx;
        VxUInt16 uCount;
      } children;
      VxUInt32 audioNodeID;
    };
    VxUInt16 uWeight;       // weighted mode: 100 always preferred, 0 only when all are 0
    VxUInt16 uProbability;  // percent
  };
  static_assert(sizeof(Node) == 12, "tree nodes are 12 bytes");

  // How a weighted resolution decided, as the monitor reports it.
  enum DecisionType : VxUInt8 {
    Decision_NotWeighted = 0,
    Decision_Weight100 = 1,
    Decision_ByWeight = 2,
    Decision_UniformWeight0 = 3,
    Decision_NoCandidate = 4
  };
  struct WeightedDecisionInfo {
    VxUInt8 eType = Decision_NotWeighted;
    VxUInt32 uEligible = 0;
    VxUInt32 uCandidates = 0;
  };

  // Asked of every leaf before it is accepted: false refuses it.
  typedef bool (*CandidateCallbackFunc)(VxUniqueID in_ownerID, VxUniqueID in_audioNodeID, void* in_pCookie);

  VxDecisionTree() {}
  ~VxDecisionTree() { FreeNodes(); }
  VxDecisionTree(const VxDecisionTree&) = delete;
  VxDecisionTree& operator=(const VxDecisionTree&) = delete;

  // Replaces the tree with a copy of the bytes. The bytes are checked first: whole nodes only,
  // every child range reached above the last level inside the array, no node reached twice.
  // A tree that fails the check is refused with VX_InvalidParameter and the current tree is
  // kept; VX_InsufficientMemory leaves an empty tree. Size 0 gives an empty tree. Allocates.
  VXRESULT SetTree(const void* in_pBytes, VxUInt32 in_uSize, VxUInt32 in_uDepth);
  // True when the bytes form a tree of that depth that resolution can walk safely (as above).
  // No allocation.
  static bool IsValidTree(const void* in_pBytes, VxUInt32 in_uSize, VxUInt32 in_uDepth);

  void SetProbability(VxUInt16 in_uProbability) { m_uProbability = in_uProbability; }
  void SetMode(VxUInt8 in_eMode) { m_uMode = in_eMode; }
  VxUInt32 Depth() const { return m_uDepth; }
  VxUInt16 Probability() const { return m_uProbability; }
  VxUInt8 GetMode() const { return m_uMode; }
  VxUInt32 NumNodes() const { return m_uNumNodes; }

  // The audio node for the path (0: none). A path whose length is not the depth gives 0 and no
  // report; otherwise the dialogue item (monitor type 34) is posted with the owner, the node,
  // the path, the playing ID, the draw and the decision. Draws from the engine's generator; a
  // weighted resolution allocates its candidate list (a candidate that cannot be listed is left
  // out). Callers serialise it against SetTree.
  VxUniqueID ResolvePath(VxUniqueID in_ownerID, const VxUInt32* in_pPath, VxUInt32 in_uPathLength,
                         VxPlayingID in_playingID, CandidateCallbackFunc in_pfnCallback = nullptr,
                         void* in_pCookie = nullptr) const;

  // One-level queries (depth 1 only): every root child's key → audio node ID into the caller's
  // map (KeyArray: Set(key, value) → pointer or null), and the node of the first child whose key
  // equals the value. Otherwise VX_NotImplemented and 0.
  template <class KeyArray>
  VXRESULT GetSwitchNodeAssoc(KeyArray& io_assoc) const {
    if (m_uDepth != 1 || !m_pNodes) return VX_NotImplemented;
    const Node& root = m_pNodes[0];
    for (VxUInt32 i = 0; i < root.children.uCount; ++i) {
      const Node& child = m_pNodes[root.children.uIdx + i];
      io_assoc.Set(child.key, child.audioNodeID);
    }
    return VX_Success;
  }
  VxUniqueID GetAudioNodeForState(VxUInt32 in_uValue) const;

 private:
  struct WeightedCandidates;

  void FreeNodes();
  // The child of in_node whose key is in_uKey (binary search), or null.
  const Node* FindChild(const Node& in_node, VxUInt32 in_uKey) const;
  bool Accepts(const Node& in_leaf, VxUniqueID in_ownerID, CandidateCallbackFunc in_pfn, void* in_pCookie) const;
  const Node* BestMatch(const Node& in_node, const VxUInt32* in_pPath, VxUInt32 in_uRemaining, VxUniqueID in_ownerID,
                        CandidateCallbackFunc in_pfn, void* in_pCookie) const;
  void Gather(const Node& in_node, const VxUInt32* in_pPath, VxUInt32 in_uRemaining, VxUniqueID in_ownerID,
              CandidateCallbackFunc in_pfn, void* in_pCookie, WeightedCandidates& io_candidates) const;
  const Node* ResolveWeighted(const VxUInt32* in_pPath, VxUInt32 in_uLength, VxUniqueID in_ownerID,
                              CandidateCallbackFunc in_pfn, void* in_pCookie, WeightedDecisionInfo& out_info) const;

  VxUInt32 m_uDepth = 0;
  Node* m_pNodes = nullptr;  // owned, category 1
  VxUInt32 m_uNumNodes = 0;
  VxUInt16 m_uProbability = 100;
  VxUInt8 m_uMode = Mode_BestMatch;
};
