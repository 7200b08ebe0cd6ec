// The action family's factory: the kind (high byte of the type) picks the class.
#include "events/VxAction.h"
#include "events/VxActionBreak.h"
#include "events/VxActionKinds.h"
#include "events/VxActionPause.h"
#include "events/VxActionPlay.h"
#include "events/VxActionRelease.h"
#include "events/VxActionResume.h"
#include "events/VxActionStop.h"

// Builds the action object for a type code by switching on its high byte alone, so 0x0403 and
// 0x0402 both give a CVxActionPlay. The full code is handed on, which keeps the scope bits in the
// object. Play-and-continue (0x0503) has no case and yields null, as does a failed allocation.
CVxAction* CVxAction::Create(VxUInt16 in_eActionType, VxUniqueID in_uID) {
  const VxUInt16 t = in_eActionType;
  switch (in_eActionType & 0xFF00) {
    case 0x0100: return CVxActionStop::Create(t, in_uID);
    case 0x0200: return CVxActionPause::Create(t, in_uID);
    case 0x0300: return CVxActionResume::Create(t, in_uID);
    case 0x0400: return CVxActionPlay::Create(t, in_uID);
    case 0x0600:
    case 0x0700: return CVxActionMute::Create(t, in_uID);
    // Paired kinds share a class and the same second argument; only the type passed along still
    // tells 0x08 from 0x09.
    case 0x0800:
    case 0x0900: return CVxActionSetVxProp::Create(t, 1, in_uID);
    case 0x0A00:
    case 0x0B00: return CVxActionSetVxProp::Create(t, 0, in_uID);
    case 0x0C00:
    case 0x0D00: return CVxActionSetVxProp::Create(t, 4, in_uID);
    case 0x0E00:
    case 0x0F00: return CVxActionSetVxProp::Create(t, 2, in_uID);
    case 0x2000:
    case 0x3000: return CVxActionSetVxProp::Create(t, 3, in_uID);
    case 0x1000:
    case 0x1100: return CVxActionUseState::Create(t, in_uID);
    case 0x1200: return CVxActionSetState::Create(t, in_uID);
    case 0x1300:
    case 0x1400: return CVxActionSetGameParameter::Create(t, in_uID);
    case 0x1900: return CVxActionSetSwitch::Create(t, in_uID);
    case 0x1A00: return CVxActionBreak::Create(t, in_uID);
    case 0x1B00: return CVxActionTrigger::Create(t, in_uID);
    case 0x1E00: return CVxActionSeek::Create(t, in_uID);
    case 0x1F00: return CVxActionRelease::Create(t, in_uID);
    case 0x2100: {
      CVxActionPlayEvent* p = CVxActionPlayEvent::Create(in_uID);
      // This Create takes no type and always starts as 0x2103, so the requested code is written
      // over it to keep another scope, such as 0x2102.
      if (p) p->ActionType(t);
      return p;
    }
    case 0x2200: return CVxActionResetPlaylist::Create(t, in_uID);
    case 0x3100:
    case 0x3200: return CVxActionSetFX::Create(t, in_uID);
    case 0x3300:
    case 0x3400:
    case 0x3500:
    case 0x3600:
    case 0x3700: return CVxActionBypassFX::Create(t, in_uID);
    default: return nullptr;  // no class for that kind
  }
}
