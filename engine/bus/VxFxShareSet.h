// CVxFxShareSet: an effect share set, the authored settings of one effect plug-in that nodes,
// busses and devices refer to by ID. Indexed in the effect-share-set category (or the
// audio-device category for device share sets) and reference-counted; the bank creates it.
#pragma once

#include "base/VxResult.h"
#include "base/VxTypes.h"
#include "hierarchy/VxIndexable.h"

class CVxFxShareSet : public CVxIndexable {
 public:
  // A new share set (memory category 2) of the effect with that merged plug-in ID; null when
  // memory is short.
  static CVxFxShareSet* Create(VxUniqueID in_id, VxUInt32 in_fxID = 0);
  // The merged plug-in ID of its effect (type in bits 0-3, company 4-15, plug-in 16-31).
  VxUInt32 GetFXID() const { return m_fxID; }
  VxUInt32 IndexCategoryOf() const override { return INDEX_FXSHARESET; }
  // Reads a bank record: u32 ID, u32 merged plug-in ID; io_pData and io_uSize advance past them.
  // VX_BankReadError when the record is shorter.
  VXRESULT SetInitialValues(const VxUInt8*& io_pData, VxUInt32& io_uSize);

 protected:
  CVxFxShareSet(VxUniqueID in_id, VxUInt32 in_fxID) : CVxIndexable(in_id), m_fxID(in_fxID) {}
  ~CVxFxShareSet() override {}
  void DestroyIndexable() override;

 private:
  VxUInt32 m_fxID;
};
