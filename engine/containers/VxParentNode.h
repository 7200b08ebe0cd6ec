// The two layers under every node that has children: CVxParentNode keeps the children (sorted by
// ID, each pointing back at its parent and holding one reference on it, so a parent lives as long
// as any of its children) and CVxActiveParent passes the node's actions and notifications down
// to them. Both are instantiated over CVxParameterNode (containers, actor-mixers) and over
// CVxParameterNodeBase (busses, which replace most of the operations with their own). Audio or
// bank thread under the global lock.
#pragma once

#include "base/VxSortedKeyArray.h"
#include "hierarchy/VxParameterNode.h"

struct ActionParams;

// A child's place in its parent's array is its node ID.
struct VxChildIDKeyPolicy {
  static VxUniqueID Key(CVxParameterNodeBase* const& in_pChild) { return in_pChild->ID(); }
};

// The children of a parent: borrowed node pointers in ascending ID order, found by bisection.
// One pointer is kept inline; more go to the heap (category 0), growing proportionally.
typedef VxSortedKeyArray<VxUniqueID, CVxParameterNodeBase*, VxHybridAllocator<sizeof(void*)>, VxChildIDKeyPolicy>
    VxChildMap;

// Calls in_fn(child) for every child of the map from the highest ID down. A child may leave the
// map during its call (or make others leave): the next child visited is the one with the largest
// ID below the last one, so none is skipped or visited twice. No allocation.
template <class F>
void VxForEachChildDescending(VxChildMap& io_map, F in_fn) {
  VxUInt32 uEnd = io_map.Length();
  while (uEnd > 0) {
    CVxParameterNodeBase* pChild = io_map[uEnd - 1];
    const VxUniqueID id = pChild->ID();
    in_fn(pChild);
    bool bFound;
    uEnd = io_map.BinarySearchIndex(id, bFound);  // entries below it have smaller IDs
  }
}

template <class T_NODE>
class CVxParentNode : public T_NODE {
 public:
  // The children section of a bank record: u32 count, then count × u32 child IDs. Room for all
  // of them is reserved first (VX_BankReadError when the count runs past the record, the
  // reservation's failure returned as it is). Each child is attached through AddChild; a child
  // not loaded yet (VX_IDNotFound) does not stop the list, it attaches itself when it is loaded;
  // any other failure ends the list. The result is that of the last child handled, so a missing
  // last child answers VX_IDNotFound. Allocates (category 0).
  VXRESULT SetChildren(VX::VxBankCursor& io_cursor);
  // The loaded audio node of that ID as a child: VX_InvalidID for 0, VX_IDNotFound when it is not
  // loaded, else AddChildInternal's answer.
  VXRESULT AddChild(VxUniqueID in_childID) { return CVxParameterNodeBase::AddChild(in_childID, false); }
  using CVxParameterNodeBase::AddChild;
  // CanAddChild's refusal unchanged; then the child's place in the tree (a node at or above this
  // one: VX_CannotAddItselfAsAChild; deeper than VX_MAX_NODE_TREE_DEPTH: VX_MaxReached, each
  // with a monitor message naming both); then the child is inserted at its place by ID (VX_Fail
  // when the array cannot grow), its parent set to this node, and this node gains a reference.
  VXRESULT AddChildInternal(CVxParameterNodeBase* in_pChild) override;
  virtual VXRESULT CanAddChild(CVxParameterNodeBase* in_pChild) = 0;
  // A child whose parent is this node leaves: OnChildRemoved, its parent cleared, out of the
  // array, and this node loses the child's reference (which may destroy it). Any other node:
  // nothing. No allocation.
  void RemoveChild(CVxParameterNodeBase* in_pChild) override;
  // The child of that ID (not 0), when there is one.
  void RemoveChild(VxUniqueID in_childID);
  VxUInt16 Children() const override { return (VxUInt16)m_mapChildId.Length(); }
  CVxParameterNodeBase* ChildAt(VxUInt32 i) const { return m_mapChildId[i]; }
  bool HasChildID(VxUniqueID in_id) const { return m_mapChildId.Exists(in_id) != nullptr; }
  VxUInt32 TreeHeight() const override;
  // Depth first in ascending ID order: each child's (ID, parent ID, depth) at io_uIndex while it
  // is below in_uCapacity, then io_uIndex + 1; the listing stops when io_uIndex reaches a nonzero
  // capacity, otherwise goes into the child with depth + 1. A capacity of 0 writes nothing and
  // leaves io_uIndex at the number of nodes in the subtree. No allocation.
  void GetChildren(VxUInt32 in_uCapacity, VxObjectInfo* out_pInfos, VxUInt32& io_uIndex, VxInt32 in_iDepth) override;
  // Every child's gathering with the same arguments, ascending ID.
  void GatherSounds(VxSoundGathering& io_gathering, bool in_bIsActive) const override;

