// CVxLayerCntr: a blend container, which plays all its children at once.
// What exists so far is what a bank load needs and the parent layer: the node is created,
// indexed under its ID (audio-node category), accepts its record, and passes the actions aimed
// at it to its children. Reference-counted.
#pragma once

#include "containers/VxMultiPlayNode.h"

class CVxLayerCntr : public CVxMultiPlayNode {
 public:
  // A new node (memory category 2, structure); null when memory fails.
  static CVxLayerCntr* Create(VxUniqueID in_uID);

  // Reads a bank record: u32 ID first; the rest belongs to the node's own parameters, which are
  // not kept yet. VX_BankReadError when the record is shorter than its ID.
  VXRESULT SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize);

 protected:
  explicit CVxLayerCntr(VxUniqueID in_uID) : CVxMultiPlayNode(in_uID, VxNodeCategory_LayerCntr) {}
  ~CVxLayerCntr() override {}
  void DestroyIndexable() override;
};
