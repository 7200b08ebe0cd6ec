// The game's dynamic-dialogue calls: a dialogue event resolved on the caller's thread into the
// audio node to play (typically queued next in a dynamic sequence), and its custom properties.
#pragma once

#include "events/VxDialogueEvent.h"

namespace VX {
namespace SoundEngine {
namespace DynamicDialogue {

// Vetoes one candidate node of a dialogue event's resolution.
typedef VxDecisionTree::CandidateCallbackFunc CandidateCallbackFunc;

// The audio node the argument values resolve to, 0 when none. Code 205 before the engine is
// initialised; code 45 for a dialogue event that is not loaded (110 for a name). The name forms
// turn the value names into IDs first (see CVxDialogueEvent::ResolveArgumentValueNames). The
// caller's thread; takes the category's read lock.
VxUniqueID ResolveDialogueEvent(VxUniqueID in_eventID, const VxUInt32* in_pArgumentValues, VxUInt32 in_uNumArguments,
                                VxPlayingID in_idSequence = 0, CandidateCallbackFunc in_pfnCallback = nullptr,
                                void* in_pCookie = nullptr);
VxUniqueID ResolveDialogueEvent(const char* in_pszEventName, const char** in_ppArgumentValueNames,
                                VxUInt32 in_uNumArguments, VxPlayingID in_idSequence = 0,
                                CandidateCallbackFunc in_pfnCallback = nullptr, void* in_pCookie = nullptr);
VxUniqueID ResolveDialogueEvent(const wchar_t* in_pszEventName, const wchar_t** in_ppArgumentValueNames,
                                VxUInt32 in_uNumArguments, VxPlayingID in_idSequence = 0,
                                CandidateCallbackFunc in_pfnCallback = nullptr, void* in_pCookie = nullptr);

// A custom property's stored 32-bit value (the integer and float forms read the same word):
// VX_Success; VX_PartialSuccess when the event has none of that ID (the output untouched);
// VX_IDNotFound (code 45) for an event not loaded; VX_NotInitialized (code 205) before init.
VXRESULT GetDialogueEventCustomPropertyValue(VxUniqueID in_eventID, VxUInt32 in_uPropID, VxInt32& out_iValue);
VXRESULT GetDialogueEventCustomPropertyValue(VxUniqueID in_eventID, VxUInt32 in_uPropID, VxReal32& out_fValue);

}  // namespace DynamicDialogue
}  // namespace SoundEngine
}  // namespace VX
