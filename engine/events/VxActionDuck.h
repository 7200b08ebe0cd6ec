// CVxActionDuck: the engine's own delayed action (type 0x1820) that ends a ducking bus's
// recovery: when its delay has passed it tells the target bus, which then fades its targets
// back. Never read from banks. Reference-counted; event memory category.
#pragma once

#include "events/VxAction.h"

class CVxActionDuck : public CVxAction {
 public:
  // Allocates; null when memory is short.
  static CVxActionDuck* Create(VxUniqueID in_uID = 0);
  // Calls the target bus's DuckNotif (nothing when the bus is gone). Audio thread.
  VXRESULT Execute(VxPendingAction* in_pEntry) override;

 protected:
  explicit CVxActionDuck(VxUniqueID in_uID) : CVxAction(VxActionType_Duck, in_uID) {}
};
