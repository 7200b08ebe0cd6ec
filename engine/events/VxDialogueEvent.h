// CVxDialogueEvent: a dialogue event, whose decision tree picks what to play. What exists so far is what a bank load needs: the object is created, indexed
// under its ID (dialogue-event category) and accepts its record. Reference-counted.
#pragma once

#include "base/VxResult.h"
#include "hierarchy/VxIndexable.h"

class CVxDialogueEvent : public CVxIndexable {
 public:
  // A new object (memory category 1, event); null when memory fails.
  static CVxDialogueEvent* Create(VxUniqueID in_uID);

  VxUInt32 IndexCategoryOf() const override { return INDEX_DIALOGUEEVENT; }

  // Reads a bank record: u32 ID first; the rest is not kept yet. VX_BankReadError when the
  // record is shorter than its ID.
  VXRESULT SetInitialValues(const VxUInt8* in_pData, VxUInt32 in_uSize);

 protected:
  explicit CVxDialogueEvent(VxUniqueID in_uID) : CVxIndexable(in_uID) {}
  ~CVxDialogueEvent() override {}
  void DestroyIndexable() override;
};
