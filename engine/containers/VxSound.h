// CVxSound: a sound, the leaf of the actor-mixer tree: one media source. What exists so far is
// what a bank load needs: the node is created, indexed, and reads its source from its record.
// Reference-counted through the audio-node index.
#pragma once

#include "bank/VxMediaTable.h"
#include "hierarchy/VxParameterNodeBase.h"

class CVxUsageSlot;

class CVxSound : public CVxParameterNodeBase {
 public:
  // An empty sound (memory category 2, structure); null when memory fails.
  static CVxSound* Create(VxUniqueID in_uID);

  VxUInt32 NodeCategory() const override { return VxNodeCategory_Sound; }
  void ExecuteAction(ActionParams& /*in_rParams*/) override {}

  // Reads a bank record: u32 ID, then the source record (the media table's LoadSource). With
  // in_bPartialLoad an existing sound only takes its source again from this bank.
  // VX_BankReadError when the record is short or its source is not readable.
  VXRESULT SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize, CVxUsageSlot* in_pSlot, bool in_bPartialLoad);

  const VxBankSourceData& Source() const { return m_source; }

 protected:
  explicit CVxSound(VxUniqueID in_uID) : CVxParameterNodeBase(in_uID) {}
  ~CVxSound() override {}
  void DestroyIndexable() override;

 private:
  VxBankSourceData m_source;
};
