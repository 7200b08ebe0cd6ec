// CVxActorMixer: an actor-mixer, a node that groups others and passes its parameters down. What exists so far is what a bank load needs: the node is created, indexed
// under its ID (audio-node category) and accepts its record. Reference-counted.
#pragma once

#include "hierarchy/VxParameterNodeBase.h"

class CVxActorMixer : public CVxParameterNodeBase {
 public:
  // A new node (memory category 2, structure); null when memory fails.
  static CVxActorMixer* Create(VxUniqueID in_uID);

  VxUInt32 NodeCategory() const override { return VxNodeCategory_ActorMixer; }
  void ExecuteAction(ActionParams& /*in_rParams*/) override {}

  // Reads a bank record: u32 ID first; the rest belongs to the node's own parameters, which are
  // not kept yet. VX_BankReadError when the record is shorter than its ID.
  VXRESULT SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize);

 protected:
  explicit CVxActorMixer(VxUniqueID in_uID) : CVxParameterNodeBase(in_uID) {}
  ~CVxActorMixer() override {}
  void DestroyIndexable() override;
};
