// CVxActionRelease: sends the release request (command 5) to what plays of its target, which
// lets the voices' envelope modulators enter their release. Its record has no class parameters
// (no curve byte, no exception list): its fade curve stays linear. Created in the event category.
#pragma once

#include "events/VxActionActive.h"

class CVxActionRelease : public CVxActionActive {
 public:
  // A release of that type (0x1Fxx); null when memory fails. Allocates (event category).
  static CVxActionRelease* Create(VxUInt16 in_eActionType, VxUniqueID in_uID = 0);

  // Scopes 0x02, 0x03: the target's request (its result); VX_Fail when the target is not loaded
  // or for any other scope. Audio thread or global lock; no allocation beyond what the nodes do.
  VXRESULT Execute(VxPendingAction* in_pEntry) override;
  // Reads nothing.
  VXRESULT SetActionParams(VX::VxBankCursor&) override { return VX_Success; }

 protected:
  CVxActionRelease(VxUInt16 in_eActionType, VxUniqueID in_uID) : CVxActionActive(in_eActionType, in_uID) {}
};
