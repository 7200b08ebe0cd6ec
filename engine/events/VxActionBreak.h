// CVxActionBreak: lets the voices of its target play to their end instead of looping, and drops
// (or hands on) the pending plays and continuations of the target's subtree. Its record has no
// class parameters. Created in the event category.
#pragma once

#include "events/VxAction.h"

class CVxActionBreak : public CVxAction {
 public:
  // A break of that type (0x1Axx); null when memory fails. Allocates (event category).
  static CVxActionBreak* Create(VxUInt16 in_eActionType, VxUniqueID in_uID = 0);

  // The break request (command 3, no fade) for the entry's game object (odd scopes only) and
  // target playing ID, then the pending lists' break; VX_Success. A target that is not loaded
  // posts error 47 and answers VX_IDNotFound. Audio thread or global lock; no allocation beyond
  // what the nodes and the pending lists do.
  VXRESULT Execute(VxPendingAction* in_pEntry) override;
  // Reads nothing.
  VXRESULT SetActionParams(VX::VxBankCursor&) override { return VX_Success; }

 protected:
  CVxActionBreak(VxUInt16 in_eActionType, VxUniqueID in_uID) : CVxAction(in_eActionType, in_uID) {}
};
