// CVxLayerCntr: a blend container, which plays all its children at once. What exists so far is what a bank load needs: the node is created, indexed
// under its ID (audio-node category) and accepts its record. Reference-counted.
#pragma once

#include "hierarchy/VxParameterNodeBase.h"

class CVxLayerCntr : public CVxParameterNodeBase {
 public:
  // A new node (memory category 2, structure); null when memory fails.
  static CVxLayerCntr* Create(VxUniqueID in_uID);

  VxUInt32 NodeCategory() const override { return VxNodeCategory_LayerCntr; }
  void ExecuteAction(ActionParams& /*in_rParams*/) override {}

  // Reads a bank record: u32 ID first; the rest belongs to the node's own parameters, which are
  // not kept yet. VX_BankReadError when the record is shorter than its ID.
  VXRESULT SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize);

 protected:
  explicit CVxLayerCntr(VxUniqueID in_uID) : CVxParameterNodeBase(in_uID) {}
  ~CVxLayerCntr() override {}
  void DestroyIndexable() override;
};