 protected:
  explicit CVxParentNode(VxUniqueID in_uID = 0) : T_NODE(in_uID) {}
  // The children still listed lose their parent (they hold the references, so none is left by
  // now unless the parent is torn down with them); the array goes.
  ~CVxParentNode() override;

  VxChildMap m_mapChildId;

 private:
  // Refuses a child that would close a loop of parents or sit too deep; posts the reason.
  VXRESULT CheckPlaceInTree(const CVxParameterNodeBase* in_pChild) const;
};

// The forwarding layer. "Active" children are those the node's activity record counts as
// playing under it; the walk over them marks the record, and a forwarded call that comes back to
// the same node from inside the walk reaches no child again. Audio thread; no allocation beyond
// what the children's own handling does.
template <class T_NODE>
class CVxActiveParent : public CVxParentNode<T_NODE> {
 public:
  // Only while the node is active or playing: every child, from the highest ID down (a child that
  // leaves during its call makes none skipped or repeated); with the action's from-bus flag,
  // children with an output bus of their own are left to their bus.
  void ExecuteAction(ActionParams& in_rParams) override;
  // Every child, ascending ID.
  void PlayToEnd(CVxRegisteredObj* in_pGameObj, CVxParameterNodeBase* in_pNode, VxPlayingID in_playingID) override;
  // Active children; from a bus, not those with their own output bus; never those that keep
  // their own value of the property.
  void ParamNotification(NotifParams& in_rParams) override;
  // Active children; from a bus, not those with their own output bus.
  void MuteNotification(VxReal32 in_fRatio, const VxMutedMapItem& in_item, bool in_bIsFromBus) override;
  // Active children.
  void MuteNotification(VxReal32 in_fRatio, CVxRegisteredObj* in_pGameObj, const VxMutedMapItem& in_item,
                        bool in_bPrioritize) override;
  // Active children that take their positioning from their parent.
  void PropagatePositioningNotification(VxReal32 in_fValue, VxUInt32 in_ePropID, CVxRegisteredObj* in_pGameObj) override;
  // (ClearLimiters is the node base's, which walks the active children already.)
  // The node's own contexts (as every node's), then the active children.
  void UpdateRTPC() override;
  void ResetRTPC() override;
  // Active children.
  void InvalidatePositioning() override;
  void ForAllPBI(void (*in_pfn)(CVxPBI*, const VxRTPCKey&, void*), const VxRTPCKey& in_key, void* in_pCookie) override;
  void RecalcNotification(bool in_bLiveEdit, bool in_bLog) override;
  // Active children that take their effects from their parent.
  void UpdateFX(VxUInt32 in_uSlot, CVxRegisteredObj* in_pGameObj) override;
  void NotifyBypassAllFX(bool in_bBypass, CVxRegisteredObj* in_pGameObj) override;
  void NotifyBypassFX(VxUInt32 in_uSlot, bool in_bBypass, CVxRegisteredObj* in_pGameObj) override;
  void NotifyBypassFX(CVxRegisteredObj* in_pGameObj) override;
  // Every child, ascending ID; at the first that does not answer VX_Success, those before it
  // are unprepared again (ascending) and its answer is returned.
  VXRESULT PrepareData() override;
  // Every child, ascending ID.
  void UnPrepareData() override;

 protected:
  explicit CVxActiveParent(VxUniqueID in_uID = 0) : CVxParentNode<T_NODE>(in_uID) {}
  ~CVxActiveParent() override {}

  // in_fn(child) for each active child, unless a walk of this node's record is under way.
  template <class F>
  void ForEachActiveChild(F in_fn);
};

// CVxContainerBase: random/sequence, switch and blend containers: at most 65535 children, each a
// container or a sound.
class CVxContainerBase : public CVxActiveParent<CVxParameterNode> {
 public:
  static constexpr VxUInt32 kMaxChildren = 65535;
  // VX_MaxReached (code 148 posted) when full, VX_NotCompatible for a child of another kind,
  // VX_ChildAlreadyHasAParent, VX_AlreadyConnected, VX_CannotAddItselfAsAChild, else VX_Success.
  VXRESULT CanAddChild(CVxParameterNodeBase* in_pChild) override;

 protected:
  explicit CVxContainerBase(VxUniqueID in_uID = 0) : CVxActiveParent<CVxParameterNode>(in_uID) {}
  ~CVxContainerBase() override {}
};

extern template class CVxParentNode<CVxParameterNode>;
extern template class CVxParentNode<CVxParameterNodeBase>;
extern template class CVxActiveParent<CVxParameterNode>;
extern template class CVxActiveParent<CVxParameterNodeBase>;
