// CVxFxShareSet: an effect share set, the authored settings of one effect plug-in that any number
// of effect slots of nodes and busses refer to by ID. Indexed in the effect-share-set category and
// reference-counted; the bank creates it (object type 16) and reads its definition record.
#pragma once

#include "bus/VxFxBase.h"

class CVxFxShareSet : public CVxFxBase {
 public:
  // A new, empty share set (memory category 2); null when memory is short.
  static CVxFxShareSet* Create(VxUniqueID in_id, VxUInt32 in_fxID = kNoPlugin);
  bool IsShareSet() const override { return true; }
  VxUInt32 IndexCategoryOf() const override { return INDEX_FXSHARESET; }

 protected:
  explicit CVxFxShareSet(VxUniqueID in_id) : CVxFxBase(in_id) {}
  ~CVxFxShareSet() override {}
  void DestroyIndexable() override;
};
