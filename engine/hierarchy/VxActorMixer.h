// CVxActorMixer: a grouping node: it carries properties, effects, positioning and routing for
// its children but never plays itself; an action aimed at it reaches its children's voices. Any
// node may be its child. Reference-counted through the audio-node index.
#pragma once

#include "containers/VxParentNode.h"

class CVxActorMixer : public CVxActiveParent<CVxParameterNode> {
 public:
  // A new node (memory category 2, structure); null when memory fails.
  static CVxActorMixer* Create(VxUniqueID in_uID);

  VxUInt32 NodeCategory() const override { return VxNodeCategory_ActorMixer; }
  // An actor-mixer does not play (a programming error).
  VXRESULT PlayInternal(VxPBIParams& /*io_params*/) override;
  // VX_ChildAlreadyHasAParent, VX_AlreadyConnected, VX_CannotAddItselfAsAChild, else VX_Success.
  VXRESULT CanAddChild(CVxParameterNodeBase* in_pChild) override;

  // Reads the bank record: u32 ID, the node-base record, the children list. An object of
  // another kind under this ID: reported to the bank manager, VX_DuplicateUniqueID. A record
  // cut short: VX_BankReadError. A child not loaded yet is no failure (it attaches itself).
  VXRESULT SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize);

 protected:
  explicit CVxActorMixer(VxUniqueID in_uID) : CVxActiveParent<CVxParameterNode>(in_uID) {}
  ~CVxActorMixer() override {}
  void DestroyIndexable() override;
};
