// CVxFxCustom: an effect authored on one object (not shared), referenced by one effect slot.
// Indexed in the custom-effect category and reference-counted; the bank creates it (object type
// 17) and reads its definition record; the play-source-plug-in command may create one too.
#pragma once

#include "bus/VxFxBase.h"

class CVxFxCustom : public CVxFxBase {
 public:
  // A new, empty definition (memory category 2); null when memory fails.
  static CVxFxCustom* Create(VxUniqueID in_uID);
  bool IsShareSet() const override { return false; }
  VxUInt32 IndexCategoryOf() const override { return INDEX_FXCUSTOM; }

 protected:
  explicit CVxFxCustom(VxUniqueID in_uID) : CVxFxBase(in_uID) {}
  ~CVxFxCustom() override {}
  void DestroyIndexable() override;
};
