// CVxParentNode: the children layer of containers and actor-mixers: the children sorted by ID,
// each child pointing back at its parent, and one reference on the parent per child so that a
// parent lives as long as any of its children. Audio or bank thread under the global lock;
// adding a child may grow the array (category 2).
#pragma once

#include "base/VxArray.h"
#include "hierarchy/VxParameterNode.h"

class CVxParentNode : public CVxParameterNode {
 public:
  // u32 count, then count × u32 child IDs; each child is added as a node of the audio tree. A
  // child not loaded yet is skipped (it attaches itself when it is); another failure ends the
  // list and is the result. VX_BankReadError when the list is cut.
  VXRESULT SetChildren(VX::VxBankCursor& io_cursor);
  // The loaded node of that ID as a child: VX_IDNotFound when it is not loaded.
  VXRESULT AddChild(VxUniqueID in_childID);
  // The checks of the kind of parent, then of the child's place in the tree (a node at or above
  // this one: VX_CannotAddItselfAsAChild; deeper than VX_MAX_NODE_TREE_DEPTH: VX_MaxReached, each
  // with a monitor message naming both), then the insertion by ID.
  VXRESULT AddChildInternal(CVxParameterNodeBase* in_pChild) override;
  VxUInt32 TreeHeight() const override;
  virtual VXRESULT CanAddChild(CVxParameterNodeBase* in_pChild) = 0;
  void RemoveChild(CVxParameterNodeBase* in_pChild) override;
  VxUInt32 Children() const { return m_children.Length(); }
  CVxParameterNodeBase* ChildAt(VxUInt32 i) const { return m_children[i]; }
  bool HasChildID(VxUniqueID in_id) const;
  void GetChildren(VxUInt32 in_uCapacity, VxObjectInfo* out_pInfos, VxUInt32& io_uIndex, VxInt32 in_iDepth) override;
  // The playing children's voices recompute their parameters. No allocation.
  void RecalcNotification(bool in_bLiveEdit, bool in_bLog) override;

 protected:
  explicit CVxParentNode(VxUniqueID in_uID = 0) : CVxParameterNode(in_uID) {}
  // The children lose their parent (they hold the references, so none is left by now unless
  // the parent is torn down with them).
  ~CVxParentNode() override;

 private:
  // Refuses a child that would close a loop of parents or sit too deep; posts the reason.
  VXRESULT CheckPlaceInTree(const CVxParameterNodeBase* in_pChild) const;

  VxArray<CVxParameterNodeBase*, CVxParameterNodeBase*> m_children;  // sorted by ID; borrowed
};

// CVxContainerBase: random/sequence, switch and blend containers: at most 65535 children, each a
// container or a sound.
class CVxContainerBase : public CVxParentNode {
 public:
  static constexpr VxUInt32 kMaxChildren = 65535;
  // VX_MaxReached (code 148 posted) when full, VX_NotCompatible for a child of another kind,
  // VX_ChildAlreadyHasAParent, VX_AlreadyConnected, VX_CannotAddItselfAsAChild, else VX_Success.
  VXRESULT CanAddChild(CVxParameterNodeBase* in_pChild) override;

 protected:
  explicit CVxContainerBase(VxUniqueID in_uID = 0) : CVxParentNode(in_uID) {}
  ~CVxContainerBase() override {}
};
