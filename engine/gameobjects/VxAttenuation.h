// CVxAttenuation: a distance attenuation shared by nodes. What exists so far is what a bank load needs: the object is created, indexed
// under its ID (attenuations category) and accepts its record. Reference-counted.
#pragma once

#include "base/VxResult.h"
#include "hierarchy/VxIndexable.h"

class CVxAttenuation : public CVxIndexable {
 public:
  // A new object (memory category 2, structure); null when memory fails.
  static CVxAttenuation* Create(VxUniqueID in_uID);

  VxUInt32 IndexCategoryOf() const override { return INDEX_ATTENUATION; }

  // Reads a bank record: u32 ID first; the rest is not kept yet. VX_BankReadError when the
  // record is shorter than its ID.
  VXRESULT SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize);

 protected:
  explicit CVxAttenuation(VxUniqueID in_uID) : CVxIndexable(in_uID) {}
  ~CVxAttenuation() override {}
  void DestroyIndexable() override;
};
