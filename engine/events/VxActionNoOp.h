// CVxActionNoOp: an action that does nothing. Spatial audio posts one, a frame ahead, while its
// task queue still holds postponed work, so that the audio manager has something pending and
// keeps rendering frames until that work is done. Created in the event category.
#pragma once

#include "events/VxAction.h"

class CVxActionNoOp : public CVxAction {
 public:
  // A no-op (type 0x4000); null when memory fails. Allocates (event category).
  static CVxActionNoOp* Create();
  VXRESULT Execute(VxPendingAction*) override { return VX_Success; }

 protected:
  CVxActionNoOp() : CVxAction(VxActionType_NoOp) {}
};
