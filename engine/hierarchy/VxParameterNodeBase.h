// CVxParameterNodeBase: the base of every authored node (busses, actor-mixers, containers,
// sounds, music nodes): its place in the actor-mixer tree and in the bus tree, its category, and
// the request entry point through which actions reach its playing instances. Reference-counted
// through the object index (audio-node or bus category). Only what scheduling and action filters
// need is here so far; the property model comes with the node tree itself.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "hierarchy/VxIndexable.h"

struct ActionParams;
struct VxPBIParams;

enum VxNodeCategory : VxUInt32 {
  VxNodeCategory_Bus = 0,
  VxNodeCategory_ActorMixer = 1,
  VxNodeCategory_RanSeqCntr = 2,
  VxNodeCategory_Sound = 3,
  VxNodeCategory_SwitchCntr = 4,
  VxNodeCategory_LayerCntr = 5,
  VxNodeCategory_MusicTrack = 6,
  VxNodeCategory_MusicSegment = 7,
  VxNodeCategory_MusicRanSeqCntr = 8,
  VxNodeCategory_MusicSwitchCntr = 9,
  VxNodeCategory_AuxBus = 10
};

class CVxParameterNodeBase : public CVxIndexable {
 public:
  // Node types of GetNodePtrAndAddRef.
  enum { NodeType_Audio = 0, NodeType_Bus = 1 };

  // The bus (type 1) or audio node (type 0) of that ID with one reference, or null. Takes the
  // category's read lock for the lookup only; no allocation.
  static CVxParameterNodeBase* GetNodePtrAndAddRef(VxUniqueID in_uID, VxUInt32 in_eNodeType);

  // The parent in the actor-mixer tree (or, for a bus, its parent bus); null at the top. Borrowed.
  CVxParameterNodeBase* Parent() const { return m_pParent; }
  // The node's own output bus when it overrides its output; null otherwise. Borrowed.
  CVxParameterNodeBase* ParentBus() const { return m_pParentBus; }
  bool IsBusCategory() const { return NodeCategory() == VxNodeCategory_Bus || NodeCategory() == VxNodeCategory_AuxBus; }

  void SetParent(CVxParameterNodeBase* in_pParent) { m_pParent = in_pParent; }
  void SetParentBus(CVxParameterNodeBase* in_pBus) { m_pParentBus = in_pBus; }

  virtual VxUInt32 NodeCategory() const = 0;
  // Applies a stop, pause, resume, break or release request to the node's playing instances.
  // Audio thread or global lock.
  virtual void ExecuteAction(ActionParams& in_rParams) = 0;
  // Plays the node for the request (creates its playing instances). Audio thread or global
  // lock; allocates what the instances need. Nodes that cannot be played answer VX_NotImplemented.
  virtual VXRESULT Play(VxPBIParams& /*in_rParams*/) { return VX_NotImplemented; }

  VxUInt32 IndexCategoryOf() const override { return IsBusCategory() ? INDEX_BUS : INDEX_AUDIONODE; }

 protected:
  explicit CVxParameterNodeBase(VxUniqueID in_uID = 0) : CVxIndexable(in_uID), m_pParent(nullptr), m_pParentBus(nullptr) {}
  ~CVxParameterNodeBase() override {}

 private:
  CVxParameterNodeBase* m_pParent;
  CVxParameterNodeBase* m_pParentBus;
};
